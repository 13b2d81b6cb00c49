/*
 * Keeps one world's emitters and listener and works out how its sounds are heard. PlaceListener
 * takes the game clock and the listener's place and runs ForegroundUpdate, which checks emitters
 * for completion and spatializes those still playing; ResolveOrigin finds the shortest way through
 * the portals. Channel times are readings of the sound system's sample clock, so pauses,
 * game-clock jumps and loads shift them instead of restarting sounds. A demo opens with a
 * save-game record and then names emitters by slot, so the write and read orders and the slot
 * numbers must stay in step.
 */
#include "sound/snd_world.h"

#include <cmath>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/services/RenderWorld.h"
#include "framework/session/Session.h"
#include "kalib/Color.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "sound/snd_cache.h"
#include "sound/snd_decoder.h"
#include "sound/snd_system.h"

namespace {

// A game-clock jump beyond this moves the playing sounds with it.
const int GAME_TIME_JUMP_MSEC = 500;
// Values of an amplitude measurement.
const int AMPLITUDE_VALUES = 512;

bool ShowStartSound() {
	return kaSoundSystemLocal::s_showStartSound.GetBool();
}

// Rests on x times 1/sqrt(x) being sqrt(x): 9 times 1/3 is 3.
float FastSqrt(float x) {
	return x * kaMath::InvSqrtFast(x);
}

// Whether the area is already on the path.
bool OnPath(const soundPortalTrace_s *stack, int area) {
	// The path is a list linked through the stack frames of the running search, newest first;
	// null, at the start of a search, gives false.
	for (; stack; stack = stack->prevStack) {
		if (stack->portalArea == area) {
			return true;
		}
	}
	return false;
}

// Where a sound from soundOrigin passes the portal on its straight way to
// the listener, pulled into the portal's opening.
kaVec3 PortalPoint(const kaWinding &w, const kaVec3 &soundOrigin, const kaVec3 &listenerOrigin) {
	kaPlane plane;
	w.GetPlane(plane);
	const kaVec3 &normal = plane.Normal();
	const kaVec3 dir = listenerOrigin - soundOrigin;
	const float along = dir * normal;
	kaVec3 source;
	// The straight way runs parallel to the portal's plane, so there is no crossing to compute and
	// the division below would be by zero.
	if (along == 0.0f) {
		source = w.GetCenter();
	} else {
		// Solves normal * (soundOrigin + dir * t) + d = 0. With normal (1,0,0), d -10, the sound
		// at x 0 and the listener at x 40, along is 40 and t is 10 / 40 = 0.25, so the crossing
		// lies at x 10.
		const float t = -(normal * soundOrigin + plane.d) / along;
		source = soundOrigin + dir * t;
	}
	const int n = w.GetNumPoints();
	for (int i = 0; i < n; i++) {
		const kaVec3 p0 = w[i].ToVec3();
		const kaVec3 p1 = w[(i + 1) % n].ToVec3();
		const kaVec3 edgeNormal = normal.Cross(p1 - p0);
		const kaVec3 toSource = source - p1;
		// A positive product puts the point outside this edge, and only the overshoot is taken
		// off: a point 2 units past the edge moves 2 units back onto its line. The edges are
		// handled in turn, each working on the point as already moved.
		if (edgeNormal * toSource > 0.0f) {
			const kaVec3 unit = edgeNormal * kaMath::InvSqrt(edgeNormal.LengthSqr());
			source -= unit * (unit * toSource);
		}
	}
	return source;
}

}  // namespace

kaSoundWorldLocal::kaSoundWorldLocal()
	: renderWorld(nullptr), writeDemo(nullptr), listenerAxis(mat3_identity), listenerPos(0, 0, 0),
	  listenerPrivateId(0), listenerOrigin(0, 0, 0), listenerArea(0), randomSeed(0), reverbEffectArea(-2),
	  reverbEffectGeneration(-1), gameMsec(0), gameSampleTime(0), pauseTime(-1), localSound(nullptr),
	  slowmoActive(false), slowmoSpeed(0), enviroSuitActive(false) {
	emitters.SetGranularity(16);
	memset(reverbSendF, 0, sizeof(reverbSendF));
	memset(reverbSendI, 0, sizeof(reverbSendI));
}

kaSoundWorldLocal::~kaSoundWorldLocal() {
	Shutdown();
	emitters.Clear();
}

void kaSoundWorldLocal::Init(kaRenderWorld *world) {
	renderWorld = world;
	writeDemo = nullptr;
	listenerAxis = mat3_identity;
	listenerPos.Set(0, 0, 0);
	listenerPrivateId = 0;
	listenerOrigin.Set(0, 0, 0);
	listenerArea = 0;
	reverbEffectArea = -2;
	reverbEffectGeneration = -1;
	listenerAreaName = "Undefined";
	reverb.Init();
	enviroSuitFX.ClearState();
	enviroSuitFX.SetParms(2000.0f, 2.0f, 0.9f, 1000.0f, 0.333f);
	gameMsec = 0;
	gameSampleTime = 0;
	pauseTime = -1;
	for (kaSoundFade &fade : soundClassFade) {
		fade.Clear();
	}
	// slot 0 is reserved: it never plays
	kaSoundEmitterLocal *reserved = new kaSoundEmitterLocal;
	// Appending puts it in slot 0 only while the list is empty, so Init expects a world without
	// emitters. Its removeStatus of 2 would mark it as free, but the allocator's search starts at
	// slot 1.
	reserved->soundWorld = nullptr;
	reserved->removeStatus = 2;
	emitters.Append(reserved);
	enviroSuitActive = false;
	slowmoSpeed = 0;
	slowmoActive = false;
	localSound = nullptr;
}

void kaSoundWorldLocal::Shutdown() {
	// Detached first, so the sound system no longer points at a world whose emitters are being
	// deleted.
	if (soundSystemLocal.currentSoundWorld == this) {
		soundSystemLocal.currentSoundWorld = nullptr;
	}
	for (int i = 0; i < emitters.Num(); i++) {
		delete emitters[i];
		// The slots stay in the list as nulls, which is why the loops over emitters test each
		// entry, and why a second Shutdown from the destructor deletes nothing twice.
		emitters[i] = nullptr;
	}
	localSound = nullptr;
}

// In samples of the sound system's own clock; gameMsec and gameSampleTime follow the game's clock
// instead.
int kaSoundWorldLocal::Now() const {
	return soundSystemLocal.GetCurrentSampleTime();
}

// ---------------------------------------------------------------- emitters

void kaSoundWorldLocal::ClearAllSoundEmitters() {
	for (int i = 0; i < emitters.Num(); i++) {
		if (emitters[i]) {
			emitters[i]->Clear();
		}
	}
	// The emitter objects keep their slots, but the console's emitter has been cleared, so the
	// next PlayShaderDirectly allocates one afresh.
	localSound = nullptr;
}

void kaSoundWorldLocal::StopAllSounds() {
	for (int i = 0; i < emitters.Num(); i++) {
		if (emitters[i]) {
			emitters[i]->StopSound(0);
		}
	}
}

// Reuses the lowest free slot (removeStatus 2) before the list grows: with 1 and 3 in use and 2
// free, it returns slot 2. It writes no demo record; AllocSoundEmitter adds that for the game's
// emitters, while DemoEmitter copes with the console's.
kaSoundEmitterLocal *kaSoundWorldLocal::AllocLocalSoundEmitter() {
	kaSoundEmitterLocal *def = nullptr;
	int index = 1;
	for (; index < emitters.Num(); index++) {
		if (emitters[index] && emitters[index]->removeStatus == 2) {
			def = emitters[index];
			break;
		}
	}
	if (def) {
		if (ShowStartSound()) {
			common->Printf("sound: recycling sound def %d\n", index);
		}
	} else {
		def = new kaSoundEmitterLocal;
		index = emitters.Append(def);
		if (ShowStartSound()) {
			common->Printf("sound: appended new sound def %d\n", index);
		}
	}
	def->Clear();
	def->soundWorld = this;
	def->index = index;
	def->removeStatus = 0;
	return def;
}

kaSoundEmitter *kaSoundWorldLocal::AllocSoundEmitter() {
	kaSoundEmitterLocal *emitter = AllocLocalSoundEmitter();
	if (ShowStartSound()) {
		common->Printf("AllocSoundEmitter = %i\n", emitter->index);
	}
	if (writeDemo) {
		writeDemo->WriteInt(SOUND_DEMO_TAG);
		writeDemo->WriteInt(SCMD_ALLOC_EMITTER);
		// Later records name the emitter by this number alone, so playback has to fill the same
		// slot.
		writeDemo->WriteInt(emitter->index);
	}
	return emitter;
}

kaSoundEmitter *kaSoundWorldLocal::EmitterForIndex(int index) {
	// 0 stands for no emitter and quietly gives null; an index outside the list is an error.
	if (index == 0) {
		return nullptr;
	}
	if (index < 0) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaSoundWorldLocal::EmitterForIndex: %i < 0", index);
		return nullptr;
	}
	if (index >= emitters.Num()) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaSoundWorldLocal::EmitterForIndex: %i > %i", index, emitters.Num());
		return nullptr;
	}
	return emitters[index];
}

// ---------------------------------------------------------------- the listener

void kaSoundWorldLocal::PlaceListener(const kaVec3 &origin, const kaMat3 &axis, int listenerId, int gameTime,
	const kaStr &areaName) {
	if (!soundSystemLocal.isInitialized || IsPaused()) {
		return;
	}
	if (writeDemo) {
		writeDemo->WriteInt(SOUND_DEMO_TAG);
		writeDemo->WriteInt(SCMD_PLACE_LISTENER);
		writeDemo->WriteVec3(origin);
		writeDemo->WriteMat3(axis);
		writeDemo->WriteInt(listenerId);
		writeDemo->WriteInt(gameTime);
	}
	const int now = Now();
	if (gameTime > gameMsec + GAME_TIME_JUMP_MSEC) {
		// The offset is negative, so channels look as if they had started earlier and skip ahead
		// with the game. From 1000 to 3000 ms at 44100 Hz it is -88200 samples, two seconds; a
		// step of 500 ms or less moves nothing.
		OffsetSoundTime(int(float(gameMsec - gameTime) * 0.001f * float(snd_sampleRate)));
	}
	gameMsec = gameTime;
	listenerPrivateId = listenerId;
	gameSampleTime = int(float(gameTime) * 0.001f * float(snd_sampleRate));
	listenerOrigin = origin;
	// Two scales are kept: listenerOrigin in world units for the area lookup and the portal
	// search, listenerPos in metres for Spatialize.
	listenerPos = origin * UNITS_TO_METERS;
	listenerAxis = axis;
	listenerAreaName = areaName;
	listenerAreaName.ToLower();
	if (renderWorld) {
		listenerArea = renderWorld->PointInArea(listenerOrigin);
		if (listenerArea < 0) {
			return;  // outside the world: nothing ends, nothing moves
		}
	} else {
		listenerArea = 0;
		reverbEffectArea = -2;
		reverbEffectGeneration = -1;
	}
	ForegroundUpdate(now);
}

void kaSoundWorldLocal::ForegroundUpdate(int currentTime) {
	if (!soundSystemLocal.isInitialized) {
		return;
	}
	const int drawSounds = kaSoundSystemLocal::s_drawSounds.GetInteger();
	for (int i = 1; i < emitters.Num(); i++) {
		kaSoundEmitterLocal *def = emitters[i];
		if (!def || def->removeStatus >= 2) {
			continue;
		}
		def->CheckForCompletion(currentTime);
		// Tested after the completion check, so an emitter which that check has just ended is not
		// spatialized.
		if (!def->playing) {
			continue;
		}
		def->Spatialize(listenerPos, listenerArea, renderWorld);
		// A setting of 1 draws the emitters within their maximum distance; a higher one draws
		// every playing emitter.
		if (drawSounds && renderWorld && (def->distance < def->maxDistance || drawSounds > 1)) {
			DrawEmitter(def);
		}
	}
}

void kaSoundWorldLocal::DrawEmitter(const kaSoundEmitterLocal *def) {
	// Nearness as a colour: distance 5 of 20 gives 0.75, the maximum distance gives 0, and beyond
	// it the value goes negative. Without a maximum distance it is 0.
	const float f = def->maxDistance > 0.0f ? 1.0f - def->distance / def->maxDistance : 0.0f;
	renderWorld->DebugBounds(kaVec4(f, 0.25f, f, f), kaBounds(kaVec3(-10, -10, -10), kaVec3(10, 10, 10)), def->origin);
	// The arrow appears only where the sound is heard from somewhere other than its real place,
	// such as a portal.
	if (!(def->spatializedOrigin == def->origin)) {
		renderWorld->DebugArrow(colorRed, def->origin, def->spatializedOrigin, 4);
	}
	kaVec3 textPoint = def->origin;
	textPoint.z -= 8;
	const kaVec4 red(1, 0, 0, 1);
	renderWorld->DrawText(va("%i", def->index), textPoint, 0.1f, red, listenerAxis, 1, 0, false);
	for (const kaSoundChannel &chan : def->channels) {
		if (!chan.triggerState || !chan.soundShader) {
			continue;
		}
		// The number sits 8 units below the origin, so the first channel's line lands on the
		// origin and each further one 8 higher.
		textPoint.z += 8;
		const bool defaulted = chan.leadinSample && chan.leadinSample->isDefault;
		renderWorld->DrawText(va("%s (%i/%i %i/%i)%s", chan.soundShader->GetName(), int(def->distance),
								  int(def->realDistance), int(chan.parms.minDistance), int(chan.parms.maxDistance),
								  defaulted ? " (DEFAULTED)" : ""),
			textPoint, 0.1f, red, listenerAxis, 1, 0, false);
	}
}

void kaSoundWorldLocal::ResolveOrigin(int stackDepth, const soundPortalTrace_s *prevStack, int soundArea, float dist,
	const kaVec3 &soundOrigin, kaSoundEmitterLocal *def) {
	// A depth-first search from the sound's area towards the listener's. dist is the length walked
	// so far and def->distance the best total yet, so the caller must set that to its limit before
	// the first call; a path that reaches it is dropped. In a direct hit spatializedOrigin is the
	// sound's own place, otherwise the last portal point before the listener.
	if (dist >= def->distance) {
		return;  // no shorter than the best path found
	}
	if (soundArea == listenerArea) {
		const float total = dist + FastSqrt((soundOrigin - listenerOrigin).LengthSqr());
		if (total < def->distance) {
			def->distance = total;
			def->spatializedOrigin = soundOrigin;
		}
		return;
	}
	// Bounds the recursion: an area this many portals away is still compared with the listener's
	// area above, but not searched further.
	if (stackDepth == SOUND_MAX_PORTAL_DEPTH) {
		return;
	}
	// Lives in this frame and is pointed to only by the deeper calls below, which return before it
	// goes.
	const soundPortalTrace_s here = {soundArea, prevStack};
	const int numPortals = renderWorld->NumPortalsInArea(soundArea);
	for (int p = 0; p < numPortals; p++) {
		const portalInfo_s portal = renderWorld->GetPortal(soundArea, p);
		const int other = portal.areas[0] == soundArea ? portal.areas[1] : portal.areas[0];
		// Skipping the areas passed before this one stops the search from going back through the
		// portal it came by or round in circles.
		if (OnPath(prevStack, other) || !portal.w) {
			continue;
		}
		const kaVec3 source = PortalPoint(*portal.w, soundOrigin, listenerOrigin);
		float step = FastSqrt((source - soundOrigin).LengthSqr());
		if (portal.blockingBits & (PORTAL_BLOCKS_VIEW | PORTAL_BLOCKS_THIRD)) {
			// A closed door lengthens the path instead of blocking it, so an open detour can win:
			// 100 units plus an addition of 150 lose to an open way of 200.
			step += kaSoundSystemLocal::s_doorDistanceAdd.GetFloat();  // a closed door
		}
		// The next leg starts at the portal point, not at the sound, so the path bends through
		// each opening and dist adds up its legs.
		ResolveOrigin(stackDepth + 1, &here, other, dist + step, source, def);
	}
}

// A positive offset makes triggered channels start later, a negative one earlier. Only trigger
// times move: channel fades and class fades keep theirs.
void kaSoundWorldLocal::OffsetSoundTime(int offset) {
	for (int i = 0; i < emitters.Num(); i++) {
		if (!emitters[i]) {
			continue;
		}
		for (kaSoundChannel &chan : emitters[i]->channels) {
			if (chan.triggerState) {
				chan.triggerTime += offset;
			}
		}
	}
}

void kaSoundWorldLocal::Pause() {
	if (IsPaused()) {
		common->Warning("kaSoundWorldLocal::Pause: already paused");
		return;
	}
	pauseTime = Now();
	for (int i = 0; i < emitters.Num(); i++) {
		if (emitters[i] && emitters[i]->playing) {
			emitters[i]->PauseAll();
		}
	}
}

void kaSoundWorldLocal::UnPause() {
	if (!IsPaused()) {
		common->Warning("kaSoundWorldLocal::UnPause: not paused");
		return;
	}
	// The sample clock kept running, so the starts move on by the length of the pause. Paused at
	// 44100 and resumed at 88200, a channel triggered at 22050 moves to 66150 and is again 22050
	// samples in. This must come before pauseTime is reset.
	OffsetSoundTime(Now() - pauseTime);
	pauseTime = -1;
	for (int i = 0; i < emitters.Num(); i++) {
		if (emitters[i] && emitters[i]->playing) {
			emitters[i]->UnPauseAll();
		}
	}
}

void kaSoundWorldLocal::SetEnviroSuit(bool active) {
	if (active && !enviroSuitActive) {
		enviroSuitFX.ClearState();  // each wearing starts from silence
	}
	enviroSuitActive = active;
}

void kaSoundWorldLocal::FadeSoundClasses(int soundClass, float to, float over) {
	if (soundClass < 0 || soundClass >= SOUND_MAX_CLASSES) {
		common->Error("kaSoundWorldLocal::FadeSoundClasses: bad soundClass %i", soundClass);
		return;
	}
	kaSoundFade &fade = soundClassFade[soundClass];
	const int length = soundSystemLocal.MillisecondsToSamples(int(over * 1000.0f));
	// A repeat of the same target and length is dropped, so a caller that keeps asking does not
	// push the end of the fade away.
	if (fade.fadeEndVolume == to && fade.fadeEndTime - fade.fadeStartTime == length) {
		return;
	}
	const int start = Now();
	// Starts from the level reached so far, so replacing a fade halfway makes no jump. It is
	// worked out from the old fade's times and must therefore come before they are overwritten.
	fade.fadeStartVolume = fade.FadeDbAtSampleTime(start);
	fade.fadeStartTime = start;
	fade.fadeEndTime = start + length;
	fade.fadeEndVolume = to;
}

void kaSoundWorldLocal::PlayShaderDirectly(const char *shaderName, int channel) {
	// Stopping comes before the name is checked, so an empty or null name simply silences the
	// previous sound.
	if (localSound) {
		localSound->StopSound(channel == -1 ? 0 : channel);
	}
	if (!shaderName || !shaderName[0]) {
		return;
	}
	const kaSoundShader *shader = declManager->FindSound(shaderName, true);
	if (!shader) {
		return;
	}
	if (!localSound) {
		localSound = AllocLocalSoundEmitter();
	}
	randomSeed = int(69069u * uint32_t(randomSeed) + 1u);  // wraps, as the generator means to
	// The low 15 bits over 32768 give a value from 0 to just under 1: 16384 gives 0.5.
	const float diversity = float(randomSeed & 0x7fff) / 32768.0f;
	// A channel of -1 means no particular one: it becomes 0 for the stop above and 1 for the start
	// here.
	localSound->StartSound(shader, channel == -1 ? 1 : channel, diversity, SSF_GLOBAL, true);
	// Updates the emitters at once instead of waiting for the next PlaceListener.
	ForegroundUpdate(Now());
}

// ---------------------------------------------------------------- amplitude

float kaSoundWorldLocal::FindAmplitude(kaSoundEmitterLocal *emitter, int localTime, const kaVec3 *listenerPosition,
	int channel, bool shakesOnly) {
	// Mixes 512 values of the matching channels and measures the spread between the highest and
	// the lowest. With a listener position each channel is weighted by its volume and distance,
	// and by its shakes when shakesOnly is set; without one they all count at full volume. Channel
	// 0 matches every channel.
	if (!emitter->playing) {
		return 0;
	}
	float dist = 1.0f;
	if (listenerPosition) {
		const kaVec3 d = emitter->origin - *listenerPosition;
		const float lengthSqr = d.LengthSqr();
		// The squared length times its inverse root is the length, brought to metres to compare
		// with the channel's minimum and maximum distances.
		dist = lengthSqr * kaMath::InvSqrt(lengthSqr) * UNITS_TO_METERS;
	}
	float sum[AMPLITUDE_VALUES];
	float values[AMPLITUDE_VALUES];
	memset(sum, 0, sizeof(sum));
	bool contributed = false;
	for (kaSoundChannel &chan : emitter->channels) {
		if (!chan.triggerState || !chan.soundShader || (channel && chan.triggerChannel != channel)) {
			continue;
		}
		if (shakesOnly && !(chan.parms.shakes > 0.0f)) {
			continue;
		}
		float volume = 1.0f;
		if (listenerPosition) {
			volume = (shakesOnly ? chan.parms.shakes : 1.0f) * soundSystemLocal.dB2Scale(chan.parms.volume);
			if (!(chan.parms.shaderFlags & SSF_GLOBAL)) {
				const float minD = chan.parms.minDistance, maxD = chan.parms.maxDistance;
				if (dist >= maxD) {
					continue;
				}
				if (dist > minD) {
					// Falls from 1 at the minimum distance to 0 at the maximum: with 2 and 10, a
					// distance of 4 gives 1 - 2 / 8 = 0.75, or 0.5625 with the quadratic falloff.
					// The tests above leave minD < dist < maxD, so the divisor is above 0.
					float p = 1.0f - (dist - minD) / (maxD - minD);
					p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
					volume *= p * (kaSoundSystemLocal::s_quadraticFalloff.GetBool() ? p : 1.0f);
				}
			}
			if (volume <= 0.0f) {
				continue;
			}
		}
		if (!listenerPosition && (chan.parms.shaderFlags & SSF_NO_FLICKER)) {
			for (int i = 0; i < AMPLITUDE_VALUES; i++) {
				// A full-scale square wave, so the measured spread stays constant whatever the
				// sample holds.
				values[i] = (i & 1) ? 32767.0f : -32767.0f;
			}
		} else {
			kaSoundSample *sample = chan.Looping() ? chan.soundShader->sounds[0] : chan.leadinSample;
			if (!sample) {
				continue;
			}
			sample->EnsureAmplitudeData();
			const int length = sample->LengthInOutputSamples();
			int offset = localTime - chan.triggerTime;
			if (chan.Looping() && length > 0) {
				// Folds the time into the loop: 2500 samples into a sound of 1000 is position 500.
				// A negative offset stays negative.
				offset %= length;
			}
			if (!sample->amplitudeTable) {
				// Without a table the real samples at this position are fetched and measured.
				chan.GatherChannelSamples(offset, AMPLITUDE_VALUES, values);
			} else if (offset >= 0 && offset < length) {  // a channel moved to start later is not heard yet
				// The table holds a largest and smallest value for each window of
				// SOUND_AMPLITUDE_WINDOW samples. Alternating the two lets the shared summing and
				// measuring below treat them like a signal with that spread.
				const int16_t *pair = sample->amplitudeTable + 2 * (offset / SOUND_AMPLITUDE_WINDOW);
				const float largest = pair[0], smallest = pair[1];
				for (int i = 0; i < AMPLITUDE_VALUES; i++) {
					values[i] = (i & 1) ? largest : smallest;
				}
			} else {
				memset(values, 0, sizeof(values));
			}
		}
		for (int i = 0; i < AMPLITUDE_VALUES; i++) {
			sum[i] += values[i] * volume;
		}
		contributed = true;
	}
	if (!contributed) {
		return 0;
	}
	float high = -32767.0f, low = 32767.0f;
	for (int i = 0; i < AMPLITUDE_VALUES; i++) {
		high = sum[i] > high ? sum[i] : high;
		low = sum[i] < low ? sum[i] : low;
	}
	// Compresses the spread by its arctangent, scaled so that 45 degrees is 1. A spread of 32767
	// gives atan(1), so 1; a full swing of 65534 gives atan(2), about 1.41; however many channels
	// add up, the result stays below 2.
	return atanf((high - low) / 32767.0f) / (45.0f * kaMath::M_DEG2RAD);
}

float kaSoundWorldLocal::CurrentShakeAmplitudeForPosition(int, const kaVec3 &listenerPosition) {
	// A constant amplitude of 0 or more switches sound-driven shaking off. Otherwise the shakes of
	// all emitters add up, measured on the sound clock; the time passed in is not used.
	if (kaSoundSystemLocal::s_constantAmplitude.GetFloat() >= 0.0f) {
		return 0;
	}
	float amplitude = 0;
	const int now = Now();
	for (int i = 1; i < emitters.Num(); i++) {
		kaSoundEmitterLocal *def = emitters[i];
		if (def && def->hasShakes) {
			amplitude += FindAmplitude(def, now, &listenerPosition, 0, true);
		}
	}
	return amplitude;
}

// ---------------------------------------------------------------- save games

void kaSoundWorldLocal::WriteToSaveGameSoundShaderParams(kaFile *savefile, soundShaderParms_t *parms) {
	// The field order is shared with the reader below, which also reads the demo's update and
	// modify records, so a change here has to be made in all of them.
	savefile->WriteFloat(parms->minDistance);
	savefile->WriteFloat(parms->maxDistance);
	savefile->WriteFloat(parms->volume);
	savefile->WriteFloat(parms->shakes);
	savefile->WriteInt(parms->shaderFlags);
	savefile->WriteInt(parms->soundClass);
}

void kaSoundWorldLocal::ReadFromSaveGameSoundShaderParams(kaFile *savefile, soundShaderParms_t *parms) {
	savefile->ReadFloat(parms->minDistance);
	savefile->ReadFloat(parms->maxDistance);
	savefile->ReadFloat(parms->volume);
	savefile->ReadFloat(parms->shakes);
	savefile->ReadInt(parms->shaderFlags);
	savefile->ReadInt(parms->soundClass);
}

void kaSoundWorldLocal::WriteToSaveGameSoundChannel(kaFile *savefile, kaSoundChannel *ch) {
	savefile->WriteBool(ch->triggerState);
	// Filler after the flag, which the reader takes and throws away.
	for (int i = 0; i < 3; i++) {
		savefile->WriteUnsignedChar(0);
	}
	savefile->WriteInt(ch->triggerTime);
	savefile->WriteInt(ch->triggerGameTime);
	WriteToSaveGameSoundShaderParams(savefile, &ch->parms);
	savefile->WriteInt(0);  // the sample, by name after the emitter
	savefile->WriteInt(ch->triggerChannel);
	savefile->WriteInt(0);  // the shader, likewise
	savefile->WriteInt(0);  // the decoder: a new one on load
	savefile->WriteFloat(ch->reserved);
	savefile->WriteFloat(ch->lastVolume);
	for (float v : ch->lastV) {
		savefile->WriteFloat(v);
	}
	savefile->WriteInt(ch->channelFade.fadeStartTime);
	savefile->WriteInt(ch->channelFade.fadeEndTime);
	savefile->WriteFloat(ch->channelFade.fadeStartVolume);
	savefile->WriteFloat(ch->channelFade.fadeEndVolume);
}

void kaSoundWorldLocal::ReadFromSaveGameSoundChannel(kaFile *savefile, kaSoundChannel *ch) {
	savefile->ReadBool(ch->triggerState);
	unsigned char pad;
	int ignored;
	for (int i = 0; i < 3; i++) {
		savefile->ReadUnsignedChar(pad);
	}
	savefile->ReadInt(ch->triggerTime);
	savefile->ReadInt(ch->triggerGameTime);
	ReadFromSaveGameSoundShaderParams(savefile, &ch->parms);
	savefile->ReadInt(ignored);
	// Pointers mean nothing in a file: the stored zeros are skipped and the pointers start as
	// null. ReadEmitter fills them in for the channels listed by name.
	ch->leadinSample = nullptr;
	savefile->ReadInt(ch->triggerChannel);
	savefile->ReadInt(ignored);
	ch->soundShader = nullptr;
	savefile->ReadInt(ignored);
	ch->decoder = nullptr;
	savefile->ReadFloat(ch->reserved);
	savefile->ReadFloat(ch->lastVolume);
	for (float &v : ch->lastV) {
		savefile->ReadFloat(v);
	}
	savefile->ReadInt(ch->channelFade.fadeStartTime);
	savefile->ReadInt(ch->channelFade.fadeEndTime);
	savefile->ReadFloat(ch->channelFade.fadeStartVolume);
	savefile->ReadFloat(ch->channelFade.fadeEndVolume);
}

void kaSoundWorldLocal::WriteToSaveGame(kaFile *savefile) {
	savefile->WriteVec3(listenerOrigin);
	savefile->WriteMat3(listenerAxis);
	savefile->WriteInt(listenerPrivateId);
	savefile->WriteInt(gameMsec);
	savefile->WriteInt(gameSampleTime);
	// The moment the channel times refer to: the start of the pause when paused, otherwise now.
	// The loader measures each listed channel's time against it.
	savefile->WriteInt(pauseTime >= 1 ? pauseTime : Now());
	// The count includes the reserved slot, which gets no record: 4 means that three slots follow.
	savefile->WriteInt(emitters.Num());
	for (int i = 1; i < emitters.Num(); i++) {
		kaSoundEmitterLocal *def = emitters[i];
		if (!def || def->removeStatus != 0) {
			// The empty slot still takes a place, so the emitters after it keep their numbers.
			savefile->WriteInt(-1);  // not in use: sounds of freed emitters are not kept
			continue;
		}
		savefile->WriteInt(i);
		savefile->WriteVec3(def->origin);
		savefile->WriteInt(def->listenerId);
		WriteToSaveGameSoundShaderParams(savefile, &def->parms);
		savefile->WriteFloat(def->amplitude);
		savefile->WriteInt(def->ampTime);
		for (kaSoundChannel &chan : def->channels) {
			WriteToSaveGameSoundChannel(savefile, &chan);
		}
		savefile->WriteFloat(def->distance);
		savefile->WriteBool(def->hasShakes);
		savefile->WriteInt(def->lastValidPortalArea);
		savefile->WriteFloat(def->maxDistance);
		savefile->WriteBool(def->playing);
		savefile->WriteFloat(def->realDistance);
		savefile->WriteInt(def->removeStatus);
		savefile->WriteVec3(def->spatializedOrigin);
		for (int c = 0; c < SOUND_MAX_CHANNELS; c++) {
			const kaSoundChannel &chan = def->channels[c];
			if (chan.triggerState && chan.soundShader && chan.leadinSample) {
				savefile->WriteInt(c);
				savefile->WriteString(chan.soundShader->GetName());
				savefile->WriteString(chan.leadinSample->name.c_str());
			}
		}
		// Ends the list of channel names, whose length is not stored.
		savefile->WriteInt(-1);
	}
	savefile->WriteBool(slowmoActive);
	savefile->WriteFloat(slowmoSpeed);
	savefile->WriteBool(enviroSuitActive);
}

// Leaves the world paused at the current clock; the caller has to call UnPause to set the sounds
// going, as ProcessDemoCommand does.
void kaSoundWorldLocal::ReadFromSaveGame(kaFile *savefile) {
	ClearAllSoundEmitters();
	kaVec3 origin(0, 0, 0);
	kaMat3 axis = mat3_identity;
	int listenerId = 0, gameTime = 0, savedTime = 0;
	savefile->ReadVec3(origin);
	savefile->ReadMat3(axis);
	savefile->ReadInt(listenerId);
	savefile->ReadInt(gameTime);
	savefile->ReadInt(gameSampleTime);
	savefile->ReadInt(savedTime);

	// paused at the current time: UnPause moves every channel on by the pause
	const int now = Now();
	pauseTime = now;
	PlaceListener(origin, axis, listenerId, gameTime, "Undefined");

	int count = 0;
	savefile->ReadInt(count);
	// The reserved slot makes 1 the smallest valid count.
	if (count < 1 || count > SOUND_MAX_EMITTERS) {
		kaLib::Error(CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ReadFromSaveGame: bad emitter count %d", count);
		return;
	}
	for (int i = 1; i < count; i++) {
		int index = -1;
		if (savefile->ReadInt(index) != 4) {
			break;  // the file ends: no more slots, and no emitters made for them
		}
		// the list grows with the slots read, so a count alone makes no emitters
		while (emitters.Num() <= i) {
			kaSoundEmitterLocal *def = new kaSoundEmitterLocal;
			def->soundWorld = this;
			def->index = emitters.Append(def);
		}
		if (index == -1) {
			continue;
		}
		// Each record repeats its slot number, so a reader that has lost its place in the file is
		// noticed here.
		if (index != i) {
			kaLib::Error(CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ReadFromSaveGame: index mismatch");
			return;
		}
		ReadEmitter(savefile, emitters[i], now, savedTime);
	}
	// Saves before version 17 do not hold these three values, and reading them would eat into
	// whatever follows.
	if (session->GetSaveGameVersion() >= 17) {
		savefile->ReadBool(slowmoActive);
		savefile->ReadFloat(slowmoSpeed);
		savefile->ReadBool(enviroSuitActive);
		if (!SaveValueFits(slowmoSpeed)) {
			kaLib::Error(CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ReadFromSaveGame: bad slow-motion speed");
			return;
		}
	} else {
		slowmoActive = false;
		slowmoSpeed = 0;
		enviroSuitActive = false;
	}
}

// Refuses NaN and infinities as well as large magnitudes, so that none of them reaches the
// distance and volume arithmetic.
bool kaSoundWorldLocal::SaveValueFits(float value) {
	return std::isfinite(value) && std::fabs(value) <= SOUND_SAVE_MAX_VALUE;
}

bool kaSoundWorldLocal::SaveParmsFit(const soundShaderParms_t &parms) {
	// The volume has its own upper limit because it is in decibels and grows exponentially as a
	// gain: at 6 dB per doubling, 60 dB is already a factor of 1024.
	return SaveValueFits(parms.minDistance) && SaveValueFits(parms.maxDistance) && SaveValueFits(parms.shakes) &&
		SaveValueFits(parms.volume) && parms.volume <= SOUND_SAVE_MAX_DB;
}

bool kaSoundWorldLocal::SaveEmitterFits(const kaSoundEmitterLocal *def) const {
	for (int k = 0; k < 3; k++) {
		if (!SaveValueFits(def->origin[k]) || !SaveValueFits(def->spatializedOrigin[k])) {
			return false;
		}
	}
	if (!SaveValueFits(def->amplitude) || !SaveValueFits(def->distance) || !SaveValueFits(def->maxDistance) ||
		!SaveValueFits(def->realDistance) || !SaveParmsFit(def->parms)) {
		return false;
	}
	// the area the sound was last heard from leads the portal search
	if (def->lastValidPortalArea < -1 || (renderWorld && def->lastValidPortalArea >= renderWorld->NumAreas())) {
		// -1 passes, and the upper bound can be checked only with a render world: with 10 areas, 9
		// is the last one accepted.
		return false;
	}
	for (const kaSoundChannel &chan : def->channels) {
		// Checked for every channel, triggered or not, since all of them were filled from the
		// file.
		bool fits = SaveParmsFit(chan.parms) && SaveValueFits(chan.lastVolume) &&
			SaveValueFits(chan.channelFade.fadeStartVolume) && SaveValueFits(chan.channelFade.fadeEndVolume) &&
			chan.channelFade.fadeStartVolume <= SOUND_SAVE_MAX_DB && chan.channelFade.fadeEndVolume <= SOUND_SAVE_MAX_DB;
		for (float v : chan.lastV) {
			fits = fits && SaveValueFits(v);
		}
		if (!fits) {
			return false;
		}
	}
	return true;
}

bool kaSoundWorldLocal::MoveSavedTime(int &time, int savedTime, int now) {
	// Keeps the channel as far from now as it was from the moment of saving: time 30000 in a save
	// made at 50000, loaded at 80000, is 20000 samples back and becomes 60000. The sums are in 64
	// bits so extreme inputs cannot overflow, and time is left untouched when the result is
	// refused.
	const int64_t since = int64_t(time) - savedTime;
	const int64_t moved = int64_t(now) + since;
	if (since < -SOUND_SAVE_MAX_SPAN || since > SOUND_SAVE_MAX_SPAN || moved < INT32_MIN || moved > INT32_MAX) {
		return false;
	}
	time = int(moved);
	return true;
}

void kaSoundWorldLocal::ReadEmitter(kaFile *savefile, kaSoundEmitterLocal *def, int now, int savedTime) {
	def->playing = false;
	def->removeStatus = 0;
	savefile->ReadVec3(def->origin);
	savefile->ReadInt(def->listenerId);
	ReadFromSaveGameSoundShaderParams(savefile, &def->parms);
	savefile->ReadFloat(def->amplitude);
	savefile->ReadInt(def->ampTime);
	for (kaSoundChannel &chan : def->channels) {
		ReadFromSaveGameSoundChannel(savefile, &chan);
	}
	savefile->ReadFloat(def->distance);
	savefile->ReadBool(def->hasShakes);
	savefile->ReadInt(def->lastValidPortalArea);
	savefile->ReadFloat(def->maxDistance);
	savefile->ReadBool(def->playing);
	savefile->ReadFloat(def->realDistance);
	savefile->ReadInt(def->removeStatus);
	savefile->ReadVec3(def->spatializedOrigin);
	// Checked before any time is moved or sound looked up; a bad emitter is cleared, so its values
	// are not left in the slot when the error is raised.
	if (!SaveEmitterFits(def)) {
		def->Clear();
		kaLib::Error(CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ReadFromSaveGame: bad values on emitter %d", def->index);
		return;
	}

	// the playing channels' sounds, by name
	int listed = 0;
	for (;;) {
		int channel = -1;
		savefile->ReadInt(channel);
		if (channel < 0) {
			break;
		}
		if (channel >= SOUND_MAX_CHANNELS) {
			kaLib::Error(CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ReadFromSaveGame: channel > SOUND_MAX_CHANNELS");
			return;
		}
		kaStr shaderName, sampleName;
		savefile->ReadString(shaderName);
		savefile->ReadString(sampleName);
		kaSoundChannel &chan = def->channels[channel];
		// a channel's times move with the clock once: a second listing
		// or a time that no save can hold is a damaged file
		const bool faded = chan.channelFade.fadeStartTime != 0;
		// The mask holds one bit per listed channel: channel 3 sets 8, and a second listing finds
		// it set. A fade start of 0 is taken as no fade, and both fade times then stay as read.
		if ((listed & (1 << channel)) || !MoveSavedTime(chan.triggerTime, savedTime, now) ||
			(faded && (!MoveSavedTime(chan.channelFade.fadeStartTime, savedTime, now) ||
				!MoveSavedTime(chan.channelFade.fadeEndTime, savedTime, now) ||
				chan.channelFade.fadeEndTime < chan.channelFade.fadeStartTime))) {
			def->Clear();
			kaLib::Error(CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ReadFromSaveGame: bad times on emitter %d, channel %d",
				def->index, channel);
			return;
		}
		listed |= 1 << channel;
		if (!chan.decoder) {
			// Reading the channel set its decoder to null, so a listed channel gets a new one here
			// and decodes afresh.
			chan.decoder = kaSampleDecoder::Alloc();
		}
		chan.soundShader = declManager->FindSound(shaderName.c_str(), true);
		kaSoundCache *cache = soundSystemLocal.soundCache;
		// Without a sample cache the channel keeps its shader but has no lead-in sample.
		chan.leadinSample = cache ? cache->FindSound(sampleName.c_str(), false) : nullptr;
	}
}

// ---------------------------------------------------------------- demos

void kaSoundWorldLocal::StartWritingDemo(kaDemoFile *demo) {
	writeDemo = demo;
	if (!demo) {
		return;
	}
	demo->WriteInt(SOUND_DEMO_TAG);
	demo->WriteInt(SCMD_STATE);
	// The whole state opens the recording, so playback knows the emitters that existed before it
	// began.
	WriteToSaveGame(demo);
}

void kaSoundWorldLocal::StopWritingDemo() {
	writeDemo = nullptr;
}

void kaSoundWorldLocal::ProcessDemoCommand(kaDemoFile *demo) {
	int code = 0;
	// Reading starts at the command code: the SOUND_DEMO_TAG written before it has to be consumed
	// by the caller.
	if (!demo || demo->ReadInt(code) != 4) {
		return;
	}
	switch (code) {
	case SCMD_STATE:
		ReadFromSaveGame(demo);
		UnPause();
		return;
	case SCMD_PLACE_LISTENER: {
		kaVec3 origin;
		kaMat3 axis;
		int listenerId = 0, gameTime = 0;
		demo->ReadVec3(origin);
		demo->ReadMat3(axis);
		demo->ReadInt(listenerId);
		demo->ReadInt(gameTime);
		// The record holds no area name, so an empty one is passed.
		PlaceListener(origin, axis, listenerId, gameTime, "");
		return;
	}
	case SCMD_ALLOC_EMITTER: {
		int index = 0;
		demo->ReadInt(index);
		// An index equal to the count is the next new slot; anything above it would leave a gap in
		// the list.
		if (index < 1 || index > emitters.Num()) {
			kaLib::Error(CAUSE_BAD_FORMAT, "kaSoundWorldLocal::ProcessDemoCommand: bad emitter number");
			return;
		}
		AnnounceEmitter(index);
		return;
	}
	default: break;
	}
	// Relies on the emitter commands having consecutive codes from SCMD_FREE to SCMD_FADE, each
	// record beginning with an emitter number.
	if (code < SCMD_FREE || code > SCMD_FADE) {
		return;  // not a command of this world
	}
	int index = 0;
	demo->ReadInt(index);
	kaSoundEmitterLocal *def = DemoEmitter(index, code);
	ReplayEmitterCommand(demo, code, def);
}

void kaSoundWorldLocal::AnnounceEmitter(int index) {
	// Expects an index from 1 to the count: the count itself appends a slot, a lower one resets
	// the emitter already there.
	if (index == emitters.Num()) {
		emitters.Append(new kaSoundEmitterLocal);
	}
	kaSoundEmitterLocal *def = emitters[index];
	def->Clear();
	def->soundWorld = this;
	def->index = index;
	def->removeStatus = 0;
}

kaSoundEmitterLocal *kaSoundWorldLocal::DemoEmitter(int index, int code) {
	// the console's emitter is allocated without a record: its first start
	// names the slot it took, the next one or a free one
	if (code == SCMD_START && index >= 1 &&
		(index == emitters.Num() || (index < emitters.Num() && emitters[index]->removeStatus == 2))) {
		AnnounceEmitter(index);
	}
	// Number 0 gives null here, which the replay accepts.
	return static_cast<kaSoundEmitterLocal *>(EmitterForIndex(index));
}

void kaSoundWorldLocal::ReplayEmitterCommand(kaDemoFile *demo, int code, kaSoundEmitterLocal *def) {
	// Each case reads all its values before it looks at def, so a null emitter skips the action
	// but leaves the demo at the start of the next record.
	int channel = 0;
	switch (code) {
	case SCMD_FREE: {
		int immediate = 0;
		demo->ReadInt(immediate);
		if (def) def->Free(immediate != 0);
		break;
	}
	case SCMD_UPDATE: {
		kaVec3 origin;
		int listenerId = 0;
		soundShaderParms_t parms = {};
		demo->ReadVec3(origin);
		demo->ReadInt(listenerId);
		ReadFromSaveGameSoundShaderParams(demo, &parms);  // the same values in the same order
		if (def) def->UpdateEmitter(origin, listenerId, &parms);
		break;
	}
	case SCMD_START: {
		const kaStr name = demo->ReadHashString();
		float diversity = 0;
		int shaderFlags = 0;
		demo->ReadInt(channel);
		demo->ReadFloat(diversity);
		demo->ReadInt(shaderFlags);
		const kaSoundShader *shader = declManager->FindSound(name.c_str(), true);
		if (def) def->StartSound(shader, channel, diversity, shaderFlags, true);
		break;
	}
	case SCMD_MODIFY: {
		soundShaderParms_t parms = {};
		demo->ReadInt(channel);
		ReadFromSaveGameSoundShaderParams(demo, &parms);
		if (def) def->ModifySound(channel, &parms);
		break;
	}
	case SCMD_STOP:
		demo->ReadInt(channel);
		if (def) def->StopSound(channel);
		break;
	case SCMD_FADE: {
		float to = 0, over = 0;
		demo->ReadInt(channel);
		demo->ReadFloat(to);
		demo->ReadFloat(over);
		if (def) def->FadeSound(channel, to, over);
		break;
	}
	default: break;
	}
}

