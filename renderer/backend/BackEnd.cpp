// The back end's state record and its GL state cache: texture units, face
// culling and the state word of blend, depth and colour-mask settings; the
// full-window 2D set-up; the swap, frame-buffer copies and captures, the
// asynchronous ones read back through pixel-pack buffers over later frames.
#include "renderer/backend/BackEnd.h"

#include <GLES3/gl3.h>

#include <climits>
#include <cstddef>
#include <cstring>

#include "kalib/services/Common.h"
#include "kalib/Str.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/display/display.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/material/Image.h"
#include "renderer/material/ImageLocal.h"
#include "renderer/material/Material.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

// materials store their stages' words in the same layout
static_assert(int(SRCBLEND_ALPHA_SATURATE) == int(GLS_SRCBLEND_ALPHA_SATURATE), "state word layout");
static_assert(int(DSTBLEND_ONE_MINUS_DST_ALPHA) == int(GLS_DSTBLEND_ONE_MINUS_DST_ALPHA), "state word layout");
static_assert(int(DEPTHMASK) == int(GLS_DEPTHMASK) && int(ALPHAMASK) == int(GLS_ALPHAMASK), "state word layout");
static_assert(int(DEPTHFUNC_EQUAL) == int(GLS_DEPTHFUNC_EQUAL), "state word layout");

backEndState_t backEnd;
int backEndStartTime, backEndFinishTime;
rbCapture_t rbCaptures[MAX_CAPTURE_SLOTS];

kaCVar r_fillWindowAlphaChan("r_fillWindowAlphaChan", "-1", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_NOCHEAT,
	"Make sure alpha channel of windows default framebuffer is completely opaque at the end of each frame. "
	"Needed at least when using Wayland with older drivers.\n 1: do this, 0: don't do it, -1: let skarn3 decide "
	"(default)");

namespace {

// Texture environments of the fixed-function pipeline; GL ES has no such
// state, the back end only remembers what the passes asked for.
const int TEXENV_ADD = 0x0104;
const int TEXENV_REPLACE = 0x1E01;
const int TEXENV_MODULATE = 0x2100;
const int TEXENV_DECAL = 0x2101;
const int TEXENV_COMBINE = 0x8570;

const int SRCBLEND_FIELD = 0xF;
const int DSTBLEND_FIELD = 0xF0;
const int DEPTHFUNC_FIELD = DEPTHFUNC_ALWAYS | DEPTHFUNC_EQUAL;

// The full-window 2D word: alpha blending, depth always passes.
const int STATE_2D = SRCBLEND_SRC_ALPHA | DSTBLEND_ONE_MINUS_SRC_ALPHA | DEPTHFUNC_ALWAYS;

// GL's factor for each value of a blend field; 0 marks an invalid value.
const GLenum srcBlendFactors[16] = {GL_ONE, GL_ZERO, 0, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
	GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
const GLenum dstBlendFactors[16] = {GL_ZERO, 0, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
	GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};

// GL_ZERO is 0 too: the one valid zero entry of each table is its slot 0 or 1.
bool BlendFactor(const GLenum *table, int value, int zeroSlot, GLenum &factor) {
	factor = table[value];
	return factor != 0 || value == zeroSlot;
}

// The scissor box covering the whole window. It is set whether or not
// r_useScissor is on: the scissor test stays enabled, and with scissoring
// off the box must not keep the last rectangle some other code left.
void ScissorWholeWindow() {
	glrScissor(0, 0, glConfig.vidWidth, glConfig.vidHeight);
}

}  // namespace

// ------------------------------------------------------------ the GL state cache

void RB_SetDefaultGLState() {
	glrClearDepthf(1.0f);
	memset(static_cast<void *>(&backEnd.tmu[0]), 0, sizeof(backEnd) - offsetof(backEndState_t, tmu));
	// GL culls both sides now, which no cull type names: the first GL_Cull
	// must apply its own
	backEnd.faceCulling = -1;
	backEnd.forceGlState = true;

	glrColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glrEnable(GL_DEPTH_TEST);
	glrEnable(GL_BLEND);
	glrEnable(GL_SCISSOR_TEST);
	glrEnable(GL_CULL_FACE);
	glrDisable(GL_STENCIL_TEST);
	glrDepthMask(GL_TRUE);
	glrDepthFunc(GL_ALWAYS);
	glrCullFace(GL_FRONT_AND_BACK);
	ScissorWholeWindow();

	for (int unit = glConfig.maxTextureUnits - 1; unit >= 0; unit--) {
		GL_SelectTexture(unit);
		backEnd.tmu[unit].texEnv = TEXENV_MODULATE;
	}
}

void GL_SelectTexture(int unit) {
	if (unit == backEnd.currentTmu) {
		return;
	}
	const bool valid = unit >= 0 && unit < MAX_MULTITEXTURE_UNITS &&
		(unit < glConfig.maxTextureUnits || unit < glConfig.maxTextureImageUnits);
	if (!valid) {
		common->Warning("GL_SelectTexture: unit = %i", unit);
		return;
	}
	glrActiveTexture(GLenum(GL_TEXTURE0 + unit));
	backEnd.currentTmu = unit;
}

void GL_TexEnv(int env) {
	tmu_t &tmu = backEnd.tmu[backEnd.currentTmu];
	if (env == tmu.texEnv) {
		return;
	}
	switch (env) {
	case TEXENV_COMBINE:
	case TEXENV_DECAL:
	case TEXENV_MODULATE:
	case TEXENV_REPLACE:
	case TEXENV_ADD:
		tmu.texEnv = env;
		break;
	default:
		common->Error("GL_TexEnv: invalid env '%d' passed\n", env);
	}
}

void GL_Cull(int cullType) {
	if (backEnd.faceCulling == cullType) {
		return;
	}
	if (cullType == CT_TWO_SIDED) {
		glrDisable(GL_CULL_FACE);
	} else {
		// after two-sided drawing, or when the cache does not know, culling
		// may be off
		if (backEnd.faceCulling != CT_FRONT_SIDED && backEnd.faceCulling != CT_BACK_SIDED) {
			glrEnable(GL_CULL_FACE);
		}
		// a mirror view flips the winding, so the other side faces the eye
		const bool mirror = backEnd.viewDef && backEnd.viewDef->isMirror;
		const bool cullFront = (cullType == CT_FRONT_SIDED) != mirror;
		glrCullFace(cullFront ? GL_FRONT : GL_BACK);
	}
	backEnd.faceCulling = cullType;
}

void GL_ClearStateDelta() {
	backEnd.forceGlState = true;
}

void GL_State(int stateBits) {
	int diff = -1;
	if (!r_useStateCaching.GetBool() || backEnd.forceGlState) {
		backEnd.forceGlState = false;
	} else {
		if (stateBits == backEnd.glStateBits) {
			return;
		}
		diff = stateBits ^ backEnd.glStateBits;
	}

	// the blend fields are checked before anything is applied, so that an
	// invalid word leaves GL and the cache as they were
	GLenum srcFactor = GL_ONE, dstFactor = GL_ZERO;
	if (diff & (SRCBLEND_FIELD | DSTBLEND_FIELD)) {
		if (!BlendFactor(srcBlendFactors, stateBits & SRCBLEND_FIELD, 1, srcFactor)) {
			common->Error("GL_State: invalid src blend state bits\n");
		}
		if (!BlendFactor(dstBlendFactors, (stateBits & DSTBLEND_FIELD) >> 4, 0, dstFactor)) {
			common->Error("GL_State: invalid dst blend state bits\n");
		}
	}

	if (diff & DEPTHFUNC_FIELD) {
		if (stateBits & DEPTHFUNC_EQUAL) {
			glrDepthFunc(GL_EQUAL);
		} else if (stateBits & DEPTHFUNC_ALWAYS) {
			glrDepthFunc(GL_ALWAYS);
		} else {
			glrDepthFunc(GL_LEQUAL);
		}
	}
	if (diff & (SRCBLEND_FIELD | DSTBLEND_FIELD)) {
		glrBlendFunc(srcFactor, dstFactor);
	}
	if (diff & DEPTHMASK) {
		glrDepthMask((stateBits & DEPTHMASK) ? GL_FALSE : GL_TRUE);
	}
	if (diff & COLORMASK) {
		glrColorMask((stateBits & REDMASK) ? GL_FALSE : GL_TRUE, (stateBits & GREENMASK) ? GL_FALSE : GL_TRUE,
			(stateBits & BLUEMASK) ? GL_FALSE : GL_TRUE, (stateBits & ALPHAMASK) ? GL_FALSE : GL_TRUE);
	}
	backEnd.glStateBits = stateBits;
}

void RB_SetGL2D() {
	glrViewport(0, 0, glConfig.vidWidth, glConfig.vidHeight);
	ScissorWholeWindow();
	GL_State(STATE_2D);
	GL_Cull(CT_TWO_SIDED);
	glrDisable(GL_DEPTH_TEST);
	glrDisable(GL_STENCIL_TEST);
}

void RB_ShowImages() {
	RB_SetGL2D();
	const int64_t start = sys->Core_MicrosecondsPrecise();
	// only the engine's own manager keeps a list to walk
	if (kaImageManagerLocal *manager = dynamic_cast<kaImageManagerLocal *>(globalImages)) {
		for (int i = 0; i < manager->imageList.Num(); i++) {
			kaImage *image = manager->imageList[i];
			if (image->textureName != -1 || image->backgroundLoading) {
				image->Bind();
			}
		}
	}
	const int64_t end = sys->Core_MicrosecondsPrecise();
	common->Printf("%i msec to draw all images\n", int(end / 1000 - start / 1000));
}

// ------------------------------------------------------------ swap and copies

bool RB_FrameClearsColor() {
	const char *text = r_clear.GetString();
	const bool noClear = r_clear.GetFloat() == 0.0f && text[0] && !text[1];
	return !noClear || r_lockSurfaces.GetBool() || r_singleArea.GetBool() || r_showOverDraw.GetBool();
}

// Blending on with (one, one) at the end of the frame, for window systems
// whose compositors need the state; nothing is drawn.
static void FillWindowAlphaChannel() {
	const GLboolean blend = glrIsEnabled(GL_BLEND);
	const GLboolean scissor = glrIsEnabled(GL_SCISSOR_TEST);
	glrEnable(GL_BLEND);
	glrDisable(GL_SCISSOR_TEST);
	glrBlendEquation(GL_FUNC_ADD);
	glrBlendFunc(GL_ONE, GL_ONE);
	if (!blend) {
		glrDisable(GL_BLEND);
	}
	if (scissor) {
		glrEnable(GL_SCISSOR_TEST);
	}
	// the blend function changed behind the cache
	GL_ClearStateDelta();
}

void RB_SwapBuffers(const void *) {
	if (r_showImages.GetInteger() != 0) {
		RB_ShowImages();
	}
	if (r_fillWindowAlphaChan.GetInteger() == 1) {
		FillWindowAlphaChannel();
	}
	// the picture is finished in the frontend's framebuffer; the host hands
	// it over once the engine's frame has returned
	if (!r_frontBuffer.GetBool()) {
		R_DisplayFinishFrame();
	}
}

void RB_CopyRender(const copyRenderCommand_t *cmd) {
	if (r_skipCopyTexture.GetBool() || !cmd->image) {
		return;
	}
	cmd->image->CopyFramebuffer(cmd->x, cmd->y, cmd->width, cmd->height, false, nullptr);
}

// ------------------------------------------------------------ captures

static const int TGA_HEADER_BYTES = 18;

static bool AsyncCapturesAvailable() {
	return glCaps.glFenceSync && glCaps.glClientWaitSync && glCaps.glDeleteSync && glCaps.glMapBufferRange &&
		glCaps.glUnmapBuffer;
}

// Maps the slot's pixels, hands them to the file writer and frees the slot's
// buffer binding; a failed mapping drops the capture.
static void DeliverCaptureSlot(rbCapture_t &slot) {
	glrBindBuffer(GL_PIXEL_PACK_BUFFER, slot.pixelPackBuffer);
	const GLsizeiptr bytes = GLsizeiptr(slot.width) * slot.height * 4;
	const void *pixels = glrMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
	if (pixels) {
		R_CaptureDeliver(static_cast<const unsigned char *>(pixels), slot.width, slot.height, slot.width * 4, false,
			R_CaptureRowRGBA8, slot.fileName);
		glrUnmapBuffer(GL_PIXEL_PACK_BUFFER);
	}
	glrBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

static void CaptureNow(const captureRenderCommand_t *cmd) {
	unsigned char *buffer = R_CaptureFile(cmd->width, cmd->height);
	if (!buffer) {
		return;
	}
	unsigned char *pixels = buffer + TGA_HEADER_BYTES;
	glrReadPixels(cmd->x, cmd->y, cmd->width, cmd->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
	const size_t rowBytes = size_t(cmd->width) * 4;
	for (int row = 0; row < cmd->height; row++) {
		unsigned char *line = pixels + size_t(row) * rowBytes;
		R_CaptureRowRGBA8(line, line, cmd->width);
	}
	R_CaptureSend(buffer, cmd->width, cmd->height, cmd->fileName);
}

void RB_CaptureRender(const captureRenderCommand_t *cmd) {
	const int w = cmd->width, h = cmd->height;
	// a frame too large for one file buffer is not captured either way
	if (w < 1 || h < 1 || w > (INT_MAX - TGA_HEADER_BYTES) / 4 / h) {
		return;
	}
	rbCapture_t *slot = nullptr;
	if (AsyncCapturesAvailable()) {
		for (rbCapture_t &s : rbCaptures) {
			if (!s.fence) {
				slot = &s;
				break;
			}
		}
	}
	if (!slot) {
		CaptureNow(cmd);
		return;
	}

	if (!slot->pixelPackBuffer) {
		glrGenBuffers(1, &slot->pixelPackBuffer);
	}
	glrBindBuffer(GL_PIXEL_PACK_BUFFER, slot->pixelPackBuffer);
	glrBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_READ);
	glrReadPixels(cmd->x, cmd->y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	glrBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

	slot->fence = glrFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
	slot->width = w;
	slot->height = h;
	kaStr::Copynz(slot->fileName, cmd->fileName, sizeof(slot->fileName));
	if (!slot->fence) {
		DeliverCaptureSlot(*slot);
	}
}

void RB_CapturesPoll() {
	for (rbCapture_t &slot : rbCaptures) {
		if (!slot.fence) {
			continue;
		}
		// a context without fences (a recreated one) cannot finish what the
		// old one started: those captures are dropped
		if (!AsyncCapturesAvailable()) {
			slot.fence = nullptr;
			continue;
		}
		const GLenum answer = glrClientWaitSync(slot.fence, 0, 0);
		if (answer == GL_WAIT_FAILED) {
			slot.fence = nullptr;
			continue;
		}
		if (answer != GL_ALREADY_SIGNALED && answer != GL_CONDITION_SATISFIED) {
			continue;
		}
		glrDeleteSync(slot.fence);
		slot.fence = nullptr;
		DeliverCaptureSlot(slot);
	}
}
