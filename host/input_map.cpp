// The four controller layouts and the input mapping. Each event pass polls the
// frontend once and compares the joypad, the left stick, the keyboard and the
// mouse buttons with the previous poll, queueing one key event per change;
// mouse motion and the right stick become mouse motion, with their fractions
// carried so that slow movement is not lost.
//
// A frontend that calls the keyboard callback tells each key as it goes down
// or up, with the character it typed in the frontend's own layout: those keys
// are queued in the order typed, and the poll leaves every key the callback
// has told of to it. A poll sees only the state at its moment, so keys typed
// within one frame would come in the map's order, a key pressed and let go
// within it not at all, and Shift could reach the wrong key.
#include "host/input_map.h"

#include <atomic>

#include "framework/KeyInput.h"
#include "framework/services/Game.h"
#include "framework/session/Session.h"
#include "host/core_options.h"
#include "host/input_events.h"
#include "host/libretro_host.h"

// ------------------------------------------------------------ layouts

#define PAD(id, text) {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_##id, text}
#define DPAD_DESCRIPTORS \
	PAD(LEFT, "D-Pad Left"), PAD(UP, "D-Pad Up"), PAD(DOWN, "D-Pad Down"), PAD(RIGHT, "D-Pad Right")
#define DPAD_BINDINGS \
	{"JOY_DPAD_LEFT", "_moveLeft"}, {"JOY_DPAD_RIGHT", "_moveRight"}, {"JOY_DPAD_DOWN", "_back"}, \
		{"JOY_DPAD_UP", "_forward"}

const gp_layout_t modern = {
	{DPAD_DESCRIPTORS, PAD(B, "Swim Down"), PAD(A, "Strafe Right"), PAD(X, "Strafe Left"), PAD(Y, "Swim Up"),
		PAD(L, "Previous Weapon"), PAD(R, "Next Weapon"), PAD(L2, "Jump"), PAD(R2, "Fire"),
		PAD(SELECT, "Show Scores"), PAD(START, "Menu")},
	{DPAD_BINDINGS, {"JOY_BTN_SOUTH", "_moveDown"}, {"JOY_BTN_EAST", "_moveRight"}, {"JOY_BTN_WEST", "_moveLeft"},
		{"JOY_BTN_NORTH", "_moveUp"}, {"JOY_BTN_LSHOULDER", "_impulse12"}, {"JOY_BTN_RSHOULDER", "_impulse10"},
		{"JOY_TRIGGER1", "_moveUp"}, {"JOY_TRIGGER2", "_attack"}, {"JOY_BTN_BACK", "_showscores"},
		{"JOY_BTN_START", "_escape"}},
};

const gp_layout_t classic = {
	{DPAD_DESCRIPTORS, PAD(B, "Jump"), PAD(A, "Cycle Weapon"), PAD(X, "Freelook"), PAD(Y, "Fire"),
		PAD(L, "Strafe Left"), PAD(R, "Strafe Right"), PAD(L3, "Move Down"), PAD(R3, "Swim Up"),
		PAD(SELECT, "Toggle Run Mode"), PAD(START, "Menu")},
	{DPAD_BINDINGS, {"JOY_BTN_SOUTH", "_moveUp"}, {"JOY_BTN_EAST", "_impulse10"}, {"JOY_BTN_WEST", "_klook"},
		{"JOY_BTN_NORTH", "_attack"}, {"JOY_BTN_LSHOULDER", "_moveLeft"}, {"JOY_BTN_RSHOULDER", "_moveRight"},
		{"JOY_BTN_LSTICK", "_moveDown"}, {"JOY_BTN_RSTICK", "_impulse19"}, {"JOY_BTN_BACK", "_speed"},
		{"JOY_BTN_START", "_escape"}},
};

const gp_layout_t classic_alt = {
	{DPAD_DESCRIPTORS, PAD(B, "Look Down"), PAD(A, "Look Right"), PAD(X, "Look Up"), PAD(Y, "Look Left"),
		PAD(L, "Jump"), PAD(R, "Fire"), PAD(L2, "Run"), PAD(R2, "Next Weapon"), PAD(L3, "Move Down"),
		PAD(R3, "Previous Weapon"), PAD(SELECT, "Toggle Run Mode"), PAD(START, "Menu")},
	{DPAD_BINDINGS, {"JOY_BTN_SOUTH", "_lookDown"}, {"JOY_BTN_EAST", "_right"}, {"JOY_BTN_WEST", "_lookUp"},
		{"JOY_BTN_NORTH", "_left"}, {"JOY_BTN_LSHOULDER", "_moveUp"}, {"JOY_BTN_RSHOULDER", "_attack"},
		{"JOY_TRIGGER1", "_speed"}, {"JOY_TRIGGER2", "_impulse10"}, {"JOY_BTN_LSTICK", "_moveDown"},
		{"JOY_BTN_RSTICK", "_impulse12"}, {"JOY_BTN_BACK", "_speed"}, {"JOY_BTN_START", "_escape"}},
};

const gp_layout_t kb_mouse = {};

int vorn_devices;
const gp_layout_t *pending_layout = &modern;

// The left stick's direction keys carry the movement of every pad layout.
static const gp_binding_t stick_bindings[] = {
	{"AUX7", "_moveLeft"}, {"AUX8", "_moveRight"}, {"AUX9", "_forward"}, {"AUX10", "_back"},
};

void gp_layout_set_bind(const gp_layout_t *layout) {
	for (int key = K_JOY_BTN_SOUTH; key <= K_JOY_TRIGGER2; key++) {
		kaKeyInput::SetBinding(key, "");
	}
	for (const gp_binding_t *b = layout->bindings; b->key; b++) {
		const int key = kaKeyInput::StringToKeyNum(b->key);
		if (key >= 0) {
			kaKeyInput::SetBinding(key, b->command);
		}
	}
	if (layout != &kb_mouse) {
		for (const gp_binding_t &b : stick_bindings) {
			kaKeyInput::SetBinding(kaKeyInput::StringToKeyNum(b.key), b.command);
		}
	}
}

void retro_set_controller_port_device(unsigned port, unsigned device) {
	if (port != 0) {
		return;
	}
	const gp_layout_t *layout = nullptr;
	switch (device) {
	case RETRO_DEVICE_JOYPAD:
		vorn_devices = RETRO_DEVICE_JOYPAD;
		layout = &classic;
		break;
	case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1):
		vorn_devices = RETRO_DEVICE_JOYPAD;
		layout = &classic_alt;
		break;
	case RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 2):
		vorn_devices = static_cast<int>(device);
		layout = &modern;
		break;
	case RETRO_DEVICE_KEYBOARD:
		vorn_devices = RETRO_DEVICE_KEYBOARD;
		layout = &kb_mouse;
		break;
	default:
		vorn_devices = 0;
		LibRetro_Log(RETRO_LOG_ERROR, "[libretro]: Invalid device.\n");
		break;
	}
	if (layout) {
		if (host.environ_cb) {
			host.environ_cb(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor *>(layout->descriptors));
		}
		pending_layout = layout;
	}
	if (!host.first_boot) {
		gp_layout_set_bind(pending_layout);
	}
}

// ------------------------------------------------------------ input state

static const int DEVICE_MODERN = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 2);
static const int STICK_DEAD_ZONE = 4915;

static uint16_t old_ret;
static unsigned oldanalogs;
static bool kb_shift;
static bool kb_mouse_btn[5];
static float mrem_x, mrem_y;
static float arem_x, arem_y;

static const int KEYBOARD_KEYS = 67;
static bool kb_prev[KEYBOARD_KEYS];
// What the keyboard callback last told of each key: the poll leaves every
// key it has told of alone. Set on the frontend's thread, read on the
// engine's.
enum typedState_t : uint8_t { TYPED_NEVER, TYPED_UP, TYPED_DOWN };
static std::atomic<uint8_t> kb_typed[KEYBOARD_KEYS];

// A new content starts with nothing held and no motion carried.
void LibRetro_ResetInputMapping() {
	old_ret = 0;
	oldanalogs = 0;
	for (bool &b : kb_mouse_btn) {
		b = false;
	}
	for (bool &b : kb_prev) {
		b = false;
	}
	for (std::atomic<uint8_t> &b : kb_typed) {
		b = TYPED_NEVER;
	}
	kb_shift = false;
	mrem_x = mrem_y = arem_x = arem_y = 0;
}

static int16_t Input(unsigned device, unsigned index, unsigned id) {
	return host.input_cb(0, device, index, id);
}

// ------------------------------------------------------------ joypad

struct padButton_t {
	unsigned id;
	int key;
};

// In the order the buttons are compared.
static const padButton_t pad_buttons[] = {
	{RETRO_DEVICE_ID_JOYPAD_UP, K_JOY_DPAD_UP}, {RETRO_DEVICE_ID_JOYPAD_DOWN, K_JOY_DPAD_DOWN},
	{RETRO_DEVICE_ID_JOYPAD_LEFT, K_JOY_DPAD_LEFT}, {RETRO_DEVICE_ID_JOYPAD_RIGHT, K_JOY_DPAD_RIGHT},
	{RETRO_DEVICE_ID_JOYPAD_B, K_JOY_BTN_SOUTH}, {RETRO_DEVICE_ID_JOYPAD_A, K_JOY_BTN_EAST},
	{RETRO_DEVICE_ID_JOYPAD_X, K_JOY_BTN_WEST}, {RETRO_DEVICE_ID_JOYPAD_Y, K_JOY_BTN_NORTH},
	{RETRO_DEVICE_ID_JOYPAD_L, K_JOY_BTN_LSHOULDER}, {RETRO_DEVICE_ID_JOYPAD_R, K_JOY_BTN_RSHOULDER},
	{RETRO_DEVICE_ID_JOYPAD_L2, K_JOY_TRIGGER1}, {RETRO_DEVICE_ID_JOYPAD_R2, K_JOY_TRIGGER2},
	{RETRO_DEVICE_ID_JOYPAD_L3, K_JOY_BTN_LSTICK}, {RETRO_DEVICE_ID_JOYPAD_R3, K_JOY_BTN_RSTICK},
	// the menu buttons reach the engine as the keyboard's
	{RETRO_DEVICE_ID_JOYPAD_START, K_ESCAPE}, {RETRO_DEVICE_ID_JOYPAD_SELECT, K_TAB},
};

static uint16_t JoypadMask() {
	if (host.libretro_supports_bitmasks) {
		return static_cast<uint16_t>(Input(RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK));
	}
	uint16_t mask = 0;
	for (unsigned id = 0; id < 16; id++) {
		if (Input(RETRO_DEVICE_JOYPAD, 0, id)) {
			mask |= static_cast<uint16_t>(1u << id);
		}
	}
	return mask;
}

// Gamepad Modern jumps and fires with the triggers as the keyboard player does.
static int PadKey(const padButton_t &button) {
	if (vorn_devices == DEVICE_MODERN) {
		if (button.id == RETRO_DEVICE_ID_JOYPAD_L2) {
			return K_SPACE;
		}
		if (button.id == RETRO_DEVICE_ID_JOYPAD_R2) {
			return K_MOUSE1;
		}
	}
	return button.key;
}

// Direction bits of the left stick outside its dead zone.
static unsigned StickDirections(int x, int y) {
	unsigned bits = 0;
	bits |= x < -STICK_DEAD_ZONE ? 1u : 0u;
	bits |= x > STICK_DEAD_ZONE ? 2u : 0u;
	bits |= y > STICK_DEAD_ZONE ? 4u : 0u;
	bits |= y < -STICK_DEAD_ZONE ? 8u : 0u;
	return bits;
}

static void PollJoypad() {
	const uint16_t mask = JoypadMask();
	for (const padButton_t &button : pad_buttons) {
		const uint16_t bit = static_cast<uint16_t>(1u << button.id);
		if ((mask ^ old_ret) & bit) {
			Key_Event(PadKey(button), (mask & bit) != 0);
		}
	}
	const int x = Input(RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
	const int y = Input(RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y);
	const unsigned bits = StickDirections(x, y);
	// left, right, down, up
	static const int stick_keys[4] = {K_AUX7, K_AUX8, K_AUX10, K_AUX9};
	for (int i = 0; i < 4; i++) {
		const unsigned bit = 1u << i;
		if ((bits ^ oldanalogs) & bit) {
			Key_Event(stick_keys[i], (bits & bit) != 0);
		}
	}
	oldanalogs = bits;
	old_ret = mask;
}

// ------------------------------------------------------------ keyboard

// Frontend key codes beyond the printable characters.
enum {
	RK_BACKSPACE = 8,
	RK_TAB = 9,
	RK_RETURN = 13,
	RK_ESCAPE = 27,
	RK_BACKQUOTE = 96,
	RK_UP = 273,
	RK_DOWN = 274,
	RK_RIGHT = 275,
	RK_LEFT = 276,
	RK_F1 = 282,
	RK_RSHIFT = 303,
	RK_LSHIFT = 304,
	RK_RCTRL = 305,
	RK_LCTRL = 306,
	RK_RALT = 307,
	RK_LALT = 308,
};

struct keyMap_t {
	unsigned code;  // the frontend's key code
	int key;        // the engine's key
};

static const keyMap_t keyboard_map[] = {
	{'w', 'w'}, {'s', 's'}, {'a', 'a'}, {'d', 'd'}, {'e', 'e'}, {'r', 'r'}, {'f', 'f'}, {'q', 'q'}, {'c', 'c'},
	{'t', 't'}, {'y', 'y'}, {'u', 'u'}, {'i', 'i'}, {'o', 'o'}, {'p', 'p'}, {'g', 'g'}, {'h', 'h'}, {'j', 'j'},
	{'k', 'k'}, {'l', 'l'}, {'z', 'z'}, {'x', 'x'}, {'v', 'v'}, {'b', 'b'}, {'n', 'n'}, {'m', 'm'},
	{'1', '1'}, {'2', '2'}, {'3', '3'}, {'4', '4'}, {'5', '5'}, {'6', '6'}, {'7', '7'}, {'8', '8'}, {'9', '9'},
	{'0', '0'}, {' ', ' '}, {'-', '-'}, {'=', '='}, {'[', '['}, {']', ']'}, {'\\', '\\'}, {';', ';'},
	{'\'', '\''}, {',', ','}, {'.', '.'}, {'/', '/'},
	{RK_LSHIFT, K_SHIFT}, {RK_RSHIFT, K_SHIFT}, {RK_LCTRL, K_CTRL}, {RK_RCTRL, K_CTRL}, {RK_LALT, K_ALT},
	{RK_RALT, K_ALT}, {RK_ESCAPE, K_ESCAPE}, {RK_RETURN, K_ENTER}, {RK_BACKSPACE, K_BACKSPACE}, {RK_TAB, K_TAB},
	{RK_UP, K_UPARROW}, {RK_DOWN, K_DOWNARROW}, {RK_LEFT, K_LEFTARROW}, {RK_RIGHT, K_RIGHTARROW},
	{RK_F1, K_F1}, {RK_F1 + 1, K_F2}, {RK_F1 + 2, K_F3}, {RK_F1 + 3, K_F4}, {RK_F1 + 4, K_F5},
	{RK_BACKQUOTE, RK_BACKQUOTE},
};

static_assert(sizeof(keyboard_map) / sizeof(keyboard_map[0]) == KEYBOARD_KEYS, "the keyboard map");

// The character a US keyboard gives with Shift.
static int Shifted(int ch) {
	if (ch >= 'a' && ch <= 'z') {
		return ch - 'a' + 'A';
	}
	static const char plain[] = "0123456789'-,./;=[\\]";
	static const char shifted[] = ")!@#$%^&*(\"_<>?:+{|}";
	for (int i = 0; plain[i]; i++) {
		if (plain[i] == ch) {
			return shifted[i];
		}
	}
	return ch;
}

static void QueueCharacter(int key) {
	if (key == K_BACKSPACE) {
		Char_Event(8);
	} else if (key == RK_BACKQUOTE) {
		// the back-quote opens the console and types nothing
	} else if (key >= 32 && key <= 126) {
		Char_Event(kb_shift ? Shifted(key) : key);
	}
}

static void PollKeyboard() {
	for (int i = 0; i < KEYBOARD_KEYS; i++) {
		if (kb_typed[i] != TYPED_NEVER) {
			continue;  // the keyboard callback tells this key's changes
		}
		const keyMap_t &entry = keyboard_map[i];
		const bool down = Input(RETRO_DEVICE_KEYBOARD, 0, entry.code) != 0;
		if (down == kb_prev[i]) {
			continue;
		}
		Key_Event(entry.key, down);
		if (entry.code == RK_LSHIFT || entry.code == RK_RSHIFT) {
			kb_shift = down;
		}
		if (down) {
			QueueCharacter(entry.key);
		}
		kb_prev[i] = down;
	}
}

// The keyboard map's entry of a frontend key code, or -1.
static int KeyboardEntry(unsigned code) {
	for (int i = 0; i < KEYBOARD_KEYS; i++) {
		if (keyboard_map[i].code == code) {
			return i;
		}
	}
	return -1;
}

// The character a typed key gives the engine: the frontend's own (its
// layout's, with its Shift), as one Latin-1 byte; Backspace types 8 as the
// poll's does; the back-quote opens the console and types nothing; control
// characters come as their keys only.
static int TypedCharacter(unsigned code, int key, uint32_t character) {
	if (code == RK_BACKQUOTE) {
		return 0;
	}
	if (key == K_BACKSPACE) {
		return 8;
	}
	if (character < 32 || character == 127 || character > 255) {
		return 0;
	}
	return static_cast<int>(character);
}

void LibRetro_KeyboardEvent(bool down, unsigned keycode, uint32_t character, uint16_t key_modifiers) {
	// the modifiers' own keys come as events of their own and set the engine's
	// state of them
	(void)key_modifiers;
	const int entry = KeyboardEntry(keycode);
	int key = 0;
	if (entry >= 0) {
		// a key repeated while held types again but goes down once, as the
		// engine counts the presses of a binding's key
		const uint8_t now = down ? TYPED_DOWN : TYPED_UP;
		if (kb_typed[entry].exchange(now) != now) {
			key = keyboard_map[entry].key;
		}
	}
	const int ch = down ? TypedCharacter(keycode, entry >= 0 ? keyboard_map[entry].key : 0, character) : 0;
	if (key || ch) {
		Typed_Event(key, down, ch);
	}
}

static void PollMouseButtons() {
	static const unsigned buttons[5] = {RETRO_DEVICE_ID_MOUSE_LEFT, RETRO_DEVICE_ID_MOUSE_RIGHT,
		RETRO_DEVICE_ID_MOUSE_MIDDLE, RETRO_DEVICE_ID_MOUSE_BUTTON_4, RETRO_DEVICE_ID_MOUSE_BUTTON_5};
	for (int i = 0; i < 5; i++) {
		const bool down = Input(RETRO_DEVICE_MOUSE, 0, buttons[i]) != 0;
		if (down != kb_mouse_btn[i]) {
			Key_Event(K_MOUSE1 + i, down);
			kb_mouse_btn[i] = down;
		}
	}
	if (Input(RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_WHEELUP)) {
		Key_Event(K_MWHEELUP, true);
		Key_Event(K_MWHEELUP, false);
	}
	if (Input(RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_WHEELDOWN)) {
		Key_Event(K_MWHEELDOWN, true);
		Key_Event(K_MWHEELDOWN, false);
	}
}

void Sys_SetKeys() {
	if (!host.poll_cb) {
		return;
	}
	host.poll_cb();
	if (!host.input_cb) {
		return;
	}
	if (vorn_devices == RETRO_DEVICE_JOYPAD || vorn_devices == DEVICE_MODERN) {
		PollJoypad();
	}
	PollKeyboard();
	PollMouseButtons();
}

// ------------------------------------------------------------ motion

// Moves the whole units out of the carried remainders.
static void TakeWholeUnits(float &remX, float &remY, int &x, int &y) {
	x = static_cast<int>(remX);
	y = static_cast<int>(remY);
	remX -= static_cast<float>(x);
	remY -= static_cast<float>(y);
}

// A right-stick axis outside its dead zone, moved toward zero by the dead zone.
static int StickLook(int v) {
	if (v > STICK_DEAD_ZONE) {
		return v - STICK_DEAD_ZONE;
	}
	if (v < -STICK_DEAD_ZONE) {
		return v + STICK_DEAD_ZONE;
	}
	return 0;
}

void Sys_SetMouse() {
	if (!host.input_cb) {
		return;
	}
	// a GUI's cursor moves with the mouse; the view's pitch follows the
	// invert option
	const bool gui = session->GuiActive() != nullptr || (game && game->GuiTakesMouse());
	const int factor = gui ? 1 : invert_y_axis;

	const int dx = Input(RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_X);
	const int dy = Input(RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_Y);
	mrem_x += mouse_sensitivity * static_cast<float>(dx);
	mrem_y += mouse_sensitivity * static_cast<float>(dy * factor);
	int ix, iy;
	TakeWholeUnits(mrem_x, mrem_y, ix, iy);
	if (ix || iy) {
		Mouse_Event(ix, iy);
	}

	if (vorn_devices == RETRO_DEVICE_KEYBOARD) {
		return;
	}
	// the same turn per second at any frame rate: 1024 at 60 fps
	const float scale = static_cast<float>(static_cast<int>(static_cast<float>(host.framerate) / 60.0f * 1024.0f));
	if (scale <= 0) {
		return;
	}
	const int x = StickLook(Input(RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_X));
	const int y = StickLook(
		Input(RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_Y) * factor);
	arem_x += static_cast<float>(x) / scale;
	arem_y += static_cast<float>(y) / scale;
	TakeWholeUnits(arem_x, arem_y, ix, iy);
	if (ix || iy) {
		Mouse_Event(ix, iy);
	}
}
