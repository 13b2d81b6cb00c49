// retro_unserialize's reading of a frontend's state on arbitrary bytes, past
// the entry's checks: an image whose framing fails reaches no reader, the
// session's load sees the save game alone, the mixer section is handed on only
// when it lies inside the state, and the audio hand-off's counters stay in
// range whatever the trailer says.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QuietCommon.h"
#include "kalib/services/File.h"
#include "support/EngineDoubles.h"
#include "host/libretro_host.h"
#include "host/save_state.h"

namespace {

size_t stateSize;
size_t gameSize;  // the save game the framing names
int loads;

// A session that accepts a state beginning "DSAV" and reads a length-prefixed
// payload, as a save game's reader would.
class FuzzSession : public HostSession {
public:
	FuzzSession() { mapLoaded = true; }
	bool LoadGame(const char *, kaFile *file) override {
		loads++;
		if (file->Length() != static_cast<int>(gameSize)) abort();
		char magic[4] = {};
		int length = 0;
		bool ok = file->Read(magic, 4) == 4 && !memcmp(magic, "DSAV", 4) && file->ReadInt(length) == 4;
		if (ok && length > 0 && length <= file->Length() - 8) {
			std::vector<char> payload(static_cast<size_t>(length));
			ok = file->Read(payload.data(), length) == length;
		}
		delete file;
		return ok;
	}
};

// A playing sound world whose mixer state must lie inside the state.
class FuzzSound : public HostSoundSystem {
public:
	FuzzSound() { playing = true; }
	void ReadDSPState(kaFile *file) override {
		const int length = file->Length();
		if (length < 1 || static_cast<size_t>(length) > stateSize - 20) abort();
		std::vector<char> bytes(static_cast<size_t>(length));
		if (file->Read(bytes.data(), length) != length) abort();
		char extra;
		if (file->Read(&extra, 1) != 0) abort();
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	static FuzzSession game;
	static FuzzSound sound;
	kaLib::common = &common;
	session = &game;
	soundSystem = &sound;
	host.sample_rate = 44100;
	host.framerate = 60;
	host.audio_rem_acc = 0;
	host.audio_frame_carry = 0;
	stateSize = size;
	stateLayout_t layout;
	const bool framed = RetroCheckState(data, size, layout) == nullptr;
	gameSize = layout.gameLength;
	if (framed && layout.mixer.offset != layout.gameLength) abort();
	const size_t sections = layout.gameLength + layout.mixer.length;
	if (framed && sections + 28 != size && sections + 20 != size) abort();

	loads = 0;
	RetroApplyState(data, size);
	if (!framed && loads != 0) abort();
	if (host.audio_rem_acc < 0 || host.audio_rem_acc >= 60 || host.audio_frame_carry < 0 || host.audio_frame_carry > 7) abort();
	return 0;
}
