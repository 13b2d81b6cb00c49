// The passes that draw one view: depth fill, per-light interactions with
// stencil shadows, the materials' ambient stages, fog and blend lights, and
// the post-process stages after them. Every pass draws with one of the GLSL
// programs from vertex data in the vertex cache.
#pragma once

#include "kalib/math/Plane.h"
#include "renderer/FrameData.h"

struct drawViewCommand_t;

// The stencil operations loaded for shadow volumes: 1 depth pass (the view
// is outside the volume), 0 depth fail, -1 not known.
extern int rbShadowExternal;
// The fog pass's world-space planes: eye depth, unused, fog plane, and the
// view's own fog-plane term.
extern kaPlane fogPlanes[4];
// The model-view-projection matrix of the surface the shader passes draw.
extern float rbAmbientMVP[16];

typedef void (*drawSurfLightFunc_t)(const drawSurf_t *surf, const viewLight_s *vLight);

void RB_DrawView(const drawViewCommand_t *cmd);
// Draws backEnd.viewDef pass by pass.
void RB_STD_DrawView();
// Viewport, scissor, and for a 3D view cleared depth and stencil.
void RB_BeginDrawingView();
// No program bound; attribute arrays 0-2 on, 3-5 off.
void RB_GLSL_PrepareShaders();
void RB_GLSL_FillDepthBuffer(drawSurf_t **drawSurfs, int numDrawSurfs);
void RB_GLSL_DrawInteractions();
// The surfaces handled: it stops before the first post-process surface while
// the current render has not been copied.
int RB_GLSL_DrawShaderPasses(drawSurf_t **drawSurfs, int numDrawSurfs);
void RB_GLSL_FogAllLights();
// Calls fn for every surface of the chain (through nextOnLight) with the
// surface's matrix loaded into the bound program, its depth range and its
// scissor; backEnd.currentSpace names the previous surface's space meanwhile.
void RB_GLSL_RenderDrawSurfChainWithFunction(const drawSurf_t *drawSurfs, drawSurfLightFunc_t fn,
	const viewLight_s *vLight);
void RB_GLSL_StencilShadowPass(const drawSurf_t *drawSurfs, const viewLight_s *vLight);
void RB_GLSL_FogPass(const drawSurf_t *drawSurfs, const drawSurf_t *drawSurfs2, const viewLight_s *vLight);
void RB_GLSL_BlendLight(const drawSurf_t *drawSurfs, const drawSurf_t *drawSurfs2, const viewLight_s *vLight);
// The surface's model-view-projection matrix with its depth hacks; the
// second applies the model depth hack only when modelDepthHack is set.
void RB_ComputeMVP(const drawSurf_t *surf, float mvp[16]);
void RB_ComputeMVPHack(const drawSurf_t *surf, bool modelDepthHack, float mvp[16]);

// ------------------------------------------------------------ shared by the passes

// Sets the scissor to the surface's rectangle when r_useScissor is set.
void RB_GLSL_UpdateScissor(const kaScreenRect &rect);
// True when the space draws in the front half of the depth range.
bool RB_GLSL_WeaponDepthRange(const viewEntity_s *space);
// Points attributes 0-5 at a block of draw vertexes.
void RB_GLSL_PointDrawVerts(const void *verts);
// The interaction passes of the view's lights.
void RB_GLSL_CreateDrawInteractions(const drawSurf_t *surf, const viewLight_s *vLight, int depthFunc);
