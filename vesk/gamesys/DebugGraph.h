// A developer's line graph of a value over time: a ring of samples drawn in
// the game world, standing in front of the local player.
#pragma once

#include "kalib/containers/List.h"

class kaVec4;

class kaDebugGraph {
public:
	kaDebugGraph();

	// Restarts the ring with n samples of 0.
	void SetNumSamples(int num);
	// Stores the value over the oldest sample.
	void AddValue(float value);
	// The oldest sample at the right of the view, the newest n - 1 units to
	// its left, each value a height along the view's up axis.
	void Draw(const kaVec4 &color, float scale) const;

private:
	kaList<float> samples;
	int writeIndex;  // where the next sample goes: the oldest once the ring is full
};
