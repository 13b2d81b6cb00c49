// The passes that fill a view: the light pass (material registers, lights
// that add nothing dropped, scissors, interactions, prelight shadows), the
// model pass (time groups, x-ray, dynamic models, ambient surfaces, decals,
// active interactions), light-chain surfaces, and the vertex caches a
// surface needs before it is drawn.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kalib/bv/Box.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/Model_local.h"

// Light colours below this add nothing.
static const float MIN_LIGHT_COLOR = 0.001f;
// The largest byte size of texture coordinates R_SpecularTexGen builds. At 16 bytes a vertex that
// is 65536 vertices; a bigger surface gets no coordinates.
static const int MAX_STACK_SCRATCH = 1024 * 1024;

// ------------------------------------------------------------ light pass

static void R_UnlinkViewLight(viewLight_s **link, viewLight_s *vLight) {
	*link = vLight->next;
	// With a count that no longer matches tr.viewSerial, R_AddActiveInteractions passes over this
	// light's interactions in the model pass.
	vLight->lightDef->viewCount = -1;
}

// True when some stage of a light material gives colour this view.
static bool R_LightAddsColor(const kaMaterial *shader, const float *regs) {
	for (int i = 0; i < shader->stageCount; i++) {
		const shaderStage_t &stage = shader->stages[i];
		if (regs[stage.conditionRegister] == 0.0f) {
			continue;
		}
		// The clamp below writes into the caller's registers on purpose: they are the same ones
		// already stored in vLight->shaderRegisters, so a channel zeroed here stays zero for
		// whoever reads the light later.
		float *r = const_cast<float *>(regs);
		bool lit = false;
		for (int c = 0; c < 3; c++) {
			float &color = r[stage.colorRegisters[c]];
			// Negative colours are raised to zero as well. Registers 0.0005, 0.2 and -1 become 0,
			// 0.2 and 0, and the stage still counts as lit because of the second.
			if (color < MIN_LIGHT_COLOR) {
				color = 0.0f;
			}
			lit |= color > 0.0f;
		}
		// The first lit stage settles the answer, so the registers of later stages keep their
		// evaluated values unclamped.
		if (lit) {
			return true;
		}
	}
	return false;
}

// Queues the light's prebuilt shadow volume on its globalShadows chain. Only surface 0 of the
// prelight model is used, and a model without surfaces or shadow vertices is an error, not a skip.
static void R_AddPrelightShadows(viewDef_s *view, viewLight_s *vLight) {
	kaRenderLightLocal *light = vLight->lightDef;
	kaRenderModel *prelight = light->parms.prelightModel;
	if (!prelight || !r_useOptimizedShadows.GetBool() || r_skipPrelightShadows.GetBool()) {
		return;
	}
	if (prelight->NumSurfaces() == 0) {
		common->Error("no surfs in prelight model '%s'", prelight->Name());
	}
	srfTriangles_s *tri = prelight->Surface(0)->geometry;
	if (!tri->shadowVertexes) {
		common->Error("R_AddLightSurfaces: prelight model '%s' without shadowVertexes", prelight->Name());
	}
	// The volume is tested with the world's own matrix, so its bounds are taken as world
	// coordinates.
	if (r_useShadowCulling.GetBool() && R_CullLocalBox(tri->bounds, view->worldSpace.modelMatrix, 5, view->frustum)) {
		return;
	}
	// The cache is made on first use and then kept on the triangles. If it can't be made, the
	// light stays in the view and just goes without this shadow.
	if (!tri->shadowCache) {
		R_CreatePrivateShadowCache(tri);
		if (!tri->shadowCache) {
			return;
		}
	}
	vertexCache.Touch(tri->shadowCache);
	if (r_useIndexBuffers.GetBool() && !tri->indexCache) {
		vertexCache.Alloc(tri->indexes, tri->numIndexes * int(sizeof(tri->indexes[0])), &tri->indexCache, true);
	}
	if (tri->indexCache) {
		vertexCache.Touch(tri->indexCache);
	}
	drawSurf_t *surf = static_cast<drawSurf_t *>(R_ClearedFrameAlloc(sizeof(drawSurf_t)));
	surf->geo = tri;
	surf->space = &view->worldSpace;
	surf->material = nullptr;
	surf->shaderRegisters = nullptr;
	surf->softParticleRadius = 0.0f;
	surf->scissorRect = vLight->scissorRect;
	// Set for the whole prelight volume without testing where the viewer stands, unlike
	// R_LinkLightSurf, whose caller decides.
	surf->dsFlags = DSF_VIEW_INSIDE_SHADOW;
	surf->nextOnLight = vLight->globalShadows;
	vLight->globalShadows = surf;
}

void R_AddLightSurfaces() {
	viewDef_s *view = tr.currentView;
	// The walk holds the address of the pointer that leads to the current light, so dropping a
	// light needs no previous node. After R_UnlinkViewLight that pointer already leads to the next
	// light, which is why those branches continue without advancing.
	viewLight_s **link = &view->viewLights;
	while (viewLight_s *vLight = *link) {
		kaRenderLightLocal *light = vLight->lightDef;
		const kaMaterial *shader = light->lightShader;
		if (!shader) {
			common->Error("R_AddLightSurfaces: NULL lightShader");
		}
		if (!r_skipSuppress.GetBool()) {
			const int viewId = view->renderView.viewId;
			// A zero id sets no limit. With viewId 1, hideInViewId 1 drops the light and
			// onlyInViewId 2 drops it too, while onlyInViewId 1 keeps it.
			if ((light->parms.hideInViewId && light->parms.hideInViewId == viewId)
				|| (light->parms.onlyInViewId && light->parms.onlyInViewId != viewId)) {
				R_UnlinkViewLight(link, vLight);
				continue;
			}
		}
		// The registers live in frame memory and must be evaluated before R_LightAddsColor, which
		// reads and clamps them.
		float *regs = static_cast<float *>(R_FrameAlloc(shader->registerCount * int(sizeof(float))));
		shader->EvaluateRegisters(regs, light->parms.shaderParms, view, light->parms.soundEmitter);
		vLight->shaderRegisters = regs;
		// Fog and blend lights stay whatever their colour; the short circuit also leaves their
		// registers unclamped.
		if (!shader->fogLight && !shader->blendLight && !R_LightAddsColor(shader, regs)) {
			R_UnlinkViewLight(link, vLight);
			continue;
		}
		if (r_useLightScissors.GetBool()) {
			// Intersecting can only narrow the rectangle the light came in with.
			vLight->scissorRect.Intersect(R_CalcLightScissorRectangle(vLight));
			if (r_showLightScissors.GetBool()) {
				R_ShowColoredScreenRect(vLight->scissorRect, light->index);
			}
		}
		const float sourceRadius = r_lightSourceRadius.GetFloat();
		if (sourceRadius != 0.0f) {
			for (int i = 0; i < 3; i++) {
				// The masked random value runs from 0 to 4095 and maps to -1..1, so each axis
				// moves by at most the radius: with radius 8, a 0 moves it by -8 and a 4095 by +8.
				light->globalLightOrigin[i] += sourceRadius * (2.0f * float(rand() & 0xfff) / 4095.0f - 1.0f);
			}
		}
		view->renderWorld->CreateLightDefInteractions(light);
		tr.pc.c_viewLights++;

		// The link must advance before the fog test below: its continue would otherwise come back
		// to the same light for ever.
		link = &vLight->next;
		if (shader->fogLight) {
			// A fog light needs its volume in a vertex cache. If that fails, the light stays
			// linked but gets no prelight shadows.
			if (!vLight->frustumTris || !R_CreateAmbientCache(vLight->frustumTris, false)) {
				continue;
			}
			vertexCache.Touch(vLight->frustumTris->ambientCache);
		}
		R_AddPrelightShadows(view, vLight);
	}
}

// ------------------------------------------------------------ scissors

// Adds a clip-space point of a light volume in window coordinates, held inside the view's scissor.
static void R_AddScissorPoint(const viewDef_s *view, const float clip[4], kaScreenRect &rect) {
	// Callers must pass a positive w: R_ClippedLightScissorRectangle raises it to 0.01, and
	// R_CalcLightScissorRectangle only gets here with w above 1.
	const float w = clip[3];
	// Maps -1..1 to 0..width, measured from the viewport's own corner. With a width of 640, clip x
	// 5 and w 10 give 0.5 * 1.5 * 640 = 480.
	float x = 0.5f * (1.0f + clip[0] / w) * float(view->viewport.x2 - view->viewport.x1);
	float y = 0.5f * (1.0f + clip[1] / w) * float(view->viewport.y2 - view->viewport.y1);
	x = x < view->scissor.x1 ? view->scissor.x1 : (x > view->scissor.x2 ? view->scissor.x2 : x);
	y = y < view->scissor.y1 ? view->scissor.y1 : (y > view->scissor.y2 ? view->scissor.y2 : y);
	rect.AddPoint(x, y);
}

static void R_PointToClip(const viewDef_s *view, const kaVec3 &p, float clip[4]) {
	kaVec4 eye, c;
	// The world's model-view matrix is used, so the point must be in world space.
	R_TransformModelToClip(p, view->worldSpace.modelViewMatrix, view->projectionMatrix, eye, c);
	for (int i = 0; i < 4; i++) {
		clip[i] = c[i];
	}
}

// Bounds the light on screen by cutting its faces to the view frustum first, so it also works when
// the volume reaches behind the eye, where projecting whole corners would not.
kaScreenRect R_ClippedLightScissorRectangle(viewLight_s *vLight) {
	const viewDef_s *view = tr.currentView;
	const kaRenderLightLocal *light = vLight->lightDef;
	kaScreenRect r;
	r.Clear();
	for (int i = 0; i < 6; i++) {
		const kaWinding *ow = light->frustumWindings[i];
		// Light planes face outward, so this keeps only the faces that have the viewer on their
		// inner side and drops faces turned towards the viewer or seen edge on.
		if (!ow || light->frustum[i].Distance(view->renderView.viewOrigin) >= 0.0f) {
			continue;
		}
		kaFixedWinding w(*ow);
		for (int j = 0; j < 5; j++) {
			// The view's planes face outward; negated, their positive side is the inside of the
			// view, which is the part to keep.
			kaPlane reversed = -view->frustum[j];
			if (!w.ClipInPlace(reversed, 0.1f)) {
				break;
			}
		}
		for (int j = 0; j < w.GetNumPoints(); j++) {
			float clip[4];
			R_PointToClip(view, w[j].ToVec3(), clip);
			// Keeps the division by w finite and its sign right for points left at or near the eye
			// plane.
			if (clip[3] <= 0.01f) {
				clip[3] = 0.01f;
			}
			R_AddScissorPoint(view, clip, r);
		}
	}
	r.Expand();
	return r;
}

kaScreenRect R_CalcLightScissorRectangle(viewLight_s *vLight) {
	const viewDef_s *view = tr.currentView;
	const kaRenderLightLocal *light = vLight->lightDef;
	// Point lights take the cheap way: the oriented box of their radius is projected as a whole,
	// and the clipping modes below don't apply to them.
	if (light->parms.pointLight) {
		kaBounds bounds;
		const kaBox box(light->parms.origin, light->parms.lightRadius, light->parms.axis);
		view->viewFrustum.ProjectionBounds(box, bounds);
		return R_ScreenRectFromViewFrustumBounds(bounds);
	}
	// Mode 2 clips every projected light; any other non-zero mode clips only when a corner comes
	// too close, and 0 falls back to the whole viewport.
	if (r_useClippedLightScissors.GetInteger() == 2) {
		return R_ClippedLightScissorRectangle(vLight);
	}
	kaScreenRect r;
	r.Clear();
	const srfTriangles_s *tri = light->frustumTris;
	for (int i = 0; tri && i < tri->numVerts; i++) {
		float clip[4];
		R_PointToClip(view, tri->verts[i].xyz, clip);
		// A corner this near the eye plane, or behind it, has no usable projection, so the corners
		// gathered so far are thrown away. A corner with w 50 is simply added, one with w 0.5 ends
		// the loop.
		if (clip[3] <= 1.0f) {
			// the volume reaches the near plane
			if (r_useClippedLightScissors.GetInteger() != 0) {
				return R_ClippedLightScissorRectangle(vLight);
			}
			// One bad corner means the others don't bound the volume, so the rectangle spans the
			// viewport and the full depth range.
			r.x1 = r.y1 = 0;
			r.x2 = int16_t(view->viewport.x2 - view->viewport.x1 - 1);
			r.y2 = int16_t(view->viewport.y2 - view->viewport.y1 - 1);
			r.zmin = 0.0f;
			r.zmax = 1.0f;
			return r;
		}
		R_AddScissorPoint(view, clip, r);
	}
	r.Expand();
	return r;
}

kaScreenRect R_CalcEntityScissorRectangle(viewEntity_s *vEntity) {
	const kaRenderEntityLocal *def = vEntity->entityDef;
	// The reference bounds are in the entity's own space; its origin and axis place them in the
	// world before projection.
	const kaBox box(def->referenceBounds, def->parms.origin, def->parms.axis);
	kaBounds bounds;
	tr.currentView->viewFrustum.ProjectionBounds(box, bounds);
	return R_ScreenRectFromViewFrustumBounds(bounds);
}

// ------------------------------------------------------------ model pass

// Whether the entity is drawn in this view by its x-ray mode.
static bool R_XrayHides(const viewDef_s *view, const kaRenderEntityLocal *def) {
	// Mode 1 is left out of x-ray subviews and mode 2 is left out of other views; any other mode
	// is drawn in both.
	return view->isXraySubview ? def->parms.xrayMode == 1 : def->parms.xrayMode == 2;
}

// Prints once per surface when a vertex lies outside the bounds it should be in.
static void R_CheckSurfaceBounds(const kaRenderEntityLocal *def, const kaRenderModel *model,
	const srfTriangles_s *tri, const kaMaterial *shader) {
	bool badTri = false, badRef = false;
	for (int j = 0; j < tri->numVerts; j++) {
		const kaVec3 &v = tri->verts[j].xyz;
		for (int k = 0; k < 3; k++) {
			// One unit of slack is allowed: with a maximum of 10, a vertex at 10.5 passes and one
			// at 11.5 is reported.
			badTri |= v[k] > tri->bounds[1][k] + 1.0f || v[k] < tri->bounds[0][k] - 1.0f;
			badRef |= v[k] > def->referenceBounds[1][k] + 1.0f || v[k] < def->referenceBounds[0][k] - 1.0f;
		}
	}
	if (badTri) {
		common->Printf("bad tri->bounds on %s:%s\n", model->Name(), shader->GetName());
	}
	if (badRef) {
		common->Printf("bad referenceBounds on %s:%s\n", model->Name(), shader->GetName());
	}
}

// Adds the entity's visible model surfaces; false when a vertex cache could
// not be made, which also leaves its decals out.
static bool R_AddAmbientDrawsurfs(viewEntity_s *vEntity, kaRenderModel *model) {
	viewDef_s *view = tr.currentView;
	kaRenderEntityLocal *def = vEntity->entityDef;
	const int total = model->NumSurfaces();
	const int single = r_singleSurface.GetInteger();
	for (int i = 0; i < total; i++) {
		// A negative r_singleSurface draws all surfaces; 0 or more keeps only the surface with
		// that index.
		if (single >= 0 && i != single) {
			continue;
		}
		const modelSurface_t *surf = model->Surface(i);
		srfTriangles_s *tri = surf->geometry;
		if (!tri || !tri->numIndexes) {
			continue;
		}
		const kaMaterial *shader = R_RemapShaderBySkin(surf->material, def->parms.skin, def->parms.customMaterial);
		R_GlobalShaderOverride(&shader);
		// Tested after both the skin remap and the global override, since either may change the
		// material, even to none.
		if (!shader || !R_MaterialIsDrawn(shader)) {
			continue;
		}
		if (r_checkBounds.GetBool()) {
			R_CheckSurfaceBounds(def, model, tri, shader);
		}
		if (R_CullLocalBox(tri->bounds, vEntity->modelMatrix, 5, view->frustum)) {
			continue;
		}
		// Marks the entity as seen once a surface passes the cull, even if its cache then fails.
		def->visibleCount = tr.viewSerial;
		// Tangents are asked for only when the material has stages beyond its ambient ones. On
		// failure the surfaces already added stay in the view; only the remaining ones are lost.
		if (!R_CreateAmbientCache(tri, shader->stageCount > shader->ambientStageCount)) {
			return false;
		}
		vertexCache.Touch(tri->ambientCache);
		if (r_useIndexBuffers.GetBool() && !tri->indexCache) {
			vertexCache.Alloc(tri->indexes, tri->numIndexes * int(sizeof(tri->indexes[0])), &tri->indexCache, true);
		}
		if (tri->indexCache) {
			vertexCache.Touch(tri->indexCache);
		}
		// Only particle models soften their surfaces, each stage by its radius.
		float softRadius = -1.0f;
		// The entity's own model is examined, not the one passed in, which comes from
		// R_EntityDefDynamicModel and may be of another type.
		const kaRenderModelPrt *particles = dynamic_cast<const kaRenderModelPrt *>(def->parms.hModel);
		if (particles && surf->id >= 0 && r_useSoftParticles.GetBool() && r_enableDepthCapture.GetInteger() != 0 &&
			shader->stageCount == shader->ambientStageCount && view->renderView.viewId >= 0) {
			softRadius = particles->SofteningRadius(surf->id);
		}
		R_AddDrawSurf(tri, vEntity, &def->parms, shader, vEntity->scissorRect, softRadius);
		// Flags the last entry in the view's list, so it relies on R_AddDrawSurf having just
		// appended this surface there.
		if (particles && tr.display->r_particleHalfRes) {
			view->drawSurfs[view->numDrawSurfs - 1]->dsFlags |= DSF_HALF_RES_PARTICLE;
		}
		tri->ambientViewCount = tr.viewSerial;
	}
	return true;
}

static void R_AddActiveInteractions(const viewDef_s *view, kaRenderEntityLocal *def) {
	// In an x-ray subview only entities of mode 2 receive light interactions.
	if (view->isXraySubview && def->parms.xrayMode != 2) {
		return;
	}
	// The walk ends at the first interaction with zero surfaces, so the entity's list must keep
	// its empty interactions at the tail; one placed earlier would hide the rest. A negative count
	// does not stop it.
	for (kaInteraction *inter = def->firstInteraction; inter && inter->numSurfaces != 0;) {
		kaInteraction *next = inter->entityNext;
		// A matching count means the light belongs to this view and was not unlinked by the light
		// pass, which therefore has to run first.
		if (inter->lightDef->viewCount == tr.viewSerial) {
			inter->AddActiveInteraction();
		}
		inter = next;
	}
}

static void R_AddEntitySurfaces(viewDef_s *view, viewEntity_s *vEntity) {
	kaRenderEntityLocal *def = vEntity->entityDef;
	if (R_XrayHides(view, def)) {
		return;
	}
	// a view of a negative id draws no particle models
	if (view->renderView.viewId < 0 && dynamic_cast<const kaRenderModelPrt *>(def->parms.hModel)) {
		return;
	}
	// An entity outside its scissor draws no surfaces of its own but may still cast a shadow into
	// view, so its dynamic model is skipped and its interactions are still added.
	if (vEntity->scissorRect.IsEmpty()) {
		tr.pc.c_shadowViewEntities++;
	} else {
		kaRenderModel *model = R_EntityDefDynamicModel(def);
		if (!model || model->NumSurfaces() <= 0) {
			return;
		}
		// The surfaces must be added first: with the two conditions swapped, an entity without
		// decals would draw nothing.
		if (R_AddAmbientDrawsurfs(vEntity, model) && def->decals) {
			def->decals->AddDecalDrawSurf(vEntity);
		}
		tr.pc.c_visibleViewEntities++;
	}
	R_AddActiveInteractions(view, def);
}

void R_AddModelSurfaces() {
	viewDef_s *view = tr.currentView;
	// Both counts restart at zero, so the surface list is built anew for this view and holds
	// nothing from an earlier pass.
	view->numDrawSurfs = 0;
	view->maxDrawSurfs = 0;
	for (viewEntity_s *vEntity = view->viewEntitys; vEntity; vEntity = vEntity->next) {
		kaRenderEntityLocal *def = vEntity->entityDef;
		if (r_useEntityScissors.GetBool()) {
			vEntity->scissorRect.Intersect(R_CalcEntityScissorRectangle(vEntity));
			if (r_showEntityScissors.GetBool()) {
				R_ShowColoredScreenRect(vEntity->scissorRect, def->index);
			}
		}
		// Must stay a named object in the loop body: materials and dynamic models of this entity
		// are evaluated on its group's clock, and the view's clock comes back at the end of each
		// turn.
		kaViewTimeGroup clock(view, def->parms.timeGroup, true);
		R_AddEntitySurfaces(view, vEntity);
	}
}

// ------------------------------------------------------------ light chains

void R_LinkLightSurf(const drawSurf_t **link, const srfTriangles_s *tri, const viewEntity_s *space,
	const kaRenderLightLocal *light, const kaMaterial *shader, const kaScreenRect &scissor, bool viewInsideShadow) {
	(void)light;
	viewDef_s *view = tr.currentView;
	// A null space stands for the world, whose surfaces need no placement.
	if (!space) {
		space = &view->worldSpace;
	}
	drawSurf_t *surf = static_cast<drawSurf_t *>(R_ClearedFrameAlloc(sizeof(drawSurf_t)));
	surf->geo = tri;
	surf->space = space;
	surf->material = shader;
	surf->scissorRect = scissor;
	surf->dsFlags = viewInsideShadow ? DSF_VIEW_INSIDE_SHADOW : 0;
	surf->softParticleRadius = 0.0f;
	if (!shader) {
		surf->shaderRegisters = nullptr;
	} else if (const float *constant = shader->ConstantRegisters()) {
		surf->shaderRegisters = constant;
	} else {
		float *regs = static_cast<float *>(R_FrameAlloc(shader->registerCount * int(sizeof(float))));
		// World space may have no entity behind it; its materials are then evaluated with all-zero
		// parameters and no sound emitter.
		const renderEntity_s *parms = space->entityDef ? &space->entityDef->parms : nullptr;
		static const float noParms[MAX_ENTITY_SHADER_PARMS] = {};
		shader->EvaluateRegisters(regs, parms ? parms->shaderParms : noParms, view,
			parms ? parms->soundEmitter : nullptr);
		surf->shaderRegisters = regs;
	}
	// Only without vertex programs are the specular coordinates computed here, and for that the
	// light and the viewer must be in the surface's own space.
	if (!tr.vertexProgramsReady && !r_skipSpecular.GetBool() && light) {
		kaVec3 localLight, localView;
		R_GlobalPointToLocal(space->modelMatrix, light->globalLightOrigin, localLight);
		R_GlobalPointToLocal(space->modelMatrix, view->renderView.viewOrigin, localView);
		R_SpecularTexGen(surf, localLight, localView);
		// Without its coordinates the surface is left off the chain altogether.
		if (!surf->dynamicTexCoords) {
			return;
		}
	}
	// Pushed at the head, so a chain runs from the last surface linked to the first.
	surf->nextOnLight = const_cast<drawSurf_t *>(*link);
	*link = surf;
}

void R_SpecularTexGen(drawSurf_t *surf, const kaVec3 &lightOrigin, const kaVec3 &viewOrigin) {
	const srfTriangles_s *tri = surf->geo;
	const int size = tri->numVerts * int(sizeof(kaVec4));
	// Cleared before the early return, because a null here is how R_LinkLightSurf learns that no
	// coordinates were made.
	surf->dynamicTexCoords = nullptr;
	if (size > MAX_STACK_SCRATCH || !tri->verts) {
		return;
	}
	std::vector<kaVec4> coords(size_t(tri->numVerts));
	SIMDProcessor->CreateSpecularTextureCoords(coords.data(), lightOrigin, viewOrigin, tri->verts, tri->numVerts,
		tri->indexes, tri->numIndexes);
	surf->dynamicTexCoords = vertexCache.AllocFrameTemp(coords.data(), size);
}

static bool R_HasInteractionSurfaces(const viewLight_s *vLight) {
	return vLight->localInteractions || vLight->globalInteractions || vLight->translucentInteractions;
}

// The union of the chain's scissors with the rectangle.
static void R_UnionChain(kaScreenRect &rect, const drawSurf_t *chain) {
	for (; chain; chain = chain->nextOnLight) {
		rect.Union(chain->scissorRect);
	}
}

static void R_IntersectChain(drawSurf_t *chain, const kaScreenRect &rect) {
	for (; chain; chain = chain->nextOnLight) {
		chain->scissorRect.Intersect(rect);
	}
}

void R_RemoveUnecessaryViewLights() {
	viewDef_s *view = tr.currentView;
	for (viewLight_s *vLight = view->viewLights; vLight; vLight = vLight->next) {
		// With no lit surface there is nothing for a shadow to darken. This runs even when the
		// scissor narrowing below is switched off.
		if (!R_HasInteractionSurfaces(vLight)) {
			vLight->localShadows = nullptr;
			vLight->globalShadows = nullptr;
		}
	}
	if (!r_useShadowSurfaceScissor.GetBool()) {
		return;
	}
	for (viewLight_s *vLight = view->viewLights; vLight; vLight = vLight->next) {
		const kaMaterial *shader = vLight->lightShader;
		// MF_FORCESHADOWS wins over everything, so even a fog or blend light with it is narrowed;
		// otherwise only ordinary lights without MF_NOSHADOWS are.
		const bool castsShadows = shader && ((shader->materialFlags & MF_FORCESHADOWS)
			|| (!shader->fogLight && !shader->blendLight && !shader->ambientLight
				&& !(shader->materialFlags & MF_NOSHADOWS)));
		if (!castsShadows) {
			continue;
		}
		kaScreenRect rect;
		rect.Clear();
		// The order matters, since the rectangle only grows. If global interactions span x 0-99
		// and local ones 100-199, local shadows are cut to 0-99 and global shadows to 0-199;
		// translucent surfaces widen only the light's own scissor.
		R_UnionChain(rect, vLight->globalInteractions);
		R_IntersectChain(vLight->localShadows, rect);
		R_UnionChain(rect, vLight->localInteractions);
		R_IntersectChain(vLight->globalShadows, rect);
		R_UnionChain(rect, vLight->translucentInteractions);
		vLight->scissorRect.Intersect(rect);
	}
}

// ------------------------------------------------------------ vertex caches

bool R_CreateAmbientCache(srfTriangles_s *tri, bool needsLighting) {
	// A cache that isn't frame temporary, or that was made this frame, is still good. One from an
	// earlier frame is out of date and its vertices are uploaded again.
	if (tri->ambientCache) {
		if (!tri->ambientCacheIsFrameTemp || tri->ambientCacheFrame == vertexCache.currentFrame) {
			return true;
		}
		tri->ambientCacheIsFrameTemp = false;
		tri->ambientCache = nullptr;
		// The second upload goes to the stream with the temporary flag cleared, so a surface
		// reused over several frames isn't uploaded in each of them.
		vertexCache.AllocStream(tri->verts, tri->numVerts * int(sizeof(kaDrawVert)), &tri->ambientCache);
		return tri->ambientCache != nullptr;
	}
	// Must come before the uploads below, which copy the vertices as they stand.
	if (needsLighting && !tri->tangentsCalculated) {
		R_DeriveTangents(tri, true);
	}
	const int size = tri->numVerts * int(sizeof(kaDrawVert));
	if (tri->frameTemporaryCache) {
		tri->ambientCache = vertexCache.AllocFrameTempIfRoom(tri->verts, size);
		if (!tri->ambientCache) {
			vertexCache.Alloc(tri->verts, size, &tri->ambientCache);
		}
	} else if (tri->deformedSurface) {
		// Deformed vertices try frame memory first, noting the frame so that the test at the top
		// can tell when the copy has expired; with no room they go to the stream.
		tri->ambientCache = vertexCache.AllocFrameTempIfRoom(tri->verts, size);
		if (tri->ambientCache) {
			tri->ambientCacheIsFrameTemp = true;
			tri->ambientCacheFrame = vertexCache.currentFrame;
		} else {
			vertexCache.AllocStream(tri->verts, size, &tri->ambientCache);
		}
	} else {
		vertexCache.Alloc(tri->verts, size, &tri->ambientCache);
	}
	return tri->ambientCache != nullptr;
}

bool R_CreateLightingCache(const kaRenderEntityLocal *ent, const kaRenderLightLocal *light, srfTriangles_s *tri) {
	(void)ent;
	(void)tri;
	// The GLSL back end computes light vectors in its programs; it is the
	// only back end once GL has started.
	const kaMaterial *shader = light->lightShader;
	// True for fog and blend lights, whatever the back end, and for other lights once vertex
	// programs are ready. No cache is built here.
	return (shader && (shader->fogLight || shader->blendLight)) || tr.vertexProgramsReady;
}

void R_CreatePrivateShadowCache(srfTriangles_s *tri) {
	if (!tri->shadowVertexes) {
		return;
	}
	// May leave shadowCache null, as may the return above, so callers test it again afterwards.
	vertexCache.Alloc(tri->shadowVertexes, tri->numVerts * int(sizeof(shadowCache_s)), &tri->shadowCache);
}

void R_CreateVertexProgramShadowCache(srfTriangles_s *tri) {
	if (!tri->verts) {
		return;
	}
	// Each vertex yields two four-float entries: 100 vertices make 200 entries, 3200 bytes.
	const int size = tri->numVerts * 2 * int(sizeof(kaVec4));
	if (tri->deformedSurface) {
		void *mapped = vertexCache.AllocStreamInPlace(size, &tri->shadowCache);
		if (mapped) {
			// The SIMD routine writes straight into the mapped memory only when it is 16-byte
			// aligned; otherwise the entries are built in scratch memory and copied over.
			if ((reinterpret_cast<uintptr_t>(mapped) & 15) == 0) {
				SIMDProcessor->CreateVertexProgramShadowCache(static_cast<kaVec4 *>(mapped), tri->verts, tri->numVerts);
			} else {
				std::vector<kaVec4> scratch(size_t(tri->numVerts) * 2);
				SIMDProcessor->CreateVertexProgramShadowCache(scratch.data(), tri->verts, tri->numVerts);
				memcpy(mapped, scratch.data(), size_t(size));
			}
			// Comes after the data is in place on either path, to tell the cache that the mapped
			// range is filled.
			vertexCache.StreamWritten(&tri->shadowCache);
			return;
		}
	}
	// Reached by surfaces that aren't deformed and by deformed ones whose in-place allocation
	// failed; the latter still go to the stream, from a scratch copy.
	std::vector<kaVec4> scratch(size_t(tri->numVerts) * 2);
	SIMDProcessor->CreateVertexProgramShadowCache(scratch.data(), tri->verts, tri->numVerts);
	if (tri->deformedSurface) {
		vertexCache.AllocStream(scratch.data(), size, &tri->shadowCache);
	} else {
		vertexCache.Alloc(scratch.data(), size, &tri->shadowCache);
	}
}
