// Interactions: the long-lived pairing of one entity definition with one
// light definition, with the lit triangles and shadow volume of each surface
// of the entity's model. They live in the render world's interaction pool and
// in two doubly linked lists, the light's and the entity's.
#pragma once

#include "kalib/bv/Frustum.h"
#include "kalib/math/Plane.h"

class kaMaterial;
class kaRenderEntityLocal;
class kaRenderLightLocal;
struct areaNumRef_s;
struct srfTriangles_s;

// Culling data of one surface against one light, kept only while needed.
struct srfCullInfo_t {
	unsigned char *facing;        // per triangle, plus one extra entry that is always 1
	unsigned char *cullBits;      // per vertex; the all-ones pointer: every vertex well inside
	kaPlane localClipPlanes[6];   // the light volume in the entity's space, facing in
};

// One model surface of an interaction.
struct interactionSurf_t {
	srfTriangles_s *lightTris;    // null, the all-ones deferred marker, or the lit triangles
	srfTriangles_s *shadowTris;
	srfTriangles_s *ambientTris;  // the model surface's own triangles
	const kaMaterial *shader;     // after skin remapping
	srfCullInfo_t cullInfo;
};

class kaInteraction {
public:
	int numSurfaces;              // -1 not built yet, 0 empty, else entries in surfaces
	interactionSurf_t *surfaces;
	kaRenderEntityLocal *entityDef;
	kaRenderLightLocal *lightDef;
	kaInteraction *lightNext;     // the light's list
	kaInteraction *lightPrev;
	kaInteraction *entityNext;    // the entity's list; empty interactions at the end
	kaInteraction *entityPrev;
	int frustumState;             // 0 uninitialized, 1 invalid, 2 valid, 3 valid with areas
	kaFrustum frustum;            // where the entity can cast a shadow from the light
	areaNumRef_s *frustumAreas;
	int dynamicModelFrameCount;

	// A new interaction at the head of both lists and in the world's table,
	// not built yet.
	static kaInteraction *AllocAndLink(kaRenderEntityLocal *edef, kaRenderLightLocal *ldef);
	// Unlinks it from both lists and the world's interaction table, frees its
	// surfaces and returns it to the world's pool.
	void UnlinkAndFree();
	// Keeps it as the record that the pair has nothing to draw.
	void MakeEmpty();
	// Adds its surfaces to the current view.
	void AddActiveInteraction();
	// Frees the lit and shadow triangles; the surfaces are built again on next use.
	void FreeSurfaces();
};
