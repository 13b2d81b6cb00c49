// The movers across a save game and a snapshot: saved mid-move, each comes
// back to the same image (what its own classes save is the same after the
// restore) and goes on to the same place at the same game time as without
// the save; a
// client's copy made from the server's snapshot stands where the server's
// does.
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "WorldFixture.h"
#include "kalib/BitMsg.h"
#include "vesk/world/Elevator.h"
#include "vesk/world/Mover.h"

namespace {

class MoverSave : public WorldTest {
protected:
	// A scripted mover "m", a door "d", an elevator "car" with two floors,
	// a rotater "spin", a bobber "bob" and a platform "plat"; a mover "m2"
	// and a door "d2" elsewhere, idle.
	void LoadMovers() {
		const std::vector<std::string> ents = {
			"\"classname\" \"func_mover\" " + BrushEntity("m", "\"move_time\" \"1\"", kaVec3(-8, -8, -8), kaVec3(8, 8, 8)),
			"\"classname\" \"func_door\" " +
				BrushEntity("d", "\"angle\" \"0\" \"speed\" \"50\"", kaVec3(101, -32, 0), kaVec3(163, 32, 8)),
			"\"classname\" \"func_elevator\" " +
				BrushEntity("car", "\"floorPos_1\" \"0 0 0\" \"floorPos_2\" \"0 0 128\" \"floor\" \"2\"",
					kaVec3(200, -32, 0), kaVec3(264, 32, 8)),
			"\"classname\" \"func_rotating\" " + BrushEntity("spin", "\"speed\" \"90\"", kaVec3(300, -8, -8), kaVec3(316, 8, 8)),
			"\"classname\" \"func_bobbing\" " + BrushEntity("bob", "\"height\" \"32\"", kaVec3(400, -8, -8), kaVec3(416, 8, 8)),
			"\"classname\" \"func_plat\" " + BrushEntity("plat", "", kaVec3(500, -32, 0), kaVec3(564, 32, 64)),
			"\"classname\" \"thing\" \"name\" \"other\"",
			// the client's copies
			"\"classname\" \"func_mover\" " + BrushEntity("m2", "", kaVec3(-8, 92, -8), kaVec3(8, 108, 8)),
			"\"classname\" \"func_door\" " +
				BrushEntity("d2", "\"angle\" \"0\"", kaVec3(101, 168, 0), kaVec3(163, 232, 8)),
		};
		ASSERT_EQ(Load(ents), "");
	}
	void RunFor(int ms) {
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tics(1);
		}
	}
	bool Restore(const std::string &bytes) {
		kaFile_Memory file("save", bytes.data(), int(bytes.size()));
		const bool ok = game->InitFromSaveGame("maps/test.map", nullptr, soundWorld, &file);
		while (ok && game->RestoreVisualsStep(64)) {
		}
		return ok;
	}
	static kaVec3 Origin(const char *name) { return Named(name)->GetPhysics()->GetOrigin(); }
	struct Place {
		kaVec3 origin;
		kaAngles angles;
	};
	static std::vector<Place> Places() {
		std::vector<Place> places;
		for (const char *name : NAMES) {
			const kaEntity *ent = Named(name);
			places.push_back({ent->GetPhysics()->GetOrigin(), ent->GetPhysics()->GetAxis().ToAngles()});
		}
		return places;
	}
	static void ExpectSamePlaces(const std::vector<Place> &a, const std::vector<Place> &b) {
		ASSERT_EQ(a.size(), b.size());
		for (size_t i = 0; i < a.size(); i++) {
			SCOPED_TRACE(NAMES[i]);
			EXPECT_TRUE(a[i].origin.Compare(b[i].origin, 0.001f)) << a[i].origin.ToString() << " / " << b[i].origin.ToString();
			EXPECT_TRUE(a[i].angles.Compare(b[i].angles, 0.001f)) << a[i].angles.ToString() << " / " << b[i].angles.ToString();
		}
	}
	// Where the whole save holds the bytes of the binary mover `name`: its
	// two positions lead them (its own physics may hold them again later).
	static size_t BinaryAt(const std::string &save, const char *name) {
		const size_t at = save.find(SaveImage(Named(name)).substr(0, 24));
		EXPECT_NE(at, std::string::npos) << name;
		return at;
	}
	static constexpr const char *NAMES[] = {"m", "d", "car", "spin", "bob", "plat"};
};

TEST_F(MoverSave, MoversSavedMidMoveComeBackToTheSameImageAndPlaceAtTheSameTime) {
	LoadMovers();
	Tics(2);
	static_cast<kaMover *>(Named("m"))->MoveToPos(kaVec3(0, 0, 64));
	Activate("d", Named("other"));
	RunFor(400);
	ASSERT_EQ(static_cast<kaDoor *>(Named("d"))->GetMoverState(), BIN_1TO2);
	const kaElevator *car = static_cast<kaElevator *>(Named("car"));
	ASSERT_NE(car->GetFloorInfo(2), nullptr);
	ASSERT_EQ(car->AtFloor(), 2);
	ASSERT_GT(Named("car")->GetPhysics()->GetOrigin().z, 1.0f) << "on its way";

	std::vector<std::string> images;
	for (const char *name : NAMES) {
		images.push_back(SaveImage(Named(name)));
		ASSERT_GT(images.back().size(), 64u) << name;
	}
	const std::string saved = SaveGameBytes();
	const int savedAt = gameLocal.time;
	RunFor(500);
	const std::vector<Place> straight = Places();
	const int straightAt = gameLocal.time;

	ASSERT_TRUE(Restore(saved));
	EXPECT_EQ(gameLocal.time, savedAt);
	for (size_t i = 0; i < std::size(NAMES); i++) {
		SCOPED_TRACE(NAMES[i]);
		EXPECT_TRUE(SaveImage(Named(NAMES[i])) == images[i]) << "save, restore, save";
	}
	RunFor(500);
	EXPECT_EQ(gameLocal.time, straightAt);
	ExpectSamePlaces(Places(), straight);
	EXPECT_EQ(static_cast<kaElevator *>(Named("car"))->GetState(), ELEV_READY);
}

// An elevator saved between floors, its car moving with its sounds playing
// from its emitter, comes back where it was and reaches its floor when it
// would have: the emitters come back with the save, each at its index.
class MoverSaveWithSounds : public MoverSave {
protected:
	void BeforeStart() override {
		UseSoundShaders();
		Add("sound/movers.sndshd", "car_move { sound/move.wav }\ncar_stop { sound/stop.wav }\n");
		soundWorld = &sounds;
	}
	void TearDown() override {
		MoverSave::TearDown();
		gameSoundWorld = nullptr;
	}
	SavedSoundWorld sounds;
};

TEST_F(MoverSaveWithSounds, AnElevatorSavedBetweenFloorsWithItsSoundsComesBack) {
	ASSERT_EQ(Load({"\"classname\" \"func_elevator\" " +
						BrushEntity("car",
							"\"floorPos_1\" \"0 0 0\" \"floorPos_2\" \"0 0 128\" \"floor\" \"2\" "
							"\"snd_move\" \"car_move\" \"snd_decel\" \"car_stop\"",
							kaVec3(200, -32, 0), kaVec3(264, 32, 8))}),
		"");
	RunFor(400);
	const kaElevator *car = static_cast<kaElevator *>(Named("car"));
	ASSERT_GT(car->GetPhysics()->GetOrigin().z, 1.0f) << "on its way";
	ASSERT_LT(car->GetPhysics()->GetOrigin().z, 127.0f);
	ASSERT_GT(sounds.NumEmitters(), 1) << "its sounds have an emitter";
	const std::string saved = SaveGameBytes();
	const float savedZ = car->GetPhysics()->GetOrigin().z;
	int arrived = -1;
	for (int t = 0; t < 5000 && arrived < 0; t += 16) {
		Tics(1);
		if (Named("car")->GetPhysics()->GetOrigin().z >= 128.0f) arrived = gameLocal.time;
	}
	ASSERT_GT(arrived, 0);

	ASSERT_EQ(GameError([&] { ASSERT_TRUE(Restore(saved)); }), "");
	EXPECT_FLOAT_EQ(Named("car")->GetPhysics()->GetOrigin().z, savedZ) << "where it was";
	int again = -1;
	for (int t = 0; t < 5000 && again < 0; t += 16) {
		Tics(1);
		if (Named("car")->GetPhysics()->GetOrigin().z >= 128.0f) again = gameLocal.time;
	}
	EXPECT_EQ(again, arrived) << "at its floor when it would have been";
}

// A save that names another entity as the owner of a mover's physics is
// refused as the physics is read (the mover's physics would not have handed
// itself back as the mover went); the good save loads after it, and its
// mover moves and goes without a trace.
TEST_F(MoverSave, APhysicsThatNamesAnotherOwnerIsRefused) {
	LoadMovers();
	Tics(2);
	kaMover *mover = static_cast<kaMover *>(Named("m"));
	const std::string good = SaveGameBytes();
	mover->Physics().SetSelf(Named("other"));
	const std::string bad = SaveGameBytes();
	mover->Physics().SetSelf(mover);

	EXPECT_EQ(GameFailure([&] { Restore(bad); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "entity 'm'"));
	ASSERT_TRUE(Restore(good));
	mover = static_cast<kaMover *>(Named("m"));
	ASSERT_EQ(mover->GetPhysics(), &mover->Physics());
	mover->MoveToPos(kaVec3(0, 0, 64));
	RunFor(1500);
	EXPECT_TRUE(Origin("m").Compare(kaVec3(0, 0, 64), 0.01f)) << Origin("m").ToString();
	delete mover;
	EXPECT_EQ(Named("m"), nullptr);
}

// A state saved right after one was loaded, before a frame ran (a frontend's
// rewind does this), still holds the spline the first restore attaches only
// at its next frame.
TEST_F(MoverSave, ASplineMoveSavedAgainBeforeItsFirstFrameIsKept) {
	const std::vector<std::string> ents = {
		"\"classname\" \"func_mover\" " + BrushEntity("sm", "\"move_time\" \"2\"", kaVec3(-8, -8, -8), kaVec3(8, 8, 8)),
		"\"classname\" \"thing\" \"name\" \"path\" \"curve_CatmullRomSpline\" \"4 ( 0 0 0 64 0 0 64 64 0 0 64 32 )\"",
	};
	ASSERT_EQ(Load(ents), "");
	Tics(2);
	Named("sm")->ProcessEvent(kaEventDef::FindEvent("startSpline"), Named("path"));
	RunFor(500);
	const kaVec3 mid = Origin("sm");
	ASSERT_GT(mid.Length(), 1.0f) << "on its way";
	const std::string saved = SaveGameBytes();
	RunFor(700);
	const kaVec3 straight = Origin("sm");

	ASSERT_TRUE(Restore(saved));
	const std::string again = SaveGameBytes();
	ASSERT_TRUE(Restore(again));
	RunFor(700);
	EXPECT_TRUE(Origin("sm").Compare(straight, 0.001f)) << Origin("sm").ToString() << " / " << straight.ToString();
}

int32_t IntAt(const std::string &bytes, size_t at) {
	int32_t value = 0;
	memcpy(&value, &bytes[at], 4);
	return value;
}

void SetIntAt(std::string &bytes, size_t at, int32_t value) {
	memcpy(&bytes[at], &value, 4);
}

// A save whose mover fields are out of their range, whose companion door is
// none, or whose team links (the movers' or those of entities bound
// together) do not make a chain from the master (a circle made every walk of
// the team run forever) is the restore error; the good save loads after each
// and its movers run on.
TEST_F(MoverSave, DamagedStatesCompanionsAndTeamsAreTheRestoreError) {
	// doors of their own sizes and ways, so that their positions tell them
	// apart (the errors name the movers the patched indexes reach)
	const std::vector<std::string> ents = {
		"\"classname\" \"func_mover\" " + BrushEntity("m", "\"move_time\" \"1\"", kaVec3(-8, -8, -8), kaVec3(8, 8, 8)),
		"\"classname\" \"func_door\" " + BrushEntity("d", "\"angle\" \"0\"", kaVec3(101, -32, 0), kaVec3(163, 32, 8)),
		"\"classname\" \"func_door\" " + BrushEntity("d2", "\"angle\" \"90\"", kaVec3(101, 168, 0), kaVec3(141, 200, 8)),
		"\"classname\" \"func_plat\" " + BrushEntity("plat", "", kaVec3(500, -32, 0), kaVec3(564, 32, 48)),
		"\"classname\" \"thing\" \"name\" \"other\"",
	};
	ASSERT_EQ(Load(ents), "");
	Tics(2);
	kaMover *mover = static_cast<kaMover *>(Named("m"));
	mover->MoveToPos(kaVec3(0, 0, 64));
	Named("other")->Bind(Named("d"), false);
	RunFor(200);
	const std::string good = SaveGameBytes();

	// binary movers: positions (24 bytes), state, team master, next in team
	const size_t door = BinaryAt(good, "d"), door2 = BinaryAt(good, "d2");
	const int32_t doorIndex = IntAt(good, door + 28), door2Index = IntAt(good, door2 + 28);
	const int32_t platIndex = IntAt(good, BinaryAt(good, "plat") + 28);
	const size_t companion = door + SaveImage(Named("d")).size() - 4;
	// the mover's stages follow its physics
	kaFile_Memory physics("physics");
	kaSaveGame physicsSave(&physics);
	physicsSave.WriteStaticObject(mover->Physics());
	const std::string stages = SaveImage(mover).substr(size_t(physics.Length()), 28);
	const size_t stage = good.find(stages);
	ASSERT_NE(stage, std::string::npos);
	ASSERT_EQ(stage, good.rfind(stages));
	// the links of the entity bound to the door: bind master, joint, body,
	// team master, next in team
	const int32_t bound[] = {doorIndex, -1, -1, doorIndex, 0};
	const size_t boundAt = good.find(std::string(reinterpret_cast<const char *>(bound), sizeof(bound)));
	ASSERT_NE(boundAt, std::string::npos);

	const struct {
		const char *what;
		std::vector<std::pair<size_t, int32_t>> patches;
		const char *entity;  // the entity the error names
	} cases[] = {
		{"translation stage 7", {{stage, 7}}, "kaMover 'm'"},
		{"door state -1", {{door + 24, -1}}, "kaDoor 'd'"},
		{"a plat as companion door", {{companion, platIndex}}, "door 'd'"},
		{"a team in a circle", {{door + 32, door2Index}, {door2 + 28, doorIndex}, {door2 + 32, doorIndex}},
			"entity 'd'"},
		{"masters of each other", {{door + 28, door2Index}, {door2 + 28, doorIndex}}, "entity 'd'"},
		{"a member off its master's chain", {{door2 + 28, doorIndex}}, "entity 'd2'"},
		{"a bind team in a circle", {{boundAt + 16, doorIndex}}, "entity 'd'"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		std::string bad = good;
		for (const auto &patch : c.patches) {
			SetIntAt(bad, patch.first, patch.second);
		}
		EXPECT_EQ(GameFailure([&] { Restore(bad); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, c.entity));
		ASSERT_TRUE(Restore(good));
	}
	Activate("d", Named("other"));
	RunFor(1500);
	EXPECT_TRUE(Origin("m").Compare(kaVec3(0, 0, 64), 0.01f)) << Origin("m").ToString();
	EXPECT_EQ(static_cast<kaDoor *>(Named("d"))->GetMoverState(), BIN_POS2);
}

// A clip model of an entity's physics that names another entity as its own
// is refused as it is read: linked for that one, it would outlive it in the
// clip world.
TEST_F(MoverSave, AClipModelOfAnotherEntityIsRefused) {
	LoadMovers();
	Tics(2);
	kaMover *mover = static_cast<kaMover *>(Named("m"));
	const std::string good = SaveGameBytes();
	mover->Physics().GetClipModel()->SetEntity(Named("other"));
	const std::string bad = SaveGameBytes();
	mover->Physics().GetClipModel()->SetEntity(mover);

	EXPECT_EQ(GameFailure([&] { Restore(bad); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "entity 'm'"));
	ASSERT_TRUE(Restore(good));
	EXPECT_EQ(Named("m")->GetPhysics()->GetClipModel()->GetEntity(), Named("m"));
}

TEST_F(MoverSave, ACopyReadFromTheSnapshotMovesAsTheOriginalDoes) {
	LoadMovers();
	Tics(2);
	static_cast<kaMover *>(Named("m"))->MoveToPos(kaVec3(0, 0, 64));
	Activate("d", Named("other"));
	RunFor(300);
	const std::pair<const char *, const char *> pairs[] = {{"m", "m2"}, {"d", "d2"}};
	for (const auto &pair : pairs) {
		SCOPED_TRACE(pair.first);
		byte buffer[1024];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		kaBitMsgDelta writer;
		writer.Init(nullptr, nullptr, &msg);
		Named(pair.first)->WriteToSnapshot(writer);
		kaBitMsgDelta reader;
		reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
		Named(pair.second)->ReadFromSnapshot(reader);
		EXPECT_EQ(msg.GetReadCount(), msg.GetSize()) << "read as written";
		EXPECT_TRUE(Origin(pair.second).Compare(Origin(pair.first), 0.001f));
		// the client runs the copy's motion on
		Named(pair.second)->BecomeActive(TH_PHYSICS);
	}
	EXPECT_EQ(static_cast<kaMover *>(Named("m2"))->TransStages().stage,
		static_cast<kaMover *>(Named("m"))->TransStages().stage);
	EXPECT_EQ(static_cast<kaDoor *>(Named("d2"))->GetMoverState(), BIN_1TO2);
	RunFor(200);
	for (const auto &pair : pairs) {
		SCOPED_TRACE(pair.first);
		EXPECT_TRUE(Origin(pair.second).Compare(Origin(pair.first), 0.001f)) << Origin(pair.second).ToString();
	}
}

}  // namespace
