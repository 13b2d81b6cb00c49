// Springs and force fields.
#include "vesk/world/ForceField.h"
#include "vesk/Game_local.h"

#include "kalib/math/Vector.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/world/WorldSpawn.h"
#include "vesk/world/WorldCVars.h"

// Runs two kinds of pushing entity. A kaSpring reads its settings in Spawn, looks up its two ends
// in a posted event once spawning is over, and then evaluates its spring force in Think. A
// kaForceField takes over the entity's clip volume in Spawn and evaluates its field in Think. In
// both, the TH_THINK flag decides whether Think applies any force; the spring keeps a separate
// enabled flag beside it, while for the field the flag is the whole on/off state.
const kaEventDef EV_Toggle("Toggle", nullptr);

// ---------------------------------------------------------------- spring

KA_GAME_CLASS_DEFINE(kaSpring, kaEntity)
	KA_GAME_EVENT(EV_PostSpawn, kaSpring::Event_LinkSpring)
KA_GAME_CLASS_END

void kaSpring::Spawn() {
	enabled = !spawnArgs.GetBool("start_off", "0");
	spawnArgs.GetInt("id1", "0", body1);
	spawnArgs.GetInt("id2", "0", body2);
	spawnArgs.GetVector("point1", "0 0 0", p1);
	spawnArgs.GetVector("point2", "0 0 0", p2);
	const float constant = spawnArgs.GetFloat("constant", "100.0f");
	const float damping = spawnArgs.GetFloat("damping", "10.0f");
	const float restLength = spawnArgs.GetFloat("restlength", "0.0f");
	const float maxLength = spawnArgs.GetFloat("maxLength", "200.0f");
	const float compress = spawnArgs.GetFloat("compress", "0.0f");
	const bool pullEnt1 = spawnArgs.GetBool("pullEnt1", "1");
	spring.InitSpring(constant, compress, damping, restLength, maxLength, pullEnt1);
	ent1 = nullptr;
	ent2 = nullptr;
	// The ends are looked up by name in an event, not here, because the entities named by "ent1"
	// and "ent2" may spawn after this one.
	PostEventMS(&EV_PostSpawn, 0);
}

void kaSpring::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(ent1.GetSpawnId());
	savefile->WriteInt(ent2.GetSpawnId());
	savefile->WriteInt(body1);
	savefile->WriteInt(body2);
	savefile->WriteVec3(p1);
	savefile->WriteVec3(p2);
	savefile->WriteBool(enabled);
	savefile->WriteStaticObject(spring);
}

// Reads in exactly the order Save writes. The ends come back as spawn ids, and the posted event
// then looks them up again and gives the spring its bodies.
void kaSpring::Restore(kaRestoreGame *savefile) {
	int id = 0;
	savefile->ReadInt(id);
	ent1.SetSpawnId(id);
	savefile->ReadInt(id);
	ent2.SetSpawnId(id);
	savefile->ReadInt(body1);
	savefile->ReadInt(body2);
	savefile->ReadVec3(p1);
	savefile->ReadVec3(p2);
	savefile->ReadBool(enabled);
	savefile->ReadStaticObject(spring);
	// the spring holds no bodies across a save
	PostEventMS(&EV_PostSpawn, 0);
}

kaVec3 kaSpring::WorldPoint(const kaEntity *ent, int body, const kaVec3 &point) {
	const kaPhysics *phys = ent->GetPhysics();
	// The point is in the body's own space: it is turned by the body's axis first, then moved to
	// its origin. With an unturned body at (10 0 0), point (0 0 5) lands at (10 0 5).
	return phys->GetOrigin(body) + point * phys->GetAxis(body);
}

void kaSpring::Think() {
	RunPhysics();
	if (thinkFlags & TH_THINK) {
		if (enabled && IsLinked()) {
			spring.Evaluate(gameLocal.time);
			if (g_debugMover.GetBool()) {
				gameRenderWorld->DebugLine(kaVec4(1.0f, 1.0f, 0.0f, 1.0f), WorldPoint(ent1.GetEntity(), body1, p1),
					WorldPoint(ent2.GetEntity(), body2, p2), 0, true);
			}
		} else {
			// A disabled spring, or one with an end that no longer resolves, stops asking for
			// thinks. Linking or Event_Activate sets the flag again.
			BecomeInactive(TH_THINK);
		}
	}
	Present();
}

void kaSpring::Event_LinkSpring() {
	static const char *const which[2] = {"first", "second"};
	kaEntityPtr<kaEntity> *ends[2] = {&ent1, &ent2};
	for (int i = 0; i < 2; i++) {
		const char *entName = spawnArgs.GetString(i ? "ent2" : "ent1");
		// An empty name ties that end to the world, so a spring can hang from a fixed place.
		kaEntity *ent = entName[0] ? gameLocal.FindEntity(entName) : static_cast<kaEntity *>(gameLocal.world);
		if (!ent) {
			gameLocal.Warning("kaSpring '%s' at (%s): cannot find %s entity '%s'", name.c_str(),
				GetPhysics()->GetOrigin().ToString(0), which[i], entName);
		}
		*ends[i] = ent;
	}
	// An end that was not found is stored as null, so the spring stays unlinked and idle after the
	// warning.
	if (IsLinked()) {
		spring.SetPosition(ent1.GetEntity()->GetPhysics(), body1, p1, ent2.GetEntity()->GetPhysics(), body2, p2);
		if (enabled) {
			BecomeActive(TH_THINK);
		}
	}
}

void kaSpring::Event_Activate(kaEntity *) {
	if (enabled) {
		BecomeInactive(TH_THINK);
	} else {
		BecomeActive(TH_THINK);
	}
	enabled = !enabled;
}

// ---------------------------------------------------------------- force field

KA_GAME_CLASS_DEFINE(kaForceField, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaForceField::Event_Activate)
	KA_GAME_EVENT(EV_Toggle, kaForceField::Event_Toggle)
	KA_GAME_EVENT(EV_FindTargets, kaForceField::Event_FindTargets)
KA_GAME_CLASS_END

void kaForceField::Spawn() {
	kaVec3 uniform;
	float explosion = 0.0f;
	float implosion = 0.0f;
	float randomTorque = 0.0f;
	// The first lookup that succeeds picks the shape, in the order uniform, explosion, implosion;
	// the later ones are then not read.
	if (spawnArgs.GetVector("uniform", "0 0 0", uniform)) {
		forceField.Uniform(uniform);
	} else if (spawnArgs.GetFloat("explosion", "0", explosion)) {
		forceField.Explosion(explosion);
	} else if (spawnArgs.GetFloat("implosion", "0", implosion)) {
		forceField.Implosion(implosion);
	}
	// Torque is independent of the shape above and can be added to any of them.
	if (spawnArgs.GetFloat("randomTorque", "0", randomTorque)) {
		forceField.RandomTorque(randomTorque);
	}
	if (spawnArgs.GetBool("applyForce", "0")) {
		forceField.applyType = FIELD_APPLY_FORCE;
	} else if (spawnArgs.GetBool("applyImpulse", "0")) {
		forceField.applyType = FIELD_APPLY_IMPULSE;
	} else {
		forceField.applyType = FIELD_APPLY_VELOCITY;
	}
	forceField.playerOnly = spawnArgs.GetBool("playerOnly", "0");
	forceField.monsterOnly = spawnArgs.GetBool("monsterOnly", "0");

	// the volume moves from the entity to the field: the entity itself is
	// not solid
	kaClipModel *own = GetPhysics()->GetClipModel();
	// The copy has to be made before the next line takes the model away from the entity. An entity
	// without a model gives the field null.
	forceField.SetClipModel(own ? new kaClipModel(own) : nullptr);
	GetPhysics()->SetClipModel(nullptr, 1.0f, 0, true);

	if (spawnArgs.GetBool("start_on")) {
		BecomeActive(TH_THINK);
	}
}

void kaForceField::Save(kaSaveGame *savefile) const {
	savefile->WriteStaticObject(forceField);
}

void kaForceField::Restore(kaRestoreGame *savefile) {
	savefile->ReadStaticObject(forceField);
}

void kaForceField::Think() {
	if (thinkFlags & TH_THINK) {
		forceField.Evaluate(gameLocal.time);
	}
	Present();
}

void kaForceField::Toggle() {
	if (thinkFlags & TH_THINK) {
		BecomeInactive(TH_THINK);
	} else {
		BecomeActive(TH_THINK);
	}
}

void kaForceField::Event_Activate(kaEntity *) {
	Toggle();
	float wait = 0.0f;
	// With a wait, activation is a pulse: for wait 2 an idle field goes on now and off two seconds
	// later, and a running one goes off and comes back.
	if (spawnArgs.GetFloat("wait", "0.01", wait)) {
		PostEventSec(&EV_Toggle, wait);
	}
}

void kaForceField::Event_Toggle() {
	Toggle();
}

void kaForceField::Event_FindTargets() {
	FindTargets();
	RemoveNullTargets();
	if (targets.Num()) {
		// The push points from this entity to its first target and is as strong as the distance: a
		// target 128 units above gives (0 0 128). Null targets are removed first so that entry 0
		// resolves.
		forceField.Uniform(targets[0].GetEntity()->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin());
	}
}
