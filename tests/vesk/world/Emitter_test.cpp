// Emitters and splats starting and stopping their particles, their copies
// in a snapshot, smoke runs switched by activation, and text labels that
// only designers see.
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/BitMsg.h"
#include "vesk/world/Emitter.h"

namespace {

const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_PARTICLE_STOPTIME = 8;

class Emitters : public WorldTest {
protected:
	// text labels draw into the render world
	void BeforeStart() override { UseOneAreaWorld(); }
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
		EXPECT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME), c.stopped[0] ? 0.001f : 0.0f);
		for (int i = 0; i < 3; i++) {
			Tics(2);
			Activate("e", nullptr);
			stopped.push_back(Emitter()->IsStopped());
			const float now = 0.001f * gameLocal.time;
			if (Emitter()->IsStopped()) {
				EXPECT_FLOAT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME), now) << "stops from now";
			} else {
				EXPECT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME), 0.0f);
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
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	Emitter("copy")->ReadFromSnapshot(reader);
	EXPECT_EQ(msg.GetReadCount(), msg.GetSize()) << "read as written";
	EXPECT_TRUE(Emitter("copy")->IsStopped());
	EXPECT_EQ(Parm(SHADERPARM_PARTICLE_STOPTIME, "copy"), Parm(SHADERPARM_PARTICLE_STOPTIME));
	EXPECT_EQ(Parm(SHADERPARM_TIMEOFFSET, "copy"), Parm(SHADERPARM_TIMEOFFSET));
	const std::string image = SaveImage(Emitter());
	RestoreImage(Emitter("copy"), image);
	EXPECT_EQ(SaveImage(Emitter("copy")), image);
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
		EXPECT_EQ((Named("t")->thinkFlags & TH_THINK) != 0, c.second);
	}
}

}  // namespace
