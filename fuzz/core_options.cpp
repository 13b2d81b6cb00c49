// The update of the core options on values a frontend may hand over: any text
// for any key, given as "key=value" lines after eight bytes that script the
// frontend's refresh rate and audio device rate. Sizes and rates stay in range
// whatever the values say.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "QuietCommon.h"
#include "support/EngineDoubles.h"
#include "host/core_options.h"
#include "host/libretro_host.h"

namespace {

// Environment hands out pointers into these strings, so the map must stay unchanged while
// update_variables runs; it is refilled only between inputs.
std::map<std::string, std::string> values;
float refresh;
unsigned deviceRate;

bool Environment(unsigned cmd, void *data) {
	switch (cmd) {
	case RETRO_ENVIRONMENT_GET_VARIABLE: {
		retro_variable *var = static_cast<retro_variable *>(data);
		auto it = values.find(var->key);
		// A key the input didn't set gives a null value and a false return, while "key=" gives an
		// empty string and true.
		var->value = it == values.end() ? nullptr : it->second.c_str();
		return var->value != nullptr;
	}
	case RETRO_ENVIRONMENT_GET_TARGET_REFRESH_RATE:
		*static_cast<float *>(data) = refresh;
		return true;
	case RETRO_ENVIRONMENT_GET_AUDIO_DEVICE_RATE:
		*static_cast<unsigned *>(data) = deviceRate;
		// A zero rate is still written, but reported as unanswered.
		return deviceRate != 0;
	case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY:
		return true;
	default:
		return false;
	}
}

// Aborting makes the fuzzer record the input as a crash.
void Check() {
	if (host.scr_width < 1 || host.scr_width > 16384 || host.scr_height < 1 || host.scr_height > 16384) abort();
	if (host.framerate < 30 || host.framerate > 240) abort();
	const unsigned rate = host.sample_rate;
	if (rate != 32000 && rate != 44100 && rate != 48000 && rate != 96000) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static HostRenderSystem render;
	static HostSoundSystem sound;
	static HostSession game;
	static HostCmdSystem commands;
	// The script takes eight bytes; with fewer, size - 8 below would wrap around.
	if (size < 8) return 0;
	common = &quiet;
	kaLib::common = &quiet;
	renderSystem = &render;
	soundSystem = &sound;
	session = &game;
	cmdSystem = &commands;
	render.glRunning = false;
	// The raw bits are copied, so the refresh rate may be negative, infinite or NaN.
	memcpy(&refresh, data, 4);
	memcpy(&deviceRate, data + 4, 4);

	values.clear();
	const char *text = reinterpret_cast<const char *>(data + 8);
	const char *end = text + (size - 8);
	while (text < end) {
		const char *eol = static_cast<const char *>(memchr(text, '\n', size_t(end - text)));
		if (!eol) eol = end;
		const char *eq = static_cast<const char *>(memchr(text, '=', size_t(eol - text)));
		// The first '=' splits the line: "a=b=c" stores "b=c" under "a". A line without one is
		// skipped, and a repeated key keeps its last value.
		if (eq) values[std::string(text, eq)] = std::string(eq + 1, eol);
		text = eol + 1;
	}

	host.environ_cb = Environment;
	host.log_cb = nullptr;
	// The host outlives each input, so these fields are set again to keep one run from leaking
	// into the next.
	host.first_boot = true;
	host.scr_width = 1920;
	host.scr_height = 1080;
	initial_resolution_set = false;
	core_options_reset_visibility();
	update_variables(true);
	Check();
	// The same values go through a second time as a later update, starting from what the first one
	// left in host.
	host.first_boot = false;
	update_variables(false);
	Check();
	host.environ_cb = nullptr;
	return 0;
}
