// The speaker: timed replays, toggling by triggers and scripts, editor
// updates and sound swaps, heard through a sound world that notes each start
// and stop.
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "support/NullSoundSystem.h"
#include "vesk/world/Speaker.h"

namespace {

// Each emitter plays a sound of one second from its start until it is
// stopped or the second is over.
class NotingSoundWorld : public tavro_test::NullSoundWorld {
public:
	struct Emitter : public tavro_test::NullSoundEmitter {
		NotingSoundWorld *world = nullptr;
		int until = 0;
		int StartSound(const kaSoundShader *shader, int, float, int, bool) override {
			world->starts.push_back({gameLocal.time, shader ? shader->GetName() : ""});
			until = gameLocal.time + 1000;
			return 1000;
		}
		void StopSound(int) override {
			world->stops.push_back(gameLocal.time);
			until = 0;
		}
		bool CurrentlyPlaying() const override { return gameLocal.time < until; }
	};
	struct Start {
		int time;
		std::string shader;
	};
	kaSoundEmitter *AllocSoundEmitter() override {
		emitters.emplace_back(new Emitter);
		emitters.back()->world = this;
		return emitters.back().get();
	}
	std::vector<std::unique_ptr<Emitter>> emitters;
	std::vector<Start> starts;
	std::vector<int> stops;
};

class Speaker : public WorldTest {
protected:
	void BeforeStart() override { UseSoundShaders(); }
	void TearDown() override {
		WorldTest::TearDown();
		gameSoundWorld = nullptr;
	}
	// A map with one speaker "spk" of the keys, heard by `sounds`.
	void LoadSpeaker(const std::string &keys) {
		ASSERT_EQ(Load({"\"classname\" \"speaker\" \"name\" \"spk\" \"origin\" \"8 16 0\" \"s_shader\" \"hum\" " + keys}),
			"");
		gameSoundWorld = &sounds;
	}
	kaSound *Spk() { return static_cast<kaSound *>(Named("spk")); }
	std::vector<int> StartTimes() const {
		std::vector<int> times;
		for (const auto &s : sounds.starts) {
			times.push_back(s.time);
		}
		return times;
	}
	void RunUntil(int time) {
		while (gameLocal.time < time) {
			Tics(1);
		}
	}

	NotingSoundWorld sounds;
};

TEST_F(Speaker, ATimedSpeakerReplaysWithinItsSpread) {
	LoadSpeaker("\"wait\" \"10\" \"random\" \"3\"");
	const int spawned = gameLocal.time;
	EXPECT_TRUE(Spk()->TimerOn());
	RunUntil(spawned + 80000);
	const std::vector<int> times = StartTimes();
	ASSERT_GE(times.size(), 6u);
	int last = spawned;
	bool spread = false;
	for (int t : times) {
		EXPECT_GE(t - last, 7000 - 16);
		EXPECT_LE(t - last, 13000 + 16);
		spread |= std::abs(t - last - 10000) > 200;
		last = t;
	}
	EXPECT_TRUE(spread) << "the intervals never varied";
	EXPECT_EQ(sounds.starts[0].shader, "hum");
}

TEST_F(Speaker, ASpreadAtOrAboveTheWaitIsClampedWithAWarning) {
	logged.clear();
	LoadSpeaker("\"wait\" \"2\" \"random\" \"5\"");
	EXPECT_FLOAT_EQ(Spk()->GetRandom(), 1.999f);
	const std::string warning = "speaker 'spk' at (8 16 0) has random >= wait";
	EXPECT_NE(logged.find(warning), std::string::npos) << logged;
	EXPECT_EQ(logged.find(warning), logged.rfind(warning));

	// an editor update reads the keys again, and warns again
	logged.clear();
	kaDict changed = Spk()->spawnArgs;
	changed.Set("random", "4");
	Spk()->UpdateChangeableSpawnArgs(&changed);
	EXPECT_NE(logged.find(warning), std::string::npos) << logged;
	EXPECT_FLOAT_EQ(Spk()->GetRandom(), 1.999f);
	EXPECT_TRUE(Spk()->TimerOn());

	// the editor's keys take the place of the old ones: a key it no longer
	// has is gone, and without a wait there is no timer
	changed.Delete("wait");
	changed.Delete("random");
	Spk()->UpdateChangeableSpawnArgs(&changed);
	EXPECT_EQ(Spk()->spawnArgs.FindKey("wait"), nullptr);
	EXPECT_FLOAT_EQ(Spk()->GetRandom(), 0.0f);
	EXPECT_FALSE(Spk()->TimerOn());
}

TEST_F(Speaker, TriggeringATimedSpeakerStopsItsTimerThenRestartsItAtOnce) {
	LoadSpeaker("\"wait\" \"1\"");
	Activate("spk", Player());
	EXPECT_FALSE(Spk()->TimerOn());
	const int stopped = gameLocal.time;
	RunUntil(stopped + 5000);
	EXPECT_TRUE(sounds.starts.empty());

	Activate("spk", Player());
	EXPECT_TRUE(Spk()->TimerOn());
	EXPECT_EQ(StartTimes(), std::vector<int>{gameLocal.time});
	const int restarted = gameLocal.time;
	RunUntil(restarted + 2500);
	EXPECT_EQ(StartTimes().size(), 3u);
}

TEST_F(Speaker, AnUntimedSpeakerTogglesWithTriggersAndObeysOnAndOff) {
	LoadSpeaker("");
	EXPECT_FALSE(Spk()->TimerOn());
	// not waiting for a trigger and untimed: nothing starts at spawn
	EXPECT_TRUE(sounds.starts.empty());

	Activate("spk", Player());
	ASSERT_EQ(sounds.starts.size(), 1u);
	EXPECT_EQ(Spk()->GetPlayingUntilTime(), gameLocal.time + 1000);
	Tics(2);
	Activate("spk", Player());  // still playing: stops
	EXPECT_EQ(sounds.stops.size(), 1u);
	EXPECT_EQ(Spk()->GetPlayingUntilTime(), 0);
	Activate("spk", Player());  // silent: starts
	EXPECT_EQ(sounds.starts.size(), 2u);

	Spk()->ProcessEvent(&EV_Speaker_Off);
	EXPECT_EQ(sounds.stops.size(), 2u);
	EXPECT_FALSE(Spk()->TimerOn());
	Spk()->ProcessEvent(&EV_Speaker_On);
	EXPECT_EQ(sounds.starts.size(), 3u);
	EXPECT_FALSE(Spk()->TimerOn());
	RunUntil(gameLocal.time + 3000);
	EXPECT_EQ(sounds.starts.size(), 3u);
}

TEST_F(Speaker, OnStartsTheTimerOfATimedSpeakerAndOffCancelsIt) {
	LoadSpeaker("\"wait\" \"1\" \"s_waitfortrigger\" \"1\"");
	EXPECT_FALSE(Spk()->TimerOn());
	Spk()->ProcessEvent(&EV_Speaker_On);
	EXPECT_TRUE(Spk()->TimerOn());
	RunUntil(gameLocal.time + 2100);
	EXPECT_EQ(sounds.starts.size(), 3u);
	Spk()->ProcessEvent(&EV_Speaker_Off);
	RunUntil(gameLocal.time + 3000);
	EXPECT_EQ(sounds.starts.size(), 3u);
}

TEST_F(Speaker, ASwappedSoundStartsUnlessItWaitsForATrigger) {
	LoadSpeaker("");
	Spk()->SetSound("growl");
	ASSERT_EQ(sounds.starts.size(), 1u);
	EXPECT_EQ(sounds.starts[0].shader, "growl");
	// the same sound while it plays does not start again
	Spk()->SetSound("growl");
	EXPECT_EQ(sounds.starts.size(), 1u);
	Spk()->spawnArgs.Set("s_waitfortrigger", "1");
	Spk()->SetSound("hum");
	EXPECT_EQ(sounds.starts.size(), 1u);
	Activate("spk", Player());
	ASSERT_EQ(sounds.starts.size(), 2u);
	EXPECT_EQ(sounds.starts[1].shader, "hum");
}

}  // namespace
