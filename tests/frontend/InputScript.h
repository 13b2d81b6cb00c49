// Input for the core from a frontend's devices: the state of the keyboard,
// the mouse and a gamepad as a libretro core queries it, and a script of
// input given ahead of time, frame by frame, for runs without a person.
//
// A script is lines "FRAME ACTION [ARGUMENTS]" (or "FRAME:ACTION ..."), the
// frame a retro_run number (1 is the first); "#" starts a comment:
//
//   16 click                  the left mouse button down for a frame
//   120 key w 60              the w key held for 60 frames
//   130 move 8 0 30           the mouse moved by (8, 0) in each of 30 frames
//   200 type map testroom     the line typed at the console and run
//
//   400 shot turned.png       the frame as shown after frame 400, kept
//
// Actions: "key NAME [FRAMES]", "click [left|right|middle] [FRAMES]",
// "move DX DY [FRAMES]", "wheel up|down", "type TEXT" and "shot FILE". A key's name is
// its character (a, 1, ;) or one of space, return, escape, tab, backspace,
// up, down, left, right, shift, rshift, ctrl, rctrl, alt, ralt, backquote and
// f1 to f12. "type" opens the console with the back-quote key, presses each
// character's key for a frame and lets it go for the next (Shift held for
// capitals and shifted symbols), then presses return and the back-quote.
// The keys' changes reach the core through its keyboard callback as well
// (KeyEvents), in the frame's first poll.
// "shot" asks the program to keep the last frame presented by the end of
// that frame's retro_run as a PNG of that name (no folder) in its output.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavro_test {

// The libretro keyboard codes of the keys the names above stand for.
namespace retro_key {
const unsigned BACKSPACE = 8, TAB = 9, RETURN = 13, ESCAPE = 27, SPACE = 32, BACKQUOTE = 96;
const unsigned UP = 273, DOWN = 274, RIGHT = 275, LEFT = 276, F1 = 282;
const unsigned RSHIFT = 303, LSHIFT = 304, RCTRL = 305, LCTRL = 306, RALT = 307, LALT = 308;
}  // namespace retro_key

// What the devices report in one poll, for port 0.
struct DeviceState {
	std::set<unsigned> keys;  // keyboard codes held down
	int mouseX = 0, mouseY = 0;
	bool mouseLeft = false, mouseRight = false, mouseMiddle = false;
	bool wheelUp = false, wheelDown = false;
	uint16_t pad = 0;               // RetroPad buttons, bit i for id i
	int16_t sticks[2][2] = {};      // left and right stick, x and y
	int16_t Query(unsigned port, unsigned device, unsigned index, unsigned id) const;
};

// The keyboard code a key's name stands for, or 0.
unsigned KeyCode(const std::string &name);

// One event of the keyboard callback a frontend gives the core.
struct KeyEvent {
	bool down;
	unsigned code;
	uint32_t character;  // what the key typed, 0 for none
	uint16_t modifiers;  // RETROKMOD_* bits held
	bool operator==(const KeyEvent &o) const {
		return down == o.down && code == o.code && character == o.character && modifiers == o.modifiers;
	}
};

// The keyboard's events from one poll's keys to the next's, as a frontend
// tells them: the keys let go (the modifiers last), then those pressed (the
// modifiers first), each pressed key with the character a US keyboard types
// with the modifiers then held.
std::vector<KeyEvent> KeyEvents(const DeviceState &before, const DeviceState &now);

class InputScript {
public:
	// Adds one line; false with the reason in `error` when it cannot be read.
	bool Add(const std::string &line, std::string &error);
	// Adds every line of a file; an error names the file and the line.
	bool Load(const std::string &path, std::string &error);
	bool Empty() const { return events.empty(); }
	// The files "shot" asks for after the frame, in the script's order.
	std::vector<std::string> Shots(int frame) const;
	// The devices' state in the frame: keys and buttons held, the frame's
	// motion and wheel turns.
	DeviceState Frame(int frame) const;

private:
	struct Event {
		enum Kind { KEY, BUTTON, MOVE, WHEEL } kind;
		int from, frames;
		unsigned code;  // key code, button (0 left, 1 right, 2 middle), wheel (0 up, 1 down)
		int dx, dy;
	};
	void Type(int frame, const std::string &text);
	std::vector<Event> events;
	std::vector<std::pair<int, std::string>> shots;  // frame, file
};

}  // namespace tavro_test
