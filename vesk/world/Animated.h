// A cinematic figure or prop: plays its scripted anims one per activation
// (or one after another), can fall as a ragdoll and can launch projectiles
// from its joints.
#pragma once

#include "vesk/af/AFEntity.h"

extern const kaEventDef EV_LaunchMissiles;
extern const kaEventDef EV_SetAnimation;
extern const kaEventDef EV_GetAnimationLength;
extern const kaEventDef EV_StartRagdoll;

class kaAnimated : public kaAFEntity_Gibbable {
public:
	KA_GAME_CLASS(kaAnimated);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	bool LoadAF() override;
	bool StartRagdoll();
	bool GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) override;

	int GetCurrentAnimIndex() const { return currentAnimIndex; }
	int GetAnim() const { return anim; }

private:
	void PlayNextAnim();
	// Shader time, animation and visuals after an anim started.
	void Restart();
	void DebugPrint(const char *what, int animNum) const;
	// The point of the joint in the world now.
	kaVec3 JointPoint(jointHandle_t joint);

	void Event_Activate(kaEntity *activator);
	void Event_Start();
	void Event_StartRagdoll();
	void Event_AnimDone(int index);
	void Event_Footstep();
	void Event_LaunchMissiles(const char *projectile, const char *sound, const char *launchJoint,
		const char *targetJoint, int shots, int frameDelay);
	void Event_LaunchMissilesUpdate(int launchJoint, int targetJoint, int shotsLeft, int frameDelay);
	void Event_SetAnimation(const char *name);
	void Event_GetAnimationLength();

	int numAnims = 0;
	int currentAnimIndex = 0;
	int anim = 0;
	int blendFrames = 0;
	jointHandle_t soundJoint = static_cast<jointHandle_t>(-1);
	kaEntityPtr<kaEntity> activator;
	bool activated = false;
};
