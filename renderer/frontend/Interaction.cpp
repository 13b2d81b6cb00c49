// Interactions: the pairing of an entity definition with a light definition,
// linked into both definitions' lists and the world's table. Their surfaces
// and shadow volumes are not built yet: an interaction stays unbuilt, and the
// memory report has nothing to list.
#include "renderer/RenderCommands.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/frontend/RenderWorldLocal.h"

void R_ShowInteractionMemory_f(const kaCmdArgs &) {}

// A new, unbuilt interaction at the head of both lists and in the table.
kaInteraction *kaInteraction::AllocAndLink(kaRenderEntityLocal *edef, kaRenderLightLocal *ldef) {
	kaRenderWorldLocal *world = edef->world;
	kaInteraction *inter = world->interactionAllocator.Alloc();
	inter->numSurfaces = -1;
	inter->surfaces = nullptr;
	inter->entityDef = edef;
	inter->lightDef = ldef;
	inter->frustumState = 0;
	inter->frustumAreas = nullptr;
	inter->dynamicModelFrameCount = 0;
	inter->lightPrev = nullptr;
	inter->lightNext = ldef->firstInteraction;
	(ldef->firstInteraction ? ldef->firstInteraction->lightPrev : ldef->lastInteraction) = inter;
	ldef->firstInteraction = inter;
	inter->entityPrev = nullptr;
	inter->entityNext = edef->firstInteraction;
	(edef->firstInteraction ? edef->firstInteraction->entityPrev : edef->lastInteraction) = inter;
	edef->firstInteraction = inter;
	if (world->interactionTable) {
		world->interactionTable[ldef->index * world->interactionTableWidth + edef->index] = inter;
	}
	return inter;
}
void kaInteraction::MakeEmpty() {
	numSurfaces = 0;
}

// Nothing builds interaction surfaces yet.
void kaInteraction::FreeSurfaces() {}

// Unlinks the interaction from both lists and the table and returns it to
// the pool; nothing builds surfaces yet, so there are none to free.
void kaInteraction::UnlinkAndFree() {
	kaRenderWorldLocal *world = entityDef->world;
	if (world->interactionTable) {
		world->interactionTable[lightDef->index * world->interactionTableWidth + entityDef->index] = nullptr;
	}
	(lightPrev ? lightPrev->lightNext : lightDef->firstInteraction) = lightNext;
	(lightNext ? lightNext->lightPrev : lightDef->lastInteraction) = lightPrev;
	(entityPrev ? entityPrev->entityNext : entityDef->firstInteraction) = entityNext;
	(entityNext ? entityNext->entityPrev : entityDef->lastInteraction) = entityPrev;
	world->interactionAllocator.Free(this);
}
