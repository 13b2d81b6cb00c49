// Save states from the engine's own save games. A build writes the session's
// save game into one memory file kept for the process and appends the mixer
// section; within a tic the image is built once, since frontends ask for the
// size and then for the bytes. A state coming back is outside input: the
// session's loader checks its save game, and the mixer section is used only
// when it lies inside the state and its counters are in range.
#include "host/save_state.h"

#include <encodings/crc32.h>

#include <climits>
#include <cstring>
#include <exception>

#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/Lib.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "host/libretro_host.h"

int retro_state_len;
int retro_state_cache_tic = -1;
// Set while the session saves or loads for a state; the session asks for it.
static bool retro_savestate_active;

bool kaSysLocal::SaveStateActive() {
	return retro_savestate_active;
}

static const char retro_menu_state[STATE_MENU_TAG_SIZE] = "TAVRO MENU v1";
static const char *const STATE_SAVE_NAME = "retro_state";

// Kept for the process and never destroyed: it may hold engine heap memory,
// which must not be freed after the heap is gone.
static kaFile_Memory &StateFile() {
	static kaFile_Memory *file = new kaFile_Memory("retro_state.save");
	return *file;
}

void RetroStateRelease() {
	StateFile().Clear(true);
	retro_state_len = 0;
	retro_state_cache_tic = -1;
}

static int64_t Milliseconds(int64_t us) {
	return us / 1000;
}

// ------------------------------------------------------------ the trailer

static int32_t ReadLittle32(const uint8_t *p) {
	const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
		static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
	int32_t value;
	memcpy(&value, &v, sizeof(value));
	return value;
}

uint32_t RetroStateChecksum(const uint8_t *data, size_t size) {
	uint32_t crc = 0;
	while (size > 0) {
		const uint32_t step = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
		crc = encoding_crc32(crc, data, step);
		data += step;
		size -= step;
	}
	return crc;
}

// The counters and the mixer state before a trailer whose section length
// (mixer state plus the three counters) is known to fit.
static void ReadMixerSection(const uint8_t *end, size_t length, stateMixerSection_t &section) {
	section.rate = ReadLittle32(end - 12);
	section.remainder = ReadLittle32(end - 8);
	section.carry = ReadLittle32(end - 4);
	section.length = length - 12;
}

// The earlier layout: save game, then mixer state, counters, section length
// and "SND3", without a checksum.
static const char *CheckEarlierState(const uint8_t *data, size_t size, stateLayout_t &layout) {
	const int32_t length = ReadLittle32(data + size - 8);
	if (length < 13 || static_cast<uint64_t>(length) >= size - 8) {
		return "its mixer section does not fit inside it";
	}
	ReadMixerSection(data + size - 8, static_cast<size_t>(length), layout.mixer);
	layout.gameLength = size - 8 - static_cast<size_t>(length);
	layout.mixer.offset = layout.gameLength;
	return nullptr;
}

const char *RetroCheckState(const uint8_t *data, size_t size, stateLayout_t &layout) {
	layout = stateLayout_t();
	if (!data || size < 20) {
		return "too short for a state";
	}
	const uint32_t magic = static_cast<uint32_t>(ReadLittle32(data + size - 4));
	if (magic == STATE_MIXER_MAGIC) {
		return CheckEarlierState(data, size, layout);
	}
	if (magic != STATE_MAGIC || size < STATE_TRAILER_SIZE) {
		return "no state trailer at its end (cut, lengthened or not a state)";
	}
	const int32_t length = ReadLittle32(data + size - 16);
	const int32_t game = ReadLittle32(data + size - 12);
	const uint64_t framed = static_cast<uint64_t>(length) + static_cast<uint64_t>(game) + 16;
	if (length < 12 || game < 1 || framed != size) {
		return "its sections do not add up to its size (cut or lengthened)";
	}
	if (RetroStateChecksum(data, size - 8) != static_cast<uint32_t>(ReadLittle32(data + size - 8))) {
		return "checksum mismatch (damaged)";
	}
	layout.gameLength = static_cast<size_t>(game);
	ReadMixerSection(data + size - 16, static_cast<size_t>(length), layout.mixer);
	layout.mixer.offset = layout.gameLength;
	return nullptr;
}

// ------------------------------------------------------------ building

static bool MapLoaded() {
	return session->IsMapLoaded();
}

// The session's save into the state file; false with a message when it throws.
static bool SaveIntoStateFile(kaFile_Memory &file) {
	bool ok = false;
	retro_savestate_active = true;
	try {
		ok = session->SaveGame(STATE_SAVE_NAME, true, "", &file);
	} catch (const sysErrorUnwind &) {
		retro_savestate_active = false;
		throw;
	} catch (const kaException &e) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] state: SaveGame threw: %s\n", e.error);
		ok = false;
	} catch (...) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] state: SaveGame threw\n");
		ok = false;
	}
	retro_savestate_active = false;
	return ok;
}

// The mixer section (no mixer state when no world plays) and the trailer.
static void AppendTrailer(kaFile_Memory &file, kaSoundWorld *world) {
	const int game = file.Length();
	if (world) {
		world->WriteDSPState(&file);
	}
	const int mixer = file.Length() - game;
	file.WriteInt(host.sample_rate);
	file.WriteInt(host.audio_rem_acc);
	file.WriteInt(host.audio_frame_carry);
	file.WriteInt(mixer + 12);
	file.WriteInt(game);
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(file.GetDataPtr());
	file.WriteUnsignedInt(RetroStateChecksum(bytes, static_cast<size_t>(file.Length())));
	file.WriteUnsignedInt(STATE_MAGIC);
}

// Makes the state image (or keeps this tic's); false when there is none.
static bool RetroBuildState() {
	if (!LibRetro_EngineRunning()) {
		return false;
	}
	kaFile_Memory &file = StateFile();
	if (!MapLoaded()) {
		file.Clear(false);
		file.Write(retro_menu_state, STATE_MENU_TAG_SIZE);
		retro_state_len = STATE_MENU_TAG_SIZE;
		retro_state_cache_tic = -1;
		return true;
	}
	if (com_ticNumber == retro_state_cache_tic && retro_state_len > 0) {
		return true;
	}
	const int previous = retro_state_len;
	file.Clear(false);
	retro_state_len = 0;
	retro_state_cache_tic = -1;
	if (previous > 0 && previous < INT_MAX - 65536) {
		file.SetGranularity(previous + 65536);  // the save grows the buffer in one step
	}

	const int64_t t0 = sysLocal.Core_RealMicroseconds();
	const bool ok = SaveIntoStateFile(file);
	const int64_t t1 = sysLocal.Core_RealMicroseconds();
	if (ok && file.Length() > 0) {
		AppendTrailer(file, soundSystem->GetPlayingSoundWorld());
	}
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] state build: game %dms dsp %dms size %d\n",
		static_cast<int>(Milliseconds(t1) - Milliseconds(t0)),
		static_cast<int>(Milliseconds(sysLocal.Core_RealMicroseconds()) - Milliseconds(t1)), file.Length());
	if (ok && file.Length() > 0) {
		retro_state_len = file.Length();
		retro_state_cache_tic = com_ticNumber;
		return true;
	}
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] state: SaveGame ok=%d len=%d\n", ok ? 1 : 0, file.Length());
	return false;
}

size_t retro_serialize_size(void) {
	try {
		return RetroBuildState() ? static_cast<size_t>(retro_state_len) : 0;
	} catch (const sysErrorUnwind &) {
		return 0;  // the engine's run ended; sys->Error has reported it
	}
}

bool retro_serialize(void *data, size_t size) {
	try {
		if (!data || !RetroBuildState() || size < static_cast<size_t>(retro_state_len)) {
			return false;
		}
	} catch (const sysErrorUnwind &) {
		return false;
	}
	memcpy(data, StateFile().GetDataPtr(), static_cast<size_t>(retro_state_len));
	return true;
}

// ------------------------------------------------------------ restoring

static void InvalidateStateCache() {
	retro_state_cache_tic = -1;
}

// The menu tag: leave the game for the main menu (nothing to do at the menu).
static bool RestoreMenuTag() {
	const bool loading = session->GetMapLoadState() != 0;
	if (loading) {
		return false;
	}
	InvalidateStateCache();
	if (!MapLoaded()) {
		return true;
	}
	bool ok = true;
	retro_savestate_active = true;
	try {
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "disconnect\n");
	} catch (const sysErrorUnwind &) {
		retro_savestate_active = false;
		throw;
	} catch (...) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] state restore: leaving the game threw\n");
		ok = false;
	}
	retro_savestate_active = false;
	return ok;
}

// The session's load of the save game at the front of the state (its first
// size bytes). The bytes are copied: the frontend's buffer lives only as long
// as this call, and the session owns the file it is given.
static bool LoadFromState(const void *data, size_t size) {
	kaFile_Memory *file = new kaFile_Memory("retro_state.save");
	file->SetGranularity(static_cast<int>(size));
	file->Write(data, static_cast<int>(size));
	file->Seek(0, FS_SEEK_SET);
	InvalidateStateCache();

	const int64_t t0 = sysLocal.Core_RealMicroseconds();
	bool ok = false;
	retro_savestate_active = true;
	try {
		ok = session->LoadGame(STATE_SAVE_NAME, file);
	} catch (const sysErrorUnwind &) {
		retro_savestate_active = false;
		throw;
	} catch (const kaException &e) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] state restore: LoadGame threw: %s\n", e.error);
		retro_savestate_active = false;
		return false;
	} catch (...) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] state restore: LoadGame threw\n");
		retro_savestate_active = false;
		return false;
	}
	retro_savestate_active = false;
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] state restore: %dms ok=%d\n",
		static_cast<int>(Milliseconds(sysLocal.Core_RealMicroseconds()) - Milliseconds(t0)), ok ? 1 : 0);
	return ok;
}

// The mixer section, when the state has one that can be used here.
static void RestoreMixerSection(const uint8_t *bytes, const stateMixerSection_t &section) {
	if (section.length == 0) {
		return;  // no world played when the state was made
	}
	if (section.rate != host.sample_rate) {
		LibRetro_Log(RETRO_LOG_WARN,
			"[tavro] state was saved at %d Hz, running at %u Hz: skipping the mixer DSP section; sample-time "
			"fields in the savegame keep their saved units, so timing and pitch of in-flight sounds may be off. "
			"Set vorn_sound_samplerate to match the save for exact restore.\n",
			section.rate, static_cast<unsigned>(host.sample_rate));
		return;
	}
	// the hand-off's counters stay within what it can carry
	const int rate = host.framerate < 1 ? 60 : host.framerate;
	if (section.remainder < 0 || section.remainder >= rate || section.carry < 0 || section.carry > 7) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] state restore: audio counters out of range; mixer section skipped\n");
		return;
	}
	host.audio_rem_acc = section.remainder;
	host.audio_frame_carry = section.carry;
	if (kaSoundWorld *world = soundSystem->GetPlayingSoundWorld()) {
		kaFile_Memory dsp("dsp", reinterpret_cast<const char *>(bytes + section.offset),
			static_cast<int>(section.length));
		world->ReadDSPState(&dsp);
	}
}

bool retro_unserialize(const void *data, size_t size) {
	if (!data || size == 0 || !LibRetro_EngineRunning()) {
		return false;
	}
	if (!fileSystem->IsInitialized()) {
		return false;
	}
	return RetroApplyState(data, size);
}

bool RetroApplyState(const void *data, size_t size) {
	if (!data || size == 0 || size > INT_MAX) {
		return false;
	}
	try {
		if (size == STATE_MENU_TAG_SIZE && memcmp(data, retro_menu_state, STATE_MENU_TAG_SIZE) == 0) {
			return RestoreMenuTag();
		}
		const uint8_t *bytes = static_cast<const uint8_t *>(data);
		stateLayout_t layout;
		if (const char *refusal = RetroCheckState(bytes, size, layout)) {
			LibRetro_Log(RETRO_LOG_WARN, "[tavro] state refused, the game goes on: %s (%u bytes)\n", refusal,
				static_cast<unsigned>(size));
			return false;
		}
		if (!LoadFromState(data, layout.gameLength)) {
			return false;
		}
		RestoreMixerSection(bytes, layout.mixer);
		return true;
	} catch (const sysErrorUnwind &) {
		return false;
	}
}
