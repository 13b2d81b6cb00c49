// The element draw calls and their counters, the plain surface walkers with
// depth hacks and scissors, stage texture matrices and image binding, stage
// reading for interactions and the interaction's submission test, and the
// per-view light scale.
#include "renderer/backend/DrawCalls.h"

#include <GLES2/gl2.h>

#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Cinematic.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "renderer/gl/gl_recorder.h"

// ------------------------------------------------------------ draw calls

static void CountElements(const srfTriangles_s *tri) {
	backEnd.c.drawElements++;
	backEnd.c.drawIndexes += tri->numIndexes;
	backEnd.c.drawVertexes += tri->numVerts;
	// A derived surface may point at its ambient surface's arrays instead of holding its own.
	// Pointer equality decides, not content, so the drawRef counters tell how much of the drawn
	// data was shared.
	if (tri->ambientSurface) {
		if (tri->indexes == tri->ambientSurface->indexes) {
			backEnd.c.drawRefIndexes += tri->numIndexes;
		}
		if (tri->verts == tri->ambientSurface->verts) {
			backEnd.c.drawRefVertexes += tri->numVerts;
		}
	}
}

// Draws count indexes of the triangles' index block (bound by positioning it).
static void DrawIndexBlock(const srfTriangles_s *tri, int count) {
	// Position binds the index buffer, so it has to run before the draw; what it returns is passed
	// to GL as the offset into that buffer.
	void *offset = vertexCache.Position(tri->indexCache);
	// The index width follows the block, not the triangles: a block marked GL_UNSIGNED_SHORT is
	// read as 16-bit indexes, any other as 32-bit. If the mark did not match the stored data, GL
	// would fetch the wrong vertexes.
	const GLenum type = tri->indexCache->indexType == GL_UNSIGNED_SHORT ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
	glrDrawElements(GL_TRIANGLES, count, type, offset);
	backEnd.c.vboIndexes += count;
}

void RB_DrawElementsWithCounters(const srfTriangles_s *tri) {
	CountElements(tri);
	if (tri->indexCache) {
		DrawIndexBlock(tri, tri->numIndexes);
		return;
	}
	// While an index buffer is bound, GL takes the last argument of the draw as an offset into it.
	// The binding must go before a client-memory pointer is passed.
	vertexCache.UnbindIndex();
	glrDrawElements(GL_TRIANGLES, tri->numIndexes, GL_UNSIGNED_INT, tri->indexes);
}

void RB_DrawShadowElementsWithCounters(const srfTriangles_s *tri, int numIndexes) {
	backEnd.c.shadowElements++;
	// Only the drawn part of the index block is counted here, while the vertex counter below takes
	// the whole surface.
	backEnd.c.shadowDrawIndexes += numIndexes;
	backEnd.c.shadowDrawVertexes += tri->numVerts;
	if (tri->indexCache) {
		DrawIndexBlock(tri, numIndexes);
		return;
	}
	static bool warned = false;
	if (!warned) {
		warned = true;
		common->Warning("Attempting to draw without index caching. This is a bug.\n");
	}
}

void RB_DrawElementsImmediate(const srfTriangles_s *tri) {
	CountElements(tri);
}

void RB_RenderTriangleSurface(const srfTriangles_s *tri) {
	if (!tri->ambientCache) {
		RB_DrawElementsImmediate(tri);
		return;
	}
	vertexCache.Position(tri->ambientCache);
	RB_DrawElementsWithCounters(tri);
}

void RB_T_RenderTriangleSurface(const drawSurf_t *surf) {
	RB_RenderTriangleSurface(surf->geo);
}

// ------------------------------------------------------------ depth hacks and walkers

void RB_EnterWeaponDepthHack() {
	// Squeezes depth into the near half of the range: a depth of 0.9 is stored as 0.45, which puts
	// the weapon nearer than anything stored beyond 0.5.
	glrDepthRangef(0.0f, 0.5f);
}

void RB_EnterModelDepthHack(float depth) {
	(void)depth;
	glrDepthRangef(0.0f, 1.0f);
}

void RB_LeaveDepthHack() {
	glrDepthRangef(0.0f, 1.0f);
}

// One surface of a walk: its depth hack and scissor around func; the space
// becomes current after it.
static void RB_RenderSurfWithFunction(const drawSurf_t *surf, drawSurfFunc_t func) {
	const viewEntity_s *space = surf->space;
	if (space->weaponDepthHack) {
		RB_EnterWeaponDepthHack();
	}
	if (space->modelDepthHack != 0.0f) {
		RB_EnterModelDepthHack(space->modelDepthHack);
	}
	// The scissor is sent to GL only when it differs from the last one recorded. Code that sets
	// the GL scissor by another way must keep backEnd.currentScissor in step, or a needed change
	// is skipped here.
	if (r_useScissor.GetBool() && !backEnd.currentScissor.Equals(surf->scissorRect)) {
		backEnd.currentScissor = surf->scissorRect;
		const kaScreenRect &viewport = backEnd.viewDef->viewport;
		const kaScreenRect &s = backEnd.currentScissor;
		// The surface's rectangle is relative to the viewport and includes both its ends, hence
		// the + 1: x1 = 10 and x2 = 19 give a width of 10.
		glrScissor(viewport.x1 + s.x1, viewport.y1 + s.y1, s.x2 - s.x1 + 1, s.y2 - s.y1 + 1);
	}
	func(surf);
	// The full range returns after each hacked surface, so the next surface of the walk does not
	// inherit it.
	if (space->weaponDepthHack || space->modelDepthHack != 0.0f) {
		RB_LeaveDepthHack();
	}
	// Set only after func has run, so that func can compare surf->space with backEnd.currentSpace
	// and reload per-space state only on a change.
	backEnd.currentSpace = space;
}

void RB_RenderDrawSurfListWithFunction(drawSurf_t **drawSurfs, int numDrawSurfs, drawSurfFunc_t func) {
	// No space is current at the start, so the first surface counts as a change of space whatever
	// was drawn before.
	backEnd.currentSpace = nullptr;
	for (int i = 0; i < numDrawSurfs; i++) {
		RB_RenderSurfWithFunction(drawSurfs[i], func);
	}
}

void RB_RenderDrawSurfChainWithFunction(const drawSurf_t *drawSurfs, drawSurfFunc_t func) {
	backEnd.currentSpace = nullptr;
	for (const drawSurf_t *surf = drawSurfs; surf; surf = surf->nextOnLight) {
		RB_RenderSurfWithFunction(surf, func);
	}
}

// ------------------------------------------------------------ stage textures

// Scroll values grow without bound; beyond +-40 only their fraction is kept,
// so that they keep their precision.
static float TextureTranslation(float t) {
	if (t < -40.0f || t > 40.0f) {
		// The cast truncates toward zero, so the sign stays: 41.25 becomes 0.25 and -41.25 becomes
		// -0.25, while 39.5 is left alone. Dropping whole units does not move a repeating texture.
		t -= float(int(t));
	}
	return t;
}

void RB_GetShaderTextureMatrix(const float *shaderRegisters, const textureStage_t *texture, float matrix[16]) {
	// texture->matrix holds register indexes, not values; the values come from this frame's
	// evaluated registers. Row 0 lands in elements 0, 4 and 12, so s' = m[0] * s + m[4] * t +
	// m[12].
	matrix[0] = shaderRegisters[texture->matrix[0][0]];
	matrix[4] = shaderRegisters[texture->matrix[0][1]];
	matrix[8] = 0.0f;
	matrix[12] = TextureTranslation(shaderRegisters[texture->matrix[0][2]]);

	matrix[1] = shaderRegisters[texture->matrix[1][0]];
	matrix[5] = shaderRegisters[texture->matrix[1][1]];
	matrix[9] = 0.0f;
	matrix[13] = TextureTranslation(shaderRegisters[texture->matrix[1][2]]);

	matrix[2] = matrix[6] = matrix[14] = 0.0f;
	matrix[10] = 1.0f;
	matrix[3] = matrix[7] = matrix[11] = 0.0f;
	matrix[15] = 1.0f;
}

void RB_LoadShaderTextureMatrix(const float *shaderRegisters, const textureStage_t *texture) {
	(void)shaderRegisters;
	(void)texture;
}

void RB_BindVariableStageImage(const textureStage_t *texture, const float *shaderRegisters) {
	(void)shaderRegisters;
	if (texture->cinematic) {
		if (r_skipDynamicTextures.GetBool()) {
			globalImages->imgDefault->Bind();
			return;
		}
		const viewDef_s *view = backEnd.viewDef;
		// Cinematics run on milliseconds: a floatTime of 2.5 with shaderParms[11] at 0.5 asks for
		// the frame at 3000. The parameter thus shifts the playback of the whole view.
		const int time = int(1000.0f * (view->floatTime + view->renderView.shaderParms[11]));
		const videoFrame_t frame = texture->cinematic->ImageForTime(time);
		if (frame.image) {
			globalImages->imgCinematic->UploadScratch(frame.image, frame.imageWidth, frame.imageHeight);
		} else {
			globalImages->imgBlack->Bind();
		}
		return;
	}
	// A stage with neither cinematic nor image binds nothing, and the texture bound before stays
	// in place.
	if (texture->image) {
		texture->image->Bind();
	}
}

// The vertex block a generated-coordinate stage reads: the sky kinds their
// per-surface coordinates, the others the surface's own vertexes.
static void PositionTexGenSource(const textureStage_t *texture, const drawSurf_t *surf) {
	if (texture->texGen == TG_EXPLICIT) {
		return;
	}
	const bool sky = texture->texGen == TG_SKYBOX_CUBE || texture->texGen == TG_WOBBLESKY_CUBE;
	// A sky surface without coordinates of its own falls back to its ambient vertexes.
	vertCache_s *block = sky && surf->dynamicTexCoords ? surf->dynamicTexCoords : surf->geo->ambientCache;
	if (block) {
		vertexCache.Position(block);
	}
}

void RB_BindStageTexture(const float *shaderRegisters, const textureStage_t *texture, const drawSurf_t *surf) {
	RB_BindVariableStageImage(texture, shaderRegisters);
	PositionTexGenSource(texture, surf);
}

void RB_FinishStageTexture(const float *shaderRegisters, const textureStage_t *texture, const drawSurf_t *surf) {
	(void)shaderRegisters;
	// A sky stage may have left its coordinate block bound; this returns to the surface's own
	// vertexes for whatever reads them next.
	if (texture->texGen != TG_EXPLICIT && surf->geo->ambientCache) {
		vertexCache.Position(surf->geo->ambientCache);
	}
}

// ------------------------------------------------------------ interactions

void R_SetDrawInteraction(const shaderStage_t *surfaceStage, const float *surfaceRegs, kaImage **image,
	kaVec4 matrix[2], float color[4]) {
	*image = surfaceStage->texture.image;
	if (surfaceStage->texture.hasMatrix) {
		const int (&m)[2][3] = surfaceStage->texture.matrix;
		// Each row is laid out for a dot product with (s, t, 0, 1), so the translation sits in the
		// fourth component and the third stays 0.
		matrix[0].Set(surfaceRegs[m[0][0]], surfaceRegs[m[0][1]], 0.0f, TextureTranslation(surfaceRegs[m[0][2]]));
		matrix[1].Set(surfaceRegs[m[1][0]], surfaceRegs[m[1][1]], 0.0f, TextureTranslation(surfaceRegs[m[1][2]]));
	} else {
		matrix[0].Set(1.0f, 0.0f, 0.0f, 0.0f);
		matrix[1].Set(0.0f, 1.0f, 0.0f, 0.0f);
	}
	if (color) {
		for (int i = 0; i < 4; i++) {
			const float c = surfaceRegs[surfaceStage->colorRegisters[i]];
			color[i] = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
		}
	}
}

void RB_SetDrawInteraction(const shaderStage_t *surfaceStage, const float *surfaceRegs, kaImage **image,
	kaVec4 matrix[2], float color[4]) {
	R_SetDrawInteraction(surfaceStage, surfaceRegs, image, matrix, color);
}

static bool AddsLight(const kaVec4 &color, const kaImage *image) {
	// One positive channel is enough, and alpha does not count. The black image is recognised by
	// its pointer, which is why missing and disabled images are replaced by imgBlack before this
	// test.
	return (color[0] > 0.0f || color[1] > 0.0f || color[2] > 0.0f) && image != globalImages->imgBlack;
}

void RB_SubmittInteraction(drawInteraction_t *din, drawInteractionFunc_t drawInteraction) {
	// Without a bump image no interaction has been gathered yet, so there is nothing to submit.
	if (!din->bumpImage) {
		return;
	}
	if (!din->diffuseImage || r_skipDiffuse.GetBool()) {
		din->diffuseImage = globalImages->imgBlack;
	}
	// An ambient light gets no specular part. The replacements are written into the caller's
	// record and remain there after the call.
	if (!din->specularImage || r_skipSpecular.GetBool() || din->ambientLight) {
		din->specularImage = globalImages->imgBlack;
	}
	if (r_skipBump.GetBool()) {
		din->bumpImage = globalImages->imgFlat;
	}
	if (AddsLight(din->diffuseColor, din->diffuseImage) || AddsLight(din->specularColor, din->specularImage)) {
		drawInteraction(din);
	}
}

// ------------------------------------------------------------ light scale

void RB_DetermineLightScale() {
	const float lightScale = r_lightScale.GetFloat();
	// Starting at 1 keeps the maximum from falling below 1 in a view with dim lights or none.
	float max = 1.0f;
	for (const viewLight_s *vLight = backEnd.viewDef->viewLights; vLight; vLight = vLight->next) {
		// A light without any interaction chain draws nothing in this view, so its colour must not
		// lower the scale for the others.
		if (!vLight->localInteractions && !vLight->globalInteractions && !vLight->translucentInteractions) {
			continue;
		}
		const kaMaterial *shader = vLight->lightShader;
		const float *regs = vLight->shaderRegisters;
		for (int i = 0; i < shader->stageCount; i++) {
			const shaderStage_t &stage = shader->stages[i];
			for (int j = 0; j < 3; j++) {
				const float v = lightScale * regs[stage.colorRegisters[j]];
				if (v > max) {
					max = v;
				}
			}
		}
	}
	backEnd.c.maxLightValue = max;
	if (max <= tr.maxLightScale) {
		backEnd.lightScale = lightScale;
		backEnd.overBright = 1.0f;
	} else {
		// Splits the scale so that no light colour exceeds tr.maxLightScale, while lightScale *
		// overBright still equals r_lightScale. With r_lightScale 2, a brightest register of 2 and
		// a limit of 1, max is 4: lightScale becomes 0.5 and overBright 4, and the brightest
		// colour is drawn at 2 * 0.5 = 1.
		backEnd.lightScale = lightScale * tr.maxLightScale / max;
		backEnd.overBright = max / tr.maxLightScale;
	}
}
