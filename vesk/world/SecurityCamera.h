// A wall- or ceiling-mounted camera that sweeps back and forth about its
// vertical axis, watches a cone in front of it for players and raises the
// alarm when it keeps seeing one. It can carry a spotlight showing the
// cone, serves monitors as a remote view, and falls when destroyed.
#pragma once

#include "kalib/geometry/TraceModel.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_RigidBody.h"

extern const kaEventDef EV_SecurityCam_ReverseSweep;
extern const kaEventDef EV_SecurityCam_ContinueSweep;
extern const kaEventDef EV_SecurityCam_Pause;
extern const kaEventDef EV_SecurityCam_Alert;
extern const kaEventDef EV_SecurityCam_AddLight;

class kaSecurityCamera : public kaEntity {
public:
	KA_GAME_CLASS(kaSecurityCamera);

	enum {
		CAMERA_SCANNING,
		CAMERA_LOSING_INTEREST,
		CAMERA_ALERT,
		CAMERA_ACTIVATED,
	};

	~kaSecurityCamera() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	renderView_s *GetRenderView() override;
	void Think() override;
	void Present() override;
	bool Pain(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;

	// The lens direction.
	kaVec3 GetAxis() const;
	bool CanSeePlayer();

	int GetAlertMode() const { return alertMode; }
	bool IsSweeping() const { return sweeping; }
	float GetSweepAngle() const { return sweepAngle; }
	bool NegativeSweep() const { return negativeSweep; }

private:
	float SweepSpeed() const;
	void StartSweep();
	void SetAlertMode(int mode);
	// How much of the current sweep was done at the time.
	float SweepFraction(float time) const;
	// The yaw along the running sweep.
	void UpdateSweep();
	void DrawFov();
	// The lens direction's right and up, and the tangent of the half cone.
	void ConeFrame(kaVec3 &right, kaVec3 &up, float &r) const;

	void Event_ReverseSweep();
	void Event_ContinueSweep();
	void Event_Pause();
	void Event_Alert();
	void Event_AddLight();

	float angle = 0.0f;
	float sweepAngle = 0.0f;
	int modelAxis = 0;
	bool flipAxis = false;
	float scanDist = 0.0f;
	float scanFov = 0.0f;
	float sweepStart = 0.0f;
	float sweepEnd = 0.0f;
	bool negativeSweep = false;
	bool sweeping = false;
	int alertMode = CAMERA_SCANNING;
	float stopSweeping = 0.0f;
	float scanFovCos = 0.0f;
	kaVec3 viewOffset;
	int pvsArea = 0;
	kaPhysics_RigidBody physicsObj;
	kaTraceModel trm;
};
