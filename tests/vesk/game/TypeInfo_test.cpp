// The type-info tools over a running game with this build's empty member
// tables: game-state files written and compared back, the comparison's
// complaints about a file that does not fit the game, the class listing,
// escaped texts, and the save-game test's command sequence.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "kalib/containers/LinkList.h"
#include "kalib/containers/StaticList.h"
#include "kalib/math/Interpolate.h"
#include "kalib/math/Quat.h"
#include "kalib/math/VecX.h"
#include "vesk/commands/TypeInfo.h"
#include "vesk/script/ScriptVariable.h"

namespace {

// The command functions in the save-game test capture nothing, so they record their calls in this
// vector outside the fixture. SetUp empties it, which keeps one test's calls out of the next.
std::vector<std::string> ran;
class TypeInfoTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		StartWithEmptyTable();
		ran.clear();
	}

	// Puts the state under the name that the argument "compare" leads to, runs the comparison and
	// returns only the text it added. Warnings and a thrown error come back in the same string, so
	// a caller can search for either without knowing which one it was.
	std::string Compare(const std::string &state) {
		Add("compare.gameState.txt", state);
		// The log keeps growing through a test, so its length before the call marks where this
		// call's output starts.
		const size_t start = logged.size();
		// a token of the wrong kind is the lexer's error
		try {
			kaTypeInfoTools::CompareGameState_f(kaCmdArgs("compareGameState compare", false));
		} catch (const kaException &e) {
			return logged.substr(start) + e.error;
		}
		return logged.substr(start);
	}
};

}  // namespace

TEST_F(TypeInfoTest, GameStateFileNames) {
	struct Case {
		const char *command;
		const char *file;
	};
	// The argument's extension gives way to ".gameState.txt", and without an argument the name is
	// "GameState".
	const Case cases[] = {
		{"writeGameState", "GameState.gameState.txt"},
		{"writeGameState before.txt", "before.gameState.txt"},
		{"writeGameState after", "after.gameState.txt"},
	};
	Spawn<TestEntity>();
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		const size_t start = logged.size();
		kaTypeInfoTools::WriteGameState_f(kaCmdArgs(c.command, false));
		// This has to hold before the next line, where the lookup by name would otherwise add an
		// empty file and hide the missing one.
		ASSERT_EQ(services.files.files.count(c.file), 1u);
		// The block is empty because the member tables are empty: the walk has the entity's number
		// and class to write, but no members.
		EXPECT_EQ(services.files.files[c.file].bytes, "\nentity 32 TestEntity {\n}\n");
		EXPECT_EQ(logged.substr(start), "1 entities written\n");
	}
}

TEST_F(TypeInfoTest, AWrittenStateComparesBackWithoutDifferences) {
	Spawn<TestEntity>();
	Spawn<TestEntity>();
	// Both commands get the same argument, so the comparison reads the file that was just written.
	// A comparison that finds no difference logs nothing at all.
	kaTypeInfoTools::WriteGameState_f(kaCmdArgs("writeGameState compare", false));
	const size_t start = logged.size();
	kaTypeInfoTools::CompareGameState_f(kaCmdArgs("compareGameState compare", false));
	EXPECT_EQ(logged.substr(start), "");
}

TEST_F(TypeInfoTest, AStateThatDoesNotFitTheGameIsReported) {
	Spawn<TestEntity>();
	Spawn<TestEntity>();
	struct Case {
		const char *state;
		const char *warning;
	};
	// The negative number is the case that ends in a lexer error, because the minus sign is not
	// the number token the reader expects; Compare catches it. A null warning means the output has
	// to be empty.
	const Case cases[] = {
		{"entity 500 TestEntity {\n}\n", "entity number 500 out of range"},
		{"entity -3 TestEntity {\n}\n", "expected"},
		{"entity 5 TestEntity {\n}\nentity 33 TestEntity {\n}\n", "entity 5 is not spawned"},
		{"entity 32 kaPlayer {\n}\n", "entity 32 has wrong type"},
		{"entity 32 TestEntity {\n", "entity 32 missing trailing }"},
		{"", nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.state);
		const std::string out = Compare(c.state);
		// The empty file passes although two entities are spawned: the comparison goes by the
		// entities in the file and does not complain about those it leaves out.
		if (c.warning) {
			EXPECT_NE(out.find(c.warning), std::string::npos) << out;
			EXPECT_NE(out.find("compare.gameState.txt"), std::string::npos) << "the lexer names the file";
		} else {
			EXPECT_EQ(out, "");
		}
	}
	// With the file gone the command has to report that it can't load it, and not compare against
	// nothing.
	services.files.files.erase("compare.gameState.txt");
	kaTypeInfoTools::CompareGameState_f(kaCmdArgs("compareGameState compare", false));
	EXPECT_NE(logged.find("couldn't load compare.gameState.txt"), std::string::npos);
}

TEST_F(TypeInfoTest, ListTypeInfoPrintsTheHeaderOverTheEmptyTable) {
	const std::string header =
		"type name                        : super type name                  size (B)\n";
	// The sort argument is accepted in capitals too, and with no classes to sort each form prints
	// the header alone.
	for (const char *command : {"listTypeInfo", "listTypeInfo SIZE", "listTypeInfo name"}) {
		const size_t start = logged.size();
		kaTypeInfoTools::ListTypeInfo_f(kaCmdArgs(command, false));
		EXPECT_EQ(logged.substr(start), header) << command;
	}
	// the game registers the three commands
	EXPECT_EQ(Run("listTypeInfo\n"), header);
	// This test spawns nothing, so the count is 0. The command below has no map name and only
	// prints its usage.
	EXPECT_EQ(Run("writeGameState\n"), "0 entities written\n");
	EXPECT_EQ(Run("testSaveGame\n"), "testSaveGame <mapName>\n");
}

TEST_F(TypeInfoTest, TextsAndLookups) {
	// The tab becomes two characters and the backslash is doubled, so four characters grow to six.
	EXPECT_STREQ(kaTypeInfoTools::OutputString("a\tb\\"), "a\\tb\\\\");
	EXPECT_STREQ(kaTypeInfoTools::OutputString("1\n2\r3\v"), "1\\n2\\r3\\v");
	// Null comes back as null, not as an empty text.
	EXPECT_EQ(kaTypeInfoTools::OutputString(nullptr), nullptr);
	// Escaping doubles each tab, so the full result would need 40000 characters. It must stop
	// short of 16384 and still end with a terminator, or strlen would run on.
	const std::string longText(20000, '\t');
	EXPECT_LT(strlen(kaTypeInfoTools::OutputString(longText.c_str())), 16384u) << "cut to its buffer";

	EXPECT_EQ(kaTypeInfoTools::FindClassInfo("kaEntity"), nullptr);
	// The tables are empty, so the walk up from kaPlayer finds no class entry; it answers false
	// and logs the name it missed.
	EXPECT_FALSE(kaTypeInfoTools::IsSubclassOf("kaPlayer", "kaEntity"));
	EXPECT_NE(logged.find("super class kaPlayer not found"), std::string::npos);
	// Equal names are answered without a table entry, which is why this is true even with empty
	// tables.
	EXPECT_TRUE(kaTypeInfoTools::IsSubclassOf("kaEntity", "kaEntity"));
	EXPECT_STREQ(kaTypeInfoTools::GetTypeVariableName("kaEntity", 8), "<unknown>");

	// The class counts as well as the name: the same member name, here in capitals, is a render
	// handle in kaEntity but not in kaLight.
	EXPECT_TRUE(kaTypeInfoTools::IsRenderHandleVariable("MODELDEFHANDLE", "int", "kaEntity", "", "", ""));
	EXPECT_FALSE(kaTypeInfoTools::IsRenderHandleVariable("modelDefHandle", "int", "kaLight", "", "", ""));
	// The exemptions work on three levels: by the class, whatever the member's name; by the path
	// that leads to the member, as with the figure's bodies below; and by one member name in one
	// class, as with touchCount. An ordinary member such as health is not exempt, so a change in
	// it is reported.
	EXPECT_TRUE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("x", "int", "kaPhysics_AF", "", "", ""));
	EXPECT_TRUE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("anything", "int", "kaThing",
		"kaAFEntity_Base::af.kaAF::physicsObj.kaPhysics_AF::bodies", "", ""));
	EXPECT_TRUE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("touchCount", "int", "kaClipModel", "", "", ""));
	EXPECT_FALSE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("health", "int", "kaEntity", "", "", ""));

	kaLexer lexer;
	// 27 is the length of the text without its terminator. The first ">" closes the inner kaList
	// and only the second ends the arguments, so the parser has to count the nesting. The outer
	// brackets are not part of the result.
	lexer.LoadMemory("< kaList < int > , 3 > rest", 27, "template");
	kaStr arguments;
	EXPECT_TRUE(kaTypeInfoTools::ParseTemplateArguments(lexer, arguments));
	EXPECT_STREQ(arguments, "kaList < int > , 3");
}

TEST_F(TypeInfoTest, TestSaveGameLoadsSavesLoadsAndQuitsEvenAfterAnError) {
	cmdSystem->AddCommand("map", [](const kaCmdArgs &args) { ran.push_back(args.Args(0)); }, CMD_FL_SYSTEM, "");
	cmdSystem->AddCommand("saveGame", [](const kaCmdArgs &args) { ran.push_back(args.Args(0)); }, CMD_FL_SYSTEM, "");
	// The call is recorded before the error is raised, because nothing after the error runs. The
	// quit checked below therefore shows that the test command goes on after a failed load.
	cmdSystem->AddCommand("loadGame",
		[](const kaCmdArgs &args) {
			ran.push_back(args.Args(0));
			common->Error("couldn't load it");
		},
		CMD_FL_SYSTEM, "");

	const size_t start = logged.size();
	// Without a map name only the usage is printed, and the game must not quit.
	kaTypeInfoTools::TestSaveGame_f(kaCmdArgs("testSaveGame", false));
	EXPECT_EQ(logged.substr(start), "testSaveGame <mapName>\n");
	EXPECT_EQ(tavro_test::testHost.quits, 0);

	kaTypeInfoTools::TestSaveGame_f(kaCmdArgs("testSaveGame a/b\\c", false));
	// The map command gets the name as it was typed, while both kinds of slash become underscores
	// in the save's name. The load must use the same name as the save.
	EXPECT_EQ(ran, (std::vector<std::string>{"map a/b\\c", "saveGame test_a_b_c", "loadGame test_a_b_c"}));
	EXPECT_EQ(tavro_test::testHost.quits, 1);
}

namespace {

// An object of every kind of member the walk knows, with a table of its own.
struct Sample {
	kaList<int> numbers;
	kaStaticList<float, 4> floats;
	kaStrList names;
	// Stays empty, which prints as "<empty>" instead of no line at all.
	kaStrList noNames;
	// The walk has no case for this template and prints its type name as unknown.
	kaLinkList<int> link;
	kaMat2 m2;
	kaQuat q;
	kaVec5 v5;
	// Never given a size, so it has no data and prints as "<NULL>".
	kaVecX unset;
	kaInterpolate<float> fade;
	kaExtrapolate<kaVec3> drift;
	kaInterpolateAccelDecelLinear<int> ramp;
	// The interpolator itself is known, but not with a vector as its argument; that prints a
	// message of its own, different from the one for an unknown type.
	kaInterpolate<kaVec3> moving;
	kaEntityPtr<kaEntity> ref, lost;
	kaEntity *owner = nullptr;
	kaEntity *nobody = nullptr;
	kaPhysics *physics = nullptr;
	const kaDecl *def = nullptr;
	entityFlags_s flags{};
	// Never tied to a script variable, so there is no value to read and it prints "<not linked>".
	kaScriptBool unlinked;
	// What treePtr points at, described by the kaAFTree table. Its 8 bytes also cover the "self"
	// entry, which lays a pointer over the same integers. Those bytes are no address, so the walk
	// must never follow it.
	int tree[2] = {7, 8};
	int *treePtr = nullptr;
	unsigned short weird = 3;
	// Null for the first print and set to a real address for the second, to cover both results.
	int *unlisted = nullptr;
};

}  // namespace

TEST_F(TypeInfoTest, AFilledTableWalksListsInterpolatorsMatricesAndTypedPointers) {
	// The name and the entity number are what the entity pointers below print, so the name has to
	// be set before the walk.
	TestEntity *ent = Spawn<TestEntity>();
	ent->name = "crate";
	Sample sample;
	sample.numbers.Append(4);
	sample.numbers.Append(5);
	sample.floats.Append(0.5f);
	sample.names.Append("a\tb");
	sample.m2 = kaMat2(1, 2, 3, 4);
	sample.q = kaQuat(0, 0, 0, 1);
	sample.v5 = kaVec5(kaVec3(1, 2, 3), kaVec2(4, 5));
	sample.fade.Init(100, 50, 0.25f, 1);
	sample.drift.Init(10, 20, kaVec3(1, 0, 0), kaVec3(0, 2, 0), kaVec3(0, 0, 3), EXTRAPOLATION_LINEAR);
	// The linear part is what remains of the duration: 1000 - 200 - 300 = 500, the linearTime
	// expected below.
	sample.ramp.Init(0, 200, 300, 1000, 0, 10);  // start, accel, decel, duration
	sample.ref = ent;
	sample.owner = ent;
	sample.physics = ent->GetPhysics();
	sample.def = gameLocal.FindEntityDef("info_player_start", false);
	sample.flags.hidden = true;
	sample.flags.networkSync = true;
	sample.treePtr = sample.tree;

	// The tables hold byte offsets from the start of the object, which the walk adds to the
	// address it is given.
	const auto at = [&](const void *member) {
		return int(static_cast<const char *>(member) - reinterpret_cast<const char *>(&sample));
	};
	// The type text alone decides how the bytes at an offset are read, so it has to fit the real
	// member. The rows are in the order the expected lines follow, and the null row ends the
	// table.
	classVariableEntry variables[] = {
		{"kaList< int >", "numbers", at(&sample.numbers), int(sizeof(sample.numbers))},
		{"kaStaticList< float , 4 >", "floats", at(&sample.floats), int(sizeof(sample.floats))},
		{"kaStrList", "names", at(&sample.names), int(sizeof(sample.names))},
		{"kaStrList", "noNames", at(&sample.noNames), int(sizeof(sample.noNames))},
		{"kaLinkList< int >", "link", at(&sample.link), int(sizeof(sample.link))},
		{"kaMat2", "m2", at(&sample.m2), int(sizeof(sample.m2))},
		{"kaQuat", "q", at(&sample.q), int(sizeof(sample.q))},
		{"kaVec5", "v5", at(&sample.v5), int(sizeof(sample.v5))},
		{"kaVecX", "unset", at(&sample.unset), int(sizeof(sample.unset))},
		{"kaInterpolate< float >", "fade", at(&sample.fade), int(sizeof(sample.fade))},
		{"kaExtrapolate< kaVec3 >", "drift", at(&sample.drift), int(sizeof(sample.drift))},
		{"kaInterpolateAccelDecelLinear< int >", "ramp", at(&sample.ramp), int(sizeof(sample.ramp))},
		{"kaInterpolate< kaVec3 >", "moving", at(&sample.moving), int(sizeof(sample.moving))},
		{"kaEntityPtr< kaEntity >", "ref", at(&sample.ref), int(sizeof(sample.ref))},
		{"kaEntityPtr< kaEntity >", "lost", at(&sample.lost), int(sizeof(sample.lost))},
		{"kaEntity *", "owner", at(&sample.owner), int(sizeof(sample.owner))},
		{"kaEntity *", "nobody", at(&sample.nobody), int(sizeof(sample.nobody))},
		{"kaPhysics *", "physics", at(&sample.physics), int(sizeof(sample.physics))},
		{"const kaDeclEntityDef *", "def", at(&sample.def), int(sizeof(sample.def))},
		{"kaEntity::entityFlags_s", "flags", at(&sample.flags), int(sizeof(sample.flags))},
		{"kaScriptBool", "unlinked", at(&sample.unlinked), int(sizeof(sample.unlinked))},
		{"kaAFTree *", "treePtr", at(&sample.treePtr), int(sizeof(sample.treePtr))},
		{"unsigned word", "weird", at(&sample.weird), int(sizeof(sample.weird))},
		{"int *", "unlisted", at(&sample.unlisted), int(sizeof(sample.unlisted))},
		{nullptr, nullptr, 0, 0},
	};
	// the figure's tree is walked through its pointer by the table's entry
	const classVariableEntry treeVariables[] = {
		{"int", "first", 0, 4},
		{"kaAFTree *", "self", 0, int(sizeof(void *))},
		{nullptr, nullptr, 0, 0},
	};
	// Sample has no super class, so its walk ends with its own members. The kaAFTree entry is
	// found by the name in the type of treePtr.
	const classTypeEntry classes[] = {
		{"Sample", "", int(sizeof(Sample)), variables},
		{"kaAFTree", "", 8, treeVariables},
		{nullptr, nullptr, 0, nullptr},
	};
	// The tables are arrays local to this test, so they are installed for one walk and taken out
	// right after it.
	kaTypeInfoTools::SetTables(classes, nullptr);
	const size_t start = logged.size();
	kaTypeInfoTools::PrintType(&sample, "Sample");
	kaTypeInfoTools::SetTables(nullptr, nullptr);
	const std::string printed = logged.substr(start);

	const std::string physicsClass = ent->GetPhysics()->GetClassname();
	const std::string entity = "entity " + std::to_string(ent->entityNumber) + ": 'crate'";
	// Matrices and vectors are expected through their own ToString with precision 8, while plain
	// numbers are written out, so a change in how those are printed fails here.
	const std::vector<std::string> lines = {
		"Sample::numbers.num = \"2\"",
		"Sample::numbers.granularity = \"16\"",
		"Sample::numbers[0] = \"4\"",
		"Sample::numbers[1] = \"5\"",
		"Sample::floats.num = \"1\"",
		"Sample::floats[0] = \"0.5\"",
		"Sample::names[0] = \"a\\tb\"",  // the tab written as a backslash and t
		"Sample::noNames = \"<empty>\"",
		"Sample::link = \"<unknown type 'kaLinkList<int>'>\"",
		std::string("Sample::m2 = \"") + kaMat2(1, 2, 3, 4).ToString(8) + "\"",
		std::string("Sample::q = \"") + kaQuat(0, 0, 0, 1).ToString(8) + "\"",
		std::string("Sample::v5 = \"") + sample.v5.ToString(8) + "\"",
		"Sample::unset = \"<NULL>\"",
		"Sample::fade.startTime = \"100\"",
		"Sample::fade.duration = \"50\"",
		"Sample::fade.startValue = \"0.25\"",
		"Sample::fade.endValue = \"1\"",
		"Sample::drift.extrapolationType = \"2\"",
		"Sample::drift.startTime = \"10\"",
		"Sample::drift.duration = \"20\"",
		std::string("Sample::drift.startValue = \"") + kaVec3(1, 0, 0).ToString(8) + "\"",
		std::string("Sample::drift.baseSpeed = \"") + kaVec3(0, 2, 0).ToString(8) + "\"",
		std::string("Sample::drift.speed = \"") + kaVec3(0, 0, 3).ToString(8) + "\"",
		"Sample::ramp.startTime = \"0\"",
		"Sample::ramp.accelTime = \"200\"",
		"Sample::ramp.linearTime = \"500\"",
		"Sample::ramp.decelTime = \"300\"",
		"Sample::ramp.startValue = \"0\"",
		"Sample::ramp.endValue = \"10\"",
		"Sample::moving = \"<unknown template argument type 'kaVec3' for kaInterpolate>\"",
		"Sample::ref = \"" + entity + "\"",
		"Sample::lost = \"<NULL>\"",
		"Sample::owner = \"" + entity + "\"",
		"Sample::nobody = \"<NULL>\"",
		"Sample::physics = \"" + physicsClass + "\"",
		"Sample::def = \"info_player_start\"",
		"Sample::flags.notarget = \"false\"",
		"Sample::flags.hidden = \"true\"",
		"Sample::flags.networkSync = \"true\"",
		"Sample::unlinked = \"<not linked>\"",
		"Sample::treePtr->kaAFTree::first = \"7\"",
		"Sample::weird = \"<unknown type 'unsigned word'>\"",
		"Sample::unlisted = \"<NULL>\"",
	};
	// Looks for the lines in order and allows others between them, such as flags that are not
	// listed here. A line that is missing leaves the position where it was, so the lines after it
	// still get a fair check.
	size_t from = 0;
	for (const std::string &line : lines) {
		// The line break is part of the search, so a value that merely begins like the expected
		// one does not match.
		const size_t found = printed.find(line + "\n", from);
		EXPECT_NE(found, std::string::npos) << line << "\n in order in:\n" << printed;
		if (found != std::string::npos) {
			from = found;
		}
	}
	EXPECT_EQ(printed.find("self"), std::string::npos) << "no pointer is followed past the first";
	EXPECT_EQ(printed.find("flags.grabbed"), std::string::npos) << "twelve flags";

	// an unlisted pointer type that holds an address is named as such
	int value = 3;
	sample.unlisted = &value;
	// The tables were taken out after the first walk and have to go in again. They need no change,
	// since they hold the pointer's offset in the sample and not the address in it.
	kaTypeInfoTools::SetTables(classes, nullptr);
	const size_t again = logged.size();
	kaTypeInfoTools::PrintType(&sample, "Sample");
	kaTypeInfoTools::SetTables(nullptr, nullptr);
	// The search starts at the second walk's output. The pointer is followed this time, so the
	// value 3 is printed and not the address.
	EXPECT_NE(logged.find("Sample::unlisted = \"3\"", again), std::string::npos) << "an int reached through it";
}
