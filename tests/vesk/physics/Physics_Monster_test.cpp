// A monster of a 32 x 32 x 64 box walking by its move delta over a floor with
// a step, a low and a high ledge, a wall and a steep slope; 16 ms tics.
#include "PhysicsFixture.h"

#include <cmath>

#include "kalib/BitMsg.h"
#include "vesk/physics/Physics_Monster.h"

namespace {

const int TIC = 16;
const kaBounds kMonsterBox(kaVec3(-16, -16, 0), kaVec3(16, 16, 64));

class MonsterTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		LoadWorld({
			cm_test::BoxBrush(Bounds(-1024, -1024, -16, 1024, 1024, 0)),  // floor
			cm_test::BoxBrush(Bounds(128, -64, 0, 256, 64, 16)),          // a step of 16
			cm_test::BoxBrush(Bounds(-400, -64, 0, -200, 64, 10)),        // a ledge 10 high
			cm_test::BoxBrush(Bounds(-400, 200, 0, -200, 328, 40)),       // one 40 high
			cm_test::BoxBrush(Bounds(400, -1024, 0, 432, -200, 256)),     // a wall
			SteepWedge(-800, -600, 500, 700),
		});
		monster = New(1, "monster", kaVec3(0, 0, 0.25f));
	}
	void TearDown() override {
		for (auto &m : monsters) {
			Phys(m->GetClipModel()->GetEntity())->physics = nullptr;
		}
		monsters.clear();
		PhysicsTest::TearDown();
	}

	kaPhysics_Monster *New(int num, const char *name, const kaVec3 &origin) {
		monsters.push_back(std::make_unique<kaPhysics_Monster>());
		kaPhysics_Monster *m = monsters.back().get();
		PhysEntity *owner = Spawn(num, name);
		owner->physics = m;
		m->SetSelf(Ent(owner));
		m->SetClipModel(new kaClipModel(BoxTrm(kMonsterBox)), 1.0f);
		m->SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
		m->SetOrigin(origin);
		return m;
	}
	// One tic walking by the delta.
	moveResult_t Walk(const kaVec3 &d, kaPhysics_Monster *m = nullptr) {
		m = m ? m : monster;
		m->SetDelta(d);
		time += TIC;
		m->Evaluate(TIC, time);
		return m->GetMoveResult();
	}

	std::vector<std::unique_ptr<kaPhysics_Monster>> monsters;
	kaPhysics_Monster *monster = nullptr;
	int time = 0;
};

TEST_F(MonsterTest, AZeroDeltaRestsTheMonsterUntilANonZeroOneWakesIt) {
	monster->SetLinearVelocity(kaVec3(50, 0, 0));
	Walk(vec3_origin);
	EXPECT_TRUE(monster->IsAtRest());
	EXPECT_EQ(monster->GetRestStartTime(), 0);  // the game's time
	EXPECT_EQ(monster->GetLinearVelocity(), vec3_origin);
	monster->SetDelta(vec3_origin);
	EXPECT_TRUE(monster->IsAtRest());
	EXPECT_FALSE(monster->Evaluate(TIC, time + TIC));
	monster->SetDelta(kaVec3(2, 0, 0));
	EXPECT_FALSE(monster->IsAtRest());
}

TEST_F(MonsterTest, WalkingSetsTheMonsterDownOnFloorsWithinTheStepHeight) {
	// level floor: set down at once
	EXPECT_EQ(Walk(kaVec3(4, 0, 0)), MOVE_STEPPED);
	EXPECT_TRUE(monster->OnGround());
	EXPECT_NEAR(monster->GetOrigin().z, 0.25f, 0.01f);

	// up a step of 16
	monster->SetOrigin(kaVec3(100, 0, 0.25f));
	moveResult_t result = MOVE_OK;
	for (int i = 0; i < 10 && monster->GetOrigin().z < 10.0f; i++) {
		result = Walk(kaVec3(4, 0, 0));
	}
	EXPECT_EQ(result, MOVE_STEPPED);
	EXPECT_NEAR(monster->GetOrigin().z, 16.25f, 0.01f);

	// off the ledge of 10: down at once; off the one of 40: it stays up and falls next
	monster->SetOrigin(kaVec3(-206, 0, 10.25f));
	EXPECT_EQ(Walk(kaVec3(-12, 0, 0)), MOVE_STEPPED);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(Walk(kaVec3(12, 0, 0)), MOVE_STEPPED);
	}
	EXPECT_NEAR(monster->GetOrigin().z, 0.25f, 0.01f);
	monster->SetOrigin(kaVec3(-206, 264, 40.25f));
	EXPECT_EQ(Walk(kaVec3(36, 0, 0)), MOVE_OK);
	EXPECT_NEAR(monster->GetOrigin().z, 40.25f, 0.01f);
	// off the floor it moves on by its velocity, and falls once gravity took hold
	EXPECT_EQ(Walk(vec3_origin), MOVE_OK);
	EXPECT_FALSE(monster->OnGround());
	EXPECT_EQ(Walk(vec3_origin), MOVE_FALLING);
	EXPECT_LT(monster->GetOrigin().z, 40.25f);
}

TEST_F(MonsterTest, AWallSlidesOrBlocksTheMonster) {
	monster->SetOrigin(kaVec3(380, -300, 0.25f));
	EXPECT_EQ(Walk(kaVec3(10, 10, 0)), MOVE_SLIDING);
	EXPECT_NEAR(monster->GetOrigin().x, 400.0f - 16.0f - 0.25f, 0.05f);
	EXPECT_GT(monster->GetOrigin().y, -300.0f);
	EXPECT_EQ(Walk(kaVec3(10, 0, 0)), MOVE_SLIDING);  // no step up a wall
	EXPECT_NEAR(monster->GetOrigin().x, 400.0f - 16.0f - 0.25f, 0.05f);
}

TEST_F(MonsterTest, RunningIntoAnActorGivesNoStepAndBlocks) {
	kaPhysics_Monster *other = New(2, "other", kaVec3(40, 0, 0.25f));
	game.actors.push_back(Ent(game.slots[2]));
	monster->SetOrigin(kaVec3(0, 0, 0.4f));
	EXPECT_EQ(Walk(kaVec3(20, 0, 0)), MOVE_BLOCKED);
	EXPECT_EQ(monster->GetSlideMoveEntity(), Ent(game.slots[2]));
	EXPECT_NEAR(monster->GetOrigin().z, 0.25f, 0.01f);  // set down where it stopped
	EXPECT_NEAR(monster->GetOrigin().x, 40.0f - 32.0f - 0.25f, 0.05f);
	(void)other;
}

TEST_F(MonsterTest, UpwardSpeedAboveOneMakesTheMonsterAirborne) {
	const struct {
		float up;
		bool walks;
	} cases[] = {{1.0f, true}, {1.5f, false}, {200.0f, false}};
	for (const auto &c : cases) {
		monster->SetOrigin(kaVec3(0, 0, 0.25f));
		monster->SetLinearVelocity(kaVec3(0, 0, c.up));
		monster->UseVelocityMove(true);
		const moveResult_t result = Walk(vec3_origin);
		// walking the velocity flattens it; airborne it moves up and gravity pulls
		EXPECT_EQ(monster->GetOrigin().z > 0.26f, !c.walks) << c.up;
		EXPECT_EQ(result == MOVE_OK && !monster->OnGround(), !c.walks) << c.up;
		if (!c.walks) {
			EXPECT_NEAR(monster->GetLinearVelocity().z, c.up - 1066.0f * 0.016f, 0.01f);
		}
	}
}

TEST_F(MonsterTest, FlyingAndForcedDeltaMovesIgnoreTheFloor) {
	monster->SetOrigin(kaVec3(0, 0, 100));
	monster->UseFlyMove(true);
	monster->SetLinearVelocity(kaVec3(100, 0, 0));
	Walk(vec3_origin);
	EXPECT_FLOAT_EQ(monster->GetOrigin().z, 100.0f);
	EXPECT_EQ(monster->GetLinearVelocity(), kaVec3(100, 0, 0));  // no gravity
	monster->UseFlyMove(false);
	monster->ForceDeltaMove(true);
	EXPECT_EQ(Walk(kaVec3(0, 8, 0)), MOVE_OK);  // no floor within 18
	EXPECT_FLOAT_EQ(monster->GetOrigin().y, 8.0f);
	EXPECT_FLOAT_EQ(monster->GetOrigin().z, 100.0f);
}

TEST_F(MonsterTest, ASteepSlopeIsNoGroundButNamesWhatWasHit) {
	// the slope is z = -(x + 600) * 0.8 / 0.6; the box's low back edge meets it first
	const float height = (716.0f - 600.0f) * 0.8f / 0.6f;
	monster->SetOrigin(kaVec3(-700, 600, height + 0.1f));
	monster->SetLinearVelocity(kaVec3(0, 0, -10));
	Walk(vec3_origin);
	EXPECT_FALSE(monster->OnGround());
	EXPECT_EQ(monster->GetGroundEntity(), nullptr);  // the world has no entity here
	EXPECT_EQ(monster->GetMoveResult(), MOVE_SLIDING);  // down along the slope
}

TEST_F(MonsterTest, StandingOnAMovableEntityPushesItDownEveryEvaluation) {
	// a second monster as the thing stood on, unbound and movable
	kaPhysics_Monster *box = New(3, "crate", kaVec3(-600, -600, 0.25f));
	box->SetMass(50.0f);
	monster->SetOrigin(kaVec3(-600, -600, 64.5f));
	monster->SetLinearVelocity(kaVec3(0, 0, -1));
	monster->UseVelocityMove(true);
	const int before = game.impulses;
	Walk(vec3_origin);
	EXPECT_TRUE(monster->OnGround());
	EXPECT_EQ(monster->GetGroundEntity(), Ent(game.slots[3]));
	EXPECT_EQ(game.impulses, before + 1);
	// velocity / (inverse mass x 10) times the crate's inverse mass
	EXPECT_NEAR(box->GetLinearVelocity().z, -0.1f, 1e-4f);
}

TEST_F(MonsterTest, WithZeroGravityTheMonsterOnlyWalksWhenForced) {
	game.gravity.Zero();
	monster->SetGravity(vec3_origin);
	EXPECT_EQ(monster->GetGravityAxis(), mat3_identity);
	monster->SetLinearVelocity(kaVec3(0, 0, 20));
	Walk(vec3_origin);
	EXPECT_FALSE(monster->OnGround());
	EXPECT_NEAR(monster->GetOrigin().z, 0.25f + 20.0f * 0.016f, 1e-4f);
	monster->ForceDeltaMove(true);
	EXPECT_EQ(Walk(kaVec3(5, 0, 0)), MOVE_OK);  // never steps
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(std::isfinite(monster->GetLinearVelocity()[i]));
	}
}

TEST_F(MonsterTest, BoundTheMonsterFollowsItsMasterEveryEvaluation) {
	PhysEntity *owner = game.slots[1];
	owner->bound = true;
	owner->masterOrigin = kaVec3(100, 0, 0);
	monster->SetMaster(Ent(game.slots[1]));
	EXPECT_FALSE(monster->IsPushable());
	owner->masterOrigin = kaVec3(116, 0, 0);
	EXPECT_TRUE(monster->Evaluate(TIC, TIC));
	EXPECT_NEAR(monster->GetLinearVelocity().x, 1000.0f, 0.01f);
	EXPECT_TRUE(monster->Evaluate(TIC, 2 * TIC));  // also when the master stood still
	EXPECT_EQ(monster->GetLinearVelocity(), vec3_origin);
	monster->SetMaster(nullptr);
	EXPECT_TRUE(monster->IsPushable());
}

TEST_F(MonsterTest, APushKeepsTheDownwardPartAndASnapshotReadsBackEqual) {
	monster->SaveState();
	monster->Translate(kaVec3(8, 0, -4));
	monster->SetPushed(TIC);
	EXPECT_TRUE(monster->GetPushedLinearVelocity().Compare(kaVec3(500, 0, -250), 0.01f));

	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, &msg);
	monster->SetLinearVelocity(kaVec3(12.5f, -3, 0));
	monster->PutToRest();
	monster->WriteToSnapshot(delta);
	kaPhysics_Monster copy;
	kaBitMsgDelta reader;
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	copy.ReadFromSnapshot(reader);
	// the velocities to their 10 bits of mantissa
	EXPECT_TRUE(copy.GetPushedLinearVelocity().Compare(kaVec3(500, 0, -250), 0.5f));
	EXPECT_TRUE(copy.GetLinearVelocity().Compare(monster->GetLinearVelocity(), 0.01f));
	EXPECT_EQ(copy.GetRestStartTime(), monster->GetRestStartTime());
	EXPECT_EQ(copy.IsAtRest(), true);
}

TEST_F(MonsterTest, BadClipModelsAndMassesAreRefusedWithAWarning) {
	kaClipModel *old = monster->GetClipModel();
	kaClipModel notTrace;
	monster->SetClipModel(&notTrace, 1.0f, 0, false);
	kaClipModel box(BoxTrm(kMonsterBox));
	monster->SetClipModel(&box, 0.0f, 0, false);
	EXPECT_EQ(monster->GetClipModel(), old);
	monster->SetMass(-5.0f);
	EXPECT_EQ(monster->GetMass(), 100.0f);
	EXPECT_EQ(game.warnings.size(), 3u);
}

}  // namespace

namespace {

TEST_F(MonsterTest, ASaveReadsBackTheMonsterAndOneWithoutItsClipModelIsRefused) {
	monster->SetMaxStepHeight(24.0f);
	monster->UseFlyMove(true);
	Walk(kaVec3(4, 0, 0));
	const std::string bytes = Save({game.slots[1], monster}, [&](kaSaveGame &f) { f.WriteObject(monster); });
	kaClass *obj = nullptr;
	Restore(bytes, [&](kaRestoreGame &f) { f.ReadObject(obj); });
	kaPhysics_Monster *restored = Restored<kaPhysics_Monster>(obj);
	EXPECT_EQ(restored->GetOrigin(), monster->GetOrigin());
	EXPECT_EQ(restored->GetMaxStepHeight(), 24.0f);
	EXPECT_EQ(restored->GetMoveResult(), monster->GetMoveResult());
	Phys(restored->GetClipModel()->GetEntity())->physics = nullptr;

	kaPhysics_Monster bare;
	bare.SetSelf(Ent(game.slots[1]));
	// the physics first: a restore error deletes the objects in table order
	const std::string noModel = Save({&bare, game.slots[1]}, [&](kaSaveGame &f) { f.WriteObject(&bare); });
	EXPECT_EQ(GameFailure([&] { Restore(noModel, [](kaRestoreGame &f) {
		kaClass *o;
		f.ReadObject(o);
	}); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT));
}

}  // namespace
