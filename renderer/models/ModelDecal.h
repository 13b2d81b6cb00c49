// Decals: a material projected through a box or a pyramid onto a model's
// triangles. The render world describes the projection in world space, turns
// it into each touched entity's model space and lets the entity's decal chain
// clip the model against it.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/math/Plane.h"

class kaFixedWinding;
class kaMaterial;
class kaRenderModel;
struct viewEntity_s;

typedef struct decalProjectionInfo_s {
	kaVec3 origin;
	kaBounds projectionBounds;
	kaPlane boundingPlanes[6];    // positive side outside
	kaPlane fadePlanes[2];
	kaPlane textureAxes[2];       // s and t are the distances to these planes
	const kaMaterial *material;
	bool parallel;                // a box instead of a pyramid from the origin
	float fadeDepth;
	int startTime;                // milliseconds
	bool force;                   // also onto materials that forbid overlays
} decalProjectionInfo_t;

// One link of an entity's decal chain.
class kaRenderModelDecal {
public:
	static kaRenderModelDecal *Alloc();
	static void Free(kaRenderModelDecal *decal);
	// The chain without the links whose triangles have all faded by the time.
	static kaRenderModelDecal *RemoveFadedDecals(kaRenderModelDecal *chain, int time);
	// False when the winding gives no usable projection.
	static bool CreateProjectionInfo(decalProjectionInfo_t &info, const kaFixedWinding &winding,
		const kaVec3 &projectionOrigin, const bool parallel, const float fadeDepth, const kaMaterial *material,
		const int startTime);
	static void GlobalProjectionInfoToLocal(decalProjectionInfo_t &localInfo, const decalProjectionInfo_t &info,
		const kaVec3 &origin, const kaMat3 &axis);
	// Clips the model's triangles against the projection into this chain.
	void CreateDecal(const kaRenderModel *model, const decalProjectionInfo_t &localInfo);
	// Adds the chain's surfaces to the current view in the entity's space.
	void AddDecalDrawSurf(viewEntity_s *space);
};
