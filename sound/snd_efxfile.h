// EFX reverb files: the named reverb effects of a map, read from a text of
// "reverb" blocks. The mixer picks the effect named by the listener's area.
// A map without a file under "efxs/" takes the text carried in the program
// for it, or else the single built-in effect "default".
#pragma once

#include "kalib/Lexer.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"

struct sndReverbParams_s {
	float density;
	float diffusion;
	float gain;
	float gainHF;
	float gainLF;
	float decayTime;
	float decayHFRatio;
	float decayLFRatio;
	float reflectionsGain;
	float reflectionsDelay;
	float lateReverbGain;
	float lateReverbDelay;
	float echoTime;
	float echoDepth;
	float modulationTime;
	float modulationDepth;
	float airAbsorptionGainHF;
	float reflectionsPan[3];
	float lateReverbPan[3];
	float hfReference;
	float lfReference;
	float roomRolloffFactor;
	int decayHFLimit;
};

struct kaSoundEffect {
	kaStr name;
	sndReverbParams_s params;
};

class kaEFXFile {
public:
	kaEFXFile() { effects.SetGranularity(16); }
	~kaEFXFile() { Clear(); }
	kaEFXFile(const kaEFXFile &) = delete;
	kaEFXFile &operator=(const kaEFXFile &) = delete;

	// The first effect of that exact name.
	bool FindEffect(const kaStr &name, sndReverbParams_s *params) const;
	// False when the file cannot be read or its version is wrong.
	bool LoadFile(const char *path, bool useOSPath = false);
	// The text carried for a map (its file name without path and extension,
	// case ignored); false for a map without one.
	bool LoadEmbedded(const char *key);
	static const char *EmbeddedSource(const char *key, int *length);
	bool LoadDefaults();
	static const char *DefaultSource(int *length);

	// Reads a whole source into the effects; false for a missing or wrong version.
	bool ParseSource(kaLexer &src);
	bool ReadEffect(kaLexer &src, kaSoundEffect *effect);

	// Deletes every effect.
	void Clear();

	// The values every block starts from.
	static const sndReverbParams_s startParams;

	kaList<kaSoundEffect *> effects;

private:
	bool ParseText(const char *text, int length, const char *name);
};

// The texts carried in the program, one per map: the key is the map's file
// name without path and extension.
struct efxEmbedded_t {
	const char *key;
	const char *text;
	int length;
};
extern const efxEmbedded_t efx_embedded[];
extern const int efx_embeddedCount;
