/*
 * Compiles and links the GLSL programs of the HDR and supersampled output paths and keeps their
 * names and uniform locations in the shared hdr_programs. A name of 0 means not built, so
 * hdr_programs_ready and ldr_program_ready fill in only what is absent. The composite is built
 * first with its choices left to uniforms, and hdr_composite_use later swaps in one specialised
 * for the frame's variant. A composite failure in hdr_programs_ready switches HDR output off,
 * while a bloom failure only sets hdr_bloom_prog_bad.
 */
#include "renderer/display/programs.h"

#include <GLES2/gl2.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "renderer/backend/BackEndUtils.h"
#include "renderer/display/display.h"
#include "renderer/display/glsl_sources.h"
#include "renderer/gl/gl_recorder.h"

hdrPrograms_t hdr_programs;
bool hdr_bloom_prog_bad;

// Indexed by hdrCompositeUniform_t: InstallComposite stores the location of entry i in
// composite_u[i], so an entry added or moved here needs the same change in the enum.
static const char *const compositeUniformNames[CU_COUNT] = {
	"uScene", "uBloomT", "uBloomW", "uFilmLut", "uFilmDesat", "uLut",
	"uBloomAmt", "uCa", "uHlDesat", "uEncScale", "uFrame",
	"uHal", "uSsaa", "uFilm", "uAces",
	"uOutEnc", "uBandW", "uExpand",
	"uParms", "uGt", "uInScalars", "uLimScalars", "uTs", "uCc", "uCc2", "uGm", "uLutScale",
	"uGamut", "uInRgbToCam", "uInConeToAab", "uLimAabToCone", "uLimCamToRgb",
};

static void ForgetLocations() {
	int *const groups[] = {&hdr_programs.brightScene, &hdr_programs.brightThresh, &hdr_programs.brightKnee,
		&hdr_programs.brightBrightKnee, &hdr_programs.brightEncScale, &hdr_programs.brightTexel,
		&hdr_programs.blurScene, &hdr_programs.blurDir, &hdr_programs.downScene, &hdr_programs.downTexel,
		&hdr_programs.karisScene, &hdr_programs.karisTexel, &hdr_programs.upScene, &hdr_programs.upTexel,
		&hdr_programs.upRadius, &hdr_programs.blitTex};
	for (int *location : groups) {
		*location = -1;
	}
	for (int &location : hdr_programs.composite_u) {
		location = -1;
	}
	// Both variants return to the general one along with the locations, so no record of a
	// specialised build outlives the program it described.
	hdr_programs.compositeVariant = hdr_programs.compositeFailed = HDR_COMPOSITE_RUN_TIME;
}

// Zeroed names make the ready functions build again in the new context. Clearing
// hdr_bloom_prog_bad gives bloom another chance there too.
void hdr_programs_forget() {
	hdr_programs.composite = hdr_programs.bright = hdr_programs.blur = 0;
	hdr_programs.down = hdr_programs.downKaris = hdr_programs.up = hdr_programs.blit = 0;
	ForgetLocations();
	hdr_bloom_prog_bad = false;
}

// Static storage starts zeroed, but 0 is a valid uniform location; this constructor puts -1 in
// place before any program exists. GL ignores uniform writes to -1.
static struct ForgetAtLoad {
	ForgetAtLoad() { ForgetLocations(); }
} forgetAtLoad;

unsigned hdr_compile(unsigned stage, const char *source) {
	const GLuint shader = glrCreateShader(stage);
	if (!shader) {
		return 0;
	}
	glrShaderSource(shader, 1, &source, nullptr);
	glrCompileShader(shader);
	GLint ok = GL_FALSE;
	glrGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
	if (ok) {
		return shader;
	}
	char text[512] = {};
	GLsizei length = 0;
	// One byte less than the zeroed buffer is offered, so the text ends in a null even if the log
	// fills all 511 bytes.
	glrGetShaderInfoLog(shader, sizeof(text) - 1, &length, text);
	hdr_log(DISPLAY_LOG_ERROR, "[tavro] HDR shader: %s\n", text);
	glrDeleteShader(shader);
	return 0;
}

// Links two compiled stages with aPos at 0; 0 when the link fails.
static GLuint Link(GLuint vertex, GLuint fragment) {
	const GLuint program = glrCreateProgram();
	glrAttachShader(program, vertex);
	glrAttachShader(program, fragment);
	// An attribute binding takes effect only at the next link, so this must precede
	// glrLinkProgram. Index 0 is where lr_present_geometry supplies its positions.
	glrBindAttribLocation(program, 0, "aPos");
	glrLinkProgram(program);
	R_ProgramBuilt(false);
	GLint ok = GL_FALSE;
	glrGetProgramiv(program, GL_LINK_STATUS, &ok);
	// A shader deleted while attached lives on until it is detached; detaching here lets the
	// caller's DeleteShaders really free it.
	glrDetachShader(program, vertex);
	glrDetachShader(program, fragment);
	if (!ok) {
		glrDeleteProgram(program);
		return 0;
	}
	return program;
}

// Accepts zeros, so an error path can pass every handle it tried to make, whether or not it
// compiled.
static void DeleteShaders(std::initializer_list<GLuint> shaders) {
	for (GLuint shader : shaders) {
		if (shader) {
			glrDeleteShader(shader);
		}
	}
}

static void DisablePipeline(const char *why) {
	hdr_log(DISPLAY_LOG_ERROR,
		"[tavro] HDR: %s; disabling the HDR pass. Switch Color Format to 24-bit for correct colors.\n", why);
	displayOutput_t &d = hdr_display();
	d.hdr_pq_output = false;
	d.hdr_scrgb_output = false;
	d.hdr_output_active = false;
}

// Each choice that is not -1 becomes one define ahead of the shared text. Curve 3 and ssaa -2 with
// the rest at -1 give "#define COMPOSITE_CURVE 3" and "#define COMPOSITE_SSAA -2"; note that -2 is
// a real choice and is written out. GLSL allows only comments and blanks before #version, so the
// shared text must not carry that directive.
std::string hdr_composite_variant_source(const hdrCompositeVariant_t &variant) {
	const std::pair<const char *, int> choices[] = {{"COMPOSITE_CURVE", variant.curve},
		{"COMPOSITE_SSAA", variant.ssaa}, {"COMPOSITE_CHROMA", variant.chroma}, {"COMPOSITE_BLOOM", variant.bloom},
		{"COMPOSITE_EXPAND", variant.expand}, {"COMPOSITE_HL_DESAT", variant.hlDesat},
		{"COMPOSITE_OUTPUT", variant.output}};
	std::string source;
	for (const auto &choice : choices) {
		if (choice.second != -1) {
			source += std::string("#define ") + choice.first + " " + std::to_string(choice.second) + "\n";
		}
	}
	return source + hdr_composite_source;
}

// The composite program for a variant, or 0 with the reason.
static GLuint CompositeProgram(const hdrCompositeVariant_t &variant, const char *&why) {
	const GLuint vertex = hdr_compile(GL_VERTEX_SHADER, hdr_vertex_source);
	const GLuint fragment =
		vertex ? hdr_compile(GL_FRAGMENT_SHADER, hdr_composite_variant_source(variant).c_str()) : 0;
	if (!vertex || !fragment) {
		DeleteShaders({vertex, fragment});
		why = "composite shader did not compile";
		return 0;
	}
	const GLuint program = Link(vertex, fragment);
	DeleteShaders({vertex, fragment});
	// Set even when the link succeeds; callers read the reason only when the result is 0.
	why = "composite program did not link";
	return program;
}

static void InstallComposite(GLuint program, const hdrCompositeVariant_t &variant) {
	hdr_programs.composite = program;
	hdr_programs.compositeVariant = variant;
	for (int i = 0; i < CU_COUNT; i++) {
		// A specialised variant may compile some uniforms away. Their location is then -1 and
		// setting them has no effect, so one upload routine can serve every variant.
		hdr_programs.composite_u[i] = glrGetUniformLocation(program, compositeUniformNames[i]);
	}
}

static bool BuildComposite() {
	const char *why = "";
	const GLuint program = CompositeProgram(HDR_COMPOSITE_RUN_TIME, why);
	if (!program) {
		DisablePipeline(why);
		return false;
	}
	InstallComposite(program, HDR_COMPOSITE_RUN_TIME);
	return true;
}

// Needs a composite already built by hdr_programs_ready. The old program is deleted only once its
// replacement has linked, so a failed build leaves something to draw with.
void hdr_composite_use(const hdrCompositeVariant_t &variant) {
	if (variant != hdr_programs.compositeVariant && variant != hdr_programs.compositeFailed) {
		const char *why = "";
		const GLuint program = CompositeProgram(variant, why);
		if (program) {
			glrDeleteProgram(hdr_programs.composite);
			InstallComposite(program, variant);
		} else {
			// the program in use serves every configuration, only slower
			hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: %s for this configuration; keeping the general one\n", why);
			// Remembering the variant stops the same failing build from being repeated on the next
			// call. Only the latest failure is kept.
			hdr_programs.compositeFailed = variant;
		}
	}
	glrUseProgram(hdr_programs.composite);
}

// Bright pass and blur are published together or not at all: if either fails, both are deleted and
// the names stay 0.
static void BuildBloom() {
	const GLuint vertex = hdr_compile(GL_VERTEX_SHADER, hdr_vertex_source);
	const GLuint bright = hdr_compile(GL_FRAGMENT_SHADER, hdr_bright_source);
	const GLuint blur = hdr_compile(GL_FRAGMENT_SHADER, hdr_blur_source);
	if (!vertex || !bright || !blur) {
		hdr_bloom_prog_bad = true;
		hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: bloom shader did not compile; bloom disabled\n");
		DeleteShaders({vertex, bright, blur});
		return;
	}
	const GLuint brightProgram = Link(vertex, bright);
	const GLuint blurProgram = Link(vertex, blur);
	DeleteShaders({vertex, bright, blur});
	if (!brightProgram || !blurProgram) {
		if (brightProgram) glrDeleteProgram(brightProgram);
		if (blurProgram) glrDeleteProgram(blurProgram);
		hdr_bloom_prog_bad = true;
		hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: bloom program did not link; bloom disabled\n");
		return;
	}
	hdrPrograms_t &p = hdr_programs;
	p.bright = brightProgram;
	p.blur = blurProgram;
	p.brightScene = glrGetUniformLocation(brightProgram, "uScene");
	p.brightThresh = glrGetUniformLocation(brightProgram, "uThresh");
	p.brightEncScale = glrGetUniformLocation(brightProgram, "uEncScale");
	p.brightTexel = glrGetUniformLocation(brightProgram, "uTexel");
	p.brightKnee = glrGetUniformLocation(brightProgram, "uKnee");
	p.brightBrightKnee = glrGetUniformLocation(brightProgram, "uBrightKnee");
	p.blurScene = glrGetUniformLocation(blurProgram, "uScene");
	p.blurDir = glrGetUniformLocation(blurProgram, "uDir");
}

static void BuildConvolution() {
	const GLuint vertex = hdr_compile(GL_VERTEX_SHADER, hdr_vertex_source);
	const GLuint down = hdr_compile(GL_FRAGMENT_SHADER, hdr_down_source);
	const GLuint karis = hdr_compile(GL_FRAGMENT_SHADER, hdr_down_karis_source);
	const GLuint up = hdr_compile(GL_FRAGMENT_SHADER, hdr_up_source);
	// The karis shader is left out of this test because it is optional; a 0 there only leaves
	// downKaris at 0.
	if (!vertex || !down || !up) {
		hdr_bloom_prog_bad = true;
		hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: convolution bloom shader did not compile; bloom disabled\n");
		DeleteShaders({vertex, down, karis, up});
		return;
	}
	const GLuint downProgram = Link(vertex, down);
	const GLuint upProgram = Link(vertex, up);
	if (!downProgram || !upProgram) {
		if (downProgram) glrDeleteProgram(downProgram);
		if (upProgram) glrDeleteProgram(upProgram);
		DeleteShaders({vertex, down, karis, up});
		hdr_bloom_prog_bad = true;
		hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: convolution bloom program did not link; bloom disabled\n");
		return;
	}
	hdrPrograms_t &p = hdr_programs;
	p.down = downProgram;
	p.up = upProgram;
	p.downScene = glrGetUniformLocation(downProgram, "uScene");
	p.downTexel = glrGetUniformLocation(downProgram, "uTexel");
	if (karis) {
		// without it the plain downsample serves the first level
		p.downKaris = Link(vertex, karis);
		if (p.downKaris) {
			p.karisScene = glrGetUniformLocation(p.downKaris, "uScene");
			p.karisTexel = glrGetUniformLocation(p.downKaris, "uTexel");
		}
	}
	p.upScene = glrGetUniformLocation(upProgram, "uScene");
	p.upTexel = glrGetUniformLocation(upProgram, "uTexel");
	p.upRadius = glrGetUniformLocation(upProgram, "uRadius");
	DeleteShaders({vertex, down, karis, up});
}

bool hdr_programs_ready() {
	if (!hdr_programs.composite && !BuildComposite()) {
		return false;
	}
	// The flag is tested again before the convolution, so a failure in BuildBloom also skips
	// BuildConvolution. Neither changes the result, as the composite can run without bloom.
	if (!hdr_programs.bright && !hdr_bloom_prog_bad) {
		BuildBloom();
	}
	if (!hdr_programs.down && !hdr_bloom_prog_bad) {
		BuildConvolution();
	}
	return true;
}

void ldr_program_ready() {
	if (hdr_programs.blit) {
		return;
	}
	const GLuint vertex = hdr_compile(GL_VERTEX_SHADER, hdr_vertex_source);
	const GLuint fragment = hdr_compile(GL_FRAGMENT_SHADER, hdr_blit_source);
	if (vertex && fragment) {
		// On failure blit stays 0 and blitTex stays -1, so a nonzero blit is the sign that the
		// program can be used.
		hdr_programs.blit = Link(vertex, fragment);
		if (hdr_programs.blit) {
			hdr_programs.blitTex = glrGetUniformLocation(hdr_programs.blit, "uTex");
		}
	}
	DeleteShaders({vertex, fragment});
}

void ldr_program_delete() {
	if (hdr_programs.blit) {
		glrDeleteProgram(hdr_programs.blit);
	}
	hdr_programs.blit = 0;
	hdr_programs.blitTex = -1;
}
