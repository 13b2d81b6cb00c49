// The render world's own operations: the life of entity and light
// definitions (with the placement history kept for drawing between game
// tics), their queries, the world-wide interaction table, the entry points of
// decals and overlays, and RenderScene, which turns a caller's view into a
// view definition for the view pipeline.
#include "renderer/frontend/RenderWorldLocal.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclSkin.h"
#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelOverlay.h"

// Keeps entity and light definitions in two lists where the index is the handle and a null slot is
// a free one. An update compares the new parameters with the stored ones, drops the derived data
// that no longer fit, stores the parameters and then rebuilds, so every comparison has to come
// before the store. Interactions hang on both their light and their entity, and an optional table
// finds them by the pair of indexes. RenderScene publishes its world and view in tr before it runs
// the view pipeline, and the material override and the console lists read them there.
kaRenderWorldLocal::kaRenderWorldLocal()
	: mapTimeStamp(-1), procFileLength(0), floodPassesLeft(0), floodLimitWarned(false), areaNodes(nullptr),
	  numAreaNodes(0), portalAreas(nullptr), numPortalAreas(0),
	  connectedAreaNum(0), areaScreenRect(nullptr), doublePortals(nullptr), numInterAreaPortals(0),
	  interactionTable(nullptr), interactionTableWidth(0), interactionTableHeight(0),
	  generateAllInteractionsCalled(false) {
	localModels.SetGranularity(16);
	entityDefs.SetGranularity(16);
	lightDefs.SetGranularity(16);
}

// FreeWorld goes first, while the allocators and the definition lists are still in working order.
kaRenderWorldLocal::~kaRenderWorldLocal() {
	FreeWorld();
	areaReferenceAllocator.Shutdown();
	interactionAllocator.Shutdown();
	areaNumRefAllocator.Shutdown();
	localModels.Clear();
	entityDefs.Clear();
	lightDefs.Clear();
	mapName.Clear();
}

// Whether the session is recording a render demo.
static bool RecordingDemo() {
	return session->RenderDemoWriteFile();
}

// Appends null slots until the handle is an index of the list. A slot past
// the table's width (entities) or height (lights) drops the interaction
// table, which could not hold it.
template <class def_t>
static void GrowDefSlots(kaRenderWorldLocal &world, kaList<def_t *> &defs, int handle, int tableLimit) {
	// With a width of 500, handles 0 to 499 fit the table; appending the slot for handle 500 makes
	// Num() 501 and drops it. The table is not rebuilt here, so users of interactionTable have to
	// cope with null.
	while (handle >= defs.Num()) {
		defs.Append(nullptr);
		if (world.interactionTable && defs.Num() > tableLimit) {
			common->Printf("kaRenderWorldLocal::ResizeInteractionTable: overflowed interactionTableWidth, dumping\n");
			world.ResizeInteractionTable();
		}
	}
}

// The lowest null slot, else a null slot appended.
template <class def_t>
static int FreeDefSlot(kaRenderWorldLocal &world, kaList<def_t *> &defs, int tableLimit) {
	// A freed handle is given out again at the next add, so a handle kept after its free may come
	// to name another definition.
	for (int i = 0; i < defs.Num(); i++) {
		if (!defs[i]) {
			return i;
		}
	}
	const int handle = defs.Num();
	GrowDefSlots(world, defs, handle, tableLimit);
	return handle;
}

// The placement history of a definition whose origin or axis changed.
template <class def_t>
static void NotePlacement(def_t *def, const kaVec3 &origin, const kaMat3 &axis) {
	// Has to run before parms is overwritten, since parms still holds the old placement. A
	// definition last moved in tic 100 and moved again in tic 103 ends with prevUpdateTic 100 and
	// lastUpdateTic 103; an update in place leaves both alone.
	if (origin.Compare(def->parms.origin) && axis.Compare(def->parms.axis)) {
		return;
	}
	def->prevOrigin = def->parms.origin;
	def->prevAxis = def->parms.axis;
	def->prevUpdateTic = def->lastUpdateTic;
	def->lastUpdateTic = com_ticNumber;
}

// ------------------------------------------------------------ entities

int kaRenderWorldLocal::AddEntityDef(const renderEntity_s *re) {
	// The slot is null, so UpdateEntityDef takes its path for a new definition.
	const int handle = FreeDefSlot(*this, entityDefs, interactionTableWidth);
	UpdateEntityDef(handle, re);
	return handle;
}

// True when the update changes nothing the derived data depend on; such an
// update has already been stored.
static bool EntityUpdateIsCheap(kaRenderEntityLocal *def, const renderEntity_s *re) {
	if (re->forceUpdate) {
		return false;
	}
	// The whole structure is compared byte by byte, pointers included. Joints and callback data
	// are ruled out because what they point to can change while the pointer stays the same.
	if (!re->joints && !re->callbackData && !def->dynamicModel && memcmp(re, &def->parms, sizeof(*re)) == 0) {
		return true;
	}
	// a callback entity that stays in place keeps its references
	if (re->callback && re->origin.Compare(def->parms.origin) && re->axis.Compare(def->parms.axis) &&
		re->bounds.Compare(def->referenceBounds) && re->hModel == def->parms.hModel) {
		tr.pc.c_entityDefCallbacks++;
		// The instance was built from the old parameters, so it is dropped before the new ones are
		// stored.
		R_ClearEntityDefDynamicModel(def);
		def->parms = *re;
		return true;
	}
	return false;
}

// Creates the definition when its slot is null, otherwise replaces its parameters. Unless the
// update is cheap, the derived data are freed and the area references are made anew.
void kaRenderWorldLocal::UpdateEntityDef(int entityHandle, const renderEntity_s *re) {
	if (r_skipUpdates.GetBool()) {
		return;
	}
	tr.pc.c_entityUpdates++;
	// An entity may come without a model only if it has a callback.
	if (!re->hModel && !re->callback) {
		common->Error("kaRenderWorld::UpdateEntityDef: NULL hModel");
	}
	// The unsigned comparison also catches negative handles, as -1 becomes 4294967295. It has to
	// precede the growth below, which would append slots up to whatever handle it is given.
	if (unsigned(entityHandle) >= unsigned(MAX_DEF_HANDLES)) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaRenderWorld::UpdateEntityDef: index = %i", entityHandle);
	}
	// The handle may lie past the end of the list, for callers that choose their own; the slots in
	// between stay null.
	GrowDefSlots(*this, entityDefs, entityHandle, interactionTableWidth);

	kaRenderEntityLocal *def = entityDefs[entityHandle];
	if (def) {
		// Noted ahead of the cheap test, because both compare against the old parms.
		NotePlacement(def, re->origin, re->axis);
		if (EntityUpdateIsCheap(def, re)) {
			return;
		}
		// decals and the cached instance only suit the model they were made for
		const bool keep = re->hModel == def->parms.hModel;
		R_FreeEntityDefDerivedData(def, keep, keep);
	} else {
		def = new kaRenderEntityLocal;
		// The index stored in the definition is its column in the interaction table and has to
		// match its slot.
		entityDefs[entityHandle] = def;
		def->world = this;
		def->index = entityHandle;
	}

	// Pointers inside the structure are copied as pointers; what they point to is not duplicated.
	def->parms = *re;
	R_AxisToModelMatrix(def->parms.axis, def->parms.origin, def->modelMatrix);
	// Cheap updates return earlier, so this frame number marks the last update that rebuilt
	// something.
	def->lastModifiedFrame = tr.frameNumber;
	if (RecordingDemo() && def->archived) {
		// the next visible-definitions pass writes the new record
		WriteFreeEntity(entityHandle);
		def->archived = false;
	}
	// With r_useEntityCallbacks off the callback is issued at once. It comes before the references
	// so that they are made from the definition as the callback leaves it.
	if (!r_useEntityCallbacks.GetBool() && def->parms.callback) {
		R_IssueEntityDefCallback(def);
	}
	R_CreateEntityRefs(def);
}

// A bad handle or a second free only prints a message. The list does not shrink; the null slot is
// what makes the handle available again.
void kaRenderWorldLocal::FreeEntityDef(int entityHandle) {
	if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
		common->Printf("kaRenderWorld::FreeEntityDef: handle %i > %i\n", entityHandle, entityDefs.Num());
		return;
	}
	kaRenderEntityLocal *def = entityDefs[entityHandle];
	if (!def) {
		common->Printf("kaRenderWorld::FreeEntityDef: handle %i is NULL\n", entityHandle);
		return;
	}
	// Neither decals nor the cached instance are kept, unlike in an update with the same model.
	R_FreeEntityDefDerivedData(def, false, false);
	if (RecordingDemo() && def->archived) {
		WriteFreeEntity(entityHandle);
	}
	// the GUIs belong to the user-interface manager
	for (kaUserInterface *&gui : def->parms.guis) {
		gui = nullptr;
	}
	delete def;
	entityDefs[entityHandle] = nullptr;
}

// The pointer leads into the definition itself: later updates show through it, and it dangles once
// the entity is freed.
const renderEntity_s *kaRenderWorldLocal::GetRenderEntity(int entityHandle) const {
	if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
		common->Printf("kaRenderWorld::GetRenderEntity: invalid handle %i [0, %i]\n", entityHandle,
			entityDefs.Num());
		return nullptr;
	}
	const kaRenderEntityLocal *def = entityDefs[entityHandle];
	if (!def) {
		common->Printf("kaRenderWorld::GetRenderEntity: handle %i is NULL\n", entityHandle);
		return nullptr;
	}
	return &def->parms;
}

// ------------------------------------------------------------ lights

int kaRenderWorldLocal::AddLightDef(const renderLight_s *rlight) {
	// Lights are the rows of the interaction table, so its height is their limit.
	const int handle = FreeDefSlot(*this, lightDefs, interactionTableHeight);
	UpdateLightDef(handle, rlight);
	return handle;
}

// Whether the light keeps its shape, placement, material and precomputed
// shadows; ids, parameters and the sound do not count.
static bool LightShapeUnchanged(const kaRenderLightLocal *light, const renderLight_s *rl) {
	// The material is compared with lightShader, the one in use, and not with the material in the
	// stored parameters. A caller that passes null matches only while lightShader is null too.
	const renderLight_s &old = light->parms;
	return rl->axis.Compare(old.axis) && rl->end.Compare(old.end) && rl->lightCenter.Compare(old.lightCenter) &&
		rl->lightRadius.Compare(old.lightRadius) && rl->noShadows == old.noShadows &&
		rl->origin.Compare(old.origin) && rl->parallel == old.parallel && rl->pointLight == old.pointLight &&
		rl->right.Compare(old.right) && rl->start.Compare(old.start) && rl->target.Compare(old.target) &&
		rl->up.Compare(old.up) && rl->material == light->lightShader && rl->prelightModel == old.prelightModel;
}

// Parameters are stored on every update, but derived data, area references and fog portals are
// rebuilt only for a new light or one whose shape changed.
void kaRenderWorldLocal::UpdateLightDef(int lightHandle, const renderLight_s *rlight) {
	if (r_skipUpdates.GetBool()) {
		return;
	}
	tr.pc.c_lightUpdates++;
	if (unsigned(lightHandle) >= unsigned(MAX_DEF_HANDLES)) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaRenderWorld::UpdateLightDef: index = %i", lightHandle);
	}
	GrowDefSlots(*this, lightDefs, lightHandle, interactionTableHeight);

	bool unchanged = false;
	kaRenderLightLocal *light = lightDefs[lightHandle];
	if (light) {
		NotePlacement(light, rlight->origin, rlight->axis);
		unchanged = LightShapeUnchanged(light, rlight);
		if (!unchanged) {
			// Set by any shape change, a new radius or material included, and not cleared here. A
			// light being created does not pass this line, so its first placement can keep its
			// precomputed shadows.
			light->lightHasMoved = true;
			R_FreeLightDefDerivedData(light);
		}
	} else {
		light = new kaRenderLightLocal;
		lightDefs[lightHandle] = light;
		light->world = this;
		light->index = lightHandle;
	}

	// Stored even when the shape is unchanged, so that new colours and ids take effect.
	light->parms = *rlight;
	light->lastModifiedFrame = tr.frameNumber;
	// This also runs for an unchanged shape, since the recorded light holds the parameters that
	// may just have changed.
	if (RecordingDemo() && light->archived) {
		WriteFreeLight(lightHandle);
		light->archived = false;
	}
	// a moved light never uses its precomputed shadows again
	if (light->lightHasMoved) {
		light->parms.prelightModel = nullptr;
	}
	// A light that only flickers through its shader parameters stops here and keeps its references
	// and interactions.
	if (unchanged) {
		return;
	}
	// The order matters: the light's own data are derived from the stored parameters first, and
	// the references and fog portals follow from them.
	R_DeriveLightData(light);
	R_CreateLightRefs(light);
	R_CreateLightDefFogPortals(light);
}

// The derived data are released while the definition still exists, and the slot is cleared last so
// that no list entry points to a deleted light.
void kaRenderWorldLocal::FreeLightDef(int lightHandle) {
	if (lightHandle < 0 || lightHandle >= lightDefs.Num()) {
		common->Printf("kaRenderWorld::FreeLightDef: invalid handle %i [0, %i]\n", lightHandle, lightDefs.Num());
		return;
	}
	kaRenderLightLocal *light = lightDefs[lightHandle];
	if (!light) {
		common->Printf("kaRenderWorld::FreeLightDef: handle %i is NULL\n", lightHandle);
		return;
	}
	R_FreeLightDefDerivedData(light);
	if (RecordingDemo() && light->archived) {
		WriteFreeLight(lightHandle);
	}
	delete light;
	lightDefs[lightHandle] = nullptr;
}

// As with GetRenderEntity, the pointer is good only until the light is freed.
const renderLight_s *kaRenderWorldLocal::GetRenderLight(int lightHandle) const {
	if (lightHandle < 0 || lightHandle >= lightDefs.Num()) {
		common->Printf("kaRenderWorld::GetRenderLight: handle %i > %i\n", lightHandle, lightDefs.Num());
		return nullptr;
	}
	const kaRenderLightLocal *light = lightDefs[lightHandle];
	if (!light) {
		common->Printf("kaRenderWorld::GetRenderLight: handle %i is NULL\n", lightHandle);
		return nullptr;
	}
	return &light->parms;
}

// ------------------------------------------------------------ interactions

// Fills the table from every light's interaction list; returns how many it holds.
static int FillInteractionTable(kaRenderWorldLocal &world) {
	int count = 0;
	for (int i = 0; i < world.lightDefs.Num(); i++) {
		const kaRenderLightLocal *light = world.lightDefs[i];
		if (!light) {
			continue;
		}
		for (kaInteraction *inter = light->firstInteraction; inter; inter = inter->lightNext) {
			// The row is the light and the column the entity: with a width of 500, light 3 and
			// entity 20 meet at entry 1520. Pairs without an interaction keep the null of the
			// cleared allocation.
			world.interactionTable[light->index * world.interactionTableWidth + inter->entityDef->index] = inter;
			count++;
		}
	}
	return count;
}

// Makes the interactions of every light, then lays them out in the table if r_useInteractionTable
// is set. Without an initialized renderer it returns at once and leaves the flag as it was.
void kaRenderWorldLocal::GenerateAllInteractions() {
	if (!glConfig.isInitialized) {
		return;
	}
	const int64_t start = sys->Core_MicrosecondsPrecise();
	// Stays false for the whole run and is set again only at the end, so the flag never vouches
	// for a half-finished set.
	generateAllInteractionsCalled = false;
	// interactions are made for no particular view
	tr.currentView = nullptr;
	// Restarted here so that the message below counts only the allocations of this loop.
	tr.staticAllocCount = 0;
	for (int i = 0; i < lightDefs.Num(); i++) {
		if (lightDefs[i]) {
			CreateLightDefInteractions(lightDefs[i]);
		}
	}
	const int msec = int((sys->Core_MicrosecondsPrecise() - start) / 1000);
	common->Printf("kaRenderWorld::GenerateAllInteractions, msec = %i, staticAllocCount = %lld.\n", msec,
		static_cast<long long>(tr.staticAllocCount));

	if (r_useInteractionTable.GetBool()) {
		// a table of an earlier call is rebuilt, not leaked
		ResizeInteractionTable();
		// spare room for definitions added after the level load
		interactionTableWidth = entityDefs.Num() + 100;
		// With 400 entity slots and 60 light slots the table is 500 by 160, or 80000 pointers:
		// 640000 bytes where a pointer takes 8.
		interactionTableHeight = lightDefs.Num() + 100;
		const int size = interactionTableWidth * interactionTableHeight * int(sizeof(*interactionTable));
		interactionTable = static_cast<kaInteraction **>(R_ClearedStaticAlloc(size));
		const int count = FillInteractionTable(*this);
		common->Printf("interactionTable size: %i bytes\n", size);
		common->Printf("%d interaction take %i bytes\n", count, count * int(sizeof(kaInteraction)));
	}
	generateAllInteractionsCalled = true;
}

// Frees the table and leaves it null; nothing is resized or copied. The width and height keep
// their old values, so test the pointer before using them. GenerateAllInteractions sets both
// before it allocates a new table.
void kaRenderWorldLocal::ResizeInteractionTable() {
	if (interactionTable) {
		R_StaticFree(interactionTable);
		interactionTable = nullptr;
	}
}

// Walking the entities is enough, since every interaction belongs to one.
void kaRenderWorldLocal::FreeInteractions() {
	for (int i = 0; i < entityDefs.Num(); i++) {
		kaRenderEntityLocal *def = entityDefs[i];
		if (!def) {
			continue;
		}
		// The loop relies on UnlinkAndFree moving firstInteraction on to the next link.
		while (def->firstInteraction) {
			def->firstInteraction->UnlinkAndFree();
		}
	}
}

// ------------------------------------------------------------ decals and overlays

// Entities whose model decals can be cut into: static models not driven by a callback.
static kaRenderModel *DecalModel(const kaRenderEntityLocal *def) {
	kaRenderModel *model = def->parms.hModel;
	if (!model || model->IsDynamicModel() != DM_STATIC || def->parms.callback) {
		return nullptr;
	}
	return model;
}

// Cuts the projection into the entity's model when its placed bounds touch it.
static void DecalOntoEntity(kaRenderEntityLocal *def, kaRenderModel *model, const decalProjectionInfo_t &info) {
	kaBounds bounds;
	// The model's bounds are in its own space, so they are placed in the world before being tested
	// against the projection's world bounds.
	bounds.FromTransformedBounds(model->Bounds(&def->parms), def->parms.origin, def->parms.axis);
	if (!bounds.IntersectsBounds(info.projectionBounds)) {
		return;
	}
	// The cutting itself happens in model space, which is why the projection is converted for each
	// entity.
	decalProjectionInfo_t localInfo;
	kaRenderModelDecal::GlobalProjectionInfoToLocal(localInfo, info, def->parms.origin, def->parms.axis);
	localInfo.force = def->parms.customMaterial != nullptr;
	// Made on the first projection that touches the entity and shared by later ones, until the
	// decals are removed or an update changes the model.
	if (!def->decals) {
		def->decals = kaRenderModelDecal::Alloc();
	}
	def->decals->CreateDecal(model, localInfo);
}

void kaRenderWorldLocal::ProjectDecalOntoWorld(const kaFixedWinding &winding, const kaVec3 &projectionOrigin,
	bool parallel, float fadeDepth, const kaMaterial *material, int startTime) {
	decalProjectionInfo_t info;
	// A projection that cannot be set up leaves no decal and reports nothing.
	if (!kaRenderModelDecal::CreateProjectionInfo(info, winding, projectionOrigin, parallel, fadeDepth, material,
			startTime)) {
		return;
	}
	// At most ten areas are searched.
	int areas[10];
	const int numAreas = BoundsInAreas(info.projectionBounds, areas, 10);
	for (int i = 0; i < numAreas; i++) {
		areaReference_s *head = &portalAreas[areas[i]].entityRefs;
		// The list is a ring through the area's own head, which carries no entity: the walk starts
		// after it and ends on coming back to it, so an empty area is skipped at once.
		for (areaReference_s *ref = head->areaNext; ref != head; ref = ref->areaNext) {
			kaRenderEntityLocal *def = ref->entity;
			kaRenderModel *model = DecalModel(def);
			if (!model || (def->parms.customMaterial && !def->parms.customMaterial->allowOverlays)) {
				continue;
			}
			DecalOntoEntity(def, model, info);
		}
	}
}

void kaRenderWorldLocal::ProjectDecal(int entityHandle, const kaFixedWinding &winding,
	const kaVec3 &projectionOrigin, bool parallel, float fadeDepth, const kaMaterial *material, int startTime) {
	// A handle outside the list is an error here, whereas the queries above only print; an empty
	// slot is passed over in silence.
	if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaRenderWorld::ProjectDecal: index = %i", entityHandle);
	}
	kaRenderEntityLocal *def = entityDefs[entityHandle];
	kaRenderModel *model = def ? DecalModel(def) : nullptr;
	if (!model) {
		return;
	}
	decalProjectionInfo_t info;
	if (!kaRenderModelDecal::CreateProjectionInfo(info, winding, projectionOrigin, parallel, fadeDepth, material,
			startTime)) {
		return;
	}
	DecalOntoEntity(def, model, info);
}

void kaRenderWorldLocal::ProjectOverlay(int entityHandle, const kaPlane localTextureAxis[2],
	const kaMaterial *material) {
	if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaRenderWorld::ProjectOverlay: index = %i", entityHandle);
	}
	kaRenderEntityLocal *def = entityDefs[entityHandle];
	// overlays follow cached instances only; a callback entity may have no model yet
	if (!def || !def->parms.hModel || def->parms.hModel->IsDynamicModel() != DM_CACHED) {
		return;
	}
	// Overlays are cut from the instance of the model as it is posed now, not from hModel. Without
	// an instance there is nothing to cut.
	kaRenderModel *model = R_EntityDefDynamicModel(def);
	if (!model) {
		return;
	}
	if (!def->overlay) {
		def->overlay = kaRenderModelOverlay::Alloc();
	}
	// The texture axes are passed on without conversion, so the caller supplies them in the
	// entity's own space.
	def->overlay->CreateOverlay(model, localTextureAxis, material);
}

void kaRenderWorldLocal::RemoveDecals(int entityHandle) {
	if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaRenderWorld::RemoveDecals: index = %i", entityHandle);
	}
	kaRenderEntityLocal *def = entityDefs[entityHandle];
	if (!def) {
		return;
	}
	// Both containers go, and the next projection onto the entity allocates a new one.
	R_FreeEntityDefDecals(def);
	R_FreeEntityDefOverlay(def);
}

// ------------------------------------------------------------ materials of drawn surfaces

bool R_MaterialIsDrawn(const kaMaterial *material) {
	// A material without stages still counts when it shows a GUI, either its own or one from an
	// entity slot.
	return material->stageCount > 0 || material->entityGuiSlot != 0 || material->gui != nullptr;
}

const kaMaterial *R_RemapShaderBySkin(const kaMaterial *shader, const kaDeclSkin *skin,
	const kaMaterial *customShader) {
	if (!shader) {
		return nullptr;
	}
	// An undrawn material is returned as it is, so neither a skin nor a custom material can make
	// such a surface visible.
	if (!R_MaterialIsDrawn(shader)) {
		return shader;
	}
	if (customShader) {
		// a deforming surface keeps its own look or none
		return shader->deformKind != DFRM_NONE ? nullptr : customShader;
	}
	// Reached only without a custom material, which takes precedence over the skin.
	if (skin) {
		return skin->RemapShaderBySkin(shader);
	}
	return shader;
}

// Returns true when the material was replaced. A null or undrawn one is left alone, so an override
// does not bring hidden surfaces into view.
bool R_GlobalShaderOverride(const kaMaterial **shader) {
	if (!*shader || !R_MaterialIsDrawn(*shader)) {
		return false;
	}
	// The view's own global material wins over the console variable.
	if (tr.mainRenderView.globalMaterial) {
		*shader = tr.mainRenderView.globalMaterial;
		return true;
	}
	const char *overrideName = r_materialOverride.GetString();
	if (overrideName[0]) {
		*shader = declManager->FindMaterial(overrideName, true);
		return true;
	}
	return false;
}

// ------------------------------------------------------------ views

void kaRenderWorldLocal::SetRenderView(const renderView_s *renderView) {
	// Holds only until the next RenderScene, which stores its own view here.
	tr.mainRenderView = *renderView;
}

// The fields of a new view definition that come from the caller's view.
static void SetupViewDef(viewDef_s *parms, kaRenderWorldLocal *world) {
	tr.RenderViewToViewport(&parms->renderView, &parms->viewport);
	// The scissor is relative to the viewport: a viewport from x 100 to 739 gives a scissor from 0
	// to 639.
	parms->scissor.x1 = 0;
	parms->scissor.y1 = 0;
	parms->scissor.x2 = int16_t(parms->viewport.x2 - parms->viewport.x1);
	parms->scissor.y2 = int16_t(parms->viewport.y2 - parms->viewport.y1);
	parms->isSubview = false;
	parms->initialViewAreaOrigin = parms->renderView.viewOrigin;
	// Milliseconds to seconds: a time of 2500 becomes 2.5.
	parms->floatTime = float(parms->renderView.time) * 0.001f;
	tr.frameTimeSeconds = parms->floatTime;
	parms->renderWorld = world;
	// With the identity axis the cross product of the second and third rows is the first row, the
	// dot product is 1 and the view is no mirror. Negating one row gives -1, a mirror.
	const kaMat3 &axis = parms->renderView.viewAxis;
	// a left-handed view axis mirrors the scene
	parms->isMirror = !(axis[1].Cross(axis[2]) * axis[0] > 0.0f);
}

// While surfaces are locked every view shows the last unlocked scene, culled
// as it was, from the new eye.
static void LockSurfaces(viewDef_s *parms) {
	viewDef_s &unlocked = tr.lockedViews[0];
	viewDef_s &eye = tr.lockedViews[1];
	if (!r_lockSurfaces.GetBool()) {
		// Saved for every view while unlocked, so that switching the lock on finds the last scene
		// ready.
		unlocked = *parms;
		return;
	}
	// The new view is kept aside with its own matrices and frustum, because parms is about to be
	// replaced by the saved scene.
	eye = *parms;
	R_SetViewMatrix(&eye);
	R_SetupViewFrustum(&eye);
	R_SetupProjection(&eye);
	*parms = unlocked;
	// The world, the time and the lists belong to the current frame and are put back over the
	// saved ones. The lists are still empty here, as R_RenderView has not run yet.
	parms->renderWorld = eye.renderWorld;
	parms->floatTime = eye.floatTime;
	parms->drawSurfs = eye.drawSurfs;
	parms->numDrawSurfs = eye.numDrawSurfs;
	parms->maxDrawSurfs = eye.maxDrawSurfs;
	parms->viewLights = eye.viewLights;
	parms->viewEntitys = eye.viewEntitys;
	parms->connectedAreas = eye.connectedAreas;
}

void kaRenderWorldLocal::RenderScene(const renderView_s *renderView) {
	if (!glConfig.isInitialized || r_skipFrontEnd.GetBool()) {
		return;
	}
	// Written as a negated test so that a NaN angle is rejected along with zero and negative ones.
	if (!(renderView->fov_x > 0.0f && renderView->fov_y > 0.0f)) {
		common->Error("kaRenderWorld::RenderScene: bad FOVs: %f, %f", renderView->fov_x, renderView->fov_y);
	}
	// 2D drawing so far goes under the scene
	if (tr.frameGuiModel) {
		// Emitted before the scene's own view to keep the drawing order, then cleared so that it
		// is not drawn twice.
		tr.frameGuiModel->EmitFullScreen();
		tr.frameGuiModel->Clear();
	}
	const int64_t start = sys->Core_MicrosecondsPrecise();

	// Frame memory: there is no matching free, and the definition must not be kept beyond its
	// frame. Fields not set below start at zero.
	viewDef_s *parms = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(*parms)));
	// A copy, so forcing an update for a screenshot does not touch the caller's view.
	parms->renderView = *renderView;
	if (tr.screenshotActive) {
		parms->renderView.forceUpdate = true;
	}
	// Taken before LockSurfaces, which may swap in the saved view; the demo records the view that
	// was asked for.
	const renderView_s recorded = parms->renderView;
	SetupViewDef(parms, this);
	LockSurfaces(parms);

	// These three have to be set before R_RenderView: the material override reads mainRenderView,
	// and the particle lights accept only views of mainWorld.
	tr.mainWorld = this;
	tr.mainRenderView = *renderView;
	tr.primaryView = parms;
	R_RenderView(parms);
	if (RecordingDemo()) {
		WriteRenderView(&recorded);
	}

	// Adds up over the views of a frame. Each one is cut to whole milliseconds, so 2700
	// microseconds count as 2.
	tr.pc.frontEndMsec += int((sys->Core_MicrosecondsPrecise() - start) / 1000);
	if (tr.frameGuiModel) {
		// Drops whatever the scene pass left in the GUI model, so later 2D drawing starts empty.
		tr.frameGuiModel->Clear();
	}
}

void kaRenderWorldLocal::RegenerateWorld() {
	// Runs the console command's function with empty arguments.
	R_RegenerateWorld_f(kaCmdArgs());
}

// ------------------------------------------------------------ console commands

// Links in a chain that starts at first and goes on through next.
template <class link_t>
static int ChainLength(const link_t *first, link_t *link_t::*next) {
	// The member pointer selects the chain, as an interaction lies on two at once: lightNext joins
	// those of one light, entityNext those of one entity.
	int count = 0;
	for (const link_t *link = first; link; link = link->*next) {
		count++;
	}
	return count;
}

// Lists the world last passed to RenderScene, and prints nothing before the first scene. Freed
// slots are shown but left out of the totals.
void R_ListRenderLightDefs_f(const kaCmdArgs &) {
	const kaRenderWorldLocal *world = tr.mainWorld;
	if (!world) {
		return;
	}
	int active = 0, totalInteractions = 0, totalRefs = 0;
	for (int i = 0; i < world->lightDefs.Num(); i++) {
		const kaRenderLightLocal *light = world->lightDefs[i];
		if (!light) {
			common->Printf("%4i: FREED\n", i);
			continue;
		}
		const int interactions = ChainLength(light->firstInteraction, &kaInteraction::lightNext);
		const int refs = ChainLength(light->references, &areaReference_s::ownerNext);
		common->Printf("%4i: %3i intr %2i refs %s\n", i, interactions, refs,
			light->lightShader ? light->lightShader->GetName() : "NULL");
		active++;
		totalInteractions += interactions;
		totalRefs += refs;
	}
	common->Printf("%i lightDefs, %i interactions, %i areaRefs\n", active, totalInteractions, totalRefs);
}

// The counterpart for entities: each line counts the entity's interactions and area references,
// and the total covers only occupied slots.
void R_ListRenderEntityDefs_f(const kaCmdArgs &) {
	const kaRenderWorldLocal *world = tr.mainWorld;
	if (!world) {
		return;
	}
	int active = 0;
	for (int i = 0; i < world->entityDefs.Num(); i++) {
		const kaRenderEntityLocal *def = world->entityDefs[i];
		if (!def) {
			common->Printf("%4i: FREED\n", i);
			continue;
		}
		const int interactions = ChainLength(def->firstInteraction, &kaInteraction::entityNext);
		const int refs = ChainLength(def->entityRefs, &areaReference_s::ownerNext);
		// a callback entity may have no model before its first callback
		common->Printf("%4i: %3i intr %2i refs %s\n", i, interactions, refs,
			def->parms.hModel ? def->parms.hModel->Name() : "NULL");
		active++;
	}
	common->Printf("total active: %i\n", active);
}
