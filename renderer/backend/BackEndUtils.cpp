/*
 * Answers the questions the drawing passes ask about the current view, its surfaces and their
 * blend modes, so that they can copy less, skip work or choose shader constants. Most answers come
 * from scanning the view's draw surfaces and lights for materials that sample a named image or
 * read the frame buffer. The depth part also carries state: RB_DepthCaptureInPlace decides for a
 * view and fills the rbDepth globals, after which RB_DepthInPlace reports them and
 * RB_BindDepthInPlace and RB_UnbindDepthInPlace use them around the draws. RB_MarkAlphaUnread
 * instead walks the whole command list before any command runs, and leaves its result as a flag on
 * the surfaces that RB_StageDropWeights reads later.
 */
#include "renderer/backend/BackEndUtils.h"

#include <algorithm>
#include <cmath>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/display/display.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "renderer/material/MaterialServices.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

int r_programCount;
int r_programMisses;
int r_programWarm;
rbGammaMemo_t rbGammaMemo;
// Zero means no depth texture is sampled in place; the inverse sizes are then zero too.
GLuint rbDepthInPlace;
float rbDepthInPlaceInvWidth, rbDepthInPlaceInvHeight;
bool rbDepthBarrierDone;

// Not in the ES 2 headers: the desktop depth-bounds test.
static const GLenum DEPTH_BOUNDS_TEST = 0x8890;

namespace {

bool IsImage(const kaImage *image, const char *name) {
	return image && !image->name.Cmp(name);
}

// Whether one stage samples the named image, as its own image or as one of
// its program's images.
bool StageReads(const shaderStage_t &stage, const char *name) {
	if (IsImage(stage.texture.image, name)) {
		return true;
	}
	if (stage.newStage) {
		for (int i = 0; i < stage.newStage->fragmentMapCount; i++) {
			if (IsImage(stage.newStage->fragmentMaps[i], name)) {
				return true;
			}
		}
	}
	return false;
}

// A null material reads nothing, so callers can pass a light's shader unchecked.
bool MaterialReads(const kaMaterial *material, const char *name) {
	if (!material) {
		return false;
	}
	for (int i = 0; i < material->stageCount; i++) {
		if (StageReads(material->stages[i], name)) {
			return true;
		}
	}
	return false;
}

// The encoding scale raised to r_gamma, computed once per scale and gamma.
float EncodingPower(float scale, float gamma) {
	// Exact float comparison is enough here, because the key is stored unchanged from the
	// arguments; the valid flag forces the first computation.
	if (!rbGammaMemo.valid || rbGammaMemo.scale != scale || rbGammaMemo.gamma != gamma) {
		rbGammaMemo.valid = true;
		rbGammaMemo.scale = scale;
		rbGammaMemo.gamma = gamma;
		rbGammaMemo.power = powf(scale, gamma);
	}
	return rbGammaMemo.power;
}

bool FloatSceneUnbounded() {
	return (tr.display->hdr_fp16_scene || tr.display->hdr_fp32_scene) && tr.display->hdr_unbounded_blend;
}

}  // namespace

// ------------------------------------------------------------ colour epilogue

float RB_HDRGammaBrightness(bool filter) {
	// A filter blend multiplies what is already in the buffer, which carries the encoding scale,
	// so applying the scale again would darken it twice. Otherwise the scale goes in raised to
	// r_gamma, so that the 1 / r_gamma exponent turns it back into the plain scale: scale 0.5 with
	// gamma 2 gives a factor of 0.25, whose square root is 0.5.
	float brightness = r_brightness.GetFloat();
	if (!filter && tr.display->hdr_scene_encode_scale != 1.0f) {
		brightness *= EncodingPower(tr.display->hdr_scene_encode_scale, r_gamma.GetFloat());
	}
	return brightness;
}

static int EpilogueClampMode() {
	// An unbounded float scene takes precedence over the luma clamp when both are set.
	return FloatSceneUnbounded() ? 2 : tr.display->hdr_luma_clamp ? 1 : 0;
}

int RB_GLSLEpilogueVariant() {
	// Variants run from 0 to 5: the clamp mode, plus 3 when a gamma exponent is needed. Clamp mode
	// 2 gives 2 at gamma 1 and 5 at gamma 2. Brightness does not affect the choice; it travels
	// only in the parameters.
	const bool gamma = r_gammaInShader.GetBool() && 1.0f / r_gamma.GetFloat() != 1.0f;
	return EpilogueClampMode() + (gamma ? 3 : 0);
}

void RB_GLSLEpilogueParms(bool filter, float parms[4]) {
	// The clamp mode is passed even with shader gamma off, when the other three values become the
	// neutral 1. RB_GLSLEpilogueVariant derives its mode from the same function, so the two agree.
	const float clampMode = float(EpilogueClampMode());
	if (!r_gammaInShader.GetBool()) {
		parms[0] = 1.0f;
		parms[1] = clampMode;
		parms[2] = 1.0f;
		parms[3] = 1.0f;
		return;
	}
	const float brightness = RB_HDRGammaBrightness(filter);
	parms[0] = brightness;
	parms[1] = clampMode;
	parms[2] = brightness;
	parms[3] = 1.0f / r_gamma.GetFloat();
}

float RB_HDRSpecularBoost() {
	if (tr.display->hdr_output_active && (tr.display->hdr_scene_encode_scale != 1.0f || FloatSceneUnbounded())) {
		return tr.display->hdr_specular_gain;
	}
	return 1.0f;
}

bool RB_FilterBlend(int stateBits) {
	const int src = stateBits & GLS_SRCBLEND_BITS;
	const int dst = stateBits & GLS_DSTBLEND_BITS;
	// These four factors scale one side of the blend by the other side's colour, so the result is
	// a product with the frame's contents and not a sum of two scaled colours.
	return src == GLS_SRCBLEND_DST_COLOR || src == GLS_SRCBLEND_ONE_MINUS_DST_COLOR || dst == GLS_DSTBLEND_SRC_COLOR ||
		dst == GLS_DSTBLEND_ONE_MINUS_SRC_COLOR;
}

// ------------------------------------------------------------ the copy of the frame for post-process stages

namespace {

// Whether anything of the view outside the post-process surfaces reads the
// copy: then it must hold the whole viewport.
bool OthersReadCurrentRender(const viewDef_s *view) {
	for (int i = 0; i < view->numDrawSurfs; i++) {
		const kaMaterial *material = view->drawSurfs[i]->material;
		// Post-process surfaces are left out because the caller measures those separately through
		// the list it is given. Lights have no such list, so one reading light is enough to
		// require the whole copy.
		if (material && material->sort < SORT_POST_PROCESS && MaterialReads(material, "_currentRender")) {
			return true;
		}
	}
	for (const viewLight_s *light = view->viewLights; light; light = light->next) {
		if (MaterialReads(light->lightShader, "_currentRender")) {
			return true;
		}
	}
	return false;
}

float Register(const drawSurf_t *surf, int index) {
	// A missing register array or a negative index counts as 0, which for the haze means no
	// displacement.
	return surf->shaderRegisters && index >= 0 ? surf->shaderRegisters[index] : 0.0f;
}

// The pads around one surface's scissor that its reading stages need; false
// when a stage may read anywhere.
bool SurfacePads(const drawSurf_t *surf, int width, int height, bool &reads, int &padX, int &padY) {
	reads = false;
	padX = padY = 0;
	const kaMaterial *material = surf->material;
	if (!material) {
		return true;
	}
	// The pads are the largest over the reading stages, since one copy has to serve them all.
	// Stages that do not sample the copy add nothing, and a surface with no reading stage returns
	// true with reads false.
	for (int i = 0; i < material->stageCount; i++) {
		const shaderStage_t &stage = material->stages[i];
		if (!StageReads(stage, "_currentRender")) {
			continue;
		}
		reads = true;
		const newShaderStage_t *program = stage.newStage;
		float marginX = 0.0f, marginY = 0.0f;
		switch (program ? program->stageProgram : 0) {
		case 1:
		case 2:
		case 3:
			// the haze displaces its lookups by up to 2% of the screen per unit
			if (program->vertexParmCount < 2) {
				return false;
			}
			marginX = fabsf(Register(surf, program->vertexParms[1][0])) * 0.02f * float(width);
			marginY = fabsf(Register(surf, program->vertexParms[1][1])) * 0.02f * float(height);
			break;
		case 4:
			break;
		default:
			// A stage with no program, or with any other program number, has no known bound on
			// where it samples.
			return false;
		}
		// A margin wider than the viewport gains nothing from a partial copy, and refusing it here
		// also bounds the values converted to int below.
		if (marginX > float(width) || marginY > float(height)) {
			return false;
		}
		// The 3 covers the fraction dropped by the conversion and leaves at least two pixels
		// around the lookup. A register of 1.5 at width 1920 gives 57.6, so the pad is 57 + 3 =
		// 60.
		padX = std::max(padX, int(marginX) + 3);
		padY = std::max(padY, int(marginY) + 3);
	}
	return true;
}

}  // namespace

bool RB_CurrentRenderCopyRect(drawSurf_t *const *surfs, int numSurfs, int rect[4]) {
	const viewDef_s *view = backEnd.viewDef;
	// False tells the caller that no smaller rectangle can be vouched for. The bounds rest on the
	// surfaces' scissors, so scissoring must be on, and the viewport must start at the origin for
	// its size to serve as the clamping limits below.
	if (!view || view->viewport.x1 != 0 || view->viewport.y1 != 0 || view->viewport.IsEmpty() ||
		!r_useScissor.GetBool() || view->projectionMatrix[8] != 0.0f || view->projectionMatrix[12] != 0.0f) {
		return false;
	}
	if (OthersReadCurrentRender(view)) {
		return false;
	}
	const int width = view->viewport.x2 - view->viewport.x1 + 1;
	const int height = view->viewport.y2 - view->viewport.y1 + 1;
	// The bounds start inverted so that the first reading surface sets them; if they are still
	// inverted after the loop, nothing reads the copy.
	int loX = width, loY = height, hiX = -1, hiY = -1;
	for (int i = 0; i < numSurfs; i++) {
		const drawSurf_t *surf = surfs[i];
		bool reads;
		int padX, padY;
		if (!SurfacePads(surf, width, height, reads, padX, padY)) {
			return false;
		}
		if (!reads) {
			continue;
		}
		const kaScreenRect &scissor = surf->scissorRect;
		if (scissor.IsEmpty()) {
			return false;
		}
		loX = std::min(loX, scissor.x1 - padX);
		hiX = std::max(hiX, scissor.x2 + padX);
		loY = std::min(loY, scissor.y1 - padY);
		hiY = std::max(hiY, scissor.y2 + padY);
	}
	if (hiX < loX || hiY < loY) {
		// An all-zero rectangle with a true result means no copy is needed, unlike false, which
		// gives no usable rectangle.
		rect[0] = rect[1] = rect[2] = rect[3] = 0;
		return true;
	}
	const int x = std::max(loX, 0);
	const int y = std::max(loY, 0);
	// The rectangle is x, y, width, height, clipped to the viewport with inclusive edges. A
	// scissor from 10 to 50 with a pad of 60 spans -50 to 110, which becomes x 0 and width 111.
	rect[0] = x;
	rect[1] = y;
	rect[2] = std::min(hiX, width - 1) - x + 1;
	rect[3] = std::min(hiY, height - 1) - y + 1;
	return true;
}

// ------------------------------------------------------------ light planes and program counts

void RB_BakeTextureMatrixIntoTexgen(kaPlane *planes, int numPlanes, const float *m) {
	// Copies are needed because the loop overwrites planes 0 and 1 while both new planes still
	// depend on the old ones. The divisor is the fourth plane of four, otherwise the third. The
	// translation terms m[12] and m[13] multiply that divisor, so after the projective divide they
	// come out as plain offsets.
	const kaPlane s = planes[0];
	const kaPlane t = planes[1];
	const kaPlane d = planes[numPlanes == 4 ? 3 : 2];
	for (int i = 0; i < 4; i++) {
		planes[0][i] = m[0] * s[i] + m[4] * t[i] + m[12] * d[i];
		planes[1][i] = m[1] * s[i] + m[5] * t[i] + m[13] * d[i];
	}
}

void R_ProgramBuilt(bool warm) {
	r_programCount++;
	// A build counts as a miss only if neither the caller nor the global warm-up counter marks it
	// as warm-up.
	if (!warm && r_programWarm <= 0) {
		r_programMisses++;
	}
}

// ------------------------------------------------------------ surfaces whose alpha nothing reads

namespace {

bool ViewReadsAlpha(const viewDef_s *view, int &lastReadingSurf, bool &lightReads) {
	// Both outputs are set even when the result is false; RB_MarkAlphaUnread ignores the result in
	// its second pass and relies on -1 meaning that no surface reads.
	lastReadingSurf = -1;
	lightReads = false;
	for (int i = 0; i < view->numDrawSurfs; i++) {
		const kaMaterial *material = view->drawSurfs[i]->material;
		if (material && material->readsFramebuffer) {
			lastReadingSurf = i;
		}
	}
	for (const viewLight_s *light = view->viewLights; light; light = light->next) {
		if (light->lightShader && light->lightShader->blendLight && light->lightShader->readsFramebuffer) {
			lightReads = true;
		}
	}
	return lastReadingSurf >= 0 || lightReads;
}

}  // namespace

void RB_MarkAlphaUnread(const emptyCommand_t *cmds) {
	// Without a colour clear, alpha written in one frame could still be in the buffer for the
	// next, so nothing may be marked.
	if (!tr.display->hdr_output_active || !cmds || !RB_FrameClearsColor()) {
		return;
	}
	// the last command whose drawing reads the frame's alpha
	const emptyCommand_t *lastReader = nullptr;
	for (const emptyCommand_t *cmd = cmds; cmd; cmd = cmd->next) {
		if (cmd->commandId == RC_COPY_RENDER || cmd->commandId == RC_CAPTURE_RENDER) {
			lastReader = cmd;
		} else if (cmd->commandId == RC_DRAW_VIEW) {
			const viewDef_s *view = static_cast<const drawViewCommand_t *>(cmd)->viewDef;
			int lastSurf;
			bool lightReads;
			if (view && ViewReadsAlpha(view, lastSurf, lightReads)) {
				lastReader = cmd;
			}
		}
	}
	// With no reader at all, marking starts at the first command. Otherwise every view before the
	// last reader is left alone, since its alpha may still be read.
	bool reached = lastReader == nullptr;
	for (const emptyCommand_t *cmd = cmds; cmd; cmd = cmd->next) {
		reached = reached || cmd == lastReader;
		if (!reached || cmd->commandId != RC_DRAW_VIEW) {
			continue;
		}
		const viewDef_s *view = static_cast<const drawViewCommand_t *>(cmd)->viewDef;
		if (!view) {
			continue;
		}
		int lastSurf;
		bool lightReads;
		ViewReadsAlpha(view, lastSurf, lightReads);
		// A surface index does not say when a blend light draws relative to the surfaces, so a
		// view with a reading light gets no marks.
		if (lightReads) {
			continue;
		}
		// Only surfaces after the view's last reader qualify: with 10 surfaces and the last reader
		// at index 6, surfaces 7 to 9 are marked.
		for (int i = lastSurf + 1; i < view->numDrawSurfs; i++) {
			view->drawSurfs[i]->dsFlags |= DSF_ALPHA_UNREAD;
		}
	}
}

// ------------------------------------------------------------ depth capture and soft particles

bool RB_MaterialReadsCurrentDepth(const kaMaterial *material) {
	return MaterialReads(material, "_currentDepth");
}

int RB_ViewDepthReaders() {
	// The result is 0 for no reader, 1 when soft particles are the only readers, and 2 when
	// something else needs the depth. The scan stops at 2 because nothing can raise it further,
	// while 1 has to wait for the remaining surfaces and lights.
	if (r_showDepth.GetBool()) {
		return 2;
	}
	const viewDef_s *view = backEnd.viewDef;
	if (!view) {
		return 0;
	}
	int found = 0;
	for (int i = 0; i < view->numDrawSurfs; i++) {
		const drawSurf_t *surf = view->drawSurfs[i];
		if ((surf->dsFlags & DSF_SOFT_PARTICLE) && surf->softParticleRadius > 0.0f) {
			// A soft particle in the post-process sort counts as a general reader, which rules out
			// the in-place path.
			if (surf->material && surf->material->sort == SORT_POST_PROCESS) {
				return 2;
			}
			found = 1;
		}
		if (RB_MaterialReadsCurrentDepth(surf->material)) {
			return 2;
		}
	}
	for (const viewLight_s *light = view->viewLights; light; light = light->next) {
		if (RB_MaterialReadsCurrentDepth(light->lightShader)) {
			return 2;
		}
	}
	return found;
}

bool RB_ViewReadsCurrentDepth() {
	return RB_ViewDepthReaders() != 0;
}

static bool DepthCaptureEnabled() {
	const int capture = r_enableDepthCapture.GetInteger();
	// A setting of -1 follows r_useSoftParticles, 1 forces capture on, and other values turn it
	// off.
	return capture == 1 || (capture == -1 && r_useSoftParticles.GetBool());
}

bool RB_DepthCaptureWanted() {
	const viewDef_s *view = backEnd.viewDef;
	return DepthCaptureEnabled() && view && view->renderView.viewId >= 0 && RB_ViewDepthReaders() != 0;
}

bool RB_DepthSoftOnly() {
	const viewDef_s *view = backEnd.viewDef;
	return view && view->viewport.x1 == 0 && view->viewport.y1 == 0 && DepthCaptureEnabled() &&
		view->renderView.viewId >= 0 && RB_ViewDepthReaders() == 1;
}

bool RB_DepthCaptureInPlace() {
	// The state is cleared before any test, so an early false also drops the previous view's
	// texture, and a new view issues its own barrier.
	rbDepthInPlace = 0;
	rbDepthInPlaceInvWidth = rbDepthInPlaceInvHeight = 0.0f;
	rbDepthBarrierDone = false;
	if (!glCaps.has_texture_barrier || !RB_DepthSoftOnly()) {
		return false;
	}
	int width = 0, height = 0;
	const int texture = R_DisplayViewDepthTexture(&width, &height);
	if (!texture || width <= 0 || height <= 0) {
		return false;
	}
	rbDepthInPlace = GLuint(texture);
	rbDepthInPlaceInvWidth = 1.0f / float(width);
	rbDepthInPlaceInvHeight = 1.0f / float(height);
	return true;
}

bool RB_DepthInPlace(float invSize[2]) {
	invSize[0] = rbDepthInPlaceInvWidth;
	invSize[1] = rbDepthInPlaceInvHeight;
	return rbDepthInPlace != 0;
}

void RB_BindDepthInPlace() {
	// sampling the depth being tested needs a barrier after the depth writes
	if (!rbDepthBarrierDone && glCaps.glTextureBarrier) {
		glrTextureBarrier();
	}
	// One barrier serves all later binds until RB_DepthCaptureInPlace resets the flag.
	rbDepthBarrierDone = true;
	if (globalImages) {
		globalImages->BindNull();
	}
	glrBindTexture(GL_TEXTURE_2D, rbDepthInPlace);
	// The raw bind bypasses the image code, so the cache has to be told by hand; a stale entry
	// could make a later bind of the old image look redundant.
	tmu_t &unit = backEnd.tmu[backEnd.currentTmu];
	unit.current2DMap = int(rbDepthInPlace);
	unit.textureType = TT_2D;
}

void RB_UnbindDepthInPlace() {
	glrBindTexture(GL_TEXTURE_2D, 0);
	// Unknown, not 0, so that the next image bind is not skipped on the strength of this entry.
	backEnd.tmu[backEnd.currentTmu].current2DMap = -1;
}

bool RB_SoftDepthBounds(const drawSurf_t *surf, int stateBits) {
	const int blend = stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS);
	const bool additive = (stateBits & GLS_DSTBLEND_BITS) == GLS_DSTBLEND_ONE;
	const bool alphaBlend = blend == (GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
	// Both accepted blends leave the frame unchanged where a particle has faded to nothing, so
	// rejecting such pixels early does not show. The negated comparison also turns away a NaN
	// depth.
	if (!glConfig.depthBoundsTestAvailable || !surf || !(surf->softParticleDepth > 0.0f) || !(additive || alphaBlend)) {
		return false;
	}
	// This switch is not part of the cached GL state, so GL_State will not undo it; a true result
	// has to be paired with RB_SoftDepthBoundsEnd.
	glrEnable(DEPTH_BOUNDS_TEST);
	return true;
}

void RB_SoftDepthBoundsEnd() {
	if (glConfig.depthBoundsTestAvailable) {
		glrDisable(DEPTH_BOUNDS_TEST);
	}
}

// ------------------------------------------------------------ half-resolution particles

namespace {

bool LowResBlend(int stateBits) {
	const int blend = stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS);
	// Accepted are any additive blend, standard alpha blending, and the two ways of writing a
	// plain modulate.
	return (stateBits & GLS_DSTBLEND_BITS) == GLS_DSTBLEND_ONE ||
		blend == (GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA) ||
		blend == (GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO) || blend == (GLS_SRCBLEND_ZERO | GLS_DSTBLEND_SRC_COLOR);
}

bool LowResStage(const shaderStage_t &stage) {
	return !stage.newStage && stage.lighting == SL_AMBIENT && stage.texture.image && LowResBlend(stage.drawState) &&
		stage.vertexColor != SVC_INVERSE_MODULATE && !StageReads(stage, "_currentRender") &&
		!StageReads(stage, "_currentDepth");
}

}  // namespace

bool RB_LowResEligible(const drawSurf_t *surf) {
	const kaMaterial *material = surf ? surf->material : nullptr;
	if (!material || !(surf->dsFlags & DSF_HALF_RES_PARTICLE) || material->sort == SORT_POST_PROCESS) {
		return false;
	}
	if (material->suppressInSubview && backEnd.viewDef && backEnd.viewDef->isSubview) {
		return false;
	}
	// One unsuitable stage disqualifies the whole surface, and a material without stages is not
	// eligible either.
	for (int i = 0; i < material->stageCount; i++) {
		if (!LowResStage(material->stages[i])) {
			return false;
		}
	}
	return material->stageCount > 0;
}

int RB_LowResRun(drawSurf_t *const *, int) {
	return 0;
}

float RB_LowResScale() {
	return 1.0f;
}

int RB_LowResRedraw() {
	return 0;
}

int RB_LowResPrograms() {
	return 0;
}

void RB_LowResForget() {}

// ------------------------------------------------------------ stage drop weights

bool RB_StageDropWeights(const drawSurf_t *surf, int stateBits, float weights[4]) {
	weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
	const int src = stateBits & GLS_SRCBLEND_BITS;
	const int dst = stateBits & GLS_DSTBLEND_BITS;
	// A pixel can be dropped only if a zero source leaves the frame as it was, which needs a
	// destination factor that becomes 1. The weights name the source channels that must be zero
	// for that; on false they stay all zero.
	if (dst != GLS_DSTBLEND_ONE && dst != GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA) {
		return false;
	}
	if (src == GLS_SRCBLEND_SRC_ALPHA) {
		// Source alpha scales the whole source, so zero alpha alone makes the pixel a no-op,
		// whatever its colour.
		weights[3] = 1.0f;
		return true;
	}
	if (src == GLS_SRCBLEND_ONE) {
		weights[0] = weights[1] = weights[2] = 1.0f;
		const bool alphaUnread = surf && (surf->dsFlags & DSF_ALPHA_UNREAD);
		// In a purely additive blend the source alpha changes only the frame's alpha, so it can be
		// ignored once nothing reads that. With one-minus-source-alpha it also scales the frame's
		// colour and must keep its weight: a black source with alpha 0.5 still halves what is
		// behind it.
		weights[3] = dst == GLS_DSTBLEND_ONE && alphaUnread ? 0.0f : 1.0f;
		return true;
	}
	return false;
}

// ------------------------------------------------------------ programs

int R_GLSLTarget() {
	return 0;
}

kaStr R_GLSLSourceForContext(const kaStr &source, GLenum) {
	return source;
}

// Every named program counts as present: the GLSL stage programs stand in.
int R_FindARBProgram(int, const char *) {
	return 1;
}

void RB_GLSL_EndFrame() {}
