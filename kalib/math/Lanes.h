// Four floats, or four 32-bit integers, in the lanes of one of the compiler's
// generic vectors (GCC and Clang): a vector register where the target has one,
// lane by lane where it has not, the same operations either way. Products are
// never fused (the build's -ffp-contract=off), so each lane's arithmetic gives
// the bits the same scalar steps give.
#pragma once

#include <cstdint>

typedef float laneFloat_t __attribute__((vector_size(16)));
typedef int32_t laneInt_t __attribute__((vector_size(16)));

// Lanes i0 to i3 of a followed by b (0 to 3 a's, 4 to 7 b's); the two
// compilers spell the builtin apart.
#if defined(__clang__)
#define KA_LANE_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define KA_LANE_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, laneInt_t{i0, i1, i2, i3})
#endif

namespace kaLanes {

inline laneFloat_t Splat(float f) {
	return laneFloat_t{f, f, f, f};
}

}  // namespace kaLanes
