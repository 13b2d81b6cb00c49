// The area-awareness file's text: what the writer puts down, the round trip,
// the header's checks, damaged files refused with the file named, the derived
// data and the settings block.
#include <algorithm>
#include <sstream>

#include "AASFixture.h"
#include "kalib/Lexer.h"
#include "kalib/services/Common.h"
#include "support/Caught.h"

namespace {

// Drives kaAASFileLocal and kaAASSettings against the test file system, comparing written text
// byte for byte and reading both hand-made and AASBuilder files back. Damaged copies come from one
// small valid text with a single piece swapped, and LoadText loads such a text and leaves its
// warnings behind for the test to search. Larger files come from the fixture's corridor, written
// with CRC 5 and loaded with the same number. The settings tests feed the same values from a
// lexer, a dictionary and a file of their own. The text below is the settings block a default
// kaAASSettings must write, so a changed default has to be changed here too.
const char *const defaultSettings =
	"settings\n{\n\tbboxes\n\t{\n\t\t(-16 -16 0)-(16 16 72)\n\t}\n"
	"\tusePatches = 0\n\twriteBrushMap = 0\n\tplayerFlood = 0\n\tallowSwimReachabilities = 0\n"
	"\tallowFlyReachabilities = 0\n\tfileExtension = \"aas48\"\n\tgravity = (0 0 -1066)\n"
	"\tmaxStepHeight = 14\n\tmaxBarrierHeight = 32\n\tmaxWaterJumpHeight = 20\n\tmaxFallHeight = 64\n"
	"\tminFloorCos = 0.6999999881\n\ttt_barrierJump = 100\n\ttt_startCrouching = 100\n\ttt_waterJump = 100\n"
	"\ttt_startWalkOffLedge = 100\n}\n";

// A file of two areas, the second walkable with one link back to itself,
// and a tree of one node: the base the damaged copies start from.
std::string SmallFile(const std::string &nodes = "nodes 2 {\n0 ( 0 0 0 )\n1 ( 0 -1 0 )\n}\n",
	const std::string &links = "1 {\n\t\t2 1 (0 0 0) (0 0 0) 0 10\n\t}\n",
	const std::string &clusters = "clusters 1 {\n0 ( 0 0 0 0 )\n}\n") {
	// The header's CRC is 5, yet these texts load because LoadText passes 0, which turns the
	// comparison off. In a link line the numbers are travel type, target area, start, end, edge
	// and travel time. In a node line they are the plane and two children, where a positive child
	// is a node, a negative one an area (-1 is area 1) and 0 leads nowhere further.
	return std::string("ZelkAAS \"1.07\"\n\n5\n\nplanes 2 {\n0 ( 0 0 1 0 )\n1 ( 0 0 -1 0 )\n}\n") +
		"areas 2 {\n0 ( 0 0 0 0 0 0 ) 0 {\n\t}\n1 ( 64 0 0 0 0 0 ) " + links + "}\n" + nodes + clusters;
}
// Same text as the default for links, spelled out so that a case can replace the clusters argument
// after it. Keep the two alike.
const char *const oneLink = "1 {\n\t\t2 1 (0 0 0) (0 0 0) 0 10\n\t}\n";

// Sorting makes two files equal when they hold the same lines in another order. Repeated lines are
// kept, so one that is lost or doubled still shows as a difference.
std::vector<std::string> SortedLines(const std::string &text) {
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);) {
		lines.push_back(line);
	}
	std::sort(lines.begin(), lines.end());
	return lines;
}

class AASFileTest : public AASTest {
protected:
	// Warnings are cleared before the load, so what a test finds afterwards belongs to this text
	// alone. The file object ends with the call; only the result and the warnings outlive it. A
	// crc of 0 accepts whatever CRC the text carries.
	bool LoadText(const std::string &text, unsigned int crc = 0, const char *name = "maps/x.aas48") {
		services.files.AddFile(name, text);
		services.common.warnings.clear();
		kaAASFileLocal file;
		return file.Load(name, crc);
	}
};

}  // namespace

TEST_F(AASFileTest, AnEmptyFileIsWrittenSectionBySectionAndReadsBackEmpty) {
	kaAASFileLocal file;
	// The largest 32-bit unsigned value: a CRC written or read as a signed number would turn up as
	// -1 or be cut off.
	file.Write("maps/empty.aas48", 4294967295u);
	std::string expected = std::string("ZelkAAS \"1.07\"\n\n4294967295\n\n") + defaultSettings;
	// The order of the names is part of the expected text, since the comparison below covers the
	// whole file.
	for (const char *section : { "planes", "vertices", "edges", "edgeIndex", "faces", "faceIndex", "areas", "nodes",
			 "portals", "portalIndex", "clusters" }) {
		expected += std::string(section) + " 0 {\n}\n";
	}
	EXPECT_EQ(services.files.files["maps/empty.aas48"].bytes, expected);
	EXPECT_NE(services.common.printed.find("[Write AAS]\nwriting maps/empty.aas48\ndone.\n"), std::string::npos);

	kaAASFileLocal back;
	// Being nonzero, this CRC is really compared with the one in the file.
	ASSERT_TRUE(back.Load("maps/empty.aas48", 4294967295u));
	EXPECT_EQ(back.GetNumAreas(), 0);
	EXPECT_EQ(back.planeList.Num(), 0);
	EXPECT_EQ(back.GetCRC(), 4294967295u);
}

TEST_F(AASFileTest, WriteLoadWriteKeepsEverythingButEachAreasLinkOrder) {
	AASBuilder b = Corridor(true);
	// Gives A a second outgoing link, without which its list would read the same in either
	// direction and a reversal there could not be seen.
	b.AddReach(A, C, TRAVEL_SPECIAL, kaVec3(50, 0, 0), kaVec3(450, 0, 0), 77);
	b.AddSpecialKey("action", "open");
	b.AddSpecialKey("wait", "0.5");
	const std::string first = WriteFile(b, "maps/a.aas48");
	EXPECT_NE(first.find("\t\t4096 3 (50 0 0) (450 0 0) 0 77\n\t\t{\n\t\t\t\"action\" \"open\"\n"
						  "\t\t\t\"wait\" \"0.5\"\n\t\t}\n\n"),
		std::string::npos)
		<< first;
	// float fields in their short form, the plane's distance as written
	EXPECT_NE(first.find("( 1 0 0 100 )"), std::string::npos);
	// A is written with 2 links, the walk to B (type 2, area 2) first and the special one after
	// it.
	EXPECT_NE(first.find("\t1 ( 65 0 0 6 1 0 ) 2 {\n\t\t2 2 (100 0 0) (100 0 0) "), std::string::npos) << first;

	// Holds the built file, then the text after one load and write, then after two: a is loaded
	// and written as b, b is loaded and written as c.
	std::string texts[3] = { first };
	for (int i = 1; i < 3; i++) {
		kaAASFileLocal file;
		const std::string from = i == 1 ? "maps/a.aas48" : "maps/b.aas48";
		ASSERT_TRUE(file.Load(from.c_str(), 5));
		const std::string to = i == 1 ? "maps/b.aas48" : "maps/c.aas48";
		file.Write(to.c_str(), 5);
		texts[i] = services.files.files[to].bytes;
	}
	// once loaded, an area's links come in the reverse of their file order
	EXPECT_NE(texts[1], texts[0]);
	// One trip only moves lines about. The special link now heads A's list, and the second trip
	// turns the lists round again, so the third text must equal the first exactly.
	EXPECT_EQ(SortedLines(texts[1]), SortedLines(texts[0]));
	EXPECT_NE(texts[1].find("\t1 ( 65 0 0 6 1 0 ) 2 {\n\t\t4096 3 "), std::string::npos) << texts[1];
	EXPECT_EQ(texts[2], texts[0]);
}

TEST_F(AASFileTest, LoadingLinksEachReachabilityIntoBothListsAndKeepsItsDictionary) {
	AASBuilder b = Corridor();
	b.AddReach(A, C, TRAVEL_SPECIAL, kaVec3(50, 0, 0), kaVec3(450, 0, 0), 77);
	b.AddSpecialKey("action", "open");
	WriteFile(b);
	kaAASFileLocal file;
	ASSERT_TRUE(file.Load("maps/t.aas48", 5));
	// The corridor's four walk links and the special one.
	ASSERT_EQ(file.NumReachabilities(), 5);
	for (int i = 0; i < file.GetNumAreas(); i++) {
		for (const kaReachability *reach = file.areas[i].reach; reach; reach = reach->next) {
			EXPECT_EQ(reach->fromAreaNum, i);
			// Counts by address, so the reverse list has to hold this very object, once, and not a
			// copy of it.
			int found = 0;
			for (const kaReachability *rev = file.areas[reach->toAreaNum].rev_reach; rev; rev = rev->rev_next) {
				found += rev == reach;
			}
			EXPECT_EQ(found, 1);
			if (reach->travelType == TRAVEL_SPECIAL) {
				// The cast is valid only because the travel type was tested first; other links
				// carry no dictionary.
				EXPECT_STREQ(static_cast<const kaReachability_Special *>(reach)->dict.GetString("action"), "open");
			}
		}
	}
	// The loop above proves that each outgoing link is in a reverse list. Counting the reverse
	// lists by themselves proves that they hold nothing else.
	int arriving = 0;
	for (int i = 0; i < file.GetNumAreas(); i++) {
		for (const kaReachability *rev = file.areas[i].rev_reach; rev; rev = rev->rev_next) {
			arriving++;
		}
	}
	EXPECT_EQ(arriving, 5);
	// walking areas aim at the floor under the centre of their floors
	EXPECT_NEAR(file.areas[A].center.x, 50.0f, 1e-4f);
	// The floor is at z 0; the aim point rests 0.125 above it.
	EXPECT_NEAR(file.areas[A].center.z, 0.125f, 1e-4f);
	EXPECT_EQ(file.areas[B].bounds, Box(100, -50, 0, 400, 50, 100));
	EXPECT_EQ(file.areas[B].travelFlags, TRAVEL_AIR);
}

TEST_F(AASFileTest, AFloorlessWalkableAreaAimsWhereATraceFromJustAboveItsOriginLands) {
	AASBuilder b;
	// Three boxes stacked in z: 0 to 50 with the floor, 50 to 150 walkable but without a floor
	// flag, 150 to 250 likewise but marked AREA_CENTER_GOAL. That last flag keeps the middle of
	// the box, (50, 0, 200), as the aim, while the box in the middle gets a point traced down to
	// the lowest floor.
	const int floor = b.AddArea(Box(0, -50, 0, 100, 50, 50));
	const int air = b.AddArea(Box(0, -50, 50, 100, 50, 150), AREA_REACHABLE_WALK);
	const int plain = b.AddArea(Box(0, -50, 150, 100, 50, 250), AREA_REACHABLE_WALK | AREA_CENTER_GOAL);
	kaAASFileLocal file;
	b.Build(file);
	EXPECT_NEAR(file.areas[floor].center.z, 0.125f, 1e-4f);
	EXPECT_NEAR(file.areas[air].center.x, 0.0f, 1e-4f);
	EXPECT_NEAR(file.areas[air].center.z, 0.125f, 1e-4f);
	EXPECT_EQ(file.areas[plain].center, kaVec3(50, 0, 200));
}

TEST_F(AASFileTest, TheHeaderIsCheckedBeforeAnySection) {
	// Carries CRC 5 and an empty settings block, so the cases using it differ only in the
	// identifier and version before it.
	const std::string body = std::string("\n5\n\n") + "settings\n{\n}\n";
	// A null warning means the load must also be silent. The two texts with CRC 6 show the rule
	// for the argument: 5 makes the file out of date, 0 skips the check. The last case has a good
	// header, so its fault is found only among the sections.
	const struct {
		std::string text;
		unsigned int crc;
		bool loads;
		const char *warning;
	} cases[] = {
		{ "ZelkAAS \"1.08\"" + body, 0, false, "AAS file 'maps/x.aas48' has version 1.08 instead of 1.07" },
		{ "ZelkAAS 1.07" + body, 0, true, nullptr },
		{ "ZelkAAS \"1.07\"\nsettings\n{\n}\n", 0, false, "AAS file 'maps/x.aas48' has no map file CRC" },
		{ "ZelkAAS \"1.07\"\n6\nsettings\n{\n}\n", 5, false, "AAS file 'maps/x.aas48' is out of date" },
		{ "ZelkAAS \"1.07\"\n6\nsettings\n{\n}\n", 0, true, nullptr },
		{ "ZelkAAS \"1.07\"\n4294967295\n", 4294967295u, true, nullptr },
		{ "CollAAS \"1.07\"" + body, 0, false, "Not an AAS file: 'maps/x.aas48'" },
		{ "", 0, false, "Not an AAS file: 'maps/x.aas48'" },
		{ "ZelkAAS \"1.07\"\n5\nfoo 1 {\n}\n", 0, false, "kaAASFileLocal::Load: bad token \"foo\"" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(LoadText(c.text, c.crc), c.loads) << c.text;
		if (c.warning) {
			EXPECT_TRUE(Warned(c.warning)) << c.text << "\n" << ::testing::PrintToString(services.common.warnings);
		} else {
			EXPECT_TRUE(services.common.warnings.empty()) << ::testing::PrintToString(services.common.warnings);
		}
	}
	// a file that is not there is only a false
	services.common.warnings.clear();
	// Load is called directly here, so the warnings had to be cleared by hand first.
	kaAASFileLocal file;
	EXPECT_FALSE(file.Load("maps/none.aas48", 0));
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(AASFileTest, DamagedFilesAreRefusedWithTheFileNamed) {
	// The undamaged text must load, or the refusals below would prove nothing about the damage.
	EXPECT_TRUE(LoadText(SmallFile())) << ::testing::PrintToString(services.common.warnings);

	std::string manyLinks = "257 {\n";
	for (int i = 0; i < 257; i++) {
		manyLinks += "\t\t2 1 (0 0 0) (0 0 0) 0 10\n";
	}
	manyLinks += "\t}\n";
	// A chain of nodes 1 to 1099, each leading to the next number and the last to area 1. No node
	// is out of range, shared or led back to, so depth is the one thing left to refuse.
	std::string deep = "nodes 1100 {\n0 ( 0 0 0 )\n";
	for (int i = 1; i < 1099; i++) {
		deep += std::to_string(i) + " ( 0 " + std::to_string(i + 1) + " 0 )\n";
	}
	deep += "1099 ( 0 -1 0 )\n}\n";
	// The first argument of SmallFile serves as a slot for whichever section a case needs, and an
	// empty one leaves the nodes out. The huge vertices count has one element behind it and must
	// fail when the text runs out. The cut at 120 characters falls just after the opening of area
	// 1's link list, which promises one link.
	const struct {
		std::string text;
		const char *warning;
	} cases[] = {
		{ SmallFile("nodes -1 {\n}\n"), "negative count -1" },
		{ SmallFile("", "1 {\n\t\t2 7 (0 0 0) (0 0 0) 0 10\n\t}\n"), "leads to area 7, outside the 2 areas" },
		{ SmallFile("", manyLinks), "area 1 has 257 reachabilities" },
		{ SmallFile("", "1 {\n\t\t2 1 (0 0 0) (0 0 0) 3 10\n\t}\n"), "crosses edge 3 of 0" },
		{ SmallFile("nodes 3 {\n0 ( 0 0 0 )\n1 ( 0 2 0 )\n2 ( 0 1 0 )\n}\n"), "node 2 has child node 1" },
		{ SmallFile("nodes 3 {\n0 ( 0 0 0 )\n1 ( 0 2 2 )\n2 ( 0 -1 0 )\n}\n"), "node 2 is the child of more than one" },
		{ SmallFile("nodes 2 {\n0 ( 0 0 0 )\n1 ( 0 5 0 )\n}\n"), "node 1 has child node 5" },
		{ SmallFile("nodes 2 {\n0 ( 0 0 0 )\n1 ( 4 -1 0 )\n}\n"), "node 1 uses plane 4 of 2" },
		{ SmallFile("nodes 2 {\n0 ( 0 0 0 )\n1 ( 0 -9 0 )\n}\n"), "node 1 leads to area 9 of 2" },
		{ SmallFile(deep), "deeper than 1024 levels" },
		{ SmallFile("edgeIndex 1 {\n0 ( 9 )\n}\n"), "edge index 0 names edge 9 of 0" },
		{ SmallFile("faces 2 {\n0 ( 0 0 0 0 0 0 )\n1 ( 7 0 0 0 0 0 )\n}\n"), "face 1 uses plane 7 of 2" },
		{ SmallFile("faceIndex 1 {\n0 ( -3 )\n}\n"), "face index 0 names face -3 of 0" },
		{ SmallFile("portalIndex 1 {\n0 ( 1 )\n}\n"), "portal index 0 names portal 1 of 0" },
		{ SmallFile("", oneLink, "clusters 1 {\n0 ( 1 5 0 0 )\n}\n"), "cluster 0 has 1 areas, 5 of them reachable" },
		{ SmallFile("", oneLink, "clusters 1 {\n0 ( 0 0 2 1 )\n}\n"), "cluster 0 uses portal index 2 to 2 of 0" },
		{ SmallFile("planes 1 {\n0 ( 0 0 1 0 )\n}\n"), "section \"planes\" given twice" },
		{ SmallFile("vertices 2000000000 {\n0 ( 0 0 0 )\n", oneLink, ""), "vertices ends before its last element" },
		{ SmallFile("", oneLink, ""), "area 0 lies in cluster 0 of 0" },
		{ SmallFile().substr(0, 120), "maps/x.aas48" },
	};
	for (const auto &c : cases) {
		EXPECT_FALSE(LoadText(c.text)) << c.text.substr(0, 300);
		EXPECT_TRUE(Warned(c.warning)) << c.warning << "\n" << ::testing::PrintToString(services.common.warnings);
		// Besides its own reason, each refusal has to tell the user which file is at fault.
		EXPECT_TRUE(Warned("maps/x.aas48")) << c.warning;
	}
}

TEST_F(AASFileTest, ATreeOf129LevelsLoadsWithAWarning) {
	for (int levels : { 128, 129 }) {
		// One more node than levels, because node 0 is a filler and the tree starts at node 1.
		// Unlike the chain of 1099 above, both depths load.
		std::string nodes = "nodes " + std::to_string(levels + 1) + " {\n0 ( 0 0 0 )\n";
		for (int i = 1; i < levels; i++) {
			nodes += std::to_string(i) + " ( 0 " + std::to_string(i + 1) + " 0 )\n";
		}
		nodes += std::to_string(levels) + " ( 0 -1 0 )\n}\n";
		EXPECT_TRUE(LoadText(SmallFile(nodes))) << levels;
		EXPECT_EQ(Warned("kaAASFileLocal::Load: tree depth = 129"), levels == 129) << levels;
	}
}

TEST_F(AASFileTest, SettingsReadTheirBlockAndGoOnPastUnknownKeys) {
	kaLexer src(LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES | LEXER_ALLOW_PATH_NAMES);
	const char text[] = "{\n\tgravity = (0 0 -800)\n\tfoo = 1\n\tmaxStepHeight = 18\n"
						"\tbboxes\n\t{\n\t\t(-1 -1 0)-(1 1 2)\n\t\t(-2 -2 0)-(2 2 2)\n\t\t(-3 -3 0)-(3 3 2)\n"
						"\t\t(-4 -4 0)-(4 4 2)\n\t\t(-5 -5 0)-(5 5 2)\n\t}\n\tfileExtension = \"aas32\"\n";
	// The length leaves out the terminating zero. The text starts at the brace, since FromParser
	// reads the block without the word "settings" that precedes it in a file.
	src.LoadMemory(text, int(sizeof(text) - 1), "settings.txt");
	kaAASSettings settings;
	// a block that ends with the text, without its brace, is taken
	EXPECT_TRUE(settings.FromParser(src));
	// The one gravity vector is split into a unit direction, its opposite and a length: (0 0 -800)
	// gives (0 0 -1), (0 0 1) and 800.
	EXPECT_EQ(settings.gravityDir, kaVec3(0, 0, -1));
	EXPECT_EQ(settings.invGravityDir, kaVec3(0, 0, 1));
	EXPECT_NEAR(settings.gravityValue, 800.0f, 0.01f);
	EXPECT_EQ(settings.maxStepHeight, 18.0f);
	EXPECT_STREQ(settings.fileExtension.c_str(), "aas32");
	// the fifth box is read past and left out
	EXPECT_EQ(settings.numBoundingBoxes, 4);
	EXPECT_EQ(settings.boundingBoxes[3], Box(-4, -4, 0, 4, 4, 2));
	int invalid = 0;
	for (const std::string &w : services.common.warnings) {
		invalid += w.find("invalid token") != std::string::npos;
	}
	// "foo = 1" is refused token by token, as foo, = and 1, and reading resumes at maxStepHeight.
	EXPECT_EQ(invalid, 3);
	EXPECT_TRUE(Warned("invalid token 'foo'"));

	kaAASSettings defaults;
	const kaBounds box0 = defaults.boundingBoxes[0];
	// Bounds fit when they lie within a listed box, touching included. The default box is (-16 -16
	// 0)-(16 16 72), so going 0.001 past a side is already too much.
	EXPECT_TRUE(defaults.ValidForBounds(box0));
	EXPECT_TRUE(defaults.ValidForBounds(Box(-8, -8, 0, 8, 8, 72)));
	EXPECT_FALSE(defaults.ValidForBounds(Box(-16, -16, 0, 16, 16, 72.001f)));
	EXPECT_FALSE(defaults.ValidForBounds(Box(-16.001f, -16, 0, 16, 16, 72)));
}

TEST_F(AASFileTest, SettingsFromADefinitionNeedEveryKey) {
	kaDict dict;
	dict.Set("mins", "-24 -24 0");
	dict.Set("maxs", "24 24 82");
	for (const char *key : { "usePatches", "writeBrushMap", "playerFlood", "allowSwimReachabilities",
			 "allowFlyReachabilities" }) {
		dict.Set(key, "0");
	}
	dict.Set("fileExtension", "aas96");
	kaAASSettings settings;
	// Many keys are still missing here, but the first one found absent ends the read, and gravity
	// is asked for before the heights and times.
	EXPECT_THROW(settings.FromDict("aas96", &dict), kaException);
	EXPECT_EQ(services.common.lastError, "Missing 'gravity' in entityDef 'aas96'");
	dict.Set("gravity", "0 0 -800");
	for (const char *key : { "maxStepHeight", "maxBarrierHeight", "maxWaterJumpHeight", "maxFallHeight", "minFloorCos",
			 "tt_barrierJump", "tt_startCrouching", "tt_waterJump" }) {
		dict.Set(key, "10");
	}
	// With all the others set, the last key alone is enough to fail.
	EXPECT_THROW(settings.FromDict("aas96", &dict), kaException);
	EXPECT_EQ(services.common.lastError, "Missing 'tt_startWalkOffLedge' in entityDef 'aas96'");
	dict.Set("tt_startWalkOffLedge", "10");
	EXPECT_TRUE(settings.FromDict("aas96", &dict));
	EXPECT_EQ(settings.boundingBoxes[0], Box(-24, -24, 0, 24, 24, 82));
	EXPECT_NEAR(settings.gravityValue, 800.0f, 0.01f);
	EXPECT_STREQ(settings.fileExtension.c_str(), "aas96");
}

TEST_F(AASFileTest, ATraceThatWouldSplitPastItsStackStopsWithAWarning) {
	// planes x = 130, 129, ... each ahead of the last one's near part: every
	// split stacks another segment before one is done
	const int levels = 140;
	// Planes are stored in opposite pairs, so level k uses numbers 2k-2 and 2k-1: level 1 lies at
	// x 140 and level 140 at x 1. Each node's front child is area 1 and its back child the next
	// node.
	std::string text = "ZelkAAS \"1.07\"\n5\nplanes " + std::to_string(2 * levels) + " {\n";
	std::string nodes = "nodes " + std::to_string(levels + 1) + " {\n0 ( 0 0 0 )\n";
	for (int k = 1; k <= levels; k++) {
		const std::string dist = std::to_string(levels + 1 - k);
		text += std::to_string(2 * k - 2) + " ( 1 0 0 " + dist + " )\n" + std::to_string(2 * k - 1) + " ( -1 0 0 -" + dist +
			" )\n";
		nodes += std::to_string(k) + " ( " + std::to_string(2 * k - 2) + " -1 " + (k < levels ? std::to_string(k + 1) : "-1") +
			" )\n";
	}
	// Area 1 names cluster 1, so two clusters are written; a cluster number past the list would
	// get the file refused.
	text += "}\nareas 2 {\n0 ( 0 0 0 0 0 0 ) 0 {\n}\n1 ( 0 0 0 0 1 0 ) 0 {\n}\n}\n" + nodes +
		"}\nclusters 2 {\n0 ( 0 0 0 0 )\n1 ( 1 0 0 0 )\n}\n";
	services.files.AddFile("maps/deep.aas48", text);
	kaAASFileLocal file;
	ASSERT_TRUE(file.Load("maps/deep.aas48", 0));
	EXPECT_TRUE(Warned("tree depth = 140"));
	aasTrace_s trace;
	// From x 0 to 200 the segment crosses all 140 planes, and each crossing leaves its far part
	// waiting while the near part goes deeper. False is also the answer of a trace that hits
	// nothing, so it is the warning that tells the two apart.
	EXPECT_FALSE(file.Trace(trace, kaVec3(0, 0, 0), kaVec3(200, 0, 0)));
	EXPECT_TRUE(Warned("kaAASFileLocal::Trace: stack overflow"));
	// a trace that splits less runs through
	EXPECT_FALSE(file.Trace(trace, kaVec3(100.5f, 0, 0), kaVec3(200, 0, 0)));
	// Starting at x 100.5 only the planes at 101 to 140 are crossed, 40 splits, and the trace ends
	// in area 1 at its full length.
	EXPECT_EQ(trace.lastAreaNum, 1);
	EXPECT_EQ(trace.fraction, 1.0f);
}

TEST_F(AASFileTest, AStandAloneSettingsFileIsReadOrItsFaultEndsTheFrame) {
	services.files.AddFile("settings/aas32.txt", "settings\n{\n\tmaxFallHeight = 96\n}\n");
	kaAASSettings settings;
	EXPECT_TRUE(settings.FromFile("settings/aas32.txt"));
	EXPECT_EQ(settings.maxFallHeight, 96.0f);
	// A missing file is raised as an error instead of returned as false, so the call runs inside
	// Caught, whose result is compared with the expected failure.
	EXPECT_EQ(tavro_test::Caught([&] { settings.FromFile("settings/none.txt"); }),
		tavro_test::FailureText(ERR_DROP, CAUSE_NOT_FOUND, "WARNING: couldn't load settings/none.txt\n"));
	// The file exists but opens with another word than "settings", which gives a different cause
	// and has to name the file.
	services.files.AddFile("settings/bad.txt", "options\n{\n}\n");
	EXPECT_EQ(tavro_test::Caught([&] { settings.FromFile("settings/bad.txt"); }),
		tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, "settings/bad.txt"));
}
