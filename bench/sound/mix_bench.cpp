// The mix of a frame as the host asks for it (735 stereo frames at 44.1 kHz
// and 60 Hz) with 8, 32 and 64 playing channels: looping mono sounds spread
// around the listener at different distances, each panned and ramped, in the
// 16-bit and the float output; then the same with the room's reverb running
// on their send, and with every sound heard through the head-related filters
// of its direction. Counted: the real-time factor (seconds of sound per
// second) and the share of a 60 Hz frame that one mix takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "kalib/Lib.h"
#include "kalib/math/Simd.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "sound/snd_cache.h"
#include "sound/snd_decoder.h"
#include "sound/snd_system.h"
#include "sound/snd_world.h"
#include "support/TestCommon.h"

namespace {

const int kRate = 44100;
const int kFrameSamples = 735;

// The sound system started once, its output running, with quiet services;
// the quiet common object, which a case puts behind the pointer while it
// runs (and gives back after: the other cases need the engine's).
TestCommon &StartSoundSystem() {
	static TestCommon quiet;
	static const bool started = [] {
		quiet.quiet = true;
		kaCommon *const oldCommon = common;
		common = kaLib::common = &quiet;
		kaLib::cvarSystem = cvarSystem;
		kaSIMD::Init();
		cvarSystem->Init();
		cmdSystem->Init();
		snd_SetSampleRate(kRate);
		soundSystemLocal.Init();
		soundSystemLocal.InitHW();
		common = kaLib::common = oldCommon;
		return true;
	}();
	(void)started;
	return quiet;
}

// A second of a mono tone at the output rate, held in memory.
struct BenchSample {
	BenchSample() {
		values.resize(kRate);
		for (size_t i = 0; i < values.size(); i++) values[i] = int16_t(lround(8000.0 * sin(double(i) * 0.0627)));
		sample.format.wFormatTag = WAVE_FORMAT_TAG_PCM;
		sample.format.nChannels = 1;
		sample.format.nSamplesPerSec = kRate;
		sample.numSamples = int(values.size());
		sample.numBytes = sample.numSamples * 2;
		sample.nonCacheData = reinterpret_cast<byte *>(values.data());
		sample.isPurged = false;
		shader.parms.minDistance = 1;
		shader.parms.maxDistance = 40;
		shader.parms.shaderFlags = SSF_LOOPING;
		shader.sounds[0] = &sample;
		shader.soundCount = 1;
	}
	~BenchSample() { sample.nonCacheData = nullptr; }
	std::vector<int16_t> values;
	kaSoundSample sample;
	kaSoundShader shader;
};

enum class Effect { none, reverb, hrtf };

void Mix(benchmark::State &state, bool asFloat, Effect effect) {
	kaCommon *const oldCommon = common;
	common = kaLib::common = &StartSoundSystem();
	static BenchSample sound;
	const int channels = int(state.range(0));
	kaSoundWorldLocal *world = static_cast<kaSoundWorldLocal *>(soundSystemLocal.AllocSoundWorld(nullptr));
	soundSystemLocal.SetPlayingSoundWorld(world);
	// the generic room, as if the map's reverb file had given it
	soundSystemLocal.efxLoaded = effect == Effect::reverb;
	world->reverb.hasParameters = effect == Effect::reverb;
	cvarSystem->SetCVarBool("s_HRTF", effect == Effect::hrtf);
	const soundShaderParms_t none = {};
	for (int i = 0; i < channels; i++) {
		kaSoundEmitter *e = world->AllocSoundEmitter();
		const float angle = float(i) * 0.7f, reach = 40.0f + 25.0f * float(i % 16);
		e->UpdateEmitter(kaVec3(reach * cosf(angle), reach * sinf(angle), 0), 1, &none);
		e->StartSound(&sound.shader, 1, 0);
	}
	std::vector<int16_t> s16(kFrameSamples * 2);
	std::vector<float> f(kFrameSamples * 2);
	int gameMsec = 0;
	for (auto _ : state) {
		world->PlaceListener(kaVec3(0, 0, 0), mat3_identity, 7, gameMsec += 16, "");
		if (asFloat) {
			soundSystemLocal.MixFrameFloat(f.data(), kFrameSamples);
		} else {
			soundSystemLocal.MixFrameS16(s16.data(), kFrameSamples);
		}
		benchmark::ClobberMemory();
	}
	delete world;
	common = kaLib::common = oldCommon;
	soundSystemLocal.efxLoaded = false;
	cvarSystem->SetCVarBool("s_HRTF", false);
	state.counters["realtime_factor"] = benchmark::Counter(double(kFrameSamples) / kRate,
		benchmark::Counter::kIsIterationInvariantRate);
	// seconds per mix over the 1/60 s of a frame, in percent
	state.counters["frame_percent"] = benchmark::Counter(1.0 / (100.0 * 60.0), benchmark::Counter::kIsIterationInvariantRate |
		benchmark::Counter::kInvert);
}

int Register() {
	const struct {
		Effect effect;
		const char *suffix;
	} effects[] = {{Effect::none, ""}, {Effect::reverb, "_reverb"}, {Effect::hrtf, "_hrtf"}};
	for (const auto &e : effects) {
		for (bool asFloat : {false, true}) {
			const std::string name = std::string("ours/sound/mix/") + (asFloat ? "float" : "s16") + e.suffix;
			benchmark::RegisterBenchmark(name.c_str(), Mix, asFloat, e.effect)
				->Arg(8)
				->Arg(32)
				->Arg(64)
				->Unit(benchmark::kMicrosecond);
		}
	}
	return 0;
}

const int registered = Register();

}  // namespace
