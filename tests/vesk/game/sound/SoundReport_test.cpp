// The content build's report of the sounds to convert to Ogg, over the real
// sound shaders and sound cache: the shake sounds (by their shader or by
// the dictionaries that shake with them) and the weapon sounds listed with
// their sizes, the conversion lines of every other referenced sound file
// that no archive holds and no shake sound is, and names that a batch line
// cannot hold left out.
#include <string>

#include "kalib/services/CVarSystem.h"
#include "sound/snd_system.h"
#include "vesk/game/GameFixture.h"

namespace {

// A mono 16-bit PCM file of exactly the bytes given (44 of them the header).
std::string Wave(int bytes) {
	const int dataBytes = bytes - 44;
	std::string out;
	auto word = [&](uint32_t v, int n) {
		for (int i = 0; i < n; i++) {
			out.push_back(char((v >> (8 * i)) & 0xFF));
		}
	};
	out += "RIFF";
	word(uint32_t(bytes - 8), 4);
	out += "WAVEfmt ";
	word(16, 4);
	word(1, 2);  // PCM
	word(1, 2);  // mono
	word(44100, 4);
	word(88200, 4);
	word(2, 2);
	word(16, 2);
	out += "data";
	word(uint32_t(dataBytes), 4);
	out.append(size_t(dataBytes), '\0');
	return out;
}

const char *const SHADERS =
	"sound shake_quake { shakes 1 sound/env/quake.wav }\n"
	"sound gun_fire { sound/weapons/gun_fire.wav }\n"
	"sound voice { sound/vo/gun_talk.wav }\n"
	"sound ambient { sound/env/wind.wav }\n"
	"sound rumble { sound/env/rumble.wav }\n"
	"sound rumble_again { sound/env/rumble.wav }\n"
	"sound packed { sound/env/packed.wav }\n"
	"sound converted { sound/env/done.wav }\n"
	"sound percent { \"sound/env/100%.wav\" }\n"
	"sound unused { sound/env/never.wav }\n";

class SoundReport : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		oldSoundClass = declAllocators.sound;
		soundSystemLocal.RegisterDeclClasses();
		snd_SetSampleRate(44100);
		soundSystemLocal.Init();
		Add("sound/test.sndshd", SHADERS);
		const std::pair<const char *, int> files[] = {{"sound/env/quake.wav", 4096},
			{"sound/weapons/gun_fire.wav", 3072}, {"sound/vo/gun_talk.wav", 1024}, {"sound/env/wind.wav", 10240},
			{"sound/env/rumble.wav", 2048}, {"sound/env/packed.wav", 1024},
			{"sound/env/done.wav", 1024}, {"sound/env/100%.wav", 1024}, {"sound/env/never.wav", 1024}};
		for (const auto &f : files) {
			Add(f.first, Wave(f.second));
		}
		services.files.pakFiles = {"sound/env/packed.wav", "sound/env/done.ogg"};
		ASSERT_EQ(StartGame(), "");
		// what the map's entities named
		for (const char *name :
			{"shake_quake", "gun_fire", "voice", "ambient", "rumble", "rumble_again", "packed", "converted", "percent"}) {
			ASSERT_NE(declManager->FindSound(name, false), nullptr) << name;
		}
	}
	void TearDown() override {
		com_makingBuild.SetBool(false);
		GameTest::TearDown();
		soundSystemLocal.Shutdown();
		declAllocators.sound = oldSoundClass;
	}
	// An entity's dictionary playing the shader, shaking or not.
	static kaDict Sounding(const char *shader, const char *shakes) {
		kaDict dict;
		dict.Set("s_shader", shader);
		dict.Set("s_shakes", shakes);
		return dict;
	}
	std::string Report() const {
		const auto it = services.files.files.find("makeogg.bat");
		return it == services.files.files.end() ? std::string("none") : it->second.bytes;
	}

	kaDecl *(*oldSoundClass)() = nullptr;
};

TEST_F(SoundReport, TheEndOfABuildListsTheSoundsToConvertAndThoseKept) {
	const kaDict rumbling = Sounding("rumble", "1"), still = Sounding("ambient", "0");
	game->CacheDictionaryMedia(&rumbling);
	game->CacheDictionaryMedia(nullptr);
	EXPECT_EQ(Report(), "none") << "outside a content build nothing is collected or written";

	com_makingBuild.SetBool(true);
	game->CacheDictionaryMedia(&rumbling);
	game->CacheDictionaryMedia(&still);
	EXPECT_EQ(gameLocal.shakeSounds.Num(), 1);
	logged.clear();
	game->CacheDictionaryMedia(nullptr);

	const std::string base = cvarSystem->GetCVarString("fs_basepath");
	const std::string expected = std::string() +
		"echo \"sound\\env\\rumble.wav\" (2 kB)\n"
		"echo \"sound\\env\\quake.wav\" (4 kB)\n"
		"echo 6 kB in shake sounds\n\n\n"
		"echo \"sound\\weapons\\gun_fire.wav\" (3 kB)\n"
		"echo 3 kB in weapon sounds\n\n\n"
		"z:\\vesk\\ogg\\oggenc -q 0 \"" + base + "\\vesk\\sound\\vo\\gun_talk.wav\"\n"
		"del \"" + base + "\\vesk\\sound\\vo\\gun_talk.wav\"\n"
		"z:\\vesk\\ogg\\oggenc -q 0 \"" + base + "\\vesk\\sound\\env\\wind.wav\"\n"
		"del \"" + base + "\\vesk\\sound\\env\\wind.wav\"\n"
		"\n\necho 11 kB in OGG sounds\n\n\n";
	EXPECT_EQ(Report(), expected);
	EXPECT_NE(logged.find("makeogg.bat: left out 'sound/env/100%.wav'"), std::string::npos) << logged;
	EXPECT_EQ(gameLocal.shakeSounds.Num(), 0) << "emptied by the report";
}

}  // namespace
