// The game sound world in a save game of the sample's box room: the player's
// arrival sound, playing at the save, plays on from where it was after the
// restore; an emitter index the restored world does not have and a sound
// state the world refuses both fail the restore, leaving no object behind.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kalib/services/File.h"
#include "sound/snd_emitter.h"
#include "sound/snd_system.h"
#include "sound/snd_world.h"
#include "support/HostSession.h"
#include "support/NullSoundSystem.h"
#include "vesk/game/SampleMapFixture.h"

namespace {

// An emitter that answers an index no sound world has.
class StrayEmitter : public tavro_test::NullSoundEmitter {
public:
	int Index() const override { return 99; }
};

class SaveSound : public SampleMap {
protected:
	void AddFiles() override {
		oldSoundClass = declAllocators.sound;
		soundSystemLocal.RegisterDeclClasses();
	}
	void SetUp() override {
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		// the session's load names the version of the save it reads
		oldSession = session;
		session = &loader;
		snd_SetSampleRate(44100);
		soundSystemLocal.Init();
		soundSystemLocal.InitHW();
		soundSystemLocal.soundTime = 0;
		sounds.reset(static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(world)));
		soundSystemLocal.SetPlayingSoundWorld(sounds.get());
	}
	void TearDown() override {
		if (!skipped) {
			// the entities free their emitters into the world
			game->MapShutdown();
			soundSystemLocal.SetPlayingSoundWorld(nullptr);
			sounds.reset();
			soundSystemLocal.Shutdown();
			declAllocators.sound = oldSoundClass;
			session = oldSession;
		}
		SampleMap::TearDown();
	}

	// The box room with the sound world, and the player in it.
	void LoadWithSound() {
		ASSERT_TRUE(world->InitFromMap("maps/testbox"));
		game->InitFromNewMap("maps/testbox.map", world, sounds.get(), false, false, 0);
		while (game->InitFromNewMapPump()) {
		}
		game->SpawnPlayer(0);
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < 3; i++) {
			game->RunFrame(cmds);
		}
	}

	std::string Save() {
		kaFile_Memory file("save");
		game->SaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	// The restore's result, or false with the game error in `error`.
	bool Restore(const std::string &bytes) {
		kaFile_Memory file("save", bytes.data(), int(bytes.size()));
		commonLocal.ClearErrorHistory();
		bool restored = false;
		failure = tavro_test::Caught(
			[&] { restored = game->InitFromSaveGame("maps/testbox.map", world, sounds.get(), &file); });
		error = failure.text;
		return restored;
	}

	std::vector<int16_t> Mix(int frames) {
		std::vector<int16_t> out(size_t(frames) * 2);
		soundSystemLocal.MixFrameS16(out.data(), frames);
		return out;
	}
	static int Peak(const std::vector<int16_t> &samples) {
		int peak = 0;
		for (int16_t s : samples) {
			peak = std::max(peak, std::abs(int(s)));
		}
		return peak;
	}
	static int Now() { return soundSystemLocal.GetCurrentSampleTime(); }

	// The player's emitter and the channel that plays the arrival.
	static kaSoundEmitterLocal *PlayerEmitter() {
		kaEntity *player = gameLocal.GetLocalPlayer();
		return player ? static_cast<kaSoundEmitterLocal *>(player->GetSoundEmitter()) : nullptr;
	}
	static const kaSoundChannel *Arrival(const kaSoundEmitterLocal *emitter) {
		for (const kaSoundChannel &chan : emitter->channels) {
			if (chan.triggerState && chan.soundShader) {
				return &chan;
			}
		}
		return nullptr;
	}

	std::unique_ptr<kaSoundWorldLocal> sounds;
	tavro_test::caught_t failure;  // what the last restore raised
	std::string error;              // and its text
	kaDecl *(*oldSoundClass)() = nullptr;
	HostSession loader;
	kaSession *oldSession = nullptr;
};

TEST_F(SaveSound, TheArrivalPlaysOnAfterTheRestore) {
	LoadWithSound();
	kaSoundEmitterLocal *emitter = PlayerEmitter();
	ASSERT_NE(emitter, nullptr);
	Mix(2205);  // 50 ms of the half-second arrival
	const kaSoundChannel *chan = Arrival(emitter);
	ASSERT_NE(chan, nullptr);
	const kaSoundShader *shader = chan->soundShader;
	EXPECT_STREQ(shader->GetName(), "player/spawn");
	const int index = emitter->Index();
	const int offset = Now() - chan->triggerTime;
	EXPECT_EQ(offset, 2205);
	const std::string saved = Save();

	// time goes on without the game while the save is away
	Mix(4410);
	sounds->StopAllSounds();
	EXPECT_EQ(Peak(Mix(735)), 0);

	ASSERT_TRUE(Restore(saved)) << error;
	sounds->UnPause();
	kaSoundEmitterLocal *restored = PlayerEmitter();
	ASSERT_NE(restored, nullptr);
	EXPECT_EQ(restored->Index(), index);
	const kaSoundChannel *again = Arrival(restored);
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(again->soundShader, shader);
	EXPECT_NE(again->leadinSample, nullptr);
	EXPECT_EQ(Now() - again->triggerTime, offset);
	EXPECT_GT(Peak(Mix(735)), 1000) << "the arrival is heard again";
}

TEST_F(SaveSound, ABadEmitterOrSoundStateFailsTheRestore) {
	LoadWithSound();
	kaEntity *player = gameLocal.GetLocalPlayer();
	ASSERT_NE(player, nullptr);
	ASSERT_NE(PlayerEmitter(), nullptr);
	const std::string good = Save();

	// the player's sound names an emitter past the world's list
	StrayEmitter stray;
	kaSoundEmitter *own = player->refSound.referenceSound;
	player->refSound.referenceSound = &stray;
	const std::string strayIndex = Save();
	player->refSound.referenceSound = own;

	// the arrival's channel number, before its shader and sample names
	std::string badChannel = good;
	const std::string names = std::string("player/spawn") + '\x16' + std::string(3, '\0') + "sound/player/spawn.wav";
	const size_t at = badChannel.find(names);
	ASSERT_NE(at, std::string::npos);
	const int channel = 8;
	memcpy(&badChannel[at - 8], &channel, 4);

	game->MapShutdown();
	const int baseObjects = kaClass::numobjects;
	const struct {
		const std::string &bytes;
		errorKind_t kind;   // the game's restore, or the sound world's reader inside it
		const char *error;  // the fixed text, or "" where only the cause is fixed
	} cases[] = {
		{strayIndex, ERR_GAME, ""},
		{badChannel, ERR_DROP, "kaSoundWorldLocal::ReadFromSaveGame: channel > SOUND_MAX_CHANNELS"},
	};
	for (const auto &c : cases) {
		EXPECT_FALSE(Restore(c.bytes));
		EXPECT_EQ(failure, tavro_test::Failure(c.kind, CAUSE_BAD_FORMAT));
		if (c.error[0]) {
			EXPECT_EQ(error, c.error);
		}
		EXPECT_EQ(kaClass::numobjects, baseObjects) << error;
		game->MapShutdown();
	}
	EXPECT_TRUE(Restore(good)) << error;
	EXPECT_NE(PlayerEmitter(), nullptr);
}

}  // namespace
