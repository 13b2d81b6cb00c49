// The event queue against libevent's timers. At a queue depth of d there are
// d pending timers, each re-arming itself when it fires with the next delay
// of one shared pseudo-random sequence (1 to 1000 units). A round runs every
// timer once, in due order: ours advances the game clock past all of them
// and services the queue, libevent's timers are all in the past (each by its
// delay) and one non-blocking loop pass fires them, after which they are
// armed again. Reports timers fired per second; each is one post and one
// service.
#include <benchmark/benchmark.h>

#include <event2/event.h>

#include <memory>
#include <random>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"

namespace {

constexpr int kMaxDelay = 1000;
constexpr int kDelays = 1 << 16;

const std::vector<int> &Delays() {
	static const std::vector<int> delays = [] {
		std::mt19937 rng(49);
		std::vector<int> d(kDelays);
		for (int &v : d) {
			v = 1 + int(rng() % kMaxDelay);
		}
		return d;
	}();
	return delays;
}

int nextDelay;

int TakeDelay() {
	const int delay = Delays()[nextDelay];
	nextDelay = (nextDelay + 1) & (kDelays - 1);
	return delay;
}

// ------------------------------------------------------------ ours

const kaEventDef EV_Tick("benchTick", "d");

// A clock the benchmark moves; everything else is the null game's.
class BenchGame : public kaGameCoreNull {
public:
	int GetTime() const override { return time; }
	int GetTimeGroupTime(int) const override { return time; }

	int time = 0;
};

int64_t fired;

}  // namespace

class kaBenchTimer : public kaClass {
public:
	KA_GAME_CLASS(kaBenchTimer);
	void Event_Tick(int) {
		fired++;
		PostEventMS(&EV_Tick, TakeDelay(), 0);
	}
};

KA_GAME_CLASS_DEFINE(kaBenchTimer, kaClass)
	KA_GAME_EVENT(EV_Tick, kaBenchTimer::Event_Tick)
KA_GAME_CLASS_END

namespace {

void OursQueue(benchmark::State &state) {
	const int depth = int(state.range(0));
	BenchGame clock;
	kaGameCore *oldGame = gameCore;
	QuietEngineText();
	gameCore = &clock;
	kaEvent::Init();
	kaClass::Init();
	{
		std::vector<std::unique_ptr<kaBenchTimer>> timers;
		for (int i = 0; i < depth; i++) {
			timers.push_back(std::make_unique<kaBenchTimer>());
		}
		// the game clock is an int: start again long before it would wrap
		auto start = [&] {
			kaEvent::ClearEventList();
			clock.time = 0;
			nextDelay = 0;
			for (auto &timer : timers) {
				timer->PostEventMS(&EV_Tick, TakeDelay(), 0);
			}
		};
		start();
		fired = 0;
		for (auto _ : state) {
			if (clock.time > (1 << 30)) {
				state.PauseTiming();
				start();
				state.ResumeTiming();
			}
			// every pending timer is due within the next kMaxDelay
			clock.time += kMaxDelay;
			kaEvent::ServiceEvents();
		}
		state.SetItemsProcessed(fired);
	}
	kaEvent::Shutdown();
	kaClass::Shutdown();
	LoudEngineText();
	gameCore = oldGame;
}

// ------------------------------------------------------------ libevent

// Times in the past by the delay: due at the next loop pass, ordered by delay.
void ArmInPast(event *ev) {
	const timeval tv = {-1, TakeDelay()};
	evtimer_add(ev, &tv);
}

std::vector<event *> firedTimers;

// Timers re-armed from their own callback would fire again within the same
// pass, so each pass's timers are re-armed after it.
void PeerTick(evutil_socket_t, short, void *arg) {
	fired++;
	firedTimers.push_back(static_cast<event *>(arg));
}

void PeerQueue(benchmark::State &state) {
	const int depth = int(state.range(0));
	event_base *base = event_base_new();
	std::vector<event *> timers(depth);
	nextDelay = 0;
	for (event *&timer : timers) {
		timer = event_new(base, -1, 0, PeerTick, event_self_cbarg());
		ArmInPast(timer);
	}
	firedTimers.clear();
	firedTimers.reserve(depth);
	fired = 0;
	for (auto _ : state) {
		event_base_loop(base, EVLOOP_NONBLOCK);
		for (event *timer : firedTimers) {
			ArmInPast(timer);
		}
		firedTimers.clear();
	}
	state.SetItemsProcessed(fired);
	for (event *timer : timers) {
		event_free(timer);
	}
	event_base_free(base);
}

BENCHMARK(OursQueue)->Name("ours/event_queue/depth")->Arg(1)->Arg(100)->Arg(4095);
BENCHMARK(PeerQueue)->Name("peer/event_queue/depth")->Arg(1)->Arg(100)->Arg(4095);

}  // namespace
