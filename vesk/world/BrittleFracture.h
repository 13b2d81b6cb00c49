// Breakable glass. At spawn the first surface of the render model is cut at
// random into small convex shards, each a polygon clip model of one static
// multi-body physics, and shards that share an edge become neighbours.
// Intact, the glass takes damage and bullet decals; broken, impacts drop the
// shards around them and every group of shards no longer joined to the
// border: those fall as rigid bodies, fade and go. The entity draws itself
// through a model it rebuilds from the shards.
#pragma once

#include "kalib/containers/List.h"
#include "kalib/geometry/Winding.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_RigidBody.h"
#include "vesk/physics/Physics_StaticMulti.h"

class kaClipModel;
class kaMaterial;
class kaRenderModel;

struct shard_s {
	kaClipModel *shardClip = nullptr;      // its id is the shard's index
	kaFixedWinding outline;                // relative to the shard's centre
	kaList<kaFixedWinding *> decalWindings;  // owned; in the outline's space
	kaList<bool> edgeShared;               // per edge i (point i to i + 1)
	kaList<shard_s *> adjacent;
	kaPhysics_RigidBody rigidPhysics;      // once dropped
	int dropTime = -1;                     // -1 while fixed
	bool onBorder = false;                 // an edge no other shard shares
	int islandNumber = 0;                  // scratch of the island search

	shard_s();
	~shard_s();
	shard_s(const shard_s &) = delete;
	shard_s &operator=(const shard_s &) = delete;
};

class kaBrittleFracture : public kaEntity {
public:
	KA_GAME_CLASS(kaBrittleFracture);

	// The network events: a decal projected, the glass shattered.
	static constexpr int EVENT_PROJECT_DECAL = EVENT_MAXEVENTS - 1;
	static constexpr int EVENT_SHATTER = EVENT_MAXEVENTS;
	// Shards a pane is cut into at most.
	static constexpr int MAX_SHARDS = 262143;

	kaBrittleFracture();
	~kaBrittleFracture() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Present() override;
	void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse) override;
	void AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force) override;
	void AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void ClientPredictionThink() override;
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;

	bool IsBroken() const { return !fl.takedamage; }
	// Stops the glass taking damage; the shards are hit by traces against
	// render models and by touch tests, no longer solid.
	void Break();
	// Drops the fixed shards around the point, then every island cut off
	// from the border; told to the clients.
	void Shatter(const kaVec3 &point, const kaVec3 &impulse, int time);
	// A decal square around the point on every shard it reaches.
	void ProjectDecal(const kaVec3 &point, const kaVec3 &dir, int time, const char *damageDefName);

	int GetNumShards() const { return shardList.Num(); }
	const shard_s &GetShard(int i) const { return *shardList[i]; }
	float GetMaxShardArea() const { return maxShardArea; }
	bool IsScratchSurface() const { return scratchSurface; }
	bool IsFractureDisabled() const { return fractureDisabled; }
	const kaMaterial *GetDecalMaterial() const { return decalMaterial; }
	// The rotation of a dropped shard's spin: 0 at minShatterRadius from
	// the impact (and nearer), 1 at maxShatterRadius and beyond.
	float SpinFactor(float distance) const;

	// The snapshot model rebuilt from the shards when it changed; from the
	// renderer's callback.
	bool UpdateRenderEntity(renderEntity_s *renderEntity, const renderView_s *renderView);
	static bool ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView);

private:
	const kaMaterial *glassMaterial = nullptr;
	const kaMaterial *decalMaterial = nullptr;
	// stored together and saved as one run
	float decalSize = 0.0f;
	float maxShardArea = 0.0f;
	float maxShatterRadius = 0.0f;
	float minShatterRadius = 0.0f;
	float linearVelocityScale = 0.0f;
	float angularVelocityScale = 0.0f;
	float shardMass = 0.0f;
	float density = 0.0f;
	float friction = 0.0f;
	float bouncyness = 0.0f;
	kaStr fxName;
	bool scratchSurface = false;
	kaPhysics_StaticMulti staticPhysics;
	kaList<shard_s *> shardList;
	kaBounds shardBounds;
	bool fractureDisabled = false;
	int lastModelUpdate = -1;
	bool modelChanged = false;

	void Event_Activate(kaEntity *activator);
	void Event_Touch(kaEntity *other, trace_t *trace);
	// An impulse or a force on shard id: a dropped shard takes it, a fixed
	// one of broken glass shatters the glass there.
	void PushShard(int id, const kaVec3 &point, const kaVec3 &push, bool isForce);

	// The empty snapshot model and the render entity's settings for it.
	void InitSnapshotModel();
	void CreateFractures(const kaRenderModel *model);
	void Fracture_r(kaFixedWinding &w);
	void CreateShard(kaFixedWinding &w, const kaVec3 &centre);
	void AddShard(kaClipModel *clip, const kaFixedWinding &w);
	void RemoveShard(int index);
	void FindNeighbours();
	void DropShard(shard_s *shard, const kaVec3 &point, const kaVec3 &dir, float impulse, int time);
	void DropFloatingIslands(const kaVec3 &point, const kaVec3 &impulse, int time);
	void SendEvent(int event, const kaVec3 &point, const kaVec3 &vec) const;
	float NextAngle();
	void FreeShards();
};
