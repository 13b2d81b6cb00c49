// World-geometry files: loading a map's areas, portals and models into a
// render world, and freeing them. No world file is read yet: a world is freed
// and stays empty.
#include "renderer/FrameData.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/models/Model.h"

bool kaRenderWorldLocal::InitFromMap(const char *) {
	FreeWorld();
	return false;
}
bool kaRenderWorldLocal::CheckAreaForPortalSky(int) {
	return false;
}
void kaRenderWorldLocal::FreeDefs() {
	generateAllInteractionsCalled = false;
	ResizeInteractionTable();
	for (int i = 0; i < lightDefs.Num(); i++) {
		if (lightDefs[i] && lightDefs[i]->world == this) {
			FreeLightDef(i);
		}
	}
	for (int i = 0; i < entityDefs.Num(); i++) {
		if (entityDefs[i] && entityDefs[i]->world == this) {
			FreeEntityDef(i);
		}
	}
}
void kaRenderWorldLocal::FreeWorld() {
	FreeDefs();
	auto release = [](auto *&block) {
		if (block) {
			R_StaticFree(block);
			block = nullptr;
		}
	};
	release(portalAreas);
	release(areaScreenRect);
	release(doublePortals);
	release(areaNodes);
	numPortalAreas = numInterAreaPortals = numAreaNodes = 0;
	localModels.DeleteContents(true);
	areaReferenceAllocator.Shutdown();
	interactionAllocator.Shutdown();
	areaNumRefAllocator.Shutdown();
	mapName = "<FREED>";
}
