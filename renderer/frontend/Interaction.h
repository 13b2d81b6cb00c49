// Interactions: the long-lived pairing of one entity definition with one
// light definition, with the lit triangles and shadow volume of each surface
// of the entity's model. They live in the render world's interaction pool and
// in two doubly linked lists, the light's and the entity's.
#pragma once

#include <cstdint>

#include "kalib/bv/Frustum.h"
#include "kalib/math/Plane.h"
#include "renderer/FrameData.h"

class kaMaterial;
class kaRenderEntityLocal;
class kaRenderLightLocal;
class kaRenderModel;
struct areaNumRef_s;
struct srfTriangles_s;

// Lit triangles deferred: they are made when the surface is next seen.
static srfTriangles_s *const LIGHT_TRIS_DEFERRED = reinterpret_cast<srfTriangles_s *>(intptr_t(-1));
// Cull bits of a surface whose every vertex lies well inside the light.
static unsigned char *const LIGHT_CULL_ALL_FRONT = reinterpret_cast<unsigned char *>(intptr_t(-1));
// How far inside a light-volume plane a vertex or a box must lie to count as inside.
const float LIGHT_CLIP_EPSILON = 0.1f;
// A model wider than this along its local X axis gets exactly clipped shadows.
const float MAX_DYNAMIC_SHADOW_WIDTH = 3000.0f;

// Culling data of one surface against one light, kept only while needed.
struct srfCullInfo_t {
	unsigned char *facing;        // per triangle, plus one extra entry that is always 1
	unsigned char *cullBits;      // per vertex; LIGHT_CULL_ALL_FRONT: every vertex well inside
	kaPlane localClipPlanes[6];   // the light volume in the entity's space, facing in
};

// One model surface of an interaction.
struct interactionSurf_t {
	srfTriangles_s *lightTris;    // null, LIGHT_TRIS_DEFERRED, or the lit triangles
	srfTriangles_s *shadowTris;
	srfTriangles_s *ambientTris;  // the model surface's own triangles
	const kaMaterial *shader;     // after skin remapping
	srfCullInfo_t cullInfo;
};

class kaInteraction {
public:
	int numSurfaces;              // -1 surfaces not yet made, 0 empty, else entries in surfaces
	interactionSurf_t *surfaces;
	kaRenderEntityLocal *entityDef;
	kaRenderLightLocal *lightDef;
	kaInteraction *lightNext;     // the light's list
	kaInteraction *lightPrev;
	kaInteraction *entityNext;    // the entity's list; empty interactions at the end
	kaInteraction *entityPrev;
	int frustumState;             // FRUSTUM_* below; only ever moves up
	kaFrustum frustum;            // where the entity can cast a shadow from the light
	areaNumRef_s *frustumAreas;
	int dynamicModelFrameCount;

	enum { FRUSTUM_UNINITIALIZED, FRUSTUM_INVALID, FRUSTUM_VALID, FRUSTUM_VALIDAREAS };

	// A new interaction at the head of both lists and in the world's table,
	// its surfaces not yet made (numSurfaces -1).
	static kaInteraction *AllocAndLink(kaRenderEntityLocal *edef, kaRenderLightLocal *ldef);
	// Unlinks it from both lists and the world's interaction table, frees its
	// surfaces and areas and returns it to the world's pool.
	void UnlinkAndFree();
	// Takes it out of both lists.
	void Unlink();
	// Keeps it, at the end of both lists, as the record that the pair has
	// nothing to draw.
	void MakeEmpty();
	// Frees the lit and shadow triangles; the surfaces are built again on next use.
	void FreeSurfaces();
	// Bytes of its lit and shadow triangles.
	int MemoryUsed() const;
	// Builds the surfaces for the entity's current model.
	void CreateInteraction(const kaRenderModel *model);
	// Adds its surfaces to the current view.
	void AddActiveInteraction();
	// True when nothing the entity can shadow from the light is in view.
	bool CullInteractionByViewFrustum(const kaFrustum &viewFrustum);
	// Where on the screen the entity's shadow can fall inside the light.
	kaScreenRect CalcInteractionScissorRectangle(const kaFrustum &viewFrustum);
};

// Which triangles face the light (facing) and which vertexes lie outside or
// near which light planes (cullBits); each is made only when missing.
void R_CalcInteractionFacing(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo);
void R_CalcInteractionCullBits(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo);
// The light volume's planes in the entity's space, facing in; bit i of the
// result is set when the surface lies well inside plane i.
int R_CalcInteractionClipPlanes(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo);
void R_FreeInteractionCullInfo(srfCullInfo_t &cullInfo);
// The triangles of the surface the light reaches, sharing its vertexes; null
// when there are none.
srfTriangles_s *R_CreateLightTris(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, const kaMaterial *shader, srfCullInfo_t &cullInfo);
