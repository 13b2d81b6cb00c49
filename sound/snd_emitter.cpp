/*
 * Runs the sounds of an emitter from start to end and produces their samples. StartSound picks a
 * sample from a shader, claims a free channel and fills it in; GatherChannelSamples of the
 * channel, or of its slow counterpart during slow motion, then delivers blocks of samples through
 * the channel's decoder. CheckForCompletion ends channels that have run out and completes a
 * deferred Free. An emitter's removeStatus goes from 0, in use, through 1, waiting for its sounds
 * to end, to 2, released. Calls that change an emitter first write themselves to the demo file if
 * one is being recorded.
 */
#include "sound/snd_emitter.h"

#include <algorithm>
#include <cstring>

#include "framework/files/DemoFile.h"
#include "framework/services/RenderWorld.h"
#include "framework/session/Session.h"
#include "kalib/Heap.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/Sys.h"
#include "sound/snd_cache.h"
#include "sound/snd_decoder.h"
#include "sound/snd_system.h"
#include "sound/snd_world.h"

namespace {

// Samples after which an idle decoder drops its decoding state.
const int DECODER_IDLE_SAMPLES = 256000;

bool ShowStartSound() {
	return kaSoundSystemLocal::s_showStartSound.GetBool();
}

// A square root as x * rsqrt(x), the estimate with one Newton step.
float FastSqrt(float x) {
	return x * kaMath::InvSqrtFast(x);
}

}  // namespace

// ---------------------------------------------------------------- fades

float kaSoundFade::FadeDbAtSampleTime(int time) const {
	// The end is tested first, so a fade of zero length gives its end volume and never reaches the
	// division. A fade from 0 to -20 over 1000 samples gives -5 after 250.
	if (time >= fadeEndTime) {
		return fadeEndVolume;
	}
	if (time <= fadeStartTime) {
		return fadeStartVolume;
	}
	return fadeStartVolume +
		(fadeEndVolume - fadeStartVolume) * float(time - fadeStartTime) / float(fadeEndTime - fadeStartTime);
}

// ---------------------------------------------------------------- channels

kaSoundChannel::kaSoundChannel() : decoder(nullptr), pendingStreamState(nullptr), noSlowmo(false) {
	// Clear frees the decoder and the pending stream state, so both pointers must already be null
	// here. It does not touch noSlowmo, which is why the initializer list sets that too.
	Clear();
}

kaSoundChannel::~kaSoundChannel() {
	Clear();
}

void kaSoundChannel::ClearMixerState() {
	lastVolume = 0;
	memset(lastV, 0, sizeof(lastV));
	sendLowpassF = 0;
	sendLowpassQ = 0;
	occlusionLowpassF = 0;
	occlusionLowpassQ = 0;
	memset(hrtfHistoryF, 0, sizeof(hrtfHistoryF));
	memset(hrtfHistoryQ, 0, sizeof(hrtfHistoryQ));
	hrtfHistoryValid = 0;
	for (float *cache : {occlusionCache, airAbsorptionCache}) {
		cache[0] = -1;
		cache[1] = -1;
		cache[2] = 1;
	}
}

void kaSoundChannel::Clear() {
	// Stop has to run before the resets below: it sets stopped, which a cleared channel must not
	// keep.
	Stop();
	triggerState = false;
	triggerTime = 0;
	triggerGameTime = 0;
	memset(&parms, 0, sizeof(parms));
	leadinSample = nullptr;
	triggerChannel = 0;
	soundShader = nullptr;
	reserved = 0;
	ClearMixerState();
	Mem_Free(pendingStreamState);
	// Nulling the pointer keeps a second Clear, such as the destructor's, from freeing the same
	// block again.
	pendingStreamState = nullptr;
	pendingStreamStateSize = 0;
	channelFade.Clear();
	stopped = false;
	paused = false;
}

void kaSoundChannel::Start() {
	triggerState = true;
	if (!decoder) {
		decoder = kaSampleDecoder::Alloc();
	}
}

// Gives the decoder back but keeps leadinSample and soundShader. EndChannel still needs the sample
// afterwards, and StartSound compares against it to avoid duplicates.
void kaSoundChannel::Stop() {
	stopped = true;
	triggerState = false;
	if (decoder) {
		kaSampleDecoder::Free(decoder);
		decoder = nullptr;
	}
}

// Fills dest completely in up to four stretches: silence before the sound starts, the lead-in, the
// loop, and silence after the end. With an offset of -100 and a count of 4096, 100 zeros are
// followed by 3996 samples from offset 0.
void kaSoundChannel::GatherChannelSamples(int sampleOffset, int sampleCount, float *dest) const {
	// A restored stream state waits until there is a decoder to take it, and is then handed over
	// once and freed.
	if (pendingStreamState && decoder) {
		kaFile_Memory state("pendStream", reinterpret_cast<const char *>(pendingStreamState), pendingStreamStateSize);
		decoder->ArmPendingStreamState(&state);
		Mem_Free(pendingStreamState);
		pendingStreamState = nullptr;
		pendingStreamStateSize = 0;
	}
	int len = sampleCount;
	if (sampleOffset < 0) {
		const int zeros = std::min(-sampleOffset, len);
		memset(dest, 0, size_t(zeros) * sizeof(float));
		dest += zeros;
		len -= zeros;
		sampleOffset += zeros;
	}
	if (!leadinSample || !decoder) {
		memset(dest, 0, size_t(len) * sizeof(float));
		return;
	}
	const int leadinLength = leadinSample->LengthInOutputSamples();
	if (len > 0 && sampleOffset < leadinLength) {
		const int n = std::min(leadinLength - sampleOffset, len);
		decoder->Decode(leadinSample, sampleOffset, n, dest);
		sampleOffset += n;
		dest += n;
		len -= n;
	}
	// A looping shader repeats its first sound, whichever lead-in was chosen when it started.
	kaSoundSample *loop = soundShader && Looping() ? soundShader->sounds[0] : nullptr;
	if (len > 0 && loop) {
		// a loop of no samples would never fill the block: it stays silent
		const int loopLength = loop->LengthInOutputSamples();
		// With a lead-in of 1000 samples and a loop of 400, offset 1900 is 900 into the looped
		// part, so decoding resumes at 100 and runs for at most 300 samples before it wraps.
		int offset = sampleOffset - leadinLength;
		while (len > 0 && loopLength > 0) {
			const int at = offset % loopLength;
			const int n = std::min(loopLength - at, len);
			decoder->Decode(loop, at, n, dest);
			offset += n;
			dest += n;
			len -= n;
		}
	}
	if (len > 0) {
		memset(dest, 0, size_t(len) * sizeof(float));
	}
}

// ---------------------------------------------------------------- slow channels

void kaSlowChannel::Reset() {
	active = false;
	chan = nullptr;
	curPosition.Set(0);
	newPosition.Set(0);
	// This lies far below the offsets of normal play, so the first gather counts as progress and
	// starts from position 0.
	triggerOffset = -10000;
	newSampleOffset = -10000;
	lowpass.ClearParms();
}

float kaSlowChannel::GetSlowmoSpeed() const {
	const kaSoundWorldLocal *world = soundSystemLocal.currentSoundWorld;
	return world ? world->slowmoSpeed : 0.0f;
}

// Positions count pairs of samples: the source is read at twice playPos.time, and each computed
// value is written to two output samples. The work buffers are static and shared by all slow
// channels, so two calls must not overlap.
void kaSlowChannel::GenerateSlowChannel(FracTime &playPos, int sampleCount, float *finalBuffer) {
	// two history values and up to 4097 samples
	static float in[4099], out[4099];
	const kaSoundWorldLocal *world = soundSystemLocal.currentSoundWorld;
	float speed = world ? world->slowmoSpeed : 1.0f;
	// This bounds the read below to the buffers: for 4096 samples the speed is held to 4093/4096,
	// and needed comes to at most 4097, which fits behind the two history values.
	speed = std::min(speed, 4093.0f / float(std::max(sampleCount, 1)));
	// Written as a negation so that a NaN speed also ends in silence. The play position does not
	// move.
	if (!(speed > 0.0f)) {
		// a standing sound has no frequencies to filter: silence
		memset(finalBuffer, 0, size_t(std::max(sampleCount, 0)) * sizeof(float));
		return;
	}
	const int needed = int(speed * float(sampleCount) + 4.0f);
	chan->GatherChannelSamples(2 * playPos.time, needed, in + 2);
	for (int i = 0; i < needed / 2; i++) {
		out[2 + i] = in[2 + 2 * i];
	}

	// sample and hold at the speed
	const int startTime = playPos.time;
	// The time serves as an index into this block and gets its start added back at the end, while
	// the fraction carries over from the last block. At speed 0.5 and fraction 0 the indices run
	// 0, 0, 1, 1.
	playPos.time = 0;
	const int half = sampleCount / 2;
	for (int i = 0; i < half; i++) {
		in[2 + i] = out[2 + playPos.time];
		playPos.fraction += speed;
		while (playPos.fraction >= 1.0f) {
			playPos.fraction -= 1.0f;
			playPos.time++;
		}
	}

	in[0] = lowpass.history[0];
	in[1] = lowpass.history[1];
	out[0] = lowpass.history[2];
	out[1] = lowpass.history[3];
	// The frequency follows the speed, so half speed gives 7500.
	lowpass.SetParms(speed * 15000.0f, 1.2f, 0.0f);
	for (int i = 0; i < half; i++) {
		lowpass.ProcessSample(in + 2 + i, out + 2 + i);
		finalBuffer[2 * i] = finalBuffer[2 * i + 1] = out[i];
	}
	// The pairs above cover an even number of samples, so the last one of an odd block is filled
	// separately.
	if (sampleCount & 1) {
		finalBuffer[sampleCount - 1] = out[half + 1];
	}
	lowpass.history[0] = in[half];
	lowpass.history[1] = in[half + 1];
	lowpass.history[2] = out[half + 1];
	lowpass.history[3] = out[half];
	playPos.time += startTime;
}

// The slow position advances by its own speed and not with the offset asked for. After a reset,
// 4096 samples from offset 0 at speed 0.5 move it to 1024; the next block, at offset 4096, goes on
// from 1024 although half of its offset is 2048.
void kaSlowChannel::GatherChannelSamples(int sampleOffset, int sampleCount, float *dest) {
	active = true;
	const int half = sampleOffset >> 1;
	triggerOffset = half;
	const int previous = newSampleOffset;
	if (previous >= half) {
		newPosition.Set(half);  // no progress, or a jump back
	}
	newSampleOffset = half;
	curPosition = newPosition;
	GenerateSlowChannel(curPosition, sampleCount, dest);
	// After a repeat or a jump back the position stays where it was set above, so asking for the
	// same block again starts from the same place.
	if (half > previous) {
		newPosition = curPosition;
	}
}

// ---------------------------------------------------------------- emitters

kaSoundEmitterLocal::kaSoundEmitterLocal()
	: soundWorld(nullptr), index(0), origin(0, 0, 0), listenerId(0), realDistance(0) {
	Clear();
}

kaSoundEmitterLocal::~kaSoundEmitterLocal() {
	Clear();
}

// Leaves the world, the index, the origin and the listener id alone. The status of 2 marks the
// emitter as released, and Free does nothing to it in that state.
void kaSoundEmitterLocal::Clear() {
	for (kaSoundChannel &chan : channels) {
		chan.Clear();
	}
	removeStatus = 2;
	lastValidPortalArea = -1;
	maxDistance = 10.0f;
	memset(&parms, 0, sizeof(parms));
	distance = 0;
	spatializedOrigin.Set(0, 0, 0);
	ampTime = 0;
	amplitude = 0;
	playing = false;
	hasShakes = false;
}

// A zero in over means "not given", so an override cannot set a value to zero. Flags are combined,
// so it can add flags but not remove them.
void kaSoundEmitterLocal::OverrideParms(const soundShaderParms_t *base, const soundShaderParms_t *over,
	soundShaderParms_t *out) {
	if (!over) {
		*out = *base;
		return;
	}
	out->minDistance = over->minDistance ? over->minDistance : base->minDistance;
	out->maxDistance = over->maxDistance ? over->maxDistance : base->maxDistance;
	out->volume = over->volume ? over->volume : base->volume;
	out->shakes = over->shakes ? over->shakes : base->shakes;
	out->soundClass = over->soundClass ? over->soundClass : base->soundClass;
	out->shaderFlags = base->shaderFlags | over->shaderFlags;
}

// Writes the head of a demo record and returns the file for the caller to append its arguments, or
// null when nothing is recorded. The order in which callers write is the record's format, so a
// reader must follow any change to it.
kaDemoFile *kaSoundEmitterLocal::DemoRecord(int code) const {
	kaDemoFile *demo = soundWorld ? soundWorld->writeDemo : nullptr;
	if (demo) {
		demo->WriteInt(SOUND_DEMO_TAG);
		demo->WriteInt(code);
		demo->WriteInt(index);
	}
	return demo;
}

void kaSoundEmitterLocal::WriteParms(kaDemoFile *demo, const soundShaderParms_t &p) {
	demo->WriteFloat(p.minDistance);
	demo->WriteFloat(p.maxDistance);
	demo->WriteFloat(p.volume);
	demo->WriteFloat(p.shakes);
	demo->WriteInt(p.shaderFlags);
	demo->WriteInt(p.soundClass);
}

// The decoder is released before the sample it was reading is purged.
void kaSoundEmitterLocal::EndChannel(kaSoundChannel &chan) {
	chan.Stop();
	if (chan.leadinSample && chan.leadinSample->loadOnDemand) {
		chan.leadinSample->PurgeSoundSample();
	}
}

int kaSoundEmitterLocal::GameMilliseconds() const {
	return soundWorld ? soundWorld->gameMsec : 0;
}

void kaSoundEmitterLocal::Free(bool immediate) {
	if (removeStatus != 0) {
		return;
	}
	if (ShowStartSound()) {
		common->Printf("FreeSound (%i,%i)\n", index, int(immediate));
	}
	if (kaDemoFile *demo = DemoRecord(SCMD_FREE)) {
		demo->WriteInt(immediate);
	}
	if (immediate) {
		Clear();
	} else {
		// Sounds still playing may finish, and CheckForCompletion then moves the status to 2. It
		// does not end looping channels by itself, so one of those holds the emitter until it is
		// stopped.
		removeStatus = 1;
	}
}

void kaSoundEmitterLocal::UpdateEmitter(const kaVec3 &newOrigin, int newListenerId, const soundShaderParms_t *newParms) {
	if (!newParms) {
		common->Error("kaSoundEmitterLocal::UpdateEmitter: NULL parms");
		return;
	}
	if (kaDemoFile *demo = DemoRecord(SCMD_UPDATE)) {
		demo->WriteVec3(newOrigin);
		demo->WriteInt(newListenerId);
		WriteParms(demo, *newParms);
	}
	origin = newOrigin;
	listenerId = newListenerId;
	// Channels already started keep the values they were given; these apply to later starts.
	// ModifySound changes running ones.
	parms = *newParms;
}

// Returns the length of the chosen sample in milliseconds, or 0 when nothing was started.
int kaSoundEmitterLocal::StartSound(const kaSoundShader *shader, int channel, float diversity, int shaderFlags,
	bool allowSlow) {
	if (!shader) {
		return 0;
	}
	const bool show = ShowStartSound();
	if (show) {
		common->Printf("StartSound %ims (%i,%i,%s) = ", GameMilliseconds(), index, channel, shader->GetName());
	}
	// Recorded before the checks below, so a start that they refuse is in the demo as well.
	if (kaDemoFile *demo = DemoRecord(SCMD_START)) {
		demo->WriteHashString(shader->GetName());
		demo->WriteInt(channel);
		demo->WriteFloat(diversity);
		demo->WriteInt(shaderFlags);
	}

	// the emitter's values over the shader's, flags from all three
	soundShaderParms_t chanParms;
	const soundShaderParms_t &own = shader->parms;
	chanParms.minDistance = parms.minDistance != 0.0f ? parms.minDistance : own.minDistance;
	chanParms.maxDistance = parms.maxDistance != 0.0f ? parms.maxDistance : own.maxDistance;
	chanParms.volume = parms.volume != 0.0f ? parms.volume : own.volume;
	chanParms.shakes = parms.shakes != 0.0f ? parms.shakes : own.shakes;
	chanParms.soundClass = parms.soundClass ? parms.soundClass : own.soundClass;
	chanParms.shaderFlags = own.shaderFlags | parms.shaderFlags | shaderFlags;
	if (chanParms.shakes > 0.0f) {
		shader->CheckShakesAndOgg();
	}

	const int now = soundSystemLocal.GetCurrentSampleTime();
	const int soundCount = shader->soundCount;
	if (soundCount == 0) {
		if (show) common->Printf("no samples in sound shader\n");
		return 0;
	}
	// With 4 sounds a diversity of 0.6 gives int(2.4) = 2. A diversity of 1 would give 4, which is
	// out of range and falls back to 0.
	int choice = int(diversity * float(soundCount));
	if (choice < 0 || choice >= soundCount) {
		choice = 0;
	}
	auto sampleOf = [shader](int i) { return shader->leadinSounds[i] ? shader->leadinSounds[i] : shader->sounds[i]; };
	// Moves on by a single sound and does not test that one again; from the last sound it wraps to
	// the first. A channel whose sound ran out still holds its sample and counts here, while
	// StopSound clears it.
	if (chanParms.shaderFlags & SSF_NO_DUPS) {
		for (const kaSoundChannel &chan : channels) {
			if (chan.leadinSample == sampleOf(choice)) {
				choice = (choice + 1) % soundCount;
				break;
			}
		}
	}
	kaSoundSample *sample = sampleOf(choice);

	for (const kaSoundChannel &chan : channels) {
		if (!chan.triggerState || chan.soundShader != shader) {
			continue;
		}
		if (chanParms.shaderFlags & SSF_PLAY_ONCE) {
			if (show) common->Printf("PLAY_ONCE not restarting\n");
			return 0;
		}
	}
	// Whatever channel is asked for, a shader starts at most once per sample time while its first
	// start is still running.
	for (const kaSoundChannel &chan : channels) {
		if (chan.triggerState && chan.soundShader == shader && chan.triggerTime == now) {
			if (show) common->Printf("already started this frame\n");
			return 0;
		}
	}

	// Channel 0 replaces nothing. This comes after the refusals above, so that a refused start
	// does not cut off the sound it would have replaced, and before the search for a free slot,
	// which can then use the one just ended.
	if (channel != 0) {
		for (kaSoundChannel &chan : channels) {
			if (chan.triggerState && chan.soundShader && chan.triggerChannel == channel) {
				if (show) common->Printf("(override %s)", chan.soundShader->GetName());
				EndChannel(chan);
				break;
			}
		}
	}
	kaSoundChannel *chan = nullptr;
	for (kaSoundChannel &c : channels) {
		if (!c.triggerState) {
			chan = &c;
			break;
		}
	}
	if (!chan) {
		if (show) common->Printf("no channels available\n");
		return 0;
	}

	chan->leadinSample = sample;
	// a sample started while a level load runs is in use in the new level:
	// the load's purge of what it did not ask for must leave it
	sample->referencedThisLoad = true;
	// Tested after the override above, because ending the old sound may have purged this same
	// sample. The loading time is reported in milliseconds.
	if (sample->isPurged) {
		const int64_t start = sys->Core_MicrosecondsPrecise();
		sample->Load();
		if (session) {
			session->TimeHitch(int((sys->Core_MicrosecondsPrecise() - start) / 1000));
		}
	}
	chan->triggerTime = now;
	chan->noSlowmo = kaSoundSystemLocal::s_skipEmberfallFX.GetBool() || !allowSlow;
	chan->parms = chanParms;
	ResetSlowChannel(chan);
	chan->triggerGameTime = soundWorld ? soundWorld->gameSampleTime : 0;
	chan->triggerChannel = channel;
	// Stop left this set when the slot was last used. If it stayed set, CheckForCompletion would
	// end a new sound that does not loop at its next call.
	chan->stopped = false;
	chan->soundShader = shader;
	chan->Start();
	if (show) common->Printf("%s\n", sample->name.c_str());

	playing = true;
	// Has to follow Start, because Spatialize takes its reach from triggered channels. Without it
	// the emitter would keep old distances until the next update.
	if (soundWorld) {
		Spatialize(soundWorld->listenerPos, soundWorld->listenerArea, soundWorld->renderWorld);
	}

	int length = sample->LengthInOutputSamples();
	// The length counts the samples of both stereo channels, so it is halved to give playing time.
	// At a rate of 44100, a stereo length of 88200 gives 1000 ms.
	if (sample->format.nChannels == 2) {
		length /= 2;
	}
	return int((1000.0 / double(snd_sampleRate)) * double(length));
}

void kaSoundEmitterLocal::ModifySound(int channel, const soundShaderParms_t *newParms) {
	if (!newParms) {
		common->Error("kaSoundEmitterLocal::ModifySound: NULL parms");
		return;
	}
	if (ShowStartSound()) {
		common->Printf("ModifySound(%i,%i)\n", index, channel);
	}
	if (kaDemoFile *demo = DemoRecord(SCMD_MODIFY)) {
		demo->WriteInt(channel);
		WriteParms(demo, *newParms);
	}
	// Channel 0 selects all running channels, here as in StopSound and FadeSound.
	for (kaSoundChannel &chan : channels) {
		if (!chan.triggerState || (channel && chan.triggerChannel != channel)) {
			continue;
		}
		const soundShaderParms_t before = chan.parms;
		OverrideParms(&before, newParms, &chan.parms);
		if (chan.parms.shakes > 0.0f && chan.soundShader) {
			chan.soundShader->CheckShakesAndOgg();
		}
	}
}

void kaSoundEmitterLocal::StopSound(int channel) {
	if (ShowStartSound()) {
		common->Printf("StopSound(%i,%i)\n", index, channel);
	}
	if (kaDemoFile *demo = DemoRecord(SCMD_STOP)) {
		demo->WriteInt(channel);
	}
	for (kaSoundChannel &chan : channels) {
		if (!chan.triggerState || (channel && chan.triggerChannel != channel)) {
			continue;
		}
		EndChannel(chan);
		// Cleared after EndChannel, which still reads the sample to decide on the purge.
		chan.leadinSample = nullptr;
		chan.soundShader = nullptr;
	}
}

void kaSoundEmitterLocal::FadeSound(int channel, float to, float over) {
	if (!soundWorld) {
		return;
	}
	if (ShowStartSound()) {
		common->Printf("FadeSound(%i,%i,%f,%f )\n", index, channel, double(to), double(over));
	}
	if (kaDemoFile *demo = DemoRecord(SCMD_FADE)) {
		demo->WriteInt(channel);
		demo->WriteFloat(to);
		demo->WriteFloat(over);
	}
	const int start = soundSystemLocal.GetCurrentSampleTime();
	// The duration comes in seconds. At 0 the start and end times coincide and the new volume
	// holds at once.
	const int length = soundSystemLocal.MillisecondsToSamples(int(over * 1000.0f));
	for (kaSoundChannel &chan : channels) {
		if (!chan.triggerState || (channel && chan.triggerChannel != channel)) {
			continue;
		}
		kaSoundFade &fade = chan.channelFade;
		if (fade.fadeEndVolume == to && fade.fadeEndTime - fade.fadeStartTime == length) {
			continue;  // the same fade again leaves the running one alone
		}
		// Must be worked out before the other fields change, as it reads the old fade. If a fade
		// from 0 to -40 is halfway, the new one starts at -20 and there is no jump.
		fade.fadeStartVolume = fade.FadeDbAtSampleTime(start);
		fade.fadeStartTime = start;
		fade.fadeEndTime = start + length;
		fade.fadeEndVolume = to;
	}
}

void kaSoundEmitterLocal::CheckForCompletion(int currentTime) {
	hasShakes = false;
	bool hadPlaying = false;
	if (playing) {
		const bool slowmo = soundWorld && soundWorld->slowmoActive;
		for (int i = 0; i < SOUND_MAX_CHANNELS; i++) {
			kaSoundChannel &chan = channels[i];
			if (!chan.triggerState || !chan.soundShader) {
				continue;
			}
			// Set even if the channel ends just below, so playing goes false, and a deferred Free
			// completes, one call after the last sound has ended.
			hadPlaying = true;
			if (!chan.Looping()) {
				const int length = chan.leadinSample ? chan.leadinSample->LengthInOutputSamples() : 0;
				const kaSlowChannel &slow = slowChannels[i];
				bool ended;
				if (slowmo && slow.active) {
					// The slow position counts pairs of samples, so it is compared with half the
					// length. Elapsed time says nothing here, since a slowed sound lasts longer
					// than its samples.
					ended = slow.newPosition.time >= length / 2;
				} else {
					ended = chan.triggerTime + length < currentTime || chan.stopped;
				}
				if (ended) {
					EndChannel(chan);
					continue;
				}
			}
			// The channel goes on running; just the decoder's state is dropped when nothing has
			// been decoded for a long time, as can happen with a loop that is out of reach.
			if (chan.decoder && chan.decoder->GetLastDecodeTime() < currentTime - DECODER_IDLE_SAMPLES) {
				chan.decoder->ClearDecoder();
			}
			if (chan.parms.shakes > 0.0f) {
				hasShakes = true;
			}
		}
	}
	if (hadPlaying) {
		return;
	}
	playing = false;
	if (removeStatus == 1) {
		removeStatus = 2;
	}
}

void kaSoundEmitterLocal::Spatialize(kaVec3 listenerPos, int listenerArea, kaRenderWorld *renderWorld) {
	maxDistance = 0;
	for (const kaSoundChannel &chan : channels) {
		if (chan.triggerState && chan.parms.maxDistance > maxDistance) {
			maxDistance = chan.parms.maxDistance;
		}
	}
	// The origin is converted to metres here, so listenerPos must already be in metres.
	realDistance = FastSqrt((listenerPos - origin * UNITS_TO_METERS).LengthSqr());
	if (realDistance >= maxDistance) {
		distance = realDistance;  // out of reach: where it is heard from does not matter
		return;
	}
	distance = maxDistance * METERS_TO_UNITS;
	if (listenerArea == -1) {
		return;
	}
	if (!renderWorld) {
		spatializedOrigin = origin;
		distance = realDistance;
		return;
	}
	int area = renderWorld->PointInArea(origin);
	// An origin in no area, such as one inside a wall, uses the last area noted for the emitter.
	if (area == -1) {
		area = lastValidPortalArea;
	}
	if (area == -1 || area == listenerArea) {
		spatializedOrigin = origin;
		distance = realDistance;
		return;
	}
	lastValidPortalArea = area;
	soundWorld->ResolveOrigin(0, nullptr, area, 0.0f, origin, this);
	// The distance is in world units while ResolveOrigin runs and goes back to metres here, to
	// match realDistance.
	distance /= METERS_TO_UNITS;
}

float kaSoundEmitterLocal::CurrentAmplitude() {
	const float constant = kaSoundSystemLocal::s_constantAmplitude.GetFloat();
	if (constant >= 0.0f) {
		return constant;
	}
	if (removeStatus > 1 || !soundWorld) {
		return 0;
	}
	const int now = soundSystemLocal.GetCurrentSampleTime();
	// The amplitude is computed once per sample time, and further calls at the same time reuse it.
	if (ampTime == now) {
		return amplitude;
	}
	ampTime = now;
	amplitude = soundWorld->FindAmplitude(this, now, nullptr, 0, false);
	return amplitude;
}

void kaSoundEmitterLocal::PauseAll() {
	for (kaSoundChannel &chan : channels) {
		if (chan.triggerState) {
			chan.paused = true;
		}
	}
}

void kaSoundEmitterLocal::UnPauseAll() {
	for (kaSoundChannel &chan : channels) {
		if (chan.triggerState) {
			chan.paused = false;
		}
	}
}

// ---------------------------------------------------------------- permutations

int Factorial(int n) {
	// 4 gives 4 * 3 * 2 = 24, and 12 is the largest argument whose result fits an int.
	int f = n;
	while (n > 2) {
		f *= --n;
	}
	return f;
}

// Reads permute as a number whose digits pick, place by place, which remaining entry comes next.
// For three entries and permute 3 of 6, index 3 * 3 / 6 = 1 turns 0 1 2 into 1 0 2; then 3 % 2 = 1
// swaps the last two, giving 1 2 0. maxPermute must be the factorial of length, and permute must
// not be negative.
void PermuteList_r(int *list, int length, int permute, int maxPermute) {
	while (length > 1) {
		permute %= maxPermute;
		// The product is taken in 64 bits because 12 times a number near 12! exceeds an int.
		std::swap(list[0], list[int(int64_t(length) * permute / maxPermute)]);
		maxPermute /= length;
		length--;
		list++;
	}
}

void GeneratePermutedList(int *list, int length, int permute) {
	for (int i = 0; i < length; i++) {
		list[i] = i;
	}
	// Longer lists stay in ascending order, since their factorial would overflow.
	if (length >= 2 && length <= 12) {
		PermuteList_r(list, length, permute, Factorial(length));
	}
}

void TestPermutations() {
	int list[4];
	for (int length = 1; length <= 4; length++) {
		common->Printf("list length: %i\n", length);
		// Twice the number of permutations, so the second half of the printout shows the sequence
		// repeating.
		const int count = std::max(2 * Factorial(length), 1);
		for (int permute = 0; permute < count; permute++) {
			common->Printf("%4i : ", permute);
			GeneratePermutedList(list, length, permute);
			for (int i = 0; i < length; i++) {
				common->Printf("%i", list[i]);
			}
			common->Printf("\n");
		}
	}
}
