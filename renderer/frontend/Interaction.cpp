// Interactions: the pairing of an entity definition with a light definition,
// linked into both definitions' lists and the world's table; the surfaces of
// the entity's model that the light reaches, each with the triangles that
// face and touch the light and the shadow volume it casts; and the memory
// report over them.
#include "renderer/frontend/Interaction.h"

#include "kalib/CmdArgs.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/TriSurfScratch.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"

// Points a triangle may grow to while it is clipped by the light planes.
static const int MAX_CLIPPED_POINTS = 20;

// ------------------------------------------------------------ linking

kaInteraction *kaInteraction::AllocAndLink(kaRenderEntityLocal *edef, kaRenderLightLocal *ldef) {
	if (!edef || !ldef) {
		common->Error("kaInteraction::AllocAndLink: NULL parm");
	}
	kaRenderWorldLocal *world = edef->world;
	kaInteraction *inter = world->interactionAllocator.Alloc();
	*inter = kaInteraction();
	// With -1 the loops over surfaces run zero times, so an interaction that was never built can
	// be freed or counted like one that was.
	inter->numSurfaces = -1;
	inter->entityDef = edef;
	inter->lightDef = ldef;
	// The old head must be read before it is replaced. If the list was empty there is no neighbour
	// to point back, and the definition's tail pointer is set instead.
	inter->lightNext = ldef->firstInteraction;
	(ldef->firstInteraction ? ldef->firstInteraction->lightPrev : ldef->lastInteraction) = inter;
	ldef->firstInteraction = inter;
	inter->entityNext = edef->firstInteraction;
	(edef->firstInteraction ? edef->firstInteraction->entityPrev : edef->lastInteraction) = inter;
	edef->firstInteraction = inter;
	if (world->interactionTable) {
		// One row per light, one column per entity: with a table width of 100, light 2 and entity
		// 5 share slot 205. A pair may have one interaction at most, so the slot has to be empty
		// here.
		kaInteraction *&slot = world->interactionTable[ldef->index * world->interactionTableWidth + edef->index];
		if (slot) {
			common->Error("kaInteraction::AllocAndLink: non NULL table entry");
		}
		slot = inter;
	}
	return inter;
}

// Each assignment picks the neighbour's link or, at an end of the list, the definition's own head
// or tail pointer. Call it only while linked: with all four links null it would clear both
// definitions' list ends and lose their other interactions. The world's table is left alone.
void kaInteraction::Unlink() {
	(lightPrev ? lightPrev->lightNext : lightDef->firstInteraction) = lightNext;
	(lightNext ? lightNext->lightPrev : lightDef->lastInteraction) = lightPrev;
	(entityPrev ? entityPrev->entityNext : entityDef->firstInteraction) = entityNext;
	(entityNext ? entityNext->entityPrev : entityDef->lastInteraction) = entityPrev;
	lightNext = lightPrev = entityNext = entityPrev = nullptr;
}

// The slot, the lists and the areas are all reached through members, so the interaction goes back
// to the pool last. The pointer must not be used afterwards.
void kaInteraction::UnlinkAndFree() {
	kaRenderWorldLocal *world = entityDef->world;
	if (world->interactionTable) {
		kaInteraction *&slot = world->interactionTable[lightDef->index * world->interactionTableWidth + entityDef->index];
		if (slot != this) {
			common->Error("kaInteraction::UnlinkAndFree: interactionTable wasn't set");
		}
		slot = nullptr;
	}
	Unlink();
	FreeSurfaces();
	for (areaNumRef_s *area = frustumAreas, *next; area; area = next) {
		// Read before the node is freed, since its contents can't be relied on once the allocator
		// has it back.
		next = area->next;
		world->areaNumRefAllocator.Free(area);
	}
	frustumAreas = nullptr;
	world->interactionAllocator.Free(this);
}

// The table entry stays, so the pair is still found and is known to be empty. Unlink has nulled
// the next pointers, which is what the new tail of each list needs.
void kaInteraction::MakeEmpty() {
	numSurfaces = 0;
	Unlink();
	// at the tails, where the loops over a definition's interactions stop
	entityPrev = entityDef->lastInteraction;
	(entityPrev ? entityPrev->entityNext : entityDef->firstInteraction) = this;
	entityDef->lastInteraction = this;
	lightPrev = lightDef->lastInteraction;
	(lightPrev ? lightPrev->lightNext : lightDef->firstInteraction) = this;
	lightDef->lastInteraction = this;
}

// LIGHT_CULL_ALL_FRONT is a marker and not an allocation, so it must not reach the free call. Both
// pointers end up null, which makes the R_CalcInteraction functions compute the data afresh.
void R_FreeInteractionCullInfo(srfCullInfo_t &cullInfo) {
	R_FreeInteractionBytes(cullInfo.facing);
	cullInfo.facing = nullptr;
	if (cullInfo.cullBits != LIGHT_CULL_ALL_FRONT) {
		R_FreeInteractionBytes(cullInfo.cullBits);
	}
	cullInfo.cullBits = nullptr;
}

// The ambient triangles belong to the model and are not freed here. The interaction keeps its
// place in the lists and the table.
void kaInteraction::FreeSurfaces() {
	for (int i = 0; i < numSurfaces; i++) {
		interactionSurf_t &sint = surfaces[i];
		if (sint.lightTris && sint.lightTris != LIGHT_TRIS_DEFERRED) {
			R_FreeStaticTriSurf(sint.lightTris);
		}
		sint.lightTris = nullptr;
		if (sint.shadowTris) {
			R_FreeStaticTriSurf(sint.shadowTris);
			sint.shadowTris = nullptr;
		}
		R_FreeInteractionCullInfo(sint.cullInfo);
	}
	// Outside the loop because CreateInteraction can allocate the array and then call MakeEmpty,
	// which sets numSurfaces to 0 while the array is still owned.
	R_FreeInteractionBytes(surfaces);
	surfaces = nullptr;
	numSurfaces = -1;
}

int kaInteraction::MemoryUsed() const {
	int total = 0;
	for (int i = 0; i < numSurfaces; i++) {
		total += R_TriSurfMemory(surfaces[i].lightTris);
		total += R_TriSurfMemory(surfaces[i].shadowTris);
	}
	return total;
}

// ------------------------------------------------------------ culling against the light

void R_CalcInteractionFacing(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo) {
	// Data already present is kept whatever origin it was made for, so a caller that wants another
	// origin must pass a cullInfo with facing null.
	if (cullInfo.facing) {
		return;
	}
	kaVec3 localLightOrigin;
	// The override is set by R_CreateSurfaceShadow for the length of one shadow build; otherwise
	// the light's own origin is used.
	R_GlobalPointToLocal(ent->modelMatrix, r_shadowGenOriginOverride ? *r_shadowGenOriginOverride
																	 : light->globalLightOrigin, localLightOrigin);
	const int numFaces = tri->numIndexes / 3;
	if (!tri->facePlanes || !tri->facePlanesCalculated) {
		// face planes are derived data the surface keeps for every light
		R_DeriveFacePlanes(const_cast<srfTriangles_s *>(tri));
	}
	// A surface of 12 indexes has 4 triangles and gets 5 bytes, with facing[4] set to 1 below. A
	// light exactly in a triangle's plane has distance 0 and counts as faced.
	cullInfo.facing = static_cast<unsigned char *>(R_AllocInteractionBytes(numFaces + 1));
	TRI_SCRATCH(float, planeSide, numFaces);
	SIMDProcessor->Dot(planeSide.Ptr(), localLightOrigin, tri->facePlanes, numFaces);
	SIMDProcessor->CmpGE(cullInfo.facing, planeSide.Ptr(), 0.0f, numFaces);
	cullInfo.facing[numFaces] = 1;
}

int R_CalcInteractionClipPlanes(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo) {
	int frontBits = 0;
	for (int i = 0; i < 6; i++) {
		// The frustum planes face out, so they are negated to make positive distances lie inside.
		// All six are stored, as both the vertex test and the exact clipping read them later.
		R_GlobalPlaneToLocal(ent->modelMatrix, -light->frustum[i], cullInfo.localClipPlanes[i]);
		if (tri->bounds.PlaneDistance(cullInfo.localClipPlanes[i]) >= LIGHT_CLIP_EPSILON) {
			frontBits |= 1 << i;
		}
	}
	return frontBits;
}

void R_CalcInteractionCullBits(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, srfCullInfo_t &cullInfo) {
	if (cullInfo.cullBits) {
		return;
	}
	const int frontBits = R_CalcInteractionClipPlanes(ent, tri, light, cullInfo);
	// 63 is all six plane bits. No vertex can then fail a plane, so the marker replaces a
	// per-vertex array.
	if (frontBits == 63) {
		cullInfo.cullBits = LIGHT_CULL_ALL_FRONT;
		return;
	}
	cullInfo.cullBits = static_cast<unsigned char *>(R_AllocInteractionBytes(tri->numVerts));
	// CmpLT only adds bit i to each byte, so the bytes have to start at zero.
	SIMDProcessor->Memset(cullInfo.cullBits, 0, tri->numVerts);
	TRI_SCRATCH(float, planeSide, tri->numVerts);
	for (int i = 0; i < 6; i++) {
		// The whole bounding box is well inside this plane, so none of its vertices could get the
		// bit.
		if (frontBits & (1 << i)) {
			continue;
		}
		SIMDProcessor->Dot(planeSide.Ptr(), cullInfo.localClipPlanes[i], tri->verts, tri->numVerts);
		// A vertex 0.05 inside plane 2 is nearer than the 0.1 epsilon and gets bit 2, value 4, as
		// if it were outside.
		SIMDProcessor->CmpLT(cullInfo.cullBits, byte(i), planeSide.Ptr(), LIGHT_CLIP_EPSILON, tri->numVerts);
	}
}

// Whether anything of the triangle is left inside the planes named by bits.
static bool R_ClippedTriangleRemains(const kaVec3 &a, const kaVec3 &b, const kaVec3 &c, int bits,
	const kaPlane planes[6]) {
	// The polygon is clipped plane by plane, read from one buffer and written to the other; cur
	// names the one that holds the current points.
	kaVec3 points[2][MAX_CLIPPED_POINTS];
	int numPoints = 3;
	points[0][0] = a;
	points[0][1] = b;
	points[0][2] = c;
	int cur = 0;
	for (int i = 0; i < 6; i++) {
		if (!(bits & (1 << i))) {
			continue;
		}
		float dists[MAX_CLIPPED_POINTS + 1];
		bool front = false, back = false;
		for (int j = 0; j < numPoints; j++) {
			dists[j] = planes[i].Distance(points[cur][j]);
			back |= dists[j] < LIGHT_CLIP_EPSILON;
			front |= dists[j] > LIGHT_CLIP_EPSILON;
		}
		// No point lies more than the epsilon inside this plane, so nothing of the triangle is
		// left.
		if (!front) {
			return false;
		}
		if (!back) {
			continue;
		}
		// Repeats the first distance so that the closing edge can read dists[j + 1]; this is why
		// the array has one entry more than the points.
		dists[numPoints] = dists[0];
		const kaVec3 *in = points[cur];
		kaVec3 *out = points[cur ^ 1];
		int numOut = 0;
		for (int j = 0; j < numPoints && numOut < MAX_CLIPPED_POINTS; j++) {
			const kaVec3 &p1 = in[j];
			const kaVec3 &p2 = in[j + 1 == numPoints ? 0 : j + 1];
			const float d1 = dists[j], d2 = dists[j + 1];
			if (d1 >= LIGHT_CLIP_EPSILON) {
				out[numOut++] = p1;
			}
			if ((d1 < LIGHT_CLIP_EPSILON) != (d2 < LIGHT_CLIP_EPSILON) && numOut < MAX_CLIPPED_POINTS) {
				out[numOut++] = p1 + (p2 - p1) * (d1 / (d1 - d2));
			}
		}
		numPoints = numOut;
		cur ^= 1;
	}
	return true;
}

// Drops the triangles that face away or lie outside the light volume. It fills cullInfo on the way
// and leaves it to the caller, so a shadow build for the same surface can reuse it.
srfTriangles_s *R_CreateLightTris(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, const kaMaterial *shader, srfCullInfo_t &cullInfo) {
	tr.pc.c_createLightTris++;
	const kaMaterial *lightShader = light->lightShader;
	// In these cases triangles are kept whichever way they face. The facing array may then be
	// null, and the loop below tests this flag before reading it.
	const bool includeBackFaces = r_lightAllBackFaces.GetBool() || lightShader->fogLight ||
		lightShader->ambientLight || lightShader->blendLight ||
		(shader->materialFlags & (MF_NOSELFSHADOW | MF_NOSHADOWS)) || ent->parms.noSelfShadow ||
		ent->parms.noShadow;

	srfTriangles_s *newTri = R_AllocStaticTriSurf();
	newTri->ambientSurface = const_cast<srfTriangles_s *>(tri);
	newTri->numVerts = tri->numVerts;
	R_ReferenceStaticTriSurfVerts(newTri, tri);

	if (!includeBackFaces) {
		R_CalcInteractionFacing(ent, tri, light, cullInfo);
	}
	R_CalcInteractionCullBits(ent, tri, light, cullInfo);

	// Nothing can be dropped, so the model's indexes are shared as well as its vertices.
	if (cullInfo.cullBits == LIGHT_CULL_ALL_FRONT && includeBackFaces) {
		R_ReferenceStaticTriSurfIndexes(newTri, tri);
		newTri->numIndexes = tri->numIndexes;
		newTri->bounds = tri->bounds;
		return newTri;
	}

	// Sized for the case where every triangle is kept, and cut down to the real count after the
	// loop. If the allocation fails, out is null, the loop is skipped and the function returns
	// null.
	R_AllocStaticTriSurfIndexes(newTri, tri->numIndexes);
	glIndex_t *out = newTri->indexes;
	int numIndexes = 0;
	const bool precise = r_usePreciseTriangleInteractions.GetBool();
	for (int i = 0, face = 0; out && i + 2 < tri->numIndexes; i += 3, face++) {
		const glIndex_t i1 = tri->indexes[i], i2 = tri->indexes[i + 1], i3 = tri->indexes[i + 2];
		if (!includeBackFaces && !cullInfo.facing[face]) {
			continue;
		}
		if (cullInfo.cullBits != LIGHT_CULL_ALL_FRONT) {
			// Corner bits 5, 4 and 6 share bit 4, so the triangle is wholly beyond one plane and
			// goes. Bits 1, 2 and 4 share none: it may still cut across the volume.
			const int c1 = cullInfo.cullBits[i1], c2 = cullInfo.cullBits[i2], c3 = cullInfo.cullBits[i3];
			// all three corners outside one plane
			if (c1 & c2 & c3) {
				continue;
			}
			// A corner with no bits is inside all planes, so the triangle surely reaches the
			// light. Only when every corner has some bit is clipping needed, and then only by the
			// planes that a corner failed.
			if (precise && c1 && c2 && c3 &&
				!R_ClippedTriangleRemains(tri->verts[i1].xyz, tri->verts[i2].xyz, tri->verts[i3].xyz,
					c1 | c2 | c3, cullInfo.localClipPlanes)) {
				continue;
			}
		}
		out[numIndexes++] = i1;
		out[numIndexes++] = i2;
		out[numIndexes++] = i3;
	}
	if (numIndexes == 0) {
		R_ReallyFreeStaticTriSurf(newTri);
		return nullptr;
	}
	R_ResizeStaticTriSurfIndexes(newTri, numIndexes);
	newTri->numIndexes = numIndexes;
	// Taken over the kept indexes, because the shared vertices include ones that no lit triangle
	// uses.
	SIMDProcessor->MinMax(newTri->bounds[0], newTri->bounds[1], tri->verts, newTri->indexes, numIndexes);
	return newTri;
}

// ------------------------------------------------------------ building

// Whether the material's stages include lit ones.
static bool R_ReceivesLighting(const kaMaterial *shader) {
	return shader->stageCount > shader->ambientStageCount;
}

static bool R_SurfaceCastsShadow(const kaMaterial *shader) {
	// MF_FORCESHADOWS wins when both flags are set.
	return !(shader->materialFlags & MF_NOSHADOWS) || (shader->materialFlags & MF_FORCESHADOWS);
}

// The shadow volume of one surface, unless the light's prelight shadow covers it.
static void R_CreateSurfaceShadow(kaInteraction *inter, interactionSurf_t &sint, const kaRenderModel *model,
	shadowGen_t mode) {
	kaRenderEntityLocal *ent = inter->entityDef;
	kaRenderLightLocal *light = inter->lightDef;
	srfCullInfo_t temporary = {};
	srfCullInfo_t *cullInfo = &sint.cullInfo;
	// A light's viewLight counts only if it was set for the view now being built; otherwise the
	// normal path is taken.
	const viewLight_s *vLight = light->viewCount == tr.viewSerial ? light->viewLight : nullptr;
	// An interpolated light has its own origin in this view, so an older shadow is dropped. The
	// separate cull data matters: facing in sint.cullInfo may already be made for the light's
	// normal origin and would be reused.
	if (vLight && r_perFrameShadowVolumes.GetBool() && vLight->interpolated) {
		if (sint.shadowTris) {
			R_FreeStaticTriSurf(sint.shadowTris);
			sint.shadowTris = nullptr;
		}
		r_shadowGenOriginOverride = &vLight->globalLightOrigin;
		cullInfo = &temporary;
	}
	// a prelight shadow of the light already covers the static world
	if (!(light->parms.prelightModel && model->IsStaticWorldModel() && r_useOptimizedShadows.GetBool())) {
		sint.shadowTris = R_CreateShadowVolume(ent, sint.ambientTris, light, mode, *cullInfo);
	}
	R_FreeInteractionCullInfo(temporary);
	// Must be cleared before another surface is handled, or its facing would be computed from this
	// view's origin.
	r_shadowGenOriginOverride = nullptr;
	srfTriangles_s *shadow = sint.shadowTris;
	if (shadow && (sint.shader->coverage != MC_OPAQUE || (!r_skipSuppress.GetBool() && ent->parms.hideInViewId))) {
		// every drawing mode of the back end draws the caps too
		shadow->numShadowIndexesNoCaps = shadow->numIndexes;
		shadow->numShadowIndexesNoFrontCaps = shadow->numIndexes;
	}
}

void kaInteraction::CreateInteraction(const kaRenderModel *model) {
	tr.pc.c_createInteractions++;
	const kaBounds bounds = model->Bounds(&entityDef->parms);
	// The whole model is tested first, which saves the per-surface work when its box lies outside
	// the light.
	if (R_CullLocalBox(bounds, entityDef->modelMatrix, 6, lightDef->frustum)) {
		MakeEmpty();
		return;
	}
	numSurfaces = model->NumSurfaces();
	surfaces = static_cast<interactionSurf_t *>(R_AllocInteractionBytes(numSurfaces * int(sizeof(*surfaces))));
	if (!surfaces) {
		numSurfaces = 0;
		MakeEmpty();
		return;
	}
	// Skipped surfaces keep these zeros, so FreeSurfaces and the report see null pointers for
	// them.
	SIMDProcessor->Memset(surfaces, 0, numSurfaces * int(sizeof(*surfaces)));
	// Bounds from x -2000 to 2000 are 4000 wide and give SG_STATIC; a width of exactly 3000 is
	// still SG_DYNAMIC.
	const shadowGen_t mode = bounds[1].x - bounds[0].x > MAX_DYNAMIC_SHADOW_WIDTH ? SG_STATIC : SG_DYNAMIC;
	const kaMaterial *lightShader = lightDef->lightShader;
	const bool lightCastsShadows =
		!lightDef->parms.noShadows && !entityDef->parms.noShadow && LightCastsShadows(lightShader);

	bool generated = false;
	for (int i = 0; i < numSurfaces; i++) {
		const modelSurface_t *surf = model->Surface(i);
		srfTriangles_s *tri = surf->geometry;
		if (!tri) {
			continue;
		}
		const kaMaterial *shader =
			R_RemapShaderBySkin(surf->material, entityDef->parms.skin, entityDef->parms.customMaterial);
		// Skipping leaves a zeroed entry in place, so surfaces[i] keeps matching the model's
		// surface i.
		if (!shader || R_CullLocalBox(tri->bounds, entityDef->modelMatrix, 6, lightDef->frustum)) {
			continue;
		}
		interactionSurf_t &sint = surfaces[i];
		sint.ambientTris = tri;
		sint.shader = shader;
		// The entry keeps its triangles and material but gets neither light nor shadow from a
		// light of another spectrum.
		if (shader->spectrum != lightShader->spectrum) {
			continue;
		}
		if (R_ReceivesLighting(shader)) {
			// Lit triangles are made at once only for a surface marked as seen in this view. Doing
			// this before the shadow lets the shadow build reuse the cull data.
			sint.lightTris = tri->ambientViewCount == tr.viewSerial
				? R_CreateLightTris(entityDef, tri, lightDef, shader, sint.cullInfo)
				: LIGHT_TRIS_DEFERRED;
			generated = true;
		}
		if (lightCastsShadows && R_SurfaceCastsShadow(shader) && tri->silEdges) {
			R_CreateSurfaceShadow(this, sint, model, mode);
			generated = true;
		}
		// Deferred triangles are still to be made and can use cull data the shadow left here; in
		// every other case it is no longer needed.
		if (sint.lightTris != LIGHT_TRIS_DEFERRED) {
			R_FreeInteractionCullInfo(sint.cullInfo);
		}
	}
	// The flag is set on an attempt, not a result: an interaction whose lit triangles came out
	// null is not made empty here.
	if (!generated) {
		MakeEmpty();
	}
}

// ------------------------------------------------------------ the memory report

void R_ShowInteractionMemory_f(const kaCmdArgs &) {
	const kaRenderWorldLocal *world = tr.mainWorld;
	int entities = 0, interactions = 0, deferred = 0, empty = 0, memory = 0;
	int lightTris = 0, lightIndexes = 0, lightVerts = 0;
	int shadowTris = 0, shadowIndexes = 0, shadowVerts = 0;
	for (int i = 0; world && i < world->entityDefs.Num(); i++) {
		const kaRenderEntityLocal *def = world->entityDefs[i];
		if (!def || !def->firstInteraction) {
			continue;
		}
		entities++;
		// Each interaction is in exactly one entity's list, so walking the entities alone counts
		// it once.
		for (const kaInteraction *inter = def->firstInteraction; inter; inter = inter->entityNext) {
			interactions++;
			memory += inter->MemoryUsed();
			// A comparison adds 1 or 0. Both kinds counted here have no surfaces for the loop
			// below to visit.
			deferred += inter->numSurfaces == -1;
			empty += inter->numSurfaces == 0;
			for (int j = 0; j < inter->numSurfaces; j++) {
				const interactionSurf_t &sint = inter->surfaces[j];
				if (sint.lightTris && sint.lightTris != LIGHT_TRIS_DEFERRED) {
					lightTris++;
					lightIndexes += sint.lightTris->numIndexes;
					// Lit triangles share the model's vertices but carry its full vertex count, so
					// a surface lit by three lights adds its vertices three times.
					lightVerts += sint.lightTris->numVerts;
				}
				if (sint.shadowTris) {
					shadowTris++;
					shadowIndexes += sint.shadowTris->numIndexes;
					shadowVerts += sint.shadowTris->numVerts;
				}
			}
		}
	}
	common->Printf("%i entities with %i total interactions totalling %ik\n", entities, interactions, memory / 1024);
	common->Printf("%i deferred interactions, %i empty interactions\n", deferred, empty);
	common->Printf("%5i indexes %5i verts in %5i light tris\n", lightIndexes, lightVerts, lightTris);
	common->Printf("%5i indexes %5i verts in %5i shadow tris\n", shadowIndexes, shadowVerts, shadowTris);
}
