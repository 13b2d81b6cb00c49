// The back end's GLSL ES 1.00 programs: one record per program with its GL
// objects, its uniform, attribute and sampler locations and a cache of the
// uniform values last uploaded to it; the fixed programs the passes draw with,
// the stage programs materials select by name, and the calls that build them,
// bind them and upload their uniforms.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

class kaCmdArgs;

// Uniform positions in shaderProgram_s::uniforms. The first
// SHADER_CACHED_UNIFORMS keep their last value in the program's cache; the
// rest are uploaded on every call.
enum shaderUniform_t {
	U_GL_COLOR,
	U_ALPHA_TEST,
	U_SPECULAR_EXPONENT,
	U_MODEL_MATRIX,
	U_UNUSED,  // a cache slot no program has
	U_MODEL_VIEW_PROJECTION_MATRIX,
	U_MODEL_VIEW_MATRIX,
	U_TEXTURE_MATRIX,
	U_LIGHT_ORIGIN,
	U_VIEW_ORIGIN,
	U_LIGHT_PROJECTION,
	U_BUMP_MATRIX_S,
	U_BUMP_MATRIX_T,
	U_DIFFUSE_MATRIX_S,
	U_DIFFUSE_MATRIX_T,
	U_SPECULAR_MATRIX_S,
	U_SPECULAR_MATRIX_T,
	U_COLOR_MODULATE,
	U_COLOR_ADD,
	U_DIFFUSE_COLOR,
	U_SPECULAR_COLOR,
	U_HDR_PARMS,
	U_FOG_COLOR,
	U_FOG_MATRIX,
	U_CLIP_PLANE,
	U_PROJECTION_MATRIX,
	U_VERTEX_PARMS,
	U_SCREEN_PARMS,
	SHADER_UNIFORMS,
	SHADER_CACHED_UNIFORMS = U_PROJECTION_MATRIX,
};

// The attribute locations bound before every link.
enum {
	ATTR_VERTEX = 0,
	ATTR_COLOR = 1,
	ATTR_TEXCOORD = 2,
	ATTR_NORMAL = 3,
	ATTR_TANGENT = 4,
	ATTR_BITANGENT = 5,
};

static const int MAX_PROGRAM_SAMPLERS = 8;
static const int MAX_STAGE_PROGRAMS = 6;  // slot 0 stays empty

// Stage-program slots that materials select by name.
enum {
	STAGE_PROGRAM_NONE = 0,
	STAGE_PROGRAM_HEAT_HAZE = 1,
	STAGE_PROGRAM_HEAT_HAZE_MASK = 2,
	STAGE_PROGRAM_HEAT_HAZE_MASK_VERTEX = 3,
	STAGE_PROGRAM_COLOR_PROCESS = 4,
	STAGE_PROGRAM_BUMPY_ENVIRONMENT = 5,
};

// One linked program. A location of -1 means the program has no such uniform,
// attribute or sampler: uploads to it do nothing.
struct shaderProgram_s {
	GLuint program;
	GLuint vertexShader;
	GLuint fragmentShader;
	int32_t uniforms[SHADER_UNIFORMS];  // by shaderUniform_t
	int32_t attr_TexCoord;
	int32_t attr_Tangent;
	int32_t attr_Bitangent;
	int32_t attr_Normal;
	int32_t attr_Vertex;
	int32_t attr_Color;
	int32_t u_fragmentMap[MAX_PROGRAM_SAMPLERS];
	int32_t u_fragmentCubeMap[MAX_PROGRAM_SAMPLERS];
	uint32_t cachedMask;  // bit i: cachedValues[i] holds the last upload
	float cachedValues[SHADER_CACHED_UNIFORMS][16];
};

extern shaderProgram_s interactionShader;
extern shaderProgram_s interactionPhongShader;
extern shaderProgram_s diffuseMapShader;
extern shaderProgram_s diffuseMapGuiShader;
extern shaderProgram_s softParticleShader;
extern shaderProgram_s softParticleKeepShader;
extern shaderProgram_s skyboxCubeShader;
extern shaderProgram_s reflectionCubeShader;
extern shaderProgram_s diffuseCubeShader;
extern shaderProgram_s zfillShader;
extern shaderProgram_s zfillOpaqueShader;
extern shaderProgram_s zfillClipShader;
extern shaderProgram_s fogShader;
extern shaderProgram_s blendLightShader;
extern shaderProgram_s stencilShadowShader;
extern shaderProgram_s stageShaders[MAX_STAGE_PROGRAMS];

// The "reloadGLSLprograms" command: builds every program again from its
// source. A program that fails to link raises an error, which leaves the
// programs after it unbuilt.
void R_ReloadGLSLPrograms_f(const kaCmdArgs &args);
// The same at start-up, for a boot whose frames stay short: only the programs
// the console and the menus draw with are built now; the others wait, and the
// frames between build them a few at a time (R_BuildPendingGLSLPrograms) or a
// pass that binds one first builds it then.
void R_LoadGLSLPrograms();
// The same with the console's and the menus' programs left for later too:
// the boot builds them in its next frames (R_BuildPendingGLSLPrograms takes
// them first), so that the frame that brings GL up compiles nothing.
void R_LoadGLSLProgramsLater();
// Programs the start-up left unbuilt.
int R_PendingGLSLPrograms();
// Builds up to count of them, as warm-up: those the console and the menus
// draw with first, then the others in the order of the set.
void R_BuildPendingGLSLPrograms(int count);
// Whether the program is linked, building it first if the start-up left it.
bool R_GLSLProgramBuilt(shaderProgram_s *program);
// Builds the programs again (as R_LoadGLSLPrograms) when the colour epilogue
// they were built with (clamp mode, gamma) no longer matches the settings;
// called between frames.
void R_UpdateGLSLEpilogueVariant();
// Creates and compiles one shader (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER)
// into the record's slot; nothing while GL is not initialised. Compile errors
// surface when the program is linked.
void R_LoadGLSLShader(const char *source, shaderProgram_s *program, GLenum type);
// Creates the program, binds the attribute locations and links; a failed link
// raises an error naming the program.
bool R_LinkGLSLShader(shaderProgram_s *program, const char *name);
// Fills the locations, binds each sampler to its fixed texture unit and loads
// the initial uniform values; leaves no program bound.
void RB_GLSL_GetUniformLocations(shaderProgram_s *program);

// Binds a program (null for none) unless it is bound already.
void GL_UseProgram(shaderProgram_s *program);
void GL_EnableVertexAttribArray(GLuint index);
void GL_DisableVertexAttribArray(GLuint index);
// The value cache: true when the values differ from the program's last upload
// of that uniform (and records them), or when the uniform is not cached.
bool GL_UniformChanged(shaderProgram_s *program, int which, const float *values, int count);
// Upload one float, one vec4 or one column-major mat4 to the bound program
// when the cache says the value changed.
void GL_Uniform1fv(int which, const float *value);
void GL_Uniform4fv(int which, const float *value);
void GL_UniformMatrix4fv(int which, const float *value);

// The stage-program slot of a material's program name (extension ignored,
// case ignored), 0 for a name that is none of them.
int R_GLSLStageProgram(const char *name);

// The program sources, kept as written here; the loader patches copies.
extern const char *const interactionShaderVP;
extern const char *const interactionShaderFP;
extern const char *const interactionPhongShaderVP;
extern const char *const interactionPhongShaderFP;
extern const char *const diffuseMapShaderVP;
extern const char *const diffuseMapShaderFP;
extern const char *const diffuseMapGuiShaderFP;
extern const char *const softParticleShaderFP;
extern const char *const cubeMapShaderFP;
extern const char *const skyboxCubeShaderVP;
extern const char *const reflectionCubeShaderVP;
extern const char *const diffuseCubeShaderVP;
extern const char *const zfillShaderVP;
extern const char *const zfillShaderFP;
extern const char *const zfillOpaqueShaderFP;
extern const char *const zfillClipShaderVP;
extern const char *const zfillClipShaderFP;
extern const char *const fogShaderVP;
extern const char *const fogShaderFP;
extern const char *const blendLightShaderVP;
extern const char *const stencilShadowShaderVP;
extern const char *const stencilShadowShaderFP;
extern const char *const heatHazeShaderVP;
extern const char *const heatHazeShaderFP;
extern const char *const heatHazeMaskShaderFP;
extern const char *const heatHazeMaskVertexShaderFP;
extern const char *const colorProcessShaderVP;
extern const char *const colorProcessShaderFP;
extern const char *const bumpyEnvironmentShaderVP;
extern const char *const bumpyEnvironmentShaderFP;

// The statements the loader's patches look for in the interaction program's
// fragment source and in the soft-particle source.
extern const char *const interactionSpecularFalloffText;
extern const char *const interactionOutputText;
extern const char *const softParticleDiscardTexts[2];
