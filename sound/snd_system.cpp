#include "sound/snd_system.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/MemInfo.h"
#include "kalib/Heap.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "sound/snd_cache.h"
#include "sound/snd_decoder.h"
#include "sound/snd_hrtf.h"
#include "sound/snd_world.h"

int snd_sampleRate = 44100;
kaSoundSystemLocal soundSystemLocal;
kaSoundSystem *soundSystem = &soundSystemLocal;

namespace {

const int S = CVAR_SOUND;
const int SB = CVAR_SOUND | CVAR_BOOL;
const int SI = CVAR_SOUND | CVAR_INTEGER;
const int SF = CVAR_SOUND | CVAR_FLOAT;
const int A = CVAR_ARCHIVE;

const argCompletion_t Bool = kaCmdSystem::ArgCompletion_Boolean;

const char *const soundCommands[] = {"listSounds", "listSoundDecoders", "reloadSounds", "testSound", "s_restart"};

}  // namespace

kaCVar kaSoundSystemLocal::s_useReverb("s_useReverb", "1", SB | A, "environmental reverb from efxs/*.efx", Bool);
kaCVar kaSoundSystemLocal::s_reverbGain("s_reverbGain", "0.5", SF | A, "reverb wet gain", 0.0f, 1.0f);
kaCVar kaSoundSystemLocal::s_quadraticFalloff("s_quadraticFalloff", "1", SB, "", Bool);
kaCVar kaSoundSystemLocal::s_drawSounds("s_drawSounds", "0", SI, "", 0.0f, 2.0f, kaCmdSystem::ArgCompletion_Integer<0, 2>);
kaCVar kaSoundSystemLocal::s_showStartSound("s_showStartSound", "0", SB, "", Bool);
kaCVar kaSoundSystemLocal::s_useOcclusion("s_useOcclusion", "1", SB, "", Bool);
kaCVar kaSoundSystemLocal::s_occlusionGainHF("s_occlusionGainHF", "0.8", SF | A,
	"HF gain per meter of extra portal path for occluded sounds; 1 = spectral occlusion off");
kaCVar kaSoundSystemLocal::s_maxSoundsPerShader("s_maxSoundsPerShader", "0", S | A, "", 0.0f, 10.0f,
	kaCmdSystem::ArgCompletion_Integer<0, 10>);
kaCVar kaSoundSystemLocal::s_constantAmplitude("s_constantAmplitude", "-1", SF, "");
kaCVar kaSoundSystemLocal::s_minVolume6("s_minVolume6", "0", SF, "");
kaCVar kaSoundSystemLocal::s_dotbias6("s_dotbias6", "0.8", SF, "");
kaCVar kaSoundSystemLocal::s_minVolume2("s_minVolume2", "0.25", SF, "");
kaCVar kaSoundSystemLocal::s_dotbias2("s_dotbias2", "1.1", SF, "");
kaCVar kaSoundSystemLocal::s_spatializationDecay("s_spatializationDecay", "2", SF | A, "");
kaCVar kaSoundSystemLocal::s_meterTopTime("s_meterTopTime", "2000", SI | A, "");
kaCVar kaSoundSystemLocal::s_volume_dB("s_volume_dB", "0", SF | A, "volume in dB");
kaCVar kaSoundSystemLocal::s_playDefaultSound("s_playDefaultSound", "1", SB | A, "play a beep for missing sounds",
	Bool);
kaCVar kaSoundSystemLocal::s_subFraction("s_subFraction", "0.75", SF | A, "volume to subwoofer in 5.1");
kaCVar kaSoundSystemLocal::s_globalFraction("s_globalFraction", "0.8", SF | A,
	"volume to all speakers when not spatialized");
kaCVar kaSoundSystemLocal::s_doorDistanceAdd("s_doorDistanceAdd", "150", SF | A,
	"reduce sound volume with this distance when going through a door");
kaCVar kaSoundSystemLocal::s_singleEmitter("s_singleEmitter", "0", SI, "mute all sounds but this emitter");
kaCVar kaSoundSystemLocal::s_numberOfSpeakers("s_numberOfSpeakers", "2", S | A, "number of speakers");
kaCVar kaSoundSystemLocal::s_clipVolumes("s_clipVolumes", "1", SB, "", Bool);
kaCVar kaSoundSystemLocal::s_slowAttenuate("s_slowAttenuate", "1", SB,
	"slowmo sounds attenuate over shorted distance", Bool);
kaCVar kaSoundSystemLocal::s_enviroSuitCutoffFreq("s_enviroSuitCutoffFreq", "2000", SF, "");
kaCVar kaSoundSystemLocal::s_enviroSuitCutoffQ("s_enviroSuitCutoffQ", "2", SF, "");
kaCVar kaSoundSystemLocal::s_reverbTime("s_reverbTime", "1000", SF, "");
kaCVar kaSoundSystemLocal::s_reverbFeedback("s_reverbFeedback", "0.333", SF, "");
kaCVar kaSoundSystemLocal::s_enviroSuitVolumeScale("s_enviroSuitVolumeScale", "0.9", SF, "");
kaCVar kaSoundSystemLocal::s_skipEmberfallFX("s_skipEmberfallFX", "0", SB, "", Bool);
kaCVar kaSoundSystemLocal::s_outputLimiter("s_outputLimiter", "1", SB,
	"soft-knee saturator at the output stage; 0 = hard clip", Bool);
kaCVar kaSoundSystemLocal::s_peakLimiter("s_peakLimiter", "0", SB,
	"float output only: smooth peak limiter ahead of the saturator, instead of waveshaping every loud sample",
	Bool);
kaCVar kaSoundSystemLocal::s_headroom_dB("s_headroom_dB", "0", SF,
	"float output only: pad the mix before the limiter, in dB; keeps more of a hot mix in the linear region at "
	"the cost of level");
kaCVar kaSoundSystemLocal::s_HRTF("s_HRTF", "0", SB | A,
	"binaural rendering of spatialized sounds for headphones (HRTF)", Bool);
kaCVar kaSoundSystemLocal::s_reverse("s_reverse", "0", SB | A, "swap left and right output channels", Bool);
kaCVar kaSoundSystemLocal::s_decompressionLimit("s_decompressionLimit", "6", SI | CVAR_ROM,
	"specifies maximum uncompressed sample length in seconds");

void snd_SetSampleRate(int rate) {
	if (rate != 96000 && rate != 48000 && rate != 32000) {
		rate = 44100;
	}
	soundSystemLocal.SetLimiterRate(rate);
	snd_sampleRate = rate;
}

// ---------------------------------------------------------------- commands

namespace {

const char *FormatName(const kaSoundSample *sample) {
	return sample->format.wFormatTag == WAVE_FORMAT_TAG_OGG ? "OGG" : "WAV";
}

void ListSounds_f(const kaCmdArgs &args) {
	const kaSoundCache *cache = soundSystemLocal.soundCache;
	if (!cache) {
		common->Printf("No sound.\n");
		return;
	}
	const char *filter = args.Argc() > 1 ? args.Argv(1) : nullptr;
	int printed = 0;
	int64_t values = 0, bytes = 0;
	for (int i = 0; i < cache->GetNumObjects(); i++) {
		const kaSoundSample *sample = cache->GetObject(i);
		if (!sample || (filter && sample->name.Find(filter, false) < 0)) {
			continue;
		}
		const int ms = int(int64_t(sample->LengthInOutputSamples()) * 1000 / snd_sampleRate);
		common->Printf("%s %dkHz %6dms %5dkB %4s %s%s\n", sample->format.nChannels == 2 ? "ST" : "  ",
			int(sample->format.nSamplesPerSec / 1000), ms, sample->numBytes >> 10,
			FormatName(sample), sample->name.c_str(),
			sample->isDefault ? "(DEFAULTED)" : sample->isPurged ? "(PURGED)" : "");
		printed++;
		if (!sample->isPurged) {
			values += sample->numSamples;
			bytes += sample->numBytes;
		}
	}
	common->Printf("%8d total sounds\n", printed);
	common->Printf("%8d total samples loaded\n", int(values));
	common->Printf("%8d kB total system memory used\n", int(bytes >> 10));
}

// How far a decoding channel is through its sound, in percent.
int DecodedPercent(const kaSoundChannel &chan, const kaSoundSample *sample) {
	const int64_t elapsed = soundSystemLocal.soundTime - chan.triggerTime;
	const int64_t total = int64_t(sample->LengthInOutputSamples()) * sample->format.nChannels;
	if (total <= 0) {
		return 100;  // a sound of no samples is through at once
	}
	if (total < elapsed) {
		return chan.Looping() ? int((elapsed % total) * 100 / total) : 100;
	}
	return int(elapsed * 100 / total);
}

// The decoders of the playing world's channels: those still waiting for
// their first decode, then those decoding.
void ListSoundDecoders_f(const kaCmdArgs &) {
	int waiting = 0, active = 0;
	if (const kaSoundWorldLocal *world = soundSystemLocal.currentSoundWorld) {
		for (int pass = 0; pass < 2; pass++) {
			for (int i = 0; i < world->emitters.Num(); i++) {
				const kaSoundEmitterLocal *emitter = world->emitters[i];
				for (int c = 0; emitter && c < SOUND_MAX_CHANNELS; c++) {
					const kaSoundChannel &chan = emitter->channels[c];
					const kaSoundSample *sample = chan.decoder ? chan.decoder->GetSample() : nullptr;
					if (pass == 0 && chan.decoder && !sample && chan.leadinSample) {
						common->Printf("%3d waiting %s: %s\n", waiting + active, FormatName(chan.leadinSample),
							chan.leadinSample->name.c_str());
						waiting++;
					} else if (pass == 1 && sample) {
						common->Printf("%3d decoding %3d%% %s: %s\n", waiting + active, DecodedPercent(chan, sample),
							FormatName(sample), sample->name.c_str());
						active++;
					}
				}
			}
		}
	}
	common->Printf("%d decoders\n", waiting + active);
	common->Printf("%d waiting decoders\n", waiting);
	common->Printf("%d active decoders\n", active);
	common->Printf("%d kB decoder memory in %d blocks\n", kaSampleDecoder::GetUsedBlockMemory() >> 10,
		kaSampleDecoder::GetNumUsedBlocks());
}

void ReloadSounds_f(const kaCmdArgs &args) {
	if (!soundSystemLocal.soundCache) {
		return;
	}
	soundSystemLocal.SetMute(true);
	soundSystemLocal.soundCache->ReloadSounds(args.Argc() == 2);
	soundSystemLocal.SetMute(false);
	common->Printf("sound: changed sounds reloaded\n");
}

void TestSound_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("Usage: testSound <file>\n");
		return;
	}
	if (kaSoundWorld *world = soundSystemLocal.GetPlayingSoundWorld()) {
		world->PlayShaderDirectly(args.Argv(1), -1);
	}
}

void SoundRestart_f(const kaCmdArgs &) {
	soundSystemLocal.SetMute(true);
	if (soundSystemLocal.isInitialized) {
		soundSystemLocal.kaSoundSystemLocal::ShutdownHW();
	}
	soundSystemLocal.kaSoundSystemLocal::InitHW();
	soundSystemLocal.SetMute(false);
}

// The sound files below "sound/".
void ArgCompletion_SoundName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	kaCmdSystem::ArgCompletion_FolderExtension(args, callback, "sound/", 0, ".wav", ".ogg", nullptr);
}

}  // namespace

void kaSoundSystemLocal::AddCommands() {
	cmdSystem->AddCommand("listSounds", ListSounds_f, CMD_FL_SOUND, "lists all sounds");
	cmdSystem->AddCommand("listSoundDecoders", ListSoundDecoders_f, CMD_FL_SOUND, "list active sound decoders");
	cmdSystem->AddCommand("reloadSounds", ReloadSounds_f, CMD_FL_SOUND | CMD_FL_CHEAT, "reloads all sounds");
	cmdSystem->AddCommand("testSound", TestSound_f, CMD_FL_SOUND | CMD_FL_CHEAT, "tests a sound",
		ArgCompletion_SoundName);
	cmdSystem->AddCommand("s_restart", SoundRestart_f, CMD_FL_SOUND, "restarts the sound system");
}

// ---------------------------------------------------------------- the object

kaSoundSystemLocal::kaSoundSystemLocal() {
	outputFloat = false;
	hrtf = nullptr;
	memset(volumesDB, 0, sizeof(volumesDB));
	memset(finalMixStore, 0, sizeof(finalMixStore));
	limiterEnvelope = 0;
	limiterGain = 0;
	limiterAttack = 0;
	limiterRelease = 0;
	graph = nullptr;
	ResetState();
}

// The filters and the picture go with Shutdown: the engine heap they came
// from is gone by the time static objects are destroyed.
kaSoundSystemLocal::~kaSoundSystemLocal() {
	efxFile.Clear();
}

void kaSoundSystemLocal::ResetState() {
	soundTime = 0;
	soundCache = nullptr;
	efxLoaded = false;
	efxGeneration = 0;
	currentSoundWorld = nullptr;
	isInitialized = false;
	muted = false;
	shuttingDown = false;
	memset(meterTops, 0, sizeof(meterTops));
	memset(meterTopsTime, 0, sizeof(meterTopsTime));
	finalMixBuffer = reinterpret_cast<float *>((uintptr_t(finalMixStore) + 15) & ~uintptr_t(15));
}

void kaSoundSystemLocal::Init() {
	common->Printf("----- Initializing Sound System -----\n");
	ResetState();
	for (int i = 0; i < 1200; i++) {
		volumesDB[i] = exp2f((float(i - 600) * 0.1f) * 0.16666667f);
	}
	Mem_Free(graph);
	graph = nullptr;
	kaSampleDecoder::Init();
	soundCache = new kaSoundCache;
	AddCommands();
}

void kaSoundSystemLocal::RegisterDeclClasses() {
	declAllocators.sound = kaDeclAllocator<kaSoundShader>;
}

void kaSoundSystemLocal::Shutdown() {
	ShutdownHW();
	// the filters came from the engine's heap, which a frontend that loads
	// the core again in the same process has torn down and made anew
	if (hrtf) {
		hrtf->~kaSoundHRTF();
		Mem_Free(hrtf);
		hrtf = nullptr;
	}
	delete soundCache;
	soundCache = nullptr;
	kaSampleDecoder::Shutdown();
	for (const char *name : soundCommands) {
		cmdSystem->RemoveCommand(name);
	}
}

bool kaSoundSystemLocal::InitHW() {
	common->Printf("Initializing sound system\n");
	s_numberOfSpeakers.SetInteger(s_HRTF.GetBool() ? 6 : 2);
	if (!hrtf) {
		hrtf = new (Mem_Alloc(sizeof(kaSoundHRTF))) kaSoundHRTF();
	}
	hrtf->Init(snd_sampleRate);
	shuttingDown = false;
	isInitialized = true;
	return true;
}

bool kaSoundSystemLocal::ShutdownHW() {
	if (!isInitialized) {
		return false;
	}
	shuttingDown = true;
	common->Printf("Shutting down sound hardware\n");
	isInitialized = false;
	Mem_Free(graph);
	graph = nullptr;
	return true;
}

void kaSoundSystemLocal::SetLimiterRate(int rate) {
	const float r = float(rate > 0 ? rate : 44100);
	limiterEnvelope = 0;
	limiterGain = 1.0f;
	limiterRelease = expf(-1.0f / (r * 0.15f));
	limiterAttack = expf(-1.0f / (r * 0.002f));
}

int kaSoundSystemLocal::SamplesToMilliseconds(int samples) const {
	return int(int64_t(samples) * 1000 / snd_sampleRate);
}

int kaSoundSystemLocal::MillisecondsToSamples(int ms) const {
	return int(int64_t(ms) * snd_sampleRate / 1000);
}

int kaSoundSystemLocal::GetSoundDecoderInfo(int index, soundDecoderInfo_t &info) {
	const kaSoundWorldLocal *world = currentSoundWorld;
	if (!world) {
		return -1;
	}
	int emitterIndex = index < 0 ? 0 : index / SOUND_MAX_CHANNELS;
	int channel = index < 0 ? 0 : index % SOUND_MAX_CHANNELS + 1;
	for (; emitterIndex < world->emitters.Num(); emitterIndex++, channel = 0) {
		const kaSoundEmitterLocal *emitter = world->emitters[emitterIndex];
		for (; emitter && channel < SOUND_MAX_CHANNELS; channel++) {
			const kaSoundChannel &chan = emitter->channels[channel];
			const kaSoundSample *sample = chan.decoder ? chan.decoder->GetSample() : nullptr;
			if (!sample) {
				continue;
			}
			info.name = sample->name;
			info.format = FormatName(sample);
			info.numChannels = sample->format.nChannels;
			info.sampleRate = int(sample->format.nSamplesPerSec);
			info.lengthInSamples = sample->LengthInOutputSamples();
			info.memoryBytes = sample->numBytes;
			info.looping = chan.Looping() ? 1 : 0;
			info.lastVolume = chan.lastVolume;
			info.startTime = chan.triggerTime;
			info.currentTime = soundTime;
			return emitterIndex * SOUND_MAX_CHANNELS + channel;
		}
	}
	return -1;
}

kaSoundWorld *kaSoundSystemLocal::AllocSoundWorld(kaRenderWorld *renderWorld) {
	kaSoundWorldLocal *world = new kaSoundWorldLocal;
	world->Init(renderWorld);
	return world;
}

void kaSoundSystemLocal::SetPlayingSoundWorld(kaSoundWorld *soundWorld) {
	currentSoundWorld = dynamic_cast<kaSoundWorldLocal *>(soundWorld);
}

kaSoundWorld *kaSoundSystemLocal::GetPlayingSoundWorld() {
	return currentSoundWorld;
}

// ---------------------------------------------------------------- level loads

void kaSoundSystemLocal::BeginLevelLoad() {
	if (!isInitialized || !soundCache) {
		return;
	}
	soundCache->BeginLevelLoad();
	if (efxLoaded) {
		efxFile.Clear();
		efxLoaded = false;
		efxGeneration++;
	}
}

void kaSoundSystemLocal::EndLevelLoadStart(const char *mapName) {
	if (!isInitialized || !soundCache) {
		return;
	}
	kaStr efxName = mapName;
	efxName.SetFileExtension(".efx");
	efxName.StripPath();
	efxName = "efxs/" + efxName;
	efxFile.Clear();
	efxLoaded = efxFile.LoadFile(efxName.c_str());
	efxGeneration++;
	if (efxLoaded) {
		common->Printf("sound: found %s\n", efxName.c_str());
	} else {
		kaStr base = mapName;
		base.StripPath();
		base.StripFileExtension();
		if (efxFile.LoadEmbedded(base.c_str())) {
			efxLoaded = true;
			common->Printf("sound: missing %s, using embedded %s.efx\n", efxName.c_str(), base.c_str());
		} else {
			efxLoaded = efxFile.LoadDefaults();
			common->Printf("sound: missing %s, using built-in default reverb\n", efxName.c_str());
		}
	}
	soundCache->EndLevelLoadStart();
}

int kaSoundSystemLocal::EndLevelLoadStep(int budget) {
	if (!isInitialized || !soundCache) {
		return 0;
	}
	return soundCache->EndLevelLoadStep(budget) ? 1 : 0;
}

void kaSoundSystemLocal::EndLevelLoadFinish() {
	if (!isInitialized || !soundCache) {
		return;
	}
	soundCache->EndLevelLoadFinish();
}

void kaSoundSystemLocal::EndLevelLoad(const char *mapName) {
	EndLevelLoadStart(mapName);
	while (EndLevelLoadStep(INT_MAX)) {
	}
	EndLevelLoadFinish();
}

void kaSoundSystemLocal::SetDeferSampleLoads(bool defer) {
	if (!isInitialized || !soundCache) {
		return;
	}
	soundCache->SetDeferLoads(defer);
}

void kaSoundSystemLocal::DrainPendingSamples() {
	if (!isInitialized || !soundCache) {
		return;
	}
	soundCache->DrainPending();
}

void kaSoundSystemLocal::PrintMemInfo(MemInfo_t *mi) {
	if (soundCache) {
		soundCache->PrintMemInfo(mi);
	}
}

// ---------------------------------------------------------------- the picture

namespace {

const uint32_t GRAPH_GREEN = 0xff00ff00;
const uint32_t GRAPH_DARK_GREEN = 0xff007f00;
const uint32_t GRAPH_TEAL = 0xff007f7f;
const uint32_t GRAPH_MAROON = 0xff00007f;

// A hold falls by 2 once its time has passed.
void UpdateHold(int &hold, int &until, int level, int now, int holdTime) {
	if (level > hold) {
		hold = level;
		until = now + holdTime;
	} else if (hold > 0 && until < now) {
		hold = std::max(hold - 2, 0);
	}
}

}  // namespace

videoFrame_t kaSoundSystemLocal::ImageForTime(int, bool waveform) {
	if (!isInitialized) {
		return videoFrame_t{0, 0, nullptr, 0};
	}
	const int pixels = SOUND_GRAPH_WIDTH * SOUND_GRAPH_HEIGHT;
	if (!graph) {
		graph = static_cast<uint32_t *>(Mem_Alloc(pixels * int(sizeof(uint32_t))));
	}
	memset(graph, 0, size_t(pixels) * sizeof(uint32_t));
	const int now = int(sys->Core_MicrosecondsPrecise() / 1000);
	if (waveform) {
		DrawWaveform(finalMixBuffer, now);
	} else {
		DrawMeters(finalMixBuffer, now);
	}
	return videoFrame_t{SOUND_GRAPH_WIDTH, SOUND_GRAPH_HEIGHT, reinterpret_cast<const unsigned char *>(graph), 0};
}

void kaSoundSystemLocal::DrawWaveform(const float *mix, int now) {
	const uint32_t colors[2] = {GRAPH_DARK_GREEN, GRAPH_TEAL};
	for (int c = 0; c < 2; c++) {
		for (int x = 0; x < SOUND_GRAPH_WIDTH; x++) {
			float sum = 0;
			for (int k = 0; k < 16; k++) {
				sum += mix[(16 * x + k) * 2 + c] * (1.0f / 32768.0f);
			}
			const float v = std::min(std::max(sum * 0.25f, -1.0f), 1.0f);
			const int d = int(v * 63);
			graph[(64 + d) * SOUND_GRAPH_WIDTH + x] = colors[c];
			UpdateHold(meterTops[x], meterTopsTime[x], std::abs(d), now, 100);
		}
	}
	for (int x = 0; x < SOUND_GRAPH_WIDTH; x++) {
		const int n = meterTops[x];
		for (int y = 64 - n; n > 0 && y <= 63 + n; y++) {
			graph[y * SOUND_GRAPH_WIDTH + x] = GRAPH_MAROON;
		}
	}
}

void kaSoundSystemLocal::DrawMeters(const float *mix, int now) {
	const int holdTime = s_meterTopTime.GetInteger();
	for (int c = 0; c < 2; c++) {
		float peak = 0;
		for (int i = 0; i < MIXBUFFER_SAMPLES; i++) {
			peak = std::max(peak, fabsf(mix[2 * i + c]));
		}
		const int level = std::min(int(peak) / 256, 128);
		const int left = c == 0 ? 0 : 128;
		for (int h = 0; h <= std::min(level + 1, 127); h++) {
			for (int x = left; x < left + 63; x++) {
				graph[(127 - h) * SOUND_GRAPH_WIDTH + x] = GRAPH_GREEN;
			}
		}
		int &hold = meterTops[c];
		UpdateHold(hold, meterTopsTime[c], level, now, holdTime);
		const uint32_t color = hold < 81 ? GRAPH_DARK_GREEN : hold < 113 ? GRAPH_TEAL : GRAPH_MAROON;
		for (int h = hold; h < std::min(hold + 4, 128); h++) {
			for (int x = left; x < left + 63; x++) {
				graph[(127 - h) * SOUND_GRAPH_WIDTH + x] = color;
			}
		}
	}
}
