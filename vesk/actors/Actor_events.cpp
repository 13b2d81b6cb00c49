// The actor's script events: animation on its channels, pain and damage
// groups, eye focus, its script state and its enemies.
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"

#include "kalib/math/Math.h"
#include "vesk/script/Thread.h"

// Each definition gives the name scripts call, one letter per argument and the type of the result.
// The letters have to agree with the handler's parameters: "ddf" belongs to
// Event_SetSyncedAnimWeight(int, int, float).
const kaEventDef AI_EnableEyeFocus("enableEyeFocus");
const kaEventDef AI_DisableEyeFocus("disableEyeFocus");
const kaEventDef EV_Footstep("footstep");
const kaEventDef EV_FootstepLeft("leftFoot");
const kaEventDef EV_FootstepRight("rightFoot");
const kaEventDef EV_EnableWalkIK("EnableWalkIK");
const kaEventDef EV_DisableWalkIK("DisableWalkIK");
const kaEventDef EV_EnableLegIK("EnableLegIK", "d");
const kaEventDef EV_DisableLegIK("DisableLegIK", "d");
const kaEventDef AI_StopAnim("stopAnim", "dd");
const kaEventDef AI_PlayAnim("playAnim", "ds", 'd');
const kaEventDef AI_PlayCycle("playCycle", "ds", 'd');
const kaEventDef AI_IdleAnim("idleAnim", "ds", 'd');
const kaEventDef AI_SetSyncedAnimWeight("setSyncedAnimWeight", "ddf");
const kaEventDef AI_SetBlendFrames("setBlendFrames", "dd");
const kaEventDef AI_GetBlendFrames("getBlendFrames", "d", 'd');
const kaEventDef AI_AnimState("animState", "dsd");
const kaEventDef AI_GetAnimState("getAnimState", "d", 's');
const kaEventDef AI_InAnimState("inAnimState", "ds", 'd');
const kaEventDef AI_FinishAction("finishAction", "s");
const kaEventDef AI_AnimDone("animDone", "dd", 'd');
const kaEventDef AI_OverrideAnim("overrideAnim", "d");
const kaEventDef AI_EnableAnim("enableAnim", "dd");
const kaEventDef AI_PreventPain("preventPain", "f");
const kaEventDef AI_DisablePain("disablePain");
const kaEventDef AI_EnablePain("enablePain");
const kaEventDef AI_GetPainAnim("getPainAnim", nullptr, 's');
const kaEventDef AI_SetAnimPrefix("setAnimPrefix", "s");
// Declared to return a float although the answer is yes or no. The handler replies through
// ReturnFloat to match, so the two must be changed together.
const kaEventDef AI_HasAnim("hasAnim", "ds", 'f');
const kaEventDef AI_CheckAnim("checkAnim", "ds");
const kaEventDef AI_ChooseAnim("chooseAnim", "ds", 's');
const kaEventDef AI_AnimLength("animLength", "ds", 'f');
const kaEventDef AI_AnimDistance("animDistance", "ds", 'f');
const kaEventDef AI_HasEnemies("hasEnemies", nullptr, 'd');
const kaEventDef AI_NextEnemy("nextEnemy", "E", 'e');
const kaEventDef AI_ClosestEnemyToPoint("closestEnemyToPoint", "v", 'e');
const kaEventDef AI_SetNextState("setNextState", "s");
const kaEventDef AI_SetState("setState", "s");
const kaEventDef AI_GetState("getState", nullptr, 's');
const kaEventDef AI_GetHead("getHead", nullptr, 'e');
const kaEventDef EV_SetDamageGroupScale("setDamageGroupScale", "sf");
const kaEventDef EV_SetDamageGroupScaleAll("setDamageGroupScaleAll", "f");
const kaEventDef EV_GetDamageGroupScale("getDamageGroupScale", "s", 'f');
const kaEventDef EV_SetDamageCap("setDamageCap", "f");
const kaEventDef EV_SetWaitState("setWaitState", "s");
const kaEventDef EV_GetWaitState("getWaitState", nullptr, 's');

// Ties each event to its handler. The three footstep events share one handler, so left and right
// make no difference here. EV_StopSound is not defined above; its row gives the actor its own
// handling of an event declared elsewhere.
KA_GAME_CLASS_DEFINE(kaActor, kaAFEntity_Gibbable)
	KA_GAME_EVENT(AI_EnableEyeFocus, kaActor::Event_EnableEyeFocus)
	KA_GAME_EVENT(AI_DisableEyeFocus, kaActor::Event_DisableEyeFocus)
	KA_GAME_EVENT(EV_Footstep, kaActor::Event_Footstep)
	KA_GAME_EVENT(EV_FootstepLeft, kaActor::Event_Footstep)
	KA_GAME_EVENT(EV_FootstepRight, kaActor::Event_Footstep)
	KA_GAME_EVENT(EV_EnableWalkIK, kaActor::Event_EnableWalkIK)
	KA_GAME_EVENT(EV_DisableWalkIK, kaActor::Event_DisableWalkIK)
	KA_GAME_EVENT(EV_EnableLegIK, kaActor::Event_EnableLegIK)
	KA_GAME_EVENT(EV_DisableLegIK, kaActor::Event_DisableLegIK)
	KA_GAME_EVENT(AI_PreventPain, kaActor::Event_PreventPain)
	KA_GAME_EVENT(AI_DisablePain, kaActor::Event_DisablePain)
	KA_GAME_EVENT(AI_EnablePain, kaActor::Event_EnablePain)
	KA_GAME_EVENT(AI_GetPainAnim, kaActor::Event_GetPainAnim)
	KA_GAME_EVENT(AI_SetAnimPrefix, kaActor::Event_SetAnimPrefix)
	KA_GAME_EVENT(AI_StopAnim, kaActor::Event_StopAnim)
	KA_GAME_EVENT(AI_PlayAnim, kaActor::Event_PlayAnim)
	KA_GAME_EVENT(AI_PlayCycle, kaActor::Event_PlayCycle)
	KA_GAME_EVENT(AI_IdleAnim, kaActor::Event_IdleAnim)
	KA_GAME_EVENT(AI_SetSyncedAnimWeight, kaActor::Event_SetSyncedAnimWeight)
	KA_GAME_EVENT(AI_SetBlendFrames, kaActor::Event_SetBlendFrames)
	KA_GAME_EVENT(AI_GetBlendFrames, kaActor::Event_GetBlendFrames)
	KA_GAME_EVENT(AI_AnimState, kaActor::Event_AnimState)
	KA_GAME_EVENT(AI_GetAnimState, kaActor::Event_GetAnimState)
	KA_GAME_EVENT(AI_InAnimState, kaActor::Event_InAnimState)
	KA_GAME_EVENT(AI_FinishAction, kaActor::Event_FinishAction)
	KA_GAME_EVENT(AI_AnimDone, kaActor::Event_AnimDone)
	KA_GAME_EVENT(AI_OverrideAnim, kaActor::Event_OverrideAnim)
	KA_GAME_EVENT(AI_EnableAnim, kaActor::Event_EnableAnim)
	KA_GAME_EVENT(AI_HasAnim, kaActor::Event_HasAnim)
	KA_GAME_EVENT(AI_CheckAnim, kaActor::Event_CheckAnim)
	KA_GAME_EVENT(AI_ChooseAnim, kaActor::Event_ChooseAnim)
	KA_GAME_EVENT(AI_AnimLength, kaActor::Event_AnimLength)
	KA_GAME_EVENT(AI_AnimDistance, kaActor::Event_AnimDistance)
	KA_GAME_EVENT(AI_HasEnemies, kaActor::Event_HasEnemies)
	KA_GAME_EVENT(AI_NextEnemy, kaActor::Event_NextEnemy)
	KA_GAME_EVENT(AI_ClosestEnemyToPoint, kaActor::Event_ClosestEnemyToPoint)
	KA_GAME_EVENT(EV_StopSound, kaActor::Event_StopSound)
	KA_GAME_EVENT(AI_SetNextState, kaActor::Event_SetNextState)
	KA_GAME_EVENT(AI_SetState, kaActor::Event_SetState)
	KA_GAME_EVENT(AI_GetState, kaActor::Event_GetState)
	KA_GAME_EVENT(AI_GetHead, kaActor::Event_GetHead)
	KA_GAME_EVENT(EV_SetDamageGroupScale, kaActor::Event_SetDamageGroupScale)
	KA_GAME_EVENT(EV_SetDamageGroupScaleAll, kaActor::Event_SetDamageGroupScaleAll)
	KA_GAME_EVENT(EV_GetDamageGroupScale, kaActor::Event_GetDamageGroupScale)
	KA_GAME_EVENT(EV_SetDamageCap, kaActor::Event_SetDamageCap)
	KA_GAME_EVENT(EV_SetWaitState, kaActor::Event_SetWaitState)
	KA_GAME_EVENT(EV_GetWaitState, kaActor::Event_GetWaitState)
KA_GAME_CLASS_END

namespace {

// Must stay equal to the constant of the same name in Actor_damage.cpp, since each file keeps its
// own copy and Event_StopSound has to recognise the channel the pain sounds use.
const int SND_CHANNEL_VOICE = 1;

}  // namespace

// ---------------------------------------------------------------- eyes, feet, IK

void kaActor::Event_EnableEyeFocus() {
	eyeFocusEnabled = true;
	// Draws a new time, because the old one may have run out while the focus was off and
	// CheckBlink would then blink at once.
	nextBlinkTime = NextBlinkTime();
}

void kaActor::Event_DisableEyeFocus() {
	eyeFocusEnabled = false;
	// Clears a blink that is under way over two frames. CheckBlink starts no new one until the
	// focus is enabled again.
	HeadAnimator()->Clear(ANIMCHANNEL_EYELIDS, gameLocal.time, FRAME2MS(2));
}

void kaActor::Event_Footstep() {
	PlayFootStepSound();
}

void kaActor::Event_EnableWalkIK() {
	walkIK.EnableAll();
}

void kaActor::Event_DisableWalkIK() {
	walkIK.DisableAll();
}

void kaActor::Event_EnableLegIK(int num) {
	walkIK.EnableLeg(num);
}

void kaActor::Event_DisableLegIK(int num) {
	walkIK.DisableLeg(num);
}

// ---------------------------------------------------------------- pain and damage groups

void kaActor::Event_PreventPain(float duration) {
	// Scripts give seconds, the game clock runs in milliseconds: 1.5 at time 4000 blocks until
	// 5500. Each call replaces the last, so a shorter duration can end a longer block early. Pain
	// tests this after its sound, so only the anim is held back.
	preventPainUntil = gameLocal.time + int(duration * 1000.0f);
}

void kaActor::Event_DisablePain() {
	// Stops the pain anims but not the sounds, nor the damage itself.
	painEnabled = false;
}

void kaActor::Event_EnablePain() {
	painEnabled = true;
}

void kaActor::Event_GetPainAnim() {
	// Hands out the last choice Pain made, which stays until another hit gets far enough to choose
	// again. Before any choice the plain "pain" is returned, the same fallback Pain uses.
	kaThread::ReturnString(painAnim.IsEmpty() ? "pain" : painAnim.c_str());
}

// Both lists are indexed by joint, and a group usually spans several joints, so the loop goes on
// after a match. An unknown group name changes nothing.
void kaActor::Event_SetDamageGroupScale(const char *groupName, float scale) {
	for (int i = 0; i < damageScales.Num() && i < damageGroups.Num(); i++) {
		if (damageGroups[i] == groupName) {
			damageScales[i] = scale;
		}
	}
}

// Goes through every joint that has a scale, including those without a damage group.
void kaActor::Event_SetDamageGroupScaleAll(float scale) {
	for (int i = 0; i < damageScales.Num(); i++) {
		float &jointScale = damageScales[i];
		jointScale = scale;
	}
}

// The first joint of the group answers for all of it, which holds as long as scales are set by
// group. An unknown group returns 0, which a script can't tell from a group scaled to 0.
void kaActor::Event_GetDamageGroupScale(const char *groupName) {
	for (int i = 0; i < damageScales.Num() && i < damageGroups.Num(); i++) {
		if (damageGroups[i] == groupName) {
			kaThread::ReturnFloat(damageScales[i]);
			return;
		}
	}
	kaThread::ReturnFloat(0.0f);
}

void kaActor::Event_SetDamageCap(float _damageCap) {
	// The cast cuts toward zero: 20.9 becomes a floor of 20, and -1 turns the floor off, as Damage
	// ignores negative values. But -0.5 becomes 0, which is a real floor.
	damageCap = int(_damageCap);
}

// ---------------------------------------------------------------- animation

void kaActor::Event_SetAnimPrefix(const char *prefix) {
	// Pain builds its prefixed anim names from this, and an empty prefix makes it go straight to
	// the unprefixed ones.
	animPrefix = prefix;
}

void kaActor::Event_StopAnim(int channel, int frames) {
	AnimState(channel).StopAnim(frames);
}

// Common body of playAnim and playCycle. The script gets 1 if the anim was found and 0 if not, and
// in the second case the channel keeps what it was playing.
void kaActor::PlayOnChannel(int channel, const char *animname, bool cycle) {
	const int anim = FindAnimForEvent(channel, animname);
	if (!anim) {
		kaThread::ReturnInt(0);
		return;
	}
	kaAnimState &state = AnimState(channel);
	// The channel has an anim of its own from here on and must no longer count as idle, or the
	// other channels would go on treating it as one that follows them.
	state.idleFlag = false;
	if (cycle) {
		state.CycleAnim(anim);
	} else {
		state.PlayAnim(anim);
	}
	// Asked after the anim has started, so that the flags are those of the new anim. One that sets
	// prevent_idle_override plays on its own channel and leaves the others alone.
	if (!state.GetAnimFlags().prevent_idle_override) {
		switch (channel) {
		case ANIMCHANNEL_TORSO:
			OverrideFromTorso();
			break;
		case ANIMCHANNEL_LEGS:
			OverrideFromLegs();
			break;
		// Everything except torso and legs ends up here. Only the head's override is told whether
		// the anim loops.
		default:
			OverrideFromHead(cycle);
			break;
		}
	}
	kaThread::ReturnInt(1);
}

void kaActor::Event_PlayAnim(int channel, const char *animname) {
	PlayOnChannel(channel, animname, false);
}

void kaActor::Event_PlayCycle(int channel, const char *animname) {
	PlayOnChannel(channel, animname, true);
}

void kaActor::Event_IdleAnim(int channel, const char *animname) {
	const int anim = FindAnimForEvent(channel, animname);
	kaAnimState &state = AnimState(channel);
	// Done before the anim is checked, so the channel turns idle even if the name is unknown and
	// the script gets 0. PlayOnChannel differs here: it touches nothing on failure.
	state.BecomeIdle();
	if (!anim) {
		kaThread::ReturnInt(0);
		return;
	}
	IdleOnChannel(channel, anim);
	kaThread::ReturnInt(1);
}

// Sets the weight on the given channel and on the idle channels that follow it, so that the parts
// of the body blend alike. A neighbour that is not idle plays its own anim and is left out.
void kaActor::Event_SetSyncedAnimWeight(int channel, int anim, float weight) {
	kaAFAttachment *headEnt = head.GetEntity();
	auto setWeight = [&](int animChannel) {
		animator.CurrentAnim(animChannel)->SetSyncedAnimWeight(anim, weight);
	};
	switch (channel) {
	case ANIMCHANNEL_HEAD:
		setWeight(headEnt ? ANIMCHANNEL_ALL : ANIMCHANNEL_HEAD);
		// The legs are reached only through an idle torso. If the torso is busy, the chain from
		// the head ends there, even if the legs are idle.
		if (torsoAnimState.IsIdle()) {
			setWeight(ANIMCHANNEL_TORSO);
			if (legsAnimState.IsIdle()) {
				setWeight(ANIMCHANNEL_LEGS);
			}
		}
		break;
	case ANIMCHANNEL_TORSO:
		setWeight(ANIMCHANNEL_TORSO);
		// The torso lies between the other two, so legs and head are tested independently of each
		// other.
		if (legsAnimState.IsIdle()) {
			setWeight(ANIMCHANNEL_LEGS);
		}
		if (headEnt && headAnimState.IsIdle()) {
			setWeight(ANIMCHANNEL_ALL);
		}
		break;
	case ANIMCHANNEL_LEGS:
		setWeight(ANIMCHANNEL_LEGS);
		// The mirror of the head case: the head follows the legs only if the torso between them is
		// idle as well.
		if (torsoAnimState.IsIdle()) {
			setWeight(ANIMCHANNEL_TORSO);
			if (headEnt && headAnimState.IsIdle()) {
				setWeight(ANIMCHANNEL_ALL);
			}
		}
		break;
	default:
		gameLocal.Error("Unknown anim group");
	}
}

// Takes a channel's own anim away and blends it into that of a neighbour. The blend length comes
// from the channel being followed, through its lastBlendFrames.
void kaActor::Event_OverrideAnim(int channel) {
	switch (channel) {
	case ANIMCHANNEL_HEAD:
		headAnimState.Disable();
		// A busy torso is the nearest anim to follow. An idle torso has none of its own, so the
		// head goes directly to the legs.
		if (!torsoAnimState.IsIdle()) {
			SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnimState.lastBlendFrames);
		} else {
			SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, legsAnimState.lastBlendFrames);
		}
		break;
	case ANIMCHANNEL_TORSO:
		torsoAnimState.Disable();
		SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, legsAnimState.lastBlendFrames);
		// Must come after the torso has been synced to the legs, because an idle head copies the
		// torso and would otherwise pick up the anim just overridden.
		if (headAnimState.IsIdle()) {
			SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnimState.lastBlendFrames);
		}
		break;
	case ANIMCHANNEL_LEGS:
		legsAnimState.Disable();
		SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, torsoAnimState.lastBlendFrames);
		break;
	default:
		gameLocal.Error("Unknown anim group");
	}
}

void kaActor::Event_EnableAnim(int channel, int blendFrames) {
	AnimState(channel).Enable(blendFrames);
}

void kaActor::Event_SetBlendFrames(int channel, int blendFrames) {
	kaAnimState &state = AnimState(channel);
	// Both fields are set because they have different readers: getBlendFrames reports blendFrames,
	// while the syncs in Event_OverrideAnim use lastBlendFrames. Setting only one would leave
	// those blends at the old length.
	state.blendFrames = blendFrames;
	state.lastBlendFrames = blendFrames;
}

void kaActor::Event_GetBlendFrames(int channel) {
	kaThread::ReturnInt(AnimState(channel).blendFrames);
}

void kaActor::Event_AnimState(int channel, const char *statename, int blendFrames) {
	SetAnimState(channel, statename, blendFrames);
}

void kaActor::Event_GetAnimState(int channel) {
	kaThread::ReturnString(GetAnimState(channel));
}

void kaActor::Event_InAnimState(int channel, const char *statename) {
	kaThread::ReturnInt(InAnimState(channel, statename));
}

void kaActor::Event_FinishAction(const char *actionname) {
	// Clears the wait state only if it is still the one named. An action that ends late can't cut
	// short a wait the script has begun since.
	if (waitState == actionname) {
		SetWaitState("");
	}
}

void kaActor::Event_AnimDone(int channel, int blendFrames) {
	kaThread::ReturnInt(AnimState(channel).AnimDone(blendFrames));
}

void kaActor::Event_HasAnim(int channel, const char *animname) {
	// GetAnim returns 0 for an anim it can't find, so 0 is never a usable anim number. The
	// handlers below rest on the same rule.
	kaThread::ReturnFloat(GetAnim(channel, animname) ? 1.0f : 0.0f);
}

void kaActor::Event_CheckAnim(int channel, const char *animname) {
	if (!GetAnim(channel, animname)) {
		// With a prefix set, the message shows the prefixed name, such as rifle_walk for "walk".
		// This relies on Error not returning, since otherwise the second message would follow the
		// first.
		if (!animPrefix.IsEmpty()) {
			gameLocal.Error("Can't find anim '%s_%s' for '%s'", animPrefix.c_str(), animname, name.c_str());
		}
		gameLocal.Error("Can't find anim '%s' for '%s'", animname, name.c_str());
	}
}

// Gives the script the full name of the anim GetAnim settled on, or an empty string if there is
// none. The number is looked up in the channel's own animator, since that is the one it belongs
// to.
void kaActor::Event_ChooseAnim(int channel, const char *animname) {
	const int anim = GetAnim(channel, animname);
	if (anim) {
		kaAnimator *channelAnimator = ChannelAnimator(channel);
		kaThread::ReturnString(channelAnimator->AnimFullName(anim));
		return;
	}
	kaThread::ReturnString("");
}

void kaActor::Event_AnimLength(int channel, const char *animname) {
	const int anim = GetAnim(channel, animname);
	if (anim) {
		kaAnimator *channelAnimator = ChannelAnimator(channel);
		// The animator counts in milliseconds and scripts in seconds: 1500 is returned as 1.5. An
		// unknown anim gives 0.
		kaThread::ReturnFloat(float(channelAnimator->AnimLength(anim)) * kaMath::M_MS2SEC);
		return;
	}
	kaThread::ReturnFloat(0.0f);
}

void kaActor::Event_AnimDistance(int channel, const char *animname) {
	const int anim = GetAnim(channel, animname);
	if (anim) {
		kaAnimator *channelAnimator = ChannelAnimator(channel);
		// The straight distance between start and end of the anim's movement, not the length of
		// its path: a delta of (3, 4, 0) gives 5, and an anim that returns to its start gives 0.
		kaThread::ReturnFloat(channelAnimator->TotalMovementDelta(anim).Length());
		return;
	}
	kaThread::ReturnFloat(0.0f);
}

// ---------------------------------------------------------------- states, enemies, sounds

void kaActor::Event_SetNextState(const char *statename) {
	// Only records the wish; UpdateScript makes the switch when it finds that nextState and
	// currentState differ. Clearing currentState for a repeated state is what makes them differ.
	nextState = GetScriptFunction(statename);
	if (nextState == currentState) {
		// the state starts again from its beginning
		currentState = nullptr;
	}
}

// With the interpreter stopped, Execute returns to the loop in UpdateScript, which sees the
// pending state and starts it in its next round.
void kaActor::Event_SetState(const char *statename) {
	Event_SetNextState(statename);
	// the thread stops here, so that the switch happens in this tic
	scriptThread->GetInterpreter().doneProcessing = true;
}

void kaActor::Event_GetState() {
	// currentState is null between a request to restart the running state and the switch in
	// UpdateScript, and a script asking then gets an empty string.
	kaThread::ReturnString(currentState ? currentState->Name() : "");
}

void kaActor::Event_SetWaitState(const char *waitstate) {
	SetWaitState(waitstate);
}

void kaActor::Event_GetWaitState() {
	// WaitState returns null when nothing is awaited, but the script needs a string.
	kaThread::ReturnString(WaitState() ? WaitState() : "");
}

void kaActor::Event_HasEnemies() {
	kaThread::ReturnInt(HasEnemies());
}

void kaActor::Event_NextEnemy(kaEntity *ent) {
	kaActor *actor = nullptr;
	// No entity, or the actor itself, means "start from the first enemy", so a script can begin
	// its loop with either.
	if (!ent || ent == this) {
		actor = enemyList.Next();
	} else {
		if (!ent->IsType(kaActor::Type)) {
			gameLocal.Error("'%s' cannot be an enemy", ent->GetName());
		}
		actor = static_cast<kaActor *>(ent);
		// An actor that is in another list, or in none, would send the search down the wrong list
		// or end it at once, so this is raised as an error.
		if (actor->enemyNode.ListHead() != &enemyList) {
			gameLocal.Error("'%s' is not in '%s' enemy list", actor->GetName(), name.c_str());
		}
		// the search goes on after the enemy given, so that a loop of
		// e = nextEnemy(e) walks the whole list
		actor = actor->enemyNode.Next();
	}
	// Hidden enemies are passed over, though the one given may itself have been hidden since the
	// last call. Null tells the script that the list is done.
	for (; actor; actor = actor->enemyNode.Next()) {
		if (!actor->IsHidden()) {
			kaThread::ReturnEntity(actor);
			return;
		}
	}
	kaThread::ReturnEntity(nullptr);
}

void kaActor::Event_ClosestEnemyToPoint(const kaVec3 &pos) {
	kaThread::ReturnEntity(ClosestEnemyToPoint(pos));
}

void kaActor::Event_GetHead() {
	kaThread::ReturnEntity(head.GetEntity());
}

void kaActor::Event_StopSound(int channel, int netsync) {
	// The head is a separate entity with sounds of its own, so a voice playing there has to be
	// stopped there as well as on the body.
	if (channel == SND_CHANNEL_VOICE) {
		if (kaAFAttachment *headEnt = head.GetEntity()) {
			headEnt->StopSound(channel, netsync != 0);
		}
	}
	StopSound(channel, netsync != 0);
}
