// The triggers.
#include "vesk/world/Trigger.h"
#include "vesk/Game_local.h"

#include <cmath>

#include "framework/ContentsFlags.h"
#include "kalib/Color.h"
#include "kalib/bv/Bounds.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"

// Implements the trigger entities, which turn touches, activations and timer events into fired
// targets and script calls. A handler first applies its filters; the multiple and entity-name
// triggers then pass through triggerTiming_t, which either lets the action run at once or posts
// EV_TriggerAction to run it after the delay. The action fires the targets, starts the script
// function and re-arms the trigger or posts its removal. The shared readyTime is what holds off
// repeated firing between those steps. The timer and counter keep their own state instead, and the
// touch volume searches for entities whenever it thinks. Save and Restore pairs must handle their
// fields in the same order.
const kaEventDef EV_Enable("enable", nullptr);
const kaEventDef EV_Disable("disable", nullptr);
const kaEventDef EV_TriggerAction("<triggerAction>", "e");
const kaEventDef EV_Timer("<timer>", nullptr);

namespace {

// Seconds to whole milliseconds, cut toward zero.
int Ms(float seconds) {
	// 0.0015 seconds gives 1 millisecond, and a time below one millisecond gives 0.
	return int(seconds * 1000.0f);
}

// One signed unit draw of the game's shared generator.
float Draw() {
	return gameLocal.random.CRandomFloat();
}

}  // namespace

// ---------------------------------------------------------------- the base

KA_GAME_CLASS_DEFINE(kaTrigger, kaEntity)
	KA_GAME_EVENT(EV_Enable, kaTrigger::Event_Enable)
	KA_GAME_EVENT(EV_Disable, kaTrigger::Event_Disable)
KA_GAME_CLASS_END

const char *kaTrigger::OriginText() const {
	return va("'%s' at (%s)", name.c_str(), GetPhysics()->GetOrigin().ToString(0));
}

void kaTrigger::SetAllContents(int contents) {
	GetPhysics()->SetContents(contents);
}

void kaTrigger::Spawn() {
	SetAllContents(CONTENTS_TRIGGER);
	const char *funcname = spawnArgs.GetString("call", "");
	// A missing "call" key is normal and silent, while an unknown name only warns. Both leave a
	// null function, which CallScript skips, so the other effects of the trigger still work.
	if (funcname[0]) {
		scriptFunction = gameLocal.program.FindFunction(funcname);
		if (!scriptFunction) {
			gameLocal.Warning("trigger '%s' at (%s) calls unknown function '%s'", name.c_str(),
				GetPhysics()->GetOrigin().ToString(0), funcname);
		}
	} else {
		scriptFunction = nullptr;
	}
}

void kaTrigger::Save(kaSaveGame *savefile) const {
	// The function goes into the save by name, since a pointer would mean nothing in a later run;
	// an empty string stands for no function.
	savefile->WriteString(scriptFunction ? scriptFunction->Name() : "");
}

void kaTrigger::Restore(kaRestoreGame *savefile) {
	kaStr funcname;
	savefile->ReadString(funcname);
	scriptFunction = nullptr;
	if (funcname.Length()) {
		scriptFunction = gameLocal.program.FindFunction(funcname.c_str());
		if (!scriptFunction) {
			gameLocal.Warning("kaTrigger_Multi '%s' at (%s) calls unknown function '%s'", name.c_str(),
				GetPhysics()->GetOrigin().ToString(0), funcname.c_str());
		}
	}
}

void kaTrigger::Enable() {
	SetAllContents(CONTENTS_TRIGGER);
	GetPhysics()->EnableClip();
}

void kaTrigger::Disable() {
	SetAllContents(0);
	GetPhysics()->DisableClip();
}

void kaTrigger::Event_Enable() {
	// Enable is virtual, so the same event starts a timer or wakes a touch volume instead of
	// changing contents.
	Enable();
}

void kaTrigger::Event_Disable() {
	Disable();
}

void kaTrigger::CallScript() const {
	if (scriptFunction) {
		// Each call gets a thread of its own, so a trigger that fires again does not wait for an
		// earlier run of its function to finish.
		kaThread *thread = new kaThread(scriptFunction);
		thread->DelayedStart(0);
	}
}

void kaTrigger::DrawDebugInfo() {
	kaEntity *player = gameLocal.GetLocalPlayer();
	if (!player || !gameRenderWorld) {
		return;
	}
	const kaMat3 axis = static_cast<kaPlayer *>(player)->viewAngles.ToMat3();
	const kaVec3 up = axis[2] * 5.0f;
	const kaBounds around(player->GetPhysics()->GetOrigin());
	// Two ranges around the player: boxes and arrows appear within 512 units on each axis, names
	// only within 128, which keeps the text readable.
	const kaBounds textBounds = around.Expand(128.0f);
	const kaBounds viewBounds = around.Expand(512.0f);
	const kaBounds marker(kaVec3(-4.0f, -4.0f, -4.0f), kaVec3(4.0f, 4.0f, 4.0f));

	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		// Any entity with trigger contents qualifies, whatever its class. A trigger switched off
		// by the base Disable has contents 0 and drops out of the display.
		if (!(ent->GetPhysics()->GetContents() & (CONTENTS_TRIGGER | CONTENTS_FLASHLIGHT_TRIGGER))) {
			continue;
		}
		const kaBounds &bounds = ent->GetPhysics()->GetAbsBounds();
		bool shown = viewBounds.IntersectsBounds(bounds);
		// A distant trigger is still shown when one of its targets is near, so the arrow arriving
		// at that target has a visible source.
		for (int i = 0; !shown && i < ent->targets.Num(); i++) {
			const kaEntity *target = ent->targets[i].GetEntity();
			shown = target && viewBounds.IntersectsBounds(target->GetPhysics()->GetAbsBounds());
		}
		if (!shown) {
			continue;
		}
		gameRenderWorld->DebugBounds(colorOrange, bounds);
		const kaVec3 center = bounds.GetCenter();
		if (textBounds.IntersectsBounds(bounds)) {
			gameRenderWorld->DrawText(ent->GetName(), center, 0.1f, colorWhite, axis, 1);
			gameRenderWorld->DrawText(ent->GetEntityDefName(), center + up, 0.1f, colorWhite, axis, 1);
			// The contents test above does not prove the class, so the type is checked before the
			// cast.
			if (ent->IsType(kaTrigger::Type)) {
				const function_t *func = static_cast<kaTrigger *>(ent)->GetScriptFunction();
				if (func) {
					gameRenderWorld->DrawText(va("call script '%s'", func->Name()), center - up, 0.1f, colorWhite,
						axis, 1);
				}
			}
		}
		for (int i = 0; i < ent->targets.Num(); i++) {
			kaEntity *target = ent->targets[i].GetEntity();
			if (!target) {
				continue;
			}
			const kaVec3 &targetOrigin = target->GetPhysics()->GetOrigin();
			gameRenderWorld->DebugArrow(colorYellow, center, targetOrigin, 10);
			gameRenderWorld->DebugBounds(colorGreen, marker, targetOrigin);
			const kaBounds &targetBounds = target->GetPhysics()->GetAbsBounds();
			if (textBounds.IntersectsBounds(targetBounds)) {
				gameRenderWorld->DrawText(target->GetName(), targetBounds.GetCenter(), 0.1f, colorWhite, axis, 1);
			}
		}
	}
}

// ---------------------------------------------------------------- re-arming

void triggerTiming_t::Spawn(const kaDict &args, const char *className, const char *where) {
	args.GetFloat("wait", "0.5", wait);
	args.GetFloat("random", "0", random);
	args.GetFloat("delay", "0", delay);
	args.GetFloat("random_delay", "0", randomDelay);
	// A spread must stay below its time. A wait of 3 with random 5 is cut to random 2, which
	// re-arms after 1 to 5 seconds. A negative wait is left alone because it means fire once, and
	// a zero random never warns.
	if (random != 0.0f && random >= wait && wait >= 0.0f) {
		random = wait - 1.0f;
		gameLocal.Warning("%s %s has random >= wait", className, where);
	}
	// The same rule for the delay: a delay of 4 with random_delay 6 leaves a spread of 3.
	if (randomDelay != 0.0f && randomDelay >= delay && delay >= 0.0f) {
		randomDelay = delay - 1.0f;
		gameLocal.Warning("%s %s has random_delay >= delay", className, where);
	}
	readyTime = 0;
}

void triggerTiming_t::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(wait);
	savefile->WriteFloat(random);
	savefile->WriteFloat(delay);
	savefile->WriteFloat(randomDelay);
	savefile->WriteInt(readyTime);
}

void triggerTiming_t::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(wait);
	savefile->ReadFloat(random);
	savefile->ReadFloat(delay);
	savefile->ReadFloat(randomDelay);
	savefile->ReadInt(readyTime);
}

bool triggerTiming_t::Ready() const {
	return gameLocal.time >= readyTime;
}

bool triggerTiming_t::Fire(kaEntity *trigger, kaEntity *activator) {
	// Ready compares with >=, so the extra millisecond refuses a second firing at the same game
	// time, for instance when several entities touch the volume together.
	readyTime = gameLocal.time + 1;
	if (delay <= 0.0f) {
		return true;
	}
	// the spread lengthens only the re-arm block
	readyTime += Ms(delay + randomDelay * Draw());
	trigger->PostEventSec(&EV_TriggerAction, delay, activator);
	return false;
}

void triggerTiming_t::Rearm(kaEntity *trigger, int removedBlockMs) {
	// Zero is still a valid wait and keeps the trigger; only a negative one removes it. An action
	// at 12000 with wait 0.5 and no spread is ready again at 12500.
	if (wait >= 0.0f) {
		readyTime = gameLocal.time + Ms(wait + random * Draw());
		return;
	}
	// the event queue deletes the trigger once the handler has returned
	readyTime = gameLocal.time + removedBlockMs;
	trigger->PostEventMS(&EV_Remove, 0);
}

// ---------------------------------------------------------------- the multiple trigger

KA_GAME_CLASS_DEFINE(kaTrigger_Multi, kaTrigger)
	KA_GAME_EVENT(EV_Touch, kaTrigger_Multi::Event_Touch)
	KA_GAME_EVENT(EV_Activate, kaTrigger_Multi::Event_Trigger)
	KA_GAME_EVENT(EV_TriggerAction, kaTrigger_Multi::Event_TriggerAction)
KA_GAME_CLASS_END

void kaTrigger_Multi::Spawn() {
	timing.Spawn(spawnArgs, "kaTrigger_Multi", OriginText());

	spawnArgs.GetString("requires", "", requires);
	spawnArgs.GetInt("removeItem", "0", removeItem);
	spawnArgs.GetBool("triggerFirst", "0", triggerFirst);
	spawnArgs.GetBool("triggerWithSelf", "0", triggerWithSelf);

	// The keys are ranked: "anyTouch" wins over "noTouch", and that over "noClient". With none of
	// them only players can fire the trigger by touch. Activation by another entity does not look
	// at these flags.
	if (spawnArgs.GetBool("anyTouch")) {
		touchPlayers = true;
		touchOthers = true;
	} else if (spawnArgs.GetBool("noTouch")) {
		touchPlayers = false;
		touchOthers = false;
	} else if (spawnArgs.GetBool("noClient")) {
		touchPlayers = false;
		touchOthers = true;
	} else {
		touchPlayers = true;
		touchOthers = false;
	}

	// Replaces the contents set by the base Spawn, so a flashlight trigger no longer carries the
	// ordinary trigger contents.
	SetAllContents(spawnArgs.GetBool("flashlight_trigger") ? CONTENTS_FLASHLIGHT_TRIGGER : CONTENTS_TRIGGER);
}

void kaTrigger_Multi::Save(kaSaveGame *savefile) const {
	timing.Save(savefile);
	savefile->WriteString(requires.c_str());
	savefile->WriteInt(removeItem);
	savefile->WriteBool(touchPlayers);
	savefile->WriteBool(touchOthers);
	savefile->WriteBool(triggerFirst);
	savefile->WriteBool(triggerWithSelf);
}

void kaTrigger_Multi::Restore(kaRestoreGame *savefile) {
	timing.Restore(savefile);
	savefile->ReadString(requires);
	savefile->ReadInt(removeItem);
	savefile->ReadBool(touchPlayers);
	savefile->ReadBool(touchOthers);
	savefile->ReadBool(triggerFirst);
	savefile->ReadBool(triggerWithSelf);
}

bool kaTrigger_Multi::CheckFacing(kaEntity *activator) const {
	if (!spawnArgs.GetBool("facing") || !gameLocal.IsPlayer(activator)) {
		return true;
	}
	const kaPlayer *player = static_cast<const kaPlayer *>(activator);
	// The dot product is the cosine of the angle between the player's view and the trigger's first
	// axis, so the player must look along that axis and not against it. With the default limit of
	// 30 degrees, 0.9 (about 26 degrees) passes and 0.8 (about 37) fails.
	const float dot = player->viewAngles.ToForward() * GetPhysics()->GetAxis()[0];
	float angle;
	// Rounding can push the product slightly past 1 or -1, where acosf returns NaN. The comparison
	// below would then fail even for a player looking exactly along the axis.
	if (dot <= -1.0f) {
		angle = kaMath::PI;
	} else if (dot >= 1.0f) {
		angle = 0.0f;
	} else {
		angle = acosf(dot);
	}
	return angle * kaMath::M_RAD2DEG <= spawnArgs.GetFloat("angleLimit", "30");
}

void kaTrigger_Multi::TriggerAction(kaEntity *activator) {
	// Re-arming comes last because it may post the trigger's removal. With triggerWithSelf the
	// targets see this trigger as their activator in place of the entity that set it off.
	ActivateTargets(triggerWithSelf ? this : activator);
	CallScript();
	timing.Rearm(this, 99999);
}

void kaTrigger_Multi::Fire(kaEntity *activator) {
	// On false nothing more is to be done here: EV_TriggerAction is already queued and brings the
	// same activator back to TriggerAction.
	if (timing.Fire(this, activator)) {
		TriggerAction(activator);
	}
}

void kaTrigger_Multi::Event_TriggerAction(kaEntity *activator) {
	TriggerAction(activator);
}

void kaTrigger_Multi::Event_Trigger(kaEntity *activator) {
	if (!timing.Ready()) {
		return;
	}
	if (!gameLocal.RequirementMet(activator, requires, removeItem != 0)) {
		return;
	}
	if (!CheckFacing(activator)) {
		return;
	}
	// The first activation that passes the checks only arms the trigger. It clears the flag
	// without firing and leaves readyTime untouched, so a touch or a second activation can fire
	// straight away.
	if (triggerFirst) {
		triggerFirst = false;
		return;
	}
	Fire(activator);
}

void kaTrigger_Multi::Event_Touch(kaEntity *other, trace_t *) {
	// Until an activation has cleared triggerFirst, touches are ignored; a touch never arms the
	// trigger itself.
	if (triggerFirst || !other) {
		return;
	}
	if (gameLocal.IsPlayer(other)) {
		if (!touchPlayers || static_cast<kaPlayer *>(other)->spectating) {
			return;
		}
	} else if (!touchOthers) {
		return;
	}
	if (!timing.Ready()) {
		return;
	}
	if (!gameLocal.RequirementMet(other, requires, removeItem != 0)) {
		return;
	}
	if (!CheckFacing(other)) {
		return;
	}
	// Puts the trigger back into its unarmed state with every firing touch, so each further touch
	// needs a new activation first. Activations that fire do not set the flag.
	if (spawnArgs.GetBool("toggleTriggerFirst")) {
		triggerFirst = true;
	}
	Fire(other);
}

// ---------------------------------------------------------------- the entity-name trigger

KA_GAME_CLASS_DEFINE(kaTrigger_EntityName, kaTrigger)
	KA_GAME_EVENT(EV_Touch, kaTrigger_EntityName::Event_Touch)
	KA_GAME_EVENT(EV_Activate, kaTrigger_EntityName::Event_Trigger)
	KA_GAME_EVENT(EV_TriggerAction, kaTrigger_EntityName::Event_TriggerAction)
KA_GAME_CLASS_END

void kaTrigger_EntityName::Spawn() {
	timing.Spawn(spawnArgs, "kaTrigger_EntityName", OriginText());
	spawnArgs.GetBool("triggerFirst", "0", triggerFirst);
	entityName = spawnArgs.GetString("entityname");
	// The name is the only filter of this trigger, so a missing one is reported as an error and
	// not as a warning.
	if (!entityName.Length()) {
		gameLocal.Error("kaTrigger_EntityName %s doesn't have 'entityname' key specified", OriginText());
	}
	// the base gave the volume the trigger contents already, so "noTouch"
	// leaves it touchable
	if (!spawnArgs.GetBool("noTouch")) {
		SetAllContents(CONTENTS_TRIGGER);
	}
}

void kaTrigger_EntityName::Save(kaSaveGame *savefile) const {
	timing.Save(savefile);
	savefile->WriteBool(triggerFirst);
	savefile->WriteString(entityName.c_str());
}

void kaTrigger_EntityName::Restore(kaRestoreGame *savefile) {
	timing.Restore(savefile);
	savefile->ReadBool(triggerFirst);
	savefile->ReadString(entityName);
}

void kaTrigger_EntityName::TriggerAction(kaEntity *activator) {
	ActivateTargets(activator);
	CallScript();
	// A trigger with a negative wait is blocked for one millisecond here, while its removal is
	// already queued for the current time.
	timing.Rearm(this, 1);
}

void kaTrigger_EntityName::Fire(kaEntity *activator) {
	if (timing.Fire(this, activator)) {
		TriggerAction(activator);
	}
}

void kaTrigger_EntityName::Event_TriggerAction(kaEntity *activator) {
	TriggerAction(activator);
}

void kaTrigger_EntityName::Event_Trigger(kaEntity *activator) {
	// The null test must stay first, as the name is read from the activator. Because the name is
	// compared before triggerFirst, an entity of another name can neither fire the trigger nor arm
	// it.
	if (!activator || !timing.Ready() || entityName != activator->name) {
		return;
	}
	if (triggerFirst) {
		triggerFirst = false;
		return;
	}
	Fire(activator);
}

void kaTrigger_EntityName::Event_Touch(kaEntity *other, trace_t *) {
	if (triggerFirst || !other || !timing.Ready() || entityName != other->name) {
		return;
	}
	Fire(other);
}

// ---------------------------------------------------------------- the timer

KA_GAME_CLASS_DEFINE(kaTrigger_Timer, kaTrigger)
	KA_GAME_EVENT(EV_Timer, kaTrigger_Timer::Event_Timer)
	KA_GAME_EVENT(EV_Activate, kaTrigger_Timer::Event_Use)
KA_GAME_CLASS_END

void kaTrigger_Timer::Spawn() {
	spawnArgs.GetFloat("random", "1", random);
	spawnArgs.GetFloat("wait", "1", wait);
	spawnArgs.GetBool("start_on", "0", on);
	spawnArgs.GetFloat("delay", "0", delay);
	onName = spawnArgs.GetString("onName");
	offName = spawnArgs.GetString("offName");
	// Keeps the spread just under the wait. Wait 1 and random 1, which are also the defaults,
	// become random 0.999, so the periods run from 0.001 to about 2 seconds.
	if (random >= wait && wait >= 0.0f) {
		random = wait - 0.001f;
		gameLocal.Warning("kaTrigger_Timer %s has random >= wait", OriginText());
	}
	// Even a zero delay goes through the event queue, so the targets are not fired from inside
	// Spawn.
	if (on) {
		PostEventSec(&EV_Timer, delay);
	}
}

void kaTrigger_Timer::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(random);
	savefile->WriteFloat(wait);
	savefile->WriteBool(on);
	savefile->WriteFloat(delay);
	savefile->WriteString(onName.c_str());
	savefile->WriteString(offName.c_str());
}

void kaTrigger_Timer::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(random);
	savefile->ReadFloat(wait);
	savefile->ReadBool(on);
	savefile->ReadFloat(delay);
	savefile->ReadString(onName);
	savefile->ReadString(offName);
}

void kaTrigger_Timer::SwitchOn() {
	on = true;
	PostEventSec(&EV_Timer, delay);
}

void kaTrigger_Timer::SwitchOff() {
	on = false;
	// Event_Timer does not look at the on flag, so the pending event has to be cancelled or the
	// timer would go on firing while off.
	CancelEvents(&EV_Timer);
}

void kaTrigger_Timer::Enable() {
	// Enabling a running timer must do nothing: a second posted event would start a second chain
	// beside the first and double the firings.
	if (!on) {
		SwitchOn();
	}
}

void kaTrigger_Timer::Disable() {
	if (on) {
		SwitchOff();
	}
}

void kaTrigger_Timer::Event_Timer() {
	// timer firings fire the targets only, not the "call" function
	ActivateTargets(this);
	// Each firing posts the next: wait 5 and random 2 give gaps of 3 to 7 seconds. A negative wait
	// ends the chain after one firing but leaves the timer on, so the next activation switches it
	// off and another is needed to start it again.
	if (wait >= 0.0f) {
		PostEventSec(&EV_Timer, wait + Draw() * random);
	}
}

void kaTrigger_Timer::Event_Use(kaEntity *activator) {
	// The filter belongs to the change about to happen: offName guards a running timer, onName a
	// stopped one. An empty filter admits everyone, even a null activator, while a set one refuses
	// null.
	const kaStr &filter = on ? offName : onName;
	if (filter.Length() && (!activator || filter.Icmp(activator->GetName()) != 0)) {
		return;
	}
	if (on) {
		SwitchOff();
	} else {
		SwitchOn();
	}
}

// ---------------------------------------------------------------- the counter

KA_GAME_CLASS_DEFINE(kaTrigger_Count, kaTrigger)
	KA_GAME_EVENT(EV_Activate, kaTrigger_Count::Event_Trigger)
	KA_GAME_EVENT(EV_TriggerAction, kaTrigger_Count::Event_TriggerAction)
KA_GAME_CLASS_END

void kaTrigger_Count::Spawn() {
	spawnArgs.GetInt("count", "1", countGoal);
	spawnArgs.GetFloat("delay", "0", delay);
	countSoFar = 0;
}

void kaTrigger_Count::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(countGoal);
	savefile->WriteInt(countSoFar);
	savefile->WriteFloat(delay);
}

void kaTrigger_Count::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(countGoal);
	savefile->ReadInt(countSoFar);
	savefile->ReadFloat(delay);
}

void kaTrigger_Count::Event_Trigger(kaEntity *activator) {
	// A goal of -1 marks a counter that is used up, so activations arriving during the delay or
	// before the removal are ignored. A negative "count" key has the same effect from the start.
	if (countGoal < 0) {
		return;
	}
	countSoFar++;
	if (countSoFar >= countGoal) {
		// With count 3 and "repeat" the action is posted on activations 3, 6, 9 and so on, and
		// counting continues during the delay. Without "repeat" the third activation is the last
		// one that counts.
		if (spawnArgs.GetBool("repeat")) {
			countSoFar = 0;
		} else {
			countGoal = -1;
		}
		// the action always runs from the event queue, also without a delay
		PostEventSec(&EV_TriggerAction, delay, activator);
	}
}

void kaTrigger_Count::Event_TriggerAction(kaEntity *activator) {
	ActivateTargets(activator);
	CallScript();
	// Removal waits for the action, since the posted event needs the trigger alive to deliver it.
	// A repeating counter keeps its positive goal and stays.
	if (countGoal == -1) {
		PostEventMS(&EV_Remove, 0);
	}
}

// ---------------------------------------------------------------- the hurt volume

KA_GAME_CLASS_DEFINE(kaTrigger_Hurt, kaTrigger)
	KA_GAME_EVENT(EV_Touch, kaTrigger_Hurt::Event_Touch)
	KA_GAME_EVENT(EV_Activate, kaTrigger_Hurt::Event_Toggle)
KA_GAME_CLASS_END

void kaTrigger_Hurt::Spawn() {
	spawnArgs.GetBool("on", "1", on);
	spawnArgs.GetFloat("delay", "1.0", delay);
	readyTime = gameLocal.time;
	// The volume is linked even when "on" is 0; touches then still arrive and Event_Touch turns
	// them down by the flag.
	Enable();
}

void kaTrigger_Hurt::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(on);
	savefile->WriteFloat(delay);
	savefile->WriteInt(readyTime);
}

void kaTrigger_Hurt::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(on);
	savefile->ReadFloat(delay);
	savefile->ReadInt(readyTime);
}

void kaTrigger_Hurt::Event_Touch(kaEntity *other, trace_t *) {
	// One readyTime serves the whole volume: with delay 1, a hit at 5000 shields everything inside
	// until 6000, not just the entity that was hurt.
	if (!on || !other || gameLocal.time < readyTime) {
		return;
	}
	// Refused before readyTime is set, so a monster standing in the volume does not use up the
	// player's turn.
	if (spawnArgs.GetBool("playerOnly") && !gameLocal.IsPlayer(other)) {
		return;
	}
	const char *damage = spawnArgs.GetString("def_damage", "damage_painTrigger");
	// A zero direction goes with the damage unless "kick_from_center" asks for one pointing from
	// the trigger's origin to the victim's.
	kaVec3 dir = vec3_origin;
	if (spawnArgs.GetBool("kick_from_center")) {
		dir = other->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin();
		dir.Normalize();
	}
	other->Damage(nullptr, nullptr, dir, damage, 1.0f, -1);
	ActivateTargets(other);
	CallScript();
	readyTime = gameLocal.time + Ms(delay);
}

void kaTrigger_Hurt::Event_Toggle(kaEntity *) {
	// Toggling leaves readyTime alone, so switching off and on again does not shorten a running
	// delay.
	on = !on;
}

// ---------------------------------------------------------------- the fade

KA_GAME_CLASS_DEFINE(kaTrigger_Fade, kaTrigger)
	KA_GAME_EVENT(EV_Activate, kaTrigger_Fade::Event_Trigger)
KA_GAME_CLASS_END

// The targets fire when the fade is complete.
void kaTrigger_Fade::Event_Trigger(kaEntity *activator) {
	kaEntity *local = gameLocal.GetLocalPlayer();
	// Whoever activates the trigger, it is the local player's view that fades. Without a local
	// player the event ends here and the targets do not fire either.
	if (!local || !local->IsType(kaPlayer::Type)) {
		return;
	}
	const kaVec4 color = spawnArgs.GetVec4("fadeColor", "0 0 0 1");
	const int time = Ms(spawnArgs.GetFloat("fadeTime", "0.5"));
	static_cast<kaPlayer *>(local)->playerView.Fade(color, time);
	// Uses the same milliseconds as the fade: a fadeTime of 0.5 posts the targets 500 ms ahead.
	// Nothing blocks repeats, so every activation starts a fade and queues its own firing.
	PostEventMS(&EV_ActivateTargets, time, activator);
}

// ---------------------------------------------------------------- the touch volume

KA_GAME_CLASS_DEFINE(kaTrigger_Touch, kaTrigger)
	KA_GAME_EVENT(EV_Activate, kaTrigger_Touch::Event_Trigger)
KA_GAME_CLASS_END

kaTrigger_Touch::~kaTrigger_Touch() {
	// The model is this entity's own copy, made in Spawn or read by Restore, and is not the one
	// its physics used.
	delete touchModel;
}

void kaTrigger_Touch::Spawn() {
	// The copy must be taken before the physics gives up its clip model below; afterwards there
	// would be no shape left to test against.
	touchModel = new kaClipModel(GetPhysics()->GetClipModel());
	// the volume itself no longer collides nor is touched
	GetPhysics()->SetClipModel(nullptr, 1.0f);
	if (spawnArgs.GetBool("start_on")) {
		BecomeActive(TH_THINK);
	}
}

void kaTrigger_Touch::Save(kaSaveGame *savefile) const {
	savefile->WriteClipModel(touchModel);
}

void kaTrigger_Touch::Restore(kaRestoreGame *savefile) {
	// Drops a model the entity may already hold, since reading replaces the pointer and the old
	// one would leak.
	delete touchModel;
	savefile->ReadClipModel(touchModel);
}

void kaTrigger_Touch::Think() {
	// The entity may be thinking for other reasons, so the flag is tested; the base Think runs
	// either way.
	if (thinkFlags & TH_THINK) {
		TouchEntities();
	}
	kaEntity::Think();
}

void kaTrigger_Touch::Enable() {
	// Being on is held entirely in the TH_THINK flag. The base version is not called, as the
	// contents and clip link it changes play no part in the search.
	BecomeActive(TH_THINK);
}

void kaTrigger_Touch::Disable() {
	BecomeInactive(TH_THINK);
}

void kaTrigger_Touch::Event_Trigger(kaEntity *) {
	if (thinkFlags & TH_THINK) {
		BecomeInactive(TH_THINK);
	} else {
		BecomeActive(TH_THINK);
	}
}

void kaTrigger_Touch::TouchEntities() {
	// The script function is required: without a "call" key the targets are not fired either.
	if (!touchModel || !scriptFunction) {
		return;
	}
	kaBounds bounds;
	// A world-aligned box around the rotated model gives a quick list of candidates, at most
	// MAX_GENTITIES of them. The exact test further down weeds out those that touch only the box.
	bounds.FromTransformedBounds(touchModel->GetBounds(), touchModel->GetOrigin(), touchModel->GetAxis());
	static kaClipModel *clipModels[MAX_GENTITIES];
	const int num = gameLocal.clip.ClipModelsTouchingBounds(bounds, -1, clipModels, MAX_GENTITIES);
	for (int i = 0; i < num; i++) {
		kaClipModel *cm = clipModels[i];
		if (!cm->IsTraceModel()) {
			continue;
		}
		kaEntity *entity = cm->GetEntity();
		if (!entity) {
			continue;
		}
		// Zero contents means the two shapes do not overlap; the mask of -1 accepts every kind of
		// contents.
		if (!gameLocal.clip.ContentsModel(cm->GetOrigin(), cm, cm->GetAxis(), -1, touchModel->Handle(),
				touchModel->GetOrigin(), touchModel->GetAxis())) {
			continue;
		}
		// Runs once per overlapping clip model and on every thinking tic, with no wait between. An
		// entity with two such models inside is handled twice in one pass.
		ActivateTargets(entity);
		kaThread *thread = new kaThread();
		thread->CallFunction(entity, scriptFunction, false);
		thread->DelayedStart(0);
	}
}
