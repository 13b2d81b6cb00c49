// The statement loop: every kind of row run on values the compiler cannot
// fold, the conversions and the results of division by zero, calls with
// their argument conversions and return values, members of entities with
// and without script data, the thread row, and the limits on call depth,
// locals and runaway loops.
#include <cmath>

#include "ScriptRunFixture.h"

namespace {

class InterpreterTest : public RunTest {
protected:
	// Compiles the declarations and main afresh, in an empty program.
	std::string Fresh(const std::string &text) {
		kaThread::Restart();
		program.BeginCompilation();
		services.common.warnings.clear();
		return Compile(text);
	}
	bool WarnedDivideByZero() const {
		for (const std::string &w : services.common.warnings) {
			if (w.find("Divide by zero") != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	void GlobalVector(const char *name, float out[3]) { memcpy(out, Global(name), 12); }
};

TEST_F(InterpreterTest, FloatRowsGiveTheirResultsAndNeverTrap) {
	struct Case {
		const char *body;
		float x, y;
		float r;
		bool divideByZero;
	};
	const float nan = std::nanf("");
	const Case cases[] = {
		{"r = x % y;", 5, 0, 5, true},
		{"r = x % y;", -7, 3, -1, false},
		{"r = x % y;", 7.9f, 2.5f, 1, false},
		// a divisor that cuts to the integer 0 is a division by zero too
		{"r = x % y;", 5, 0.5f, 5, true},
		{"r = x % y;", 5, nan, 5, true},
		{"r = x % y;", -3e9f, -1, 0, false},
		{"r = x / y;", 5, 0, 1e30f, true},
		{"r = x / y;", 1, 4, 0.25f, false},
		{"r = x; r %= y;", 5, 0, 0, true},
		{"r = x; r %= y;", 5, -0.5f, 0, true},
		{"r = x; r %= y;", -7, 3, -1, false},
		{"r = x; r /= y;", 5, 0, 1e30f, true},
		{"r = x; r /= y;", 5, 2, 2.5f, false},
		{"r = int(x);", -2.5f, 0, -2, false},
		{"r = int(x);", 3e9f, 0, 2147483648.0f, false},
		{"r = int(x);", nan, 0, 0, false},
		{"r = ~x;", 0, 0, -1, false},
		{"r = x & y;", 6, 3, 2, false},
		{"r = x | y;", 6, 3, 7, false},
		{"r = x; r &= y;", 6, 3, 2, false},
		{"r = x; r |= y;", 6, 3, 7, false},
		{"r = x + y;", 2, 3, 5, false},
		{"r = x - y;", 2, 3, -1, false},
		{"r = x * y;", 2, 3, 6, false},
		{"r = -x;", 2, 0, -2, false},
		{"r = x; r += y;", 2, 3, 5, false},
		{"r = x; r -= y;", 2, 3, -1, false},
		{"r = x; r *= y;", 2, 3, 6, false},
		{"r = x; r++;", 2, 0, 3, false},
		{"r = x; r--;", 2, 0, 1, false},
		{"r = x == y;", 2, 2, 1, false},
		{"r = x != y;", 2, 2, 0, false},
		{"r = x < y;", 2, 3, 1, false},
		{"r = x > y;", 2, 3, 0, false},
		{"r = x <= y;", 3, 3, 1, false},
		{"r = x >= y;", 2, 3, 0, false},
		{"r = (x && y);", 1, 0, 0, false},
		{"r = (x || y);", 1, 0, 1, false},
		{"r = !x;", 0, 0, 1, false},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Fresh(std::string("float x; float y; float r; void main() { ") + c.body + " }"), "") << c.body;
		SetGlobalFloat("x", c.x);
		SetGlobalFloat("y", c.y);
		EXPECT_EQ(RunMain(), "") << c.body;
		EXPECT_EQ(GlobalFloat("r"), c.r) << c.body << " with " << c.x << ", " << c.y;
		EXPECT_EQ(WarnedDivideByZero(), c.divideByZero) << c.body << " with " << c.x << ", " << c.y;
	}
}

TEST_F(InterpreterTest, AStoreKeepsTheConstantsALaterFoldCombines) {
	// "=" binds tighter than "&&" and "||": the constant stored first is then
	// folded with the next one, and must stay for the store
	struct Case {
		const char *body;
		float r, s;
	};
	const Case cases[] = {
		{"r = 5 && 0;", 5, 0},
		{"r = 7 || 3 && 0;", 7, 0},
		{"r = 5 && 0; s = 2 * 3;", 5, 6},
		{"r = 9 || 0; s = 4 - 1; s = s + 8;", 9, 11},
		{"s = 6; r = s = 4 && 0;", 4, 4},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Fresh(std::string("float r; float s; void main() { ") + c.body + " }"), "") << c.body;
		EXPECT_EQ(RunMain(), "") << c.body;
		EXPECT_EQ(GlobalFloat("r"), c.r) << c.body;
		EXPECT_EQ(GlobalFloat("s"), c.s) << c.body;
	}
}

TEST_F(InterpreterTest, BooleanRowsMixWithFloats) {
	struct Case {
		const char *body;
		float x;
		int flag;
		float r;
	};
	const Case cases[] = {
		{"r = (flag && x);", 1, 1, 1},
		{"r = (x && flag);", 1, 0, 0},
		{"r = (flag || x);", 0, 0, 0},
		{"r = (x || flag);", 0, 1, 1},
		{"r = (flag && flag);", 0, 1, 1},
		{"r = (flag || flag);", 0, 0, 0},
		{"r = !flag;", 0, 0, 1},
		{"r = flag;", 0, 1, 1},
		{"flag = x; r = flag;", 0.5f, 0, 1},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Fresh(std::string("float x; boolean flag; float r; void main() { ") + c.body + " }"), "")
			<< c.body;
		SetGlobalFloat("x", c.x);
		SetGlobalInt("flag", c.flag);
		EXPECT_EQ(RunMain(), "") << c.body;
		EXPECT_EQ(GlobalFloat("r"), c.r) << c.body;
	}
}

TEST_F(InterpreterTest, VectorRowsWorkComponentWise) {
	struct Case {
		const char *body;
		float y;
		float v[3];
	};
	// a = (1 2 3), b = (4 5 6)
	const Case cases[] = {
		{"v = a + b;", 0, {5, 7, 9}},
		{"v = a - b;", 0, {-3, -3, -3}},
		{"v = a * y;", 2, {2, 4, 6}},
		{"v = y * a;", 2, {2, 4, 6}},
		{"v = -a;", 0, {-1, -2, -3}},
		{"v = a; v += b;", 0, {5, 7, 9}},
		{"v = a; v -= b;", 0, {-3, -3, -3}},
		{"v = a; v *= y;", 2, {2, 4, 6}},
		{"v = a; v /= y;", 2, {0.5f, 1, 1.5f}},
		{"v = a; v /= y;", 0, {1e30f, 1e30f, 1e30f}},
		{"v = a; v_y = y;", 7, {1, 7, 3}},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Fresh(std::string("vector a = '1 2 3'; vector b = '4 5 6'; vector v; float y; void main() { ") +
		              c.body + " }"),
			"")
			<< c.body;
		SetGlobalFloat("y", c.y);
		EXPECT_EQ(RunMain(), "") << c.body;
		float v[3];
		GlobalVector("v", v);
		EXPECT_TRUE(v[0] == c.v[0] && v[1] == c.v[1] && v[2] == c.v[2])
			<< c.body << ": " << v[0] << " " << v[1] << " " << v[2];
	}

	ASSERT_EQ(Fresh("vector a = '1 2 3'; vector b = '1 2 4'; vector z; float dot; float eq; float ne; float none;\n"
	                "void main() { dot = a * b; eq = a == b; ne = a != b; none = !z; }"),
		"");
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("dot"), 17);
	EXPECT_EQ(GlobalFloat("eq"), 0);
	EXPECT_EQ(GlobalFloat("ne"), 1);
	EXPECT_EQ(GlobalFloat("none"), 1);
}

TEST_F(InterpreterTest, StringRowsConvertAndStayWithin127Characters) {
	const std::string hundred(100, 'a');
	struct Case {
		const char *body;
		float x;
		const char *s;
	};
	const Case cases[] = {
		{"s = \"\" + x;", 3, "3"},
		{"s = \"\" + x;", 0.5f, "0.500000"},
		{"s = x + \"!\";", -2, "-2!"},
		// the largest texts of floats fit and are cut only by the string's bound
		{"s = \"\" + x;", 1e30f, "1000000015047466219876688855040.000000"},
		{"s = \"\" + x;", -3.4e38f, "-339999995214436424907732413799364296704.000000"},
		{"s = x;", 7, "7"},
		{"s = \"v \" + v;", 0, "v 1 2.5 0"},
		{"s = v + \"!\";", 0, "1 2.5 0!"},
		{"s = v;", 0, "1 2.5 0"},
		{"s = flag;", 0, "false"},
		{"flag = x; s = flag;", 1, "true"},
		{"s = t + t;", 0, nullptr},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Fresh(std::string("string s; string t; float x; vector v = '1 2.5 0'; boolean flag;\n"
		                            "void main() { ") +
		              c.body + " }"),
			"")
			<< c.body;
		SetGlobalFloat("x", c.x);
		memcpy(Global("t"), hundred.c_str(), hundred.size() + 1);
		EXPECT_EQ(RunMain(), "") << c.body;
		EXPECT_EQ(GlobalString("s"), c.s ? c.s : (hundred + hundred).substr(0, 127)) << c.body;
	}

	ASSERT_EQ(Fresh("string a = \"ab\"; string b = \"aB\"; string e; float eq; float ne; float empty;\n"
	                "void main() { eq = a == b; ne = a != b; empty = !e; }"),
		"");
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("eq"), 0);
	EXPECT_EQ(GlobalFloat("ne"), 1);
	EXPECT_EQ(GlobalFloat("empty"), 1);
}

TEST_F(InterpreterTest, ConditionsTestTheStoredPattern) {
	// -0.0 is not the pattern 0: both tests take it as true
	const char *text =
		"float x; float r; float n;\n"
		"void main() { if (x) r = 1; else r = 2; n = 0; do { n = n + 1; if (n > 2) break; } while (x); }";
	for (float x : {-0.0f, 0.0f}) {
		ASSERT_EQ(Fresh(text), "");
		SetGlobalFloat("x", x);
		EXPECT_EQ(RunMain(), "");
		EXPECT_EQ(GlobalFloat("r"), std::signbit(x) ? 1 : 2);
		EXPECT_EQ(GlobalFloat("n"), std::signbit(x) ? 3 : 1);
	}
}

TEST_F(InterpreterTest, CallsPassConvertedArgumentsAndReturnValues) {
	const char *text =
		"float f; string s; vector v; boolean b; string fs; string vs; string bs; float bf; boolean fb;\n"
		"float add(float a, float c) { return a + c; }\n"
		"string greet(string n) { return \"hi \" + n; }\n"
		"vector twice(vector w) { return w * 2; }\n"
		"boolean yes() { boolean t; t = 2; return t; }\n"
		"string text(string t) { return t; }\n"
		"float number(float n) { return n; }\n"
		"boolean truth(boolean t) { return t; }\n"
		"void main() {\n"
		"  f = add(2, 3); s = greet(\"bob\"); v = twice('1 2 3'); b = yes();\n"
		"  fs = text(1.5); vs = text('1 2 3'); bs = text(b); bf = number(b); fb = truth(0.25);\n"
		"}\n";
	ASSERT_EQ(Fresh(text), "");
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("f"), 5);
	EXPECT_EQ(GlobalString("s"), "hi bob");
	float v[3];
	GlobalVector("v", v);
	EXPECT_TRUE(v[0] == 2 && v[1] == 4 && v[2] == 6);
	EXPECT_EQ(GlobalInt("b"), 1);
	EXPECT_EQ(GlobalString("fs"), "1.500000");
	EXPECT_EQ(GlobalString("vs"), "1 2 3");
	EXPECT_EQ(GlobalString("bs"), "true");
	EXPECT_EQ(GlobalFloat("bf"), 1);
	EXPECT_EQ(GlobalInt("fb"), 1);
}

TEST_F(InterpreterTest, TheOutermostReturnFinishesTheThread) {
	kaThread *thread = nullptr;
	ASSERT_EQ(Fresh("float r; void inner() { r = 1; } void main() { inner(); r = r + 1; }"), "");
	EXPECT_EQ(RunMain(&thread), "");
	ASSERT_TRUE(thread);
	const kaInterpreter &interpreter = thread->GetInterpreter();
	EXPECT_TRUE(interpreter.dying);
	EXPECT_TRUE(interpreter.doneProcessing);
	EXPECT_EQ(interpreter.GetCurrentFunction(), nullptr);
	EXPECT_EQ(interpreter.GetCallstackDepth(), 0);
	EXPECT_EQ(interpreter.GetLocalsUsed(), 0);
	EXPECT_EQ(GlobalFloat("r"), 2);
	// a finished interpreter runs nothing
	EXPECT_TRUE(thread->GetInterpreter().Execute());
}

TEST_F(InterpreterTest, AThreadRunsBeforeTheStatementAfterItsStart) {
	const char *text =
		"float order; float number;\n"
		"void child(float digit) { order = order * 10 + digit; }\n"
		"void main() { number = thread child(1); order = order * 10 + 2; }\n";
	ASSERT_EQ(Fresh(text), "");
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_EQ(GlobalFloat("order"), 12);
	EXPECT_EQ(GlobalFloat("number"), thread->GetThreadNum() + 1);
	// the thread's arguments left the starter's stack
	EXPECT_EQ(thread->GetInterpreter().GetLocalsUsed(), 0);
	EXPECT_STREQ(kaThread::GetThread(thread->GetThreadNum() + 1)->GetThreadName(), "child");
}

TEST_F(InterpreterTest, ThreadsStartedInsideEachOtherAreBounded) {
	// each thread starts the next at once, inside its own run
	ASSERT_EQ(Fresh("float depth; void deeper() { depth = depth + 1; thread deeper(); } void main() { deeper(); }"),
		"");
	EXPECT_EQ(MainFailure(), tavro_test::Failure(ERR_GAME, CAUSE_OUT_OF_RANGE));
	EXPECT_EQ(GlobalFloat("depth"), 64);
	EXPECT_EQ(kaThread::CurrentThread(), nullptr);
}

TEST_F(InterpreterTest, CallDepthIsBoundedAt64Frames) {
	const char *text = "float depth; float limit; void f() { depth = depth + 1; if (depth < limit) f(); }\n"
	                   "void main() { f(); }";
	ASSERT_EQ(Fresh(text), "");
	SetGlobalFloat("limit", 63);  // main and 63 nested calls of f
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("depth"), 63);

	ASSERT_EQ(Fresh(text), "");
	SetGlobalFloat("limit", 64);
	services.common.printed.clear();
	const tavro_test::caught_t overflow = tavro_test::Caught([&] { StartThread("main"); });
	EXPECT_EQ(overflow, ERR_GAME) << "a script's error is the game's";
	EXPECT_EQ(overflow.text, "test.script(1): Thread 'main': call stack overflow\n");
	// the stack trace comes first: the running function, then every caller
	const std::string &printed = services.common.printed;
	EXPECT_NE(printed.find("test.script : main\n<NO FUNCTION>\n"), std::string::npos) << printed;
}

TEST_F(InterpreterTest, LocalsMayFillTheWholeStack) {
	auto locals = [](int strings) {
		std::string text = "void main() {";
		for (int i = 0; i < strings; i++) {
			text += " string s" + std::to_string(i) + ";";
		}
		return text + " }";
	};
	ASSERT_EQ(Fresh(locals(96)), "");
	ASSERT_EQ(program.FindFunction("main")->locals, 12288);
	EXPECT_EQ(RunMain(), "");

	ASSERT_EQ(Fresh(locals(97)), "");
	// the position is the statement before the function's first
	EXPECT_EQ(RunMain(), "test.script(0): Thread 'main': EnterFuncton: locals stack overflow\n\n");
	EXPECT_EQ(kaThread::NumThreads(), 0);  // the thread that could not start is gone
}

TEST_F(InterpreterTest, PushesStopAtTheEndOfTheStack) {
	// main's locals leave room for the argument or not
	auto caller = [](int strings, const char *extra, const char *call) {
		std::string text = "void takesString(string s) { } void takesFloat(float f) { }\nvoid main() {";
		for (int i = 0; i < strings; i++) {
			text += " string s" + std::to_string(i) + ";";
		}
		return text + extra + " " + call + " }";
	};
	struct Case {
		int strings;
		const char *extra;
		const char *call;
		const char *error;
	};
	const Case cases[] = {
		{95, "", "takesString(\"x\");", ""},
		{95, " float f;", "takesString(\"x\");", "test.script(2): Thread 'main': PushString: locals stack overflow\n\n"},
		{95, " float f; float g; float h; float k; float l; float m; float n; float o; float p; float q; float r; "
		     "float t; float u; float v; float w; float x; float y; float z; float a; float b; float c; float d; "
		     "float e; float i; float j; float ff; float gg; float hh; float kk; float ll; float mm;",
			"takesFloat(1);", ""},
		{96, "", "takesFloat(1);", "test.script(2): Thread 'main': Push: locals stack overflow\n\n"},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Fresh(caller(c.strings, c.extra, c.call)), "") << c.strings << c.extra;
		EXPECT_EQ(RunMain(), c.error) << c.strings << c.extra;
	}

	// Three arguments, one a line, with room for none to all of them: the
	// pushes the loop takes in one step stop at the same push (its line) as
	// one at a time.
	for (int room = 0; room <= 3; room++) {
		std::string text = "float n; void takesThree(float a, float b, float c) { n = c; }\nvoid main() {";
		for (int i = 0; i < 95; i++) {
			text += " string s" + std::to_string(i) + ";";
		}
		for (int i = 0; i < 32 - room; i++) {
			text += " float f" + std::to_string(i) + ";";
		}
		text += "\ntakesThree(1,\n2,\n3); }";
		std::string errors[2];
		for (const bool attached : {true, false}) {
			ASSERT_EQ(Fresh(text), "") << room;
			scriptSide.attached = attached;
			errors[attached] = RunMain();
		}
		scriptSide.attached = false;
		EXPECT_EQ(errors[0], errors[1]) << room;
		const char *const lines[] = {"3", "4", "5"};
		EXPECT_EQ(errors[0], room == 3 ? std::string()
		                               : std::string("test.script(") + lines[room] +
		                                     "): Thread 'main': Push: locals stack overflow\n\n")
			<< room;
		EXPECT_EQ(GlobalFloat("n"), room == 3 ? 3.0f : 0.0f) << room;
	}
}

// The loop runs the statements in a form made once from them; statements
// made again at the same indexes, or changed, run as they are now.
TEST_F(InterpreterTest, StatementsMadeAgainRunAsTheyAreNow) {
	ASSERT_EQ(Fresh("float n;"), "");
	program.FinishCompilation();
	ASSERT_EQ(Compile("void main() { n = 1; }"), "");
	ASSERT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("n"), 1);

	// a restart cuts main; the same indexes now hold a local's arithmetic
	const int first = program.FindFunction("main")->firstStatement;
	program.Restart();
	ASSERT_EQ(Compile("void main() { float k; k = 2; n = k + 3; }"), "");
	ASSERT_EQ(program.FindFunction("main")->firstStatement, first);
	ASSERT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("n"), 5);

	// a statement changed in place: n = k + 3 becomes n = k + k
	statement_s &add = program.GetStatement(first + 1);
	ASSERT_EQ(add.op, OP_ADD_F);
	add.b = add.a;
	ASSERT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("n"), 4);

	// a program compiled afresh
	ASSERT_EQ(Fresh("float n; void main() { n = 7; }"), "");
	ASSERT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("n"), 7);
}

TEST_F(InterpreterTest, RowsPastTheLastOperationAreBadOpcodes) {
	ASSERT_EQ(Fresh("float n; void main() { n = 1; }"), "");
	program.GetStatement(program.FindFunction("main")->firstStatement).op = OP_BREAK;
	EXPECT_EQ(RunMain(), "test.script(1): Thread 'main': Bad opcode 121\n");
}

TEST_F(InterpreterTest, TracedCallsPrintEveryEntryAndExit) {
	ASSERT_EQ(Fresh("void inner() { }\nvoid main() {\n inner();\n}"), "");
	game.SetClocks(7, 7);
	kaThread *thread = new kaThread(program.FindFunction("main"));
	thread->SetTraceCalls(true);
	services.common.printed.clear();
	thread->Start();
	EXPECT_EQ(services.common.printed,
		"7: call 'inner' from 'main'(line 3)\n"
		"7: test.script(1): exit inner return to main(line 4)\n"
		"7: test.script(4): exit main done\n");
	// a finished thread has no stack to show
	services.common.printed.clear();
	thread->GetInterpreter().StackTrace();
	EXPECT_EQ(services.common.printed, "<NO STACK>\n");
}

TEST_F(InterpreterTest, ARunawayLoopStopsAtItsFiveMillionthStatement) {
	ASSERT_EQ(Fresh("float n; void main() { while (1) { n = n + 1; } }"), "");
	EXPECT_EQ(RunMain(), "test.script(1): Thread 'main': runaway loop error\n");
	EXPECT_EQ(scriptSide.statements, 4999999);

	// a loop just short of the bound ends normally; the statement count
	// starts again with every run
	ASSERT_EQ(Fresh("float n; void main() { while (n < 1249999) n++; }"), "");
	scriptSide.statements = 0;
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(scriptSide.statements, 4999999);
}

// Without a debugger the interpreter runs some neighbouring statements as
// one step (a comparison and its jump, an operation and its store, an
// increment and its loop's jump); every result, warning and error, and the
// statement at which a runaway loop stops, are those of one at a time.
TEST_F(InterpreterTest, ScriptsRunTheSameWithAndWithoutADebugger) {
	const char *const globals = "float r; float s; float t; float i; float x; float y;\n";
	const char *const bodies[] = {
		// each comparison before the jump of an if, a while, a do-while and a for
		"for (i = 0; i < 10; i++) { if (i == 3) continue; if (i != 7 && i <= 8) s = s + i; else s = s - i; }",
		"while (i >= -5) { i = i - 1.5; if (i > 0) t = t * 2; else t = t + 1; } r = i;",
		"do { i = i + 1; s = s + i * i; } while (i < 6); do { t = t - 1; } while (t > -3 || i <= 2);",
		"i = 10; while (i > 0) { i--; if (i == 4) break; } for (r = 0; r != 5; r++) { s = s / 2; }",
		// a division by zero warns at its statement
		"x = 3; r = x / y; s = r - 1; t = x / (y + 2);",
		"x = 7; y = 2; r = x * y; s = r / y - x; t = s + r * x; i = t - s / r;",
		// a sum or a difference stored at the end of a loop's body, before its jump back
		"while (i < 7) { s = s + i; i = i + 1; } while (t > -4) { r = r + t; t = t - 1.5; }",
	};
	for (const char *body : bodies) {
		std::string results[2];
		for (const bool attached : {true, false}) {
			ASSERT_EQ(Fresh(std::string(globals) + "void main() {\n" + body + "\n}"), "") << body;
			scriptSide.attached = attached;
			const std::string error = RunMain();
			std::string &out = results[attached];
			for (const char *name : {"r", "s", "t", "i", "x", "y"}) {
				out += kaStr::Format("%s=%g ", name, GlobalFloat(name)).c_str();
			}
			out += error;
			for (const std::string &w : services.common.warnings) {
				out += " warning:" + w;
			}
		}
		EXPECT_EQ(results[0], results[1]) << body;
	}

	// the cap stops the same statement whichever statement of a pair it
	// meets, in a loop's body and in a function the loop calls (calls and
	// returns move the statement as jumps do)
	for (const char *loopBody : {"n = n + 1;", "step(); if (n > m) m = m + 0;"}) {
		for (int extra = 0; extra < 4; extra++) {
			std::string prologue;
			for (int k = 0; k < extra; k++) {
				prologue += "m = m + 1; ";
			}
			float counted[2] = {};
			std::string errors[2];
			for (const bool attached : {true, false}) {
				ASSERT_EQ(Fresh("float n; float m; void step() { n = n + 1; }\nvoid main() { " + prologue +
								"while (1) { " + loopBody + " } }"),
					"");
				scriptSide.attached = attached;
				scriptSide.statements = 0;
				const std::string error = RunMain();
				EXPECT_NE(error.find("runaway loop error"), std::string::npos) << loopBody << extra;
				if (attached) {
					EXPECT_EQ(scriptSide.statements, 4999999) << loopBody << extra;
				}
				EXPECT_EQ(GlobalFloat("m"), float(extra));
				counted[attached] = GlobalFloat("n");
				errors[attached] = error;
			}
			EXPECT_EQ(counted[0], counted[1]) << loopBody << extra;
			EXPECT_EQ(errors[0], errors[1]) << loopBody << extra;
		}
	}
	scriptSide.attached = false;
	ASSERT_EQ(Fresh("float n; void main() { while (n < 1249999) n++; }"), "");
	EXPECT_EQ(RunMain(), "");
	ASSERT_EQ(Fresh("float n; void main() { while (n < 1250000) n++; }"), "");
	EXPECT_EQ(RunMain(), "test.script(1): Thread 'main': runaway loop error\n");
	// the 5,000,000th statement is the jump back after the last increment
	EXPECT_EQ(GlobalFloat("n"), 1250000.0f);
}

TEST_F(InterpreterTest, TheStatementTracePrintsEachNewLineUnlessADebuggerTakesIt) {
	ASSERT_EQ(Fresh("float n;\nvoid main() {\n n = 1;\n n = 2; n = 3;\n}"), "");
	services.cvars.Set("g_debugScript", "1");
	services.common.printed.clear();
	EXPECT_EQ(RunMain(), "");
	EXPECT_NE(services.common.printed.find("test.script (3)\ntest.script (4)\ntest.script (5)\n"), std::string::npos)
		<< services.common.printed;

	scriptSide.debuggerTakes = true;
	services.common.printed.clear();
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(services.common.printed.find("test.script ("), std::string::npos);
}

// ---------------------------------------------------------------- members and objects

const char *objectText =
	"object thing { float f; string s; vector v; boolean b;\n"
	"  float getf() { return f; } string gets() { return s; } void setf(float n) { f = n; } };\n"
	"object other { float g; };\n"
	"thing o; entity e; float r; string rs; vector rv; float rb; float t;\n";

TEST_F(InterpreterTest, MembersOfEntitiesWithScriptData) {
	ASSERT_EQ(Fresh(std::string(objectText) +
	                "void main() { o = $box; o.f = 2; o.s = \"text\"; o.v = '1 2 3'; o.b = 1;\n"
	                "  o.f = o.f + 1; o.setf(o.f * 2); r = o.getf(); rs = o.gets(); rv = o.v; rb = o.b; o.s = r; }"),
		"");
	ScriptEntity *box = Spawn(3, "box", "thing");
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalInt("o"), 4);
	EXPECT_EQ(GlobalFloat("r"), 6);
	EXPECT_EQ(GlobalString("rs"), "text");
	EXPECT_EQ(GlobalFloat("rb"), 1);
	float v[3];
	GlobalVector("rv", v);
	EXPECT_TRUE(v[0] == 1 && v[1] == 2 && v[2] == 3);
	EXPECT_STREQ(reinterpret_cast<const char *>(box->scriptObject.GetVariable("s", ev_string)), "6");
}

TEST_F(InterpreterTest, MissingScriptDataReadsAsZeroAndIsNotWritten) {
	ASSERT_EQ(Fresh(std::string(objectText) +
	                "void main() { rs = \"x\"; r = 5; o.f = 2; o.s = \"text\"; r = o.f; rs = o.s; rv = o.v; rb = o.b;\n"
	                "  o.setf(3); t = o.getf(); }"),
		"");
	// a script value naming an entity without a script object, and one
	// naming an empty slot
	Spawn(3, "plain");
	for (int value : {4, 9}) {
		SetGlobalInt("o", value);
		SetGlobalFloat("rv", 1);
		EXPECT_EQ(RunMain(), "") << value;
		EXPECT_EQ(GlobalFloat("r"), 0);
		EXPECT_EQ(GlobalString("rs"), "");
		EXPECT_EQ(GlobalFloat("rv"), 0);
		EXPECT_EQ(GlobalFloat("rb"), 0);
		// the virtual calls leave zero and take their arguments off the stack
		EXPECT_EQ(GlobalFloat("t"), 0);
	}
}

TEST_F(InterpreterTest, AnObjectValueOutlivingItsEntityNeverReachesBeyondTheNewData) {
	// the slot now holds an entity with a smaller object type than the
	// value was made for
	ASSERT_EQ(Fresh(std::string(objectText) + "void main() { o.v = '1 2 3'; rv = o.v; o.s = \"x\"; rs = o.s; }"), "");
	ScriptEntity *small = Spawn(3, "small", "other");
	SetGlobalInt("o", 4);
	SetGlobalFloat("rv", 7);
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("rv"), 0);
	EXPECT_EQ(GlobalString("rs"), "");
	EXPECT_EQ(*reinterpret_cast<const float *>(small->scriptObject.GetVariable("g", ev_float)), 0);

	// nor calls a function the new type does not have
	ASSERT_EQ(Fresh(std::string(objectText) + "void main() { r = o.getf(); }"), "");
	Spawn(5, "smaller", "other");
	SetGlobalInt("o", 6);
	EXPECT_EQ(MainFailure(), tavro_test::Failure(ERR_GAME, CAUSE_NOT_FOUND, "test.script(5): Thread 'main': "));
}

TEST_F(InterpreterTest, ObjectStoresTestTheEntitysType) {
	ASSERT_EQ(Fresh(std::string(objectText) +
	                "object special : thing { };\n"
	                "thing fromThing; thing fromSpecial; thing fromOther; thing fromPlain; entity back;\n"
	                "void main() { fromThing = $a; fromSpecial = $b; fromOther = $c; fromPlain = $d; back = fromThing; }"),
		"");
	Spawn(1, "a", "thing");
	Spawn(2, "b", "special");
	Spawn(3, "c", "other");
	Spawn(4, "d");
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalInt("fromThing"), 2);
	EXPECT_EQ(GlobalInt("fromSpecial"), 3);
	EXPECT_EQ(GlobalInt("fromOther"), 0);
	EXPECT_EQ(GlobalInt("fromPlain"), 0);
	EXPECT_EQ(GlobalInt("back"), 2);
}

TEST_F(InterpreterTest, ObjectThreadsRunTheObjectsFunction) {
	ASSERT_EQ(Fresh(std::string(objectText) + "void main() { t = thread o.setf(4); r = o.f; }"), "");
	Spawn(3, "box", "thing");
	SetGlobalInt("o", 4);
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_EQ(GlobalFloat("r"), 4);
	EXPECT_EQ(GlobalFloat("t"), thread->GetThreadNum() + 1);
	EXPECT_EQ(thread->GetInterpreter().GetLocalsUsed(), 0);
	EXPECT_STREQ(kaThread::GetThread(thread->GetThreadNum() + 1)->GetThreadName(), "thing::setf");

	// no object: no thread, 0, and the arguments are gone
	SetGlobalInt("o", 9);
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_EQ(GlobalFloat("t"), 0);
	EXPECT_EQ(thread->GetInterpreter().GetLocalsUsed(), 0);
}

TEST_F(InterpreterTest, EntityValuesBeyondTheSlotsAreErrors) {
	ASSERT_EQ(Fresh("entity e; float r; void main() { r = !e; }"), "");
	SetGlobalInt("e", 4097);
	EXPECT_EQ(MainFailure(), tavro_test::Failure(ERR_GAME, CAUSE_OUT_OF_RANGE, "test.script(1): Thread 'main': "));
	SetGlobalInt("e", -3);
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("r"), 1);
}

}  // namespace
