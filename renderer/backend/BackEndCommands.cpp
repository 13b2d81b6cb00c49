// The executor of a frame's render-command list: the default GL state, then
// each command in list order (views, set-buffer clears, copies, captures and
// the swap), timed on the host's clock.
#include <GLES2/gl2.h>

#include <cstdio>

#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/GLSLProgram.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/material/Image.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

// The colour buffer clear of a set-buffer command: the three numbers of
// r_clear, black for 2, white while overdraw is shown, else purple.
static void RB_SetBuffer(const setBufferCommand_t *cmd) {
	backEnd.frameNumber = cmd->frameNumber;
	if (!RB_FrameClearsColor()) {
		return;
	}
	float r, g, b;
	if (sscanf(r_clear.GetString(), "%f %f %f", &r, &g, &b) != 3) {
		if (r_clear.GetInteger() == 2) {
			r = g = b = 0.0f;
		} else if (r_showOverDraw.GetBool()) {
			r = g = b = 1.0f;
		} else {
			r = 0.4f;
			g = 0.0f;
			b = 0.25f;
		}
	}
	glrClearColor(r, g, b, 1.0f);
	glrClear(GL_COLOR_BUFFER_BIT);
}

static int HostMilliseconds() {
	return int(sys->Core_MicrosecondsPrecise() / 1000);
}

void RB_ExecuteBackEndCommands(const emptyCommand_t *cmds) {
	if (cmds->commandId == RC_NOP && !cmds->next) {
		return;
	}
	RB_MarkAlphaUnread(cmds);
	backEndStartTime = HostMilliseconds();

	// GL state changed outside the back end since the last run (the host's
	// output pipeline, GUI code) must not leave the cache stale
	RB_SetDefaultGLState();
	R_UpdateGLSLEpilogueVariant();
	// what the start-up left: two programs a frame
	R_BuildPendingGLSLPrograms(2);
	vertexCache.InvalidateBindings();
	if (globalImages) {
		globalImages->CompleteBackgroundImageLoads();
	}
	RB_CapturesPoll();

	for (; cmds; cmds = cmds->next) {
		switch (cmds->commandId) {
		case RC_NOP:
			break;
		case RC_DRAW_VIEW:
			RB_DrawView(static_cast<const drawViewCommand_t *>(cmds));
			break;
		case RC_SET_BUFFER:
			RB_SetBuffer(static_cast<const setBufferCommand_t *>(cmds));
			break;
		case RC_COPY_RENDER:
			RB_CopyRender(static_cast<const copyRenderCommand_t *>(cmds));
			break;
		case RC_CAPTURE_RENDER:
			RB_CaptureRender(static_cast<const captureRenderCommand_t *>(cmds));
			break;
		case RC_SWAP_BUFFERS:
			RB_SwapBuffers(cmds);
			break;
		default:
			common->Error("RB_ExecuteBackEndCommands: bad commandId");
		}
	}

	// leave no texture of ours bound on the active unit; the cache then does
	// not know what the unit holds
	glrBindTexture(GL_TEXTURE_2D, 0);
	backEnd.tmu[0].current2DMap = -1;
	backEnd.tmu[backEnd.currentTmu].current2DMap = -1;

	backEndFinishTime = HostMilliseconds();
	backEnd.c.msec = backEndFinishTime - backEndStartTime;
}
