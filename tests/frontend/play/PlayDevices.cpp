#include "frontend/play/PlayDevices.h"

#include <libretro.h>

#include <cstring>

namespace tavro_play {

unsigned RetroKey(SDL_Keycode key) {
	namespace k = tavro_test::retro_key;
	// the printable keys have their characters' codes in both
	if (key >= 32 && key < 127) return unsigned(key);
	switch (key) {
	case SDLK_BACKSPACE: return k::BACKSPACE;
	case SDLK_TAB: return k::TAB;
	case SDLK_RETURN: case SDLK_KP_ENTER: return k::RETURN;
	case SDLK_ESCAPE: return k::ESCAPE;
	case SDLK_UP: return k::UP;
	case SDLK_DOWN: return k::DOWN;
	case SDLK_LEFT: return k::LEFT;
	case SDLK_RIGHT: return k::RIGHT;
	case SDLK_LSHIFT: return k::LSHIFT;
	case SDLK_RSHIFT: return k::RSHIFT;
	case SDLK_LCTRL: return k::LCTRL;
	case SDLK_RCTRL: return k::RCTRL;
	case SDLK_LALT: return k::LALT;
	case SDLK_RALT: return k::RALT;
	default: break;
	}
	if (key >= SDLK_F1 && key <= SDLK_F12) return k::F1 + unsigned(key - SDLK_F1);
	return 0;
}

PlayDevices::~PlayDevices() {
	if (controller) SDL_GameControllerClose(controller);
}

void PlayDevices::OpenController(int index) {
	if (controller || !SDL_IsGameController(index)) return;
	controller = SDL_GameControllerOpen(index);
}

const char *PlayDevices::ControllerName() const {
	return controller ? SDL_GameControllerName(controller) : nullptr;
}

void PlayDevices::SetButton(unsigned id, bool down) {
	held.pad = uint16_t(down ? held.pad | (1u << id) : held.pad & ~(1u << id));
	if (down) pressed.pad = uint16_t(pressed.pad | (1u << id));
}

// SDL names a controller's buttons by place (A at the bottom); the RetroPad's
// B is at the bottom, A on the right, Y on the left and X at the top.
static int RetroButton(Uint8 button) {
	switch (button) {
	case SDL_CONTROLLER_BUTTON_A: return RETRO_DEVICE_ID_JOYPAD_B;
	case SDL_CONTROLLER_BUTTON_B: return RETRO_DEVICE_ID_JOYPAD_A;
	case SDL_CONTROLLER_BUTTON_X: return RETRO_DEVICE_ID_JOYPAD_Y;
	case SDL_CONTROLLER_BUTTON_Y: return RETRO_DEVICE_ID_JOYPAD_X;
	case SDL_CONTROLLER_BUTTON_BACK: return RETRO_DEVICE_ID_JOYPAD_SELECT;
	case SDL_CONTROLLER_BUTTON_START: return RETRO_DEVICE_ID_JOYPAD_START;
	case SDL_CONTROLLER_BUTTON_LEFTSTICK: return RETRO_DEVICE_ID_JOYPAD_L3;
	case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return RETRO_DEVICE_ID_JOYPAD_R3;
	case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return RETRO_DEVICE_ID_JOYPAD_L;
	case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return RETRO_DEVICE_ID_JOYPAD_R;
	case SDL_CONTROLLER_BUTTON_DPAD_UP: return RETRO_DEVICE_ID_JOYPAD_UP;
	case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return RETRO_DEVICE_ID_JOYPAD_DOWN;
	case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return RETRO_DEVICE_ID_JOYPAD_LEFT;
	case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return RETRO_DEVICE_ID_JOYPAD_RIGHT;
	default: return -1;
	}
}

// The state's record of an SDL mouse button, or null for other buttons.
static bool *MouseButton(tavro_test::DeviceState &state, Uint8 button) {
	switch (button) {
	case SDL_BUTTON_LEFT: return &state.mouseLeft;
	case SDL_BUTTON_RIGHT: return &state.mouseRight;
	case SDL_BUTTON_MIDDLE: return &state.mouseMiddle;
	default: return nullptr;
	}
}

// The keyboard callback's modifier bits of SDL's.
static uint16_t RetroModifiers(Uint16 mod) {
	uint16_t bits = 0;
	if (mod & KMOD_SHIFT) bits |= RETROKMOD_SHIFT;
	if (mod & KMOD_CTRL) bits |= RETROKMOD_CTRL;
	if (mod & KMOD_ALT) bits |= RETROKMOD_ALT;
	if (mod & KMOD_GUI) bits |= RETROKMOD_META;
	if (mod & KMOD_NUM) bits |= RETROKMOD_NUMLOCK;
	if (mod & KMOD_CAPS) bits |= RETROKMOD_CAPSLOCK;
	return bits;
}

// The next character of UTF-8 text, moving past it; malformed bytes count
// as one character each, the replacement character.
static uint32_t NextCharacter(const char *&text) {
	const unsigned char lead = static_cast<unsigned char>(*text++);
	const int more = lead < 0x80 ? 0 : (lead & 0xe0) == 0xc0 ? 1 : (lead & 0xf0) == 0xe0 ? 2 : (lead & 0xf8) == 0xf0 ? 3 : -1;
	if (more < 0) return 0xfffd;
	uint32_t c = more == 0 ? lead : lead & (0x3f >> more);
	for (int i = 0; i < more; i++) {
		if ((static_cast<unsigned char>(*text) & 0xc0) != 0x80) return 0xfffd;
		c = c << 6 | (static_cast<unsigned char>(*text++) & 0x3f);
	}
	return c;
}

// A key down or up, told as it came; its character follows in the text event
// SDL sends after a key that types.
void PlayDevices::KeyEvent(const SDL_KeyboardEvent &key) {
	const bool down = key.type == SDL_KEYDOWN;
	const unsigned code = RetroKey(key.keysym.sym);
	if (code) {
		if (down) {
			held.keys.insert(code);
			pressed.keys.insert(code);
		} else {
			held.keys.erase(code);
		}
	}
	awaitingText = -1;
	// a key the core does not know may still type
	if (code || down) {
		typed.push_back({down, code, 0, RetroModifiers(key.keysym.mod)});
		if (down) awaitingText = int(typed.size()) - 1;
	}
}

// What a key typed joins its key's event; text without a key (an input
// method's) comes as characters of their own.
void PlayDevices::TextEvent(const char *utf8) {
	const uint16_t mods = RetroModifiers(Uint16(SDL_GetModState()));
	while (*utf8) {
		const uint32_t c = NextCharacter(utf8);
		if (awaitingText >= 0) {
			typed[size_t(awaitingText)].character = c;
			awaitingText = -1;
		} else {
			typed.push_back({true, 0, c, mods});
		}
	}
}

std::vector<tavro_test::KeyEvent> PlayDevices::TakeTyped() {
	std::vector<tavro_test::KeyEvent> events;
	events.swap(typed);
	awaitingText = -1;
	return events;
}

bool PlayDevices::Handle(const SDL_Event &event) {
	switch (event.type) {
	case SDL_KEYDOWN:
	case SDL_KEYUP:
		KeyEvent(event.key);
		return true;
	case SDL_TEXTINPUT:
		TextEvent(event.text.text);
		return true;
	case SDL_MOUSEMOTION:
		moveX += event.motion.xrel;
		moveY += event.motion.yrel;
		return true;
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP: {
		const bool down = event.type == SDL_MOUSEBUTTONDOWN;
		if (bool *now = MouseButton(held, event.button.button)) {
			*now = down;
			*MouseButton(pressed, event.button.button) |= down;
		}
		return true;
	}
	case SDL_MOUSEWHEEL:
		(event.wheel.y > 0 ? wheelUp : wheelDown) |= event.wheel.y != 0;
		return true;
	case SDL_CONTROLLERDEVICEADDED:
		OpenController(event.cdevice.which);
		return true;
	case SDL_CONTROLLERDEVICEREMOVED:
		if (controller && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == event.cdevice.which) {
			SDL_GameControllerClose(controller);
			controller = nullptr;
			held.pad = 0;
			for (auto &stick : held.sticks) stick[0] = stick[1] = 0;
		}
		return true;
	case SDL_CONTROLLERBUTTONDOWN:
	case SDL_CONTROLLERBUTTONUP: {
		const int id = RetroButton(event.cbutton.button);
		if (id >= 0) SetButton(unsigned(id), event.type == SDL_CONTROLLERBUTTONDOWN);
		return true;
	}
	case SDL_CONTROLLERAXISMOTION: {
		const int16_t value = event.caxis.value;
		switch (event.caxis.axis) {
		case SDL_CONTROLLER_AXIS_LEFTX: held.sticks[0][0] = value; break;
		case SDL_CONTROLLER_AXIS_LEFTY: held.sticks[0][1] = value; break;
		case SDL_CONTROLLER_AXIS_RIGHTX: held.sticks[1][0] = value; break;
		case SDL_CONTROLLER_AXIS_RIGHTY: held.sticks[1][1] = value; break;
		// a trigger pulled past a third is the RetroPad's L2 or R2 down
		case SDL_CONTROLLER_AXIS_TRIGGERLEFT: SetButton(RETRO_DEVICE_ID_JOYPAD_L2, value > 10922); break;
		case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: SetButton(RETRO_DEVICE_ID_JOYPAD_R2, value > 10922); break;
		default: break;
		}
		return true;
	}
	default:
		return false;
	}
}

void PlayDevices::Poll() {
	polled = held;
	polled.keys.insert(pressed.keys.begin(), pressed.keys.end());
	polled.mouseLeft = held.mouseLeft || pressed.mouseLeft;
	polled.mouseRight = held.mouseRight || pressed.mouseRight;
	polled.mouseMiddle = held.mouseMiddle || pressed.mouseMiddle;
	polled.pad = uint16_t(held.pad | pressed.pad);
	pressed = tavro_test::DeviceState();
	polled.mouseX = moveX;
	polled.mouseY = moveY;
	polled.wheelUp = wheelUp;
	polled.wheelDown = wheelDown;
	moveX = moveY = 0;
	wheelUp = wheelDown = false;
}

void PlayDevices::ReleaseAll() {
	for (unsigned code : held.keys) typed.push_back({false, code, 0, 0});
	awaitingText = -1;
	const uint16_t pad = held.pad;
	int16_t sticks[2][2];
	memcpy(sticks, held.sticks, sizeof(sticks));
	held = tavro_test::DeviceState();
	// a controller is no part of the window: it keeps what it holds
	held.pad = pad;
	memcpy(held.sticks, sticks, sizeof(sticks));
	pressed = tavro_test::DeviceState();
	moveX = moveY = 0;
}

}  // namespace tavro_play
