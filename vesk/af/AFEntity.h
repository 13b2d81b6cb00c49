// Entities with an articulated figure: the base that owns the figure and a
// combat model made from the render model, the posed attachment that stands
// for a part of another entity (a head) and passes what hits it on, and the
// map's ragdolls: gibbable, generic and with a separate head.
#pragma once

#include "vesk/Game_local.h"
#include "vesk/af/AF.h"
#include "vesk/entities/AnimatedEntity.h"

class kaClipModel;
class kaRenderModel;

extern const kaEventDef EV_SetConstraintPosition;
extern const kaEventDef EV_Gib;
extern const kaEventDef EV_Gibbed;

class kaAFEntity_Base : public kaAnimatedEntity {
public:
	KA_GAME_CLASS(kaAFEntity_Base);

	kaAFEntity_Base();
	~kaAFEntity_Base() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void FreeModelDef() override;
	bool UpdateAnimationControllers() override;
	bool GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) override;
	// The bounce sound while the figure is active; always false.
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info) override;
	void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force) override;
	void ShowEditingDialog() override;

	// Loads the figure the "articulatedFigure" key names and starts it at
	// the spawn pose; false without the key. A figure that cannot be loaded
	// is the game error.
	virtual bool LoadAF();
	virtual void LinkCombat();
	virtual void UnlinkCombat();

	bool IsActiveAF() const { return af.IsActive(); }
	const char *GetAFName() const { return af.GetName(); }
	kaPhysics_AF *GetAFPhysics() { return af.GetPhysics(); }
	kaAF &GetAF() { return af; }

	void SetCombatModel();
	kaClipModel *GetCombatModel() const { return combatModel; }
	// Switches the combat model's contents off (keeping them) or back on.
	void SetCombatContents(bool enable);

	void LoadState(const kaDict &args);
	void SaveState(kaDict &args) const;
	int BodyForClipModelId(int id) const { return af.BodyForClipModelId(id); }
	void AddBindConstraints() { af.AddBindConstraints(); }
	void RemoveBindConstraints() { af.RemoveBindConstraints(); }

	// The bounce sound's volume for a normal speed, or a negative value when
	// the impact is too soft to be heard.
	static float BounceVolume(float speed);
	// Spawns the figures the entity's "def_drop<type>AF" keys name, posed as
	// the entity stands, into the list when one is given; then the entity
	// takes its "skin_drop<type>" skin.
	static void DropAFs(kaEntity *ent, const char *type, kaList<kaEntity *> *list);

protected:
	kaAF af;
	kaClipModel *combatModel;
	int combatModelContents;
	kaVec3 spawnOrigin;
	kaMat3 spawnAxis;
	int nextBounceSoundTime;

	// Shows the entity and wakes its figure with the spawn arguments'
	// initial velocities (the generic and headed figures' activation).
	void WakeFigure();
	void Event_SetConstraintPosition(const char *name, const kaVec3 &pos);
};

class kaAFAttachment : public kaAnimatedEntity {
public:
	KA_GAME_CLASS(kaAFAttachment);

	kaAFAttachment();
	~kaAFAttachment() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void SetBody(kaEntity *bodyEnt, const char *headModel, jointHandle_t attachJoint);
	void ClearBody();
	kaEntity *GetBody() const { return body; }
	jointHandle_t GetAttachJoint() const { return attachJoint; }

	void Think() override;
	void Hide() override;
	void Show() override;
	void PlayIdleAnim(int blendTime);

	// What reaches the attachment reaches its body, at its joint.
	void GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info) override;
	void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force) override;
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override;
	void AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName) override;

	void SetCombatModel();
	kaClipModel *GetCombatModel() const { return combatModel; }
	virtual void LinkCombat();
	virtual void UnlinkCombat();

protected:
	kaEntity *body;
	kaClipModel *combatModel;
	int idleAnimNum;
	jointHandle_t attachJoint;

private:
	// The body's clip-model id of the attachment's joint.
	int BodyClipId() const { return -1 - attachJoint; }
};

class kaAFEntity_Gibbable : public kaAFEntity_Base {
public:
	KA_GAME_CLASS(kaAFEntity_Gibbable);

	kaAFEntity_Gibbable();
	~kaAFEntity_Gibbable() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Present() override;
	bool Collide(const trace_t &collision, const kaVec3 &velocity) override;
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location) override;
	virtual void SpawnGibs(const kaVec3 &dir, const char *damageDefName);
	virtual void Gib(const kaVec3 &dir, const char *damageDefName);
	// A figure the grabber threw collides with solids, monster clips and bodies.
	void SetThrown(bool isThrown);
	bool IsGibbed() const { return gibbed; }

protected:
	kaRenderModel *skeletonModel;
	int skeletonModelDefHandle;
	bool gibbed;
	bool thrown;

	void InitSkeletonModel();
	// A map ragdoll's spawn: the combat model, the figure as the physics,
	// resting, and dropping at once unless "nodrop" is set; it takes damage.
	void SettleRagdoll();
	void Event_Gib(const char *damageDefName);
};

class kaAFEntity_Generic : public kaAFEntity_Gibbable {
public:
	KA_GAME_CLASS(kaAFEntity_Generic);

	kaAFEntity_Generic();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void KeepPhysicsRunning(bool keep) { alwaysRunPhysics = keep; }

protected:
	bool alwaysRunPhysics;

	void Event_Activate(kaEntity *activator);
};

class kaAFEntity_WithAttachedHead : public kaAFEntity_Gibbable {
public:
	KA_GAME_CLASS(kaAFEntity_WithAttachedHead);

	kaAFEntity_WithAttachedHead();
	~kaAFEntity_WithAttachedHead() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Hide() override;
	void Show() override;
	void ProjectOverlay(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) override;
	void LinkCombat() override;
	void UnlinkCombat() override;
	void Gib(const kaVec3 &dir, const char *damageDefName) override;
	kaAFAttachment *GetHead() const { return head.GetEntity(); }

protected:
	kaEntityPtr<kaAFAttachment> head;

	void SetupHead();
	void Event_Gib(const char *damageDefName);
	void Event_Activate(kaEntity *activator);
};
