// The play mode's devices: SDL's keyboard, mouse and game controller events
// turned into the state a libretro core queries (port 0): the keyboard by
// the libretro key codes, the mouse's relative motion since the core's last
// poll, a game controller as the RetroPad with its two sticks. The keyboard's
// events also become those of the core's keyboard callback, in the order
// they came, each key with the text SDL typed for it.
#pragma once

#include <SDL.h>

#include <vector>

#include "frontend/InputScript.h"

namespace tavro_play {

// The libretro key code of an SDL key, or 0 for a key the core does not know.
unsigned RetroKey(SDL_Keycode key);

class PlayDevices {
public:
	~PlayDevices();
	// Takes an input event; false for events of other kinds.
	bool Handle(const SDL_Event &event);
	// The core polls: the motion and wheel turns since the last poll become
	// what it reads until the next, and a key or button pressed since the
	// last poll reads as down in this one even when it was let go already (a
	// click quicker than a frame).
	void Poll();
	const tavro_test::DeviceState &State() const { return polled; }
	// Whether a game controller is open, and its name.
	const char *ControllerName() const;
	// Lets go of everything held, as when the window loses the keyboard; the
	// keys held are let go through the keyboard callback too.
	void ReleaseAll();
	// The keyboard callback's events since the last call, in order.
	std::vector<tavro_test::KeyEvent> TakeTyped();

private:
	void KeyEvent(const SDL_KeyboardEvent &key);
	void TextEvent(const char *utf8);

	void OpenController(int index);
	void SetButton(unsigned id, bool down);

	tavro_test::DeviceState held;     // buttons and keys as they are now
	tavro_test::DeviceState pressed;  // buttons and keys pressed since the last poll
	tavro_test::DeviceState polled;   // what the core reads
	int moveX = 0, moveY = 0;
	bool wheelUp = false, wheelDown = false;
	SDL_GameController *controller = nullptr;
	std::vector<tavro_test::KeyEvent> typed;
	// The last key pressed, waiting for the text SDL sends after it; -1 none.
	int awaitingText = -1;
};

}  // namespace tavro_play
