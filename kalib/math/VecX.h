// kaVecX: the variable-size single-precision vector of the constraint solvers and
// the matrix factorisations. Its storage is 16-byte aligned and zero-padded to a
// multiple of 4 floats, so the vector kernels work on whole groups of four.
//
// The results of the arithmetic operators live in a ring of 1024 scratch floats
// that every assignment reclaims: a temporary is valid until the next assignment,
// and the temporaries of one statement share the 1024 floats. A temporary that
// would be overwritten while it still exists stops the program with an assertion
// instead of changing silently.
#pragma once

#include <alloca.h>
#include <cstdint>
#include <type_traits>

#include "kalib/math/Simd.h"
#include "kalib/math/Vector.h"

const int VECX_MAX_TEMP = 1024;

// A float count rounded up to whole groups of four.
#define VECX_QUAD( x ) ( ( ( x ) + 3 ) & ~3 )
// A 16-byte aligned array of bytes on the caller's stack, bounded by KA_MAX_ALLOCA_SIZE.
#define KA_ALLOCA16( bytes ) \
	( assert( ( bytes ) < KA_MAX_ALLOCA_SIZE ), \
	  reinterpret_cast<void *>( ( reinterpret_cast<uintptr_t>( alloca( ( bytes ) + 15 ) ) + 15 ) & ~uintptr_t( 15 ) ) )
// Stack storage for n floats, padded to a multiple of four, for SetData.
#define VECX_ALLOCA( n ) ( static_cast<float *>( KA_ALLOCA16( VECX_QUAD( n ) * sizeof( float ) ) ) )

// Which groups of four floats of a scratch ring belong to temporaries that still
// exist. Offsets and counts are in floats, multiples of four.
class kaScratchLiveMap {
public:
	bool IsFree(int offset, int count) const {
		for (int g = offset >> 2; g < (offset + count) >> 2; g++) {
			if (live[g]) {
				return false;
			}
		}
		return true;
	}
	void Mark(int offset, int count, bool inUse) {
		for (int g = offset >> 2; g < (offset + count) >> 2; g++) {
			live[g] = inUse;
		}
	}

private:
	bool live[VECX_MAX_TEMP / 4] = {};
};

class kaVecX {
public:
	kaVecX() : size(0), alloced(0), p(nullptr) {}
	explicit kaVecX(int length) : kaVecX() { SetSize(length); }
	// External storage, see SetData.
	kaVecX(int length, float *data) : kaVecX() { SetData(length, data); }
	// The copy owns heap storage, even when a is a temporary.
	kaVecX(const kaVecX &a);
	~kaVecX();

	float operator[](int index) const {
		assert( index >= 0 && index < size );
		return p[index];
	}
	float &operator[](int index) {
		assert( index >= 0 && index < size );
		return p[index];
	}

	// SetSize to a's size and copy; reclaims the scratch ring.
	kaVecX &operator=(const kaVecX &a);

	// Temporaries.
	kaVecX operator-() const;
	kaVecX operator*(float a) const;
	kaVecX operator+(const kaVecX &a) const;
	kaVecX operator-(const kaVecX &a) const;
	// The products summed in index order.
	float operator*(const kaVecX &a) const;

	int GetSize() const { return size; }
	// Heap storage for length elements; the contents are not kept when it grows.
	// External storage is never replaced: its owner keeps length within it.
	void SetSize(int length);
	// Adopts 16-byte aligned storage of at least VECX_QUAD(length) floats, which
	// stays the caller's.
	void SetData(int length, float *data);
	// Storage from the scratch ring.
	void SetTempSize(int length);
	void Zero();
	void Zero(int length);
	// Each element l + (u - l) * f, f the successive draws of a kaRandom seeded with seed.
	void Random(int length, int seed, float l = 0.0f, float u = 1.0f);
	void Negate();
	void Clamp(float min, float max);
	float Length() const;

	// Elements 3 * index .. 3 * index + 2 (6 * index .. for SubVec6) as a fixed vector.
	const kaVec3 &SubVec3(int index) const;
	kaVec3 &SubVec3(int index);
	const kaVec6 &SubVec6(int index) const;
	kaVec6 &SubVec6(int index);

	const float *ToFloatPtr() const { return p; }
	float *ToFloatPtr() { return p; }
	const char *ToString(int precision = 2) const;

	// Gives a temporary's scratch back and leaves this empty: for an operand whose
	// value is used up by the operator it was passed to.
	void Expire();

	// The scratch ring: tempPtr is the first 16-byte aligned float of temp, and
	// tempIndex the offset of the next free float.
	alignas(16) static float temp[VECX_MAX_TEMP + 4];
	static float *const tempPtr;
	static int tempIndex;

private:
	int size;
	int alloced;  // -1 for external storage
	float *p;

	bool InTemp() const {
		const uintptr_t a = reinterpret_cast<uintptr_t>(p), t = reinterpret_cast<uintptr_t>(tempPtr);
		// the end counts as inside: an empty temporary may sit there
		return a >= t && a <= t + VECX_MAX_TEMP * sizeof(float);
	}
	// Frees owned heap storage, gives back scratch, and forgets external storage.
	void ReleaseStorage();
	void ClearPadding() {
		for (int i = size; i < VECX_QUAD(size); i++) {
			p[i] = 0.0f;
		}
	}
};

// An operand that is itself an expiring temporary gives its scratch back once the
// result is formed, so that a long expression may reuse it.
template <class A, class B>
constexpr bool kaIsVecXExpiring = std::is_same_v<std::decay_t<A>, kaVecX> && std::is_same_v<std::decay_t<B>, kaVecX> &&
	(!std::is_reference_v<A> || !std::is_reference_v<B>);

template <class T>
inline void kaExpireIfTemporary(T &&a) {
	if constexpr (!std::is_reference_v<T>) {
		a.Expire();
	}
}

template <class A, class B, std::enable_if_t<kaIsVecXExpiring<A, B>, int> = 0>
inline kaVecX operator+(A &&a, B &&b) {
	kaVecX r = static_cast<const kaVecX &>(a).operator+(b);
	kaExpireIfTemporary(std::forward<A>(a));
	kaExpireIfTemporary(std::forward<B>(b));
	return r;
}

template <class A, class B, std::enable_if_t<kaIsVecXExpiring<A, B>, int> = 0>
inline kaVecX operator-(A &&a, B &&b) {
	kaVecX r = static_cast<const kaVecX &>(a).operator-(b);
	kaExpireIfTemporary(std::forward<A>(a));
	kaExpireIfTemporary(std::forward<B>(b));
	return r;
}

inline kaVecX operator-(kaVecX &&a) {
	kaVecX r = static_cast<const kaVecX &>(a).operator-();
	a.Expire();
	return r;
}

inline kaVecX operator*(kaVecX &&a, float f) {
	kaVecX r = static_cast<const kaVecX &>(a).operator*(f);
	a.Expire();
	return r;
}
