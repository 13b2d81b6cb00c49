// The actor's animation: the script state of each body channel, the anim
// lookup with a name prefix, channel synchronisation, and the rules by which
// a channel's animation drives the other channels while they are idle.
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"

#include "framework/decl/DeclManager.h"
#include "renderer/material/Material.h"
#include "vesk/actors/ActorCVars.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

namespace {

const int SND_CHANNEL_BODY = 3;

}  // namespace

// ---------------------------------------------------------------- channel state

kaAnimState::kaAnimState()
	: idleFlag(true),
	  blendFrames(0),
	  lastBlendFrames(0),
	  self(nullptr),
	  animator(nullptr),
	  thread(nullptr),
	  channel(ANIMCHANNEL_ALL),
	  disabledFlag(true) {}

kaAnimState::~kaAnimState() {
	kaActor::FreeThread(thread);
}

// Restore reads these fields back in exactly this order, so a change here needs the same change
// there. The animator is stored as the entity it belongs to, and Restore asks that entity for its
// animator again.
void kaAnimState::Save(kaSaveGame *savefile) const {
	savefile->WriteObject(self);
	savefile->WriteObject(animator ? animator->GetEntity() : nullptr);
	savefile->WriteObject(thread);
	savefile->WriteString(stateName.c_str());
	savefile->WriteInt(blendFrames);
	savefile->WriteInt(lastBlendFrames);
	savefile->WriteInt(channel);
	savefile->WriteBool(idleFlag);
	savefile->WriteBool(disabledFlag);
}

// Each object is checked for its type before the cast, because a wrong type would otherwise be
// used as an actor or a thread. A null object is accepted: self and thread become null, and the
// animator keeps the value it had.
void kaAnimState::Restore(kaRestoreGame *savefile) {
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	if (object && !object->IsType(kaActor::Type)) {
		savefile->Error("a channel state belongs to an object that is no actor");
	}
	self = static_cast<kaActor *>(object);

	savefile->ReadObject(object);
	if (kaEntity *ent = gameLocal.AsEntity(object)) {
		animator = ent->GetAnimator();
	} else if (object) {
		savefile->Error("a channel state plays on an object that is no entity");
	}

	savefile->ReadObject(object);
	if (object && !object->IsType(kaThread::Type)) {
		savefile->Error("a channel state's thread is no thread");
	}
	thread = static_cast<kaThread *>(object);

	savefile->ReadString(stateName);
	savefile->ReadInt(blendFrames);
	savefile->ReadInt(lastBlendFrames);
	savefile->ReadInt(channel);
	// The channel later picks a slot in the animator, so only 0 up to ANIM_NumAnimChannels - 1 may
	// come out of a save game.
	if (channel < 0 || channel >= ANIM_NumAnimChannels) {
		savefile->Error("a channel state plays on channel %d", channel);
	}
	savefile->ReadBool(idleFlag);
	savefile->ReadBool(disabledFlag);
}

// Binds the state to its actor, animator and channel. It leaves disabledFlag alone, so a freshly
// constructed state stays disabled until SetState or Enable. It may be called again: an existing
// thread is kept and whatever it was running is ended.
void kaAnimState::Init(kaActor *owner, kaAnimator *_animator, int animchannel) {
	if (!owner) {
		gameLocal.Error("owner");
	}
	if (!_animator) {
		gameLocal.Error("_animator");
	}
	self = owner;
	animator = _animator;
	channel = animchannel;
	if (!thread) {
		thread = new kaThread();
		thread->ManualDelete();
	}
	thread->End();
	thread->SetOwnerRuns();
}

void kaAnimState::Shutdown() {
	kaActor::FreeThread(thread);
}

// Points the thread at the named function and marks the channel enabled and busy. The thread must
// exist, so Init comes first. The function itself is advanced by UpdateState.
void kaAnimState::SetState(const char *statename, int blendframes) {
	const function_t *func = self->scriptObject.GetFunction(statename);
	if (!func) {
		self->UnknownFunction(statename);
	}
	stateName = statename;
	disabledFlag = false;
	blendFrames = blendframes;
	lastBlendFrames = blendframes;
	thread->CallFunction(self, func, true);

	// Written a second time so that the blend frames and flags hold these values on return,
	// whatever the call above did to them.
	blendFrames = blendframes;
	lastBlendFrames = blendframes;
	disabledFlag = false;
	idleFlag = false;

	if (ai_debugScript.GetInteger() == self->entityNumber) {
		gameLocal.Printf("%d: %s: Animstate: %s\n", gameLocal.time, self->GetName(), stateName.c_str());
	}
}

// Fades the channel out over the given frames. The pending blend is dropped, so the next animation
// starts without one unless blendFrames is set again.
void kaAnimState::StopAnim(int frames) {
	blendFrames = 0;
	animator->Clear(channel, gameLocal.time, FRAME2MS(frames));
}

// The blend is used up by one call, even when anim is 0 and nothing starts. lastBlendFrames
// survives for the channels that follow this one: after SetState with 4 frames, the first
// animation blends over 4, blendFrames drops to 0, and the followers still blend over
// lastBlendFrames, which is 4.
void kaAnimState::PlayAnim(int anim) {
	if (anim) {
		animator->PlayAnim(channel, anim, gameLocal.time, FRAME2MS(blendFrames));
	}
	blendFrames = 0;
}

void kaAnimState::CycleAnim(int anim) {
	if (anim) {
		animator->CycleAnim(channel, anim, gameLocal.time, FRAME2MS(blendFrames));
	}
	blendFrames = 0;
}

// True once the rest of the animation is no longer than the blend, so that the next one can
// overlap its end. With an end time of 2000 and blend frames worth 100 ms it turns true at 1900. A
// negative end time never counts as done.
bool kaAnimState::AnimDone(int blendframes) const {
	const int animDoneTime = animator->CurrentAnim(channel)->GetEndTime();
	return animDoneTime >= 0 && gameLocal.time >= animDoneTime - FRAME2MS(blendframes);
}

// All flags are clear when the channel is disabled or its animation has ended, so a flag such as
// prevent_idle_override only has force while the animation is still running.
animFlags_t kaAnimState::GetAnimFlags() const {
	animFlags_t flags = {};
	if (!disabledFlag && !AnimDone(0)) {
		flags = animator->GetAnimFlags(animator->CurrentAnim(channel)->AnimNum());
	}
	return flags;
}

// Does nothing on an enabled channel, so a running state is not restarted. A disabled one starts
// its remembered state function anew; if no state was ever set, only the flags and blend frames
// change.
void kaAnimState::Enable(int blendframes) {
	if (!disabledFlag) {
		return;
	}
	lastBlendFrames = blendframes;
	blendFrames = blendframes;
	disabledFlag = false;
	if (!stateName.IsEmpty()) {
		SetState(stateName.c_str(), blendframes);
	}
}

// Clearing idleFlag does not make the channel busy, since IsIdle also counts a disabled channel as
// idle. stateName is kept for Enable, and the thread is left as it is but no longer executed by
// UpdateState.
void kaAnimState::Disable() {
	disabledFlag = true;
	idleFlag = false;
}

bool kaAnimState::UpdateState() {
	if (disabledFlag) {
		return false;
	}
	// Set on every update, so a change of ai_debugScript takes effect while the state is running.
	thread->SetTraceCalls(ai_debugScript.GetInteger() == self->entityNumber);
	thread->Execute();
	return true;
}

// ---------------------------------------------------------------- anims and channels

kaAnimState &kaActor::AnimState(int channel) {
	switch (channel) {
	case ANIMCHANNEL_HEAD:
		return headAnimState;
	case ANIMCHANNEL_TORSO:
		return torsoAnimState;
	case ANIMCHANNEL_LEGS:
		return legsAnimState;
	default:
		gameLocal.Error("Unknown anim group");
	}
}

// The head is an entity of its own with its own animator, while the other channels share the
// body's.
kaAnimator *kaActor::ChannelAnimator(int channel) {
	if (channel != ANIMCHANNEL_HEAD) {
		return &animator;
	}
	kaAFAttachment *headEnt = head.GetEntity();
	return headEnt ? headEnt->GetAnimator() : nullptr;
}

int kaActor::GetAnim(int channel, const char *animname) {
	kaAnimator *channelAnimator = ChannelAnimator(channel);
	if (!channelAnimator) {
		return 0;
	}
	// The prefixed name wins and the plain one is the fallback: with the prefix "pistol", "fire"
	// is looked up as "pistol_fire" first, then as "fire". The result is 0 when neither exists or
	// the head channel has no head.
	if (!animPrefix.IsEmpty()) {
		if (const int anim = channelAnimator->GetAnim(va("%s_%s", animPrefix.c_str(), animname))) {
			return anim;
		}
	}
	return channelAnimator->GetAnim(animname);
}

void kaActor::SyncAnimChannels(int channel, int syncToChannel, int blendFrames) {
	// Three cases follow, because head and body are separate animators: body to head, head to
	// body, and body to body, where the animator can synchronise its own channels. Across two
	// animators the animation has to be found again by name, since a number from one means nothing
	// in the other.
	const int blendTime = FRAME2MS(blendFrames);
	kaAFAttachment *headEnt = head.GetEntity();
	if (channel == ANIMCHANNEL_HEAD) {
		if (!headEnt) {
			return;
		}
		kaAnimator *headAnimator = headEnt->GetAnimator();
		kaAnimBlend *syncAnim = animator.CurrentAnim(syncToChannel);
		int anim = 0;
		if (syncAnim->AnimNum()) {
			anim = headAnimator->GetAnim(syncAnim->AnimFullName());
			if (!anim) {
				anim = headAnimator->GetAnim(syncAnim->AnimName());
			}
		}
		if (anim) {
			// PlayAnim starts the animation at the current time, so the cycle count and start time
			// are copied over afterwards to put the head in step with the body. The blend still
			// begins now.
			const int cycle = animator.CurrentAnim(syncToChannel)->GetCycleCount();
			const int starttime = animator.CurrentAnim(syncToChannel)->GetStartTime();
			headAnimator->PlayAnim(ANIMCHANNEL_ALL, anim, gameLocal.time, blendTime);
			headAnimator->CurrentAnim(ANIMCHANNEL_ALL)->SetCycleCount(cycle);
			headAnimator->CurrentAnim(ANIMCHANNEL_ALL)->SetStartTime(starttime);
		} else {
			// With no matching animation the head falls back to its idle one. In the opposite
			// direction, below, the body channel just keeps what it is playing.
			headEnt->PlayIdleAnim(blendTime);
		}
	} else if (syncToChannel == ANIMCHANNEL_HEAD) {
		if (!headEnt) {
			return;
		}
		kaAnimator *headAnimator = headEnt->GetAnimator();
		kaAnimBlend *syncAnim = headAnimator->CurrentAnim(ANIMCHANNEL_ALL);
		int anim = 0;
		if (syncAnim->AnimNum()) {
			// This goes through the actor's GetAnim, so the animation prefix is tried here too,
			// unlike in the lookup on the head above.
			anim = GetAnim(channel, syncAnim->AnimFullName());
			if (!anim) {
				anim = GetAnim(channel, syncAnim->AnimName());
			}
		}
		if (anim) {
			const int cycle = headAnimator->CurrentAnim(ANIMCHANNEL_ALL)->GetCycleCount();
			const int starttime = headAnimator->CurrentAnim(ANIMCHANNEL_ALL)->GetStartTime();
			animator.PlayAnim(channel, anim, gameLocal.time, blendTime);
			animator.CurrentAnim(channel)->SetCycleCount(cycle);
			animator.CurrentAnim(channel)->SetStartTime(starttime);
		}
	} else {
		animator.SyncAnimChannels(channel, syncToChannel, gameLocal.time, blendTime);
	}
}

// ---------------------------------------------------------------- channel states

void kaActor::SetAnimState(int channel, const char *statename, int blendFrames) {
	if (!scriptObject.GetFunction(statename)) {
		UnknownFunction(statename);
	}
	switch (channel) {
	case ANIMCHANNEL_HEAD:
		headAnimState.SetState(statename, blendFrames);
		eyeFocusEnabled = true;
		break;
	case ANIMCHANNEL_TORSO:
		torsoAnimState.SetState(statename, blendFrames);
		// A new torso state also wakes disabled legs, which resume their remembered state, and the
		// legs case does the same for the torso. Both turn pain back on; a head state touches
		// neither the other channels nor pain.
		legsAnimState.Enable(blendFrames);
		painEnabled = true;
		eyeFocusEnabled = true;
		break;
	case ANIMCHANNEL_LEGS:
		legsAnimState.SetState(statename, blendFrames);
		torsoAnimState.Enable(blendFrames);
		painEnabled = true;
		eyeFocusEnabled = true;
		break;
	default:
		gameLocal.Error("kaActor::SetAnimState: Unknown anim group");
	}
}

const char *kaActor::GetAnimState(int channel) const {
	switch (channel) {
	case ANIMCHANNEL_HEAD:
		return headAnimState.stateName.c_str();
	case ANIMCHANNEL_TORSO:
		return torsoAnimState.stateName.c_str();
	case ANIMCHANNEL_LEGS:
		return legsAnimState.stateName.c_str();
	default:
		gameLocal.Error("kaActor::GetAnimState: Unknown anim group");
	}
}

bool kaActor::InAnimState(int channel, const char *statename) const {
	switch (channel) {
	case ANIMCHANNEL_HEAD:
		return headAnimState.stateName == statename;
	case ANIMCHANNEL_TORSO:
		return torsoAnimState.stateName == statename;
	case ANIMCHANNEL_LEGS:
		return legsAnimState.stateName == statename;
	default:
		gameLocal.Error("kaActor::InAnimState: Unknown anim group");
	}
}

void kaActor::UpdateAnimState() {
	// Disabled channels are skipped. The order is fixed, so a later channel's script sees the
	// flags and blend frames an earlier one left in this update.
	headAnimState.UpdateState();
	torsoAnimState.UpdateState();
	legsAnimState.UpdateState();
}

bool kaActor::UpdateAnimationControllers() {
	// An active articulated figure decides the pose, so foot placement is skipped. Otherwise any
	// pose left from the figure is cleared before the walk IK runs. The result is false when there
	// was nothing to adjust.
	if (af.IsActive()) {
		return kaAFEntity_Gibbable::UpdateAnimationControllers();
	}
	animator.ClearAFPose();
	if (!walkIK.IsInitialized()) {
		return false;
	}
	walkIK.Evaluate();
	return true;
}

void kaActor::PlayFootStepSound() {
	// No sound without ground contact; this check also guarantees that contact 0 below exists.
	if (!GetPhysics()->HasGroundContacts()) {
		return;
	}
	const char *sound = "";
	const kaMaterial *material = GetPhysics()->GetContact(0).material;
	if (material) {
		sound = spawnArgs.GetString(va("snd_footstep_%s", surfaceTypeNames[material->surfaceFlags & SURF_TYPE_MASK]));
	}
	// Reached without a material as well as without a sound for its surface type; the general key
	// then serves for both.
	if (!*sound) {
		sound = spawnArgs.GetString("snd_footstep");
	}
	if (*sound) {
		StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_BODY, 0, false, nullptr);
	}
}

// ---------------------------------------------------------------- the coupling of the channels

int kaActor::FindAnimForEvent(int channel, const char *animname) {
	const int anim = GetAnim(channel, animname);
	if (!anim) {
		// The animation was searched on the head's model, so the message names the head's
		// definition. A head channel without a head reports the actor's own.
		if (channel == ANIMCHANNEL_HEAD && head.GetEntity()) {
			gameLocal.DPrintf("missing '%s' animation on '%s' (%s)\n", animname, name.c_str(),
				spawnArgs.GetString("def_head", ""));
		} else {
			gameLocal.DPrintf("missing '%s' animation on '%s' (%s)\n", animname, name.c_str(), GetEntityDefName());
		}
	}
	return anim;
}

// Idle head and legs copy the torso's animation. The blend comes from lastBlendFrames because
// starting the torso's animation has already reset its blendFrames to 0. Each follower also gets
// it as its own blendFrames, for the next animation it starts itself.
void kaActor::OverrideFromTorso() {
	if (headAnimState.IsIdle()) {
		headAnimState.blendFrames = torsoAnimState.lastBlendFrames;
		SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnimState.lastBlendFrames);
	}
	if (legsAnimState.IsIdle()) {
		legsAnimState.blendFrames = torsoAnimState.lastBlendFrames;
		SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, torsoAnimState.lastBlendFrames);
	}
}

void kaActor::OverrideFromLegs() {
	if (torsoAnimState.IsIdle()) {
		torsoAnimState.blendFrames = legsAnimState.lastBlendFrames;
		SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, legsAnimState.lastBlendFrames);
		// The head is only considered when the torso is idle; under a busy torso it is left alone.
		if (headAnimState.IsIdle()) {
			headAnimState.blendFrames = legsAnimState.lastBlendFrames;
			SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, legsAnimState.lastBlendFrames);
		}
	}
}

void kaActor::OverrideFromHead(bool playCycle) {
	// A cycle on the head spreads only when torso and legs are both idle. A single animation needs
	// just an idle torso, and then takes the legs along if they are idle too.
	if (playCycle && !(torsoAnimState.IsIdle() && legsAnimState.IsIdle())) {
		return;
	}
	if (torsoAnimState.IsIdle()) {
		torsoAnimState.blendFrames = headAnimState.lastBlendFrames;
		SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_HEAD, headAnimState.lastBlendFrames);
		if (legsAnimState.IsIdle()) {
			legsAnimState.blendFrames = headAnimState.lastBlendFrames;
			SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_HEAD, headAnimState.lastBlendFrames);
		}
	}
}

// An idle channel prefers to follow a busy neighbour and plays its own idle animation only when
// there is none, or when the neighbour's running animation has prevent_idle_override set. When it
// does play its own, idle neighbours follow it, except in the prevent_idle_override case.
void kaActor::IdleOnChannel(int channel, int anim) {
	switch (channel) {
	case ANIMCHANNEL_HEAD:
		if (torsoAnimState.GetAnimFlags().prevent_idle_override) {
			headAnimState.CycleAnim(anim);
		} else if (!torsoAnimState.IsIdle()) {
			SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, headAnimState.blendFrames);
		} else if (legsAnimState.IsIdle()) {
			headAnimState.CycleAnim(anim);
			torsoAnimState.blendFrames = headAnimState.lastBlendFrames;
			SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_HEAD, headAnimState.lastBlendFrames);
			legsAnimState.blendFrames = headAnimState.lastBlendFrames;
			SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_HEAD, headAnimState.lastBlendFrames);
		} else {
			SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, headAnimState.blendFrames);
			torsoAnimState.blendFrames = headAnimState.lastBlendFrames;
			SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, headAnimState.lastBlendFrames);
		}
		break;
	case ANIMCHANNEL_TORSO:
		if (legsAnimState.GetAnimFlags().prevent_idle_override) {
			torsoAnimState.CycleAnim(anim);
		} else if (legsAnimState.IsIdle()) {
			torsoAnimState.CycleAnim(anim);
			legsAnimState.blendFrames = torsoAnimState.lastBlendFrames;
			SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, torsoAnimState.lastBlendFrames);
		} else {
			SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, torsoAnimState.blendFrames);
		}
		// Done after the torso has its final animation, so an idle head copies the new one,
		// whether it is the torso's own or taken from the legs.
		if (headAnimState.IsIdle()) {
			SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_TORSO, torsoAnimState.lastBlendFrames);
		}
		break;
	case ANIMCHANNEL_LEGS:
		// Mirrors the torso case with the roles swapped, but an idle head follows only when the
		// torso is idle as well.
		if (torsoAnimState.GetAnimFlags().prevent_idle_override) {
			legsAnimState.CycleAnim(anim);
		} else if (torsoAnimState.IsIdle()) {
			legsAnimState.CycleAnim(anim);
			torsoAnimState.blendFrames = legsAnimState.lastBlendFrames;
			SyncAnimChannels(ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS, legsAnimState.lastBlendFrames);
			if (headAnimState.IsIdle()) {
				SyncAnimChannels(ANIMCHANNEL_HEAD, ANIMCHANNEL_LEGS, legsAnimState.lastBlendFrames);
			}
		} else {
			SyncAnimChannels(ANIMCHANNEL_LEGS, ANIMCHANNEL_TORSO, legsAnimState.blendFrames);
		}
		break;
	default:
		gameLocal.Error("Unknown anim group");
	}
}
