// The host of a benchmark: the real one, except that the engine's console
// text goes nowhere while the benchmark runs.
#pragma once

#include "host/libretro_host.h"

class kaQuietHost : public kaSysLocal {
public:
	void Printf(const char *, ...) override {}
};

// The engine prints nothing until LoudEngineText.
inline void QuietEngineText() {
	static kaQuietHost quiet;
	sys = &quiet;
}

inline void LoudEngineText() {
	sys = &sysLocal;
}
