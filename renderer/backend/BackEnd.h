// The back end's state record and the back-end operations the render system
// calls. The back end runs the frame's command list on the engine thread when
// the frame ends; its GL state cache is reset at the start of every run, and
// between those resets the cache, never a GL query, says what GL holds.
#pragma once

#include <GLES3/gl3.h>

#include "renderer/FrameData.h"

class kaCmdArgs;
class kaCVar;
struct captureRenderCommand_t;
struct copyRenderCommand_t;
struct drawViewCommand_t;
struct shaderProgram_s;

static const int MAX_MULTITEXTURE_UNITS = 8;

// The state word GL_State applies. Materials keep their stages' words in this
// layout, and every pass builds its words from these names.
enum {
	// bits 0-3: source blend factor (2 and 10-15 are invalid)
	SRCBLEND_ONE = 0x0,
	SRCBLEND_ZERO = 0x1,
	SRCBLEND_DST_COLOR = 0x3,
	SRCBLEND_ONE_MINUS_DST_COLOR = 0x4,
	SRCBLEND_SRC_ALPHA = 0x5,
	SRCBLEND_ONE_MINUS_SRC_ALPHA = 0x6,
	SRCBLEND_DST_ALPHA = 0x7,
	SRCBLEND_ONE_MINUS_DST_ALPHA = 0x8,
	SRCBLEND_ALPHA_SATURATE = 0x9,
	// bits 4-7: destination blend factor (0x10 and 0x90-0xF0 are invalid)
	DSTBLEND_ZERO = 0x0,
	DSTBLEND_ONE = 0x20,
	DSTBLEND_SRC_COLOR = 0x30,
	DSTBLEND_ONE_MINUS_SRC_COLOR = 0x40,
	DSTBLEND_SRC_ALPHA = 0x50,
	DSTBLEND_ONE_MINUS_SRC_ALPHA = 0x60,
	DSTBLEND_DST_ALPHA = 0x70,
	DSTBLEND_ONE_MINUS_DST_ALPHA = 0x80,
	// bits 8-12: writes turned off
	DEPTHMASK = 0x100,
	REDMASK = 0x200,
	GREENMASK = 0x400,
	BLUEMASK = 0x800,
	ALPHAMASK = 0x1000,
	COLORMASK = REDMASK | GREENMASK | BLUEMASK | ALPHAMASK,
	// bits 16-17: depth function, GL_LEQUAL when neither is set; EQUAL wins
	DEPTHFUNC_ALWAYS = 0x10000,
	DEPTHFUNC_EQUAL = 0x20000,
};

// Per-frame performance counters; zeroed at the end of every frame.
struct backEndCounters_t {
	int surfaces;
	int drawElements;
	int drawIndexes;
	int drawVertexes;
	int drawRefIndexes;   // indexes shared with the surface's ambient surface
	int drawRefVertexes;
	int shadowElements;
	int shadowDrawIndexes;
	int shadowDrawVertexes;
	int vboIndexes;       // indexes drawn from index buffers
	float maxLightValue;
	int msec;             // back-end milliseconds of the last frame
	int copyFrameBuffer;  // frame-buffer copies into images
};

// Cached bindings of one texture unit; -1 names are unknown.
struct tmu_t {
	int current2DMap;
	int current3DMap;
	int currentCubeMap;
	int texEnv;
	int textureType;
};

struct backEndState_t {
	int frameNumber;              // carried by the last set-buffer command
	const viewDef_s *viewDef;     // the view being drawn, null before the first
	backEndCounters_t c;
	const viewEntity_s *currentSpace;
	kaScreenRect currentScissor;
	int depthFunc;
	float lightScale;
	float overBright;
	bool currentRenderCopied;
	// the GL state cache, reset at the start of every run
	tmu_t tmu[MAX_MULTITEXTURE_UNITS];
	int currentTmu;
	int faceCulling;              // 0 front-sided, 1 back-sided, 2 two-sided, -1 unknown
	int glStateBits;
	bool forceGlState;
	shaderProgram_s *currentProgram;
};

extern backEndState_t backEnd;

// Milliseconds of the host's clock at the start and end of the last run.
extern int backEndStartTime, backEndFinishTime;

// A capture read back through a pixel-pack buffer over later frames: busy
// while it holds a fence.
static const int MAX_CAPTURE_SLOTS = 4;
struct rbCapture_t {
	GLuint pixelPackBuffer;  // 0 until first used
	GLsync fence;
	int width, height;
	char fileName[4096];
};
extern rbCapture_t rbCaptures[MAX_CAPTURE_SLOTS];

extern kaCVar r_fillWindowAlphaChan;

// ------------------------------------------------------------ command execution

// Runs the whole command list; a list holding only its no-op head is empty.
void RB_ExecuteBackEndCommands(const emptyCommand_t *cmds);
// Whether the frame's set-buffer command clears the colour buffer.
bool RB_FrameClearsColor();
// Optionally draws every image, then presents through the host.
void RB_SwapBuffers(const void *data);
// Copies the command's rectangle of the frame buffer into its image.
void RB_CopyRender(const copyRenderCommand_t *cmd);
// Reads the command's rectangle into a TGA file, at once or through a
// capture slot that a later RB_CapturesPoll completes.
void RB_CaptureRender(const captureRenderCommand_t *cmd);
// Delivers the slots whose fences have signalled; never waits.
void RB_CapturesPoll();

// ------------------------------------------------------------ the GL state cache

// Puts GL and the cache into the known starting state.
void RB_SetDefaultGLState();
// Makes a texture unit (0 to 7) active.
void GL_SelectTexture(int unit);
// Records a texture environment for the active unit; GL ES has none to set.
void GL_TexEnv(int env);
// Sets face culling; the engine's visible side is the one GL calls back.
void GL_Cull(int cullType);
// Applies the blend, depth and colour-mask groups of a state word that differ
// from the last one applied.
void GL_State(int stateBits);
// The next GL_State applies every group.
void GL_ClearStateDelta();
// Full-window 2D drawing: viewport, scissor, blending, no depth or culling.
void RB_SetGL2D();
// Binds every image once and reports the time.
void RB_ShowImages();

// ------------------------------------------------------------ neighbours

// Draws one view, pass by pass.
void RB_DrawView(const drawViewCommand_t *cmd);
// Marks the draw surfaces whose alpha no later command reads.
void RB_MarkAlphaUnread(const emptyCommand_t *cmds);
// The half-resolution particle pass: forget its buffers, build its programs.
void RB_LowResForget();
int RB_LowResPrograms();
// The "reloadGLSLprograms" command: (re)builds every GLSL program.
void R_ReloadGLSLPrograms_f(const kaCmdArgs &args);
// While above 0, program builds count as warm-up.
extern int r_programWarm;
