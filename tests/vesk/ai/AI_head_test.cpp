// A monster's head and eyes in the box room: what it looks at, how far its
// eyes and head turn toward it and how fast, re-aiming at once when the
// focus is straight ahead, turning through the back the short way only with
// full-circle limits, and a dead monster left alone.
#include <cmath>

#include "CombatFixture.h"
#include "support/DebugDrawWorld.h"
#include "kalib/Color.h"
#include "vesk/ai/AICVars.h"

namespace {

class Heads : public MonstersFight {
protected:
	// A monster at the origin facing +x, looking at the given angles, with
	// the limits given.
	kaMonsterProbe *Looking(const kaAngles &look, const kaAngles &min = kaAngles(-80, -75, 0),
		const kaAngles &max = kaAngles(80, 75, 0)) {
		kaMonsterProbe *monster = Fighter();
		monster->lookAngles = look;
		monster->destLookAngles = look;
		monster->lookMin = min;
		monster->lookMax = max;
		return monster;
	}
	// Focus on an actor standing at the point until a second from now.
	void FocusOn(kaMonsterProbe *monster, const char *where) {
		monster->focusEntity = Actor({}, where);
		monster->focusTime = gameLocal.time + 1000;
	}
};

TEST_F(Heads, WithoutAFocusTheHeadTurnsBackToLookStraightAhead) {
	kaMonsterProbe *monster = Looking(kaAngles(10, 20, 0));
	monster->focusTime = 0;
	EXPECT_TRUE(monster->UpdateAnimationControllers());
	// the focus 512 ahead: straight ahead, so the head re-aims at once
	EXPECT_EQ(monster->destLookAngles, kaAngles(0, 0, 0));
	EXPECT_TRUE(monster->lookAngles.Compare(kaAngles(9, 18, 0), 0.001f)) << monster->lookAngles.ToString();
	EXPECT_EQ(monster->alignHeadTime - gameLocal.time >= 500, true);
	const kaVec3 ahead = monster->GetEyePosition() + kaVec3(512, 0, 0);
	EXPECT_TRUE(monster->currentFocusPos.Compare(ahead * 0.5f, 0.01f)) << monster->currentFocusPos.ToString();
	// every frame
	EXPECT_TRUE(monster->UpdateAnimationControllers());
	EXPECT_TRUE(monster->lookAngles.Compare(kaAngles(8.1f, 16.2f, 0), 0.001f)) << monster->lookAngles.ToString();
}

TEST_F(Heads, EyesTurnWithinTheirLimitsAndTheHeadWithinItsOwn) {
	kaMonsterProbe *monster = Looking(kaAngles(0, 0, 0));
	FocusOn(monster, "0 200 0");  // 90 degrees to the left
	monster->UpdateAnimationControllers();
	EXPECT_NEAR(monster->eyeAngles.yaw, 30.0f, 0.001f);
	EXPECT_NEAR(monster->destLookAngles.yaw, 75.0f, 0.001f);
	EXPECT_NEAR(monster->lookAngles.yaw, 7.5f, 0.001f);
	EXPECT_EQ(monster->alignHeadTime - gameLocal.time >= 500, true);
}

// Facing +x with the head at 170 degrees, the focus at -170 behind.
TEST_F(Heads, OnlyFullCircleLimitsTurnTheHeadThroughTheBack) {
	const struct {
		float min, max;
		float yaw;  // after one frame
	} cases[] = {
		{ -180, 180, 172 },
		{ -179, 179, 170 - 0.1f * (170 + 170) },
	};
	for (const auto &c : cases) {
		kaMonsterProbe *monster = Looking(kaAngles(0, 170, 0), kaAngles(-80, c.min, 0), kaAngles(80, c.max, 0));
		FocusOn(monster, "-196.96 -34.73 0");
		monster->UpdateAnimationControllers();
		EXPECT_NEAR(monster->destLookAngles.yaw, -170.0f, 0.05f) << c.min;
		EXPECT_NEAR(monster->lookAngles.yaw, c.yaw, 0.05f) << c.min;
	}
}

// Full-circle pitch limits turn the head the short way too, never by more
// than a tenth of a half turn in a frame.
TEST_F(Heads, FullCirclePitchLimitsTurnTheShortWay) {
	for (const char *where : { "60 0 -300", "60 0 400" }) {
		kaMonsterProbe *monster = Looking(kaAngles(170, 0, 0), kaAngles(-180, -75, 0), kaAngles(180, 75, 0));
		FocusOn(monster, where);
		monster->UpdateAnimationControllers();
		EXPECT_GT(std::fabs(monster->destLookAngles.pitch), 30.0f) << where;
		EXPECT_LE(std::fabs(kaMath::AngleNormalize180(monster->lookAngles.pitch - 170.0f)), 18.001f) << where;
	}
}

// With the move debugging on, a monster with a focus joint draws the line
// its eyes look along, seen through walls.
TEST_F(Heads, MoveDebuggingDrawsTheEyeLineThroughWalls) {
	tr.FreeRenderWorld(world);
	DebugDrawWorld *drawn = new DebugDrawWorld;
	world = drawn;
	tr.renderWorlds.Append(world);
	kaMonsterProbe *monster = Fighter({{"bone_focus", "head"}});
	ASSERT_NE(monster->FocusJoint(), kaAI::NO_JOINT);
	ai_debugMove.SetBool(true);
	drawn->Clear();
	monster->UpdateAnimationControllers();
	ai_debugMove.SetBool(false);
	int eyeLines = 0;
	for (const DebugDrawWorld::line_t &line : drawn->lines) {
		if (line.color == colorRed && std::fabs((line.end - line.start).Length() - 32.0f) < 0.01f) {
			eyeLines++;
			EXPECT_FALSE(line.depthTest);
		}
	}
	EXPECT_EQ(eyeLines, 1);
}

TEST_F(Heads, ADeadMonsterKeepsItsLook) {
	kaMonsterProbe *monster = Looking(kaAngles(5, 25, 0));
	FocusOn(monster, "0 200 0");
	monster->AI_DEAD = true;
	monster->UpdateAnimationControllers();
	EXPECT_EQ(monster->lookAngles, kaAngles(5, 25, 0));
	EXPECT_EQ(monster->eyeAngles, kaAngles(0, 0, 0));
}

}  // namespace
