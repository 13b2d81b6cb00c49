// The handle of a current potentially-visible set, as the game object keeps
// the players' sets for a tic.
#pragma once

struct pvsHandle_t {
	int i = -1;            // slot 0 to 7, -1 for none
	unsigned int h = 0;    // check value: the areas' numbers XORed
};
