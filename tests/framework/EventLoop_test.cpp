// The event loop and user-command generation over a scripted host: its event
// passes and its keyboard and mouse polls.
#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/CommonLocal.h"
#include "framework/Console.h"
#include "framework/EventLoop.h"
#include "framework/KeyInput.h"
#include "framework/UsercmdGen.h"
#include "support/EngineCore.h"
#include "support/host/TestHost.h"

namespace {

// A reference to the one shared host: assigning a fresh TestHost through it in SetUp resets that
// object in place, so no events or polls carry over between tests.
tavro_test::TestHost &host = tavro_test::testHost;

sysEvent_t Event(sysEventType_t type, int value, int value2 = 0) {
	return sysEvent_t{type, value, value2, 0, nullptr};
}

}  // namespace

namespace {

class EventLoopTest : public EngineCoreTest {
protected:
	void SetUp() override {
		EngineCoreTest::SetUp();
		host = tavro_test::TestHost();
		eventLoop->Init();
		console->Init();
		usercmdGen->Init();
		// Tic raises the number before it asks for a command, so the first command of a test
		// belongs to tic 1.
		com_ticNumber = 0;
	}
	// Undoes SetUp in reverse order.
	void TearDown() override {
		usercmdGen->Shutdown();
		console->Shutdown();
		eventLoop->Shutdown();
		EngineCoreTest::TearDown();
	}
	// Replaces the keyboard poll with these changes only. A key missing from the list is not
	// released: the generator goes on holding it until a poll reports it up.
	usercmd_t Tic(std::vector<std::pair<int, bool>> keys) {
		host.keys = std::move(keys);
		com_ticNumber++;
		return usercmdGen->GetDirectUsercmd();
	}
};

TEST_F(EventLoopTest, PushedEventsComeFirstAndAStormKeepsTheNewest) {
	host.events = {Event(SE_CHAR, 'h'), Event(SE_NONE, 0), Event(SE_CHAR, 'z')};
	// The value cycles through the alphabet, so the loop below can tell which events survived and
	// that their order held.
	for (int i = 0; i < 5000; i++) eventLoop->PushEvent(Event(SE_CHAR, 'a' + i % 26));
	EXPECT_EQ(eventLoop->NumDropped(), 5000 - kaEventLoop::MAX_PUSHED_EVENTS);
	// The oldest are dropped, so the first one left is number 5000 - MAX_PUSHED_EVENTS. The host's
	// own 'h' comes only after the last pushed event.
	for (int i = 5000 - kaEventLoop::MAX_PUSHED_EVENTS; i < 5000; i++) {
		ASSERT_EQ(eventLoop->GetEvent().evValue, 'a' + i % 26) << i;
	}
	EXPECT_EQ(eventLoop->GetEvent().evValue, 'h');
	EXPECT_EQ(eventLoop->GetEvent().evType, SE_NONE);
	// the run stops at the pass's empty event; the rest is the next frame's
	EXPECT_EQ(eventLoop->RunEventLoop(false), 1);
	EXPECT_EQ(eventLoop->RunEventLoop(false), 0);
}

TEST_F(EventLoopTest, EventsOutOfRangeAreDroppedBeforeAnythingActs) {
	// Keys must lie in 0 to K_NUM_KEYS - 1 and characters in 1 to 255; the last two events have
	// types that do not exist.
	const sysEvent_t bad[] = {
		Event(SE_KEY, -1, 1), Event(SE_KEY, K_NUM_KEYS, 1), Event(SE_KEY, 1 << 30, 1), Event(SE_CHAR, 0),
		Event(SE_CHAR, 256), Event(SE_CHAR, -65), Event(sysEventType_t(9), 'a'), Event(sysEventType_t(-3), 'a'),
	};
	for (const sysEvent_t &e : bad) host.events.push_back(e);
	host.events.push_back(Event(SE_KEY, 'k', 1));
	host.events.push_back(Event(SE_MOUSE, 1 << 30, -(1 << 30)));
	// Only the key and the mouse motion count as run. Huge mouse deltas are no reason to drop an
	// event.
	EXPECT_EQ(eventLoop->RunEventLoop(false), 2);
	EXPECT_EQ(eventLoop->NumDropped(), int(sizeof(bad) / sizeof(bad[0])));
	EXPECT_TRUE(kaKeyInput::IsDown('k'));
}

TEST_F(EventLoopTest, ASourceThatNeverRunsDryCannotHoldTheFrame) {
	host.endlessKeys = true;
	EXPECT_EQ(eventLoop->RunEventLoop(false), kaEventLoop::MAX_EVENTS_PER_RUN);
}

TEST_F(EventLoopTest, WithNoSessionTheConsoleTakesTheInputAndCommandsRun) {
	for (const char *s = "echo typed"; *s; s++) host.events.push_back(Event(SE_CHAR, *s));
	eventLoop->RunEventLoop(false);
	EXPECT_STREQ(Con_EditText(), "echo typed");
	// The release follows the press as a host would send it.
	host.events = {Event(SE_KEY, K_ENTER, 1), Event(SE_KEY, K_ENTER, 0)};
	logged.clear();
	// With true the buffered command runs in the same call, so its output follows the echoed line.
	eventLoop->RunEventLoop(true);
	EXPECT_EQ(logged, "]echo typed\ntyped\n");
}

TEST_F(EventLoopTest, UsercmdIsThirtyTwoBytesInItsOrder) {
	const size_t offsets[] = {offsetof(usercmd_t, gameFrame), offsetof(usercmd_t, gameTime),
		offsetof(usercmd_t, duplicateCount), offsetof(usercmd_t, buttons), offsetof(usercmd_t, forwardmove),
		offsetof(usercmd_t, rightmove), offsetof(usercmd_t, upmove), offsetof(usercmd_t, angles),
		offsetof(usercmd_t, mx), offsetof(usercmd_t, my), offsetof(usercmd_t, impulse), offsetof(usercmd_t, flags),
		offsetof(usercmd_t, sequence)};
	// No padding anywhere: buttons and the three moves take a byte each from 12, angles fill 16 to
	// 21, and the four bytes of sequence end at 32.
	const size_t expected[] = {0, 4, 8, 12, 13, 14, 15, 16, 22, 24, 26, 27, 28};
	for (size_t i = 0; i < sizeof(offsets) / sizeof(offsets[0]); i++) EXPECT_EQ(offsets[i], expected[i]) << i;
	EXPECT_EQ(sizeof(usercmd_t), 32u);
}

TEST_F(EventLoopTest, ButtonsAndMovesComeFromTheBoundActionsHeld) {
	// The key e is bound to a plain command, so holding it must add nothing to the user command.
	Run("bind MOUSE1 _attack; bind SHIFT _speed; bind w _forward; bind s _back; bind a _moveLeft; bind e echo");
	usercmd_t cmd = Tic({{K_MOUSE1, true}, {'w', true}, {'e', true}});
	EXPECT_EQ(cmd.buttons, BUTTON_ATTACK);
	EXPECT_EQ(cmd.forwardmove, 127);
	// w and MOUSE1 are still held from the tic before: 127 - 127 gives 0 forward, and the attack
	// button stays beside the new run button.
	cmd = Tic({{'s', true}, {'a', true}, {K_SHIFT, true}});
	EXPECT_EQ(cmd.forwardmove, 0) << "forward and back together cancel";
	EXPECT_EQ(cmd.rightmove, -127);
	EXPECT_EQ(cmd.buttons, BUTTON_ATTACK | BUTTON_RUN);
	// a repeated down is no second hold: one up releases
	cmd = Tic({{K_MOUSE1, true}, {K_MOUSE1, false}, {'w', false}});
	EXPECT_EQ(cmd.buttons, BUTTON_RUN);
	// With w up only s is left, and the full backward move returns.
	EXPECT_EQ(cmd.forwardmove, -127);
	EXPECT_EQ(cmd.gameFrame, com_ticNumber);
}

TEST_F(EventLoopTest, EachNewImpulseTogglesTheSequenceBit) {
	Run("bind q _impulse10; bind r _impulse12");
	const struct {
		std::vector<std::pair<int, bool>> keys;
		int impulse, flags;
	} tics[] = {
		{{}, 0, 0},
		{{{'q', true}}, 10, 1},
		{{{'q', false}}, 10, 1},  // no new impulse: the last one stays, the bit too
		{{{'q', true}}, 10, 0},   // the same impulse again is new
		{{{'r', true}, {'q', false}}, 12, 1},
	};
	// The rows are one continuous run, each relying on the keys, impulse and bit left by the row
	// before, so their order matters.
	for (const auto &t : tics) {
		const usercmd_t cmd = Tic(t.keys);
		EXPECT_EQ(cmd.impulse, t.impulse) << com_ticNumber;
		EXPECT_EQ(cmd.flags, t.flags) << com_ticNumber;
	}
}

TEST_F(EventLoopTest, AnInhibitedCommandCarriesNoInputButKeepsTheKeysHeld) {
	Run("bind w _forward; bind MOUSE1 _attack; bind q _impulse3");
	usercmdGen->InhibitUsercmd(INHIBIT_SESSION, true);
	usercmd_t cmd = Tic({{'w', true}, {K_MOUSE1, true}, {'q', true}});
	EXPECT_EQ(cmd.forwardmove, 0);
	EXPECT_EQ(cmd.buttons, 0);
	EXPECT_EQ(cmd.impulse, 0);
	// The second reason is set before the first is lifted, so that there is no moment without one.
	usercmdGen->InhibitUsercmd(INHIBIT_ASYNC, true);
	usercmdGen->InhibitUsercmd(INHIBIT_SESSION, false);
	EXPECT_EQ(Tic({}).forwardmove, 0) << "another reason still holds";
	usercmdGen->InhibitUsercmd(INHIBIT_ASYNC, false);
	cmd = Tic({});
	// No key is reported in this tic; the holds were tracked all through the inhibition and show
	// again once it ends.
	EXPECT_EQ(cmd.forwardmove, 127);
	EXPECT_EQ(cmd.buttons, BUTTON_ATTACK);
	EXPECT_EQ(cmd.impulse, 0) << "an impulse pressed while inhibited is gone";
}

// A loaded game clears the generator while keys are held (the host tells
// only their changes), then takes back the keys the key table still holds:
// those let go during the load stay up, and a held impulse key fires no
// impulse again.
TEST_F(EventLoopTest, KeysHeldThroughAClearGoOnHoldingTheirActions) {
	Run("bind w _forward; bind a _moveLeft; bind MOUSE1 _attack; bind q _impulse3");
	// Tells both sides of a key change: the key table, which HoldKeysStillDown reads, and the
	// generator's poll. The list is moved away only after the loop has used it.
	const auto press = [this](std::vector<std::pair<int, bool>> keys) {
		for (const auto &k : keys) kaKeyInput::PreliminaryKeyEvent(k.first, k.second);
		return Tic(std::move(keys));
	};
	press({{'w', true}, {'a', true}, {K_MOUSE1, true}, {'q', true}});
	// Only the key table hears of this release; the generator still counts 'a' as held.
	kaKeyInput::PreliminaryKeyEvent('a', false);  // let go while the load ran
	usercmdGen->Clear();
	EXPECT_EQ(Tic({}).forwardmove, 0) << "a clear alone forgets them";
	usercmdGen->Clear();
	// The table still has w, MOUSE1 and q down, so forward and attack come back while the left
	// move does not.
	usercmdGen->HoldKeysStillDown();
	usercmd_t cmd = Tic({});
	EXPECT_EQ(cmd.forwardmove, 127);
	EXPECT_EQ(cmd.rightmove, 0);
	EXPECT_EQ(cmd.buttons, BUTTON_ATTACK);
	// The first press of q took the bit from 0 to 1; taking q back as a new impulse would have
	// flipped it again.
	EXPECT_EQ(cmd.flags, 1) << "no new impulse";
	cmd = press({{'w', false}, {K_MOUSE1, false}, {'q', false}});
	EXPECT_EQ(cmd.forwardmove, 0) << "one up releases a key held again";
	EXPECT_EQ(cmd.buttons, 0);
	kaKeyInput::ClearStates();
}

TEST_F(EventLoopTest, TheRingKeepsTheLast64TicsByNumber) {
	for (int i = 0; i < 70; i++) Tic({});
	EXPECT_EQ(usercmdGen->TicCmd(70).gameFrame, 70);
	// Tics 6 and 70 are 64 apart and share a slot, so asking for 6 gives the command of 70.
	EXPECT_EQ(usercmdGen->TicCmd(6).gameFrame, 70);
	EXPECT_EQ(usercmdGen->TicCmd(69).gameFrame, 69);
	EXPECT_EQ(usercmdGen->TicCmd(70).sequence, 70);
}

TEST_F(EventLoopTest, PendingViewDeltaReadsThePollsWithoutTakingThem) {
	host.mouse = {{M_DELTAX, 10}, {M_DELTAY, -4}, {M_DELTAX, 0}};
	float yaw = 0, pitch = 0;
	usercmdGen->GetPendingViewDelta(yaw, pitch);
	// The yaw runs against the mouse: 10 counts right give -1.1. The pitch follows its sign, -4
	// giving -0.44, until m_invertLook turns it round.
	EXPECT_FLOAT_EQ(yaw, -0.022f * 5 * 10);
	EXPECT_FLOAT_EQ(pitch, 0.022f * 5 * -4);
	Run("m_invertLook 1");
	usercmdGen->GetPendingViewDelta(yaw, pitch);
	EXPECT_FLOAT_EQ(pitch, 0.022f * 5 * 4);
	// Building the command takes the polls. It carries the raw counts, which the inverted look
	// does not change.
	const usercmd_t cmd = Tic({});
	EXPECT_EQ(cmd.mx, 10);
	EXPECT_EQ(cmd.my, -4);
	usercmdGen->GetPendingViewDelta(yaw, pitch);
	// The outputs are overwritten with zero, not left at the earlier values.
	EXPECT_EQ(yaw, 0.0f);
	EXPECT_EQ(pitch, 0.0f);
}

TEST_F(EventLoopTest, AStormOfMouseMotionSaturates) {
	// The sum is 2,000,000, far beyond the signed 16 bits of mx, and has to stop at the limit
	// instead of wrapping round.
	for (int i = 0; i < 2000; i++) host.mouse.push_back({M_DELTAX, 1000});
	host.mouse.push_back({M_DELTAY, -(1 << 30)});
	host.mouse.push_back({77, 5});  // no such action
	// Neither number is a key, so both changes must be passed over without harm to the command.
	const usercmd_t cmd = Tic({{-4, true}, {100000, true}});
	EXPECT_EQ(cmd.mx, 32767);
	EXPECT_EQ(cmd.my, -32768);
}

}  // namespace
