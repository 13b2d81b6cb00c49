// The controller layouts and the mapping of the frontend's device state to
// engine key, character and mouse events.
#pragma once

#include <cstdint>

#include <libretro.h>

// A layout: the input descriptors the frontend shows (ended by one with no
// description) and the key bindings it installs (ended by a null key name).
struct gp_binding_t {
	const char *key;
	const char *command;
};

struct gp_layout_t {
	retro_input_descriptor descriptors[32];
	gp_binding_t bindings[32];
};

extern const gp_layout_t classic, classic_alt, modern, kb_mouse;

// Active device: 1 (joypad, also Classic Alt), 773 (Gamepad Modern), 3
// (keyboard and mouse), 0 (none named yet, or an unknown one).
extern int vorn_devices;
extern const gp_layout_t *pending_layout;

// Clears the joypad keys' bindings and installs the layout's.
void gp_layout_set_bind(const gp_layout_t *layout);

// Poll the frontend once and queue what changed since the last poll.
void Sys_SetKeys();
void Sys_SetMouse();

// The frontend's keyboard callback: a key down or up, with the character it
// typed and the modifiers held, queued as it comes. May be called from any
// thread.
void LibRetro_KeyboardEvent(bool down, unsigned keycode, uint32_t character, uint16_t key_modifiers);

// Forgets the previous poll's buttons, keys and stick directions, the motion
// carried and which keys the keyboard callback told of (at unload).
void LibRetro_ResetInputMapping();
