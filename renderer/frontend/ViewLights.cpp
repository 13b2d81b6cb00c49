// The passes of a view's lights: stencil shadow volumes and the interactions
// they mask, then fog lights and blend lights over the finished surfaces.
#include <GLES2/gl2.h>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/backend/DrawCalls.h"
#include "renderer/backend/GLSLProgram.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/backend/ViewPasses.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

// Draws the lights of the view held in backEnd.viewDef. RB_GLSL_DrawInteractions walks the light
// list and alternates stencil shadow passes with additive interaction draws; RB_GLSL_FogAllLights
// walks the same list again for the fog and blend lights. Surface chains go through
// RB_GLSL_RenderDrawSurfChainWithFunction with a per-surface callback, so a pass must choose its
// program and GL state before it hands over the chain. The shadow, fog and blend callbacks reload
// their light data only when a surface's space differs from backEnd.currentSpace. The stencil
// function a shadow pass leaves behind masks the interactions drawn next, which fixes the order
// inside a light.
int rbShadowExternal = -1;
// World-space planes of the fog light being drawn. RB_GLSL_FogPass refills them before it runs its
// chains, and RB_T_GLSL_BasicFog turns them into each surface's local space.
kaPlane fogPlanes[4];

// The value every light's screen rectangle starts from; shadowed pixels lie
// above it.
static const int STENCIL_SHADOW_REF = 128;

// Conditions are evaluated into float registers beforehand; a stage is off only when its register
// is exactly zero.
static bool RegisterSet(const float *regs, int reg) {
	return regs[reg] != 0.0f;
}

// Plane i fills floats i*4 to i*4+3, which GL reads as column i of the matrix.
static void LoadPlanes(int which, const kaPlane planes[4]) {
	float matrix[16];
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			matrix[i * 4 + j] = planes[i][j];
		}
	}
	GL_UniformMatrix4fv(which, matrix);
}

// Only x, y and z are transformed; w is passed through as given. The light origins here use 0 and
// the view origin uses 1.
static kaVec4 LocalPoint(const viewEntity_s *space, const kaVec3 &global, float w) {
	kaVec3 local;
	R_GlobalPointToLocal(space->modelMatrix, global, local);
	kaVec4 out;
	out.Set(local.x, local.y, local.z, w);
	return out;
}

// ------------------------------------------------------------ interactions

static void RB_GLSL_DrawInteraction(const drawInteraction_t *din) {
	// Runs as the callback of RB_SubmittInteraction. It uploads into the program
	// RB_GLSL_CreateDrawInteractions bound and relies on the vertex pointers
	// RB_T_GLSL_DrawInteractions set for this surface.
	GL_Uniform4fv(U_LIGHT_ORIGIN, din->localLightOrigin.ToFloatPtr());
	GL_Uniform4fv(U_VIEW_ORIGIN, din->localViewOrigin.ToFloatPtr());
	float projection[16];
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			projection[i * 4 + j] = din->lightProjection[i][j];
		}
	}
	GL_UniformMatrix4fv(U_LIGHT_PROJECTION, projection);
	GL_Uniform4fv(U_BUMP_MATRIX_S, din->bumpMatrix[0].ToFloatPtr());
	GL_Uniform4fv(U_BUMP_MATRIX_T, din->bumpMatrix[1].ToFloatPtr());
	GL_Uniform4fv(U_DIFFUSE_MATRIX_S, din->diffuseMatrix[0].ToFloatPtr());
	GL_Uniform4fv(U_DIFFUSE_MATRIX_T, din->diffuseMatrix[1].ToFloatPtr());
	GL_Uniform4fv(U_SPECULAR_MATRIX_S, din->specularMatrix[0].ToFloatPtr());
	GL_Uniform4fv(U_SPECULAR_MATRIX_T, din->specularMatrix[1].ToFloatPtr());
	// The pair scales and offsets a vertex colour in 0..255: a component of 51 becomes 0.2 for
	// SVC_MODULATE, and 1 - 0.2 = 0.8 for the inverse mode.
	if (din->vertexColor != SVC_IGNORE) {
		const float modulate = din->vertexColor == SVC_MODULATE ? 1.0f / 255.0f : -1.0f / 255.0f;
		const float add = din->vertexColor == SVC_MODULATE ? 0.0f : 1.0f;
		GL_Uniform1fv(U_COLOR_MODULATE, &modulate);
		GL_Uniform1fv(U_COLOR_ADD, &add);
	}
	GL_Uniform4fv(U_DIFFUSE_COLOR, din->diffuseColor.ToFloatPtr());
	// The boost goes on a copy because din is const and stays in use by DrawLightStage after this
	// draw; scaling it in place would compound over several submits.
	kaVec4 specular = din->specularColor;
	const float boost = RB_HDRSpecularBoost();
	if (boost != 1.0f) {
		specular[0] *= boost;
		specular[1] *= boost;
		specular[2] *= boost;
	}
	GL_Uniform4fv(U_SPECULAR_COLOR, specular.ToFloatPtr());
	// GL reports a uniform the program does not have as a negative location, so the parameters are
	// computed only for a program that reads them.
	if (backEnd.currentProgram->uniforms[U_HDR_PARMS] >= 0) {
		float parms[4];
		RB_GLSLEpilogueParms(false, parms);
		GL_Uniform4fv(U_HDR_PARMS, parms);
	}
	// The array index is the texture unit: bump 0, falloff 1, light 2, diffuse 3, specular 4. A
	// null image leaves its unit with whatever was bound before.
	kaImage *const units[5] = {din->bumpImage, din->lightFalloffImage, din->lightImage, din->diffuseImage,
		din->specularImage};
	for (int i = 0; i < 5; i++) {
		if (units[i]) {
			GL_SelectTexture(i);
			units[i]->Bind();
		}
	}
	GL_SelectTexture(0);
	RB_DrawElementsWithCounters(din->surf->geo);
	// Interactions with SVC_IGNORE upload nothing for these two uniforms, so they count on finding
	// 0 and 1 here, which makes the vertex colour a constant 1.
	if (din->vertexColor != SVC_IGNORE) {
		const float modulate = 0.0f, add = 1.0f;
		GL_Uniform1fv(U_COLOR_MODULATE, &modulate);
		GL_Uniform1fv(U_COLOR_ADD, &add);
	}
}

// One light stage over every stage of the surface's material: bump, diffuse
// and specular stages in any order form one interaction per combination.
static void DrawLightStage(drawInteraction_t &din, const drawSurf_t *surf, const shaderStage_t *lightStage,
	const float *lightRegs, const kaPlane localPlanes[4]) {
	din.lightImage = lightStage->texture.image;
	// Baking a texture matrix changes the planes, and the caller passes the same localPlanes for
	// the light's next stage, so the work is done on a copy.
	kaPlane planes[4] = {localPlanes[0], localPlanes[1], localPlanes[2], localPlanes[3]};
	if (lightStage->texture.hasMatrix) {
		float matrix[16];
		RB_GetShaderTextureMatrix(lightRegs, &lightStage->texture, matrix);
		RB_BakeTextureMatrixIntoTexgen(planes, 4, matrix);
	}
	for (int i = 0; i < 4; i++) {
		din.lightProjection[i].Set(planes[i].a, planes[i].b, planes[i].c, planes[i].d);
	}
	// din is reused from one light stage to the next; images and colours left from the previous
	// one would otherwise leak into the first interaction of this one.
	din.bumpImage = din.diffuseImage = din.specularImage = nullptr;
	din.diffuseColor.Zero();
	din.specularColor.Zero();
	const float scale = r_lightScale.GetFloat();
	kaVec4 lightColor;
	// r_lightScale brightens red, green and blue; the alpha register is taken unscaled.
	lightColor.Set(scale * lightRegs[lightStage->colorRegisters[0]], scale * lightRegs[lightStage->colorRegisters[1]],
		scale * lightRegs[lightStage->colorRegisters[2]], lightRegs[lightStage->colorRegisters[3]]);
	const kaMaterial *material = surf->material;
	const float *regs = surf->shaderRegisters;
	for (int i = 0; i < material->stageCount; i++) {
		const shaderStage_t *stage = &material->stages[i];
		if (!RegisterSet(regs, stage->conditionRegister)) {
			continue;
		}
		switch (stage->lighting) {
		case SL_BUMP:
			// A bump stage opens a new group, so what has gathered so far goes out first. With
			// stages bump A, diffuse B, specular C, bump D, diffuse E, the submit at D carries A,
			// B and C, and the one after the loop carries D and E.
			RB_SubmittInteraction(&din, RB_GLSL_DrawInteraction);
			// The next group must not pick up the diffuse and specular images of the one just
			// submitted.
			din.diffuseImage = din.specularImage = nullptr;
			RB_SetDrawInteraction(stage, regs, &din.bumpImage, din.bumpMatrix, nullptr);
			break;
		case SL_DIFFUSE:
			// A second diffuse stage under the same bump would overwrite the pending one, so the
			// pending interaction is submitted before the slot is refilled. The specular case
			// works the same way.
			if (din.diffuseImage) {
				RB_SubmittInteraction(&din, RB_GLSL_DrawInteraction);
			}
			RB_SetDrawInteraction(stage, regs, &din.diffuseImage, din.diffuseMatrix, din.diffuseColor.ToFloatPtr());
			// RB_SetDrawInteraction writes the stage's own colour; the light's colour is
			// multiplied in here, which leaves the program a single factor.
			for (int j = 0; j < 4; j++) {
				din.diffuseColor[j] *= lightColor[j];
			}
			din.vertexColor = stage->vertexColor;
			break;
		case SL_SPECULAR:
			if (din.specularImage) {
				RB_SubmittInteraction(&din, RB_GLSL_DrawInteraction);
			}
			RB_SetDrawInteraction(stage, regs, &din.specularImage, din.specularMatrix,
				din.specularColor.ToFloatPtr());
			for (int j = 0; j < 4; j++) {
				din.specularColor[j] *= lightColor[j];
			}
			din.vertexColor = stage->vertexColor;
			break;
		default:
			break;
		}
	}
	// Submits inside the loop happen only when a later stage needs the slot, so the last group is
	// still pending at this point.
	RB_SubmittInteraction(&din, RB_GLSL_DrawInteraction);
}

static void DrawSurfaceInteractions(const drawSurf_t *surf, const viewLight_s *vLight) {
	const viewEntity_s *space = surf->space;
	drawInteraction_t din = {};
	din.surf = surf;
	din.lightFalloffImage = vLight->falloffImage;
	// Both origins are moved into the surface's model space because the vertices are drawn
	// untransformed from there.
	din.localLightOrigin = LocalPoint(space, vLight->globalLightOrigin, 0.0f);
	din.localViewOrigin = LocalPoint(space, backEnd.viewDef->renderView.viewOrigin, 1.0f);
	const kaMaterial *lightShader = vLight->lightShader;
	din.ambientLight = lightShader->ambientLight ? 1 : 0;
	// S, T, falloff, divisor: the order the program reads them in
	static const int order[4] = {0, 1, 3, 2};
	kaPlane localPlanes[4];
	for (int i = 0; i < 4; i++) {
		// lightProject[3] lands in slot 2 and lightProject[2] in slot 3. The planes are localised
		// once per surface and shared by the light's stages.
		R_GlobalPlaneToLocal(space->modelMatrix, vLight->lightProject[order[i]], localPlanes[i]);
	}
	const float *lightRegs = vLight->shaderRegisters;
	for (int i = 0; i < lightShader->stageCount; i++) {
		const shaderStage_t *lightStage = &lightShader->stages[i];
		// Each active light stage is a further pass over the surface, and the additive blend sums
		// them.
		if (RegisterSet(lightRegs, lightStage->conditionRegister)) {
			DrawLightStage(din, surf, lightStage, lightRegs, localPlanes);
		}
	}
}

static void RB_T_GLSL_DrawInteractions(const drawSurf_t *surf, const viewLight_s *vLight) {
	const srfTriangles_s *tri = surf->geo;
	// A surface without cached vertices cannot be drawn and is passed over without ending the
	// chain.
	if (!tri || !tri->ambientCache) {
		return;
	}
	// Set once per surface; the interactions that DrawSurfaceInteractions submits for it all draw
	// from these pointers.
	RB_GLSL_PointDrawVerts(vertexCache.Position(tri->ambientCache));
	if (!r_skipInteractions.GetBool()) {
		DrawSurfaceInteractions(surf, vLight);
	}
}

void RB_GLSL_CreateDrawInteractions(const drawSurf_t *surf, const viewLight_s *vLight, int depthFunc) {
	if (!surf) {
		return;
	}
	// Light is accumulated by adding, with depth writes masked off. The opaque chains pass
	// DEPTHFUNC_EQUAL to hit exactly the surfaces already in the depth buffer; the translucent
	// chain passes 0 and so takes the default comparison.
	GL_State(depthFunc | SRCBLEND_ONE | DSTBLEND_ONE | DEPTHMASK);
	if (r_usePhong.GetBool()) {
		GL_UseProgram(&interactionPhongShader);
		const float exponent = r_specularExponent.GetFloat();
		// Uniforms belong to the bound program, so the exponent can only be uploaded after
		// GL_UseProgram.
		GL_Uniform1fv(U_SPECULAR_EXPONENT, &exponent);
	} else {
		GL_UseProgram(&interactionShader);
	}
	// These three arrays are on only while interactions are drawn; the shadow, fog and blend
	// passes provide no pointers for them, which is why they are switched off again below.
	GL_EnableVertexAttribArray(ATTR_NORMAL);
	GL_EnableVertexAttribArray(ATTR_TANGENT);
	GL_EnableVertexAttribArray(ATTR_BITANGENT);
	RB_GLSL_RenderDrawSurfChainWithFunction(surf, RB_T_GLSL_DrawInteractions, vLight);
	GL_DisableVertexAttribArray(ATTR_NORMAL);
	GL_DisableVertexAttribArray(ATTR_TANGENT);
	GL_DisableVertexAttribArray(ATTR_BITANGENT);
}

void RB_GLSL_DrawInteractions() {
	for (const viewLight_s *vLight = backEnd.viewDef->viewLights; vLight; vLight = vLight->next) {
		const kaMaterial *lightShader = vLight->lightShader;
		// Fog and blend lights are left to RB_GLSL_FogAllLights, which picks them out by the same
		// two flags.
		if (lightShader->fogLight || lightShader->blendLight) {
			continue;
		}
		// Shadows without a surface to receive them would change nothing visible, so such a light
		// costs neither a clear nor a shadow pass.
		if (!vLight->localInteractions && !vLight->globalInteractions && !vLight->translucentInteractions) {
			continue;
		}
		// A clear obeys the scissor, so the rectangle has to be set first; only this light's part
		// of the stencil is then reset.
		if (vLight->globalShadows || vLight->localShadows) {
			// the light's rectangle goes back to the stencil clear value
			RB_GLSL_UpdateScissor(vLight->scissorRect);
			glrClear(GL_STENCIL_BUFFER_BIT);
		} else {
			// Without shadows there is no clear, and the stencil may still hold an earlier light's
			// counts, so the test must pass regardless of them.
			glrStencilFunc(GL_ALWAYS, STENCIL_SHADOW_REF, 255);
		}
		// The stencil is not cleared between the two shadow passes. Local interactions therefore
		// see only the global shadows, while global interactions are masked by the global and
		// local shadows together.
		RB_GLSL_StencilShadowPass(vLight->globalShadows, vLight);
		RB_GLSL_CreateDrawInteractions(vLight->localInteractions, vLight, DEPTHFUNC_EQUAL);
		RB_GLSL_StencilShadowPass(vLight->localShadows, vLight);
		RB_GLSL_CreateDrawInteractions(vLight->globalInteractions, vLight, DEPTHFUNC_EQUAL);
		if (!r_skipTranslucent.GetBool()) {
			// Translucent surfaces receive this light unshadowed.
			glrStencilFunc(GL_ALWAYS, STENCIL_SHADOW_REF, 255);
			RB_GLSL_CreateDrawInteractions(vLight->translucentInteractions, vLight, 0);
		}
	}
	// Whatever is drawn after the last light must not inherit its shadow mask.
	glrStencilFunc(GL_ALWAYS, STENCIL_SHADOW_REF, 255);
}

// ------------------------------------------------------------ stencil shadows

// Depth pass counts the volumes the view ray enters in front of the surface;
// depth fail counts those behind it, which stays right with the view inside.
static void LoadShadowStencilOps(int external) {
	// A mirrored view reverses the winding on screen, so the two sides trade places.
	const bool mirror = backEnd.viewDef->isMirror;
	const GLenum front = mirror ? GL_FRONT : GL_BACK;  // the engine's front side
	const GLenum back = mirror ? GL_BACK : GL_FRONT;
	// Counting starts at 128, the middle of the 8-bit range, so faces may arrive in any order: a
	// decrement that comes before its matching increment gives 127 and then 128 again instead of
	// sticking at zero.
	if (external) {
		glrStencilOpSeparate(front, GL_KEEP, GL_KEEP, GL_INCR);
		glrStencilOpSeparate(back, GL_KEEP, GL_KEEP, GL_DECR);
	} else {
		glrStencilOpSeparate(front, GL_KEEP, GL_DECR, GL_KEEP);
		glrStencilOpSeparate(back, GL_KEEP, GL_INCR, GL_KEEP);
	}
}

static void RB_T_GLSL_Shadow(const drawSurf_t *surf, const viewLight_s *vLight) {
	const srfTriangles_s *tri = surf->geo;
	if (!tri->shadowCache) {
		return;
	}
	// The light origin in local space depends only on the model matrix, so neighbouring surfaces
	// of the same space share one upload.
	if (surf->space != backEnd.currentSpace) {
		const kaVec4 origin = LocalPoint(surf->space, vLight->globalLightOrigin, 0.0f);
		GL_Uniform4fv(U_LIGHT_ORIGIN, origin.ToFloatPtr());
	}
	// Shadow vertices have four float components and their own stride, unlike the three-component
	// positions of kaDrawVert.
	glrVertexAttribPointer(ATTR_VERTEX, 4, GL_FLOAT, GL_FALSE, GLsizei(sizeof(shadowCache_s)),
		vertexCache.Position(tri->shadowCache));
	int numIndexes;
	int external;
	const int mode = r_useExternalShadows.GetInteger();
	// Mode 0 forces the complete volume with depth fail. Modes other than 0 and 2 choose per
	// surface, going for the fewest triangles the eye's position allows.
	if (mode == 0) {
		numIndexes = tri->numIndexes;
		external = 0;
	} else if (mode == 2) {
		numIndexes = tri->numShadowIndexesNoCaps;
		external = 0;
	} else if (!(surf->dsFlags & DSF_VIEW_INSIDE_SHADOW)) {
		// With the eye outside the volume, depth pass counts correctly from the side faces alone,
		// so the caps are dropped.
		numIndexes = tri->numShadowIndexesNoCaps;
		external = 1;
	} else if (!vLight->viewInsideLight && !(tri->shadowCapPlaneBits & 64)) {
		external = 1;
		// A bit set in both masks means the view sees one of this volume's cap planes, so only the
		// front caps are left out. Masks 4 and 6 share bit 4 and select that count; masks 1 and 6
		// share none and drop the caps altogether.
		numIndexes = (vLight->viewSeesShadowPlaneBits & tri->shadowCapPlaneBits) ? tri->numShadowIndexesNoFrontCaps
																				: tri->numShadowIndexesNoCaps;
	} else {
		// The eye may be inside the volume, so it is drawn closed, caps included, and counted by
		// depth fail.
		numIndexes = tri->numIndexes;
		external = 0;
	}
	// Stencil operations are reloaded only when the counting method changes from one surface to
	// the next.
	if (external != rbShadowExternal) {
		LoadShadowStencilOps(external);
		rbShadowExternal = external;
	}
	RB_DrawShadowElementsWithCounters(tri, numIndexes);
}

void RB_GLSL_StencilShadowPass(const drawSurf_t *drawSurfs, const viewLight_s *vLight) {
	// An early return leaves the stencil function as the caller had it, so the interactions that
	// follow keep the previous mask.
	if (!drawSurfs || !r_shadows.GetBool()) {
		return;
	}
	GL_UseProgram(&stencilShadowShader);
	// Volumes are drawn from positions alone. Both arrays are expected to be on at entry and are
	// turned on again at the end.
	GL_DisableVertexAttribArray(ATTR_COLOR);
	GL_DisableVertexAttribArray(ATTR_TEXCOORD);
	// With colour and depth masked, the volumes leave their mark in the stencil only.
	GL_State(DEPTHMASK | COLORMASK);
	const float factor = r_shadowPolygonFactor.GetFloat();
	const float offset = r_shadowPolygonOffset.GetFloat();
	const bool polygonOffset = factor != 0.0f || offset != 0.0f;
	if (polygonOffset) {
		// The offset is negated on its way to GL, while the factor keeps its sign.
		glrPolygonOffset(factor, -offset);
		glrEnable(GL_POLYGON_OFFSET_FILL);
	}
	// Each volume fragment has to be counted, so the stencil comparison must not reject any; only
	// the depth result decides the operation.
	glrStencilFunc(GL_ALWAYS, 1, 255);
	// Front and back faces count in opposite directions in the same draw, so neither side may be
	// culled.
	GL_Cull(CT_TWO_SIDED);
	// The stencil operations were replaced at the end of the previous pass; -1 matches neither
	// method and makes the first volume load them afresh.
	rbShadowExternal = -1;
	RB_GLSL_RenderDrawSurfChainWithFunction(drawSurfs, RB_T_GLSL_Shadow, vLight);
	GL_Cull(CT_FRONT_SIDED);
	if (polygonOffset) {
		glrDisable(GL_POLYGON_OFFSET_FILL);
	}
	// the interactions after this draw only where no volume covers
	glrStencilFunc(GL_GEQUAL, STENCIL_SHADOW_REF, 255);
	// Interactions must read the counts without changing them. A pixel at 128 passes because 128
	// >= 128; one inside a single volume holds 129 and is rejected.
	glrStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
	GL_EnableVertexAttribArray(ATTR_COLOR);
	GL_EnableVertexAttribArray(ATTR_TEXCOORD);
}

// ------------------------------------------------------------ fog lights

static void RB_T_GLSL_BasicFog(const drawSurf_t *surf, const viewLight_s *) {
	const srfTriangles_s *tri = surf->geo;
	if (!tri->ambientCache) {
		return;
	}
	if (surf->space != backEnd.currentSpace) {
		const float *m = surf->space->modelMatrix;
		kaPlane local[4];
		R_GlobalPlaneToLocal(m, fogPlanes[0], local[0]);
		// The first coordinate is centred on 0.5, the value it takes at the eye.
		local[0].d += 0.5f;
		local[1] = kaPlane(0.0f, 0.0f, 0.0f, 0.5f);
		R_GlobalPlaneToLocal(m, fogPlanes[2], local[2]);
		// The surface's fog plane term gets the same constant that RB_GLSL_FogPass adds to the
		// eye's term, so a point and an eye both on the plane give equal coordinates.
		local[2].d += 0.5078125f;
		// This plane has no normal, so the transform leaves its constant unchanged in any space.
		R_GlobalPlaneToLocal(m, fogPlanes[3], local[3]);
		LoadPlanes(U_FOG_MATRIX, local);
	}
	glrVertexAttribPointer(ATTR_VERTEX, 3, GL_FLOAT, GL_FALSE, GLsizei(sizeof(kaDrawVert)),
		vertexCache.Position(tri->ambientCache));
	RB_DrawElementsWithCounters(tri);
}

void RB_GLSL_FogPass(const drawSurf_t *drawSurfs, const drawSurf_t *drawSurfs2, const viewLight_s *vLight) {
	const srfTriangles_s *frustumTris = vLight->frustumTris;
	const kaMaterial *lightShader = vLight->lightShader;
	// the fog colour is the first stage's: a fog light without one is not drawn
	if (!frustumTris || !frustumTris->ambientCache || lightShader->stageCount < 1) {
		return;
	}
	const viewDef_s *view = backEnd.viewDef;
	GL_UseProgram(&fogShader);
	GL_DisableVertexAttribArray(ATTR_COLOR);
	GL_DisableVertexAttribArray(ATTR_TEXCOORD);
	const float *regs = vLight->shaderRegisters;
	const shaderStage_t &stage = lightShader->stages[0];
	float color[4];
	for (int i = 0; i < 4; i++) {
		color[i] = regs[stage.colorRegisters[i]];
	}
	GL_Uniform4fv(U_FOG_COLOR, color);
	GL_SelectTexture(0);
	globalImages->imgFog->Bind();
	GL_SelectTexture(1);
	globalImages->imgFogEnter->Bind();
	GL_SelectTexture(0);
	// the alpha names the distance at which the fog is opaque; 500 by default
	const float a = color[3] > 1.0f ? -0.5f / color[3] : -0.001f;
	const float *mv = view->worldSpace.modelViewMatrix;
	// Row three of the model-view matrix gives eye-space z, negative ahead of the eye. With the
	// default a of -0.001, a point 500 units away gives 0.5, and the 0.5 added later takes it to
	// 1. An alpha of 1000 makes a -0.0005, so 1 is reached at 1000 units.
	fogPlanes[0] = kaPlane(a * mv[2], a * mv[6], a * mv[10], a * mv[14]);
	fogPlanes[1] = kaPlane(0.0f, 0.0f, 0.0f, 0.5f);
	const kaPlane &fp = vLight->fogPlane;
	fogPlanes[2] = kaPlane(0.001f * fp.a, 0.001f * fp.b, 0.001f * fp.c, 0.001f * fp.d);
	const kaVec3 &eye = view->renderView.viewOrigin;
	// The eye's scaled distance from the fog plane is the same for the whole view, so it is stored
	// as a bare constant. An eye 100 units in front of the plane gives 0.1, and the plane below
	// becomes 0.6078125.
	const float viewTerm = fogPlanes[2].a * eye.x + fogPlanes[2].b * eye.y + fogPlanes[2].c * eye.z + fogPlanes[2].d;
	fogPlanes[3] = kaPlane(0.0f, 0.0f, 0.0f, 0.5078125f + viewTerm);

	// The equal test restricts the fog to pixels where the surface is the one visible, and
	// ordinary alpha blending fades it towards the fog colour.
	GL_State(DEPTHFUNC_EQUAL | DEPTHMASK | SRCBLEND_SRC_ALPHA | DSTBLEND_ONE_MINUS_SRC_ALPHA);
	RB_GLSL_RenderDrawSurfChainWithFunction(drawSurfs, RB_T_GLSL_BasicFog, vLight);
	RB_GLSL_RenderDrawSurfChainWithFunction(drawSurfs2, RB_T_GLSL_BasicFog, vLight);

	// the light volume's back faces fog the space behind the lit surfaces
	GL_State(DEPTHMASK | SRCBLEND_SRC_ALPHA | DSTBLEND_ONE_MINUS_SRC_ALPHA);
	GL_Cull(CT_BACK_SIDED);
	// The frustum geometry is already in world space, so the world's own space serves as its model
	// space. Zeroing the rest ends the chain after this one surface.
	drawSurf_t volume = {};
	volume.geo = frustumTris;
	volume.space = &view->worldSpace;
	volume.scissorRect = view->scissor;
	RB_GLSL_RenderDrawSurfChainWithFunction(&volume, RB_T_GLSL_BasicFog, vLight);
	// Later passes expect front-sided culling and both arrays enabled.
	GL_Cull(CT_FRONT_SIDED);
	GL_State(DEPTHFUNC_EQUAL | DEPTHMASK);
	GL_EnableVertexAttribArray(ATTR_COLOR);
	GL_EnableVertexAttribArray(ATTR_TEXCOORD);
}

// ------------------------------------------------------------ blend lights

static void RB_T_GLSL_BlendLight(const drawSurf_t *surf, const viewLight_s *vLight) {
	const srfTriangles_s *tri = surf->geo;
	if (!tri->ambientCache && !tri->shadowCache) {
		return;
	}
	if (surf->space != backEnd.currentSpace) {
		kaPlane local[4];
		// Unlike the interactions, the planes go up in their stored order, falloff last.
		for (int i = 0; i < 4; i++) {
			R_GlobalPlaneToLocal(surf->space->modelMatrix, vLight->lightProject[i], local[i]);
		}
		LoadPlanes(U_FOG_MATRIX, local);
	}
	// Full vertices are preferred; a surface that has only shadow vertices still supplies a
	// position in their first three floats, with the other stride.
	if (tri->ambientCache) {
		glrVertexAttribPointer(ATTR_VERTEX, 3, GL_FLOAT, GL_FALSE, GLsizei(sizeof(kaDrawVert)),
			vertexCache.Position(tri->ambientCache));
	} else {
		glrVertexAttribPointer(ATTR_VERTEX, 3, GL_FLOAT, GL_FALSE, GLsizei(sizeof(shadowCache_s)),
			vertexCache.Position(tri->shadowCache));
	}
	RB_DrawElementsWithCounters(tri);
}

void RB_GLSL_BlendLight(const drawSurf_t *drawSurfs, const drawSurf_t *drawSurfs2, const viewLight_s *vLight) {
	if (!drawSurfs || r_skipBlendLights.GetBool()) {
		return;
	}
	GL_UseProgram(&blendLightShader);
	// The falloff image sits on unit 1 for the whole light, while unit 0 is left selected for the
	// image that each stage binds.
	GL_SelectTexture(1);
	if (vLight->falloffImage) {
		vLight->falloffImage->Bind();
	}
	GL_SelectTexture(0);
	const kaMaterial *lightShader = vLight->lightShader;
	const float *regs = vLight->shaderRegisters;
	for (int i = 0; i < lightShader->stageCount; i++) {
		const shaderStage_t *stage = &lightShader->stages[i];
		if (!RegisterSet(regs, stage->conditionRegister)) {
			continue;
		}
		// The stage chooses its own blend; the equal depth test and the masked depth writes are
		// added whatever it asks for.
		GL_State(stage->drawState | DEPTHFUNC_EQUAL | DEPTHMASK);
		RB_BindVariableStageImage(&stage->texture, regs);
		float color[4];
		for (int j = 0; j < 4; j++) {
			color[j] = regs[stage->colorRegisters[j]];
		}
		// The gain applies only to stages that add to the destination, and only while HDR output
		// is active; alpha is left alone.
		if (tr.display->hdr_output_active && tr.display->hdr_emissive_gain != 1.0f &&
			(stage->drawState & GLS_DSTBLEND_BITS) == GLS_DSTBLEND_ONE) {
			color[0] *= tr.display->hdr_emissive_gain;
			color[1] *= tr.display->hdr_emissive_gain;
			color[2] *= tr.display->hdr_emissive_gain;
		}
		GL_Uniform4fv(U_FOG_COLOR, color);
		RB_GLSL_RenderDrawSurfChainWithFunction(drawSurfs, RB_T_GLSL_BlendLight, vLight);
		RB_GLSL_RenderDrawSurfChainWithFunction(drawSurfs2, RB_T_GLSL_BlendLight, vLight);
	}
}

void RB_GLSL_FogAllLights() {
	const viewDef_s *view = backEnd.viewDef;
	if (r_skipFogLights.GetBool() || view->isXraySubview) {
		return;
	}
	// The stencil still holds counts from the interactions, which must not cut holes into the fog.
	glrDisable(GL_STENCIL_TEST);
	GL_DisableVertexAttribArray(ATTR_TEXCOORD);
	GL_DisableVertexAttribArray(ATTR_COLOR);
	for (const viewLight_s *vLight = view->viewLights; vLight; vLight = vLight->next) {
		if (vLight->lightShader->fogLight) {
			RB_GLSL_FogPass(vLight->globalInteractions, vLight->localInteractions, vLight);
		} else if (vLight->lightShader->blendLight) {
			RB_GLSL_BlendLight(vLight->globalInteractions, vLight->localInteractions, vLight);
		}
	}
	GL_EnableVertexAttribArray(ATTR_TEXCOORD);
	GL_EnableVertexAttribArray(ATTR_COLOR);
	glrEnable(GL_STENCIL_TEST);
}
