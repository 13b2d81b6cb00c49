// The player's movement in a room of box brushes: flat floor, a climbable
// and a too-high step, a corner of two walls, a slope too steep to stand on,
// a pool with a ledge, a ladder; a 32 x 32 x 74 player box moved by 16 ms tics.
#include "PhysicsFixture.h"

#include <cmath>

#include "kalib/BitMsg.h"
#include "renderer/material/Material.h"
#include "vesk/physics/Physics_Monster.h"
#include "vesk/physics/Physics_Player.h"

namespace {

// Drives one kaPhysics_Player through a small brush world and checks its position, speed, step
// reports and movement flags. SetUp loads the room and configures the player, the tests place it
// with StandAt or SetOrigin, and Move feeds it input and evaluates it one tic at a time. Move also
// advances the clock, which carries on through a whole test, so held keys and running timers pass
// from one call to the next. The expected numbers follow from the room's brush bounds, the
// player's box and the speeds and heights set in SetUp.
const int TIC = 16;
// Enters only the expected values: one tic of it takes 1066 x 0.016, about 17.06, off an upward
// speed.
const float GRAVITY = 1066.0f;
// The origin is at the middle of the feet, so a standing player's z is the floor's height, and a
// wall stops its x or y 16 units short of the wall's face.
const kaBounds kPlayerBox(kaVec3(-16, -16, 0), kaVec3(16, 16, 74));

class PlayerTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		cm_test::MaterialWith("textures/water", CONTENTS_WATER);
		cm_test::MaterialWith("textures/ladder", CONTENTS_SOLID);
		// The ladder is solid like a wall and differs from one by its surface flag alone.
		cm_test::NamedMaterial("textures/ladder")->surfaceFlags = SURF_LADDER;
		// The two corner walls have their inner faces at x = 512 and y = -532. The pool is a block
		// of water 50 high standing on the floor, enough to cover a box of 74 to the waist but not
		// to the top.
		LoadWorld({
			cm_test::BoxBrush(Bounds(-1024, -1024, -16, 1024, 1024, 0)),  // floor
			cm_test::BoxBrush(Bounds(128, -64, 0, 256, 64, 16)),          // a step of 16
			cm_test::BoxBrush(Bounds(128, 192, 0, 256, 320, 24)),         // a step of 24
			cm_test::BoxBrush(Bounds(512, -800, 0, 544, -500, 256)),      // the corner's walls
			cm_test::BoxBrush(Bounds(300, -532, 0, 544, -500, 256)),
			cm_test::BoxBrush(Bounds(-300, 300, 0, -100, 500, 50), "textures/water"),  // pool
			cm_test::BoxBrush(Bounds(-100, 300, 0, -60, 500, 10)),                     // its ledge
			cm_test::BoxBrush(Bounds(-300, -300, 0, -290, -200, 300), "textures/ladder"),
			SteepWedge(-800, -600, 500, 700),
		});

		player = std::make_unique<kaPhysics_Player>();
		owner = Spawn(1, "player");
		owner->physics = player.get();
		player->SetSelf(Ent(owner));
		player->SetClipModel(new kaClipModel(BoxTrm(kPlayerBox)), 1.0f);
		player->SetMass(100.0f);
		player->SetClipMask(CONTENTS_SOLID);
		player->SetSpeed(140.0f, 80.0f);
		// Exactly the height of the low step, so the test of the limit covers the equal case; the
		// other step is 8 higher.
		player->SetMaxStepHeight(16.0f);
		player->SetMaxJumpHeight(48.0f);
		player->SetMovementType(PMT_NORMAL);
	}
	void TearDown() override {
		// The entity holds a plain pointer to the player, so it is cleared before the player is
		// destroyed, and both are done before the base fixture goes.
		owner->physics = nullptr;
		player.reset();
		PhysicsTest::TearDown();
	}

	// Drops the player from a unit above the point and lets it settle on
	// the floor: it rests a trace's contact distance above it.
	void StandAt(const kaVec3 &origin, float yaw = 0) {
		// Starting a unit up keeps the box out of the floor. That fall takes about 43 ms, so the
		// ten tics (160 ms) leave time to settle, and their zero up input also releases a held
		// jump.
		player->SetOrigin(origin + kaVec3(0, 0, 1));
		player->SetLinearVelocity(vec3_origin);
		Move(0, 0, 0, yaw, 10);
	}
	// Tics of the input; yaw in degrees.
	void Move(int forward, int right, int up, float yaw, int tics = 1, float pitch = 0) {
		usercmd_t cmd = usercmd_t();
		cmd.forwardmove = int8_t(forward);
		cmd.rightmove = int8_t(right);
		cmd.upmove = int8_t(up);
		// The same command is repeated on every tic, so a call with several tics is a key held
		// down, not pressed again.
		for (int i = 0; i < tics; i++) {
			player->SetPlayerInput(cmd, kaAngles(pitch, yaw, 0));
			// Evaluate takes the time at the end of the tic, so the clock moves first.
			time += TIC;
			player->Evaluate(TIC, time);
		}
	}
	float FlatSpeed() const {
		const kaVec3 &v = player->GetLinearVelocity();
		return sqrtf(v.x * v.x + v.y * v.y);
	}

	PhysEntity *owner = nullptr;
	std::unique_ptr<kaPhysics_Player> player;  // made once the math library is up
	int time = 0;
};

TEST_F(PlayerTest, FullInputReachesTheWalkSpeedStraightOrDiagonal) {
	// If the two inputs of the diagonal simply added up, it would reach 140 x 1.414, about 198.
	struct Case {
		int forward, right;
	} cases[] = {{127, 0}, {127, 127}, {0, -127}};
	for (const Case &c : cases) {
		StandAt(kaVec3(-600, -600, 0));
		float top = 0.0f;
		for (int i = 0; i < 60; i++) {
			Move(c.forward, c.right, 0, 45.0f);
			// The peak is kept as well as the final speed, so an overshoot on the way up to 140 is
			// caught.
			top = std::max(top, FlatSpeed());
		}
		EXPECT_NEAR(FlatSpeed(), 140.0f, 0.5f) << c.forward << " " << c.right;
		EXPECT_LE(top, 140.01f);
		EXPECT_NEAR(player->PlayerGetOrigin().z, 0.0f, 0.3f);
	}
}

TEST_F(PlayerTest, BelowOneUnitASecondFrictionStopsTheWalkerDead) {
	StandAt(kaVec3(-600, -600, 0));
	// This is a speed of about 0.58. One tic must leave an exact zero, not a smaller remainder.
	player->SetLinearVelocity(kaVec3(0.5f, 0.3f, 0));
	Move(0, 0, 0, 0);
	EXPECT_EQ(player->GetLinearVelocity(), vec3_origin);
}

TEST_F(PlayerTest, AJumpStartsOncePerPressAtTheSpeedOfTheJumpHeight) {
	StandAt(kaVec3(-600, -600, 0));
	Move(0, 0, 127, 0);
	// A jump of 48 needs sqrt(2 x 48 x 1066), about 319.9; after the same tic's gravity about
	// 302.8 is left.
	ASSERT_TRUE(player->HasJumped());
	// the jump speed less one tic of gravity
	EXPECT_NEAR(player->GetLinearVelocity().z, sqrtf(2.0f * 48.0f * GRAVITY) - GRAVITY * 0.016f, 0.01f);
	float top = 0.0f;
	int jumps = 0;
	// The flight lasts about 0.6 s and the loop 1.92 s, so the key stays down for more than a
	// second after the landing.
	for (int i = 0; i < 120; i++) {  // held up through the jump, the landing and beyond
		Move(0, 0, 127, 0);
		// The flag is true only for the tic in which a jump starts. The first jump came before the
		// loop, so the count has to stay at zero.
		jumps += player->HasJumped();
		top = std::max(top, player->PlayerGetOrigin().z);
	}
	EXPECT_EQ(jumps, 0);
	EXPECT_NEAR(top, 48.0f, 2.0f);
	EXPECT_NEAR(player->PlayerGetOrigin().z, 0.0f, 0.3f);
	Move(0, 0, 9, 0);  // below the threshold: released
	EXPECT_FALSE(player->HasJumped());
	// 10 is the smallest up input that counts as a press, and it works here only because the 9
	// before it counted as a release.
	Move(0, 0, 10, 0);
	EXPECT_TRUE(player->HasJumped());
}

TEST_F(PlayerTest, ACrouchLowersTheBoxAndTheSpeedAndStandsUpWhenReleased) {
	StandAt(kaVec3(-600, -600, 0));
	Move(127, 0, -127, 0, 60);
	EXPECT_TRUE(player->IsCrouching());
	EXPECT_EQ(player->GetBounds()[1].z, 38.0f);
	EXPECT_NEAR(FlatSpeed(), 80.0f, 0.5f);
	// One tic without the down input is enough, as nothing is overhead to keep the player low.
	Move(0, 0, 0, 0);
	EXPECT_FALSE(player->IsCrouching());
	EXPECT_EQ(player->GetBounds()[1].z, 74.0f);
}

TEST_F(PlayerTest, AStepOfTheStepHeightIsClimbedAndAHigherOneBlocks) {
	StandAt(kaVec3(60, 0, 0));
	float stepped = 0.0f;
	for (int i = 0; i < 60; i++) {
		Move(127, 0, 0, 0);
		if (player->HasSteppedUp()) {
			// Summed over the tics, so the total is right whether the climb is reported in one
			// piece or several.
			stepped += player->GetStepUp();
		}
	}
	EXPECT_NEAR(player->PlayerGetOrigin().z, 16.0f, 0.3f);
	EXPECT_GT(player->PlayerGetOrigin().x, 150.0f);
	EXPECT_NEAR(stepped, 16.0f, 0.5f);

	StandAt(kaVec3(60, 256, 0));
	Move(127, 0, 0, 0, 60);
	EXPECT_NEAR(player->PlayerGetOrigin().z, 0.0f, 0.3f);
	// The box's front face rests against the step's side at x = 128.
	EXPECT_NEAR(player->PlayerGetOrigin().x, 128.0f - 16.0f, 0.5f);
}

TEST_F(PlayerTest, WalkingOffALedgeSnapsDownToTheFloor) {
	StandAt(kaVec3(200, 0, 16));
	ASSERT_NEAR(player->PlayerGetOrigin().z, 16.0f, 0.5f);
	bool steppedDown = false;
	for (int i = 0; i < 60 && player->PlayerGetOrigin().z > 1.0f; i++) {
		Move(127, 0, 0, 0);
		// Steps up and down share one flag, and the sign tells them apart. A negative step shows
		// that the player was set down on the floor and did not simply fall the 16 units.
		steppedDown |= player->HasSteppedUp() && player->GetStepUp() < 0.0f;
	}
	EXPECT_TRUE(steppedDown);
	EXPECT_NEAR(player->PlayerGetOrigin().z, 0.0f, 0.3f);
}

TEST_F(PlayerTest, WalkingIntoACornerOfTwoWallsStopsThePlayer) {
	StandAt(kaVec3(470, -560, 0));
	// At 45 degrees the player meets the y wall first, 12 units away, and slides along it to the x
	// wall, 26 away.
	Move(127, 0, 0, 45.0f, 40);
	// what the overclip leaves: it pushes off the walls
	EXPECT_LT(player->GetLinearVelocity().Length(), 0.05f);
	EXPECT_NEAR(player->PlayerGetOrigin().x, 512.0f - 16.0f, 0.5f);
	EXPECT_NEAR(player->PlayerGetOrigin().y, -532.0f - 16.0f, 0.5f);
}

TEST_F(PlayerTest, OnASteepSlopeThePlayerSlidesAndNeverFallsFasterThan150) {
	player->SetOrigin(kaVec3(-700, 600, 200));
	float fastestOnSlope = 0.0f;
	for (int i = 0; i < 100; i++) {
		Move(0, 0, 0, 0);
		// Only tics in contact with the slope count; the drop from 200 comes first and is not held
		// to the limit here.
		if (player->HasGroundContacts()) {
			fastestOnSlope = std::max(fastestOnSlope, -player->GetLinearVelocity().z);
		}
	}
	EXPECT_GT(fastestOnSlope, 100.0f);
	EXPECT_LE(fastestOnSlope, 150.0f + 0.01f);
	EXPECT_GT(player->PlayerGetOrigin().x, -600.0f);  // slid off onto the floor
}

TEST_F(PlayerTest, AHardLandingStartsTheLandingTimerThatRefusesKnockBack) {
	// falling at 300 with the floor in reach and no ground touched before
	player->SetOrigin(kaVec3(-600, -600, 0.3f));
	player->SetLinearVelocity(kaVec3(0, 0, -300));
	Move(0, 0, 0, 0);
	ASSERT_TRUE(player->GetMovementFlags() & MOVEFLAG_TIME_LAND);
	const int left = player->GetMovementTime();
	// The timer starts at 250 and already loses the landing tic, which leaves 234.
	EXPECT_EQ(left, 250 - TIC);
	player->SetKnockBack(500);
	EXPECT_FALSE(player->GetMovementFlags() & MOVEFLAG_TIME_KNOCKBACK);
	// 16 tics are 256 ms, enough to run out the remaining 234.
	Move(0, 0, 0, 0, 250 / TIC + 1);
	EXPECT_EQ(player->GetMovementTime(), 0);
	EXPECT_EQ(player->GetMovementFlags() & MOVEFLAG_ALL_TIMES, 0);
	// The same call now succeeds, so it was the timer that refused it before.
	player->SetKnockBack(500);
	EXPECT_TRUE(player->GetMovementFlags() & MOVEFLAG_TIME_KNOCKBACK);
}

TEST_F(PlayerTest, AtTheWaistInThePoolFacingALowLedgeThePlayerJumpsOut) {
	StandAt(kaVec3(-200, 400, 0));
	EXPECT_EQ(player->GetWaterLevel(), WATER_WAIST);
	EXPECT_EQ(player->GetWaterType() & CONTENTS_WATER, CONTENTS_WATER);

	// The player settles with its back to the ledge, 9 units from it, and the next Move turns it
	// to yaw 0, towards the ledge. The jump thus starts in the single tic that is checked.
	StandAt(kaVec3(-125, 400, 0), 180.0f);
	Move(127, 0, 0, 0);
	EXPECT_TRUE(player->GetMovementFlags() & MOVEFLAG_TIME_WATERJUMP);
	// Unlike the landing timer, this one still reads its full value after the tic that started it.
	EXPECT_EQ(player->GetMovementTime(), 2000);
	EXPECT_NEAR(player->GetLinearVelocity().z, 350.0f - GRAVITY * 0.016f, 0.1f);
	// the jump lasts until the player falls again
	int i = 0;
	// The loop covers at most 1600 ms, so the 2000 ms timer cannot be what ends the jump.
	while ((player->GetMovementFlags() & MOVEFLAG_TIME_WATERJUMP) && i++ < 100) {
		Move(127, 0, 0, 0);
	}
	EXPECT_LE(player->GetLinearVelocity().z, 0.0f);
	EXPECT_GT(player->PlayerGetOrigin().z, 10.0f);
}

TEST_F(PlayerTest, FacingALadderWithForwardInputThePlayerClimbsAtTheLadderSpeed) {
	// Half the box's width plus a gap of 0.5 from the ladder's face at x = -290.
	StandAt(kaVec3(-290 + 16.5f, -250, 0));
	Move(127, 0, 0, 180.0f, 30);
	EXPECT_TRUE(player->OnLadder());
	EXPECT_GT(player->PlayerGetOrigin().z, 30.0f);
	EXPECT_LE(player->GetLinearVelocity().z, 100.0f + 0.01f);
}

TEST_F(PlayerTest, NoclipFliesAtTheScaledWishSpeedThroughWalls) {
	StandAt(kaVec3(400, 0, 0));
	// Switched after StandAt, which needs normal movement to drop the player to the floor.
	player->SetMovementType(PMT_NOCLIP);
	player->SetSpeed(200.0f, 80.0f);
	// the wish carries the command's scale twice: 200 x 200 / 127, about 315
	const float wish = 200.0f * 200.0f / 127.0f;
	Move(127, 0, 0, 0, 1);
	const float accel = 10.0f * wish * float(TIC) / 1000.0f;
	EXPECT_NEAR(player->GetLinearVelocity().Length(), accel, 0.01f) << "one tic's acceleration";
	// below the stop speed (0.3 x 200) the speed loses the stop speed's share,
	// 12 a second, before the next tic's acceleration
	Move(127, 0, 0, 0, 1);
	// The first tic gives about 50.4; the second keeps 0.808 of that and adds 50.4 again, about
	// 91.1.
	EXPECT_NEAR(player->GetLinearVelocity().Length(), accel * (1.0f - 12.0f * float(TIC) / 1000.0f) + accel, 0.01f);
	Move(127, 0, 0, 0, 118);
	// friction (12) and acceleration (10) balance at the wish over 1.2
	EXPECT_NEAR(player->GetLinearVelocity().Length(), wish / 1.2f, 1.0f);
	EXPECT_GT(player->PlayerGetOrigin().x, 600.0f);  // through the wall at 512
	// On a mass of 100 this would add 100 units per second upwards if it were taken.
	player->ApplyImpulse(0, vec3_origin, kaVec3(0, 0, 10000));
	EXPECT_EQ(player->GetLinearVelocity().z, 0.0f);
}

TEST_F(PlayerTest, FrozenNothingMovesButTheMoveFlagsStillReset) {
	StandAt(kaVec3(-600, -600, 0));
	// The jump leaves an upward speed and a set flag, so the freeze has something to hold and
	// something to reset.
	Move(0, 0, 127, 0);
	ASSERT_TRUE(player->HasJumped());
	player->SetMovementType(PMT_FREEZE);
	const kaVec3 origin = player->PlayerGetOrigin();
	const kaVec3 velocity = player->GetLinearVelocity();
	Move(127, 0, 0, 0, 10);
	EXPECT_EQ(player->PlayerGetOrigin(), origin);
	EXPECT_EQ(player->GetLinearVelocity(), velocity);
	EXPECT_FALSE(player->HasJumped());
}

TEST_F(PlayerTest, PushedMassSlowsTheWalkerWithoutEverTurningItBack) {
	// The scale falls in a straight line from 1 at 20 to 0 at 970: a mass of 495 gives (970 - 495)
	// / 950 = 0.5. Without the lower limit 1020 would give about -0.05, which would reverse the
	// walker.
	const struct {
		float mass, scale;
	} cases[] = {{0, 1}, {20, 1}, {495, 0.5f}, {970, 0}, {1020, 0}, {1e9f, 0}};
	for (const auto &c : cases) {
		EXPECT_FLOAT_EQ(kaPhysics_Player::PushedMassScale(c.mass), c.scale) << c.mass;
	}
}

TEST_F(PlayerTest, WalkingIntoALooseHeavyCrateMovesItAndNeverTurnsThePlayerBack) {
	const struct {
		float mass;
		bool stops;
	} cases[] = {{10, false}, {1020, true}, {5000, true}};
	for (const auto &c : cases) {
		PhysEntity *owner2 = Spawn(60, "crate");
		kaPhysics_Monster crate;
		owner2->physics = &crate;
		crate.SetSelf(Ent(owner2));
		crate.SetClipModel(new kaClipModel(BoxTrm(kPlayerBox)), 1.0f);
		crate.SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
		crate.SetMass(c.mass);
		crate.SetOrigin(kaVec3(-540, -600, 0.25f));
		game.moveables.assign(1, Ent(owner2));
		// SetUp's mask holds only solid, so bodies are added here for the player to be blocked by
		// the crate.
		player->SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);

		StandAt(kaVec3(-600, -600, 0));
		float slowest = 1e9f;
		for (int i = 0; i < 30; i++) {
			Move(127, 0, 0, 0);
			// A negative x speed in any tic would mean the player was thrown back.
			slowest = std::min(slowest, player->GetLinearVelocity().x);
		}
		EXPECT_GT(crate.GetOrigin().x, -539.0f) << c.mass;  // pushed
		EXPECT_GE(slowest, 0.0f) << c.mass;
		// Compared exactly: the heavy crates must bring the speed to a true zero in some tic, the
		// light one never.
		EXPECT_EQ(slowest == 0.0f, c.stops) << c.mass;
		// The crate lives on the stack of this pass, so its entity lets go of it and is vacated
		// before the next one.
		owner2->physics = nullptr;
		game.Vacate(60);
	}
}

TEST_F(PlayerTest, ZeroGravityAndNoInputLeaveEveryValueFinite) {
	// With no gravity there is no down direction to normalize, and StandAt leaves the player
	// hanging above the floor.
	game.gravity.Zero();
	player->SetGravity(vec3_origin);
	StandAt(kaVec3(-600, -600, 40));
	Move(0, 0, 127, 0, 5);
	// A pitch of 90 degrees points the view along the vertical, so its forward direction has no
	// flat part left.
	Move(127, 127, -127, 0, 5, 90.0f);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(player->GetLinearVelocity()[i]));
		EXPECT_TRUE(std::isfinite(player->PlayerGetOrigin()[i]));
	}
}

TEST_F(PlayerTest, ASnapshotReadsBackTheMovementState) {
	StandAt(kaVec3(-600, -600, 0));
	// Forward at 30 degrees with a jump gives a speed on all three axes.
	Move(127, 0, 127, 30.0f, 3);
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, &msg);
	player->WriteToSnapshot(delta);

	kaPhysics_Player copy;
	kaBitMsgDelta reader;
	// The const pointer selects the reading overload of Init; a plain one would select the writing
	// overload used above.
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	copy.ReadFromSnapshot(reader);
	EXPECT_EQ(copy.PlayerGetOrigin(), player->PlayerGetOrigin());
	// Velocity is allowed a small error, while the origin must come back exactly.
	EXPECT_TRUE(copy.GetLinearVelocity().Compare(player->GetLinearVelocity(), 0.5f));
	EXPECT_EQ(copy.GetMovementFlags(), player->GetMovementFlags());
	EXPECT_EQ(copy.GetMovementTime(), player->GetMovementTime());
	EXPECT_EQ(copy.GetStepUp(), player->GetStepUp());
}

}  // namespace
