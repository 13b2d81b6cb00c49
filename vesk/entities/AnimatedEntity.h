// An entity with a skeletal model: its animator plays anims on the model's
// joints, the renderer poses the mesh through the entity's joint callback
// only when it draws it, and wounds at joints bleed smoke while they last.
// The base of figures, actors, weapons and animated map entities.
#pragma once

#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"

class kaDeclEntityDef;
class kaDeclParticle;
class kaMaterial;

// A bleeding wound: where on which joint, since when (0: finished) and with
// which particle system.
struct damageEffect_t {
	jointHandle_t jointNum;
	kaVec3 localOrigin;  // in the joint's frame
	kaVec3 localNormal;
	int time;
	const kaDeclParticle *type;
	damageEffect_t *next;
};

// A body joint whose transform a head's joint takes every frame, in the
// head's parent frame (JMT_LOCAL_OVERRIDE) or in the world (JMT_WORLD_OVERRIDE).
struct copyJoints_t {
	jointModTransform_t mod;
	jointHandle_t from;
	jointHandle_t to;
};

class kaAnimatedEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaAnimatedEntity);

	kaAnimatedEntity();
	~kaAnimatedEntity() override;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void ClientPredictionThink() override;
	void SetModel(const char *modelname) override;
	kaAnimator *GetAnimator() override { return &animator; }

	// Services the anims from the previous tic to this one and, when the
	// frame changed, takes the new bounds and updates the visuals.
	void UpdateAnimation();

	bool GetJointWorldTransform(jointHandle_t jointHandle, int currentTime, kaVec3 &offset, kaMat3 &axis);
	// The joint in one anim's frame, in model space, leaving the animator as it is.
	bool GetJointTransformForAnim(jointHandle_t jointHandle, int animNum, int frameTime, kaVec3 &offset,
		kaMat3 &axis) const;

	void AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName) override;
	void AddLocalDamageEffect(jointHandle_t jointNum, const kaVec3 &localOrigin, const kaVec3 &localNormal,
		const kaVec3 &localDir, const kaDeclEntityDef *def, const kaMaterial *collisionMaterial);
	void UpdateDamageEffects();
	// The surface type of a hit on a material without one: metal.
	virtual int GetDefaultSurfaceType() const { return 1; }
	// The wounds, newest first.
	const damageEffect_t *DamageEffects() const { return damageEffects; }

	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;

protected:
	kaAnimator animator;
	damageEffect_t *damageEffects;

	// Gives each listed head joint its body joint's transform at this time.
	void CopyJointsToHead(const kaList<copyJoints_t> &joints, const kaEntity &headEnt, kaAnimator &headAnimator);

private:
	// The joint's frame in the world as the render entity last drew it.
	void JointWorldFromRender(jointHandle_t jointNum, kaVec3 &origin, kaMat3 &axis) const;
	// The render entity's joints, bounds and callback from the animator.
	void TakeAnimatorModel();

	void Event_GetJointHandle(const char *jointname);
	void Event_ClearAllJoints();
	void Event_ClearJoint(jointHandle_t jointnum);
	void Event_SetJointPos(jointHandle_t jointnum, jointModTransform_t transform_type, const kaVec3 &pos);
	void Event_SetJointAngle(jointHandle_t jointnum, jointModTransform_t transform_type, const kaAngles &angles);
	void Event_GetJointPos(jointHandle_t jointnum);
	void Event_GetJointAngle(jointHandle_t jointnum);
};
