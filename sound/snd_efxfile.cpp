/*
 * Turns text made of reverb blocks into a list of named parameter sets that can be looked up by
 * name. LoadFile, LoadEmbedded and LoadDefaults differ in where the text comes from and meet in
 * ParseSource, which checks the version and then calls ReadEffect block by block. ReadEffect looks
 * a key up in a table that gives the kind of its value and the byte offset of its field, and
 * ReadValue converts the value and stores it there. Loading appends to the list without emptying
 * it, so a fresh set needs Clear first.
 */
#include "sound/snd_efxfile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kalib/services/Common.h"

namespace {

// Hundredths of a decibel to a gain.
float MillibelsToGain(float mb, float low, float high) {
	// -1000 gives 10^-0.5, about 0.316, and 200 gives about 1.26, so a positive level rises above
	// 1 where the upper limit allows it.
	return std::min(std::max(powf(10.0f, mb / 2000.0f), low), high);
}

// The empty initializer zeroes both pan vectors, which nothing below sets. Density is given as the
// finished result of the conversion in ReadValue: the size 7.5 of the default text comes to about
// 26.4 there and is limited to 1.
sndReverbParams_s MakeStartParams() {
	sndReverbParams_s p = {};
	p.density = 1;
	p.diffusion = 1;
	p.gain = MillibelsToGain(-1000, 0, 1);
	p.gainHF = MillibelsToGain(-100, 0, 1);
	p.gainLF = MillibelsToGain(0, 0, 1);
	p.decayTime = 1.49f;
	p.decayHFRatio = 0.83f;
	p.decayLFRatio = 1.0f;
	p.reflectionsGain = MillibelsToGain(-2602, 0, 3.16f);
	p.reflectionsDelay = 0.007f;
	p.lateReverbGain = MillibelsToGain(200, 0, 10);
	p.lateReverbDelay = 0.011f;
	p.echoTime = 0.25f;
	p.echoDepth = 0;
	p.modulationTime = 0.25f;
	p.modulationDepth = 0;
	p.airAbsorptionGainHF = MillibelsToGain(-5, 0.892f, 1);
	p.hfReference = 5000;
	p.lfReference = 250;
	p.roomRolloffFactor = 0;
	p.decayHFLimit = 1;
	return p;
}

// The single effect of a map without reverb data of its own; its values are
// the ones every block starts from.
const char defaultEfx[] =
	"Version 1\n"
	"reverb default\n"
	"{\n"
	"\t\"environment\"\t0\n"
	"\t\"environment size\"\t7.5\n"
	"\t\"environment diffusion\"\t1.0\n"
	"\t\"room\"\t-1000\n"
	"\t\"room hf\"\t-100\n"
	"\t\"room lf\"\t0\n"
	"\t\"decay time\"\t1.49\n"
	"\t\"decay hf ratio\"\t0.83\n"
	"\t\"decay lf ratio\"\t1.0\n"
	"\t\"reflections\"\t-2602\n"
	"\t\"reflections delay\"\t0.007\n"
	"\t\"reverb\"\t200\n"
	"\t\"reverb delay\"\t0.011\n"
	"\t\"echo time\"\t0.25\n"
	"\t\"echo depth\"\t0.0\n"
	"\t\"modulation time\"\t0.25\n"
	"\t\"modulation depth\"\t0.0\n"
	"\t\"air absorption hf\"\t-5.0\n"
	"\t\"hf reference\"\t5000.0\n"
	"\t\"lf reference\"\t250.0\n"
	"\t\"room rolloff factor\"\t0.0\n"
	"\t\"flags\"\t0x20\n"
	"}\n";

// A value read by a key of a block.
enum efxValue_t {
	EFX_IGNORED_INT,
	EFX_DENSITY,
	EFX_FLOAT,
	EFX_GAIN,     // millibels to a gain, limited
	EFX_AIR,      // a float in millibels to a gain, limited
	EFX_VECTOR,
	EFX_FLAGS,
};

struct efxKey_t {
	const char *key;
	efxValue_t value;
	// Bytes from the start of sndReverbParams_s. ReadValue writes there with no check of the type,
	// so the value kind in a table row must agree with the type of its field.
	size_t offset;
	float low, high;  // the limits of a gain
};

#define EFX_FIELD(f) offsetof(sndReverbParams_s, f)
const efxKey_t efxKeys[] = {
	{"environment", EFX_IGNORED_INT, 0, 0, 0},
	{"environment size", EFX_DENSITY, EFX_FIELD(density), 0, 0},
	{"environment diffusion", EFX_FLOAT, EFX_FIELD(diffusion), 0, 0},
	{"room", EFX_GAIN, EFX_FIELD(gain), 0, 1},
	{"room hf", EFX_GAIN, EFX_FIELD(gainHF), 0, 1},
	{"room lf", EFX_GAIN, EFX_FIELD(gainLF), 0, 1},
	{"decay time", EFX_FLOAT, EFX_FIELD(decayTime), 0, 0},
	{"decay hf ratio", EFX_FLOAT, EFX_FIELD(decayHFRatio), 0, 0},
	{"decay lf ratio", EFX_FLOAT, EFX_FIELD(decayLFRatio), 0, 0},
	{"reflections", EFX_GAIN, EFX_FIELD(reflectionsGain), 0, 3.16f},
	{"reflections delay", EFX_FLOAT, EFX_FIELD(reflectionsDelay), 0, 0},
	{"reverb", EFX_GAIN, EFX_FIELD(lateReverbGain), 0, 10},
	{"reverb delay", EFX_FLOAT, EFX_FIELD(lateReverbDelay), 0, 0},
	{"echo time", EFX_FLOAT, EFX_FIELD(echoTime), 0, 0},
	{"echo depth", EFX_FLOAT, EFX_FIELD(echoDepth), 0, 0},
	{"modulation time", EFX_FLOAT, EFX_FIELD(modulationTime), 0, 0},
	{"modulation depth", EFX_FLOAT, EFX_FIELD(modulationDepth), 0, 0},
	{"air absorption hf", EFX_AIR, EFX_FIELD(airAbsorptionGainHF), 0.892f, 1},
	{"reflections pan", EFX_VECTOR, EFX_FIELD(reflectionsPan), 0, 0},
	{"reverb pan", EFX_VECTOR, EFX_FIELD(lateReverbPan), 0, 0},
	{"hf reference", EFX_FLOAT, EFX_FIELD(hfReference), 0, 0},
	{"lf reference", EFX_FLOAT, EFX_FIELD(lfReference), 0, 0},
	{"room rolloff factor", EFX_FLOAT, EFX_FIELD(roomRolloffFactor), 0, 0},
	{"flags", EFX_FLAGS, EFX_FIELD(decayHFLimit), 0, 0},
};
#undef EFX_FIELD

void ReadValue(kaLexer &src, const efxKey_t &key, sndReverbParams_s &params) {
	float *field = reinterpret_cast<float *>(reinterpret_cast<char *>(&params) + key.offset);
	switch (key.value) {
		case EFX_IGNORED_INT: src.ParseInt(); break;
		case EFX_DENSITY: {
			// The result grows with the cube of the size: 2 gives 8 * 0.0625 = 0.5, and from about
			// 2.52 upwards it stays at 1.
			const float s = src.ParseFloat();
			*field = std::min(std::max(s * s * s * 0.0625f, 0.0f), 1.0f);
			break;
		}
		case EFX_FLOAT: *field = src.ParseFloat(); break;
		case EFX_GAIN: *field = MillibelsToGain(float(src.ParseInt()), key.low, key.high); break;
		case EFX_AIR: *field = MillibelsToGain(src.ParseFloat(), key.low, key.high); break;
		case EFX_VECTOR:
			// The offset is that of the first of three consecutive floats.
			for (int i = 0; i < 3; i++) {
				field[i] = src.ParseFloat();
			}
			break;
		case EFX_FLAGS: {
			kaToken token;
			// This field is an int, so the float pointer is turned back before the write. A
			// missing or non-numeric value stores 0, which replaces the 1 that the start values
			// hold.
			int *limit = reinterpret_cast<int *>(field);
			*limit = src.ReadTokenOnLine(&token) && token.type == TT_NUMBER && (token.GetIntValue() & 0x20) ? 1 : 0;
			break;
		}
	}
}

}  // namespace

const sndReverbParams_s kaEFXFile::startParams = MakeStartParams();

void kaEFXFile::Clear() {
	// The list holds plain pointers and owns what they point to, so the effects must be deleted
	// before the list forgets them.
	for (int i = 0; i < effects.Num(); i++) {
		delete effects[i];
	}
	effects.Clear();
}

// The search runs in load order, so of two effects with the same name the one loaded first wins.
// On a miss params is left untouched.
bool kaEFXFile::FindEffect(const kaStr &name, sndReverbParams_s *params) const {
	for (int i = 0; i < effects.Num(); i++) {
		if (effects[i]->name == name) {
			*params = effects[i]->params;
			return true;
		}
	}
	return false;
}

// Text that ends before a block begins gives false without an error, which is how a normal file
// finishes. On any false result the effect may be partly filled and must be thrown away by the
// caller.
bool kaEFXFile::ReadEffect(kaLexer &src, kaSoundEffect *effect) {
	kaToken token;
	if (!src.ReadToken(&token)) {
		return false;
	}
	if (token != "reverb") {
		src.Error("kaEFXFile::ReadEffect: Unknown effect definition");
		return false;
	}
	kaToken name;
	src.ReadTokenOnLine(&name);
	if (!src.ReadToken(&token)) {
		return false;
	}
	if (token != "{") {
		src.Error("kaEFXFile::ReadEffect: { not found, found %s", token.c_str());
		return false;
	}
	// Keys that the block leaves out keep these values. A key given twice is simply written twice,
	// so its last value holds.
	effect->params = startParams;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Error("kaEFXFile::ReadEffect: EOF without closing brace");
			return false;
		}
		if (token == "}") {
			effect->name = name;
			return true;
		}
		const efxKey_t *key = nullptr;
		for (const efxKey_t &k : efxKeys) {
			if (token == k.key) {
				key = &k;
				break;
			}
		}
		if (key) {
			ReadValue(src, *key, effect->params);
		} else {
			// the value of an unknown key is skipped and the block goes on
			src.ReadTokenOnLine(&token);
			src.Error("kaEFXFile::ReadEffect: Invalid parameter in reverb definition");
		}
	}
}

// True means that the version was accepted, even when no block could be read after it.
bool kaEFXFile::ParseSource(kaLexer &src) {
	if (!src.ExpectTokenString("Version")) {
		return false;
	}
	if (src.ParseInt() != 1) {
		src.Error("kaEFXFile::ParseSource: Unknown file version");
		return false;
	}
	// a block that does not read ends the text; the blocks before it are kept
	while (!src.EndOfFile()) {
		kaSoundEffect *effect = new kaSoundEffect;
		if (!ReadEffect(src, effect)) {
			// Until Append takes it, the effect belongs to this loop and has to be deleted here.
			delete effect;
			break;
		}
		effects.Append(effect);
	}
	return true;
}

bool kaEFXFile::ParseText(const char *text, int length, const char *name) {
	// errors are warnings: a broken reverb file must not end the level load
	kaLexer src(LEXER_NO_STRING_CONCAT | LEXER_ERRORS_AS_WARNINGS);
	if (!src.LoadMemory(text, length, name, 1)) {
		return false;
	}
	return ParseSource(src);
}

bool kaEFXFile::LoadFile(const char *path, bool useOSPath) {
	kaLexer src(LEXER_NO_STRING_CONCAT | LEXER_ERRORS_AS_WARNINGS);
	if (!src.LoadFile(path, useOSPath)) {
		return false;
	}
	return ParseSource(src);
}

const char *kaEFXFile::EmbeddedSource(const char *key, int *length) {
	for (int i = 0; i < efx_embeddedCount; i++) {
		// Icmp returns 0 for equal strings, hence the negation.
		if (!kaStr::Icmp(efx_embedded[i].key, key)) {
			*length = efx_embedded[i].length;
			return efx_embedded[i].text;
		}
	}
	*length = 0;
	return nullptr;
}

bool kaEFXFile::LoadEmbedded(const char *key) {
	int length = 0;
	const char *text = EmbeddedSource(key, &length);
	return text && ParseText(text, length, key);
}

// The array's size includes the terminating zero, which is not part of the text, so the length is
// one less.
const char *kaEFXFile::DefaultSource(int *length) {
	*length = int(sizeof(defaultEfx) - 1);
	return defaultEfx;
}

bool kaEFXFile::LoadDefaults() {
	int length = 0;
	const char *text = DefaultSource(&length);
	return ParseText(text, length, "<built-in default efx>");
}
