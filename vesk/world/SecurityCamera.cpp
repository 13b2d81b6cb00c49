// The security camera.
#include "vesk/world/SecurityCamera.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/Game_local.h"

#include <cmath>

#include "cm/CollisionModel.h"
#include "framework/ContentsFlags.h"
#include "framework/services/RenderWorld.h"
#include "kalib/math/Math.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/entities/Fx.h"
#include "vesk/entities/Light.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"

// Turns a mounted camera through timed yaw sweeps and takes it through an alarm when a player
// comes into its cone. Posted events drive the cycle: StartSweep posts Pause, Pause posts
// ReverseSweep, and that starts the next sweep the other way. On a sighting Think cancels the
// pending event of that cycle, stores the time and posts Alert. Alert, or losing sight before it,
// posts ContinueSweep, which resumes from the stored time. alertMode decides which of these steps
// may happen. Killed swaps in a rigid body built from the shape that Spawn loaded.
const kaEventDef EV_SecurityCam_ReverseSweep("<reverseSweep>");
const kaEventDef EV_SecurityCam_ContinueSweep("<continueSweep>");
const kaEventDef EV_SecurityCam_Pause("<pause>");
const kaEventDef EV_SecurityCam_Alert("<alert>");
const kaEventDef EV_SecurityCam_AddLight("<addLight>");

namespace {

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_BODY = 3;
const int SHADERPARM_MODE = 7;
// solid, moveable clip, body and corpse
const int CAMERA_CLIPMASK = 0x521;

}  // namespace

KA_GAME_CLASS_DEFINE(kaSecurityCamera, kaEntity)
	KA_GAME_EVENT(EV_SecurityCam_ReverseSweep, kaSecurityCamera::Event_ReverseSweep)
	KA_GAME_EVENT(EV_SecurityCam_ContinueSweep, kaSecurityCamera::Event_ContinueSweep)
	KA_GAME_EVENT(EV_SecurityCam_Pause, kaSecurityCamera::Event_Pause)
	KA_GAME_EVENT(EV_SecurityCam_Alert, kaSecurityCamera::Event_Alert)
	KA_GAME_EVENT(EV_SecurityCam_AddLight, kaSecurityCamera::Event_AddLight)
KA_GAME_CLASS_END

kaSecurityCamera::~kaSecurityCamera() {
	// a fallen camera's physics is its own member: let go of it before the
	// member goes
	SetPhysics(nullptr);
}

void kaSecurityCamera::Spawn() {
	sweepAngle = spawnArgs.GetFloat("sweepAngle", "90");
	health = spawnArgs.GetInt("health", "100");
	scanFov = spawnArgs.GetFloat("scanFov", "90");
	scanDist = spawnArgs.GetFloat("scanDist", "200");
	flipAxis = spawnArgs.GetBool("flipAxis");
	modelAxis = spawnArgs.GetInt("modelAxis");
	// GetAxis uses this as a row index into a 3x3 matrix, so a value outside 0 to 2 falls back to
	// the first row.
	if (modelAxis < 0 || modelAxis > 2) {
		modelAxis = 0;
	}
	spawnArgs.GetVector("viewOffset", "0 0 0", viewOffset);

	if (spawnArgs.GetBool("spotLight")) {
		PostEventMS(&EV_SecurityCam_AddLight, 0);
	}

	// The sign moves into negativeSweep and sweepAngle keeps the size, so reversing a sweep is
	// just a flip of the flag.
	negativeSweep = sweepAngle < 0.0f;
	sweepAngle = std::fabs(sweepAngle);
	// Half the cone angle in radians, hence 360 and not 180. A scanFov of 90 gives cos(45
	// degrees), about 0.707, which CanSeePlayer compares with a dot product.
	scanFovCos = std::cos(scanFov * kaMath::PI / 360.0f);
	angle = GetPhysics()->GetAxis().ToAngles().yaw;
	StartSweep();
	SetAlertMode(CAMERA_SCANNING);
	BecomeActive(TH_THINK);
	if (health) {
		fl.takedamage = true;
	}

	pvsArea = gameLocal.pvs.GetPVSArea(GetPhysics()->GetOrigin());
	// A camera without a target names itself, so it supplies its own view. The key has to be set
	// before UpdateChangeableSpawnArgs runs below.
	if (!spawnArgs.GetString("cameraTarget")[0]) {
		spawnArgs.Set("cameraTarget", spawnArgs.GetString("name"));
	}

	kaStr model = spawnArgs.GetString("clipmodel");
	if (!model.Length()) {
		model = spawnArgs.GetString("model");
	}
	// The shape is loaded now but first used in Killed, which builds the falling body from it. A
	// model that fails to load ends the spawn before contents and clip mask are set.
	if (!collisionModelManager->TrmFromModel(model.c_str(), trm)) {
		gameLocal.Error("kaSecurityCamera '%s': cannot load collision model %s", name.c_str(), model.c_str());
		return;
	}
	GetPhysics()->SetContents(CONTENTS_SOLID);
	GetPhysics()->SetClipMask(CAMERA_CLIPMASK);
	UpdateChangeableSpawnArgs(nullptr);
}

// Restore reads these fields in the same order, so a field added here needs its read at the same
// place there.
void kaSecurityCamera::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(angle);
	savefile->WriteFloat(sweepAngle);
	savefile->WriteInt(modelAxis);
	savefile->WriteBool(flipAxis);
	savefile->WriteFloat(scanDist);
	savefile->WriteFloat(scanFov);
	savefile->WriteFloat(sweepStart);
	savefile->WriteFloat(sweepEnd);
	savefile->WriteBool(negativeSweep);
	savefile->WriteBool(sweeping);
	savefile->WriteInt(alertMode);
	savefile->WriteFloat(stopSweeping);
	savefile->WriteFloat(scanFovCos);
	savefile->WriteVec3(viewOffset);
	savefile->WriteInt(pvsArea);
	savefile->WriteStaticObject(physicsObj);
	savefile->WriteTraceModel(trm);
}

void kaSecurityCamera::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(angle);
	savefile->ReadFloat(sweepAngle);
	savefile->ReadInt(modelAxis);
	savefile->ReadBool(flipAxis);
	savefile->ReadFloat(scanDist);
	savefile->ReadFloat(scanFov);
	savefile->ReadFloat(sweepStart);
	savefile->ReadFloat(sweepEnd);
	savefile->ReadBool(negativeSweep);
	savefile->ReadBool(sweeping);
	savefile->ReadInt(alertMode);
	savefile->ReadFloat(stopSweeping);
	savefile->ReadFloat(scanFovCos);
	savefile->ReadVec3(viewOffset);
	savefile->ReadInt(pvsArea);
	savefile->ReadStaticObject(physicsObj);
	savefile->ReadTraceModel(trm);
}

// Picks the model axis that the lens looks along. On an unrotated camera, modelAxis 2 with
// flipAxis gives (0, 0, -1), a lens looking straight down.
kaVec3 kaSecurityCamera::GetAxis() const {
	const kaVec3 row = GetPhysics()->GetAxis()[modelAxis];
	return flipAxis ? -row : row;
}

float kaSecurityCamera::SweepSpeed() const {
	return spawnArgs.GetFloat("sweepSpeed", "5");
}

void kaSecurityCamera::StartSweep() {
	sweeping = true;
	sweepStart = static_cast<float>(gameLocal.time);
	// Despite its name, "sweepSpeed" is the length of a sweep in seconds: 5 gives 5000 ms, and a
	// larger value turns the camera more slowly.
	const int speed = static_cast<int>(SweepSpeed() * 1000.0f);
	sweepEnd = sweepStart + speed;
	// This event is what ends the sweep, as UpdateSweep doesn't clamp its fraction. It must fall
	// due at sweepEnd.
	PostEventMS(&EV_SecurityCam_Pause, speed);
	StartSound("snd_moving", SND_CHANNEL_BODY, 0, false, nullptr);
}

// A mode out of range leaves alertMode as it was, but the shader parameter is still written from
// it.
void kaSecurityCamera::SetAlertMode(int mode) {
	if (mode >= CAMERA_SCANNING && mode <= CAMERA_ACTIVATED) {
		alertMode = mode;
	}
	renderEntity.shaderParms[SHADERPARM_MODE] = static_cast<float>(alertMode);
	UpdateVisuals();
}

renderView_s *kaSecurityCamera::GetRenderView() {
	renderView_s *rv = kaEntity::GetRenderView();
	rv->fov_x = scanFov;
	rv->fov_y = scanFov;
	rv->viewAxis = GetAxis().ToAngles().ToMat3();
	// viewOffset is added in world axes and doesn't turn with the camera.
	rv->viewOrigin = GetPhysics()->GetOrigin() + viewOffset;
	return rv;
}

// Tests run from cheap to costly: shared PVS area, then distance and cone, then a trace to the
// eye. The loop ends through its condition, not a return, so the PVS handle is freed on the one
// way out.
bool kaSecurityCamera::CanSeePlayer() {
	const pvsHandle_t handle = gameLocal.pvs.SetupCurrentPVS(pvsArea);
	bool seen = false;
	for (int i = 0; i < gameLocal.numClients && !seen; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (!ent || ent->fl.notarget || !ent->IsType(kaPlayer::Type)) {
			continue;
		}
		if (!gameLocal.pvs.InCurrentPVS(handle, ent->GetPVSAreas(), ent->GetNumPVSAreas())) {
			continue;
		}
		kaVec3 dir = ent->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
		const float dist = dir.Normalize();
		// Both vectors have unit length, so the dot product is the cosine of the angle off the
		// lens. With scanFov 90 the limit is 0.707: a player 30 degrees off (0.866) passes, one 60
		// degrees off (0.5) doesn't.
		if (dist > scanDist || dir * GetAxis() < scanFovCos) {
			continue;
		}
		const kaVec3 eye = static_cast<kaPlayer *>(ent)->GetEyePosition();
		trace_t tr;
		gameLocal.clip.Translation(tr, GetPhysics()->GetOrigin(), eye, nullptr, mat3_identity, CONTENTS_OPAQUE, this);
		// A clear trace counts as seen, and so does one that stops at the player itself.
		seen = tr.fraction == 1.0f || gameLocal.GetTraceEntity(tr) == ent;
	}
	gameLocal.pvs.FreeCurrentPVS(handle);
	return seen;
}

float kaSecurityCamera::SweepFraction(float time) const {
	// a sweep of no duration ("sweepSpeed" 0) is over as soon as it starts
	const float length = sweepEnd - sweepStart;
	return length > 0.0f ? (time - sweepStart) / length : 1.0f;
}

// Sets the yaw from the base angle and elapsed time instead of adding steps, so frame rate doesn't
// matter. A quarter of the way through a 90 degree sweep it is 22.5 degrees from angle, upwards if
// negativeSweep is set.
void kaSecurityCamera::UpdateSweep() {
	const float fraction = SweepFraction(static_cast<float>(gameLocal.time));
	const float travel = fraction * sweepAngle;
	kaAngles a = GetPhysics()->GetAxis().ToAngles();
	a.yaw = angle + (negativeSweep ? travel : -travel);
	SetAngles(a);
}

void kaSecurityCamera::Think() {
	if (thinkFlags & TH_THINK) {
		if (g_showEntityInfo.GetInteger()) {
			DrawFov();
		}
		// A dead camera gives up its thinking here and returns once. Later calls find TH_THINK
		// clear and go on to RunPhysics, which is what lets the body fall.
		if (health <= 0) {
			BecomeInactive(TH_THINK);
			return;
		}
	}

	RunPhysics();

	if (thinkFlags & TH_THINK) {
		if (CanSeePlayer()) {
			// Only a scanning camera can be alerted. A player who comes back while it is losing
			// interest is ignored until ContinueSweep sets the mode to scanning again.
			if (alertMode == CAMERA_SCANNING) {
				SetAlertMode(CAMERA_ALERT);
				stopSweeping = static_cast<float>(gameLocal.time);
				// A sweeping camera has Pause pending, one waiting at the end of its sweep has
				// ReverseSweep. Left in the queue, either would carry on the sweep cycle during
				// the alert.
				CancelEvents(sweeping ? &EV_SecurityCam_Pause : &EV_SecurityCam_ReverseSweep);
				sweeping = false;
				StopSound(SND_CHANNEL_ANY, false);
				StartSound("snd_sight", SND_CHANNEL_BODY, 0, false, nullptr);
				PostEventSec(&EV_SecurityCam_Alert, spawnArgs.GetFloat("sightTime", "5"));
			}
		} else {
			// Losing the player matters only before the alarm. Once activated, the camera stays so
			// until the ContinueSweep that Event_Alert posted.
			if (alertMode == CAMERA_ALERT) {
				SetAlertMode(CAMERA_LOSING_INTEREST);
				CancelEvents(&EV_SecurityCam_Alert);
				PostEventSec(&EV_SecurityCam_ContinueSweep, spawnArgs.GetFloat("sightResume", "1.5"));
			}
			if (sweeping) {
				UpdateSweep();
			}
		}
	}
	Present();
}

void kaSecurityCamera::Present() {
	if (thinkFlags & TH_UPDATEVISUALS) {
		BecomeInactive(TH_UPDATEVISUALS);
	}
	// monitors watching the camera see its view even when no player does
	if (cameraTarget) {
		renderEntity.remoteView = cameraTarget->GetRenderView();
	}
	PresentModel();
}

void kaSecurityCamera::Event_Pause() {
	sweeping = false;
	StopSound(SND_CHANNEL_ANY, false);
	StartSound("snd_stop", SND_CHANNEL_BODY, 0, false, nullptr);
	PostEventSec(&EV_SecurityCam_ReverseSweep, spawnArgs.GetFloat("sweepWait", "0.5"));
}

void kaSecurityCamera::Event_ReverseSweep() {
	// The next sweep starts from the yaw really reached, and with the flag flipped it leads back
	// towards the old start.
	angle = GetPhysics()->GetAxis().ToAngles().yaw;
	negativeSweep = !negativeSweep;
	StartSweep();
}

void kaSecurityCamera::Event_Alert() {
	SetAlertMode(CAMERA_ACTIVATED);
	StopSound(SND_CHANNEL_ANY, false);
	StartSound("snd_activate", SND_CHANNEL_BODY, 0, false, nullptr);
	ActivateTargets(this);
	CancelEvents(&EV_SecurityCam_ContinueSweep);
	PostEventSec(&EV_SecurityCam_ContinueSweep, spawnArgs.GetFloat("wait", "20"));
}

void kaSecurityCamera::Event_ContinueSweep() {
	const float length = sweepEnd - sweepStart;
	// the sweep goes on from where the sighting stopped it
	const float done = SweepFraction(stopSweeping);
	// Back-dates the start so that the finished part counts as done; done must be taken before
	// this overwrites sweepStart. Say a 5000 ms sweep began at 10000 and stopped at 12000, so done
	// is 0.4. Resumed at 20000, it gets start 18000 and end 23000, and Pause follows in 3000 ms.
	sweepStart = gameLocal.time - length * done;
	const int speed = static_cast<int>(SweepSpeed() * 1000.0f);
	sweepEnd = sweepStart + speed;
	PostEventMS(&EV_SecurityCam_Pause, static_cast<int>((1.0f - done) * speed));
	StartSound("snd_moving", SND_CHANNEL_BODY, 0, false, nullptr);
	SetAlertMode(CAMERA_SCANNING);
	sweeping = true;
}

void kaSecurityCamera::ConeFrame(kaVec3 &right, kaVec3 &up, float &r) const {
	const kaVec3 d = GetAxis();
	right.Set(-d.y, d.x, 0.0f);
	// A lens pointing straight up or down has no horizontal part to turn sideways, so the x axis
	// stands in.
	if (right.Normalize() == 0.0f) {
		right.Set(1.0f, 0.0f, 0.0f);
	}
	up = right.Cross(d);
	r = std::tan(scanFov * kaMath::PI / 360.0f);
}

void kaSecurityCamera::Event_AddLight() {
	const kaVec3 d = GetAxis();
	kaVec3 right, up;
	float r;
	ConeFrame(right, up, r);
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	const kaVec3 target = origin + d * scanDist;
	kaVec3 upDir = d + up * r;
	upDir.Normalize();
	kaVec3 rightDir = d + right * r;
	rightDir.Normalize();
	// The cone's edge at scanDist, measured from the target point. With scanFov 90 and scanDist
	// 200 the edge direction is 45 degrees off, which gives about 141 along up and -59 along d.
	const kaVec3 lightUp = origin + upDir * scanDist - target;
	const kaVec3 lightRight = origin + rightDir * scanDist - target;

	kaDict args;
	args.Set("origin", (origin + spawnArgs.GetVector("lightOffset", "0 0 0")).ToString());
	args.Set("light_target", (target - origin).ToString());
	args.Set("light_right", lightRight.ToString());
	args.Set("light_up", lightUp.ToString());
	args.Set("angle", kaStr::Format("%f", GetPhysics()->GetAxis()[0].ToYaw()).c_str());
	kaLight *spotLight = static_cast<kaLight *>(gameLocal.SpawnEntityType(kaLight::Type, &args));
	spotLight->Bind(this, true);
	spotLight->UpdateVisuals();
}

void kaSecurityCamera::DrawFov() {
	if (!gameRenderWorld) {
		return;
	}
	const kaVec3 d = GetAxis();
	kaVec3 right, up;
	float r;
	ConeFrame(right, up, r);
	// Half the tangent, not half the angle: for a scanFov of 90 the inner ring lies about 26.6
	// degrees off the lens.
	const float h = r / 2.0f;
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	const kaVec3 center = origin + d * scanDist;
	const kaVec4 red(1.0f, 0.0f, 0.0f, 1.0f);
	const kaVec4 blue(0.0f, 0.0f, 1.0f, 1.0f);
	auto point = [&](float a, float scale) {
		kaVec3 dir = d + right * (std::sin(a) * scale) + up * (std::cos(a) * scale);
		dir.Normalize();
		// Normalizing first puts the points at scanDist from the camera, on a sphere, matching the
		// distance test in CanSeePlayer.
		return origin + dir * scanDist;
	};
	kaVec3 lastRim = point(0.0f, r);
	kaVec3 lastHalf = point(0.0f, h);
	for (int i = 1; i < 12; i++) {
		const float a = 2.0f * kaMath::PI * i / 12.0f;
		const kaVec3 rim = point(a, r);
		const kaVec3 half = point(a, h);
		gameRenderWorld->DebugLine(red, rim, lastRim);
		gameRenderWorld->DebugLine(red, rim, origin);
		gameRenderWorld->DebugLine(blue, rim, half);
		gameRenderWorld->DebugLine(blue, half, lastHalf);
		gameRenderWorld->DebugLine(blue, half, center);
		lastRim = rim;
		lastHalf = half;
	}
}

bool kaSecurityCamera::Pain(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	const char *fx = spawnArgs.GetString("fx_damage");
	if (fx[0]) {
		kaEntityFx::StartFx(fx, nullptr, nullptr, this, true);
	}
	return true;
}

void kaSecurityCamera::Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	sweeping = false;
	StopSound(SND_CHANNEL_ANY, false);
	const char *fx = spawnArgs.GetString("fx_destroyed");
	if (fx[0]) {
		kaEntityFx::StartFx(fx, nullptr, nullptr, this, true);
	}
	// the camera falls as a rigid body
	physicsObj.SetSelf(this);
	physicsObj.SetClipModel(new kaClipModel(trm), 0.02f);
	// Position and axis are copied while GetPhysics still returns the old physics. After
	// SetPhysics it would return physicsObj itself.
	physicsObj.SetOrigin(GetPhysics()->GetOrigin());
	physicsObj.SetAxis(GetPhysics()->GetAxis());
	physicsObj.SetBouncyness(0.2f);
	physicsObj.SetFriction(0.6f, 0.6f, 0.2f);
	physicsObj.SetGravity(gameLocal.GetGravity());
	physicsObj.SetContents(CONTENTS_SOLID);
	physicsObj.SetClipMask(CAMERA_CLIPMASK);
	SetPhysics(&physicsObj);
	physicsObj.DropToFloor();
}
