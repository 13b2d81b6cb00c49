// The frontend's save states: outside a game a 16-byte menu tag, in a game the
// session's save game written into memory, followed by the playing sound
// world's mixer state, the audio hand-off counters and a trailer:
//
//   save game | mixer state (n) | rate | remainder | carry | n + 12 | "SND3"
//
// (32-bit little-endian integers). The entry points are retro_serialize_size,
// retro_serialize and retro_unserialize.
#pragma once

#include <cstddef>
#include <cstdint>

extern int retro_state_len;        // length of the cached image, 0 when none
extern int retro_state_cache_tic;  // com_ticNumber of the cached image, -1 when none

static const uint32_t STATE_MIXER_MAGIC = 0x33444E53;  // "SND3"
static const int STATE_MENU_TAG_SIZE = 16;

// The mixer section a state image carries behind its save game.
struct stateMixerSection_t {
	int rate;       // sample rate it was saved at
	int remainder;  // host.audio_rem_acc
	int carry;      // host.audio_frame_carry
	size_t offset;  // where the mixer state starts in the image
	size_t length;  // bytes of mixer state
};

// Finds the mixer section at the end of an image: false when the image has
// none (too short, no magic, or a section length that does not fit).
bool RetroFindMixerSection(const uint8_t *data, size_t size, stateMixerSection_t &section);

// What retro_unserialize does once it has checked that the engine runs: the
// menu tag leaves the game, anything else goes to the session's load and then
// gives up its mixer section when that is usable.
bool RetroApplyState(const void *data, size_t size);

// Frees the cached image's memory (at unload).
void RetroStateRelease();
