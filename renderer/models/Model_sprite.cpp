// Sprite models: one quad in the entity's Y-Z plane, as wide as its material
// parameter 8 and as high as its parameter 9, coloured by parameters 0 to 3,
// drawn with the default material unless the entity brings its own.
#include "renderer/models/Model_local.h"

#include <cstring>

#include "framework/services/RenderWorld.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"

// Draws a sprite as a snapshot model whose single surface is kept from view to view.
// InstantiateDynamicModel builds that surface once through AllocSpriteGeometry, which fills in the
// parts that stay fixed: texture coordinates, normal, tangents and indexes. Each call then
// rewrites only positions, colours and bounds from the entity's parameters. Bounds works from the
// same two size parameters but needs no snapshot.
static const char *SPRITE_SNAPSHOT_NAME = "_sprite_Snapshot_";
static const int SPRITE_PARM_WIDTH = 8;
static const int SPRITE_PARM_HEIGHT = 9;

bool kaRenderModelSprite::IsLoaded() {
	return true;
}

dynamicModelType_t kaRenderModelSprite::IsDynamicModel() const {
	return DM_CONTINUOUS;
}

kaBounds kaRenderModelSprite::Bounds(const renderEntity_s *ent) const {
	if (!ent) {
		return kaBounds(kaVec3(-8, -8, -8), kaVec3(8, 8, 8));
	}
	const float width = ent->shaderParms[SPRITE_PARM_WIDTH];
	const float height = ent->shaderParms[SPRITE_PARM_HEIGHT];
	// Half the longer side in every direction encloses the quad: width 32 and height 10 give a
	// cube from -16 to 16.
	const float r = (width > height ? width : height) * 0.5f;
	return kaBounds(kaVec3(-r, -r, -r), kaVec3(r, r, r));
}

// A colour parameter as a byte: 0 to 1 map to 0 to 255, values beyond
// either end stay at that end.
static unsigned char ColorByte(float parm) {
	const float scaled = parm * 255.0f;
	// Written as a negation so that a NaN also ends up as 0 instead of reaching the cast. In range
	// the fraction is cut off: 0.5 gives 127.5, stored as 127.
	if (!(scaled > 0.0f)) {
		return 0;
	}
	return scaled >= 255.0f ? 255 : static_cast<unsigned char>(scaled);
}

static srfTriangles_s *AllocSpriteGeometry() {
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, 4);
	R_AllocStaticTriSurfIndexes(tri, 6);
	memset(static_cast<void *>(tri->verts), 0, 4 * sizeof(kaDrawVert));
	static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (int i = 0; i < 4; i++) {
		kaDrawVert &v = tri->verts[i];
		v.st.Set(st[i][0], st[i][1]);
		v.normal.Set(1, 0, 0);
		v.tangents[0].Set(0, 1, 0);
		v.tangents[1].Set(0, 0, 1);
	}
	// Both triangles share the diagonal from corner 1 to corner 3.
	static const glIndex_t indexes[6] = {0, 1, 3, 1, 2, 3};
	memcpy(tri->indexes, indexes, sizeof(indexes));
	tri->numVerts = 4;
	tri->numIndexes = 6;
	return tri;
}

kaRenderModel *kaRenderModelSprite::InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
	kaRenderModel *cachedModel) {
	if (cachedModel && !r_useCachedDynamicModels.GetBool()) {
		delete cachedModel;
		cachedModel = nullptr;
	}
	if (!ent || !view) {
		delete cachedModel;
		return nullptr;
	}

	kaRenderModelStatic *snapshot = R_ReuseSnapshot(cachedModel, SPRITE_SNAPSHOT_NAME);
	srfTriangles_s *tri;
	if (snapshot && snapshot->NumSurfaces() > 0) {
		tri = snapshot->surfaces[0].geometry;
	} else {
		// A snapshot without a surface cannot be refilled, so it is replaced whole.
		delete snapshot;
		snapshot = new kaRenderModelStatic;
		snapshot->InitEmpty(SPRITE_SNAPSHOT_NAME);
		tri = AllocSpriteGeometry();
		modelSurface_t surf;
		surf.id = 0;
		surf.material = tr.fallbackMaterial;
		surf.geometry = tri;
		snapshot->AddSurface(surf);
	}

	const float w = ent->shaderParms[SPRITE_PARM_WIDTH] * 0.5f;
	const float h = ent->shaderParms[SPRITE_PARM_HEIGHT] * 0.5f;
	// The corner order must match the st table in AllocSpriteGeometry: s grows towards -Y and t
	// towards -Z.
	tri->verts[0].xyz.Set(0, w, h);
	tri->verts[1].xyz.Set(0, -w, h);
	tri->verts[2].xyz.Set(0, -w, -h);
	tri->verts[3].xyz.Set(0, w, -h);
	unsigned char color[4];
	for (int c = 0; c < 4; c++) {
		color[c] = ColorByte(ent->shaderParms[c]);
	}
	for (int i = 0; i < 4; i++) {
		memcpy(tri->verts[i].color, color, sizeof(color));
	}
	R_BoundTriSurf(tri);
	snapshot->bounds = tri->bounds;
	return snapshot;
}
