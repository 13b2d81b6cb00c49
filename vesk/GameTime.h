// The game's clock as the entities keep their own copy of it: one time
// group's values, and the exact length of a tic.
#pragma once

// One time group's clock.
struct timeGroupState_t {
	int time = 0;
	int previousTime = 0;
	int msec = 0;
	float msecPrecise = 0.0f;
	int framenum = 0;
	int realClientTime = 0;
};

// The exact milliseconds of a game tic: 1000 / the tic rate.
extern float USERCMD_MSEC_PRECISE;
