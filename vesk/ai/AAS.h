// An area-awareness set: the navigation data of one monster size for the
// loaded map, as the game core reaches it. The game makes one per AAS type at
// start-up; the navigation is not built, so each is a set that never loads
// (AASNull.cpp).
#pragma once

#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"

class kaAASSettings;

class kaAAS {
public:
	static kaAAS *Alloc();
	virtual ~kaAAS() {}

	// Loads the set of the map (file "<map>.<type name>"); false when none fits.
	virtual bool Init(const kaStr &mapName, unsigned int mapFileCRC) = 0;
	// Null while no set is loaded.
	virtual const kaAASSettings *GetSettings() const = 0;
	// Disables or enables the areas inside the bounds for the contents.
	virtual void SetAreaState(const kaBounds &bounds, int areaContents, bool disabled) = 0;
	// An obstacle handle; every set hands out the same sequence.
	virtual int AddObstacle(const kaBounds &bounds) = 0;
	virtual void RemoveObstacle(int handle) = 0;
	virtual void RemoveAllObstacles() = 0;
};
