/*
 * Turns a text script of timed actions into the keyboard and mouse state of each frame. Add parses
 * a line into events, each with a first frame and a length, or into a named shot; Load feeds it a
 * whole file. Frame then folds the events covering one frame into a DeviceState, which Query reads
 * to answer a core's input polls. KeyEvents compares two such states and lists the key presses and
 * releases between them, for a keyboard callback.
 */
#include "frontend/InputScript.h"

#include <libretro.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tavro_test {

// Reading changes nothing, so a second poll in the same frame gets the same mouse motion again.
// Ports other than 0 and unknown devices or ids answer 0.
int16_t DeviceState::Query(unsigned port, unsigned device, unsigned index, unsigned id) const {
	if (port != 0) return 0;
	switch (device) {
	case RETRO_DEVICE_KEYBOARD:
		return keys.count(id) ? 1 : 0;
	case RETRO_DEVICE_MOUSE:
		switch (id) {
		case RETRO_DEVICE_ID_MOUSE_X: return int16_t(mouseX);
		case RETRO_DEVICE_ID_MOUSE_Y: return int16_t(mouseY);
		case RETRO_DEVICE_ID_MOUSE_LEFT: return mouseLeft;
		case RETRO_DEVICE_ID_MOUSE_RIGHT: return mouseRight;
		case RETRO_DEVICE_ID_MOUSE_MIDDLE: return mouseMiddle;
		case RETRO_DEVICE_ID_MOUSE_WHEELUP: return wheelUp;
		case RETRO_DEVICE_ID_MOUSE_WHEELDOWN: return wheelDown;
		default: return 0;
		}
	case RETRO_DEVICE_JOYPAD:
		// The mask query packs all the buttons into one value; a single id picks out its own bit.
		if (id == RETRO_DEVICE_ID_JOYPAD_MASK) return int16_t(pad);
		return id < 16 ? (pad >> id) & 1 : 0;
	case RETRO_DEVICE_ANALOG:
		// The bounds keep the lookup inside the two sticks and their two axes; libretro's analog
		// button index, 2, therefore answers 0.
		return index < 2 && id < 2 ? sticks[index][id] : 0;
	default:
		return 0;
	}
}

namespace {

// The symbols of a US keyboard with Shift, over their keys without.
const char shifted_symbols[] = "!@#$%^&*()\"<_>?:+{|}~", base_symbols[] = "1234567890',-./;=[\\]`";

// The unshifted key of a character a US keyboard types with Shift, or 0.
unsigned ShiftedBase(char c) {
	// strchr also matches the terminating zero, so a zero character has to be ruled out first. The
	// two strings pair up by position: '?' is at index 14 in the first, where the second has '/'.
	const char *at = c ? strchr(shifted_symbols, c) : nullptr;
	return at ? static_cast<unsigned char>(base_symbols[at - shifted_symbols]) : 0;
}

bool IsModifier(unsigned code) {
	using namespace retro_key;
	return code == LSHIFT || code == RSHIFT || code == LCTRL || code == RCTRL || code == LALT || code == RALT;
}

uint16_t Modifiers(const std::set<unsigned> &keys) {
	using namespace retro_key;
	uint16_t mods = 0;
	if (keys.count(LSHIFT) || keys.count(RSHIFT)) mods |= RETROKMOD_SHIFT;
	if (keys.count(LCTRL) || keys.count(RCTRL)) mods |= RETROKMOD_CTRL;
	if (keys.count(LALT) || keys.count(RALT)) mods |= RETROKMOD_ALT;
	return mods;
}

// What a key of a US keyboard types, with Shift or without.
uint32_t Character(unsigned code, bool shift) {
	using namespace retro_key;
	if (code == BACKSPACE || code == TAB || code == RETURN || code == ESCAPE) return code;
	// Keys outside printable ASCII, such as arrows and modifiers, type nothing.
	if (code < 32 || code > 126) return 0;
	if (!shift) return code;
	if (isalpha(int(code))) return uint32_t(toupper(int(code)));
	const char *at = strchr(base_symbols, char(code));
	// A key without an entry in the table, such as space, types itself even with Shift.
	return at ? uint32_t(static_cast<unsigned char>(shifted_symbols[at - base_symbols])) : code;
}

}  // namespace

std::vector<KeyEvent> KeyEvents(const DeviceState &before, const DeviceState &now) {
	std::vector<KeyEvent> events;
	// Every event carries the modifiers of the new state, so releasing Shift reports it as already
	// up.
	const uint16_t held = Modifiers(now.keys);
	// Ordinary keys are released before modifiers, and below, modifiers are pressed before
	// ordinary keys. With Shift and A going down in one frame, the receiver sees Shift first, then
	// A with the character 'A'.
	for (bool modifiers : {false, true}) {
		for (unsigned code : before.keys) {
			if (IsModifier(code) == modifiers && !now.keys.count(code)) events.push_back({false, code, 0, held});
		}
	}
	for (bool modifiers : {true, false}) {
		for (unsigned code : now.keys) {
			if (IsModifier(code) != modifiers || before.keys.count(code)) continue;
			events.push_back({true, code, Character(code, held & RETROKMOD_SHIFT), held});
		}
	}
	return events;
}

// Returns 0 when no key has the name. Case is ignored, so "A" and "a" are the same key, while a
// shifted symbol such as "!" is refused.
unsigned KeyCode(const std::string &name) {
	using namespace retro_key;
	if (name.size() == 1) {
		const unsigned char c = static_cast<unsigned char>(name[0]);
		if (isalpha(c)) return unsigned(tolower(c));
		// the keys of a US keyboard's characters, not their shifted forms
		if (c > 32 && c < 127 && c != '~' && !ShiftedBase(char(c))) return c;
		return 0;
	}
	std::string lower = name;
	for (char &c : lower) c = char(tolower(static_cast<unsigned char>(c)));
	static const struct {
		const char *name;
		unsigned code;
	} named[] = {{"space", SPACE}, {"return", RETURN}, {"enter", RETURN}, {"escape", ESCAPE}, {"esc", ESCAPE},
		{"tab", TAB}, {"backspace", BACKSPACE}, {"up", UP}, {"down", DOWN}, {"left", LEFT}, {"right", RIGHT},
		{"shift", LSHIFT}, {"rshift", RSHIFT}, {"ctrl", LCTRL}, {"rctrl", RCTRL}, {"alt", LALT}, {"ralt", RALT},
		{"backquote", BACKQUOTE}};
	for (const auto &n : named) {
		if (lower == n.name) return n.code;
	}
	if (lower.size() >= 2 && lower[0] == 'f') {
		char *end = nullptr;
		const long f = strtol(lower.c_str() + 1, &end, 10);
		// Relies on the function keys having consecutive codes: "f5" gives F1 + 4, and "f13" falls
		// through to 0.
		if (*end == '\0' && f >= 1 && f <= 12) return F1 + unsigned(f - 1);
	}
	return 0;
}

namespace {

// A whole decimal number within the bounds, nothing after it.
bool Number(const std::string &word, long low, long high, long &value) {
	if (word.empty()) return false;
	// strtol sets errno on overflow but never clears it, so an older error would otherwise fail a
	// good number.
	errno = 0;
	char *end = nullptr;
	value = strtol(word.c_str(), &end, 10);
	return errno == 0 && *end == '\0' && value >= low && value <= high;
}

}  // namespace

void InputScript::Type(int frame, const std::string &text) {
	using namespace retro_key;
	// each key a step of two frames: up in the first, down in the second
	int step = 0;
	// The free first frame separates repeated letters: without it "ll" would be one long hold and
	// KeyEvents would report a single press. It also puts Shift down a frame before its key.
	const auto press = [&](unsigned code, bool shift) {
		const int at = frame + 2 * step++;
		if (shift) events.push_back({Event::KEY, at, 2, LSHIFT, 0, 0});
		events.push_back({Event::KEY, at + 1, 1, code, 0, 0});
	};
	press(BACKQUOTE, false);
	for (char c : text) {
		if (isupper(static_cast<unsigned char>(c))) {
			press(unsigned(tolower(static_cast<unsigned char>(c))), true);
		} else if (const unsigned base = ShiftedBase(c)) {
			press(base, true);
		} else {
			press(static_cast<unsigned char>(c), false);
		}
	}
	press(RETURN, false);
	press(BACKQUOTE, false);
}

// A refused line adds no events or shots, since each action is checked in full before it is
// stored. Blank and comment lines succeed.
bool InputScript::Add(const std::string &text, std::string &error) {
	std::string line = text.substr(0, text.find('#'));
	// "FRAME:ACTION" reads as "FRAME ACTION"
	const size_t colon = line.find(':'), space = line.find_first_of(" \t");
	// Only a colon ahead of the first blank is replaced, so "10 type a:b" keeps its own.
	if (colon != std::string::npos && colon < space) line[colon] = ' ';
	std::istringstream in(line);
	std::string frameWord, action;
	if (!(in >> frameWord)) return true;  // a blank line
	long frame = 0;
	// The upper bound leaves room to add an event's length to its start without overflowing int.
	if (!Number(frameWord, 1, INT_MAX / 4, frame)) {
		error = "'" + frameWord + "' is not a frame number (1 or more)";
		return false;
	}
	if (!(in >> action)) {
		error = "no action after the frame";
		return false;
	}
	std::vector<std::string> args;
	for (std::string word; in >> word;) args.push_back(word);
	const auto count = [&](size_t i, long fallback, long &value) {
		if (i >= args.size()) {
			value = fallback;
			return true;
		}
		if (Number(args[i], 1, 1000000, value)) return true;
		error = "'" + args[i] + "' is not a number of frames (1 or more)";
		return false;
	};
	// True means failure here, with the error already set.
	const auto tooMany = [&](size_t most) {
		if (args.size() <= most) return false;
		error = "'" + action + "' takes at most " + std::to_string(most) + " arguments";
		return true;
	};
	long frames = 1;
	const int from = int(frame);
	if (action == "key") {
		if (args.empty() || tooMany(2)) {
			if (args.empty()) error = "'key' needs a key's name";
			return false;
		}
		const unsigned code = KeyCode(args[0]);
		if (!code) {
			error = "no key is named '" + args[0] + "'";
			return false;
		}
		if (!count(1, 1, frames)) return false;
		events.push_back({Event::KEY, from, int(frames), code, 0, 0});
	} else if (action == "click") {
		if (tooMany(2)) return false;
		static const char *const buttons[] = {"left", "right", "middle"};
		unsigned button = 0;
		size_t next = 0;
		// A leading digit means the button was left out: "click 5" holds the left one for five
		// frames.
		if (!args.empty() && !isdigit(static_cast<unsigned char>(args[0][0]))) {
			while (button < 3 && args[0] != buttons[button]) button++;
			if (button == 3) {
				error = "no mouse button is named '" + args[0] + "' (left, right or middle)";
				return false;
			}
			next = 1;
		}
		// The limit depends on whether a button was named, so "click 5 3" is refused here although
		// it has only two arguments.
		if (!count(next, 1, frames) || tooMany(next + 1)) return false;
		events.push_back({Event::BUTTON, from, int(frames), button, 0, 0});
	} else if (action == "move") {
		long dx = 0, dy = 0;
		if (args.size() < 2 || !Number(args[0], -32767, 32767, dx) || !Number(args[1], -32767, 32767, dy)) {
			error = "'move' needs the motion in x and y, whole numbers";
			return false;
		}
		if (tooMany(3) || !count(2, 1, frames)) return false;
		// The motion applies in each frame, not spread over them: "move 5 0 3" moves 15 in total.
		events.push_back({Event::MOVE, from, int(frames), 0, int(dx), int(dy)});
	} else if (action == "wheel") {
		if (args.size() != 1 || (args[0] != "up" && args[0] != "down")) {
			error = "'wheel' needs up or down";
			return false;
		}
		events.push_back({Event::WHEEL, from, 1, args[0] == "up" ? 0u : 1u, 0, 0});
	} else if (action == "type") {
		// the text as written, one space between its words
		std::string typed;
		for (const std::string &word : args) typed += (typed.empty() ? "" : " ") + word;
		for (char c : typed) {
			if (c == '~' || c == '`' || static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
				error = std::string("'type' cannot type '") + c + "': the back-quote and the tilde open the console";
				return false;
			}
		}
		// With no words this still opens the console, presses Return and closes it.
		Type(from, typed);
	} else if (action == "shot") {
		if (args.size() != 1 || args[0].find('/') != std::string::npos || args[0] == "." || args[0] == "..") {
			error = "'shot' needs one file name, without a folder";
			return false;
		}
		shots.emplace_back(from, args[0]);
	} else {
		error = "no action is named '" + action + "' (key, click, move, wheel, type or shot)";
		return false;
	}
	return true;
}

// Stops at the first bad line; the lines before it stay added.
bool InputScript::Load(const std::string &path, std::string &error) {
	std::ifstream in(path);
	if (!in) {
		error = path + ": cannot be read";
		return false;
	}
	int number = 0;
	for (std::string line; std::getline(in, line);) {
		number++;
		if (!Add(line, error)) {
			error = path + ":" + std::to_string(number) + ": " + error;
			return false;
		}
	}
	return true;
}

std::vector<std::string> InputScript::Shots(int frame) const {
	std::vector<std::string> files;
	for (const auto &shot : shots) {
		if (shot.first == frame) files.push_back(shot.second);
	}
	return files;
}

// Works from the whole event list each time, so frames can be asked for in any order.
DeviceState InputScript::Frame(int frame) const {
	DeviceState state;
	for (const Event &e : events) {
		// The end is exclusive: an event from 5 lasting 2 frames covers 5 and 6.
		if (frame < e.from || frame >= e.from + e.frames) continue;
		switch (e.kind) {
		// Overlapping holds of one key merge in the set, whereas overlapping moves add up.
		case Event::KEY: state.keys.insert(e.code); break;
		case Event::BUTTON:
			(e.code == 0 ? state.mouseLeft : e.code == 1 ? state.mouseRight : state.mouseMiddle) = true;
			break;
		case Event::MOVE:
			state.mouseX += e.dx;
			state.mouseY += e.dy;
			break;
		case Event::WHEEL: (e.code == 0 ? state.wheelUp : state.wheelDown) = true; break;
		}
	}
	return state;
}

}  // namespace tavro_test
