// The play mode's devices without a device: SDL's events as a window and a
// game controller send them, and what the core reads at its polls.
#include "frontend/play/PlayDevices.h"

#include <gtest/gtest.h>
#include <libretro.h>

#include <cstdio>
#include <vector>

using tavro_play::PlayDevices;
namespace key = tavro_test::retro_key;

namespace {

SDL_Event Key(Uint32 type, SDL_Keycode sym) {
	SDL_Event e = {};
	e.type = type;
	e.key.keysym.sym = sym;
	return e;
}

SDL_Event Button(Uint32 type, Uint8 button) {
	SDL_Event e = {};
	e.type = type;
	e.button.button = button;
	return e;
}

SDL_Event Motion(int dx, int dy) {
	SDL_Event e = {};
	e.type = SDL_MOUSEMOTION;
	e.motion.xrel = dx;
	e.motion.yrel = dy;
	return e;
}

SDL_Event PadButton(Uint32 type, Uint8 button) {
	SDL_Event e = {};
	e.type = type;
	e.cbutton.button = button;
	return e;
}

SDL_Event Axis(Uint8 axis, Sint16 value) {
	SDL_Event e = {};
	e.type = SDL_CONTROLLERAXISMOTION;
	e.caxis.axis = axis;
	e.caxis.value = value;
	return e;
}

int16_t Read(const PlayDevices &d, unsigned device, unsigned index, unsigned id) {
	return d.State().Query(0, device, index, id);
}

}  // namespace

TEST(PlayDevices, KeysByTheirLibretroCodes) {
	const struct {
		SDL_Keycode sym;
		unsigned code;
	} keys[] = {{SDLK_w, 'w'}, {SDLK_SPACE, key::SPACE}, {SDLK_BACKQUOTE, key::BACKQUOTE}, {SDLK_SEMICOLON, ';'},
		{SDLK_RETURN, key::RETURN}, {SDLK_KP_ENTER, key::RETURN}, {SDLK_ESCAPE, key::ESCAPE},
		{SDLK_BACKSPACE, key::BACKSPACE}, {SDLK_UP, key::UP}, {SDLK_RIGHT, key::RIGHT}, {SDLK_LSHIFT, key::LSHIFT},
		{SDLK_RCTRL, key::RCTRL}, {SDLK_LALT, key::LALT}, {SDLK_F5, key::F1 + 4}, {SDLK_CAPSLOCK, 0}, {SDLK_KP_1, 0}};
	for (const auto &k : keys) EXPECT_EQ(tavro_play::RetroKey(k.sym), k.code) << SDL_GetKeyName(k.sym);
}

// SDL's key and text events become the keyboard callback's, in the order
// they came: each key with the text SDL sent after it, text without a key
// as a character of its own, and the keys held let go with the window.
TEST(PlayDevices, KeysAndTheirTextInTheOrderTheyCame) {
	PlayDevices d;
	const auto text = [](const char *utf8) {
		SDL_Event e = {};
		e.type = SDL_TEXTINPUT;
		snprintf(e.text.text, sizeof(e.text.text), "%s", utf8);
		return e;
	};
	SDL_Event shift = Key(SDL_KEYDOWN, SDLK_LSHIFT);
	d.Handle(shift);
	SDL_Event g = Key(SDL_KEYDOWN, SDLK_g);
	g.key.keysym.mod = KMOD_LSHIFT;
	d.Handle(g);
	d.Handle(text("G"));
	d.Handle(Key(SDL_KEYUP, SDLK_g));
	d.Handle(Key(SDL_KEYUP, SDLK_LSHIFT));
	d.Handle(Key(SDL_KEYDOWN, SDLK_RETURN));  // no text follows
	d.Handle(Key(SDL_KEYDOWN, SDLK_KP_1));    // a key the core does not know, and its text
	d.Handle(text("1"));
	d.Handle(Key(SDL_KEYUP, SDLK_KP_1));
	d.Handle(text("\xc3\xa9\xe2\x82\xac"));  // an input method's e acute and euro sign
	d.Handle(Key(SDL_KEYDOWN, SDLK_s));
	const std::vector<tavro_test::KeyEvent> expected = {{true, key::LSHIFT, 0, 0},
		{true, 'g', 'G', RETROKMOD_SHIFT}, {false, 'g', 0, 0}, {false, key::LSHIFT, 0, 0}, {true, key::RETURN, 0, 0},
		{true, 0, '1', 0}, {true, 0, 0xe9, 0}, {true, 0, 0x20ac, 0}, {true, 's', 0, 0}};
	EXPECT_EQ(d.TakeTyped(), expected);
	d.Handle(text("s"));  // the text of a key told already comes alone
	d.ReleaseAll();
	EXPECT_EQ(d.TakeTyped(), (std::vector<tavro_test::KeyEvent>{{true, 0, 's', 0}, {false, key::RETURN, 0, 0},
		{false, 's', 0, 0}}));
	EXPECT_TRUE(d.TakeTyped().empty());
}

// Held keys and buttons read as held at each poll; one pressed and let go
// between two polls reads as down at the first of them and up at the next.
TEST(PlayDevices, WhatIsPressedBetweenPollsIsSeenOnce) {
	PlayDevices d;
	d.Handle(Key(SDL_KEYDOWN, SDLK_w));
	d.Handle(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
	d.Handle(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
	d.Handle(Key(SDL_KEYDOWN, SDLK_e));
	d.Handle(Key(SDL_KEYUP, SDLK_e));
	d.Poll();
	EXPECT_EQ(Read(d, RETRO_DEVICE_KEYBOARD, 0, 'w'), 1);
	EXPECT_EQ(Read(d, RETRO_DEVICE_KEYBOARD, 0, 'e'), 1) << "a tap quicker than a frame";
	EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_LEFT), 1) << "a click quicker than a frame";
	d.Poll();
	EXPECT_EQ(Read(d, RETRO_DEVICE_KEYBOARD, 0, 'w'), 1) << "still held";
	EXPECT_EQ(Read(d, RETRO_DEVICE_KEYBOARD, 0, 'e'), 0);
	EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_LEFT), 0);
	d.Handle(Key(SDL_KEYUP, SDLK_w));
	d.Poll();
	EXPECT_EQ(Read(d, RETRO_DEVICE_KEYBOARD, 0, 'w'), 0);
}

// The mouse's motion between two polls is what the second reads, whatever
// number of queries it makes; the wheel turns once.
TEST(PlayDevices, TheMotionSinceTheLastPoll) {
	PlayDevices d;
	d.Handle(Motion(3, -1));
	d.Handle(Motion(4, 2));
	SDL_Event wheel = {};
	wheel.type = SDL_MOUSEWHEEL;
	wheel.wheel.y = -1;
	d.Handle(wheel);
	d.Poll();
	for (int query = 0; query < 2; query++) {
		EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_X), 7);
		EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_Y), 1);
	}
	EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_WHEELDOWN), 1);
	EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_WHEELUP), 0);
	d.Poll();
	EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_X), 0);
	EXPECT_EQ(Read(d, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_WHEELDOWN), 0);
}

// A controller's buttons by their places on the RetroPad, its sticks as the
// analog device, its triggers as L2 and R2 past a third; losing the window
// leaves what the controller holds.
TEST(PlayDevices, AGameControllerIsTheRetroPad) {
	const struct {
		Uint8 button;
		unsigned id;
	} buttons[] = {{SDL_CONTROLLER_BUTTON_A, RETRO_DEVICE_ID_JOYPAD_B}, {SDL_CONTROLLER_BUTTON_B, RETRO_DEVICE_ID_JOYPAD_A},
		{SDL_CONTROLLER_BUTTON_X, RETRO_DEVICE_ID_JOYPAD_Y}, {SDL_CONTROLLER_BUTTON_Y, RETRO_DEVICE_ID_JOYPAD_X},
		{SDL_CONTROLLER_BUTTON_BACK, RETRO_DEVICE_ID_JOYPAD_SELECT},
		{SDL_CONTROLLER_BUTTON_START, RETRO_DEVICE_ID_JOYPAD_START},
		{SDL_CONTROLLER_BUTTON_LEFTSHOULDER, RETRO_DEVICE_ID_JOYPAD_L},
		{SDL_CONTROLLER_BUTTON_RIGHTSTICK, RETRO_DEVICE_ID_JOYPAD_R3},
		{SDL_CONTROLLER_BUTTON_DPAD_UP, RETRO_DEVICE_ID_JOYPAD_UP},
		{SDL_CONTROLLER_BUTTON_DPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_LEFT}};
	for (const auto &b : buttons) {
		PlayDevices d;
		d.Handle(PadButton(SDL_CONTROLLERBUTTONDOWN, b.button));
		d.Poll();
		// the mask is the low 16 bits of the answer
		EXPECT_EQ(uint16_t(Read(d, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK)), 1 << b.id) << int(b.button);
		EXPECT_EQ(Read(d, RETRO_DEVICE_JOYPAD, 0, b.id), 1);
		d.Handle(PadButton(SDL_CONTROLLERBUTTONUP, b.button));
		d.Poll();
		EXPECT_EQ(Read(d, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK), 0);
	}

	PlayDevices d;
	d.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768));
	d.Handle(Axis(SDL_CONTROLLER_AXIS_RIGHTX, 12000));
	d.Handle(Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 10922));
	d.Handle(Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 10923));
	d.Handle(Key(SDL_KEYDOWN, SDLK_w));
	d.ReleaseAll();
	d.Poll();
	EXPECT_EQ(Read(d, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y), -32768);
	EXPECT_EQ(Read(d, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_X), 12000);
	EXPECT_EQ(Read(d, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_L2), 0) << "a third is not past it";
	EXPECT_EQ(Read(d, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_R2), 1);
	EXPECT_EQ(Read(d, RETRO_DEVICE_KEYBOARD, 0, 'w'), 0) << "the keyboard let go with the window";
}
