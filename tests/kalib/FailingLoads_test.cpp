// Text files loaded while each read of the file system and each block of the
// engine heap fails in turn: a read that fails is a load that fails, an
// allocation that fails ends the run through the heap's fatal error, and
// neither leaves a file open, a view borrowed or a block behind (the sanitizer
// build checks the blocks).
#include <string>

#include <gtest/gtest.h>

#include "kalib/Lexer.h"
#include "kalib/MapFile.h"
#include "kalib/math/Math.h"
#include "support/FailingAlloc.h"
#include "support/TestServices.h"

namespace {

const char kRoom[] =
	"Version 2\n"
	"{\n"
	"\"classname\" \"worldspawn\"\n"
	"{\n"
	" brushDef3\n"
	" {\n"
	"  ( 0 0 1 -64 ) ( ( 0.0078125 0 0.5 ) ( 0 0.0078125 0 ) ) \"textures/base/floor\" 0 0 0\n"
	"  ( 0 0 -1 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"textures/base/floor\" 0 0 0\n"
	" }\n"
	"}\n"
	"}\n"
	"{\n"
	"\"classname\" \"light\"\n"
	"\"origin\" \"0 0 32\"\n"
	"}\n";

class FailingLoads : public ServicesTest {
protected:
	void SetUp() override {
		kaDict::Init();
		kaMath::Init();
		services.files.AddFile("maps/room.map", kRoom, 100);
	}
	void TearDown() override { kaDict::Shutdown(); }

	void ExpectNothingBorrowed() {
		EXPECT_EQ(services.files.filesOpen, 0);
		EXPECT_EQ(services.files.viewsOut, 0);
		EXPECT_EQ(services.files.buffersOut, 0);
	}
};

// One load of the room: every token up to the last brace, or a failure and
// the warning that names the file, or the heap's fatal error.
void LoadRoom(const TestCommon &common) {
	try {
		kaLexer src;
		if (!src.LoadFile("maps/room.map")) {
			EXPECT_TRUE(failAlloc::failed);
			ASSERT_EQ(common.warnings.size(), 1u);
			EXPECT_EQ(common.warnings[0],
				"kaLexer::LoadFile: short read of maps/room.map (0 of " + std::to_string(sizeof(kRoom) - 1) + " bytes)");
			return;
		}
		kaToken token, last;
		int tokens = 0;
		while (src.ReadToken(&token)) {
			last = token;
			tokens++;
		}
		EXPECT_EQ(tokens, 59);
		EXPECT_EQ(last, "}");
	} catch (const TestFatalError &e) {
		EXPECT_TRUE(failAlloc::failed);
		EXPECT_EQ(common.lastKind, ERR_FATAL) << e.what();
	}
}

TEST_F(FailingLoads, ALexerLoadsTheWholeFileOrNothing) {
	// mapped, the file is one view; else a block and a read
	for (const bool views : {true, false}) {
		SCOPED_TRACE(views ? "views" : "reads");
		services.files.views = views;
		const int points = failAlloc::EachFailure(
			[&] {
				services.common.Clear();
				LoadRoom(services.common);
				ExpectNothingBorrowed();
			},
			[](bool) {}, failAlloc::ENGINE_HEAP | failAlloc::FILE_READS);
		EXPECT_EQ(points, views ? 1 : 2);
	}
}

// A map file that cannot be read is no map, not an empty one.
TEST_F(FailingLoads, AMapIsReadWholeOrNotAtAll) {
	services.files.views = false;
	int failedReads = 0, fatalEnds = 0;
	const int points = failAlloc::EachFailure(
		[&] {
			try {
				kaMapFile map;
				if (map.Parse("maps/room.map")) {
					ASSERT_EQ(map.GetNumEntities(), 2);
					EXPECT_EQ(map.GetEntity(0)->GetNumPrimitives(), 1);
					EXPECT_STREQ(map.GetEntity(1)->keyValues.GetString("origin"), "0 0 32");
				} else {
					EXPECT_TRUE(failAlloc::failed);
					failedReads++;
				}
			} catch (const TestFatalError &) {
				EXPECT_TRUE(failAlloc::failed);
				fatalEnds++;
			}
			ExpectNothingBorrowed();
		},
		[](bool) {}, failAlloc::ENGINE_HEAP | failAlloc::FILE_READS);
	EXPECT_EQ(points, 2);
	EXPECT_EQ(failedReads, 1);
	EXPECT_EQ(fatalEnds, 1);
}

}  // namespace
