// The stage grammar: blends, masks, image options, texture matrices and
// their composition, texture-coordinate generators, dynamic and video
// images, colours, programs with vertex parameters and fragment maps, and
// the stage limit.
#include <gtest/gtest.h>

#include <string>

#include "renderer/FrameData.h"
#include "renderer/material/Cinematic.h"
#include "support/MaterialFixture.h"

namespace {

using tavro_test::MaterialTest;
using tavro_test::TestMaterial;

// Parses one-stage materials and checks the blend bits, registers, images and flags that the stage
// ends up with. Most tests pass a stage body to Stage, which wraps it in a material, parses it and
// returns the stage to inspect. Stage fields such as colours and matrix entries are register
// numbers, so a test compares them with a predefined register, looks up the parse-time value
// through IsConstant, or evaluates all registers first. What was asked of an image is read back by
// name from the images double. Texts that must fail use a separate TestMaterial, and the warnings
// are then compared.
const int DEPTH_BITS = GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK;

class Stages : public MaterialTest {
protected:
	// The stage of a material with that one stage (not the implicit bump
	// stage that a lit stage brings).
	const shaderStage_t &Stage(const std::string &body) {
		// Replaces the material of the previous call, so a stage reference from an earlier call
		// must not be read after this, and Value and IsTemporary now look at the new material.
		material = std::make_unique<TestMaterial>();
		material->ParseText("{ { " + body + " } }");
		const shaderStage_t &first = material->stages[0];
		// A lone lit stage is preceded by the implicit _flat one: "blend diffusemap map xd" has
		// _flat at 0 and xd at 1. The null check is needed because render map, sound map and
		// program stages have no image.
		const bool implicit = first.texture.image && first.texture.image->name == "_flat";
		return material->stages[implicit ? 1 : 0];
	}
	float Value(int reg) const { return material->registerValues[reg]; }
	bool IsConstant(int reg, float value) const {
		// Predefined registers are ruled out by number. Temporaries must be ruled out too: their
		// parse-time value is 0, so without that test the result of an operation would pass for
		// the constant 0.
		return reg >= EXP_REG_NUM_PREDEFINED && Value(reg) == value && !IsTemporary(reg);
	}
	// Registers made by operations hold 0 in the parse-time values and are
	// the results of some operation.
	bool IsTemporary(int reg) const {
		for (int i = 0; i < material->opCount; i++) {
			if (material->ops[i].c == reg) return true;
		}
		return false;
	}
	std::unique_ptr<TestMaterial> material;
};

TEST_F(Stages, BlendNamesAndMasks) {
	struct Case {
		const char *body;
		int drawState;  // without the depth bits
		int lighting;
	} cases[] = {
		{"blend blend map x", 0x65, SL_AMBIENT},
		{"blend add map x", 0x20, SL_AMBIENT},
		{"blend filter map x", 0x03, SL_AMBIENT},
		{"blend MODULATE map x", 0x03, SL_AMBIENT},
		{"blend none map x", 0x21, SL_AMBIENT},
		{"blend diffusemap map xd", 0x00, SL_DIFFUSE},
		{"blend GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_COLOR map x", 0x49, SL_AMBIENT},
		{"blend gl_one_minus_dst_alpha, GL_SRC_COLOR map x", 0x38, SL_AMBIENT},
		{"map x maskAlpha blend add", 0x20, SL_AMBIENT},  // the blend replaces the whole word
		{"blend add map x maskRed maskGreen maskBlue maskAlpha", 0x20 | 0x1E00, SL_AMBIENT},
		{"map x maskColor maskDepth ignoreDepth", 0xE00 | GLS_DEPTHFUNC_ALWAYS, SL_AMBIENT},
	};
	for (const Case &c : cases) {
		const shaderStage_t &s = Stage(c.body);
		// In the expected values the lowest hex digit is the source factor and the next the
		// destination: GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_COLOR gives 9 and 4, so 0x49. The
		// colour masks make up 0xE00, and the alpha mask adds 0x1000.
		EXPECT_EQ(s.drawState & ~DEPTH_BITS, c.drawState) << c.body;
		EXPECT_EQ(s.lighting, c.lighting) << c.body;
	}
	EXPECT_EQ(images.Request("xd")->depth, TD_DIFFUSE);  // from the diffuse stage

	for (const char *body : {"blend GL_BAD, GL_ONE map x", "blend GL_ONE, GL_BAD map x", "blend GL_ONE GL_ONE map x"}) {
		// Clearing on each round makes Warnings()[0] the first warning of this body; after the
		// loop the list holds those of the last body, the one without a comma.
		services.services.common.warnings.clear();
		TestMaterial m;
		EXPECT_FALSE(m.ParseText(std::string("{ { ") + body + " } }")) << body;
		ASSERT_FALSE(Warnings().empty());
	}
	EXPECT_EQ(Warnings()[0], "file materials/test.mtr, line 1: expected ',' but found 'GL_ONE'");
}

TEST_F(Stages, ImageOptions) {
	// The options follow the image name here and precede it in the next stage; both orders must
	// reach the image request.
	Stage("map a nearest clamp nopicmip forceHighQuality");
	const tavro_test::ImageRequest *a = images.Request("a");
	EXPECT_EQ(a->filter, TF_NEAREST);
	EXPECT_EQ(a->repeat, TR_CLAMP);
	EXPECT_FALSE(a->allowDownSize);
	EXPECT_EQ(a->depth, TD_HIGH_QUALITY);
	Stage("linear zeroclamp highquality cameraCubeMap env/b");
	const tavro_test::ImageRequest *b = images.Request("env/b");
	EXPECT_EQ(b->filter, TF_LINEAR);
	EXPECT_EQ(b->repeat, TR_CLAMP_TO_ZERO);
	EXPECT_EQ(b->depth, TD_HIGH_QUALITY);
	EXPECT_EQ(b->cube, CF_CAMERA);
	Stage("alphazeroclamp uncompressed cubeMap env/c noclamp");
	// Of two clamp options the later wins: noclamp, read after the image name, undoes
	// alphazeroclamp.
	EXPECT_EQ(images.Request("env/c")->repeat, TR_REPEAT);
	EXPECT_EQ(images.Request("env/c")->cube, CF_NATIVE);
	EXPECT_EQ(Stage("blend specularmap map s").lighting, SL_SPECULAR);
	EXPECT_EQ(images.Request("s")->depth, TD_SPECULAR);
}

TEST_F(Stages, TextureMatricesCompose) {
	// a later keyword acts on the coordinates before the earlier ones
	const shaderStage_t &s = Stage("map x scroll time, 0 scale 2, 2");
	// The offset column stays at plain time because the scale acts on the coordinates first: s
	// becomes 2s + time, not 2(s + time).
	ASSERT_TRUE(s.texture.hasMatrix);
	EXPECT_TRUE(IsConstant(s.texture.matrix[0][0], 2.0f));
	EXPECT_TRUE(IsConstant(s.texture.matrix[0][1], 0.0f));
	EXPECT_EQ(s.texture.matrix[0][2], EXP_REG_TIME);
	EXPECT_TRUE(IsConstant(s.texture.matrix[1][0], 0.0f));
	EXPECT_TRUE(IsConstant(s.texture.matrix[1][1], 2.0f));
	EXPECT_TRUE(IsConstant(s.texture.matrix[1][2], 0.0f));
	// Products with 0 and 1 and sums with 0 are folded, so composing these two matrices emits no
	// operation.
	EXPECT_EQ(Ops(*material), "");

	struct Case {
		const char *body;
		float m[2][3];
	} cases[] = {
		{"map x translate 0.25, 0.5", {{1, 0, 0.25f}, {0, 1, 0.5f}}},
		{"map x scale 3, 4", {{3, 0, 0}, {0, 4, 0}}},
		{"map x centerScale 2, 4", {{2, 0, -0.5f}, {0, 4, -1.5f}}},
		{"map x shear 1, 2", {{1, 1, -0.5f}, {2, 1, -1.0f}}},
		{"map x scale 2, 2 scroll 1, 0.5", {{2, 0, 2}, {0, 2, 1}}},
	};
	for (const Case &c : cases) {
		// Centred forms keep the middle of the image in place, with an offset of 0.5 - 0.5 *
		// scale: 2 gives -0.5 and 4 gives -1.5. Shear offsets are -0.5 times the factor. With
		// scale before scroll the offset is scaled as well, so 1, 0.5 becomes 2, 1.
		const shaderStage_t &t = Stage(c.body);
		std::vector<float> registers(size_t(material->registerCount));
		float parms[12] = {};
		viewDef_s view = {};
		// Evaluation is needed because a matrix entry may be the result of an operation, which has
		// no useful value at parse time.
		material->EvaluateRegisters(registers.data(), parms, &view, nullptr);
		for (int r = 0; r < 2; r++) {
			for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(registers[size_t(t.texture.matrix[r][k])], c.m[r][k]) << c.body;
		}
	}
}

TEST_F(Stages, RotateNeedsBothTables) {
	TestMaterial without;
	EXPECT_FALSE(without.ParseText("{ { map x rotate 0.25 } }"));
	EXPECT_EQ(Warnings()[0], "no sinTable for rotate defined");
	// Tables are added one at a time so that each missing one gives its own warning. The order
	// also sets the indices seen below: sinTable is 0 and cosTable is 1.
	decls.Add("sinTable", DECL_TABLE);
	TestMaterial noCos;
	EXPECT_FALSE(noCos.ParseText("{ { map x rotate 0.25 } }"));
	EXPECT_EQ(Warnings().back(), "no cosTable for rotate defined");
	decls.Add("cosTable", DECL_TABLE);
	const shaderStage_t &s = Stage("map x rotate time");
	EXPECT_TRUE(s.texture.hasMatrix);
	// Both tables are read at register 0, the time, into the first free registers: 0 to 20 are
	// predefined and 21 holds the cleared stage's constant 1. Position 0 means the listing only
	// has to begin with these two lines; the operations after them are not checked.
	EXPECT_EQ(Ops(*material).find("22 = 0 TABLE 0\n23 = 1 TABLE 0\n"), 0u);
}

TEST_F(Stages, TexGensDynamicImagesAndVideos) {
	struct Case {
		const char *body;
		int texGen, dynamic;
		bool image;
	} cases[] = {
		{"map x texGen normal", TG_DIFFUSE_CUBE, DI_STATIC, true},
		{"map x texgen reflect", TG_REFLECT_CUBE, DI_STATIC, true},
		{"map x texGen skybox", TG_SKYBOX_CUBE, DI_STATIC, true},
		{"map x screen", TG_SCREEN, DI_STATIC, true},
		{"map x screen2", TG_SCREEN2, DI_STATIC, true},
		{"map x glassWarp", TG_GLASSWARP, DI_STATIC, true},
		{"remoteRenderMap 256 128", TG_EXPLICIT, DI_REMOTE_RENDER, false},
		{"mirrorRenderMap 64 64", TG_SCREEN, DI_MIRROR_RENDER, false},
		{"xrayRenderMap 32 16", TG_SCREEN, DI_XRAY_RENDER, false},
	};
	for (const Case &c : cases) {
		const shaderStage_t &s = Stage(c.body);
		EXPECT_EQ(s.texture.texGen, c.texGen) << c.body;
		EXPECT_EQ(s.texture.dynamicImage, c.dynamic) << c.body;
		EXPECT_EQ(s.texture.image != nullptr, c.image) << c.body;
		// Only the render maps make the material need a subview.
		EXPECT_EQ(material->needsSubview, c.dynamic != DI_STATIC) << c.body;
	}
	EXPECT_EQ(Stage("remoteRenderMap 256 128").texture.dynamicWidth, 256);
	EXPECT_EQ(Stage("xrayRenderMap 32 16").texture.dynamicHeight, 16);
	// Render map stages have no image, yet they must not raise the "stage with no image" warning
	// that a bare blend gets.
	EXPECT_TRUE(Warnings().empty());

	Stage("map x texGen wobbleSky 1 2 time");
	// The three wobbleSky expressions are separated by spaces, not commas, and their registers are
	// kept on the material, not the stage.
	EXPECT_EQ(material->wobbleSkyRegisters[2], EXP_REG_TIME);
	EXPECT_TRUE(IsConstant(material->wobbleSkyRegisters[1], 2.0f));
	TestMaterial bad;
	EXPECT_FALSE(bad.ParseText("{ { map x texGen sphere } }"));
	EXPECT_EQ(Warnings()[0], "bad texGen 'sphere' in material textures/test");

	const shaderStage_t &sound = Stage("soundmap Waveform");
	ASSERT_NE(sound.texture.cinematic, nullptr);
	EXPECT_EQ(sound.texture.image, nullptr);
	EXPECT_EQ(material->CinematicLength(), -1);
	for (const char *body : {"videomap", "soundmap"}) {
		services.services.common.warnings.clear();
		TestMaterial m;
		// The text ends right after the keyword, without closing braces, so there is no token left
		// to be taken as the file name.
		m.ParseText(std::string("{ { ") + body);
		ASSERT_FALSE(Warnings().empty());
		// The warning spells the keyword videoMap although the text has it in lower case.
		EXPECT_EQ(Warnings()[0], std::string("missing parameter for '") + (body[0] == 'v' ? "videoMap" : "soundmap") +
			"' keyword in material 'textures/test'");
	}
	kaCinematic::ShutdownCinematic();
}

TEST_F(Stages, ColoursConditionsAndOtherValues) {
	const shaderStage_t &c = Stage("map x color 0.25, 0.5, 0.75, 1");
	for (int i = 0; i < 4; i++) EXPECT_TRUE(IsConstant(c.colorRegisters[i], 0.25f * float(i + 1))) << i;
	const shaderStage_t &rgb = Stage("map x rgb parm4 alpha 0.5");
	// One expression fills red, green and blue, and a plain parm is used as its predefined
	// register without a copy.
	EXPECT_EQ(rgb.colorRegisters[0], EXP_REG_PARM0 + 4);
	EXPECT_EQ(rgb.colorRegisters[2], EXP_REG_PARM0 + 4);
	EXPECT_TRUE(IsConstant(rgb.colorRegisters[3], 0.5f));
	const shaderStage_t &rgba = Stage("map x rgba global3 if time > 2");
	EXPECT_EQ(rgba.colorRegisters[3], EXP_REG_GLOBAL0 + 3);
	EXPECT_TRUE(IsTemporary(rgba.conditionRegister));
	// The offset's value is optional and must be on the same line: the line break here leaves the
	// default of 1, while the next stage gives -2.
	const shaderStage_t &colored = Stage("map x colored vertexColor privatePolygonOffset\n");
	for (int i = 0; i < 4; i++) EXPECT_EQ(colored.colorRegisters[i], EXP_REG_PARM0 + i);
	EXPECT_EQ(colored.vertexColor, SVC_MODULATE);
	EXPECT_EQ(colored.privatePolygonOffset, 1.0f);
	const shaderStage_t &other = Stage("map x inverseVertexColor privatePolygonOffset -2\nalphaTest parm7");
	EXPECT_EQ(other.vertexColor, SVC_INVERSE_MODULATE);
	EXPECT_EQ(other.privatePolygonOffset, -2.0f);
	EXPECT_TRUE(other.hasAlphaTest);
	EXPECT_EQ(other.alphaTestRegister, EXP_REG_PARM0 + 7);
	// The alpha test alone makes the material perforated.
	EXPECT_EQ(material->coverage, MC_PERFORATED);
	// The name keyword swallows the rest of its line, so ignoreAlphaTest has to stand on the next
	// one to be read.
	const shaderStage_t &cleared = Stage("map x name the rest is ignored\nignoreAlphaTest");
	EXPECT_TRUE(IsConstant(cleared.conditionRegister, 1.0f));
	EXPECT_TRUE(cleared.ignoreAlphaTest);

	TestMaterial comma;
	// The comma between the first two colour values is missing, which is an error and not a
	// separator that may be left out.
	EXPECT_FALSE(comma.ParseText("{ { map x color 1 1, 1, 1 } }"));
}

TEST_F(Stages, ProgramsVertexParmsAndFragmentMaps) {
	const shaderStage_t &s = Stage(
		"program heatHaze\nvertexParm 1 time\nvertexParm 0 1, 2\nvertexParm 2 1, 2, 3\nvertexParm 3 4, 5, 6, 7\n"
		"fragmentMap 1 y\nfragmentMap 0 cubeMap nearest z\nfragmentMap 3 clamp nopicmip _currentRender");
	ASSERT_NE(s.newStage, nullptr);
	const newShaderStage_t &n = *s.newStage;
	EXPECT_EQ(n.vertexProgram, 1);
	EXPECT_EQ(n.fragmentProgram, 1);
	EXPECT_EQ(n.vertexParmCount, 4);
	// A single value is repeated in all four components. With two or three values the missing ones
	// come from 0, 0, 0, 1: "1, 2" becomes 1, 2, 0, 1.
	for (int i = 0; i < 4; i++) EXPECT_EQ(n.vertexParms[1][i], EXP_REG_TIME);
	EXPECT_TRUE(IsConstant(n.vertexParms[0][2], 0.0f));
	EXPECT_TRUE(IsConstant(n.vertexParms[0][3], 1.0f));
	EXPECT_TRUE(IsConstant(n.vertexParms[2][2], 3.0f));
	EXPECT_TRUE(IsConstant(n.vertexParms[2][3], 1.0f));
	EXPECT_TRUE(IsConstant(n.vertexParms[3][3], 7.0f));
	// The count is the highest index plus one, not the number of maps given: 0, 1 and 3 are set
	// and 2 is left out.
	EXPECT_EQ(n.fragmentMapCount, 4);
	EXPECT_EQ(images.Request("y")->depth, TD_BUMP);
	EXPECT_EQ(images.Request("z")->cube, CF_NATIVE);
	EXPECT_EQ(images.Request("z")->filter, TF_NEAREST);
	EXPECT_EQ(images.Request("z")->depth, TD_DEFAULT);
	EXPECT_EQ(n.fragmentMaps[1], images.GetImage("y"));
	EXPECT_EQ(s.texture.image, nullptr);  // a program stage needs no image
	// Using _currentRender as a fragment map is enough to mark the material as reading the
	// framebuffer and to move it to the post-process sort.
	EXPECT_TRUE(material->readsFramebuffer);
	EXPECT_EQ(material->sort, float(SORT_POST_PROCESS));
	EXPECT_TRUE(Warnings().empty());

	// Vertex parameters run from 0 to 3, so 4 is refused, as are fragment map 8 and an index that
	// is not a number.
	for (const char *body : {"program p vertexParm 4 1", "program p fragmentMap 8 y", "program p vertexParm x 1"}) {
		services.services.common.warnings.clear();
		TestMaterial m;
		EXPECT_FALSE(m.ParseText(std::string("{ { ") + body + " } }")) << body;
		ASSERT_FALSE(Warnings().empty());
		// "program p " is ten characters long, so body[10] is the first letter of the keyword that
		// fails.
		EXPECT_EQ(Warnings()[0], body[10] == 'f' ? "bad fragmentMap number\n" : "bad vertexParm number\n") << body;
	}
	// a name on the next line is not the program's
	const shaderStage_t &none = Stage("map x vertexProgram\nfragmentProgram\n");
	EXPECT_EQ(none.newStage, nullptr);
}

TEST_F(Stages, MissingImagesAndUnknownWords) {
	const shaderStage_t &s = Stage("blend add");
	// A stage without an image is repaired with _default and a warning, whereas the unknown word
	// below fails the whole parse.
	EXPECT_EQ(s.texture.image, images.GetImage("_default"));
	EXPECT_EQ(Warnings().back(), "material 'textures/test' had stage with no image");
	TestMaterial unknown;
	EXPECT_FALSE(unknown.ParseText("{ { map x glow } }"));
	EXPECT_EQ(Warnings().back(), "unknown token 'glow' in material 'textures/test'");
	TestMaterial mega;
	EXPECT_FALSE(mega.ParseText("{ { megaTexture missing.mega } }"));
	EXPECT_EQ(services.TakePrinted().find("kaMegaTexture: failed to open megaTextures/missing.mega\n") !=
		std::string::npos, true);
}

TEST_F(Stages, AtMostTwoHundredFiftySixStages) {
	std::string text = "{";
	for (int i = 0; i < 256; i++) text += " { map x }";
	TestMaterial full;
	// Exactly 256 stages still parse; the 257th below fails the material.
	EXPECT_TRUE(full.ParseText(text + " }"));
	EXPECT_EQ(full.stageCount, 256);
	TestMaterial over;
	EXPECT_FALSE(over.ParseText(text + " { map y } }"));
	EXPECT_EQ(Warnings().back(), "material 'textures/test' exceeded 256 stages");
	// a lit material that is full gets no implicit stage
	TestMaterial lit;
	std::string litText = "{ diffusemap d";
	// The diffusemap line is itself a stage, so 255 more reach 256. The implicit bump stage would
	// be the 257th; it is left out and the parse still succeeds.
	for (int i = 0; i < 255; i++) litText += " { map x }";
	EXPECT_TRUE(lit.ParseText(litText + " }"));
	EXPECT_EQ(lit.stageCount, 256);
}

}  // namespace
