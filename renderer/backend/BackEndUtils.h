// Small back-end functions that the view passes and the program loader ask:
// the colour epilogue's parameters (brightness, the scene's encoding factor,
// clamp mode, gamma), the specular boost of the HDR scene, the test for blends
// that multiply by the frame buffer, the part of the frame that post-process
// stages read, the count of program builds, a texture matrix baked into light
// planes, the marking of surfaces whose alpha nothing reads, and the depth,
// soft-particle, half-resolution and stage-weight functions of the back end's
// interface. The HDR state they read is the display output's record.
#pragma once

#include <GLES2/gl2.h>

#include "kalib/Str.h"
#include "kalib/math/Plane.h"
#include "renderer/FrameData.h"

struct emptyCommand_t;

// Programs linked since start, and those linked while nobody warmed them up
// (a build in the middle of rendering is a hitch).
extern int r_programCount;
extern int r_programMisses;
// While above 0, program builds count as warm-up (the host sets it).
extern int r_programWarm;

// The power of the scene's encoding scale that the epilogue's brightness
// carries, kept for the last scale and gamma it was computed for.
struct rbGammaMemo_t {
	bool valid;
	float scale;
	float gamma;
	float power;
};
extern rbGammaMemo_t rbGammaMemo;

// The host's depth texture while the in-place depth path holds it.
extern GLuint rbDepthInPlace;
extern float rbDepthInPlaceInvWidth, rbDepthInPlaceInvHeight;
extern bool rbDepthBarrierDone;

// u_hdrParms: (brightness, clamp mode, brightness, 1 / gamma); clamp mode 2 for
// a float scene with unbounded blending, 1 for the luminance-aware clamp, 0
// for a plain clamp. A filter blend multiplies by the frame buffer, which
// carries the encoding factor already, so it gets brightness without it.
void RB_GLSLEpilogueParms(bool filter, float parms[4]);
// The epilogue the programs must be built with for the present settings:
// the clamp mode, plus 3 when gamma is applied in the programs.
int RB_GLSLEpilogueVariant();
// The brightness of the epilogue parameters.
float RB_HDRGammaBrightness(bool filter);
// The host's specular gain while the scene keeps values above 1; else 1.
float RB_HDRSpecularBoost();
// True for a state word that blends with destination colour or source colour
// as a factor.
bool RB_FilterBlend(int stateBits);
// The smallest rectangle (x, y, width, height) of the view that the given
// post-process surfaces read through "_currentRender"; false when the whole
// viewport must be copied.
bool RB_CurrentRenderCopyRect(drawSurf_t *const *surfs, int numSurfs, int rect[4]);
// Replaces the S and T planes of a projected light by the texture matrix
// (column-major 4x4) applied to S, T and the divisor plane. numPlanes 4: S, T,
// falloff, divisor; 3: S, T, divisor.
void RB_BakeTextureMatrixIntoTexgen(kaPlane *planes, int numPlanes, const float *textureMatrix);
// Flags the draw surfaces whose alpha nothing after them reads
// (DSF_ALPHA_UNREAD), on the HDR path when the frame clears its colour.
void RB_MarkAlphaUnread(const emptyCommand_t *cmds);
// Counts one linked program.
void R_ProgramBuilt(bool warm);

// ------------------------------------------------------------ depth, particles and stage weights

bool RB_MaterialReadsCurrentDepth(const kaMaterial *material);
// 0 none, 1 soft particles only, 2 a reader that needs the full depth image.
int RB_ViewDepthReaders();
bool RB_ViewReadsCurrentDepth();
bool RB_DepthCaptureWanted();
bool RB_DepthSoftOnly();
// Takes the host's depth texture for soft particles when it offers one.
bool RB_DepthCaptureInPlace();
bool RB_DepthInPlace(float invSize[2]);
void RB_BindDepthInPlace();
void RB_UnbindDepthInPlace();
// Limits a soft particle's drawing to its depth range when GL can.
bool RB_SoftDepthBounds(const drawSurf_t *surf, int stateBits);
void RB_SoftDepthBoundsEnd();
// The half-resolution particle pass: which surfaces it could take; this back
// end takes none.
bool RB_LowResEligible(const drawSurf_t *surf);
int RB_LowResRun(drawSurf_t *const *surfs, int numSurfs);
float RB_LowResScale();
int RB_LowResRedraw();
int RB_LowResPrograms();
void RB_LowResForget();
// The weights of what a dropped stage would have added; false for a blend
// that does not add.
bool RB_StageDropWeights(const drawSurf_t *surf, int stateBits, float weights[4]);

// ------------------------------------------------------------ programs

int R_GLSLTarget();
// The source as the context compiles it; GLSL ES 1.00 needs no change.
kaStr R_GLSLSourceForContext(const kaStr &source, GLenum type);
void RB_GLSL_EndFrame();
