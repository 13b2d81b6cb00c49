/*
 * Draws the bright part of the scene into a small target and spreads it, either with two separable
 * blurs or down and back up a pyramid of targets. hdr_bloom_passes picks the chain, runs the
 * bright pass into that chain's first target and returns the blurred textures with their weights.
 * Each pass is a single triangle drawn with the vertex state the caller has set up.
 */
#include "renderer/display/bloom.h"

#include <GLES2/gl2.h>

#include "renderer/display/display.h"
#include "renderer/display/programs.h"
#include "renderer/display/scene_target.h"
#include "renderer/display/tone_curves.h"
#include "renderer/gl/gl_recorder.h"

// Counts the limits that both sides reach: 1920x1080 passes all six, while 320x240 stops at 256
// and gives 4. A scene under 16 still gets 1, so 0 means only that the classic blur is to run.
int hdr_bloom_levels(int w, int h, bool convolution) {
	if (!convolution) {
		return 0;
	}
	const int limits[6] = {16, 32, 64, 128, 256, 512};
	int levels = 6;
	for (int i = 0; i < 6; i++) {
		if (w < limits[i] || h < limits[i]) {
			levels = i;
			break;
		}
	}
	return levels < 1 ? 1 : levels;
}

float hdr_bloom_threshold(int mode) {
	if (hdr_display().hdr_bloom_select) {
		if (mode == HDR_CURVE_NEUTRAL) return 0.76f;
		if (mode == HDR_CURVE_GT) return hdr_gt_s0_last;  // the previous frame's shoulder start
	}
	return 0.7f;
}

static bool BloomOn() {
	const hdrPrograms_t &p = hdr_programs;
	return hdr_display().hdr_bloom_amount > 0 && !hdr_bloom_prog_bad && !hdr_targets.hdr_bloom_tex_bad && p.bright && p.blur;
}

static void Uniform2(int location, float x, float y) {
	if (location >= 0) glrUniform2f(location, x, y);
}

static void Uniform1(int location, float x) {
	if (location >= 0) glrUniform1f(location, x);
}

static void Draw(GLuint fbo, int w, int h, GLuint source) {
	glrBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glrViewport(0, 0, w, h);
	glrBindTexture(GL_TEXTURE_2D, source);
	glrDrawArrays(GL_TRIANGLES, 0, 3);
}

static void Blur(GLuint fbo, int w, int h, GLuint source, float dx, float dy) {
	Uniform2(hdr_programs.blurDir, dx, dy);
	Draw(fbo, w, h, source);
}

// Each band blurs sideways into a scratch target and then vertically into its final one, as a pass
// cannot read the texture it draws into. The second band starts from the finished first band in
// texture 0, so the pairs cannot be swapped.
static void Classic(int sw, int sh) {
	hdrTargets_t &t = hdr_targets;
	int q, r, s, u;
	hdr_bloom_size(sw, sh, 0, q, r);
	hdr_bloom_size(sw, sh, 2, s, u);
	glrUseProgram(hdr_programs.blur);
	if (hdr_programs.blurScene >= 0) glrUniform1i(hdr_programs.blurScene, 0);
	Blur(t.hdr_bloom_fbo[1], q, r, t.hdr_bloom_tex[0], 1.0f / q, 0);
	Blur(t.hdr_bloom_fbo[0], q, r, t.hdr_bloom_tex[1], 0, 1.0f / r);
	Blur(t.hdr_bloom_fbo[3], s, u, t.hdr_bloom_tex[0], 1.0f / s, 0);
	Blur(t.hdr_bloom_fbo[2], s, u, t.hdr_bloom_tex[3], 0, 1.0f / u);
}

static void Convolution(int sw, int sh, int levels) {
	hdrTargets_t &t = hdr_targets;
	const hdrPrograms_t &p = hdr_programs;
	// With 4 levels this draws 0 to 1, 1 to 2 and 2 to 3; with 1 level nothing runs and the bright
	// pass itself is the result.
	for (int i = 0; i + 1 < levels; i++) {
		const bool karis = i == 0 && p.downKaris;
		glrUseProgram(karis ? p.downKaris : p.down);
		const int scene = karis ? p.karisScene : p.downScene;
		if (scene >= 0) glrUniform1i(scene, 0);
		int w, h, dw, dh;
		hdr_conv_size(sw, sh, i, w, h);
		hdr_conv_size(sw, sh, i + 1, dw, dh);
		// The texel size is that of the source level being sampled, not of the target.
		Uniform2(karis ? p.karisTexel : p.downTexel, 1.0f / w, 1.0f / h);
		Draw(t.hdr_conv_fbo[i + 1], dw, dh, t.hdr_conv_tex[i]);
	}
	if (levels < 2) {
		return;
	}
	glrUseProgram(p.up);
	if (p.upScene >= 0) glrUniform1i(p.upScene, 0);
	Uniform1(p.upRadius, 1.0f);
	glrEnable(GL_BLEND);
	// Each upsample is added to the downsampled image still in its target, so the targets must not
	// be cleared in between. Level 0 ends up holding the sum of all levels.
	glrBlendFunc(GL_ONE, GL_ONE);
	for (int j = levels - 1; j >= 1; j--) {
		int w, h, dw, dh;
		hdr_conv_size(sw, sh, j, w, h);
		hdr_conv_size(sw, sh, j - 1, dw, dh);
		Uniform2(p.upTexel, 1.0f / w, 1.0f / h);
		Draw(t.hdr_conv_fbo[j - 1], dw, dh, t.hdr_conv_tex[j]);
	}
	glrDisable(GL_BLEND);
}

hdrBloom_t hdr_bloom_passes(int mode, float encScale) {
	hdrTargets_t &t = hdr_targets;
	hdrBloom_t out = {0, 0, {0.22f, 0.14f}, 0};
	const bool convolutionReady = hdr_programs.down && hdr_programs.up;
	const int levels = convolutionReady ? hdr_bloom_levels(t.hdr_w, t.hdr_h, hdr_display().hdr_bloom_convolution) : 0;
	if (levels > 0) {
		// The pyramid sums its levels, so the weight is shared among them: 4 levels give 0.09. The
		// zero second band also tells the composite to use its one-band variant.
		out.bandW[0] = 0.36f / levels;
		out.bandW[1] = 0;
	}
	// The early return carries amount 0 and no textures, which the composite takes as bloom off.
	if (!BloomOn()) {
		return out;
	}
	const int sw = t.hdr_w, sh = t.hdr_h;
	int qw, qh;
	hdr_bloom_size(sw, sh, 0, qw, qh);
	const hdrPrograms_t &p = hdr_programs;
	glrActiveTexture(GL_TEXTURE0);
	glrUseProgram(p.bright);
	if (p.brightScene >= 0) glrUniform1i(p.brightScene, 0);
	Uniform1(p.brightThresh, hdr_bloom_threshold(mode));
	Uniform1(p.brightKnee, 0.25f);
	Uniform1(p.brightBrightKnee, hdr_display().hdr_bloom_firefly_knee);
	Uniform1(p.brightEncScale, encScale);
	Uniform2(p.brightTexel, 1.0f / sw, 1.0f / sh);
	Draw(levels > 0 ? t.hdr_conv_fbo[0] : t.hdr_bloom_fbo[0], qw, qh, t.hdr_inplace ? t.hdr_inplace_tex : t.hdr_tex);
	if (levels > 0) {
		Convolution(sw, sh, levels);
		out.tight = out.wide = t.hdr_conv_tex[0];
	} else {
		Classic(sw, sh);
		out.tight = t.hdr_bloom_tex[0];
		out.wide = t.hdr_bloom_tex[2];
	}
	glrBindTexture(GL_TEXTURE_2D, 0);
	out.amount = hdr_display().hdr_bloom_amount;
	return out;
}
