/*
 * Draws the scene texture through the tone curve into the frontend's framebuffer with one
 * triangle. hdr_composite_present fixes the GL state, runs bloom and binds scene and bloom to
 * units 0 to 2; CurveAndFinishing then chooses a program variant, readies the curve's tables on
 * units 3 and 4 and sets the uniforms. Uniforms belong to the program in use, so the variant has
 * to be settled before they are set. The ACES path may change the curve halfway, after which
 * everything derived from the mode is worked out again.
 */
#include "renderer/display/composite.h"

#include <GLES2/gl2.h>

#include "renderer/display/aces2_display.h"
#include "renderer/display/bloom.h"
#include "renderer/display/display.h"
#include "renderer/display/display_info.h"
#include "renderer/display/programs.h"
#include "renderer/display/scene_target.h"
#include "renderer/display/tone_curves.h"
#include "renderer/gl/gl_recorder.h"

unsigned hdr_filmic_lut, hdr_filmic_desat;
int hdr_filmic_lut_contrast = -1;

// The recorded contrast may stay, since a zero hdr_filmic_lut is enough to make hdr_filmic_build
// start over.
void hdr_composite_forget() {
	hdr_filmic_lut = 0;
	hdr_filmic_desat = 0;
}

bool hdr_composite_ready() {
	return hdr_display().hdr_output_active && hdr_programs.composite && (hdr_targets.hdr_fbo || hdr_targets.hdr_inplace);
}

// ------------------------------------------------------------ Filmic Log textures

static void DrainErrors() {
	for (int i = 0; i < 16 && glrGetError() != GL_NO_ERROR; i++) {
	}
}

// 1089 by 33 is not a power of two, and ES 2.0 samples such a texture as black unless it clamps at
// the edges and uses no mipmap filter.
static void LinearClamp() {
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

static void DeleteTexture(unsigned &tex) {
	if (tex) glrDeleteTextures(1, &tex);
	tex = 0;
}

// Only the contrast table depends on the setting; the desaturation table is made once and kept
// across contrast changes. On failure hdr_filmic_lut is 0, so the next call tries again.
bool hdr_filmic_build() {
	const int wanted = hdr_display().hdr_filmiclog_contrast;
	if (hdr_filmic_lut && hdr_filmic_lut_contrast == wanted) {
		return true;
	}
	// another contrast: the table is made again
	DeleteTexture(hdr_filmic_lut);
	static uint8_t desat[FILMIC_DESAT_ENTRIES * 3];
	if (!hdr_filmic_desat) {
		filmic_desat_bytes(desat);
		DrainErrors();
		glrActiveTexture(GL_TEXTURE4);
		glrGenTextures(1, &hdr_filmic_desat);
		glrBindTexture(GL_TEXTURE_2D, hdr_filmic_desat);
		// A row is 1089 * 3 = 3267 bytes, not a multiple of 4. Under the default alignment GL
		// would step 3268 bytes and shift each row by one more byte.
		glrPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		glrTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1089, 33, 0, GL_RGB, GL_UNSIGNED_BYTE, desat);
		if (glrGetError() != GL_NO_ERROR) {
			DeleteTexture(hdr_filmic_desat);
			glrPixelStorei(GL_UNPACK_ALIGNMENT, 4);
			glrActiveTexture(GL_TEXTURE0);
			return false;
		}
		LinearClamp();
	}
	uint8_t contrast[FILMIC_CONTRAST_ENTRIES];
	filmic_contrast_bytes(wanted, contrast);
	DrainErrors();
	glrActiveTexture(GL_TEXTURE3);
	glrGenTextures(1, &hdr_filmic_lut);
	glrBindTexture(GL_TEXTURE_2D, hdr_filmic_lut);
	glrPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glrTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 256, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, contrast);
	const bool ok = glrGetError() == GL_NO_ERROR;
	glrPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	if (!ok) {
		DeleteTexture(hdr_filmic_lut);
		DeleteTexture(hdr_filmic_desat);
	} else {
		LinearClamp();
		// Recorded only after a good upload, so a table that failed never counts as matching.
		hdr_filmic_lut_contrast = wanted;
	}
	glrActiveTexture(GL_TEXTURE0);
	return ok;
}

// ------------------------------------------------------------ uniforms

void hdr_ssaa_uniform(int mode, float out[3]) {
	out[0] = out[1] = out[2] = 0;
	if (hdr_ssaa != 2 || !hdr_targets.hdr_fbo || hdr_targets.hdr_w <= 0 || hdr_targets.hdr_h <= 0) {
		return;
	}
	// Half a texel of the supersampled target, e.g. 0.5 / 3840 across for a 1920 wide output at
	// factor 2.
	out[0] = 0.5f / hdr_targets.hdr_w;
	out[1] = 0.5f / hdr_targets.hdr_h;
	// The weighting is a small code sent as a float; VariantFor turns it back into an integer, so
	// the two must change together.
	out[2] = mode == HDR_CURVE_GT ? 3.0f : (mode == HDR_CURVE_NEUTRAL ? 2.0f
		: (mode == HDR_CURVE_FILMIC_LOG || mode == HDR_CURVE_AGX ? 1.0f : 0.0f));
}

float hdr_chroma_amount(int setting) {
	// The amount doubles from setting 1 to 3, and 4 repeats 3. A setting outside the table gives
	// 0, which also selects the variant without the effect.
	static const float amounts[5] = {0, 0.00221f, 0.00442f, 0.00884f, 0.00884f};
	return setting >= 0 && setting <= 4 ? amounts[setting] : 0.0f;
}

void hdr_halation_tint(int setting, float out[3]) {
	static const float tints[3][3] = {{1, 1, 1}, {1, 0.86f, 0.70f}, {1, 0.72f, 0.45f}};
	const float *tint = tints[setting >= 0 && setting <= 2 ? setting : 0];
	out[0] = tint[0];
	out[1] = tint[1];
	out[2] = tint[2];
}

// Negative when the program lacks the uniform; the setters below then skip the call.
static int Loc(hdrCompositeUniform_t u) {
	return hdr_programs.composite_u[u];
}

static void Set1f(hdrCompositeUniform_t u, float x) {
	if (Loc(u) >= 0) glrUniform1f(Loc(u), x);
}

static void Set1i(hdrCompositeUniform_t u, int x) {
	if (Loc(u) >= 0) glrUniform1i(Loc(u), x);
}

static void Set2fv(hdrCompositeUniform_t u, const float *v) {
	if (Loc(u) >= 0) glrUniform2fv(Loc(u), 1, v);
}

static void Set3fv(hdrCompositeUniform_t u, const float *v) {
	if (Loc(u) >= 0) glrUniform3fv(Loc(u), 1, v);
}

static void Set4fv(hdrCompositeUniform_t u, const float *v) {
	if (Loc(u) >= 0) glrUniform4fv(Loc(u), 1, v);
}

static void SetMat3(hdrCompositeUniform_t u, const float *m) {
	if (Loc(u) >= 0) glrUniformMatrix3fv(Loc(u), 1, GL_FALSE, m);
}

// The composite's choices for a curve this frame, decided as the program
// decides them from the uniforms CurveAndFinishing sets.
static hdrCompositeVariant_t VariantFor(const hdrCurveUniforms_t &curve, const float ssaa[3], const hdrEncoding_t &enc,
	const hdrBloom_t &bloom) {
	hdrCompositeVariant_t v;
	// The curve number travels as a float, so half is added to round it instead of cutting 22.9999
	// down to 22.
	v.curve = static_cast<int>(curve.parms[2] + 0.5f);
	// -2 stands for no supersampling, told by a zero texel size; otherwise the code is split at
	// the midpoints, so 2.0 falls between 1.5 and 2.5 and gives 2.
	v.ssaa = ssaa[0] <= 0 ? -2 : (ssaa[2] > 2.5f ? 3 : (ssaa[2] > 1.5f ? 2 : (ssaa[2] > 0.5f ? 1 : 0)));
	v.chroma = hdr_chroma_amount(hdr_display().hdr_chroma_ab) != 0 ? 1 : 0;
	// without bloom the term adds nothing: no amount, and no texture bound
	v.bloom = bloom.amount == 0 ? 0 : (bloom.bandW[1] > 0 ? 2 : 1);
	// Expansion needs both its switch and a parms[1] above 1; the small margin keeps a ratio of 1
	// with rounding error from selecting it.
	v.expand = curve.expand[0] >= 0.5f && curve.parms[1] > 1.0001f ? (curve.expand[0] < 1.5f ? 1 : 2) : 0;
	v.hlDesat = curve.hlDesat > 0.5f ? 1 : 0;
	v.output = enc.outEnc[0] > 1.5f ? 2 : (enc.outEnc[0] > 0.5f ? 1 : 0);
	return v;
}

// The composite program for the frame in use, the tone curve's textures and
// the composite's uniforms. The curve's uniforms are worked out once a frame
// (again only when the full ACES 2 transform falls back to another curve) and
// serve both the choice of program and the uniforms it is given.
static void CurveAndFinishing(const hdrDisplay_t &display, const hdrBloom_t &bloom, int frameCounter) {
	const displayOutput_t &d = hdr_display();
	int mode = d.hdr_rolloff_mode;
	hdrCurveUniforms_t curve = hdr_curve_uniforms(mode, display.headroom);
	hdrEncoding_t enc = hdr_encoding(display.paperWhite, frameCounter);
	float ssaa[3];
	hdr_ssaa_uniform(mode, ssaa);
	// Comes before hdr_aces2_build, which looks up the locations of this program and sets uniforms
	// on it.
	hdr_composite_use(VariantFor(curve, ssaa, enc, bloom));
	bool acesTables = false;
	float outputMatrix[9];
	if (mode == HDR_CURVE_ACES2_FULL) {
		acesTables = hdr_aces2_build(Loc(CU_LUT) >= 0, display.paperWhite, outputMatrix);
		if (acesTables) {
			// the transform takes the paper white up in its exposure: the
			// encoding is that of 100 nits
			enc = hdr_encoding(100.0f, frameCounter);
		} else {
			mode = d.hdr_rolloff_mode;  // the fallback switched the curve
			// Curve uniforms, supersample weighting and variant all depend on the mode, so all
			// three are redone. The encoding does not and is kept.
			curve = hdr_curve_uniforms(mode, display.headroom);
			hdr_ssaa_uniform(mode, ssaa);
			hdr_composite_use(VariantFor(curve, ssaa, enc, bloom));
		}
	}
	Set1i(CU_SCENE, 0);
	Set1i(CU_BLOOM_T, 1);
	Set1i(CU_BLOOM_W, 2);
	// The tables are built only when this curve is in use. They are bound every frame, as unit 3
	// is shared with the ACES hue table.
	if (mode == HDR_CURVE_FILMIC_LOG && hdr_filmic_build()) {
		glrActiveTexture(GL_TEXTURE3);
		glrBindTexture(GL_TEXTURE_2D, hdr_filmic_lut);
		glrActiveTexture(GL_TEXTURE4);
		glrBindTexture(GL_TEXTURE_2D, hdr_filmic_desat);
		glrActiveTexture(GL_TEXTURE0);
	}
	Set1i(CU_FILM_LUT, 3);
	Set1i(CU_FILM_DESAT, 4);

	// Filled in here because the scale belongs to the encoding, which the ACES path may have
	// replaced above with the one for 100 nits.
	curve.parms[0] = enc.scale;
	Set4fv(CU_PARMS, curve.parms);
	Set3fv(CU_ACES, curve.aces);
	Set4fv(CU_GT, curve.gt);
	Set2fv(CU_EXPAND, curve.expand);
	Set1f(CU_HL_DESAT, curve.hlDesat);
	Set3fv(CU_FILM, curve.film);

	Set2fv(CU_OUT_ENC, enc.outEnc);
	Set1f(CU_ENC_SCALE, enc.encScale);
	Set1f(CU_FRAME, enc.frame);
	// The ACES transform ends in the limiting gamut, so it needs its own matrix to the output
	// container instead of the display's.
	SetMat3(CU_GAMUT, acesTables ? outputMatrix : display.gamut);

	Set1f(CU_BLOOM_AMT, bloom.amount);
	Set2fv(CU_BAND_W, bloom.bandW);
	float hal[3];
	hdr_halation_tint(d.hdr_halation, hal);
	Set3fv(CU_HAL, hal);
	Set1f(CU_CA, hdr_chroma_amount(d.hdr_chroma_ab));
	Set3fv(CU_SSAA, ssaa);
}

void hdr_composite_present(unsigned frontend) {
	const hdrDisplay_t display = hdr_present();
	// The engine's drawing may leave any of this state on. A depth, blend, scissor or colour mask
	// setting left over would spoil the bloom passes as well as the composite, so it is cleared
	// before both.
	glrDisable(GL_DEPTH_TEST);
	glrDisable(GL_STENCIL_TEST);
	glrDisable(GL_BLEND);
	glrDisable(GL_CULL_FACE);
	glrDepthMask(GL_FALSE);
	glrDisable(GL_SCISSOR_TEST);
	glrColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	lr_present_geometry(false);

	const displayOutput_t &d = hdr_display();
	// The inverse of the scale the scene was stored with, so 0.5 gives 2; zero or a negative
	// setting counts as 1.
	const float encScale = d.hdr_scene_encode_scale > 0 ? 1.0f / d.hdr_scene_encode_scale : 1.0f;
	const hdrBloom_t bloom = hdr_bloom_passes(d.hdr_rolloff_mode, encScale);

	// The bloom passes leave their own framebuffer and viewport behind, so both are set again
	// here.
	glrBindFramebuffer(GL_FRAMEBUFFER, frontend);
	hdr_discard(frontend, false);
	glrViewport(0, 0, hdr_frame.width, hdr_frame.height);
	glrActiveTexture(GL_TEXTURE1);
	glrBindTexture(GL_TEXTURE_2D, bloom.tight);
	glrActiveTexture(GL_TEXTURE2);
	glrBindTexture(GL_TEXTURE_2D, bloom.wide);
	glrActiveTexture(GL_TEXTURE0);
	glrBindTexture(GL_TEXTURE_2D, hdr_targets.hdr_inplace ? hdr_targets.hdr_inplace_tex : hdr_targets.hdr_tex);
	// A texture may not be reliably read while it is also being drawn to; the barrier makes the
	// earlier drawing visible to the reads of the composite. It has to stand between that drawing
	// and the triangle.
	if (hdr_targets.hdr_inplace && hdr_targets.hdr_texture_barrier) {
		glrRunExternal("glTextureBarrier", hdr_targets.hdr_texture_barrier);
	}
	const int frameCounter = hdr_targets.hdr_frame_counter++;
	CurveAndFinishing(display, bloom, frameCounter);

	glrDrawArrays(GL_TRIANGLES, 0, 3);
	// Units 1 and 2 are released and depth writes turned back on, but the tests, blending and
	// culling disabled at the top stay off. Code that draws next has to enable what it needs.
	glrDisableVertexAttribArray(0);
	glrActiveTexture(GL_TEXTURE1);
	glrBindTexture(GL_TEXTURE_2D, 0);
	glrActiveTexture(GL_TEXTURE2);
	glrBindTexture(GL_TEXTURE_2D, 0);
	glrActiveTexture(GL_TEXTURE0);
	glrUseProgram(0);
	glrDepthMask(GL_TRUE);
}
