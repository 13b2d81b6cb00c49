// The file system's background I/O pattern: 28-byte records through a ring of
// 1024 bytes between two threads, and a worker sleeping until it is notified.
// ours/ is retro_spsc and retro_eventcount; peer/ is the same exchange over a
// mutex-guarded byte ring and a pthread condition variable.
#include <queues/retro_spsc.h>
#include <rthreads/retro_eventcount.h>

#include <benchmark/benchmark.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kRecord = 28;
constexpr uint32_t kRingBytes = 896;

struct OurRing
{
	retro_spsc r{};
	OurRing() { retro_spsc_init(&r, kRingBytes); }
	~OurRing() { retro_spsc_free(&r); }
	bool Put(const uint8_t *rec)
	{
		return retro_spsc_write_avail(&r) >= kRecord && retro_spsc_write(&r, rec, kRecord) == kRecord;
	}
	bool Get(uint8_t *rec) { return retro_spsc_read(&r, rec, kRecord) == kRecord; }
};

// A byte ring of the same capacity with every operation under one mutex.
struct LockedRing
{
	std::mutex m;
	uint8_t data[1024];
	uint32_t head = 0, tail = 0;
	bool Put(const uint8_t *rec)
	{
		std::lock_guard<std::mutex> g(m);
		if (sizeof(data) - (head - tail) < kRecord)
			return false;
		for (uint32_t i = 0; i < kRecord; ++i)
			data[(head + i) & 1023] = rec[i];
		head += kRecord;
		return true;
	}
	bool Get(uint8_t *rec)
	{
		std::lock_guard<std::mutex> g(m);
		if (head - tail < kRecord)
			return false;
		for (uint32_t i = 0; i < kRecord; ++i)
			rec[i] = data[(tail + i) & 1023];
		tail += kRecord;
		return true;
	}
};

template <typename Ring>
void Throughput(benchmark::State &state)
{
	constexpr uint32_t kBatch = 100000;
	for (auto _ : state)
	{
		Ring ring;
		std::thread producer([&] {
			uint8_t rec[kRecord] = {};
			for (uint32_t i = 0; i < kBatch; ++i)
			{
				memcpy(rec, &i, 4);
				while (!ring.Put(rec))
					std::this_thread::yield();
			}
		});
		uint8_t rec[kRecord];
		for (uint32_t got = 0; got < kBatch;)
			got += ring.Get(rec);
		producer.join();
		benchmark::DoNotOptimize(rec);
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
}

// One record out and one back, both sides polling.
template <typename Ring>
void RoundTrip(benchmark::State &state)
{
	Ring there, back;
	std::atomic<bool> stop{false};
	std::thread echo([&] {
		uint8_t rec[kRecord];
		while (!stop.load(std::memory_order_relaxed))
			if (there.Get(rec))
				while (!back.Put(rec))
					;
	});
	uint8_t rec[kRecord] = {1};
	for (auto _ : state)
	{
		while (!there.Put(rec))
			;
		while (!back.Get(rec))
			;
	}
	stop = true;
	echo.join();
	state.SetItemsProcessed(state.iterations());
}

// Wake-up latency: a turn passed back and forth, each side sleeping on its own
// event count until the other notifies it.
void OursWake(benchmark::State &state)
{
	retro_eventcount ping, pong;
	retro_eventcount_init(&ping);
	retro_eventcount_init(&pong);
	std::atomic<uint64_t> turn{0};
	auto wait_for = [](retro_eventcount *ec, std::atomic<uint64_t> &t, uint64_t want) {
		auto ready = [&] {
			uint64_t now = t.load(std::memory_order_acquire);
			return now == want || now == UINT64_MAX;
		};
		while (!ready())
		{
			uint32_t ticket = retro_eventcount_prepare_wait(ec);
			if (ready())
			{
				retro_eventcount_cancel_wait(ec);
				break;
			}
			retro_eventcount_commit_wait(ec, ticket);
		}
	};
	std::thread other([&] {
		for (uint64_t i = 1;; i += 2)
		{
			wait_for(&pong, turn, i);
			if (turn.load() == UINT64_MAX)
				return;
			turn.store(i + 1, std::memory_order_release);
			retro_eventcount_notify(&ping);
		}
	});
	uint64_t i = 0;
	for (auto _ : state)
	{
		turn.store(i + 1, std::memory_order_release);
		retro_eventcount_notify(&pong);
		wait_for(&ping, turn, i + 2);
		i += 2;
	}
	// the partner's wait ends on this turn as well
	turn.store(UINT64_MAX, std::memory_order_release);
	retro_eventcount_notify(&pong);
	other.join();
	state.SetItemsProcessed(state.iterations());
}

void PeerWake(benchmark::State &state)
{
	pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
	pthread_cond_t ping = PTHREAD_COND_INITIALIZER, pong = PTHREAD_COND_INITIALIZER;
	uint64_t turn = 0;
	bool stop = false;
	std::thread other([&] {
		pthread_mutex_lock(&m);
		for (uint64_t i = 1;; i += 2)
		{
			while (turn != i && !stop)
				pthread_cond_wait(&pong, &m);
			if (stop)
				break;
			turn = i + 1;
			pthread_cond_signal(&ping);
		}
		pthread_mutex_unlock(&m);
	});
	uint64_t i = 0;
	for (auto _ : state)
	{
		pthread_mutex_lock(&m);
		turn = i + 1;
		pthread_cond_signal(&pong);
		while (turn != i + 2)
			pthread_cond_wait(&ping, &m);
		pthread_mutex_unlock(&m);
		i += 2;
	}
	pthread_mutex_lock(&m);
	stop = true;
	pthread_cond_signal(&pong);
	pthread_mutex_unlock(&m);
	other.join();
	state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(Throughput, OurRing)->Name("ours/spsc/records_28B")->UseRealTime();
BENCHMARK_TEMPLATE(Throughput, LockedRing)->Name("peer/spsc/records_28B")->UseRealTime();
BENCHMARK_TEMPLATE(RoundTrip, OurRing)->Name("ours/spsc/round_trip_28B")->UseRealTime();
BENCHMARK_TEMPLATE(RoundTrip, LockedRing)->Name("peer/spsc/round_trip_28B")->UseRealTime();
BENCHMARK(OursWake)->Name("ours/eventcount/wake_round_trip")->UseRealTime();
BENCHMARK(PeerWake)->Name("peer/eventcount/wake_round_trip")->UseRealTime();

} // namespace
