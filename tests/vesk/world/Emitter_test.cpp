// Emitters and splats starting and stopping their particles, their copies
// in a snapshot, smoke runs switched by activation, and text labels that
// only designers see.
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/geometry/Winding.h"
#include "support/NullRenderWorld.h"
#include "kalib/BitMsg.h"
#include "vesk/world/Emitter.h"

namespace {

// Spawns emitters, splats, smoke and text labels from key strings, runs a few frames, activates
// them and checks the state they leave behind: shader parameters, think flags, the smoke time and
// the decals thrown. Entities are found again by name, so the key strings and the lookups must
// agree on "e", "copy", "s" and "t". Copies are tested by carrying state from an activated entity
// to one that was never activated, through a snapshot message or a save image. The splat test runs
// on a render world that only records decals, so that repeated marks can be compared point by
// point.
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_PARTICLE_STOPTIME = 8;

class Emitters : public WorldTest {
protected:
	// text labels draw into the render world
	void BeforeStart() override { UseOneAreaWorld(); }
	// The cast is unchecked, so the name must belong to an emitter or a type derived from it, as
	// func_splat's is.
	static kaFuncEmitter *Emitter(const char *name = "e") { return static_cast<kaFuncEmitter *>(Named(name)); }
	static float Parm(int n, const char *name = "e") { return Named(name)->GetRenderEntity()->shaderParms[n]; }
};

TEST_F(Emitters, ActivationStartsAndStopsTheParticles) {
	struct Case {
		const char *keys;
		// stopped at spawn, then after each of three activations
		std::vector<bool> stopped;
	};
	const Case cases[] = {
		{"\"classname\" \"func_emitter\"", {false, true, false, true}},
		{"\"classname\" \"func_emitter\" \"start_off\" \"1\"", {true, false, true, false}},
		{"\"classname\" \"func_emitter\" \"cycleTrigger\" \"1\"", {false, false, false, false}},
		{"\"classname\" \"func_splat\" \"splatCount\" \"3\"", {false, true, false, true}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys);
		ASSERT_EQ(Load({std::string("\"name\" \"e\" ") + c.keys}), "");
		Tics(1);
		ASSERT_TRUE(Named("e")->IsType(kaFuncEmitter::Type));
		std::vector<bool> stopped = {Emitter()->IsStopped()};
		// Zero marks running particles, so an emitter that spawns stopped carries a tiny nonzero
		// stop time instead.
		EXPECT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME), c.stopped[0] ? 0.001f : 0.0f);
		for (int i = 0; i < 3; i++) {
			// The clock moves on between activations, so a stamp left by the previous one cannot
			// pass for the new one.
			Tics(2);
			Activate("e", nullptr);
			stopped.push_back(Emitter()->IsStopped());
			// The game clock counts milliseconds and the parameters seconds: a time of 48 gives
			// 0.048.
			const float now = 0.001f * gameLocal.time;
			if (Emitter()->IsStopped()) {
				EXPECT_FLOAT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME), now) << "stops from now";
			} else {
				EXPECT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME), 0.0f);
				// The cycleTrigger row comes here after all three activations: each must stamp the
				// offset anew although the emitter never reads as stopped.
				EXPECT_FLOAT_EQ(Parm(SHADERPARM_TIMEOFFSET), -now) << "restarts from now";
			}
		}
		EXPECT_EQ(stopped, c.stopped);
		// the splat's decals come later; without materials it projects none
		Tics(30);
	}
}

TEST_F(Emitters, ACopyReadFromTheSnapshotStopsAsTheOriginal) {
	ASSERT_EQ(Load({"\"classname\" \"func_emitter\" \"name\" \"e\"", "\"classname\" \"func_emitter\" \"name\" \"copy\""}),
		"");
	Tics(3);
	Activate("e", nullptr);
	byte buffer[64];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta writer;
	writer.Init(nullptr, nullptr, &msg);
	Emitter()->WriteToSnapshot(writer);
	kaBitMsgDelta reader;
	// The cast to const selects the Init overload for reading; the plain pointer above selects the
	// one for writing.
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	Emitter("copy")->ReadFromSnapshot(reader);
	// A field that is written but not read back would leave the read count short of the size.
	EXPECT_EQ(msg.GetReadCount(), msg.GetSize()) << "read as written";
	EXPECT_TRUE(Emitter("copy")->IsStopped());
	EXPECT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME, "copy"), Parm(SHADERPARM_PARTICLE_STOPTIME));
	EXPECT_EQ(Parm(SHADERPARM_TIMEOFFSET, "copy"), Parm(SHADERPARM_TIMEOFFSET));
	const std::string image = SaveImage(Emitter());
	// Saving the restored copy must yield the same image, so whatever the image holds has to
	// survive the round trip.
	RestoreImage(Emitter("copy"), image);
	EXPECT_EQ(SaveImage(Emitter("copy")), image);
}

// Keeps the decals thrown onto the world.
class DecalWorld : public NullRenderWorld {
public:
	void ProjectDecalOntoWorld(const kaFixedWinding &winding, const kaVec3 &, bool, float, const kaMaterial *material,
		int) override {
		// The winding is copied, so it can be compared after the caller's own is gone; the
		// material is compared by pointer.
		decals.push_back({winding, material});
	}
	struct Decal {
		kaFixedWinding winding;
		const kaMaterial *material;
	};
	std::vector<Decal> decals;
};

class Splats : public WorldTest {
protected:
	// The recorder is a member of the fixture, so it is still alive while the base class tears the
	// map down.
	void BeforeStart() override { renderWorld = &world; }
	DecalWorld world;
};

// A splat's marks, each turned by its own random angle, are made again alike
// when a saved game is restored: the render world's decals are not saved.
TEST_F(Splats, TheMarksAreMadeAgainWhenTheGameIsRestored) {
	// the copies are the splat as a restore finds it: its keys as they were
	const std::string keys = "\"classname\" \"func_splat\" \"mtr_splat\" \"textures/splat\" \"splatCount\" \"2\" "
							 "\"splatSize\" \"32\" \"splatDelay\" \"0\" \"name\" ";
	ASSERT_EQ(Load({keys + "\"e\"", keys + "\"copy\"", keys + "\"fresh\""}), "");
	Tics(1);
	Activate("e", nullptr);
	Tics(2);
	ASSERT_EQ(world.decals.size(), 2u);
	EXPECT_NE(world.decals[0].winding[0].ToVec3(), world.decals[1].winding[0].ToVec3()) << "turned apart";
	RestoreImage(Named("copy"), SaveImage(Named("e")));
	EXPECT_EQ(world.decals.size(), 2u) << "the restored world is not whole yet";
	Tics(1);
	ASSERT_EQ(world.decals.size(), 4u);
	// The copy's decals follow the original's: index 2 pairs with 0 and 3 with 1. Exact equality
	// of the points shows that the random angles were repeated, not drawn afresh.
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(world.decals[size_t(2 + i)].material, world.decals[size_t(i)].material);
		ASSERT_EQ(world.decals[size_t(2 + i)].winding.GetNumPoints(), world.decals[size_t(i)].winding.GetNumPoints());
		for (int p = 0; p < world.decals[size_t(i)].winding.GetNumPoints(); p++) {
			EXPECT_EQ(world.decals[size_t(2 + i)].winding[p].ToVec3(), world.decals[size_t(i)].winding[p].ToVec3());
		}
	}
	// a splat saved before it splatted makes none
	RestoreImage(Named("copy"), SaveImage(Named("fresh")));
	// The frame in which the earlier restore made its marks passes here without any, so the count
	// stays at 4.
	Tics(1);
	EXPECT_EQ(world.decals.size(), 4u);
}

TEST_F(Emitters, AnActivationWhileSmokeRunsLetsTheRunFinish) {
	ASSERT_EQ(Load({"\"classname\" \"func_smoke\" \"name\" \"s\" \"start_off\" \"1\""}), "");
	Tics(1);
	kaFuncSmoke *smoke = static_cast<kaFuncSmoke *>(Named("s"));
	EXPECT_EQ(smoke->GetSmokeTime(), 0);
	EXPECT_FALSE(smoke->thinkFlags & TH_UPDATEPARTICLES);
	Activate("s", nullptr);
	EXPECT_EQ(smoke->GetSmokeTime(), gameLocal.time);
	EXPECT_TRUE(smoke->Restarts());
	Tics(3);
	Activate("s", nullptr);
	// The second activation only clears the restart; the update flag stays set.
	EXPECT_FALSE(smoke->Restarts());
	EXPECT_TRUE(smoke->thinkFlags & TH_UPDATEPARTICLES) << "it still runs: it has no smoke to end";
	EXPECT_EQ(smoke->GetPhysics()->GetContents(), 0);
}

TEST_F(Emitters, ATextLabelThinksOnlyWhenForcedOutsideDevelopment) {
	const std::pair<const char *, bool> cases[] = {{"", false}, {"\"force\" \"1\"", true}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.first);
		ASSERT_EQ(Load({std::string("\"classname\" \"text\" \"name\" \"t\" \"text\" \"here\" ") + c.first}), "");
		Tics(2);
		// Masking picks the think bit out of the flags; the comparison turns it into a bool to
		// match the case.
		EXPECT_EQ((Named("t")->thinkFlags & TH_THINK) != 0, c.second);
	}
}

}  // namespace
