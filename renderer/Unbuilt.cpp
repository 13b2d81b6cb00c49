// Stand-ins for what the render system calls but this build does not have
// yet: the neighbouring services (whose pointers stay null, so their calls
// are skipped; the declaration manager's, the session's and the sound
// system's are the engine core's), the view
// surfaces, the render world's map, traces and demos, the front end's
// derivation and view passes, decals and overlays, the shadow-volume builders,
// the console commands of the services not built yet, and the host's
// display-output state and context calls.
// Each is weak: the real definition, once linked in, takes its place. Until
// then the back end draws only what the front end has built.
#include <cstring>

#include "framework/Game.h"
#include "framework/GameEdit.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/material/Image.h"
#include "renderer/models/Model.h"
#include "renderer/models/ModelDecal.h"
#include "renderer/models/ModelOverlay.h"
#include "renderer/models/Model_local.h"
#include "renderer/frontend/LightDerive.h"
#include "renderer/models/ModelManager.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "sys/sys_public.h"
#include "ui/UserInterface.h"

#define WEAK __attribute__((weak))

WEAK kaGameEdit *gameEdit = nullptr;
WEAK kaUserInterfaceManager *uiManager = nullptr;
WEAK kaGame *game = nullptr;

// ------------------------------------------------------------ shadow volumes

WEAK void R_ForgetGpuShadow(const gpuShadow_s *) {}
// No shadow is clipped to a light volume yet.
WEAK void R_MakeShadowFrustums(kaRenderLightLocal *light) {
	light->numShadowFrustums = 0;
}

// ------------------------------------------------------------ console commands of other services

// interactions
WEAK void R_ShowInteractionMemory_f(const kaCmdArgs &) {}

// ------------------------------------------------------------ render world: world-geometry files

WEAK bool kaRenderWorldLocal::InitFromMap(const char *) {
	FreeWorld();
	return false;
}
WEAK bool kaRenderWorldLocal::CheckAreaForPortalSky(int) {
	return false;
}
WEAK void kaRenderWorldLocal::FreeDefs() {
	generateAllInteractionsCalled = false;
	ResizeInteractionTable();
	for (int i = 0; i < lightDefs.Num(); i++) {
		if (lightDefs[i] && lightDefs[i]->world == this) {
			FreeLightDef(i);
		}
	}
	for (int i = 0; i < entityDefs.Num(); i++) {
		if (entityDefs[i] && entityDefs[i]->world == this) {
			FreeEntityDef(i);
		}
	}
}
WEAK void kaRenderWorldLocal::FreeWorld() {
	FreeDefs();
	auto release = [](auto *&block) {
		if (block) {
			R_StaticFree(block);
			block = nullptr;
		}
	};
	release(portalAreas);
	release(areaScreenRect);
	release(doublePortals);
	release(areaNodes);
	numPortalAreas = numInterAreaPortals = numAreaNodes = 0;
	localModels.DeleteContents(true);
	areaReferenceAllocator.Shutdown();
	interactionAllocator.Shutdown();
	areaNumRefAllocator.Shutdown();
	mapName = "<FREED>";
}

// ------------------------------------------------------------ render world: traces and debug drawing

WEAK guiTraceResult_s kaRenderWorldLocal::GuiTrace(int, const kaVec3 &, const kaVec3 &) const {
	guiTraceResult_s result = {-1.0f, -1.0f, 0};
	return result;
}
WEAK bool kaRenderWorldLocal::ModelTrace(modelTrace_s &trace, int, const kaVec3 &, const kaVec3 &, float) const {
	trace.fraction = 1.0f;
	return false;
}
WEAK bool kaRenderWorldLocal::Trace(modelTrace_s &trace, const kaVec3 &, const kaVec3 &end, float, bool,
	bool) const {
	trace.fraction = 1.0f;
	trace.point = end;
	return false;
}
WEAK bool kaRenderWorldLocal::FastWorldTrace(modelTrace_s &trace, const kaVec3 &, const kaVec3 &) const {
	trace = modelTrace_s();
	trace.fraction = 1.0f;
	return false;
}
WEAK void kaRenderWorldLocal::DebugClearLines(int) {}
WEAK void kaRenderWorldLocal::DebugLine(const kaVec4 &, const kaVec3 &, const kaVec3 &, const int, const bool) {}
WEAK void kaRenderWorldLocal::DebugArrow(const kaVec4 &, const kaVec3 &, const kaVec3 &, int, const int) {}
WEAK void kaRenderWorldLocal::DebugWinding(const kaVec4 &, const kaWinding &, const kaVec3 &, const kaMat3 &,
	const int, const bool) {}
WEAK void kaRenderWorldLocal::DebugCircle(const kaVec4 &, const kaVec3 &, const kaVec3 &, const float, const int,
	const int, const bool) {}
WEAK void kaRenderWorldLocal::DebugSphere(const kaVec4 &, const kaSphere &, const int, bool) {}
WEAK void kaRenderWorldLocal::DebugBounds(const kaVec4 &, const kaBounds &, const kaVec3 &, const int) {}
WEAK void kaRenderWorldLocal::DebugBox(const kaVec4 &, const kaBox &, const int) {}
WEAK void kaRenderWorldLocal::DebugFrustum(const kaVec4 &, const kaFrustum &, const bool, const int) {}
WEAK void kaRenderWorldLocal::DebugCone(const kaVec4 &, const kaVec3 &, const kaVec3 &, float, float, const int) {}
WEAK void kaRenderWorldLocal::DebugAxis(const kaVec3 &, const kaMat3 &) {}
WEAK void kaRenderWorldLocal::DebugClearPolygons(int) {}
WEAK void kaRenderWorldLocal::DebugPolygon(const kaVec4 &, const kaWinding &, const int, const bool) {}
WEAK void kaRenderWorldLocal::DrawText(const char *, const kaVec3 &, float, const kaVec4 &, const kaMat3 &,
	const int, const int, bool) {}
WEAK void kaRenderWorldLocal::DebugScreenRect(const kaVec4 &, const kaScreenRect &, const viewDef_s *, const int) {}

// ------------------------------------------------------------ render world: render demos

WEAK void kaRenderWorldLocal::StartWritingDemo(kaDemoFile *) {}
WEAK void kaRenderWorldLocal::StopWritingDemo() {}
WEAK bool kaRenderWorldLocal::ProcessDemoCommand(kaDemoFile *, renderView_s *, int *) {
	return false;
}
WEAK void kaRenderWorldLocal::WriteRenderView(const renderView_s *) {}
WEAK void kaRenderWorldLocal::WriteFreeEntity(int) {}
WEAK void kaRenderWorldLocal::WriteFreeLight(int) {}

// ------------------------------------------------------------ deforms, subviews, particle lights

WEAK void R_DeformDrawSurf(drawSurf_t *) {}
WEAK bool R_PreciseCullSurface(const drawSurf_t *, kaBounds &ndcBounds) {
	ndcBounds.Clear();
	return false;
}
WEAK void R_ParticleLightCollect(const srfTriangles_s *, const viewEntity_s *) {}

// ------------------------------------------------------------ interactions

// A new, unbuilt interaction at the head of both lists and in the table.
WEAK kaInteraction *kaInteraction::AllocAndLink(kaRenderEntityLocal *edef, kaRenderLightLocal *ldef) {
	kaRenderWorldLocal *world = edef->world;
	kaInteraction *inter = world->interactionAllocator.Alloc();
	inter->numSurfaces = -1;
	inter->surfaces = nullptr;
	inter->entityDef = edef;
	inter->lightDef = ldef;
	inter->frustumState = 0;
	inter->frustumAreas = nullptr;
	inter->dynamicModelFrameCount = 0;
	inter->lightPrev = nullptr;
	inter->lightNext = ldef->firstInteraction;
	(ldef->firstInteraction ? ldef->firstInteraction->lightPrev : ldef->lastInteraction) = inter;
	ldef->firstInteraction = inter;
	inter->entityPrev = nullptr;
	inter->entityNext = edef->firstInteraction;
	(edef->firstInteraction ? edef->firstInteraction->entityPrev : edef->lastInteraction) = inter;
	edef->firstInteraction = inter;
	if (world->interactionTable) {
		world->interactionTable[ldef->index * world->interactionTableWidth + edef->index] = inter;
	}
	return inter;
}
WEAK void kaInteraction::MakeEmpty() {
	numSurfaces = 0;
}
WEAK void kaInteraction::AddActiveInteraction() {}

// Nothing builds interaction surfaces yet.
WEAK void kaInteraction::FreeSurfaces() {}

// Unlinks the interaction from both lists and the table and returns it to
// the pool; nothing builds surfaces yet, so there are none to free.
WEAK void kaInteraction::UnlinkAndFree() {
	kaRenderWorldLocal *world = entityDef->world;
	if (world->interactionTable) {
		world->interactionTable[lightDef->index * world->interactionTableWidth + entityDef->index] = nullptr;
	}
	(lightPrev ? lightPrev->lightNext : lightDef->firstInteraction) = lightNext;
	(lightNext ? lightNext->lightPrev : lightDef->lastInteraction) = lightPrev;
	(entityPrev ? entityPrev->entityNext : entityDef->firstInteraction) = entityNext;
	(entityNext ? entityNext->entityPrev : entityDef->lastInteraction) = entityPrev;
	world->interactionAllocator.Free(this);
}

// ------------------------------------------------------------ what a view calls

// subviews
WEAK bool R_GenerateSubViews() {
	return false;
}
// particle lights
WEAK void R_ParticleLightSubmit(viewDef_s *) {}
// render demos
WEAK void kaRenderWorldLocal::WriteVisibleDefs(const viewDef_s *) {}

// ------------------------------------------------------------ decals and overlays

WEAK kaRenderModelDecal *kaRenderModelDecal::Alloc() {
	return new kaRenderModelDecal;
}
WEAK void kaRenderModelDecal::Free(kaRenderModelDecal *decal) {
	delete decal;
}
WEAK kaRenderModelDecal *kaRenderModelDecal::RemoveFadedDecals(kaRenderModelDecal *chain, int) {
	return chain;
}
WEAK bool kaRenderModelDecal::CreateProjectionInfo(decalProjectionInfo_t &, const kaFixedWinding &, const kaVec3 &,
	const bool, const float, const kaMaterial *, const int) {
	return false;
}
WEAK void kaRenderModelDecal::GlobalProjectionInfoToLocal(decalProjectionInfo_t &localInfo,
	const decalProjectionInfo_t &info, const kaVec3 &, const kaMat3 &) {
	localInfo = info;
}
WEAK void kaRenderModelDecal::CreateDecal(const kaRenderModel *, const decalProjectionInfo_t &) {}
WEAK kaRenderModelOverlay *kaRenderModelOverlay::Alloc() {
	return new kaRenderModelOverlay;
}
WEAK void kaRenderModelOverlay::Free(kaRenderModelOverlay *overlay) {
	delete overlay;
}
WEAK void kaRenderModelOverlay::CreateOverlay(const kaRenderModel *, const kaPlane[2], const kaMaterial *) {}
WEAK void kaRenderModelOverlay::AddOverlaySurfacesToModel(kaRenderModel *) {}
WEAK void kaRenderModelOverlay::RemoveOverlaySurfacesFromModel(kaRenderModel *) {}
WEAK void kaRenderModelDecal::AddDecalDrawSurf(viewEntity_s *) {}

// ------------------------------------------------------------ render models

// The conversions of interchange models add no surfaces yet, and height
// fields and Maya ASCII files are not read.
WEAK bool kaRenderModelStatic::ConvertASEToModelSurfaces(const aseModel_s *) {
	return false;
}
WEAK bool kaRenderModelStatic::ConvertLWOToModelSurfaces(const st_lwObject *) {
	return false;
}
WEAK bool kaRenderModelStatic::ConvertMAToModelSurfaces(const maModel_s *) {
	return false;
}
WEAK bool kaRenderModelStatic::LoadFLT(const char *) {
	return false;
}
WEAK maModel_s *MA_Load(const char *) {
	return nullptr;
}
WEAK void MA_Free(maModel_s *) {}

// Skinned meshes, MD3, particle, liquid and sprite models: their files are
// not read yet, so they come out as the default cube.
static void LoadUnbuiltModel(kaRenderModelStatic *model, const char *fileName) {
	model->InitEmpty(fileName);
	common->Warning("Couldn't load model: '%s'", fileName);
	model->MakeDefaultModel();
}
WEAK void kaRenderModelMD5::InitFromFile(const char *fileName) {
	LoadUnbuiltModel(this, fileName);
}
WEAK void kaRenderModelMD3::InitFromFile(const char *fileName) {
	LoadUnbuiltModel(this, fileName);
}
WEAK void kaRenderModelPrt::InitFromFile(const char *fileName) {
	LoadUnbuiltModel(this, fileName);
}
WEAK void kaRenderModelLiquid::InitFromFile(const char *fileName) {
	LoadUnbuiltModel(this, fileName);
}
WEAK bool kaRenderModelSprite::IsLoaded() {
	return true;
}

// ------------------------------------------------------------ host

// The display-output pipeline's state as it is with no pipeline: a plain
// 8-bit scene.
WEAK bool hdr_output_active = false;
WEAK int hdr_particle_light_count_opt = 0;
WEAK int r_particleHalfRes = 0;
WEAK bool hdr_fp16_scene = false;
WEAK bool hdr_fp32_scene = false;
WEAK bool hdr_unbounded_blend = true;
WEAK bool hdr_luma_clamp = false;
WEAK float hdr_scene_encode_scale = 1.0f;
WEAK float hdr_specular_gain = 2.0f;
WEAK float hdr_particle_gain = 1.0f;
WEAK float hdr_emissive_gain = 1.0f;
WEAK int GLimp_ViewDepthTexture(int *width, int *height) {
	*width = *height = 0;
	return 0;
}
WEAK void GLimp_DeactivateContext() {}
WEAK void GLimp_EndView3D() {}
WEAK bool HDR_GuiCorrectionActive(unsigned *) {
	return false;
}

