// The sound system, as far as the render system starts and stops its output
// around the GL context. The sound system itself is built with its own
// subsystem, which sets the global pointer.
#pragma once

class kaSoundSystem {
public:
	virtual ~kaSoundSystem() {}

	// Start and stop the sound output.
	virtual void InitHW() = 0;
	virtual void ShutdownHW() = 0;
};

// Null while no sound system is in the build.
extern kaSoundSystem *soundSystem;
