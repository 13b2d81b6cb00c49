// The game as the renderer reaches it: the clocks of its two time groups.
// Until the game is built, a null game stands behind the pointer
// (vesk/GameNull.cpp); it is null only in programs that link the engine
// without the game.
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
