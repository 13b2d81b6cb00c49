// Sound shaders through the declaration manager: their keywords and
// defaults, the limit on sound files, localised voice files, the implicit
// shader of a file name, and broken texts made default.
#include <gtest/gtest.h>

#include <string>

#include "SoundFixture.h"

namespace {

using namespace wavimage;

// Each test puts declarations as text into the files in memory, has the declaration manager read
// them and checks the shader that comes out. AddText stops and starts the manager because SetUp
// has already started it. The files stay for the whole test, so a shader declared earlier can be
// looked up again by name, but the pointer from its first lookup must not be used after a later
// Declare.
class SoundShader : public sound_test::SoundTest {
protected:
	// A shader declared in its own file and looked up; the declarations are
	// read again, so shaders looked up before are gone.
	const kaSoundShader *Declare(const std::string &name, const std::string &body) {
		AddText("sound/" + name + ".sndshd", "sound " + name + " {\n" + body + "\n}\n");
		return declManager->FindSound(name.c_str());
	}
	void AddText(const std::string &path, const std::string &text) {
		services.files.AddFile(path, text, 1);
		declManager->Shutdown();
		declManager->Init();
	}
	static std::string Names(const kaSoundShader *s) {
		std::string out;
		for (int i = 0; i < s->GetNumSounds(); i++) out += std::string(s->GetSound(i)) + " ";
		return out;
	}
};

TEST_F(SoundShader, KeywordsSetParametersFlagsAndLists) {
	AddFile("sound/a.wav", Pcm16({1, 2}, 1, 44100));
	// The ten flag keywords from private to no_dups set one bit each, which gives 0x3ff, and the
	// six masks give 0x3f in speakerBits. Keywords are read in either case, as maxdistance and
	// REVERB show.
	const kaSoundShader *s = Declare("full",
		"description \"a door\"\n"
		"minDistance 2 maxdistance 30 volume -3 leadinVolume 0.5\n"
		"private antiPrivate no_occlusion global omnidirectional looping playonce unclamped no_flicker no_dups\n"
		"mask_left mask_right mask_center mask_lfe mask_backleft mask_backright\n"
		"soundClass 3 ordered plain onDemand REVERB 1, 2\n"
		"leadin sound/lead.wav\n"
		"sound/a.wav\n"
		"sound\\b.ogg\n");
	ASSERT_NE(s, nullptr);
	EXPECT_EQ(s->GetState(), DS_PARSED);
	EXPECT_STREQ(s->GetDescription(), "a door");
	EXPECT_EQ(s->GetMinDistance(), 2.0f);
	EXPECT_EQ(s->GetMaxDistance(), 30.0f);
	EXPECT_EQ(s->GetParms()->volume, -3.0f);
	EXPECT_EQ(s->GetParms()->shakes, 0.0f);
	EXPECT_EQ(s->GetParms()->shaderFlags, 0x3ff);
	EXPECT_EQ(s->GetParms()->soundClass, 3);
	EXPECT_EQ(s->speakerBits, 0x3f);
	EXPECT_EQ(s->leadinVolume, 0.5f);
	// Lead-ins and ordinary sounds share one list, so leadinCount, here 1, is also the index of
	// the first ordinary sound. Backslashes come out as slashes.
	EXPECT_EQ(Names(s), "sound/lead.wav sound/a.wav sound/b.ogg ");
	EXPECT_STREQ(s->GetSound(s->leadinCount), "sound/a.wav");
	EXPECT_STREQ(s->GetSound(s->GetNumSounds()), "");
	EXPECT_STREQ(s->GetSound(-1), "");
	EXPECT_TRUE(s->HasDefaultSound());  // sound/b.ogg is missing
	EXPECT_EQ(s->GetAltSound(), nullptr);

	const kaSoundShader *plain = Declare("plain", "sound/a.wav");
	EXPECT_STREQ(plain->GetDescription(), "<no description>");
	EXPECT_EQ(plain->GetMinDistance(), 1.0f);
	EXPECT_EQ(plain->GetMaxDistance(), 10.0f);
	EXPECT_EQ(plain->GetParms()->volume, 1.0f);
	EXPECT_EQ(plain->GetParms()->shaderFlags, 0);
	EXPECT_FALSE(plain->HasDefaultSound());

	const kaSoundShader *alt = Declare("alt", "altSound plain sound/a.wav");
	// The file of plain is still in memory, so the name resolves to a newly read shader, not to
	// the pointer held above.
	EXPECT_EQ(alt->GetAltSound(), declManager->FindSound("plain"));
	EXPECT_EQ(alt->GetAltSound()->GetState(), DS_PARSED);
}

TEST_F(SoundShader, ShakesTakeAnOptionalNumber) {
	EXPECT_EQ(Declare("s1", "shakes looping sound/a.wav")->GetParms()->shakes, 1.0f);
	// looping is no number, so shakes takes 1 and must leave the word to be read as a keyword; if
	// it were swallowed, this flag would be missing.
	EXPECT_EQ(Declare("s1b", "shakes looping sound/a.wav")->GetParms()->shaderFlags, SSF_LOOPING);
	EXPECT_EQ(Declare("s2", "shakes 0.5 sound/a.wav")->GetParms()->shakes, 0.5f);

	// shakes are measured on PCM: a compressed file gets a warning
	AddFile("sound/c.ogg", {});
	services.common.Clear();
	kaSoundSample *ogg = Cache()->FindSound("sound/z.wav", false);
	// The tag is set by hand before the shader is declared, which then finds this same sample in
	// the cache and takes it for OGG in spite of its .wav name.
	ogg->format.wFormatTag = WAVE_FORMAT_TAG_OGG;
	Declare("s3", "shakes 2 sound/z.wav");
	EXPECT_EQ(Warned("sound shader 's3' has shakes and uses OGG file 'sound/z.wav'"), 1);
}

TEST_F(SoundShader, TheListHoldsAtMostTheLimitOfSoundFiles) {
	std::string forty;
	for (int i = 0; i < 40; i++) forty += "sound/f" + std::to_string(i) + ".wav ";
	EXPECT_EQ(Declare("forty", forty)->soundCount, 32);

	cvarSystem->SetCVarInteger("s_maxSoundsPerShader", 4);
	// The larger of the cvar and minSamples is the limit, itself held to 32: 4 and 8 give 8, 4 and
	// 2 give 4, 4 and 50 give 32.
	EXPECT_EQ(Declare("eight", "minSamples 8 " + forty)->soundCount, 8);
	EXPECT_EQ(Declare("four", "minSamples 2 " + forty)->soundCount, 4);
	EXPECT_EQ(Declare("capped", "minSamples 50 " + forty)->soundCount, 32);
	cvarSystem->SetCVarBool("com_makingBuild", true);
	// The cvar is still 4, but does not count while com_makingBuild is set.
	EXPECT_EQ(Declare("build", forty)->soundCount, 32);
}

TEST_F(SoundShader, BrokenTextsMakeTheShaderDefault) {
	const char *const bodies[] = {
		"soundClass 4 sound/a.wav",
		"reverb 1 2 sound/a.wav",
		"sound/a.wav leadin",
		"sound/a.wav flange",
	};
	int n = 0;
	for (const char *body : bodies) {
		const kaSoundShader *s = Declare("broken" + std::to_string(n++), body);
		ASSERT_NE(s, nullptr) << body;
		EXPECT_EQ(s->GetState(), DS_DEFAULTED) << body;
		// Nothing of a broken text is kept, not even a sound/a.wav read before the fault.
		EXPECT_EQ(Names(s), "_default.wav ") << body;
	}
	EXPECT_EQ(Warned("SoundClass out of range"), 1);
	EXPECT_EQ(Warned("expected ',' but found '2'"), 1);
	EXPECT_EQ(Warned("Expected sound after leadin"), 1);
	EXPECT_EQ(Warned("unknown token 'flange'"), 1);
}

TEST_F(SoundShader, VoiceFilesAreTakenInTheLanguageWhenItHasThem) {
	cvarSystem->SetCVarString("sys_lang", "french");
	AddFile("sound/vo/french/intro.wav", Pcm16({1, 2}, 1, 44100));
	AddFile("sound/vo/french/outro.ogg", {1});
	EXPECT_EQ(Names(Declare("vo1", "SOUND/VO/Intro.wav")), "sound/vo/french/intro.wav ");
	// Only an .ogg exists in the french folder, so the other extension is tried as well; vo3 has
	// neither and keeps its own path.
	EXPECT_EQ(Names(Declare("vo2", "sound\\vo\\outro.wav")), "sound/vo/french/outro.ogg ");
	EXPECT_EQ(Names(Declare("vo3", "sound/vo/other.wav")), "sound/vo/other.wav ");
	cvarSystem->SetCVarString("sys_lang", "english");
	EXPECT_EQ(Names(Declare("vo4", "sound/vo/intro.wav")), "sound/vo/intro.wav ");
}

TEST_F(SoundShader, AnUndeclaredNameIsItsOwnSoundFile) {
	const kaSoundShader *foo = declManager->FindSound("foo");
	ASSERT_NE(foo, nullptr);
	EXPECT_TRUE(foo->IsImplicit());
	EXPECT_EQ(Names(foo), "foo.wav ");
	// One more than the text length, for the ending zero.
	std::vector<char> text(size_t(foo->GetTextLength()) + 1);
	foo->GetText(text.data());
	EXPECT_STREQ(text.data(), "sound foo // IMPLICITLY GENERATED\n{\nfoo.wav\n}\n");
	EXPECT_EQ(Names(declManager->FindSound("sound/bar.ogg")), "sound/bar.ogg ");
	EXPECT_EQ(declManager->FindSound("never", false), nullptr);
	EXPECT_EQ(declManager->SoundByIndex(foo->Index()), foo);
}

TEST_F(SoundShader, WithoutTheSoundClassThereAreNoShaders) {
	// The allocator is changed while the manager is stopped, so that Init starts without it;
	// TearDown puts the saved one back.
	declManager->Shutdown();
	declAllocators.sound = nullptr;
	declManager->Init();
	EXPECT_EQ(declManager->FindSound("foo"), nullptr);
	EXPECT_EQ(declManager->SoundByIndex(0), nullptr);
}

}  // namespace
