// Steam pipes and claws on the box figure: the claw's fingers must be hinges
// of its figure, they turn toward the angle asked and hold where they are,
// and the steam acts on a named body.
#include <cstring>
#include <vector>

#include "AFFixture.h"
#include "renderer/models/Model.h"
#include "support/NullRenderWorld.h"
#include "vesk/af/AFEntity.h"
#include "vesk/gamesys/Event.h"

namespace {

// The box figure with finger hinges between its bodies; "claw3" only when asked.
std::string ClawFigure(const char *name, bool withClaw3) {
	std::string text = std::string("articulatedFigure ") + name +
		" {\n"
		"  settings { model \"figure_test\" contents corpse clipMask solid, corpse }\n"
		"  body \"hips\" { joint \"origin\" mod orientation model box( ( -8, -6, -8 ), ( 8, 6, 8 ) )\n"
		"    origin joint( \"hips\" ) density 0.1 }\n"
		"  body \"chest\" { joint \"chest\" mod orientation model box( ( -10, -6, -10 ), ( 10, 6, 10 ) )\n"
		"    origin joint( \"chest\" ) density 0.1 }\n"
		"  body \"head\" { joint \"head\" mod orientation model box( ( -5, -5, -5 ), ( 5, 5, 5 ) )\n"
		"    origin joint( \"head\" ) density 0.1 }\n";
	const char *const hinges[4][4] = {
		{"claw1", "chest", "hips", "chest"},
		{"claw2", "head", "chest", "head"},
		{"claw3", "head", "hips", "head"},
		{"claw4", "chest", "head", "chest"},
	};
	for (const auto &h : hinges) {
		if (!withClaw3 && std::string(h[0]) == "claw3") {
			continue;
		}
		text += std::string("  hinge \"") + h[0] + "\" { body1 \"" + h[1] + "\" body2 \"" + h[2] +
			"\" anchor joint( \"" + h[3] + "\" ) axis ( 0, 1, 0 ) }\n";
	}
	return text + "}\n";
}

// Keeps the model of the last render entity added.
class SteamModels : public NullRenderWorld {
public:
	int AddEntityDef(const renderEntity_s *re) override {
		last = re->hModel;
		return 7;
	}
	const kaRenderModel *last = nullptr;
};

class SteamClawTest : public AFTest {
protected:
	void SetUp() override {
		AFTest::SetUp();
		Add("af/claw.af", ClawFigure("claw_test", true) + ClawFigure("claw_three", false));
	}
	kaAFEntity_ClawFourFingers *Claw(const char *figure) {
		kaDict args;
		args.Set("name", "grabber");
		args.Set("model", "figure_test");
		args.Set("articulatedFigure", figure);
		return Spawn<kaAFEntity_ClawFourFingers>(args);
	}
	// a pipe whose steam jets from its figure's chest, drawn with a model
	kaAFEntity_SteamPipe *JettingPipe() {
		kaDict args;
		args.Set("name", "pipe");
		args.Set("model", "figure_test");
		args.Set("articulatedFigure", "figure_test");
		args.Set("steamBody", "chest");
		args.Set("model_steam", "models/steam.lwo");
		return Spawn<kaAFEntity_SteamPipe>(args);
	}
};

TEST_F(SteamClawTest, AClawWithoutItsFingerHingesIsTheGameErrorNamingTheFirstMissing) {
	Start();
	kaDict args;
	args.Set("name", "grabber");
	args.Set("model", "figure_test");
	args.Set("articulatedFigure", "figure_test");
	const std::string error = GameError([&] { Spawn<kaAFEntity_ClawFourFingers>(args); });
	EXPECT_NE(error.find("kaClaw_FourFingers 'grabber': can't find claw constraint 'claw1'"), std::string::npos)
		<< error;
}

TEST_F(SteamClawTest, AClawLackingItsThirdFingerNamesIt) {
	Start();
	const std::string error = GameError([&] { Claw("claw_three"); });
	EXPECT_NE(error.find("kaClaw_FourFingers 'grabber': can't find claw constraint 'claw3'"), std::string::npos)
		<< error;
}

TEST_F(SteamClawTest, TheFingersTurnTowardTheAngleAskedAndHoldWhereTheyAreWhenStopped) {
	Start();
	kaAFEntity_ClawFourFingers *claw = Claw("claw_test");
	ASSERT_NE(claw, nullptr);
	claw->GetAFPhysics()->PutToRest();
	claw->ProcessEvent(kaEventDef::FindEvent("setFingerAngle"), 30.0f);
	EXPECT_FALSE(claw->GetAFPhysics()->IsAtRest()) << "a resting claw wakes to move";
	for (int i = 0; i < 4; i++) {
		EXPECT_FLOAT_EQ(claw->GetFinger(i)->GetSteering()->GetSteerAngle(), 30.0f) << i;
		EXPECT_FLOAT_EQ(claw->GetFinger(i)->GetSteering()->GetSteerSpeed(), 0.5f) << i;
	}
	for (int i = 0; i < 5; i++) {
		claw->Think();
	}
	claw->ProcessEvent(kaEventDef::FindEvent("stopFingers"));
	for (int i = 0; i < 4; i++) {
		EXPECT_FLOAT_EQ(claw->GetFinger(i)->GetSteering()->GetSteerAngle(), claw->GetFinger(i)->GetAngle()) << i;
	}
}

// The fingers' hinges are the claw's own save: a restored claw finds them
// in its restored figure with their steering.
TEST_F(SteamClawTest, AClawSavesAndRestoresItsFingers) {
	Start();
	kaAFEntity_ClawFourFingers *claw = Claw("claw_test");
	claw->ProcessEvent(kaEventDef::FindEvent("setFingerAngle"), 20.0f);
	claw->Think();
	const std::string saved = SaveEntity(claw);
	kaAFEntity_ClawFourFingers *copy = RestoreEntity<kaAFEntity_ClawFourFingers>(saved, claw);
	ASSERT_NE(copy, nullptr);
	for (int i = 0; i < 4; i++) {
		ASSERT_NE(copy->GetFinger(i), nullptr) << i;
		EXPECT_NE(copy->GetFinger(i), claw->GetFinger(i)) << "the copy's own figure";
		EXPECT_FLOAT_EQ(copy->GetFinger(i)->GetSteering()->GetSteerAngle(), 20.0f) << i;
	}
	// its pose is made again, so its first update presents it; saved again
	// before that, it writes what it was read from
	EXPECT_TRUE(copy->GetAnimator()->FrameHasChanged(gameLocal.time));
	const std::string again = SaveEntity(copy);
	ASSERT_EQ(again.size(), saved.size());
	for (size_t i = 0; i < saved.size(); i++) {
		EXPECT_EQ(again[i], saved[i]) << "byte " << i;
	}
	DeleteRestored(copy);
}

TEST_F(SteamClawTest, ASteamPipeActsOnItsNamedBodyAndNeedsOne) {
	Start();
	kaDict args;
	args.Set("model", "figure_test");
	args.Set("articulatedFigure", "figure_test");
	args.Set("steamBody", "chest");
	kaAFEntity_SteamPipe *pipe = Spawn<kaAFEntity_SteamPipe>(args);
	EXPECT_EQ(pipe->GetPhysics(), pipe->GetAFPhysics());
	EXPECT_TRUE(pipe->thinkFlags & TH_THINK);
	EXPECT_TRUE(pipe->fl.takedamage);
	EXPECT_EQ(pipe->GetSteamModelDefHandle(), -1) << "no steam model without \"model_steam\"";

	// a model definition's mesh, or a file name straight from the models
	SteamModels world;
	kaRenderWorld *oldWorld = gameRenderWorld;
	gameRenderWorld = &world;
	const struct {
		const char *steam;
		const char *model;
	} steams[] = {{"figure_test", "models/figure.md5mesh"}, {"models/steam.lwo", "models/steam.lwo"}};
	for (const auto &steam : steams) {
		args.Set("model_steam", steam.steam);
		kaAFEntity_SteamPipe *jetting = Spawn<kaAFEntity_SteamPipe>(args);
		EXPECT_GE(jetting->GetSteamModelDefHandle(), 0) << steam.steam;
		ASSERT_NE(world.last, nullptr);
		EXPECT_STREQ(world.last->Name(), steam.model) << steam.steam;
	}
	// without a render world there is no steam to show
	gameRenderWorld = nullptr;
	kaAFEntity_SteamPipe *unseen = Spawn<kaAFEntity_SteamPipe>(args);
	EXPECT_EQ(unseen->GetSteamModelDefHandle(), -1);
	unseen->Think();
	gameRenderWorld = oldWorld;

	args.Set("model_steam", "");
	args.Set("steamBody", "");
	EXPECT_NE(GameError([&] { Spawn<kaAFEntity_SteamPipe>(args); }), "") << "the empty default names no body";
}

// A restored pipe goes on from where it was saved: its figure's bodies and
// its steam model are where the save left them, not at the spawn pose, and
// from the same draws the next think moves both alike.
TEST_F(SteamClawTest, ASteamPipeRestoresWhereItsSteamWas) {
	Start();
	SteamModels world;
	kaRenderWorld *oldWorld = gameRenderWorld;
	gameRenderWorld = &world;
	kaAFEntity_SteamPipe *pipe = JettingPipe();
	const int chest = pipe->GetAFPhysics()->GetBodyId("chest");
	const kaVec3 spawned = pipe->GetAFPhysics()->GetOrigin(chest);
	for (int t = 16; t <= 320; t += 16) {
		gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = t;
		pipe->Think();
	}
	const kaVec3 at = pipe->GetAFPhysics()->GetOrigin(chest);
	ASSERT_GT((at - spawned).Length(), 1.0f) << "the steam has pushed the pipe about";

	const std::string saved = SaveEntity(pipe);
	kaAFEntity_SteamPipe *copy = RestoreEntity<kaAFEntity_SteamPipe>(saved, pipe);
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy->GetAFPhysics(), pipe->GetAFPhysics()) << "the copy's own figure";
	EXPECT_EQ(copy->GetPhysics(), copy->GetAFPhysics());
	EXPECT_TRUE(copy->thinkFlags & TH_THINK);
	EXPECT_GE(copy->GetSteamModelDefHandle(), 0);
	ExpectNear(copy->GetAFPhysics()->GetOrigin(chest), at);
	ExpectNear(copy->GetSteamRenderEntity().origin, at);
	ASSERT_NE(copy->GetSteamRenderEntity().hModel, nullptr);
	EXPECT_STREQ(copy->GetSteamRenderEntity().hModel->Name(), "models/steam.lwo");

	const int seed = gameLocal.random.GetSeed();
	gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = 336;
	pipe->Think();
	gameLocal.random.SetSeed(seed);
	copy->Think();
	ExpectNear(copy->GetAFPhysics()->GetOrigin(chest), pipe->GetAFPhysics()->GetOrigin(chest));
	ExpectNear(copy->GetSteamRenderEntity().origin, pipe->GetSteamRenderEntity().origin);
	DeleteRestored(copy);
	gameRenderWorld = oldWorld;
}

// Saved mid-jet and restored, a pipe given the same draws runs on exactly as
// the saved one did, tic for tic: its body and its steam model where the
// saved pipe's were, to the bit (a frame shows the smallest difference the
// steam's puffs make). Its joints' friction is bounded by the force each
// joint last took, which goes with the save.
TEST_F(SteamClawTest, ARestoredPipeJetsOnExactlyAsTheSavedOne) {
	Start();
	SteamModels world;
	kaRenderWorld *oldWorld = gameRenderWorld;
	gameRenderWorld = &world;
	kaAFEntity_SteamPipe *pipe = JettingPipe();
	const int chest = pipe->GetAFPhysics()->GetBodyId("chest");
	const auto setTime = [](int t) { gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = t; };
	for (int t = 16; t <= 64; t += 16) {
		setTime(t);
		pipe->Think();
	}
	const std::string saved = SaveEntity(pipe);
	const int seed = gameLocal.random.GetSeed();
	kaAFEntity_SteamPipe *copy = RestoreEntity<kaAFEntity_SteamPipe>(saved, pipe);
	ASSERT_NE(copy, nullptr);
	// each runs on alone from the save's draws, the other out of its way
	const auto runOn = [&](kaAFEntity_SteamPipe *ent, kaAFEntity_SteamPipe *other) {
		other->GetPhysics()->DisableClip();
		ent->GetPhysics()->EnableClip();
		gameLocal.random.SetSeed(seed);
		std::vector<kaVec3> places;
		for (int t = 80; t <= 1040; t += 16) {
			setTime(t);
			ent->Think();
			places.push_back(ent->GetAFPhysics()->GetOrigin(chest));
			places.push_back(ent->GetSteamRenderEntity().origin);
		}
		return places;
	};
	const std::vector<kaVec3> straight = runOn(pipe, copy), restored = runOn(copy, pipe);
	ASSERT_EQ(restored.size(), straight.size());
	for (size_t i = 0; i < straight.size(); i++) {
		ASSERT_EQ(memcmp(&restored[i], &straight[i], sizeof(kaVec3)), 0)
			<< "tic " << i / 2 << (i % 2 ? ", the steam: " : ", the body: ") << restored[i].ToString(8)
			<< " against " << straight[i].ToString(8);
	}
	DeleteRestored(copy);
	gameRenderWorld = oldWorld;
}

}  // namespace
