// The map's logic across a save game in the sample's box room: a trigger's
// delayed action, saved one second into its two, fires at the same game
// time after the load as it would have without it, and the world's keys
// are applied again without a script thread started; the props come back
// with their links, timers and counts.
#include <string>

#include "kalib/services/File.h"
#include "vesk/SysCvar.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/gamesys/Event.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Damagable.h"
#include "vesk/world/ForceField.h"
#include "vesk/world/Speaker.h"
#include "vesk/world/Trigger.h"

namespace {

// Notes the game time of its activations.
class FireClock : public kaEntity {
public:
	KA_GAME_CLASS(FireClock);
	static int firedAt;
	void Event_Activate(kaEntity *) { firedAt = gameLocal.time; }
};

int FireClock::firedAt = -1;

KA_GAME_CLASS_DEFINE(FireClock, kaEntity)
	KA_GAME_EVENT(EV_Activate, FireClock::Event_Activate)
KA_GAME_CLASS_END

class WorldSave : public SampleMap {
protected:
	void AddFiles() override {
		Add("def/clock.def", "entityDef fire_clock { \"spawnclass\" \"FireClock\" }\n");
		// a level script whose main waits without end
		Add("maps/testbox.script", "void main() { while (1) { sys.wait(1); } }\n");
	}
	// Tics until the clock has fired; its time.
	int RunUntilFired() {
		for (int i = 0; i < 300 && FireClock::firedAt < 0; i++) {
			Tics(1);
		}
		return FireClock::firedAt;
	}
	bool Restore(const std::string &bytes) {
		kaFile_Memory file("save", bytes.data(), int(bytes.size()));
		return game->InitFromSaveGame("maps/testbox.map", world, nullptr, &file);
	}
};

TEST_F(WorldSave, ADelayedActionSavedHalfwayFiresAtTheSameTimeAfterTheLoad) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(5);
	kaDict clockArgs;
	clockArgs.Set("classname", "fire_clock");
	clockArgs.Set("name", "clock");
	ASSERT_TRUE(gameLocal.SpawnEntityDef(clockArgs));
	kaDict triggerArgs;
	triggerArgs.Set("classname", "trigger_multiple");
	triggerArgs.Set("name", "delayed");
	triggerArgs.Set("delay", "2");
	triggerArgs.Set("target", "clock");
	kaEntity *trigger = nullptr;
	ASSERT_TRUE(gameLocal.SpawnEntityDef(triggerArgs, &trigger));
	Tics(1);  // the targets are found

	const int activated = gameLocal.time;
	trigger->ProcessEvent(&EV_Activate, gameLocal.GetLocalPlayer());
	while (gameLocal.time < activated + 1000) {
		Tics(1);
	}
	const std::string saved = SaveGameBytes();
	const int threads = kaThread::NumThreads();
	const int straight = RunUntilFired();
	EXPECT_GE(straight, activated + 2000);
	EXPECT_LT(straight, activated + 2017);

	FireClock::firedAt = -1;
	g_gravity.SetFloat(5.0f);
	ASSERT_TRUE(Restore(saved));
	while (game->RestoreVisualsStep(64)) {
	}
	EXPECT_EQ(g_gravity.GetFloat(), 1066.0f) << "the world's keys applied again";
	EXPECT_EQ(kaThread::NumThreads(), threads) << "the level script's main comes back, no new one starts";
	EXPECT_EQ(FireClock::firedAt, -1);
	EXPECT_EQ(RunUntilFired(), straight);
}

}  // namespace

namespace {

// The props keep their state across a save: a spring links again, a timed
// speaker keeps its timer and a damagable its count of breaks.
TEST_F(WorldSave, PropsComeBackAsTheyWereSaved) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(2);
	const auto spawn = [](std::initializer_list<std::pair<const char *, const char *>> keys) {
		kaDict args;
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaEntity *ent = nullptr;
		EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &ent));
		return ent;
	};
	spawn({{"classname", "func_spring"}, {"name", "spring"}, {"ent2", "player1"}});
	spawn({{"classname", "speaker"}, {"name", "spk"}, {"wait", "3"}});
	kaEntity *glass = spawn({{"classname", "func_damagable"}, {"name", "glass"}, {"count", "3"}});
	Tics(2);
	glass->ProcessEvent(&EV_Activate, gameLocal.GetLocalPlayer());
	ASSERT_TRUE(static_cast<kaSpring *>(gameLocal.FindEntity("spring"))->IsLinked());

	const std::string saved = SaveGameBytes();
	ASSERT_TRUE(Restore(saved));
	while (game->RestoreVisualsStep(64)) {
	}
	Tics(1);
	kaSpring *spring = static_cast<kaSpring *>(gameLocal.FindEntity("spring"));
	ASSERT_NE(spring, nullptr);
	EXPECT_TRUE(spring->IsLinked()) << "linked again after the load";
	EXPECT_EQ(spring->GetEnt2(), gameLocal.GetLocalPlayer());
	EXPECT_TRUE(spring->IsActive());
	EXPECT_TRUE(static_cast<kaSound *>(gameLocal.FindEntity("spk"))->TimerOn());
	EXPECT_EQ(static_cast<kaDamagable *>(gameLocal.FindEntity("glass"))->GetCount(), 2);
}

}  // namespace
