// The GLSL ES 1.00 sources of the back end's programs. Uniform and attribute
// names, sampler units and the arithmetic are what the passes rely on; the
// loader finds the statements named at the end of this file by their exact
// text, so they are written once and used by reference.
#include "renderer/backend/GLSLProgram.h"

#define VERTEX_HEADER "#version 100\n"
#define FRAGMENT_HEADER "#version 100\nprecision mediump float;\n"

// Vectors to the light or the eye span world distances: their squares leave
// the range of a 16-bit mediump float at a few hundred units, and normalize()
// then gives nothing. The fragment stages take them at high precision where
// the GPU has it.
#define DISTANCE_PRECISION \
	"#ifdef GL_FRAGMENT_PRECISION_HIGH\n" \
	"#define DISTANCE_PRECISION highp\n" \
	"#else\n" \
	"#define DISTANCE_PRECISION mediump\n" \
	"#endif\n"

#define VERTEX_ATTRIBUTES \
	"attribute highp vec4 attr_Vertex;\n" \
	"attribute vec4 attr_Color;\n" \
	"attribute vec4 attr_TexCoord;\n" \
	"attribute vec3 attr_Normal;\n" \
	"attribute vec3 attr_Tangent;\n" \
	"attribute vec3 attr_Bitangent;\n" \
	"uniform highp mat4 u_modelViewProjectionMatrix;\n"

// attr_Color arrives as 0-255; u_colorModulate 0 means "no vertex colour",
// which the product gives without a branch.
#define VERTEX_COLOR \
	"uniform float u_colorModulate;\n" \
	"uniform float u_colorAdd;\n" \
	"varying lowp vec4 var_Color;\n" \
	"void SetVertexColor() {\n" \
	"  var_Color = attr_Color * u_colorModulate + u_colorAdd;\n" \
	"}\n"

// The colour epilogue every lit and stage program ends with: brightness with
// the scene's encoding factor, the clamp mode of the scene target, gamma.
// u_hdrParms = (brightness, clamp mode, unused, 1 / gamma). The clamp mode and
// whether gamma applies at all are fixed when the programs are built
// (EPILOGUE_CLAMP and EPILOGUE_GAMMA, defined by the loader): a branch on a
// uniform costs a software rasteriser both sides for every pixel. Post-process
// stages still turn gamma off through a 1 / gamma of 1.
#define EPILOGUE \
	"#ifndef EPILOGUE_CLAMP\n" \
	"#define EPILOGUE_CLAMP 0\n" \
	"#endif\n" \
	"#ifndef EPILOGUE_GAMMA\n" \
	"#define EPILOGUE_GAMMA 0\n" \
	"#endif\n" \
	"uniform mediump vec4 u_hdrParms;\n" \
	"vec3 skarn3Epilogue(vec3 c) {\n" \
	"  c *= u_hdrParms.x;\n" \
	"#if EPILOGUE_CLAMP == 2\n" \
	"  c = max(c, vec3(0.0));\n" \
	"#elif EPILOGUE_CLAMP == 1\n" \
	"  c = max(c, vec3(0.0));\n" \
	"  float L = dot(c, vec3(0.2126, 0.7152, 0.0722));\n" \
	"  float peak = max(c.r, max(c.g, c.b));\n" \
	"  float t = clamp((peak - 1.0) / max(peak - L, 0.0001), 0.0, 1.0);\n" \
	"  c = clamp(mix(c, vec3(L), t), 0.0, 1.0);\n" \
	"#else\n" \
	"  c = clamp(c, 0.0, 1.0);\n" \
	"#endif\n" \
	"#if EPILOGUE_GAMMA\n" \
	"  if (u_hdrParms.w != 1.0) {\n" \
	"    c = pow(c, vec3(u_hdrParms.w));\n" \
	"  }\n" \
	"#endif\n" \
	"  return c;\n" \
	"}\n"

// ------------------------------------------------------------ interaction

// Everything of the interaction vertex stage except the vector that the
// specular term is built from.
#define INTERACTION_VERTEX_COMMON \
	VERTEX_HEADER VERTEX_ATTRIBUTES VERTEX_COLOR \
	"uniform vec4 u_lightOrigin;\n" \
	"uniform vec4 u_viewOrigin;\n" \
	"uniform mat4 u_lightProjection;\n" \
	"uniform vec4 u_bumpMatrixS;\n" \
	"uniform vec4 u_bumpMatrixT;\n" \
	"uniform vec4 u_diffuseMatrixS;\n" \
	"uniform vec4 u_diffuseMatrixT;\n" \
	"uniform vec4 u_specularMatrixS;\n" \
	"uniform vec4 u_specularMatrixT;\n" \
	"varying vec2 var_TexNormal;\n" \
	"varying vec2 var_TexDiffuse;\n" \
	"varying vec2 var_TexSpecular;\n" \
	"varying vec4 var_TexLight;\n" \
	"varying vec3 var_L;\n" \
	"vec3 ToTangent(vec3 v) {\n" \
	"  return vec3(dot(attr_Tangent, v), dot(attr_Bitangent, v), dot(attr_Normal, v));\n" \
	"}\n" \
	"void SetInteractionCommon() {\n" \
	"  var_TexNormal = vec2(dot(u_bumpMatrixS, attr_TexCoord), dot(u_bumpMatrixT, attr_TexCoord));\n" \
	"  var_TexDiffuse = vec2(dot(u_diffuseMatrixS, attr_TexCoord), dot(u_diffuseMatrixT, attr_TexCoord));\n" \
	"  var_TexSpecular = vec2(dot(u_specularMatrixS, attr_TexCoord), dot(u_specularMatrixT, attr_TexCoord));\n" \
	"  var_TexLight = vec4(dot(u_lightProjection[0], attr_Vertex), dot(u_lightProjection[1], attr_Vertex),\n" \
	"    dot(u_lightProjection[2], attr_Vertex), dot(u_lightProjection[3], attr_Vertex));\n" \
	"  var_L = ToTangent(u_lightOrigin.xyz - attr_Vertex.xyz);\n" \
	"  SetVertexColor();\n" \
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n" \
	"}\n"

const char *const interactionShaderVP = INTERACTION_VERTEX_COMMON
	"varying vec3 var_H;\n"
	"void main() {\n"
	"  SetInteractionCommon();\n"
	"  vec3 L = u_lightOrigin.xyz - attr_Vertex.xyz;\n"
	"  vec3 V = u_viewOrigin.xyz - attr_Vertex.xyz;\n"
	"  var_H = ToTangent(normalize(L) + normalize(V));\n"
	"}\n";

const char *const interactionPhongShaderVP = INTERACTION_VERTEX_COMMON
	"varying vec3 var_V;\n"
	"void main() {\n"
	"  SetInteractionCommon();\n"
	"  var_V = ToTangent(u_viewOrigin.xyz - attr_Vertex.xyz);\n"
	"}\n";

// Samplers: 0 bump, 1 falloff, 2 light image, 3 diffuse, 4 specular.
#define INTERACTION_FRAGMENT_COMMON \
	FRAGMENT_HEADER DISTANCE_PRECISION EPILOGUE \
	"uniform sampler2D u_fragmentMap0;\n" \
	"uniform sampler2D u_fragmentMap1;\n" \
	"uniform sampler2D u_fragmentMap2;\n" \
	"uniform sampler2D u_fragmentMap3;\n" \
	"uniform sampler2D u_fragmentMap4;\n" \
	"uniform vec4 u_diffuseColor;\n" \
	"uniform mediump vec4 u_specularColor;\n" \
	"varying vec2 var_TexNormal;\n" \
	"varying vec2 var_TexDiffuse;\n" \
	"varying vec2 var_TexSpecular;\n" \
	"varying vec4 var_TexLight;\n" \
	"varying DISTANCE_PRECISION vec3 var_L;\n" \
	"varying lowp vec4 var_Color;\n"

#define INTERACTION_SPECULAR_FALLOFF \
	"  float specularFalloff = NdotH * NdotH;\n" \
	"  specularFalloff = specularFalloff * specularFalloff;\n" \
	"  specularFalloff = specularFalloff * specularFalloff * specularFalloff;\n"

#define INTERACTION_OUTPUT "  gl_FragColor = vec4(skarn3Epilogue(color), 1.0) * var_Color;\n"

// The lit colour shared by both interaction programs.
#define INTERACTION_COLOR \
	"  vec3 lightProjection = texture2DProj(u_fragmentMap2, var_TexLight.xyw).rgb;\n" \
	"  vec3 lightFalloff = texture2D(u_fragmentMap1, vec2(var_TexLight.z, 0.5)).rgb;\n" \
	"  vec3 diffuseColor = texture2D(u_fragmentMap3, var_TexDiffuse).rgb * u_diffuseColor.rgb;\n" \
	"  vec3 specularColor = 2.0 * texture2D(u_fragmentMap4, var_TexSpecular).rgb * u_specularColor.rgb;\n" \
	"  vec3 color = (diffuseColor + specularFalloff * specularColor) * NdotL * lightProjection * lightFalloff;\n"

// NdotH to the 12th power by squaring: no pow() on the hottest path.
const char *const interactionShaderFP = INTERACTION_FRAGMENT_COMMON
	"varying vec3 var_H;\n"
	"void main() {\n"
	"  vec3 L = normalize(var_L);\n"
	"  vec3 H = normalize(var_H);\n"
	"  vec3 N = 2.0 * texture2D(u_fragmentMap0, var_TexNormal).agb - 1.0;\n"
	"  float NdotL = clamp(dot(N, L), 0.0, 1.0);\n"
	"  float NdotH = clamp(dot(N, H), 0.0, 1.0);\n"
	INTERACTION_SPECULAR_FALLOFF
	INTERACTION_COLOR
	INTERACTION_OUTPUT
	"}\n";

const char *const interactionPhongShaderFP = INTERACTION_FRAGMENT_COMMON
	"uniform float u_specularExponent;\n"
	"varying DISTANCE_PRECISION vec3 var_V;\n"
	"void main() {\n"
	"  vec3 L = normalize(var_L);\n"
	"  vec3 V = normalize(var_V);\n"
	"  vec3 N = normalize(2.0 * texture2D(u_fragmentMap0, var_TexNormal).agb - 1.0);\n"
	"  float NdotL = clamp(dot(N, L), 0.0, 1.0);\n"
	"  vec3 R = -reflect(L, N);\n"
	"  float specularFalloff = pow(clamp(dot(R, V), 0.0, 1.0), u_specularExponent);\n"
	INTERACTION_COLOR
	INTERACTION_OUTPUT
	"}\n";

const char *const interactionSpecularFalloffText = INTERACTION_SPECULAR_FALLOFF;
const char *const interactionOutputText = INTERACTION_OUTPUT;

// ------------------------------------------------------------ diffuse, GUI and soft particles

const char *const diffuseMapShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES VERTEX_COLOR
	"uniform mat4 u_textureMatrix;\n"
	"varying vec2 var_TexCoord;\n"
	"void main() {\n"
	"  var_TexCoord = (u_textureMatrix * attr_TexCoord).xy;\n"
	"  SetVertexColor();\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

#define DIFFUSE_FRAGMENT_COMMON \
	FRAGMENT_HEADER EPILOGUE \
	"uniform sampler2D u_fragmentMap0;\n" \
	"uniform vec4 u_glColor;\n" \
	"varying vec2 var_TexCoord;\n" \
	"varying lowp vec4 var_Color;\n"

const char *const diffuseMapShaderFP = DIFFUSE_FRAGMENT_COMMON
	"void main() {\n"
	"  vec4 c = texture2D(u_fragmentMap0, var_TexCoord) * u_glColor * var_Color;\n"
	"  gl_FragColor = vec4(skarn3Epilogue(c.rgb), c.a);\n"
	"}\n";

// Sampler 1 is a one-row table of the inverse of the host's output transform:
// GUI values come out of that transform as they were authored.
const char *const diffuseMapGuiShaderFP = DIFFUSE_FRAGMENT_COMMON
	"uniform sampler2D u_fragmentMap1;\n"
	"void main() {\n"
	"  vec4 t = texture2D(u_fragmentMap0, var_TexCoord);\n"
	"  t.r = texture2D(u_fragmentMap1, vec2(t.r, 0.5)).r;\n"
	"  t.g = texture2D(u_fragmentMap1, vec2(t.g, 0.5)).r;\n"
	"  t.b = texture2D(u_fragmentMap1, vec2(t.b, 0.5)).r;\n"
	"  vec4 c = t * u_glColor * var_Color;\n"
	"  gl_FragColor = vec4(skarn3Epilogue(c.rgb), c.a);\n"
	"}\n";

#define SOFT_PARTICLE_FADE_DISCARD "  if (fade * nearFade == 0.0 && u_vertexParms[0].w != 0.0) discard;\n"
#define SOFT_PARTICLE_CHANNEL_DISCARD "  if (u_vertexParms[3].x != 0.0 && dot(abs(c), u_vertexParms[2]) == 0.0) discard;\n"

// Depth-buffer values become eye depth through the engine's projection
// constants; the fade is taken from how far the particle is in front of the
// scene and how far it is from the eye. Sampler 1 is the scene's depth.
const char *const softParticleShaderFP =
	"#version 100\n"
	"#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
	"precision highp float;\n"
	"#else\n"
	"precision mediump float;\n"
	"#endif\n"
	"uniform sampler2D u_fragmentMap0;\n"
	"uniform sampler2D u_fragmentMap1;\n"
	"uniform vec4 u_glColor;\n"
	"uniform vec4 u_hdrParms;\n"
	"uniform vec4 u_screenParms;\n"
	"uniform vec4 u_vertexParms[4];\n"
	"varying vec2 var_TexCoord;\n"
	"varying lowp vec4 var_Color;\n"
	"void main() {\n"
	"  float sceneDepth = texture2D(u_fragmentMap1, gl_FragCoord.xy * u_screenParms.xy).r;\n"
	"  float scene = 1.0 / (min(sceneDepth, 0.9994) * 0.33333333 - 0.33316667);\n"
	"  float particle = 1.0 / (gl_FragCoord.z * 0.33333333 - 0.33316667);\n"
	"  float fade = clamp((particle - scene + u_vertexParms[0].x) * u_vertexParms[0].y, 0.0, 1.0);\n"
	"  float nearFade = clamp(particle * -u_vertexParms[0].z, 0.0, 1.0);\n"
	SOFT_PARTICLE_FADE_DISCARD
	"  vec4 channels = clamp(vec4(fade * nearFade) + u_vertexParms[1], 0.0, 1.0);\n"
	"  vec4 c = texture2D(u_fragmentMap0, var_TexCoord) * channels * u_glColor * var_Color;\n"
	SOFT_PARTICLE_CHANNEL_DISCARD
	"  gl_FragColor = vec4(c.rgb * u_hdrParms.x, c.a);\n"
	"}\n";

const char *const softParticleDiscardTexts[2] = {SOFT_PARTICLE_FADE_DISCARD, SOFT_PARTICLE_CHANNEL_DISCARD};

// ------------------------------------------------------------ cube maps

#define CUBE_VERTEX_COMMON \
	VERTEX_HEADER VERTEX_ATTRIBUTES VERTEX_COLOR \
	"uniform mat4 u_textureMatrix;\n" \
	"varying vec3 var_TexCoord;\n"

const char *const cubeMapShaderFP = FRAGMENT_HEADER EPILOGUE
	"uniform samplerCube u_fragmentCubeMap0;\n"
	"uniform vec4 u_glColor;\n"
	"varying vec3 var_TexCoord;\n"
	"varying lowp vec4 var_Color;\n"
	"void main() {\n"
	"  vec4 c = textureCube(u_fragmentCubeMap0, var_TexCoord) * u_glColor * var_Color;\n"
	"  gl_FragColor = vec4(skarn3Epilogue(c.rgb), c.a);\n"
	"}\n";

// attr_TexCoord carries the normal.
const char *const diffuseCubeShaderVP = CUBE_VERTEX_COMMON
	"void main() {\n"
	"  var_TexCoord = (u_textureMatrix * vec4(attr_TexCoord.xyz, 0.0)).xyz;\n"
	"  SetVertexColor();\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

const char *const skyboxCubeShaderVP = CUBE_VERTEX_COMMON
	"uniform vec4 u_viewOrigin;\n"
	"void main() {\n"
	"  var_TexCoord = (u_textureMatrix * (attr_Vertex - u_viewOrigin)).xyz;\n"
	"  SetVertexColor();\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

// The model-view matrix is taken to be orthogonal, so it turns normals too.
const char *const reflectionCubeShaderVP = CUBE_VERTEX_COMMON
	"uniform mat4 u_modelViewMatrix;\n"
	"void main() {\n"
	"  vec3 toVertex = normalize((u_modelViewMatrix * attr_Vertex).xyz);\n"
	"  vec3 normal = (u_modelViewMatrix * vec4(attr_Normal, 0.0)).xyz;\n"
	"  var_TexCoord = (u_textureMatrix * vec4(reflect(toVertex, normal), 0.0)).xyz;\n"
	"  SetVertexColor();\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

// ------------------------------------------------------------ depth fill

const char *const zfillShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform mat4 u_textureMatrix;\n"
	"varying vec2 var_TexDiffuse;\n"
	"void main() {\n"
	"  var_TexDiffuse = (u_textureMatrix * attr_TexCoord).xy;\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

// u_alphaTest 1 or more: no alpha test.
const char *const zfillShaderFP = FRAGMENT_HEADER
	"uniform sampler2D u_fragmentMap0;\n"
	"uniform float u_alphaTest;\n"
	"uniform vec4 u_glColor;\n"
	"varying vec2 var_TexDiffuse;\n"
	"void main() {\n"
	"  if (u_alphaTest < 1.0 && u_alphaTest > texture2D(u_fragmentMap0, var_TexDiffuse).a) {\n"
	"    discard;\n"
	"  }\n"
	"  gl_FragColor = u_glColor;\n"
	"}\n";

const char *const zfillOpaqueShaderFP = FRAGMENT_HEADER
	"uniform vec4 u_glColor;\n"
	"void main() {\n"
	"  gl_FragColor = u_glColor;\n"
	"}\n";

// Sampler 1 is a two-texel clip image looked up by the distance to the plane.
const char *const zfillClipShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform mat4 u_textureMatrix;\n"
	"uniform vec4 u_clipPlane;\n"
	"varying vec2 var_TexDiffuse;\n"
	"varying vec2 var_TexClip;\n"
	"void main() {\n"
	"  var_TexDiffuse = (u_textureMatrix * attr_TexCoord).xy;\n"
	"  var_TexClip = vec2(dot(u_clipPlane, attr_Vertex), 0.5);\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

const char *const zfillClipShaderFP = FRAGMENT_HEADER
	"uniform sampler2D u_fragmentMap0;\n"
	"uniform sampler2D u_fragmentMap1;\n"
	"uniform float u_alphaTest;\n"
	"uniform vec4 u_glColor;\n"
	"varying vec2 var_TexDiffuse;\n"
	"varying vec2 var_TexClip;\n"
	"void main() {\n"
	"  float alpha = texture2D(u_fragmentMap0, var_TexDiffuse).a * texture2D(u_fragmentMap1, var_TexClip).a;\n"
	"  if (u_alphaTest < 1.0 && u_alphaTest > alpha) {\n"
	"    discard;\n"
	"  }\n"
	"  gl_FragColor = u_glColor;\n"
	"}\n";

// ------------------------------------------------------------ fog, blend lights, shadows

const char *const fogShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform mat4 u_fogMatrix;\n"
	"varying vec2 var_TexFog;\n"
	"varying vec2 var_TexFogEnter;\n"
	"void main() {\n"
	"  var_TexFog = vec2(dot(u_fogMatrix[0], attr_Vertex), dot(u_fogMatrix[1], attr_Vertex));\n"
	"  var_TexFogEnter = vec2(dot(u_fogMatrix[2], attr_Vertex), dot(u_fogMatrix[3], attr_Vertex));\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

const char *const blendLightShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform mat4 u_fogMatrix;\n"
	"varying vec2 var_TexFog;\n"
	"varying vec2 var_TexFogEnter;\n"
	"void main() {\n"
	"  var_TexFog = vec2(dot(u_fogMatrix[0], attr_Vertex), dot(u_fogMatrix[1], attr_Vertex)) /\n"
	"    dot(u_fogMatrix[2], attr_Vertex);\n"
	"  var_TexFogEnter = vec2(dot(u_fogMatrix[3], attr_Vertex), 0.5);\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

const char *const fogShaderFP = FRAGMENT_HEADER
	"uniform sampler2D u_fragmentMap0;\n"
	"uniform sampler2D u_fragmentMap1;\n"
	"uniform vec4 u_fogColor;\n"
	"varying vec2 var_TexFog;\n"
	"varying vec2 var_TexFogEnter;\n"
	"void main() {\n"
	"  gl_FragColor = texture2D(u_fragmentMap0, var_TexFog) * texture2D(u_fragmentMap1, var_TexFogEnter) *\n"
	"    vec4(u_fogColor.rgb, 1.0);\n"
	"}\n";

// A shadow vertex with w 0 is projected to infinity away from the light
// (u_lightOrigin has w 0); one with w 1 stays where it is.
const char *const stencilShadowShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform vec4 u_lightOrigin;\n"
	"void main() {\n"
	"  gl_Position = u_modelViewProjectionMatrix * (attr_Vertex.w * u_lightOrigin + attr_Vertex - u_lightOrigin);\n"
	"}\n";

const char *const stencilShadowShaderFP =
	"#version 100\n"
	"precision lowp float;\n"
	"void main() {\n"
	"  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n"
	"}\n";

// ------------------------------------------------------------ stage programs

// Shared by the three heat-haze programs. The deform shrinks with distance:
// the projection's first row over its fourth at the vertex's eye depth.
// The colour attribute is passed on as it arrives (0-255).
const char *const heatHazeShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform mat4 u_modelViewMatrix;\n"
	"uniform mat4 u_projectionMatrix;\n"
	"uniform vec4 u_vertexParms[2];\n"
	"varying vec2 var_TexCoord0;\n"
	"varying vec2 var_TexCoord1;\n"
	"varying vec2 var_Deform;\n"
	"varying vec4 var_Color;\n"
	"void main() {\n"
	"  var_TexCoord0 = attr_TexCoord.xy;\n"
	"  var_TexCoord1 = attr_TexCoord.xy + u_vertexParms[0].xy;\n"
	"  float z = (u_modelViewMatrix * attr_Vertex).z;\n"
	"  vec4 p = vec4(1.0, 0.0, z, 1.0);\n"
	"  float r1 = dot(p, vec4(u_projectionMatrix[0][0], u_projectionMatrix[1][0], u_projectionMatrix[2][0],\n"
	"    u_projectionMatrix[3][0]));\n"
	"  float r2 = max(dot(p, vec4(u_projectionMatrix[0][3], u_projectionMatrix[1][3], u_projectionMatrix[2][3],\n"
	"    u_projectionMatrix[3][3])), 1.0);\n"
	"  var_Deform = min(r1 / r2, 0.02) * u_vertexParms[1].xy;\n"
	"  var_Color = attr_Color;\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

// Sampler 0 is "_currentRender", sampler 1 the normal map, sampler 2 the mask.
#define HEAT_HAZE_FRAGMENT_COMMON \
	FRAGMENT_HEADER EPILOGUE \
	"uniform sampler2D u_fragmentMap0;\n" \
	"uniform sampler2D u_fragmentMap1;\n" \
	"uniform vec4 u_screenParms;\n" \
	"varying vec2 var_TexCoord0;\n" \
	"varying vec2 var_TexCoord1;\n" \
	"varying vec2 var_Deform;\n" \
	"vec2 HazeNormal() {\n" \
	"  vec4 t = texture2D(u_fragmentMap1, var_TexCoord1);\n" \
	"  return vec2(t.a, t.g) * 2.0 - 1.0;\n" \
	"}\n" \
	"void DrawHaze(vec2 n) {\n" \
	"  vec2 screen = gl_FragCoord.xy * u_screenParms.xy;\n" \
	"  screen = clamp(n * var_Deform + screen, 0.0, 1.0) * u_screenParms.zw;\n" \
	"  gl_FragColor = vec4(skarn3Epilogue(texture2D(u_fragmentMap0, screen).rgb), 1.0);\n" \
	"}\n"

const char *const heatHazeShaderFP = HEAT_HAZE_FRAGMENT_COMMON
	"void main() {\n"
	"  DrawHaze(HazeNormal());\n"
	"}\n";

// Where the mask (less a small bias) is negative nothing is drawn; elsewhere
// it scales the displacement.
#define HEAT_HAZE_MASKED(MASK) \
	HEAT_HAZE_FRAGMENT_COMMON \
	"uniform sampler2D u_fragmentMap2;\n" \
	"varying vec4 var_Color;\n" \
	"void main() {\n" \
	"  vec2 mask = " MASK " - 0.01;\n" \
	"  if (mask.x < 0.0 || mask.y < 0.0) {\n" \
	"    discard;\n" \
	"  }\n" \
	"  DrawHaze(HazeNormal() * mask);\n" \
	"}\n"

const char *const heatHazeMaskShaderFP = HEAT_HAZE_MASKED("texture2D(u_fragmentMap2, var_TexCoord0).xy");
const char *const heatHazeMaskVertexShaderFP =
	HEAT_HAZE_MASKED("texture2D(u_fragmentMap2, var_TexCoord0).xy * var_Color.xy");

const char *const colorProcessShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform vec4 u_vertexParms[2];\n"
	"varying vec4 var_ColorScale;\n"
	"varying vec4 var_LumaScale;\n"
	"void main() {\n"
	"  var_ColorScale = 1.0 - u_vertexParms[0];\n"
	"  var_LumaScale = u_vertexParms[1] * u_vertexParms[0];\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

// Mixes the frame towards a grey of its own luminance; sampler 0 is
// "_currentRender".
const char *const colorProcessShaderFP = FRAGMENT_HEADER EPILOGUE
	"uniform sampler2D u_fragmentMap0;\n"
	"uniform vec4 u_screenParms;\n"
	"varying vec4 var_ColorScale;\n"
	"varying vec4 var_LumaScale;\n"
	"void main() {\n"
	"  vec4 src = texture2D(u_fragmentMap0, gl_FragCoord.xy * u_screenParms.xy * u_screenParms.zw);\n"
	"  float luma = (src.r + src.g + src.b) * 0.33;\n"
	"  vec3 c = src.rgb * var_ColorScale.rgb + luma * var_LumaScale.rgb;\n"
	"  gl_FragColor = vec4(skarn3Epilogue(c), 1.0);\n"
	"}\n";

// The tangent frame and the vector to the eye in world space; the normal map
// (sampler 1) bends the reflection looked up in the cube map (sampler 0).
#define BUMPY_ENVIRONMENT_VARYINGS \
	"varying vec2 var_TexCoord;\n" \
	"varying vec3 var_Tangent;\n" \
	"varying vec3 var_Bitangent;\n" \
	"varying vec3 var_Normal;\n"

const char *const bumpyEnvironmentShaderVP = VERTEX_HEADER VERTEX_ATTRIBUTES
	"uniform mat4 u_modelMatrix;\n"
	"uniform vec4 u_viewOrigin;\n"
	BUMPY_ENVIRONMENT_VARYINGS
	"varying vec3 var_ToEye;\n"
	"void main() {\n"
	"  mat3 model = mat3(u_modelMatrix[0].xyz, u_modelMatrix[1].xyz, u_modelMatrix[2].xyz);\n"
	"  var_TexCoord = attr_TexCoord.xy;\n"
	"  var_ToEye = model * (u_viewOrigin.xyz - attr_Vertex.xyz);\n"
	"  var_Tangent = model * attr_Tangent;\n"
	"  var_Bitangent = model * attr_Bitangent;\n"
	"  var_Normal = model * attr_Normal;\n"
	"  gl_Position = u_modelViewProjectionMatrix * attr_Vertex;\n"
	"}\n";

const char *const bumpyEnvironmentShaderFP = FRAGMENT_HEADER DISTANCE_PRECISION EPILOGUE
	"uniform samplerCube u_fragmentCubeMap0;\n"
	"uniform sampler2D u_fragmentMap1;\n"
	BUMPY_ENVIRONMENT_VARYINGS
	"varying DISTANCE_PRECISION vec3 var_ToEye;\n"
	"void main() {\n"
	"  vec4 t = texture2D(u_fragmentMap1, var_TexCoord);\n"
	"  vec3 n = normalize(vec3(t.a, t.g, t.b) * 2.0 - 1.0);\n"
	"  vec3 W = var_Tangent * n.x + var_Bitangent * n.y + var_Normal * n.z;\n"
	"  vec3 E = normalize(var_ToEye);\n"
	"  vec3 r = dot(E, W) * W * 2.0 - E;\n"
	"  gl_FragColor = vec4(skarn3Epilogue(textureCube(u_fragmentCubeMap0, r).rgb), 1.0);\n"
	"}\n";
