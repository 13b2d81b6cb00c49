// The virtual frame clock: engine time moves one frontend frame per retro_run at
// the chosen frame rate, so fast-forward speeds the game up, a paused frontend
// freezes it and a slow frame never makes the game skip time. Only timing
// reports read the frontend's wall clock.
#include "host/libretro_host.h"

static kaFrameClock coreClock;

void kaFrameClock::SetFramerate(int newFps) {
	if (newFps < 1) {
		newFps = 60;
	}
	if (newFps == fps) {
		return;
	}
	// fold the time run at the old rate into the base
	baseUs += rateFrames * 1000000 / fps;
	rateFrames = 0;
	fps = newFps;
}

void Core_AdvanceFrame() {
	coreClock.AdvanceFrame();
}

void Core_SetFramerate(int fps) {
	coreClock.SetFramerate(fps);
}

uint64_t kaSysLocal::Core_FrameCount() {
	return coreClock.FrameCount();
}

int64_t kaSysLocal::Core_MicrosecondsPrecise() {
	return coreClock.Microseconds();
}

int64_t kaSysLocal::Core_RealMicroseconds() {
	return host.perf_get_time_usec ? host.perf_get_time_usec() : 0;
}
