// The frontend's save states: outside a game a 16-byte menu tag, in a game the
// session's save game written into memory, followed by the playing sound
// world's mixer state (none when no world plays), the audio hand-off counters
// and a trailer that frames the whole image:
//
//   save game (g) | mixer state (n) | rate | remainder | carry | n + 12 | g |
//   checksum | "SND4"
//
// (32-bit little-endian integers; the checksum is the CRC-32 of every byte
// before it). Images of the earlier layout, which ended at "SND3" after the
// section length and carried neither g nor a checksum, are still read. The
// entry points are retro_serialize_size, retro_serialize and retro_unserialize.
#pragma once

#include <cstddef>
#include <cstdint>

extern int retro_state_len;        // length of the cached image, 0 when none
extern int retro_state_cache_tic;  // com_ticNumber of the cached image, -1 when none

static const uint32_t STATE_MIXER_MAGIC = 0x33444E53;  // "SND3": the earlier layout
static const uint32_t STATE_MAGIC = 0x34444E53;        // "SND4"
static const size_t STATE_TRAILER_SIZE = 28;           // rate to magic
static const int STATE_MENU_TAG_SIZE = 16;

// The mixer section a state image carries behind its save game.
struct stateMixerSection_t {
	int rate;       // sample rate it was saved at
	int remainder;  // host.audio_rem_acc
	int carry;      // host.audio_frame_carry
	size_t offset;  // where the mixer state starts in the image
	size_t length;  // bytes of mixer state
};

// Where an image's sections lie, once its framing has been checked.
struct stateLayout_t {
	size_t gameLength;            // the save game at the front
	stateMixerSection_t mixer;    // length 0 when the image carries no mixer state
};

// Checks the framing of a game's state image before anything is restored:
// the trailer, the sections adding up to exactly the image's size, and the
// checksum. Null when the image can be handed on, else why it is refused.
const char *RetroCheckState(const uint8_t *data, size_t size, stateLayout_t &layout);

// The CRC-32 a trailer carries for the size bytes before its checksum.
uint32_t RetroStateChecksum(const uint8_t *data, size_t size);

// What retro_unserialize does once it has checked that the engine runs: the
// menu tag leaves the game; an image whose framing holds has its save game go
// to the session's load and then gives up its mixer section when that is
// usable here; anything else is refused with a line in the log, the running
// game left as it was.
bool RetroApplyState(const void *data, size_t size);

// Frees the cached image's memory (at unload).
void RetroStateRelease();
