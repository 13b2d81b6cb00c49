/*
 * Manages the storage of a run-time sized float vector and does its arithmetic, partly through
 * SIMDProcessor kernels. A non-empty vector holds a heap block, a caller's buffer (alloced is -1)
 * or a slice of the shared ring, and p and alloced tell which. Operators take a slice at tempIndex
 * through SetTempSize, which marks it in liveTemps until ReleaseStorage clears the marks.
 * Assignment copies the value out, then rewinds tempIndex.
 */
#include "kalib/math/VecX.h"

#include "kalib/Heap.h"
#include "kalib/Str.h"

// The four extra floats keep the ring's end address inside this array, so no heap block can start
// there and pass InTemp, which counts the end as inside.
alignas(16) float kaVecX::temp[VECX_MAX_TEMP + 4];
float *const kaVecX::tempPtr = kaVecX::temp;
int kaVecX::tempIndex = 0;

static kaScratchLiveMap liveTemps;

kaVecX::kaVecX(const kaVecX &a) : kaVecX() {
	SetSize(a.size);
	SIMDProcessor->Copy16(p, a.p, a.size);
}

kaVecX::~kaVecX() {
	ReleaseStorage();
}

void kaVecX::ReleaseStorage() {
	if (InTemp()) {
		liveTemps.Mark(int(p - tempPtr), alloced, false);
	} else if (p && alloced != -1) {
		Mem_Free16(p);
	}
	p = nullptr;
	alloced = 0;
}

void kaVecX::Expire() {
	if (InTemp()) {
		ReleaseStorage();
		size = 0;
	}
}

kaVecX &kaVecX::operator=(const kaVecX &a) {
	SetSize(a.size);
	SIMDProcessor->Copy16(p, a.p, a.size);
	// Rewinding leaves the marks in liveTemps alone, so a temporary that outlives this assignment
	// still trips the assertion in SetTempSize.
	tempIndex = 0;
	return *this;
}

kaVecX kaVecX::operator-() const {
	kaVecX m;
	m.SetTempSize(size);
	for (int i = 0; i < size; i++) {
		m.p[i] = -p[i];
	}
	return m;
}

kaVecX kaVecX::operator*(float a) const {
	kaVecX m;
	m.SetTempSize(size);
	SIMDProcessor->Mul16(m.p, p, a, size);
	return m;
}

kaVecX kaVecX::operator+(const kaVecX &a) const {
	assert( size == a.size );
	kaVecX m;
	m.SetTempSize(size);
	SIMDProcessor->Add16(m.p, p, a.p, size);
	return m;
}

kaVecX kaVecX::operator-(const kaVecX &a) const {
	assert( size == a.size );
	kaVecX m;
	m.SetTempSize(size);
	SIMDProcessor->Sub16(m.p, p, a.p, size);
	return m;
}

float kaVecX::operator*(const kaVecX &a) const {
	assert( size == a.size );
	float sum = 0.0f;
	for (int i = 0; i < size; i++) {
		sum += p[i] * a.p[i];
	}
	return sum;
}

void kaVecX::SetSize(int length) {
	const int alloc = VECX_QUAD(length);
	// a temporary that is sized again moves to storage of its own: the ring would
	// hand its floats to the next temporary
	if (InTemp()) {
		ReleaseStorage();
	}
	// Capacity only grows: 5 elements take 8 floats, so a later size of 8 keeps the block, while 9
	// allocates 12.
	if (alloc > alloced && alloced != -1) {
		if (p) {
			Mem_Free16(p);
		}
		p = static_cast<float *>(Mem_Alloc16(alloc * int(sizeof(float))));
		alloced = alloc;
	}
	size = length;
	ClearPadding();
}

void kaVecX::SetData(int length, float *data) {
	// Has to come before alloced becomes -1, or an owned heap block would never be freed.
	ReleaseStorage();
	assert( ( ( (uintptr_t) data ) & 15 ) == 0 );
	p = data;
	size = length;
	alloced = -1;
	// Writes to the caller's buffer: length 6 zeroes floats 6 and 7.
	ClearPadding();
}

void kaVecX::SetTempSize(int length) {
	ReleaseStorage();
	size = length;
	alloced = VECX_QUAD(length);
	assert( alloced < VECX_MAX_TEMP );
	// A slice never wraps: at tempIndex 1000, 22 elements take 24 floats and end exactly at 1024,
	// but 30 need 32 and start again at 0.
	if (tempIndex + alloced > VECX_MAX_TEMP) {
		tempIndex = 0;
	}
	// the ring has come round to a temporary that still exists: handing out its
	// floats would change it behind its owner's back
	assert( liveTemps.IsFree( tempIndex, alloced ) );
	liveTemps.Mark(tempIndex, alloced, true);
	p = tempPtr + tempIndex;
	tempIndex += alloced;
	ClearPadding();
}

void kaVecX::Zero() {
	SIMDProcessor->Zero16(p, size);
}

void kaVecX::Zero(int length) {
	SetSize(length);
	SIMDProcessor->Zero16(p, length);
}

void kaVecX::Random(int length, int seed, float l, float u) {
	kaRandom rnd(seed);
	SetSize(length);
	const float c = u - l;
	for (int i = 0; i < size; i++) {
		p[i] = l + c * rnd.NextFloat();
	}
}

void kaVecX::Negate() {
	SIMDProcessor->Negate16(p, size);
}

void kaVecX::Clamp(float min, float max) {
	for (int i = 0; i < size; i++) {
		// A NaN fails both comparisons and stays as it is.
		if (p[i] < min) {
			p[i] = min;
		} else if (p[i] > max) {
			p[i] = max;
		}
	}
}

float kaVecX::Length() const {
	float sum = 0.0f;
	for (int i = 0; i < size; i++) {
		sum += p[i] * p[i];
	}
	return kaMath::Sqrt(sum);
}

const kaVec3 &kaVecX::SubVec3(int index) const {
	// With size 7, indices 0 and 1 pass and element 6 is out of reach. The reference points into
	// p, so it dies with the storage.
	assert( index >= 0 && index * 3 + 3 <= size );
	return *reinterpret_cast<const kaVec3 *>(p + index * 3);
}

kaVec3 &kaVecX::SubVec3(int index) {
	assert( index >= 0 && index * 3 + 3 <= size );
	return *reinterpret_cast<kaVec3 *>(p + index * 3);
}

const kaVec6 &kaVecX::SubVec6(int index) const {
	assert( index >= 0 && index * 6 + 6 <= size );
	return *reinterpret_cast<const kaVec6 *>(p + index * 6);
}

kaVec6 &kaVecX::SubVec6(int index) {
	assert( index >= 0 && index * 6 + 6 <= size );
	return *reinterpret_cast<kaVec6 *>(p + index * 6);
}

const char *kaVecX::ToString(int precision) const {
	return kaStr::FloatArrayToString(p, size, precision);
}
