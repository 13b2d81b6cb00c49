// Event calls from scripts: arguments converted by the event's letters,
// results through the thread's return operations, the safe results of a
// call nobody answers, entity arguments that vanished, multi-frame events
// and the argument kinds scripts cannot pass.
#include "ScriptRunFixture.h"

namespace {

// The string holds one letter per argument and the last character is the result. The names must
// equal those in the script declarations below, which is how a script call finds its event.
const kaEventDef EV_RunMul("runMul", "ff", 'f');
const kaEventDef EV_RunInt("runInt", "d");
const kaEventDef EV_RunText("runText", "sv", 's');
const kaEventDef EV_RunPair("runPair", "Ee", 'e');
const kaEventDef EV_RunMove("runMove", "f");
const kaEventDef EV_RunTrace("runTrace", "t");
// EventEntity's table has no entry for the five runUn events, which leaves them without an answer
// on the test's entities. Adding a handler would defeat the test of unanswered calls.
const kaEventDef EV_RunUnF("runUnF", nullptr, 'f');
const kaEventDef EV_RunUnD("runUnD", nullptr, 'd');
const kaEventDef EV_RunUnV("runUnV", nullptr, 'v');
const kaEventDef EV_RunUnS("runUnS", nullptr, 's');
const kaEventDef EV_RunUnE("runUnE", nullptr, 'e');

// The handlers log here in the order they run, and SetUp empties it so that one test does not see
// another's entries.
std::vector<std::string> calls;

}  // namespace

class EventEntity : public ScriptEntity {
public:
	KA_GAME_CLASS(EventEntity);

	// The C++ function returns void; the script's result goes through the current thread, so the
	// handler has to run inside one.
	void Event_Mul(float a, float b) { kaThread::ReturnFloat(a * b); }
	void Event_Int(int i) { calls.push_back("int " + std::to_string(i)); }
	void Event_Text(const char *s, const kaVec3 &v) {
		calls.push_back(std::string("text ") + s + " " + v.ToString(2));
		kaThread::ReturnString((std::string(s) + "!").c_str());
	}
	// Only the first entity is tested for null: the letter E lets a missing entity through, while
	// e ends the thread before the handler is reached.
	void Event_Pair(kaEntity *maybe, kaEntity *surely) {
		calls.push_back(std::string("pair ") + (maybe ? AsTestEntity(maybe)->name : "null") + " " +
			AsTestEntity(surely)->name);
		kaThread::ReturnEntity(surely);
	}
	void Event_Move(float distance) {
		// Begin returns true on the first run and false when the same event is run again, so
		// "begin" is logged once. The third run ends the event and lets the script go on.
		if (kaThread::BeginMultiFrameEvent(AsKaEntity(this), &EV_RunMove)) {
			calls.push_back("begin");
		}
		calls.push_back("move " + std::to_string(int(distance)));
		if (++moves == 3) {
			kaThread::EndMultiFrameEvent(AsKaEntity(this), &EV_RunMove);
		}
	}
	// The table needs a handler for runTrace so that a call gets as far as its arguments, where
	// the trace is refused.
	void Event_Trace(const trace_t *) {}

	// Not reset when the event ends, so an actor can complete one runMove; a second would count on
	// from 4 and miss the test for 3.
	int moves = 0;
};

KA_GAME_CLASS_DEFINE(EventEntity, ScriptEntity)
	KA_GAME_EVENT(EV_RunMul, EventEntity::Event_Mul)
	KA_GAME_EVENT(EV_RunInt, EventEntity::Event_Int)
	KA_GAME_EVENT(EV_RunText, EventEntity::Event_Text)
	KA_GAME_EVENT(EV_RunPair, EventEntity::Event_Pair)
	KA_GAME_EVENT(EV_RunMove, EventEntity::Event_Move)
	KA_GAME_EVENT(EV_RunTrace, EventEntity::Event_Trace)
KA_GAME_CLASS_END

namespace {

const char *declarations =
	"scriptEvent float runMul(float a, float b);\n"
	"scriptEvent void runInt(float i);\n"
	"scriptEvent string runText(string s, vector v);\n"
	"scriptEvent entity runPair(entity maybe, entity surely);\n"
	"scriptEvent void runMove(float distance);\n"
	"scriptEvent float runUnF(); scriptEvent float runUnD(); scriptEvent vector runUnV();\n"
	"scriptEvent string runUnS(); scriptEvent entity runUnE();\n"
	"float r; float x; string s; vector v; entity e; float after;\n";

class EventCallTest : public RunTest {
protected:
	void SetUp() override {
		RunTest::SetUp();
		calls.clear();
	}
	// Returns the compile error for the caller to assert on, since a helper with a result cannot
	// use ASSERT itself. The slots matter: a script's entity value is the slot plus one, so $other
	// in slot 2 reads as 3.
	std::string Prepare(const std::string &main) {
		const std::string error = Compile(std::string(declarations) + "void main() { " + main + " }");
		Spawn<EventEntity>(1, "actor");
		Spawn<EventEntity>(2, "other");
		Spawn(3, "plain");
		return error;
	}
};

TEST_F(EventCallTest, ArgumentsAreConvertedByTheEventsLetters) {
	ASSERT_EQ(Prepare("r = $actor.runMul(2, 3.5); $actor.runInt(x); $actor.runInt(-x); $actor.runInt(x * 1e9);\n"
	                  "s = $actor.runText(\"hello\", '1 2.5 3'); e = $actor.runPair($nobody, $other);"),
		"");
	// Set after compiling, so the conversions happen at run time: 2.9 becomes 2, -2.9 becomes -2,
	// and about 2.9e9 is held at 2147483647.
	SetGlobalFloat("x", 2.9f);
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("r"), 7);
	// integers are the floats cut toward zero, held at the ends of their range
	EXPECT_EQ(calls, (std::vector<std::string>{"int 2", "int -2", "int 2147483647", "text hello 1 2.5 3",
		                 "pair null other"}));
	EXPECT_EQ(GlobalString("s"), "hello!");
	EXPECT_EQ(GlobalInt("e"), 3);
}

TEST_F(EventCallTest, ACallNobodyAnswersGivesTheZeroOfItsResult) {
	struct Case {
		const char *receiver;
		bool developer;
		bool warns;
	};
	// A warning needs both developer mode and an entity that exists but has no handler. A receiver
	// that names no entity stays silent even in developer mode.
	const Case cases[] = {
		{"$plain", false, false},
		{"$plain", true, true},
		{"$nobody", true, false},
	};
	for (const Case &c : cases) {
		// The same declarations are compiled again for each case, so the threads and the program
		// of the previous case have to go first.
		kaThread::Restart();
		program.BeginCompilation();
		const std::string call = std::string(".runUn");
		ASSERT_EQ(Prepare(std::string("r = ") + c.receiver + call + "F(); x = " + c.receiver + call + "D(); v = " +
		                  c.receiver + call + "V(); s = " + c.receiver + call + "S(); e = " + c.receiver + call +
		                  "E(); after = 1;"),
			"");
		// Values other than zero go in beforehand, so the zeros found afterwards must have been
		// stored by the calls. For the vector, this sets and later checks just the first
		// component.
		SetGlobalFloat("r", 5);
		SetGlobalFloat("x", 5);
		SetGlobalFloat("v", 5);
		memcpy(Global("s"), "old", 4);
		SetGlobalInt("e", 2);
		services.cvars.Set("developer", c.developer ? "1" : "0");
		services.common.warnings.clear();
		kaThread *thread = nullptr;
		EXPECT_EQ(RunMain(&thread), "") << c.receiver;
		EXPECT_EQ(GlobalFloat("r"), 0) << c.receiver;
		EXPECT_EQ(GlobalFloat("x"), 0) << c.receiver;
		EXPECT_EQ(GlobalFloat("v"), 0) << c.receiver;
		EXPECT_EQ(GlobalString("s"), "") << c.receiver;
		EXPECT_EQ(GlobalInt("e"), 0) << c.receiver;
		// Reached only if the thread carried on after all five unanswered calls.
		EXPECT_EQ(GlobalFloat("after"), 1) << c.receiver;
		// One warning for each of the five calls, or none.
		ASSERT_EQ(services.common.warnings.size(), c.warns ? 5u : 0u) << c.receiver;
		if (c.warns) {
			EXPECT_EQ(services.common.warnings[0],
				"test.script(9): Thread 'main': Function 'runUnF' not supported on entity 'plain'");
		}
	}
}

// $nobody now stands for the argument with letter e. The thread ends with a warning and not an
// error, so RunMain still returns an empty text and the assignment after the call does not happen.
TEST_F(EventCallTest, AVanishedEntityArgumentEndsTheThread) {
	ASSERT_EQ(Prepare("after = 1; e = $actor.runPair($other, $nobody); after = 2;"), "");
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(GlobalFloat("after"), 1);
	EXPECT_TRUE(thread->IsDying());
	// the arguments are gone; the frame stays as the thread stopped in it
	EXPECT_EQ(thread->GetInterpreter().GetLocalsUsed(), program.FindFunction("main")->locals);
	ASSERT_EQ(services.common.warnings.size(), 1u);
	EXPECT_EQ(services.common.warnings[0],
		"test.script(9): Thread 'main': Entity not found for event 'runPair'. Terminating thread.");
}

TEST_F(EventCallTest, AMultiFrameEventRunsItsCallAgainEachFrame) {
	ASSERT_EQ(Prepare("r = 1; $actor.runMove(5); after = r + 1;"), "");
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	const int stackInEvent = thread->GetInterpreter().GetLocalsUsed();
	EXPECT_GT(stackInEvent, 4);  // the entity and the distance stay on the stack
	EXPECT_EQ(GlobalFloat("after"), 0);
	// The tic is 16 long: after 15 the log still holds "begin" and the first move, 1 more brings
	// the second move, and another 16 the third, which ends the event and lets the script set
	// after to 1 + 1.
	Frame(15);
	EXPECT_EQ(calls.size(), 2u);  // the next run waits for one game tic
	Frame(1);
	EXPECT_EQ(thread->GetInterpreter().GetLocalsUsed(), stackInEvent);
	EXPECT_EQ(GlobalFloat("after"), 0);
	Frame(16);
	EXPECT_EQ(calls, (std::vector<std::string>{"begin", "move 5", "move 5", "move 5"}));
	EXPECT_EQ(GlobalFloat("after"), 2);
	EXPECT_TRUE(thread->IsDying());
}

TEST_F(EventCallTest, MultiFrameEventsCheckTheirCaller) {
	ASSERT_EQ(Prepare("$actor.runMove(1);"), "");
	// Called from the test itself, with no script running, so the check for a current thread has
	// to come before any use of the null entity.
	EXPECT_EQ(Raised([] { kaThread::BeginMultiFrameEvent(nullptr, &EV_RunMove); }),
		"kaThread::BeginMultiFrameEvent called without a current thread");
	EXPECT_EQ(Raised([] { kaThread::EndMultiFrameEvent(nullptr, &EV_RunMove); }),
		"kaThread::EndMultiFrameEvent called without a current thread");

	// One run of the handler leaves the count at 1, so the event is still open for the checks
	// below.
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	kaInterpreter &interpreter = thread->GetInterpreter();
	ASSERT_TRUE(interpreter.MultiFrameEventInProgress());
	// The entity and event that are already in progress are no error: false means the event goes
	// on rather than begins. Here entities[0] is the actor and entities[1] the other, in the order
	// Prepare spawned them.
	EXPECT_FALSE(interpreter.BeginMultiFrameEvent(AsKaEntity(entities[0].get()), &EV_RunMove));
	EXPECT_EQ(Raised([&] { interpreter.BeginMultiFrameEvent(AsKaEntity(entities[1].get()), &EV_RunMove); }),
		"test.script(9): Thread 'main': kaInterpreter::BeginMultiFrameEvent called with wrong entity\n");
	EXPECT_EQ(Raised([&] { interpreter.BeginMultiFrameEvent(AsKaEntity(entities[0].get()), &EV_RunMul); }),
		"test.script(9): Thread 'main': kaInterpreter::BeginMultiFrameEvent called with wrong event\n");
	EXPECT_EQ(Raised([&] { interpreter.EndMultiFrameEvent(AsKaEntity(entities[0].get()), &EV_RunMul); }),
		"test.script(9): Thread 'main': kaInterpreter::EndMultiFrameEvent called with wrong event\n");
}

TEST_F(EventCallTest, ATraceArgumentCannotComeFromAScript) {
	// no declaration can take a trace: the call of one is made by hand
	ASSERT_EQ(Prepare("$actor.runMul(1, 2);"), "");
	// Swapping the event behind the compiled function leaves the call statement as it was but
	// makes its arguments follow the letter t. The error names runTrace, so it takes the name from
	// the event and not from the declaration.
	program.GetDefList("runMul")->FunctionRecord()->eventdef = &EV_RunTrace;
	EXPECT_EQ(RunMain(), "test.script(9): Thread 'main': trace type not supported from script for 'runTrace' event.\n");
}

}  // namespace
