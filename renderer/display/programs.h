// The output pipeline's own GLSL ES 1.00 programs: the composite (display
// transform and encoding), the bloom bright pass and blur, the convolution
// downsamples and upsample, and the blit of the supersampled stock path.
// Each is compiled on demand from sources held here and kept until the
// context is lost; uniform locations are -1 until a program is linked.
#pragma once

#include <string>

// Composite uniforms, in the order of compositeUniformNames.
enum hdrCompositeUniform_t {
	CU_SCENE, CU_BLOOM_T, CU_BLOOM_W, CU_FILM_LUT, CU_FILM_DESAT, CU_LUT,
	CU_BLOOM_AMT, CU_CA, CU_HL_DESAT, CU_ENC_SCALE, CU_FRAME,
	CU_HAL, CU_SSAA, CU_FILM, CU_ACES,
	CU_OUT_ENC, CU_BAND_W, CU_EXPAND,
	CU_PARMS, CU_GT, CU_IN_SCALARS, CU_LIM_SCALARS, CU_TS, CU_CC, CU_CC2, CU_GM, CU_LUT_SCALE,
	CU_GAMUT, CU_IN_RGB_TO_CAM, CU_IN_CONE_TO_AAB, CU_LIM_AAB_TO_CONE, CU_LIM_CAM_TO_RGB,
	CU_COUNT,
};

// What a composite program fixes when it is built; -1 leaves the choice to
// the uniforms, per pixel. hdr_programs_ready builds the composite with
// every choice left open; a frame's present builds it again for the frame's
// configuration when that differs from what the program was built for.
struct hdrCompositeVariant_t {
	int curve;    // the shader's curve, uParms.z
	int ssaa;     // the supersample resolve's weighting (uSsaa.z), or -2 without supersampling
	int chroma;   // 1 with chromatic aberration, 0 without
	int bloom;    // 0 without bloom, 1 the tight band, 2 both bands
	int expand;   // 0 no range expansion, 1 per channel, 2 by the peak
	int hlDesat;  // 1 keeping highlight hues, 0 not
	int output;   // 0 gamma-encoded SDR, 1 PQ, 2 linear
	bool operator==(const hdrCompositeVariant_t &o) const {
		return curve == o.curve && ssaa == o.ssaa && chroma == o.chroma && bloom == o.bloom && expand == o.expand &&
			hlDesat == o.hlDesat && output == o.output;
	}
	bool operator!=(const hdrCompositeVariant_t &o) const { return !(*this == o); }
};
// Every choice left to the uniforms.
constexpr hdrCompositeVariant_t HDR_COMPOSITE_RUN_TIME = {-1, -1, -1, -1, -1, -1, -1};

struct hdrPrograms_t {
	unsigned composite, bright, blur, down, downKaris, up, blit;
	int composite_u[CU_COUNT];
	hdrCompositeVariant_t compositeVariant;  // what the composite was built for
	hdrCompositeVariant_t compositeFailed;   // a variant that did not build, not tried again
	int brightScene, brightThresh, brightKnee, brightBrightKnee, brightEncScale, brightTexel;
	int blurScene, blurDir;
	int downScene, downTexel, karisScene, karisTexel;
	int upScene, upTexel, upRadius;
	int blitTex;
};
extern hdrPrograms_t hdr_programs;
extern bool hdr_bloom_prog_bad;  // a bloom or convolution program failed; bloom stays off

// Shader name or 0 (the info log is logged).
unsigned hdr_compile(unsigned stage, const char *source);
// Builds what is missing of the HDR set; false only when the composite cannot
// be made (which switches the scene pipeline off).
bool hdr_programs_ready();
// The composite's source for a variant: the defines that fix its choices,
// then the program's text.
std::string hdr_composite_variant_source(const hdrCompositeVariant_t &variant);
// Makes the composite the program built for the variant (building it when
// the present one was built for another; kept when the build fails) and
// puts it in use.
void hdr_composite_use(const hdrCompositeVariant_t &variant);
// Builds the blit when missing.
void ldr_program_ready();
// Deletes the blit (supersampling off).
void ldr_program_delete();
// After a context loss: every name and location forgotten, nothing deleted.
void hdr_programs_forget();
