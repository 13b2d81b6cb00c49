// Blend slots: one anim of a model definition playing from a start time.
// Nothing is kept per frame: every answer is derived from the time.
#include <climits>
#include <cstdint>

#include "kalib/math/Simd.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

// Times from saves and scripts may be anything: sums and products are taken
// wide and brought back into an int's range.
int ClampToInt(int64_t value) {
	return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}
// Converting a float outside int's range is undefined, so the ends are caught first. 2147483520 is
// the largest float below 2^31, and -2^31 is itself a float. A NaN is the one value unequal to
// itself and gives 0.
int TruncateToInt(float value) {
	if (!(value == value)) {
		return 0;
	}
	if (value >= 2147483520.0f) {
		return INT_MAX;
	}
	if (value <= -2147483648.0f) {
		return INT_MIN;
	}
	return int(value);
}

// The root's rotation that an "anim_turn" anim shows with its origin
// offset removed: a quarter turn about x.
const kaQuat ANIM_TURN_ROOT(-0.70710677f, 0.0f, 0.0f, 0.70710677f);

// The md5anims of the anim: false unless each fits the model's skeleton,
// since the pose is written joint by joint into the model's frame.
bool ClipsFit(const kaAnim *anim, int numJoints) {
	// Clips after the first are compared only where they exist, but the first must be there, since
	// the callers take frame times from it.
	for (int i = 0; i < anim->NumAnims(); i++) {
		const kaMD5Anim *md5 = anim->MD5Anim(i);
		if (md5 && md5->NumJoints() != numJoints) {
			return false;
		}
	}
	return anim->MD5Anim(0) != nullptr;
}

// Adds a slot's value with its weight to what the slots before it gave.
void BlendIn(kaVec3 &blended, float &blendWeight, const kaVec3 &value, float weight) {
	// Keeps a running weighted average. A value 10 of weight 0.75 followed by 20 of weight 0.25
	// gives 10 + 10 * 0.25 = 12.5 with weight 1. The first value overwrites blended, so a caller
	// need only start blendWeight at 0.
	if (!blendWeight) {
		blended = value;
		blendWeight = weight;
	} else {
		blended += (value - blended) * (weight / (blendWeight + weight));
		blendWeight += weight;
	}
}

}  // namespace

kaAnimBlend::kaAnimBlend() {
	Reset(nullptr);
}

// Leaves an empty slot: anim number 0 makes Anim() null, and an end weight of 0 with no duration
// makes IsDone true from time 0 on. The definition may be null.
void kaAnimBlend::Reset(const kaDeclModelDef *_modelDef) {
	modelDef = _modelDef;
	startTime = 0;
	endTime = 0;
	timeOffset = 0;
	rate = 1.0f;
	blendStartTime = 0;
	blendDuration = 0;
	blendStartValue = 0.0f;
	blendEndValue = 0.0f;
	for (float &weight : animWeights) {
		weight = 0.0f;
	}
	cycle = 1;
	frame = 0;
	animNum = 0;
	allowMove = true;
	allowFrameCommands = true;
}

// Restore reads the same fields in the same order and widths, so a change here needs its twin
// there. The definition is not written; Restore gets it from its caller.
void kaAnimBlend::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(startTime);
	savefile->WriteInt(endTime);
	savefile->WriteInt(timeOffset);
	savefile->WriteFloat(rate);
	savefile->WriteInt(blendStartTime);
	savefile->WriteInt(blendDuration);
	savefile->WriteFloat(blendStartValue);
	savefile->WriteFloat(blendEndValue);
	for (float weight : animWeights) {
		savefile->WriteFloat(weight);
	}
	savefile->WriteShort(cycle);
	savefile->WriteShort(frame);
	savefile->WriteShort(animNum);
	savefile->WriteBool(allowMove);
	savefile->WriteBool(allowFrameCommands);
}

void kaAnimBlend::Restore(kaRestoreGame *savefile, const kaDeclModelDef *_modelDef) {
	modelDef = _modelDef;
	savefile->ReadInt(startTime);
	savefile->ReadInt(endTime);
	savefile->ReadInt(timeOffset);
	savefile->ReadFloat(rate);
	savefile->ReadInt(blendStartTime);
	savefile->ReadInt(blendDuration);
	savefile->ReadFloat(blendStartValue);
	savefile->ReadFloat(blendEndValue);
	for (float &weight : animWeights) {
		savefile->ReadFloat(weight);
	}
	savefile->ReadShort(cycle);
	savefile->ReadShort(frame);
	savefile->ReadShort(animNum);
	if (!modelDef) {
		animNum = 0;
	} else if (animNum < 0 || animNum >= modelDef->NumAnims()) {
		gameCore->Warning("Anim number %d out of range for model '%s' during save game", animNum,
			modelDef->GetModelName());
		animNum = 0;
	}
	savefile->ReadBool(allowMove);
	savefile->ReadBool(allowFrameCommands);
}

// Null without a definition or with anim number 0, so the methods below test this one result for
// an empty slot.
const kaAnim *kaAnimBlend::Anim() const {
	return modelDef ? modelDef->GetAnim(animNum) : nullptr;
}

const char *kaAnimBlend::AnimFullName() const {
	const kaAnim *anim = Anim();
	return anim ? anim->FullName() : "";
}

const char *kaAnimBlend::AnimName() const {
	const kaAnim *anim = Anim();
	return anim ? anim->Name() : "";
}

int kaAnimBlend::NumFrames() const {
	const kaAnim *anim = Anim();
	return anim ? anim->NumFrames() : 0;
}

int kaAnimBlend::Length() const {
	const kaAnim *anim = Anim();
	return anim ? anim->Length() : 0;
}

int kaAnimBlend::NumSyncedAnims() const {
	const kaAnim *anim = Anim();
	return anim ? anim->NumAnims() : 0;
}

// Refuses a number the anim has no clip for, which also keeps the write inside animWeights.
bool kaAnimBlend::SetSyncedAnimWeight(int num, float weight) {
	const kaAnim *anim = Anim();
	if (!anim || num < 0 || num >= anim->NumAnims()) {
		return false;
	}
	animWeights[num] = weight;
	return true;
}

// Runs in a straight line from start to end value. With start time 999, duration 200 and weights 0
// to 1, time 1099 gives 100 / 200 = 0.5. A duration of 0 is caught by the second test, so the
// division does not see it.
float kaAnimBlend::GetWeight(int currentTime) const {
	const int64_t timeDelta = int64_t(currentTime) - blendStartTime;
	if (timeDelta <= 0) {
		return blendStartValue;
	}
	if (timeDelta >= blendDuration) {
		return blendEndValue;
	}
	const float frac = float(timeDelta) / float(blendDuration);
	return blendStartValue + frac * (blendEndValue - blendStartValue);
}

void kaAnimBlend::SetWeight(float newweight, int currentTime, int blendTime) {
	// Must be read before the fields below change, as it is computed from them. A blend cut short
	// thus goes on from its present weight without a jump.
	blendStartValue = GetWeight(currentTime);
	blendEndValue = newweight;
	// One millisecond back, so that a blend time of 0 shows the new weight at currentTime already:
	// the elapsed time is 1, which is past the duration.
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	// A slot fading to nothing also gets an end time, the moment its weight reaches 0.
	if (!newweight) {
		endTime = ClampToInt(int64_t(currentTime) + blendTime);
	}
}

// Without a clear time the slot is emptied at once but keeps its definition; otherwise it fades
// out and goes on playing meanwhile.
void kaAnimBlend::Clear(int currentTime, int clearTime) {
	if (!clearTime) {
		Reset(modelDef);
	} else {
		SetWeight(0.0f, currentTime, clearTime);
	}
}

// Common start of CycleAnim, PlayAnim and SetFrame, which then set the times and cycle. The slot
// is reset first, so a failed start leaves it empty instead of playing the old anim.
const kaAnim *kaAnimBlend::StartAnim(const kaDeclModelDef *def, int _animNum, int currentTime, int blendTime) {
	Reset(def);
	if (!def) {
		return nullptr;
	}
	const kaAnim *anim = def->GetAnim(_animNum);
	if (!anim) {
		return nullptr;
	}
	const kaMD5Anim *md5anim = anim->MD5Anim(0);
	if (!md5anim || def->NumJoints() != md5anim->NumJoints()) {
		gameCore->Warning("Model '%s' has different # of joints than anim '%s'", def->GetModelName(),
			md5anim ? md5anim->Name() : anim->FullName());
		return nullptr;
	}
	animNum = short(_animNum);
	// The first synced clip gets full weight and Reset has cleared the others, until
	// SetSyncedAnimWeight changes the mix.
	animWeights[0] = 1.0f;
	blendStartTime = currentTime - 1;
	blendDuration = blendTime;
	blendStartValue = 0.0f;
	blendEndValue = 1.0f;
	return anim;
}

void kaAnimBlend::CycleAnim(const kaDeclModelDef *def, int _animNum, int currentTime, int blendTime) {
	const kaAnim *anim = StartAnim(def, _animNum, currentTime, blendTime);
	if (!anim) {
		return;
	}
	// A cycle of -1 repeats without end, and an end time of -1 keeps the tests for endTime > 0
	// from stopping it.
	cycle = -1;
	endTime = -1;
	startTime = currentTime;
	// Moving the start into the past moves the anim forward: at time 5000 with length 1000 and a
	// random 0.25, startTime is 4750 and playback begins 250 ms in.
	if (anim->GetAnimFlags().random_cycle_start) {
		// begin anywhere in the cycle
		startTime = TruncateToInt(float(currentTime) - animGame->Random().NextFloat() * float(anim->Length()));
	}
}

void kaAnimBlend::PlayAnim(const kaDeclModelDef *def, int _animNum, int currentTime, int blendTime) {
	const kaAnim *anim = StartAnim(def, _animNum, currentTime, blendTime);
	if (!anim) {
		return;
	}
	startTime = currentTime;
	endTime = ClampToInt(int64_t(currentTime) + anim->Length());
	cycle = 1;
}

// Holds one frame, counted from 1. A nonzero frame field makes AnimTime ignore the clock and keeps
// the slot from giving movement or frame commands.
void kaAnimBlend::SetFrame(const kaDeclModelDef *def, int _animNum, int _frame, int currentTime, int blendTime) {
	const kaAnim *anim = StartAnim(def, _animNum, currentTime, blendTime);
	if (!anim) {
		return;
	}
	startTime = currentTime;
	endTime = -1;
	cycle = -1;
	// The upper bound goes first, so an anim that reports no frames still ends at 1 and not at 0,
	// which would mean "not held".
	if (_frame > anim->NumFrames()) {
		_frame = anim->NumFrames();
	}
	if (_frame < 1) {
		_frame = 1;
	}
	frame = short(_frame);
}

// Sets the end time from start, length and rate, so it has to run again when one of them changes.
// Negative counts repeat forever and 0 counts as 1.
void kaAnimBlend::SetCycleCount(int count) {
	const kaAnim *anim = Anim();
	if (!anim) {
		cycle = -1;
		endTime = 0;
		return;
	}
	cycle = short(count);
	if (cycle < 0) {
		cycle = -1;
		endTime = -1;
		return;
	}
	if (cycle == 0) {
		cycle = 1;
	}
	const int64_t cycleLength = int64_t(anim->Length()) * cycle;
	if (rate == 1.0f) {
		endTime = ClampToInt(int64_t(startTime) - timeOffset + cycleLength);
	} else if (rate != 0.0f) {
		// Three cycles of 1000 ms at rate 2, started at 5000 with no offset, end at 5000 + 3000 /
		// 2 = 6500. Rate 0 stands still and is kept from this division; it has no end.
		endTime = TruncateToInt(float(int64_t(startTime) - timeOffset) + float(cycleLength) / rate);
	} else {
		endTime = -1;
	}
}

void kaAnimBlend::SetPlaybackRate(int currentTime, float newRate) {
	if (rate == newRate) {
		return;
	}
	// Changes speed without a jump: the offset is chosen so that the anim time at currentTime
	// stays the same. Started at 1000 and changed from rate 1 to 2 at 1400, the anim is at 400,
	// and the offset is 400 - 800 = -400. The old rate must still be in place for this call.
	const int animTime = AnimTime(currentTime);
	const int64_t elapsed = int64_t(currentTime) - startTime;
	if (newRate == 1.0f) {
		timeOffset = ClampToInt(animTime - elapsed);
	} else {
		timeOffset = TruncateToInt(float(animTime) - float(elapsed) * newRate);
	}
	rate = newRate;
	SetCycleCount(cycle);
}

void kaAnimBlend::SetStartTime(int _startTime) {
	startTime = _startTime;
	SetCycleCount(cycle);
}

// Gives 0 for an empty slot and -1 for an endless one. Adding timeOffset undoes what SetCycleCount
// took off, so three cycles of 1000 ms at rate 1 give 3000.
int kaAnimBlend::PlayLength() const {
	if (!animNum) {
		return 0;
	}
	if (endTime < 0) {
		return -1;
	}
	return ClampToInt(int64_t(endTime) - startTime + timeOffset);
}

int kaAnimBlend::AnimTime(int currentTime) const {
	const kaAnim *anim = Anim();
	if (!anim) {
		return 0;
	}
	if (frame) {
		return FRAME2MS(frame - 1);
	}
	const int64_t elapsed = int64_t(currentTime) - startTime;
	int time;
	// Rate 1 stays in integers, because a float cannot hold every millisecond above 16777216,
	// under five hours.
	if (rate == 1.0f) {
		time = ClampToInt(elapsed + timeOffset);
	} else {
		time = ClampToInt(int64_t(TruncateToInt(float(elapsed) * rate)) + timeOffset);
	}
	// a cycling anim wraps here; a playing one is clamped by its clip
	const int length = anim->Length();
	// The remainder keeps the sign of a negative time, so the length is added: with length 1000,
	// -300 becomes 700. The result lies from 0 to length - 1.
	if (anim->MD5Anim(0) && length > 0 && cycle < 0) {
		time %= length;
		if (time < 0) {
			time += length;
		}
	}
	return time;
}

// Counts from 1 like the frame field, while the clip counts from 0. An empty slot gives 1.
int kaAnimBlend::GetFrameNumber(int currentTime) const {
	const kaAnim *anim = Anim();
	if (!anim || !anim->MD5Anim(0)) {
		return 1;
	}
	if (frame) {
		return frame;
	}
	frameBlend_t frameinfo;
	anim->MD5Anim(0)->ConvertTimeToFrame(AnimTime(currentTime), cycle, frameinfo);
	return frameinfo.frameA + 1;
}

// A held frame is not ended by endTime, but any slot is done once it has faded to a weight of 0.
bool kaAnimBlend::IsDone(int currentTime) const {
	if (!frame && endTime > 0 && currentTime >= endTime) {
		return true;
	}
	return blendEndValue <= 0.0f && int64_t(currentTime) >= int64_t(blendStartTime) + blendDuration;
}

// Tells whether the pose may differ from the one before. A running blend changes it even when the
// frame is held; after that a held frame or a one-frame clip is new only at its start time.
bool kaAnimBlend::FrameHasChanged(int currentTime) const {
	if (!animNum || (endTime > 0 && currentTime > endTime)) {
		return false;
	}
	if (int64_t(currentTime) < int64_t(blendStartTime) + blendDuration && blendStartValue != blendEndValue) {
		return true;
	}
	if (frame) {
		return currentTime == startTime;
	}
	const kaAnim *anim = Anim();
	if (!anim || !anim->MD5Anim(0)) {
		return true;
	}
	if (anim->MD5Anim(0)->NumFrames() == 1) {
		return currentTime == startTime;
	}
	return true;
}

// Undoes the wrap of a cycling anim so that the end does not lie before the start: with length
// 1000, 950 and 50 become 950 and 1050.
void kaAnimBlend::AnimTimes(const kaAnim *anim, int fromtime, int totime, int &from, int &to) const {
	from = AnimTime(fromtime);
	to = AnimTime(totime);
	if (to < from) {
		to = ClampToInt(int64_t(to) + anim->Length());
	}
}

void kaAnimBlend::CallFrameCommands(kaEntity *ent, int fromtime, int totime) const {
	// The start of the interval is compared with endTime, not its end, so the last step, which
	// reaches past the end, still runs its commands.
	if (!ent || !allowFrameCommands || frame || (endTime > 0 && fromtime > endTime)) {
		return;
	}
	const kaAnim *anim = Anim();
	if (!anim || !anim->HasFrameCommands() || !anim->MD5Anim(0) || totime <= startTime) {
		return;
	}
	int from, to;
	AnimTimes(anim, fromtime, totime, from, to);
	frameBlend_t frame1, frame2;
	anim->MD5Anim(0)->ConvertTimeToFrame(from, cycle, frame1);
	anim->MD5Anim(0)->ConvertTimeToFrame(to, cycle, frame2);
	// the very start fires frame 0 too
	anim->CallFrameCommands(ent, from <= 0 ? -1 : frame1.frameA, frame2.frameA);
}

// Adds this slot's pose for one channel to blendFrame and its weight to blendWeight. Slots are
// called one after another, each mixed in by its share of the weight so far. False means the slot
// gave nothing.
bool kaAnimBlend::BlendAnim(int currentTime, int channel, int numJoints, kaJointQuat *blendFrame,
	float &blendWeight, bool removeOriginOffset, bool overrideBlend, bool printInfo) const {
	const kaAnim *anim = Anim();
	if (!anim || !ClipsFit(anim, numJoints)) {
		return false;
	}
	const float weight = GetWeight(currentTime);
	// An ended or weightless slot is passed over only when an earlier one has given a pose. The
	// first slot still writes its pose, so the frame is not left unset.
	if (blendWeight > 0.0f) {
		if ((endTime >= 0 && currentTime >= endTime) || !weight) {
			return false;
		}
		// Gives this slot exactly its own weight as share: at 0.3 the earlier slots count 0.7, the
		// sum is 1 and the share 0.3. At weight 1 blendWeight becomes 0 and the slot replaces what
		// was there.
		if (overrideBlend) {
			blendWeight = 1.0f - weight;
		}
	}

	// the first contribution to the whole body goes straight into the frame
	const bool direct = channel == ANIMCHANNEL_ALL && !blendWeight;
	// A partial channel works in scratch memory because the root is altered below even when joint
	// 0 is not in the channel's list. Only listed joints are then carried into blendFrame.
	kaJointScratch<kaJointQuat> scratch(direct ? 0 : numJoints);
	kaJointQuat *work = direct ? blendFrame : scratch.Ptr();

	const int *jointList = modelDef->GetChannelJoints(channel);
	const int numList = modelDef->NumJointsOnChannel(channel);
	const int time = AnimTime(currentTime);
	frameBlend_t frametime = {0, 0, 0, 1.0f, 0.0f};
	if (!frame) {
		anim->MD5Anim(0)->ConvertTimeToFrame(time, cycle, frametime);
	}
	auto pose = [&](const kaMD5Anim *md5, kaJointQuat *joints) {
		if (frame) {
			md5->GetSingleFrame(frame - 1, joints, jointList, numList);
		} else {
			md5->GetInterpolatedFrame(frametime, joints, jointList, numList);
		}
	};

	if (anim->NumAnims() == 1) {
		pose(anim->MD5Anim(0), work);
	} else {
		kaJointScratch<kaJointQuat> second(numJoints);
		float mixWeight = 0.0f;
		bool first = true;
		for (int i = 0; i < anim->NumAnims(); i++) {
			if (animWeights[i] <= 0.0f) {
				continue;
			}
			// Added before the share is taken, which keeps the mix normalized. Weights 1, 1 and 2
			// give the second clip 1/2 and the third 2/4, so the final parts are 0.25, 0.25 and
			// 0.5.
			mixWeight += animWeights[i];
			if (first) {
				pose(anim->MD5Anim(i), work);
				first = false;
			} else {
				pose(anim->MD5Anim(i), second.Ptr());
				SIMDProcessor->BlendJoints(work, second.Ptr(), animWeights[i] / mixWeight, jointList, numList);
			}
		}
		if (!mixWeight) {
			return false;
		}
	}

	// Movement and turning taken out of the root here are what BlendDelta and BlendDeltaRotation
	// report. It is done after the clips are mixed, so it holds whatever their weights.
	if (removeOriginOffset) {
		if (allowMove) {
			work[0].t.Zero();
		}
		if (anim->GetAnimFlags().anim_turn) {
			work[0].q = ANIM_TURN_ROOT;
		}
	}

	if (!blendWeight) {
		blendWeight = weight;
		if (channel != ANIMCHANNEL_ALL) {
			for (int i = 0; i < numList; i++) {
				blendFrame[jointList[i]] = work[jointList[i]];
			}
		}
	} else {
		// The sum must include this slot before the division: 0.5 joined by 0.5 gives a share of
		// 0.5.
		blendWeight += weight;
		SIMDProcessor->BlendJoints(blendFrame, work, weight / blendWeight, jointList, numList);
	}

	if (printInfo) {
		if (frame) {
			common->Printf("  %s: '%s', %d, %.2f%%\n", channelNames[channel], anim->FullName(), frame,
				weight * 100.0f);
		} else {
			common->Printf("  %s: '%s', %.3f, %.2f%%\n", channelNames[channel], anim->FullName(),
				frametime.frameA + frametime.weightB, weight * 100.0f);
		}
	}
	return true;
}

bool kaAnimBlend::BlendOrigin(int currentTime, kaVec3 &blendPos, float &blendWeight,
	bool removeOriginOffset) const {
	if (frame || (endTime > 0 && currentTime > endTime)) {
		return false;
	}
	const kaAnim *anim = Anim();
	// When the origin is removed from the pose of a moving anim there is no root position left to
	// report.
	if (!anim || (allowMove && removeOriginOffset)) {
		return false;
	}
	const float weight = GetWeight(currentTime);
	if (!weight) {
		return false;
	}
	const int time = AnimTime(currentTime);
	kaVec3 pos(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < anim->NumAnims(); i++) {
		kaVec3 animpos;
		if (anim->GetOrigin(animpos, i, time, cycle)) {
			pos += animpos * animWeights[i];
		}
	}
	BlendIn(blendPos, blendWeight, pos, weight);
	return true;
}

// Shared test of the two delta methods. The weight may be left unset when the result is null, so
// callers look at the anim first. An anim of weight 0 counts as none.
const kaAnim *kaAnimBlend::MovingAnim(int fromtime, int totime, float &weight) const {
	if (frame || !allowMove || (endTime > 0 && fromtime > endTime)) {
		return nullptr;
	}
	const kaAnim *anim = Anim();
	weight = anim ? GetWeight(totime) : 0.0f;
	return weight ? anim : nullptr;
}

// Gives how far the root moves between the two times. AnimTimes has put the end behind the start,
// so a step across the loop point asks for a time past the clip's length.
void kaAnimBlend::BlendDelta(int fromtime, int totime, kaVec3 &blendDelta, float &blendWeight) const {
	float weight;
	const kaAnim *anim = MovingAnim(fromtime, totime, weight);
	if (!anim) {
		return;
	}
	int time1, time2;
	AnimTimes(anim, fromtime, totime, time1, time2);
	kaVec3 pos1(0.0f, 0.0f, 0.0f), pos2(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < anim->NumAnims(); i++) {
		kaVec3 animpos;
		if (anim->GetOrigin(animpos, i, time1, cycle)) {
			pos1 += animpos * animWeights[i];
		}
		if (anim->GetOrigin(animpos, i, time2, cycle)) {
			pos2 += animpos * animWeights[i];
		}
	}
	BlendIn(blendDelta, blendWeight, pos2 - pos1, weight);
}

// Only "anim_turn" anims turn their owner. Both end rotations are mixed clip by clip with the same
// normalized shares as in BlendAnim, and the difference is taken once at the end.
void kaAnimBlend::BlendDeltaRotation(int fromtime, int totime, kaQuat &blendDelta, float &blendWeight) const {
	float weight;
	const kaAnim *anim = MovingAnim(fromtime, totime, weight);
	if (!anim || !anim->GetAnimFlags().anim_turn) {
		return;
	}
	int time1, time2;
	AnimTimes(anim, fromtime, totime, time1, time2);
	kaQuat q1(0.0f, 0.0f, 0.0f, 1.0f), q2(0.0f, 0.0f, 0.0f, 1.0f);
	float mixWeight = 0.0f;
	bool first = true;
	for (int i = 0; i < anim->NumAnims(); i++) {
		if (animWeights[i] <= 0.0f) {
			continue;
		}
		mixWeight += animWeights[i];
		kaQuat a, b;
		anim->GetOriginRotation(a, i, time1, cycle);
		anim->GetOriginRotation(b, i, time2, cycle);
		if (first) {
			q1 = a;
			q2 = b;
			first = false;
		} else {
			const float lerp = animWeights[i] / mixWeight;
			q1.Slerp(q1, a, lerp);
			q2.Slerp(q2, b, lerp);
		}
	}
	// the turn from the first time to the second
	const kaQuat delta = q1.Inverse() * q2;
	// The same running average as BlendIn, but by Slerp, since rotations cannot be averaged by
	// adding parts.
	if (!blendWeight) {
		blendDelta = delta;
		blendWeight = weight;
	} else {
		blendDelta.Slerp(blendDelta, delta, weight / (blendWeight + weight));
		blendWeight += weight;
	}
}

// Grows bounds and does not clear it, so several slots can be gathered. Every synced clip counts
// whatever its weight, which may make the box larger than the mixed pose.
bool kaAnimBlend::AddBounds(int currentTime, kaBounds &bounds, bool removeOriginOffset) const {
	if (endTime > 0 && currentTime > endTime) {
		return false;
	}
	const kaAnim *anim = Anim();
	if (!anim || !GetWeight(currentTime)) {
		return false;
	}
	const int time = AnimTime(currentTime);
	// Matches BlendAnim: the root keeps its position unless the anim may move and the offset is
	// removed, and then the box must follow it.
	const bool addOrigin = !allowMove || !removeOriginOffset;
	for (int i = 0; i < anim->NumAnims(); i++) {
		const kaMD5Anim *md5 = anim->MD5Anim(i);
		if (!md5) {
			continue;
		}
		kaBounds b;
		md5->GetBounds(b, time, cycle);
		if (addOrigin) {
			kaVec3 pos;
			md5->GetOrigin(pos, time, cycle);
			b.TranslateSelf(pos);
		}
		bounds.AddBounds(b);
	}
	return true;
}
