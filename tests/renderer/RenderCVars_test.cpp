// The renderer's console variables through the real console-variable system.
#include <gtest/gtest.h>

#include <sstream>

#include "kalib/CmdArgs.h"
#include "renderer/RenderSystemLocal.h"
#include "support/MaterialFixture.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

// Every variable of the renderer's table, by name.
const char *const allNames =
	"r_mode r_customWidth r_customHeight r_multiSamples r_renderer r_gamma r_brightness r_gammaInShader "
	"r_ignoreGLErrors r_glDebugContext r_vidRestartAlwaysFull r_scaleMenusTo43 r_screenFraction "
	"r_inhibitFragmentProgram r_useCombinerDisplayLists r_testARBProgram r_demonstrateBug r_forceLoadImages "
	"r_usePhong r_specularExponent r_specularAA r_spectralMix r_lightScale r_supportNoSpecular "
	"r_lightAllBackFaces r_usePreciseTriangleInteractions r_useConstantMaterials r_flareSize r_materialOverride "
	"r_enableDepthCapture r_useSoftParticles r_shadows r_useTurboShadow r_useShadowVertexProgram "
	"r_useShadowProjectedCull r_useShadowSurfaceScissor r_useShadowCulling r_useExternalShadows "
	"r_useOptimizedShadows r_skipPrelightShadows r_perFrameShadowVolumes r_useSilRemap r_useTwoSidedStencil "
	"r_useHalvrensReverse r_useStencilOpSeparate r_shadowPolygonOffset r_shadowPolygonFactor "
	"r_useDepthBoundsTest r_lightSourceRadius r_useCulling r_useLightCulling r_useLightScissors "
	"r_useClippedLightScissors r_useEntityCulling r_useEntityScissors r_useInteractionCulling "
	"r_useInteractionScissors r_useInteractionTable r_usePortals r_useLightPortalFlow r_useNodeCommonChildren "
	"r_useScissor r_useFrustumFarDistance r_useInfiniteFarZ r_znear r_checkBounds r_useVertexBuffers "
	"r_useIndexBuffers r_useCachedDynamicModels r_useDeferredTangents r_orderIndexes r_useEntityCallbacks "
	"r_useStateCaching r_offsetfactor r_offsetunits r_skipSuppress r_skipPostProcess r_skipLightScale "
	"r_skipInteractions r_skipDynamicTextures r_skipCopyTexture r_skipBackEnd r_skipRender r_skipRenderContext "
	"r_skipTranslucent r_skipAmbient r_skipNewAmbient r_skipBlendLights r_skipFogLights r_skipDeforms "
	"r_skipFrontEnd r_skipUpdates r_skipOverlays r_skipSpecular r_skipBump r_skipDiffuse r_skipROQ "
	"r_skipSubviews r_skipGuiShaders r_skipParticles r_singleTriangle r_singleLight r_singleEntity "
	"r_singleSurface r_singleArea r_subviewOnly r_lockSurfaces r_jitter r_frontBuffer r_clear r_ignore "
	"r_ignore2 r_showPrimitives r_showDynamic r_showCull r_showAlloc r_showInteractions r_showDefs "
	"r_showUpdates r_showMemory r_showLightScale r_showSurfaces r_showDemo r_showSmp r_showPortals "
	"r_showUnsmoothedTangents r_showSilhouette r_showVertexColor r_showTrace r_showIntensity r_showImages "
	"r_showLights r_showShadows r_showShadowCount r_showLightScissors r_showEntityScissors "
	"r_showInteractionFrustums r_showInteractionScissors r_showLightCount r_showViewEntitys r_showTris "
	"r_showSurfaceInfo r_showNormals r_showDepth r_showEdges r_showTexturePolarity r_showTangentSpace "
	"r_showDominantTri r_showTextureVectors r_showOverDraw r_showSkel r_jointNameScale r_jointNameOffset "
	"r_debugLineDepthTest r_debugLineWidth r_debugArrowStep r_debugPolygonFilled r_testGamma r_testGammaBias "
	"r_testStepGamma";

// allNames is one string of names split on white space, so each literal but the last must end in a
// space, or two names would join into one that Find does not know. The name is compared exactly as
// well, so a lookup that ignored case could not hide a differently spelled declaration.
TEST(RenderCVars, AllRegisterWithTheRendererFlag) {
	RendererServices services;
	std::istringstream names(allNames);
	int count = 0;
	for (std::string name; names >> name; count++) {
		const kaCVar *v = cvarSystem->Find(name.c_str());
		// An ASSERT leaves the test at once, which matters because v is dereferenced just below.
		// The later checks are EXPECTs, so one run can report several bad variables.
		ASSERT_NE(v, nullptr) << name;
		EXPECT_STREQ(v->GetName(), name.c_str()) << "the case of the name";
		EXPECT_TRUE(v->GetFlags() & CVAR_RENDERER) << name;
		EXPECT_NE(v->GetDescription(), nullptr) << name;
	}
	// This counts the names in the list, not the variables in the system. A variable added to the
	// renderer goes into allNames and raises this number; without that, neither this test nor the
	// completion walk looks at it.
	EXPECT_EQ(count, 160);
}

// A row with min 1 and max -1 stands for a variable without a range: the minimum lies above the
// maximum, so no value could satisfy it. A flags field without a type bit is a plain string
// variable, such as r_clear with its value "2".
TEST(RenderCVars, DefaultsTypesRangesAndFlags) {
	RendererServices services;
	const int B = CVAR_BOOL, I = CVAR_INTEGER, F = CVAR_FLOAT, A = CVAR_ARCHIVE;
	struct Case {
		const char *name, *value;
		int flags;  // type and archive bits expected
		float min, max;
	} cases[] = {
		{"r_mode", "5", I | A, 1, -1},
		{"r_customWidth", "720", I | A, 1, -1},
		{"r_customHeight", "486", I | A, 1, -1},
		{"r_multiSamples", "0", I | A, 1, -1},
		{"r_renderer", "best", A, 1, -1},
		{"r_gamma", "1", F | A, 0.5f, 3},
		{"r_brightness", "1", F | A, 0.5f, 2},
		{"r_gammaInShader", "1", B | A, 1, -1},
		{"r_ignoreGLErrors", "1", B, 1, -1},
		{"r_vidRestartAlwaysFull", "0", B | A, 1, -1},  // declared empty, held as a bool
		{"r_screenFraction", "100", I, 1, -1},
		{"r_specularExponent", "3", F, 1, -1},
		{"r_lightScale", "2", F, 1, -1},
		{"r_supportNoSpecular", "-1", I | A, -1, 1},
		{"r_materialOverride", "", 0, 1, -1},
		{"r_enableDepthCapture", "-1", I, -1, 1},
		{"r_useExternalShadows", "1", I, 0, 2},
		{"r_shadowPolygonOffset", "-1", F, 1, -1},
		{"r_useCulling", "2", I, 0, 2},
		{"r_useLightCulling", "3", I, 0, 3},
		{"r_useInteractionScissors", "2", I, -2, 2},
		{"r_znear", "3", F, 0.001f, 200},
		{"r_useVertexBuffers", "1", I, 0, 1},
		{"r_offsetunits", "-600", F, 1, -1},
		{"r_skipSpecular", "0", B | A, 1, -1},
		{"r_skipGuiShaders", "0", I, 0, 3},
		{"r_skipSubviews", "0", I, 1, -1},
		{"r_singleLight", "-1", I, 1, -1},
		{"r_clear", "2", 0, 1, -1},
		{"r_showShadowCount", "0", I, 0, 4},
		{"r_debugArrowStep", "120", I | A, 0, 120},
		{"r_debugLineWidth", "1", B | A, 1, -1},
		{"r_testGamma", "0", F, 0, 195},
		{"r_jointNameScale", "0.02", F, 1, -1},
	};
	for (const Case &c : cases) {
		const kaCVar *v = cvarSystem->Find(c.name);
		ASSERT_NE(v, nullptr) << c.name;
		EXPECT_STREQ(v->GetString(), c.value) << c.name;
		// The mask keeps just the type and archive bits, and those must match exactly: r_gamma has
		// to be float and archived and nothing else among the four. Flags outside the mask, such
		// as the renderer or cheat flag, cannot fail a row, which is why a few are checked by hand
		// after the loop.
		EXPECT_EQ(v->GetFlags() & (B | I | F | A), c.flags) << c.name;
		EXPECT_EQ(v->GetMinValue(), c.min) << c.name;
		EXPECT_EQ(v->GetMaxValue(), c.max) << c.name;
	}
	EXPECT_TRUE(r_skipSpecular.GetFlags() & CVAR_CHEAT);
	EXPECT_TRUE(r_useCombinerDisplayLists.GetFlags() & CVAR_NOCHEAT);
	EXPECT_FALSE(r_vidRestartAlwaysFull.GetBool()) << "an empty value reads as false";
	EXPECT_STREQ(r_useClippedLightScissors.GetDescription(),
		"0 = full screen when near clipped, 1 = exact when near clipped, 2 = exact always");
}

// Bounds are tried from both sides, on float and integer variables and with a negative minimum:
// r_useInteractionScissors runs from -2 to 2, so -5 becomes -2. Each row sets its variable afresh,
// so a variable may appear twice, as r_gamma does with 5 giving 3 and 0.1 giving 0.5.
TEST(RenderCVars, OutOfRangeValuesAreClampedAndUnknownRendererRefused) {
	RendererServices services;
	struct Case {
		const char *name, *set;
		float expected;
	} cases[] = {
		{"r_gamma", "5", 3.0f},
		{"r_gamma", "0.1", 0.5f},
		{"r_brightness", "9", 2.0f},
		{"r_znear", "0", 0.001f},
		{"r_znear", "1000", 200.0f},
		{"r_useCulling", "7", 2.0f},
		{"r_useInteractionScissors", "-5", -2.0f},
		{"r_debugArrowStep", "500", 120.0f},
		{"r_supportNoSpecular", "3", 1.0f},
	};
	for (const Case &c : cases) {
		cvarSystem->SetCVarString(c.name, c.set);
		// Integer variables are read as floats too, so one table serves both types. The comparison
		// allows a few units in the last place, since a bound like 0.001 may be rounded if it
		// passes through text.
		EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat(c.name), c.expected) << c.name << " " << c.set;
	}
	// The variable is first moved off its default, best. A refused value that fell back to the
	// default would then show up as best, while one that is simply ignored leaves arb2 in place.
	r_renderer.SetString("arb2");
	EXPECT_STREQ(r_renderer.GetString(), "arb2");
	r_renderer.SetString("fastest");
	EXPECT_STREQ(r_renderer.GetString(), "arb2") << "only best and arb2 are taken";
}

TEST(RenderCVars, ValueCompletion) {
	RendererServices services;
	// The callback captures nothing and can therefore be passed as a plain function pointer; it
	// reaches the list only because the list is static. A static outlives the test body, so it is
	// cleared before each use.
	static std::vector<std::string> offered;
	offered.clear();
	auto offer = [](const char *s) { offered.push_back(s); };
	// Completion offers whole command lines, the variable's name followed by a value, not the
	// value alone.
	r_useCulling.GetValueCompletion()(kaCmdArgs("r_useCulling", false), offer);
	EXPECT_EQ(offered, (std::vector<std::string>{"r_useCulling 0", "r_useCulling 1", "r_useCulling 2"}));
	offered.clear();
	r_renderer.GetValueCompletion()(kaCmdArgs("r_renderer", false), offer);
	EXPECT_EQ(offered, (std::vector<std::string>{"r_renderer best", "r_renderer arb2"}));
	offered.clear();
	r_shadows.GetValueCompletion()(kaCmdArgs("r_shadows", false), offer);
	EXPECT_EQ(offered, (std::vector<std::string>{"r_shadows 0", "r_shadows 1"}));

	// every bool completes to 0 and 1, every ranged integer to each value of its range
	std::istringstream names(allNames);
	for (std::string name; names >> name;) {
		const kaCVar *v = cvarSystem->Find(name.c_str());
		ASSERT_NE(v, nullptr) << name;
		int first = 0, last = 1;
		// A minimum at or below the maximum marks a real range. r_useInteractionScissors gives
		// first -2 and last 2, so five offers are expected; r_mode has 1 and -1, fails this test,
		// is no bool either, and is passed over. Ranged floats such as r_gamma are passed over as
		// well.
		if ((v->GetFlags() & CVAR_INTEGER) && v->GetMinValue() <= v->GetMaxValue()) {
			first = int(v->GetMinValue());
			last = int(v->GetMaxValue());
		} else if (!(v->GetFlags() & CVAR_BOOL)) {
			continue;
		}
		ASSERT_NE(v->GetValueCompletion(), nullptr) << name;
		offered.clear();
		v->GetValueCompletion()(kaCmdArgs(name.c_str(), false), offer);
		// The size is asserted before the ends are read, because front and back on an empty vector
		// are undefined.
		ASSERT_EQ(int(offered.size()), last - first + 1) << name;
		EXPECT_EQ(offered.front(), name + " " + std::to_string(first)) << name;
		EXPECT_EQ(offered.back(), name + " " + std::to_string(last)) << name;
	}
}

TEST(RenderCVars, MaterialOverrideCompletesMaterialNames) {
	RendererServices services;
	tavro_test::MaterialDecls decls;
	// The command system's completion looks materials up through this global, so the test's own
	// declarations stand in for those of the services. The table declaration sits between the two
	// materials to show that it is left out and that the order of the others is kept.
	declManager = &decls;
	decls.Add("textures/base/floor", DECL_MATERIAL);
	decls.Add("table1", DECL_TABLE);
	decls.Add("textures/base/wall", DECL_MATERIAL);
	static std::vector<std::string> offered;
	offered.clear();
	r_materialOverride.GetValueCompletion()(kaCmdArgs("r_materialOverride", false), [](const char *s) {
		offered.push_back(s);
	});
	EXPECT_EQ(offered, (std::vector<std::string>{"r_materialOverride textures/base/floor",
		"r_materialOverride textures/base/wall"}));
	// decls is destroyed before services, as locals go in reverse order, so the global has to stop
	// pointing at it here. The check above is an EXPECT for the same reason: a failing ASSERT
	// would return and skip this line.
	declManager = &services.decls;
}

}  // namespace
