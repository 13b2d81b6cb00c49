// The event queue: due-time order, the two clocks, argument copies, the pool,
// cancelling, and the runaway-chain guard.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameCoreDouble.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"
#include "support/RendererDoubles.h"  // the host services the material code reaches
#include "cm/CollisionModel.h"

namespace {

// The recorder entity's handlers append text to one global list, which SetUp empties, and the
// tests compare that list with the expected order. Events are posted, the clocks are set by hand
// and a queue is run, so nothing depends on real time. The free and queued counts are checked
// beside the text, because an event that ran, was cancelled, was refused or failed has to be back
// in the pool. The largest test replays random posts against a plain sorted list kept in step with
// the queue.
std::vector<std::string> calls;

const kaEventDef EV_Tag("tag", "d");
const kaEventDef EV_Again("again");
const kaEventDef EV_Chain("chain", "d");
const kaEventDef EV_Entity("entity", "e");
// Shares its handler with EV_Entity. The letters differ in what they accept: 'e' takes a plain 0
// as no entity, while 'E' refuses it.
const kaEventDef EV_EntityE("entityE", "E");
const kaEventDef EV_Text("text", "s");
const kaEventDef EV_Trace("trace", "tfv");
const kaEventDef EV_Fail("fail");
const kaEventDef EV_Unhandled("unhandled");

std::string Name(const kaEntity *ent) {
	return ent ? AsTestEntity(ent)->name : "null";
}

}  // namespace

class kaRecorder : public TestEntity {
public:
	KA_GAME_CLASS(kaRecorder);
	void Event_Tag(int tag) { calls.push_back("tag " + std::to_string(tag)); }
	void Event_Again() {
		again++;
		// A delay of 0 makes the repost due in the same run, so the queue never empties by itself.
		PostEventMS(&EV_Again, 0);
	}
	// Posts the next link of a chain for now or shortly after, while the queue runs.
	void Event_Chain(int n) {
		calls.push_back("chain " + std::to_string(n));
		if (n > 0) {
			// The delay cycles through 0, 1 and 2 ms. From n = 5 the next links come after 2, 1,
			// 0, 2 and 1 ms, and the link with 0 ends the chain.
			PostEventMS(&EV_Chain, n % 3, n - 1);
		}
	}
	void Event_Entity(kaEntity *ent) { calls.push_back("entity " + Name(ent)); }
	void Event_Text(const char *text) { calls.push_back(text); }
	void Event_Trace(const trace_t *trace, float f, const kaVec3 &v) {
		std::string text = "trace ";
		if (!trace) {
			text += "null";
		} else {
			// Takes fields from different parts of the trace, so a copy that is cut short or
			// shifted changes the text.
			text += std::to_string(trace->fraction) + " " + std::to_string(trace->contact.contents) + " " +
				std::to_string(trace->endAxis[2].z) + " " + std::to_string(trace->contact.id) + " " +
				(trace->contact.material ? static_cast<const kaDecl *>(trace->contact.material)->GetName() : "none");
		}
		calls.push_back(text + " " + std::to_string(f) + " " + std::to_string(v.x) + "," + std::to_string(v.z));
	}
	void Event_Fail() { gameCore->Error("failed"); }
	int again = 0;
};

KA_GAME_CLASS_DEFINE(kaRecorder, TestEntity)
	KA_GAME_EVENT(EV_Tag, kaRecorder::Event_Tag)
	KA_GAME_EVENT(EV_Again, kaRecorder::Event_Again)
	KA_GAME_EVENT(EV_Chain, kaRecorder::Event_Chain)
	KA_GAME_EVENT(EV_Entity, kaRecorder::Event_Entity)
	KA_GAME_EVENT(EV_EntityE, kaRecorder::Event_Entity)
	KA_GAME_EVENT(EV_Text, kaRecorder::Event_Text)
	KA_GAME_EVENT(EV_Trace, kaRecorder::Event_Trace)
	KA_GAME_EVENT(EV_Fail, kaRecorder::Event_Fail)
KA_GAME_CLASS_END

namespace {

class EventQueue : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		calls.clear();
	}
	// Runs the slow queue at that time.
	void RunAt(int time) {
		// Leaves the fast clock as it was.
		game.SetClocks(time, game.groupTime[1]);
		kaEvent::ServiceEvents();
	}

	kaRecorder target;
};

TEST_F(EventQueue, EventsRunByDueTimeThenInPostingOrder) {
	game.SetClocks(1000, 0);
	target.PostEventMS(&EV_Tag, 100, 1);
	target.PostEventMS(&EV_Tag, 100, 2);
	target.PostEventMS(&EV_Tag, 50, 3);
	target.PostEventMS(&EV_Tag, 200, 4);
	target.PostEventMS(&EV_Tag, 100, 5);
	// Due times are 1100, 1100, 1050, 1200 and 1100, so at 1099 only tag 3 is ready. An event runs
	// as soon as the clock equals its due time.
	RunAt(1099);
	EXPECT_EQ(calls, (std::vector<std::string>{"tag 3"}));
	RunAt(1100);
	EXPECT_EQ(calls, (std::vector<std::string>{"tag 3", "tag 1", "tag 2", "tag 5"}));
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 1);
	RunAt(5000);
	EXPECT_EQ(calls.back(), "tag 4");
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS);
}

// Thousands of posts on a deep queue, many due at the same time, with chains
// that post during the run and cancels in between, against the rule itself:
// an event goes after every event due no later.
TEST_F(EventQueue, ADeepQueueKeepsDueThenPostingOrder) {
	struct Pending {
		int due;
		int owner;
		bool chain;
		int value;
	};
	// Kept sorted by due time, with the next event to run at the front.
	std::vector<Pending> model;
	kaRecorder others[3];
	kaRecorder *owners[] = {&target, &others[0], &others[1], &others[2]};
	auto add = [&model](const Pending &p) {
		size_t at = model.size();
		// Walks back past later events only and stops at an equal one. With dues 5, 7, 7 and 9, a
		// new 7 lands behind the second 7.
		while (at > 0 && model[at - 1].due > p.due) {
			at--;
		}
		model.insert(model.begin() + std::ptrdiff_t(at), p);
	};
	auto name = [](const Pending &p) { return (p.chain ? "chain " : "tag ") + std::to_string(p.value); };

	// The seed is fixed and the generator's output is set by the C++ standard, so a failing round
	// comes back on the next run.
	std::mt19937 rng(56);
	std::vector<std::string> expected;
	int now = 1000, tag = 0;
	game.SetClocks(now, 0);
	for (int round = 0; round < 60; round++) {
		// some rounds spread the times wide, others crowd them onto a few
		const int spread = round % 3 == 0 ? 3 : round % 3 == 1 ? 40 : 3000;
		// The cap leaves a wide margin below the pool's 4096 events, so a post is not refused for
		// want of space.
		for (int posts = int(rng() % 300); posts > 0 && model.size() < 2500; posts--) {
			// Values in braces are evaluated from left to right, so the random numbers are drawn
			// in the same order with any compiler.
			const Pending p{now + int(rng() % spread), int(rng() % 4), rng() % 16 == 0, 0};
			Pending q = p;
			// Tags count upward over the whole test, so a swap of two events with equal due times
			// is visible.
			q.value = p.chain ? int(rng() % 6) : tag++;
			ASSERT_TRUE(owners[q.owner]->PostEventMS(q.chain ? &EV_Chain : &EV_Tag, q.due - now, q.value));
			add(q);
		}
		if (rng() % 5 == 0) {
			const int owner = int(rng() % 4);
			owners[owner]->CancelEvents(&EV_Tag);
			std::vector<Pending> kept;
			for (const Pending &p : model) {
				// Cancelling by definition leaves the owner's chain events, and those of other
				// owners, in place.
				if (p.owner != owner || p.chain) {
					kept.push_back(p);
				}
			}
			model = kept;
		}
		now += int(rng() % 600);
		RunAt(now);
		while (!model.empty() && model.front().due <= now) {
			const Pending p = model.front();
			model.erase(model.begin());
			expected.push_back(name(p));
			if (p.chain && p.value > 0) {
				// A link's delay counts from the clock at the time of the run, not from the due
				// time of the link before. With value 3 the next is due at once and is taken by
				// this same loop.
				add({now + p.value % 3, p.owner, true, p.value - 1});
			}
		}
		// Stops at the first round that differs, since the queue and the model would no longer
		// agree afterwards.
		ASSERT_EQ(calls, expected) << "round " << round;
		ASSERT_EQ(kaEvent::NumQueuedEvents(), int(model.size())) << "round " << round;
	}
	EXPECT_GT(tag, 5000);
}

TEST_F(EventQueue, ASelfRepostingEventOverflowsAfter4097Runs) {
	target.PostEventMS(&EV_Again, 0);
	EXPECT_EQ(GameError([] { kaEvent::ServiceEvents(); }), "Event overflow.  Possible infinite loop in script.");
	// The guard lets MAX_EVENTS events pass and raises its error after one more has run.
	EXPECT_EQ(target.again, MAX_EVENTS + 1);
	// the repost of the last run waits for the next call
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 1);
	// The event that set off the error is back in the pool; the one missing is its repost.
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS - 1);
}

TEST_F(EventQueue, ThePoolHolds4096Events) {
	for (int i = 0; i < MAX_EVENTS; i++) {
		ASSERT_TRUE(target.PostEventMS(&EV_Tag, i, i));
	}
	EXPECT_EQ(kaEvent::NumFreeEvents(), 0);
	// The request past the last free event is a game error, not a false result.
	EXPECT_EQ(GameError([this] { target.PostEventMS(&EV_Tag, 0, 0); }), "kaEvent::Alloc : No more free events");
	kaEvent::ClearEventList();
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0);
}

TEST_F(EventQueue, BadArgumentsAreGameErrorsThatCostNoEvent) {
	struct Case {
		// A plain function pointer is enough, as the lambdas in the table capture nothing.
		void (*post)(kaRecorder &target);
		const char *message;
	};
	// Covers both ways in: posting reports as Alloc, immediate processing as CopyArgs. Arguments
	// are numbered from 0. In the trace case the plain 0 is accepted as no trace, so the complaint
	// is about number 2, the int given for a vector.
	const Case cases[] = {
		{[](kaRecorder &r) { r.PostEventMS(&EV_Entity, 0, 5); },
			"kaEvent::Alloc : Wrong type passed in for arg # 0 on 'entity' event."},
		{[](kaRecorder &r) { r.PostEventMS(&EV_EntityE, 0, 0); },
			"kaEvent::Alloc : Wrong type passed in for arg # 0 on 'entityE' event."},
		{[](kaRecorder &r) { r.PostEventMS(&EV_Tag, 0, 1.0f); },
			"kaEvent::Alloc : Wrong type passed in for arg # 0 on 'tag' event."},
		{[](kaRecorder &r) { r.PostEventMS(&EV_Trace, 0, 0, 1.0f, 2); },
			"kaEvent::Alloc : Wrong type passed in for arg # 2 on 'trace' event."},
		{[](kaRecorder &r) { r.PostEventMS(&EV_Tag, 0); },
			"kaEvent::Alloc : Wrong number of args for 'tag' event."},
		{[](kaRecorder &r) { r.ProcessEvent(&EV_Tag, 1, 2); },
			"kaEvent::CopyArgs : Wrong number of args for 'tag' event."},
		{[](kaRecorder &r) { r.ProcessEvent(&EV_Text, 3); },
			"kaEvent::CopyArgs : Wrong type passed in for arg # 0 on 'text' event."},
	};
	for (const Case &c : cases) {
		// the caller's own mistake, not the content's
		EXPECT_EQ(tavro_test::Caught([&] { c.post(target); }),
			tavro_test::FailureText(ERR_GAME, CAUSE_INTERNAL, c.message));
		// Also holds for the posts, so a refused one may not keep the event it asked for.
		EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS) << c.message;
	}
	EXPECT_TRUE(calls.empty());
}

TEST_F(EventQueue, EntityArgumentsArriveOnlyWhileTheirSlotHoldsThem) {
	TestEntity live, removed, replaced, successor;
	live.name = "live";
	successor.name = "successor";
	game.Place(&live, 40);
	game.Place(&removed, 41);
	game.Place(&replaced, 42);
	target.PostEventMS(&EV_Entity, 0, AsKaEntity(&live));
	target.PostEventMS(&EV_Entity, 0, AsKaEntity(&removed));
	target.PostEventMS(&EV_Entity, 0, AsKaEntity(&replaced));
	target.PostEventMS(&EV_Entity, 0, 0);  // a plain 0 is no entity
	target.PostEventMS(&EV_Entity, 0, static_cast<kaEntity *>(nullptr));
	target.PostEventMS(&EV_EntityE, 0, kaEventArg('E', reinterpret_cast<intptr_t>(AsKaEntity(&live))));
	// The object itself still exists, so the null that arrives comes from the check of the slot
	// and not from the memory.
	game.Vacate(41);
	game.Vacate(42);
	// Slot 42 is filled again by another entity. An event that remembered just the slot number
	// would deliver the successor, but null is expected.
	game.Place(&successor, 42);
	RunAt(0);
	EXPECT_EQ(calls, (std::vector<std::string>{"entity live", "entity null", "entity null", "entity null",
		"entity null", "entity live"}));
}

TEST_F(EventQueue, StringsAreCopiedAndCutTo127Characters) {
	std::string text(200, 'x');
	target.PostEventMS(&EV_Text, 0, text.c_str());
	target.PostEventMS(&EV_Text, 0, "short");
	target.PostEventMS(&EV_Text, 0, static_cast<const char *>(nullptr));
	text.assign(200, 'y');  // the queued copy is the event's own
	RunAt(0);
	ASSERT_EQ(calls.size(), 3u);
	// 127 characters and the closing zero fill the 128 bytes a string argument occupies.
	EXPECT_EQ(calls[0], std::string(127, 'x'));
	EXPECT_EQ(calls[1], "short");
	// A null string arrives as an empty one, so the handler can use its argument without a check.
	EXPECT_EQ(calls[2], "");
}

TEST_F(EventQueue, TracesComeBackWithTheirMaterialFoundByName) {
	kaMaterial material;
	tavro_test::DeclRecord record(&material, "textures/metal", DECL_MATERIAL, 0);
	material.base = &record;
	struct Decls : tavro_test::NullDeclManager {
		const kaMaterial *FindMaterial(const char *name, bool) override {
			// Names are joined, so a second look-up would show as a repeated name. One is
			// expected, because the trace without material must not ask for any.
			found += name;
			return material;
		}
		const kaMaterial *material = nullptr;
		std::string found;
	} finder;
	finder.material = &material;
	declManager = &finder;

	trace_t trace = {};
	trace.fraction = 0.25f;
	trace.endAxis[2].z = 3.0f;
	trace.contact.contents = 7;
	trace.contact.id = 9;
	trace.contact.material = &material;
	const kaVec3 v(1.0f, 2.0f, 3.0f);
	target.PostEventMS(&EV_Trace, 0, &trace, 0.5f, v);
	// The first event is already queued with the material, so this change may reach only the
	// second post.
	trace.contact.material = nullptr;
	target.PostEventMS(&EV_Trace, 0, &trace, 1.5f, v);
	// A missing trace reaches the handler as null, but a missing vector arrives as zeros, since a
	// reference parameter needs something to refer to.
	target.PostEventMS(&EV_Trace, 0, 0, 2.5f, static_cast<const kaVec3 *>(nullptr));
	RunAt(0);
	EXPECT_EQ(calls, (std::vector<std::string>{
		"trace 0.250000 7 3.000000 9 textures/metal 0.500000 1.000000,3.000000",
		"trace 0.250000 7 3.000000 9 none 1.500000 1.000000,3.000000",
		"trace null 2.500000 0.000000,0.000000",
	}));
	EXPECT_EQ(finder.found, "textures/metal");
	// The record was declared after the material and is destroyed before it, so the link is cut
	// first.
	material.base = nullptr;
}

TEST_F(EventQueue, CancelEventsFreesOnlyWhatItNames) {
	kaRecorder other;
	target.PostEventMS(&EV_Tag, 10, 1);
	target.PostEventMS(&EV_Text, 10, "a");
	target.PostEventMS(&EV_Tag, 20, 2);
	other.PostEventMS(&EV_Tag, 10, 3);
	target.CancelEvents(&EV_Tag);
	// What remains is the target's text event and the other object's tag; both the owner and the
	// definition have to match.
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 2);
	RunAt(100);
	EXPECT_EQ(calls, (std::vector<std::string>{"a", "tag 3"}));

	target.PostEventMS(&EV_Tag, 10, 1);
	target.PostEventMS(&EV_Text, 10, "b");
	// Null stands for every event of this object, whatever its definition.
	target.CancelEvents(nullptr);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0);
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS);
}

TEST_F(EventQueue, TimeGroupOneEntitiesUseTheFastQueueAndClock) {
	kaRecorder fast;
	fast.timeGroup = 1;
	game.SetClocks(1000, 5000);
	// The fast event becomes due at 3000 + 100 = 3100. Counted from the fast clock it would be
	// 5100 and would not run below.
	game.time = 3000;  // the current clock is what the fast entity's due time counts from
	fast.PostEventMS(&EV_Tag, 100, 1);
	target.PostEventMS(&EV_Tag, 100, 2);
	EXPECT_EQ(kaEvent::NumFastQueuedEvents(), 1);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 1);

	// The slow clock reaches its event's due time while the fast one is 1 ms short, so running the
	// fast queue must leave the list empty.
	game.SetClocks(1100, 3099);
	kaEvent::ServiceFastEvents();
	EXPECT_TRUE(calls.empty());
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, (std::vector<std::string>{"tag 2"}));
	game.SetClocks(0, 3100);
	kaEvent::ServiceFastEvents();
	EXPECT_EQ(calls, (std::vector<std::string>{"tag 2", "tag 1"}));

	fast.PostEventMS(&EV_Tag, 0, 3);
	// Empties both queues, not just the slow one.
	kaEvent::ClearEventList();
	EXPECT_EQ(kaEvent::NumFastQueuedEvents(), 0);
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS);
}

TEST_F(EventQueue, AHandlersErrorGivesItsEventBack) {
	target.PostEventMS(&EV_Fail, 0);
	target.PostEventMS(&EV_Tag, 0, 1);
	EXPECT_EQ(GameError([] { kaEvent::ServiceEvents(); }), "failed");
	// The failed event has been returned, and the one still missing is the tag behind it, which
	// the next run handles.
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS - 1);
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, (std::vector<std::string>{"tag 1"}));
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS);
}

TEST_F(EventQueue, StartAndShutdownReportAndEmptyTheQueues) {
	target.PostEventMS(&EV_Tag, 10, 1);
	// Starting again while already started drops what was queued.
	kaEvent::Init();
	EXPECT_EQ(services.common.printed, "Initializing event system\n...already initialized\n");
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0);

	services.common.Clear();
	kaEvent::Shutdown();
	// The second call finds the system stopped and just says so.
	kaEvent::Shutdown();
	EXPECT_EQ(services.common.printed, "Shutdown event system\nShutdown event system\n...not started\n");
	// stopped: nothing is queued and cancelling does nothing
	EXPECT_FALSE(target.PostEventMS(&EV_Tag, 0, 1));
	target.CancelEvents(nullptr);

	services.common.Clear();
	// Definitions outlast a shutdown, so the restart reports their full number again.
	kaEvent::Init();
	EXPECT_EQ(services.common.printed,
		"Initializing event system\n..." + std::to_string(kaEventDef::NumEventCommands()) + " event definitions\n");
}

}  // namespace
