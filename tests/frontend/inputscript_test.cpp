// Scripted input: which keys, buttons and motion each frame of a script
// holds, and the query answers a core gets from them.
#include <gtest/gtest.h>
#include <libretro.h>

#include <string>
#include <vector>

#include "frontend/InputScript.h"

using tavro_test::DeviceState;
using tavro_test::InputScript;
namespace key = tavro_test::retro_key;

TEST(InputScript, HoldsEachEventOverItsFrames) {
	InputScript script;
	std::string error;
	for (const char *line : {"10 key w 3", "11:click right 2", "12 move 5 -2 2", "12 move 1 1  # adds up", "20 wheel up",
			 "", "# only a comment", "30 key F2", "30 key Shift"}) {
		ASSERT_TRUE(script.Add(line, error)) << line << ": " << error;
	}
	const struct {
		int frame;
		std::vector<unsigned> keys;
		bool right;
		int dx, dy;
		bool wheelUp;
	} frames[] = {
		{9, {}, false, 0, 0, false},
		{10, {'w'}, false, 0, 0, false},
		{11, {'w'}, true, 0, 0, false},
		{12, {'w'}, true, 6, -1, false},
		{13, {}, false, 5, -2, false},
		{14, {}, false, 0, 0, false},
		{20, {}, false, 0, 0, true},
		{21, {}, false, 0, 0, false},
		{30, {key::F1 + 1, key::LSHIFT}, false, 0, 0, false},
	};
	for (const auto &f : frames) {
		SCOPED_TRACE(f.frame);
		const DeviceState s = script.Frame(f.frame);
		EXPECT_EQ(std::vector<unsigned>(s.keys.begin(), s.keys.end()), f.keys);
		EXPECT_EQ(s.Query(0, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_RIGHT), f.right);
		EXPECT_EQ(s.Query(0, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_X), f.dx);
		EXPECT_EQ(s.Query(0, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_Y), f.dy);
		EXPECT_EQ(s.Query(0, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_WHEELUP), f.wheelUp);
		EXPECT_EQ(s.Query(1, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_X), 0) << "port 1 has nothing";
	}
}

// Typing opens the console, presses each key for the second frame of its
// step with Shift held over both frames where the character needs it, then
// runs the line and closes the console.
TEST(InputScript, TypesALineAtTheConsole) {
	InputScript script;
	std::string error;
	ASSERT_TRUE(script.Add("100 type aB_", error)) << error;
	const std::vector<std::vector<unsigned>> expected = {
		{}, {key::BACKQUOTE},                      // the console opens
		{}, {'a'},                                 //
		{key::LSHIFT}, {'b', key::LSHIFT},         // a capital
		{key::LSHIFT}, {'-', key::LSHIFT},         // a shifted symbol
		{}, {key::RETURN},                         // the line runs
		{}, {key::BACKQUOTE},                      // and the console closes
		{},
	};
	for (size_t i = 0; i < expected.size(); i++) {
		const DeviceState s = script.Frame(100 + int(i));
		EXPECT_EQ(std::vector<unsigned>(s.keys.begin(), s.keys.end()), expected[i]) << "frame " << 100 + i;
	}
}

TEST(InputScript, KnowsTheKeysByName) {
	const struct {
		const char *name;
		unsigned code;
	} names[] = {{"a", 'a'}, {"A", 'a'}, {";", ';'}, {"space", key::SPACE}, {"Return", key::RETURN},
		{"esc", key::ESCAPE}, {"up", key::UP}, {"rctrl", key::RCTRL}, {"f12", key::F1 + 11}, {"f13", 0}, {"fx", 0},
		{"!", 0}, {"~", 0}, {"`", key::BACKQUOTE}, {"frobnicate", 0}, {" ", 0}};
	for (const auto &n : names) EXPECT_EQ(tavro_test::KeyCode(n.name), n.code) << n.name;
}

// A shot is kept after its frame, several in one frame in the script's
// order; it names a file of the output folder and nothing else.
TEST(InputScript, KeepsShotsByFrameAndRefusesWhatIsNoFileName) {
	InputScript script;
	std::string error;
	for (const char *line : {"40 shot a.png", "40:shot b.png", "41 shot a.png"}) {
		ASSERT_TRUE(script.Add(line, error)) << line << ": " << error;
	}
	EXPECT_EQ(script.Shots(39), std::vector<std::string>{});
	EXPECT_EQ(script.Shots(40), (std::vector<std::string>{"a.png", "b.png"}));
	EXPECT_EQ(script.Shots(41), std::vector<std::string>{"a.png"});
	EXPECT_TRUE(script.Frame(40).keys.empty()) << "a shot holds no input";
	for (const char *line : {"40 shot", "40 shot a.png b.png", "40 shot ../a.png", "40 shot /tmp/a.png", "40 shot .."}) {
		error.clear();
		EXPECT_FALSE(script.Add(line, error)) << line;
		EXPECT_EQ(error, "'shot' needs one file name, without a folder") << line;
	}
}

// What the script's keys tell the core's keyboard callback, frame by frame:
// each change once, Shift down before the key it shifts and up after it, each
// key pressed with the character it types.
TEST(InputScript, TellsTheKeyboardCallbackEachChangeWithItsCharacter) {
	InputScript script;
	std::string error;
	ASSERT_TRUE(script.Add("100 type aB_", error)) << error;
	ASSERT_TRUE(script.Add("104 key ctrl", error)) << error;
	std::string told;
	DeviceState before;
	for (int frame = 100; frame <= 110; frame++) {
		const DeviceState now = script.Frame(frame);
		for (const tavro_test::KeyEvent &e : tavro_test::KeyEvents(before, now)) {
			told += (e.down ? "+" : "-") + std::to_string(e.code) + "/" + std::to_string(e.character) + "/" +
				std::to_string(e.modifiers) + " ";
		}
		before = now;
		told += "| ";
	}
	EXPECT_EQ(told,
		"| +96/96/0 | -96/0/0 | +97/97/0 | -97/0/3 +304/0/3 +306/0/3 | -306/0/1 +98/66/1 | -98/0/1 | "
		"+45/95/1 | -45/0/0 -304/0/0 | +13/13/0 | -13/0/0 | ");
}
