// Particle systems: stages of particles that a particle model draws as quads.
// A particle's whole life follows from its generator record (index, life
// fraction, age and random state), so any moment can be drawn directly.
//
//   particle smoke {
//       depthHack 0.001
//       {
//           material "textures/particles/smoke"
//           count 20  time 2  deadTime 0.5  cycles 0  timeOffset 0  bunching 1
//           orientation view                   // view, aimed, x, y or z
//           size 4 to 16  aspect 1  speed 10 to 30  spread 20  gravity -5
//           offset 0, 0, 4  color 1, 1, 1, 1  fadeIn 0.1  fadeOut 0.5
//           hidden                             // drawn by no model
//       }
//   }
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/List.h"
#include "kalib/math/Math.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaDrawVert;
struct renderEntity_s;
struct renderView_s;

// The state of one particle as the particle model hands it to CreateParticle.
struct particleGen_t {
	const renderEntity_s *renderEnt = nullptr;
	const renderView_s *renderView = nullptr;
	int index = 0;          // the particle's number in its stage
	float frac = 0.0f;      // the fraction of its life, 0 to 1
	kaRandom random;        // draws the particle's own values
	kaRandom originalRandom;  // the state random started from
	kaVec3 origin;          // the system's origin in the entity's space
	kaMat3 axis;            // the system's axis in the entity's space
	float age = 0.0f;       // seconds since the particle appeared
	kaVec3 viewAxis[3];     // the view's axis in the entity's space
	kaVec3 viewOrigin;      // the view's origin in the entity's space
};

// Stores the entity and the view in g and puts the view's origin and axis
// into the entity's space, where the particle quads are built.
void ParticleGenSetView(particleGen_t *g, const renderEntity_s *ent, const renderView_s *view);

// A range "from to to"; a single number is both.
struct kaParticleParm {
	float from = 0.0f;
	float to = 0.0f;
	float Eval(float frac) const { return from + (to - from) * frac; }
	float Max() const { return from > to ? from : to; }
};

enum prtOrientation_t {
	POR_VIEW,
	POR_AIMED,  // the quad's length along the particle's motion
	POR_X,
	POR_Y,
	POR_Z
};

class kaParticleStage {
public:
	const kaMaterial *material = nullptr;
	int totalParticles = 100;  // "count"
	float cycles = 0.0f;       // 0: endless
	int cycleMsec = 0;         // (time + deadTime) * 1000
	float spawnBunching = 1.0f;  // "bunching": 0 all at once, 1 evenly spread
	float particleLife = 1.5f;   // "time", seconds
	float timeOffset = 0.0f;
	float deadTime = 0.0f;
	prtOrientation_t orientation = POR_VIEW;
	kaParticleParm size, aspect, speed;
	float spread = 0.0f;         // degrees around the system's z axis
	float gravity = 0.0f;        // units per second squared, down the system's z axis
	kaVec3 offset = kaVec3(0.0f, 0.0f, 0.0f);
	kaVec4 color = kaVec4(1.0f, 1.0f, 1.0f, 1.0f);
	float fadeInFraction = 0.0f;   // of the life
	float fadeOutFraction = 0.0f;
	bool hidden = false;
	kaBounds bounds;

	kaParticleStage();
	int NumQuadsPerParticle() const { return 1; }
	// Writes the particle's quads for the generator state (4 vertices each, a
	// multiple of 4 in all) and answers how many vertices it wrote; 0 for a
	// particle too small or faded out. The same state gives the same quads.
	int CreateParticle(particleGen_t *g, kaDrawVert *verts) const;
	// Where the particle is at its age, in the entity's space.
	kaVec3 ParticleOrigin(particleGen_t *g, kaVec3 &velocity) const;
	// The bounds that hold every particle of the stage around the origin.
	void CalcBounds();
};

class kaDeclParticle : public kaDecl {
public:
	~kaDeclParticle() override;
	size_t Size() const override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;

	kaList<kaParticleStage *> stages;
	kaBounds bounds;
	float depthHack = 0.0f;

private:
	bool ParseStage(kaLexer &src, kaParticleStage &stage);
};
