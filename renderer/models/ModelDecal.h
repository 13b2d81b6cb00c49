// Decals: a material projected through a box or a pyramid onto a model's
// triangles. The render world describes the projection in world space, turns
// it into each touched entity's model space and lets the entity's decal chain
// clip the model against it. The clipped pieces keep their own copies of the
// vertexes in fixed-size links, one material per link; the triangles fade
// out by the material's decal timing and are dropped once faded.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Plane.h"
#include "renderer/frontend/TriSurf.h"

class kaDemoFile;
class kaFixedWinding;
class kaMaterial;
class kaRenderModel;
class kaWinding;
struct viewEntity_s;

typedef struct decalProjectionInfo_s {
	kaVec3 origin;
	kaBounds projectionBounds;
	kaPlane boundingPlanes[6];    // positive side outside: 0-3 the sides, 4 the near end, 5 the far end
	kaPlane fadePlanes[2];        // the depth fade is measured from these
	kaPlane textureAxes[2];       // s and t are the distances to these planes
	const kaMaterial *material;
	bool parallel;                // a box instead of a pyramid from the origin
	float fadeDepth;
	int startTime;                // milliseconds
	bool force;                   // also onto materials that forbid overlays
} decalProjectionInfo_t;

// A link holds a winding while its vertex count stays below this and its
// index count below MAX_DECAL_INDEXES: at most 39 vertexes and 57 indexes.
const int MAX_DECAL_VERTS = 40;
const int MAX_DECAL_INDEXES = 60;

// One link of an entity's decal chain.
class kaRenderModelDecal {
public:
	kaRenderModelDecal();
	kaRenderModelDecal(const kaRenderModelDecal &) = delete;
	kaRenderModelDecal &operator=(const kaRenderModelDecal &) = delete;

	// A new empty link.
	static kaRenderModelDecal *Alloc();
	// One link; the rest of its chain stays.
	static void Free(kaRenderModelDecal *decal);
	// The chain without the triangles that have faded by the time and the
	// links left empty; its new first link.
	static kaRenderModelDecal *RemoveFadedDecals(kaRenderModelDecal *chain, int time);
	// False, with a message, for a winding of other than four points.
	static bool CreateProjectionInfo(decalProjectionInfo_t &info, const kaFixedWinding &winding,
		const kaVec3 &projectionOrigin, const bool parallel, const float fadeDepth, const kaMaterial *material,
		const int startTime);
	static void GlobalProjectionInfoToLocal(decalProjectionInfo_t &localInfo, const decalProjectionInfo_t &info,
		const kaVec3 &origin, const kaMat3 &axis);

	// Clips the model's triangles against the projection into this chain.
	void CreateDecal(const kaRenderModel *model, const decalProjectionInfo_t &localInfo);
	// The winding split where the depth fade starts, each part added.
	void AddDepthFadedWinding(const kaWinding &w, const kaMaterial *decalMaterial, const kaPlane fadePlanes[2],
		float fadeDepth, int startTime);
	// The winding as a fan of triangles in the first link of the chain with
	// room for it and the same material, else in a new link at the end.
	void AddWinding(const kaWinding &w, const kaMaterial *decalMaterial, const kaPlane fadePlanes[2], float fadeDepth,
		int startTime);
	// Adds the link to the current view in the entity's space.
	void AddDecalDrawSurf(viewEntity_s *space);
	// Decals are not recorded in render demos.
	void ReadFromDemoFile(kaDemoFile *) {}
	void WriteToDemoFile(kaDemoFile *) const {}

	const kaMaterial *material;        // shared by every triangle of the link; null while empty
	srfTriangles_s tri;                // over verts and indexes
	kaDrawVert verts[MAX_DECAL_VERTS];
	float vertDepthFade[MAX_DECAL_VERTS];
	glIndex_t indexes[MAX_DECAL_INDEXES];
	int indexStartTime[MAX_DECAL_INDEXES];
	kaRenderModelDecal *next;
};
