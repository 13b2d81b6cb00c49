// The type-info tools over a running game with this build's empty member
// tables: game-state files written and compared back, the comparison's
// complaints about a file that does not fit the game, the class listing,
// escaped texts, and the save-game test's command sequence.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "vesk/gamesys/TypeInfo.h"

namespace {

std::vector<std::string> ran;
class TypeInfoTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		StartWithEmptyTable();
		ran.clear();
	}

	std::string Compare(const std::string &state) {
		Add("compare.gameState.txt", state);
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
		ASSERT_EQ(services.files.files.count(c.file), 1u);
		EXPECT_EQ(services.files.files[c.file].bytes, "\nentity 32 TestEntity {\n}\n");
		EXPECT_EQ(logged.substr(start), "1 entities written\n");
	}
}

TEST_F(TypeInfoTest, AWrittenStateComparesBackWithoutDifferences) {
	Spawn<TestEntity>();
	Spawn<TestEntity>();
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
		if (c.warning) {
			EXPECT_NE(out.find(c.warning), std::string::npos) << out;
			EXPECT_NE(out.find("compare.gameState.txt"), std::string::npos) << "the lexer names the file";
		} else {
			EXPECT_EQ(out, "");
		}
	}
	services.files.files.erase("compare.gameState.txt");
	kaTypeInfoTools::CompareGameState_f(kaCmdArgs("compareGameState compare", false));
	EXPECT_NE(logged.find("couldn't load compare.gameState.txt"), std::string::npos);
}

TEST_F(TypeInfoTest, ListTypeInfoPrintsTheHeaderOverTheEmptyTable) {
	const std::string header =
		"type name                        : super type name                  size (B)\n";
	for (const char *command : {"listTypeInfo", "listTypeInfo SIZE", "listTypeInfo name"}) {
		const size_t start = logged.size();
		kaTypeInfoTools::ListTypeInfo_f(kaCmdArgs(command, false));
		EXPECT_EQ(logged.substr(start), header) << command;
	}
}

TEST_F(TypeInfoTest, TextsAndLookups) {
	EXPECT_STREQ(kaTypeInfoTools::OutputString("a\tb\\"), "a\\tb\\\\");
	EXPECT_STREQ(kaTypeInfoTools::OutputString("1\n2\r3\v"), "1\\n2\\r3\\v");
	EXPECT_EQ(kaTypeInfoTools::OutputString(nullptr), nullptr);
	const std::string longText(20000, '\t');
	EXPECT_LT(strlen(kaTypeInfoTools::OutputString(longText.c_str())), 16384u) << "cut to its buffer";

	EXPECT_EQ(kaTypeInfoTools::FindClassInfo("kaEntity"), nullptr);
	EXPECT_FALSE(kaTypeInfoTools::IsSubclassOf("kaPlayer", "kaEntity"));
	EXPECT_NE(logged.find("super class kaPlayer not found"), std::string::npos);
	EXPECT_TRUE(kaTypeInfoTools::IsSubclassOf("kaEntity", "kaEntity"));
	EXPECT_STREQ(kaTypeInfoTools::GetTypeVariableName("kaEntity", 8), "<unknown>");

	EXPECT_TRUE(kaTypeInfoTools::IsRenderHandleVariable("MODELDEFHANDLE", "int", "kaEntity", "", "", ""));
	EXPECT_FALSE(kaTypeInfoTools::IsRenderHandleVariable("modelDefHandle", "int", "kaLight", "", "", ""));
	EXPECT_TRUE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("x", "int", "kaPhysics_AF", "", "", ""));
	EXPECT_TRUE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("anything", "int", "kaThing",
		"kaAFEntity_Base::af.kaAF::physicsObj.kaPhysics_AF::bodies", "", ""));
	EXPECT_TRUE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("touchCount", "int", "kaClipModel", "", "", ""));
	EXPECT_FALSE(kaTypeInfoTools::IsAllowedToChangedFromSaveGames("health", "int", "kaEntity", "", "", ""));

	kaLexer lexer;
	lexer.LoadMemory("< kaList < int > , 3 > rest", 27, "template");
	kaStr arguments;
	EXPECT_TRUE(kaTypeInfoTools::ParseTemplateArguments(lexer, arguments));
	EXPECT_STREQ(arguments, "kaList < int > , 3");
}

TEST_F(TypeInfoTest, TestSaveGameLoadsSavesLoadsAndQuitsEvenAfterAnError) {
	cmdSystem->AddCommand("map", [](const kaCmdArgs &args) { ran.push_back(args.Args(0)); }, CMD_FL_SYSTEM, "");
	cmdSystem->AddCommand("saveGame", [](const kaCmdArgs &args) { ran.push_back(args.Args(0)); }, CMD_FL_SYSTEM, "");
	cmdSystem->AddCommand("loadGame",
		[](const kaCmdArgs &args) {
			ran.push_back(args.Args(0));
			common->Error("couldn't load it");
		},
		CMD_FL_SYSTEM, "");

	const size_t start = logged.size();
	kaTypeInfoTools::TestSaveGame_f(kaCmdArgs("testSaveGame", false));
	EXPECT_EQ(logged.substr(start), "testSaveGame <mapName>\n");
	EXPECT_EQ(tavro_test::testHost.quits, 0);

	kaTypeInfoTools::TestSaveGame_f(kaCmdArgs("testSaveGame a/b\\c", false));
	EXPECT_EQ(ran, (std::vector<std::string>{"map a/b\\c", "saveGame test_a_b_c", "loadGame test_a_b_c"}));
	EXPECT_EQ(tavro_test::testHost.quits, 1);
}
