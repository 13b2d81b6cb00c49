// The game as the renderer reaches it: the clocks of its two time groups.
// Null when no game is loaded.
#pragma once

class kaGame {
public:
	virtual ~kaGame() {}

	// Makes the clock of the time group current (0 the first, any other the second).
	virtual void SelectTimeGroup(int timeGroup) = 0;
	// The current time of the group's clock, milliseconds.
	virtual int GetTimeGroupTime(int timeGroup) = 0;
};

extern kaGame *game;
