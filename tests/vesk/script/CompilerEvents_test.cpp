// Script-event declarations checked against the registered event
// definitions, and calls of events on entities, on "self" and through "sys".
#include "ScriptFixture.h"
#include "vesk/gamesys/Class.h"

namespace {

using Lines = std::vector<std::string>;

// The letters give the argument types and the last character the return type. Script has no
// integer type here, so both 'd' and 'f' are declared as float: "df" is matched by (float a, float
// b).
const kaEventDef EV_ScriptTestFoo("scriptTestFoo", "df", 'f');
const kaEventDef EV_ScriptTestLook("scriptTestLook", "vse", 'e');
// The format 't' is refused when the script declares that parameter as a float, which the error
// cases below rely on.
const kaEventDef EV_ScriptTestTrace("scriptTestTrace", "t");
const kaEventDef EV_ScriptTestOddReturn("scriptTestOddReturn", nullptr, 'x');
const kaEventDef EV_ScriptTestNotSys("scriptTestNotSys");

class EventTest : public ScriptTest {};

TEST_F(EventTest, DeclarationsMustMatchTheRegisteredEvent) {
	EXPECT_EQ(Compile("scriptEvent float scriptTestFoo(float a, float b);"), "");
	// repeating the same declaration is accepted
	EXPECT_EQ(Compile("scriptEvent float scriptTestFoo(float a, float b);"), "");
	// An event is not found as a script function, although its definition carries a function
	// record. The checks below therefore go through the definition list.
	EXPECT_EQ(program.FindFunction("scriptTestFoo"), nullptr);
	const kaVarDef *def = program.GetDefList("scriptTestFoo");
	ASSERT_TRUE(def && def->FunctionRecord());
	EXPECT_EQ(def->FunctionRecord()->eventdef, &EV_ScriptTestFoo);
	// Two floats of 4 bytes make 8. An event has no body to add variables, so its locals are just
	// its parameters.
	EXPECT_EQ(def->FunctionRecord()->parmTotal, 8);
	EXPECT_EQ(def->FunctionRecord()->locals, 8);

	struct Case {
		const char *text;
		const char *message;
	};
	// The 'x' in the message for parm 2 is the parameter's name, not a type. In the last case the
	// plain prototype has the same signature, yet still clashes with the event of that name.
	const Case cases[] = {
		{"scriptEvent float foo(float a);", "Unknown event 'foo'"},
		{"scriptEvent void scriptTestFoo(float a, float b);", "Return type doesn't match internal return type 'float'"},
		{"scriptEvent float scriptTestFoo(float a, string x);",
			"The type of parm 2 ('x') does not match the internal type 'float' in definition of 'scriptTestFoo' "
			"event."},
		{"scriptEvent float scriptTestFoo(float a);",
			"Too few parameters for event definition.  Internal definition has 2 parameters."},
		{"scriptEvent float scriptTestFoo(float a, float b, float c);",
			"Too many parameters for event definition.  Internal definition has 2 parameters."},
		{"scriptEvent void scriptTestTrace(float t);",
			"Invalid parameter 't' in definition of 'scriptTestTrace' event."},
		{"scriptEvent void scriptTestOddReturn();",
			"Invalid return type 'x' in definition of 'scriptTestOddReturn' event."},
		{"float scriptTestLook(vector v, string s, entity e); scriptEvent entity scriptTestLook(vector v, string s, "
		 "entity e);",
			"Type mismatch on redefinition of 'scriptTestLook'"},
	};
	for (const Case &c : cases) {
		// A fresh program for each case keeps the declarations made above, and those of earlier
		// cases, from changing which error comes first.
		program.BeginCompilation();
		EXPECT_EQ(Compile(c.text), c.message) << c.text;
	}
}

TEST_F(EventTest, EventsAreCalledOnEntitiesAndOnSelf) {
	const char *text =
		"scriptEvent float scriptTestFoo(float a, float b);\n"
		"scriptEvent entity scriptTestLook(vector v, string s, entity e);\n"
		"object watcher { void m(); };\n"
		"void watcher::m() { scriptTestFoo(1, 2); }\n"
		"void user() { entity e; e = $door.scriptTestLook('1 2 3', \"s\", $door); }\n";
	ASSERT_EQ(Compile(text), "");
	// in a member function the event runs on self, pushed as an entity
	EXPECT_EQ(Statements("watcher::m"),
		(Lines{"PUSH_OBJENT self", "PUSH_F 1", "PUSH_F 2", "EVENTCALL scriptTestFoo, #12", "STORE_F ret, r4",
			"RETURN"}));
	// The argument size counts the entity called on: 4 for it, 12 for the vector, 128 for the
	// string and 4 for the last entity give 148. The local e takes offset 0, so the result lands
	// in r4.
	EXPECT_EQ(Statements("user"),
		(Lines{"PUSH_ENT $door", "PUSH_V '1 2 3'", "PUSH_S \"s\"", "PUSH_ENT $door", "EVENTCALL scriptTestLook, #148",
			"STORE_ENT ret, r4", "STORE_ENT r4, e", "RETURN"}));

	struct Case {
		const char *body;
		const char *message;
	};
	// These bodies use the declarations compiled above, so the program must not be begun afresh
	// between them.
	const Case cases[] = {
		{"scriptTestFoo(1, 2);", "Built-in functions cannot be called without an object"},
		{"thread scriptTestFoo(1, 2);", "Built-in functions cannot be called as threads"},
		{"thread $door.scriptTestFoo(1, 2);", "Cannot call built-in functions as a thread"},
	};
	int n = 0;
	for (const Case &c : cases) {
		const std::string call = "void caller" + std::to_string(n++) + "() { " + c.body + " }";
		EXPECT_EQ(Compile(call), c.message) << c.body;
	}
}

TEST_F(EventTest, SysCallsNeedAnEventTheThreadsAnswer) {
	// The class tables must be set up before a "sys" call compiles, since that check depends on
	// which events the thread class answers. Shutdown at the end runs in the reverse order.
	kaEvent::Init();
	kaClass::Init();
	const char *text =
		"scriptEvent void wait(float t);\nscriptEvent void scriptTestNotSys();\n"
		"void waiter() { sys.wait(0.5); }\n";
	// EXPECT is used rather than ASSERT because a failing ASSERT would leave the function and skip
	// both Shutdown calls.
	EXPECT_EQ(Compile(text), "");
	// No object is pushed for "sys", so the argument size is the 4 bytes of the float alone.
	EXPECT_EQ(Statements("waiter"), (Lines{"PUSH_F 0.5", "SYSCALL wait, #4", "RETURN"}));
	EXPECT_EQ(Compile("void bad() { sys.scriptTestNotSys(); }"), "\"scriptTestNotSys\" is not callable as a 'sys' function");
	EXPECT_EQ(Compile("void bad2() { sys.waiter(); }"), "\"waiter\" cannot be called with object notation");
	kaClass::Shutdown();
	kaEvent::Shutdown();
}

}  // namespace
