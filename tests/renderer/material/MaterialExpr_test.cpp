// Material expressions: the operations each expression compiles to (with the
// folding of constants and the grouping of each priority), their values per
// surface, the terms' errors and the register and operation limits.
#include <gtest/gtest.h>

#include <string>

#include "kalib/Lexer.h"
#include "renderer/FrameData.h"
#include "support/MaterialFixture.h"
#include "support/NullSoundSystem.h"

namespace {

using tavro_test::MaterialTest;
using tavro_test::TestMaterial;

class Expressions : public MaterialTest {
protected:
	Expressions() {
		decls.Add("otherTable", DECL_TABLE);
		decls.Add("sinTable", DECL_TABLE);  // index 1: the values 10 and 20, wrapped and interpolated
	}
	// Compiles the expression as a stage's alpha; the register it gave.
	int Compile(TestMaterial &m, const std::string &expression) {
		m.ParseText("{ { map x alpha " + expression + " } }");
		return m.stageCount ? m.stages[0].colorRegisters[3] : -1;
	}
	float Evaluate(const TestMaterial &m, int reg, float time = 0.0f) {
		std::vector<float> registers(size_t(m.registerCount));
		float parms[12] = {};
		for (int i = 0; i < 12; i++) parms[i] = float(i + 1) * 10.0f;  // parm i = 10 (i + 1)
		viewDef_s view = {};
		view.floatTime = time;
		for (int i = 0; i < 8; i++) view.renderView.shaderParms[i] = float(i) + 0.5f;
		m.EvaluateRegisters(registers.data(), parms, &view, nullptr);
		return registers[size_t(reg)];
	}
};

TEST_F(Expressions, CompiledOperationsAndValues) {
	// registers 21 and 22 are the constant 1 of the cleared stage and the
	// first constant of the expression
	struct Case {
		const char *expression;
		const char *ops;
		float value;
	} cases[] = {
		{"parm0 * 1", "", 10.0f},
		{"0 * time", "", 0.0f},
		{"2 * 3", "", 6.0f},
		{"2 + 0", "", 2.0f},
		{"time + 2 + 3", "25 = 0 ADD 24\n", 9.0f},  // 2 + 3 folds first: the right grouping
		{"2 - 1", "23 = 22 SUBTRACT 21\n", 1.0f},
		{"10 - 4 - 3", "25 = 23 SUBTRACT 24\n26 = 22 SUBTRACT 25\n", 9.0f},
		{"8 / 4 / 2", "25 = 23 DIVIDE 24\n26 = 22 DIVIDE 25\n", 4.0f},
		{"5 % 0", "24 = 22 MOD 23\n", 0.0f},
		{"-7 % 3", "24 = 22 MOD 23\n", -1.0f},
		{"7.9 % 3", "24 = 22 MOD 23\n", 1.0f},
		{"sinTable[ time * 0.5 ]", "23 = 0 MULTIPLY 22\n24 = 1 TABLE 23\n", 10.0f},
		{"global2 + parm11 * 2", "23 = 12 MULTIPLY 22\n24 = 15 ADD 23\n", 2.5f + 240.0f},
		{"time > 1 && parm0 == 10", "22 = 0 GT 21\n24 = 1 EQ 23\n25 = 22 AND 24\n", 1.0f},
		{"(1 < 2) || 0", "23 = 21 LT 22\n25 = 23 OR 24\n", 1.0f},
		{"3 >= 4", "24 = 22 GE 23\n", 0.0f},
		{"3 <= 3 != 0", "24 = 22 NE 23\n25 = 22 LE 24\n", 0.0f},
		{"fragmentPrograms", "", 0.0f},
		{"- 2 * time", "23 = 22 MULTIPLY 0\n", -8.0f},
	};
	for (const Case &c : cases) {
		TestMaterial m;
		const int reg = Compile(m, c.expression);
		ASSERT_FALSE(m.materialFlags & MF_DEFAULTED) << c.expression;
		EXPECT_EQ(Ops(m), c.ops) << c.expression;
		EXPECT_FLOAT_EQ(Evaluate(m, reg, 4.0f), c.value) << c.expression;
	}
	TestMaterial folded;
	EXPECT_EQ(Compile(folded, "parm0 * 1"), 1);
	EXPECT_EQ(Compile(folded, "(time)"), 0);
}

TEST_F(Expressions, ConstantsAreSharedAndOnlyConstantMaterialsKeepTheirValues) {
	TestMaterial m;
	m.ParseText("{ { map x red 0.25 green 0.25 blue sinTable[ 0.75 ] } }");
	EXPECT_EQ(m.stages[0].colorRegisters[0], m.stages[0].colorRegisters[1]);
	ASSERT_NE(m.constantRegisters, nullptr);
	EXPECT_FLOAT_EQ(m.constantRegisters[m.stages[0].colorRegisters[2]], 15.0f);  // 1.5 of 2 values: wrapped
	EXPECT_EQ(m.ConstantRegisters(), m.constantRegisters);
	cvarSystem->SetCVarInteger("r_useConstantMaterials", 0);
	EXPECT_EQ(m.ConstantRegisters(), nullptr);

	for (const char *text : {"{ { map x red time } }", "{ { map x red sound } }", "{ { map x colored } }",
			 "{ { map x } { map y if global1 } }"}) {
		TestMaterial timed;
		timed.ParseText(text);
		EXPECT_EQ(timed.constantRegisters, nullptr) << text;
	}
}

TEST_F(Expressions, BadTermsDefaultTheMaterial) {
	struct Case {
		const char *expression, *warning;
	} cases[] = {
		{"- x", "file materials/test.mtr, line 1: Bad negative number 'x'"},
		{"nothing", "file materials/test.mtr, line 1: Bad term 'nothing'"},
		{"( 1 + 2", "file materials/test.mtr, line 1: expected ')' but found '}'"},
	};
	for (const Case &c : cases) {
		services.services.common.warnings.clear();
		TestMaterial m;
		EXPECT_FALSE(m.ParseText(std::string("{ { map x alpha ") + c.expression + " } }"));
		ASSERT_FALSE(Warnings().empty()) << c.expression;
		EXPECT_EQ(Warnings()[0], c.warning);
		EXPECT_TRUE(m.record.defaulted) << c.expression;
		// the default definition took its place
		ASSERT_EQ(m.stageCount, 1);
		EXPECT_STREQ(m.ImageName(), "_default");
	}
	TestMaterial negative;
	const int reg = Compile(negative, "-2");
	EXPECT_EQ(Ops(negative), "");
	EXPECT_FLOAT_EQ(negative.registerValues[reg], -2.0f);
}

// The compiler recurses once per parenthesis, bracket and chained operator,
// and image programs once per operation: nesting past 128 levels is refused
// with one warning instead of running out of stack. A refused expression
// defaults the material; a refused program is read past, and its image is the
// default one.
TEST_F(Expressions, DeepNestingDefaultsTheMaterial) {
	auto repeat = [](const std::string &s, int n) {
		std::string out;
		for (int i = 0; i < n; i++) out += s;
		return out;
	};
	const int deep = 100000;
	struct Case {
		std::string stage;
		const char *warning;
	} cases[] = {
		{"alpha " + repeat("(", deep) + "1" + repeat(")", deep), "expression nested more than 128 deep"},
		{"alpha " + repeat("time * ", deep) + "1", "expression nested more than 128 deep"},
		{"alpha " + repeat("sinTable[", deep) + "1" + repeat("]", deep), "expression nested more than 128 deep"},
	};
	for (const Case &c : cases) {
		services.services.common.warnings.clear();
		TestMaterial m;
		EXPECT_FALSE(m.ParseText("{ { map x " + c.stage + " } }")) << c.warning;
		ASSERT_FALSE(Warnings().empty());
		EXPECT_EQ(Warnings()[0], std::string("file materials/test.mtr, line 1: ") + c.warning);
		EXPECT_EQ(Warnings().size(), 1u) << Warnings().back();
		EXPECT_TRUE(m.record.defaulted);
	}
	const std::string programs[] = {repeat("heightmap(", deep) + "x" + repeat(", 4)", deep),
		repeat("scale(", deep) + "x" + repeat(", 1, 1, 1, 1)", deep),
		repeat("add(x, ", deep) + "x" + repeat(")", deep)};
	for (const std::string &program : programs) {
		services.services.common.warnings.clear();
		TestMaterial m;
		EXPECT_TRUE(m.ParseText("{ { map " + program + " alpha 0.5 } }")) << program.substr(0, 20);
		EXPECT_EQ(Warnings(), std::vector<std::string>{"file materials/test.mtr, line 1: image program nested "
			"more than 128 deep"});
		ASSERT_EQ(m.stageCount, 1);
		EXPECT_FLOAT_EQ(m.registerValues[m.stages[0].colorRegisters[3]], 0.5f);
	}
	// within the bound all is well
	TestMaterial fine;
	const int reg = Compile(fine, repeat("(", 100) + repeat("time + ", 20) + "1" + repeat(")", 100));
	ASSERT_FALSE(fine.materialFlags & MF_DEFAULTED);
	EXPECT_FLOAT_EQ(Evaluate(fine, reg, 2.0f), 41.0f);
}

TEST_F(Expressions, RegisterAndOperationLimits) {
	// 21 predefined registers, the stage's constant 1, then distinct constants
	std::string many;
	for (int i = 0; i < 4096 - 22; i++) many += " red " + std::to_string(i + 2);
	TestMaterial full;
	EXPECT_TRUE(full.ParseText("{ {  map x" + many + " } }"));
	EXPECT_EQ(full.registerCount, 4096);
	TestMaterial over;
	EXPECT_FALSE(over.ParseText("{ { map x" + many + " red 0.5 } }"));
	EXPECT_EQ(Warnings().back(), "GetExpressionConstant: material 'textures/test' hit MAX_EXPRESSION_REGISTERS");

	// every "time + time" emits one operation and one temporary: the
	// registers run out before the operations
	std::string sums;
	for (int i = 0; i < 4100; i++) sums += " red time + time";
	TestMaterial ops;
	EXPECT_FALSE(ops.ParseText("{ { map x" + sums + " } }"));
	EXPECT_EQ(Warnings().back(), "GetExpressionTemporary: material 'textures/test' hit MAX_EXPRESSION_REGISTERS");

	TestMaterial m;
	materialParseData_t *scratch = new materialParseData_t();
	m.BeginExpressions(scratch);
	m.opCount = MAX_EXPRESSION_OPS;
	EXPECT_EQ(m.GetExpressionOp(), &scratch->ops[0]);
	EXPECT_EQ(Warnings().back(), "GetExpressionOp: material 'textures/test' hit MAX_EXPRESSION_OPS");
	EXPECT_TRUE(m.materialFlags & MF_DEFAULTED);
	m.parseData = nullptr;
	delete scratch;
}

TEST_F(Expressions, TheSoundTermReadsTheEmitter) {
	class Emitter : public tavro_test::NullSoundEmitter {
	public:
		float CurrentAmplitude() override { return 0.75f; }
	} emitter;
	TestMaterial m;
	const int reg = Compile(m, "sound * 2");
	std::vector<float> registers(size_t(m.registerCount));
	float parms[12] = {};
	viewDef_s view = {};
	m.EvaluateRegisters(registers.data(), parms, &view, &emitter);
	EXPECT_FLOAT_EQ(registers[size_t(reg)], 1.5f);
	m.EvaluateRegisters(registers.data(), parms, &view, nullptr);
	EXPECT_FLOAT_EQ(registers[size_t(reg)], 0.0f);
}

}  // namespace
