// Statements and declarations: the layout of loops and conditionals, the
// constructor and destructor chains, prototypes, variables and their
// initialisers, returns, the error messages with their places, and the
// bound on nesting.
#include "ScriptFixture.h"

namespace {

using Lines = std::vector<std::string>;

class StatementTest : public ScriptTest {
protected:
	// The statements of "void f(float x, float y) { <body> }".
	Lines Body(const std::string &body) {
		// The counter is shared by every test of the process, so a function name is not used
		// twice, even within one program.
		static int n = 0;
		const std::string name = "body" + std::to_string(n++);
		const std::string error = Compile("void " + name + "(float x, float y) { " + body + " }");
		EXPECT_EQ(error, "") << body;
		// After a failed compile the empty list makes the caller's comparison fail as well,
		// without looking up a function that may not have been defined.
		return error.empty() ? Statements(name.c_str()) : Lines{};
	}
};

TEST_F(StatementTest, LoopsAndConditionalsJumpAsLaidOut) {
	struct Case {
		const char *body;
		Lines code;
	};
	// Jump offsets count from the jump itself. In the loop over y, numbering from 0, the test is
	// statement 1, the step 4 and the body 6. IFNOT at 2 leaves to 8, IF at 3 skips the step to
	// reach 6, GOTO at 5 returns to the test and GOTO at 7 goes back to the step. A loop without a
	// step needs no such detour.
	const Case cases[] = {
		{"while (x) { y = 1; }", {"IFNOT x, @+3", "STORE_F 1, y", "GOTO @-2", "RETURN"}},
		// a constant true condition needs no test; a constant false one keeps it
		{"while (1) { y = 1; }", {"STORE_F 1, y", "GOTO @-1", "RETURN"}},
		{"while (0) { y = 1; }", {"IFNOT 0, @+3", "STORE_F 1, y", "GOTO @-2", "RETURN"}},
		{"do { y = 1; } while (x);", {"STORE_F 1, y", "IF x, @-1", "RETURN"}},
		{"for (y = 0; y < x; y++) { x = 2; }",
			{"STORE_F 0, y", "LT y, x, r8", "IFNOT r8, @+6", "IF r8, @+3", "UINC_F y", "GOTO @-4", "STORE_F 2, x",
				"GOTO @-3", "RETURN"}},
		{"for (; x; ) { continue; }", {"IFNOT x, @+3", "GOTO @-1", "GOTO @-2", "RETURN"}},
		{"if (x) y = 1;", {"IFNOT x, @+2", "STORE_F 1, y", "RETURN"}},
		{"if (x) y = 1; else y = 2;", {"IFNOT x, @+3", "STORE_F 1, y", "GOTO @+2", "STORE_F 2, y", "RETURN"}},
		// break leaves the nearest loop only
		{"while (x) { for (;y;) { break; } x = 0; }",
			{"IFNOT x, @+6", "IFNOT y, @+3", "GOTO @+2", "GOTO @-2", "STORE_F 0, x", "GOTO @-5", "RETURN"}},
		{"while (x) { if (y) continue; break; }",
			{"IFNOT x, @+5", "IFNOT y, @+2", "GOTO @-2", "GOTO @+2", "GOTO @-4", "RETURN"}},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Body(c.body), c.code) << c.body;
	}
}

TEST_F(StatementTest, NamesNearAKeywordAreNames) {
	// a keyword's test compares its text and end at once: longer and shorter
	// names, and names differing in the last letter, stay variables
	struct Case {
		const char *body;
		Lines code;
	};
	const Case cases[] = {
		{"float floats; floats = x;", {"STORE_F x, floats", "RETURN"}},
		{"float flo; flo = x;", {"STORE_F x, flo", "RETURN"}},
		{"float returned; returned = x;", {"STORE_F x, returned", "RETURN"}},
		{"float iff; iff = x;", {"STORE_F x, iff", "RETURN"}},
		{"float i; i = x;", {"STORE_F x, i", "RETURN"}},
		{"float fo; fo = x;", {"STORE_F x, fo", "RETURN"}},
		{"float whilf; whilf = x;", {"STORE_F x, whilf", "RETURN"}},
		{"float voids; voids = x;", {"STORE_F x, voids", "RETURN"}},
		{"float booleans; booleans = x;", {"STORE_F x, booleans", "RETURN"}},
		{"float continues; continues = x;", {"STORE_F x, continues", "RETURN"}},
		{"float namespaces; namespaces = x;", {"STORE_F x, namespaces", "RETURN"}},
	};
	for (const Case &c : cases) {
		// A name taken for a keyword would show either as a compile error reported by Body or as
		// different statements.
		EXPECT_EQ(Body(c.body), c.code) << c.body;
	}
}

TEST_F(StatementTest, ConstructorsAndDestructorsChainToTheNearestAncestor) {
	const char *text =
		"object a { void init() { } void destroy() { } };\n"
		"object b : a { };\n"
		"object c : b { float n; void Init() { n = 1; } void DESTROY() { if (n) return; n = 2; } };\n";
	// The constructor call comes first and the destructor call last. In DESTROY the early return
	// is statement 2, and its @+3 leads to statement 5, where self is pushed for a::destroy.
	ASSERT_EQ(Compile(text), "");
	// Init in any case starts with the nearest ancestor's init: b has none
	EXPECT_EQ(Statements("c::Init"),
		(Lines{"PUSH_OBJ self", "CALL a::init", "ADDRESS self, c::n, r4", "STOREP_F 1, r4", "RETURN"}));
	// the early return goes to the ancestor's destructor instead
	EXPECT_EQ(Statements("c::DESTROY"),
		(Lines{"INDIRECT_F self, c::n, r4", "IFNOT r4, @+2", "GOTO @+3", "ADDRESS self, c::n, r4", "STOREP_F 2, r4",
			"PUSH_OBJ self", "CALL a::destroy", "RETURN"}));
}

TEST_F(StatementTest, PrototypesKeepOneRecord) {
	// The call in user is compiled while only the prototypes exist, so the body that follows has
	// to fill the same record the call refers to.
	ASSERT_EQ(Compile("float twice(float v);\nfloat twice(float v);\n"
	                  "float user() { return twice(2); }\n"
	                  "float twice(float v) { return v * 2; }\n"),
		"");
	int records = 0;
	for (int i = 0; i < program.NumFunctions(); i++) {
		records += strcmp(program.GetFunction(i)->Name(), "twice") == 0;
	}
	EXPECT_EQ(records, 1);
	// The function takes no parameters, so its first temporary is r0. The second RETURN is the one
	// that closes every function, even after an explicit return.
	EXPECT_EQ(Statements("user"), (Lines{"PUSH_F 2", "CALL twice", "STORE_F ret, r0", "RETURN r0", "RETURN"}));
	// Repeating a prototype is accepted, but a second body is not.
	EXPECT_EQ(Compile("float twice(float v) { return v; }"), "twice redeclared");
	// A prototype still without a body when the compile ends is an error, even if nothing calls
	// it.
	EXPECT_EQ(Compile("void later();"), "function later was not defined");
}

TEST_F(StatementTest, VariablesAndTheirInitialisers) {
	ASSERT_EQ(Compile("float neg = -5; string s; vector v = '1 -2 3';\n"), "");
	float f;
	// The value is held as raw bytes, so it is copied into a float rather than read through a cast
	// pointer.
	memcpy(&f, program.GetDefList("neg")->value.bytePtr, 4);
	EXPECT_EQ(f, -5);
	// An initialiser does not turn a global into a constant: neg, which has one, and s, which has
	// none, are both plain variables.
	EXPECT_EQ(program.GetDefList("neg")->state, vs_variable);
	EXPECT_EQ(program.GetDefList("s")->state, vs_variable);
	float v[3];
	memcpy(v, program.GetDefList("v")->value.bytePtr, 12);
	// The middle component shows that a minus sign inside a vector literal is applied to its own
	// number only.
	EXPECT_EQ(v[1], -2);

	// Each initialiser converts by the pair of types, with a store of its own. Assigning to w_x
	// works as for a float, while initialising a float from w_x is refused in the cases below.
	EXPECT_EQ(Body("float a = x; string t = x; boolean b = x; float c = b; vector w; w_x = 3;"),
		(Lines{"STORE_F x, a", "STORE_FTOS x, t", "STORE_FTOBOOL x, b", "STORE_BOOLTOF b, c", "STORE_F 3, w_x",
			"RETURN"}));

	struct Case {
		const char *text;
		const char *message;
	};
	// The cases share one program, and a failed compile may leave definitions behind, so each uses
	// names of its own.
	const Case cases[] = {
		{"float bad = \"text\";", "wrong immediate type for 'bad'"},
		{"string bad2 = -\"text\";", "wrong immediate type for '-' on variable 'bad2'"},
		// a vector component has its own type record
		{"void f1() { vector w; float c = w_x; }", "bad initialization for 'c'"},
		{"float dup; float dup;", "dup redeclared"},
		{"float glob; void f2() { float glob; }", "glob redeclared"},
		{"float glob2; void f3(float glob2) { }", "'glob2' defined more than once in function parameters"},
		{"float glob3; void f4(vector glob3) { }", "Type mismatch on redeclaration of glob3"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Compile(c.text), c.message) << c.text;
	}
	// a local may take the name of a member of its object
	EXPECT_EQ(Compile("object o { float m; void f(); };\nvoid o::f() { float m; m = 1; }\n"), "");
	// A store to the member would take its address through self and name o::m. The plain STORE_F
	// to m shows that the local wins.
	EXPECT_EQ(Statements("o::f"), (Lines{"STORE_F 1, m", "RETURN"}));
}

TEST_F(StatementTest, ReturnsConvertIntoTheReturnKind) {
	EXPECT_EQ(Compile("float fromBool() { boolean b; return b; }\n"
	                  "string fromFloat() { return 5; }\n"
	                  "boolean fromFloat2(float x) { return x; }\n"),
		"");
	// A return that converts stores straight into the return slot, so its RETURN has no operand,
	// unlike the RETURN r0 of a float returned as it is. Strings use a slot of their own, rets.
	EXPECT_EQ(Statements("fromBool"), (Lines{"STORE_BOOLTOF b, ret", "RETURN", "RETURN"}));
	EXPECT_EQ(Statements("fromFloat"), (Lines{"STORE_FTOS 5, rets", "RETURN", "RETURN"}));
	EXPECT_EQ(Statements("fromFloat2"), (Lines{"STORE_FTOBOOL x, ret", "RETURN", "RETURN"}));
	EXPECT_EQ(Compile("float novalue() { return; }"), "expecting return value");
	EXPECT_EQ(Compile("vector wrong() { return \"s\"; }"), "type mismatch for return value");
}

TEST_F(StatementTest, ErrorsNameTheirPlace) {
	// CompileAsFile gives the whole printed message with file and line, where Compile gives only
	// the bare text. The unknown name stands on the second line of the source.
	EXPECT_EQ(CompileAsFile("void f() {\n\tx = 1;\n}\n", "maps/broken.script"),
		"Error: file maps/broken.script, line 2: Unknown value \"x\"\n\n");
	// The buffer is emptied first so that the comparison sees the output of the next compile
	// alone.
	services.common.printed.clear();
	// The last argument marks console text, whose errors are printed without a file and line.
	EXPECT_FALSE(program.CompileText("console", "void g() { y = 1; }", true));
	EXPECT_EQ(services.common.printed, "Error: Unknown value \"y\"\n\n");

	struct Case {
		const char *text;
		const char *message;
	};
	// In e1 the inner block is empty: a nested block expects a statement first, so its closing
	// brace is read as a name. The vector cases fail at different points: at a word, after a minus
	// sign, and at a missing third number.
	const Case cases[] = {
		{"void e1() { { } }", "'}' is not a name"},
		{"void e2(float x) { int(x + 1); }", "expected ')', found '+'"},
		{"void e3() { break; }", "cannot break outside of a loop"},
		{"void e4() { continue; }", "cannot contine outside of a loop"},
		{"void e5() { void inner() { } }", "Functions may not be defined within other functions"},
		{"void e6() { object o { }; }", "Objects cannot be defined within functions or other objects"},
		{"void e7() { } object e7 { };", "'e7' : redefinition; different basic types"},
		{"object e8 : float { };", "Objects may only inherit from objects."},
		{"void nothing::e9() { }", "Unknown object name 'nothing'"},
		{"namespace ns { scriptEvent void e10(); }", "scriptEvents can only defined in the global namespace"},
		{"void e11() { namespace n { } }", "A namespace may only be defined globally, or within another namespace"},
		{"e12 x;", "\"e12\" is not a type"},
		{"void e13() { x >> 2; }", "Unknown punctuation '>>'"},
		{"vector e14 = 'a b c';", "vector 'a b c' is not in the form of 'x y z'.  expected float value, found 'a'"},
		{"vector e15 = '1 2 -a';", "expected a number following '-' but found 'a' in vector '1 2 -a'"},
		{"vector e16 = '1 2';", "Couldn't read vector. '1 2' is not in the form of 'x y z'"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Compile(c.text), c.message) << c.text;
	}
}

TEST_F(StatementTest, SourcesEndingInsideBraces) {
	// the last namespace may lack its closing brace
	EXPECT_EQ(Compile("namespace open { float v; "), "");
	// braces left open by the common declarations are found when the next file starts
	services.files.AddFile("script/vorn_defs.script", "void unfinished() {\n\tfloat x;\n");
	// The error names the declarations file and its last line, not the file being compiled,
	// because that is where the function was left open.
	EXPECT_EQ(CompileAsFile("float after;\n"),
		"Error: file script/vorn_defs.script, line 2: Unexpected end of file inside function 'unfinished'.  "
		"Missing closing braces.\n\n");
}

TEST_F(StatementTest, NestingIsBounded) {
	// Ten levels past the bound, so 138 while the bound is 128. The messages below spell out 128
	// and must change along with MAX_NESTING.
	const int deep = kaCompiler::MAX_NESTING + 10;
	std::string parens = "void p() { float x; x = ";
	parens += std::string(size_t(deep), '(') + "1" + std::string(size_t(deep), ')') + "; }";
	// The innermost block holds a lone semicolon because an empty nested block is an error of its
	// own, which would hide the one wanted here.
	std::string blocks = "void b() " + std::string(size_t(deep), '{') + ";" + std::string(size_t(deep), '}');
	std::string minus;
	for (int i = 0; i < deep; i++) {
		// The space keeps the signs apart; two minus signs together would read as the decrement
		// operator.
		minus += "- ";
	}
	const std::string negations = "void n(float x) { x = " + minus + "x; }";
	std::string assignments = "void a(float x) { ";
	for (int i = 0; i < deep; i++) {
		assignments += "x = ";
	}
	assignments += "1; }";
	std::string calls = "float c(float v) { return c(";
	for (int i = 0; i < deep; i++) {
		calls += "c(";
	}
	// One call is opened before the loop, so there is one more parenthesis to close than the loop
	// opened.
	calls += "1" + std::string(size_t(deep) + 1, ')') + "; }";
	std::string namespaces;
	for (int i = 0; i < deep; i++) {
		// The braces stay open on purpose: the bound is reached long before the end of the source.
		namespaces += "namespace n" + std::to_string(i) + " { ";
	}
	struct Case {
		std::string text;
		const char *message;
	};
	const Case cases[] = {
		{parens, "expressions nested more than 128 deep"},
		{blocks, "statements nested more than 128 deep"},
		{negations, "expressions nested more than 128 deep"},
		{assignments, "expressions nested more than 128 deep"},
		{calls, "expressions nested more than 128 deep"},
		{namespaces, "namespaces nested more than 128 deep"},
	};
	for (const Case &c : cases) {
		// Each case stops in the middle of its nesting, so the next one starts on a fresh program.
		program.BeginCompilation();
		// Only the first 40 characters are shown on failure, as the sources run to hundreds of
		// characters.
		EXPECT_EQ(Compile(c.text), c.message) << c.text.substr(0, 40);
	}
	// well inside the bound everything compiles
	program.BeginCompilation();
	// This also follows six compiles that stopped at the bound, so a depth count carried over from
	// them would show here as an error.
	EXPECT_EQ(Compile("void ok() { float x; x = " + std::string(40, '(') + "1" + std::string(40, ')') + "; }"), "");
}

}  // namespace
