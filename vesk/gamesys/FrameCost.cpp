/*
 * Reads the steady clock at each switch, charges the time since the last switch to the part that
 * was running, then makes the new part the running one.
 */
#include "vesk/gamesys/FrameCost.h"

#include <chrono>

namespace {

int64_t NowNanoseconds() {
	return std::chrono::duration_cast<std::chrono::nanoseconds>(
		std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

}  // namespace

void kaFrameCost::Enable(bool on) {
	enabled = on;
	running = -1;
	since = 0;
	totals = {};
}

int kaFrameCost::Switch(int part) {
	const int64_t now = NowNanoseconds();
	// Time outside every part (running is -1) goes uncharged.
	if (running >= 0 && running < FRAME_COST_PARTS && now > since) {
		totals.nanoseconds[running] += uint64_t(now - since);
	}
	const int before = running;
	running = part;
	since = now;
	return before;
}
