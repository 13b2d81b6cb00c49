// The six-wheeled vehicle that drives itself along its waypoints.
#include <algorithm>
#include <cmath>

#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFCVars.h"
#include "vesk/af/AFEntity.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

namespace {

// Degrees to either side of straight ahead. IdealSteering clamps to this, so a waypoint behind the
// vehicle is approached in a turn at full lock.
const float MAX_STEERING = 35.0f;

const kaEventDef EV_Vehicle_setVelocity("setVelocity", "f");
const kaEventDef EV_Vehicle_setTorque("setTorque", "f");
const kaEventDef EV_Vehicle_setSteeringSpeed("setSteeringSpeed", "f");
const kaEventDef EV_Vehicle_setWaypoint("setWaypoint", "e");

// The entity's first target, null when it has none or it is gone.
kaEntity *FirstTarget(const kaEntity *ent) {
	return ent->targets.Num() ? ent->targets[0].GetEntity() : nullptr;
}

}  // namespace

// Steers by writing wheelSteerAngle, which the six-wheeled vehicle's Think applies together with
// motorVelocity and motorForce. If the vehicle also has a driver, that Think replaces all three
// with the driver's input.
KA_GAME_CLASS_DEFINE(kaAFEntity_VehicleAutomated, kaAFEntity_VehicleSixWheels)
	KA_GAME_EVENT(EV_PostSpawn, kaAFEntity_VehicleAutomated::PostSpawn)
	KA_GAME_EVENT(EV_Vehicle_setVelocity, kaAFEntity_VehicleAutomated::Event_SetVelocity)
	KA_GAME_EVENT(EV_Vehicle_setTorque, kaAFEntity_VehicleAutomated::Event_SetTorque)
	KA_GAME_EVENT(EV_Vehicle_setSteeringSpeed, kaAFEntity_VehicleAutomated::Event_SetSteeringSpeed)
	KA_GAME_EVENT(EV_Vehicle_setWaypoint, kaAFEntity_VehicleAutomated::Event_SetWayPoint)
KA_GAME_CLASS_END

kaAFEntity_VehicleAutomated::kaAFEntity_VehicleAutomated()
	: steeringSpeed(0.0f), currentSteering(0.0f), idealSteering(0.0f), originHeight(0.0f) {}

void kaAFEntity_VehicleAutomated::Spawn() {
	motorVelocity = motorForce = wheelSteerAngle = 0.0f;
	waypoint = nullptr;
	steeringSpeed = currentSteering = originHeight = 0.0f;
	motorVelocity = spawnArgs.GetFloat("velocity", "150");
	motorForce = spawnArgs.GetFloat("torque", "200000");
	steeringSpeed = spawnArgs.GetFloat("steeringSpeed", "1");
	originHeight = spawnArgs.GetFloat("originHeight", "0");
	// The first waypoint is not taken here: PostSpawn reads the target list when this event
	// arrives, and waypoint stays null until then.
	PostEventMS(&EV_PostSpawn, 0);
}

void kaAFEntity_VehicleAutomated::Save(kaSaveGame *savefile) const {
	// The waypoint is stored as a spawn id, not a pointer. Restore has to read these four values
	// in the same order.
	savefile->WriteInt(waypoint.GetSpawnId());
	savefile->WriteFloat(steeringSpeed);
	savefile->WriteFloat(currentSteering);
	savefile->WriteFloat(idealSteering);
}

// The route goes on from the saved waypoint with the drive values the
// six-wheeled vehicle's part restored, those a script set included; no first
// waypoint is taken again.
void kaAFEntity_VehicleAutomated::Restore(kaRestoreGame *savefile) {
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	waypoint.SetSpawnId(spawnId);
	savefile->ReadFloat(steeringSpeed);
	savefile->ReadFloat(currentSteering);
	savefile->ReadFloat(idealSteering);
	// Not in the save: nothing changes it after the spawn, so the key gives the same value again.
	originHeight = spawnArgs.GetFloat("originHeight", "0");
}

void kaAFEntity_VehicleAutomated::PostSpawn() {
	if (targets.Num()) {
		waypoint = FirstTarget(this);
	}
}

void kaAFEntity_VehicleAutomated::Event_SetVelocity(float velocity) {
	motorVelocity = velocity;
}

void kaAFEntity_VehicleAutomated::Event_SetTorque(float torque) {
	motorForce = torque;
}

// The speed is in degrees per Think, not per second. At 0 the wheels stay at the angle they have.
void kaAFEntity_VehicleAutomated::Event_SetSteeringSpeed(float speed) {
	steeringSpeed = speed;
}

// Takes effect at the next Think. A null entity stops the vehicle there; otherwise the route goes
// on through the new point's own first target.
void kaAFEntity_VehicleAutomated::Event_SetWayPoint(kaEntity *ent) {
	waypoint = ent;
}

// Both yaws lie between 0 and 360, so one correction by 360 is enough to find the shorter way
// round. Own yaw 10 and target yaw 350 give 340 less than zero, which becomes 20; a difference of
// 90 is cut to 35. A negative result steers left.
float kaAFEntity_VehicleAutomated::IdealSteering(float ownYaw, float targetYaw) {
	float delta = ownYaw - targetYaw;
	if (std::fabs(delta) > 180.0f) {
		delta += delta > 0.0f ? -360.0f : 360.0f;
	}
	return std::max(-MAX_STEERING, std::min(MAX_STEERING, delta));
}

void kaAFEntity_VehicleAutomated::Think() {
	kaEntity *point = waypoint.GetEntity();
	if (!point) {
		// Without a waypoint the drive values themselves are cleared, not just skipped. A script
		// that later sets a new waypoint must also set velocity and torque again, or the vehicle
		// stays without power.
		motorForce = motorVelocity = wheelSteerAngle = 0.0f;
		kaAFEntity_VehicleSixWheels::Think();
		return;
	}

	kaVec3 origin = GetPhysics()->GetOrigin(0);
	// The distance below is measured in three dimensions, so a vehicle origin high above the
	// ground could keep it from ever falling under WAYPOINT_REACHED.
	origin.z -= originHeight;
	const kaVec3 target = point->GetPhysics()->GetOrigin(0);
	const kaVec3 toTarget = target - origin;

	if (toTarget.Length() >= WAYPOINT_REACHED) {
		const float targetYaw = toTarget.ToAngles().Normalize360().yaw;
		const float ownYaw = GetPhysics()->GetAxis(0).ToAngles().Normalize360().yaw;
		idealSteering = IdealSteering(ownYaw, targetYaw);
		// Moves by at most steeringSpeed and lands exactly on the ideal angle, without swinging
		// around it: from 0 to 3.5 at speed 1 the steps are 1, 2, 3 and 3.5.
		if (std::fabs(idealSteering - currentSteering) > steeringSpeed) {
			currentSteering += idealSteering > currentSteering ? steeringSpeed : -steeringSpeed;
		} else {
			currentSteering = idealSteering;
		}

		if (g_vehicleDebug.GetBool() && gameRenderWorld) {
			const kaBounds mark(kaVec3(-4, -4, -4), kaVec3(4, 4, 4));
			gameRenderWorld->DebugBounds(colorRed, mark, origin);
			gameRenderWorld->DebugBounds(colorRed, mark, target);
			kaVec3 localOrigin;
			kaMat3 viewAxis = mat3_identity;
			gameCore->GetLocalPlayerView(localOrigin, viewAxis);
			gameRenderWorld->DrawText(point->name.c_str(), target + kaVec3(0, 0, 16), 0.25f, colorYellow,
				viewAxis, 1, 0, false);
			gameRenderWorld->DebugArrow(colorWhite, origin, target, 12);
		}
		wheelSteerAngle = currentSteering;
		kaAFEntity_VehicleSixWheels::Think();
		return;
	}

	// reached: its script, then on to its first target
	const char *call = point->spawnArgs.GetString("call", "");
	if (call[0]) {
		// A name that matches no script function is passed over, and the route goes on.
		if (const function_t *func = gameLocal.program.FindFunction(call)) {
			kaThread *thread = new kaThread(func);
			thread->DelayedStart(0);
		}
	}
	// A point without targets leaves waypoint null, so the next Think stops the vehicle. This
	// Think still runs with the last steering angle.
	waypoint = FirstTarget(point);
	kaAFEntity_VehicleSixWheels::Think();
}
