// The actor: the common base of the player and the monsters. An animated
// entity that adds what every character needs: three body channels (torso,
// legs, head) each driven by a script state function, an optional separate
// head whose joints can copy the body's, attachments bound to joints,
// per-joint damage groups with scales, eyes, blinking and a field of view, a
// team and the list of actors that have it as their enemy, pain reactions,
// gibbing and the switch to a ragdoll at death, and the script thread that
// runs its script object's states.
//
// The facets live in their own source files: Actor.cpp (spawn, set-up, head,
// attachments, visibility, destruction, save games), Actor_anim.cpp (the
// channel states and the animation control), Actor_damage.cpp (damage, pain,
// gibs, ragdoll), Actor_senses.cpp (eyes, blinking, script states, enemies),
// Actor_events.cpp (the script events and the event table).
#pragma once

#include "kalib/containers/LinkList.h"
#include "kalib/containers/List.h"
#include "vesk/actors/IK.h"
#include "vesk/af/AFEntity.h"

class kaActor;
class kaAAS;
class kaThread;
struct function_t;

// The animation events, which the weapon answers too.
extern const kaEventDef AI_PlayAnim;
extern const kaEventDef AI_PlayCycle;
extern const kaEventDef AI_SetBlendFrames;
extern const kaEventDef AI_GetBlendFrames;
extern const kaEventDef AI_AnimDone;
// Sets the actor's script state, by name.
extern const kaEventDef AI_SetState;

// One body channel's script state: the state function its thread runs and
// the blend frames of the next animation the channel starts.
class kaAnimState {
public:
	bool idleFlag;
	kaStr stateName;
	int blendFrames;
	int lastBlendFrames;

	kaAnimState();
	~kaAnimState();
	kaAnimState(const kaAnimState &) = delete;
	kaAnimState &operator=(const kaAnimState &) = delete;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Init(kaActor *owner, kaAnimator *animator, int animchannel);
	void Shutdown();
	// Starts the owner's script function of that name on the channel; the
	// function must exist (callers check).
	void SetState(const char *name, int blendFrames);
	void StopAnim(int frames);
	void PlayAnim(int anim);
	void CycleAnim(int anim);
	void BecomeIdle() { idleFlag = true; }
	bool UpdateState();
	bool Disabled() const { return disabledFlag; }
	void Enable(int blendFrames);
	void Disable();
	bool AnimDone(int blendFrames) const;
	bool IsIdle() const { return disabledFlag || idleFlag; }
	animFlags_t GetAnimFlags() const;
	kaAnimator *GetAnimator() const { return animator; }
	int Channel() const { return channel; }
	kaThread *Thread() const { return thread; }

private:
	kaActor *self;
	kaAnimator *animator;
	kaThread *thread;
	int channel;
	bool disabledFlag;
};

// An entity bound to one of the actor's joints, and that joint's channel.
class kaAttachInfo {
public:
	kaEntityPtr<kaEntity> ent;
	int channel = 0;
};



class kaActor : public kaAFEntity_Gibbable {
public:
	KA_GAME_CLASS(kaActor);

	static constexpr jointHandle_t NO_JOINT = -1;

	int team;
	int rank;
	kaMat3 viewAxis;
	kaLinkList<kaActor> enemyNode;  // in the enemy list of the actor this one hunts
	kaLinkList<kaActor> enemyList;  // the actors whose enemy this one is

	kaActor();
	~kaActor() override;

	void Spawn();
	virtual void Restart();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// ---- set-up, head and attachments (Actor.cpp)
	kaThread *ConstructScriptObject() override;
	bool ShouldConstructScriptObjectAtSpawn() const override { return false; }
	void SetupHead();
	void SetupDamageGroups();
	void SetupBody();
	void FinishSetup();
	void Attach(kaEntity *ent);
	void CopyJointsFromBodyToHead();
	void ShutdownThreads();
	// The articulated figure of the "ragdoll" key, loaded but not started;
	// false without one.
	bool LoadAF() override;
	void SetCombatModel();
	void LinkCombat() override;
	void UnlinkCombat() override;
	void Hide() override;
	void Show() override;
	void ProjectOverlay(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) override;
	bool GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) override;
	bool GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) override;
	void Teleport(const kaVec3 &origin, const kaAngles &angles, kaEntity *destination) override;
	int GetDefaultSurfaceType() const override { return 3; }
	kaAFAttachment *GetHead() const { return head.GetEntity(); }
	const kaList<kaAttachInfo> &Attachments() const { return attachments; }
	const kaList<copyJoints_t> &CopyJoints() const { return copyJoints; }

	// ---- eyes and view (Actor_senses.cpp)
	void SetFOV(float fov);
	float FovCosine() const { return fovCosine; }
	float EyeHeight() const { return eyeOffset.z; }
	void SetEyeHeight(float height) { eyeOffset.z = height; }
	kaVec3 EyeOffset() const;
	kaVec3 GetEyePosition() const;
	virtual void GetViewPos(kaVec3 &origin, kaMat3 &axis) const;
	renderView_s *GetRenderView() override;
	const kaAngles &GetDeltaViewAngles() const { return deltaViewAngles; }
	void SetDeltaViewAngles(const kaAngles &delta) { deltaViewAngles = delta; }
	void SetViewAxis(const kaMat3 &axis) override { viewAxis = axis; }
	void TurnWithMaster(float deltaYaw) override;
	bool CheckFOV(const kaVec3 &pos) const;
	bool CanSee(kaEntity *ent, bool useFOV) const;
	bool PointVisible(const kaVec3 &point) const;
	virtual void GetAIAimTargets(const kaVec3 &lastSightPos, kaVec3 &headPos, kaVec3 &chestPos);
	virtual bool OnLadder() const { return false; }
	// The walkable area of the set at the actor's floor and the floor point
	// pushed into it; false (area 0) without one. The navigation's own query,
	// so it is in vesk/ai/AAS_actorLocation.cpp.
	virtual bool GetAASLocation(kaAAS *aas, kaVec3 &pos, int &areaNum) const;
	void CheckBlink();
	jointHandle_t LeftEyeJoint() const { return leftEyeJoint; }
	const kaVec3 &ModelOffset() const { return modelOffset; }

	// ---- script states (Actor_senses.cpp)
	void SetState(const function_t *newState);
	void SetState(const char *statename);
	const function_t *GetScriptFunction(const char *funcname);
	void UpdateScript();
	const function_t *CurrentState() const { return currentState; }
	const char *WaitState() const;
	void SetWaitState(const char *_waitstate);
	kaThread *ScriptThread() const { return scriptThread; }

	// ---- enemies (Actor_senses.cpp)
	bool HasEnemies() const;
	kaActor *ClosestEnemyToPoint(const kaVec3 &pos);
	kaActor *EnemyWithMostHealth();

	// ---- animation (Actor_anim.cpp)
	int GetAnim(int channel, const char *animname);
	void SyncAnimChannels(int channel, int syncToChannel, int blendFrames);
	void SetAnimState(int channel, const char *name, int blendFrames);
	const char *GetAnimState(int channel) const;
	bool InAnimState(int channel, const char *name) const;
	void UpdateAnimState();
	bool UpdateAnimationControllers() override;
	void PlayFootStepSound();
	kaAnimState &AnimState(int channel);
	const kaStr &AnimPrefix() const { return animPrefix; }

	// ---- damage (Actor_damage.cpp)
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override;
	int GetDamageForLocation(int damage, int location) const;
	const char *GetDamageGroup(int location) const;
	bool Pain(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void ClearPain() { nextPainTime = 0; }
	void Gib(const kaVec3 &dir, const char *damageDefName) override;
	void SpawnGibs(const kaVec3 &dir, const char *damageDefName) override;
	bool StartRagdoll();
	void StopRagdoll();
	void RemoveAttachments();
	const kaStr &PainAnim() const { return painAnim; }
	int DamageCap() const { return damageCap; }
	float DamageScale(int joint) const { return damageScales[joint]; }

protected:
	friend class kaAnimState;

	// Frees a thread of the actor's. A restored thread is the restore's until
	// it completes: a failed restore frees its threads before its entities,
	// so a thread gone from the thread list is no longer the actor's to free.
	static void FreeThread(kaThread *&thread);
	static bool IsListedThread(const kaThread *thread);

	float fovCosine;
	kaVec3 eyeOffset;
	kaVec3 modelOffset;
	kaAngles deltaViewAngles;

	int nextPainTime;
	int painDelay;
	int painThreshold;

	kaList<kaStr> damageGroups;
	kaList<float> damageScales;

	bool useCombatBBox;
	kaEntityPtr<kaAFAttachment> head;
	kaList<copyJoints_t> copyJoints;

	const function_t *currentState;
	const function_t *nextState;

	jointHandle_t leftEyeJoint;
	jointHandle_t rightEyeJoint;
	jointHandle_t soundJoint;
	kaIK_Walk walkIK;  // foot placement on uneven floors

	kaStr animPrefix;
	kaStr painAnim;

	int blinkAnim;
	int nextBlinkTime;
	int blinkMin;
	int blinkMax;

	kaThread *scriptThread;
	kaStr waitState;
	kaAnimState headAnimState;
	kaAnimState torsoAnimState;
	kaAnimState legsAnimState;

	bool painEnabled;
	bool eyeFocusEnabled;
	bool finalBoss;
	int preventPainUntil;

	kaList<kaAttachInfo> attachments;
	int damageCap;

private:
	// The animator the head channel plays on: the head's, or the actor's own.
	kaAnimator *HeadAnimator();
	// The animator that plays the channel's anims; null for the head channel
	// of an actor without a head.
	kaAnimator *ChannelAnimator(int channel);
	// The script error for a state name the script object has no function of.
	[[noreturn]] void UnknownFunction(const char *funcname) const;
	// The next blink: a random time between blinkMin and blinkMax from now.
	int NextBlinkTime();
	// The steps of "playAnim", "playCycle" and "idleAnim" after the anim was found.
	void PlayOnChannel(int channel, const char *animname, bool cycle);
	void OverrideFromTorso();
	void OverrideFromLegs();
	void OverrideFromHead(bool playCycle);
	void IdleOnChannel(int channel, int anim);
	// The anim found for the channel, with the missing-anim print; 0 when none.
	int FindAnimForEvent(int channel, const char *animname);

	// ---- script events (Actor_events.cpp)
	void Event_EnableEyeFocus();
	void Event_DisableEyeFocus();
	void Event_Footstep();
	void Event_EnableWalkIK();
	void Event_DisableWalkIK();
	void Event_EnableLegIK(int num);
	void Event_DisableLegIK(int num);
	void Event_SetAnimPrefix(const char *prefix);
	void Event_PreventPain(float duration);
	void Event_DisablePain();
	void Event_EnablePain();
	void Event_GetPainAnim();
	void Event_StopAnim(int channel, int frames);
	void Event_PlayAnim(int channel, const char *animname);
	void Event_PlayCycle(int channel, const char *animname);
	void Event_IdleAnim(int channel, const char *animname);
	void Event_SetSyncedAnimWeight(int channel, int anim, float weight);
	void Event_OverrideAnim(int channel);
	void Event_EnableAnim(int channel, int blendFrames);
	void Event_SetBlendFrames(int channel, int blendFrames);
	void Event_GetBlendFrames(int channel);
	void Event_AnimState(int channel, const char *statename, int blendFrames);
	void Event_GetAnimState(int channel);
	void Event_InAnimState(int channel, const char *statename);
	void Event_FinishAction(const char *name);
	void Event_AnimDone(int channel, int blendFrames);
	void Event_HasAnim(int channel, const char *animname);
	void Event_CheckAnim(int channel, const char *animname);
	void Event_ChooseAnim(int channel, const char *animname);
	void Event_AnimLength(int channel, const char *animname);
	void Event_AnimDistance(int channel, const char *animname);
	void Event_HasEnemies();
	void Event_NextEnemy(kaEntity *ent);
	void Event_ClosestEnemyToPoint(const kaVec3 &pos);
	void Event_StopSound(int channel, int netsync);
	void Event_SetNextState(const char *name);
	void Event_SetState(const char *name);
	void Event_GetState();
	void Event_GetHead();
	void Event_SetDamageGroupScale(const char *groupName, float scale);
	void Event_SetDamageGroupScaleAll(float scale);
	void Event_GetDamageGroupScale(const char *groupName);
	void Event_SetDamageCap(float _damageCap);
	void Event_SetWaitState(const char *waitState);
	void Event_GetWaitState();
};
