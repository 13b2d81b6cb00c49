// Whole material declarations: the global keywords, surface parameters,
// sorts, deforms, decals, the shorthand and implicit stages, the interaction
// order, the values derived after the text (coverage, sort, depth state,
// overlays, subviews), the default texts, and the small operations on a
// parsed material.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "renderer/material/Cinematic.h"
#include "support/MaterialFixture.h"

namespace {

using tavro_test::MaterialTest;
using tavro_test::TestMaterial;

// Sums up a material's stages, in the order the parsed material holds them, as image:lighting
// pairs with a space after each; a stage without an image shows as "-". The expected strings pair
// 0 with plain map stages, 1 with bump, 2 with diffuse and 3 with specular, so one comparison
// checks images, roles and order together.
std::string Images(const TestMaterial &m) {
	std::string out;
	for (int i = 0; i < m.stageCount; i++) {
		out += std::string(m.stages[i].texture.image ? m.stages[i].texture.image->name.c_str() : "-") + ":" +
			std::to_string(m.stages[i].lighting) + " ";
	}
	return out;
}

TEST_F(MaterialTest, ADiffuseShorthandGetsAnImplicitBumpStageFirst) {
	TestMaterial m;
	ASSERT_TRUE(m.ParseText("textures/x { diffusemap textures/x_d }"));
	// The text declares a single stage. The flat bump stage is added by the parser and stands in
	// front, because inside a group bump sorts before diffuse.
	EXPECT_EQ(Images(m), "_flat:1 textures/x_d:2 ");
	EXPECT_EQ(m.coverage, MC_OPAQUE);
	EXPECT_EQ(m.contentsFlags, CONTENTS_SOLID | CONTENTS_OPAQUE);
	EXPECT_EQ(m.sort, float(SORT_OPAQUE));
	// The role of a stage decides how its image is requested: the diffuse picture and the added
	// flat bump picture carry different depth values.
	EXPECT_EQ(images.Request("textures/x_d")->depth, TD_DIFFUSE);
	EXPECT_EQ(images.Request("_flat")->depth, TD_BUMP);
	EXPECT_TRUE(m.allowOverlays);
	EXPECT_TRUE(Warnings().empty());
}

// A lit material lacking a bump or diffuse stage is completed with _flat or _white, while a lone
// ambient stage is left as written. A specular stage gains a bump stage but no diffuse one, and a
// bump stage alone gains _white.
TEST_F(MaterialTest, ImplicitStagesCompleteOnlyLitMaterials) {
	struct Case {
		const char *text, *stages;
	} cases[] = {
		{"{ { map a } }", "a:0 "},
		{"{ specularmap s }", "_flat:1 s:3 "},
		{"{ bumpmap b }", "b:1 _white:2 "},
		{"{ bumpmap b { blend diffusemap map c texgen reflect } }", "b:1 c:2 "},
		{"{ { blend bumpmap map b } diffusemap d }", "b:1 d:2 "},
		// groups start at bump stages; roles sort inside each group, ties keep their order
		{"{ bumpmap b1 specularmap s1 diffusemap d1 bumpmap b2 diffusemap d2 { map a } }",
			"b1:1 d1:2 s1:3 a:0 b2:1 d2:2 "},
		{"{ specularmap s1 diffusemap d1 specularmap s2 { map a } bumpmap b1 diffusemap d2 }",
			"a:0 b1:1 d1:2 d2:2 s1:3 s2:3 "},
	};
	// In the first grouping row b1, s1 and d1 form one group and b2, d2 and a the next. Sorting by
	// lighting puts a (0) before b2 (1), yet a stays behind s1 because it can't leave its group.
	// In the last row the stages written before the single bump stage share its group, so a comes
	// first and d1 stays ahead of d2.
	for (const Case &c : cases) {
		TestMaterial m;
		m.ParseText(c.text);
		EXPECT_EQ(Images(m), c.stages) << c.text;
	}
}

// Rows differ in what fixes the coverage: the blend of the stage, an alpha test, or a keyword that
// overrides both. GL_ONE, GL_ZERO replaces the target and so counts as opaque, while GL_DST_ALPHA,
// GL_ZERO still depends on the target and counts as translucent.
TEST_F(MaterialTest, CoverageSortAndDepthState) {
	struct Case {
		const char *text;
		int coverage;
		float sort;
		int depthBits;
		bool noShadows;
	} cases[] = {
		{"{ { blend add map y } }", MC_TRANSLUCENT, SORT_MEDIUM, GLS_DEPTHMASK, true},
		{"{ { blend GL_ONE, GL_ZERO map y } }", MC_OPAQUE, SORT_OPAQUE, GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK, false},
		{"{ { blend filter map y } }", MC_TRANSLUCENT, SORT_MEDIUM, GLS_DEPTHMASK, true},
		{"{ { blend GL_DST_ALPHA, GL_ZERO map y } }", MC_TRANSLUCENT, SORT_MEDIUM, GLS_DEPTHMASK, true},
		{"{ { map y alphaTest 0.5 } }", MC_PERFORATED, SORT_OPAQUE, GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK, false},
		{"{ { map y ignoreAlphaTest } }", MC_OPAQUE, SORT_OPAQUE, GLS_DEPTHMASK, false},
		{"{ polygonOffset\n{ map y } }", MC_OPAQUE, SORT_DECAL, GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK, false},
		{"{ translucent sort 3.5 { map y } }", MC_TRANSLUCENT, 3.5f, GLS_DEPTHMASK, true},
		{"{ forceOpaque { blend add map y } }", MC_OPAQUE, SORT_OPAQUE, GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK, false},
		{"{ sort portalSky { map _currentRender } }", MC_OPAQUE, SORT_PORTAL_SKY,
			GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK, false},
		{"{ mirror { map y } }", MC_OPAQUE, SORT_SUBVIEW, GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK, false},
		{"{ sort nearest }", MC_TRANSLUCENT, SORT_NEAREST, 0, true},
	};
	for (const Case &c : cases) {
		TestMaterial m;
		ASSERT_TRUE(m.ParseText(c.text)) << c.text;
		EXPECT_EQ(m.coverage, c.coverage) << c.text;
		EXPECT_EQ(m.sort, c.sort) << c.text;
		// The "sort nearest" row has no stage to look at, so its depthBits value of 0 is a filler
		// and is not compared.
		if (m.stageCount) {
			// The mask drops the blend and other state bits, so a row states just the two depth
			// bits of its first stage.
			EXPECT_EQ(m.stages[0].drawState & (GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK), c.depthBits) << c.text;
		}
		EXPECT_EQ((m.materialFlags & MF_NOSHADOWS) != 0, c.noShadows) << c.text;
		// The opaque contents bit and the editor alpha have no column of their own, since both
		// follow from the coverage: perforated counts with opaque here, and translucent gives 0.5.
		EXPECT_EQ((m.contentsFlags & CONTENTS_OPAQUE) != 0, c.coverage != MC_TRANSLUCENT) << c.text;
		EXPECT_EQ(m.editorAlpha, c.coverage == MC_TRANSLUCENT ? 0.5f : 1.0f) << c.text;
	}
	// a stage that reads the frame makes the material a translucent post-process
	// one after the opaque values were given
	TestMaterial post;
	// The portalSky row above reads the same image but stays opaque because its sort is written
	// out. Here nothing is given, so the coverage and sort are derived from the frame read.
	post.ParseText("{ { map _currentRender } }");
	EXPECT_EQ(post.coverage, MC_TRANSLUCENT);
	EXPECT_EQ(post.sort, float(SORT_POST_PROCESS));
	EXPECT_EQ(post.stages[0].drawState, 0);
	EXPECT_TRUE(post.readsFramebuffer);
	// This is the exception to the table, where translucent rows also lose their shadows: the
	// post-process change leaves the shadow flag clear.
	EXPECT_FALSE(post.materialFlags & MF_NOSHADOWS);
	EXPECT_FALSE(post.allowOverlays);
}

// The three fields are compared whole, so a stray extra flag fails a row as surely as a missing
// one. Rows without a stage come out translucent, which is why they lack CONTENTS_OPAQUE and carry
// MF_NOSHADOWS.
TEST_F(MaterialTest, SurfaceParametersAndFlags) {
	struct Case {
		const char *text;
		int contents, surface, flags;
	} cases[] = {
		{"{ water }", CONTENTS_WATER, 0, MF_NOSHADOWS},
		{"{ metal stone }", CONTENTS_SOLID, 2, MF_NOSHADOWS},
		{"{ stone nullNormal }", CONTENTS_SOLID, 2 | SURF_NULLNORMAL, MF_NOSHADOWS},
		{"{ { map y } PLAYERCLIP discrete }", CONTENTS_PLAYERCLIP | CONTENTS_OPAQUE, SURF_DISCRETE, 0},
		{"{ DECAL_MACRO { map y } }", CONTENTS_OPAQUE, SURF_DISCRETE, MF_POLYGONOFFSET | MF_NOSHADOWS},
		{"{ noSelfShadow noPortalFog forceShadows noShadows { map y } }", CONTENTS_SOLID | CONTENTS_OPAQUE, 0,
			MF_NOSELFSHADOW | MF_NOPORTALFOG | MF_FORCESHADOWS | MF_NOSHADOWS},
		{"{ backSided { map y } }", CONTENTS_SOLID | CONTENTS_OPAQUE, 0, MF_NOSHADOWS},
	};
	for (const Case &c : cases) {
		TestMaterial m;
		ASSERT_TRUE(m.ParseText(c.text)) << c.text;
		// Naming a contents type such as water or playerclip takes the place of the default
		// CONTENTS_SOLID instead of adding to it, and DECAL_MACRO leaves no solid bit either.
		EXPECT_EQ(m.contentsFlags, c.contents) << c.text;
		// The surface type is a number and not a set of flags: "metal stone" gives 2, the same as
		// stone alone in the next row, so the later word wins. SURF_NULLNORMAL is a separate bit
		// beside it.
		EXPECT_EQ(m.surfaceFlags, c.surface) << c.text;
		EXPECT_EQ(m.materialFlags, c.flags) << c.text;
	}
	TestMaterial decal;
	decal.ParseText("{ DECAL_MACRO { map y } }");
	// Besides the flags in the table, the decal macro gives a polygon offset of 1 and with it the
	// decal sort.
	EXPECT_EQ(decal.sort, float(SORT_DECAL));
	EXPECT_EQ(decal.polygonOffset, 1.0f);
	TestMaterial noImpact;
	noImpact.ParseText("{ noimpact { map y } }");
	EXPECT_FALSE(noImpact.allowOverlays);
	TestMaterial forced;
	forced.ParseText("{ forceOverlays { blend add map y } }");
	EXPECT_TRUE(forced.allowOverlays);
}

TEST_F(MaterialTest, GlobalKeywordsWithValues) {
	// The particle is registered first so that the deform below finds an existing declaration by
	// that name.
	decls.Add("particles/smoke", DECL_PARTICLE);
	TestMaterial m;
	// Line ends matter in this text: qer_editorimage drops the words after its image up to the end
	// of the line, and renderbump collects everything up to there as its arguments.
	ASSERT_TRUE(m.ParseText(
		"textures/k {\n"
		"qer_editorimage textures/k_ed.tga ignored words\n"
		"description \"a test\"\n"
		"polygonOffset 2.5\n"
		"spectrum 7\n"
		"renderbump -size 256 256 models/x.lwo\n"
		"decalInfo 1.5 0.25 ( 1 0.5 0.25 1 ) ( 0 0 0 0.5 )\n"
		"deform particle2 particles/smoke\n"
		"guisurf entity2\n"
		"noFog unsmoothedTangents fogLight blendLight ambientLight suppressInSubview portalSky noOverlays\n"
		"lightFalloffImage lights/falloff\n"
		"{ map y }\n"
		"}"));
	EXPECT_STREQ(m.editorImageName.c_str(), "textures/k_ed.tga");
	EXPECT_STREQ(m.description.c_str(), "a test");
	EXPECT_EQ(m.polygonOffset, 2.5f);
	EXPECT_EQ(m.spectrum, 7);
	EXPECT_STREQ(m.renderBumpArgs.c_str(), "- size 256 256 models/x.lwo");  // tokens joined by spaces
	// Decal times are written in seconds and kept in milliseconds, so 1.5 becomes 1500 and 0.25
	// becomes 250.
	EXPECT_EQ(m.decal.stayTime, 1500);
	EXPECT_EQ(m.decal.fadeTime, 250);
	EXPECT_EQ(m.decal.start[1], 0.5f);
	EXPECT_EQ(m.decal.end[3], 0.5f);
	EXPECT_EQ(m.deformKind, DFRM_PARTICLE2);
	EXPECT_STREQ(m.deformDeclaration->GetName(), "particles/smoke");
	// The digit at the end of the word picks the slot: entity2 gives 2.
	EXPECT_EQ(m.entityGuiSlot, 2);
	EXPECT_TRUE(m.noFog && m.unsmoothedTangents && m.fogLight && m.blendLight && m.ambientLight);
	EXPECT_TRUE(m.suppressInSubview && m.portalSky);
	EXPECT_EQ(m.sort, float(SORT_DECAL));  // from the polygon offset; portalSky leaves the sort alone
	EXPECT_FALSE(m.allowOverlays);
	EXPECT_EQ(m.lightFalloffImage, images.GetImage("lights/falloff"));
	// A falloff image is requested clamped and at full size, whatever the defaults for stage
	// images are.
	EXPECT_EQ(images.Request("lights/falloff")->repeat, TR_CLAMP);
	EXPECT_FALSE(images.Request("lights/falloff")->allowDownSize);

	TestMaterial offset;
	// The amount is looked for on the keyword's own line. With a line break right after the
	// keyword the offset is 1, whereas a word that is not a number is taken as the amount and
	// reads as 0.
	offset.ParseText("{ polygonOffset\n{ map y } }");
	EXPECT_EQ(offset.polygonOffset, 1.0f);
	TestMaterial word;
	word.ParseText("{ polygonOffset word { map y } }");
	EXPECT_EQ(word.polygonOffset, 0.0f);
}

// Scaling 1e30 seconds to milliseconds goes far beyond int, and converting such a float directly
// is undefined in C++. The stored times must therefore be limited first, to INT_MAX and INT_MIN.
TEST_F(MaterialTest, DecalTimesPastTheIntRangeAreHeldAtItsEnds) {
	TestMaterial m;
	ASSERT_TRUE(m.ParseText("textures/d {\ndecalInfo 1e30 -1e30 ( 1 1 1 1 ) ( 0 0 0 0 )\n}"));
	EXPECT_EQ(m.decal.stayTime, INT_MAX);
	EXPECT_EQ(m.decal.fadeTime, INT_MIN);
}

// Sprite, tube and flare make the material two-sided and shadowless; the other kinds keep front
// faces and shadows. The flare, expand, move and turbulent rows also show that parameters are read
// before the parser goes on to the stages.
TEST_F(MaterialTest, DeformsAndTheirParameters) {
	decls.Add("sinTable", DECL_TABLE);
	struct Case {
		const char *text;
		int kind, cull;
		bool noShadows;
	} cases[] = {
		{"{ deform sprite }", DFRM_SPRITE, CT_TWO_SIDED, true},
		{"{ deform tube }", DFRM_TUBE, CT_TWO_SIDED, true},
		{"{ deform flare 1.5 }", DFRM_FLARE, CT_TWO_SIDED, true},
		{"{ deform expand time { map y } }", DFRM_EXPAND, CT_FRONT_SIDED, false},
		{"{ deform move 2 { map y } }", DFRM_MOVE, CT_FRONT_SIDED, false},
		{"{ deform eyeBall { map y } }", DFRM_EYEBALL, CT_FRONT_SIDED, false},
		{"{ deform turbulent sinTable 1 2 3 { map y } }", DFRM_TURB, CT_FRONT_SIDED, false},
	};
	for (const Case &c : cases) {
		TestMaterial m;
		ASSERT_TRUE(m.ParseText(c.text)) << c.text;
		EXPECT_EQ(m.deformKind, c.kind) << c.text;
		EXPECT_EQ(m.cullType, c.cull) << c.text;
		EXPECT_EQ((m.materialFlags & MF_NOSHADOWS) != 0, c.noShadows) << c.text;
	}
	TestMaterial turbulent;
	turbulent.ParseText("{ deform turbulent newTable 1 2 3 { map y } }");
	// No table of this name was registered, so the lookup has to create a default one for the
	// deform to point at.
	EXPECT_STREQ(turbulent.deformDeclaration->GetName(), "newTable");  // made default
	// deformRegisters holds register indexes and not values, so the third parameter, 3, is reached
	// through registerValues.
	EXPECT_EQ(turbulent.registerValues[turbulent.deformRegisters[2]], 3.0f);
}

// A failed parse must still leave a usable material: it is marked as defaulted and its stages come
// from the default definition. The first row also shows that the warning names the declaration,
// textures/test, and not the word in front of the brace.
TEST_F(MaterialTest, ErrorsWarnAndFallBackToTheDefaultDefinition) {
	struct Case {
		const char *text, *warning;
	} cases[] = {
		{"textures/x { foo }", "unknown general material parameter 'foo' in 'textures/test'"},
		{"{ sort\n{ map y } }", "file materials/test.mtr, line 1: missing sort parameter"},
		{"{ deform particle", "file materials/test.mtr, line 1: deform particle missing particle name"},
		{"{ deform wobble }", "file materials/test.mtr, line 1: Bad deform type 'wobble'"},
		{"{ { map y }", nullptr},  // no closing brace
		{"no brace at all", nullptr},
	};
	for (const Case &c : cases) {
		// The recorded warnings outlive a single case, so they are cleared to keep an earlier row
		// from satisfying a later one.
		services.services.common.warnings.clear();
		TestMaterial m;
		EXPECT_FALSE(m.ParseText(c.text)) << c.text;
		EXPECT_TRUE(m.record.defaulted) << c.text;
		// A null warning means that the row checks the fallback but asks for no particular
		// message.
		if (c.warning) {
			EXPECT_NE(std::find(Warnings().begin(), Warnings().end(), c.warning), Warnings().end()) << c.text;
		}
		EXPECT_EQ(Images(m), "_default:0 ") << c.text;
		// The low byte holds the two blend factors. They are those of "blend blend", which the
		// default definition uses.
		EXPECT_EQ(m.stages[0].drawState & 0xFF, GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
	}
}

// A lit two-sided material is not drawn with culling off. It stays front-sided and asks for
// separate back sides, while an unlit one simply becomes two-sided. Both lose their shadows.
TEST_F(MaterialTest, TwoSidedLitMaterialsGetBackSides) {
	TestMaterial lit;
	lit.ParseText("{ twoSided diffusemap d }");
	EXPECT_EQ(lit.cullType, CT_FRONT_SIDED);
	EXPECT_TRUE(lit.createBackSides);
	EXPECT_TRUE(lit.materialFlags & MF_NOSHADOWS);
	TestMaterial unlit;
	unlit.ParseText("{ twoSided { map a } }");
	EXPECT_EQ(unlit.cullType, CT_TWO_SIDED);
	EXPECT_FALSE(unlit.createBackSides);
	EXPECT_TRUE(unlit.materialFlags & MF_NOSHADOWS);
	TestMaterial texGens;
	texGens.ParseText("{ { map a texgen normal } { map b texgen skybox } }");
	// Several texgens are worth a warning but are no parse error: the texgen of the first stage is
	// kept and the material is not defaulted.
	EXPECT_EQ(Warnings().back(), "material 'textures/test' has multiple stages with a texgen");
	EXPECT_EQ(texGens.materialTexGen, TG_DIFFUSE_CUBE);
	EXPECT_FALSE(texGens.materialFlags & MF_DEFAULTED);
}

// A repeat keyword between stages sets a running default for what is parsed afterwards. Image a
// was requested before the first keyword and keeps TR_REPEAT, while the shorthand stage e takes
// the last value set.
TEST_F(MaterialTest, DefaultRepeatReachesLaterStagesOnly) {
	TestMaterial m;
	m.ParseText("{ { map a } clamp { map b } zeroclamp { map c } alphazeroclamp { map d } diffusemap e }");
	EXPECT_EQ(images.Request("a")->repeat, TR_REPEAT);
	EXPECT_EQ(images.Request("b")->repeat, TR_CLAMP);
	EXPECT_EQ(images.Request("c")->repeat, TR_CLAMP_TO_ZERO);
	EXPECT_EQ(images.Request("d")->repeat, TR_CLAMP_TO_ZERO);
	EXPECT_EQ(images.Request("e")->repeat, TR_CLAMP_TO_ZERO);
	EXPECT_EQ(images.Request("_flat")->repeat, TR_REPEAT);  // implicit stages do not take it
}

TEST_F(MaterialTest, DefaultTexts) {
	TestMaterial m("textures/base/wall");
	EXPECT_TRUE(m.SetDefaultText());
	EXPECT_EQ(m.record.text,
		"material textures/base/wall // IMPLICITLY GENERATED\n{\n{\nblend blend\ncolored\nmap "
		"\"textures/base/wall\"\nclamp\n}\n}\n");
	// The generated text is fed back through the parser, which proves that it is a valid
	// declaration: the words before the brace and the trailing comment do not disturb it.
	ASSERT_TRUE(m.ParseText(m.record.text));
	EXPECT_EQ(Images(m), "textures/base/wall:0 ");
	EXPECT_EQ(images.Request("textures/base/wall")->repeat, TR_CLAMP);
	// The colour fields are register indexes. "colored" points red at register 1, which lies below
	// 21, the first register that the Print test shows for a material's own values.
	EXPECT_EQ(m.stages[0].colorRegisters[0], 1);
	EXPECT_STREQ(m.DefaultDefinition(), "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_default\n\t}\n}");
}

TEST_F(MaterialTest, OperationsOnAParsedMaterial) {
	TestMaterial empty;
	empty.ParseText("{ }");
	EXPECT_STREQ(empty.ImageName(), "_scratch");
	EXPECT_EQ(empty.CinematicLength(), 0);
	EXPECT_EQ(empty.GetImageWidth(), 0);
	EXPECT_EQ(empty.GetBumpStage(), nullptr);
	EXPECT_EQ(empty.GetEditorImage(), images.GetImage("_default"));
	EXPECT_FALSE(empty.allowOverlays);  // draws nothing

	TestMaterial m;
	// Sorting puts a (0) before b (1) and d (2), so the material's name and size come from a, and
	// the bump stage is found at index 1 although it was written first.
	m.ParseText("{ qer_editorimage ed\nbumpmap b diffusemap d { map a } }");
	EXPECT_STREQ(m.ImageName(), "a");
	EXPECT_EQ(m.GetImageWidth(), 64);
	EXPECT_EQ(m.GetImageHeight(), 32);
	EXPECT_EQ(m.GetBumpStage(), &m.stages[1]);
	EXPECT_EQ(m.GetEditorImage(), images.GetImage("ed"));
	m.AddReference();
	EXPECT_EQ(m.referenceCount, 1);
	// A reference to the material is passed on to the images of its stages.
	EXPECT_EQ(images.named["b"].useCount, 1);
	m.SetImageClassifications(3);
	EXPECT_EQ(images.named["d"].classification, 3);
	// Save hands the text to the declaration record; the file name given has no part in what is
	// checked.
	EXPECT_TRUE(m.Save("ignored/name.mtr"));
	EXPECT_EQ(m.record.replaced, 1);

	TestMaterial editor;
	editor.ParseText("{ { map a } diffusemap d }");
	// Without qer_editorimage the diffuse picture is preferred, even though the ambient stage a
	// sorts in front of it.
	EXPECT_EQ(editor.GetEditorImage(), images.GetImage("d"));
}

TEST_F(MaterialTest, PrintShowsRegistersAndOperations) {
	decls.Add("sinTable", DECL_TABLE);
	TestMaterial m;
	m.ParseText("{ { map y red sinTable[ time ] green sound + 2 } }");
	// Empties the print buffer, so that the comparison below sees the output of Print alone.
	services.TakePrinted();
	m.Print();
	// Registers up to 20 are not listed. The constant 2 sits in 24, and 25 is the sum of 23
	// (sound) and 24. Time is register 0, hence sinTable[ 0 ]. Computed registers show 0 because
	// parsing fills in the constants but does not evaluate the operations.
	EXPECT_EQ(services.TakePrinted(),
		"register 21: 1.000000\n"
		"register 22: 0.000000\n"
		"register 23: 0.000000\n"
		"register 24: 2.000000\n"
		"register 25: 0.000000\n"
		"\n"
		"22 = sinTable[ 0 ]\n"
		"23 = sound\n"
		"25 = 23 OP_TYPE_ADD 24\n");
}

TEST_F(MaterialTest, VideosBelongToTheFirstStage) {
	TestMaterial m;
	m.ParseText("{ { videomap loop missing.roq } }");
	// The video file does not exist, yet the stage still gets a cinematic object and no image, and
	// a length is reported for it.
	ASSERT_NE(m.stages[0].texture.cinematic, nullptr);
	EXPECT_EQ(m.stages[0].texture.image, nullptr);
	EXPECT_EQ(m.CinematicLength(), 100000);
	m.ResetCinematicTime(0);
	m.UpdateCinematic(0);
	m.CloseCinematic();
	// Closing clears the stage's pointer, after which the length falls back to 0, as for a
	// material without a video.
	EXPECT_EQ(m.stages[0].texture.cinematic, nullptr);
	EXPECT_EQ(m.CinematicLength(), 0);
	kaCinematic::ShutdownCinematic();
}

}  // namespace
