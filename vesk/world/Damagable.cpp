// Damagables and explodables.
#include "vesk/world/Damagable.h"
#include "vesk/Game_local.h"

#include "framework/ContentsFlags.h"
#include "framework/services/ModelManager.h"
#include "kalib/math/Math.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/gamesys/SaveGame.h"

// Runs two kinds of breakable entity on spawn arguments, shader parameters and posted events.
// Damage and activation of a damagable both end in BecomeBroken, which is gated by
// nextTriggerTime, uses up count, changes the look and fires the targets. If the entity hides when
// broken, a posted event brings it back once the wait is over. An explodable stays hidden until it
// is activated, then blasts, shows itself and posts its own removal.
const kaEventDef EV_RestoreDamagable("<RestoreDamagable>");

namespace {

const int SND_CHANNEL_ANY = 0;
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;
const int SHADERPARM_MODE = 7;
// How long an explodable stays after its blast.
const int EXPLODABLE_REMOVE_DELAY = 2000;

}  // namespace

// ---------------------------------------------------------------- damagable

KA_GAME_CLASS_DEFINE(kaDamagable, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaDamagable::Event_BecomeBroken)
	KA_GAME_EVENT(EV_RestoreDamagable, kaDamagable::Event_RestoreDamagable)
KA_GAME_CLASS_END

void kaDamagable::Spawn() {
	health = spawnArgs.GetInt("health", "5");
	spawnArgs.GetInt("count", "1", count);
	nextTriggerTime = 0;
	const char *broken = spawnArgs.GetString("broken");
	// Checked at spawn so that a bad model name is reported here with the entity's name and place,
	// not at the first break.
	if (broken[0] && !renderModelManager->CheckModel(broken)) {
		gameLocal.Error("kaDamagable '%s' at (%s): cannot load broken model '%s'", name.c_str(),
			GetPhysics()->GetOrigin().ToString(0), broken);
	}
	fl.takedamage = true;
	GetPhysics()->SetContents(CONTENTS_SOLID);
}

void kaDamagable::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(count);
	savefile->WriteInt(nextTriggerTime);
}

void kaDamagable::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(count);
	savefile->ReadInt(nextTriggerTime);
}

void kaDamagable::Hide() {
	// Contents follow visibility: a hidden damagable must not block, and Show makes it solid
	// again.
	kaEntity::Hide();
	GetPhysics()->SetContents(0);
}

void kaDamagable::Show() {
	kaEntity::Show();
	GetPhysics()->SetContents(CONTENTS_SOLID);
}

void kaDamagable::Killed(kaEntity *, kaEntity *attacker, int damage, const kaVec3 &, int) {
	if (gameLocal.time < nextTriggerTime) {
		// too soon after the last break: the damage does not count
		health += damage;
		return;
	}
	BecomeBroken(attacker);
}

void kaDamagable::BecomeBroken(kaEntity *activator) {
	if (gameLocal.time < nextTriggerTime) {
		return;
	}
	const float wait = spawnArgs.GetFloat("wait", "0.1");
	// Wait is in seconds, so the default 0.1 blocks further breaks for 100 ms.
	nextTriggerTime = gameLocal.time + static_cast<int>(1000.0f * wait);
	// A count of 0 or less at spawn is never reduced, so damage is not switched off. With 2, the
	// first break refills the health and the second turns damage off. Count gates damage only: an
	// activation still gets through afterwards.
	if (count > 0) {
		count--;
		if (!count) {
			fl.takedamage = false;
		} else {
			health = spawnArgs.GetInt("health", "5");
		}
	}

	const char *broken = spawnArgs.GetString("broken");
	if (broken[0]) {
		SetModel(broken);
	}
	// Negative game time in seconds: a break at 5000 ms stores -5, so a material that adds it to
	// the current time starts at 0.
	SetShaderParm(SHADERPARM_TIMEOFFSET, -kaMath::M_MS2SEC * gameLocal.time);

	const int numStates = spawnArgs.GetInt("numstates", "1");
	const int cycle = spawnArgs.GetInt("cycle", "0");
	const float forceState = spawnArgs.GetFloat("forcestate", "0");
	float &state = renderEntity.shaderParms[SHADERPARM_MODE];
	// Cycling steps through 0 to numStates inclusive: with 2 states it goes 0, 1, 2, 0. Otherwise
	// a nonzero forcestate wins, and the random pick is shifted by 1 so that it does not start at
	// 0.
	if (cycle) {
		state += 1.0f;
		if (state > numStates) {
			state = 0.0f;
		}
	} else if (forceState) {
		state = forceState;
	} else if (!numStates) {
		state = 1.0f;
	} else {
		state = static_cast<float>(gameLocal.random.RandomInt(numStates) + 1);
	}
	UpdateVisuals();

	ActivateTargets(activator);

	if (spawnArgs.GetBool("hideWhenBroken")) {
		Hide();
		// Posted for the moment the wait ends, so the entity returns just when it can break again.
		PostEventMS(&EV_RestoreDamagable, nextTriggerTime - gameLocal.time);
		BecomeActive(TH_THINK);
	}
}

void kaDamagable::Event_BecomeBroken(kaEntity *activator) {
	BecomeBroken(activator);
}

void kaDamagable::Event_RestoreDamagable() {
	// The model and shader state are left as the break set them; only health, visibility and
	// contents come back.
	health = spawnArgs.GetInt("health", "5");
	Show();
}

// ---------------------------------------------------------------- explodable

KA_GAME_CLASS_DEFINE(kaExplodable, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaExplodable::Event_Explode)
KA_GAME_CLASS_END

void kaExplodable::Spawn() {
	Hide();
}

void kaExplodable::Event_Explode(kaEntity *activator) {
	const char *damage = nullptr;
	// The blast is optional: without a def_damage key only the effect, the sound and the targets
	// happen.
	if (spawnArgs.GetString("def_damage", "", &damage)) {
		gameLocal.RadiusDamage(GetPhysics()->GetOrigin(), activator, activator, this, this, damage);
	}
	StartSound("snd_explode", SND_CHANNEL_ANY, 0, false, nullptr);

	for (int i = 0; i < 4; i++) {
		renderEntity.shaderParms[i] = 1.0f;
	}
	renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -kaMath::M_MS2SEC * gameLocal.time;
	renderEntity.shaderParms[SHADERPARM_DIVERSITY] = 0.0f;
	Show();
	// Removal is delayed so that the effect shown just above has time to play.
	PostEventMS(&EV_Remove, EXPLODABLE_REMOVE_DELAY);
	ActivateTargets(activator);
}
