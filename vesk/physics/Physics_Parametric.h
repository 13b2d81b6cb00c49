// A path that is a function of time: the movers, doors, platforms, rotators,
// bobbers and pendulums of the world. Position and orientation each come from
// an extrapolation (a start value moved by speeds with a motion profile), an
// interpolation with acceleration, linear and deceleration phases, or, for
// the position, a spline travelled with acceleration and deceleration. The
// path may be relative to a master, and a pusher moves what is in its way
// and, when that fails, stops where it was and reports what blocked it.
#pragma once

#include "kalib/math/Angles.h"
#include "kalib/math/Curve.h"
#include "kalib/math/Interpolate.h"
#include "vesk/physics/Physics_Base.h"

struct parametricPState_s {
	int time;      // of the last evaluation or change of motion
	int atRest;    // game time it came to rest; -1 while moving
	kaVec3 origin;
	kaAngles angles;
	kaMat3 axis;
	kaVec3 localOrigin;  // along the path, relative to the master while bound
	kaAngles localAngles;
	kaExtrapolate<kaVec3> linearExtrapolation;
	kaExtrapolate<kaAngles> angularExtrapolation;
	kaInterpolateAccelDecelLinear<kaVec3> linearInterpolation;
	kaInterpolateAccelDecelLinear<kaAngles> angularInterpolation;
	kaCurve_Spline<kaVec3> *spline;  // owned by the physics; null for none
	kaInterpolateAccelDecelLinear<float> splineInterpolation;  // distance along the spline
	bool useSplineAngles;
};

class kaPhysics_Parametric : public kaPhysics_Base {
public:
	KA_GAME_CLASS(kaPhysics_Parametric);

	kaPhysics_Parametric();
	~kaPhysics_Parametric() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// With the push flags, every evaluation pushes what is in the way.
	void SetPusher(int flags);
	bool IsPusher() const { return isPusher; }

	void SetLinearExtrapolation(extrapolation_t type, int time, int duration, const kaVec3 &base,
		const kaVec3 &speed, const kaVec3 &baseSpeed);
	void SetAngularExtrapolation(extrapolation_t type, int time, int duration, const kaAngles &base,
		const kaAngles &speed, const kaAngles &baseSpeed);
	extrapolation_t GetLinearExtrapolationType() const;
	extrapolation_t GetAngularExtrapolationType() const;
	void SetLinearInterpolation(int time, int accelTime, int decelTime, int duration, const kaVec3 &startPos,
		const kaVec3 &endPos);
	void SetAngularInterpolation(int time, int accelTime, int decelTime, int duration,
		const kaAngles &startAng, const kaAngles &endAng);
	// Takes the spline (null for none) and deletes the one held before.
	void SetSpline(kaCurve_Spline<kaVec3> *spline, int accel, int decel, bool useSplineAngles);
	kaCurve_Spline<kaVec3> *GetSpline() const { return current.spline; }
	int GetSplineAcceleration() const;
	int GetSplineDeceleration() const;
	bool UsingSplineAngles() const { return current.useSplineAngles; }
	void GetLocalOrigin(kaVec3 &curOrigin) const { curOrigin = current.localOrigin; }
	void GetLocalAngles(kaAngles &curAngles) const { curAngles = current.localAngles; }
	void GetAngles(kaAngles &curAngles) const { curAngles = current.angles; }

	void SetClipModel(kaClipModel *model, float density, int id = 0, bool freeOld = true) override;
	kaClipModel *GetClipModel(int id = 0) const override;
	int GetNumClipModels() const override;
	void SetMass(float mass, int id = -1) override;
	float GetMass(int id = -1) const override;
	void SetContents(int contents, int id = -1) override;
	int GetContents(int id = -1) const override;
	const kaBounds &GetBounds(int id = -1) const override;
	const kaBounds &GetAbsBounds(int id = -1) const override;
	bool Evaluate(int timeStepMSec, int endTimeMSec) override;
	void UpdateTime(int endTimeMSec) override;
	int GetTime() const override;
	void Activate() override;
	bool IsAtRest() const override;
	int GetRestStartTime() const override;
	bool IsPushable() const override;
	void SaveState() override;
	void RestoreState() override;
	void SetOrigin(const kaVec3 &newOrigin, int id = -1) override;
	void SetAxis(const kaMat3 &newAxis, int id = -1) override;
	void Translate(const kaVec3 &translation, int id = -1) override;
	void Rotate(const kaRotation &rotation, int id = -1) override;
	const kaVec3 &GetOrigin(int id = 0) const override;
	const kaMat3 &GetAxis(int id = 0) const override;
	void SetLinearVelocity(const kaVec3 &newLinearVelocity, int id = 0) override;
	void SetAngularVelocity(const kaVec3 &newAngularVelocity, int id = 0) override;
	// Shared vectors that the next call of any parametric object overwrites.
	const kaVec3 &GetLinearVelocity(int id = 0) const override;
	const kaVec3 &GetAngularVelocity(int id = 0) const override;
	void DisableClip() override;
	void EnableClip() override;
	void UnlinkClip() override;
	void LinkClip() override;
	void SetMaster(kaEntity *master, const bool orientated = true) override;
	const trace_t *GetBlockingInfo() const override;
	kaEntity *GetBlockingEntity() const override;
	int GetLinearEndTime() const override;
	int GetAngularEndTime() const override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

private:
	parametricPState_s current;
	parametricPState_s saved;
	bool isPusher;
	kaClipModel *clipModel;
	int pushFlags;
	trace_t pushResults;
	bool isBlocked;
	bool hasMaster;
	bool isOrientated;

	bool TestIfAtRest() const;
	void Rest();
	void Link();
	void MasterPosition(kaVec3 &masterOrigin, kaMat3 &masterAxis) const;
};
