// The articulated figure among other objects: contacts with the floor,
// rest, impulses, its master, the interface, save games and snapshots, and
// a ragdoll dropped on the floor.
#include "AFFixture.h"

#include "kalib/BitMsg.h"

namespace {

// False for NaN and infinity in each component, so one bad axis is enough to reject a vector.
bool Finite(const kaVec3 &v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

class AFFigure : public AFTest {
protected:
	// A ten-body figure: pelvis, chest, head, two upper and lower arms, two
	// thighs and shins, ball-jointed with cone limits, standing with its
	// lowest point at the height.
	std::unique_ptr<kaPhysics_AF> Ragdoll(float height) {
		auto f = Figure();
		// Heights below are added to z. The lowest part is the shin, whose centre at z + 9 less
		// its half height of 9 puts its underside exactly at z.
		const float z = height;
		struct Part {
			const char *name;
			kaVec3 half, origin;
		};
		const Part parts[] = {
			{"pelvis", kaVec3(8, 10, 6), kaVec3(0, 0, z + 42)},
			{"chest", kaVec3(7, 10, 10), kaVec3(0, 0, z + 60)},
			{"head", kaVec3(5, 5, 5), kaVec3(0, 0, z + 76)},
			{"luparm", kaVec3(3, 3, 8), kaVec3(0, 14, z + 60)},
			{"lloarm", kaVec3(3, 3, 8), kaVec3(0, 14, z + 44)},
			{"ruparm", kaVec3(3, 3, 8), kaVec3(0, -14, z + 60)},
			{"rloarm", kaVec3(3, 3, 8), kaVec3(0, -14, z + 44)},
			{"lthigh", kaVec3(4, 4, 9), kaVec3(0, 5, z + 27)},
			{"lshin", kaVec3(4, 4, 9), kaVec3(0, 5, z + 9)},
			{"rthigh", kaVec3(4, 4, 9), kaVec3(0, -5, z + 27)},
		};
		for (const Part &p : parts) {
			kaAFBody *body = BoxBody(p.name, p.half, p.origin, mat3_identity, 0.02f);
			body->SetClipMask(CONTENTS_SOLID);
			f->AddBody(body);
		}
		struct Joint {
			const char *name, *b1, *b2;
			kaVec3 at;
		};
		// Each anchor lies on an end face of the first body named: the chest's underside is z + 60
		// - 10 = z + 50, the waist, and the thigh's top is z + 27 + 9 = z + 36, the hip. Every
		// part but the pelvis is the first body of exactly one joint, so the nine joints form a
		// tree rooted at the pelvis, without loops.
		const Joint joints[] = {
			{"waist", "chest", "pelvis", kaVec3(0, 0, z + 50)},
			{"neck", "head", "chest", kaVec3(0, 0, z + 71)},
			{"lshoulder", "luparm", "chest", kaVec3(0, 14, z + 68)},
			{"lelbow", "lloarm", "luparm", kaVec3(0, 14, z + 52)},
			{"rshoulder", "ruparm", "chest", kaVec3(0, -14, z + 68)},
			{"relbow", "rloarm", "ruparm", kaVec3(0, -14, z + 52)},
			{"lhip", "lthigh", "pelvis", kaVec3(0, 5, z + 36)},
			{"lknee", "lshin", "lthigh", kaVec3(0, 5, z + 18)},
			{"rhip", "rthigh", "pelvis", kaVec3(0, -5, z + 36)},
		};
		for (const Joint &j : joints) {
			// The bodies are looked up by name, so all parts must have been added before this
			// loop, and a joint's names must match the part table.
			auto *ball = new kaAFConstraint_BallAndSocketJoint(j.name, f->GetBody(j.b1), f->GetBody(j.b2));
			ball->SetAnchor(j.at);
			ball->SetConeLimit(kaVec3(0, 0, -1), 90, kaVec3(0, 0, -1));
			ball->SetFriction(0.05f);
			f->AddConstraint(ball);
		}
		f->SetGravity(kaVec3(0, 0, -1066));
		return f;
	}
};

TEST_F(AFFigure, ARagdollDroppedOnTheFloorComesToRestOnItWithinTenSeconds) {
	auto f = Ragdoll(64);
	f->Activate();
	// Body ids follow the order of adding, so 1 is the chest. The other parts get their turn only
	// through the joints.
	f->SetAngularVelocity(kaVec3(2, 1, 0), 1);  // so that it topples
	int steps = 0;
	float lowest = 1e30f;
	// 625 steps of 16 ms are the ten seconds. The cap also ends the loop for a figure that never
	// settles, which the rest check below then reports.
	while (!f->IsAtRest() && steps < 625) {
		steps++;
		game.time = 16 * steps;
		f->Evaluate(16, game.time);
		for (int i = 0; i < f->GetNumBodies(); i++) {
			const kaAFBody *body = f->GetBody(i);
			// This has to come before the minimum: std::min keeps the old value when the new one
			// is NaN, so a figure that blew up could still pass the height check.
			ASSERT_TRUE(Finite(body->GetWorldOrigin())) << body->GetName().c_str() << " at step " << steps;
			lowest = std::min(lowest, body->GetClipModel()->GetAbsBounds()[0].z);
		}
	}
	EXPECT_TRUE(f->IsAtRest());
	EXPECT_LE(steps * 16, 10000);
	// The floor's top is z = 0. The minimum is taken over every step, so a part that sank deep on
	// impact and came up again fails as well.
	EXPECT_GT(lowest, -2.0f);
	// it lies on the floor, not hanging above it
	EXPECT_LT(f->GetAbsBounds()[0].z, 2.0f);
	EXPECT_GT(f->GetNumContactConstraints(), 0);
}

// Two reductions, each with its own case. Corners of the 1-unit box are at most 1.42 apart, so one
// contact stands for all four. Those of the 32-unit box are far apart but share the floor's
// normal, and three of the four are kept.
TEST_F(AFFigure, ContactsCloserThanTwoUnitsOrTooManyParallelOnesAreDropped) {
	struct Case {
		const char *what;
		float halfSize;
		int contacts;
	};
	// a box flat on the floor touches it at its four bottom corners
	const Case cases[] = { {"corners within 2 units", 0.5f, 1}, {"four far corners", 16, 3} };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		auto f = Figure();
		// The underside starts 0.5 above the floor at either size, so the cases differ only in the
		// spacing of the corners.
		kaAFBody *box = Cube("box", c.halfSize, kaVec3(0, 0, c.halfSize + 0.5f));
		box->SetClipMask(CONTENTS_SOLID);
		f->AddBody(box);
		f->AddGravity();  // the contacts are sought along the coming motion
		f->EvaluateContacts();
		EXPECT_EQ(f->GetNumContacts(), c.contacts);
	}
}

TEST_F(AFFigure, ContactsOfLongChainsStayInsideTheSolverLimits) {
	// 80 links lying on the floor: ten contacts each would need 3200 rows
	auto f = Figure();
	// A figure that came to rest early could skip the contact work that the five steps are meant
	// to load.
	f->SetComeToRest(false);
	kaAFBody *previous = nullptr;
	for (int i = 0; i < 80; i++) {
		const std::string name = "link" + std::to_string(i);
		kaAFBody *link = BoxBody(name.c_str(), kaVec3(4, 2, 2), kaVec3(-400.0f + 9.0f * i, 0, 2.5f));
		link->SetClipMask(CONTENTS_SOLID);
		f->AddBody(link);
		if (previous) {
			auto *ball = new kaAFConstraint_BallAndSocketJoint(("joint" + std::to_string(i)).c_str(), link, previous);
			// Links are 8 long and 9 apart, which leaves a gap of 1, and the anchor is its middle:
			// link 0 ends at -396, link 1 begins at -395, and joint 1 is at -395.5.
			ball->SetAnchor(kaVec3(-404.5f + 9.0f * i, 0, 2.5f));
			f->AddConstraint(ball);
		}
		previous = link;
	}
	f->AddGravity();
	for (int i = 1; i <= 5; i++) {
		f->Evaluate(16, 16 * i);
	}
	// Without contacts the search for warnings below would pass and prove nothing.
	EXPECT_GT(f->GetNumContacts(), 0);
	for (const std::string &w : game.warnings) {
		EXPECT_EQ(w.find("auxiliary constraint rows"), std::string::npos) << w;
	}
	for (int i = 0; i < f->GetNumBodies(); i++) {
		EXPECT_GT(f->GetBody(i)->GetWorldOrigin().z, 0.0f);
	}
}

// The threshold itself counts as enough: 499 is ignored and 500 acts. The impulse goes through the
// box's centre, so the linear velocity alone shows whether it was applied.
TEST_F(AFFigure, ImpulsesBelowTheThresholdNeitherMoveNorWakeTheFigure) {
	struct Case {
		float length;
		bool applied;
	};
	const Case cases[] = { {499, false}, {500, true} };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.length);
		auto f = Figure();
		f->AddBody(Cube("box", 4, kaVec3(0, 0, 100)));
		f->PutToRest();
		f->ApplyImpulse(0, kaVec3(0, 0, 100), kaVec3(c.length, 0, 0));
		EXPECT_EQ(f->IsAtRest(), !c.applied);
		EXPECT_EQ(f->GetLinearVelocity(0).x > 0.0f, c.applied);
	}
	auto f = Figure();
	// Left unset on purpose: the figure has no body 3, and the zero must be written by
	// GetImpactInfo itself.
	impactInfo_s info;
	f->GetImpactInfo(3, vec3_origin, &info);
	EXPECT_EQ(info.invMass, 0.0f);
}

TEST_F(AFFigure, RestWaitsForTheShortestMoveTimeAndComesAfterTheLongest) {
	// minimum: a still body cannot rest during its first 2 seconds
	{
		auto f = Figure();
		f->SetGravity(vec3_origin);
		f->AddBody(Cube("box", 4, kaVec3(0, 0, 100)));
		f->SetSuspendTime(2, -1);
		f->Activate();
		int steps = 0;
		while (!f->IsAtRest() && steps < 100) {
			steps++;
			f->Evaluate(100, 100 * steps);
		}
		// 2 seconds are 20 steps of 100 ms; one more is allowed for how the limit is compared.
		EXPECT_GE(steps, 20);
		EXPECT_LE(steps, 21);
	}
	// maximum: a fast spinning body rests after 5 seconds anyway
	{
		auto f = Figure();
		f->SetGravity(vec3_origin);
		kaAFBody *box = Cube("box", 4, kaVec3(0, 0, 100));
		// Without friction or gravity nothing slows the spin, so only the longest move time can
		// bring the rest.
		box->SetFriction(0, 0, 0);
		f->AddBody(box);
		f->SetSuspendTime(-1, 5);
		f->SetAngularVelocity(kaVec3(0, 0, 30), 0);
		int steps = 0;
		while (!f->IsAtRest() && steps < 1000) {
			steps++;
			f->Evaluate(16, 16 * steps);
		}
		// 5000 / 16 = 312.5, so step 312 ends at 4992 ms and step 313 is the first past the limit,
		// with one step of slack.
		EXPECT_GE(steps, 312);
		EXPECT_LE(steps, 314);
	}
}

TEST_F(AFFigure, BindingToAMasterMakesOneMasterBodyAndMovesWorldAnchorsIntoItsSpace) {
	auto f = Figure();
	kaAFBody *box = Cube("box", 4, kaVec3(0, 0, 100));
	f->AddBody(box);
	auto *ball = new kaAFConstraint_BallAndSocketJoint("hold", box, nullptr);
	ball->SetAnchor(kaVec3(0, 0, 110));
	f->AddConstraint(ball);
	f->SetMaster(nullptr);  // unbound: nothing
	EXPECT_EQ(f->GetMasterBody(), nullptr);

	// The test game's GetMasterPosition reports the master's origin only while this flag is set,
	// so both fields must be filled in before SetMaster.
	owner->bound = true;
	owner->masterOrigin.Set(0, 0, 100);
	f->SetMaster(Ent(owner));
	kaAFBody *master = f->GetMasterBody();
	ASSERT_NE(master, nullptr);
	// Setting the same master again must change nothing. A second conversion would take the anchor
	// from 110 - 100 = 10 on to -90.
	f->SetMaster(Ent(owner));
	EXPECT_EQ(f->GetMasterBody(), master);
	// the world anchor now lies in the master's space
	EXPECT_EQ(ball->GetAnchor(), kaVec3(0, 0, 10));
	EXPECT_FALSE(f->IsPushable());

	// The owner's flag and origin are left as they were, and the anchor returns to the world: 10 +
	// 100 = 110.
	f->SetMaster(nullptr);
	EXPECT_EQ(f->GetMasterBody(), nullptr);
	EXPECT_EQ(ball->GetAnchor(), kaVec3(0, 0, 110));
}

TEST_F(AFFigure, TheInterfaceAnswersForEmptyFiguresAndLockedWorldConstraints) {
	auto empty = Figure();
	// With no bodies there is nothing to combine; the bounds must be a point at the origin, not an
	// inside-out box.
	EXPECT_EQ(empty->GetContents(-1), 0);
	EXPECT_EQ(empty->GetBounds(-1), kaBounds(vec3_origin, vec3_origin));

	auto f = Figure();
	kaAFBody *box = Cube("box", 4, kaVec3(0, 0, 100));
	f->AddBody(box);
	auto *weld = new kaAFConstraint_Fixed("weld", box, nullptr);
	auto *ball = new kaAFConstraint_BallAndSocketJoint("ball", box, nullptr);
	ball->SetAnchor(kaVec3(0, 0, 104));
	f->AddConstraint(weld);
	f->AddConstraint(ball);
	// While locked, world anchors stay put when the figure is moved: the box goes to x = 10 and
	// the ball's anchor keeps x = 0.
	f->LockWorldConstraints(true);
	f->Translate(kaVec3(10, 0, 0));
	EXPECT_EQ(box->GetWorldOrigin(), kaVec3(10, 0, 100));
	EXPECT_EQ(ball->GetAnchor(), kaVec3(0, 0, 104));

	f->SetLinearVelocity(kaVec3(1, 2, 3), 0);
	// The saved state holds position and velocity, so both are changed before the restore: x goes
	// from 10 to 15 and back.
	f->SaveState();
	f->Translate(kaVec3(5, 5, 5));
	f->SetLinearVelocity(kaVec3(9, 9, 9), 0);
	f->RestoreState();
	EXPECT_EQ(box->GetWorldOrigin(), kaVec3(10, 0, 100));
	EXPECT_EQ(box->GetLinearVelocity(), kaVec3(1, 2, 3));
}

TEST_F(AFFigure, ASnapshotCarriesEveryBodyAndIsRefusedForAnotherBodyCount) {
	auto make = [&](int numBodies) {
		auto f = Figure();
		for (int i = 0; i < numBodies; i++) {
			f->AddBody(Cube(("b" + std::to_string(i)).c_str(), 4, kaVec3(20.0f * i, 0, 100)));
		}
		return f;
	};
	auto sent = make(3);
	sent->SetLinearVelocity(kaVec3(5, 0, -40), 1);
	// Turns the row of boxes about the first one, so bodies 1 and 2 leave the places make gives
	// them and the comparisons below can't pass by default.
	sent->Rotate(kaRotation(kaVec3(0, 0, 100), kaVec3(0, 0, 1), 30));

	byte full[512], delta[512];
	kaBitMsg fullMsg, deltaMsg;
	fullMsg.Init(full, sizeof(full));
	deltaMsg.Init(delta, sizeof(delta));
	kaBitMsgDelta writer;
	writer.Init(nullptr, &fullMsg, &deltaMsg);
	sent->WriteToSnapshot(writer);
	// 3 state fields, the push velocity, the count, and per body the pose
	// and the packed velocity
	EXPECT_EQ(int(sizeof(full)) * 8 - fullMsg.RemainingWriteBits(), 1064);

	auto same = make(3);
	kaBitMsgDelta reader;
	// The cast to const picks the Init overload that reads.
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&deltaMsg));
	same->ReadFromSnapshot(reader);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(same->GetOrigin(i), sent->GetOrigin(i));
		// Origins must arrive exactly, while axes and velocities are only compared within a
		// tolerance.
		EXPECT_TRUE(same->GetAxis(i).Compare(sent->GetAxis(i), 1e-5f));
	}
	EXPECT_NEAR(same->GetLinearVelocity(1).z, -40.0f, 0.1f);

	// One body too few and one too many. Body 1 exists in both figures and was moved in the
	// sender, so a partly applied snapshot would show there.
	for (int count : { 2, 4 }) {
		auto other = make(count);
		const kaVec3 before = other->GetOrigin(1);
		// The earlier reader has used up the message, so each attempt must start again from its
		// beginning.
		deltaMsg.ResetRead();
		kaBitMsgDelta again;
		again.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&deltaMsg));
		other->ReadFromSnapshot(again);
		EXPECT_EQ(other->GetOrigin(1), before);
	}
}

TEST_F(AFFigure, ASaveRestoresIntoTheSameFigureAndIsRefusedByAnotherOne) {
	auto make = [&](int numBodies) {
		auto f = Figure();
		for (int i = 0; i < numBodies; i++) {
			f->AddBody(Cube(("b" + std::to_string(i)).c_str(), 4, kaVec3(20.0f * i, 0, 100)));
		}
		for (int i = 1; i < numBodies; i++) {
			auto *ball = new kaAFConstraint_BallAndSocketJoint(("j" + std::to_string(i)).c_str(), f->GetBody(i),
				f->GetBody(i - 1));
			ball->SetAnchor(kaVec3(20.0f * i - 10.0f, 0, 100));
			ball->SetConeLimit(kaVec3(1, 0, 0), 60, kaVec3(1, 0, 0));
			f->AddConstraint(ball);
		}
		return f;
	};
	auto saved = make(3);
	saved->SetLinearVelocity(kaVec3(1, 2, 3), 2);
	saved->SetSuspendTime(1.5f, 7);
	// The object list is empty because the figure writes itself as the save's own fields; it is
	// restored into a figure built beforehand, not created by the load.
	const std::string bytes = Save({}, [&](kaSaveGame &save) { saved->Save(&save); });

	auto same = make(3);
	Restore(bytes, [&](kaRestoreGame &restore) { same->Restore(&restore); });
	EXPECT_EQ(same->GetLinearVelocity(2), kaVec3(1, 2, 3));
	const std::string again = Save({}, [&](kaSaveGame &save) { same->Save(&save); });
	// Comparing the bytes also covers what isn't checked by a getter here, such as the suspend
	// times 1.5 and 7.
	EXPECT_EQ(again, bytes);

	// a figure that has stepped (its trees built) saves the same after its
	// restore too, though the restore builds them again before its next step
	saved->Evaluate(16, 16);
	const std::string stepped = Save({}, [&](kaSaveGame &save) { saved->Save(&save); });
	auto restored = make(3);
	Restore(stepped, [&](kaRestoreGame &restore) { restored->Restore(&restore); });
	EXPECT_EQ(Save({}, [&](kaSaveGame &save) { restored->Save(&save); }), stepped);

	// The body count must match in both directions, and a mismatch raises a game error with the
	// bad format cause.
	for (int count : { 2, 4 }) {
		auto other = make(count);
		EXPECT_EQ(GameFailure([&] { Restore(bytes, [&](kaRestoreGame &r) { other->Restore(&r); }); }),
			tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT));
	}
}
