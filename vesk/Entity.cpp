// The entity base: its place in the game's entity table.
#include "vesk/Entity.h"

#include "framework/decl/DeclManager.h"
#include "vesk/Game_local.h"

KA_GAME_ABSTRACT_DEFINE(kaEntity, kaClass)
KA_GAME_CLASS_END

kaEntity::kaEntity() : entityNumber(ENTITYNUM_NONE), entityDefNumber(-1) {
	// The list nodes are members, so each needs its owner set for a list walk to get from node to
	// entity.
	spawnNode.SetOwner(this);
	activeNode.SetOwner(this);
}

kaEntity::~kaEntity() {
	if (!name.IsEmpty()) {
		gameLocal.RemoveEntityFromHash(name.c_str(), this);
	}
	gameLocal.UnregisterEntity(this);
	activeNode.Remove();
}

void kaEntity::Spawn() {
	gameLocal.RegisterEntity(this);
	const kaDecl *def = declManager ? declManager->FindType(DECL_ENTITYDEF, spawnArgs.GetString("classname"), false)
									: nullptr;
	// Without a declaration the number stays -1, and GetEntityDefName answers "*unknown*".
	if (def) {
		entityDefNumber = def->Index();
	}
	cinematic = spawnArgs.GetBool("cinematic", "0");
}

void kaEntity::BecomeActive(int flags) {
	// The old flags tell a linked entity that was running from one waiting to leave. Clearing its
	// last flag counts it once; setting one again before removal must take that count back.
	const int oldFlags = thinkFlags;
	thinkFlags |= flags;
	if (!thinkFlags) {
		return;
	}
	if (!IsActive()) {
		activeNode.AddToEnd(gameLocal.activeEntities);
	} else if (!oldFlags) {
		// it was marked to leave the list earlier in this tic
		gameLocal.numEntitiesToDeactivate--;
	}
}

void kaEntity::BecomeInactive(int flags) {
	// Stops a second call from counting the same entity twice.
	if (!thinkFlags) {
		return;
	}
	thinkFlags &= ~flags;
	if (!thinkFlags && IsActive()) {
		gameLocal.numEntitiesToDeactivate++;
	}
}

const char *kaEntity::GetEntityDefName() const {
	if (entityDefNumber < 0 || !declManager) {
		return "*unknown*";
	}
	return declManager->DeclByIndex(DECL_ENTITYDEF, entityDefNumber, false)->GetName();
}
