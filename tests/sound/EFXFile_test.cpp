// EFX reverb files: the keys of a block and their conversions, the start
// values, names matched with their case, the texts carried in the program,
// and broken files that warn and keep what they hold.
#include <gtest/gtest.h>

#include <string>

#include "SoundFixture.h"
#include "sound/snd_efxfile.h"

namespace {

// Feeds short reverb texts through the whole load path and checks the effects and warnings that
// come out. Load puts a text into the fixture's file service and parses it from there, and Block
// builds on it to reduce a few key lines to one parameter set. The built-in and carried texts skip
// the file service and go through LoadDefaults and LoadEmbedded. Warnings gather in
// services.common for the length of a test, so a check for an empty list covers all loads before
// it, and a test that counts afresh has to call Clear first.
class EFXFile : public sound_test::SoundTest {
protected:
	// The parameters of the single block "b" with these lines.
	sndReverbParams_s Block(const std::string &lines) {
		kaEFXFile file;
		Load(file, "Version 1\nreverb b {\n" + lines + "\n}\n");
		sndReverbParams_s p = {};
		// EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
		// returns a value; the zeroed p is then what a failed lookup hands back.
		EXPECT_TRUE(file.FindEffect("b", &p)) << lines;
		return p;
	}
	bool Load(kaEFXFile &file, const std::string &text) {
		services.files.AddFile("efxs/t.efx", text);
		return file.LoadFile("efxs/t.efx");
	}
};

TEST_F(EFXFile, KeysConvertTheirValues) {
	struct Case {
		const char *line;
		float sndReverbParams_s::*field;
		float expected;
	};
	// Levels are hundredths of a decibel, so gain = 10^(value / 2000): -2000 gives 0.1 and -10000
	// gives 0.00001. Some rows pin a limit instead: 500 would be 1.78 but stays at 1, 3000 would
	// be 31.6 but stays at 10, and -100 would be 0.8913 but is raised to 0.892.
	const Case cases[] = {
		{"\"environment size\" 7.5", &sndReverbParams_s::density, 1.0f},
		{"\"environment size\" 2.0", &sndReverbParams_s::density, 0.5f},
		{"\"environment diffusion\" 0.25", &sndReverbParams_s::diffusion, 0.25f},
		{"\"room\" -10000", &sndReverbParams_s::gain, 0.00001f},
		{"\"room\" 500", &sndReverbParams_s::gain, 1.0f},
		{"\"room hf\" -2000", &sndReverbParams_s::gainHF, 0.1f},
		{"\"room lf\" -4000", &sndReverbParams_s::gainLF, 0.01f},
		{"\"reflections\" 1000", &sndReverbParams_s::reflectionsGain, 3.16f},
		{"\"reverb\" 2000", &sndReverbParams_s::lateReverbGain, 10.0f},
		{"\"reverb\" 3000", &sndReverbParams_s::lateReverbGain, 10.0f},
		{"\"air absorption hf\" -100", &sndReverbParams_s::airAbsorptionGainHF, 0.892f},
		{"\"decay time\" 3.5", &sndReverbParams_s::decayTime, 3.5f},
		{"\"room rolloff factor\" 0.5", &sndReverbParams_s::roomRolloffFactor, 0.5f},
	};
	for (const Case &c : cases) {
		// The tolerance scales with the expected value; a fixed 1e-4 would let a gain of 0 pass
		// for 0.00001.
		EXPECT_NEAR(Block(c.line).*c.field, c.expected, c.expected * 1e-5f) << c.line;
	}
	const sndReverbParams_s pan = Block("\"reflections pan\" 1 -2 0.5\n\"reverb pan\" 0 0 3");
	EXPECT_EQ(pan.reflectionsPan[1], -2.0f);
	EXPECT_EQ(pan.lateReverbPan[2], 3.0f);

	// Only bit 0x20 counts: 0x1f sets every bit below it and still gives 0. A word that is no
	// number reads as 0, while a missing key keeps the start value 1.
	const std::pair<const char *, int> flags[] = {
		{"\"flags\" 32", 1}, {"\"flags\" 0x20", 1}, {"\"flags\" 0", 0}, {"\"flags\" 0x1f", 0}, {"\"flags\" none", 0}, {"", 1}};
	for (const auto &f : flags) EXPECT_EQ(Block(f.first).decayHFLimit, f.second) << f.first;
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(EFXFile, TheBuiltInDefaultHoldsTheStartValues) {
	int length = 0;
	const char *text = kaEFXFile::DefaultSource(&length);
	EXPECT_EQ(length, 486);
	EXPECT_EQ(int(strlen(text)), length);
	kaEFXFile file;
	ASSERT_TRUE(file.LoadDefaults());
	ASSERT_EQ(file.effects.Num(), 1);
	EXPECT_EQ(file.effects[0]->name, "default");
	const sndReverbParams_s &p = file.effects[0]->params;
	const sndReverbParams_s &start = kaEFXFile::startParams;
	// A bytewise comparison, so the parsed text must reproduce each start value to the last bit,
	// not just closely.
	EXPECT_EQ(memcmp(&p, &start, sizeof(p)), 0);
	EXPECT_NEAR(start.gain, 0.3162f, 1e-4f);
	EXPECT_NEAR(start.reflectionsGain, 0.05f, 1e-4f);
	EXPECT_NEAR(start.lateReverbGain, 1.2589f, 1e-4f);
	EXPECT_NEAR(start.airAbsorptionGainHF, 0.9943f, 1e-4f);
	EXPECT_EQ(start.density, 1.0f);
	EXPECT_EQ(start.decayHFLimit, 1);
}

TEST_F(EFXFile, EffectsAreFoundByTheirExactNameFirstOneWins) {
	kaEFXFile file;
	ASSERT_TRUE(Load(file,
		"// a comment\nVersion 1\n"
		"reverb \"12\" {\n\"decay time\" 1\n}\n"
		"reverb 12 {\n\"decay time\" 2\n}\n"
		"reverb Hall {\n\"decay time\" 3\n}\n"));
	sndReverbParams_s p = {};
	ASSERT_TRUE(file.FindEffect("12", &p));
	EXPECT_EQ(p.decayTime, 1.0f);
	EXPECT_TRUE(file.FindEffect("Hall", &p));
	EXPECT_FALSE(file.FindEffect("hall", &p));
	// The second "12" is kept in the list; the lookup, not the load, lets the first one win.
	EXPECT_EQ(file.effects.Num(), 3);
}

TEST_F(EFXFile, BrokenFilesWarnAndKeepWhatTheyHold) {
	kaEFXFile unknownKey;
	ASSERT_TRUE(Load(unknownKey, "Version 1\nreverb a {\n\"decay time\" 2\n\"wobble\" 7\n\"echo depth\" 0.5\n}\n"));
	sndReverbParams_s p = {};
	ASSERT_TRUE(unknownKey.FindEffect("a", &p));
	EXPECT_EQ(p.decayTime, 2.0f);
	EXPECT_EQ(p.echoDepth, 0.5f);
	// A single warning shows that the unknown key's value 7 was skipped with it and not read as
	// another key.
	EXPECT_EQ(services.common.warnings,
		std::vector<std::string>{"file efxs/t.efx, line 4: kaEFXFile::ReadEffect: Invalid parameter in reverb definition"});

	// a broken block ends the text; the blocks before it stay
	services.common.Clear();
	kaEFXFile cut;
	EXPECT_TRUE(Load(cut, "Version 1\nreverb a {\n}\nechoes b {\n}\nreverb c {\n}\n"));
	EXPECT_EQ(cut.effects.Num(), 1);
	EXPECT_EQ(Warned("kaEFXFile::ReadEffect: Unknown effect definition"), 1);
	kaEFXFile open;
	EXPECT_TRUE(Load(open, "Version 1\nreverb a {\n}\nreverb b {\n\"room\" 1\n"));
	// Block b was still open at the end of the text, so it is dropped whole.
	EXPECT_EQ(open.effects.Num(), 1);
	EXPECT_EQ(Warned("kaEFXFile::ReadEffect: EOF without closing brace"), 1);
	kaEFXFile noBrace;
	EXPECT_TRUE(Load(noBrace, "Version 1\nreverb a\n\"room\" 1\n"));
	EXPECT_EQ(Warned("kaEFXFile::ReadEffect: { not found, found room"), 1);

	kaEFXFile version;
	EXPECT_FALSE(Load(version, "Version 2\nreverb a {\n}\n"));
	EXPECT_EQ(Warned("kaEFXFile::ParseSource: Unknown file version"), 1);
	EXPECT_EQ(version.effects.Num(), 0);
	kaEFXFile none;
	EXPECT_FALSE(Load(none, "reverb a {\n}\n"));
	EXPECT_FALSE(none.LoadFile("efxs/missing.efx"));
}

TEST_F(EFXFile, TheTextsCarriedForMapsAreFoundByKeyInAnyCase) {
	int length = 0;
	const char *text = kaEFXFile::EmbeddedSource("TestRoom", &length);
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(int(strlen(text)), length);
	EXPECT_EQ(kaEFXFile::EmbeddedSource("site1", &length), nullptr);
	kaEFXFile file;
	ASSERT_TRUE(file.LoadEmbedded("TESTROOM"));
	sndReverbParams_s p = {};
	EXPECT_TRUE(file.FindEffect("1", &p));
	EXPECT_FALSE(file.LoadEmbedded("site1"));
	// Walks the table itself, so a newly added text is checked without a change here.
	for (int i = 0; i < efx_embeddedCount; i++) {
		kaEFXFile each;
		EXPECT_TRUE(each.LoadEmbedded(efx_embedded[i].key)) << efx_embedded[i].key;
		EXPECT_GE(each.effects.Num(), 2) << efx_embedded[i].key;
	}
	// Also holds for the failed load of "site1": an unknown key is refused silently.
	EXPECT_TRUE(services.common.warnings.empty());
}

}  // namespace
