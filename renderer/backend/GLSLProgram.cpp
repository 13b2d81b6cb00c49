/*
 * Builds the renderer's GLSL programs from tables of sources and sets their uniforms. A build
 * patches the fragment source, compiles and links, then looks up locations and sets starting
 * values; it can run at once or leave rows pending, to be built some at a time or when a pass
 * first binds them. backEnd.currentProgram is the shared record of the bound program: the uniform
 * setters write to that program and skip values its cache already holds. A program must therefore
 * be bound through GL_UseProgram before its uniforms are set.
 */
#include "renderer/backend/GLSLProgram.h"

#include <cstring>
#include <initializer_list>

#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/Str.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/material/MaterialServices.h"
#include "renderer/gl/gl_recorder.h"

shaderProgram_s interactionShader;
shaderProgram_s interactionPhongShader;
shaderProgram_s diffuseMapShader;
shaderProgram_s diffuseMapGuiShader;
shaderProgram_s softParticleShader;
shaderProgram_s softParticleKeepShader;
shaderProgram_s skyboxCubeShader;
shaderProgram_s reflectionCubeShader;
shaderProgram_s diffuseCubeShader;
shaderProgram_s zfillShader;
shaderProgram_s zfillOpaqueShader;
shaderProgram_s zfillClipShader;
shaderProgram_s fogShader;
shaderProgram_s blendLightShader;
shaderProgram_s stencilShadowShader;
shaderProgram_s stageShaders[MAX_STAGE_PROGRAMS];

namespace {

// Indexed by the U_ constants, so both orders must agree. The null entry keeps its slot: it gets
// location -1 and the setters never upload it.
const char *const uniformNames[SHADER_UNIFORMS] = {
	"u_glColor", "u_alphaTest", "u_specularExponent", "u_modelMatrix", nullptr,
	"u_modelViewProjectionMatrix", "u_modelViewMatrix", "u_textureMatrix", "u_lightOrigin", "u_viewOrigin",
	"u_lightProjection", "u_bumpMatrixS", "u_bumpMatrixT", "u_diffuseMatrixS", "u_diffuseMatrixT",
	"u_specularMatrixS", "u_specularMatrixT", "u_colorModulate", "u_colorAdd", "u_diffuseColor",
	"u_specularColor", "u_hdrParms", "u_fogColor", "u_fogMatrix", "u_clipPlane",
	"u_projectionMatrix", "u_vertexParms", "u_screenParms",
};

struct attributeBinding_t {
	GLuint location;
	const char *name;
};
// Every program gets the same fixed locations, so vertex arrays set up for one program fit the
// next.
const attributeBinding_t attributeBindings[] = {
	{ATTR_VERTEX, "attr_Vertex"},
	{ATTR_COLOR, "attr_Color"},
	{ATTR_TEXCOORD, "attr_TexCoord"},
	{ATTR_NORMAL, "attr_Normal"},
	{ATTR_TANGENT, "attr_Tangent"},
	{ATTR_BITANGENT, "attr_Bitangent"},
};

// How a row's fragment source is changed before it is compiled.
enum sourcePatch_t { PATCH_NONE, PATCH_INTERACTION, PATCH_NO_DISCARD };

// One program to build: the record to fill, its two sources and the change made to the fragment
// source. Rows may share a source, as softParticle and softParticleKeep do, differing only in the
// patch.
struct programRow_t {
	shaderProgram_s *program;
	const char *name;
	// The address of the source pointer, followed only when the program is built, so the tables do
	// not depend on the start-up order of other translation units.
	const char *const *vertexSource;
	const char *const *fragmentSource;
	sourcePatch_t patch;
	const char *line;  // printed before loading; null prints nothing
};

// What the first frames draw (the console and the menus): built in the
// start-up itself. The others wait for the frames after it.
bool FirstNeeded(const shaderProgram_s *program) {
	// Compared by record address; BuildPrograms and R_BuildPendingGLSLPrograms both use this to
	// give these two programs precedence.
	return program == &diffuseMapGuiShader || program == &diffuseMapShader;
}

const programRow_t fixedPrograms[] = {
	{&interactionShader, "interaction", &interactionShaderVP, &interactionShaderFP, PATCH_INTERACTION,
		"Loading main interaction shader\n"},
	{&interactionPhongShader, "interactionPhong", &interactionPhongShaderVP, &interactionPhongShaderFP, PATCH_NONE,
		"Loading main interaction shader (Phong) \n"},
	{&diffuseMapShader, "diffuseMap", &diffuseMapShaderVP, &diffuseMapShaderFP, PATCH_NONE,
		"Loading default diffuse shader\n"},
	{&diffuseMapGuiShader, "diffuseMapGui", &diffuseMapShaderVP, &diffuseMapGuiShaderFP, PATCH_NONE,
		"Loading GUI diffuse shader\n"},
	{&softParticleShader, "softParticle", &diffuseMapShaderVP, &softParticleShaderFP, PATCH_NONE,
		"Loading soft particle shader\n"},
	{&softParticleKeepShader, "softParticleKeep", &diffuseMapShaderVP, &softParticleShaderFP, PATCH_NO_DISCARD,
		nullptr},
	{&skyboxCubeShader, "skyboxCube", &skyboxCubeShaderVP, &cubeMapShaderFP, PATCH_NONE,
		"Loading skybox cubemap shader\n"},
	{&reflectionCubeShader, "reflectionCube", &reflectionCubeShaderVP, &cubeMapShaderFP, PATCH_NONE,
		"Loading reflection cubemap shader\n"},
	{&diffuseCubeShader, "diffuseCube", &diffuseCubeShaderVP, &cubeMapShaderFP, PATCH_NONE,
		"Loading diffuse cubemap shader\n"},
	{&zfillShader, "zfill", &zfillShaderVP, &zfillShaderFP, PATCH_NONE, "Loading Zfill shader\n"},
	{&zfillOpaqueShader, "zfillOpaque", &zfillShaderVP, &zfillOpaqueShaderFP, PATCH_NONE,
		"Loading Zfill shader (opaque)\n"},
	{&zfillClipShader, "zfillClip", &zfillClipShaderVP, &zfillClipShaderFP, PATCH_NONE,
		"Loading Zfill shader (Clip plane version)\n"},
	{&fogShader, "fog", &fogShaderVP, &fogShaderFP, PATCH_NONE, "Loading Fog shader\n"},
	{&blendLightShader, "blendLight", &blendLightShaderVP, &fogShaderFP, PATCH_NONE, "Loading BlendLight shader\n"},
	{&stencilShadowShader, "stencilShadow", &stencilShadowShaderVP, &stencilShadowShaderFP, PATCH_NONE,
		"Loading Stencil shadow shader\n"},
};

// Kept apart from the fixed rows because their loading line is printed from the name.
const programRow_t stagePrograms[] = {
	{&stageShaders[STAGE_PROGRAM_HEAT_HAZE], "heatHaze", &heatHazeShaderVP, &heatHazeShaderFP, PATCH_NONE, nullptr},
	{&stageShaders[STAGE_PROGRAM_HEAT_HAZE_MASK], "heatHazeMask", &heatHazeShaderVP, &heatHazeMaskShaderFP,
		PATCH_NONE, nullptr},
	{&stageShaders[STAGE_PROGRAM_HEAT_HAZE_MASK_VERTEX], "heatHazeMaskVertex", &heatHazeShaderVP,
		&heatHazeMaskVertexShaderFP, PATCH_NONE, nullptr},
	{&stageShaders[STAGE_PROGRAM_COLOR_PROCESS], "colorProcess", &colorProcessShaderVP, &colorProcessShaderFP,
		PATCH_NONE, nullptr},
	{&stageShaders[STAGE_PROGRAM_BUMPY_ENVIRONMENT], "bumpyEnvironment", &bumpyEnvironmentShaderVP,
		&bumpyEnvironmentShaderFP, PATCH_NONE, nullptr},
};

// A sharpened colour basis: surface and light colours multiply there. Each
// row of the first sums to 1, so white stays white; the second is its inverse.
// Column order, as GLSL's mat3 constructor reads them.
const float spectralMix[9] = {0.7393385f, 0.0644825f, 0.0589680f, 0.2156547f, 0.8529482f, 0.0610964f, 0.0450068f,
	0.0825692f, 0.8799356f};
// Must stay the inverse of spectralMix: if one changes, the other has to be recomputed, or white
// light would tint the surface.
const float spectralUnmix[9] = {1.3859349f, -0.0964334f, -0.0861814f, -0.3476714f, 1.2045286f, -0.0603349f,
	-0.0382636f, -0.1080952f, 1.1465163f};

kaStr Mat3Text(const char *name, const float m[9]) {
	kaStr text = "  mat3 ";
	text += name;
	text += " = mat3(";
	for (int i = 0; i < 9; i++) {
		// Seven decimals carry the constants in full, and the fixed format always writes a decimal
		// point, which GLSL ES 1.00 needs since it does not convert integers to floats.
		text += va("%s%.7f", i ? ", " : "", m[i]);
	}
	text += ");\n";
	return text;
}

// A shorter (filtered) normal lowers the specular exponent, so minified
// normal maps do not sparkle.
void PatchSpecularAA(kaStr &source) {
	// The patch works by exact text, so an edit to the falloff lines in the shader must be matched
	// in interactionSpecularFalloffText.
	if (source.Find(interactionSpecularFalloffText) < 0) {
		common->Warning("r_specularAA: GLES falloff lines not found; shader left stock");
		return;
	}
	// A normal of length 1 keeps the exponent 12. At length 0.9 the factor is 0.9 / (0.9 + 1.2) =
	// 0.43, and the exponent falls to about 5.1, a wider and softer highlight.
	source.Replace(interactionSpecularFalloffText,
		"  float tkLen = length(N);\n"
		"  float tkFt = tkLen / (tkLen + 12.0 * (1.0 - tkLen));\n"
		"  float specularFalloff = pow(max(NdotH, 0.0), 12.0 * tkFt);\n");
}

void PatchSpectralMix(kaStr &source) {
	if (source.Find(interactionOutputText) < 0) {
		return;
	}
	kaStr output = "  vec3 smBase = skarn3Epilogue(color);\n";
	output += Mat3Text("smM", spectralMix);
	output += Mat3Text("smN", spectralUnmix);
	// Surface and light are each taken into the mixed basis, multiplied there and brought back.
	// White light maps to (1, 1, 1), so the product is smM * smBase and smN returns smBase
	// unchanged.
	output += "  gl_FragColor = vec4(smN * ((smM * smBase) * (smM * var_Color.rgb)), 1.0);\n";
	output += "  gl_FragColor.a = var_Color.a;\n";
	source.Replace(interactionOutputText, output.c_str());
}

// The epilogue variant the programs were last built with; -1 before the first build.
int builtEpilogueVariant = -1;

// Fixes the clamp mode and the gamma step of a source that ends with the
// colour epilogue, just after its version line.
void DefineEpilogueVariant(kaStr &source, int variant) {
	// Sources without the epilogue get no defines, as they would not use them.
	if (source.Find("skarn3Epilogue(") < 0) {
		return;
	}
	const int lineEnd = source.Find('\n');
	// A #version directive must come before any other statement, so the defines go after the first
	// line break. Variant 4 gives clamp 1 and gamma 1; variant 2 gives clamp 2 and gamma 0.
	source.Insert(va("#define EPILOGUE_CLAMP %d\n#define EPILOGUE_GAMMA %d\n", variant % 3, variant / 3), lineEnd + 1);
}

kaStr FragmentSource(const programRow_t &row) {
	kaStr source = *row.fragmentSource;
	// Uses the variant recorded by the last BuildPrograms, not the present setting, so rows built
	// later match those built at once.
	DefineEpilogueVariant(source, builtEpilogueVariant);
	if (row.patch == PATCH_INTERACTION) {
		if (r_specularAA.GetInteger()) {
			PatchSpecularAA(source);
		}
		if (r_spectralMix.GetInteger()) {
			PatchSpectralMix(source);
		}
	} else if (row.patch == PATCH_NO_DISCARD) {
		for (const char *statement : softParticleDiscardTexts) {
			source.Replace(statement, "");
		}
	}
	return source;
}

void PrintLoading(const programRow_t &row, bool stage) {
	if (stage) {
		common->Printf("Loading %s stage shader\n", row.name);
	} else if (row.line) {
		common->Printf("%s", row.line);
	}
}

void BuildProgram(const programRow_t &row) {
	// Clears the uniform cache along with the handles. A value cached for the old program would
	// make the setters skip an upload the new one needs.
	memset(row.program, 0, sizeof(*row.program));
	R_LoadGLSLShader(*row.vertexSource, row.program, GL_VERTEX_SHADER);
	R_LoadGLSLShader(FragmentSource(row).c_str(), row.program, GL_FRAGMENT_SHADER);
	// Before GL is initialised the link returns false, and the record simply stays zeroed.
	if (R_LinkGLSLShader(row.program, row.name)) {
		RB_GLSL_GetUniformLocations(row.program);
	}
}

void PrintShaderLog(const char *label, GLuint shader) {
	char log[1024];
	GLsizei length = 0;
	glrGetShaderInfoLog(shader, sizeof(log), &length, log);
	// A negative precision would make printf ignore the limit and read on to the terminator, so
	// the length is held at 0 or more.
	if (length < 0) {
		length = 0;
	}
	common->Printf("%s:\n%.*s\n", label, int(length), log);
}

void SetInitialUniform(shaderProgram_s *program, int which, int count, const float *value) {
	// The setters below write to backEnd.currentProgram, so program must be the bound one. Going
	// through them also records the starting value in the cache.
	if (program->uniforms[which] < 0) {
		return;
	}
	if (count == 16) {
		GL_UniformMatrix4fv(which, value);
	} else {
		GL_Uniform1fv(which, value);
	}
}

}  // namespace

// ------------------------------------------------------------ building

namespace {

const int numFixedPrograms = int(sizeof(fixedPrograms) / sizeof(fixedPrograms[0]));
// Fixed rows come first in the common numbering: with 15 of them, row 15 is stagePrograms[0].
const int numPrograms = numFixedPrograms + int(sizeof(stagePrograms) / sizeof(stagePrograms[0]));

// Rows the last build left for later, in row order.
bool pendingRows[numPrograms];
// Must equal the number of true entries in pendingRows: the searches for a pending row are skipped
// when it is 0.
int pendingCount;

const programRow_t &Row(int i) {
	return i < numFixedPrograms ? fixedPrograms[i] : stagePrograms[i - numFixedPrograms];
}

void BuildPendingRow(int i) {
	pendingRows[i] = false;
	pendingCount--;
	BuildProgram(Row(i));
}

// Every row now, or only those the first frames need (the rest pending), or
// none (every row pending).
void BuildPrograms(bool deferred, bool firstToo = false) {
	common->Printf("----- R_ReloadGLSLPrograms -----\n");
	// The records are about to be zeroed: a stale "bound" record would hide
	// the next bind of its new program.
	backEnd.currentProgram = nullptr;
	// Has to be set before the loop, because FragmentSource reads it for each row.
	builtEpilogueVariant = RB_GLSLEpilogueVariant();
	memset(stageShaders, 0, sizeof(stageShaders));
	pendingCount = 0;
	for (int i = 0; i < numPrograms; i++) {
		// the start-up's log names every program, built now or later (quietly)
		const programRow_t &row = Row(i);
		PrintLoading(row, i >= numFixedPrograms);
		// Deferred without firstToo, the two programs of FirstNeeded are built now and the other
		// 18 wait.
		pendingRows[i] = deferred && (firstToo || !FirstNeeded(row.program));
		if (pendingRows[i]) {
			// A zero program handle is what GL_UseProgram and R_GLSLProgramBuilt recognise a
			// waiting row by.
			memset(row.program, 0, sizeof(*row.program));
			pendingCount++;
		} else {
			BuildProgram(row);
		}
	}
	common->Printf("-------------------------------\n");
}

}  // namespace

void R_ReloadGLSLPrograms_f(const kaCmdArgs &) {
	// Builds every row within the call and leaves nothing pending.
	BuildPrograms(false);
}

void R_LoadGLSLPrograms() {
	// Before GL is up no row is deferred: each one passes through BuildProgram, which then only
	// zeroes its record, and nothing is left pending.
	BuildPrograms(glConfig.isInitialized);
}

int R_PendingGLSLPrograms() {
	return pendingCount;
}

void R_LoadGLSLProgramsLater() {
	BuildPrograms(glConfig.isInitialized, true);
}

void R_BuildPendingGLSLPrograms(int count) {
	// Raised for the length of the call so that these builds count as warm-up; the matching
	// decrement must be reached on every way out.
	r_programWarm++;
	// The first pass takes the rows of FirstNeeded, the second the rest. With every row pending
	// and count 3, diffuseMap and diffuseMapGui are built, then interaction. A count of 0 builds
	// nothing.
	for (bool first : {true, false}) {
		for (int i = 0; i < numPrograms && count > 0 && pendingCount > 0; i++) {
			if (pendingRows[i] && FirstNeeded(Row(i).program) == first) {
				BuildPendingRow(i);
				count--;
			}
		}
	}
	r_programWarm--;
}

bool R_GLSLProgramBuilt(shaderProgram_s *program) {
	// Builds the program on the spot if it is still waiting. A build ends with no program bound,
	// so a caller in the middle of a pass must bind its own again.
	if (program && !program->program && pendingCount > 0) {
		for (int i = 0; i < numPrograms; i++) {
			if (pendingRows[i] && Row(i).program == program) {
				BuildPendingRow(i);
				break;
			}
		}
	}
	return program && program->program != 0;
}

void R_UpdateGLSLEpilogueVariant() {
	// Below 0 nothing has been built that could be out of date. Otherwise a changed clamp mode or
	// gamma step reloads all programs, most of them deferred again.
	if (!glConfig.isInitialized || builtEpilogueVariant < 0 || builtEpilogueVariant == RB_GLSLEpilogueVariant()) {
		return;
	}
	R_LoadGLSLPrograms();
}

void R_LoadGLSLShader(const char *source, shaderProgram_s *program, GLenum type) {
	if (!glConfig.isInitialized) {
		return;
	}
	const kaStr text = R_GLSLSourceForContext(kaStr(source), type);
	const GLuint shader = glrCreateShader(type);
	if (type == GL_VERTEX_SHADER) {
		program->vertexShader = shader;
	} else {
		program->fragmentShader = shader;
	}
	const char *strings[1] = {text.c_str()};
	glrShaderSource(shader, 1, strings, nullptr);
	// The compile status is not queried here; a shader that did not compile shows up as a failed
	// link.
	glrCompileShader(shader);
}

bool R_LinkGLSLShader(shaderProgram_s *program, const char *name) {
	if (!glConfig.isInitialized) {
		return false;
	}
	program->program = glrCreateProgram();
	glrAttachShader(program->program, program->vertexShader);
	glrAttachShader(program->program, program->fragmentShader);
	for (const attributeBinding_t &binding : attributeBindings) {
		// Locations take effect only at the next link, so they are bound before it. GL ignores
		// names the shaders do not use.
		glrBindAttribLocation(program->program, binding.location, binding.name);
	}
	glrLinkProgram(program->program);
	R_ProgramBuilt(false);

	GLint linked = GL_FALSE;
	glrGetProgramiv(program->program, GL_LINK_STATUS, &linked);
	if (com_developer.GetBool()) {
		PrintShaderLog("VS", program->vertexShader);
		PrintShaderLog("FS", program->fragmentShader);
	}
	if (!linked) {
		common->Error("R_LinkGLSLShader: program failed to link: %s\n", name);
	}
	return linked != GL_FALSE;
}

void RB_GLSL_GetUniformLocations(shaderProgram_s *program) {
	// Bound directly: the record was just rebuilt, so the back end's record
	// of the bound program says nothing about it.
	glrUseProgram(program->program);
	// The starting uniforms below go through setters that look only at this record.
	backEnd.currentProgram = program;

	for (int i = 0; i < SHADER_UNIFORMS; i++) {
		program->uniforms[i] = uniformNames[i] ? glrGetUniformLocation(program->program, uniformNames[i]) : -1;
	}
	// An attribute that the linked program does not use reports -1, although a location was bound
	// for its name.
	program->attr_TexCoord = glrGetAttribLocation(program->program, "attr_TexCoord");
	program->attr_Tangent = glrGetAttribLocation(program->program, "attr_Tangent");
	program->attr_Bitangent = glrGetAttribLocation(program->program, "attr_Bitangent");
	program->attr_Normal = glrGetAttribLocation(program->program, "attr_Normal");
	program->attr_Vertex = glrGetAttribLocation(program->program, "attr_Vertex");
	program->attr_Color = glrGetAttribLocation(program->program, "attr_Color");

	// 2D and cube samplers of the same index share texture unit i.
	for (int i = 0; i < MAX_PROGRAM_SAMPLERS; i++) {
		program->u_fragmentMap[i] = glrGetUniformLocation(program->program, va("u_fragmentMap%d", i));
		// GL ignores a location of -1, so samplers the program lacks need no test. No program may
		// use a 2D and a cube sampler of the same index: GL refuses to draw with two sampler types
		// on one unit.
		glrUniform1i(program->u_fragmentMap[i], i);
	}
	for (int i = 0; i < MAX_PROGRAM_SAMPLERS; i++) {
		program->u_fragmentCubeMap[i] = glrGetUniformLocation(program->program, va("u_fragmentCubeMap%d", i));
		glrUniform1i(program->u_fragmentCubeMap[i], i);
	}

	// White vertex colour and no alpha test until a pass says otherwise.
	static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	static const float one = 1.0f, zero = 0.0f;
	SetInitialUniform(program, U_TEXTURE_MATRIX, 16, identity);
	SetInitialUniform(program, U_ALPHA_TEST, 1, &one);
	SetInitialUniform(program, U_COLOR_MODULATE, 1, &zero);
	SetInitialUniform(program, U_COLOR_ADD, 1, &one);

	GL_CheckErrors();
	// Leaves no program bound, and the record says so; the next GL_UseProgram therefore really
	// binds.
	glrUseProgram(0);
	backEnd.currentProgram = nullptr;
}

// ------------------------------------------------------------ binding and uniforms

void GL_UseProgram(shaderProgram_s *program) {
	if (backEnd.currentProgram == program) {
		return;
	}
	if (program && !program->program && pendingCount > 0) {
		// a pass wants it before the frames between got to it
		R_GLSLProgramBuilt(program);
	}
	// Reached after any late build, which has unbound everything, so the bind has to come last.
	// Null unbinds.
	glrUseProgram(program ? program->program : 0);
	backEnd.currentProgram = program;
}

void GL_EnableVertexAttribArray(GLuint index) {
	glrEnableVertexAttribArray(index);
}

void GL_DisableVertexAttribArray(GLuint index) {
	glrDisableVertexAttribArray(index);
}

bool GL_UniformChanged(shaderProgram_s *program, int which, const float *values, int count) {
	// What the cache cannot hold is reported as changed, so the caller uploads it each time.
	if (!program || which < 0 || which >= SHADER_CACHED_UNIFORMS || count > 16 || count < 0) {
		return true;
	}
	// The mask has one bit per uniform in 32 bits, so SHADER_CACHED_UNIFORMS must not exceed 32.
	const uint32_t bit = 1u << which;
	float *cached = program->cachedValues[which];
	const size_t bytes = size_t(count) * sizeof(float);
	// Without its bit an entry is merely zeroed memory: a first upload of 0 would look unchanged
	// if the mask were not tested. The bytes are compared, so 0 and -0 count as different.
	if ((program->cachedMask & bit) && memcmp(cached, values, bytes) == 0) {
		return false;
	}
	memcpy(cached, values, bytes);
	program->cachedMask |= bit;
	return true;
}

// The bound program's location of a uniform, -1 when there is none to set.
static GLint BoundLocation(int which, const float *values, int count) {
	shaderProgram_s *program = backEnd.currentProgram;
	if (!program || which < 0 || which >= SHADER_UNIFORMS) {
		return -1;
	}
	// Asking already records the values as sent. A caller that gets a location must upload them,
	// or the same values would be skipped next time.
	if (!GL_UniformChanged(program, which, values, count)) {
		return -1;
	}
	return program->uniforms[which];
}

void GL_Uniform1fv(int which, const float *value) {
	const GLint location = BoundLocation(which, value, 1);
	if (location >= 0) {
		glrUniform1fv(location, 1, value);
	}
}

void GL_Uniform4fv(int which, const float *value) {
	const GLint location = BoundLocation(which, value, 4);
	if (location >= 0) {
		glrUniform4fv(location, 1, value);
	}
}

void GL_UniformMatrix4fv(int which, const float *value) {
	const GLint location = BoundLocation(which, value, 16);
	if (location >= 0) {
		// The 16 floats are column-major; OpenGL ES 2.0 accepts only GL_FALSE for the transpose
		// argument.
		glrUniformMatrix4fv(location, 1, GL_FALSE, value);
	}
}

// ------------------------------------------------------------ stage programs of materials

int R_GLSLStageProgram(const char *name) {
	static const char *const names[] = {
		"heatHaze", "heatHazeWithMask", "heatHazeWithMaskAndVertex", "colorProcess", "bumpyEnvironment"};
	kaStr base = name;
	base.StripFileExtension();
	for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); i++) {
		if (!base.Icmp(names[i])) {
			// The number is the place in the list plus 1, so the order of names matters.
			// "colorProcess" with any file extension and in any letter case gives 4.
			return i + 1;
		}
	}
	return STAGE_PROGRAM_NONE;
}
