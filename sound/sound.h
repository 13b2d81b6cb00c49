// The sound system, as far as the render system starts and stops its output
// around the GL context and shows it as an image. The sound system itself is
// built with its own subsystem, which sets the global pointer.
#pragma once

#include "renderer/material/Cinematic.h"

// A sound world, as far as the renderer plays a sound through it.
class kaSoundWorld {
public:
	virtual ~kaSoundWorld() {}
	// Plays a sound shader or a sound file at once; channel -1 is any free one.
	virtual void PlayShaderDirectly(const char *name, int channel = -1) = 0;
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
};

// Null while no sound system is in the build.
extern kaSoundSystem *soundSystem;
