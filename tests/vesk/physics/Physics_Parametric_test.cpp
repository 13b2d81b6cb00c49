// A mover of a 32-unit box on parametric paths in a room with a floor and a
// wall at x = 100, pushing a crate (a monster body) into it.
#include "PhysicsFixture.h"

#include <cmath>

#include "kalib/BitMsg.h"
#include "vesk/physics/Physics_Monster.h"
#include "vesk/physics/Physics_Parametric.h"

namespace {

// The fixture owns the mover and the crate, while their entities hold only raw pointers to them.
// The crate stays null unless a test calls Crate.
class ParametricTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		LoadWorld({
			cm_test::BoxBrush(Bounds(-1024, -1024, -16, 1024, 1024, 0)),
			cm_test::BoxBrush(Bounds(100, -64, 0, 132, 64, 128)),
		});
		owner = Spawn(40, "mover");
		mover = std::make_unique<kaPhysics_Parametric>();
		owner->physics = mover.get();
		mover->SetSelf(Ent(owner));
		mover->SetClipBox(Bounds(-16, -16, 0, 16, 16, 64), 1.0f);
		// The box bottom sits 1 above the floor's top at z = 0, so paths along x do not start out
		// touching it.
		mover->SetOrigin(kaVec3(0, 0, 1));
	}
	void TearDown() override {
		// Both entities must lose their raw pointer before the physics object behind it is
		// destroyed. The crate's entity is reached through the crate's own clip model, so that has
		// to happen before the reset.
		owner->physics = nullptr;
		mover.reset();
		if (crate) {
			Phys(crate->GetClipModel()->GetEntity())->physics = nullptr;
			crate.reset();
		}
		PhysicsTest::TearDown();
	}
	// Evaluates up to the time as the bind team's run does: a blocked move is
	// taken back and the time moves on without motion.
	bool Run(int t) {
		// The state is saved before the move so that a blocked one has a place to return to.
		mover->SaveState();
		// The step length comes from the mover's own time, which is why the blocked branch has to
		// advance that time too. Otherwise the next step would also span the blocked tics.
		const bool moved = mover->Evaluate(t - mover->GetTime(), t);
		if (mover->GetBlockingEntity()) {
			mover->RestoreState();
			mover->UpdateTime(t);
		}
		return moved;
	}
	// The caller gets a borrowed pointer. Tests find the crate's entity as slot 50.
	kaPhysics_Monster *Crate(const kaVec3 &origin) {
		crate = std::make_unique<kaPhysics_Monster>();
		PhysEntity *e = Spawn(50, "crate");
		e->physics = crate.get();
		crate->SetSelf(Ent(e));
		crate->SetClipModel(new kaClipModel(BoxTrm(Bounds(-16, -16, 0, 16, 16, 64))), 1.0f);
		crate->SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
		crate->SetOrigin(origin);
		return crate.get();
	}

	PhysEntity *owner = nullptr;
	std::unique_ptr<kaPhysics_Parametric> mover;
	std::unique_ptr<kaPhysics_Monster> crate;
};

TEST_F(ParametricTest, ALinearExtrapolationMovesForItsDurationThenRests) {
	mover->SetLinearExtrapolation(EXTRAPOLATION_LINEAR, 0, 1000, kaVec3(0, 0, 1), kaVec3(100, 0, 0), vec3_origin);
	EXPECT_EQ(mover->GetLinearEndTime(), 1000);
	EXPECT_TRUE(mover->Evaluate(500, 500));
	EXPECT_EQ(mover->GetOrigin(), kaVec3(50, 0, 1));
	EXPECT_FALSE(mover->IsAtRest());
	// The last step, which lands exactly on the end time, still reports a move although the mover
	// is at rest afterwards.
	EXPECT_TRUE(mover->Evaluate(500, 1000));
	EXPECT_EQ(mover->GetOrigin(), kaVec3(100, 0, 1));
	EXPECT_TRUE(mover->IsAtRest());
	EXPECT_TRUE(mover->GetClipModel()->GetOrigin() == kaVec3(100, 0, 1));

	// without end it never rests
	mover->SetLinearExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), 0, 1000,
		vec3_origin, kaVec3(100, 0, 0), vec3_origin);
	// The flag for no stop overrides the duration of 1000 passed in: end time 0 stands for no end.
	// At 5000 ms the mover is at 100 x 5 = 500.
	EXPECT_EQ(mover->GetLinearEndTime(), 0);
	mover->Evaluate(5000, 5000);
	EXPECT_FALSE(mover->IsAtRest());
	EXPECT_EQ(mover->GetOrigin(), kaVec3(500, 0, 0));
}

TEST_F(ParametricTest, ABlockedPusherKeepsItsPlaceNamesTheBlockerAndResumesWithoutSkipping) {
	Crate(kaVec3(60, 0, 1));  // against the wall at 100, give or take the contact distance
	mover->SetPusher(0);
	mover->SetLinearExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), 0, 0,
		kaVec3(0, 0, 1), kaVec3(100, 0, 0), vec3_origin);
	int t = 0;
	// The limit makes a mover that is never blocked fail the assertion below instead of looping
	// forever. At 100 units a second the 52 units to the stop take about 520 ms.
	while (t < 1000 && !mover->GetBlockingEntity()) {
		t += 16;
		Run(t);
	}
	// A fatal check, because the next line dereferences the blocking info.
	ASSERT_EQ(mover->GetBlockingEntity(), Ent(game.slots[50]));
	EXPECT_EQ(mover->GetBlockingInfo()->contact.entityNum, 50);
	const kaVec3 stopped = mover->GetOrigin();
	// the crate went first, up to the wall
	EXPECT_NEAR(stopped.x, 100.0f - 32.0f - 16.0f, 1.0f);
	// The crate's centre ends half its width from the wall, at 84, and the mover's another 32
	// behind it, at 52.
	EXPECT_NEAR(crate->GetOrigin().x, 100.0f - 16.0f, 0.6f);
	for (int i = 0; i < 10; i++) {
		t += 16;
		EXPECT_FALSE(Run(t));
		EXPECT_EQ(mover->GetOrigin(), stopped);
	}
	// With the crate out of the clip world nothing stands between the mover and its path.
	crate->UnlinkClip();
	// The loop's last tic and the ten after it were blocked. Had the path run on meanwhile, this
	// tic would jump 12 x 1.6 = 19.2 units instead of 1.6.
	t += 16;
	EXPECT_TRUE(Run(t));
	EXPECT_EQ(mover->GetBlockingEntity(), nullptr);
	// one tic's move from where it stopped, not the blocked time's
	EXPECT_NEAR(mover->GetOrigin().x, stopped.x + 1.6f, 1e-3f);
}

TEST_F(ParametricTest, BoundToAMasterThePathFollowsItsOriginAndWithOrientationItsAxis) {
	owner->bound = true;
	owner->masterOrigin = kaVec3(0, 0, 0);
	// The offset from the master is taken at binding, here (0, 0, 1), so moving the master to (10,
	// 20, 30) puts the mover at z = 31.
	mover->SetMaster(Ent(owner), false);
	owner->masterOrigin = kaVec3(10, 20, 30);
	mover->Evaluate(16, 16);
	EXPECT_EQ(mover->GetOrigin(), kaVec3(10, 20, 31));
	EXPECT_EQ(mover->GetAxis(), mat3_identity);
	mover->SetMaster(nullptr);

	kaPhysics_Parametric turned;
	turned.SetSelf(Ent(owner));
	turned.SetOrigin(kaVec3(8, 0, 0));
	owner->masterOrigin = vec3_origin;
	owner->masterAxis = mat3_identity;
	turned.SetMaster(Ent(owner), true);
	// A yaw of 90 degrees turns the offset (8, 0, 0) kept from binding into (0, 8, 0).
	owner->masterAxis = kaAngles(0, 90, 0).ToMat3();
	turned.Evaluate(16, 32);
	EXPECT_TRUE(turned.GetOrigin().Compare(kaVec3(0, 8, 0), 1e-4f));
	kaAngles angles;
	turned.GetAngles(angles);
	EXPECT_NEAR(angles.yaw, 90.0f, 1e-3f);

	// unbound it stays where it was and moves no more
	turned.SetMaster(nullptr);
	turned.Evaluate(1000, 1032);
	EXPECT_TRUE(turned.GetOrigin().Compare(kaVec3(0, 8, 0), 1e-4f));
	EXPECT_TRUE(turned.IsAtRest());
}

TEST_F(ParametricTest, AVelocityAfterAnInterpolatedMoveDrivesTheMover) {
	mover->SetLinearInterpolation(0, 100, 100, 500, kaVec3(0, 0, 1), kaVec3(0, 0, 51));
	mover->Evaluate(500, 500);
	EXPECT_TRUE(mover->GetOrigin().Compare(kaVec3(0, 0, 51), 1e-3f));
	EXPECT_EQ(mover->GetLinearEndTime(), 500);
	mover->SetLinearVelocity(kaVec3(0, 10, 0));
	mover->Evaluate(1000, 1000);
	// The 10 units in y are a full second at 10 a second, so the new path counts from time 0 and
	// not from the last evaluation at 500. It starts at the height the interpolation reached.
	EXPECT_TRUE(mover->GetOrigin().Compare(kaVec3(0, 10, 51), 1e-3f)) << mover->GetOrigin().ToString();

	// a spin about no axis turns nothing
	mover->SetAngularVelocity(vec3_origin);
	mover->Evaluate(1000, 2000);
	for (int i = 0; i < 3; i++) {
		EXPECT_TRUE(mover->GetAxis()[i].Compare(mat3_identity[i], 1e-6f)) << mover->GetAxis()[i].ToString();
		// Normalising a zero vector by dividing by its length would show up here as a NaN.
		EXPECT_TRUE(std::isfinite(mover->GetAngularVelocity()[i]));
	}
}

TEST_F(ParametricTest, AClosedSplineHasNoEndAndNeverRests) {
	// The mover takes over the spline, so the test never deletes it.
	kaCurve_Spline<kaVec3> *spline = new kaCurve_CatmullRomSpline<kaVec3>;
	spline->AddValue(0, kaVec3(0, 0, 1));
	spline->AddValue(500, kaVec3(100, 0, 1));
	spline->AddValue(1000, kaVec3(100, 100, 1));
	spline->SetBoundaryType(kaCurve_Spline<kaVec3>::BT_CLOSED);
	mover->SetSpline(spline, 0, 0, false);
	EXPECT_EQ(mover->GetLinearEndTime(), 0);
	mover->Evaluate(5000, 5000);
	EXPECT_FALSE(mover->IsAtRest());

	kaCurve_Spline<kaVec3> *open = new kaCurve_CatmullRomSpline<kaVec3>;
	open->AddValue(0, kaVec3(0, 0, 1));
	open->AddValue(250, kaVec3(50, 0, 1));
	open->AddValue(500, kaVec3(100, 0, 1));
	mover->SetSpline(open, 0, 0, false);  // the closed one is deleted
	// An open spline ends at the time of its last value.
	EXPECT_EQ(mover->GetLinearEndTime(), 500);
	mover->Evaluate(500, 500);
	EXPECT_TRUE(mover->GetOrigin().Compare(kaVec3(100, 0, 1), 0.1f)) << mover->GetOrigin().ToString();
	EXPECT_TRUE(mover->IsAtRest());
}

TEST_F(ParametricTest, SnapshotsAndSavesReadBackTheMotion) {
	mover->SetLinearExtrapolation(EXTRAPOLATION_ACCELLINEAR, 0, 1000, kaVec3(0, 0, 1), kaVec3(100, 0, 0),
		kaVec3(0, 5, 0));
	mover->SetAngularInterpolation(0, 100, 100, 800, ang_zero, kaAngles(0, 90, 0));
	// Stopping at 300 leaves both the linear and the angular motion under way, so the snapshot has
	// to carry the paths as well as the current place.
	mover->Evaluate(300, 300);

	byte buffer[512];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, &msg);
	mover->WriteToSnapshot(delta);
	kaPhysics_Parametric copy;
	kaBitMsgDelta reader;
	// The cast to const picks the overload that reads. The plain pointer above picks the one that
	// writes to the same message.
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	copy.ReadFromSnapshot(reader);
	EXPECT_EQ(copy.GetTime(), 300);
	EXPECT_EQ(copy.GetOrigin(), mover->GetOrigin());
	EXPECT_TRUE(copy.GetAxis().Compare(mover->GetAxis(), 1e-5f));
	EXPECT_EQ(copy.GetLinearEndTime(), 1000);
	EXPECT_EQ(copy.GetAngularEndTime(), 800);
	// Stepping both on from 300 to 600 shows that the copy got the motion's parameters, since
	// equal places at 300 alone would not prove it.
	copy.Evaluate(300, 600);
	mover->Evaluate(300, 600);
	EXPECT_EQ(copy.GetOrigin(), mover->GetOrigin());
	EXPECT_TRUE(copy.GetAxis().Compare(mover->GetAxis(), 1e-5f));

	kaPhysics_Parametric *saved = new kaPhysics_Parametric;
	saved->SetSelf(Ent(owner));
	saved->SetLinearExtrapolation(EXTRAPOLATION_DECELSINE, 0, 1000, kaVec3(0, 0, 1), kaVec3(100, 0, 0),
		vec3_origin);
	// The owner is listed too because the saved object refers to it as its self.
	const std::string bytes = Save({owner, saved}, [&](kaSaveGame &f) { f.WriteObject(saved); });
	kaClass *obj = nullptr;
	Restore(bytes, [&](kaRestoreGame &f) { f.ReadObject(obj); });
	kaPhysics_Parametric *restored = Restored<kaPhysics_Parametric>(obj);
	// The comparison falls inside the 1000 ms of the motion, so a restored object that had lost
	// its path would end up elsewhere.
	restored->Evaluate(700, 700);
	saved->Evaluate(700, 700);
	EXPECT_EQ(restored->GetOrigin(), saved->GetOrigin());
	EXPECT_EQ(restored->GetLinearExtrapolationType(), EXTRAPOLATION_DECELSINE);
	delete saved;
}

}  // namespace
