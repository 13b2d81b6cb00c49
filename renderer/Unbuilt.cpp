// Stand-ins for what the render system calls but this build does not have
// yet: the neighbouring services (whose pointers stay null, so their calls
// are skipped; the declaration manager's, the session's and the sound
// system's are the engine core's), the back end, the GUI model, the vertex cache, the
// render world, the shadow-volume builders, the console commands, fonts
// and screenshots, and the back end's program look-ups for materials.
// Each is weak: the real definition, once linked in, takes its place. Until
// then a frame's command list runs through a minimal executor that clears the
// frame as r_clear says and presents it; views are not drawn.
#include <GLES2/gl2.h>

#include <cstdio>

#include "framework/GameEdit.h"
#include "renderer/BackEnd.h"
#include "renderer/GuiModel.h"
#include "renderer/Image.h"
#include "renderer/MaterialServices.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/RenderWorldLocal.h"
#include "renderer/TriSurf.h"
#include "renderer/VertexCache.h"
#include "sys/sys_public.h"
#include "ui/UserInterface.h"

#define WEAK __attribute__((weak))

WEAK kaRenderModelManager *renderModelManager = nullptr;
WEAK kaGameEdit *gameEdit = nullptr;
WEAK kaUserInterfaceManager *uiManager = nullptr;
WEAK int r_programWarm = 0;

// ------------------------------------------------------------ the rest of the renderer

WEAK void R_InitCommands() {}
WEAK void R_GlobalToNormalizedDeviceCoordinates(const kaVec3 &, kaVec3 &ndc) {
	ndc.Zero();
}

WEAK bool kaRenderSystemLocal::RegisterFont(const char *, fontInfoEx_t &) {
	return false;
}
WEAK void kaRenderSystemLocal::TakeScreenshot(int, int, const char *, int, renderView_s *) {}

WEAK kaRenderWorldLocal::kaRenderWorldLocal() {}
WEAK kaRenderWorldLocal::~kaRenderWorldLocal() {}
WEAK void kaRenderWorldLocal::FreeInteractions() {}

WEAK void kaGuiModel::Clear() {}
WEAK void kaGuiModel::SetColor(float, float, float, float) {}
WEAK void kaGuiModel::DrawStretchPic(const kaDrawVert *, const int *, int, int, const kaMaterial *, bool, float, float,
	float, float) {}
WEAK void kaGuiModel::DrawStretchPic(float, float, float, float, float, float, float, float, const kaMaterial *) {}
WEAK void kaGuiModel::DrawStretchTri(const kaVec2 &, const kaVec2 &, const kaVec2 &, const kaVec2 &, const kaVec2 &,
	const kaVec2 &, const kaMaterial *) {}
WEAK void kaGuiModel::EmitFullScreen() {}
WEAK void kaGuiModel::WriteToDemo(kaDemoFile *) {}
WEAK void kaGuiModel::ReadFromDemo(kaDemoFile *) {}

WEAK kaVertexCache vertexCache;
WEAK void kaVertexCache::Init() {}
WEAK void kaVertexCache::Shutdown() {}
WEAK void kaVertexCache::PurgeAll() {}
WEAK void kaVertexCache::InvalidateBindings() {}
WEAK void kaVertexCache::EndFrame() {}
WEAK void kaVertexCache::Free(vertCache_s *) {}

// ------------------------------------------------------------ shadow volumes

WEAK void R_ForgetGpuShadow(const gpuShadow_s *) {}

// ------------------------------------------------------------ what materials call

WEAK int R_FindARBProgram(int, const char *) {
	return 1;
}
WEAK int R_GLSLStageProgram(const char *) {
	return 0;
}

// ------------------------------------------------------------ back end

WEAK void R_ReloadGLSLPrograms_f(const kaCmdArgs &) {}
WEAK void RB_ShowImages() {}
WEAK void RB_LowResForget() {}
WEAK int RB_LowResPrograms() {
	return 0;
}

WEAK void GL_SelectTexture(int unit) {
	if (unit == backEnd.currentTmu || unit < 0 || unit >= MAX_MULTITEXTURE_UNITS) {
		return;
	}
	glActiveTexture(GLenum(GL_TEXTURE0 + unit));
	backEnd.currentTmu = unit;
}

// The clear colour of a set-buffer command: three numbers in r_clear, black
// for 2, white while overdraw is shown, else purple; "0" does not clear.
static void ClearFrame() {
	const char *text = r_clear.GetString();
	if (r_clear.GetFloat() == 0.0f && text[0] && !text[1] && !r_lockSurfaces.GetBool() && !r_singleArea.GetBool() &&
		!r_showOverDraw.GetBool()) {
		return;
	}
	float r = 0.4f, g = 0.0f, b = 0.25f;
	if (sscanf(text, "%f %f %f", &r, &g, &b) != 3) {
		if (r_clear.GetInteger() == 2) {
			r = g = b = 0.0f;
		} else if (r_showOverDraw.GetBool()) {
			r = g = b = 1.0f;
		} else {
			r = 0.4f, g = 0.0f, b = 0.25f;
		}
	}
	glViewport(0, 0, glConfig.vidWidth, glConfig.vidHeight);
	glClearColor(r, g, b, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
}

WEAK void RB_ExecuteBackEndCommands(const emptyCommand_t *cmds) {
	if (cmds->commandId == RC_NOP && !cmds->next) {
		return;
	}
	for (; cmds; cmds = cmds->next) {
		switch (cmds->commandId) {
		case RC_SET_BUFFER:
			backEnd.frameNumber = static_cast<const setBufferCommand_t *>(cmds)->frameNumber;
			ClearFrame();
			break;
		case RC_SWAP_BUFFERS:
			if (!r_frontBuffer.GetBool()) {
				GLimp_SwapBuffers();
			}
			break;
		case RC_NOP:
		case RC_DRAW_VIEW:
		case RC_COPY_RENDER:
		case RC_CAPTURE_RENDER:
			break;
		default:
			common->Error("RB_ExecuteBackEndCommands: bad commandId");
		}
	}
}

// ------------------------------------------------------------ host

