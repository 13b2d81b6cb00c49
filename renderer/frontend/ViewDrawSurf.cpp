// Ambient draw surfaces of a view: the record with its sort key, evaluated
// registers and soft-particle depth, then the material's deform, the sky
// texture generation and the GUI drawn onto the surface.
#include <cmath>
#include <cstring>
#include <vector>

#include "kalib/math/Math.h"
#include "kalib/services/Sys.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/material/Material.h"

// Surfaces sorted this late are drawn after the depth capture soft particles read.
static const float SOFT_PARTICLE_MAX_SORT = 100.0f;
static const float SOFT_PARTICLE_DEPTH_BIAS = 1.0f / 65536.0f;
static const float SOFT_PARTICLE_DEPTH_CAP = 0.9994f;
// Texture-coordinate scratch on the stack stays below this.
static const int MAX_STACK_SCRATCH = 1024 * 1024;

// The window depth just in front of the particle's nearest vertex, 0 when
// there is none to use.
static float R_SoftParticleDepth(const srfTriangles_s *tri, const viewEntity_s *space, float radius) {
	const float *mv = space->modelViewMatrix;
	float maxZ = -1e30f;
	for (int i = 0; i < tri->numVerts; i++) {
		const kaVec3 &v = tri->verts[i].xyz;
		const float z = mv[2] * v.x + mv[6] * v.y + mv[10] * v.z + mv[14];
		if (z > maxZ) {
			maxZ = z;
		}
	}
	const float z = maxZ + radius * 1.01f + 1.0f;
	if (z > -1.0f) {
		return 0.0f;
	}
	const float *p = tr.currentView->projectionMatrix;
	const float depth = 0.5f - 0.5f * (p[14] + z * p[10]) / z - SOFT_PARTICLE_DEPTH_BIAS;
	return depth > 0.0f && depth < SOFT_PARTICLE_DEPTH_CAP ? depth : 0.0f;
}

static void R_IdentityMatrix(float m[16]) {
	for (int i = 0; i < 16; i++) {
		m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
	}
}

static void R_AppendDrawSurf(viewDef_s *view, drawSurf_t *surf) {
	if (view->numDrawSurfs == view->maxDrawSurfs) {
		const int count = view->maxDrawSurfs ? view->maxDrawSurfs * 2 : INITIAL_DRAWSURFS;
		drawSurf_t **grown = static_cast<drawSurf_t **>(R_FrameAlloc(count * int(sizeof(drawSurf_t *))));
		if (view->numDrawSurfs) {
			memcpy(grown, view->drawSurfs, view->numDrawSurfs * sizeof(drawSurf_t *));
		}
		view->drawSurfs = grown;
		view->maxDrawSurfs = count;
	}
	view->drawSurfs[view->numDrawSurfs++] = surf;
}

// The surface's registers: the material's constants, or an evaluation in
// frame memory with the entity's parameters.
static const float *R_SurfaceRegisters(const kaMaterial *shader, const renderEntity_s *renderEntity) {
	if (const float *constant = shader->ConstantRegisters()) {
		return constant;
	}
	static float refRegs[MAX_REFERENCE_REGISTERS];
	viewDef_s *view = tr.currentView;
	float *regs = static_cast<float *>(R_FrameAlloc(shader->registerCount * int(sizeof(float))));
	float parms[MAX_ENTITY_SHADER_PARMS];
	memcpy(parms, renderEntity->shaderParms, sizeof(parms));
	if (const kaMaterial *ref = renderEntity->referenceMaterial) {
		// A reference material without stages lends no colour: the entity's
		// own parameters stay.
		ref->EvaluateRegisters(refRegs, renderEntity->shaderParms, view, renderEntity->soundEmitter);
		if (ref->stageCount > 0) {
			const shaderStage_t &stage = ref->stages[0];
			for (int i = 0; i < 3; i++) {
				parms[i] = refRegs[stage.colorRegisters[i]];
			}
		}
	}
	kaViewTimeGroup clock(view, renderEntity->timeGroup, false);
	shader->EvaluateRegisters(regs, parms, view, renderEntity->soundEmitter);
	return regs;
}

static kaUserInterface *R_SurfaceGui(const kaMaterial *shader, const viewEntity_s *space,
	const renderEntity_s *renderEntity) {
	const int slot = shader->entityGuiSlot;
	if (space && space->entityDef && slot >= 1 && slot <= MAX_RENDERENTITY_GUI && renderEntity->guis[slot - 1]) {
		return renderEntity->guis[slot - 1];
	}
	return shader->gui;
}

void R_AddDrawSurf(const srfTriangles_s *tri, const viewEntity_s *space, const renderEntity_s *renderEntity,
	const kaMaterial *shader, const kaScreenRect &scissor, float softParticleRadius) {
	viewDef_s *view = tr.currentView;
	if (shader && tr.display->hdr_output_active && tr.display->hdr_particle_light_count_opt >= 1
		&& (shader->deformKind == DFRM_PARTICLE || shader->deformKind == DFRM_PARTICLE2)) {
		R_ParticleLightCollect(tri, space);
	}

	drawSurf_t *surf = static_cast<drawSurf_t *>(R_FrameAlloc(sizeof(drawSurf_t)));
	surf->geo = tri;
	surf->space = space;
	surf->material = shader;
	surf->scissorRect = scissor;
	surf->sort = (shader ? shader->sort : 0.0f) + tr.sortBias;
	surf->softParticleDepth = 0.0f;
	surf->shaderRegisters = nullptr;
	surf->nextOnLight = nullptr;
	surf->dynamicTexCoords = nullptr;
	R_IdentityMatrix(surf->wobbleTransform);
	if (softParticleRadius == -1.0f) {
		surf->softParticleRadius = 0.0f;
		surf->dsFlags = 0;
	} else {
		surf->dsFlags = DSF_SOFT_PARTICLE;
		surf->softParticleRadius = softParticleRadius;
		if (softParticleRadius > 0.0f && shader && shader->sort < SOFT_PARTICLE_MAX_SORT && tri->numVerts > 0
			&& !space->weaponDepthHack) {
			surf->softParticleDepth = R_SoftParticleDepth(tri, space, softParticleRadius);
		}
	}
	tr.sortBias += 0.000001f;
	R_AppendDrawSurf(view, surf);
	if (!shader) {
		return;
	}
	surf->shaderRegisters = R_SurfaceRegisters(shader, renderEntity);

	R_DeformDrawSurf(surf);
	if (shader->materialTexGen == TG_SKYBOX_CUBE) {
		R_SkyboxTexGen(surf, view->renderView.viewOrigin);
	} else if (shader->materialTexGen == TG_WOBBLESKY_CUBE) {
		R_WobbleskyTexGen(surf, view->renderView.viewOrigin);
	}

	kaUserInterface *gui = R_SurfaceGui(shader, space, renderEntity);
	if (!gui) {
		return;
	}
	kaViewTimeGroup clock(view, 1, false);
	kaBounds ndcBounds;
	// the GUI drawing counts the surface
	if (!R_PreciseCullSurface(surf, ndcBounds)) {
		R_RenderGuiSurf(gui, surf);
	}
}

// ------------------------------------------------------------ texture generation

// Texture coordinates of every vertex by a function of its position, in
// frame-temporary vertex memory: written in place when the cache can, else
// built on the stack and copied. Nothing when neither works.
template <typename Fn>
static void R_TexGenCoords(drawSurf_t *surf, Fn coordOf) {
	const srfTriangles_s *tri = surf->geo;
	// deformed and decal geometry keeps its vertexes in the vertex cache only
	if (!tri->verts) {
		return;
	}
	const int size = tri->numVerts * int(sizeof(kaVec3));
	void *out = nullptr;
	surf->dynamicTexCoords = vertexCache.AllocFrameTempInPlace(size, &out);
	if (surf->dynamicTexCoords && out) {
		kaVec3 *coords = static_cast<kaVec3 *>(out);
		for (int i = 0; i < tri->numVerts; i++) {
			coords[i] = coordOf(tri->verts[i].xyz);
		}
		return;
	}
	// Surfaces beyond the scratch limit get no coordinates in this view.
	surf->dynamicTexCoords = nullptr;
	if (size > MAX_STACK_SCRATCH) {
		return;
	}
	std::vector<kaVec3> coords(size_t(tri->numVerts));
	for (int i = 0; i < tri->numVerts; i++) {
		coords[size_t(i)] = coordOf(tri->verts[i].xyz);
	}
	surf->dynamicTexCoords = vertexCache.AllocFrameTemp(coords.data(), size);
}

void R_SkyboxTexGen(drawSurf_t *surf, const kaVec3 &viewOrigin) {
	kaVec3 localViewOrigin;
	R_GlobalPointToLocal(surf->space->modelMatrix, viewOrigin, localViewOrigin);
	R_TexGenCoords(surf, [&](const kaVec3 &xyz) { return xyz - localViewOrigin; });
}

void R_WobbleskyTexGen(drawSurf_t *surf, const kaVec3 &viewOrigin) {
	const int *parms = surf->material->wobbleSkyRegisters;
	const float *regs = surf->shaderRegisters;
	const float wobbleDegrees = regs[parms[0]] * (kaMath::PI / 180.0f);
	const float wobbleSpeed = regs[parms[1]] * (2.0f * kaMath::PI / 60.0f);
	const float rotateSpeed = regs[parms[2]] * (2.0f * kaMath::PI / 60.0f);
	const float floatTime = tr.currentView->floatTime;

	const float a = floatTime * wobbleSpeed;
	const float s = std::sin(a) * std::sin(wobbleDegrees);
	const float c = std::cos(a) * std::sin(wobbleDegrees);
	const float z = std::cos(wobbleDegrees);
	kaVec3 axis[3];
	axis[2].Set(c, s, z);
	axis[1].x = -std::sin(a * 2.0f) * std::sin(wobbleDegrees);
	axis[1].z = -s * std::sin(wobbleDegrees);
	axis[1].y = std::sqrt(std::fabs(1.0f - (axis[1].x * axis[1].x + axis[1].z * axis[1].z)));
	// make it orthogonal to axis 2
	axis[1] -= axis[2] * (axis[2] * axis[1]);
	axis[1].Normalize();
	axis[0] = axis[1].Cross(axis[2]);

	const float r = floatTime * rotateSpeed;
	const float cr = std::cos(r), sr = std::sin(r);
	kaVec3 rows[3];
	rows[0] = axis[0] * cr + axis[1] * sr;
	rows[1] = axis[1] * cr - axis[0] * sr;
	rows[2] = axis[2];
	float *m = surf->wobbleTransform;
	R_IdentityMatrix(m);
	for (int row = 0; row < 3; row++) {
		for (int col = 0; col < 3; col++) {
			m[col * 4 + row] = rows[row][col];
		}
	}

	kaVec3 localViewOrigin;
	R_GlobalPointToLocal(surf->space->modelMatrix, viewOrigin, localViewOrigin);
	R_TexGenCoords(surf, [&](const kaVec3 &xyz) {
		const kaVec3 v = xyz - localViewOrigin;
		return kaVec3(rows[0] * v, rows[1] * v, rows[2] * v);
	});
}
