// Static physics: its clip model, placing and binding to a master, the
// evaluation that follows the master, the clip queries, the snapshot and the
// save record.
#include "PhysicsFixture.h"

#include "kalib/BitMsg.h"
#include "kalib/math/Angles.h"
#include "vesk/physics/Physics_Static.h"

namespace {

// One entity plays two parts: it owns the physics under test and carries the master placement that
// a bound physics follows. MasterAt only writes fields of ent, so a moved master shows in the
// physics at the next Evaluate.
class StaticTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		ent = Spawn(40);
		physics.SetSelf(Ent(ent));
		ent->physics = &physics;
	}
	void TearDown() override {
		// The physics is a member and is destroyed only after TearDown has returned, so the entity
		// lets go of it and it gives up its clip model before the base fixture tears down.
		ent->physics = nullptr;
		physics.SetClipModel(nullptr, 0.0f);
		PhysicsTest::TearDown();
	}
	void MasterAt(const kaVec3 &origin, const kaMat3 &axis) {
		ent->bound = true;
		ent->masterOrigin = origin;
		ent->masterAxis = axis;
	}
	bool LinkedAt(const kaVec3 &point) {
		kaClipModel *list[4];
		// The mask of -1 lets every content bit match. Exactly one model may touch the point, so a
		// second one there fails the check as surely as a missing one.
		return clip.ClipModelsTouchingBounds(kaBounds(point, point), -1, list, 4) == 1 && list[0] == physics.GetClipModel();
	}

	PhysEntity *ent = nullptr;
	kaPhysics_Static physics;
};

// Turns +x into +y: an offset of (10, 0, 0) becomes (0, 10, 0).
const kaMat3 kYaw90 = kaAngles(0, 90, 0).ToMat3();

}  // namespace

TEST_F(StaticTest, WithoutAClipModelItAnswersTheDefaultOneAndAPoint) {
	EXPECT_EQ(physics.GetClipModel(), clip.DefaultClipModel());
	EXPECT_EQ(physics.GetNumClipModels(), 0);
	EXPECT_EQ(physics.GetContents(), 0);
	physics.SetOrigin(kaVec3(1, 2, 3));
	EXPECT_EQ(physics.GetAbsBounds(), kaBounds(kaVec3(1, 2, 3), kaVec3(1, 2, 3)));
	EXPECT_EQ(physics.ClipContents(nullptr), 0);
	// what a static body never has
	EXPECT_FALSE(physics.IsPushable());
	EXPECT_TRUE(physics.IsAtRest());
	// With no contacts, an index past the end still gives a contact to read, one that names no
	// entity.
	EXPECT_EQ(physics.GetContact(3).entityNum, ENTITYNUM_NONE);
	EXPECT_EQ(physics.GetGravity(), kaVec3(0, 0, -1066));
	EXPECT_EQ(physics.GetGravityNormal(), kaVec3(0, 0, -1));
	impactInfo_s info;
	// Starts nonzero, so the 0 checked below must have been written by GetImpactInfo. An inverse
	// mass of 0 makes the body immovable to an impact.
	info.invMass = 5.0f;
	physics.GetImpactInfo(0, vec3_origin, &info);
	EXPECT_EQ(info.invMass, 0.0f);
}

TEST_F(StaticTest, ItOwnsItsClipModelAndKeepsItWhenGivenItAgain) {
	kaClipModel *model = new kaClipModel(BoxTrm(cm_test::Cube(4)));
	// Taken while the model lives: its reference count is how the test later sees the deletion
	// without touching the deleted model.
	const int index = model->GetTraceModelIndex();
	physics.SetOrigin(kaVec3(-300, 0, 100));
	physics.SetClipModel(model, 1.0f);
	EXPECT_TRUE(LinkedAt(kaVec3(-300, 0, 100)));
	EXPECT_EQ(model->GetEntity(), Ent(ent));
	// Giving back the model already held must not free it, or the physics would keep a dangling
	// pointer and the count would fall from 1 to 0.
	physics.SetClipModel(model, 1.0f, 0, true);
	EXPECT_EQ(physics.GetClipModel(), model);
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(index), 1);

	// a new box deletes the old model
	physics.SetClipBox(cm_test::Cube(6), 1.0f);
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(index), 0);
	EXPECT_EQ(physics.GetBounds(), cm_test::Cube(6));
	// The point is on the top face of the new box, 100 + 6; a box of 4 would end at 104 and miss
	// it.
	EXPECT_TRUE(LinkedAt(kaVec3(-300, 0, 106)));
	physics.SetContents(CONTENTS_TRIGGER);
	EXPECT_EQ(physics.GetClipModel()->GetContents(), CONTENTS_TRIGGER);
}

TEST_F(StaticTest, BindingKeepsTheOffsetAndOptionallyTheOrientationOfTheMaster) {
	physics.SetClipBox(cm_test::Cube(4), 1.0f);
	physics.SetOrigin(kaVec3(-290, 0, 100));
	MasterAt(kaVec3(-300, 0, 100), kYaw90);
	// The offset is stored in the master's axes: (10, 0, 0) in the world, seen from a master
	// turned by 90 degrees, is (0, -10, 0).
	physics.SetMaster(Ent(ent), false);

	// a master that stands still moves nothing
	EXPECT_FALSE(physics.Evaluate(16, 16));
	MasterAt(kaVec3(-300, 0, 100), mat3_identity);
	EXPECT_TRUE(physics.Evaluate(16, 16));  // the master turned back: the offset turns with it
	EXPECT_TRUE(physics.GetOrigin().Compare(kaVec3(-300, -10, 100), 1e-4f))
		<< ::testing::PrintToString(physics.GetOrigin());
	// The end time is later but the master is where it was: the result tells whether the body
	// moved, not whether time passed.
	EXPECT_FALSE(physics.Evaluate(16, 32));

	MasterAt(kaVec3(-200, 0, 100), kYaw90);
	// The local (0, -10, 0) turned by 90 degrees is (10, 0, 0) again, which puts the origin at
	// -200 + 10 = -190.
	EXPECT_TRUE(physics.Evaluate(16, 48));
	EXPECT_TRUE(physics.GetOrigin().Compare(kaVec3(-190, 0, 100), 1e-4f));
	// not orientated: the world axis stays
	EXPECT_EQ(physics.GetAxis(), mat3_identity);
	EXPECT_TRUE(LinkedAt(kaVec3(-190, 0, 100)));

	// a second master while bound changes nothing
	MasterAt(kaVec3(0, 0, 100), mat3_identity);
	// The master stands elsewhere just for this call. Had the bind been taken anew, the offset
	// would be (-190, 0, 0), and the evaluation below would move the body to (-200, -190, 100) and
	// return true.
	physics.SetMaster(Ent(Spawn(41)), true);
	MasterAt(kaVec3(-200, 0, 100), kYaw90);
	EXPECT_FALSE(physics.Evaluate(16, 64));

	// unbound, it stays where it was left
	physics.SetMaster(nullptr);
	MasterAt(kaVec3(300, 0, 100), kYaw90);
	EXPECT_FALSE(physics.Evaluate(16, 80));
	EXPECT_TRUE(physics.GetOrigin().Compare(kaVec3(-190, 0, 100), 1e-4f));
}

TEST_F(StaticTest, AnOrientatedBindTurnsWithTheMasterAndPlacesRelativeToIt) {
	physics.SetOrigin(kaVec3(10, 0, 0));
	MasterAt(vec3_origin, mat3_identity);
	physics.SetMaster(Ent(ent), true);
	// The bind was made with the master at the world origin, so the local origin is (10, 0, 0);
	// turned and moved along it gives (100, 10, 0).
	MasterAt(kaVec3(100, 0, 0), kYaw90);
	physics.Evaluate(16, 16);
	EXPECT_TRUE(physics.GetOrigin().Compare(kaVec3(100, 10, 0), 1e-4f)) << ::testing::PrintToString(physics.GetOrigin());
	EXPECT_TRUE(physics.GetAxis().Compare(kYaw90, 1e-5f));

	// bound, placing is relative to the master
	physics.SetOrigin(kaVec3(0, 20, 0));
	// The local (0, 20, 0) turns into (-20, 0, 0), and 100 - 20 = 80.
	EXPECT_TRUE(physics.GetOrigin().Compare(kaVec3(80, 0, 0), 1e-4f)) << ::testing::PrintToString(physics.GetOrigin());
	physics.SetAxis(mat3_identity);
	EXPECT_TRUE(physics.GetAxis().Compare(kYaw90, 1e-5f));
	// a world translation moves the local origin along
	physics.Translate(kaVec3(0, 0, 5));
	// Evaluating recomputes the world origin from the local one. Had Translate changed the world
	// origin alone, the 5 units would be lost here.
	physics.Evaluate(16, 32);
	EXPECT_TRUE(physics.GetOrigin().Compare(kaVec3(80, 0, 5), 1e-4f));
	// a world rotation about the master's origin keeps the place it reaches
	physics.Rotate(kaRotation(kaVec3(100, 0, 0), kaVec3(0, 0, 1), 180));
	// Half a turn about x = 100 takes the offset from -20 to 20, so 80 becomes 120, and the
	// evaluation must not undo it.
	physics.Evaluate(16, 48);
	EXPECT_TRUE(physics.GetOrigin().Compare(kaVec3(120, 0, 5), 1e-3f)) << ::testing::PrintToString(physics.GetOrigin());
}

TEST_F(StaticTest, ClipQueriesTraceItsModelAgainstTheWorldOrOneModel) {
	physics.SetClipBox(cm_test::Cube(4), 1.0f);
	physics.SetOrigin(kaVec3(-300, 0, 50));
	trace_t trace;
	physics.ClipTranslation(trace, kaVec3(0, 0, -100), nullptr);
	// The bottom of the box is 4 below its origin, so it comes to rest on the floor at 0 with the
	// origin near 4, well before the 100 units are used up.
	EXPECT_NEAR(trace.endPos.z, 4.0f, 0.3f);
	EXPECT_EQ(trace.contact.entityNum, ENTITYNUM_WORLD);

	// the door alone, placed beside it
	kaClipModel door("door");
	door.SetPosition(kaVec3(-300, 50, 50), mat3_identity);
	// Naming a model limits the trace to it. The box stops at y = 30 with its side, 4 further on,
	// against the door at 34.
	physics.ClipTranslation(trace, kaVec3(0, 100, 0), &door);
	EXPECT_NEAR(trace.endPos.y, 30.0f, 0.3f);
	physics.ClipTranslation(trace, kaVec3(0, -100, 0), &door);
	EXPECT_EQ(trace.fraction, 1.0f);

	kaRotation turn(physics.GetOrigin(), kaVec3(0, 0, 1), 45);
	physics.ClipRotation(trace, turn, nullptr);
	EXPECT_EQ(trace.fraction, 1.0f);
	EXPECT_EQ(physics.ClipContents(&door), 0);
	physics.SetOrigin(kaVec3(-300, 50, 50));
	// Both now share one origin, so the boxes overlap; 50 units apart, as just before, they did
	// not.
	EXPECT_EQ(physics.ClipContents(&door), CONTENTS_SOLID);
	// against the clip world its own model is met too
	EXPECT_EQ(physics.ClipContents(nullptr), CONTENTS_BODY);

	physics.DisableClip();
	kaClipModel *list[4];
	// A disabled model is passed over by the query even at its own origin.
	EXPECT_EQ(clip.ClipModelsTouchingBounds(kaBounds(physics.GetOrigin(), physics.GetOrigin()), -1, list, 4), 0);
	physics.EnableClip();
	physics.UnlinkClip();
	EXPECT_FALSE(physics.GetClipModel()->IsLinked());
	physics.LinkClip();
	EXPECT_TRUE(LinkedAt(physics.GetOrigin()));
}

TEST_F(StaticTest, AnUnboundSnapshotIsSixValuesAndSixBits) {
	physics.SetOrigin(kaVec3(1.5f, -2, 300));
	physics.SetAxis(kYaw90);
	byte buffer[256];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, &msg);
	physics.WriteToSnapshot(delta);
	// The origin and the axis take six values of 32 bits. Each of the six local values equals its
	// world value while unbound and costs a single bit: 192 + 6 = 198.
	EXPECT_EQ(msg.GetMaxSize() * 8 - msg.RemainingWriteBits(), 6 * 32 + 6);

	kaPhysics_Static copy;
	kaBitMsgDelta reader;
	// The cast to const picks the overload of Init that reads from the message instead of writing
	// to it.
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	copy.ReadFromSnapshot(reader);
	EXPECT_EQ(copy.GetOrigin(), kaVec3(1.5f, -2, 300));
	EXPECT_TRUE(copy.GetAxis().Compare(kYaw90, 1e-5f));

	// bound, the local values that differ follow in full
	physics.SetAxis(mat3_identity);
	MasterAt(kaVec3(10, 0, 0), mat3_identity);
	physics.SetMaster(Ent(ent), true);
	kaBitMsg bound;
	bound.Init(buffer, sizeof(buffer));
	delta.Init(nullptr, nullptr, &bound);
	physics.WriteToSnapshot(delta);
	// The local origin is (1.5 - 10, -2, 300), so only x departs from the world value and adds its
	// 32 bits: 230 in all.
	EXPECT_EQ(bound.GetMaxSize() * 8 - bound.RemainingWriteBits(), 6 * 32 + 6 + 32);  // the local x differs
}

TEST_F(StaticTest, TheSaveRecordBringsBackThePlaceTheBindAndTheModel) {
	MasterAt(kaVec3(-300, 0, 50), kYaw90);
	// Made on the heap so that it can be deleted before the restore; what is checked afterwards
	// then comes from the record alone.
	kaPhysics_Static *saved = new kaPhysics_Static;
	saved->SetSelf(Ent(ent));
	saved->SetClipBox(cm_test::Cube(4), 1.0f);
	saved->SetOrigin(kaVec3(-300, 10, 50));
	saved->SetMaster(Ent(ent), true);
	const std::string bytes = Save({ent, saved}, [&](kaSaveGame &f) { f.WriteObject(saved); });
	delete saved;

	kaClass *obj = nullptr;
	Restore(bytes, [&](kaRestoreGame &f) { f.ReadObject(obj); });
	kaPhysics_Static *restored = Restored<kaPhysics_Static>(obj);
	EXPECT_EQ(restored->GetOrigin(), kaVec3(-300, 10, 50));
	EXPECT_EQ(restored->GetNumClipModels(), 1);
	EXPECT_TRUE(restored->GetClipModel()->IsLinked());
	// still bound and orientated: the restored entity's master turns it
	PhysEntity *owner = Phys(restored->GetClipModel()->GetEntity());
	// The master is set on the entity that the restored clip model names, since that is the one
	// the restored physics asks.
	owner->bound = true;
	owner->masterOrigin = kaVec3(-300, 0, 50);
	owner->masterAxis = mat3_identity;
	EXPECT_TRUE(restored->Evaluate(16, 16));
	// Bound with a world axis of identity under a master at 90 degrees, the local axis is -90
	// degrees; with the master back at identity it shows unchanged in the world.
	EXPECT_TRUE(restored->GetAxis().Compare(kaAngles(0, -90, 0).ToMat3(), 1e-5f));
}
