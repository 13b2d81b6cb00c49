// What lies between the view passes and GL: the element draw calls with their
// counters, plain walkers over draw surfaces with their depth hacks and
// scissors, stage texture matrices and image binding (cinematics included),
// the reading of a material stage into an interaction and the test whether
// an interaction adds any light, and the per-view light scale.
#pragma once

#include "kalib/math/Vector.h"
#include "renderer/FrameData.h"

class kaImage;
struct shaderStage_t;
struct textureStage_t;

// One surface lit by one light stage, as the interaction program draws it.
struct drawInteraction_t {
	const drawSurf_t *surf;
	kaImage *lightImage;
	kaImage *lightFalloffImage;
	kaImage *bumpImage;      // null until a stage sets it
	kaImage *diffuseImage;
	kaImage *specularImage;
	kaVec4 diffuseColor;     // stage colour times light colour
	kaVec4 specularColor;
	int vertexColor;         // 0 ignore, 1 modulate, 2 inverse modulate
	int ambientLight;        // the light material is an ambient light
	kaVec4 localLightOrigin; // model space, w = 0
	kaVec4 localViewOrigin;  // model space, w = 1
	kaVec4 lightProjection[4];  // S, T, falloff, divisor
	kaVec4 bumpMatrix[2];    // S and T rows of the stages' texture matrices
	kaVec4 diffuseMatrix[2];
	kaVec4 specularMatrix[2];
};

typedef void (*drawSurfFunc_t)(const drawSurf_t *surf);
typedef void (*drawInteractionFunc_t)(const drawInteraction_t *din);

// ------------------------------------------------------------ draw calls

// Counts and draws the triangles, from their index block when they have one,
// else from their index array in client memory.
void RB_DrawElementsWithCounters(const srfTriangles_s *tri);
// The first numIndexes indexes of a shadow volume; only from an index block.
void RB_DrawShadowElementsWithCounters(const srfTriangles_s *tri, int numIndexes);
// Counts without drawing.
void RB_DrawElementsImmediate(const srfTriangles_s *tri);
// Binds the ambient vertex block and draws; without one only counts.
void RB_RenderTriangleSurface(const srfTriangles_s *tri);
void RB_T_RenderTriangleSurface(const drawSurf_t *surf);

// ------------------------------------------------------------ depth hacks and walkers

void RB_EnterWeaponDepthHack();
// The depth value does not enter the range.
void RB_EnterModelDepthHack(float depth);
void RB_LeaveDepthHack();
// Calls func for every surface with its depth hack and scissor applied;
// backEnd.currentSpace holds the previous surface's space meanwhile.
void RB_RenderDrawSurfListWithFunction(drawSurf_t **drawSurfs, int numDrawSurfs, drawSurfFunc_t func);
// The same along a chain linked through nextOnLight.
void RB_RenderDrawSurfChainWithFunction(const drawSurf_t *drawSurfs, drawSurfFunc_t func);

// ------------------------------------------------------------ stage textures

// The stage's two rows of texture-matrix registers as a column-major 4x4;
// translations beyond +-40 keep only their fraction.
void RB_GetShaderTextureMatrix(const float *shaderRegisters, const textureStage_t *texture, float matrix[16]);
// The matrix reaches the programs through the interaction record and
// uniforms; nothing is loaded here.
void RB_LoadShaderTextureMatrix(const float *shaderRegisters, const textureStage_t *texture);
// Binds the stage's image, or the cinematic's frame at the view's time.
void RB_BindVariableStageImage(const textureStage_t *texture, const float *shaderRegisters);
// Binds the image and the vertex blocks a generated-coordinate stage reads.
void RB_BindStageTexture(const float *shaderRegisters, const textureStage_t *texture, const drawSurf_t *surf);
void RB_FinishStageTexture(const float *shaderRegisters, const textureStage_t *texture, const drawSurf_t *surf);

// ------------------------------------------------------------ interactions

// The stage's image, its texture-matrix rows, and (when color is not null)
// its colour clamped to [0, 1].
void R_SetDrawInteraction(const shaderStage_t *surfaceStage, const float *surfaceRegs, kaImage **image,
	kaVec4 matrix[2], float color[4]);
void RB_SetDrawInteraction(const shaderStage_t *surfaceStage, const float *surfaceRegs, kaImage **image,
	kaVec4 matrix[2], float color[4]);
// Fills in the images that are missing or switched off and calls
// drawInteraction when the interaction adds any light.
void RB_SubmittInteraction(drawInteraction_t *din, drawInteractionFunc_t drawInteraction);

// ------------------------------------------------------------ light scale

// The brightest light-stage colour of the view's lit lights: the
// maxLightValue counter, the back end's lightScale and overBright.
void RB_DetermineLightScale();
