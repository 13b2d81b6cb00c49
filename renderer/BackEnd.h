// The back end's state record and the back-end operations the render system
// calls. The back end runs the frame's command list on the engine thread when
// the frame ends; its GL state cache is reset at the start of every run.
#pragma once

#include "renderer/FrameData.h"

class kaCmdArgs;
struct shaderProgram_s;

static const int MAX_MULTITEXTURE_UNITS = 8;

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

// Runs the whole command list; a list holding only its no-op head is empty.
void RB_ExecuteBackEndCommands(const emptyCommand_t *cmds);
// Makes a texture unit (0 to 7) active.
void GL_SelectTexture(int unit);
// Binds every image once and reports the time.
void RB_ShowImages();
// The half-resolution particle pass: forget its buffers, build its programs.
void RB_LowResForget();
int RB_LowResPrograms();
// The "reloadGLSLprograms" command: (re)builds every GLSL program.
void R_ReloadGLSLPrograms_f(const kaCmdArgs &args);
// While above 0, program builds count as warm-up.
extern int r_programWarm;
