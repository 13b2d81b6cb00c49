// The renderer's console variables (defined in RenderCVars.cpp). The GUI reads
// the ones that shape its drawing: r_scaleMenusTo43 and r_skipGuiShaders.
#pragma once

#include "kalib/services/CVarSystem.h"

// Makes the variables defined in RenderCVars.cpp visible to other code, in groups that follow the
// sections of that file. Every declaration has the same type, so whether a value is a boolean, an
// integer, a float or text shows only in the flags of its definition. The objects are built during
// static initialisation, in an order that C++ leaves open between source files, so constructors of
// other global objects should not read them.
extern kaCVar r_mode, r_customWidth, r_customHeight, r_multiSamples, r_renderer, r_gamma, r_brightness,
	r_gammaInShader, r_ignoreGLErrors, r_glDebugContext, r_vidRestartAlwaysFull, r_scaleMenusTo43,
	r_screenFraction, r_inhibitFragmentProgram, r_useCombinerDisplayLists, r_testARBProgram, r_demonstrateBug,
	r_forceLoadImages;
extern kaCVar r_usePhong, r_specularExponent, r_specularAA, r_spectralMix, r_lightScale, r_supportNoSpecular,
	r_lightAllBackFaces, r_usePreciseTriangleInteractions, r_useConstantMaterials, r_flareSize,
	r_materialOverride, r_enableDepthCapture, r_useSoftParticles;
// The switches for shadows depend on each other: the stencil method, the caps and the depth offset
// have to fit together, so change one with the rest of this group in view.
extern kaCVar r_shadows, r_useTurboShadow, r_useShadowVertexProgram, r_useShadowProjectedCull,
	r_useShadowSurfaceScissor, r_useShadowCulling, r_useExternalShadows, r_useOptimizedShadows,
	r_skipPrelightShadows, r_perFrameShadowVolumes, r_useSilRemap, r_useTwoSidedStencil, r_useHalvrensReverse,
	r_useStencilOpSeparate, r_shadowPolygonOffset, r_shadowPolygonFactor, r_useDepthBoundsTest,
	r_lightSourceRadius;
extern kaCVar r_useCulling, r_useLightCulling, r_useLightScissors, r_useClippedLightScissors, r_useEntityCulling,
	r_useEntityScissors, r_useInteractionCulling, r_useInteractionScissors, r_useInteractionTable, r_usePortals,
	r_useLightPortalFlow, r_useNodeCommonChildren, r_useScissor, r_useFrustumFarDistance, r_useInfiniteFarZ,
	r_znear, r_checkBounds;
extern kaCVar r_useVertexBuffers, r_useIndexBuffers, r_useCachedDynamicModels, r_useDeferredTangents,
	r_orderIndexes, r_useEntityCallbacks, r_useStateCaching, r_offsetfactor, r_offsetunits;
// Zero is the normal state throughout this group; a non-zero value takes work out of the frame.
extern kaCVar r_skipSuppress, r_skipPostProcess, r_skipLightScale, r_skipInteractions, r_skipDynamicTextures,
	r_skipCopyTexture, r_skipBackEnd, r_skipRender, r_skipRenderContext, r_skipTranslucent, r_skipAmbient,
	r_skipNewAmbient, r_skipBlendLights, r_skipFogLights, r_skipDeforms, r_skipFrontEnd, r_skipUpdates,
	r_skipOverlays, r_skipSpecular, r_skipBump, r_skipDiffuse, r_skipROQ, r_skipSubviews, r_skipGuiShaders,
	r_skipParticles;
// For the light, entity and surface selectors -1 means no selection, so comparing them with zero
// is not a test for "off".
extern kaCVar r_singleTriangle, r_singleLight, r_singleEntity, r_singleSurface, r_singleArea, r_subviewOnly,
	r_lockSurfaces, r_jitter, r_frontBuffer, r_clear, r_ignore, r_ignore2;
extern kaCVar r_showPrimitives, r_showDynamic, r_showCull, r_showAlloc, r_showInteractions, r_showDefs,
	r_showUpdates, r_showMemory, r_showLightScale, r_showSurfaces, r_showDemo, r_showSmp;
// These draw on top of or in place of the normal picture. Several are floats or levels and not
// switches, so look up the definition before choosing a getter.
extern kaCVar r_showPortals, r_showUnsmoothedTangents, r_showSilhouette, r_showVertexColor, r_showTrace,
	r_showIntensity, r_showImages, r_showLights, r_showShadows, r_showShadowCount, r_showLightScissors,
	r_showEntityScissors, r_showInteractionFrustums, r_showInteractionScissors, r_showLightCount,
	r_showViewEntitys, r_showTris, r_showSurfaceInfo, r_showNormals, r_showDepth, r_showEdges,
	r_showTexturePolarity, r_showTangentSpace, r_showDominantTri, r_showTextureVectors, r_showOverDraw,
	r_showSkel, r_jointNameScale, r_jointNameOffset, r_debugLineDepthTest, r_debugLineWidth, r_debugArrowStep,
	r_debugPolygonFilled, r_testGamma, r_testGammaBias, r_testStepGamma;
