/*
 * Keeps one table of key states and bindings, indexed by key number, and translates between those
 * numbers and the text that commands and the configuration use. Console commands turn their
 * argument into a key number and change the table through SetBinding, which also works out whether
 * the text names a user-command action. On a key press that result decides the path: an action is
 * left for GetUsercmdAction to report, while other text goes to the command buffer. Init needs the
 * command system to exist, and SetBinding the variable system.
 */
#include "framework/KeyInput.h"

#include <cstdio>
#include <cstring>

#include "framework/ConfigText.h"
#include "kalib/CmdArgs.h"
#include "kalib/Str.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"

namespace {

// Look-ups scan the table from the top in both directions, so the first entry wins should a name
// or number occur twice.
struct keyName_t {
	const char *name;
	int keyNum;
};

// Names of the keys that are not printable characters, and of the
// characters that a command line would read otherwise: ';' ends a command,
// '"' quotes and '$' starts a variable's value.
const keyName_t keyNames[] = {
	{ "TAB", K_TAB },
	{ "ENTER", K_ENTER },
	{ "ESCAPE", K_ESCAPE },
	{ "SPACE", K_SPACE },
	{ "BACKSPACE", K_BACKSPACE },
	{ "DOUBLE_QUOTE", '"' },
	{ "DOLLAR", '$' },
	{ "SEMICOLON", ';' },
	{ "COMMAND", K_COMMAND },
	{ "CAPSLOCK", K_CAPSLOCK },
	{ "SCROLL", K_SCROLL },
	{ "POWER", K_POWER },
	{ "PAUSE", K_PAUSE },
	{ "UPARROW", K_UPARROW },
	{ "DOWNARROW", K_DOWNARROW },
	{ "LEFTARROW", K_LEFTARROW },
	{ "RIGHTARROW", K_RIGHTARROW },
	{ "LWIN", K_LWIN },
	{ "RWIN", K_RWIN },
	{ "MENU", K_MENU },
	{ "ALT", K_ALT },
	{ "CTRL", K_CTRL },
	{ "SHIFT", K_SHIFT },
	{ "INS", K_INS },
	{ "DEL", K_DEL },
	{ "PGDN", K_PGDN },
	{ "PGUP", K_PGUP },
	{ "HOME", K_HOME },
	{ "END", K_END },
	{ "F1", K_F1 },
	{ "F2", K_F2 },
	{ "F3", K_F3 },
	{ "F4", K_F4 },
	{ "F5", K_F5 },
	{ "F6", K_F6 },
	{ "F7", K_F7 },
	{ "F8", K_F8 },
	{ "F9", K_F9 },
	{ "F10", K_F10 },
	{ "F11", K_F11 },
	{ "F12", K_F12 },
	{ "F13", K_F13 },
	{ "F14", K_F14 },
	{ "F15", K_F15 },
	{ "PRINTSCREEN", K_PRINTSCREEN },
	{ "KP_HOME", K_KP_HOME },
	{ "KP_UPARROW", K_KP_UPARROW },
	{ "KP_PGUP", K_KP_PGUP },
	{ "KP_LEFTARROW", K_KP_LEFTARROW },
	{ "KP_5", K_KP_5 },
	{ "KP_RIGHTARROW", K_KP_RIGHTARROW },
	{ "KP_END", K_KP_END },
	{ "KP_DOWNARROW", K_KP_DOWNARROW },
	{ "KP_PGDN", K_KP_PGDN },
	{ "KP_ENTER", K_KP_ENTER },
	{ "KP_INS", K_KP_INS },
	{ "KP_DEL", K_KP_DEL },
	{ "KP_SLASH", K_KP_SLASH },
	{ "KP_MINUS", K_KP_MINUS },
	{ "KP_PLUS", K_KP_PLUS },
	{ "KP_NUMLOCK", K_KP_NUMLOCK },
	{ "KP_STAR", K_KP_STAR },
	{ "KP_EQUALS", K_KP_EQUALS },
	{ "MOUSE1", K_MOUSE1 },
	{ "MOUSE2", K_MOUSE2 },
	{ "MOUSE3", K_MOUSE3 },
	{ "MOUSE4", K_MOUSE4 },
	{ "MOUSE5", K_MOUSE5 },
	{ "MOUSE6", K_MOUSE6 },
	{ "MOUSE7", K_MOUSE7 },
	{ "MOUSE8", K_MOUSE8 },
	{ "MWHEELDOWN", K_MWHEELDOWN },
	{ "MWHEELUP", K_MWHEELUP },
	{ "JOY_BTN_SOUTH", K_JOY_BTN_SOUTH },
	{ "JOY_BTN_EAST", K_JOY_BTN_EAST },
	{ "JOY_BTN_WEST", K_JOY_BTN_WEST },
	{ "JOY_BTN_NORTH", K_JOY_BTN_NORTH },
	{ "JOY_BTN_BACK", K_JOY_BTN_BACK },
	{ "JOY_BTN_GUIDE", K_JOY_BTN_GUIDE },
	{ "JOY_BTN_START", K_JOY_BTN_START },
	{ "JOY_BTN_LSTICK", K_JOY_BTN_LSTICK },
	{ "JOY_BTN_RSTICK", K_JOY_BTN_RSTICK },
	{ "JOY_BTN_LSHOULDER", K_JOY_BTN_LSHOULDER },
	{ "JOY_BTN_RSHOULDER", K_JOY_BTN_RSHOULDER },
	{ "JOY_DPAD_UP", K_JOY_DPAD_UP },
	{ "JOY_DPAD_DOWN", K_JOY_DPAD_DOWN },
	{ "JOY_DPAD_LEFT", K_JOY_DPAD_LEFT },
	{ "JOY_DPAD_RIGHT", K_JOY_DPAD_RIGHT },
	{ "JOY_BTN_MISC1", K_JOY_BTN_MISC1 },
	{ "JOY_BTN_RPADDLE1", K_JOY_BTN_RPADDLE1 },
	{ "JOY_BTN_LPADDLE1", K_JOY_BTN_LPADDLE1 },
	{ "JOY_BTN_RPADDLE2", K_JOY_BTN_RPADDLE2 },
	{ "JOY_BTN_LPADDLE2", K_JOY_BTN_LPADDLE2 },
	{ "JOY_BTN_TOUCHPAD", K_JOY_BTN_TOUCHPAD },
	{ "JOY_TRIGGER1", K_JOY_TRIGGER1 },
	{ "JOY_TRIGGER2", K_JOY_TRIGGER2 },
	{ "AUX1", K_AUX1 },
	{ "AUX2", K_AUX2 },
	{ "AUX3", K_AUX3 },
	{ "AUX4", K_AUX4 },
	{ "AUX5", K_AUX5 },
	{ "AUX6", K_AUX6 },
	{ "AUX7", K_AUX7 },
	{ "AUX8", K_AUX8 },
	{ "AUX9", K_AUX9 },
	{ "AUX10", K_AUX10 },
};

// The index is the usercmdButton_t value, so the order must follow that enum: "_attack" sits at 20
// and "_impulse0" at 21. Too few names would still compile and leave null entries at the end.
const char *const actionNames[UB_MAX_BUTTONS] = {
	"",
	"_moveUp",
	"_moveDown",
	"_left",
	"_right",
	"_forward",
	"_back",
	"_lookUp",
	"_lookDown",
	"_strafe",
	"_moveLeft",
	"_moveRight",
	"_speed",
	"_zoom",
	"_showscores",
	"_mlook",
	"_klook",
	"_centerview",
	"_button1",
	"_button2",
	"_attack",
	"_impulse0", "_impulse1", "_impulse2", "_impulse3", "_impulse4", "_impulse5", "_impulse6",
	"_impulse7", "_impulse8", "_impulse9", "_impulse10", "_impulse11", "_impulse12", "_impulse13",
	"_impulse14", "_impulse15", "_impulse16", "_impulse17", "_impulse18", "_impulse19", "_impulse20",
	"_impulse21", "_impulse22", "_impulse23", "_impulse24", "_impulse25", "_impulse26", "_impulse27",
	"_impulse28", "_impulse29", "_impulse30", "_impulse31", "_impulse32", "_impulse33", "_impulse34",
	"_impulse35", "_impulse36", "_impulse37", "_impulse38", "_impulse39", "_impulse40", "_impulse41",
	"_impulse42", "_impulse43", "_impulse44", "_impulse45", "_impulse46", "_impulse47", "_impulse48",
	"_impulse49", "_impulse50", "_impulse51", "_impulse52", "_impulse53", "_impulse54", "_impulse55",
	"_impulse56", "_impulse57", "_impulse58", "_impulse59", "_impulse60", "_impulse61", "_impulse62",
	"_impulse63",
};

struct kaKey {
	bool down = false;
	kaStr binding;
	// Derived from binding and stored beside it; whoever changes one must change the other, as
	// SetBinding does.
	int usercmdAction = UB_NONE;
};

kaKey keys[K_NUM_KEYS];

// Key numbers come from outside callers, so the public functions test them here before indexing
// keys.
bool ValidKey(int keyNum) {
	return keyNum >= 0 && keyNum < K_NUM_KEYS;
}

// Null means the key has no table name, and KeyNumToString then falls back to the character or a
// hexadecimal number.
const char *NameOf(int keyNum) {
	for (const keyName_t &kn : keyNames) {
		if (kn.keyNum == keyNum) {
			return kn.name;
		}
	}
	return nullptr;
}

// Reads "200" as 200 and "0xff" as 15 * 16 + 15 = 255. A one-character text such as "5" never gets
// here from StringToKeyNum, which takes it as the character's key, 53.
int ParseKeyNumber(const char *str) {
	int base = 10;
	if (str[0] == '0' && (str[1] == 'x' || str[1] == 'X')) {
		base = 16;
		str += 2;
	}
	// Three digits reach every key number and keep n at 4095 or less, so the sum cannot overflow.
	// The prefix is not counted, and "0x" alone is refused.
	if (!*str || strlen(str) > 3) {
		return -1;
	}
	int n = 0;
	for (; *str; str++) {
		int digit;
		if (*str >= '0' && *str <= '9') {
			digit = *str - '0';
		} else if (base == 16 && *str >= 'a' && *str <= 'f') {
			digit = *str - 'a' + 10;
		} else if (base == 16 && *str >= 'A' && *str <= 'F') {
			digit = *str - 'A' + 10;
		} else {
			return -1;
		}
		n = n * base + digit;
	}
	// Three digits can still exceed the table: "999" parses but gives -1.
	return ValidKey(n) ? n : -1;
}

// The key that the command's first argument names; -1, with a message, for none.
int KeyArgument(const kaCmdArgs &args) {
	const int keyNum = kaKeyInput::StringToKeyNum(args.Argv(1));
	if (keyNum == -1) {
		common->Printf("\"%s\" isn't a valid key\n", args.Argv(1));
	}
	return keyNum;
}

// With only a key it prints the current binding and changes nothing. With more, everything after
// the key becomes one text, so a command with arguments needs no quotes.
void Bind_f(const kaCmdArgs &args) {
	if (args.Argc() < 2) {
		common->Printf("bind <key> [command] : attach a command to a key\n");
		return;
	}
	const int keyNum = KeyArgument(args);
	if (keyNum == -1) {
		return;
	}
	if (args.Argc() == 2) {
		if (keys[keyNum].binding.Length()) {
			common->Printf("\"%s\" = \"%s\"\n", args.Argv(1), keys[keyNum].binding.c_str());
		} else {
			common->Printf("\"%s\" is not bound\n", args.Argv(1));
		}
		return;
	}
	kaKeyInput::SetBinding(keyNum, args.Args(2, -1));
}

void Unbind_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("unbind <key> : remove commands from a key\n");
		return;
	}
	const int keyNum = KeyArgument(args);
	if (keyNum == -1) {
		return;
	}
	kaKeyInput::SetBinding(keyNum, "");
}

// Goes through SetBinding so that the stored actions are cleared too; keys without a binding
// return early there and do not mark the configuration.
void UnbindAll_f(const kaCmdArgs &) {
	for (int i = 0; i < K_NUM_KEYS; i++) {
		kaKeyInput::SetBinding(i, "");
	}
}

// Joins all arguments before comparing, because a key matches only when its whole binding equals
// the text, case aside.
void ClearBind_f(const kaCmdArgs &args) {
	if (args.Argc() < 2) {
		common->Printf("clearbind <command> : remove a command from every key\n");
		return;
	}
	kaKeyInput::UnbindBinding(args.Args(1, -1));
}

void ListBinds_f(const kaCmdArgs &) {
	for (int i = 0; i < K_NUM_KEYS; i++) {
		if (keys[i].binding.Length()) {
			common->Printf("%s \"%s\"\n", kaKeyInput::KeyNumToString(i), keys[i].binding.c_str());
		}
	}
}

// One row per console command; Init and Shutdown walk the same table, so a new row is both
// registered and removed.
struct KeyCommand {
	const char *name;
	cmdFunction_t function;
	const char *description;
	argCompletion_t completion;
};

const KeyCommand keyCommands[] = {
	{ "bind", Bind_f, "binds a command to a key", kaKeyInput::ArgCompletion_KeyName },
	{ "unbind", Unbind_f, "unbinds any command from a key", kaKeyInput::ArgCompletion_KeyName },
	{ "unbindall", UnbindAll_f, "unbinds any commands from all keys", nullptr },
	{ "clearbind", ClearBind_f, "unbinds a command from every key", nullptr },
	{ "listBinds", ListBinds_f, "lists key bindings", nullptr },
};

}  // namespace

// Matches without regard to case: "_Impulse5" gives 21 + 5 = 26. An unknown name with an
// underscore gives UB_NONE, so ExecKeyBinding would send it on as a console command.
int Key_UsercmdActionForBinding(const char *binding) {
	if (!binding || binding[0] != '_') {
		return UB_NONE;
	}
	// Starts at 1 because entry 0 is the empty name of UB_NONE.
	for (int i = 1; i < UB_MAX_BUTTONS; i++) {
		if (kaStr::Icmp(binding, actionNames[i]) == 0) {
			return i;
		}
	}
	return UB_NONE;
}

void kaKeyInput::Init() {
	for (const KeyCommand &kc : keyCommands) {
		cmdSystem->AddCommand(kc.name, kc.function, CMD_FL_SYSTEM, kc.description, kc.completion);
	}
}

void kaKeyInput::Shutdown() {
	for (const KeyCommand &kc : keyCommands) {
		cmdSystem->RemoveCommand(kc.name);
	}
	// Resets the keys directly instead of through SetBinding, so forgetting the bindings at
	// shut-down does not mark the configuration as changed.
	for (kaKey &key : keys) {
		key = kaKey();
	}
}

// Tries a single character, then the names, then a number. "A" and "a" both give 97, "f1" gives
// 149, and a lone space gives -1 because that key must be written as "SPACE".
int kaKeyInput::StringToKeyNum(const char *str) {
	if (!str || !str[0]) {
		return -1;
	}
	if (!str[1]) {
		// a printable character is its own key; letters are the lower-case keys
		const unsigned char c = static_cast<unsigned char>(str[0]);
		if (c > ' ' && c < 127) {
			return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
		}
		return -1;
	}
	for (const keyName_t &kn : keyNames) {
		if (kaStr::Icmp(str, kn.name) == 0) {
			return kn.keyNum;
		}
	}
	return ParseKeyNumber(str);
}

// Table names come first, so ';' gives "SEMICOLON" and not the character that would end a command.
const char *kaKeyInput::KeyNumToString(int keyNum) {
	if (!ValidKey(keyNum)) {
		return "<OUT OF RANGE>";
	}
	if (const char *name = NameOf(keyNum)) {
		return name;
	}
	// Shared by all calls: the text for an unnamed key lasts only until the next unnamed key is
	// asked for, so copy it to keep it.
	static char text[8];
	if (keyNum > ' ' && keyNum < 127) {
		text[0] = char(keyNum);
		text[1] = '\0';
	} else {
		// Unnamed key 218 becomes "0xda". Valid numbers stop at 255, so two digits are enough and
		// the buffer cannot run short.
		snprintf(text, sizeof(text), "0x%02x", keyNum);
	}
	return text;
}

// Null counts as the empty text, and an invalid key is ignored without a message.
void kaKeyInput::SetBinding(int keyNum, const char *binding) {
	if (!ValidKey(keyNum)) {
		return;
	}
	if (!binding) {
		binding = "";
	}
	kaKey &key = keys[keyNum];
	// An unchanged binding stops here, so binding a key to what it already has does not mark the
	// configuration for writing.
	if (key.binding == binding) {
		return;
	}
	key.binding = binding;
	key.usercmdAction = Key_UsercmdActionForBinding(binding);
	// the bindings live in the configuration file with the archived variables
	cvarSystem->SetModifiedFlags(CVAR_ARCHIVE);
}

// The result points at the key's own stored text, so do not hold it across a change of that
// binding.
const char *kaKeyInput::GetBinding(int keyNum) {
	return ValidKey(keyNum) ? keys[keyNum].binding.c_str() : "";
}

// Null or empty text matches no key; without that test, every unbound key would count as bound to
// "".
bool kaKeyInput::KeyIsBoundTo(int keyNum, const char *binding) {
	return ValidKey(keyNum) && binding && binding[0] && keys[keyNum].binding.Icmp(binding) == 0;
}

void kaKeyInput::UnbindBinding(const char *binding) {
	for (int i = 0; i < K_NUM_KEYS; i++) {
		if (KeyIsBoundTo(i, binding)) {
			SetBinding(i, "");
		}
	}
}

int kaKeyInput::NumBinds(const char *binding) {
	int count = 0;
	for (int i = 0; i < K_NUM_KEYS; i++) {
		if (KeyIsBoundTo(i, binding)) {
			count++;
		}
	}
	return count;
}

// Lists keys in key number order: "_attack" on ENTER (13) and MOUSE1 (187) gives "ENTER, MOUSE1".
// The text is empty when no key matches, and the next call overwrites it.
const char *kaKeyInput::KeysFromBinding(const char *binding) {
	static kaStr names;
	names.Empty();
	for (int i = 0; i < K_NUM_KEYS; i++) {
		if (KeyIsBoundTo(i, binding)) {
			if (names.Length()) {
				names += ", ";
			}
			names += KeyNumToString(i);
		}
	}
	return names.c_str();
}

int kaKeyInput::GetUsercmdAction(int keyNum) {
	return ValidKey(keyNum) ? keys[keyNum].usercmdAction : UB_NONE;
}

// Only queues the text; it runs when the command buffer is next executed. False covers an invalid
// key, an unbound one and one that holds an action.
bool kaKeyInput::ExecKeyBinding(int keyNum) {
	if (!ValidKey(keyNum) || !keys[keyNum].binding.Length() || keys[keyNum].usercmdAction != UB_NONE) {
		return false;
	}
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, keys[keyNum].binding.c_str());
	return true;
}

// The event loop calls this before the console sees the event, so the state stays right even for
// keys the console takes.
void kaKeyInput::PreliminaryKeyEvent(int keyNum, bool down) {
	if (!ValidKey(keyNum)) {
		return;
	}
	keys[keyNum].down = down;
}

bool kaKeyInput::IsDown(int keyNum) {
	return ValidKey(keyNum) && keys[keyNum].down;
}

// Releases every key without touching its binding.
void kaKeyInput::ClearStates() {
	for (kaKey &key : keys) {
		key.down = false;
	}
}

// The leading "unbindall" makes running the text replace the bindings instead of adding to them.
// ENTER bound to "_attack" is written as bind "ENTER" "_attack".
void kaKeyInput::WriteBindings(kaFile *f) {
	const char unbindAll[] = "unbindall\n";
	// The size less one leaves the terminating 0 byte out of the file.
	f->Write(unbindAll, int(sizeof(unbindAll)) - 1);
	for (int i = 0; i < K_NUM_KEYS; i++) {
		if (!keys[i].binding.Length()) {
			continue;
		}
		kaStr line = "bind \"";
		line += KeyNumToString(i);
		line += "\" \"";
		// The binding goes between quotes, so it passes through Com_QuotableText first; the key
		// needs no such step, since '"' is written by its name.
		line += Com_QuotableText(keys[i].binding.c_str());
		line += "\"\n";
		f->Write(line.c_str(), line.Length());
	}
}

// Argv(0) is the command being typed, which lets "bind" and "unbind" share this function. Plain
// characters and numbers are accepted as keys but not offered.
void kaKeyInput::ArgCompletion_KeyName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	for (const keyName_t &kn : keyNames) {
		callback(va("%s %s", args.Argv(0), kn.name));
	}
}
