// The beam model: a flat ribbon from the entity's origin to an end point,
// rebuilt for every view so that it faces the viewer.
#include "renderer/models/Model_local.h"

#include <cstring>

#include "framework/services/RenderWorld.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"

// The entity's shader parameters the beam reads.
static const int BEAM_PARM_END_X = 8;
static const int BEAM_PARM_WIDTH = 11;

bool kaRenderModelBeam::IsLoaded() {
	return true;
}

dynamicModelType_t kaRenderModelBeam::IsDynamicModel() const {
	return DM_CONTINUOUS;
}

// The end point in the entity's model space.
static kaVec3 BeamTarget(const renderEntity_s *ent, const float modelMatrix[16]) {
	const kaVec3 end(ent->shaderParms[BEAM_PARM_END_X], ent->shaderParms[BEAM_PARM_END_X + 1],
		ent->shaderParms[BEAM_PARM_END_X + 2]);
	kaVec3 target;
	R_GlobalPointToLocal(modelMatrix, end, target);
	return target;
}

kaRenderModel *kaRenderModelBeam::InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
	kaRenderModel *cachedModel) {
	delete cachedModel;
	if (!ent || !view) {
		return nullptr;
	}

	kaRenderModelStatic *staticModel = new kaRenderModelStatic;
	staticModel->InitEmpty("_beam_Snapshot_");

	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, 4);
	R_AllocStaticTriSurfIndexes(tri, 6);
	memset(tri->verts, 0, 4 * sizeof(tri->verts[0]));
	static const float st[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
	for (int i = 0; i < 4; i++) {
		tri->verts[i].st.x = st[i][0];
		tri->verts[i].st.y = st[i][1];
	}
	static const glIndex_t indexes[6] = {0, 2, 1, 2, 3, 1};
	memcpy(tri->indexes, indexes, sizeof(indexes));
	tri->numVerts = 4;
	tri->numIndexes = 6;

	modelSurface_t surf;
	surf.id = 0;
	surf.material = tr.fallbackMaterial;
	surf.geometry = tri;
	staticModel->AddSurface(surf);

	float modelMatrix[16];
	R_AxisToModelMatrix(ent->axis, ent->origin, modelMatrix);
	kaVec3 localView;
	R_GlobalPointToLocal(modelMatrix, view->renderView.viewOrigin, localView);
	const kaVec3 target = BeamTarget(ent, modelMatrix);

	// The side is perpendicular to the beam and to the line of sight to its middle.
	const kaVec3 toMiddle = target * 0.5f - localView;
	kaVec3 side = target.Cross(toMiddle);
	side.NormalizeFast();
	if (ent->shaderParms[BEAM_PARM_WIDTH] != 0.0f) {
		side *= ent->shaderParms[BEAM_PARM_WIDTH] * 0.5f;
	}

	// Colours out of range wrap in the byte, as a truncated integer does.
	unsigned char color[4];
	for (int c = 0; c < 4; c++) {
		color[c] = static_cast<unsigned char>(static_cast<int>(ent->shaderParms[c] * 255.0f) & 0xFF);
	}
	for (int i = 0; i < 4; i++) {
		memcpy(tri->verts[i].color, color, sizeof(color));
	}

	tri->verts[0].xyz = side;
	tri->verts[1].xyz = -side;
	tri->verts[2].xyz = target + side;
	tri->verts[3].xyz = target - side;

	R_BoundTriSurf(tri);
	staticModel->bounds = tri->bounds;
	return staticModel;
}

kaBounds kaRenderModelBeam::Bounds(const renderEntity_s *ent) const {
	kaBounds b;
	if (!ent) {
		b[0].Set(-8, -8, -8);
		b[1].Set(8, 8, 8);
		return b;
	}
	float modelMatrix[16];
	R_AxisToModelMatrix(ent->axis, ent->origin, modelMatrix);
	b.Zero();
	b.AddPoint(BeamTarget(ent, modelMatrix));
	if (ent->shaderParms[BEAM_PARM_WIDTH] != 0.0f) {
		b.ExpandSelf(ent->shaderParms[BEAM_PARM_WIDTH] * 0.5f);
	}
	return b;
}
