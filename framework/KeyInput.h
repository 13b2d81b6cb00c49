// Key numbers and names, key states and the key bindings with their console
// commands. A printable character is its own key number.
#pragma once

class kaCmdArgs;
class kaFile;

enum keyNum_t {
	K_TAB = 9,
	K_ENTER = 13,
	K_ESCAPE = 27,
	K_SPACE = 32,
	K_BACKSPACE = 127,

	K_COMMAND = 128,
	K_CAPSLOCK = 129,
	K_SCROLL = 130,
	K_POWER = 131,
	K_PAUSE = 132,
	K_UPARROW = 133,
	K_DOWNARROW = 134,
	K_LEFTARROW = 135,
	K_RIGHTARROW = 136,
	K_LWIN = 137,
	K_RWIN = 138,
	K_MENU = 139,
	K_ALT = 140,
	K_CTRL = 141,
	K_SHIFT = 142,
	K_INS = 143,
	K_DEL = 144,
	K_PGDN = 145,
	K_PGUP = 146,
	K_HOME = 147,
	K_END = 148,
	K_F1 = 149,
	K_F2 = 150,
	K_F3 = 151,
	K_F4 = 152,
	K_F5 = 153,
	K_F6 = 154,
	K_F7 = 155,
	K_F8 = 156,
	K_F9 = 157,
	K_F10 = 158,
	K_F11 = 159,
	K_F12 = 160,
	K_F13 = 161,
	K_F14 = 162,
	K_F15 = 163,
	K_PRINTSCREEN = 164,
	K_KP_HOME = 165,
	K_KP_UPARROW = 166,
	K_KP_PGUP = 167,
	K_KP_LEFTARROW = 168,
	K_KP_5 = 169,
	K_KP_RIGHTARROW = 170,
	K_KP_END = 171,
	K_KP_DOWNARROW = 172,
	K_KP_PGDN = 173,
	K_KP_ENTER = 174,
	K_KP_INS = 175,
	K_KP_DEL = 176,
	K_KP_SLASH = 177,
	K_KP_MINUS = 178,
	K_KP_PLUS = 179,
	K_KP_NUMLOCK = 180,
	K_KP_STAR = 181,
	K_KP_EQUALS = 182,

	// 186 + the button
	K_MOUSE1 = 187,
	K_MOUSE2 = 188,
	K_MOUSE3 = 189,
	K_MOUSE4 = 190,
	K_MOUSE5 = 191,
	K_MOUSE6 = 192,
	K_MOUSE7 = 193,
	K_MOUSE8 = 194,
	K_MWHEELDOWN = 195,
	K_MWHEELUP = 196,

	K_JOY_BTN_SOUTH = 197,
	K_JOY_BTN_EAST = 198,
	K_JOY_BTN_WEST = 199,
	K_JOY_BTN_NORTH = 200,
	K_JOY_BTN_BACK = 201,
	K_JOY_BTN_GUIDE = 202,
	K_JOY_BTN_START = 203,
	K_JOY_BTN_LSTICK = 204,
	K_JOY_BTN_RSTICK = 205,
	K_JOY_BTN_LSHOULDER = 206,
	K_JOY_BTN_RSHOULDER = 207,
	K_JOY_DPAD_UP = 208,
	K_JOY_DPAD_DOWN = 209,
	K_JOY_DPAD_LEFT = 210,
	K_JOY_DPAD_RIGHT = 211,
	K_JOY_BTN_MISC1 = 212,
	K_JOY_BTN_RPADDLE1 = 213,
	K_JOY_BTN_LPADDLE1 = 214,
	K_JOY_BTN_RPADDLE2 = 215,
	K_JOY_BTN_LPADDLE2 = 216,
	K_JOY_BTN_TOUCHPAD = 217,
	K_JOY_TRIGGER1 = 225,
	K_JOY_TRIGGER2 = 226,

	K_AUX1 = 233,
	K_AUX2 = 234,
	K_AUX3 = 235,
	K_AUX4 = 236,
	K_AUX5 = 237,
	K_AUX6 = 238,
	K_AUX7 = 239,
	K_AUX8 = 240,
	K_AUX9 = 243,
	K_AUX10 = 244,

	K_LAST_KEY = 255,
	K_NUM_KEYS = 256,
};

// The user-command actions that a binding can name instead of a console
// command ("_attack" and so on). User-command generation reads them from the
// keys that are down.
enum usercmdButton_t {
	UB_NONE = 0,
	UB_UP,           // "_moveUp"
	UB_DOWN,         // "_moveDown"
	UB_LEFT,         // "_left": turn
	UB_RIGHT,        // "_right"
	UB_FORWARD,      // "_forward"
	UB_BACK,         // "_back"
	UB_LOOKUP,       // "_lookUp"
	UB_LOOKDOWN,     // "_lookDown"
	UB_STRAFE,       // "_strafe"
	UB_MOVELEFT,     // "_moveLeft"
	UB_MOVERIGHT,    // "_moveRight"
	UB_SPEED,        // "_speed": run
	UB_ZOOM,         // "_zoom"
	UB_SHOWSCORES,   // "_showscores"
	UB_MLOOK,        // "_mlook"
	UB_KLOOK,        // "_klook"
	UB_CENTERVIEW,   // "_centerview"
	UB_BUTTON1,      // "_button1"
	UB_BUTTON2,      // "_button2"
	UB_ATTACK = 20,  // "_attack"
	UB_IMPULSE0,     // "_impulse0" to "_impulse63"
	UB_IMPULSE63 = UB_IMPULSE0 + 63,
	UB_MAX_BUTTONS
};

class kaKeyInput {
public:
	// Registers "bind", "unbind", "unbindall", "clearbind" and "listBinds".
	static void Init();
	// Removes the commands and forgets every binding and key state.
	static void Shutdown();

	// The key number of a name (any case), a single printable character, a
	// decimal number or a "0x" hexadecimal one; -1 when it names no key.
	static int StringToKeyNum(const char *str);
	// The name that StringToKeyNum reads back: the key's name, its character,
	// or "0x" and two hexadecimal digits.
	static const char *KeyNumToString(int keyNum);

	// The empty text unbinds. A change marks the configuration for writing.
	static void SetBinding(int keyNum, const char *binding);
	static const char *GetBinding(int keyNum);
	static bool KeyIsBoundTo(int keyNum, const char *binding);
	// Unbinds every key bound to the command.
	static void UnbindBinding(const char *binding);
	static int NumBinds(const char *binding);
	// The names of the keys bound to the command, ", " between them; one
	// shared buffer.
	static const char *KeysFromBinding(const char *binding);

	// The action of the key's binding, UB_NONE when it binds a console command.
	static int GetUsercmdAction(int keyNum);
	// Appends the key's binding to the command buffer unless it is a
	// user-command action; true when it did.
	static bool ExecKeyBinding(int keyNum);

	static void PreliminaryKeyEvent(int keyNum, bool down);
	static bool IsDown(int keyNum);
	static void ClearStates();

	// "unbindall" and one "bind" line per bound key.
	static void WriteBindings(kaFile *f);

	// Offers "<command> <key name>" for every named key.
	static void ArgCompletion_KeyName(const kaCmdArgs &args, void (*callback)(const char *s));
};

// The action a binding names, UB_NONE for anything else.
int Key_UsercmdActionForBinding(const char *binding);
