// The system events scripts call on "sys", run by scripts compiled against
// the generated event declarations in the real game: the thread's table and
// its order, string and math results at their edges, random numbers, entity
// lookups by number, spawn and persistent arguments, signals and the error
// texts.
#include <cstring>
#include <string>
#include <vector>

#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/entities/EntityFixture.h"
#include "vesk/player/Player.h"
#include "vesk/script/EventDeclarations.h"

namespace {

// A test calls StartWith once with its script functions, then runs them by name with RunScript and
// reads what they left in the shared script globals. RunScript answers the error text, so an empty
// string means that the function raised no game error.
class ThreadEventsTest : public EntityTest {
protected:
	// The game started with the generated declarations and the functions.
	void StartWith(const std::string &functions) {
		// Both scripts have to be in place before StartGame, which compiles them. The globals go
		// in front of the test's functions because those functions use them.
		Add("script/vorn_defs.script", ScriptEventDeclarations().c_str());
		Add("script/vorn_main.script", std::string(globals) + functions);
		ASSERT_EQ(StartGame(), "");
		// The entity counters are put at the first number past the client slots, whatever the
		// start of the game left in them. A test that wants a lower slot asks for it with
		// spawn_entnum.
		gameLocal.firstFreeEntity = MAX_CLIENTS;
		gameLocal.numEntities = MAX_CLIENTS;
	}
	// The global's storage is read as zero-terminated text and copied, so a result already fetched
	// does not change when a later script writes the same global.
	std::string GlobalString(const char *name) { return reinterpret_cast<const char *>(Global(name)); }
	kaVec3 GlobalVector(const char *name) {
		float v[3];
		memcpy(v, Global(name), sizeof(v));
		return kaVec3(v[0], v[1], v[2]);
	}

	// Values stay in these globals from one RunScript to the next. Tests use this to hand an
	// entity from one function to another, but it also means that a result must be checked before
	// another function overwrites it.
	static constexpr const char *globals =
		"float r; float r2; float r3; entity e; entity e2; vector v; vector v2;\n"
		"string s; string s2; string s3; string s4; string s5;\n"
		"void main() {}\n";
};

TEST_F(ThreadEventsTest, TheThreadAnswersTheSystemEventsInTheirOrder) {
	static const char *const names[] = {"<execute>", "terminate", "pause", "wait", "waitFrame", "waitFor",
		"waitForThread", "print", "println", "say", "assert", "trigger", "setcvar", "getcvar", "random",
		"randomInt", "getTime", "killthread", "threadname", "getEntity", "spawn", "copySpawnArgs", "setSpawnArg",
		"SpawnString", "SpawnFloat", "SpawnVector", "clearPersistantArgs", "setPersistantArg",
		"getPersistantString", "getPersistantFloat", "getPersistantVector", "angToForward", "angToRight",
		"angToUp", "sin", "cos", "asin", "acos", "sqrt", "vecNormalize", "vecLength", "DotProduct",
		"CrossProduct", "VecToAngles", "VecToOrthoBasisAngles", "rotateVector", "onSignal", "clearSignalThread",
		"setCamera", "firstPerson", "trace", "tracePoint", "getTraceFraction", "getTraceEndPos",
		"getTraceNormal", "getTraceEntity", "getTraceJoint", "getTraceBody", "fadeIn", "fadeOut", "fadeTo",
		"setShaderParm", "music", "warning", "error", "strLength", "strLeft", "strRight", "strSkip", "strMid",
		"strToFloat", "radiusDamage", "isClient", "isMultiplayer", "getFrameTime", "getTicsPerSecond",
		"cacheSoundShader", "debugLine", "debugArrow", "debugCircle", "debugBounds", "drawText",
		"influenceActive"};
	std::vector<std::string> table;
	// The table has no count: an entry with a null event closes it, and this loop relies on that
	// entry to stop.
	for (const auto *entry = kaThread::eventCallbacks; entry->event; entry++) {
		table.push_back(entry->event->GetName());
	}
	// Whole lists are compared, so a missing, added, renamed or swapped event fails here. A new
	// event has to be entered in the names at its exact place, and the count below raised.
	EXPECT_EQ(table, std::vector<std::string>(std::begin(names), std::end(names)));
	EXPECT_EQ(table.size(), 83u);
	// the shader parameter and sound cache events are the entity base's own definitions
	EXPECT_EQ(kaThread::eventCallbacks[61].event, &EV_SetShaderParm);
	// Comparing addresses catches what the names cannot: a second event defined under the same
	// name would pass the list above but fail here. Positions count from 0, so an event inserted
	// earlier in the table moves both 61 and 76.
	EXPECT_EQ(kaThread::eventCallbacks[76].event, &EV_CacheSoundShader);
}

TEST_F(ThreadEventsTest, StringsAndMathAnswerAtTheirEdges) {
	StartWith(
		"void strings() {\n"
		"  s = sys.strLeft(\"abcde\", 9); s2 = sys.strSkip(\"abcde\", 9); s3 = sys.strMid(\"abcde\", -3, 2);\n"
		"  s4 = sys.strRight(\"abcde\", 2); s5 = sys.strMid(\"abcde\", 3, 9);\n"
		"  r = sys.strLength(\"abcde\"); r2 = sys.strToFloat(\"2.5x\"); r3 = sys.strToFloat(\"x\");\n"
		"}\n"
		"void negatives() { s = sys.strLeft(\"abc\", -1); s2 = sys.strRight(\"abc\", -1); s3 = sys.strSkip(\"abc\", -1);"
		" s4 = sys.strMid(\"abc\", 0, -1); }\n"
		"void math() {\n"
		"  r = sys.asin(2); r2 = sys.acos(-5); r3 = sys.sin(90) + sys.cos(0);\n"
		"  v = sys.CrossProduct('1 0 0', '0 1 0'); v2 = sys.angToForward('0 90 0');\n"
		"}\n"
		"void more() { r = sys.asin(-2); r2 = sys.acos(5); r3 = sys.vecLength('3 4 0');"
		" v = sys.rotateVector('1 0 0', '0 90 0'); v2 = sys.VecToAngles('0 0 1'); }\n");
	// Counts past the end are cut to the text: strLeft of 9 gives all five letters, strSkip of 9
	// gives none, and strMid from 3 for 9 gives "de". A negative start counts as 0 without
	// shortening the length, so strMid from -3 for 2 gives "ab".
	ASSERT_EQ(RunScript("strings"), "");
	EXPECT_EQ(GlobalString("s"), "abcde");
	EXPECT_EQ(GlobalString("s2"), "");
	EXPECT_EQ(GlobalString("s3"), "ab");
	EXPECT_EQ(GlobalString("s4"), "de");
	EXPECT_EQ(GlobalString("s5"), "de");
	EXPECT_EQ(GlobalFloat("r"), 5.0f);
	// The number at the front of the text is taken and the rest ignored, so "2.5x" gives 2.5. Text
	// without a leading number gives 0 and no error.
	EXPECT_EQ(GlobalFloat("r2"), 2.5f);
	EXPECT_EQ(GlobalFloat("r3"), 0.0f);

	// A negative count takes nothing in strLeft, strRight and strMid. In strSkip it skips nothing,
	// so the whole text comes back.
	ASSERT_EQ(RunScript("negatives"), "");
	EXPECT_EQ(GlobalString("s"), "");
	EXPECT_EQ(GlobalString("s2"), "");
	EXPECT_EQ(GlobalString("s3"), "abc");
	EXPECT_EQ(GlobalString("s4"), "");

	ASSERT_EQ(RunScript("math"), "");
	// Arguments outside -1 to 1 are clamped instead of giving NaN: asin(2) answers as asin(1), 90,
	// and acos(-5) as acos(-1), 180. The results are in degrees, and sin(90) + cos(0) = 2 shows
	// that the arguments are too.
	EXPECT_EQ(GlobalFloat("r"), 90.0f);
	EXPECT_EQ(GlobalFloat("r2"), 180.0f);
	EXPECT_NEAR(GlobalFloat("r3"), 2.0f, 1e-5f);
	EXPECT_EQ(GlobalVector("v"), kaVec3(0, 0, 1));
	// The second angle is yaw, and a yaw of 90 turns forward from the x axis to the y axis. The
	// tolerance is needed because the cosine of 90 degrees does not come out as exactly 0 in
	// floats.
	EXPECT_TRUE(GlobalVector("v2").Compare(kaVec3(0, 1, 0), 1e-5f));

	ASSERT_EQ(RunScript("more"), "");
	EXPECT_EQ(GlobalFloat("r"), -90.0f);
	EXPECT_EQ(GlobalFloat("r2"), 0.0f);
	EXPECT_NEAR(GlobalFloat("r3"), 5.0f, 1e-3f);
	EXPECT_TRUE(GlobalVector("v").Compare(kaVec3(0, 1, 0), 1e-5f)) << GlobalVector("v").ToString();
	// Pitch is negative upwards, so a vector pointing straight up has a pitch of -90.
	EXPECT_NEAR(GlobalVector("v2").x, -90.0f, 1e-3f);
}

TEST_F(ThreadEventsTest, RandomIntOfZeroDrawsNothingAndOthersStayBelowTheRange) {
	StartWith("void zero() { r = sys.randomInt(0); }\n"
	          "void ten() { r = sys.randomInt(10); r2 = sys.random(2); }\n");
	gameLocal.random.SetSeed(1234);
	ASSERT_EQ(RunScript("zero"), "");
	EXPECT_EQ(GlobalFloat("r"), 0.0f);
	// An unchanged seed proves that no number was drawn. The result alone could not, since a draw
	// may also give 0.
	EXPECT_EQ(gameLocal.random.GetSeed(), 1234);

	// This twin generator starts from the same seed and must stay in step with the game's. Each
	// run of "ten" uses two draws, first for randomInt and then for random; one draw more or fewer
	// in either event would make the later rounds disagree.
	kaRandom expected(1234);
	for (int i = 0; i < 20; i++) {
		ASSERT_EQ(RunScript("ten"), "");
		const int draw = expected.Next() % 10;
		EXPECT_EQ(GlobalFloat("r"), float(draw));
		// The draw is scaled by 1/32768 and then by the range, so a draw of 16384 gives 0.5 * 2 =
		// 1.
		EXPECT_FLOAT_EQ(GlobalFloat("r2"), float(expected.Next()) / 32768.0f * 2.0f);
	}
}

TEST_F(ThreadEventsTest, EntitiesByNumberAndTheErrorsOfTheEntityEvents) {
	StartWith("void slot0() { e = sys.getEntity(\"*0\"); e2 = sys.getEntity(\"target\"); }\n"
	          "void past() { e = sys.getEntity(\"*4096\"); }\n"
	          "void negative() { e = sys.getEntity(\"*-1\"); }\n"
	          "void parm() { sys.setShaderParm(12, 1); }\n"
	          "void parm11() { sys.setShaderParm(11, 0.5); }\n"
	          "void handler() {}\n"
	          "void noEntity() { sys.onSignal(2, e2, \"handler\"); }\n"
	          "void badSignal() { sys.onSignal(10, e, \"handler\"); }\n"
	          "void noFunction() { sys.onSignal(1, e, \"nowhere\"); }\n"
	          "void noCamera() { sys.setCamera(e); }\n"
	          "void failed() { sys.assert(0); }\n");
	kaEntity *zero = Make({{"spawn_entnum", "0"}});
	kaEntity *target = Make({{"name", "target"}});
	ASSERT_EQ(RunScript("slot0"), "");
	// A script entity variable holds the entity number plus one, which leaves 0 for the null
	// entity. Entity 0, found through "*0", is therefore stored as 1.
	EXPECT_EQ(GlobalEntity("e"), zero->entityNumber + 1);
	EXPECT_EQ(GlobalEntity("e2"), target->entityNumber + 1);

	const struct {
		const char *function;
		const char *error;
	} errors[] = {
		{"past", "Entity number in string out of range."},
		{"negative", "Entity number in string out of range."},
		{"parm", "shader parm index (12) out of range"},
		{"badSignal", "Signal out of range"},
		{"noFunction", "Function 'nowhere' not found"},
		{"noCamera", "Entity is not a camera"},
		{"failed", "Assertion failed"},
	};
	for (const auto &c : errors) {
		// Running slot0 again puts entity 0 back into e before each case. The signal and camera
		// cases need a valid entity there, or they would stop on the null entity instead of
		// reaching the error they are meant to raise.
		ASSERT_EQ(RunScript("slot0"), "");
		EXPECT_NE(RunScript(c.function).find(c.error), std::string::npos) << c.function;
	}
	// a null entity stops the thread before the event (its argument must exist)
	memset(Global("e2"), 0, 4);
	logged.clear();
	// This ends the thread with a printed message and no game error, so RunScript answers an empty
	// string and the text is looked for in the log.
	EXPECT_EQ(RunScript("noEntity"), "");
	EXPECT_TRUE(Printed("Entity not found for event 'onSignal'. Terminating thread.")) << logged;
	// Index 11 is accepted where 12 was refused above, which pins both sides of the limit.
	ASSERT_EQ(RunScript("parm11"), "");
	EXPECT_EQ(gameLocal.globalShaderParms[11], 0.5f);
}

TEST_F(ThreadEventsTest, SpawnAndPersistentArgumentsKeepTheirDefaults) {
	Add("def/made.def", "entityDef func_made { \"spawnclass\" \"TestEntity\" }\n");
	StartWith("void args() {\n"
	          "  sys.setSpawnArg(\"k\", \"v\"); s = sys.SpawnString(\"k\", \"d\"); s2 = sys.SpawnString(\"no\", \"d\");\n"
	          "  r = sys.SpawnFloat(\"no\", 1.5); v = sys.SpawnVector(\"no\", '1 2 3');\n"
	          "  sys.setPersistantArg(\"level\", \"7\"); r2 = sys.getPersistantFloat(\"level\");\n"
	          "  v2 = sys.getPersistantVector(\"nothing\"); s3 = sys.getPersistantString(\"nothing\");\n"
	          "}\n"
	          "void clear() { sys.clearPersistantArgs(); s = sys.getPersistantString(\"level\"); }\n"
	          "void spawned() { sys.setSpawnArg(\"name\", \"made\"); e = sys.spawn(\"func_made\");"
	          " s = sys.SpawnString(\"name\", \"gone\"); }\n"
	          "void copied() { sys.copySpawnArgs(e); s = sys.SpawnString(\"name\", \"\"); }\n");
	// Keys that were never set answer the default given in the call, or zero and empty text for
	// the persistent ones, which take no default. Persistent values are kept as text, so "7" reads
	// back as the number 7.
	ASSERT_EQ(RunScript("args"), "");
	EXPECT_EQ(GlobalString("s"), "v");
	EXPECT_EQ(GlobalString("s2"), "d");
	EXPECT_EQ(GlobalFloat("r"), 1.5f);
	EXPECT_EQ(GlobalVector("v"), kaVec3(1, 2, 3));
	EXPECT_EQ(GlobalFloat("r2"), 7.0f);
	EXPECT_EQ(GlobalVector("v2"), vec3_origin);
	EXPECT_EQ(GlobalString("s3"), "");
	EXPECT_STREQ(gameLocal.persistentLevelInfo.GetString("level"), "7");
	ASSERT_EQ(RunScript("clear"), "");
	EXPECT_EQ(GlobalString("s"), "");

	// a thread's spawn arguments go into the entity and are emptied
	kaThread *thread = new kaThread(gameLocal.program.FindFunction("spawned"));
	// The thread must outlive its first function, because the second one runs on the same object
	// and looks at the same spawn arguments. The test therefore has to delete it at the end.
	thread->ManualDelete();
	ASSERT_EQ(GameError([&] { thread->Execute(); }), "");
	kaEntity *made = gameLocal.FindEntity("made");
	ASSERT_NE(made, nullptr);
	entities.emplace_back(made);
	EXPECT_EQ(GlobalEntity("e"), made->entityNumber + 1);
	// The script asks for "name" after the spawn and gets its default "gone", which shows that the
	// spawn emptied the arguments.
	EXPECT_EQ(GlobalString("s"), "gone");
	// The function copied depends on e, which spawned left in the globals. It takes the entity's
	// own arguments back into the thread, so "name" is "made" again.
	thread->CallFunction(gameLocal.program.FindFunction("copied"), true);
	ASSERT_EQ(GameError([&] { thread->Execute(); }), "");
	EXPECT_EQ(GlobalString("s"), "made");
	delete thread;
}

// The command handler is a plain function without access to the fixture, so what it hears is kept
// here and has to be cleared before use.
std::vector<std::string> said;

void Say_f(const kaCmdArgs &args) {
	said.push_back(args.Args());
}

TEST_F(ThreadEventsTest, SayKeepsTheTextOneQuotedArgumentOfOneCommand) {
	StartWith("void speak() { sys.say(\"hi \\\"there\\\"; quit\"); }\n");
	said.clear();
	// in place of the game's own chat command
	cmdSystem->RemoveCommand("say");
	cmdSystem->AddCommand("say", Say_f, CMD_FL_SYSTEM, "test");
	ASSERT_EQ(RunScript("speak"), "");
	cmdSystem->RemoveCommand("say");
	// Had the semicolon ended the command, "quit" would have become a command of its own. The
	// inner double quotes arrive as single ones because they would otherwise close the quoted
	// argument early.
	ASSERT_EQ(said.size(), 1u);
	EXPECT_EQ(said[0], "hi 'there'; quit");
}

}  // namespace

TEST_F(ThreadEventsTest, InfluenceActiveAnswersForTheLocalPlayersInfluence) {
	StartWith("#include \"script/player.script\"\n"
	          "void influence() { r = sys.influenceActive(); }\n");
	ASSERT_EQ(RunScript("influence"), "");
	EXPECT_EQ(GlobalFloat("r"), 0.0f);  // no player
	kaPlayer *player = SpawnPlayer<kaPlayer>(0);
	ASSERT_TRUE(player);
	// Level 3 shows that the answer is a plain yes or no: a level other than 0 gives 1, not the
	// level itself.
	for (const int level : {0, 1, 3}) {
		player->influenceLevel = level;
		ASSERT_EQ(RunScript("influence"), "");
		EXPECT_EQ(GlobalFloat("r"), level ? 1.0f : 0.0f) << level;
	}
}
