// An interaction's part in the view being built: its lit triangles join the
// view light's interaction chains and its shadow volumes the shadow chains,
// each with the vertex caches it is drawn from and a scissor that holds it;
// and the frustum in which the entity can cast a shadow from the light, which
// culls the interaction against the view and bounds its shadow on screen.
#include "renderer/frontend/Interaction.h"

#include "kalib/Color.h"
#include "kalib/bv/Box.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"

// How far the shadow frustum of an interaction reaches from the light.
static const float INTERACTION_FRUSTUM_FAR = 262144.0f;

// ------------------------------------------------------------ the interaction's frustum

// The light's volume as a box: a point light's own, else the bounds of its hull.
static kaBox LightBox(const kaRenderLightLocal *light) {
	if (light->parms.pointLight) {
		return kaBox(light->parms.origin, light->parms.lightRadius, light->parms.axis);
	}
	return light->frustumTris ? kaBox(light->frustumTris->bounds) : kaBox(light->parms.origin);
}

bool kaInteraction::CullInteractionByViewFrustum(const kaFrustum &viewFrustum) {
	if (!r_useInteractionCulling.GetBool() || frustumState == FRUSTUM_INVALID) {
		return false;
	}
	if (frustumState == FRUSTUM_UNINITIALIZED) {
		const kaBox entityBox(entityDef->referenceBounds, entityDef->parms.origin, entityDef->parms.axis);
		const kaVec3 &origin = lightDef->viewCount == tr.viewSerial && lightDef->viewLight
			? lightDef->viewLight->globalLightOrigin : lightDef->globalLightOrigin;
		frustum.FromProjection(entityBox, origin, INTERACTION_FRUSTUM_FAR);
		if (!frustum.IsValid()) {
			frustumState = FRUSTUM_INVALID;
			return false;
		}
		frustum.ConstrainToBox(LightBox(lightDef));
		frustumState = FRUSTUM_VALID;
	}
	const int show = r_showInteractionFrustums.GetInteger();
	if (show && tr.currentView && tr.currentView->renderWorld) {
		kaRenderWorld *world = tr.currentView->renderWorld;
		world->DebugFrustum(R_DebugColor(lightDef->index), frustum, show > 1);
		if (show > 2) {
			world->DebugBox(colorWhite, kaBox(entityDef->referenceBounds, entityDef->parms.origin,
				entityDef->parms.axis));
		}
	}
	return !viewFrustum.IntersectsFrustum(frustum);
}

kaScreenRect kaInteraction::CalcInteractionScissorRectangle(const kaFrustum &viewFrustum) {
	const kaScreenRect &lightScissor = lightDef->viewLight->scissorRect;
	const int mode = r_useInteractionScissors.GetInteger();
	if (mode == 0) {
		return lightScissor;
	}
	if (mode < 0) {
		return R_CalcIntersectionScissor(lightDef, entityDef, tr.currentView);
	}
	if (frustumState < FRUSTUM_VALID) {
		return lightScissor;
	}

	kaScreenRect portalRect = lightScissor;
	if (mode >= 2) {
		kaRenderWorldLocal *world = entityDef->world;
		if (frustumState == FRUSTUM_VALID) {
			for (const areaReference_s *ref = entityDef->entityRefs; ref; ref = ref->ownerNext) {
				areaNumRef_s *area = world->areaNumRefAllocator.Alloc();
				area->areaNum = ref->area->areaNum;
				area->next = frustumAreas;
				frustumAreas = area;
			}
			frustumAreas = world->FloodFrustumAreas(frustum, frustumAreas);
			frustumState = FRUSTUM_VALIDAREAS;
		}
		portalRect.Clear();
		for (const areaNumRef_s *area = frustumAreas; area; area = area->next) {
			portalRect.Union(world->areaScreenRect[area->areaNum]);
		}
		portalRect.Intersect(lightScissor);
	}
	if (portalRect.IsEmpty()) {
		return portalRect;
	}

	kaBounds projectionBounds;
	viewFrustum.ClippedProjectionBounds(frustum, LightBox(lightDef), projectionBounds);
	if (projectionBounds.IsCleared()) {
		return portalRect;
	}
	kaScreenRect scissor = R_ScreenRectFromViewFrustumBounds(projectionBounds);
	scissor.Intersect(portalRect);
	if (r_showInteractionScissors.GetInteger() > 0) {
		R_ShowColoredScreenRect(scissor, lightDef->index);
	}
	return scissor;
}

// ------------------------------------------------------------ the view's chains

// Whether the view may be inside the infinite shadow of the surface, so that
// the volume needs its caps: the eye or the light inside the surface's box
// grown by the near plane's reach, or the segment from the light to the eye
// entering that box through a face turned to the light.
static bool R_PotentiallyInsideInfiniteShadow(const srfTriangles_s *occluder, const kaVec3 &localView,
	const kaVec3 &localLight) {
	const viewDef_s *view = tr.currentView;
	const float znear = view->renderView.squeezeNearPlane ? r_znear.GetFloat() * 0.25f : r_znear.GetFloat();
	kaBounds box = occluder->bounds;
	box.ExpandSelf(2.0f * znear);
	if (box.ContainsPoint(localView) || box.ContainsPoint(localLight)) {
		return true;
	}
	for (int axis = 0; axis < 3; axis++) {
		float face;
		if (localLight[axis] < box[0][axis] && localView[axis] >= box[0][axis]) {
			face = box[0][axis];
		} else if (localLight[axis] > box[1][axis] && localView[axis] <= box[1][axis]) {
			face = box[1][axis];
		} else {
			continue;
		}
		const float t = (face - localLight[axis]) / (localView[axis] - localLight[axis]);
		kaVec3 hit = localLight + (localView - localLight) * t;
		hit[axis] = face;
		if (box.ContainsPoint(hit)) {
			return true;
		}
	}
	return false;
}

// The index cache of a surface, made when index buffers are used; touched
// when it exists.
static void R_TouchIndexCache(srfTriangles_s *tri) {
	if (!tri->indexCache && r_useIndexBuffers.GetBool()) {
		vertexCache.Alloc(tri->indexes, tri->numIndexes * int(sizeof(tri->indexes[0])), &tri->indexCache, true);
	}
	if (tri->indexCache) {
		vertexCache.Touch(tri->indexCache);
	}
}

// Links the surface's lit triangles into the light's chains; false when a
// vertex cache could not be made, which leaves the surface's shadow out too.
static bool R_AddLitSurface(kaInteraction *inter, interactionSurf_t &sint, viewLight_s *vLight,
	const viewEntity_s *vEntity, const kaScreenRect &lightScissor, bool lightCastsShadows) {
	const viewDef_s *view = tr.currentView;
	if (sint.lightTris == LIGHT_TRIS_DEFERRED) {
		sint.lightTris = R_CreateLightTris(inter->entityDef, sint.ambientTris, inter->lightDef, sint.shader,
			sint.cullInfo);
		R_FreeInteractionCullInfo(sint.cullInfo);
	}
	srfTriangles_s *lightTris = sint.lightTris;
	if (!lightTris || R_CullLocalBox(lightTris->bounds, vEntity->modelMatrix, 5, view->frustum)) {
		return true;
	}
	srfTriangles_s *ambient = sint.ambientTris;
	if (!R_CreateAmbientCache(ambient, sint.shader->stageCount > sint.shader->ambientStageCount)) {
		return false;
	}
	lightTris->ambientCache = ambient->ambientCache;
	vertexCache.Touch(lightTris->ambientCache);
	if (!R_CreateLightingCache(inter->entityDef, inter->lightDef, lightTris)) {
		return false;
	}
	if (lightTris->lightingCache) {
		vertexCache.Touch(lightTris->lightingCache);
	}
	R_TouchIndexCache(lightTris);

	const kaMaterial *shader = sint.shader;
	R_GlobalShaderOverride(&shader);
	drawSurf_s **chain = &vLight->globalInteractions;
	if (shader->coverage == MC_TRANSLUCENT) {
		chain = &vLight->translucentInteractions;
	} else if (lightCastsShadows && (shader->materialFlags & MF_NOSELFSHADOW)) {
		chain = &vLight->localInteractions;
	}
	R_LinkLightSurf(const_cast<const drawSurf_t **>(chain), lightTris, vEntity, inter->lightDef, shader,
		lightScissor, false);
	return true;
}

// Links the surface's shadow volume into the light's shadow chains.
static void R_AddShadowSurface(kaInteraction *inter, interactionSurf_t &sint, viewLight_s *vLight,
	const viewEntity_s *vEntity, const kaScreenRect &shadowScissor, const kaVec3 &localView,
	const kaVec3 &localLight) {
	const viewDef_s *view = tr.currentView;
	const renderEntity_s &parms = inter->entityDef->parms;
	srfTriangles_s *shadow = sint.shadowTris;
	if (!r_skipSuppress.GetBool() &&
		((parms.hideShadowInViewId && parms.hideShadowInViewId == view->renderView.viewId) ||
			(parms.hideShadowInLightId && parms.hideShadowInLightId == inter->lightDef->parms.lightId))) {
		return;
	}
	if (r_useShadowCulling.GetBool() && !shadow->bounds.IsCleared() &&
		R_CullLocalBox(shadow->bounds, vEntity->modelMatrix, 5, view->frustum)) {
		return;
	}
	srfTriangles_s *ambient = sint.ambientTris;
	if (shadow->shadowVertexes) {
		if (!shadow->shadowCache) {
			R_CreatePrivateShadowCache(shadow);
		}
	} else {
		if (!ambient->shadowCache) {
			R_CreateVertexProgramShadowCache(ambient);
		}
		shadow->shadowCache = ambient->shadowCache;
	}
	if (!shadow->shadowCache) {
		return;
	}
	vertexCache.Touch(shadow->shadowCache);
	if (shadow->gpuShadow) {
		if (!r_gpuShadowVolumes) {
			return;
		}
		if (!ambient->facePlanes || !ambient->facePlanesCalculated) {
			R_DeriveFacePlanes(ambient);
		}
		R_TouchIndexCache(ambient);
	} else {
		R_TouchIndexCache(shadow);
	}
	const bool inside = R_PotentiallyInsideInfiniteShadow(ambient, localView, localLight);
	drawSurf_s **chain =
		(sint.shader->materialFlags & MF_NOSELFSHADOW) ? &vLight->localShadows : &vLight->globalShadows;
	R_LinkLightSurf(const_cast<const drawSurf_t **>(chain), shadow, vEntity, inter->lightDef, nullptr,
		shadowScissor, inside);
}

void kaInteraction::AddActiveInteraction() {
	viewDef_s *view = tr.currentView;
	viewLight_s *vLight = lightDef->viewLight;
	viewEntity_s *vEntity = entityDef->viewEntity;

	const bool lightCastsShadows =
		!lightDef->parms.noShadows && !entityDef->parms.noShadow && LightCastsShadows(lightDef->lightShader);
	kaScreenRect shadowScissor;
	if (!lightCastsShadows) {
		shadowScissor = vEntity->scissorRect;
	} else if (entityDef->parms.hModel && entityDef->parms.hModel->IsStaticWorldModel()) {
		shadowScissor = vLight->scissorRect;
	} else {
		if (CullInteractionByViewFrustum(view->viewFrustum)) {
			return;
		}
		shadowScissor = CalcInteractionScissorRectangle(view->viewFrustum);
	}
	if (shadowScissor.IsEmpty()) {
		return;
	}

	kaRenderModel *model = R_EntityDefDynamicModel(entityDef);
	if (!model || model->NumSurfaces() <= 0) {
		return;
	}
	if (numSurfaces > 0 && entityDef->dynamicModelFrameCount != dynamicModelFrameCount) {
		FreeSurfaces();
	}
	dynamicModelFrameCount = entityDef->dynamicModelFrameCount;
	if (numSurfaces == -1) {
		CreateInteraction(model);
	}

	kaVec3 localLightOrigin, localViewOrigin;
	R_GlobalPointToLocal(vEntity->modelMatrix, vLight->globalLightOrigin, localLightOrigin);
	R_GlobalPointToLocal(vEntity->modelMatrix, view->renderView.viewOrigin, localViewOrigin);
	kaScreenRect lightScissor = vLight->scissorRect;
	lightScissor.Intersect(vEntity->scissorRect);

	for (int i = 0; i < numSurfaces; i++) {
		interactionSurf_t &sint = surfaces[i];
		if (!sint.ambientTris) {
			continue;
		}
		if (!lightScissor.IsEmpty() && sint.ambientTris->ambientViewCount == tr.viewSerial &&
			!R_AddLitSurface(this, sint, vLight, vEntity, lightScissor, lightCastsShadows)) {
			continue;
		}
		if (sint.shadowTris) {
			R_AddShadowSurface(this, sint, vLight, vEntity, shadowScissor, localViewOrigin, localLightOrigin);
		}
		r_shadowGenOriginOverride = nullptr;
	}
}
