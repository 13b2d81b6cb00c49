// Steam pipes jetting a random force at one body, and four-fingered claws
// that scripts open, close and hold.
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"

#include <cstdlib>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderWorld.h"
#include "renderer/models/Model.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

const float FINGER_STEER_SPEED = 0.5f;
// FindFingers fills the fingers in this order, and Save and Restore go through them in the same
// order, so reordering the names would mix up the saved hinges.
const char *const fingerNames[4] = {"claw1", "claw2", "claw3", "claw4"};

const kaEventDef EV_SetFingerAngle("setFingerAngle", "f");
const kaEventDef EV_StopFingers("stopFingers", nullptr);

}  // namespace

//===============================================================
// kaAFEntity_SteamPipe
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_SteamPipe, kaAFEntity_Base)
KA_GAME_CLASS_END

kaAFEntity_SteamPipe::kaAFEntity_SteamPipe()
	: steamBody(0), steamForce(0.0f), steamUpForce(0.0f), steamRenderEntity(), steamModelDefHandle(-1) {}

kaAFEntity_SteamPipe::~kaAFEntity_SteamPipe() {
	if (steamModelDefHandle >= 0 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(steamModelDefHandle);
	}
}

void kaAFEntity_SteamPipe::Spawn() {
	// The figure has to be loaded first: the combat model, the physics and the steam body's id all
	// come from it.
	LoadAF();
	SetCombatModel();
	SetPhysics(af.GetPhysics());
	fl.takedamage = true;
	InitSteam();
}

// Sets up the steam from the spawn keys alone, which is why Save has nothing to write and Restore
// needs only this call.
void kaAFEntity_SteamPipe::InitSteam() {
	// atof reads text that is not a number as 0, which leaves that part of the push out.
	steamForce = float(std::atof(spawnArgs.GetString("steamForce", "2000")));
	steamUpForce = float(std::atof(spawnArgs.GetString("steamUpForce", "10")));
	steamBody = af.GetPhysics()->GetBodyId(spawnArgs.GetString("steamBody", ""));
	// the steam pushes at the body's origin, wherever the body turns
	force.SetPosition(af.GetPhysics(), steamBody, vec3_origin);
	InitSteamRenderEntity();
	BecomeActive(TH_THINK);
}

void kaAFEntity_SteamPipe::Save(kaSaveGame *) const {}

// The figure, its combat model and its bodies' motion are the base's
// restore; loading the figure again here, as a spawn does, would put the
// pipe and its steam back at their spawn pose, and the steam model and the
// game after the restore would not be those that followed the save.
void kaAFEntity_SteamPipe::Restore(kaRestoreGame *) {
	InitSteam();
}

// Builds the steam's render entity and registers it. Without a "model_steam" key the handle stays
// -1: no steam is drawn, but Think still applies the force.
void kaAFEntity_SteamPipe::InitSteamRenderEntity() {
	steamRenderEntity = renderEntity_s();
	steamRenderEntity.shaderParms[0] = steamRenderEntity.shaderParms[1] = steamRenderEntity.shaderParms[2] = 1.0f;
	const char *modelName = spawnArgs.GetString("model_steam", "");
	if (!modelName[0]) {
		return;
	}
	kaRenderModel *model = nullptr;
	// A name without a dot is first tried as a model declaration. A name with one, or one whose
	// declaration is missing or has no model, goes to the model manager.
	if (!std::strchr(modelName, '.')) {
		const kaDeclModelDef *def =
			static_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, modelName, false));
		if (def) {
			model = def->ModelHandle();
		}
	}
	if (!model) {
		model = renderModelManager->FindModel(modelName);
	}
	steamRenderEntity.hModel = model;
	if (model) {
		steamRenderEntity.bounds = model->Bounds(&steamRenderEntity);
	} else {
		steamRenderEntity.bounds.Zero();
	}
	steamRenderEntity.origin = af.GetPhysics()->GetOrigin(steamBody);
	steamRenderEntity.axis = af.GetPhysics()->GetAxis(steamBody);
	// a game without a render world (a dedicated server) shows no steam
	if (gameRenderWorld) {
		steamModelDefHandle = gameRenderWorld->AddEntityDef(&steamRenderEntity);
	}
}

void kaAFEntity_SteamPipe::Think() {
	if (thinkFlags & TH_THINK) {
		// Maps a random number from 0 to 1 onto the range from -steamForce to steamForce: 0.75
		// with a force of 2000 gives 1000. Drawing x and y in separate statements fixes which
		// takes the first number; as constructor arguments their order would be unspecified.
		const float x = 2.0f * (gameLocal.random.RandomFloat() - 0.5f) * steamForce;
		const float y = 2.0f * (gameLocal.random.RandomFloat() - 0.5f) * steamForce;
		force.SetForce(kaVec3(x, y, steamUpForce));
		// Applied before RunPhysics, so that this step already feels the push.
		force.Evaluate(gameLocal.time);
	}
	// A handle of 0 or more exists only if there was a render world to add the model to, so the
	// world is not tested again here.
	if (steamModelDefHandle >= 0) {
		steamRenderEntity.origin = af.GetPhysics()->GetOrigin(steamBody);
		steamRenderEntity.axis = af.GetPhysics()->GetAxis(steamBody);
		gameRenderWorld->UpdateEntityDef(steamModelDefHandle, &steamRenderEntity);
	}
	RunPhysics();
	UpdateAnimation();
	if (thinkFlags & TH_UPDATEVISUALS) {
		Present();
		LinkCombat();
	}
}

//===============================================================
// kaAFEntity_ClawFourFingers
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_ClawFourFingers, kaAFEntity_Base)
	KA_GAME_EVENT(EV_SetFingerAngle, kaAFEntity_ClawFourFingers::Event_SetFingerAngle)
	KA_GAME_EVENT(EV_StopFingers, kaAFEntity_ClawFourFingers::Event_StopFingers)
KA_GAME_CLASS_END

kaAFEntity_ClawFourFingers::kaAFEntity_ClawFourFingers() : fingers() {}

void kaAFEntity_ClawFourFingers::Spawn() {
	LoadAF();
	SetCombatModel();
	af.GetPhysics()->LockWorldConstraints(true);
	af.GetPhysics()->SetForcePushable(true);
	SetPhysics(af.GetPhysics());
	fl.takedamage = true;
	FindFingers();
}

// Looks up the four hinges the events steer. The type is tested before the cast because
// static_cast checks nothing itself. The code goes on to use the constraint, so Error must not
// return.
void kaAFEntity_ClawFourFingers::FindFingers() {
	for (int i = 0; i < 4; i++) {
		kaAFConstraint *constraint = af.GetPhysics()->GetConstraint(fingerNames[i]);
		if (!constraint || constraint->GetType() != CONSTRAINT_HINGE) {
			gameLocal.Error("kaClaw_FourFingers '%s': can't find claw constraint '%s'", name.c_str(),
				fingerNames[i]);
		}
		fingers[i] = static_cast<kaAFConstraint_Hinge *>(constraint);
	}
}

void kaAFEntity_ClawFourFingers::Save(kaSaveGame *savefile) const {
	for (const kaAFConstraint_Hinge *finger : fingers) {
		finger->Save(savefile);
	}
}

void kaAFEntity_ClawFourFingers::Restore(kaRestoreGame *savefile) {
	// The pointers are not saved. They have to be found again before each hinge can read its own
	// state.
	FindFingers();
	for (kaAFConstraint_Hinge *finger : fingers) {
		finger->Restore(savefile);
	}
	SetCombatModel();
	LinkCombat();
}

// All four fingers get the same target angle and turn toward it over the following steps; the call
// itself moves nothing.
void kaAFEntity_ClawFourFingers::Event_SetFingerAngle(float angle) {
	for (kaAFConstraint_Hinge *finger : fingers) {
		finger->SetSteerAngle(angle);
		finger->SetSteerSpeed(FINGER_STEER_SPEED);
	}
	// A figure at rest has to be woken, or the new angle would have no effect until something else
	// moved it.
	af.GetPhysics()->Activate();
}

// Makes each finger's present angle its target, so the fingers hold where they are, even at four
// different angles. Their steering speed stays as it was.
void kaAFEntity_ClawFourFingers::Event_StopFingers() {
	for (kaAFConstraint_Hinge *finger : fingers) {
		finger->SetSteerAngle(finger->GetAngle());
	}
}
