/*
 * Checks the threads, locks and condition variables of rthreads.h against what Linux and pthreads
 * themselves report about the same thread. RunOnThread carries a capturing lambda onto a new
 * thread and joins it, so the tests can read plain locals afterwards without atomics. What depends
 * on the rights of the process is not assumed: RoundRobinGranted and NiceRaiseGranted make the
 * same request directly, and the tests expect the library to get the same answer. Where two
 * threads are active at once, the tests share atomics or data guarded by the lock under test.
 */
#include <rthreads/rthreads.h>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// Runs body on a thread made by sthread_create_ex and joins it.
void RunOnThread(std::function<void()> body, int priority = 0, size_t stack = 0)
{
	// The lambda captures nothing, so it converts to a plain function pointer, and the
	// std::function travels through the void pointer. That pointer refers to this call's own
	// parameter, which stays alive because the join comes before the return.
	sthread_handle *t = sthread_create_ex(
		[](void *p) { (*static_cast<std::function<void()> *>(p))(); }, &body, priority, stack);
	// A failed ASSERT leaves only this function. The calling test goes on with the starting values
	// of its locals, which is why several of them start at a value such as -1 that the checks
	// reject.
	ASSERT_NE(t, nullptr);
	sthread_join(t);
}

// Whether the system grants this process round-robin threads (root, or the
// right to them), asked of pthreads directly.
bool RoundRobinGranted()
{
	pthread_attr_t attr;
	sched_param param{};
	param.sched_priority = 1;
	pthread_t id;
	// PTHREAD_EXPLICIT_SCHED is essential: with inherited scheduling the policy in attr would be
	// ignored, and creation would succeed without the right. pthread_create comes last in the
	// chain, so granted also tells whether id names a thread to join.
	bool granted = pthread_attr_init(&attr) == 0 && pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0
		&& pthread_attr_setschedpolicy(&attr, SCHED_RR) == 0 && pthread_attr_setschedparam(&attr, &param) == 0
		&& pthread_create(&id, &attr, [](void *) -> void * { return nullptr; }, nullptr) == 0;
	pthread_attr_destroy(&attr);
	if (granted)
		pthread_join(id, nullptr);
	return granted;
}

// Whether a thread may lower its nice value to -16.
bool NiceRaiseGranted()
{
	bool granted = false;
	// On Linux the nice value belongs to the single thread named by its tid. The attempt is made
	// on a throwaway thread so that a granted -16 ends with it and does not stay on the test's
	// thread.
	std::thread([&] { granted = setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), -16) == 0; }).join();
	return granted;
}

TEST(SThread, CreateRunsTheFunctionAndJoinWaitsForIt)
{
	std::atomic<int> runs{0};
	auto bump = [](void *p) { ++*static_cast<std::atomic<int> *>(p); };
	sthread_handle *a = sthread_create(bump, &runs);
	sthread_handle *b = sthread_create_with_priority(bump, &runs, 0);
	sthread_handle *c = sthread_create_with_stack_size(bump, &runs, 1 << 20);
	ASSERT_TRUE(a && b && c);
	sthread_join(a);
	sthread_join(b);
	sthread_join(c);
	EXPECT_EQ(runs.load(), 3);
	EXPECT_EQ(sthread_create(nullptr, nullptr), nullptr);
	sthread_join(nullptr);
	EXPECT_EQ(sthread_detach(nullptr), 0);
}

TEST(SThread, DetachedThreadRunsToTheEnd)
{
	std::atomic<bool> done{false};
	sthread_handle *t = sthread_create([](void *p) { static_cast<std::atomic<bool> *>(p)->store(true); }, &done);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(sthread_detach(t), 0);
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// A detached thread can't be joined, so its end shows only through done. The 20 s limit turns
	// a thread that never runs into a failure instead of a hang.
	while (!done && std::chrono::steady_clock::now() < until)
		sthread_yield();
	EXPECT_TRUE(done.load());
}

TEST(SThread, IdentityOfHandlesAndThreads)
{
	struct Seen { std::atomic<sthread_handle *> self{nullptr}; std::atomic<bool> isself{false}; std::atomic<uintptr_t> id{0}; } seen;
	sthread_handle *t = sthread_create([](void *p) {
		Seen *s = static_cast<Seen *>(p);
		// The handle exists for the creator only once sthread_create has returned, so the thread
		// waits here until it is published in self.
		while (!s->self.load())
			sthread_yield();
		s->isself = sthread_isself(s->self.load());
		s->id = sthread_get_current_thread_id();
	}, &seen);
	ASSERT_NE(t, nullptr);
	seen.self = t;
	// Taken while the thread is still unjoined, as t must not be used after the join. The thread's
	// own reading, seen.id, is compared later, when the join guarantees that it has been written.
	uintptr_t id = sthread_get_thread_id(t);
	EXPECT_FALSE(sthread_isself(t));
	sthread_join(t);
	EXPECT_TRUE(seen.isself.load());
	EXPECT_EQ(seen.id.load(), id);
	EXPECT_NE(id, sthread_get_current_thread_id());
	EXPECT_FALSE(sthread_isself(nullptr));
	EXPECT_EQ(sthread_get_thread_id(nullptr), 0u);
	EXPECT_FALSE(sthread_is_main_thread());
}

// A request in Linux's round-robin range is granted when the system grants
// round-robin threads at all; the others (priority 100 is beyond the range),
// and every request without the right, start the thread with the default
// scheduling. The stack size is kept either way.
TEST(SThread, PriorityAndStackRequests)
{
	const bool granted = RoundRobinGranted();
	struct Case { int priority; size_t stack; bool may_be_realtime; };
	const Case cases[] = {
		{101, 0, false}, {-5, 0, false}, {0, 65536, false}, {100, 65536, false}, {50, 0, true}, {1, 131072, true},
	};
	for (const Case &c : cases)
	{
		// -1 is neither SCHED_RR nor SCHED_OTHER, so a body that never ran fails both branches
		// below.
		int policy = -1;
		sched_param param{};
		size_t stack = 0;
		RunOnThread([&] {
			pthread_getschedparam(pthread_self(), &policy, &param);
			pthread_attr_t attr;
			// Reads the attributes of the running thread, not those requested. An ASSERT in here
			// leaves only the lambda, and stack then stays 0.
			ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
			pthread_attr_getstacksize(&attr, &stack);
			pthread_attr_destroy(&attr);
		}, c.priority, c.stack);
		if (c.may_be_realtime && granted)
		{
			EXPECT_EQ(policy, SCHED_RR) << c.priority;
			EXPECT_EQ(param.sched_priority, c.priority);
		}
		else
			EXPECT_EQ(policy, SCHED_OTHER) << c.priority;
#if !defined(TAVRO_TSAN) // ThreadSanitizer enlarges small thread stacks
		// A stack of 0 makes no request, so the default size it gets is not checked.
		if (c.stack)
		{
			EXPECT_EQ(stack, c.stack) << c.priority;
		}
#endif
	}
}

TEST(SThread, SetNameKeepsFifteenCharacters)
{
	char name[32] = {};
	int rc = -1, null_rc = -1;
	RunOnThread([&] {
		// Linux keeps a thread name in 16 bytes with the terminator, so 15 of these 20 letters
		// remain, and the call still reports 0. PR_GET_NAME reads the calling thread's name, hence
		// inside the lambda; coming after the null call, it also shows that null left the name
		// alone.
		rc = sthread_setname("abcdefghijklmnopqrst");
		null_rc = sthread_setname(nullptr);
		prctl(PR_GET_NAME, name, 0, 0, 0);
	});
	EXPECT_EQ(rc, 0);
	EXPECT_EQ(null_rc, 0);
	EXPECT_STREQ(name, "abcdefghijklmno");
}

TEST(SThread, RaisedPriorityIsNiceMinusSixteen)
{
	bool raised = false;
	int before = 0, nice = 0;
	// Runs on its own thread, so a raised priority does not carry over into later tests.
	RunOnThread([&] {
		before = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
		raised = sthread_raise_current_priority();
		nice = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
	});
	// granted exactly when the system lets a thread have it; refused, it stays
	EXPECT_EQ(raised, NiceRaiseGranted());
	EXPECT_EQ(nice, raised ? -16 : before);
}

TEST(SThread, AffinityFromSixtyFourBitMask)
{
	cpu_set_t allowed;
	ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
	int first = -1;
	// The library takes a 64-bit mask, so only processors 0 to 63 can be chosen. A process
	// confined to processors 2 and 3 gives first = 2 and the mask 1 << 2 = 4.
	for (int i = 0; i < 64 && first < 0; ++i)
		if (CPU_ISSET(i, &allowed))
			first = i;
	ASSERT_GE(first, 0);
	// Mask 0 means every configured processor, also in a process started on
	// fewer (taskset): the thread may then run where the process was not. The
	// kernel still keeps it to the processors of its cpuset that are online,
	// so what it grants for the configured ones is the reference.
	const long configured = sysconf(_SC_NPROCESSORS_CONF);
	ASSERT_GE(configured, 1);
	cpu_set_t everyProcessor;
	CPU_ZERO(&everyProcessor);
	for (long i = 0; i < configured && i < 64; ++i)
		CPU_SET(i, &everyProcessor);
	cpu_set_t granted, pinned, all, other;
	RunOnThread([&] {
		ASSERT_EQ(sched_setaffinity(0, sizeof(everyProcessor), &everyProcessor), 0);
		sched_getaffinity(0, sizeof(granted), &granted);
		// Pinning to one processor between the two wide masks matters: without it, all would equal
		// granted even if the call with mask 0 did nothing.
		ASSERT_TRUE(sthread_set_current_affinity(uint64_t(1) << first));
		sched_getaffinity(0, sizeof(pinned), &pinned);
		ASSERT_TRUE(sthread_set_current_affinity(0));
		sched_getaffinity(0, sizeof(all), &all);
	});
	EXPECT_EQ(CPU_COUNT(&pinned), 1);
	EXPECT_TRUE(CPU_ISSET(first, &pinned));
	EXPECT_TRUE(CPU_EQUAL(&all, &granted)) << "mask 0 means every configured processor";
	for (int i = 0; i < 64; ++i)
		EXPECT_TRUE(!CPU_ISSET(i, &allowed) || CPU_ISSET(i, &all)) << "processor " << i << " of the process's own";

	std::atomic<bool> go{false};
	sthread_handle *t = sthread_create([](void *p) {
		// Keeps the thread alive until go is set, so that its affinity can be set and read from
		// outside.
		while (!static_cast<std::atomic<bool> *>(p)->load())
			sthread_yield();
	}, &go);
	ASSERT_NE(t, nullptr);
	EXPECT_TRUE(sthread_set_affinity(t, uint64_t(1) << first));
	pthread_getaffinity_np((pthread_t)sthread_get_thread_id(t), sizeof(other), &other);
	go = true;
	sthread_join(t);
	EXPECT_EQ(CPU_COUNT(&other), 1);
	EXPECT_FALSE(sthread_set_affinity(nullptr, 1));
}

TEST(SThread, NoOpsOfThisBackEnd)
{
	sthread_set_cancel_enable(1);
	sthread_priority_override_end(0);
	EXPECT_EQ(sthread_cancel(), 0);
	EXPECT_EQ(sthread_priority_override_begin(), 0);
}

TEST(SLock, TryLockFailsWhileHeldElsewhere)
{
	slock_handle *lock = slock_new();
	ASSERT_NE(lock, nullptr);
	EXPECT_TRUE(slock_try_lock(lock));
	// Starts as the opposite of the expected result, so the check fails unless the other thread
	// really tried.
	bool other = true;
	RunOnThread([&] { other = slock_try_lock(lock); });
	EXPECT_FALSE(other);
	slock_unlock(lock);
	// A lock taken here has to be released here, since a mutex may be unlocked only by the thread
	// that holds it.
	RunOnThread([&] { other = slock_try_lock(lock); if (other) slock_unlock(lock); });
	EXPECT_TRUE(other);
	slock_free(lock);
	slock_lock(nullptr);
	slock_unlock(nullptr);
	EXPECT_FALSE(slock_try_lock(nullptr));
	slock_free(nullptr);
}

TEST(SCond, TimedWaitsEndAtTheDeadlineOrAtOnce)
{
	slock_handle *lock = slock_new();
	scond_handle *cond = scond_new();
	ASSERT_TRUE(lock && cond);
	slock_lock(lock);
	// A zero or negative timeout reports a timeout without giving the caller anything to wait for.
	EXPECT_FALSE(scond_wait_timeout(cond, lock, 0));
	EXPECT_FALSE(scond_wait_timeout(cond, lock, -3));
	// The owner's own attempt fails as well, as the lock is not recursive. That makes try_lock
	// usable here as a test of whether the lock is held.
	EXPECT_FALSE(slock_try_lock(lock)) << "the lock stays held";
	auto start = std::chrono::steady_clock::now();
	EXPECT_FALSE(scond_wait_timeout(cond, lock, 20000));
	// Only the lower bound is checked, because a busy machine may wake the thread much later than
	// 20 ms.
	EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
	EXPECT_FALSE(slock_try_lock(lock)) << "held again after the wait";
	slock_unlock(lock);
	EXPECT_EQ(scond_signal(cond), 0) << "nobody waits";
	EXPECT_EQ(scond_broadcast(cond), 0);
	scond_free(cond);
	scond_free(nullptr);
	slock_free(lock);
}

TEST(SCond, BroadcastWakesEveryWaiter)
{
	struct Shared { slock_handle *lock = slock_new(); scond_handle *cond = scond_new(); bool open = false; int woke = 0; } s;
	ASSERT_TRUE(s.lock && s.cond);
	auto waiter = [](void *p) {
		Shared *s = static_cast<Shared *>(p);
		slock_lock(s->lock);
		// A waiter that gets the lock only after the broadcast finds open set and never sleeps, so
		// the count reaches 3 in any order of events.
		while (!s->open)
			scond_wait(s->cond, s->lock);
		++s->woke;
		slock_unlock(s->lock);
	};
	sthread_handle *t[3];
	for (auto &h : t)
		ASSERT_NE(h = sthread_create(waiter, &s), nullptr);
	// open must change under the lock. Otherwise a waiter could read false, miss the broadcast and
	// then sleep for good.
	slock_lock(s.lock);
	s.open = true;
	slock_unlock(s.lock);
	EXPECT_EQ(scond_broadcast(s.cond), 0);
	for (auto &h : t)
		sthread_join(h);
	// Read without the lock, which is sound only after all three joins.
	EXPECT_EQ(s.woke, 3);
	scond_free(s.cond);
	slock_free(s.lock);
}

// Hand a token back and forth under the lock; a lost signal hangs the test.
TEST(SCond, SignalHandoffsNeverLoseAWakeup)
{
	struct Shared { slock_handle *lock = slock_new(); scond_handle *cond = scond_new(); int turn = 0; } s;
	ASSERT_TRUE(s.lock && s.cond);
	constexpr int kRounds = 20000;
	auto player = [](Shared &s, int me) {
		for (int i = 0; i < kRounds; ++i)
		{
			slock_lock(s.lock);
			// Player 0 moves on even turns and player 1 on odd ones: 0 becomes 1, then 1 becomes
			// 2, and so on. A wait of 10,000,000 microseconds that times out records a failure,
			// and the loop then looks at turn again.
			while (s.turn % 2 != me)
				if (!scond_wait_timeout(s.cond, s.lock, 10000000))
					ADD_FAILURE() << "no wake-up within 10 s";
			++s.turn;
			slock_unlock(s.lock);
			// One signal is enough, since the other player is the only thread that can be waiting.
			scond_signal(s.cond);
		}
	};
	std::function<void()> second = [&] { player(s, 1); };
	sthread_handle *other = sthread_create([](void *p) { (*static_cast<std::function<void()> *>(p))(); }, &second);
	ASSERT_NE(other, nullptr);
	player(s, 0);
	sthread_join(other);
	// Each player adds one per round, so 20000 rounds end at turn 40000.
	EXPECT_EQ(s.turn, 2 * kRounds);
	scond_free(s.cond);
	slock_free(s.lock);
}

} // namespace
