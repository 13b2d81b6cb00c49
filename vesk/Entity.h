// The base of every entity, as far as the game core's entity table, its
// queries and its tic reach it: the slot number, the entity definition, the
// spawned and active lists, the name, the spawn arguments, the health, the
// time group, the think flags and the think itself, the script object. The
// rest of the entity (physics, render presence, sounds, damage, script
// events) builds on this class.
#pragma once

#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/LinkList.h"
#include "vesk/gamesys/Class.h"
#include "vesk/script/ScriptObject.h"

struct renderView_s;

// Bits of thinkFlags: what an active entity does in its think.
enum {
	TH_ALL = -1,
	TH_THINK = 1,
	TH_PHYSICS = 2,
	TH_ANIMATE = 4,
	TH_UPDATEVISUALS = 8,
	TH_UPDATEPARTICLES = 16,
};

class kaEntity : public kaClass {
public:
	KA_GAME_CLASS(kaEntity);

	kaEntity();
	// Leaves the game's entity table and name hash.
	~kaEntity() override;

	// Takes the entity's slot in the game's entity table, with the pending
	// spawn arguments.
	void Spawn();

	const char *GetName() const { return name.c_str(); }
	// The entity definition's name; "*unknown*" without one.
	const char *GetEntityDefName() const;

	// The view from the entity; null for an entity that gives none.
	virtual renderView_s *GetRenderView() { return nullptr; }
	// Once per tic while any think flag is set.
	virtual void Think() {}
	// Sets think flags; an entity with any set is on the game's active list.
	void BecomeActive(int flags);
	// Clears think flags; with none left the game takes the entity off the
	// active list at the end of the tic.
	void BecomeInactive(int flags);
	bool IsActive() const { return activeNode.IsLinked(); }

	int entityNumber;     // the slot, ENTITYNUM_NONE outside the table
	int entityDefNumber;  // the entityDef declaration's index, -1 for none
	kaLinkList<kaEntity> spawnNode;
	kaLinkList<kaEntity> activeNode;
	kaStr name;
	kaDict spawnArgs;
	int health = 0;
	int timeGroup = 0;  // 0 the slowed clock, 1 the full-speed clock
	int thinkFlags = 0;
	bool cinematic = false;  // keeps thinking while a cinematic runs
	kaScriptObject scriptObject;
};
