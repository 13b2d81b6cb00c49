// The count behind the failures a test makes on demand (support/FailingAlloc.h):
// the C heap's allocations, the engine heap's (Mem_Alloc and its companions)
// and the test file system's reads are failure points. Armed, the point
// numbered failAt (from 1) among those counted fails and the others pass;
// unarmed, none fails. Header only: the test file system asks it too.
#pragma once

namespace failAlloc {

enum failure_t : unsigned {
	C_HEAP = 1,       // malloc, calloc and realloc of the code linked into the program
	ENGINE_HEAP = 2,  // Mem_Alloc, Mem_ClearedAlloc, Mem_Alloc16, Mem_CopyString
	FILE_READS = 4,   // TestFileSystem's reads: ReadFile buffers, file views, reads of open files
	EVERYTHING = C_HEAP | ENGINE_HEAP | FILE_READS,
};

inline bool armed = false;
inline unsigned counting = EVERYTHING;  // the kinds of point counted while armed
inline int counted = 0;                 // points counted since Arm
inline int failAt = 0;
inline bool failed = false;  // the numbered one was reached

// Whether this point fails.
inline bool Fails(failure_t point) {
	if (!armed || !(counting & point)) {
		return false;
	}
	if (++counted == failAt) {
		failed = true;
		return true;
	}
	return false;
}

inline void Arm(int n, unsigned what = EVERYTHING) {
	counted = 0;
	failAt = n;
	failed = false;
	counting = what;
	armed = true;
}

inline void Disarm() {
	armed = false;
}

// Runs run() with the first point of the kinds in what failing, then the
// second, and so on, until a run reaches none that fails; check(failed)
// follows each run, with whether a point failed in it. Returns the points of
// the last, whole run.
template <typename Run, typename Check>
int EachFailure(Run run, Check check, unsigned what = EVERYTHING, int limit = 10000) {
	for (int n = 1; n <= limit; n++) {
		Arm(n, what);
		run();
		Disarm();
		check(failed);
		if (!failed) {
			return counted;
		}
	}
	return -1;
}

}  // namespace failAlloc
