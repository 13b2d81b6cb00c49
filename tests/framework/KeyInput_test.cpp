/*
 * Checks the key table from three sides: key names against key numbers, bindings set directly or
 * by console commands, and the up or down state of keys. The name test needs no engine, while the
 * others run on the engine core, because binding commands go through the command system and a
 * changed binding marks the variable system. A binding is plain text looked up in two ways: as a
 * player action, which is given a number and not executed, or as a command, which is buffered when
 * its key is executed and takes effect when the buffer next runs.
 */
#include "framework/KeyInput.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/EngineCore.h"

namespace {

using KeyTest = EngineCoreTest;

TEST(KeyNames, NamesAndNumbersReadBothWays) {
	struct Case {
		const char *name;
		int keyNum;
	};
	// the numbers the host, the GUIs and the session rely on
	const Case fixed[] = {
		{ "TAB", 9 }, { "ENTER", 13 }, { "ESCAPE", 27 }, { "SPACE", 32 }, { "BACKSPACE", 127 },
		{ "UPARROW", 133 }, { "DOWNARROW", 134 }, { "LEFTARROW", 135 }, { "RIGHTARROW", 136 },
		{ "ALT", 140 }, { "CTRL", 141 }, { "SHIFT", 142 }, { "INS", 143 }, { "DEL", 144 },
		{ "PGDN", 145 }, { "PGUP", 146 }, { "HOME", 147 }, { "END", 148 }, { "F1", 149 }, { "F12", 160 },
		{ "KP_LEFTARROW", 168 }, { "KP_RIGHTARROW", 170 }, { "KP_ENTER", 174 },
		{ "MOUSE1", 187 }, { "MOUSE5", 191 }, { "MWHEELDOWN", 195 }, { "MWHEELUP", 196 },
		{ "JOY_BTN_SOUTH", 197 }, { "JOY_BTN_EAST", 198 }, { "JOY_BTN_WEST", 199 }, { "JOY_BTN_NORTH", 200 },
		{ "JOY_BTN_BACK", 201 }, { "JOY_BTN_START", 203 }, { "JOY_BTN_LSTICK", 204 },
		{ "JOY_BTN_RSTICK", 205 }, { "JOY_BTN_LSHOULDER", 206 }, { "JOY_BTN_RSHOULDER", 207 },
		{ "JOY_DPAD_UP", 208 }, { "JOY_DPAD_DOWN", 209 }, { "JOY_DPAD_LEFT", 210 }, { "JOY_DPAD_RIGHT", 211 },
		{ "JOY_TRIGGER1", 225 }, { "JOY_TRIGGER2", 226 },
		{ "AUX7", 239 }, { "AUX8", 240 }, { "AUX9", 243 }, { "AUX10", 244 },
	};
	// These names are the ones written out too, so the check goes both ways.
	for (const Case &c : fixed) {
		EXPECT_EQ(kaKeyInput::StringToKeyNum(c.name), c.keyNum) << c.name;
		EXPECT_STREQ(kaKeyInput::KeyNumToString(c.keyNum), c.name) << c.keyNum;
	}
	// Read only one way, since several spellings lead to one key. A single character stands for
	// itself, so "5" is the key '5'; longer digits are a number, so "13" is Enter. Anything
	// outside 0 to 255 gives -1.
	const Case read[] = {
		{ "tab", 9 }, { "Mouse1", 187 }, { "a", 'a' }, { "A", 'a' }, { "5", '5' }, { ";", ';' },
		{ "SEMICOLON", ';' }, { "13", 13 }, { "197", 197 }, { "0x1f", 31 }, { "0XFF", 255 },
		{ "256", -1 }, { "0x100", -1 }, { "-1", -1 }, { "", -1 }, { "NOPE", -1 }, { "0x", -1 },
	};
	for (const Case &c : read) {
		EXPECT_EQ(kaKeyInput::StringToKeyNum(c.name), c.keyNum) << c.name;
	}
	EXPECT_EQ(kaKeyInput::StringToKeyNum(nullptr), -1);
	EXPECT_STREQ(kaKeyInput::KeyNumToString(300), "<OUT OF RANGE>");

	// every key's name reads back as that key, so a written binding survives
	for (int k = 0; k < K_NUM_KEYS; k++) {
		// 'A' is written as a letter and would read back as 'a', a different number.
		if (k >= 'A' && k <= 'Z') {
			continue;  // a letter names its lower-case key
		}
		// A key without a word for a name must therefore still be written in a form that can be
		// read.
		EXPECT_EQ(kaKeyInput::StringToKeyNum(kaKeyInput::KeyNumToString(k)), k) << k;
	}
}

TEST_F(KeyTest, BindCommandsSetListAndClear) {
	// the bind window's form: a key number and a quoted command
	Run("bind 13 \"_attack\"; bind w _forward; bind UPARROW _forward; bind F1 say hello there");
	EXPECT_STREQ(kaKeyInput::GetBinding(K_ENTER), "_attack");
	EXPECT_STREQ(kaKeyInput::GetBinding(K_F1), "say hello there");
	// The binding text is matched without regard to case.
	EXPECT_EQ(kaKeyInput::NumBinds("_FORWARD"), 2);
	// The keys are listed by their number, w (119) before UPARROW (133), and listBinds follows the
	// same order.
	EXPECT_STREQ(kaKeyInput::KeysFromBinding("_forward"), "w, UPARROW");
	EXPECT_STREQ(common->KeysFromBinding("_attack"), "ENTER");
	EXPECT_STREQ(kaKeyInput::KeysFromBinding("_speed"), "");
	EXPECT_TRUE(kaKeyInput::KeyIsBoundTo('w', "_forward"));
	// An empty binding matches no key that has one.
	EXPECT_FALSE(kaKeyInput::KeyIsBoundTo('w', ""));

	EXPECT_EQ(Run("bind w"), "\"w\" = \"_forward\"\n");
	EXPECT_EQ(Run("bind x"), "\"x\" is not bound\n");
	EXPECT_EQ(Run("bind nokey _back"), "\"nokey\" isn't a valid key\n");
	EXPECT_EQ(Run("listBinds"), "ENTER \"_attack\"\nw \"_forward\"\nUPARROW \"_forward\"\nF1 \"say hello there\"\n");

	// clearbind takes the binding and frees both keys that hold it; unbind takes the key.
	Run("clearbind \"_forward\"");
	EXPECT_EQ(kaKeyInput::NumBinds("_forward"), 0);
	Run("unbind ENTER");
	// A key without a binding gives an empty string, not null.
	EXPECT_STREQ(kaKeyInput::GetBinding(K_ENTER), "");
	Run("unbindall");
	EXPECT_STREQ(kaKeyInput::GetBinding(K_F1), "");
}

TEST_F(KeyTest, ActionsAreNotRunAsCommands) {
	EXPECT_EQ(Key_UsercmdActionForBinding("_attack"), UB_ATTACK);
	EXPECT_EQ(UB_ATTACK, 20);
	// The number after the name is added to the first impulse, in any case of letters; 64 is
	// already past the last one.
	EXPECT_EQ(Key_UsercmdActionForBinding("_IMPULSE19"), UB_IMPULSE0 + 19);
	EXPECT_EQ(Key_UsercmdActionForBinding("_impulse64"), UB_NONE);
	EXPECT_EQ(Key_UsercmdActionForBinding("echo"), UB_NONE);

	kaKeyInput::SetBinding(K_JOY_TRIGGER2, "_attack");
	kaKeyInput::SetBinding(K_F5, "echo saved");
	EXPECT_EQ(kaKeyInput::GetUsercmdAction(K_JOY_TRIGGER2), 20);
	EXPECT_EQ(kaKeyInput::GetUsercmdAction(K_F5), UB_NONE);
	// False means there was nothing to run: an action is left to the user command, and 'q' has no
	// binding here.
	EXPECT_FALSE(kaKeyInput::ExecKeyBinding(K_JOY_TRIGGER2));
	EXPECT_FALSE(kaKeyInput::ExecKeyBinding('q'));
	EXPECT_TRUE(kaKeyInput::ExecKeyBinding(K_F5));
	// The key only buffered its command; the empty Run executes the buffer and returns what it
	// printed.
	EXPECT_EQ(Run(""), "saved\n");
}

TEST_F(KeyTest, ABindingChangeMarksTheConfiguration) {
	cvarSystem->ClearModifiedFlags(CVAR_ALL);
	// Setting what is already there is no change and leaves the flags alone.
	kaKeyInput::SetBinding('e', "");
	EXPECT_EQ(cvarSystem->GetModifiedFlags(), 0);
	kaKeyInput::SetBinding('e', "_moveUp");
	EXPECT_TRUE(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE);
}

TEST_F(KeyTest, KeyStates) {
	kaKeyInput::PreliminaryKeyEvent(K_SHIFT, true);
	kaKeyInput::PreliminaryKeyEvent(K_MOUSE1, true);
	kaKeyInput::PreliminaryKeyEvent(K_MOUSE1, false);
	// A key number out of range is ignored when it is set and reads as up when asked for.
	kaKeyInput::PreliminaryKeyEvent(-5, true);
	EXPECT_TRUE(kaKeyInput::IsDown(K_SHIFT));
	EXPECT_FALSE(kaKeyInput::IsDown(K_MOUSE1));
	EXPECT_FALSE(kaKeyInput::IsDown(400));
	kaKeyInput::ClearStates();
	EXPECT_FALSE(kaKeyInput::IsDown(K_SHIFT));
}

}  // namespace
