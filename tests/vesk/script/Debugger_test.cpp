// The script debugger's queries on threads stopped inside nested calls: the
// text of variables in each scope, members of self, the message records of
// threads, call stacks and files, and where code lies.
#include "ScriptRunFixture.h"
#include "kalib/BitMsg.h"
#include "vesk/script/Debugger.h"

namespace {

const char *debugScript =
	"scriptEvent void pause();\n"
	"float g = 9;\n"
	"object thing { float f; string s; boolean b; vector v;\n"
	"  void look() { float local; local = 7; sys.pause(); } };\n"
	"void inner(string s, vector v, float x) { boolean b; b = 1; sys.pause(); }\n"
	"void middle() { float mid; mid = 5; inner(\"ab\", '1 2.5 0', 4); }\n"
	"void main() { float outer; outer = 3; middle(); }\n";

class DebuggerTest : public RunTest {
protected:
	void SetUp() override {
		RunTest::SetUp();
		ASSERT_EQ(Compile(debugScript), "");
	}
	// The thread stopped in inner, three calls deep.
	kaInterpreter &Stopped() {
		// RunMain must hand back a thread here, because the pointer is used without a test. The
		// failure check is an EXPECT since gtest's ASSERT macros need a function returning void.
		kaThread *thread = nullptr;
		EXPECT_EQ(RunMain(&thread), "");
		return thread->GetInterpreter();
	}

	kaScriptDebugger debugger;
};

TEST_F(DebuggerTest, VariablesReadAsTheDebuggerShowsThem) {
	kaInterpreter &interpreter = Stopped();
	// Depth counts from the outermost call: main is 1, middle 2 and inner 3. The depths in the
	// cases below use the same numbers, and -1 reads the innermost frame.
	ASSERT_EQ(interpreter.GetCallstackDepth(), 3);
	struct Case {
		const char *name;
		int depth;
		bool found;
		const char *text;
	};
	const Case cases[] = {
		{"s", -1, true, "\"ab\""},
		{"v", -1, true, "1,2.5,0"},
		{"x", 3, true, "4"},
		{"b", -1, true, "1"},
		{"g", -1, true, "9"},
		{"nothing", -1, false, "???"},
		// each caller's variables are read in its own frame
		{"mid", 2, true, "5"},
		{"outer", 1, true, "3"},
		{"outer", 0, false, ""},
		{"outer", 7, false, ""},
	};
	for (const Case &c : cases) {
		// Starting from a text that no case expects shows that failed lookups overwrite it as
		// well.
		kaStr text = "stale";
		EXPECT_EQ(debugger.GetRegisterValue(&interpreter, c.name, text, c.depth), c.found) << c.name;
		EXPECT_STREQ(text.c_str(), c.text) << c.name << " at " << c.depth;
	}
}

TEST_F(DebuggerTest, MembersOfSelfReadFromItsScriptData) {
	ScriptEntity *box = Spawn(5, "box", "thing");
	// The three bytes are the two letters and the terminating zero. Only s and f are filled in, so
	// b below shows what an untouched member reads as.
	memcpy(box->scriptObject.GetVariable("s", ev_string), "hi", 3);
	const float f = 2.5f;
	memcpy(box->scriptObject.GetVariable("f", ev_float), &f, 4);
	// The thread gets the entity as self and runs look, which has one local. The other names in
	// the cases are not locals and must be found through the type of self.
	kaThread *thread = new kaThread(AsKaEntity(box), program.FindFunction("thing::look"));
	thread->Start();
	kaInterpreter &interpreter = thread->GetInterpreter();
	struct Case {
		const char *name;
		bool found;
		const char *text;
	};
	// The vector member v is expected to be refused with an empty text, although the vector
	// parameter of inner reads as "1,2.5,0" in the test above.
	const Case cases[] = {
		{"local", true, "7"}, {"f", true, "2.5"}, {"s", true, "\"hi\""}, {"b", true, "0"}, {"v", false, ""},
	};
	for (const Case &c : cases) {
		kaStr text;
		EXPECT_EQ(debugger.GetRegisterValue(&interpreter, c.name, text, -1), c.found) << c.name;
		EXPECT_STREQ(text.c_str(), c.text) << c.name;
	}
	// an entity without script data: strings and numbers read empty
	box->scriptObject.Free();
	// The names still resolve through the type, so the lookups succeed even though there is no
	// data left to read.
	kaStr text;
	EXPECT_TRUE(debugger.GetRegisterValue(&interpreter, "s", text, -1));
	EXPECT_STREQ(text.c_str(), "\"\"");
	EXPECT_TRUE(debugger.GetRegisterValue(&interpreter, "f", text, -1));
	EXPECT_STREQ(text.c_str(), "0");
}

TEST_F(DebuggerTest, TheInterpreterRecordHoldsOneCallStackEntryPerLevel) {
	kaInterpreter &interpreter = Stopped();
	byte buffer[1024];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	// The record is a short with the depth, then the function text, file and line for the frames
	// from the innermost outwards. The reads below must follow that order, as the message carries
	// no field names.
	debugger.MSG_WriteInterpreterInfo(&msg, &interpreter, &program, interpreter.GetCurrentStatement());
	char text[256];
	EXPECT_EQ(msg.ReadShort(), 3);
	const char *expected[][2] = {{"inner(  )", "test.script"}, {"middle(  )", "test.script"}, {"main(  )", "test.script"}};
	const int lines[] = {5, 6, 7};
	for (int i = 0; i < 3; i++) {
		msg.ReadString(text, sizeof(text));
		EXPECT_STREQ(text, expected[i][0]);
		msg.ReadString(text, sizeof(text));
		EXPECT_STREQ(text, expected[i][1]);
		EXPECT_EQ(msg.ReadInt(), lines[i]);
	}
	// Nothing may follow the last entry, so a field added to the record has to be read here too.
	EXPECT_EQ(msg.UnreadBytes(), 0);

	// a frame without a function
	msg.Init(buffer, sizeof(buffer));
	// The null in the middle is the frame's function. Both texts then fall back to a placeholder
	// and the line to 0.
	const prstack_s none = {0, nullptr, 0};
	debugger.MSG_WriteCallstackFunc(&msg, &none, &program, 0);
	msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "<UNKNOWN>");
	msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "<UNKNOWN>");
	EXPECT_EQ(msg.ReadInt(), 0);

	EXPECT_EQ(debugger.GetInterpreterCallStackFunction(&interpreter, -1), program.FindFunction("inner"));
	EXPECT_EQ(debugger.GetInterpreterCallStackFunction(&interpreter, 1), program.FindFunction("main"));
	EXPECT_EQ(debugger.GetInterpreterCallStackFunction(&interpreter, 0), nullptr);
}

TEST_F(DebuggerTest, ThreadRecordsAndTheThreadList) {
	kaInterpreter &interpreter = Stopped();
	// Built without a function and not started, so it has no function to be named after and gets
	// its name from its number.
	kaThread *other = new kaThread;
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	// The last argument is the interpreter being debugged. The same one is passed for both
	// threads, so the lowest flag differs: 0x3 is current plus done processing, 0x2 is done
	// processing alone.
	debugger.MSG_WriteThreadInfo(&msg, interpreter.GetThread(), &interpreter);
	debugger.MSG_WriteThreadInfo(&msg, other, &interpreter);
	char text[64];
	msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "main");
	EXPECT_EQ(msg.ReadInt(), 1);
	// the current one, done processing, not waiting, not dying
	EXPECT_EQ(msg.ReadBits(4), 0x3);
	msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "thread_2");
	EXPECT_EQ(msg.ReadInt(), 2);
	EXPECT_EQ(msg.ReadBits(4), 0x2);

	EXPECT_EQ(debugger.GetTotalScriptThreads(), 2);
	// Indexes start at 0, so with two threads 1 is the last valid one and 2 raises the game error.
	EXPECT_EQ(debugger.GetThreadByIndex(1), other);
	EXPECT_EQ(tavro_test::Caught([&] { debugger.GetThreadByIndex(2); }), ERR_GAME);
}

TEST_F(DebuggerTest, FilesLinesAndReturns) {
	ASSERT_EQ(CompileAsFile("void elsewhere() {\n}\n", "maps\\door.script"), "");
	kaList<kaStr> names;
	// The two compiled sources already make up the expected count of 2, so this entry must be gone
	// after the call rather than kept in front of them.
	names.Append("old");
	kaList<kaStr> *list = &names;
	debugger.GetLoadedScripts(&list);
	ASSERT_EQ(names.Num(), 2);
	EXPECT_STREQ(names[1].c_str(), "maps\\door.script");

	// stored names are compared with slashes, the given one as it is
	EXPECT_TRUE(debugger.IsLineCode("maps/door.script", 2));
	EXPECT_FALSE(debugger.IsLineCode("maps\\door.script", 2));
	EXPECT_FALSE(debugger.IsLineCode("maps/door.script", 1));
	EXPECT_TRUE(debugger.IsLineCode("test.script", 5));

	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	// The written list carries the name with slashes, while GetLoadedScripts above gave it with
	// the backslash it was compiled under.
	debugger.MSG_WriteScriptList(&msg);
	char text[64];
	EXPECT_EQ(msg.ReadInt(), 2);
	msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "test.script");
	msg.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "maps/door.script");

	kaInterpreter &interpreter = Stopped();
	const function_t *inner = program.FindFunction("inner");
	// The last statement of a function is its return. Here it is tried against an interpreter
	// three calls deep, which has callers left to go back to, so the answer is false.
	const int innerReturn = inner->firstStatement + inner->numStatements - 1;
	EXPECT_FALSE(debugger.ReturnedFromFunction(&program, &interpreter, innerReturn));
	EXPECT_EQ(debugger.GetLineNumberForStatement(&program, innerReturn), 5);
	EXPECT_STREQ(debugger.GetFilenameForStatement(&program, innerReturn), "test.script");
	const function_t *elsewhere = program.FindFunction("elsewhere");
	// This thread has no callers, and the first statement of elsewhere is its return, so the
	// answer turns true. The statement before inner's return is no return and stays false even on
	// this shallow stack.
	kaThread *shallow = new kaThread(elsewhere);
	EXPECT_TRUE(debugger.ReturnedFromFunction(&program, &shallow->GetInterpreter(), elsewhere->firstStatement));
	EXPECT_FALSE(debugger.ReturnedFromFunction(&program, &shallow->GetInterpreter(), innerReturn - 1));

	// The thread stands in inner at depth 3. A hit needs one of the two functions to be inner and
	// a depth limit that 3 does not exceed: limit 3 passes, 2 fails, and elsewhere with null
	// matches neither.
	EXPECT_TRUE(debugger.CheckForBreakPointHit(&interpreter, nullptr, inner, 3));
	EXPECT_FALSE(debugger.CheckForBreakPointHit(&interpreter, nullptr, inner, 2));
	EXPECT_FALSE(debugger.CheckForBreakPointHit(&interpreter, elsewhere, nullptr, 3));
}

}  // namespace
