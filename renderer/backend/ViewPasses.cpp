// One view, pass by pass: the pass order, the start of a view, the surface
// matrices, scissors and chain walks every pass shares, the depth fill, and
// the materials' ambient stages with their stage programs.
#include "renderer/backend/ViewPasses.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/backend/DrawCalls.h"
#include "renderer/backend/GLSLProgram.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/display/aces2_display.h"
#include "renderer/display/display.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

// Draws one view from its sorted surface list: viewport, scissor and clears first, then the depth
// fill, the light interactions, the ambient stages, fog, and last the post-process surfaces.
// RB_DrawView makes the view current in backEnd, and the passes read it from there. They also
// share backEnd's cached scissor, program and currentSpace; a matrix is computed again only when a
// surface's space differs from currentSpace, so each pass nulls it before and after its walk. Each
// pass also puts back the vertex arrays, polygon offset, depth range and texture matrix it
// changed, because the next surface assumes them.
static_assert(sizeof(kaDrawVert) == 60, "draw vertex layout");
// The attribute pointers below use the literal offsets 12, 20, 32, 44 and 56 (44 being the second
// tangent, 32 + 12), so a changed vertex layout has to stop the build here.
static_assert(offsetof(kaDrawVert, st) == 12 && offsetof(kaDrawVert, normal) == 20, "draw vertex layout");
static_assert(offsetof(kaDrawVert, tangents) == 32 && offsetof(kaDrawVert, color) == 56, "draw vertex layout");

// Consecutive surfaces of one space reuse this matrix without computing it again, so code that
// writes it must also make backEnd.currentSpace stale.
float rbAmbientMVP[16];

// Goes back into u_textureMatrix after a stage that loaded its own, which lets stages without a
// matrix skip the upload.
static const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The matrix of the surface the depth fill draws, kept for program switches.
static float rbDepthMVP[16];

static const GLsizei DRAW_VERT_STRIDE = GLsizei(sizeof(kaDrawVert));

// An attribute's address: with the vertices in a buffer object the base is
// null and the result an offset into it, so the sum is made on the integer.
static const GLvoid *At(const void *base, size_t offset) {
	// For a block at offset 480 of its buffer the normals come out at 480 + 20 = 500; a client
	// pointer goes through the same sum.
	return reinterpret_cast<const GLvoid *>(reinterpret_cast<uintptr_t>(base) + offset);
}

// ------------------------------------------------------------ the view

void RB_DrawView(const drawViewCommand_t *cmd) {
	backEnd.viewDef = cmd->viewDef;
	// Cleared for each view, so the post-process surfaces of a 3D view wait for a copy of that
	// view's own picture.
	backEnd.currentRenderCopied = false;
	const viewDef_s *view = backEnd.viewDef;
	// An empty view still becomes the current one, but it touches no GL state, clears nothing and
	// adds nothing to the counters.
	if (!view || view->numDrawSurfs == 0) {
		return;
	}
	if (r_skipRenderContext.GetBool() && view->viewEntitys) {
		sys->GLimp_DeactivateContext();
	}
	backEnd.c.surfaces += view->numDrawSurfs;
	RB_STD_DrawView();
	if (view->viewEntitys) {
		R_DisplayEndView3D();
	}
}

// The order matters. Depth is laid down before anything that tests against it, and fog goes over
// the ambient stages but under the post-process surfaces, which read a copy of the frame with the
// fog in it.
void RB_STD_DrawView() {
	const viewDef_s *view = backEnd.viewDef;
	backEnd.depthFunc = DEPTHFUNC_EQUAL;
	RB_BeginDrawingView();
	RB_GLSL_PrepareShaders();
	RB_DetermineLightScale();
	RB_GLSL_FillDepthBuffer(view->drawSurfs, view->numDrawSurfs);
	RB_GLSL_DrawInteractions();
	const int handled = RB_GLSL_DrawShaderPasses(view->drawSurfs, view->numDrawSurfs);
	RB_GLSL_FogAllLights();
	// The first call stops at the first post-process surface and returns its index. With 100
	// surfaces and the first such one at 90, handled is 90 and this second call takes the last 10.
	if (handled < view->numDrawSurfs) {
		RB_GLSL_DrawShaderPasses(view->drawSurfs + handled, view->numDrawSurfs - handled);
	}
}

void RB_BeginDrawingView() {
	const viewDef_s *view = backEnd.viewDef;
	const kaScreenRect &vp = view->viewport;
	const kaScreenRect &sc = view->scissor;
	const int offX = tr.tileOffset[0], offY = tr.tileOffset[1];
	// Rectangles are inclusive, hence the + 1: x1 = 0 and x2 = 639 give a width of 640. The
	// scissor is relative to the viewport's corner, so both origins are added to it.
	glrViewport(offX + vp.x1, offY + vp.y1, vp.x2 - vp.x1 + 1, vp.y2 - vp.y1 + 1);
	glrScissor(offX + vp.x1 + sc.x1, offY + vp.y1 + sc.y1, sc.x2 - sc.x1 + 1, sc.y2 - sc.y1 + 1);
	backEnd.currentScissor = sc;
	GL_State(DEPTHFUNC_ALWAYS);
	if (view->viewEntitys) {
		// shadow counting starts from the middle of the stencil range
		const int bits = glConfig.stencilBits > 0 ? glConfig.stencilBits : 8;
		// glClear obeys the scissor box and the stencil write mask, so both are set before it; a
		// mask with bits off would keep old stencil values.
		glrStencilMask(255);
		// With 8 bits this is 1 << 7 = 128, which leaves room to count both up and down. A
		// reported 0 bits is taken as 8, so the shift count cannot become negative.
		glrClearStencil(1 << (bits - 1));
		glrClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
		glrEnable(GL_DEPTH_TEST);
	} else {
		// A view without entities clears nothing, so it is drawn over what the frame already
		// holds, in list order and without depth.
		glrDisable(GL_DEPTH_TEST);
		glrDisable(GL_STENCIL_TEST);
	}
	// Matches no cull type, so the cached mode cannot make the call below look redundant.
	backEnd.faceCulling = -1;
	GL_Cull(CT_FRONT_SIDED);
}

// Sets the arrays every pass starts from: position, colour and texture coordinates on, the tangent
// frame off. A pass that needs something else switches it and switches it back.
void RB_GLSL_PrepareShaders() {
	glrUseProgram(0);
	// Null until a pass binds a program; LoadEpilogue reads through this pointer, so it may only
	// run after GL_UseProgram.
	backEnd.currentProgram = nullptr;
	GL_EnableVertexAttribArray(ATTR_VERTEX);
	GL_EnableVertexAttribArray(ATTR_COLOR);
	GL_EnableVertexAttribArray(ATTR_TEXCOORD);
	GL_DisableVertexAttribArray(ATTR_NORMAL);
	GL_DisableVertexAttribArray(ATTR_TANGENT);
	GL_DisableVertexAttribArray(ATTR_BITANGENT);
}

// ------------------------------------------------------------ shared by the passes

void RB_ComputeMVPHack(const drawSurf_t *surf, bool modelDepthHack, float mvp[16]) {
	const viewDef_s *view = backEnd.viewDef;
	const viewEntity_s *space = surf->space;
	float projection[16];
	// Works on a copy, because the view's own projection serves all its other surfaces.
	memcpy(projection, view->projectionMatrix, sizeof(projection));
	if (space->weaponDepthHack) {
		projection[14] = view->projectionMatrix[14] * 0.25f;
	}
	// Starts again from the view's value, so this hack replaces the weapon's instead of adding to
	// it. With an element 14 of -6, a weapon gets -1.5, but a modelDepthHack of 2 gives -8 on a
	// weapon too.
	if (modelDepthHack && space->modelDepthHack != 0.0f) {
		projection[14] = view->projectionMatrix[14] - space->modelDepthHack;
	}
	myGlMultMatrix(space->modelViewMatrix, projection, mvp);
}

void RB_ComputeMVP(const drawSurf_t *surf, float mvp[16]) {
	RB_ComputeMVPHack(surf, true, mvp);
}

// True means the range was narrowed and the caller must set it back to 0..1 after drawing. The
// surface then lands in the near half: a window depth of 0.8 becomes 0.4. A model depth hack rules
// this out.
bool RB_GLSL_WeaponDepthRange(const viewEntity_s *space) {
	if (!space->weaponDepthHack || space->modelDepthHack != 0.0f) {
		return false;
	}
	glrDepthRangef(0.0f, 0.5f);
	return true;
}

void RB_GLSL_UpdateScissor(const kaScreenRect &rect) {
	// With r_useScissor off, the view's scissor from RB_BeginDrawingView stays in force for all
	// surfaces.
	if (!r_useScissor.GetBool() || backEnd.currentScissor.Equals(rect)) {
		return;
	}
	const viewDef_s *view = backEnd.viewDef;
	// Only a negative extent counts as empty, since glScissor rejects one: x1 = 10 with x2 = 9 is
	// a valid width of 0, while x2 = 8 falls back to the view's scissor.
	const bool empty = rect.x2 + 1 < rect.x1 || rect.y2 + 1 < rect.y1;
	backEnd.currentScissor = empty ? view->scissor : rect;
	const kaScreenRect &s = backEnd.currentScissor;
	glrScissor(view->viewport.x1 + s.x1, view->viewport.y1 + s.y1, s.x2 - s.x1 + 1, s.y2 - s.y1 + 1);
}

// glVertexAttribPointer records the array buffer bound at the time of the call, so
// vertexCache.Position for these vertices has to be the last thing to have bound one. All six
// attributes are pointed, whether or not their arrays are enabled.
void RB_GLSL_PointDrawVerts(const void *verts) {
	glrVertexAttribPointer(ATTR_VERTEX, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 0));
	glrVertexAttribPointer(ATTR_TEXCOORD, 2, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 12));
	glrVertexAttribPointer(ATTR_NORMAL, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 20));
	glrVertexAttribPointer(ATTR_TANGENT, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 32));
	glrVertexAttribPointer(ATTR_BITANGENT, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 44));
	glrVertexAttribPointer(ATTR_COLOR, 4, GL_UNSIGNED_BYTE, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 56));
}

// Walks a light's chain and calls fn for each surface. The matrix goes to the program bound at
// that moment and only when the space changes, so the caller binds the program first, and an fn
// that switches programs must load the matrix itself.
void RB_GLSL_RenderDrawSurfChainWithFunction(const drawSurf_t *drawSurfs, drawSurfLightFunc_t fn,
	const viewLight_s *vLight) {
	backEnd.currentSpace = nullptr;
	for (const drawSurf_t *surf = drawSurfs; surf; surf = surf->nextOnLight) {
		if (surf->space != backEnd.currentSpace) {
			float mvp[16];
			RB_ComputeMVP(surf, mvp);
			GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, mvp);
		}
		const bool weapon = RB_GLSL_WeaponDepthRange(surf->space);
		RB_GLSL_UpdateScissor(surf->scissorRect);
		fn(surf, vLight);
		if (weapon) {
			glrDepthRangef(0.0f, 1.0f);
		}
		backEnd.currentSpace = surf->space;
	}
	// A space left here would make the next pass skip the matrix for its first surface, although
	// its own program never received it.
	backEnd.currentSpace = nullptr;
}

// A material without stages still counts when it carries a gui.
static bool MaterialIsDrawn(const kaMaterial *material) {
	return material->stageCount > 0 || material->entityGuiSlot != 0 || material->gui != nullptr;
}

// Only an exact zero switches a stage off; a negative value counts as on.
static bool RegisterSet(const float *regs, int reg) {
	return regs[reg] != 0.0f;
}

// Leaves the offset enabled, so the caller has to disable it after drawing. The material scales
// the units only, not the slope factor.
static void MaterialPolygonOffset(const kaMaterial *material) {
	glrEnable(GL_POLYGON_OFFSET_FILL);
	glrPolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * material->polygonOffset);
}

static void LoadTextureMatrix(const float *regs, const textureStage_t *texture) {
	float matrix[16];
	RB_GetShaderTextureMatrix(regs, texture, matrix);
	GL_UniformMatrix4fv(U_TEXTURE_MATRIX, matrix);
}

// Loads u_hdrParms when the bound program has it.
static void LoadEpilogue(bool filter) {
	if (backEnd.currentProgram->uniforms[U_HDR_PARMS] < 0) {
		return;
	}
	float parms[4];
	RB_GLSLEpilogueParms(filter, parms);
	GL_Uniform4fv(U_HDR_PARMS, parms);
}

// Colour bytes arrive unnormalised: 1/255 scales them, the inverse mode
// subtracts them from one.
static void LoadVertexColor(int mode) {
	// The defaults multiply the vertex colour by 0 and add 1, so it has no effect. A byte of 51
	// gives 0.2 when modulating and -0.2 + 1 = 0.8 in the inverse mode.
	float modulate = 0.0f, add = 1.0f;
	if (mode == SVC_MODULATE) {
		modulate = 1.0f / 255.0f;
		add = 0.0f;
	} else if (mode == SVC_INVERSE_MODULATE) {
		modulate = -1.0f / 255.0f;
	}
	GL_Uniform1fv(U_COLOR_MODULATE, &modulate);
	GL_Uniform1fv(U_COLOR_ADD, &add);
}

// ------------------------------------------------------------ pass 1: depth fill

static void UseDepthProgram(shaderProgram_s *program) {
	if (backEnd.currentProgram == program) {
		return;
	}
	GL_UseProgram(program);
	// Uniforms belong to a program, so the matrix loaded for the previous one does not carry over.
	// When the program is already bound, the early return relies on the fill loop having loaded
	// it.
	GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, rbDepthMVP);
}

// The alpha-tested stages of a perforated surface; true when any counts as
// drawn, even one whose alpha keeps it from drawing.
static bool FillPerforatedStages(const drawSurf_t *surf, bool clipPlane) {
	const kaMaterial *material = surf->material;
	const float *regs = surf->shaderRegisters;
	bool drawn = false;
	for (int i = 0; i < material->stageCount; i++) {
		const shaderStage_t *stage = &material->stages[i];
		if (!stage->hasAlphaTest || !RegisterSet(regs, stage->conditionRegister)) {
			continue;
		}
		// Set before the alpha check: a surface faded to zero alpha must not look undrawn to the
		// caller, which would then fill it solid.
		drawn = true;
		const float alpha = regs[stage->colorRegisters[3]];
		if (alpha <= 0.0f) {
			continue;
		}
		// With a clip plane the clip program stays bound for every surface, perforated ones
		// included.
		if (!clipPlane) {
			UseDepthProgram(&zfillShader);
		}
		const float color[4] = {regs[stage->colorRegisters[0]], regs[stage->colorRegisters[1]],
			regs[stage->colorRegisters[2]], alpha};
		GL_Uniform4fv(U_GL_COLOR, color);
		GL_Uniform1fv(U_ALPHA_TEST, &regs[stage->alphaTestRegister]);
		RB_BindVariableStageImage(&stage->texture, regs);
		if (stage->texture.hasMatrix) {
			LoadTextureMatrix(regs, &stage->texture);
			RB_DrawElementsWithCounters(surf->geo);
			GL_UniformMatrix4fv(U_TEXTURE_MATRIX, identityMatrix);
		} else {
			RB_DrawElementsWithCounters(surf->geo);
		}
	}
	return drawn;
}

// Opaque surfaces are drawn once in a flat colour and perforated ones stage by stage with their
// alpha test. Translucent surfaces write no depth, so they cannot hide what is behind them.
static void RB_T_GLSL_FillDepthBuffer(const drawSurf_t *surf) {
	const kaMaterial *material = surf->material;
	const srfTriangles_s *tri = surf->geo;
	const float *regs = surf->shaderRegisters;
	if (!MaterialIsDrawn(material) || !tri->numIndexes || material->coverage == MC_TRANSLUCENT ||
		!tri->ambientCache) {
		return;
	}
	bool anyStage = false;
	// A material whose stages are all switched off by their conditions is invisible and must not
	// leave a hole in the depth buffer.
	for (int i = 0; i < material->stageCount && !anyStage; i++) {
		anyStage = RegisterSet(regs, material->stages[i].conditionRegister);
	}
	if (!anyStage) {
		return;
	}
	const viewDef_s *view = backEnd.viewDef;
	const bool clipPlane = view->numClipPlanes != 0;
	if (clipPlane && surf->space != backEnd.currentSpace) {
		kaPlane plane;
		R_GlobalPlaneToLocal(surf->space->modelMatrix, view->clipPlanes[0], plane);
		plane.d += 0.5f;
		GL_Uniform4fv(U_CLIP_PLANE, &plane.a);
	}
	const bool polygonOffset = (material->materialFlags & MF_POLYGONOFFSET) != 0;
	if (polygonOffset) {
		MaterialPolygonOffset(material);
	}
	float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	const bool subview = material->sort == SORT_SUBVIEW;
	if (subview) {
		// keeps the colour the subview already drew
		GL_State(SRCBLEND_DST_COLOR | DSTBLEND_ZERO);
		// The blend multiplies this colour by the one in the frame, so white leaves it as it was:
		// 1 * 0.4 + 0 = 0.4.
		color[0] = color[1] = color[2] = 1.0f;
	}
	GL_Uniform4fv(U_GL_COLOR, color);
	// Also binds the block's buffer, so the pointers must be set after it and before anything else
	// binds an array buffer.
	const void *verts = vertexCache.Position(tri->ambientCache);
	glrVertexAttribPointer(ATTR_VERTEX, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 0));
	glrVertexAttribPointer(ATTR_TEXCOORD, 2, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(verts, 12));
	if (material->coverage == MC_PERFORATED) {
		const bool drawn = FillPerforatedStages(surf, clipPlane);
		const float one = 1.0f;
		// The stages left their own colour, alpha reference, image and perhaps program behind. All
		// are put back here, because an opaque surface that follows sets only its colour.
		GL_Uniform4fv(U_GL_COLOR, color);
		GL_Uniform1fv(U_ALPHA_TEST, &one);
		globalImages->imgWhite->Bind();
		if (!clipPlane) {
			UseDepthProgram(&zfillOpaqueShader);
		}
		// No alpha-tested stage was active, so the surface is filled as if it were solid.
		if (!drawn) {
			RB_DrawElementsWithCounters(tri);
		}
	} else if (material->coverage == MC_OPAQUE) {
		RB_DrawElementsWithCounters(tri);
	}
	if (polygonOffset) {
		glrDisable(GL_POLYGON_OFFSET_FILL);
	}
	if (subview) {
		GL_State(0);
	}
}

void RB_GLSL_FillDepthBuffer(drawSurf_t **drawSurfs, int numDrawSurfs) {
	const viewDef_s *view = backEnd.viewDef;
	if (!view->viewEntitys) {
		return;
	}
	if (view->numClipPlanes) {
		GL_UseProgram(&zfillClipShader);
		GL_SelectTexture(1);
		globalImages->imgAlphaNotch->Bind();
		GL_SelectTexture(0);
	} else {
		GL_UseProgram(&zfillOpaqueShader);
	}
	// The fill takes its colour from a uniform and never points this array; left enabled, it would
	// still refer to vertices of an earlier draw.
	GL_DisableVertexAttribArray(ATTR_COLOR);
	GL_SelectTexture(0);
	globalImages->imgWhite->Bind();
	GL_State(0);
	glrEnable(GL_STENCIL_TEST);
	// Every fragment passes, so the fill ignores the stencil values; the test itself stays enabled
	// for the passes that follow.
	glrStencilFunc(GL_ALWAYS, 1, 255);
	backEnd.currentSpace = nullptr;
	for (int i = 0; i < numDrawSurfs; i++) {
		const drawSurf_t *surf = drawSurfs[i];
		if (surf->space != backEnd.currentSpace) {
			// Kept in the file-wide matrix because a perforated surface may switch programs in
			// mid-surface and UseDepthProgram then has to load it again.
			RB_ComputeMVP(surf, rbDepthMVP);
			GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, rbDepthMVP);
		}
		const bool weapon = RB_GLSL_WeaponDepthRange(surf->space);
		RB_GLSL_UpdateScissor(surf->scissorRect);
		RB_T_GLSL_FillDepthBuffer(surf);
		if (weapon) {
			glrDepthRangef(0.0f, 1.0f);
		}
		backEnd.currentSpace = surf->space;
	}
	backEnd.currentSpace = nullptr;
	GL_EnableVertexAttribArray(ATTR_COLOR);
}

// ------------------------------------------------------------ pass 3: shader passes

// The stage program of a slot: its matrices, parameters and images.
static void RB_GLSL_DrawStageProgram(const drawSurf_t *surf, const shaderStage_t *stage, int slot,
	kaImage *const *images, int imageCount, const void *verts, const float mvp[16], const kaVec4 &localViewOrigin) {
	const viewDef_s *view = backEnd.viewDef;
	const viewEntity_s *space = surf->space;
	const float *regs = surf->shaderRegisters;
	shaderProgram_s *program = &stageShaders[slot];
	// Bound before any uniform is loaded, since the uploads below go to the current program.
	GL_UseProgram(program);
	GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, mvp);
	GL_UniformMatrix4fv(U_MODEL_MATRIX, space->modelMatrix);
	const bool bumpy = slot == STAGE_PROGRAM_BUMPY_ENVIRONMENT;
	if (bumpy) {
		GL_EnableVertexAttribArray(ATTR_NORMAL);
		GL_EnableVertexAttribArray(ATTR_TANGENT);
		GL_EnableVertexAttribArray(ATTR_BITANGENT);
	}
	RB_GLSL_PointDrawVerts(verts);
	GL_UniformMatrix4fv(U_MODEL_VIEW_MATRIX, space->modelViewMatrix);
	GL_UniformMatrix4fv(U_PROJECTION_MATRIX, view->projectionMatrix);
	GL_Uniform4fv(U_VIEW_ORIGIN, localViewOrigin.ToFloatPtr());
	const newShaderStage_t *newStage = stage->newStage;
	if (program->uniforms[U_VERTEX_PARMS] >= 0 && newStage->vertexParmCount > 0) {
		float parms[MAX_VERTEX_PARMS][4];
		// Held to the size of the local array. Each entry is four register indices, so {4, 5, 6,
		// 7} loads regs[4] to regs[7] as one vector.
		const int count = newStage->vertexParmCount < MAX_VERTEX_PARMS ? newStage->vertexParmCount : MAX_VERTEX_PARMS;
		for (int i = 0; i < count; i++) {
			for (int j = 0; j < 4; j++) {
				parms[i][j] = regs[newStage->vertexParms[i][j]];
			}
		}
		glrUniform4fv(program->uniforms[U_VERTEX_PARMS], count, parms[0]);
	}
	if (program->uniforms[U_SCREEN_PARMS] >= 0) {
		const float width = float(view->viewport.x2 - view->viewport.x1 + 1);
		const float height = float(view->viewport.y2 - view->viewport.y1 + 1);
		const kaImage *current = globalImages->imgCurrentRender;
		const float upW = current && current->uploadedWidth > 0 ? float(current->uploadedWidth) : width;
		const float upH = current && current->uploadedHeight > 0 ? float(current->uploadedHeight) : height;
		// The first two values scale pixel positions to 0..1, the last two give the part of the
		// copied frame's texture in use: a 1280 by 720 view in a 2048 by 1024 texture gives 0.625
		// and about 0.703. Without an uploaded size both are 1.
		const float screen[4] = {1.0f / width, 1.0f / height, width / upW, height / upH};
		GL_Uniform4fv(U_SCREEN_PARMS, screen);
	}
	if (surf->material->sort >= SORT_POST_PROCESS) {
		// post-process stages see the finished frame: no brightness, no gamma
		float parms[4];
		RB_GLSLEpilogueParms(false, parms);
		const float plain[4] = {1.0f, parms[1], 1.0f, 1.0f};
		GL_Uniform4fv(U_HDR_PARMS, plain);
	} else {
		LoadEpilogue(RB_FilterBlend(stage->drawState));
	}
	for (int i = 0; i < imageCount; i++) {
		if (images[i]) {
			GL_SelectTexture(i);
			images[i]->Bind();
		}
	}
	GL_SelectTexture(0);
	GL_State(stage->drawState);
	RB_DrawElementsWithCounters(surf->geo);
	// Starts at 1: the extra units are emptied so that later stages do not inherit these images,
	// while unit 0 keeps its image.
	for (int i = 1; i < imageCount; i++) {
		if (images[i]) {
			GL_SelectTexture(i);
			globalImages->BindNull();
		}
	}
	GL_SelectTexture(0);
	if (bumpy) {
		GL_DisableVertexAttribArray(ATTR_NORMAL);
		GL_DisableVertexAttribArray(ATTR_TANGENT);
		GL_DisableVertexAttribArray(ATTR_BITANGENT);
	}
}

// What one ambient stage of a surface needs besides the stage itself.
struct ambientSurfState_t {
	const drawSurf_t *surf;
	const void *verts;
	// Points at the caller's matrix, which has to stay unchanged while the surface's stages are
	// drawn.
	const float *mvp;
	kaVec4 localViewOrigin;
	bool guiCorrection;
	unsigned guiTexture;
	// One flag per texture generation, cleared for each surface. The first stage of a kind loads
	// the position and colour pointers and the matrix, and later stages of that kind reuse them.
	bool kindSet[TG_GLASSWARP + 1];
};

static void LoadWobbleMatrix(const ambientSurfState_t &st, const shaderStage_t *stage) {
	if (!stage->texture.hasMatrix) {
		GL_UniformMatrix4fv(U_TEXTURE_MATRIX, st.surf->wobbleTransform);
		return;
	}
	float matrix[16], combined[16];
	RB_GetShaderTextureMatrix(st.surf->shaderRegisters, &stage->texture, matrix);
	// the stage matrix first, then the wobble
	myGlMultMatrix(matrix, st.surf->wobbleTransform, combined);
	GL_UniformMatrix4fv(U_TEXTURE_MATRIX, combined);
}

// Binds the program of the stage's texture generation and points its
// coordinates; false for a stage that is not drawn here. matrixLoaded
// tells whether u_textureMatrix must go back to identity afterwards.
static bool ChooseStageProgram(const ambientSurfState_t &st, const shaderStage_t *stage, bool &matrixLoaded,
	bool &sky) {
	const drawSurf_t *surf = st.surf;
	const float *regs = surf->shaderRegisters;
	const int texGen = stage->texture.texGen;
	matrixLoaded = false;
	sky = false;
	// Refused before any program is bound, so the caller can return with nothing to put back.
	if (texGen >= TG_SCREEN && texGen <= TG_GLASSWARP) {
		return false;
	}
	switch (texGen) {
	case TG_DIFFUSE_CUBE:
		GL_UseProgram(&diffuseCubeShader);
		// Reads the normal at byte 20 as a three-component coordinate, which is what a cube map
		// lookup takes.
		glrVertexAttribPointer(ATTR_TEXCOORD, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(st.verts, 20));
		break;
	case TG_REFLECT_CUBE: {
		GL_UseProgram(&reflectionCubeShader);
		glrVertexAttribPointer(ATTR_TEXCOORD, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(st.verts, 20));
		GL_UniformMatrix4fv(U_MODEL_VIEW_MATRIX, surf->space->modelViewMatrix);
		// For the rotation part of a matrix the transpose is the inverse, so this turns eye-space
		// directions back into world space, where the cube map is fixed.
		const float *mv = backEnd.viewDef->worldSpace.modelViewMatrix;
		float transposed[16];
		for (int r = 0; r < 4; r++) {
			for (int c = 0; c < 4; c++) {
				transposed[c * 4 + r] = mv[r * 4 + c];
			}
		}
		GL_UniformMatrix4fv(U_TEXTURE_MATRIX, transposed);
		matrixLoaded = true;
		// Returns early because the general matrix load below would overwrite the transposed view
		// matrix.
		return true;
	}
	case TG_SKYBOX_CUBE:
	case TG_WOBBLESKY_CUBE:
		GL_UseProgram(&skyboxCubeShader);
		GL_DisableVertexAttribArray(ATTR_TEXCOORD);
		GL_Uniform4fv(U_VIEW_ORIGIN, st.localViewOrigin.ToFloatPtr());
		sky = true;
		if (texGen == TG_WOBBLESKY_CUBE) {
			// The stage's own matrix is already combined in here, so this case too must skip the
			// general load below.
			LoadWobbleMatrix(st, stage);
			matrixLoaded = true;
			return true;
		}
		break;
	default:
		if (st.guiCorrection) {
			GL_UseProgram(&diffuseMapGuiShader);
			GL_SelectTexture(1);
			glrBindTexture(GL_TEXTURE_2D, st.guiTexture);
			// The texture was bound with a direct GL call, so the cached entry is made invalid;
			// otherwise a later Bind on this unit could take its old image for still bound.
			backEnd.tmu[1].current2DMap = -1;
			GL_SelectTexture(0);
		} else {
			GL_UseProgram(&diffuseMapShader);
		}
		glrVertexAttribPointer(ATTR_TEXCOORD, 2, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(st.verts, 12));
		break;
	}
	if (stage->texture.hasMatrix) {
		LoadTextureMatrix(regs, &stage->texture);
		matrixLoaded = true;
	}
	return true;
}

// The gain of the HDR scene for an additive stage; 1 otherwise.
static float AdditiveGain(const kaMaterial *material, int drawState) {
	// Looks only at the destination factor, so an additive stage gets the gain whatever its source
	// factor is.
	if (!tr.display->hdr_output_active || (drawState & GLS_DSTBLEND_BITS) != GLS_DSTBLEND_ONE) {
		return 1.0f;
	}
	const bool particle = material->deformKind == DFRM_PARTICLE || material->deformKind == DFRM_PARTICLE2;
	return particle ? tr.display->hdr_particle_gain : tr.display->hdr_emissive_gain;
}

static void DrawAmbientStage(ambientSurfState_t &st, const shaderStage_t *stage) {
	const drawSurf_t *surf = st.surf;
	const kaMaterial *material = surf->material;
	const float *regs = surf->shaderRegisters;
	float color[4];
	for (int i = 0; i < 4; i++) {
		color[i] = regs[stage->colorRegisters[i]];
	}
	// The low byte holds both blend factors, so the comparisons ignore the other state bits.
	const int blend = stage->drawState & 0xFF;
	// Adding black changes no pixel, and neither does an alpha blend with zero alpha, so both
	// draws are dropped before any program switch.
	if (blend == (SRCBLEND_ONE | DSTBLEND_ONE) && color[0] <= 0.0f && color[1] <= 0.0f && color[2] <= 0.0f) {
		return;
	}
	if (blend == (SRCBLEND_SRC_ALPHA | DSTBLEND_ONE_MINUS_SRC_ALPHA) && color[3] <= 0.0f) {
		return;
	}
	const int texGen = stage->texture.texGen;
	const shaderStage_t *bump = texGen == TG_REFLECT_CUBE ? material->GetBumpStage() : nullptr;
	// When the bumpy program is not built, the stage goes on as a plain reflection.
	if (bump && R_GLSLProgramBuilt(&stageShaders[STAGE_PROGRAM_BUMPY_ENVIRONMENT])) {
		kaImage *images[2] = {stage->texture.image, bump->texture.image};
		RB_GLSL_DrawStageProgram(surf, stage, STAGE_PROGRAM_BUMPY_ENVIRONMENT, images, 2, st.verts, st.mvp,
			st.localViewOrigin);
		return;
	}
	bool matrixLoaded, sky;
	if (!ChooseStageProgram(st, stage, matrixLoaded, sky)) {
		return;
	}
	if (texGen >= 0 && texGen <= TG_GLASSWARP && !st.kindSet[texGen]) {
		st.kindSet[texGen] = true;
		glrVertexAttribPointer(ATTR_VERTEX, 3, GL_FLOAT, GL_FALSE, DRAW_VERT_STRIDE, At(st.verts, 0));
		glrVertexAttribPointer(ATTR_COLOR, 4, GL_UNSIGNED_BYTE, GL_FALSE, DRAW_VERT_STRIDE, At(st.verts, 56));
		GL_UniformMatrix4fv(U_MODEL_VIEW_PROJECTION_MATRIX, st.mvp);
	}
	const float gain = AdditiveGain(material, stage->drawState);
	// Applied after the black test and to the colour only; alpha keeps its register value.
	if (gain != 1.0f) {
		color[0] *= gain;
		color[1] *= gain;
		color[2] *= gain;
	}
	GL_Uniform4fv(U_GL_COLOR, color);
	LoadEpilogue(texGen != TG_REFLECT_CUBE && RB_FilterBlend(stage->drawState));
	if (stage->vertexColor != SVC_IGNORE) {
		LoadVertexColor(stage->vertexColor);
	}
	RB_BindVariableStageImage(&stage->texture, regs);
	GL_State(stage->drawState);
	const bool ownOffset = stage->privatePolygonOffset != 0.0f;
	if (ownOffset) {
		glrEnable(GL_POLYGON_OFFSET_FILL);
		glrPolygonOffset(r_offsetfactor.GetFloat(), r_offsetunits.GetFloat() * stage->privatePolygonOffset);
	}
	RB_DrawElementsWithCounters(surf->geo);
	if (matrixLoaded) {
		GL_UniformMatrix4fv(U_TEXTURE_MATRIX, identityMatrix);
	}
	if (sky) {
		GL_EnableVertexAttribArray(ATTR_TEXCOORD);
	}
	if (ownOffset) {
		// The surface's own offset was enabled before its stages were walked, so it has to come
		// back for the next stage, not be switched off.
		if (material->materialFlags & MF_POLYGONOFFSET) {
			MaterialPolygonOffset(material);
		} else {
			glrDisable(GL_POLYGON_OFFSET_FILL);
		}
	}
	// Stages that ignore vertex colour skip loading these uniforms and rely on finding the neutral
	// values here.
	if (stage->vertexColor != SVC_IGNORE) {
		LoadVertexColor(SVC_IGNORE);
	}
}

static void RB_GLSL_T_RenderShaderPasses(const drawSurf_t *surf, const float mvp[16]) {
	const kaMaterial *material = surf->material;
	const srfTriangles_s *tri = surf->geo;
	if (!material->ambientStageCount || material->portalSky || !tri->numIndexes || !tri->ambientCache) {
		return;
	}
	RB_GLSL_UpdateScissor(surf->scissorRect);
	if (material->materialFlags & MF_POLYGONOFFSET) {
		MaterialPolygonOffset(material);
	}
	GL_Cull(material->cullType);
	ambientSurfState_t st = {};
	st.surf = surf;
	st.mvp = mvp;
	st.verts = vertexCache.Position(tri->ambientCache);
	kaVec3 localView;
	// The vertices reach the programs in model space, so the eye position is brought there as
	// well.
	R_GlobalPointToLocal(surf->space->modelMatrix, backEnd.viewDef->renderView.viewOrigin, localView);
	st.localViewOrigin.Set(localView.x, localView.y, localView.z, 1.0f);
	if (material->sort == SORT_GUI) {
		st.guiCorrection = HDR_GuiCorrectionActive(&st.guiTexture);
	}
	const float *regs = surf->shaderRegisters;
	for (int i = 0; i < material->stageCount; i++) {
		const shaderStage_t *stage = &material->stages[i];
		// The ZERO, ONE blend gives 0 * source + 1 * destination, which leaves the frame
		// unchanged, so such a stage is skipped.
		if (!RegisterSet(regs, stage->conditionRegister) || stage->lighting != SL_AMBIENT ||
			(stage->drawState & 0xFF) == (SRCBLEND_ZERO | DSTBLEND_ONE)) {
			continue;
		}
		// A stage with a program of its own has no fallback: with slot 0, an unbuilt program or
		// r_skipNewAmbient set, it is left out.
		if (stage->newStage) {
			const int slot = stage->newStage->stageProgram;
			if (!r_skipNewAmbient.GetBool() && slot > 0 && slot < MAX_STAGE_PROGRAMS && R_GLSLProgramBuilt(&stageShaders[slot])) {
				RB_GLSL_DrawStageProgram(surf, stage, slot, stage->newStage->fragmentMaps,
					stage->newStage->fragmentMapCount, st.verts, mvp, st.localViewOrigin);
			}
			continue;
		}
		DrawAmbientStage(st, stage);
	}
	if (material->materialFlags & MF_POLYGONOFFSET) {
		glrDisable(GL_POLYGON_OFFSET_FILL);
	}
}

static void RB_GLSL_DrawAmbientSurf(const drawSurf_t *surf) {
	if (surf->space != backEnd.currentSpace) {
		RB_ComputeMVP(surf, rbAmbientMVP);
	}
	const bool weapon = RB_GLSL_WeaponDepthRange(surf->space);
	RB_GLSL_T_RenderShaderPasses(surf, rbAmbientMVP);
	if (weapon) {
		glrDepthRangef(0.0f, 1.0f);
	}
	// Set even when the surface drew nothing, since rbAmbientMVP already holds this space's
	// matrix.
	backEnd.currentSpace = surf->space;
}

// Copies the frame into "_currentRender" for the post-process surfaces.
static void CopyCurrentRender(drawSurf_t **drawSurfs, int numDrawSurfs) {
	const kaScreenRect &vp = backEnd.viewDef->viewport;
	int rect[4];
	imageRect_t sub;
	const imageRect_t *subRect = nullptr;
	// When no rectangle is found, subRect stays null and only the viewport's bounds go to the
	// copy.
	if (RB_CurrentRenderCopyRect(drawSurfs, numDrawSurfs, rect)) {
		sub = {rect[0], rect[1], rect[2], rect[3]};
		subRect = &sub;
	}
	globalImages->imgCurrentRender->CopyFramebuffer(vp.x1, vp.y1, vp.x2 - vp.x1 + 1, vp.y2 - vp.y1 + 1, true,
		subRect);
}

// Surfaces an x-ray subview does not show, and materials kept out of subviews.
static bool SkippedInView(const drawSurf_t *surf) {
	const viewDef_s *view = backEnd.viewDef;
	if (surf->material->suppressInSubview && view->isSubview) {
		return true;
	}
	// A surface without a space or an entity is still shown in an x-ray view; among entities only
	// those with mode 2 are.
	const kaRenderEntityLocal *def = surf->space ? surf->space->entityDef : nullptr;
	return view->isXraySubview && def && def->parms.xrayMode != 2;
}

// Returns how many surfaces from the front of the list are dealt with, skipped ones included; the
// caller passes the rest again once the fog is drawn.
int RB_GLSL_DrawShaderPasses(drawSurf_t **drawSurfs, int numDrawSurfs) {
	const viewDef_s *view = backEnd.viewDef;
	const bool view3D = view->viewEntitys != nullptr;
	if (view3D && r_skipAmbient.GetBool()) {
		// Reports the whole list as handled, so the post-process surfaces are dropped as well and
		// no second call is made.
		return numDrawSurfs;
	}
	// Looking at the first surface is enough because the list is ordered by sort. The second call
	// starts with such a surface, which is what triggers the copy.
	if (numDrawSurfs > 0 && drawSurfs[0]->material->sort >= SORT_POST_PROCESS) {
		if (r_skipPostProcess.GetBool()) {
			return 0;
		}
		if (view3D) {
			CopyCurrentRender(drawSurfs, numDrawSurfs);
		}
		// Set for 2D views too, although they make no copy, so that the loop below does not stop
		// at their post-process surfaces.
		backEnd.currentRenderCopied = true;
	}
	backEnd.currentSpace = nullptr;
	int i = 0;
	for (; i < numDrawSurfs; i++) {
		const drawSurf_t *surf = drawSurfs[i];
		if (SkippedInView(surf)) {
			continue;
		}
		if (surf->material->sort >= SORT_POST_PROCESS && !backEnd.currentRenderCopied) {
			// Leaves i at this surface, so the returned count is the index at which the second
			// call begins.
			break;
		}
		RB_GLSL_DrawAmbientSurf(surf);
	}
	backEnd.currentSpace = nullptr;
	// The last material's cull type is still set, and the passes that follow expect front-sided.
	GL_Cull(CT_FRONT_SIDED);
	return i;
}
