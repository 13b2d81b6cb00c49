/*
 * Holds the GLSL text of the display passes, written so that one source serves both desktop GL and
 * GLES. The vertex shader supplies the vUV that the fragment shaders sample with. The bright pass
 * undoes the scene's encode scale and 2.4 power and puts out linear light; the blur, down and up
 * passes only filter what they read, with no decoding of their own. The composite decodes the
 * scene the same way and adds up to two bloom textures before its tone curve. Bright pass and
 * composite therefore need the same uEncScale and exponent, or the bloom would be in another unit
 * than the scene.
 */
#include "renderer/display/glsl_sources.h"

// Pasted in front of a fragment shader by string concatenation, so it has to precede the first
// float declaration: GLES fragment shaders have no default float precision and fail to compile
// without one. highp is optional there in GLES 2, hence the inner test and the mediump fallback.
// Desktop GL skips the whole block. Every line needs its own \n because a preprocessor directive
// ends only at a line break; without them the directives would run together. The composite leans
// on the extra precision most, with limits such as 1e-10 and exponents such as 78.84375 that
// mediump may not hold.
#define HIGH_PRECISION \
	"#ifdef GL_ES\n" \
	"#ifdef GL_FRAGMENT_PRECISION_HIGH\n" \
	"precision highp float;\n" \
	"#else\n" \
	"precision mediump float;\n" \
	"#endif\n" \
	"#endif\n"

// aPos is already in clip space, so the position goes through untouched and the texture coordinate
// is derived from it: (-1, -1) gives (0, 0), the centre (0, 0) gives (0.5, 0.5) and (1, 1) gives
// (1, 1). With w at 1 the interpolation is linear, and on a quad that fills the viewport each
// pixel gets the coordinate of its own centre; the first column of a 1280-pixel target reads at
// 0.5 / 1280. Nothing is flipped here. No precision line is needed, since GLES vertex shaders
// default to highp floats. The name and type of vUV must stay equal to the declaration in each
// fragment shader.
const char *const hdr_vertex_source =
	"attribute vec2 aPos;\n"
	"varying vec2 vUV;\n"
	"void main() {\n"
	"  vUV = aPos * 0.5 + 0.5;\n"
	"  gl_Position = vec4(aPos, 0.0, 1.0);\n"
	"}\n";

// A single fetch, so averaging comes from the texture's linear filter. When a 1280-wide source is
// drawn to 640 pixels, the first output pixel samples at 0.5 / 640, which is the edge between
// source texels 0 and 1; the same holds vertically, and the four texels around that point count a
// quarter each. With nearest filtering, or a source that is not exactly twice the size, that even
// average is lost. The stored values are averaged as they are, without decoding to linear light,
// and alpha is copied along, where the bloom passes and the composite write 1.0.
const char *const hdr_blit_source =
	"#ifdef GL_ES\n"
	"precision mediump float;\n"
	"#endif\n"
	"varying vec2 vUV;\n"
	"uniform sampler2D uTex;\n"
	"void main() { gl_FragColor = texture2D(uTex, vUV); }\n";

// Four taps averaged, decoded to linear light, soft-knee threshold, then a
// firefly limiter that compresses by the result's own luminance.
const char *const hdr_bright_source = HIGH_PRECISION
	"varying vec2 vUV;\n"
	"uniform sampler2D uScene;\n"
	"uniform float uThresh, uKnee, uBrightKnee, uEncScale;\n"
	"uniform vec2 uTexel;\n"
	"const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);\n"
	"void main() {\n"
	"  vec3 c = texture2D(uScene, vUV + uTexel * vec2(-1.0, -1.0)).rgb;\n"
	"  c += texture2D(uScene, vUV + uTexel * vec2(1.0, -1.0)).rgb;\n"
	"  c += texture2D(uScene, vUV + uTexel * vec2(-1.0, 1.0)).rgb;\n"
	"  c += texture2D(uScene, vUV + uTexel * vec2(1.0, 1.0)).rgb;\n"
	"  vec3 lin = pow(abs(c * 0.25 * uEncScale), vec3(2.4));\n"
	"  float lum = dot(lin, LUMA);\n"
	"  float sk = clamp(lum - uThresh + uKnee, 0.0, 2.0 * uKnee);\n"
	"  sk = sk * sk / (4.0 * uKnee);\n"
	"  vec3 b = lin * max(sk, lum - uThresh) / max(lum, 0.00001) / (1.0 - uThresh);\n"
	"  gl_FragColor = vec4(b / (1.0 + dot(b, LUMA) * uBrightKnee), 1.0);\n"
	"}\n";

// Seven linear taps along uDir: a 13-texel Gaussian in seven fetches.
const char *const hdr_blur_source = HIGH_PRECISION
	"varying vec2 vUV;\n"
	"uniform sampler2D uScene;\n"
	"uniform vec2 uDir;\n"
	"void main() {\n"
	"  vec3 c = 0.24458 * texture2D(uScene, vUV).rgb;\n"
	"  c += 0.31802 * (texture2D(uScene, vUV + 1.36268 * uDir).rgb + texture2D(uScene, vUV - 1.36268 * uDir).rgb);\n"
	"  c += 0.05717 * (texture2D(uScene, vUV + 3.21159 * uDir).rgb + texture2D(uScene, vUV - 3.21159 * uDir).rgb);\n"
	"  c += 0.00251 * (texture2D(uScene, vUV + 5.11234 * uDir).rgb + texture2D(uScene, vUV - 5.11234 * uDir).rgb);\n"
	"  gl_FragColor = vec4(c, 1.0);\n"
	"}\n";

// The 13 taps of the downsample; the firefly-suppressing variant divides each
// weight by 1 + the tap's peak. The plain weights sum to exactly 1.
#define DOWNSAMPLE(WEIGHT) \
	HIGH_PRECISION \
	"varying vec2 vUV;\n" \
	"uniform sampler2D uScene;\n" \
	"uniform vec2 uTexel;\n" \
	"vec3 sum; float wsum;\n" \
	"void tap(vec2 o, float w) {\n" \
	"  vec3 c = texture2D(uScene, vUV + o * uTexel).rgb;\n" \
	"  " WEIGHT "\n" \
	"  sum += c * w; wsum += w;\n" \
	"}\n" \
	"void main() {\n" \
	"  sum = vec3(0.0); wsum = 0.0;\n" \
	"  tap(vec2(-2.0, -2.0), 0.03125); tap(vec2(2.0, -2.0), 0.03125);\n" \
	"  tap(vec2(-2.0, 2.0), 0.03125); tap(vec2(2.0, 2.0), 0.03125);\n" \
	"  tap(vec2(0.0, -2.0), 0.0625); tap(vec2(0.0, 2.0), 0.0625);\n" \
	"  tap(vec2(-2.0, 0.0), 0.0625); tap(vec2(2.0, 0.0), 0.0625);\n" \
	"  tap(vec2(0.0, 0.0), 0.125);\n" \
	"  tap(vec2(-1.0, -1.0), 0.125); tap(vec2(1.0, -1.0), 0.125);\n" \
	"  tap(vec2(-1.0, 1.0), 0.125); tap(vec2(1.0, 1.0), 0.125);\n" \
	"  gl_FragColor = vec4(sum / wsum, 1.0);\n" \
	"}\n"

// The taps form five overlapping boxes. The inner four, one uTexel out, carry 4 * 0.125 = 0.5. The
// outer nine make four boxes of 0.125 each, or 0.03125 per tap: a corner belongs to one box, an
// edge tap to two (0.0625) and the centre to all four (0.125). Broad overlap keeps small bright
// spots from flickering as they move between texels. The macro pastes WEIGHT between the fetch and
// the sum, so it may read c and change w. sum and wsum are globals because tap adds to them, and
// main must zero them first, as GLSL gives them no defined start value.
const char *const hdr_down_source = DOWNSAMPLE("");
// Take one centre tap of 99 among black ones: its weight falls from 0.125 to 0.00125, the weights
// add up to 0.87625, and the result is about 0.14, where the plain filter gives 12.4. The division
// by wsum is what keeps an even area unchanged: if every tap is 3, all weights shrink to a
// quarter, sum is 0.75, wsum 0.25, and the result is 3 again. The price is that small highlights
// lose energy, and they lose more each time this variant is applied. The peak of the three
// channels is used, so a saturated blue spot is held back as firmly as a white one.
const char *const hdr_down_karis_source = DOWNSAMPLE("w /= 1.0 + max(c.r, max(c.g, c.b));");

// A 3x3 tent: the weights are 1 2 1 across times 1 2 1 down, which makes 4 for the centre, 2 for
// each side and 1 for each corner. They total 4 + 8 + 4 = 16, and the final 0.0625 is 1 / 16, so
// an even area keeps its brightness; change one weight and that factor has to follow. uRadius
// stretches the tap distance in units of uTexel: 0 puts all nine taps on one point and returns the
// plain fetch, while larger values widen the glow until gaps show between the taps. Only one
// texture is read, so the shader itself does not add levels together.
const char *const hdr_up_source = HIGH_PRECISION
	"varying vec2 vUV;\n"
	"uniform sampler2D uScene;\n"
	"uniform vec2 uTexel;\n"
	"uniform float uRadius;\n"
	"void main() {\n"
	"  vec2 o = uTexel * uRadius;\n"
	"  vec3 c = 4.0 * texture2D(uScene, vUV).rgb;\n"
	"  c += 2.0 * (texture2D(uScene, vUV + vec2(o.x, 0.0)).rgb + texture2D(uScene, vUV - vec2(o.x, 0.0)).rgb);\n"
	"  c += 2.0 * (texture2D(uScene, vUV + vec2(0.0, o.y)).rgb + texture2D(uScene, vUV - vec2(0.0, o.y)).rgb);\n"
	"  c += texture2D(uScene, vUV + o).rgb + texture2D(uScene, vUV - o).rgb;\n"
	"  c += texture2D(uScene, vUV + vec2(o.x, -o.y)).rgb + texture2D(uScene, vUV + vec2(-o.x, o.y)).rgb;\n"
	"  gl_FragColor = vec4(c * 0.0625, 1.0);\n"
	"}\n";


// The display transform: resolve and decode the scene, add bloom, expand,
// tone-map with the chosen curve, keep highlight hues, convert the gamut and
// encode for the output with dither. Each choice among those is either fixed
// when the program is built (COMPOSITE_* defined by the loader for the
// frame's configuration) or, left undefined, made per pixel from the
// uniforms: a branch on a uniform costs a software rasteriser both sides for
// every pixel, a fixed one is folded away.
const char *const hdr_composite_source = HIGH_PRECISION R"(
#ifdef COMPOSITE_CURVE
#define CURVE_MODE COMPOSITE_CURVE
#else
#define CURVE_MODE int(uParms.z + 0.5)
#endif
#ifdef COMPOSITE_SSAA
#define SSAA_OFF (COMPOSITE_SSAA < 0)
#define SSAA_WEIGHTING float(COMPOSITE_SSAA)
#else
#define SSAA_OFF (uSsaa.x <= 0.0)
#define SSAA_WEIGHTING uSsaa.z
#endif
#ifdef COMPOSITE_CHROMA
#define CHROMA_ON (COMPOSITE_CHROMA != 0)
#else
#define CHROMA_ON true
#endif
#ifdef COMPOSITE_BLOOM
#define BLOOM_ON (COMPOSITE_BLOOM != 0)
#define BLOOM_WIDE (COMPOSITE_BLOOM == 2)
#else
#define BLOOM_ON true
#define BLOOM_WIDE (uBandW.y > 0.0)
#endif
#ifdef COMPOSITE_EXPAND
#define EXPAND_ON (COMPOSITE_EXPAND != 0)
#define EXPAND_CHANNELS (COMPOSITE_EXPAND == 1)
#else
#define EXPAND_ON (uExpand.x >= 0.5 && uParms.y > 1.0001)
#define EXPAND_CHANNELS (uExpand.x < 1.5)
#endif
#ifdef COMPOSITE_HL_DESAT
#define HL_DESAT_ON (COMPOSITE_HL_DESAT != 0)
#else
#define HL_DESAT_ON (uHlDesat > 0.5)
#endif
// Linear output is always tested on the uniform: with that early return
// folded away the compiler fuses the remaining products differently and the
// pixels round differently from the general program's.
#define OUTPUT_LINEAR (uOutEnc.x > 1.5)
#ifdef COMPOSITE_OUTPUT
#define OUTPUT_PQ (COMPOSITE_OUTPUT == 1)
#else
#define OUTPUT_PQ (uOutEnc.x > 0.5)
#endif
varying vec2 vUV;
uniform sampler2D uScene, uBloomT, uBloomW, uFilmLut, uFilmDesat, uLut;
uniform float uBloomAmt, uCa, uHlDesat, uEncScale, uFrame;
uniform vec3 uHal, uSsaa, uFilm, uAces;
uniform vec2 uOutEnc, uBandW, uExpand;
uniform vec4 uParms, uGt, uInScalars, uLimScalars, uTs, uCc, uCc2, uGm, uLutScale;
uniform mat3 uGamut, uInRgbToCam, uInConeToAab, uLimAabToCone, uLimCamToRgb;

float peakOf(vec3 c) { return max(c.r, max(c.g, c.b)); }

vec3 resolveScene() {
  if (SSAA_OFF) return texture2D(uScene, vUV).rgb;
  vec3 sum = vec3(0.0);
  vec3 logSum = vec3(0.0);
  float wsum = 0.0;
  for (int ky = 0; ky < 2; ky++) {
    for (int kx = 0; kx < 2; kx++) {
      vec2 k = vec2(float(kx) * 2.0 - 1.0, float(ky) * 2.0 - 1.0);
      vec3 c = texture2D(uScene, vUV + k * uSsaa.xy).rgb;
      float pk = peakOf(c);
      float w;
      if (SSAA_WEIGHTING > 2.5) {
        w = pk < uGt.y ? 1.0 : min(1.0, uGt.z * uGt.w * exp2(-1.442695 * uGt.w * max(pk - uGt.y, 0.0)));
      } else if (SSAA_WEIGHTING > 1.5) {
        float q = 0.24 / max(pk - 0.52, 0.24);
        w = q * q;
      } else if (SSAA_WEIGHTING > 0.5) {
        logSum += log2(c + 0.0001);
        w = 0.0;
      } else {
        w = 1.0 / (1.0 + pk);
      }
      sum += c * w;
      wsum += w;
    }
  }
  if (SSAA_WEIGHTING > 0.5 && SSAA_WEIGHTING <= 1.5) return max(exp2(logSum * 0.25) - 0.0001, 0.0);
  return sum / max(wsum, 1e-20);
}

float shoulder(float v, float f) {
  if (v <= 1.0) return f;
  float e = v - 1.0;
  return 1.0 + e * uAces.x * uAces.y / (e + uAces.x);
}

float channelCurve(float v, int mode) {
  float x = max(v, 0.0);
  if (mode == 0) {
    float K = uParms.w;
    float A = uParms.y - K;
    float e = v - K;
    return v <= K ? v : K + e * A / (e + A);
  }
  if (mode == 3) {
    float m = uGt.x;
    float t = clamp(v / m, 0.0, 1.0);
    float w0 = 1.0 - t * t * (3.0 - 2.0 * t);
    float w2 = v >= uGt.y ? 1.0 : 0.0;
    float w1 = 1.0 - w0 - w2;
    float T = m * pow(x / m, 1.33);
    float S = 1.0 - uGt.z * exp(-(v - uGt.y) * uGt.w);
    return (T * w0 + v * w1 + S * w2) * uAces.z;
  }
  float c = min(v, 1.0);
  float cx = max(c, 0.0);
  float f;
  if (mode == 1) f = c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14) * 1.2440945;
  else if (mode == 2) {
    float y = max(c - 0.004, 0.0);
    f = pow(y * (6.2 * y + 0.5) / (y * (6.2 * y + 1.7) + 0.06), 2.2) * 1.4629683;
  }
  else if (mode == 4) f = ((c * (0.15 * c + 0.05) + 0.004) / (c * (0.15 * c + 0.50) + 0.06) - 0.0666667) * 4.5319149;
  else if (mode == 5) f = pow(cx, 1.6) / (pow(cx, 1.5632) * 0.1674199 + 1.0730397) * 1.2404596;
  else if (mode == 6) f = log(1.0 + cx) / log(2.0 + 8.0 * pow(cx / 8.0, 0.2344653)) * (1.0 / 0.9542425) * 2.6616800;
  else if (mode == 7) f = pow(cx / (cx + 0.155) * 1.019, 2.2) * 1.3173380;
  else if (mode == 8) {
    float p = cx * (1.425 * cx + 0.05);
    f = pow(max((p + 0.004) / (p + 0.055 + 0.0491) - 0.0821, 0.0), 2.2) * 1.4132626;
  }
  else if (mode == 9) f = cx / (1.0 + cx) * 2.0;
  else if (mode == 10) f = cx * (1.0 + cx / 16.0) / (1.0 + cx) * 1.8823529;
  else if (mode == 11) f = (1.0 - exp(-cx)) * 1.5819767;
  else if (mode == 12) {
    float y = cx < 0.25 ? 1.1313708 * pow(cx, 1.25)
      : (cx < 0.70 ? 0.20 + (cx - 0.25) : 0.65 + 0.35 * (cx - 0.70) / ((cx - 0.70) + 0.35));
    f = y * 1.2322275;
  }
  else if (mode == 13) {
    float g = 1.0471038 * pow(cx / (cx + 0.9198583), 1.15);
    f = g * g / (g + 0.04) * 2.1854781;
  }
  else if (mode == 14) f = pow(cx, 0.6075);
  else if (mode == 15) f = cx;
  else if (mode == 16) f = 2.3 * cx / (2.3 * cx - cx + 1.0);
  else f = cx / (cx + 0.3010864) * 1.3010864;
  return shoulder(v, f);
}

float filmLut(float t) { return texture2D(uFilmLut, vec2((t * 255.0 + 0.5) / 256.0, 0.5)).r; }

vec3 filmicLog(vec3 c) {
  vec3 t = clamp((log2(max(c, vec3(1e-10))) + 12.4739312) * 0.04, 0.0, 1.0);
  vec3 d = t * 32.0;
  float z0 = floor(d.b);
  float f = d.b - z0;
  float x = min(d.r, 31.999);
  float u = (33.0 * z0 + x + 0.5) / 1089.0;
  float w = (d.g + 0.5) / 33.0;
  vec3 r = mix(texture2D(uFilmDesat, vec2(u, w)).rgb, texture2D(uFilmDesat, vec2(u + 33.0 / 1089.0, w)).rgb, f);
  t = clamp(r * uFilm.x, 0.0, 1.0);
  vec3 o = vec3(filmLut(t.r), filmLut(t.g), filmLut(t.b));
  return pow(max(o, 0.0), vec3(2.2)) * uFilm.z;
}

vec3 jodie(vec3 c) {
  float l = dot(c, vec3(0.2126, 0.7152, 0.0722));
  vec3 tv = c / (1.0 + c);
  return mix(c / (1.0 + l), tv, tv) * 2.0;
}

vec3 acesFitted(vec3 c) {
  mat3 mIn = mat3(vec3(0.59719, 0.07600, 0.02840), vec3(0.35458, 0.90834, 0.13383), vec3(0.04823, 0.01566, 0.83777));
  mat3 mOut = mat3(vec3(1.60475, -0.10208, -0.00327), vec3(-0.53108, 1.10813, -0.07276),
    vec3(-0.07367, -0.00605, 1.07602));
  vec3 v = mIn * c;
  v = (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.4329510) + 0.238081);
  return max(mOut * v, 0.0) * 1.6152077;
}

vec3 neutral(vec3 c) {
  float m = min(c.r, min(c.g, c.b));
  float offset = m < 0.08 ? m - 6.25 * m * m : 0.04;
  vec3 v = c - offset;
  float p = peakOf(v);
  if (p < 0.76) return v * 1.1506276;
  float d = 0.24;
  float pn = 1.0 - d * d / (p + d - 0.76);
  v *= pn / p;
  float g = 1.0 - 1.0 / (0.15 * (p - pn) + 1.0);
  return mix(v, vec3(pn), g) * 1.1506276;
}

vec3 agx(vec3 c) {
  mat3 mIn = mat3(vec3(0.842479062253094, 0.0784335999999992, 0.0792237451477643),
    vec3(0.0423282422610123, 0.878468636469772, 0.0791661274605434),
    vec3(0.0423756549057051, 0.0784336, 0.879142973793104));
  mat3 mOut = mat3(vec3(1.19687900512017, -0.0980208811401368, -0.0990297440797205),
    vec3(-0.0528968517574562, 1.15190312990417, -0.0989611768448433),
    vec3(-0.0529716355144438, -0.0980434501171241, 1.15107367264116));
  vec3 v = mIn * max(c, 0.0);
  v = clamp((log2(max(v, vec3(1e-10))) + 12.47393) / 16.500009, 0.0, 1.0);
  vec3 v2 = v * v;
  vec3 v4 = v2 * v2;
  v = 15.5 * v4 * v2 - 40.14 * v4 * v + 31.96 * v4 - 6.868 * v2 * v + 0.4298 * v2 + 0.1191 * v - 0.00232;
  return pow(max(mOut * v, 0.0), vec3(2.2)) * 1.4491792;
}

// The ACES 2.0 output transform of the full mode in single precision: the
// input model's JMh, the tone scale on J, chroma compression toward the
// reach gamut and gamut compression toward the limiting gamut with the
// per-hue table (cusp J, cusp M, reach M, 1/upper gamma), then RGB of the
// limiting gamut with 1.0 = 100 nits.
const mat3 AP0_TO_AP1 = mat3(1.4514393161, -0.0765537734, 0.0083161484, -0.2365107469, 1.1762296998,
  -0.0060324498, -0.2149285693, -0.0996759264, 0.9977163014);
const mat3 AP1_TO_AP0 = mat3(0.6954522414, 0.0447945634, -0.0055258826, 0.1406786965, 0.8596711185,
  0.0040252103, 0.1638690622, 0.0955343182, 1.0015006723);

float coneCompress(float x) {
  float p = pow(abs(x), 0.42);
  return sign(x) * p / (p + 27.13);
}

float coneDecompress(float x) {
  float a = min(abs(x), 0.99);
  return sign(x) * pow(27.13 * a / (1.0 - a), 1.0 / 0.42);
}

float jToY(float J, vec4 s) {
  return sign(J) * coneDecompress(s.w * pow(abs(J) / 100.0, s.z)) / s.x;
}

float yToJ(float Y, vec4 s) {
  return sign(Y) * 100.0 * pow(coneCompress(s.x * abs(Y)) / s.w, s.y);
}

float toneScale(float Y) {
  float f = uTs.x * pow(max(Y, 0.0) / (Y + uTs.y), uTs.z);
  return 100.0 * max(f * f / (f + uTs.w), 0.0);
}

vec4 hueTable(float h) {
  return texture2D(uLut, vec2(mod(h, 360.0) / 360.0, 0.5)) * uLutScale;
}

float toe(float x, float limit, float k1, float k2) {
  if (x > limit) return x;
  k2 = max(k2, 0.001);
  k1 = sqrt(k1 * k1 + k2 * k2);
  float k3 = (limit + k1) / (limit + k2);
  float m = k3 * x - k1;
  return 0.5 * (m + sqrt(m * m + 4.0 * k2 * k3 * x));
}

float chromaCompress(float J, float M, float tmJ, float h, float reachM) {
  if (M == 0.0) return 0.0;
  float nJ = tmJ / uCc.x;
  float snJ = max(0.0, 1.0 - nJ);
  float r = radians(h);
  float Mn = uCc2.y * (11.34072 * cos(r) + 16.46899 * cos(2.0 * r) + 7.88380 * cos(3.0 * r) +
    14.66441 * sin(r) - 6.37224 * sin(2.0 * r) + 9.19364 * sin(3.0 * r) + 77.12896);
  float limit = pow(nJ, uCc.y) * reachM / Mn;
  float m = M * pow(tmJ / J, uCc.y) / Mn;
  m = limit - toe(limit - m, limit - 0.001, snJ * uCc.z, sqrt(nJ * nJ + uCc.w));
  m = toe(m, limit, nJ * uCc2.x, snJ);
  return m * Mn;
}

float projectJ(float J, float M, float focusJ, float Jmax, float G) {
  float Ms = M / G;
  float a = Ms / focusJ;
  if (J < focusJ) return 2.0 * J / ((1.0 - Ms) + sqrt((1.0 - Ms) * (1.0 - Ms) + 4.0 * a * J));
  float b = -(1.0 + Ms + Jmax * a);
  float c = Jmax * Ms + J;
  return -2.0 * c / (b - sqrt(b * b - 4.0 * a * c));
}

vec2 gamutCompress(float J, float M, vec4 t) {
  float Jmax = uCc.x;
  if (J <= 0.0) return vec2(0.0);
  if (M < 0.0 || J > Jmax) return vec2(J, 0.0);
  float Jc = t.x;
  float Mc = t.y;
  float focusJ = Jc + (uCc2.z - Jc) * min(1.3 - Jc / Jmax, 1.0);
  float Jt = Jc + 0.3 * (Jmax - Jc);
  float G = Jmax * uCc2.w;
  if (J > Jt) {
    float l = log((Jmax - Jt) / max(Jmax - J, 0.0001)) * 0.4342944819;
    G *= 1.0 + l * l;
  }
  float iJ = projectJ(J, M, focusJ, Jmax, G);
  float slope = (iJ < focusJ ? iJ : Jmax - iJ) * (iJ - focusJ) / (focusJ * G);
  float iJc = projectJ(Jc, Mc, focusJ, Jmax, G);
  float lower = iJc * pow(iJ / iJc, uGm.x) * Mc / (Jc - slope * Mc);
  float upper = (Jmax - iJc) * pow((Jmax - iJ) / (Jmax - iJc), t.w) * Mc / ((Jmax - Jc) + slope * Mc);
  float s = 0.12 * Mc;
  float k = max(s - abs(lower - upper), 0.0) / s;
  float boundary = min(lower, upper) - k * k * k * s / 6.0;
  if (boundary <= 0.0) return vec2(J, 0.0);
  float R = Jmax * pow(iJ / Jmax, uCc.y) * t.z / (Jmax - slope * t.z);
  float ratio = boundary / R;
  float T = max(ratio, 0.75) * boundary;
  if (M > T && ratio < 1.0) {
    float scale = (R - T) / ((R - T) / (boundary - T) - 1.0);
    float n = (M - T) / scale;
    M = T + scale * n / (1.0 + n);
  }
  return vec2(iJ + M * slope, M);
}

vec3 aces2Transform(vec3 c) {
  vec3 ap0 = AP1_TO_AP0 * clamp(AP0_TO_AP1 * (c * uGm.w), 0.0, uGm.y);
  vec3 cone = uInRgbToCam * ap0;
  cone = vec3(coneCompress(cone.r), coneCompress(cone.g), coneCompress(cone.b));
  vec3 aab = uInConeToAab * cone;
  if (aab.x <= 0.0) return vec3(0.0);
  float J = 100.0 * pow(aab.x, uInScalars.y);
  float M = length(aab.yz);
  float h = M > 1e-7 ? degrees(atan(aab.z, aab.y)) : 0.0;
  if (h < 0.0) h += 360.0;
  float tmJ = yToJ(toneScale(jToY(J, uInScalars) * 0.01), uInScalars);
  // chroma compression keeps the hue: one table read serves both compressors
  vec4 t = hueTable(h);
  vec2 jm = gamutCompress(tmJ, chromaCompress(J, M, tmJ, h, t.z), t);
  float r = radians(h);
  vec3 lab = vec3(pow(max(jm.x, 0.0) / 100.0, uLimScalars.z), jm.y * cos(r), jm.y * sin(r));
  vec3 lc = uLimAabToCone * lab;
  return uLimCamToRgb * vec3(coneDecompress(lc.r), coneDecompress(lc.g), coneDecompress(lc.b));
}

float expandOne(float v) {
  float K = uExpand.y;
  if (v < K) return v;
  float t = clamp((v - K) / max(1.0 - K, 0.0001), 0.0, 1.0);
  return K + (1.0 - K) * t + (uParms.y - 1.0) * t * t + max(v - 1.0, 0.0);
}

float pqEncode(float y) {
  float p = pow(y, 0.1593017578125);
  return pow((0.8359375 + 18.8515625 * p) / (1.0 + 18.6875 * p), 78.84375);
}

void main() {
  vec2 caD = vUV - 0.5;
  float caR = dot(caD, caD) * uCa;
  vec3 scene = resolveScene();
  if (CHROMA_ON && caR != 0.0) {
    scene.r = texture2D(uScene, vUV - caD * caR).r;
    scene.b = texture2D(uScene, vUV + caD * caR).b;
  }
  vec3 lin = pow(abs(scene * uEncScale), vec3(2.4));
  if (BLOOM_ON) {
    vec3 bl = uBandW.x * texture2D(uBloomT, vUV).rgb;
    if (BLOOM_WIDE) bl += uBandW.y * texture2D(uBloomW, vUV).rgb;
    lin += uBloomAmt * uHal * bl;
  }
  if (EXPAND_ON) {
    if (EXPAND_CHANNELS) {
      lin = vec3(expandOne(lin.r), expandOne(lin.g), expandOne(lin.b));
    } else {
      float p = peakOf(lin);
      if (p > 0.00001) lin *= expandOne(p) / p;
    }
  }
  float hlP = peakOf(lin);
  int mode = CURVE_MODE;
  if (mode >= 18) {
    if (mode == 18) lin = filmicLog(lin);
    else if (mode == 19) lin = jodie(lin);
    else if (mode == 20) lin = acesFitted(lin);
    else if (mode == 21) lin = neutral(lin);
    else if (mode == 22) lin = agx(lin);
    else lin = aces2Transform(lin);
  } else {
    lin = vec3(channelCurve(lin.r, mode), channelCurve(lin.g, mode), channelCurve(lin.b, mode));
  }
  if (HL_DESAT_ON) {
    float hlq = peakOf(lin);
    float g = 1.0 - 1.0 / (0.15 * max(hlP - hlq, 0.0) + 1.0);
    lin = mix(lin, vec3(hlq), g);
  }
  lin = uGamut * lin;
  if (OUTPUT_LINEAR) {
    gl_FragColor = vec4(lin * uParms.x, 1.0);
    return;
  }
  vec3 y = clamp(lin * uParms.x, 0.0, 1.0);
  vec3 enc = OUTPUT_PQ ? vec3(pqEncode(y.r), pqEncode(y.g), pqEncode(y.b)) : pow(y, vec3(1.0 / 2.4));
  float n = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  float k = 3.0 * uFrame;
  vec3 offset = fract(n + (vec3(k) + vec3(0.0, 1.0, 2.0)) * 0.6180339887) - 0.5;
  gl_FragColor = vec4(clamp(enc + offset * uOutEnc.y, 0.0, 1.0), 1.0);
}
)";
