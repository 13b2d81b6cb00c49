// View entities and view lights: the per-view records of definitions, made
// once per view and placed between game tics, the interactions of a visible
// light, and the dynamic model an entity draws in a view.
#include <cstring>

#include "kalib/math/Quat.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/LightDerive.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelOverlay.h"

// A move of 256 units or more between two tics is a jump, not a motion.
static const float MAX_INTERPOLATED_MOVE_SQUARED = 65536.0f;
// How far the view may sit outside a light-volume plane and still count as inside.
static const float VIEW_INSIDE_LIGHT_SLACK = 32.0f;

// Both outputs are written in either case. The result tells whether they lie between two tics: at
// fraction 0.25, an x going from 100 to 108 comes out as 102.
bool R_InterpolatedPlacement(const kaVec3 &origin, const kaMat3 &axis, const kaVec3 &prevOrigin,
	const kaMat3 &prevAxis, int prevUpdateTic, int lastUpdateTic, kaVec3 &outOrigin, kaMat3 &outAxis) {
	const float f = tr_ticFraction;
	// Something last updated in an earlier tic rests at its final place, and a gap such as tics 10
	// and 13 is not blended either. The distance is compared squared, so a move of exactly 256
	// already fails.
	const bool moving = f > 0.0f && f < 1.0f && lastUpdateTic == com_ticNumber && lastUpdateTic - prevUpdateTic == 1
		&& (origin - prevOrigin).LengthSqr() < MAX_INTERPOLATED_MOVE_SQUARED;
	if (!moving) {
		outOrigin = origin;
		outAxis = axis;
		return false;
	}
	outOrigin = prevOrigin + (origin - prevOrigin) * f;
	// An unchanged axis is passed on bit for bit; the trip through quaternions would bring
	// rounding and lose any scale in it.
	if (memcmp(axis.ToFloatPtr(), prevAxis.ToFloatPtr(), sizeof(float) * 9) == 0) {
		outAxis = axis;
	} else {
		kaQuat q;
		q.Slerp(prevAxis.ToQuat(), axis.ToQuat(), f);
		outAxis = q.ToMat3();
	}
	return true;
}

viewEntity_s *R_SetEntityDefViewEntity(kaRenderEntityLocal *def) {
	// The serial stamp makes this a once-per-view record. The pointer refers to frame memory, so
	// viewEntity may be used only while viewCount matches the current serial.
	if (def->viewCount == tr.viewSerial) {
		return def->viewEntity;
	}
	def->viewCount = tr.viewSerial;
	viewEntity_s *vModel = static_cast<viewEntity_s *>(R_ClearedFrameAlloc(sizeof(viewEntity_s)));
	vModel->entityDef = def;
	vModel->scissorRect.Clear();
	vModel->modelDepthHack = def->parms.modelDepthHack;
	vModel->weaponDepthHack = def->parms.weaponDepthHack;

	kaVec3 origin;
	kaMat3 axis;
	R_InterpolatedPlacement(def->parms.origin, def->parms.axis, def->prevOrigin, def->prevAxis, def->prevUpdateTic,
		def->lastUpdateTic, origin, axis);
	R_AxisToModelMatrix(axis, origin, vModel->modelMatrix);

	// Without a current view the record gets its model matrix but joins no list, and its
	// model-view matrix stays zero from the cleared allocation.
	if (viewDef_s *view = tr.currentView) {
		myGlMultMatrix(vModel->modelMatrix, view->worldSpace.modelViewMatrix, vModel->modelViewMatrix);
		vModel->next = view->viewEntitys;
		view->viewEntitys = vModel;
	}
	def->viewEntity = vModel;
	return vModel;
}

// The light's texture planes and source for a placement between tics.
static void R_InterpolateLightProjection(const kaRenderLightLocal *light, const kaVec3 &origin, const kaMat3 &axis,
	viewLight_s *vLight) {
	const renderLight_s &parms = light->parms;
	kaPlane local[4];
	if (parms.pointLight) {
		// Each radius maps to the range 0 to 1 with the light at 0.5: with radius 200, x = -200
		// gives 0, 100 gives 0.75 and 200 gives 1. Plane 2 is constantly 1, so dividing by it
		// changes nothing, and z goes to plane 3.
		local[0] = kaPlane(0.5f / parms.lightRadius.x, 0.0f, 0.0f, 0.5f);
		local[1] = kaPlane(0.0f, 0.5f / parms.lightRadius.y, 0.0f, 0.5f);
		local[2] = kaPlane(0.0f, 0.0f, 0.0f, 1.0f);
		local[3] = kaPlane(0.0f, 0.0f, 0.5f / parms.lightRadius.z, 0.5f);
	} else {
		// Built around the zero origin because the loop below moves all four planes to the blended
		// placement.
		R_SetLightProject(local, vec3_origin, parms.target, parms.right, parms.up, parms.start, parms.end);
	}
	float matrix[16];
	R_AxisToModelMatrix(axis, origin, matrix);
	for (int i = 0; i < 4; i++) {
		R_LocalPlaneToGlobal(matrix, local[i], vLight->lightProject[i]);
	}
	if (parms.parallel) {
		// For a parallel light, lightCenter is a direction and is not turned by the axis; for
		// other lights it is an offset in the light's own axes. Normalize returns the old length,
		// hence the test for zero.
		kaVec3 dir = parms.lightCenter;
		if (dir.Normalize() == 0.0f) {
			dir.Set(0.0f, 0.0f, 1.0f);  // a parallel light without a direction shines from straight up
		}
		vLight->globalLightOrigin = origin + dir * PARALLEL_LIGHT_DISTANCE;
	} else {
		vLight->globalLightOrigin = origin + axis[0] * parms.lightCenter.x + axis[1] * parms.lightCenter.y
			+ axis[2] * parms.lightCenter.z;
	}
	vLight->interpolated = true;
}

viewLight_s *R_SetLightDefViewLight(kaRenderLightLocal *light) {
	if (light->viewCount == tr.viewSerial) {
		return light->viewLight;
	}
	light->viewCount = tr.viewSerial;
	viewLight_s *vLight = static_cast<viewLight_s *>(R_ClearedFrameAlloc(sizeof(viewLight_s)));
	vLight->lightDef = light;
	vLight->scissorRect.Clear();

	viewDef_s *view = tr.currentView;
	const kaVec3 viewOrigin = view ? view->renderView.viewOrigin : vec3_origin;
	vLight->viewInsideLight = true;
	// Positive distances lie outside. This test and the shadow frustum test below use the
	// definition's stored planes, even when the light is then placed between tics.
	for (int i = 0; i < 6; i++) {
		if (light->frustum[i].Distance(viewOrigin) > VIEW_INSIDE_LIGHT_SLACK) {
			vLight->viewInsideLight = false;
			break;
		}
	}
	if (vLight->viewInsideLight) {
		// 63 sets bits 0 to 5, one for each of six shadow frustums. The other branch ORs single
		// bits in and relies on the record having been cleared to zero.
		vLight->viewSeesShadowPlaneBits = 63;
	} else {
		for (int i = 0; i < light->numShadowFrustums; i++) {
			if (light->shadowFrustums[i].planes[5].Distance(viewOrigin) < VIEW_INSIDE_LIGHT_SLACK) {
				vLight->viewSeesShadowPlaneBits |= 1 << i;
			}
		}
	}

	kaVec3 origin;
	kaMat3 axis;
	if (R_InterpolatedPlacement(light->parms.origin, light->parms.axis, light->prevOrigin, light->prevAxis,
			light->prevUpdateTic, light->lastUpdateTic, origin, axis)) {
		R_InterpolateLightProjection(light, origin, axis, vLight);
	} else {
		vLight->globalLightOrigin = light->globalLightOrigin;
		memcpy(vLight->lightProject, light->lightProject, sizeof(vLight->lightProject));
	}

	// This has to follow the placement above, since it tests the origin chosen there. Being
	// outside one of the four planes is enough to clear it; without a view it stays true.
	vLight->viewSeesGlobalLightOrigin = true;
	if (view) {
		for (int i = 0; i < 4; i++) {
			if (view->frustum[i].Distance(vLight->globalLightOrigin) > 0.0f) {
				vLight->viewSeesGlobalLightOrigin = false;
				break;
			}
		}
	}
	vLight->fogPlane = light->frustum[5];
	vLight->frustumTris = light->frustumTris;
	vLight->falloffImage = light->falloffImage;
	vLight->lightShader = light->lightShader;
	vLight->shaderRegisters = nullptr;
	if (view) {
		vLight->next = view->viewLights;
		view->viewLights = vLight;
	}
	light->viewLight = vLight;
	return vLight;
}

// Entities of a visible light that the view has not reached can only cast
// shadows into it; the ones that cannot are left out.
static bool R_SkipUnseenEntity(const kaRenderEntityLocal *edef, const kaRenderLightLocal *light) {
	const viewDef_s *view = tr.currentView;
	// A current stamp means the entity already has a record in this view, so it is kept whatever
	// the light's shadows do.
	if (!view || edef->viewCount == tr.viewSerial) {
		return false;
	}
	if (!LightCastsShadows(light->lightShader)) {
		return true;
	}
	if (r_skipSuppress.GetBool()) {
		return false;
	}
	const renderEntity_s &p = edef->parms;
	// An id of 0 means no suppression; without the first operand, 0 would match a view or light
	// whose id is also 0.
	return (p.hideShadowInViewId && p.hideShadowInViewId == view->renderView.viewId)
		|| (p.hideShadowInLightId && p.hideShadowInLightId == light->parms.lightId);
}

static kaInteraction *R_FindInteraction(kaRenderWorldLocal *world, kaRenderEntityLocal *edef,
	kaRenderLightLocal *light) {
	if (r_useInteractionTable.GetBool() && world->interactionTable) {
		// One row per light: with width 4096, light 3 and entity 10 give cell 12298. A null cell
		// is final, with no look at the list, so the table has to hold every linked pair.
		return world->interactionTable[light->index * world->interactionTableWidth + edef->index];
	}
	for (kaInteraction *inter = edef->firstInteraction; inter; inter = inter->entityNext) {
		if (inter->lightDef == light) {
			return inter;
		}
	}
	return nullptr;
}

void kaRenderWorldLocal::CreateLightDefInteractions(kaRenderLightLocal *light) {
	// A light and an entity can share several areas, so a pair may come up repeatedly; later
	// rounds find the interaction linked by the first. The entity references form a ring that ends
	// at the area's own head node.
	for (areaReference_s *lref = light->references; lref; lref = lref->ownerNext) {
		portalArea_s *area = lref->area;
		for (areaReference_s *eref = area->entityRefs.areaNext; eref != &area->entityRefs; eref = eref->areaNext) {
			kaRenderEntityLocal *edef = eref->entity;
			if (R_SkipUnseenEntity(edef, light)) {
				continue;
			}
			// Standing before the lookup, this also passes over pairs that already have an
			// interaction.
			if (edef->parms.noDynamicInteractions && generateAllInteractionsCalled) {
				continue;
			}
			if (kaInteraction *inter = R_FindInteraction(this, edef, light)) {
				// Zero surfaces marks a pair known to be empty, which does not bring the entity
				// into the view. Any other count does, a negative one included.
				if (inter->numSurfaces != 0) {
					R_SetEntityDefViewEntity(edef);
				}
				continue;
			}
			kaInteraction *inter = kaInteraction::AllocAndLink(edef, light);
			float matrix[16];
			const float *modelMatrix = matrix;
			// The view's matrix may be blended between tics, so it is preferred when current;
			// otherwise the definition's own placement is used.
			if (edef->viewCount == tr.viewSerial && edef->viewEntity) {
				modelMatrix = edef->viewEntity->modelMatrix;
			} else {
				R_AxisToModelMatrix(edef->parms.axis, edef->parms.origin, matrix);
			}
			if (R_CullLocalBox(edef->referenceBounds, modelMatrix, 6, light->frustum)) {
				// The emptied interaction stays linked, so later lookups find it and skip the box
				// test.
				inter->MakeEmpty();
			} else {
				R_SetEntityDefViewEntity(edef);
			}
		}
	}
}

bool R_IssueEntityDefCallback(kaRenderEntityLocal *def) {
	// Copied before the callback runs, so the check below compares against the bounds from before
	// it.
	const kaBounds oldBounds = def->referenceBounds;
	def->archived = false;
	tr.pc.c_entityDefCallbacks++;
	const bool update =
		def->parms.callback(&def->parms, tr.currentView ? &tr.currentView->renderView : nullptr);
	// Tested only after the call, because the callback is allowed to supply the model.
	if (!def->parms.hModel) {
		common->Error("R_IssueEntityDefCallback: dynamic entity callback didn't set model");
	}
	// the callback's bounds against the ones the definition was stored with
	if (r_checkBounds.GetBool()) {
		const kaBounds &b = def->parms.bounds;
		for (int i = 0; i < 3; i++) {
			if (b[0][i] < oldBounds[0][i] - 1.0f || b[1][i] > oldBounds[1][i] + 1.0f) {
				common->Printf("entity %i callback extended reference bounds\n", def->index);
				// One message per callback is enough, however many axes exceed the one unit of
				// tolerance. The bounds themselves are not widened.
				break;
			}
		}
	}
	return update;
}

static bool R_BoundsExceed(const kaBounds &inner, const kaBounds &outer, float slack) {
	for (int i = 0; i < 3; i++) {
		if (inner[0][i] < outer[0][i] - slack || inner[1][i] > outer[1][i] + slack) {
			return true;
		}
	}
	return false;
}

kaRenderModel *R_EntityDefDynamicModel(kaRenderEntityLocal *def) {
	bool callbackUpdate = false;
	if (def->parms.callback) {
		callbackUpdate = R_IssueEntityDefCallback(def);
	}
	kaRenderModel *model = def->parms.hModel;
	if (!model) {
		common->Error("R_EntityDefDynamicModel: NULL model");
	}
	if (model->IsDynamicModel() == DM_STATIC) {
		def->dynamicModel = nullptr;
		def->dynamicModelFrameCount = 0;
		return model;
	}
	// A continuous model is rebuilt once per frame, so several views of one frame share it. Other
	// dynamic models stay until the callback reports a change or dynamicModel is cleared
	// elsewhere.
	if (callbackUpdate
		|| (model->IsDynamicModel() == DM_CONTINUOUS && def->dynamicModelFrameCount != tr.frameNumber)) {
		R_ClearEntityDefDynamicModel(def);
	}
	if (!def->dynamicModel) {
		// The previous instance is handed in and its pointer replaced by the result, so no older
		// copy of that pointer should be relied on after this.
		def->cachedDynamicModel = model->InstantiateDynamicModel(&def->parms, tr.currentView, def->cachedDynamicModel);
		if (!def->cachedDynamicModel) {
			def->dynamicModelFrameCount = tr.frameNumber;
			// dynamicModel is still null here, so the next call tries again, even within the same
			// frame.
			return nullptr;
		}
		if (def->overlay && !r_skipOverlays.GetBool()) {
			def->overlay->AddOverlaySurfacesToModel(def->cachedDynamicModel);
		} else {
			// The instance may be a reused one that still carries overlay surfaces from an earlier
			// pass.
			kaRenderModelOverlay::RemoveOverlaySurfacesFromModel(def->cachedDynamicModel);
		}
		if (r_checkBounds.GetBool() && R_BoundsExceed(def->cachedDynamicModel->Bounds(&def->parms),
				def->referenceBounds, 1.0f)) {
			common->Printf("entity %i dynamic model exceeded reference bounds\n", def->index);
		}
		def->dynamicModel = def->cachedDynamicModel;
		def->dynamicModelFrameCount = tr.frameNumber;
	}
	const float depthHack = model->DepthHack();
	if (depthHack != 0.0f && tr.currentView) {
		kaVec4 eye, clip;
		R_TransformModelToClip(def->parms.origin, tr.currentView->worldSpace.modelViewMatrix,
			tr.currentView->projectionMatrix, eye, clip);
		// The shift shrinks with depth: a hack of 10 at a normalized depth of 0.9 gives 1, and at
		// the far plane, depth 1, it gives 0.
		def->parms.modelDepthHack = depthHack * (1.0f - clip[2] / clip[3]);
	}
	return def->dynamicModel;
}
