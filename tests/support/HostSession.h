// A session double with the state the host reads, set by the test. Needs no
// test framework.
#pragma once

#include "support/NullSession.h"

// The session's state as the host reads it. Save and load answer false (the
// load closes its file) unless a double derived from it does more.
class HostSession : public NullSession {
public:
	bool IsMapLoaded() const override { return mapLoaded; }
	int GetMapLoadState() const override { return mapLoadState; }
	bool InsideMapChange() const override { return insideMapChange; }
	kaUserInterface *GuiActive() const override { return gui; }

	bool mapLoaded = false;
	int mapLoadState = 0;
	bool insideMapChange = false;
	kaUserInterface *gui = nullptr;
};
