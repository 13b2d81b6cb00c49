#include <rthreads/retro_eventcount.h>
#include <rthreads/rthreads.h>

#include "platform/rthreads/eventcount_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

struct EventCount
{
	retro_eventcount ec;
	EventCount() { EXPECT_TRUE(retro_eventcount_init(&ec)); }
	~EventCount() { retro_eventcount_free(&ec); }
};

TEST(RetroEventcount, InitAndFree)
{
	EXPECT_FALSE(retro_eventcount_init(nullptr));
	EXPECT_FALSE(retro_eventcount_init_lock_free(nullptr));
	retro_eventcount ec;
	memset(static_cast<void *>(&ec), 0x5A, sizeof ec);
	ASSERT_TRUE(retro_eventcount_init_lock_free(&ec));
	EXPECT_EQ(ec.lock, nullptr);
	EXPECT_EQ(ec.seq, 0u);
	EXPECT_EQ(ec.waiters, 0u);
	EXPECT_EQ(ec.reserved, 0u);
	// an attached lock and condition are released by free
	ec.lock = slock_new();
	ec.cond = scond_new();
	retro_eventcount_notify(&ec);
	retro_eventcount_free(&ec);
	EXPECT_EQ(ec.lock, nullptr);
	EXPECT_EQ(ec.cond, nullptr);
	EXPECT_EQ(ec.seq, 1u) << "free leaves the counters alone";
	retro_eventcount_free(nullptr);
	retro_eventcount_thread_cleanup();
	EXPECT_EQ(retro_eventcount_spin_iters(), retro_eventcount_spin_iters());
	EXPECT_STREQ(retro_eventcount_backend_name(), "futex");
}

TEST(RetroEventcount, NotifyBetweenPrepareAndCommitEndsTheCommit)
{
	EventCount e;
	uint32_t ticket = retro_eventcount_prepare_wait(&e.ec);
	EXPECT_EQ(e.ec.waiters, 1u);
	retro_eventcount_notify(&e.ec);
	retro_eventcount_commit_wait(&e.ec, ticket);
	EXPECT_EQ(e.ec.waiters, 0u);

	ticket = retro_eventcount_prepare_wait(&e.ec);
	retro_eventcount_notify(&e.ec);
	EXPECT_EQ(retro_eventcount_commit_wait_timeout(&e.ec, ticket, 60000000), 1);
	EXPECT_EQ(e.ec.waiters, 0u);
}

TEST(RetroEventcount, EarlierNotifyIsCountedInTheTicket)
{
	EventCount e;
	retro_eventcount_notify(&e.ec);
	retro_eventcount_notify(&e.ec);
	uint32_t ticket = retro_eventcount_prepare_wait(&e.ec);
	EXPECT_EQ(ticket, 2u);
	EXPECT_EQ(retro_eventcount_commit_wait_timeout(&e.ec, ticket, 1000), 0) << "nothing new to wake for";
	ticket = retro_eventcount_prepare_wait(&e.ec);
	retro_eventcount_cancel_wait(&e.ec);
	EXPECT_EQ(e.ec.waiters, 0u);
}

TEST(RetroEventcount, TimedCommit)
{
	EventCount e;
	uint32_t ticket = retro_eventcount_prepare_wait(&e.ec);
	EXPECT_EQ(retro_eventcount_commit_wait_timeout(&e.ec, ticket, 0), 0);
	EXPECT_EQ(e.ec.waiters, 0u);
	ticket = retro_eventcount_prepare_wait(&e.ec);
	retro_eventcount_notify(&e.ec);
	EXPECT_EQ(retro_eventcount_commit_wait_timeout(&e.ec, ticket, -1), 1);
	EXPECT_EQ(e.ec.waiters, 0u);

	ticket = retro_eventcount_prepare_wait(&e.ec);
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(retro_eventcount_commit_wait_timeout(&e.ec, ticket, 20000), 0);
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
	EXPECT_EQ(e.ec.waiters, 0u);

	// a sleeper is woken by a notify from another thread long before its timeout
	ticket = retro_eventcount_prepare_wait(&e.ec);
	std::thread notifier([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		retro_eventcount_notify(&e.ec);
	});
	EXPECT_EQ(retro_eventcount_commit_wait_timeout(&e.ec, ticket, 60000000), 1);
	notifier.join();
}

TEST(RetroEventcount, LongTimeoutsClampToIntMaxSeconds)
{
	struct Case { uint64_t us; long sec; long nsec; };
	const Case cases[] = {
		{1500000, 1, 500000000},
		{999, 0, 999000},
		{(uint64_t)INT_MAX * 1000000 + 999999, INT_MAX, 999999000},
		{((uint64_t)1 << 31) * 1000000, INT_MAX, 999999999},
		{UINT64_MAX, INT_MAX, 999999999},
	};
	for (const Case &c : cases)
	{
		timespec ts;
		ec_linux_split_timeout(c.us, &ts);
		EXPECT_EQ((long)ts.tv_sec, c.sec) << c.us;
		EXPECT_EQ(ts.tv_nsec, c.nsec) << c.us;
	}
}

TEST(RetroEventcount, SpinFromTheEnvironment)
{
	// exact counts: the spin override, or no calibration at all
	struct Case { const char *spin_us; const char *spin; long online; uint32_t count; };
	const Case exact[] = {
		{nullptr, "0", 8, 0}, {nullptr, "99999", 8, 8192}, {nullptr, " 0x40 ", 8, 64}, {nullptr, "010", 8, 8},
		{nullptr, "\t12\n", 1, 12}, {nullptr, "99999999999999999999999", 1, 8192},
		{"0", nullptr, 8, 0}, {nullptr, nullptr, 1, 0}, {"0", "-5", 8, 0}, {"0", "12abc", 8, 0},
		{"0", "", 8, 0}, {"0", "   ", 8, 0},
	};
	for (const Case &c : exact)
		EXPECT_EQ(ec_linux_spin_compute(c.spin_us, c.spin, c.online), c.count)
			<< (c.spin_us ? c.spin_us : "-") << " / " << (c.spin ? c.spin : "-") << " / " << c.online;
	// calibrated counts lie between 32 and 8192; a set time calibrates even on one processor
	const Case calibrated[] = {
		{nullptr, nullptr, 8, 0}, {"words", nullptr, 1, 0}, {"-3", nullptr, 1, 0}, {"5", nullptr, 1, 0},
		{"99999999999999999999999", nullptr, 1, 0}, {nullptr, "-5", 8, 0}, {nullptr, "12abc", 8, 0},
	};
	for (const Case &c : calibrated)
	{
		uint32_t n = ec_linux_spin_compute(c.spin_us, c.spin, c.online);
		EXPECT_GE(n, 32u) << (c.spin_us ? c.spin_us : "-") << " / " << (c.spin ? c.spin : "-");
		EXPECT_LE(n, 8192u);
	}
}

// The spin is calibrated once per process. Death tests run before every other
// test, so each forked child still starts uncalibrated and reads the
// environment it sets.
TEST(RetroEventcountDeathTest, ProcessReadsTheSpinOverrideOnce)
{
	EXPECT_EXIT(
		{
			setenv("RETRO_EVENTCOUNT_SPIN", " 0x40 ", 1);
			uint32_t first = retro_eventcount_spin_iters();
			setenv("RETRO_EVENTCOUNT_SPIN", "7", 1);
			std::exit(first == 64 && retro_eventcount_spin_iters() == 64 ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

// Waits on ec until cond() holds, following the event count's protocol.
template <typename Cond>
void WaitUntil(retro_eventcount *ec, Cond cond)
{
	while (!cond())
	{
		uint32_t ticket = retro_eventcount_prepare_wait(ec);
		if (cond())
		{
			retro_eventcount_cancel_wait(ec);
			break;
		}
		retro_eventcount_commit_wait(ec, ticket);
	}
}

// Under the sanitizers and the ARM emulator every hop costs many times more; a
// tenth of the round trips still sleeps and wakes tens of thousands of times.
uint32_t PingPongs()
{
#if defined(TAVRO_SANITIZE) || defined(TAVRO_TSAN) || defined(__arm__)
	return 100000;
#else
	return 1000000;
#endif
}

// Two threads pass a turn counter back and forth, each sleeping on its own
// event count. A lost wake-up leaves both asleep; the watchdog then ends the
// process with a message instead of letting it hang.
uint32_t PingPong(uint32_t rounds)
{
	EventCount ping, pong;
	std::atomic<uint32_t> turn{0};
	std::atomic<bool> finished{false};
	std::thread watchdog([&] {
		uint32_t last = UINT32_MAX;
		int still = 0;
		while (!finished)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			uint32_t now = turn.load();
			still = now == last ? still + 1 : 0;
			last = now;
			if (still == 100)
			{
				fprintf(stderr, "ping-pong stuck at turn %u for 10 s: a wake-up was lost\n", now);
				std::abort();
			}
		}
	});
	std::thread other([&] {
		for (uint32_t i = 0; i < rounds; ++i)
		{
			WaitUntil(&pong.ec, [&] { return turn.load(std::memory_order_acquire) == 2 * i + 1; });
			turn.store(2 * i + 2, std::memory_order_release);
			retro_eventcount_notify(&ping.ec);
		}
	});
	for (uint32_t i = 0; i < rounds; ++i)
	{
		WaitUntil(&ping.ec, [&] { return turn.load(std::memory_order_acquire) == 2 * i; });
		turn.store(2 * i + 1, std::memory_order_release);
		retro_eventcount_notify(&pong.ec);
	}
	other.join();
	finished = true;
	watchdog.join();
	EXPECT_EQ(ping.ec.waiters, 0u);
	EXPECT_EQ(pong.ec.waiters, 0u);
	return turn.load();
}

TEST(RetroEventcountStress, PingPongNeverLosesAWakeup)
{
	EXPECT_EQ(PingPong(PingPongs()), 2 * PingPongs());
}

// Without the spin every hop goes through the futex sleep and wake.
TEST(RetroEventcountStressDeathTest, PingPongWithoutSpinning)
{
	EXPECT_EXIT(
		{
			setenv("RETRO_EVENTCOUNT_SPIN", "0", 1);
			uint32_t rounds = PingPongs() / 10;
			std::exit(retro_eventcount_spin_iters() == 0 && PingPong(rounds) == 2 * rounds ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

} // namespace
