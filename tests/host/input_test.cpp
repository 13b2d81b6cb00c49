// The input path of the host: the frontend's device state, polled once per
// event pass, through the controller layouts and the mapping into the three
// queues, and the keys its keyboard callback tells of into the typed keys'
// queue, out through sys->GetEvent and the poll lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "framework/KeyInput.h"
#include "support/EngineDoubles.h"
#include "host/core_options.h"
#include "host/input_events.h"
#include "host/input_map.h"
#include "host/libretro_host.h"

namespace {

// The device state the frontend answers, by (device, index, id).
std::map<std::tuple<unsigned, unsigned, unsigned>, int16_t> state;
int polls;
int queries;
std::vector<std::string> logged;
std::vector<const retro_input_descriptor *> descriptors;

int16_t State(unsigned port, unsigned device, unsigned index, unsigned id) {
	queries++;
	if (port != 0) return 0;
	auto it = state.find({device, index, id});
	return it == state.end() ? 0 : it->second;
}

void Poll() {
	polls++;
}

void Log(retro_log_level, const char *fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	logged.push_back(text);
}

bool Environment(unsigned cmd, void *data) {
	if (cmd == RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS) {
		descriptors.push_back(static_cast<const retro_input_descriptor *>(data));
		return true;
	}
	return false;
}

void Key(unsigned code, bool down) {
	state[{RETRO_DEVICE_KEYBOARD, 0, code}] = down;
}

void Pad(unsigned id, bool down) {
	state[{RETRO_DEVICE_JOYPAD, 0, id}] = down;
	int16_t mask = 0;
	for (unsigned i = 0; i < 16; i++) {
		auto it = state.find({RETRO_DEVICE_JOYPAD, 0, i});
		if (it != state.end() && it->second) mask = static_cast<int16_t>(mask | (1 << i));
	}
	state[{RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK}] = mask;
}

void Stick(unsigned index, int x, int y) {
	state[{RETRO_DEVICE_ANALOG, index, RETRO_DEVICE_ID_ANALOG_X}] = static_cast<int16_t>(x);
	state[{RETRO_DEVICE_ANALOG, index, RETRO_DEVICE_ID_ANALOG_Y}] = static_cast<int16_t>(y);
}

void Mouse(unsigned id, int value) {
	state[{RETRO_DEVICE_MOUSE, 0, id}] = static_cast<int16_t>(value);
}

// One event pass: every event up to the empty one that ends it.
std::vector<sysEvent_t> Pass() {
	std::vector<sysEvent_t> events;
	for (int i = 0; i < 200; i++) {
		const sysEvent_t e = sys->GetEvent();
		if (e.evType == SE_NONE) return events;
		events.push_back(e);
	}
	ADD_FAILURE() << "the pass does not end";
	return events;
}

std::vector<std::pair<int, int>> Keys(const std::vector<sysEvent_t> &events) {
	std::vector<std::pair<int, int>> keys;
	for (const sysEvent_t &e : events) {
		if (e.evType == SE_KEY) keys.push_back({e.evValue, e.evValue2});
	}
	return keys;
}

std::string Chars(const std::vector<sysEvent_t> &events) {
	std::string text;
	for (const sysEvent_t &e : events) {
		if (e.evType == SE_CHAR) text += static_cast<char>(e.evValue);
	}
	return text;
}

std::vector<std::pair<int, int>> Motion(const std::vector<sysEvent_t> &events) {
	std::vector<std::pair<int, int>> motion;
	for (const sysEvent_t &e : events) {
		if (e.evType == SE_MOUSE) motion.push_back({e.evValue, e.evValue2});
	}
	return motion;
}

typedef std::vector<std::pair<int, int>> Pairs;

class Input : public ::testing::Test {
protected:
	void SetUp() override {
		state.clear();
		logged.clear();
		descriptors.clear();
		host.poll_cb = Poll;
		host.input_cb = State;
		host.log_cb = Log;
		host.environ_cb = Environment;
		host.libretro_supports_bitmasks = true;
		host.first_boot = true;
		host.framerate = 60;
		invert_y_axis = 1;
		mouse_sensitivity = 1.0f;
		vorn_devices = 0;
		LibRetro_ResetInputQueues();
		LibRetro_ResetInputMapping();
		sys->EndKeyboardInputEvents();
		sys->EndMouseInputEvents();
		// a pass that is under way ends first
		while (sys->GetEvent().evType != SE_NONE) {
		}
		polls = queries = 0;
	}
	void TearDown() override {
		host.poll_cb = nullptr;
		host.input_cb = nullptr;
		host.log_cb = nullptr;
		host.environ_cb = nullptr;
		host.first_boot = true;
		vorn_devices = 0;
		pending_layout = &modern;
		invert_y_axis = 1;
		mouse_sensitivity = 3.0f;
	}
	// the session's active GUI, among the engine's services
	ScopedEngineDoubles engine;
};

}  // namespace

TEST_F(Input, APassPollsOnceAndEndsWithOneEmptyEvent) {
	EXPECT_TRUE(Pass().empty());
	EXPECT_EQ(polls, 1);
	// the pass that follows polls again
	EXPECT_EQ(sys->GetEvent().evType, SE_NONE);
	EXPECT_EQ(polls, 2);

	// motion first, then keys, then characters, each in queue order
	Key('q', true);
	Mouse(RETRO_DEVICE_ID_MOUSE_X, 5);
	Mouse(RETRO_DEVICE_ID_MOUSE_LEFT, 1);
	const std::vector<sysEvent_t> events = Pass();
	ASSERT_EQ(events.size(), 4u);
	EXPECT_EQ(events[0].evType, SE_MOUSE);
	EXPECT_EQ(events[0].evValue, 5);
	EXPECT_EQ(events[1].evType, SE_KEY);
	EXPECT_EQ(events[1].evValue, 'q');
	EXPECT_EQ(events[1].evValue2, 1);
	EXPECT_EQ(events[2].evValue, K_MOUSE1);
	EXPECT_EQ(events[3].evType, SE_CHAR);
	EXPECT_EQ(events[3].evValue, 'q');
	EXPECT_EQ(polls, 3);
	// held: nothing new; released: one key-up each
	Mouse(RETRO_DEVICE_ID_MOUSE_X, 0);
	EXPECT_TRUE(Pass().empty());
	Key('q', false);
	Mouse(RETRO_DEVICE_ID_MOUSE_LEFT, 0);
	EXPECT_EQ(Keys(Pass()), (Pairs{{'q', 0}, {K_MOUSE1, 0}}));
}

TEST_F(Input, QueuesKeepTheirFirst32Events) {
	const char *keys = "wsadrfqctyuiopghjklzxvbnm1234567890-=[";  // 38 keys that type
	for (const char *k = keys; *k; k++) Key(static_cast<unsigned char>(*k), true);
	Key(273, true);  // the arrows type nothing
	Key(274, true);
	const std::vector<sysEvent_t> events = Pass();
	const Pairs down = Keys(events);
	ASSERT_EQ(down.size(), 32u);
	EXPECT_EQ(down[0].first, 'w');
	EXPECT_EQ(down[31].first, '7');
	EXPECT_EQ(Chars(events), std::string(keys).substr(0, 32));
	EXPECT_EQ(sys->PollKeyboardInputEvents(), 32);
}

TEST_F(Input, PollListsRecordTheKeysAndMotionOfEachPass) {
	Key('e', true);
	Mouse(RETRO_DEVICE_ID_MOUSE_X, 3);
	Mouse(RETRO_DEVICE_ID_MOUSE_Y, -2);
	Pass();
	Key('e', false);
	Mouse(RETRO_DEVICE_ID_MOUSE_X, 0);
	Mouse(RETRO_DEVICE_ID_MOUSE_Y, 0);
	Pass();
	ASSERT_EQ(sys->PollKeyboardInputEvents(), 2);
	int key = -1;
	bool down = false;
	EXPECT_TRUE(sys->ReturnKeyboardInputEvent(0, key, down));
	EXPECT_EQ(key, 'e');
	EXPECT_TRUE(down);
	EXPECT_TRUE(sys->ReturnKeyboardInputEvent(1, key, down));
	EXPECT_FALSE(down);
	ASSERT_EQ(sys->PollMouseInputEvents(), 2);
	int action = -1, value = 0;
	EXPECT_TRUE(sys->ReturnMouseInputEvent(0, action, value));
	EXPECT_EQ(action, 8);
	EXPECT_EQ(value, 3);
	EXPECT_TRUE(sys->ReturnMouseInputEvent(1, action, value));
	EXPECT_EQ(action, 9);
	EXPECT_EQ(value, -2);
	// past the end: false, the outputs untouched
	action = value = 77;
	EXPECT_FALSE(sys->ReturnMouseInputEvent(2, action, value));
	EXPECT_EQ(action, 77);
	EXPECT_EQ(value, 77);
	EXPECT_FALSE(sys->ReturnKeyboardInputEvent(2, key, down));

	sys->EndMouseInputEvents();
	EXPECT_EQ(sys->PollMouseInputEvents(), 0);
	EXPECT_EQ(sys->PollKeyboardInputEvents(), 2);
	sys->ClearEvents();
	EXPECT_EQ(sys->PollKeyboardInputEvents(), 0);
	// freed with the GL context, made again with it
	Key('e', true);
	Pass();
	sys->ShutdownInput();
	EXPECT_EQ(sys->PollKeyboardInputEvents(), 0);
	sys->InitInput();
	Key('e', false);
	Pass();
	EXPECT_EQ(sys->PollKeyboardInputEvents(), 1);
}

TEST_F(Input, JoypadButtonsByDevice) {
	struct Case {
		unsigned device;
		unsigned button;
		int key;  // 0: ignored
	};
	const Case cases[] = {
		{0, RETRO_DEVICE_ID_JOYPAD_B, 0},  // no device named yet
		{1, RETRO_DEVICE_ID_JOYPAD_B, K_JOY_BTN_SOUTH},
		{1, RETRO_DEVICE_ID_JOYPAD_Y, K_JOY_BTN_NORTH},
		{1, RETRO_DEVICE_ID_JOYPAD_START, K_ESCAPE},
		{1, RETRO_DEVICE_ID_JOYPAD_SELECT, K_TAB},
		{1, RETRO_DEVICE_ID_JOYPAD_UP, K_JOY_DPAD_UP},
		{1, RETRO_DEVICE_ID_JOYPAD_R3, K_JOY_BTN_RSTICK},
		{1, RETRO_DEVICE_ID_JOYPAD_L2, K_JOY_TRIGGER1},
		{513, RETRO_DEVICE_ID_JOYPAD_L2, K_JOY_TRIGGER1},
		{513, RETRO_DEVICE_ID_JOYPAD_R2, K_JOY_TRIGGER2},
		{773, RETRO_DEVICE_ID_JOYPAD_L2, K_SPACE},
		{773, RETRO_DEVICE_ID_JOYPAD_R2, K_MOUSE1},
		{773, RETRO_DEVICE_ID_JOYPAD_A, K_JOY_BTN_EAST},
		{3, RETRO_DEVICE_ID_JOYPAD_A, 0},
	};
	for (bool bitmasks : {true, false}) {
		for (const Case &c : cases) {
			SCOPED_TRACE(testing::Message() << "device " << c.device << " button " << c.button << " bitmasks " << bitmasks);
			host.libretro_supports_bitmasks = bitmasks;
			if (c.device) retro_set_controller_port_device(0, c.device);
			else vorn_devices = 0;
			Pad(c.button, true);
			const Pairs expectDown = c.key ? Pairs{{c.key, 1}} : Pairs{};
			EXPECT_EQ(Keys(Pass()), expectDown);
			EXPECT_TRUE(Pass().empty()) << "held";
			Pad(c.button, false);
			const Pairs expectUp = c.key ? Pairs{{c.key, 0}} : Pairs{};
			EXPECT_EQ(Keys(Pass()), expectUp);
		}
	}
	// one query for all buttons where the frontend answers bit masks
	retro_set_controller_port_device(0, 1);
	host.libretro_supports_bitmasks = true;
	queries = 0;
	Pass();
	const int withMask = queries;
	host.libretro_supports_bitmasks = false;
	queries = 0;
	Pass();
	EXPECT_EQ(queries - withMask, 15);
}

TEST_F(Input, LeftStickDirectionsOutsideTheDeadZone) {
	retro_set_controller_port_device(0, 773);
	struct Case {
		int x, y;
		Pairs keys;
	};
	const Case cases[] = {
		{4915, 0, {}},
		{4916, 0, {{K_AUX8, 1}}},
		{4916, 0, {}},
		{-32768, 0, {{K_AUX7, 1}, {K_AUX8, 0}}},
		{-32768, 32767, {{K_AUX10, 1}}},
		{0, -4916, {{K_AUX7, 0}, {K_AUX10, 0}, {K_AUX9, 1}}},
		{0, 0, {{K_AUX9, 0}}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
		Stick(RETRO_DEVICE_INDEX_ANALOG_LEFT, c.x, c.y);
		EXPECT_EQ(Keys(Pass()), c.keys);
	}
	// the keyboard-and-mouse device ignores the sticks
	retro_set_controller_port_device(0, 3);
	Stick(RETRO_DEVICE_INDEX_ANALOG_LEFT, 20000, 0);
	Stick(RETRO_DEVICE_INDEX_ANALOG_RIGHT, 32767, 0);
	EXPECT_TRUE(Pass().empty());
}

TEST_F(Input, KeyboardTypesCharactersWithShift) {
	Key(304, true);  // left Shift
	EXPECT_EQ(Keys(Pass()), (Pairs{{K_SHIFT, 1}}));
	for (unsigned code : {'a', '2', '/', ']', '\''}) Key(code, true);
	EXPECT_EQ(Chars(Pass()), "A@}\"?");  // in the keyboard map's order
	for (unsigned code : {'a', '2', '/', ']', '\''}) Key(code, false);
	Pass();
	// releasing one Shift while the other is held types unshifted again
	Key(303, true);
	Pass();
	Key(304, false);
	EXPECT_EQ(Keys(Pass()), (Pairs{{K_SHIFT, 0}}));
	Key('a', true);
	EXPECT_EQ(Chars(Pass()), "a");
	Key('a', false);
	Key(303, false);
	Pass();

	// keys with their own engine numbers; Backspace types 8, the back-quote nothing
	struct Case {
		unsigned code;
		int key;
		std::string chars;
	};
	const Case cases[] = {
		{8, K_BACKSPACE, "\b"}, {96, 96, ""}, {13, K_ENTER, ""}, {9, K_TAB, ""}, {27, K_ESCAPE, ""},
		{273, K_UPARROW, ""}, {276, K_LEFTARROW, ""}, {275, K_RIGHTARROW, ""}, {282, K_F1, ""}, {286, K_F5, ""},
		{306, K_CTRL, ""}, {307, K_ALT, ""}, {' ', K_SPACE, " "}, {287, 0, ""},  // F6 is not mapped
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.code);
		Key(c.code, true);
		const std::vector<sysEvent_t> events = Pass();
		EXPECT_EQ(Keys(events), (c.key ? Pairs{{c.key, 1}} : Pairs{}));
		EXPECT_EQ(Chars(events), c.chars);
		Key(c.code, false);
		Pass();
	}
}

TEST_F(Input, MouseButtonsAndWheel) {
	Mouse(RETRO_DEVICE_ID_MOUSE_BUTTON_5, 1);
	Mouse(RETRO_DEVICE_ID_MOUSE_WHEELUP, 1);
	EXPECT_EQ(Keys(Pass()), (Pairs{{K_MOUSE5, 1}, {K_MWHEELUP, 1}, {K_MWHEELUP, 0}}));
	Mouse(RETRO_DEVICE_ID_MOUSE_WHEELUP, 0);
	Mouse(RETRO_DEVICE_ID_MOUSE_WHEELDOWN, 1);
	EXPECT_EQ(Keys(Pass()), (Pairs{{K_MWHEELDOWN, 1}, {K_MWHEELDOWN, 0}}));
	Mouse(RETRO_DEVICE_ID_MOUSE_WHEELDOWN, 0);
	Mouse(RETRO_DEVICE_ID_MOUSE_BUTTON_5, 0);
	EXPECT_EQ(Keys(Pass()), (Pairs{{K_MOUSE5, 0}}));
}

TEST_F(Input, MouseMotionCarriesItsFractions) {
	mouse_sensitivity = 0.5f;
	Mouse(RETRO_DEVICE_ID_MOUSE_X, 1);
	std::vector<Pairs> motion;
	for (int i = 0; i < 4; i++) motion.push_back(Motion(Pass()));
	EXPECT_EQ(motion, (std::vector<Pairs>{{}, {{1, 0}}, {}, {{1, 0}}}));

	// inverted, except over a GUI
	mouse_sensitivity = 2.0f;
	invert_y_axis = -1;
	Mouse(RETRO_DEVICE_ID_MOUSE_X, 0);
	Mouse(RETRO_DEVICE_ID_MOUSE_Y, 3);
	EXPECT_EQ(Motion(Pass()), (Pairs{{0, -6}}));
	engine.game.gui = reinterpret_cast<kaUserInterface *>(1);  // any GUI
	EXPECT_EQ(Motion(Pass()), (Pairs{{0, 6}}));
}

TEST_F(Input, RightStickTurnsAtTheSameRateAtAnyFrameRate) {
	retro_set_controller_port_device(0, 1);
	struct Case {
		int fps;
		int polls;
		int total;  // mouse units turned
	};
	// (32767 - 4915) / 1024 = 27.2 units a frame at 60 fps
	const Case cases[] = {{60, 60, 1632}, {100, 100, 1632}, {60, 1, 27}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.fps);
		LibRetro_ResetInputMapping();
		host.framerate = c.fps;
		Stick(RETRO_DEVICE_INDEX_ANALOG_RIGHT, 32767, 0);
		int total = 0;
		for (int i = 0; i < c.polls; i++) {
			for (auto &m : Motion(Pass())) total += m.first;
		}
		EXPECT_NEAR(total, c.total, 1);
	}
	// inside the dead zone nothing turns; the y axis follows the inversion
	LibRetro_ResetInputMapping();
	host.framerate = 60;
	invert_y_axis = -1;
	Stick(RETRO_DEVICE_INDEX_ANALOG_RIGHT, 4915, 4915 + 2048);
	EXPECT_EQ(Motion(Pass()), (Pairs{{0, -2}}));
}

TEST_F(Input, LayoutsOfferTheirDescriptorsAndInstallTheirBindings) {
	struct Case {
		unsigned device;
		int devices;
		const gp_layout_t *layout;
		size_t descriptors;
		const char *south;  // JOY_BTN_SOUTH's binding
		const char *trigger1;
		bool stickKeys;
	};
	const Case cases[] = {
		{1, 1, &classic, 14, "_moveUp", "", true},
		{513, 1, &classic_alt, 16, "_lookDown", "_speed", true},
		{773, 773, &modern, 14, "_moveDown", "_moveUp", true},
		{3, 3, &kb_mouse, 0, "", "", false},
	};
	host.first_boot = false;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.device);
		for (int key : {K_AUX7, K_AUX8, K_AUX9, K_AUX10}) kaKeyInput::SetBinding(key, "");
		descriptors.clear();
		retro_set_controller_port_device(0, c.device);
		EXPECT_EQ(vorn_devices, c.devices);
		EXPECT_EQ(pending_layout, c.layout);
		ASSERT_EQ(descriptors.size(), 1u);
		size_t n = 0;
		while (descriptors[0][n].description) n++;
		EXPECT_EQ(n, c.descriptors);
		EXPECT_STREQ(kaKeyInput::GetBinding(K_JOY_BTN_SOUTH), c.south);
		EXPECT_STREQ(kaKeyInput::GetBinding(K_JOY_TRIGGER1), c.trigger1);
		EXPECT_STREQ(kaKeyInput::GetBinding(K_AUX9), c.stickKeys ? "_forward" : "");
		EXPECT_STREQ(kaKeyInput::GetBinding(K_AUX7), c.stickKeys ? "_moveLeft" : "");
	}
	// the descriptors run D-pad left, up, down, right, then the buttons
	EXPECT_STREQ(modern.descriptors[0].description, "D-Pad Left");
	EXPECT_EQ(modern.descriptors[0].id, static_cast<unsigned>(RETRO_DEVICE_ID_JOYPAD_LEFT));
	EXPECT_STREQ(modern.descriptors[4].description, "Swim Down");
	EXPECT_STREQ(classic_alt.descriptors[15].description, "Menu");

	// an unknown device keeps the layout, and during the boot nothing is bound
	kaKeyInput::SetBinding(K_JOY_BTN_SOUTH, "kept");
	host.first_boot = true;
	retro_set_controller_port_device(0, 99);
	EXPECT_EQ(vorn_devices, 0);
	EXPECT_EQ(pending_layout, &kb_mouse);
	ASSERT_EQ(logged.size(), 1u);
	EXPECT_STREQ(logged[0].c_str(), "[libretro]: Invalid device.\n");
	retro_set_controller_port_device(0, 773);
	EXPECT_STREQ(kaKeyInput::GetBinding(K_JOY_BTN_SOUTH), "kept");
	retro_set_controller_port_device(1, 1);  // only port 0 counts
	EXPECT_EQ(vorn_devices, 773);
	kaKeyInput::SetBinding(K_JOY_BTN_SOUTH, "");
}

TEST_F(Input, ConsoleKeyFollowsTheKeyboardLayout) {
	struct Case {
		const char *layout;
		bool changes;
		unsigned char unshifted, shifted;
	};
	const Case cases[] = {
		{"german", true, '^', 176}, {"GERMAN", true, '^', 176}, {"french", true, '<', '>'},
		{"spanish", true, 186, 170}, {"turkish", true, '"', 233}, {"norwegian", true, '|', 167},
		{"brazilian", true, '\'', '"'}, {"italian", true, '\\', '|'}, {"english", false, 'x', 'y'},
		{"klingon", false, 'x', 'y'}, {"", false, 'x', 'y'},
	};
	for (const Case &c : cases) {
		unsigned char unshifted = 'x', shifted = 'y';
		EXPECT_EQ(Sys_ConsoleKeysForLayout(c.layout, unshifted, shifted), c.changes) << c.layout;
		EXPECT_EQ(unshifted, c.unshifted) << c.layout;
		EXPECT_EQ(shifted, c.shifted) << c.layout;
	}
	// in_kbd's default keeps the back-quote and the tilde
	sys->InitInput();
	EXPECT_EQ(sys->GetConsoleKey(false), '`');
	EXPECT_EQ(sys->GetConsoleKey(true), '~');
}

namespace {

// A pass's events as text: "+k" and "-k" a key down and up (its engine
// number, or its character when it has one), "'c'" a character, "m" motion.
std::string Typed(const std::vector<sysEvent_t> &events) {
	std::string text;
	for (const sysEvent_t &e : events) {
		if (!text.empty()) text += ' ';
		if (e.evType == SE_KEY) {
			text += e.evValue2 ? '+' : '-';
			text += e.evValue > 32 && e.evValue < 127 ? std::string(1, char(e.evValue)) : std::to_string(e.evValue);
		} else if (e.evType == SE_CHAR) {
			text += "'" + std::string(1, char(e.evValue)) + "'";
		} else {
			text += "m";
		}
	}
	return text;
}

}  // namespace

TEST_F(Input, TypedKeysComeInTheOrderTypedEachWithItsCharacter) {
	// within one frame: a letter pressed and let go, Shift with the next, a
	// symbol of the frontend's layout, then Return
	LibRetro_KeyboardEvent(true, 'g', 'g', 0);
	LibRetro_KeyboardEvent(false, 'g', 0, 0);
	LibRetro_KeyboardEvent(true, 304, 0, RETROKMOD_SHIFT);
	LibRetro_KeyboardEvent(true, 's', 'S', RETROKMOD_SHIFT);
	LibRetro_KeyboardEvent(true, '2', '"', RETROKMOD_SHIFT);  // a layout with the double quote over 2
	LibRetro_KeyboardEvent(false, 304, 0, 0);
	LibRetro_KeyboardEvent(false, 's', 0, 0);
	LibRetro_KeyboardEvent(true, 13, 13, 0);
	EXPECT_EQ(Typed(Pass()), "+g 'g' -g +142 +s 'S' +2 '\"' -142 -s +13");
	EXPECT_EQ(polls, 1);
	// keys typed before a pass come before its poll's events; a key the
	// callback never told of is the poll's
	Mouse(RETRO_DEVICE_ID_MOUSE_X, 2);
	Mouse(RETRO_DEVICE_ID_MOUSE_LEFT, 1);
	Key('w', true);
	LibRetro_KeyboardEvent(true, 'e', 'e', 0);
	EXPECT_EQ(Typed(Pass()), "+e 'e' m +w +187 'w'");
	EXPECT_EQ(polls, 2);
	// the keyboard user-command generation reads, in the same order
	std::vector<std::pair<int, bool>> recorded;
	int key = 0;
	bool down = false;
	for (int i = 0; sys->ReturnKeyboardInputEvent(i, key, down); i++) recorded.push_back({key, down});
	ASSERT_EQ(recorded.size(), 11u);
	EXPECT_EQ(recorded[1], (std::pair<int, bool>{'g', false}));
	EXPECT_EQ(recorded[8], (std::pair<int, bool>{'e', true}));
}

TEST_F(Input, ThePollLeavesTheTypedKeysToTheCallback) {
	// the frontend reports the key held and told of it: one event
	Key('a', true);
	LibRetro_KeyboardEvent(true, 'a', 'a', 0);
	EXPECT_EQ(Typed(Pass()), "+a 'a'");
	EXPECT_TRUE(Pass().empty()) << "held";
	// its state lagging behind the callback queues nothing either
	LibRetro_KeyboardEvent(false, 'a', 0, 0);
	EXPECT_EQ(Typed(Pass()), "-a");
	Key('a', false);
	EXPECT_TRUE(Pass().empty());
	// a key repeated while held types again but goes down once: the engine
	// counts the presses of a binding's key, so a second down would hold it
	LibRetro_KeyboardEvent(true, 'w', 'w', 0);
	LibRetro_KeyboardEvent(true, 'w', 'w', 0);
	EXPECT_EQ(Typed(Pass()), "+w 'w' 'w'");
	LibRetro_KeyboardEvent(false, 'w', 0, 0);
	LibRetro_KeyboardEvent(false, 'w', 0, 0);
	EXPECT_EQ(Typed(Pass()), "-w");
	// a new content starts with the poll's keyboard again
	LibRetro_ResetInputMapping();
	Key('a', true);
	EXPECT_EQ(Typed(Pass()), "+a 'a'");
}

TEST_F(Input, TypedCharacters) {
	struct Case {
		unsigned code;
		uint32_t character;
		std::string events;
	};
	const Case cases[] = {
		{0, 233, "'\xe9'"},     // a character without a key: e acute in Latin-1
		{0, 0x20ac, ""},        // beyond Latin-1: nothing the engine can show
		{'q', 'a', "+q 'a'"},   // the frontend's layout
		{96, '`', "+`"},        // the back-quote opens the console, types nothing
		{8, 8, "+127 '\b'"},    // Backspace types 8, as the poll's does
		{8, 0, "+127 '\b'"},
		{9, 9, "+9"},           // Tab, Escape and Return: their keys only
		{27, 27, "+27"},
		{287, 0, ""},           // F6: no engine key in the map
		{287, 'x', "'x'"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.code);
		LibRetro_KeyboardEvent(true, c.code, c.character, 0);
		EXPECT_EQ(Typed(Pass()), c.events);
		LibRetro_KeyboardEvent(false, c.code, 0, 0);
		Pass();
	}
}

// The frontend types from a thread of its own while the engine reads: every
// key arrives, in order.
TEST_F(Input, KeysTypedFromAnotherThreadArriveInOrder) {
	const std::string line = "the quick brown fox jumps over the lazy dog 0123456789 -=[];";
	// none can be lost however slowly the engine reads, and one pass holds them
	ASSERT_LE(line.size() * 3, size_t(TYPED_QUEUE_SIZE));
	std::atomic<bool> done(false);
	std::thread frontend([&line, &done] {
		for (char c : line) {
			LibRetro_KeyboardEvent(true, unsigned(c), uint32_t(c), 0);
			LibRetro_KeyboardEvent(false, unsigned(c), 0, 0);
		}
		done = true;
	});
	std::string typed;
	size_t keys = 0;
	const auto read = [&] {
		for (const sysEvent_t &e : Pass()) {
			if (e.evType == SE_CHAR) typed += char(e.evValue);
			if (e.evType == SE_KEY) keys++;
		}
	};
	while (!done) read();
	frontend.join();
	read();
	EXPECT_EQ(typed, line);
	EXPECT_EQ(keys, line.size() * 2);
}
