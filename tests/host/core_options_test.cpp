// The core options: their table, the three ways of publishing it, the update
// that turns values into console variables and host settings, and the
// visibility of the options that depend on others.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/EngineDoubles.h"
#include "support/TestServices.h"
#include "host/core_options.h"
#include "host/libretro_host.h"

namespace {

// A frontend's environment as the options see it.
struct FakeFrontend {
	unsigned optionsVersion = 2;  // 0 refuses the query
	int language = 0;             // -1 refuses
	float refresh = 0;            // 0 refuses
	unsigned deviceRate = 0;      // 0 refuses
	std::map<std::string, std::string> variables;
	std::map<std::string, bool> shown;
	// Commands are recorded in call order before they are handled, so a refused one is listed too.
	std::vector<unsigned> calls;
	// what was published
	std::vector<std::string> usKeys, localKeys, plainTexts;
	// Filled by the oldest form of publishing, where one string holds the label, the default and
	// the other values.
	std::map<std::string, std::string> plain;

	// Returning false stands for a frontend that refuses the command, and the default branch does
	// so for commands the fake does not know.
	bool Environment(unsigned cmd, void *data) {
		calls.push_back(cmd);
		switch (cmd) {
		case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
			if (!optionsVersion) return false;
			*static_cast<unsigned *>(data) = optionsVersion;
			return true;
		case RETRO_ENVIRONMENT_GET_LANGUAGE:
			if (language < 0) return false;
			*static_cast<unsigned *>(data) = static_cast<unsigned>(language);
			return true;
		case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL: {
			const retro_core_options_v2_intl *intl = static_cast<const retro_core_options_v2_intl *>(data);
			for (auto *d = intl->us->definitions; d->key; d++) usKeys.push_back(d->key);
			// A language without a table leaves the local part null. The loop then runs zero times
			// and localKeys stays empty, which the publishing test counts as 0.
			for (auto *d = intl->local ? intl->local->definitions : nullptr; d && d->key; d++) localKeys.push_back(d->key);
			return true;
		}
		case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL: {
			const retro_core_options_intl *intl = static_cast<const retro_core_options_intl *>(data);
			for (auto *d = intl->us; d->key; d++) usKeys.push_back(d->key);
			for (auto *d = intl->local; d && d->key; d++) localKeys.push_back(d->key);
			return true;
		}
		case RETRO_ENVIRONMENT_SET_VARIABLES:
			for (auto *v = static_cast<const retro_variable *>(data); v->key; v++) plain[v->key] = v->value;
			return true;
		case RETRO_ENVIRONMENT_GET_VARIABLE: {
			retro_variable *var = static_cast<retro_variable *>(data);
			auto it = variables.find(var->key);
			// The answer points into the map's own string, so it holds only until that entry is
			// changed or erased.
			var->value = it == variables.end() ? nullptr : it->second.c_str();
			return var->value != nullptr;
		}
		case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY: {
			const retro_core_option_display *d = static_cast<const retro_core_option_display *>(data);
			shown[d->key] = d->visible;
			return true;
		}
		case RETRO_ENVIRONMENT_GET_TARGET_REFRESH_RATE:
			if (refresh <= 0) return false;
			*static_cast<float *>(data) = refresh;
			return true;
		case RETRO_ENVIRONMENT_GET_AUDIO_DEVICE_RATE:
			if (!deviceRate) return false;
			*static_cast<unsigned *>(data) = deviceRate;
			return true;
		default:
			return false;
		}
	}
};

// The environment callback is a plain function pointer with no room for user data, so it finds the
// current fixture's frontend through this pointer. SetUp must set it before the host makes any
// call.
FakeFrontend *fake;

std::vector<std::string> logged;

void Log(retro_log_level, const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	// Reads the finished text straight from the first variadic argument and ignores the format,
	// which works only while that argument is a C string.
	logged.push_back(va_arg(args, const char *));  // the host logs through "%s"
	va_end(args);
}

bool Environment(unsigned cmd, void *data) {
	return fake->Environment(cmd, data);
}

// The engine's services as the options reach them.
ScopedEngineDoubles *engine;

// The host and its display settings are globals that outlive each test, so the fixture puts them
// in the state of a first load before a test and drops its callback afterwards. Tests that change
// other host fields restore those themselves.
class CoreOptions : public ServicesTest {
protected:
	void SetUp() override {
		fake = &frontend;
		engine = &doubles;
		// Rendering is off and the boot still running by default; the rebuild test reverses both
		// to reach the work done on later changes.
		doubles.render.glRunning = false;
		host.environ_cb = Environment;
		host.log_cb = nullptr;
		initial_resolution_set = false;
		host.first_boot = true;
		host.display = displayOutput_t();
		// The visibility test expects its first update to announce every dependent option, which a
		// state remembered from an earlier test could suppress.
		core_options_reset_visibility();
	}
	void TearDown() override {
		// The callback reaches the frontend inside this fixture, which is about to be destroyed.
		host.environ_cb = nullptr;
		host.display = displayOutput_t();
		engine = nullptr;
	}
	// Every option at its default, then the given values.
	void Defaults(std::map<std::string, std::string> values = {}) {
		frontend.variables.clear();
		// Each option gets an answer because an unset one is not the same as a default: some
		// settings then keep their previous value. The given values are written afterwards and so
		// win over the defaults.
		for (auto *d = CoreOptionDefinitions(); d->key; d++) frontend.variables[d->key] = d->default_value;
		for (auto &v : values) frontend.variables[v.first] = v.second;
	}

	FakeFrontend frontend;
	// The base class is constructed first, so its services exist when their addresses are taken
	// here. Console variables set by the options thus land in services.cvars, where the tests look
	// them up.
	ScopedEngineDoubles doubles{&services.cvars, &services.files};
};

}  // namespace

TEST_F(CoreOptions, TableHasEveryOptionWithItsDefaultAmongItsValues) {
	std::set<std::string> keys;
	int count = 0;
	// The table ends at a null key, as each value list ends at a null value.
	for (auto *d = CoreOptionDefinitions(); d->key; d++, count++) {
		SCOPED_TRACE(d->key);
		EXPECT_EQ(strncmp(d->key, "vorn_", 5), 0);
		EXPECT_TRUE(keys.insert(d->key).second) << "twice";
		ASSERT_NE(d->desc, nullptr);
		ASSERT_NE(d->info, nullptr);
		EXPECT_EQ(d->category_key, nullptr);
		bool found = false;
		for (int i = 0; d->values[i].value; i++) found |= !strcmp(d->values[i].value, d->default_value);
		EXPECT_TRUE(found);
	}
	// The publishing test expects the same total, so adding or removing an option means changing
	// both.
	EXPECT_EQ(count, 46);
	EXPECT_FALSE(keys.count("vorn_renderer"));
}

TEST_F(CoreOptions, PublishesByTheFrontendsVersionAndLanguage) {
	struct Case {
		unsigned version;
		int language;
		unsigned call;
		size_t localKeys;
	};
	// Version 2 or above gets the V2 call, version 1 the older structured call, and a refused
	// version query the plain variables. A refused language, or one without a table, still
	// publishes the full English list, with no local keys.
	const Case cases[] = {
		{2, 0, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, 0},
		{2, 2, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, 3},   // French
		{2, 26, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, 3},  // Ukrainian
		{2, 27, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, 0},  // no table
		{2, -1, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, 0},
		{3, 4, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL, 3},
		{1, 4, RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL, 3},
		{0, 4, RETRO_ENVIRONMENT_SET_VARIABLES, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << "version " << c.version << " language " << c.language);
		// Published keys pile up in the lists, so each row needs an empty frontend. Assigning in
		// place keeps the global pointer to it valid.
		frontend = FakeFrontend();
		frontend.optionsVersion = c.version;
		frontend.language = c.language;
		core_options_register(Environment);
		const std::vector<unsigned> &calls = frontend.calls;
		EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end());
		const size_t published = c.call == RETRO_ENVIRONMENT_SET_VARIABLES ? frontend.plain.size() : frontend.usKeys.size();
		EXPECT_EQ(published, 46u);
		EXPECT_EQ(frontend.localKeys.size(), c.localKeys);
	}
	// the plain form: label, the default, then every other value in table order
	EXPECT_EQ(frontend.plain["vorn_hdr_bloom"], "HDR Bloom; standard|disabled|subtle|intense");
	// Both strings come from the last row of the table, the one that refuses the version query, so
	// that row has to stay last.
	EXPECT_EQ(frontend.plain["vorn_game"], "Game (Restart Required); auto|vorn3|vesk");
}

TEST_F(CoreOptions, LocalTablesCarryTheThreeTranslatedOptions) {
	const retro_core_options_v2 *french = CoreOptionsForLanguage(2);
	ASSERT_NE(french, nullptr);
	const retro_core_option_v2_definition *d = french->definitions;
	EXPECT_STREQ(d[0].key, "vorn_framerate");
	EXPECT_STREQ(d[0].desc, "Fréquence d'images (Redémarrage requis)");
	EXPECT_STREQ(d[0].values[1].label, "50i/s");
	// Index 18 is the last value and index 19 the null that ends the list.
	EXPECT_STREQ(d[0].values[18].value, "360");
	EXPECT_EQ(d[0].values[19].value, nullptr);
	EXPECT_STREQ(d[1].key, "vorn_resolution");
	EXPECT_STREQ(d[1].default_value, "960x544");
	EXPECT_STREQ(d[1].values[7].value, "3840x2160");
	EXPECT_STREQ(d[2].key, "vorn_invert_y_axis");
	EXPECT_STREQ(d[2].default_value, "enabled");
	EXPECT_EQ(d[3].key, nullptr);
	EXPECT_EQ(CoreOptionsForLanguage(0), nullptr);
	EXPECT_EQ(CoreOptionsForLanguage(36), nullptr);
	EXPECT_NE(CoreOptionsForLanguage(1), nullptr);
}

TEST_F(CoreOptions, FrameRateAtStartUp) {
	struct Case {
		const char *value;  // null: unset
		float refresh;
		int fps;
	};
	// With auto the refresh rate is cut to a whole number and held between 30 and 240: 59.94 gives
	// 59, 360 gives 240 and 24 gives 30. Explicit values meet the same upper limit, so 244 becomes
	// 240. An unset option gives 60 even when the display reports 144.
	const Case cases[] = {
		{"auto", 59.94f, 59}, {"auto", 360.0f, 240}, {"auto", 0, 60}, {"auto", 24.0f, 30},
		{"244", 0, 240}, {"360", 0, 240}, {"100", 0, 100}, {"50", 0, 50},
		{nullptr, 144.0f, 60}, {"75fps", 0, 60},  // not offered: the default, auto, refused
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.value ? c.value : "unset");
		Defaults();
		if (c.value) frontend.variables["vorn_framerate"] = c.value;
		else frontend.variables.erase("vorn_framerate");
		frontend.refresh = c.refresh;
		// Passing true marks the load, when the restart-only options are read.
		update_variables(true);
		EXPECT_EQ(host.framerate, c.fps);
		EXPECT_EQ(engine->engine.frameSchedule, c.fps);
		EXPECT_EQ(engine->engine.ticRate, 60);
	}
	// In the rows above the tic rate stays at 60 whatever the frame rate is; with "fixed" it
	// follows the frame rate, here 120.
	Defaults({{"vorn_framerate", "120"}, {"vorn_unlocked_framerate", "fixed"}});
	update_variables(true);
	EXPECT_EQ(engine->engine.ticRate, 120);
	// the restart-only options are not read again after the load
	frontend.variables["vorn_framerate"] = "50";
	update_variables(false);
	EXPECT_EQ(host.framerate, 120);
	host.framerate = 60;
	// The frame clock is shared by the whole process, so its rate is put back along with the
	// host's.
	Core_SetFramerate(60);
}

TEST_F(CoreOptions, SampleRateAtStartUp) {
	struct Case {
		const char *value;
		unsigned device;
		int rate;
	};
	// Auto picks the offered rate nearest to the device's. Halfway between 32000 and 44100 lies
	// 38050, which still goes down, while 38051 goes up; 72001 is just past the middle of 48000
	// and 96000. An explicit value ignores the device, and an unset option gives 44100 without
	// following it.
	const Case cases[] = {
		{"auto", 22050, 32000}, {"auto", 38050, 32000}, {"auto", 38051, 44100}, {"auto", 44100, 44100},
		{"auto", 48000, 48000}, {"auto", 72001, 96000}, {"auto", 88200, 96000}, {"auto", 0, 44100},
		{"48000", 22050, 48000}, {"32000", 0, 32000}, {"96000", 0, 96000}, {nullptr, 48000, 44100},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << (c.value ? c.value : "unset") << " device " << c.device);
		Defaults();
		if (c.value) frontend.variables["vorn_sound_samplerate"] = c.value;
		else frontend.variables.erase("vorn_sound_samplerate");
		frontend.deviceRate = c.device;
		update_variables(true);
		EXPECT_EQ(host.sample_rate, c.rate);
		EXPECT_EQ(engine->sound.sampleRate, c.rate);
	}
	host.sample_rate = 44100;
}

TEST_F(CoreOptions, ResolutionIsTakenOncePerLoad) {
	Defaults({{"vorn_resolution", "1280x720"}, {"vorn_hdr_ssaa", "disabled"}});
	update_variables(true);
	EXPECT_EQ(host.scr_width, 1280);
	EXPECT_EQ(host.scr_height, 720);
	EXPECT_EQ(engine->render.outputWidth, 1280);
	frontend.variables["vorn_resolution"] = "640x480";
	// An ordinary update leaves the size alone. The new value gets through below, once the flag is
	// cleared and the update runs as a load.
	update_variables(false);
	EXPECT_EQ(host.scr_width, 1280);
	initial_resolution_set = false;  // as the unload leaves it
	update_variables(true);
	EXPECT_EQ(host.scr_width, 640);
	EXPECT_EQ(host.scr_height, 480);
	host.scr_width = 1920;
	host.scr_height = 1080;
}

// A value that is not two sizes keeps the size there was, says so, and is not
// taken again until the next load.
TEST_F(CoreOptions, MalformedResolutionKeepsThePreviousSize) {
	logged.clear();
	host.log_cb = Log;
	// Keeps just the lines about the size, so whatever else the same update logs does not disturb
	// the exact comparisons.
	auto sizeLines = [] {
		std::vector<std::string> lines;
		for (const std::string &l : logged)
			if (l.find("resolution") != std::string::npos || l.find("size") != std::string::npos)
				lines.push_back(l);
		return lines;
	};
	// The refusals cover a missing separator, an empty half, a third part, a stray space, a zero
	// or negative size and one that is too large. "0x10" is not read as a hexadecimal number: it
	// splits at its x into 0 and 10, and the zero width is refused.
	const char *const refused[] = {"1920", "abc", "0x0", "640x", "x480", "640x480x2", "640 x480",
		"99999x480", "640x-480", "0x10", ""};
	for (const char *value : refused) {
		SCOPED_TRACE(value);
		Defaults({{"vorn_resolution", value}});
		host.scr_width = 800;
		host.scr_height = 600;
		initial_resolution_set = false;
		logged.clear();
		update_variables(true);
		EXPECT_EQ(host.scr_width, 800);
		EXPECT_EQ(host.scr_height, 600);
		EXPECT_EQ(sizeLines(), std::vector<std::string>{std::string("[tavro] refused resolution \"") + value +
			"\": keeping 800 x 600\n"});
		// The flag is set even though the value was refused, which is what stops a second attempt
		// within the same load.
		EXPECT_TRUE(initial_resolution_set);
	}
	// a local table's size, and the number prefixes (a hexadecimal width cannot
	// be told from the split)
	const struct {
		const char *value;
		int width, height;
	} taken[] = {{"960x544", 960, 544}, {"01200x0x1e0", 640, 480}};
	// The second entry splits at its first x into "01200" and "0x1e0". The leading 0 makes the
	// width octal, 512 + 128 = 640, and the 0x prefix makes the height hexadecimal, 256 + 224 =
	// 480.
	for (const auto &t : taken) {
		Defaults({{"vorn_resolution", t.value}});
		initial_resolution_set = false;
		logged.clear();
		update_variables(true);
		EXPECT_EQ(host.scr_width, t.width) << t.value;
		EXPECT_EQ(host.scr_height, t.height) << t.value;
		EXPECT_EQ(sizeLines(), std::vector<std::string>{"Got size: " + std::to_string(t.width) + " x " +
			std::to_string(t.height) + ".\n"});
	}
	// TearDown restores neither the log callback nor the size, so the test does it here.
	host.log_cb = nullptr;
	host.scr_width = 1920;
	host.scr_height = 1080;
}

TEST_F(CoreOptions, ValuesReachConsoleVariablesAndSettings) {
	// A reference to the live map, so the lambdas below see what the latest update stored.
	auto &cvars = services.cvars.values;
	struct Case {
		const char *key, *value;
		std::function<bool()> holds;
	};
	// The r_skip variables have the opposite sense to their options: enabling fog lights stores 0.
	// For auto the variable must be absent, which is tested with count because indexing the map
	// would insert an empty entry.
	const Case cases[] = {
		{"vorn_shadow_smoothing", "enabled", [&] { return cvars["r_perFrameShadowVolumes"] == "1"; }},
		{"vorn_static_shadows", "disabled", [&] { return cvars["r_skipPrelightShadows"] == "1"; }},
		{"vorn_fog_lights", "enabled", [&] { return cvars["r_skipFogLights"] == "0"; }},
		{"vorn_blend_lights", "disabled", [&] { return cvars["r_skipBlendLights"] == "1"; }},
		{"vorn_specular_aa", "enabled", [&] { return cvars["r_specularAA"] == "1"; }},
		{"vorn_spectral_mix", "disabled", [&] { return cvars["r_spectralMix"] == "0"; }},
		{"vorn_audio_limiter", "limiter", [&] { return cvars["s_peakLimiter"] == "1"; }},
		{"vorn_audio_headroom", "-6", [&] { return cvars["s_headroom_dB"] == "-6"; }},
		{"vorn_hrtf", "enabled", [&] { return cvars["s_HRTF"] == "1"; }},
		{"vorn_hrtf", "auto", [&] { return !cvars.count("s_HRTF"); }},
		{"vorn_machine_spec", "2", [&] { return cvars["com_machineSpec"] == "2"; }},
		{"vorn_machine_spec", "auto", [&] { return !cvars.count("com_machineSpec"); }},
		{"vorn_invert_y_axis", "disabled", [] { return invert_y_axis == 1; }},
		{"vorn_invert_y_axis", "enabled", [] { return invert_y_axis == -1; }},
		{"vorn_mouse_sensitivity", "0.5", [] { return mouse_sensitivity == 0.5f; }},
		{"vorn_hdr_expansion", "hue", [] { return host.display.hdr_expand_mode == 2; }},
		{"vorn_specular_falloff", "tailed", [] { return host.display.r_specularFalloffShape == 1; }},
		{"vorn_particle_resolution", "half", [] { return host.display.r_particleHalfRes != 0; }},
		{"vorn_hdr_particle_lights", "disabled", [] { return host.display.hdr_particle_light_count_opt == 0; }},
		{"vorn_hdr_particle_lights", "4", [] { return host.display.hdr_particle_light_count_opt == 4; }},
		{"vorn_hdr_specular", "strong", [] { return host.display.hdr_specular_gain == 3.0f; }},
		{"vorn_hdr_specular", "disabled", [] { return host.display.hdr_specular_gain == 1.0f; }},
		{"vorn_hdr_bloom", "subtle", [] { return host.display.hdr_bloom_amount == 0.55f; }},
		{"vorn_hdr_bloom", "intense", [] { return host.display.hdr_bloom_amount == 1.7f; }},
		{"vorn_hdr_bloom_select", "curve knee", [] { return host.display.hdr_bloom_select; }},
		{"vorn_hdr_chromatic", "heavy", [] { return host.display.hdr_chroma_ab == 3; }},
		{"vorn_hdr_chromatic", "debug", [] { return host.display.hdr_chroma_ab == 4; }},
		{"vorn_hdr_halation", "strong", [] { return host.display.hdr_halation == 2; }},
		{"vorn_hdr_bloom_convolution", "enabled", [] { return host.display.hdr_bloom_convolution; }},
		{"vorn_hdr_bloom_range", "widest", [] { return host.display.hdr_bloom_firefly_knee == 0.0625f; }},
		{"vorn_hdr_particle_energy", "blinding", [] { return host.display.hdr_particle_gain == 96.0f; }},
		{"vorn_hdr_emissive", "slight", [] { return host.display.hdr_emissive_gain == 1.5f; }},
		{"vorn_hdr_peak", "display", [] { return host.display.hdr_peak_display && host.display.hdr_peak_override == 0; }},
		{"vorn_hdr_peak", "1500", [] { return !host.display.hdr_peak_display && host.display.hdr_peak_override == 1500.0f; }},
		{"vorn_hdr_filmiclog_range", "8", [] { return host.display.hdr_filmiclog_maxev == 8.0f; }},
		{"vorn_hdr_filmiclog_range", "4", [] { return host.display.hdr_filmiclog_maxev == 4.0260687f; }},
		{"vorn_hdr_filmiclog_contrast", "veryhigh", [] { return host.display.hdr_filmiclog_contrast == 6; }},
		{"vorn_hdr_gt_toe", "0.30", [] { return host.display.hdr_gt_toe == 0.30f; }},
		{"vorn_hdr_gt_shoulder", "0.70", [] { return host.display.hdr_gt_shoulder == 0.70f; }},
		{"vorn_hdr_rolloff", "agx", [] { return host.display.hdr_rolloff_mode == 22; }},
		{"vorn_hdr_highlight_desat", "enabled", [] { return host.display.hdr_hl_desat; }},
		// a value the option does not offer reads as its default
		{"vorn_hdr_bloom", "blinding", [] { return host.display.hdr_bloom_amount == 1.0f; }},
		{"vorn_hdr_specular", "", [] { return host.display.hdr_specular_gain == 2.0f; }},
		{"vorn_machine_spec", "7", [&] { return !cvars.count("com_machineSpec"); }},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.key << " = " << c.value);
		// Without this, a variable set by an earlier row would still be there when an auto row
		// checks that it is absent.
		cvars.clear();
		Defaults({{c.key, c.value}});
		update_variables(false);
		EXPECT_TRUE(c.holds());
	}
	host.display.r_specularFalloffShape = 0;
	host.display.hdr_rolloff_mode = 0;
}

TEST_F(CoreOptions, UnsetOptionsKeepTheirSettingsUnlessTheyHaveAnUnsetValue) {
	// All three start away from their unset results, so a setting that was kept can be told from
	// one that was reset.
	Defaults({{"vorn_hdr_bloom", "intense"}, {"vorn_hdr_chromatic", "strong"}, {"vorn_hdr_bloom_select", "curve knee"}});
	update_variables(false);
	// With the map empty each query is refused with a null value. That differs from an answer the
	// option does not offer, which is read as the default.
	frontend.variables.clear();
	update_variables(false);
	EXPECT_EQ(host.display.hdr_bloom_amount, 1.7f);  // read only when answered
	EXPECT_EQ(host.display.hdr_chroma_ab, 0);        // 0 when unset
	EXPECT_FALSE(host.display.hdr_bloom_select);     // false when unset
	host.display.hdr_bloom_amount = 1.0f;
}

TEST_F(CoreOptions, HeadroomAndLumaClampFollowTheScenePipeline) {
	struct Case {
		bool active, fp16, unbounded;
		const char *headroom, *luma;
		float scale;
		bool clamp;
	};
	// The options take effect only while the pipeline is active and the scene is either not
	// floating point or is floating point without unbounded blending. In the second row the
	// unbounded flag is set but does not count, because the scene is not floating point, so the
	// scale is still 0.5.
	const Case cases[] = {
		{false, false, true, "enabled", "enabled", 1.0f, false},  // pipeline off
		{true, false, true, "enabled", "enabled", 0.5f, true},    // 10-bit scene
		{true, false, true, "disabled", "disabled", 1.0f, false},
		{true, true, true, "enabled", "enabled", 1.0f, false},    // float, unbounded
		{true, true, false, "enabled", "enabled", 0.5f, true},    // float, clamped per pass
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message() << c.active << c.fp16 << c.unbounded << c.headroom);
		// These three are inputs to the update and must be set before it, since the scale and the
		// clamp are worked out from them during the call.
		host.display.hdr_output_active = c.active;
		host.display.hdr_fp16_scene = c.fp16;
		host.display.hdr_unbounded_blend = c.unbounded;
		Defaults({{"vorn_hdr_headroom", c.headroom}, {"vorn_hdr_luma_blend", c.luma}});
		update_variables(false);
		EXPECT_EQ(host.display.hdr_scene_encode_scale, c.scale);
		EXPECT_EQ(host.display.hdr_luma_clamp, c.clamp);
	}
}

TEST_F(CoreOptions, ChangesAfterTheBootRebuildWhatDependsOnThem) {
	// Both conditions matter: rendering must be running and the boot over before a changed option
	// queues an image reload.
	engine->render.glRunning = true;
	host.first_boot = false;
	Defaults({{"vorn_specular_falloff", "tailed"}, {"vorn_hdr_aces2_gamut", "p3"}});
	update_variables(false);
	// Two options changed in this update, yet exactly one reload is queued.
	EXPECT_EQ(engine->commands.commands, std::vector<std::string>{"reloadImages\n"});
	EXPECT_EQ(host.display.hdr_aces2_gamut, 1);
	// the display programs are built as warm-up after every change
	EXPECT_EQ(engine->render.warmCalls, 1);
	// the same values again change nothing
	update_variables(false);
	// The count is cumulative, so staying at 1 proves that the repeated update queued nothing.
	EXPECT_EQ(engine->commands.commands.size(), 1u);
	// during the boot the images are not reloaded
	host.first_boot = true;
	// This is a real change, from "tailed" back to "original", so only the boot flag can be
	// holding the reload back.
	frontend.variables["vorn_specular_falloff"] = "original";
	update_variables(false);
	EXPECT_EQ(engine->commands.commands.size(), 1u);

	// supersampling reaches the render system, which applies a change
	Defaults({{"vorn_hdr_ssaa", "2x2"}});
	// The boot flag is still set here, so unlike the image reload the supersampling factor is
	// passed on during the boot as well. "2x2" arrives as 2 and the default as 1.
	update_variables(false);
	EXPECT_EQ(engine->render.supersampling, 2);
	Defaults();
	update_variables(false);
	EXPECT_EQ(engine->render.supersampling, 1);
}

TEST_F(CoreOptions, VisibilityFollowsTheCurveTheOutputAndTheLimiter) {
	const std::vector<std::string> dependent = {"vorn_hdr_aces2_surround", "vorn_hdr_aces2_gamut", "vorn_hdr_agx_look",
		"vorn_hdr_gt_toe", "vorn_hdr_gt_shoulder", "vorn_hdr_filmiclog_contrast", "vorn_hdr_filmiclog_range",
		"vorn_audio_headroom", "vorn_hdr_peak", "vorn_hdr_highlight_desat"};
	// The frontend keeps the last state sent for each key, so an option that was not sent again
	// still counts with its earlier visibility. The check inside also demands that each dependent
	// option has been announced at least once.
	auto shownSet = [&] {
		std::set<std::string> on;
		for (const std::string &key : dependent) {
			EXPECT_TRUE(frontend.shown.count(key)) << key;
			if (frontend.shown[key]) on.insert(key);
		}
		return on;
	};
	Defaults({{"vorn_hdr_rolloff", "gt"}});
	EXPECT_TRUE(update_option_visibility());
	// The peak option is hidden because the PQ output is off, and the headroom option because the
	// limiter is at its default.
	EXPECT_EQ(shownSet(), (std::set<std::string>{"vorn_hdr_gt_toe", "vorn_hdr_gt_shoulder", "vorn_hdr_highlight_desat"}));
	// The result tells whether any visibility changed, so a repeat with the same values returns
	// false.
	EXPECT_FALSE(update_option_visibility());

	frontend.variables["vorn_hdr_rolloff"] = "neutral";
	EXPECT_TRUE(update_option_visibility());
	EXPECT_EQ(shownSet(), std::set<std::string>{});

	frontend.variables["vorn_hdr_rolloff"] = "aces2full";
	frontend.variables["vorn_audio_limiter"] = "limiter";
	// No option drives this flag in the test; it stands for the state of the output, and the peak
	// option follows it.
	host.display.hdr_pq_output = true;
	EXPECT_TRUE(update_option_visibility());
	// The highlight option disappears with this curve although the curve has settings of its own,
	// so its visibility is decided separately for each curve.
	EXPECT_EQ(shownSet(), (std::set<std::string>{"vorn_hdr_aces2_surround", "vorn_hdr_aces2_gamut",
		"vorn_audio_headroom", "vorn_hdr_peak"}));

	frontend.variables["vorn_hdr_rolloff"] = "filmiclog";
	// The headroom option belongs to the "limiter" setting alone, so another active choice such as
	// "soft knee" hides it again.
	frontend.variables["vorn_audio_limiter"] = "soft knee";
	host.display.hdr_pq_output = false;
	// Goes through the callback instead of the direct call, and must report the change and update
	// the visibility in the same way.
	EXPECT_TRUE(option_display_cb());
	EXPECT_EQ(shownSet(), (std::set<std::string>{"vorn_hdr_filmiclog_contrast", "vorn_hdr_filmiclog_range",
		"vorn_hdr_highlight_desat"}));

	// with the curve unset, the curve in use decides
	frontend.variables.erase("vorn_hdr_rolloff");
	// The value 22 is what "agx" stores in the settings test, so the look option of that curve
	// must be the only one left showing.
	host.display.hdr_rolloff_mode = 22;
	EXPECT_TRUE(update_option_visibility());
	EXPECT_EQ(shownSet(), std::set<std::string>{"vorn_hdr_agx_look"});
	host.display.hdr_rolloff_mode = 0;
}
