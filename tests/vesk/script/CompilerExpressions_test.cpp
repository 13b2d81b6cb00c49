// The expression compiler: binding levels by the statements emitted,
// constant folding and shared immediates, member access through "self" and
// through pointers, calls and their errors.
#include "ScriptFixture.h"

namespace {

using Lines = std::vector<std::string>;

class ExpressionTest : public ScriptTest {};

TEST_F(ExpressionTest, BindingLevelsShowInTheEmittedStatements) {
	struct Case {
		const char *expression;
		Lines code;
	};
	// x, y, z are float parameters (frame offsets 0, 4, 8); temporaries follow at 12
	const Case cases[] = {
		// the operand of unary minus is a level-5 expression ...
		{"-x + y", {"ADD_F x, y, r12", "NEG_F r12, -, r16"}},
		// ... but a number right after it is a negative immediate
		{"-5 + y", {"ADD_F -5, y, r12"}},
		{"!x == y", {"EQ_F x, y, r12", "NOT_F r12, -, r16"}},
		{"!x && y", {"NOT_F x, -, r12", "AND r12, y, r16"}},
		{"x & y == z", {"BITAND x, y, r12", "EQ_F r12, z, r16"}},
		{"x + y * z", {"MUL_F y, z, r12", "ADD_F x, r12, r16"}},
		{"x - y - z", {"SUB_F x, y, r12", "SUB_F r12, z, r16"}},
		// "=" binds tighter than "&&": y is stored, then combined with z
		{"x = y && z", {"STORE_F y, x", "AND y, z, r12"}},
		{"x = y = z", {"STORE_F z, y", "STORE_F z, x"}},
		{"x < y || y >= z", {"LT x, y, r12", "GE y, z, r16", "OR r12, r16, r20"}},
		{"int((x + 1))", {"ADD_F x, 1, r12", "INT_F r12, -, r16"}},
		{"~x % 3", {"MOD_F x, 3, r12", "COMP_F r12, -, r16"}},
		{"x += y * 2", {"MUL_F y, 2, r12", "UADD_F r12, x"}},
		{"x++", {"UINC_F x"}},
		// a string with a keyword's text at the start of a term is the keyword
		{"\"int\"(x)", {"INT_F x, -, r12"}},
	};
	int n = 0;
	for (const Case &c : cases) {
		const std::string name = "f" + std::to_string(n++);
		const std::string text = "void " + name + "(float x, float y, float z) { " + c.expression + "; }";
		ASSERT_EQ(Compile(text), "") << c.expression;
		Lines expected = c.code;
		expected.push_back("RETURN");
		EXPECT_EQ(Statements(name.c_str()), expected) << c.expression;
	}
}

TEST_F(ExpressionTest, ConstantsFoldAndFreeTheirOperands) {
	ASSERT_EQ(Compile("float g; void f() { g = 2 * 3; }"), "");
	EXPECT_EQ(Statements("f"), (Lines{"STORE_F 6, g", "RETURN"}));
	// 2 and 3 were used nowhere else: only 6 is left, and the list is renumbered
	std::vector<const kaVarDef *> immediates = DefsNamed("<IMMEDIATE>");
	int floats = 0;
	for (const kaVarDef *d : immediates) {
		floats += d->Type() == ev_float;
	}
	EXPECT_EQ(floats, 1);
	for (int i = 0; i < program.NumVarDefs(); i++) {
		EXPECT_EQ(program.GetVarDef(i)->index, i);
	}

	struct Case {
		const char *expression;
		const char *value;
	};
	const Case cases[] = {
		{"7 % 3", "1"}, {"-7 % 3", "-1"}, {"7.9 % 2.5", "1"}, {"~0", "-1"}, {"int(-2.5)", "-2"},
		{"5 & 3", "1"}, {"5 | 3", "7"}, {"3 > 2", "1"}, {"2 == 3", "0"}, {"(1 && 0)", "0"}, {"(0 || 2)", "1"},
		{"'1 2 3' * '4 5 6'", "32"}, {"!0", "1"}, {"-(2 + 3)", "-5"},
	};
	int n = 0;
	for (const Case &c : cases) {
		const std::string name = "k" + std::to_string(n++);
		ASSERT_EQ(Compile("void " + name + "() { g = " + c.expression + "; }"), "") << c.expression;
		EXPECT_EQ(Statements(name.c_str())[0], std::string("STORE_F ") + c.value + ", g") << c.expression;
	}
	ASSERT_EQ(Compile("vector v; void vec() { v = '1 2 3' + '1 1 1' * 2; }"), "");
	EXPECT_EQ(Statements("vec")[0], "STORE_V '3 4 5', v");
}

TEST_F(ExpressionTest, ConstantDivisionByZeroIsAnError) {
	EXPECT_EQ(Compile("float g; void f() { g = 1 / 0; }"), "Divide by zero");
	EXPECT_EQ(Compile("float g2; void f2() { g2 = 5 % 0.5; }"), "Divide by zero");
	// INT_MIN remainder -1 must not trap
	EXPECT_EQ(Compile("float g3; void f3() { g3 = -2147483648 % -1; }"), "");
	EXPECT_EQ(Statements("f3")[0], "STORE_F 0, g3");
}

TEST_F(ExpressionTest, EqualImmediatesShareOneDefinition) {
	ASSERT_EQ(Compile("float a, b; void f() { a = 0.5; b = 0.5; }"), "");
	std::vector<const kaVarDef *> halves;
	for (const kaVarDef *d : DefsNamed("<IMMEDIATE>")) {
		if (d->Type() == ev_float) {
			halves.push_back(d);
		}
	}
	ASSERT_EQ(halves.size(), 1u);
	EXPECT_EQ(halves[0]->useCount, 2);
}

TEST_F(ExpressionTest, MembersReadThroughSelfAndStoreThroughPointers) {
	const char *text =
		"object thing { float f; string s; boolean b; thing other; void step(); float get(float k); };\n"
		"void thing::step() { f++; f = get(2); other.s = 5; other.b = 1; other.f = other.f + 1; }\n"
		"float thing::get(float k) { return f * k; }\n";
	ASSERT_EQ(Compile(text), "");
	EXPECT_EQ(Statements("thing::step"),
		(Lines{
			// a bare member of self, stepped in place
			"UINCP_F self, thing::f",
			// a member function of self, called through the function table;
			// the member read just before the "=" became its address
			"ADDRESS self, thing::f, r4", "PUSH_OBJ self", "PUSH_F 2", "OBJECTCALL self, vt1, #8",
			"STORE_F ret, r8", "STOREP_F r8, r4",
			// a member of another object; a float into a string member is
			// converted (the string temporary takes 128 bytes)
			"INDIRECT_OBJ self, thing::other, r12", "ADDRESS r12, thing::s, r16", "STOREP_FTOS 5, r16",
			"INDIRECT_OBJ self, thing::other, r144", "ADDRESS r144, thing::b, r148", "STOREP_FTOBOOL 1, r148",
			"INDIRECT_OBJ self, thing::other, r152", "ADDRESS r152, thing::f, r8",
			"INDIRECT_OBJ self, thing::other, r156", "INDIRECT_F r156, thing::f, r160", "ADD_F r160, 1, r164",
			"STOREP_F r164, r8", "RETURN"}));
}

TEST_F(ExpressionTest, OnlyTheMemberJustReadBecomesAnAddress) {
	// the read of other.f is a statement of its own: the store into x that
	// follows is a plain store, not one through a pointer
	const char *text =
		"object o2 { float f; o2 other; void m(); };\n"
		"void o2::m() { float x; other.f; x = 3; }\n";
	ASSERT_EQ(Compile(text), "");
	EXPECT_EQ(Statements("o2::m"),
		(Lines{"INDIRECT_OBJ self, o2::other, r8", "INDIRECT_F r8, o2::f, r12", "STORE_F 3, x", "RETURN"}));
}

TEST_F(ExpressionTest, NestedStoresThroughPointersKeepTheirOwnTargets) {
	// the inner store retargets the shared pointer type to a float; the outer
	// one still converts for its string member
	const char *text =
		"object o3 { float f; string s; o3 other; void m(); };\n"
		"void o3::m() { other.s = other.f = 2; }\n";
	ASSERT_EQ(Compile(text), "");
	EXPECT_EQ(Statements("o3::m"),
		(Lines{"INDIRECT_OBJ self, o3::other, r4", "ADDRESS r4, o3::s, r8", "INDIRECT_OBJ self, o3::other, r136",
			"ADDRESS r136, o3::f, r140", "STOREP_F 2, r140", "STOREP_FTOS 2, r8", "RETURN"}));
}

TEST_F(ExpressionTest, CallsCheckTheirArguments) {
	ASSERT_EQ(Compile("float two(float a, string b) { return a; }\nvoid none() { }\n"), "");
	struct Case {
		const char *body;
		const char *message;
	};
	const Case cases[] = {
		// the surplus argument is never compiled
		{"two(1, \"b\", undefinedValue);", "too many parameters"},
		{"two(1);", "too few parameters for function 'two'"},
		{"two(\"a\", \"b\");", "type mismatch on parm 1 of call to 'two'"},
		{"float v; v(1);", "'v' is not a function"},
		{"thread 5;", "Invalid thread call"},
		{"float v; v++; v = thread v;", "Invalid thread call"},
		{"string s; s++;", "Invalid type for ++"},
		{"vector w; w--;", "Invalid type for --"},
		{"none++;", "Invalid type for ++"},
		{"float v; v = ~\"s\";", "type mismatch for ~"},
		{"!none;", "Invalid type for !"},
		{"float v; v = -\"s\";", "type mismatch for -"},
		{"float v; v = \"s\" * 2;", "type mismatch for '*'"},
		{"float v; v = int(\"s\");", "type mismatch for int()"},
		{"nothing::x = 1;", "Unknown value \"nothing\""},
	};
	int n = 0;
	for (const Case &c : cases) {
		const std::string text = "void caller" + std::to_string(n++) + "() { " + c.body + " }";
		EXPECT_EQ(Compile(text), c.message) << c.body;
	}
	ASSERT_EQ(Compile("void starter() { float n; n = thread two(1, \"b\"); }"), "");
	EXPECT_EQ(Statements("starter"),
		(Lines{"PUSH_F 1", "PUSH_S \"b\"", "THREAD two, #132", "STORE_F ret, r4", "STORE_F ret, n", "RETURN"}));
}

}  // namespace
