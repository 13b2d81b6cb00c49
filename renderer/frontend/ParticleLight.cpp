// Particle lights: while the display output is scene-referred and the player
// asked for them, the brightest particle emitters of a view become up to four
// shadowless point lights of the render world, so that sparks and fire light
// what is near them. Emitters are gathered while a view's surfaces are added
// and become lights when the next view of the same world starts: the lights
// trail the particles by one view. A slot that falls out of use is parked far
// below the world with radius 1 and no colour rather than freed.
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"

#include "kalib/services/Sys.h"
#include "renderer/frontend/TriSurf.h"

namespace {

const int MAX_PARTICLE_LIGHTS = 4;
const float MIN_LIGHT_RADIUS = 48.0f;
const float MAX_LIGHT_RADIUS = 240.0f;
const kaVec3 PARKED_ORIGIN(0.0f, 0.0f, -65536.0f);

struct particleLightCandidate_t {
	kaVec3 origin;    // world space
	float score;      // emitter radius over its distance from the eye
	float radius;     // of the light
};

particleLightCandidate_t plCand[MAX_PARTICLE_LIGHTS];
int plCandCount = 0;
// The lights of the four slots in plWorld, -1 where none was made yet.
int plHandle[MAX_PARTICLE_LIGHTS] = {-1, -1, -1, -1};
const kaRenderWorldLocal *plWorld = nullptr;

void ForgetHandles() {
	for (int &handle : plHandle) {
		handle = -1;
	}
}

// The light of a slot: the candidate's warm light, or a parked black one.
renderLight_s SlotLight(const particleLightCandidate_t *candidate) {
	renderLight_s rl{};
	rl.axis = mat3_identity;
	rl.pointLight = true;
	rl.noShadows = true;
	if (candidate) {
		rl.origin = candidate->origin;
		rl.lightRadius.Set(candidate->radius, candidate->radius, candidate->radius);
		rl.shaderParms[0] = 0.9f;
		rl.shaderParms[1] = 0.55f;
		rl.shaderParms[2] = 0.25f;
	} else {
		rl.origin = PARKED_ORIGIN;
		rl.lightRadius.Set(1.0f, 1.0f, 1.0f);
	}
	return rl;
}

}  // namespace

void R_ParticleLightCollect(const srfTriangles_s *tri, const viewEntity_s *space) {
	const int allowed = tr.display->hdr_particle_light_count_opt;
	const viewDef_s *view = tr.currentView;
	if (!tri || !space || allowed < 1 || !view || view->renderWorld != tr.mainWorld) {
		return;
	}
	kaVec3 center;
	R_LocalPointToGlobal(space->modelMatrix, tri->bounds.GetCenter(), center);
	const float radius = (tri->bounds[1] - tri->bounds[0]).Length() * 0.5f;
	if (radius < 1.0f) {
		return;
	}
	float dist = (center - view->renderView.viewOrigin).Length();
	if (dist < 1.0f) {
		dist = 1.0f;
	}
	const float score = radius / dist;

	int slot = -1;
	if (plCandCount < MAX_PARTICLE_LIGHTS && plCandCount < allowed) {
		slot = plCandCount++;
	} else {
		// the weakest candidate, if it is weaker than the new one
		float lowest = score;
		for (int k = 0; k < plCandCount; k++) {
			if (plCand[k].score < lowest) {
				lowest = plCand[k].score;
				slot = k;
			}
		}
		if (slot < 0) {
			return;
		}
	}
	float lightRadius = radius * 2.0f;
	lightRadius = lightRadius < MIN_LIGHT_RADIUS ? MIN_LIGHT_RADIUS : lightRadius;
	lightRadius = lightRadius > MAX_LIGHT_RADIUS ? MAX_LIGHT_RADIUS : lightRadius;
	plCand[slot] = {center, score, lightRadius};
}

void R_ParticleLightSubmit(viewDef_s *viewDef) {
	kaRenderWorldLocal *world = viewDef->renderWorld;
	if (!world || world != tr.mainWorld) {
		return;
	}
	const int allowed = tr.display->hdr_output_active ? tr.display->hdr_particle_light_count_opt : 0;
	if (world != plWorld) {
		ForgetHandles();
		plWorld = world;
	}
	if (allowed < 1 && plHandle[0] < 0) {
		plCandCount = 0;
		return;
	}
	for (int k = 0; k < MAX_PARTICLE_LIGHTS; k++) {
		const bool active = k < plCandCount && k < allowed;
		const renderLight_s rl = SlotLight(active ? &plCand[k] : nullptr);
		if (plHandle[k] >= 0) {
			world->UpdateLightDef(plHandle[k], &rl);
		} else if (k < allowed) {
			plHandle[k] = world->AddLightDef(&rl);
		}
	}
	plCandCount = 0;
}

void R_ParticleLightsForgetWorld(const kaRenderWorldLocal *world) {
	if (world != plWorld) {
		return;
	}
	// the lights went with the world's definitions; their handles may be
	// given to the game's own lights next
	ForgetHandles();
	plWorld = nullptr;
	plCandCount = 0;
}
