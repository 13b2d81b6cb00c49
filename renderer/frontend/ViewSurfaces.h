// The per-view records of definitions and the surfaces a view draws: view
// entities and view lights (placed between game tics when the game draws
// between them), the light pass, the model pass with dynamic models and time
// groups, light-chain surfaces, scissors, the sky texture generation and the
// vertex caches a surface needs before it is drawn.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/math/Plane.h"
#include "renderer/FrameData.h"
#include "renderer/frontend/ViewRender.h"

class kaMaterial;
class kaRenderEntityLocal;
class kaRenderLightLocal;
class kaUserInterface;
struct renderEntity_s;
struct srfTriangles_s;

// A function-level register array of reference materials holds this many.
const int MAX_REFERENCE_REGISTERS = 4096;
// Eye distance of a parallel light's source.
const float PARALLEL_LIGHT_DISTANCE = 100000.0f;
// The first draw-surface array of a view; each growth doubles it.
const int INITIAL_DRAWSURFS = 16384;

// ------------------------------------------------------------ view records

// The definition's record in the current view, made and linked on first use.
viewEntity_s *R_SetEntityDefViewEntity(kaRenderEntityLocal *def);
viewLight_s *R_SetLightDefViewLight(kaRenderLightLocal *light);
// The placement to draw a definition at: between its last two placements by
// tr_ticFraction when it moved on the last tic, else where it is. True when
// it was interpolated.
bool R_InterpolatedPlacement(const kaVec3 &origin, const kaMat3 &axis, const kaVec3 &prevOrigin,
	const kaMat3 &prevAxis, int prevUpdateTic, int lastUpdateTic, kaVec3 &outOrigin, kaMat3 &outAxis);

// ------------------------------------------------------------ the passes over the current view

// R_AddLightSurfaces, R_AddModelSurfaces and R_RemoveUnecessaryViewLights are
// declared with the view rendering that calls them.
void R_LinkLightSurf(const drawSurf_t **link, const srfTriangles_s *tri, const viewEntity_s *space,
	const kaRenderLightLocal *light, const kaMaterial *shader, const kaScreenRect &scissor, bool viewInsideShadow);
kaScreenRect R_CalcLightScissorRectangle(viewLight_s *vLight);
kaScreenRect R_ClippedLightScissorRectangle(viewLight_s *vLight);
kaScreenRect R_CalcEntityScissorRectangle(viewEntity_s *vEntity);
void R_SpecularTexGen(drawSurf_t *surf, const kaVec3 &lightOrigin, const kaVec3 &viewOrigin);
void R_SkyboxTexGen(drawSurf_t *surf, const kaVec3 &viewOrigin);
void R_WobbleskyTexGen(drawSurf_t *surf, const kaVec3 &viewOrigin);

// Puts the view's clock on a time group's clock (a non-zero group) while it
// lives; with select it first makes the group's clock the game's current one.
// Without a game the view keeps its clock.
class kaViewTimeGroup {
public:
	kaViewTimeGroup(viewDef_s *view, int timeGroup, bool select);
	~kaViewTimeGroup();
	kaViewTimeGroup(const kaViewTimeGroup &) = delete;
	kaViewTimeGroup &operator=(const kaViewTimeGroup &) = delete;

private:
	viewDef_s *view;
	int savedTime = 0;
	float savedFloatTime = 0.0f;
};

// ------------------------------------------------------------ vertex caches

bool R_CreateAmbientCache(srfTriangles_s *tri, bool needsLighting);
bool R_CreateLightingCache(const kaRenderEntityLocal *ent, const kaRenderLightLocal *light, srfTriangles_s *tri);
void R_CreatePrivateShadowCache(srfTriangles_s *tri);
void R_CreateVertexProgramShadowCache(srfTriangles_s *tri);

// ------------------------------------------------------------ what these passes call

// Deforms, GUI surfaces, subviews and particle lights.
void R_DeformDrawSurf(drawSurf_t *drawSurf);
void R_RenderGuiSurf(kaUserInterface *gui, drawSurf_t *drawSurf);
bool R_PreciseCullSurface(const drawSurf_t *drawSurf, kaBounds &ndcBounds);
void R_ParticleLightCollect(const srfTriangles_s *tri, const viewEntity_s *space);
