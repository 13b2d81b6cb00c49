// Whole frames of the sample game's box room drawn on llvmpipe with the
// game running it: the map's light lights the block of lit material behind
// the start until the map's script switches the light off, while the
// fullbright walls keep their colour.
#include "BoxRoomFrame.h"
#include "vesk/entities/Light.h"
#include "vesk/script/Thread.h"

namespace {

using LightFrame = BoxRoomFrame;

TEST_F(LightFrame, TheScriptSwitchesTheLightOffAndTheLitBlockGoesDark) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	RunFrames(2);
	kaEntity *light = gameLocal.FindEntity("boxlight");
	ASSERT_NE(light, nullptr);
	ASSERT_TRUE(light->IsType(kaLight::Type));

	// from the start, looking back along -x at the block under the light
	const kaVec3 eye(0, 0, 80);
	const std::vector<int> lit = Middle(eye, 180.0f);
	EXPECT_GT(lit[0], 60) << "the light falls on the block";
	EXPECT_EQ(lit[0], lit[1]) << "grey texture, white light";
	const std::vector<int> wall = Middle(eye, 0.0f);
	EXPECT_EQ(wall, (std::vector<int>{96, 128, 160})) << "the fullbright wall ahead";

	const function_t *func = gameLocal.program.FindFunction("testbox_lightOff");
	ASSERT_NE(func, nullptr);
	kaThread *thread = new kaThread(func);
	thread->ManualDelete();
	thread->Execute();
	delete thread;
	RunFrames(1);

	EXPECT_EQ(static_cast<kaLight *>(light)->CurrentLevel(), 0);
	const std::vector<int> dark = Middle(eye, 180.0f);
	EXPECT_LT(dark[0], lit[0] / 4) << "switched off";
	EXPECT_EQ(Middle(eye, 0.0f), wall) << "the fullbright wall stays as it was";
}

}  // namespace
