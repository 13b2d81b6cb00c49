// Stand-ins for what the render system calls but this build does not have
// yet: the neighbouring services (whose pointers stay null, so their calls
// are skipped; the declaration manager's, the session's and the sound
// system's are the engine core's), the view drawing passes and the back end's
// programs and utilities, the view surfaces, the render world, the shadow-volume
// builders, the console commands of the services not built yet, fonts, and
// the back end's program look-ups for materials.
// Each is weak: the real definition, once linked in, takes its place. Until
// then the back end clears and presents frames, but views are not drawn.
#include "framework/GameEdit.h"
#include "renderer/BackEnd.h"
#include "renderer/Image.h"
#include "renderer/MaterialServices.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderWorldLocal.h"
#include "renderer/TriSurf.h"
#include "sys/sys_public.h"
#include "ui/UserInterface.h"

#define WEAK __attribute__((weak))

WEAK kaRenderModelManager *renderModelManager = nullptr;
WEAK kaGameEdit *gameEdit = nullptr;
WEAK kaUserInterfaceManager *uiManager = nullptr;
WEAK int r_programWarm = 0;

// ------------------------------------------------------------ the rest of the renderer

WEAK void R_GlobalToNormalizedDeviceCoordinates(const kaVec3 &, kaVec3 &ndc) {
	ndc.Zero();
}

WEAK bool kaRenderSystemLocal::RegisterFont(const char *, fontInfoEx_t &) {
	return false;
}

WEAK kaRenderWorldLocal::kaRenderWorldLocal() {}
WEAK kaRenderWorldLocal::~kaRenderWorldLocal() {}
WEAK void kaRenderWorldLocal::FreeInteractions() {}
WEAK void kaRenderWorldLocal::RenderScene(const renderView_s *) {}
WEAK bool kaRenderWorldLocal::Trace(modelTrace_s &trace, const kaVec3 &, const kaVec3 &end, const float, bool,
	bool) {
	trace.fraction = 1.0f;
	trace.point = end;
	return false;
}

// ------------------------------------------------------------ view rendering and view surfaces

WEAK void myGlMultMatrix(const float a[16], const float b[16], float out[16]) {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j]
				+ a[i * 4 + 3] * b[3 * 4 + j];
		}
	}
}
// Nothing is added to views yet.
WEAK void R_AddDrawSurf(const srfTriangles_s *, const viewEntity_s *, const renderEntity_s *, const kaMaterial *,
	const kaScreenRect &, float) {}

// ------------------------------------------------------------ shadow volumes

WEAK void R_ForgetGpuShadow(const gpuShadow_s *) {}

// ------------------------------------------------------------ console commands of other services

// GUI surfaces
WEAK void R_ReloadGuis_f(const kaCmdArgs &) {}
WEAK void R_ListGuis_f(const kaCmdArgs &) {}
// light derivation and derived-data freeing
WEAK void R_ModulateLights_f(const kaCmdArgs &) {}
WEAK void R_RegenerateWorld_f(const kaCmdArgs &) {}
WEAK void R_FreeDerivedData() {}
// interactions
WEAK void R_ShowInteractionMemory_f(const kaCmdArgs &) {}
// render world
WEAK void R_ListRenderEntityDefs_f(const kaCmdArgs &) {}
WEAK void R_ListRenderLightDefs_f(const kaCmdArgs &) {}

// ------------------------------------------------------------ what materials call

WEAK int R_FindARBProgram(int, const char *) {
	return 1;
}
WEAK int R_GLSLStageProgram(const char *) {
	return 0;
}

// ------------------------------------------------------------ back-end programs and utilities

WEAK void R_ReloadGLSLPrograms_f(const kaCmdArgs &) {}
WEAK void RB_MarkAlphaUnread(const emptyCommand_t *) {}
WEAK void RB_LowResForget() {}
WEAK int RB_LowResPrograms() {
	return 0;
}

// ------------------------------------------------------------ view drawing passes

// Views are not drawn yet: the view is only made current.
WEAK void RB_DrawView(const drawViewCommand_t *cmd) {
	backEnd.viewDef = cmd->viewDef;
	backEnd.currentRenderCopied = false;
}

// ------------------------------------------------------------ host

