// Window expressions compiled from GUI text: the operation lists the
// compiler emits (right association, priorities, the conditional, tables
// before variables, shared constants, no folding), their values, forward
// references, the register and operation limits, division by zero, huge
// numbers, and when the shared scratch registers are evaluated again.
#include "GuiTestSupport.h"
#include "kalib/services/File.h"

namespace {

const char *const opNames[] = {"ADD", "SUB", "MUL", "DIV", "MOD", "TABLE", "GT", "GE", "LT", "LE", "EQ", "NE", "AND",
	"OR", "VAR", "VARS", "VARF", "VARI", "VARB", "COND"};

class WindowExpr : public gui_test::GuiTextTest {
protected:
	// The value of "definefloat r <expression>" right after parsing, or
	// after one more evaluation, once the variables it reads hold theirs.
	float Value(const std::string &expr, const std::string &before = "", bool again = false) {
		EXPECT_TRUE(Load("windowDef Desktop { " + before + " definefloat r " + expr + " }"));
		if (again) Desktop()->EvalRegs(-1, true);
		return Desktop()->GetWinVarByName("r")->x();
	}
	// The operations as "c = a OP b" lines (variables as "var"), the
	// conditional with its else-register.
	std::string Ops(kaWindow *w) {
		std::string out;
		for (int i = 0; i < w->NumOps(); i++) {
			const wexpOp_t &op = w->Op(i);
			const bool variable = op.opType >= WEXP_VAR && op.opType <= WEXP_VARB;
			out += std::to_string(op.c) + " = " + (variable ? std::string("var") : std::to_string(op.a)) + " " +
				opNames[op.opType] + " " + std::to_string(op.b);
			if (op.opType == WEXP_COND) out += " : " + std::to_string(op.d);
			out += "\n";
		}
		return out;
	}
	// The registers' initial values from 1 on.
	std::string Constants(kaWindow *w) {
		std::string out;
		for (int i = 1; i < w->NumExpressionRegisters(); i++) {
			char buf[32];
			snprintf(buf, sizeof(buf), "%g ", w->ExpressionRegister(i));
			out += buf;
		}
		return out;
	}
};

TEST_F(WindowExpr, ChainsAssociateToTheRight) {
	EXPECT_EQ(Value("1 - 2 - 3"), 2.0f);
	EXPECT_EQ(Ops(Desktop()), "4 = 2 SUB 3\n5 = 1 SUB 4\n");
	EXPECT_EQ(Constants(Desktop()), "1 2 3 0 0 ") << "constants, then one temporary per operation";
	EXPECT_EQ(Value("8 / 4 / 2"), 4.0f);
}

TEST_F(WindowExpr, PrioritiesAndTheirValues) {
	struct Case {
		const char *expr;
		float value;
	};
	const Case cases[] = {
		{"2 * 3 + 4", 10}, {"4 + 2 * 3", 10}, {"1 < 2 && 3 > 4", 0}, {"1 < 2 || 3 > 4", 1}, {"(1 + 2) * 3", 9},
		{"7 % 0", 0}, {"-7 % 2", -1}, {"7 % 2.9", 1}, {"2 >= 2", 1}, {"2 <= 1", 0}, {"3 == 3", 1}, {"3 != 3", 0},
		{"-.", 0}, {". + 1", 1}, {"1 ? 5 : 6", 5}, {"0 ? 5 : 6", 6}, {"1 > 0 ? 2 + 3 : 4", 5},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Value(c.expr), c.value) << c.expr;
	}
	Value("2 * 3 + 4");
	EXPECT_EQ(Ops(Desktop()), "3 = 1 MUL 2\n5 = 3 ADD 4\n") << "nothing is folded";
}

TEST_F(WindowExpr, TheConditionalsElseValueIsParsedBelowItsPriority) {
	Value("1 ? 2 : 3 + 4");
	// the else-value at priority 3 takes "3 + 4" whole; the then-value at 4
	EXPECT_EQ(Ops(Desktop()), "3 = 1 COND 2 : 6\n6 = 4 ADD 5\n");
	// without ":" the else-register stays 0, the GUI time
	gui.SetTime(1234);
	EXPECT_EQ(Value("0 ? 5"), 1234.0f);
	EXPECT_EQ(Value("time + 0"), 1234.0f);
	Value("time");
	EXPECT_EQ(Desktop()->NumOps(), 0) << "time is register 0 itself";
	EXPECT_EQ(Desktop()->NumExpressionRegisters(), 0) << "so a window with no other term evaluates nothing";
}

TEST_F(WindowExpr, ConstantsAreSharedButTemporariesAreNot) {
	Value("5 + 5", "definefloat a 1 - 1");
	// 1 (reg 1), the temporary 0 (reg 2), then 5 once and a new 0-free temporary
	EXPECT_EQ(Constants(Desktop()), "1 0 5 0 ");
	Value("0", "definefloat a 1 - 1");
	EXPECT_EQ(Constants(Desktop()), "1 0 0 ") << "a constant equal to a temporary's value gets its own register";
}

TEST_F(WindowExpr, TablesComeBeforeVariablesAndVariablesByKind) {
	decls.AddTable("ramp", "table ramp { { 10, 20, 30 } }");
	EXPECT_EQ(Value("ramp[0.5]", "definefloat ramp 3"), decls.tables[0].decl->TableLookup(0.5f));
	EXPECT_EQ(Ops(Desktop()), "3 = 0 TABLE 2\n") << "the table's index, its index register";

	// floats, ints, bools and texts each read through their own operation;
	// reading them leaves their values alone
	EXPECT_FLOAT_EQ(Value("f + i + notime + s", "f 1.5 i 2 notime 1 s \"4\""), 8.5f);
	const std::string ops = Ops(Desktop());
	for (const char *kind : {"VARF", "VARI", "VARB", "VARS"}) {
		EXPECT_NE(ops.find(kind), std::string::npos) << kind;
	}
	EXPECT_EQ(Desktop()->GetWinVarByName("i")->x(), 2.0f);
	EXPECT_STREQ(Desktop()->GetWinVarByName("s")->c_str(), "4");

	// a variable an expression of its window reads is no longer driven by its own register
	EXPECT_EQ(Value("d + 1", "definefloat d 5", true), 1.0f);
	EXPECT_EQ(Desktop()->GetWinVarByName("d")->x(), 0.0f);

	// a vector reads its component through an index expression
	ASSERT_TRUE(Load("windowDef Desktop { definevec4 c 1, 2, 3, 4 windowDef w { definefloat r \"Desktop::c\"[2] "
		"definefloat q \"Desktop::c\"[7] onAction { } } }"));
	kaWindow *w = Win("w");
	w->EvalRegs(-1, true);
	EXPECT_EQ(w->GetWinVarByName("r")->x(), 3.0f);
	EXPECT_EQ(w->GetWinVarByName("q")->x(), 1.0f) << "outside 0 to 3 its first component";
}

TEST_F(WindowExpr, AForwardReferenceWaitsForTheFixUp) {
	ASSERT_TRUE(Load("windowDef Desktop { definefloat r later + 1 windowDef w { definefloat x 1 "
		"onAction { } } definefloat later 5 }"));
	kaWinVar *r = Desktop()->GetWinVarByName("r");
	EXPECT_EQ(r->x(), 1.0f) << "the reference was skipped while parsing";
	const wexpOp_t &op = Desktop()->Op(0);
	EXPECT_EQ(op.b, -1) << "resolved by the fix-up";
	EXPECT_EQ(reinterpret_cast<kaWinVar *>(op.a), Desktop()->GetWinVarByName("later"));
	Desktop()->EvalRegs(-1, true);
	EXPECT_EQ(r->x(), 6.0f);

	// a name that never appears resolves to nothing and reads as 0
	EXPECT_EQ(Value("nowhere + 2", "", true), 2.0f);
	EXPECT_EQ(Desktop()->Op(0).a, 0);
	// other windows' variables by "window::name"
	ASSERT_TRUE(Load("windowDef Desktop { definefloat r \"w::x\" * 2 windowDef w { definefloat x 4 onAction { } } }"));
	Desktop()->EvalRegs(-1, true);
	EXPECT_EQ(Desktop()->GetWinVarByName("r")->x(), 8.0f);
}

TEST_F(WindowExpr, BadTermsWarnAndYieldTheTime) {
	gui.SetTime(77);
	EXPECT_EQ(Value("1 + - foo"), 78.0f);
	EXPECT_TRUE(Warned("file guis/test.gui, line 1: Bad negative number 'foo'"));
	EXPECT_EQ(Value("rect + 1"), 78.0f);
	EXPECT_TRUE(Warned("file guis/test.gui, line 1: Var expression not vec4, float or int 'rect'"));
}

TEST_F(WindowExpr, DivisionByZeroPassesTheDividendThrough) {
	EXPECT_EQ(Value("7 / 0"), 7.0f);
	EXPECT_EQ(Warnings(), std::vector<std::string>{"Divide by zero in window 'Desktop' in guis/test.gui"});
	TakeLogged();
	// huge values convert to integers clamped, not undefined
	EXPECT_EQ(Value("3e30 % 7"), float(2147483647 % 7));
	EXPECT_EQ(Value("-3e30 % 10"), -8.0f);
	EXPECT_EQ(Value("-3e30 % -1"), 0.0f) << "the one remainder that would overflow";
}

TEST_F(WindowExpr, TheRegisterAndOperationLimitsDegrade) {
	std::string many;
	for (int i = 1; i <= MAX_EXPRESSION_REGISTERS; i++) many += "definefloat v" + std::to_string(i) + " " + std::to_string(i) + " ";
	EXPECT_TRUE(Load("windowDef Desktop { " + many + " }"));
	EXPECT_EQ(Desktop()->NumExpressionRegisters(), MAX_EXPRESSION_REGISTERS);
	EXPECT_TRUE(Warned("expressionConstant: gui guis/test.gui hit MAX_EXPRESSION_REGISTERS"));
	EXPECT_EQ(Desktop()->GetWinVarByName("v4096")->x(), 0.0f) << "the last one got register 0";
	TakeLogged();

	many.clear();
	for (int i = 0; i <= MAX_EXPRESSION_OPS; i++) many += "definefloat o" + std::to_string(i) + " time + time ";
	EXPECT_TRUE(Load("windowDef Desktop { " + many + " }"));
	EXPECT_EQ(Desktop()->NumOps(), MAX_EXPRESSION_OPS);
	EXPECT_TRUE(Warned("expressionTemporary: gui guis/test.gui hit MAX_EXPRESSION_REGISTERS"));
	EXPECT_TRUE(Warned("expressionOp: gui guis/test.gui hit MAX_EXPRESSION_OPS"));
	EXPECT_EQ(Desktop()->Op(0).c, 0) << "the 4097th operation overwrote the first";
}

TEST_F(WindowExpr, TheScratchRegistersAreEvaluatedOncePerWindow) {
	ASSERT_TRUE(Load("windowDef Desktop { definefloat r 1 / 0 windowDef other { definefloat y 2 onAction { } } }"));
	kaWindow *other = Win("other");
	other->EvalRegs(3, false);
	TakeLogged();
	EXPECT_EQ(Desktop()->EvalRegs(3, false), 1.0f) << "register 3 is the quotient: the dividend";
	Desktop()->EvalRegs(3, false);
	EXPECT_EQ(Warnings().size(), 1u) << "the same window again: no second pass";
	Desktop()->EvalRegs(3, true);
	EXPECT_EQ(Warnings().size(), 2u);
	EXPECT_EQ(Desktop()->EvalRegs(5000, false), 0.0f);
	EXPECT_EQ(Warnings().size(), 3u) << "a register outside the array evaluates and answers 0";
	EXPECT_EQ(Desktop()->EvalRegs(1, false), 1.0f);
}

TEST_F(WindowExpr, RegistersLeaveVariablesBoundToTheStateAlone) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { forecolor 0, 0, 1, 1 onAction { } } }"));
	kaWindow *w = Win("w");
	EXPECT_EQ(w->foreColor.Value(), kaVec4(0, 0, 1, 1));
	w->foreColor.Init("gui::fc", w);
	gui.SetStateString("fc", "1 0 0 1");
	w->foreColor.Update();
	w->EvalRegs(-1, true);
	EXPECT_EQ(w->foreColor.Value(), kaVec4(1, 0, 0, 1)) << "the register does not write a bound variable";
	EXPECT_STREQ(gui.GetStateString("fc"), "1 0 0 1");
	// a script that sets a variable stops its expression from driving it
	w->foreColor.SetGuiInfo(nullptr, nullptr);
	w->foreColor.SetEval(false);
	w->foreColor = kaVec4(0, 1, 0, 1);
	w->EvalRegs(-1, true);
	EXPECT_EQ(w->foreColor.Value(), kaVec4(0, 1, 0, 1));
}

TEST_F(WindowExpr, RegisterRecordsReadBackOnlyWhatFitsTheParsedRegisters) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef w { forecolor 1, 0, 0, 1 onAction { } } }"));
	kaWindow *w = Win("w");
	kaFile_Memory out("regs");
	w->RegList().WriteToSaveGame(&out);
	// the count, then enabled, type, count, four indexes, the name and the colour's record
	ASSERT_EQ(out.Length(), 4 + (1 + 2 + 4 + 8 + 4 + 9) + (1 + 16));
	w->foreColor = kaVec4(0, 0, 0, 0);
	kaFile_Memory in("regs", out.GetDataPtr(), out.Length());
	w->RegList().ReadFromSaveGame(&in, w->NumExpressionRegisters());
	EXPECT_EQ(w->foreColor.Value(), kaVec4(1, 0, 0, 1));

	// a record claiming an enabled text register with an index past the registers
	std::string bytes(out.GetDataPtr(), size_t(out.Length()));
	bytes[4] = 1;
	bytes[5] = char(kaRegister::STRING);
	bytes[4 + 7] = char(0xff);
	bytes[4 + 8] = char(0xff);
	kaFile_Memory bad("regs", bytes.data(), int(bytes.size()));
	w->RegList().ReadFromSaveGame(&bad, w->NumExpressionRegisters());
	kaRegister *reg = w->RegList().FindReg("forecolor");
	EXPECT_EQ(reg->type, kaRegister::VEC4) << "the parsed register stays";
	EXPECT_LT(int(reg->regs[0]), w->NumExpressionRegisters());
	w->EvalRegs(-1, true);
	EXPECT_EQ(w->foreColor.Value(), kaVec4(1, 0, 0, 1));
}

}  // namespace
