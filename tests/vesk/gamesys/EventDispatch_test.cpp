// Posting and dispatch: every call shape of 0 to 8 int or float parameters,
// delays in seconds, network clients, time groups and the trigger debug line.
#include <array>
#include <climits>
#include <limits>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GameCoreDouble.h"

namespace {

// ------------------------------------------------------------ the 511 shapes

constexpr int NUM_SHAPES = 511;

// Every valid signature index, by argument count and then float mask.
constexpr std::array<unsigned int, NUM_SHAPES> ShapeIndices() {
	// The counts 1 + 2 + 4 up to 256 add up to 511, so k fills the array exactly. Two arguments,
	// for example, give 1024 to 1027. As this runs at compile time, a write past the end would not
	// compile.
	std::array<unsigned int, NUM_SHAPES> indices{};
	int k = 0;
	for (unsigned int n = 0; n <= 8; n++) {
		for (unsigned int mask = 0; mask < (1u << n); mask++) {
			indices[k++] = (1u << (n + 8)) | mask;
		}
	}
	return indices;
}
constexpr std::array<unsigned int, NUM_SHAPES> shapeIndices = ShapeIndices();

constexpr unsigned int ShapeArgs(unsigned int index) {
	unsigned int n = 0;
	// The marker bit for n arguments is bit n + 8, so a shift by n + 9 leaves zero once n is large
	// enough. For 1025 the shifts by 9, 10 and 11 give 2, 1 and 0, so n is 2.
	while (index >> (n + 9)) {
		n++;
	}
	return n;
}

template <unsigned int Index>
struct Shape {
	static constexpr unsigned int numArgs = ShapeArgs(Index);
	// Drops the marker bit: 1025 & 3 is 1, a float followed by an int.
	static constexpr unsigned int mask = Index & ((1u << numArgs) - 1);
	// Room for eight letters and the closing zero, which comes from the empty initializer. Index
	// 1025 gives "fd".
	static constexpr std::array<char, 9> format = [] {
		std::array<char, 9> f{};
		for (unsigned int i = 0; i < numArgs; i++) {
			f[i] = (mask >> i) & 1 ? 'f' : 'd';
		}
		return f;
	}();
	// Names differ by their index, so that every shape gets an event number of its own. The
	// longest, "shape65791", takes ten characters and leaves the closing zero in place.
	static constexpr std::array<char, 12> name = [] {
		std::array<char, 12> s{'s', 'h', 'a', 'p', 'e'};
		unsigned int digits = 1;
		for (unsigned int v = Index; v >= 10; v /= 10) {
			digits++;
		}
		for (unsigned int i = 0, v = Index; i < digits; i++, v /= 10) {
			// Digits come out last one first, so they are stored from the end: for 256 the 6 goes
			// to position 7, the 5 to 6 and the 2 to 5.
			s[5 + digits - 1 - i] = char('0' + v % 10);
		}
		return s;
	}();
	static const kaEventDef def;
};
template <unsigned int Index>
const kaEventDef Shape<Index>::def(Shape<Index>::name.data(), Shape<Index>::format.data());

template <unsigned int Mask, class Seq>
struct ShapeParams;
template <unsigned int Mask, size_t... I>
struct ShapeParams<Mask, std::index_sequence<I...>> {
	using type = std::tuple<std::conditional_t<((Mask >> I) & 1) != 0, float, int>...>;
};

// What the last handler received.
unsigned int lastIndex;
// Kept as double because it holds the test's ints and floats exactly, which allows a plain
// comparison.
std::vector<double> lastArgs;

}  // namespace

class kaShapes : public kaClass {
public:
	static kaTypeInfo Type;
	// The class is never made by name here; the test puts its object on the stack.
	static kaClass *CreateInstance() { return nullptr; }
	kaTypeInfo *GetType() const override { return &Type; }

	template <unsigned int Index, class... A>
	void Handle(A... args) {
		// Index is part of the handler's type, not an argument, so it proves which instance the
		// dispatch reached.
		lastIndex = Index;
		lastArgs = {double(args)...};
	}
};

namespace {

template <unsigned int Index, class Tuple>
struct ShapeHandler;
template <unsigned int Index, class... A>
struct ShapeHandler<Index, std::tuple<A...>> {
	// Spelling out the full pointer type settles the parameter list, since a template pack given
	// in part could otherwise still be extended by deduction.
	static constexpr void (kaShapes::*handler)(A...) = &kaShapes::Handle<Index, A...>;
};

template <unsigned int Index>
constexpr auto HandlerOf() {
	return ShapeHandler<Index,
		typename ShapeParams<Shape<Index>::mask, std::make_index_sequence<Shape<Index>::numArgs>>::type>::handler;
}

template <class Seq>
struct ShapeTable;
template <size_t... K>
struct ShapeTable<std::index_sequence<K...>> {
	static const kaEventFuncEntry entries[];
	// Holds only addresses, so it is ready at compile time although the definitions are
	// constructed when the program starts. It follows the order of shapeIndices, and the test uses
	// one k for both.
	static constexpr const kaEventDef *defs[] = {&Shape<shapeIndices[K]>::def...};
};
// The null row at the end marks where the table stops, since the type record receives a pointer
// and no count.
template <size_t... K>
const kaEventFuncEntry ShapeTable<std::index_sequence<K...>>::entries[] = {
	{&Shape<shapeIndices[K]>::def, &kaEventCaller<HandlerOf<shapeIndices[K]>()>::Call,
		kaEventCaller<HandlerOf<shapeIndices[K]>()>::signature}...,
	{nullptr, nullptr, 0},
};
using AllShapes = ShapeTable<std::make_index_sequence<NUM_SHAPES>>;

}  // namespace

kaTypeInfo kaShapes::Type("kaShapes", "kaClass", AllShapes::entries, kaShapes::CreateInstance,
	static_cast<classSpawnFunc_t>(&kaShapes::Spawn), static_cast<classSaveFunc_t>(&kaShapes::Save),
	static_cast<classRestoreFunc_t>(&kaShapes::Restore));

// ------------------------------------------------------------ named events

namespace {

std::vector<std::string> calls;

const kaEventDef EV_DF("df", "df");
const kaEventDef EV_FD("fd", "fd");
const kaEventDef EV_VVVF("vvvf", "vvvf");
const kaEventDef EV_Clock("clock");
const kaEventDef EV_Unhandled("unhandled");
const kaEventDef EV_Activate("activate", "e");

// Addresses as the handler received them, to tell the caller's own vector from a queued copy.
const kaVec3 *vectors[3];

}  // namespace

class kaTarget : public TestEntity {
public:
	KA_GAME_CLASS(kaTarget);
	void Event_DF(int i, float f) { calls.push_back("df " + std::to_string(i) + " " + std::to_string(f)); }
	void Event_FD(float f, int i) { calls.push_back("fd " + std::to_string(f) + " " + std::to_string(i)); }
	// A vector parameter may be taken by pointer or by reference; both forms are mixed here to
	// show that either receives the vector's address.
	void Event_VVVF(const kaVec3 *a, const kaVec3 &b, const kaVec3 *c, float f) {
		vectors[0] = a;
		vectors[1] = &b;
		vectors[2] = c;
		calls.push_back("vvvf " + std::to_string(f));
	}
	void Event_Clock() { calls.push_back("clock " + std::to_string(gameCore->GetTime())); }
};

// A script thread: not an entity.
class kaTestThread : public kaClass {
public:
	KA_GAME_CLASS(kaTestThread);
	void Event_Clock() { calls.push_back("thread"); }
};

KA_GAME_CLASS_DEFINE(kaTarget, TestEntity)
	KA_GAME_EVENT(EV_DF, kaTarget::Event_DF)
	KA_GAME_EVENT(EV_FD, kaTarget::Event_FD)
	KA_GAME_EVENT(EV_VVVF, kaTarget::Event_VVVF)
	KA_GAME_EVENT(EV_Clock, kaTarget::Event_Clock)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaTestThread, kaClass)
	KA_GAME_EVENT(EV_Clock, kaTestThread::Event_Clock)
KA_GAME_CLASS_END

namespace {

class EventDispatch : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		calls.clear();
		// Tells the game double which class counts as a script thread; the network client test
		// relies on it.
		game.threadType = &kaTestThread::Type;
	}
	kaTarget target;
};

TEST_F(EventDispatch, EveryCallShapeGetsItsIntsAndFloats) {
	kaShapes shapes;
	for (int k = 0; k < NUM_SHAPES; k++) {
		const kaEventDef *def = AllShapes::defs[k];
		const unsigned int index = shapeIndices[k];
		ASSERT_EQ(def->GetSignatureIndex(), index) << def->GetName();

		intptr_t words[D_EVENT_MAXARGS] = {};
		std::vector<double> expected;
		for (int i = 0; i < def->GetNumArgs(); i++) {
			if ((index >> i) & 1) {
				// Multiples of a quarter up to 512 are exact in a float, so no rounding blurs the
				// comparison, and the fraction tells the position.
				const float value = float(k) + 0.25f * float(i + 1);
				uint32_t bits;
				// The float's bits travel in the integer word. A conversion would pass the rounded
				// number, and the handler would read other bits.
				memcpy(&bits, &value, sizeof(bits));
				words[i] = intptr_t(bits);
				expected.push_back(value);
			} else {
				// Negative, so that a lost sign is noticed. There are fewer than 16 arguments, so
				// no two places share a value: k = 3 gives -48 and -49.
				const int value = -(k * 16 + i);
				words[i] = value;
				expected.push_back(value);
			}
		}
		// Zero is no valid index, so a result left by the previous shape cannot pass for this one.
		lastIndex = 0;
		ASSERT_TRUE(shapes.ProcessEventArgPtr(def, words)) << def->GetName();
		EXPECT_EQ(lastIndex, index) << def->GetName();
		EXPECT_EQ(lastArgs, expected) << def->GetName();
	}
}

TEST_F(EventDispatch, MixedArgumentsArriveInOrder) {
	const kaVec3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
	EXPECT_TRUE(target.ProcessEvent(&EV_DF, 7, 2.5f));
	EXPECT_TRUE(target.ProcessEvent(&EV_FD, 2.5f, 7));
	// processed at once, vectors are the caller's own
	EXPECT_TRUE(target.ProcessEvent(&EV_VVVF, a, &b, c, 0.5f));
	EXPECT_EQ(vectors[0], &a);
	EXPECT_EQ(vectors[1], &b);
	EXPECT_EQ(vectors[2], &c);
	// queued, they are copies
	EXPECT_TRUE(target.PostEventMS(&EV_DF, 0, -3, -0.5f));
	EXPECT_TRUE(target.PostEventMS(&EV_VVVF, 0, a, b, c, 1.5f));
	kaEvent::ServiceEvents();
	// The latest call came from the queue: the value is equal but the address is another one.
	EXPECT_EQ(*vectors[2], c);
	EXPECT_NE(vectors[2], &c);
	EXPECT_EQ(calls, (std::vector<std::string>{"df 7 2.500000", "fd 2.500000 7", "vvvf 0.500000",
		"df -3 -0.500000", "vvvf 1.500000"}));
}

TEST_F(EventDispatch, SecondsBecomeWholeMilliseconds) {
	struct Case {
		float seconds;
		int ms;
	};
	// Fractions are cut toward zero, so 1.5 ms becomes 1 and -1.5 becomes -1. 0.7f lies slightly
	// below 0.7, and cutting its exact product would give 699, yet 700 is required.
	const Case cases[] = {{0.0015f, 1}, {-0.0015f, -1}, {0.7f, 700}, {0.9f, 900}, {1.0f, 1000}, {0.0f, 0}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.seconds);
		calls.clear();
		game.SetClocks(10000, 0);
		EXPECT_TRUE(target.PostEventSec(&EV_Clock, c.seconds));
		// One millisecond before the due time nothing may run. For -1 the due time is 9999, so the
		// check is made at 9998 and then at 9999.
		game.SetClocks(10000 + c.ms - 1, 0);
		kaEvent::ServiceEvents();
		EXPECT_TRUE(calls.empty());
		game.SetClocks(10000 + c.ms, 0);
		kaEvent::ServiceEvents();
		EXPECT_EQ(calls.size(), 1u);
	}
}

TEST_F(EventDispatch, DelaysPastTheClocksRangeWaitForever) {
	// a map's delay of a month or more, in seconds or in milliseconds, is
	// not an event due at once; a large negative one is due at once
	struct Case {
		float seconds;  // posted in seconds unless 0
		int ms;
		bool due;
	};
	// 3.0e6 seconds are 3.0e9 ms, more than an int holds. INT_MAX - 5000 fits by itself but passes
	// the limit by 5000 once the clock's 10000 is added, so the sum needs guarding as well as the
	// conversion.
	const Case cases[] = {{3.0e6f, 0, false}, {1.0e30f, 0, false}, {std::numeric_limits<float>::infinity(), 0, false}, {0, INT_MAX, false},
		{0, INT_MAX - 5000, false}, {-1.0e30f, 0, true}, {0, INT_MIN, true}};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.seconds) + " " + std::to_string(c.ms));
		calls.clear();
		game.SetClocks(10000, 0);
		EXPECT_TRUE(c.seconds != 0 ? target.PostEventSec(&EV_Clock, c.seconds) : target.PostEventMS(&EV_Clock, c.ms));
		// Moves the clock on by about twelve days, still within its range, so an event whose due
		// time had wrapped to a negative number would run here.
		game.SetClocks(10000 + (1 << 30), 0);
		kaEvent::ServiceEvents();
		EXPECT_EQ(calls.size(), c.due ? 1u : 0u);
		// Events that wait forever are still queued and would otherwise be carried into the next
		// case.
		target.CancelEvents(&EV_Clock);
	}
}

TEST_F(EventDispatch, AnEventWithoutHandlerIsNotQueued) {
	EXPECT_FALSE(target.PostEventMS(&EV_Unhandled, 0));
	EXPECT_FALSE(target.PostEventSec(&EV_Unhandled, 1.0f));
	EXPECT_FALSE(target.ProcessEvent(&EV_Unhandled));
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0);
	EXPECT_EQ(kaEvent::NumFreeEvents(), MAX_EVENTS);
}

TEST_F(EventDispatch, NetworkClientsQueueOnlyScriptThreadEventsWhilePlaying) {
	kaTestThread thread;
	game.client = true;
	// The post reports success although nothing is queued, so a caller on a client cannot learn
	// from the result that the event was dropped. False is kept for a missing handler.
	EXPECT_TRUE(target.PostEventMS(&EV_Clock, 0));
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0);
	EXPECT_TRUE(thread.PostEventMS(&EV_Clock, 0));
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 1);
	// Outside of play, here during startup, a client queues an entity's events like anyone else.
	game.gameState = GAMESTATE_STARTUP;
	EXPECT_TRUE(target.PostEventMS(&EV_Clock, 0));
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 2);
	kaEvent::ServiceEvents();
	EXPECT_EQ(calls, (std::vector<std::string>{"thread", "clock 0"}));
}

TEST_F(EventDispatch, HandlersRunOnTheirEntitysClock) {
	target.timeGroup = 1;
	game.SetClocks(100, 500);
	EXPECT_TRUE(target.ProcessEvent(&EV_Clock));
	EXPECT_EQ(calls, (std::vector<std::string>{"clock 500"}));
	// One switch to the entity's group before the handler and one back after it, so the caller's
	// time is 100 again.
	EXPECT_EQ(game.selected, (std::vector<int>{1, 0}));
	EXPECT_EQ(game.time, 100);

	// the fast clock was current: it is current again, also without a handler
	game.selected.clear();
	// This call is recorded too, and is the first 1 in the expected list; the 0 and the last 1
	// come from the dispatch.
	game.SelectTimeGroup(1);
	kaTarget slow;
	intptr_t words[D_EVENT_MAXARGS] = {};
	EXPECT_FALSE(slow.ProcessEventArgPtr(&EV_Unhandled, words));
	EXPECT_EQ(game.selected, (std::vector<int>{1, 0, 1}));
	EXPECT_EQ(game.time, 500);

	// no switch for objects that are no entities, nor in multiplayer
	game.selected.clear();
	kaTestThread thread;
	EXPECT_TRUE(thread.ProcessEvent(&EV_Clock));
	game.multiplayer = true;
	EXPECT_TRUE(target.ProcessEvent(&EV_Clock));
	EXPECT_TRUE(game.selected.empty());
}

TEST_F(EventDispatch, TriggerDebuggingPrintsEveryActivation) {
	TestEntity player;
	player.name = "player";
	target.name = "door";
	game.frameNum = 5;
	intptr_t byPlayer[D_EVENT_MAXARGS] = {reinterpret_cast<intptr_t>(AsKaEntity(&player))};
	intptr_t byNobody[D_EVENT_MAXARGS] = {};
	// False because the class has no handler for it; with the variable unset there is no output
	// either.
	EXPECT_FALSE(target.ProcessEventArgPtr(&EV_Activate, byPlayer));
	EXPECT_EQ(services.common.printed, "");

	// also when the class has no handler for it
	services.cvars.Set("g_debugTriggers", "1");
	EXPECT_FALSE(target.ProcessEventArgPtr(&EV_Activate, byPlayer));
	EXPECT_FALSE(target.ProcessEventArgPtr(&EV_Activate, byNobody));
	const std::string lines = "5: 'door' activated by 'player'\n5: 'door' activated by 'NULL'\n";
	EXPECT_EQ(services.common.printed, lines);
	// only entities are reported
	kaTestThread thread;
	EXPECT_FALSE(thread.ProcessEventArgPtr(&EV_Activate, byPlayer));
	// An entity's event that is handled but is not the activation adds no line either.
	EXPECT_TRUE(target.ProcessEventArgPtr(&EV_Clock, byPlayer));
	EXPECT_EQ(services.common.printed, lines);
}

}  // namespace
