// The debug graph: a ring of samples drawn as lines in front of the player.
#include <gtest/gtest.h>

#include "GameCoreDouble.h"
#include "kalib/math/Vector.h"
#include "vesk/gamesys/DebugGraph.h"

namespace {

class DebugGraph : public GameTest {};

TEST_F(DebugGraph, DrawsFromTheOldestSampleToTheNewest) {
	game.hasPlayer = true;
	game.playerOrigin = kaVec3(10, 20, 30);
	game.playerAxis = kaMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);  // looking along +y, left is -x
	game.msec = 16;
	kaDebugGraph graph;
	graph.SetNumSamples(3);
	for (float v : {1.0f, 2.0f, 3.0f, 4.0f}) {
		graph.AddValue(v);
	}
	graph.Draw(kaVec4(1, 0, 0, 1), 0.5f);

	// three units ahead, the oldest sample 1.5 units to the left
	ASSERT_EQ(game.lines.size(), 2u);
	EXPECT_EQ(game.lines[0].start, kaVec3(8.5f, 23, 31));
	EXPECT_EQ(game.lines[0].end, kaVec3(9.5f, 23, 31.5f));
	EXPECT_EQ(game.lines[1].start, kaVec3(9.5f, 23, 31.5f));
	EXPECT_EQ(game.lines[1].end, kaVec3(10.5f, 23, 32));
	EXPECT_EQ(game.lines[1].lifetime, 16);
	EXPECT_FALSE(game.lines[1].depthTest);
}

TEST_F(DebugGraph, NeedsAPlayerAndTwoSamples) {
	kaDebugGraph graph;
	graph.SetNumSamples(4);
	graph.Draw(kaVec4(1, 1, 1, 1), 1.0f);
	EXPECT_TRUE(game.lines.empty());

	game.hasPlayer = true;
	graph.SetNumSamples(1);
	graph.AddValue(5.0f);
	graph.Draw(kaVec4(1, 1, 1, 1), 1.0f);
	EXPECT_TRUE(game.lines.empty());

	// a restart clears the samples
	graph.SetNumSamples(2);
	graph.Draw(kaVec4(1, 1, 1, 1), 1.0f);
	ASSERT_EQ(game.lines.size(), 1u);
	EXPECT_EQ(game.lines[0].start, kaVec3(2, 1, 0));
	EXPECT_EQ(game.lines[0].end, kaVec3(2, 0, 0));
}

}  // namespace
