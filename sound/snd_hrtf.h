// Head-related filtering: the left- and right-ear filters of a built-in set
// of measured directions, resampled to the output rate. The measured set is
// not in this build yet, so the filters never become ready and the mixer pans
// every sound.
#pragma once

class kaSoundHRTF {
public:
	// Builds the filters for the output rate; loaded tells whether they are ready.
	void Init(int outputRate) {
		rate = outputRate;
		taps = 0;
		loaded = false;
	}

	bool loaded;
	int taps;
	int rate;
};
