// The navigation's route display over the lit room drawn on llvmpipe: from
// the player's eye, every point of the route to the side room that falls in
// the frame lies on the hall's lit floor the frame shows.
#include <cmath>

#include "BoxRoomFrame.h"
#include "kalib/Color.h"
#include "support/DebugDrawWorld.h"
#include "vesk/ai/AICVars.h"
#include "vesk/player/Player.h"

namespace {

class AASDebugFrame : public BoxRoomFrame {
protected:
	void SetUp() override {
		BoxRoomFrame::SetUp();
		if (skipped) {
			return;
		}
		tr.FreeRenderWorld(world);
		world = drawn = new DebugDrawWorld;
		tr.renderWorlds.Append(world);
	}
	void TearDown() override {
		aas_showPath.SetInteger(0);
		BoxRoomFrame::TearDown();
	}
	// The frame from the eye along the axis.
	std::vector<uint8_t> Frame(const kaVec3 &eye, const kaMat3 &axis) {
		return tavro_test::DrawFrame(world, tavro_test::ScreenView(eye, axis, gameLocal.time), *context, WIDTH, HEIGHT);
	}
	// The pixel (column, row from the bottom) the view shows the point at.
	static std::pair<int, int> PixelOf(const kaVec3 &eye, const kaMat3 &axis, const kaVec3 &point) {
		const kaVec3 d = point - eye;
		const float ahead = d * axis[0];
		const float x = -(d * axis[1]) / ahead / std::tan(45.0f * kaMath::M_DEG2RAD);
		const float y = (d * axis[2]) / ahead / std::tan(73.74f * 0.5f * kaMath::M_DEG2RAD);
		return {int((x + 1.0f) * 0.5f * WIDTH), int((y + 1.0f) * 0.5f * HEIGHT)};
	}

	DebugDrawWorld *drawn = nullptr;
};

TEST_F(AASDebugFrame, TheRouteToTheSideRoomStartsOnTheLitFloorInView) {
	ASSERT_TRUE(world->InitFromMap("maps/testroom"));
	game->InitFromNewMap("maps/testroom.map", world, nullptr, false, false, 0);
	while (game->InitFromNewMapPump()) {
	}
	game->SpawnPlayer(0);
	RunFrames(2);
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	const kaVec3 eye = player->GetEyePosition();
	const kaMat3 axis = kaAngles(20.0f, 0.0f, 0.0f).ToMat3();  // a little down, along the hall
	aas_showPath.SetInteger(1);
	drawn->Clear();
	RunFrames(1);
	ASSERT_GE(drawn->Arrows(colorGreen), 1);
	const std::vector<uint8_t> after = Frame(eye, axis);

	// every point of the route ahead lies on the lit floor the frame shows
	int seen = 0;
	for (const DebugDrawWorld::line_t &arrow : drawn->arrows) {
		if (arrow.color != colorGreen) {
			continue;
		}
		const auto [px, py] = PixelOf(eye, axis, arrow.end);
		if (px < 0 || px >= WIDTH || py < 0 || py >= HEIGHT) {
			continue;
		}
		seen++;
		const size_t at = (size_t(py) * WIDTH + size_t(px)) * 4;
		EXPECT_GT(int(after[at]) + after[at + 1] + after[at + 2], 30) << "lit at " << arrow.end.ToString();
		EXPECT_EQ(arrow.end.z, 0.0f);
	}
	EXPECT_GE(seen, 1) << "the route is in view";
}

}  // namespace
