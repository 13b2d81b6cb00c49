// The output pipeline's own GLSL ES 1.00 programs: the composite (display
// transform and encoding), the bloom bright pass and blur, the convolution
// downsamples and upsample, and the blit of the supersampled stock path.
// Each is compiled on demand from sources held here and kept until the
// context is lost; uniform locations are -1 until a program is linked.
#pragma once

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

struct hdrPrograms_t {
	unsigned composite, bright, blur, down, downKaris, up, blit;
	int composite_u[CU_COUNT];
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
// Builds the blit when missing.
void ldr_program_ready();
// Deletes the blit (supersampling off).
void ldr_program_delete();
// After a context loss: every name and location forgotten, nothing deleted.
void hdr_programs_forget();
