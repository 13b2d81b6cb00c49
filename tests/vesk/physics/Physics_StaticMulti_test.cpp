// Static multi-body physics: pieces added and removed by id, the whole set
// moved and turned as one, bounds and contents over the pieces, following a
// master, the unsupported clip queries, the snapshot and the save record.
#include "PhysicsFixture.h"

#include "kalib/BitMsg.h"
#include "kalib/math/Angles.h"
#include "vesk/physics/Physics_StaticMulti.h"

namespace {

class StaticMultiTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		ent = Spawn(40);
		physics.SetSelf(Ent(ent));
	}
	void TearDown() override {
		for (int i = physics.GetNumClipModels() - 1; i >= 0; i--) {
			physics.RemoveIndex(i, true);
		}
		PhysicsTest::TearDown();
	}
	// A 4-unit box piece placed at the origin under the id.
	void Shard(int id, const kaVec3 &origin) {
		physics.SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(2))), 1.0f, id);
		physics.SetOrigin(origin, id);
	}
	void ThreeShards() {
		Shard(0, kaVec3(-300, 0, 100));
		Shard(1, kaVec3(-300, 10, 100));
		Shard(2, kaVec3(-300, 20, 100));
	}

	PhysEntity *ent = nullptr;
	kaPhysics_StaticMulti physics;
};

}  // namespace

TEST_F(StaticMultiTest, ListsGrowToAnIdAndShrinkToTheLastPiece) {
	EXPECT_EQ(physics.GetNumClipModels(), 1);
	EXPECT_EQ(physics.GetClipModel(0), clip.DefaultClipModel());
	kaClipModel *piece = new kaClipModel(BoxTrm(cm_test::Cube(2)));
	physics.SetClipModel(piece, 1.0f, 5);
	EXPECT_EQ(physics.GetNumClipModels(), 6);
	EXPECT_EQ(physics.GetClipModel(5), piece);
	EXPECT_EQ(piece->GetId(), 5);
	EXPECT_TRUE(piece->IsLinked());
	EXPECT_EQ(physics.GetClipModel(2), clip.DefaultClipModel());
	// the new entries hold the default state
	EXPECT_EQ(physics.GetOrigin(3), vec3_origin);
	EXPECT_EQ(physics.GetAxis(3), mat3_identity);

	physics.SetClipModel(nullptr, 1.0f, 5);
	EXPECT_EQ(physics.GetNumClipModels(), 1);
	// the bounds of no pieces are the cleared box
	kaBounds cleared;
	cleared.Clear();
	EXPECT_EQ(physics.GetBounds(-1), cleared);
	EXPECT_EQ(physics.GetAbsBounds(-1), cleared);
	EXPECT_EQ(physics.GetBounds(7), bounds_zero);
}

TEST_F(StaticMultiTest, RemovingAnIndexMovesTheLaterPiecesDown) {
	ThreeShards();
	physics.RemoveIndex(0, true);
	EXPECT_EQ(physics.GetNumClipModels(), 2);
	EXPECT_EQ(physics.GetOrigin(0), kaVec3(-300, 10, 100));
	EXPECT_EQ(physics.GetOrigin(1), kaVec3(-300, 20, 100));
	// out of range: nothing, and the getters fall back to the first piece
	physics.RemoveIndex(2, true);
	physics.RemoveIndex(-1, true);
	EXPECT_EQ(physics.GetNumClipModels(), 2);
	EXPECT_EQ(physics.GetOrigin(9), kaVec3(-300, 10, 100));
	// the moved piece keeps its old id until it is linked again
	EXPECT_EQ(physics.GetClipModel(0)->GetId(), 1);
	physics.LinkClip();
	EXPECT_EQ(physics.GetClipModel(0)->GetId(), 0);
}

TEST_F(StaticMultiTest, TheWholeSetMovesAndTurnsRigidly) {
	ThreeShards();
	physics.SetOrigin(kaVec3(0, 0, 200), -1);
	EXPECT_EQ(physics.GetOrigin(0), kaVec3(0, 0, 200));
	EXPECT_EQ(physics.GetOrigin(1), kaVec3(0, 10, 200));
	EXPECT_EQ(physics.GetOrigin(2), kaVec3(0, 20, 200));

	const kaMat3 yaw = kaAngles(0, 90, 0).ToMat3();
	physics.SetAxis(yaw, -1);
	EXPECT_TRUE(physics.GetAxis(0).Compare(yaw, 1e-5f));
	EXPECT_TRUE(physics.GetAxis(2).Compare(yaw, 1e-5f));
	EXPECT_TRUE(physics.GetOrigin(0).Compare(kaVec3(0, 0, 200), 1e-4f));
	// the others turned about the first piece's origin
	EXPECT_TRUE(physics.GetOrigin(1).Compare(kaVec3(0, 0, 200) + kaVec3(0, 10, 0) * yaw, 1e-3f))
		<< ::testing::PrintToString(physics.GetOrigin(1));
	EXPECT_TRUE(physics.GetOrigin(2).Compare(kaVec3(0, 0, 200) + kaVec3(0, 20, 0) * yaw, 1e-3f));
	kaClipModel *list[4];
	const kaVec3 at = physics.GetOrigin(2);
	ASSERT_EQ(clip.ClipModelsTouchingBounds(kaBounds(at, at), -1, list, 4), 1);
	EXPECT_EQ(list[0]->GetId(), 2);

	// one piece alone
	physics.Translate(kaVec3(0, 0, 50), 1);
	EXPECT_TRUE(physics.GetOrigin(1).Compare(kaVec3(0, 0, 250) + kaVec3(0, 10, 0) * yaw, 1e-3f));
	EXPECT_TRUE(physics.GetOrigin(0).Compare(kaVec3(0, 0, 200), 1e-4f));
}

TEST_F(StaticMultiTest, BoundsAndContentsGatherThePieces) {
	ThreeShards();
	physics.SetContents(CONTENTS_WATER, 1);
	EXPECT_EQ(physics.GetContents(1), CONTENTS_WATER);
	EXPECT_EQ(physics.GetContents(-1), CONTENTS_WATER | CONTENTS_BODY);
	EXPECT_EQ(physics.GetContents(3), 0);
	physics.SetContents(CONTENTS_SOLID, -1);
	EXPECT_EQ(physics.GetContents(-1), CONTENTS_SOLID);

	// absolute bounds are grown by 1 when linked
	EXPECT_EQ(physics.GetAbsBounds(-1), kaBounds(kaVec3(-303, -3, 97), kaVec3(-297, 23, 103)));
	EXPECT_EQ(physics.GetBounds(-1), kaBounds(kaVec3(-3, -3, -3), kaVec3(3, 23, 3)));
	EXPECT_EQ(physics.GetBounds(1), cm_test::Cube(2));
	// contents met by every piece: the floor is far below
	EXPECT_EQ(physics.ClipContents(nullptr), CONTENTS_SOLID);
	physics.SetOrigin(kaVec3(-300, 0, 0), 0);
	kaClipModel door("door");
	door.SetPosition(kaVec3(-300, 20, 100), mat3_identity);
	EXPECT_EQ(physics.ClipContents(&door), CONTENTS_SOLID);
}

TEST_F(StaticMultiTest, BoundPiecesFollowTheMasterEveryEvaluation) {
	ThreeShards();
	EXPECT_FALSE(physics.Evaluate(16, 16));
	ent->bound = true;
	ent->masterOrigin = kaVec3(-300, 0, 100);
	physics.SetMaster(Ent(ent), false);
	// true even when nothing moved
	EXPECT_TRUE(physics.Evaluate(16, 32));
	ent->masterOrigin = kaVec3(-200, 0, 100);
	EXPECT_TRUE(physics.Evaluate(16, 48));
	EXPECT_EQ(physics.GetOrigin(2), kaVec3(-200, 20, 100));
	// placed relative to the master while bound
	physics.SetOrigin(kaVec3(0, 0, 5), 0);
	EXPECT_EQ(physics.GetOrigin(0), kaVec3(-200, 0, 105));
	physics.SetMaster(nullptr);
	EXPECT_FALSE(physics.Evaluate(16, 64));
}

TEST_F(StaticMultiTest, ClipTracesAreNotSupported) {
	ThreeShards();
	trace_t trace;
	trace.fraction = 0.5f;
	physics.ClipTranslation(trace, kaVec3(0, 0, -100), nullptr);
	EXPECT_EQ(trace.fraction, 0.0f);
	EXPECT_EQ(trace.endPos, vec3_origin);
	EXPECT_EQ(trace.contact.entityNum, ENTITYNUM_NONE);
	physics.ClipRotation(trace, kaRotation(vec3_origin, kaVec3(0, 0, 1), 10), nullptr);
	EXPECT_EQ(game.warnings, (std::vector<std::string>{"kaPhysics_StaticMulti::ClipTranslation called",
		"kaPhysics_StaticMulti::ClipRotation called"}));
	EXPECT_EQ(physics.GetContact(0).entityNum, ENTITYNUM_NONE);
}

TEST_F(StaticMultiTest, SnapshotsApplyOnlyWhenTheyDescribeTheStatesHeld) {
	ThreeShards();
	byte buffer[1024];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta writer;
	writer.Init(nullptr, nullptr, &msg);
	physics.WriteToSnapshot(writer);
	writer.WriteBits(0x5A, 8);  // what the entity writes after its physics
	EXPECT_EQ(msg.GetMaxSize() * 8 - msg.RemainingWriteBits(), 8 + 3 * (6 * 32 + 6) + 8);

	auto readInto = [&](kaPhysics_StaticMulti &target) {
		msg.ResetRead();
		kaBitMsgDelta reader;
		reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
		target.ReadFromSnapshot(reader);
		return reader.ReadBits(8);
	};
	kaPhysics_StaticMulti matching, fewer;
	matching.SetSelf(Ent(ent));
	fewer.SetSelf(Ent(ent));
	for (int id = 0; id < 3; id++) {
		matching.SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(2))), 1.0f, id);
	}
	EXPECT_EQ(readInto(matching), 0x5A);
	EXPECT_EQ(matching.GetOrigin(2), kaVec3(-300, 20, 100));
	// a count that differs is read past, not applied
	EXPECT_EQ(readInto(fewer), 0x5A);
	EXPECT_EQ(fewer.GetOrigin(0), vec3_origin);
	for (int id = 2; id >= 0; id--) {
		matching.RemoveIndex(id, true);
	}
}

TEST_F(StaticMultiTest, ASnapshotDescribesAtMostTheFirst255States) {
	for (int id = 0; id < 300; id++) {
		physics.SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(2))), 1.0f, id);
	}
	std::vector<byte> buffer(64 * 1024);
	kaBitMsg msg;
	msg.Init(buffer.data(), int(buffer.size()));
	kaBitMsgDelta writer;
	writer.Init(nullptr, nullptr, &msg);
	physics.WriteToSnapshot(writer);
	EXPECT_EQ(msg.GetMaxSize() * 8 - msg.RemainingWriteBits(), 8 + 255 * (6 * 32 + 6));
	kaBitMsgDelta reader;
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	EXPECT_EQ(reader.ReadBits(8), 255);
}

TEST_F(StaticMultiTest, TheSaveRecordKeepsEveryPieceAndRefusesMismatchedCounts) {
	kaPhysics_StaticMulti *saved = new kaPhysics_StaticMulti;
	saved->SetSelf(Ent(ent));
	saved->SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(2))), 1.0f, 0);
	saved->SetClipModel(new kaClipModel(BoxTrm(cm_test::Cube(2))), 1.0f, 2);
	saved->SetOrigin(kaVec3(-300, 20, 100), 2);
	const std::string bytes = Save({saved, ent}, [&](kaSaveGame &f) { f.WriteObject(saved); });
	delete saved;

	kaClass *obj = nullptr;
	Restore(bytes, [&](kaRestoreGame &f) { f.ReadObject(obj); });
	kaPhysics_StaticMulti *restored = Restored<kaPhysics_StaticMulti>(obj);
	EXPECT_EQ(restored->GetNumClipModels(), 3);
	EXPECT_EQ(restored->GetClipModel(1), clip.DefaultClipModel());
	EXPECT_EQ(restored->GetOrigin(2), kaVec3(-300, 20, 100));
	EXPECT_TRUE(restored->GetClipModel(2)->IsLinked());

	// the owner's index in the object table (2) and the state count; the
	// clip model count after the three states of 96 bytes
	const size_t stateCountAt = bytes.rfind(std::string("\x02\0\0\0\x03\0\0\0", 8)) + 4;
	ASSERT_NE(stateCountAt, std::string::npos + 4);
	const size_t clipCountAt = stateCountAt + 4 + 3 * 96;
	struct Case {
		size_t at;
		int count;
		const char *reader;  // the reader the error names
	} cases[] = {
		{clipCountAt, 2, "kaPhysics_StaticMulti::Restore"},
		{clipCountAt, -2, "kaPhysics_StaticMulti::Restore"},
		{stateCountAt, -1, "kaPhysics_StaticMulti::Restore"},
		{stateCountAt, 1000000, "kaPhysics_StaticMulti::Restore"},
	};
	for (const Case &c : cases) {
		std::string damaged = bytes;
		memcpy(&damaged[c.at], &c.count, 4);
		EXPECT_EQ(GameFailure([&] { Restore(damaged, [](kaRestoreGame &f) {
			kaClass *o;
			f.ReadObject(o);
		}); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, c.reader));
	}
}
