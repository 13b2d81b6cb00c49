// Effects: timed actions (lights, particles, decals, models, sounds, shakes,
// attached lights and entities, launches, shock waves) that an effect
// entity runs.
//
//   fx fx/explosion {
//       bindto "muzzle"                        // the joint the effect follows
//       {
//           name "flash"  delay 0  duration 0.2  fadeOut 0.1
//           light "lights/round", 1, 0.8, 0.4, 240   // material, colour, radius
//           offset 0, 0, 8  noshadows
//       }
//       {
//           delay 0.1  random 0, 0.2  particle "explosion.prt"  trackorigin
//       }
//       {
//           name "tremor"  shake 0.5, 2, 300, 1, 20   // time, amplitude, distance, ignore master, impulse
//       }
//       { delay 0.3  fire "tremor"  uselight "flash"  fadeIn 0.1 }
//   }
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

enum {
	FX_LIGHT,
	FX_PARTICLE,
	FX_DECAL,
	FX_MODEL,
	FX_SOUND,
	FX_SHAKE,
	FX_ATTACHLIGHT,
	FX_ATTACHENTITY,
	FX_LAUNCH,
	FX_SHOCKWAVE
};

struct kaFXSingleAction {
	int type = -1;
	int sibling = -1;  // the earlier action whose light or model this one takes over
	kaStr data;        // the material, particle, model, sound or definition named
	kaStr name;
	kaStr fire;        // the actions whose delay this one clears when it starts
	float delay = 0.0f;
	float duration = 0.0f;
	float restart = 0.0f;
	float random1 = 0.0f, random2 = 0.0f;  // a random extra delay between the two
	float size = 0.0f;
	float fadeInTime = 0.0f, fadeOutTime = 0.0f;
	float shakeTime = 0.0f, shakeAmplitude = 0.0f, shakeDistance = 0.0f, shakeImpulse = 0.0f;
	bool shakeIgnoreMaster = false;
	float lightRadius = 0.0f;
	kaVec3 lightColor = kaVec3(0.0f, 0.0f, 0.0f);
	kaVec3 offset = kaVec3(0.0f, 0.0f, 0.0f);
	kaMat3 axis = mat3_identity;
	bool explicitAxis = false;
	bool noshadows = false;
	bool trackOrigin = false;
};

class kaDeclFX : public kaDecl {
public:
	size_t Size() const override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	void Print() const override;

	kaList<kaFXSingleAction> events;
	kaStr joint;  // "bindto": empty when the effect stays where it started

private:
	bool ParseSingleAction(kaLexer &src, kaFXSingleAction &action);
};
