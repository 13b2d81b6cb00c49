// Light derivation and the area references of definitions: a light's
// material, projection, volume planes, hull and fog portals, the references
// that tie entities and lights into the world's areas, and the teardown of all
// of it for one definition or for every world at once.
#include <cstdlib>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "kalib/CmdArgs.h"
#include "kalib/Heap.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/LightDerive.h"
#include "renderer/frontend/Polytope.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelOverlay.h"

// A six-plane volume never has more corners than this.
const int MAX_LIGHT_HULL_POINTS = 40;
// How far away a parallel light's rays start.
const float PARALLEL_LIGHT_DISTANCE = 100000.0f;
// References wider than this are reported by r_showUpdates.
const float BIG_REFERENCE_SIZE = 1024.0f;

// ------------------------------------------------------------ projection and volume

// lightProject[i] += scale * lightProject[2] over all four components.
static void AddScaledQ(kaPlane &plane, const kaPlane &q, const kaVec3 &point) {
	// Once scale * q is added, plane / q equals exactly 0.5 at the point: a ratio of 0.2 there
	// gives a scale of 0.3. The point must lie off q's zero plane, as its distance is the divisor.
	const float scale = 0.5f - plane.Distance(point) / q.Distance(point);
	for (int i = 0; i < 4; i++) {
		plane[i] += scale * q[i];
	}
}

// Projected coordinates are s / q and t / q, so q has to grow with depth along the light's
// direction. With target (0,0,-100), right (10,0,0) and up (0,10,0), the target lands on 0.5, 0.5;
// a step of one right vector from it takes s to 1, and a step of one up vector takes t to 0. Right
// and up need a length, and the target a depth off their plane, since all three end up as
// divisors.
void R_SetLightProject(kaPlane lightProject[4], const kaVec3 &origin, const kaVec3 &target, const kaVec3 &rightVector,
	const kaVec3 &upVector, const kaVec3 &start, const kaVec3 &stop) {
	kaVec3 right = rightVector;
	const float rLen = right.Normalize();
	kaVec3 up = upVector;
	const float uLen = up.Normalize();
	kaVec3 normal = up.Cross(right);
	normal.Normalize();

	// Depth of the target along the normal, not its length. Turning the normal towards the target
	// makes q positive on the lit side, whichever way round right and up were given.
	float dist = target * normal;
	if (dist < 0.0f) {
		dist = -dist;
		normal = -normal;
	}

	lightProject[2].SetNormal(normal);
	lightProject[2].FitThroughPoint(origin);
	// Scaled so that, at the target's depth, moving by the whole right vector changes s / q by
	// 0.5, half the texture. With depth 100 and length 10 the factor is 5: s grows by 50 while q
	// is 100.
	lightProject[0].SetNormal(right * (0.5f * dist / rLen));
	lightProject[0].FitThroughPoint(origin);
	lightProject[1].SetNormal(up * (-0.5f * dist / uLen));
	lightProject[1].FitThroughPoint(origin);

	// put the target's point at texture centre
	const kaVec3 targetGlobal = target + origin;
	// For a target off the normal this shears the projection. Both planes still pass through the
	// origin, because q is zero there, so the apex of the volume does not move.
	AddScaledQ(lightProject[0], lightProject[2], targetGlobal);
	AddScaledQ(lightProject[1], lightProject[2], targetGlobal);

	// falloff runs from 0 at start to 1 at stop
	kaVec3 falloff = stop - start;
	float length = falloff.Normalize();
	// Equal start and stop give a zero length, which would otherwise be divided by below.
	if (length <= 0.0f) {
		length = 1.0f;
	}
	// The plane's normal is left at 1 / length on purpose, so its distance is the falloff itself:
	// with start and stop 100 units apart, a point halfway gives 0.5.
	lightProject[3].SetNormal(falloff * (1.0f / length));
	lightProject[3].FitThroughPoint(start + origin);
}

// A point is lit where 0 <= s <= q, 0 <= t <= q and 0 <= falloff <= 1. Each of these six
// conditions becomes a plane that is positive inside, and the loop then turns them all outward.
// Because q enters as a plane, the same code serves the constant q of a point light, where the
// result is a box.
void R_SetLightFrustum(const kaPlane lightProject[4], kaPlane frustum[6]) {
	frustum[0] = lightProject[0];
	frustum[1] = lightProject[1];
	frustum[2] = lightProject[2] - lightProject[0];
	frustum[3] = lightProject[2] - lightProject[1];
	frustum[4] = lightProject[3];
	frustum[5] = lightProject[3];
	// Moves the plane from falloff 0 to falloff 1; the negation after it makes it positive before
	// that end, like the other five.
	frustum[5][3] -= 1.0f;
	frustum[5] = -frustum[5];
	for (int i = 0; i < 6; i++) {
		frustum[i] = -frustum[i];
		// Normalize rescales the normal alone, so the fourth component has to be divided by the
		// same length. For a point light of x radius 200, plane 0 goes from (-0.0025, 0, 0, -0.5)
		// to (-1, 0, 0, -200), which is zero at x = -200 and positive beyond it.
		const float length = frustum[i].Normalize();
		frustum[i][3] /= length;
	}
}

// ------------------------------------------------------------ light derivation

static const kaMaterial *DefaultLightMaterial(const renderLight_s &parms) {
	return declManager->FindMaterial(parms.pointLight ? "lights/defaultPointLight" : "lights/defaultProjectedLight");
}

// A material in the description replaces the current one; without it, a shader the light already
// has is kept, and the default for the light's type comes last. A material with no falloff image
// of its own borrows the default's, so the image can be null only when that default is missing or
// has none.
static void DeriveLightMaterial(kaRenderLightLocal *light) {
	if (light->parms.material) {
		light->lightShader = light->parms.material;
	}
	if (!light->lightShader) {
		light->lightShader = DefaultLightMaterial(light->parms);
	}
	light->falloffImage = light->lightShader ? light->lightShader->lightFalloffImage : nullptr;
	if (!light->falloffImage) {
		const kaMaterial *fallback = DefaultLightMaterial(light->parms);
		light->falloffImage = fallback ? fallback->lightFalloffImage : nullptr;
	}
}

// A point light maps -radius to 0, the centre to 0.5 and +radius to 1 on each axis: with an x
// radius of 200, x = 100 gives 0.75. Its q is the constant 1, so dividing by it changes nothing.
// The radii are divisors and must not be zero.
static void SetLocalLightProject(const renderLight_s &parms, kaPlane lightProject[4]) {
	if (parms.pointLight) {
		lightProject[0] = kaPlane(0.5f / parms.lightRadius.x, 0.0f, 0.0f, 0.5f);
		lightProject[1] = kaPlane(0.0f, 0.5f / parms.lightRadius.y, 0.0f, 0.5f);
		lightProject[2] = kaPlane(0.0f, 0.0f, 0.0f, 1.0f);
		lightProject[3] = kaPlane(0.0f, 0.0f, 0.5f / parms.lightRadius.z, 0.5f);
		return;
	}
	// The origin is zero because this is the light's own space; the model matrix places the planes
	// in the world later.
	R_SetLightProject(lightProject, vec3_origin, parms.target, parms.right, parms.up, parms.start, parms.end);
}

static kaVec3 GlobalLightOrigin(const renderLight_s &parms) {
	if (parms.parallel) {
		kaVec3 dir = parms.lightCenter;
		// For a parallel light lightCenter is a direction in world space, not turned by the
		// light's axis, and a zero one means straight up. Otherwise it is an offset from the
		// origin in the axis' frame.
		if (dir.Normalize() == 0.0f) {
			dir = kaVec3(0.0f, 0.0f, 1.0f);
		}
		return parms.origin + dir * PARALLEL_LIGHT_DISTANCE;
	}
	return parms.origin + parms.lightCenter.x * parms.axis[0] + parms.lightCenter.y * parms.axis[1] +
		parms.lightCenter.z * parms.axis[2];
}

// Builds everything from parms in local space first, then moves it to the world. The matrix must
// be set before the planes are transformed, and the world planes before the hull is cut from them.
// Area references and fog portals are not made here; they need the hull and material this leaves
// behind.
void R_DeriveLightData(kaRenderLightLocal *light) {
	DeriveLightMaterial(light);

	kaPlane localProject[4];
	SetLocalLightProject(light->parms, localProject);
	kaPlane localFrustum[6];
	R_SetLightFrustum(localProject, localFrustum);

	R_AxisToModelMatrix(light->parms.axis, light->parms.origin, light->modelMatrix);
	for (int i = 0; i < 6; i++) {
		R_LocalPlaneToGlobal(light->modelMatrix, localFrustum[i], light->frustum[i]);
	}
	for (int i = 0; i < 4; i++) {
		R_LocalPlaneToGlobal(light->modelMatrix, localProject[i], light->lightProject[i]);
	}
	light->globalLightOrigin = GlobalLightOrigin(light->parms);

	// The old hull and windings have to go before their pointers are overwritten, which also lets
	// a light be derived again and again.
	R_FreeLightDefFrustum(light);
	light->frustumTris = R_PolytopeSurface(6, light->frustum, light->frustumWindings);
	// Comes last, when the light's planes, origin and hull are all up to date.
	R_MakeShadowFrustums(light);
}

// The temporary light joins no world and gets no references or interactions, so its hull and
// windings are what has to be released once the planes are copied out.
void R_RenderLightFrustum(const renderLight_s &renderLight, kaPlane frustum[6]) {
	kaRenderLightLocal fakeLight;
	fakeLight.parms = renderLight;
	R_DeriveLightData(&fakeLight);
	for (int i = 0; i < 6; i++) {
		frustum[i] = fakeLight.frustum[i];
	}
	R_FreeLightDefFrustum(&fakeLight);
}

bool WindingCompletelyInsideLight(const kaWinding *w, const kaRenderLightLocal *ldef) {
	for (int i = 0; i < w->GetNumPoints(); i++) {
		const kaVec3 point = (*w)[i].ToVec3();
		for (int j = 0; j < 6; j++) {
			// The volume is convex, so testing the corners settles it for the whole winding. A
			// corner exactly on a plane counts as inside, and a winding without points passes.
			if (ldef->frustum[j].Distance(point) > 0.0f) {
				return false;
			}
		}
	}
	return true;
}

// ------------------------------------------------------------ area references

static void ReportBigReference(const char *kind, const kaBounds &bounds) {
	if (!r_showUpdates.GetBool()) {
		return;
	}
	const float sizeX = bounds[1].x - bounds[0].x;
	const float sizeY = bounds[1].y - bounds[0].y;
	if (sizeX > BIG_REFERENCE_SIZE || sizeY > BIG_REFERENCE_SIZE) {
		common->Printf("big %s: %f,%f\n", kind, sizeX, sizeY);
	}
}

void R_CreateLightRefs(kaRenderLightLocal *light) {
	const srfTriangles_s *tri = light->frustumTris;
	// Without a hull the light gets no references, so it is found in no area.
	if (!tri) {
		return;
	}
	// Checked before the copy, because the points go into a fixed array on the stack.
	if (tri->numVerts > MAX_LIGHT_HULL_POINTS) {
		common->Error("R_CreateLightRefs: %i points in frustumTris!", tri->numVerts);
	}
	kaVec3 points[MAX_LIGHT_HULL_POINTS];
	for (int i = 0; i < tri->numVerts; i++) {
		points[i] = tri->verts[i].xyz;
	}
	ReportBigReference("lightRef", tri->bounds);

	kaRenderWorldLocal *world = light->world;
	light->areaNum = world->PointInArea(light->globalLightOrigin);
	// The global origin can lie outside every area, as with a parallel light whose origin is
	// 100000 units off; the light's own position is tried then. The result may still be -1.
	if (light->areaNum == -1) {
		light->areaNum = world->PointInArea(light->parms.origin);
	}
	// area marks of earlier pushes must not match this one
	tr.viewSerial++;

	// A light that casts no shadows shines through walls, so portals cannot bound its reach and
	// its hull is pushed down the tree instead.
	if (light->parms.prelightModel && r_useLightPortalFlow.GetBool() && LightCastsShadows(light->lightShader)) {
		world->FlowLightThroughPortals(light);
	} else {
		world->PushVolumeIntoTree(nullptr, light, tri->numVerts, points);
	}
}

void R_CreateEntityRefs(kaRenderEntityLocal *def) {
	// The default model is written back into the description, so later users of parms see it too.
	if (!def->parms.hModel) {
		def->parms.hModel = renderModelManager->DefaultModel();
	}
	// a callback entity's model may not be built yet: its bounds are the promise
	if (def->parms.callback || !def->parms.hModel) {
		def->referenceBounds = def->parms.bounds;
	} else {
		def->referenceBounds = def->parms.hModel->Bounds(&def->parms);
	}
	// Cleared bounds hold no volume: the entity gets no references at all.
	if (def->referenceBounds.IsCleared()) {
		return;
	}
	ReportBigReference("entityRef", def->referenceBounds);

	kaVec3 corners[8];
	for (int i = 0; i < 8; i++) {
		// Bits 0, 1 and 2 of i pick the minimum or maximum of x, y and z: i = 5 takes the maximum
		// x, minimum y and maximum z. The corners are transformed one by one, so the pushed volume
		// keeps the entity's rotation.
		const kaVec3 local(def->referenceBounds[(i >> 0) & 1].x, def->referenceBounds[(i >> 1) & 1].y,
			def->referenceBounds[(i >> 2) & 1].z);
		R_LocalPointToGlobal(def->modelMatrix, local, corners[i]);
	}
	// A fresh serial for this push, for the same reason as with lights.
	tr.viewSerial++;
	def->world->PushVolumeIntoTree(def, nullptr, 8, corners);
}

void R_CreateLightDefFogPortals(kaRenderLightLocal *light) {
	// Drops the chain without touching the portals on it, so a previous chain must already have
	// been released by R_FreeLightDefDerivedData; otherwise its portals would stay marked with
	// this light.
	light->foggedPortals = nullptr;
	const kaMaterial *shader = light->lightShader;
	if (!shader || !shader->fogLight || (shader->materialFlags & MF_NOPORTALFOG)) {
		return;
	}
	for (const areaReference_s *lref = light->references; lref; lref = lref->ownerNext) {
		for (portal_s *prt = lref->area->portals; prt; prt = prt->next) {
			doublePortal_s *dp = prt->doublePortal;
			// A portal can be met from the areas on both its sides. The fogLight test keeps it
			// from being linked twice, and gives it to the first light that claims it, as its
			// single next pointer can serve one chain.
			if (dp->fogLight || !WindingCompletelyInsideLight(prt->w, light)) {
				continue;
			}
			dp->fogLight = light;
			dp->nextFoggedPortal = light->foggedPortals;
			light->foggedPortals = dp;
		}
	}
}

// ------------------------------------------------------------ freeing

// Unlinks each reference of the chain from its area and returns it.
static void FreeAreaReferences(kaRenderWorldLocal *world, areaReference_s *&chain) {
	for (areaReference_s *ref = chain, *next; ref; ref = next) {
		// Read before the reference goes back to the allocator. The neighbours are written without
		// a null test, so an area's list must have a node on each side of every reference.
		next = ref->ownerNext;
		ref->areaNext->areaPrev = ref->areaPrev;
		ref->areaPrev->areaNext = ref->areaNext;
		world->areaReferenceAllocator.Free(ref);
	}
	// The chain is passed by reference, so this empties the owner's list and a second call finds
	// nothing to free.
	chain = nullptr;
}

void R_FreeLightDefFrustum(kaRenderLightLocal *ldef) {
	if (ldef->frustumTris) {
		R_FreeStaticTriSurf(ldef->frustumTris);
		ldef->frustumTris = nullptr;
	}
	// Taken by reference so that the null lands in the array itself, and a repeated call does not
	// delete a winding twice.
	for (kaWinding *&w : ldef->frustumWindings) {
		delete w;
		w = nullptr;
	}
}

void R_FreeLightDefDerivedData(kaRenderLightLocal *ldef) {
	for (doublePortal_s *dp = ldef->foggedPortals; dp; dp = dp->nextFoggedPortal) {
		// Releases the portal so that another fog light can claim it.
		dp->fogLight = nullptr;
	}
	ldef->foggedPortals = nullptr;
	// Relies on UnlinkAndFree moving firstInteraction on; the head is read afresh each time round.
	while (ldef->firstInteraction) {
		ldef->firstInteraction->UnlinkAndFree();
	}
	FreeAreaReferences(ldef->world, ldef->references);
	R_FreeLightDefFrustum(ldef);
}

void R_FreeEntityDefDecals(kaRenderEntityLocal *def) {
	while (def->decals) {
		kaRenderModelDecal *next = def->decals->next;
		kaRenderModelDecal::Free(def->decals);
		def->decals = next;
	}
}

void R_FreeEntityDefFadedDecals(kaRenderEntityLocal *def, int time) {
	// The head itself may have faded, so the returned chain replaces it.
	def->decals = kaRenderModelDecal::RemoveFadedDecals(def->decals, time);
}

void R_FreeEntityDefOverlay(kaRenderEntityLocal *def) {
	if (def->overlay) {
		kaRenderModelOverlay::Free(def->overlay);
		def->overlay = nullptr;
	}
}

void R_ClearEntityDefDynamicModel(kaRenderEntityLocal *def) {
	// the surfaces are built again when the entity is next lit
	for (kaInteraction *inter = def->firstInteraction; inter && inter->numSurfaces != 0;
		 inter = inter->entityNext) {
		inter->FreeSurfaces();
	}
	// The pointer is dropped, not deleted; cachedDynamicModel is left as it is.
	def->dynamicModel = nullptr;
}

// The joints and GUIs a played demo made for the entity's description. The
// GUIs were never loaded, so the manager does not hold them: they are deleted
// here, by their maker.
static void FreePlaybackData(kaRenderEntityLocal *def) {
	renderEntity_s &parms = def->parms;
	Mem_Free16(parms.joints);
	parms.joints = nullptr;
	parms.numJoints = 0;
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		// Ownership is kept per slot: a GUI without the flag belongs to someone else and is merely
		// forgotten.
		if (def->ownsPlaybackGui[i]) {
			delete parms.guis[i];
		}
		parms.guis[i] = nullptr;
		def->ownsPlaybackGui[i] = false;
	}
	// With the flag cleared, a later R_FreeEntityDefDerivedData does not come back to data already
	// freed.
	def->ownsPlaybackData = false;
}

void R_FreeEntityDefDerivedData(kaRenderEntityLocal *def, bool keepDecals, bool keepCachedDynamicModel) {
	if (def->ownsPlaybackData) {
		FreePlaybackData(def);
	}
	// Interactions go before the model, since their surfaces were created from it.
	while (def->firstInteraction) {
		def->firstInteraction->UnlinkAndFree();
	}
	def->dynamicModel = nullptr;
	if (!keepDecals) {
		R_FreeEntityDefDecals(def);
		R_FreeEntityDefOverlay(def);
	}
	if (!keepCachedDynamicModel) {
		delete def->cachedDynamicModel;
		def->cachedDynamicModel = nullptr;
	}
	FreeAreaReferences(def->world, def->entityRefs);
}

// ------------------------------------------------------------ every world

void R_FreeDerivedData() {
	// The definitions themselves stay in their slots, some of which may be null. Afterwards
	// nothing is tied to an area until R_ReCreateWorldReferences runs.
	for (int w = 0; w < tr.renderWorlds.Num(); w++) {
		kaRenderWorldLocal *world = tr.renderWorlds[w];
		for (int i = 0; i < world->entityDefs.Num(); i++) {
			if (world->entityDefs[i]) {
				R_FreeEntityDefDerivedData(world->entityDefs[i], false, false);
			}
		}
		for (int i = 0; i < world->lightDefs.Num(); i++) {
			if (world->lightDefs[i]) {
				R_FreeLightDefDerivedData(world->lightDefs[i]);
			}
		}
	}
}

void R_CheckForEntityDefsUsingModel(kaRenderModel *model) {
	for (int w = 0; w < tr.renderWorlds.Num(); w++) {
		const kaRenderWorldLocal *world = tr.renderWorlds[w];
		for (int i = 0; i < world->entityDefs.Num(); i++) {
			kaRenderEntityLocal *def = world->entityDefs[i];
			if (def && def->parms.hModel == model) {
				// Frees decals and the cached model as well. The definition keeps its hModel
				// pointer but has no area references until they are created again.
				R_FreeEntityDefDerivedData(def, false, false);
			}
		}
	}
}

// Entities must arrive here without references, as R_FreeDerivedData leaves them: new ones are
// added without removing old ones. Lights are instead freed and made again whole, at the same
// index.
void R_ReCreateWorldReferences() {
	// interactions are not built for a particular view
	tr.currentView = nullptr;
	for (int w = 0; w < tr.renderWorlds.Num(); w++) {
		kaRenderWorldLocal *world = tr.renderWorlds[w];
		for (int i = 0; i < world->entityDefs.Num(); i++) {
			kaRenderEntityLocal *def = world->entityDefs[i];
			if (!def) {
				continue;
			}
			// the world geometry: entity n is area n
			if (i < world->numPortalAreas) {
				world->AddEntityRefToArea(def, &world->portalAreas[i]);
			} else {
				R_CreateEntityRefs(def);
			}
		}
		for (int i = 0; i < world->lightDefs.Num(); i++) {
			if (!world->lightDefs[i]) {
				continue;
			}
			// A copy, not a reference: FreeLightDef destroys the light that holds the description.
			const renderLight_s parms = world->lightDefs[i]->parms;
			world->FreeLightDef(i);
			world->UpdateLightDef(i, &parms);
		}
	}
}

// ------------------------------------------------------------ console commands

void R_RegenerateWorld_f(const kaCmdArgs &) {
	R_FreeDerivedData();
	// Zeroed between freeing and rebuilding, so the printed count covers the rebuilding alone.
	tr.staticAllocCount = 0;
	R_ReCreateWorldReferences();
	common->Printf("Regenerated world, staticAllocCount = %lld.\n", static_cast<long long>(tr.staticAllocCount));
}

void R_ModulateLights_f(const kaCmdArgs &args) {
	kaRenderWorldLocal *world = tr.mainWorld;
	if (!world) {
		return;
	}
	// The command's name counts as an argument, hence four for three factors.
	if (args.Argc() != 4) {
		common->Printf("usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
		return;
	}
	float modulate[3];
	for (int i = 0; i < 3; i++) {
		// Text that is not a number reads as 0, which blackens that channel.
		modulate[i] = static_cast<float>(atof(args.Argv(i + 1)));
	}
	int count = 0;
	for (int i = 0; i < world->lightDefs.Num(); i++) {
		kaRenderLightLocal *light = world->lightDefs[i];
		if (!light) {
			continue;
		}
		count++;
		for (int c = 0; c < 3; c++) {
			// Changes the stored description in place, so calls add up: 0.5 given twice leaves a
			// quarter. A factor of 0 cannot be undone by a later call.
			light->parms.shaderParms[c] *= modulate[c];
		}
	}
	common->Printf("modulated %i lights\n", count);
}
