// A path that is a function of time.
#include "vesk/physics/Physics_Parametric.h"

#include <cstring>

#include "kalib/BitMsg.h"
#include "kalib/math/Math.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Push.h"

namespace {

// The interpolation set up afresh: an empty one keeps no phase of the last.
template <class T>
void InitInterpolation(kaInterpolateAccelDecelLinear<T> &ip, float startTime, float accelTime, float decelTime,
	float duration, const T &startValue, const T &endValue) {
	// Init alone would work on the old object; starting from a new one leaves nothing of the
	// previous motion behind.
	ip = kaInterpolateAccelDecelLinear<T>();
	ip.Init(startTime, accelTime, decelTime, duration, startValue, endValue);
}

// WriteDelta and ReadDelta work on integers, so floats travel as their bit patterns and arrive
// without rounding.
int FloatBits(float f) {
	return int(kaMath::FloatBits(f));
}

// A float against 0 in a snapshot: only a changed value is sent.
void WriteAgainstZero(kaBitMsgDelta &msg, float f) {
	msg.WriteDelta(FloatBits(0.0f), FloatBits(f), 32);
}

// The base has to be the same 0 that WriteAgainstZero used, or the value read would differ from
// the one sent.
float ReadAgainstZero(const kaBitMsgDelta &msg) {
	return kaMath::BitsFloat(uint32_t(msg.ReadDelta(FloatBits(0.0f), 32)));
}

// Serves both kaVec3 and kaAngles, component by component. The call inside picks the float
// overload, since a plain function that fits exactly is preferred to a template.
template <class T>
void WriteAgainstZero(kaBitMsgDelta &msg, const T &v) {
	for (int i = 0; i < 3; i++) {
		WriteAgainstZero(msg, v[i]);
	}
}

template <class T>
void ReadAgainstZero(const kaBitMsgDelta &msg, T &v) {
	for (int i = 0; i < 3; i++) {
		v[i] = ReadAgainstZero(msg);
	}
}

// The type goes out whole, its EXTRAPOLATION_NOSTOP flag included, so type and flag together have
// to fit in 8 bits. The speed comes before the base speed here, the other way round from the
// savegame.
template <class T>
void WriteExtrapolation(kaBitMsgDelta &msg, const kaExtrapolate<T> &e) {
	msg.WriteBits(e.GetExtrapolationType(), 8);
	WriteAgainstZero(msg, e.GetStartTime());
	WriteAgainstZero(msg, e.GetDuration());
	WriteAgainstZero(msg, e.GetStartValue());
	WriteAgainstZero(msg, e.GetSpeed());
	WriteAgainstZero(msg, e.GetBaseSpeed());
}

template <class T>
void ReadExtrapolation(const kaBitMsgDelta &msg, kaExtrapolate<T> &e) {
	const int type = msg.ReadBits(8);
	const float startTime = ReadAgainstZero(msg);
	const float duration = ReadAgainstZero(msg);
	T startValue, speed, baseSpeed;
	ReadAgainstZero(msg, startValue);
	ReadAgainstZero(msg, speed);
	ReadAgainstZero(msg, baseSpeed);
	// Init takes the base speed before the speed, unlike the order in which they were read. Both
	// have the same type, so the compiler would not notice a swap.
	e.Init(startTime, duration, startValue, baseSpeed, speed, type);
}

template <class T>
void WriteInterpolation(kaBitMsgDelta &msg, const kaInterpolateAccelDecelLinear<T> &ip) {
	WriteAgainstZero(msg, ip.GetStartTime());
	WriteAgainstZero(msg, ip.GetAcceleration());
	WriteAgainstZero(msg, ip.GetDeceleration());
	WriteAgainstZero(msg, ip.GetDuration());
	WriteAgainstZero(msg, ip.GetStartValue());
	WriteAgainstZero(msg, ip.GetEndValue());
}

// Collects all the fields first, because the interpolation is rebuilt in one go and not patched
// field by field.
template <class T>
void ReadInterpolation(const kaBitMsgDelta &msg, kaInterpolateAccelDecelLinear<T> &ip) {
	const float startTime = ReadAgainstZero(msg);
	const float accelTime = ReadAgainstZero(msg);
	const float decelTime = ReadAgainstZero(msg);
	const float duration = ReadAgainstZero(msg);
	T startValue, endValue;
	ReadAgainstZero(msg, startValue);
	ReadAgainstZero(msg, endValue);
	InitInterpolation(ip, startTime, accelTime, decelTime, duration, startValue, endValue);
}

// These overloads let the savegame templates below handle positions and angles with the same code.
void WriteValue(kaSaveGame *savefile, const kaVec3 &v) {
	savefile->WriteVec3(v);
}
void WriteValue(kaSaveGame *savefile, const kaAngles &a) {
	savefile->WriteAngles(a);
}
void ReadValue(kaRestoreGame *savefile, kaVec3 &v) {
	savefile->ReadVec3(v);
}
void ReadValue(kaRestoreGame *savefile, kaAngles &a) {
	savefile->ReadAngles(a);
}

// The order here is the savegame format, and RestoreExtrapolation reads the same sequence: type,
// times, start value, base speed, speed.
template <class T>
void SaveExtrapolation(kaSaveGame *savefile, const kaExtrapolate<T> &e) {
	savefile->WriteInt(e.GetExtrapolationType());
	savefile->WriteFloat(e.GetStartTime());
	savefile->WriteFloat(e.GetDuration());
	WriteValue(savefile, e.GetStartValue());
	WriteValue(savefile, e.GetBaseSpeed());
	WriteValue(savefile, e.GetSpeed());
}

template <class T>
void RestoreExtrapolation(kaRestoreGame *savefile, kaExtrapolate<T> &e) {
	int type;
	float startTime, duration;
	T startValue, baseSpeed, speed;
	savefile->ReadInt(type);
	savefile->ReadFloat(startTime);
	savefile->ReadFloat(duration);
	ReadValue(savefile, startValue);
	ReadValue(savefile, baseSpeed);
	ReadValue(savefile, speed);
	e.Init(startTime, duration, startValue, baseSpeed, speed, type);
}

// Times first, then the two end points; RestoreInterpolation reads them back in that order.
template <class T>
void SaveInterpolation(kaSaveGame *savefile, const kaInterpolateAccelDecelLinear<T> &ip) {
	savefile->WriteFloat(ip.GetStartTime());
	savefile->WriteFloat(ip.GetAcceleration());
	savefile->WriteFloat(ip.GetDeceleration());
	savefile->WriteFloat(ip.GetDuration());
	WriteValue(savefile, ip.GetStartValue());
	WriteValue(savefile, ip.GetEndValue());
}

template <class T>
void RestoreInterpolation(kaRestoreGame *savefile, kaInterpolateAccelDecelLinear<T> &ip) {
	float startTime, accelTime, decelTime, duration;
	T startValue, endValue;
	savefile->ReadFloat(startTime);
	savefile->ReadFloat(accelTime);
	savefile->ReadFloat(decelTime);
	savefile->ReadFloat(duration);
	ReadValue(savefile, startValue);
	ReadValue(savefile, endValue);
	InitInterpolation(ip, startTime, accelTime, decelTime, duration, startValue, endValue);
}

// Writes everything in the state but the spline pointer. The timing of the spline is written,
// though the curve itself is not.
void SavePState(kaSaveGame *savefile, const parametricPState_s &state) {
	savefile->WriteInt(state.time);
	savefile->WriteInt(state.atRest);
	savefile->WriteBool(state.useSplineAngles);
	savefile->WriteVec3(state.origin);
	savefile->WriteAngles(state.angles);
	savefile->WriteMat3(state.axis);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteAngles(state.localAngles);
	SaveExtrapolation(savefile, state.linearExtrapolation);
	SaveExtrapolation(savefile, state.angularExtrapolation);
	SaveInterpolation(savefile, state.linearInterpolation);
	SaveInterpolation(savefile, state.angularInterpolation);
	// the spline's own order: start, acceleration, duration, deceleration
	const kaInterpolateAccelDecelLinear<float> &s = state.splineInterpolation;
	savefile->WriteFloat(s.GetStartTime());
	savefile->WriteFloat(s.GetAcceleration());
	savefile->WriteFloat(s.GetDuration());
	savefile->WriteFloat(s.GetDeceleration());
	savefile->WriteFloat(s.GetStartValue());
	savefile->WriteFloat(s.GetEndValue());
}

// Mirrors SavePState field by field and does not touch state.spline, so Restore has to deal with
// that pointer itself.
void RestorePState(kaRestoreGame *savefile, parametricPState_s &state) {
	savefile->ReadInt(state.time);
	savefile->ReadInt(state.atRest);
	savefile->ReadBool(state.useSplineAngles);
	savefile->ReadVec3(state.origin);
	savefile->ReadAngles(state.angles);
	savefile->ReadMat3(state.axis);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadAngles(state.localAngles);
	RestoreExtrapolation(savefile, state.linearExtrapolation);
	RestoreExtrapolation(savefile, state.angularExtrapolation);
	RestoreInterpolation(savefile, state.linearInterpolation);
	RestoreInterpolation(savefile, state.angularInterpolation);
	// The duration is read before the deceleration, while InitInterpolation takes them the other
	// way round; the named locals keep the two orders apart.
	float startTime, accelTime, duration, decelTime, startValue, endValue;
	savefile->ReadFloat(startTime);
	savefile->ReadFloat(accelTime);
	savefile->ReadFloat(duration);
	savefile->ReadFloat(decelTime);
	savefile->ReadFloat(startValue);
	savefile->ReadFloat(endValue);
	InitInterpolation(state.splineInterpolation, startTime, accelTime, decelTime, duration, startValue, endValue);
}

// The interpolation stopped: no phases, no values.
template <class T>
void ClearInterpolation(kaInterpolateAccelDecelLinear<T> &ip, const T &zero) {
	// The zero duration is what matters: Evaluate takes it to mean that no interpolation is set,
	// and uses the extrapolation instead.
	InitInterpolation(ip, 0.0f, 0.0f, 0.0f, 0.0f, zero, zero);
}

}  // namespace

// The pose is worked out from the time, not built up step by step. The setters store a motion and
// wake the object; Evaluate reads the motion at the end time, adds the master, lets a pusher push,
// and links the clip model. The motions live in the master's space while bound (localOrigin,
// localAngles), and origin, angles and axis hold the result in the world.
KA_GAME_CLASS_DEFINE(kaPhysics_Parametric, kaPhysics_Base)
KA_GAME_CLASS_END

kaPhysics_Parametric::kaPhysics_Parametric() {
	// The state starts awake, with no motion at all, so the first Evaluate finds nothing to do and
	// puts it to rest.
	current.time = gameCore->GetTime();
	current.atRest = -1;
	current.useSplineAngles = false;
	current.origin.Zero();
	current.angles.Zero();
	current.axis.Identity();
	current.localOrigin.Zero();
	current.localAngles.Zero();
	current.linearExtrapolation.Init(0, 0, vec3_origin, vec3_origin, vec3_origin, EXTRAPOLATION_NONE);
	current.angularExtrapolation.Init(0, 0, ang_zero, ang_zero, ang_zero, EXTRAPOLATION_NONE);
	ClearInterpolation(current.linearInterpolation, vec3_origin);
	ClearInterpolation(current.angularInterpolation, ang_zero);
	current.spline = nullptr;
	// Stands in until SetSpline replaces it. Evaluate does not read it while there is no spline,
	// but GetSplineAcceleration and GetSplineDeceleration answer 1 from it.
	current.splineInterpolation.Init(0, 1, 1, 2, 0.0f, 0.0f);
	saved = current;

	isPusher = false;
	pushFlags = 0;
	clipModel = nullptr;
	memset(&pushResults, 0, sizeof(pushResults));
	isBlocked = false;
	hasMaster = false;
	isOrientated = false;
}

// The object owns its clip model and its spline. saved.spline may be the same pointer as
// current.spline, so just the one in current is deleted.
kaPhysics_Parametric::~kaPhysics_Parametric() {
	delete clipModel;
	clipModel = nullptr;
	delete current.spline;
	current.spline = nullptr;
}

// The clip model is written right after isPusher, which lets Restore check the two against each
// other as soon as both are read.
void kaPhysics_Parametric::Save(kaSaveGame *savefile) const {
	SavePState(savefile, current);
	SavePState(savefile, saved);
	savefile->WriteBool(isPusher);
	savefile->WriteClipModel(clipModel);
	savefile->WriteInt(pushFlags);
	savefile->WriteTrace(pushResults);
	savefile->WriteBool(isBlocked);
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(isOrientated);
}

void kaPhysics_Parametric::Restore(kaRestoreGame *savefile) {
	// the spline is not saved: its owner sets it again
	delete current.spline;
	// Overwrites the state but leaves the spline pointer as it was, now pointing at a deleted
	// curve; it is set to null right after.
	RestorePState(savefile, current);
	RestorePState(savefile, saved);
	current.spline = nullptr;
	saved.spline = nullptr;
	savefile->ReadBool(isPusher);
	// The old model is freed before the saved one takes its place, as this object owns it.
	delete clipModel;
	clipModel = nullptr;
	savefile->ReadClipModel(clipModel);
	// A pusher uses its clip model in Evaluate without a null check, so a savegame that lacks one
	// is refused here.
	if (isPusher && !clipModel) {
		savefile->Error("kaPhysics_Parametric::Restore: a pusher without a clip model");
	}
	savefile->ReadInt(pushFlags);
	savefile->ReadTrace(pushResults);
	savefile->ReadBool(isBlocked);
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(isOrientated);
}

// Uses current.origin and current.axis, so both have to be final before the call. Without a clip
// model there is nothing to link.
void kaPhysics_Parametric::Link() {
	if (clipModel) {
		clipModel->Link(gameCore->GetClip(), self, 0, current.origin, current.axis);
	}
}

void kaPhysics_Parametric::MasterPosition(kaVec3 &masterOrigin, kaMat3 &masterAxis) const {
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
}

// The clip model has to be set first, since Evaluate relies on it for a pusher.
void kaPhysics_Parametric::SetPusher(int flags) {
	assert( clipModel );
	isPusher = true;
	pushFlags = flags;
}

// Times are in milliseconds, and base is relative to the master while bound. The world origin
// follows at the next Evaluate. This motion shows only while there is no spline and the linear
// interpolation has a duration of 0, as Evaluate prefers those.
void kaPhysics_Parametric::SetLinearExtrapolation(extrapolation_t type, int time, int duration, const kaVec3 &base,
	const kaVec3 &speed, const kaVec3 &baseSpeed) {
	current.time = gameCore->GetTime();
	current.linearExtrapolation.Init(float(time), float(duration), base, baseSpeed, speed, type);
	current.localOrigin = base;
	Activate();
}

// Works as the linear one does, for the angles. An angular interpolation with a duration takes
// precedence over it.
void kaPhysics_Parametric::SetAngularExtrapolation(extrapolation_t type, int time, int duration,
	const kaAngles &base, const kaAngles &speed, const kaAngles &baseSpeed) {
	current.time = gameCore->GetTime();
	current.angularExtrapolation.Init(float(time), float(duration), base, baseSpeed, speed, type);
	current.localAngles = base;
	Activate();
}

// The answer may carry the EXTRAPOLATION_NOSTOP flag, so comparing it with a bare type can fail:
// after SetLinearVelocity it is linear and nostop combined.
extrapolation_t kaPhysics_Parametric::GetLinearExtrapolationType() const {
	return extrapolation_t(current.linearExtrapolation.GetExtrapolationType());
}

extrapolation_t kaPhysics_Parametric::GetAngularExtrapolationType() const {
	return extrapolation_t(current.angularExtrapolation.GetExtrapolationType());
}

// While its duration is not 0, this motion overrides the linear extrapolation, even after it has
// ended; Evaluate looks at the duration, not at the end time.
void kaPhysics_Parametric::SetLinearInterpolation(int time, int accelTime, int decelTime, int duration,
	const kaVec3 &startPos, const kaVec3 &endPos) {
	current.time = gameCore->GetTime();
	InitInterpolation(current.linearInterpolation, float(time), float(accelTime), float(decelTime), float(duration),
		startPos, endPos);
	current.localOrigin = startPos;
	Activate();
}

// Goes on alongside any linear motion or spline, as Evaluate works out position and angles
// separately.
void kaPhysics_Parametric::SetAngularInterpolation(int time, int accelTime, int decelTime, int duration,
	const kaAngles &startAng, const kaAngles &endAng) {
	current.time = gameCore->GetTime();
	InitInterpolation(current.angularInterpolation, float(time), float(accelTime), float(decelTime),
		float(duration), startAng, endAng);
	current.localAngles = startAng;
	Activate();
}

// Takes over the spline and deletes the one before, unless it is the same object set again with
// new timing. A null spline removes the path and leaves the linear motions to decide.
void kaPhysics_Parametric::SetSpline(kaCurve_Spline<kaVec3> *spline, int accel, int decel, bool useSplineAngles) {
	if (current.spline != spline) {
		delete current.spline;
	}
	current.spline = spline;
	if (spline) {
		// The interpolation turns time into distance along the curve. With knots from 1000 to 5000
		// ms and a length of 400, it runs from 0 to 400 over 4000 ms, easing in and out by accel
		// and decel.
		const float startTime = spline->GetTime(0);
		const float endTime = spline->GetTime(spline->GetNumValues() - 1);
		const float length = spline->GetLengthForTime(endTime);
		InitInterpolation(current.splineInterpolation, startTime, float(accel), float(decel), endTime - startTime, 0.0f,
			length);
	}
	current.useSplineAngles = useSplineAngles;
	Activate();
}

int kaPhysics_Parametric::GetSplineAcceleration() const {
	return int(current.splineInterpolation.GetAcceleration());
}

int kaPhysics_Parametric::GetSplineDeceleration() const {
	return int(current.splineInterpolation.GetDeceleration());
}

// The new model belongs to this object from here on. The old one is deleted only when freeOld is
// set and it is not the same model; otherwise it is left to the caller.
void kaPhysics_Parametric::SetClipModel(kaClipModel *model, float, int, bool freeOld) {
	assert( self );
	assert( model );
	if (clipModel && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	Link();
}

kaClipModel *kaPhysics_Parametric::GetClipModel(int) const {
	return clipModel;
}

// The comparison converts to 1 with a model and to 0 without.
int kaPhysics_Parametric::GetNumClipModels() const {
	return clipModel != nullptr;
}

// Mass plays no part in a motion given by time: setting it does nothing, and GetMass answers 0.
void kaPhysics_Parametric::SetMass(float, int) {}

float kaPhysics_Parametric::GetMass(int) const {
	return 0.0f;
}

void kaPhysics_Parametric::SetContents(int contents, int) {
	if (clipModel) {
		clipModel->SetContents(contents);
	}
}

int kaPhysics_Parametric::GetContents(int) const {
	return clipModel ? clipModel->GetContents() : 0;
}

// Without a clip model the shared bounds_zero is returned, so the reference stays valid.
const kaBounds &kaPhysics_Parametric::GetBounds(int) const {
	return clipModel ? clipModel->GetBounds() : bounds_zero;
}

const kaBounds &kaPhysics_Parametric::GetAbsBounds(int) const {
	return clipModel ? clipModel->GetAbsBounds() : bounds_zero;
}

// Reads current.time, so Evaluate has to store the new time before it asks. At rest means that
// each motion is over: a part that has arrived but is still turning stays active.
bool kaPhysics_Parametric::TestIfAtRest() const {
	// The flag is masked off so that a type of none is recognised with or without it.
	const int lin = current.linearExtrapolation.GetExtrapolationType() & ~EXTRAPOLATION_NOSTOP;
	const int ang = current.angularExtrapolation.GetExtrapolationType() & ~EXTRAPOLATION_NOSTOP;
	// Nothing drives the object, so it rests whatever the time.
	if (lin == EXTRAPOLATION_NONE && ang == EXTRAPOLATION_NONE &&
		current.linearInterpolation.GetDuration() == 0.0f && current.angularInterpolation.GetDuration() == 0.0f &&
		!current.spline) {
		return true;
	}
	const float time = float(current.time);
	if (!current.linearExtrapolation.IsDone(time) || !current.angularExtrapolation.IsDone(time)) {
		return false;
	}
	if (!current.linearInterpolation.IsDone(time) || !current.angularInterpolation.IsDone(time)) {
		return false;
	}
	if (current.spline && !current.spline->IsDone(time)) {
		return false;
	}
	return true;
}

// The motions are kept; atRest and the deactivation are all that change, and Activate undoes both.
void kaPhysics_Parametric::Rest() {
	current.atRest = gameCore->GetTime();
	gameCore->DeactivatePhysics(self);
}

// The step length is ignored: the pose depends on the end time alone, so long and short steps
// reach the same place and no error builds up.
bool kaPhysics_Parametric::Evaluate(int, int endTimeMSec) {
	// Kept to undo the move if a pusher is blocked, and to tell at the end whether anything moved.
	const kaVec3 oldLocalOrigin = current.localOrigin;
	const kaVec3 oldOrigin = current.origin;
	const kaAngles oldLocalAngles = current.localAngles;
	const kaAngles oldAngles = current.angles;
	const kaMat3 oldAxis = current.axis;
	const float t = float(endTimeMSec);

	// Cleared on each evaluation, so the blocking getters speak of the latest one.
	isBlocked = false;
	current.localOrigin.Zero();
	current.localAngles.Zero();

	if (current.spline) {
		// Time gives the distance travelled, and the distance gives the curve time, found to
		// within 0.01. The speed therefore follows the easing and not the spacing of the knots.
		const float length = current.splineInterpolation.GetCurrentValue(t);
		const float curveTime = current.spline->GetTimeForLength(length, 0.01f);
		current.localOrigin = current.spline->GetCurrentValue(curveTime);
		if (current.useSplineAngles) {
			// The direction of travel gives the angles. The angular motion below is added to them,
			// so it acts as an offset from the heading.
			current.localAngles = current.spline->GetCurrentFirstDerivative(curveTime).ToAngles();
		}
	} else if (current.linearInterpolation.GetDuration() != 0.0f) {
		current.localOrigin += current.linearInterpolation.GetCurrentValue(t);
	} else {
		current.localOrigin += current.linearExtrapolation.GetCurrentValue(t);
	}

	if (current.angularInterpolation.GetDuration() != 0.0f) {
		current.localAngles += current.angularInterpolation.GetCurrentValue(t);
	} else {
		current.localAngles += current.angularExtrapolation.GetCurrentValue(t);
	}
	// Brings each angle into one turn, so that 370 degrees becomes 10.
	current.localAngles.Normalize360();

	current.origin = current.localOrigin;
	current.angles = current.localAngles;
	current.axis = current.localAngles.ToMat3();

	if (hasMaster) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		// With an unturned master the rotation would change nothing, so adding the origin is
		// enough.
		if (masterAxis == mat3_identity) {
			current.origin = current.origin + masterOrigin;
		} else {
			// The offset turns with the master before the master's origin is added: with the
			// master at (100, 0, 0) and its x axis along the world's y, a local (10, 0, 0) ends at
			// (100, 10, 0).
			current.origin = current.origin * masterAxis + masterOrigin;
			// Without orientation the origin still swings round with the master, but the angles
			// stay the object's own.
			if (isOrientated) {
				current.axis *= masterAxis;
				current.angles = current.axis.ToAngles();
			}
		}
	}

	if (isPusher) {
		// Tries the whole move from the old pose to the new one against whatever stands in the
		// way. A fraction below 1 means that it could not be completed.
		gameCore->GetPush().ClipPush(pushResults, self, pushFlags, oldOrigin, oldAxis, current.origin, current.axis);
		if (pushResults.fraction < 1.0f) {
			// A blocked move is undone as a whole: the clip model goes back to the old pose, and
			// the local and world values with it. current.time is not advanced, which lets
			// UpdateTime work out how long the motion was held up.
			clipModel->Link(gameCore->GetClip(), self, 0, oldOrigin, oldAxis);
			current.localOrigin = oldLocalOrigin;
			current.origin = oldOrigin;
			current.localAngles = oldLocalAngles;
			current.angles = oldAngles;
			current.axis = oldAxis;
			isBlocked = true;
			return false;
		}
		// Taken from the axis again, so that the two describe the same pose.
		current.angles = current.axis.ToAngles();
	}

	Link();
	// Has to come before TestIfAtRest, which judges the motions at current.time.
	current.time = endTimeMSec;
	if (TestIfAtRest()) {
		Rest();
	}
	return current.origin != oldOrigin || current.axis != oldAxis;
}

// Moves every motion later by the time that passed without movement, so it resumes where it
// stopped and does not jump ahead. With current.time at 1000 and an end time of 1016, each start
// time moves on by 16 ms.
void kaPhysics_Parametric::UpdateTime(int endTimeMSec) {
	const int timeLeap = endTimeMSec - current.time;
	const float leap = float(timeLeap);
	current.time = endTimeMSec;
	current.linearExtrapolation.SetStartTime(current.linearExtrapolation.GetStartTime() + leap);
	current.angularExtrapolation.SetStartTime(current.angularExtrapolation.GetStartTime() + leap);
	current.linearInterpolation.SetStartTime(current.linearInterpolation.GetStartTime() + leap);
	current.angularInterpolation.SetStartTime(current.angularInterpolation.GetStartTime() + leap);
	if (current.spline) {
		// The curve and its timing have to shift together: Evaluate reads the distance from the
		// one, and TestIfAtRest asks the other whether the path is over.
		current.spline->ShiftTime(leap);
		current.splineInterpolation.SetStartTime(current.splineInterpolation.GetStartTime() + leap);
	}
}

int kaPhysics_Parametric::GetTime() const {
	return current.time;
}

// Needed after any change of motion, because an object at rest has been taken off the active
// physics.
void kaPhysics_Parametric::Activate() {
	current.atRest = -1;
	gameCore->ActivatePhysics(self);
}

bool kaPhysics_Parametric::IsAtRest() const {
	return current.atRest >= 0;
}

int kaPhysics_Parametric::GetRestStartTime() const {
	return current.atRest;
}

bool kaPhysics_Parametric::IsPushable() const {
	return false;
}

void kaPhysics_Parametric::SaveState() {
	saved = current;
}

// The clip model is not part of the state, so it has to be linked again at the restored pose.
void kaPhysics_Parametric::RestoreState() {
	current = saved;
	Link();
}

// newOrigin is relative to the master while bound. It becomes the start value of the motions, as a
// position written to the state alone would be replaced at the next Evaluate.
void kaPhysics_Parametric::SetOrigin(const kaVec3 &newOrigin, int) {
	current.linearExtrapolation.SetStartValue(newOrigin);
	current.linearInterpolation.SetStartValue(newOrigin);
	current.localOrigin = current.linearExtrapolation.GetCurrentValue(float(current.time));
	if (hasMaster) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		current.origin = masterOrigin + current.localOrigin * masterAxis;
	} else {
		current.origin = current.localOrigin;
	}
	Link();
	Activate();
}

// The motions hold angles, so the axis is converted before it becomes their start value. The
// master's axis is applied only when the object turns with its master, as in Evaluate.
void kaPhysics_Parametric::SetAxis(const kaMat3 &newAxis, int) {
	current.localAngles = newAxis.ToAngles();
	current.angularExtrapolation.SetStartValue(current.localAngles);
	current.angularInterpolation.SetStartValue(current.localAngles);
	current.localAngles = current.angularExtrapolation.GetCurrentValue(float(current.time));
	if (hasMaster && isOrientated) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		MasterPosition(masterOrigin, masterAxis);
		current.axis = current.localAngles.ToMat3() * masterAxis;
		current.angles = current.axis.ToAngles();
	} else {
		current.axis = current.localAngles.ToMat3();
		current.angles = current.localAngles;
	}
	Link();
	Activate();
}

// Does nothing, and neither does Rotate: the next Evaluate would work the pose out from the time
// again and lose the change.
void kaPhysics_Parametric::Translate(const kaVec3 &, int) {}

void kaPhysics_Parametric::Rotate(const kaRotation &, int) {}

const kaVec3 &kaPhysics_Parametric::GetOrigin(int) const {
	return current.origin;
}

const kaMat3 &kaPhysics_Parametric::GetAxis(int) const {
	return current.axis;
}

// An open-ended linear motion: the duration is 0 and the nostop flag keeps it going. The
// interpolation is cleared because Evaluate would otherwise prefer it.
void kaPhysics_Parametric::SetLinearVelocity(const kaVec3 &newLinearVelocity, int) {
	SetLinearExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), gameCore->GetTime(), 0,
		current.origin, newLinearVelocity, vec3_origin);
	ClearInterpolation(current.linearInterpolation, vec3_origin);
	Activate();
}

// The direction of the vector is the axis of rotation and its length the speed in radians. A
// vector of (0, 0, 1.5708) becomes 90 degrees about z, which is then stored as a speed in angles.
void kaPhysics_Parametric::SetAngularVelocity(const kaVec3 &newAngularVelocity, int) {
	kaVec3 vec = newAngularVelocity;
	const float angle = vec.Normalize() * kaMath::M_RAD2DEG;
	const kaRotation rotation(vec3_origin, vec, angle);
	SetAngularExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), gameCore->GetTime(), 0,
		current.angles, rotation.ToAngles(), ang_zero);
	ClearInterpolation(current.angularInterpolation, ang_zero);
	Activate();
}

// The result sits in a static shared by all objects of this class, so copy it before the next
// call. It is the speed of the extrapolation, taken at the game time and not at current.time.
const kaVec3 &kaPhysics_Parametric::GetLinearVelocity(int) const {
	static kaVec3 curLinearVelocity;
	curLinearVelocity = current.linearExtrapolation.GetCurrentSpeed(float(gameCore->GetTime()));
	return curLinearVelocity;
}

// Shares one static among all objects, as GetLinearVelocity does. The speed in angles is converted
// back to a rotation vector.
const kaVec3 &kaPhysics_Parametric::GetAngularVelocity(int) const {
	static kaVec3 curAngularVelocity;
	const kaAngles angles = current.angularExtrapolation.GetCurrentSpeed(float(gameCore->GetTime()));
	curAngularVelocity = angles.ToAngularVelocity();
	return curAngularVelocity;
}

void kaPhysics_Parametric::DisableClip() {
	if (clipModel) {
		clipModel->Disable();
	}
}

void kaPhysics_Parametric::EnableClip() {
	if (clipModel) {
		clipModel->Enable();
	}
}

void kaPhysics_Parametric::UnlinkClip() {
	if (clipModel) {
		clipModel->Unlink();
	}
}

void kaPhysics_Parametric::LinkClip() {
	Link();
}

// Binding keeps the world pose and works out the local one from it. MasterPosition asks by self
// and not by the argument, so the entity's own binding has to be in place before this call.
void kaPhysics_Parametric::SetMaster(kaEntity *master, const bool orientated) {
	if (master) {
		if (!hasMaster) {
			kaVec3 masterOrigin;
			kaMat3 masterAxis;
			MasterPosition(masterOrigin, masterAxis);
			// The reverse of the sum in Evaluate: take off the master's origin, then turn back.
			// The transpose of a rotation matrix is its inverse.
			current.localOrigin = (current.origin - masterOrigin) * masterAxis.Transpose();
			if (orientated) {
				current.localAngles = (current.axis * masterAxis.Transpose()).ToAngles();
			} else {
				// Without orientation the master's axis is never applied, so the local angles are
				// simply the world ones.
				current.localAngles = current.axis.ToAngles();
			}
			// The extrapolations have to start from the new local pose, or the next Evaluate would
			// read the old world values as offsets from the master.
			current.linearExtrapolation.SetStartValue(current.localOrigin);
			current.angularExtrapolation.SetStartValue(current.localAngles);
			hasMaster = true;
			isOrientated = orientated;
		}
	} else if (hasMaster) {
		// stop where it is
		current.localOrigin = current.origin;
		current.localAngles = current.angles;
		SetLinearExtrapolation(EXTRAPOLATION_NONE, 0, 0, current.origin, vec3_origin, vec3_origin);
		SetAngularExtrapolation(EXTRAPOLATION_NONE, 0, 0, current.angles, ang_zero, ang_zero);
		hasMaster = false;
	}
}

// Null unless the latest evaluation was blocked. The pointer leads to a member that the next push
// overwrites.
const trace_t *kaPhysics_Parametric::GetBlockingInfo() const {
	return isBlocked ? &pushResults : nullptr;
}

kaEntity *kaPhysics_Parametric::GetBlockingEntity() const {
	return isBlocked ? EntityInSlot(pushResults.contact.entityNum) : nullptr;
}

// Follows the same precedence as Evaluate: spline, then interpolation, then extrapolation. A
// closed spline has no end and answers 0.
int kaPhysics_Parametric::GetLinearEndTime() const {
	if (current.spline) {
		if (current.spline->GetBoundaryType() == kaCurve_Spline<kaVec3>::BT_CLOSED) {
			return 0;
		}
		return int(current.spline->GetTime(current.spline->GetNumValues() - 1));
	}
	if (current.linearInterpolation.GetDuration() != 0.0f) {
		return int(current.linearInterpolation.GetEndTime());
	}
	return int(current.linearExtrapolation.GetEndTime());
}

int kaPhysics_Parametric::GetAngularEndTime() const {
	if (current.angularInterpolation.GetDuration() != 0.0f) {
		return int(current.angularInterpolation.GetEndTime());
	}
	return int(current.angularExtrapolation.GetEndTime());
}

// The local pose is sent as a difference from the world one; without a master the two are usually
// equal, and little has to be sent. The spline is not part of the snapshot.
void kaPhysics_Parametric::WriteToSnapshot(kaBitMsgDelta &msg) const {
	msg.WriteBits(current.time, 32);
	msg.WriteBits(current.atRest, 32);
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.origin[i]);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.angles[i]);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteDelta(FloatBits(current.origin[i]), FloatBits(current.localOrigin[i]), 32);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteDelta(FloatBits(current.angles[i]), FloatBits(current.localAngles[i]), 32);
	}
	WriteExtrapolation(msg, current.linearExtrapolation);
	WriteExtrapolation(msg, current.angularExtrapolation);
	WriteInterpolation(msg, current.linearInterpolation);
	WriteInterpolation(msg, current.angularInterpolation);
}

// Reads in the order of WriteToSnapshot. The world origin and angles have to come first, since
// they are the base from which the local ones are decoded.
void kaPhysics_Parametric::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	current.time = msg.ReadBits(32);
	current.atRest = msg.ReadBits(32);
	for (int i = 0; i < 3; i++) {
		current.origin[i] = msg.ReadFloat();
	}
	for (int i = 0; i < 3; i++) {
		current.angles[i] = msg.ReadFloat();
	}
	for (int i = 0; i < 3; i++) {
		current.localOrigin[i] = kaMath::BitsFloat(uint32_t(msg.ReadDelta(FloatBits(current.origin[i]), 32)));
	}
	for (int i = 0; i < 3; i++) {
		current.localAngles[i] = kaMath::BitsFloat(uint32_t(msg.ReadDelta(FloatBits(current.angles[i]), 32)));
	}
	ReadExtrapolation(msg, current.linearExtrapolation);
	ReadExtrapolation(msg, current.angularExtrapolation);
	ReadInterpolation(msg, current.linearInterpolation);
	ReadInterpolation(msg, current.angularInterpolation);
	// The axis is not sent, so it is rebuilt from the angles, and this has to happen before Link
	// uses it.
	current.axis = current.angles.ToMat3();
	Link();
}
