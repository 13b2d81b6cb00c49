// The renderer's console variables. Every one carries the renderer flag; the
// archived ones are written to the configuration file when the user sets them.
// Variables that no code reads keep their names, defaults and flags so that
// configuration files and console lines naming them keep working.
#include "framework/decl/DeclManager.h"
#include "kalib/services/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"

namespace {

const int R = CVAR_RENDERER;
// The added bit tells the variable system how to read the value text. R on its own leaves the
// value as plain text, which suits names such as "best" or the three numbers that r_clear accepts.
const int RB = CVAR_RENDERER | CVAR_BOOL;
const int RI = CVAR_RENDERER | CVAR_INTEGER;
const int RF = CVAR_RENDERER | CVAR_FLOAT;
// Kept apart from the typed masks so that it can be added to any of them: RI | A is an archived
// integer, R | A an archived text.
const int A = CVAR_ARCHIVE;

// Completion only offers values while a console line is typed; it does not limit what the variable
// can hold. The type flag and the limits are given separately in each definition.
const argCompletion_t Bool = kaCmdSystem::ArgCompletion_Boolean;

// The bounds are template arguments because a completion is passed as a bare function, which has
// no place to carry them; each pair of bounds names its own function. They repeat the limits in
// the definition, as in "0, 3, Range<0, 3>", so both have to be changed together.
template <int min, int max>
constexpr argCompletion_t Range = kaCmdSystem::ArgCompletion_Integer<min, max>;

// The closing null marks the end, since the array is handed over without a length. The array is
// also a template argument of ArgCompletion_String, so it has to remain a named object with static
// storage and cannot become a local or an inline literal.
const char *rendererNames[] = {"best", "arb2", nullptr};

}  // namespace

// ---- display, gamma and start-up
kaCVar r_mode("r_mode", "5", RI | A, "video mode number");
// Forms a pair with r_customHeight, and the help text ties both to r_mode -1. Under the default
// mode 5 the 720 x 486 given here is only a starting value for whoever switches to a custom size.
kaCVar r_customWidth("r_customWidth", "720", RI | A, "custom screen width. set r_mode to -1 to activate");
kaCVar r_customHeight("r_customHeight", "486", RI | A, "custom screen height. set r_mode to -1 to activate");
// With 2x2 supersampling each final pixel is made of four samples, so setting 2 means about four
// times the pixels to fill, unlike multisampling, which mainly multiplies coverage tests.
kaCVar r_multiSamples("r_multiSamples", "0", RI | A,
	"2x2 supersampled antialiasing: 0 off, 2 on (this port has no MSAA)");
// The value is a name and not a number, hence the mask without a type bit. The same array is given
// twice: once as the list of valid values and once, as a template argument, as the source of the
// completion.
kaCVar r_renderer("r_renderer", "best", R | A, "hardware specific renderer path to use", rendererNames,
	kaCmdSystem::ArgCompletion_String<rendererNames>);
// Both gamma and brightness have limits above zero, and the neutral value 1 lies inside each
// range. The limits are floats, and no completion is given because there is no short list of
// values to offer.
kaCVar r_gamma("r_gamma", "1", RF | A, "changes gamma tables", 0.5f, 3.0f);
kaCVar r_brightness("r_brightness", "1", RF | A, "changes gamma tables", 0.5f, 2.0f);
kaCVar r_gammaInShader("r_gammaInShader", "1", RB | A,
	"Set gamma and brightness in shaders instead using hardware gamma", Bool);
kaCVar r_ignoreGLErrors("r_ignoreGLErrors", "1", RB, "ignore GL errors", Bool);
kaCVar r_glDebugContext("r_glDebugContext", "0", RB, "not used: the frontend creates the GL context",
	Bool);
kaCVar r_vidRestartAlwaysFull("r_vidRestartAlwaysFull", "", RB | A,
	"Always do a full vid_restart (ignore 'partial' argument), e.g. when changing window size", Bool);
kaCVar r_scaleMenusTo43("r_scaleMenusTo43", "1", RB | A,
	"Scale menus, fullscreen videos and PDA to 4:3 aspect ratio", Bool);
// A percentage of each axis and not of the area: 50 leaves 0.5 * 0.5, a quarter of the pixels,
// which is how R_Benchmark_f works out its pixel counts. The commands sizeUp and sizeDown step it
// by ten, but no limits are set here, so a console line can store values outside 10 to 100.
kaCVar r_screenFraction("r_screenFraction", "100", RI,
	"for testing fill rate, the resolution of the entire screen can be changed");
kaCVar r_inhibitFragmentProgram("r_inhibitFragmentProgram", "0", RB, "not used: kept for configuration files", Bool);
kaCVar r_useCombinerDisplayLists("r_useCombinerDisplayLists", "1", RB | CVAR_NOCHEAT,
	"not used: kept for configuration files", Bool);
kaCVar r_testARBProgram("r_testARBProgram", "0", RB, "not used: kept for configuration files", Bool);
kaCVar r_demonstrateBug("r_demonstrateBug", "0", RB, "not used: kept for configuration files", Bool);
kaCVar r_forceLoadImages("r_forceLoadImages", "0", RB | A, "draw all images to screen after registration", Bool);

// ---- lighting and shading
kaCVar r_usePhong("r_usePhong", "1", RB, "use phong instead of blinn-phong shader for interactions", Bool);
kaCVar r_specularExponent("r_specularExponent", "3", RF, "specular exponent, to be used in GLSL shaders");
kaCVar r_specularAA("r_specularAA", "0", RB | A,
	"Toksvig specular antialiasing: widen the lobe by mip-shortened normal variance", Bool);
kaCVar r_spectralMix("r_spectralMix", "0", RB | A,
	"mix light and albedo in a fitted basis instead of per channel; needs a vid_restart", Bool);
kaCVar r_lightScale("r_lightScale", "2", RF, "all light intensities are multiplied by this");
// Three states in one integer: -1 leaves the choice to the map, while 0 and 1 overrule it in
// either direction. A boolean could not express the default, so code that reads this has to treat
// -1 as a case of its own and not as "true".
kaCVar r_supportNoSpecular("r_supportNoSpecular", "-1", RI | A,
	"Support 'nospecular' parm on lights. Vanilla Vorn3 didn't, so the original maps are probably expecting it to "
	"not do anything. -1: Only support in maps that have have \"allow_nospecular\" \"1\" set in worldspawn "
	"(default), 0: never respect 'nospecular' parm 1: support 'nospecular' in all maps",
	-1, 1, Range<-1, 1>);
kaCVar r_lightAllBackFaces("r_lightAllBackFaces", "0", RB, "light back faces of surfaces too",
	Bool);
kaCVar r_usePreciseTriangleInteractions("r_usePreciseTriangleInteractions", "0", RB,
	"clip each doubtful triangle against the light to decide whether it is lit", Bool);
kaCVar r_useConstantMaterials("r_useConstantMaterials", "1", RB, "use the registers of materials whose expressions are constant without evaluating them",
	Bool);
kaCVar r_flareSize("r_flareSize", "1", RF, "scale of the flare deform");
// The value is a material name, so the mask has no type bit and the completion runs over the
// material declarations.
kaCVar r_materialOverride("r_materialOverride", "", R, "overrides all materials",
	kaCmdSystem::ArgCompletion_Decl<DECL_MATERIAL>);
// At the default of -1 the capture follows the soft particle setting. A fixed 0 takes the depth
// texture away even while r_useSoftParticles stays at 1, so the two variables have to be looked at
// together when particles show hard edges.
kaCVar r_enableDepthCapture("r_enableDepthCapture", "-1", RI,
	"enable capturing depth buffer to texture. -1: enable automatically (if soft particles are enabled), 0: "
	"disable, 1: enable",
	-1, 1, Range<-1, 1>);
kaCVar r_useSoftParticles("r_useSoftParticles", "1", RB | A,
	"Soften particle transitions when player walks through them or they cross solid geometry. Needs "
	"r_enableDepthCapture. Can slow down rendering!",
	Bool);

// ---- shadows
kaCVar r_shadows("r_shadows", "1", RB | A, "enable shadows", Bool);
kaCVar r_useTurboShadow("r_useTurboShadow", "1", RB, "project dynamic shadow volumes to infinity",
	Bool);
kaCVar r_useShadowVertexProgram("r_useShadowVertexProgram", "1", RB,
	"project shadow volumes in the vertex program", Bool);
kaCVar r_useShadowProjectedCull("r_useShadowProjectedCull", "1", RB,
	"drop triangles outside the light volume before building shadows", Bool);
kaCVar r_useShadowSurfaceScissor("r_useShadowSurfaceScissor", "1", RB,
	"limit shadows to the scissor of the lit surfaces", Bool);
kaCVar r_useShadowCulling("r_useShadowCulling", "1", RB, "cull shadows of partly visible lights", Bool);
// An integer and not a switch, because 2 is a test setting that leaves out the caps even where the
// volume needs them. Testing the value merely for non-zero would mix the normal mode with the
// forced one.
kaCVar r_useExternalShadows("r_useExternalShadows", "1", RI,
	"1 = skip drawing caps when outside the light volume, 2 = force to no caps for testing", 0, 2, Range<0, 2>);
kaCVar r_useOptimizedShadows("r_useOptimizedShadows", "1", RB, "use the precomputed static shadow volumes of the map", Bool);
kaCVar r_skipPrelightShadows("r_skipPrelightShadows", "0", RB, "skip the precomputed static shadow volumes of the map", Bool);
kaCVar r_perFrameShadowVolumes("r_perFrameShadowVolumes", "0", RB,
	"build the shadow volumes of moving entities anew every frame", Bool);
kaCVar r_useSilRemap("r_useSilRemap", "1", RB, "treat vertexes at the same position as one for silhouettes",
	Bool);
kaCVar r_useTwoSidedStencil("r_useTwoSidedStencil", "1", RB, "draw stencil shadows in one pass where the context allows",
	Bool);
// Z-fail counts the volume faces hidden behind the visible surface, so the count stays right when
// the eye is inside a shadow volume. The price is that the volumes have to be closed with caps,
// and that those caps must not be cut off by the far plane.
kaCVar r_useHalvrensReverse("r_useHalvrensReverse", "1", RB | A,
	"Use Z-Fail (Halvren's Reverse) when rendering shadows", Bool);
// The separate call sets different stencil operations for front and back faces, which lets both
// sides of a volume be drawn in one pass instead of one pass for each side.
kaCVar r_useStencilOpSeparate("r_useStencilOpSeparate", "1", RB | A,
	"Use glStencilOpSeparate() (if available) when rendering shadows", Bool);
// Works with r_shadowPolygonFactor as an OpenGL polygon offset: the factor is multiplied by the
// depth slope of the triangle, and this value adds a constant step. With the factor at 0 only the
// constant -1 is left, and a negative offset moves depth towards the viewer.
kaCVar r_shadowPolygonOffset("r_shadowPolygonOffset", "-1", RF, "bias value added to depth test for stencil shadow drawing");
kaCVar r_shadowPolygonFactor("r_shadowPolygonFactor", "0", RF, "scale value for stencil shadow drawing");
kaCVar r_useDepthBoundsTest("r_useDepthBoundsTest", "1", RB, "limit shadow fill with the depth bounds of the light", Bool);
kaCVar r_lightSourceRadius("r_lightSourceRadius", "0", RF, "radius of the light source for soft shadows");

// ---- culling, scissors and visibility
kaCVar r_useCulling("r_useCulling", "2", RI, "0 = none, 1 = sphere, 2 = sphere + box", 0, 2, Range<0, 2>);
// The levels build on each other: 2 replaces the box by exact clipping, and 3 adds the test
// against areas. Lowering the value one step at a time shows which test drops a light.
kaCVar r_useLightCulling("r_useLightCulling", "3", RI,
	"0 = none, 1 = box, 2 = exact clip of polyhedron faces, 3 = also areas", 0, 3, Range<0, 3>);
kaCVar r_useLightScissors("r_useLightScissors", "1", RB, "limit each light to its own scissor rectangle", Bool);
// Here 0 does not turn scissors off; it falls back to the full screen when the light volume
// crosses the near plane. Switching light scissors off altogether is the task of
// r_useLightScissors.
kaCVar r_useClippedLightScissors("r_useClippedLightScissors", "1", RI,
	"0 = full screen when near clipped, 1 = exact when near clipped, 2 = exact always", 0, 2, Range<0, 2>);
kaCVar r_useEntityCulling("r_useEntityCulling", "1", RB, "cull entities by their bounds", Bool);
kaCVar r_useEntityScissors("r_useEntityScissors", "0", RB, "limit each entity to its own scissor rectangle", Bool);
kaCVar r_useInteractionCulling("r_useInteractionCulling", "1", RB, "cull interactions", Bool);
// The limits are symmetric, -2 to 2, unlike the 0 to 2 of its neighbours. Code that reads this
// therefore has to expect negative values and cannot take the number as a plain level.
kaCVar r_useInteractionScissors("r_useInteractionScissors", "2", RI,
	"1 = use a custom scissor rectangle for each shadow interaction, 2 = also crop using portal scissors", -2, 2,
	Range<-2, 2>);
// A table of pairs grows with the product of both counts: 1000 entities and 100 lights need
// 100,000 entries. That memory buys a direct lookup in place of a search through an entity's or a
// light's interactions.
kaCVar r_useInteractionTable("r_useInteractionTable", "1", RB, "keep a table of all entity and light pairs to find interactions at once",
	Bool);
kaCVar r_usePortals("r_usePortals", "1", RB, "cull areas through portals; 0 draws every area", Bool);
kaCVar r_useLightPortalFlow("r_useLightPortalFlow", "1", RB, "find the areas a light touches by flowing through portals", Bool);
kaCVar r_useNodeCommonChildren("r_useNodeCommonChildren", "1", RB, "stop pushing reference bounds down the area tree early where possible",
	Bool);
kaCVar r_useScissor("r_useScissor", "1", RB, "clip drawing to the scissor rectangles of portals and lights", Bool);
// Zero means that no distance is forced, so it cannot be used to ask for a far distance of zero.
kaCVar r_useFrustumFarDistance("r_useFrustumFarDistance", "0", RF, "if != 0 force the view frustum far distance to this distance");
// Shadow volumes projected to infinity reach beyond a finite far plane. Without such a plane their
// far caps are not clipped away, which the counting chosen by r_useHalvrensReverse relies on.
kaCVar r_useInfiniteFarZ("r_useInfiniteFarZ", "1", RB, "project without a far clip plane", Bool);
// The lower limit stays above zero because a perspective projection with the near plane at the eye
// breaks down. Small values also cost depth precision, as most of the depth range is then spent
// close to the viewer.
kaCVar r_znear("r_znear", "3", RF, "near Z clip plane distance", 0.001f, 200.0f);
kaCVar r_checkBounds("r_checkBounds", "0", RB, "check surface bounds against the stored ones", Bool);

// ---- geometry, caches and GL state
kaCVar r_useVertexBuffers("r_useVertexBuffers", "1", RI, "use ARB_vertex_buffer_object for vertexes", 0, 1, Range<0, 1>);
kaCVar r_useIndexBuffers("r_useIndexBuffers", "1", RI,
	"use ARB_vertex_buffer_object for indexes; set on at renderer init whenever vertex buffers are in use", 0, 1,
	Range<0, 1>);
kaCVar r_useCachedDynamicModels("r_useCachedDynamicModels", "1", RB, "keep instances of dynamic models between frames", Bool);
kaCVar r_useDeferredTangents("r_useDeferredTangents", "1", RB, "derive tangents after deforms", Bool);
kaCVar r_orderIndexes("r_orderIndexes", "1", RB, "reorder triangle indexes for better vertex reuse", Bool);
kaCVar r_useEntityCallbacks("r_useEntityCallbacks", "1", RB, "run entity callbacks when the entity is drawn; 0 runs them at update",
	Bool);
// Turning this off sends the state changes regardless of what is remembered, which helps to tell a
// stale record of the GL state from a real drawing error.
kaCVar r_useStateCaching("r_useStateCaching", "1", RB, "skip GL state changes that would change nothing", Bool);
kaCVar r_offsetfactor("r_offsetfactor", "0", RF, "polygon offset parameter");
// With r_offsetfactor at 0 the slope of a surface plays no part, and only this constant step acts.
// In OpenGL a negative offset brings the depth nearer to the viewer, so a surface drawn with it
// wins against one lying in the same plane.
kaCVar r_offsetunits("r_offsetunits", "-600", RF, "polygon offset parameter");

// ---- skip switches
kaCVar r_skipSuppress("r_skipSuppress", "0", RB, "ignore the suppression of entities in chosen views", Bool);
kaCVar r_skipPostProcess("r_skipPostProcess", "0", RB, "skip post-process surfaces", Bool);
kaCVar r_skipLightScale("r_skipLightScale", "0", RB, "skip the light scale step after the interactions",
	Bool);
kaCVar r_skipInteractions("r_skipInteractions", "0", RB, "skip drawing light and surface interactions", Bool);
kaCVar r_skipDynamicTextures("r_skipDynamicTextures", "0", RB, "do not render dynamic textures", Bool);
kaCVar r_skipCopyTexture("r_skipCopyTexture", "0", RB, "skip copies of the frame buffer into images", Bool);
// Together with r_skipFrontEnd this splits the cost of a frame: the switch that brings the larger
// gain in speed points to the half that is the bottleneck.
kaCVar r_skipBackEnd("r_skipBackEnd", "0", RB, "run no command list: nothing is drawn", Bool);
kaCVar r_skipRender("r_skipRender", "0", RB, "skip 3D drawing, keep 2D", Bool);
// R_Benchmark_f sets this for its last measurement and clears it afterwards, so a value set by
// hand does not outlive a benchmark run.
kaCVar r_skipRenderContext("r_skipRenderContext", "0", RB, "release the GL context during 3D drawing, for testing", Bool);
kaCVar r_skipTranslucent("r_skipTranslucent", "0", RB, "skip translucent interactions", Bool);
kaCVar r_skipAmbient("r_skipAmbient", "0", RB, "skip everything but the interactions", Bool);
kaCVar r_skipNewAmbient("r_skipNewAmbient", "0", RB | A, "bypasses all vertex/fragment program ambient drawing", Bool);
kaCVar r_skipBlendLights("r_skipBlendLights", "0", RB, "skip blend lights", Bool);
kaCVar r_skipFogLights("r_skipFogLights", "0", RB, "skip fog lights", Bool);
kaCVar r_skipDeforms("r_skipDeforms", "0", RB, "draw deforming surfaces undeformed", Bool);
kaCVar r_skipFrontEnd("r_skipFrontEnd", "0", RB, "skip the front end; 2D drawing still happens", Bool);
kaCVar r_skipUpdates("r_skipUpdates", "0", RB, "1 = don't accept any entity or light updates, making everything static",
	Bool);
kaCVar r_skipOverlays("r_skipOverlays", "0", RB, "skip overlay surfaces", Bool);
// The only variable here that carries CVAR_CHEAT. It is archived as well, so the two flags have to
// be considered together when either one is changed.
kaCVar r_skipSpecular("r_skipSpecular", "0", RB | CVAR_CHEAT | A, "use black for specular1", Bool);
kaCVar r_skipBump("r_skipBump", "0", RB | A, "uses a flat surface instead of the bump map", Bool);
kaCVar r_skipDiffuse("r_skipDiffuse", "0", RB, "draw black diffuse", Bool);
kaCVar r_skipROQ("r_skipROQ", "0", RB, "skip RoQ video decoding", Bool);
kaCVar r_skipSubviews("r_skipSubviews", "0", RI, "1 = don't render any gui elements on surfaces");
// The values are not a rising scale: 2 drops the drawing and keeps the events, while 3 does the
// opposite. Readers have to compare with the exact values; a test such as "at least 2" would treat
// two contrary modes alike.
kaCVar r_skipGuiShaders("r_skipGuiShaders", "0", RI,
	"1 = skip all gui elements on surfaces, 2 = skip drawing but still handle events, 3 = draw but skip events", 0,
	3, Range<0, 3>);
kaCVar r_skipParticles("r_skipParticles", "0", RI, "1 = skip all particle systems", 0, 1, Range<0, 1>);

// ---- isolation and freezing
kaCVar r_singleTriangle("r_singleTriangle", "0", RB, "draw one triangle of each primitive", Bool);
// Off is -1 and not 0, because 0 is a valid index here and would select the first light. The same
// holds for r_singleEntity and r_singleSurface.
kaCVar r_singleLight("r_singleLight", "-1", RI, "suppress all but one light");
kaCVar r_singleEntity("r_singleEntity", "-1", RI, "suppress all but one entity");
kaCVar r_singleSurface("r_singleSurface", "-1", RI, "suppress all but one surface on each entity");
kaCVar r_singleArea("r_singleArea", "0", RB, "draw only the area the view is in", Bool);
kaCVar r_subviewOnly("r_subviewOnly", "0", RB, "skip the main view when it has subviews", Bool);
// Useful for looking at the result of culling from outside: the set of surfaces stays as it was
// for the locked view while the eye moves on.
kaCVar r_lockSurfaces("r_lockSurfaces", "0", RB,
	"allow moving the view point without changing the composition of the scene, including culling", Bool);
kaCVar r_jitter("r_jitter", "0", RB, "jitter the projection by a random part of a pixel", Bool);
kaCVar r_frontBuffer("r_frontBuffer", "0", RB, "draw into the front buffer", Bool);
// Kept as text because a value can hold either one number or the three colour parts 'r g b'. An
// integer type would lose the custom form.
kaCVar r_clear("r_clear", "2", R, "force screen clear every frame, 1 = purple, 2 = black, 'r g b' = custom");
kaCVar r_ignore("r_ignore", "0", R, "free for temporary debugging");
kaCVar r_ignore2("r_ignore2", "0", R, "free for temporary debugging");

// ---- statistics
kaCVar r_showPrimitives("r_showPrimitives", "0", RI, "report drawsurf/index/vertex counts");
kaCVar r_showDynamic("r_showDynamic", "0", RB, "report dynamic surface counts", Bool);
kaCVar r_showCull("r_showCull", "0", RB, "report sphere and box culling counts", Bool);
kaCVar r_showAlloc("r_showAlloc", "0", RB, "report static allocations and frees", Bool);
kaCVar r_showInteractions("r_showInteractions", "0", RB, "report interactions, lit triangles and shadow volumes made", Bool);
kaCVar r_showDefs("r_showDefs", "0", RB, "report view entities and view lights", Bool);
kaCVar r_showUpdates("r_showUpdates", "0", RB, "report entity and light updates and references", Bool);
kaCVar r_showMemory("r_showMemory", "0", RB, "report frame memory in use", Bool);
kaCVar r_showLightScale("r_showLightScale", "0", RB, "report the light scale of the frame", Bool);
kaCVar r_showSurfaces("r_showSurfaces", "0", RB, "report the draw surfaces of each view", Bool);
kaCVar r_showDemo("r_showDemo", "0", RB, "report render demo reads and writes", Bool);
kaCVar r_showSmp("r_showSmp", "0", RB, "not used: kept for configuration files", Bool);

// ---- debug drawing
kaCVar r_showPortals("r_showPortals", "0", RB, "draw portal outlines", Bool);
kaCVar r_showUnsmoothedTangents("r_showUnsmoothedTangents", "0", RB, "draw the tangent space of surfaces with unsmoothed tangents",
	Bool);
kaCVar r_showSilhouette("r_showSilhouette", "0", RB, "draw the silhouette edges that cast shadows", Bool);
kaCVar r_showVertexColor("r_showVertexColor", "0", RB, "draw triangles in their vertex colours", Bool);
kaCVar r_showTrace("r_showTrace", "0", RI, "draw where a trace from the eye meets the world");
kaCVar r_showIntensity("r_showIntensity", "0", RB, "draw the screen by intensity",
	Bool);
kaCVar r_showImages("r_showImages", "0", RI, "1 = show all images instead of rendering, 2 = show in proportional size", 0,
	2, Range<0, 2>);
// Each level includes the ones below it, so 3 prints the lights and draws both their volumes and
// the edges.
kaCVar r_showLights("r_showLights", "0", RI, "1 = print the lights, 2 = also draw their volumes, 3 = also their edges");
kaCVar r_showShadows("r_showShadows", "0", RI, "1 = draw the shadow volumes, 2 = filled");
kaCVar r_showShadowCount("r_showShadowCount", "0", RI,
	"colors screen based on shadow volume depth complexity, >= 2 = print overdraw count based on stencil index "
	"values, 3 = only show turboshadows, 4 = only show static shadows",
	0, 4, Range<0, 4>);
kaCVar r_showLightScissors("r_showLightScissors", "0", RB, "draw light scissor rectangles", Bool);
kaCVar r_showEntityScissors("r_showEntityScissors", "0", RB, "draw entity scissor rectangles", Bool);
kaCVar r_showInteractionFrustums("r_showInteractionFrustums", "0", RI, "draw the frustum of each interaction");
kaCVar r_showInteractionScissors("r_showInteractionScissors", "0", RI, "draw the scissor rectangle of each interaction");
kaCVar r_showLightCount("r_showLightCount", "0", RI, "colour surfaces by the number of lights on them");
kaCVar r_showViewEntitys("r_showViewEntitys", "0", RI, "draw the bounds of the view entities");
kaCVar r_showTris("r_showTris", "0", RI,
	"enables wireframe rendering of the world, 1 = only draw visible ones, 2 = draw all front facing, 3 = draw all",
	0, 3, Range<0, 3>);
kaCVar r_showSurfaceInfo("r_showSurfaceInfo", "0", RB, "print the material of the surface under the crosshair", Bool);
// One number serves as switch and size: 0 draws nothing, and a larger value is the length of the
// lines. r_showTextureVectors works the same way.
kaCVar r_showNormals("r_showNormals", "0", RF, "draw normals of this length");
kaCVar r_showDepth("r_showDepth", "0", RB, "draw the depth buffer", Bool);
kaCVar r_showEdges("r_showEdges", "0", RB, "draw silhouette edges", Bool);
kaCVar r_showTexturePolarity("r_showTexturePolarity", "0", RB, "shade triangles by the orientation of their texture coordinates", Bool);
kaCVar r_showTangentSpace("r_showTangentSpace", "0", RI, "shade triangles by their tangent space, 1 and 2 the tangents, 3 the normal");
kaCVar r_showDominantTri("r_showDominantTri", "0", RB, "draw lines from vertexes to their dominant triangles", Bool);
kaCVar r_showTextureVectors("r_showTextureVectors", "0", RF, "draw texture vectors of this length");
// 3 is the combination of 1 and 2 in meaning as well as in number, so geometry and light
// interactions can be seen as two separate bits.
kaCVar r_showOverDraw("r_showOverDraw", "0", RI,
	"1 = geometry overdraw, 2 = light interaction overdraw, 3 = geometry and light interaction overdraw", 0, 3,
	Range<0, 3>);
kaCVar r_showSkel("r_showSkel", "0", RI, "draw skeletons, 1 = with the model, 2 = alone");
kaCVar r_jointNameScale("r_jointNameScale", "0.02", RF, "size of joint names drawn with r_showSkel");
kaCVar r_jointNameOffset("r_jointNameOffset", "0.5", RF, "offset of joint names drawn with r_showSkel");
kaCVar r_debugLineDepthTest("r_debugLineDepthTest", "0", RB | A, "depth-test debug lines", Bool);
kaCVar r_debugLineWidth("r_debugLineWidth", "1", RB | A, "width of debug lines", Bool);
// The step decides how many lines form the cone: 120 degrees gives 360 / 120 = 3 lines, 30 degrees
// would give 12.
kaCVar r_debugArrowStep("r_debugArrowStep", "120", RI | A, "step size of arrow cone line rotation in degrees", 0, 120,
	Range<0, 120>);
kaCVar r_debugPolygonFilled("r_debugPolygonFilled", "1", RB, "fill debug polygons", Bool);
kaCVar r_testGamma("r_testGamma", "0", RF, "if > 0 draw a grid pattern to test gamma levels", 0, 195);
kaCVar r_testGammaBias("r_testGammaBias", "0", RF, "bias of the gamma test pattern");
kaCVar r_testStepGamma("r_testStepGamma", "0", RF, "step of the gamma test pattern");
