// The sound system, as far as the render system starts and stops its output
// around the GL context and shows it as an image. The sound system itself is
// built with its own subsystem, which sets the global pointer.
#pragma once

#include "renderer/Cinematic.h"

class kaSoundSystem {
public:
	virtual ~kaSoundSystem() {}

	// Start and stop the sound output.
	virtual void InitHW() = 0;
	virtual void ShutdownHW() = 0;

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
