/*
 * Holds the ACES 2.0 parameter block, its hue table texture and the GUI grey texture, and rebuilds
 * all three together when the peak, surround or limiting gamut changes. Each frame hdr_aces2_build
 * takes up the settings, rebuilds if needed, loads the uniforms and leaves the hue table bound on
 * unit 3. hdr_aces2_peak acts as the cache key: it is written last in a rebuild, and setting it to
 * 0 forces the next one. A failed build switches the curve in the display record, so the caller
 * has to read the mode again.
 */
#include "renderer/display/aces2_display.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdlib>

#include "renderer/display/aces2.h"
#include "renderer/display/display.h"
#include "renderer/display/display_info.h"
#include "renderer/display/programs.h"
#include "renderer/display/tone_curves.h"
#include "renderer/gl/gl_recorder.h"

// Owned here through calloc and free; null means there are no tables to draw with.
static aces2Params_t *hdr_aces2_params;
static GLuint hdr_aces2_lut, hdr_aces2_gui_tex;
static bool hdr_aces2_gui_ready;
// The divisors of the four packed channels, sent along as CU_LUT_SCALE because the texture holds
// only values over their scale.
static double hdr_aces2_scales[4];
static float hdr_aces2_gui[256];
float hdr_aces2_exposure = 1.0f;

// The texture names are zeroed without a delete, since they died with their context and the same
// numbers may name other textures in the new one. hdr_aces2_peak can stay as it is: the null block
// and zero name already force a rebuild.
void hdr_aces2_forget() {
	free(hdr_aces2_params);
	hdr_aces2_params = nullptr;
	hdr_aces2_lut = hdr_aces2_gui_tex = 0;
	hdr_aces2_gui_ready = false;
}

bool HDR_GuiCorrectionActive(unsigned *texture) {
	if (!hdr_aces2_gui_ready || !hdr_aces2_gui_tex) {
		return false;
	}
	if (texture) {
		*texture = hdr_aces2_gui_tex;
	}
	return true;
}

// GL keeps an error until it is read, so old ones are cleared to make the check after an upload
// speak for that upload alone. The limit of 16 ends the loop if a broken context keeps reporting
// errors.
static void DrainErrors() {
	for (int i = 0; i < 16 && glrGetError() != GL_NO_ERROR; i++) {
	}
}

static void DeleteTexture(GLuint &tex) {
	if (tex) glrDeleteTextures(1, &tex);
	tex = 0;
}

// The surround and the limiting gamut the module and the tables follow; a
// setting other than these is taken up and the tables made again.
static int aces2Surround = 1, aces2Gamut = 3;

static void FollowSettings() {
	const displayOutput_t &d = hdr_display();
	if (d.hdr_aces2_surround != aces2Surround) {
		aces2Surround = d.hdr_aces2_surround;
		// Rebuild makes its models under the surround set at that time, so this has to happen
		// before it.
		ACES2_SetSurround(aces2Surround);
		hdr_aces2_peak = 0;
	}
	if (d.hdr_aces2_gamut != aces2Gamut) {
		aces2Gamut = d.hdr_aces2_gamut;
		hdr_aces2_peak = 0;
	}
}

// Unlike hdr_aces2_forget this deletes the textures, so it needs the context that made them.
static void DropTables() {
	DeleteTexture(hdr_aces2_lut);
	DeleteTexture(hdr_aces2_gui_tex);
	free(hdr_aces2_params);
	hdr_aces2_params = nullptr;
	hdr_aces2_gui_ready = false;
	hdr_aces2_peak = 0;
}

// The tone scale alone until the core options are applied again.
static bool Fallback() {
	hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: ACES 2.0 tables unavailable, using the tone scale\n");
	hdr_display().hdr_rolloff_mode = HDR_CURVE_ACES2_TONESCALE;
	return false;
}

const double *hdr_aces2_limit_primaries() {
	switch (hdr_display().hdr_aces2_gamut) {
	case 0: return hdr_prims_rec709;
	case 1: return hdr_prims_p3;
	case 2: return hdr_prims_rec2020;
	}
	return hdr_aces2_display_valid ? hdr_aces2_display_prims : hdr_prims_p3;
}

void hdr_aces2_to_output(float out[9]) {
	const displayOutput_t &d = hdr_display();
	// scRGB wins when both output flags are set, giving the Rec.709 container.
	const double *container = d.hdr_pq_output && !d.hdr_scrgb_output ? hdr_prims_rec2020 : hdr_prims_rec709;
	double m[9];
	const bool ok = ACES2_PrimariesMatrix(hdr_aces2_limit_primaries(), container, m);
	for (int i = 0; i < 9; i++) {
		// Without a valid matrix the identity is written: i % 4 == 0 picks elements 0, 4 and 8,
		// the diagonal.
		out[i] = ok ? static_cast<float>(m[i]) : (i % 4 == 0 ? 1.0f : 0.0f);
	}
}

// Each value's high byte: the textures are 8 bits a channel.
static uint8_t HighByte(double v) {
	const double c = v < 0 ? 0 : (v > 1 ? 1 : v);
	// Rounds to 16 bits first, then drops the low byte: 0.5 gives 32768 and so 128, 1.0 gives
	// 65535 and so 255.
	return static_cast<uint8_t>(static_cast<unsigned>(0.5 + 65535.0 * c) >> 8);
}

static void LinearClamp(GLint wrapS) {
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

static void MakeGuiTexture() {
	uint8_t bytes[256];
	for (int i = 0; i < 256; i++) {
		bytes[i] = HighByte(hdr_aces2_gui[i]);
	}
	DrainErrors();
	glrActiveTexture(GL_TEXTURE1);
	glrGenTextures(1, &hdr_aces2_gui_tex);
	glrBindTexture(GL_TEXTURE_2D, hdr_aces2_gui_tex);
	glrPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glrTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, 256, 1, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes);
	glrPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	hdr_aces2_gui_ready = glrGetError() == GL_NO_ERROR;
	if (hdr_aces2_gui_ready) {
		LinearClamp(GL_CLAMP_TO_EDGE);
	} else {
		DeleteTexture(hdr_aces2_gui_tex);  // the transform runs without GUI correction
	}
	glrBindTexture(GL_TEXTURE_2D, 0);
	glrActiveTexture(GL_TEXTURE0);
}

static bool MakeLutTexture(const uint16_t *packed) {
	static uint8_t bytes[2048 * 4];
	for (int i = 0; i < 2048 * 4; i++) {
		bytes[i] = static_cast<uint8_t>(packed[i] >> 8);
	}
	DrainErrors();
	glrActiveTexture(GL_TEXTURE3);
	glrGenTextures(1, &hdr_aces2_lut);
	glrBindTexture(GL_TEXTURE_2D, hdr_aces2_lut);
	glrTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2048, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
	const bool ok = glrGetError() == GL_NO_ERROR;
	if (ok) {
		// ES 2.0 allows GL_REPEAT only on power-of-two textures, so the width of 2048 has to stay
		// one.
		LinearClamp(GL_REPEAT);  // the hue axis wraps
	}
	glrActiveTexture(GL_TEXTURE0);
	return ok;
}

// The old tables go first, so a failure leaves none rather than a mix of two settings. Losing the
// GUI texture is tolerated, while losing the hue table undoes the whole build. The peak is
// recorded only at the end, which makes a failed build try again on the next call.
static bool Rebuild(double peak) {
	DropTables();
	hdr_aces2_params = static_cast<aces2Params_t *>(calloc(1, sizeof(aces2Params_t)));
	if (!hdr_aces2_params) {
		return false;
	}
	ACES2_Init(hdr_aces2_limit_primaries(), peak, *hdr_aces2_params);
	static uint16_t packed[2048 * 4];
	ACES2_PackHueTables(*hdr_aces2_params, packed, hdr_aces2_scales);
	ACES2_BuildGuiInverse(*hdr_aces2_params, hdr_aces2_gui);
	MakeGuiTexture();
	if (!MakeLutTexture(packed)) {
		DropTables();
		return false;
	}
	hdr_aces2_peak = static_cast<float>(peak);
	return true;
}

static void Matrix(hdrCompositeUniform_t u, const double m[9]) {
	const int location = hdr_programs.composite_u[u];
	if (location < 0) {
		return;
	}
	float f[9];
	for (int i = 0; i < 9; i++) {
		f[i] = static_cast<float>(m[i]);
	}
	// ES 2.0 accepts only GL_FALSE for transpose; the matrices are already stored by column.
	glrUniformMatrix3fv(location, 1, GL_FALSE, f);
}

static void Vec4(hdrCompositeUniform_t u, double x, double y, double z, double w) {
	const int location = hdr_programs.composite_u[u];
	if (location >= 0) {
		glrUniform4f(location, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w));
	}
}

// Reads the block without a check, so it may run only after a successful build. Colour enters
// through the input model and leaves through the limit model, hence one half of each model's
// matrices.
static void Uniforms() {
	const aces2Params_t &p = *hdr_aces2_params;
	Matrix(CU_IN_RGB_TO_CAM, p.input.rgbToCone);
	Matrix(CU_IN_CONE_TO_AAB, p.input.coneToAab);
	Matrix(CU_LIM_AAB_TO_CONE, p.limit.aabToCone);
	Matrix(CU_LIM_CAM_TO_RGB, p.limit.coneToRgb);
	Vec4(CU_IN_SCALARS, p.input.F_L_n, p.input.cz, p.input.inv_cz, p.input.A_w_J);
	Vec4(CU_LIM_SCALARS, p.limit.F_L_n, p.limit.cz, p.limit.inv_cz, p.limit.A_w_J);
	Vec4(CU_TS, p.ts.m_2, p.ts.s_2, p.ts.g, p.ts.t_1);
	Vec4(CU_CC, p.chroma.J_max, p.chroma.gamma, p.chroma.sat, p.chroma.sat_thr);
	Vec4(CU_CC2, p.chroma.compr, p.chroma.ccScale, p.gamut.mid_J, p.gamut.focusDist);
	Vec4(CU_GM, p.gamut.invLowerGamma, p.ts.forwardLimit, 0, hdr_aces2_exposure);
	Vec4(CU_LUT_SCALE, hdr_aces2_scales[0], hdr_aces2_scales[1], hdr_aces2_scales[2], hdr_aces2_scales[3]);
	if (hdr_programs.composite_u[CU_LUT] >= 0) {
		glrUniform1i(hdr_programs.composite_u[CU_LUT], 3);
	}
}

bool hdr_aces2_build(bool hasLutUniform, float paperWhite, float outputMatrix[9]) {
	if (!hasLutUniform) {
		return Fallback();
	}
	FollowSettings();
	const double peak = hdr_aces2_wanted_peak > 0 ? hdr_aces2_wanted_peak : 1000.0;
	// A drift under half a nit keeps the tables: built for 1000, a wanted 1000.4 reuses them and
	// 1001 rebuilds. A peak zeroed by FollowSettings differs by the full 1000.
	if (!hdr_aces2_lut || !hdr_aces2_params || std::fabs(hdr_aces2_peak - peak) >= 0.5) {
		if (!Rebuild(peak)) {
			return Fallback();
		}
	}
	// Set before Uniforms, which sends it in CU_GM; a paper white of 200 gives 2.0.
	hdr_aces2_exposure = paperWhite / 100.0f;
	Uniforms();
	// Bound again each frame because the Filmic Log contrast table uses unit 3 too.
	glrActiveTexture(GL_TEXTURE3);
	glrBindTexture(GL_TEXTURE_2D, hdr_aces2_lut);
	glrActiveTexture(GL_TEXTURE0);
	hdr_aces2_to_output(outputMatrix);
	return true;
}
