/*
 * Defines the null game object and makes it the first target of `animGame`, so callers need no
 * null check.
 */
#include "vesk/anim/AnimGame.h"

#include "framework/decl/DeclEntityDef.h"

const kaDict *kaAnimGameNull::FindEntityDefDict(const char *name) {
	const kaDeclEntityDef *def = dynamic_cast<const kaDeclEntityDef *>(declManager->FindType(DECL_ENTITYDEF, name, false));
	return def ? &def->dict : nullptr;
}

namespace {
kaAnimGameNull animGameNull;
}

// An object's address is a constant initializer, so the pointer is set before any constructor of a
// global runs.
kaAnimGame *animGame = &animGameNull;
