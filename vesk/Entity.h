// The base of every entity, as far as the game core's entity table and its
// queries reach it: the slot number, the entity definition, the spawned and
// active lists, the name, the spawn arguments, the health and the time group. The rest of
// the entity (think, physics, render presence, sounds, damage, script events)
// builds on this class.
#pragma once

#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/LinkList.h"
#include "vesk/gamesys/Class.h"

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

	int entityNumber;     // the slot, ENTITYNUM_NONE outside the table
	int entityDefNumber;  // the entityDef declaration's index, -1 for none
	kaLinkList<kaEntity> spawnNode;
	kaLinkList<kaEntity> activeNode;
	kaStr name;
	kaDict spawnArgs;
	int health = 0;
	int timeGroup = 0;  // 0 the slowed clock, 1 the full-speed clock
};
