// Whole frames of the sample game's box room drawn on llvmpipe with the
// game running it: the map's light lights the block of lit material behind
// the start, to the level its colour and angle give, until the map's script
// switches the light off, while the fullbright walls keep their colour.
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

	// from the start, looking back along -x at the block's face under the
	// light: the lit material's grey, lit by the light's colour
	const kaVec3 eye(0, 0, 80);
	const kaPlane face(1, 0, 0, 224);
	const kaVec3 seen = tavro_test::PointAtPixel(tavro_test::ScreenView(eye, kaAngles(0, 180, 0).ToMat3(), 0), WIDTH,
		HEIGHT, WIDTH / 2, HEIGHT / 2, face);
	const kaVec3 lightOrigin(-128, 0, 80);
	for (float level : {0.5f, 1.0f}) {
		static_cast<kaLight *>(light)->SetColor(level, level, level);
		RunFrames(1);
		const int want = tavro_test::LitLevel(128, seen, face.Normal(), lightOrigin, level);
		const std::vector<int> lit = Middle(eye, 180.0f);
		for (int c = 0; c < 3; c++) EXPECT_NEAR(lit[c], want, 2) << "light " << level << ", channel " << c;
	}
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
	EXPECT_EQ(Middle(eye, 180.0f), (std::vector<int>{0, 0, 0})) << "switched off, and no other light";
	EXPECT_EQ(Middle(eye, 0.0f), wall) << "the fullbright wall stays as it was";
}

}  // namespace
