// The sound system, as far as the render system starts and stops its output
// around the GL context and shows it as an image, and as far as the libretro
// host has it mix each frame's audio and keep a sound world's effect state in
// save states. Until the sound system is built, a null sound system stands
// behind the global pointer (sound/SoundSystemNull.cpp): silence, no worlds.
#pragma once

#include <cstdint>

class kaFile;

// A picture of a source for a time. The pixels (width x height 32-bit R, G,
// B, 0 words, top row first) belong to the source and stay valid until its
// next request, Close or destruction; null means no image.
struct videoFrame_t {
	int imageWidth;
	int imageHeight;
	const unsigned char *image;
	int status;
};

// A sound world, as far as the renderer plays a sound through it and the
// host keeps its mixer state.
class kaSoundWorld {
public:
	virtual ~kaSoundWorld() {}
	// Plays a sound shader or a sound file at once; channel -1 is any free one.
	virtual void PlayShaderDirectly(const char *name, int channel = -1) = 0;
	// The mixer's effect state of this world, in the sound system's own format.
	virtual void WriteDSPState(kaFile *file) = 0;
	virtual void ReadDSPState(kaFile *file) = 0;
};

class kaSoundSystem {
public:
	virtual ~kaSoundSystem() {}

	// Start and stop the sound output.
	virtual void InitHW() = 0;
	virtual void ShutdownHW() = 0;
	// Mutes or unmutes the output (a video restart unmutes it).
	virtual void SetMute(bool muteOn) { (void)muteOn; }

	// A 256 x 128 picture of the output (waveform: an oscilloscope trace, else
	// stereo level meters) in a buffer the sound system owns; the empty record
	// while the output does not run.
	virtual videoFrame_t ImageForTime(int milliseconds, bool waveform) {
		(void)milliseconds, (void)waveform;
		return videoFrame_t{0, 0, nullptr, 0};
	}

	// The output rate (snd_SetSampleRate): 96000, 48000 and 32000 are kept,
	// anything else becomes 44100.
	virtual void SetSampleRate(int rate) = 0;
	// The output format of the mixer's final stage.
	virtual void SetOutputFloat(bool on) = 0;
	// Mixes frames (at most 4096) interleaved stereo frames of the playing
	// sound world into buffer; silence when nothing plays.
	virtual void MixFrameS16(int16_t *buffer, int frames) = 0;
	virtual void MixFrameFloat(float *buffer, int frames) = 0;
	// The sound world being heard, null when none.
	virtual kaSoundWorld *GetPlayingSoundWorld() = 0;
};

extern kaSoundSystem *soundSystem;
