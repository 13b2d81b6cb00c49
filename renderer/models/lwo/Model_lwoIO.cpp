// Big-endian readers over a file and over bytes in memory, the running byte
// count they share, the 3-float vector helpers and guarded allocation.
#include <climits>
#include <cmath>
#include <cstring>

#include "kalib/math/Math.h"
#include "kalib/services/File.h"
#include "renderer/models/lwo/Model_lwoLocal.h"

namespace {

// Bytes consumed since the last set_flen, or LW_FLEN_ERROR. The error sticks: later reads give 0
// or null and leave it in place until set_flen is called, so a caller can read several fields and
// check once. It must check before resetting the count.
int flen;

bool Failed() { return flen == LW_FLEN_ERROR; }

// Reads exactly n bytes or sets the error value.
bool ReadExact(kaFile *file, void *buffer, int n) {
	if (Failed()) {
		return false;
	}
	if (file->Read(buffer, n) != n) {
		flen = LW_FLEN_ERROR;
		return false;
	}
	flen += n;
	return true;
}

// Takes n bytes from a memory range or sets the error value.
const unsigned char *Take(const unsigned char **bp, const unsigned char *end, int n) {
	// Comparing the distance to the end avoids forming a pointer beyond it. On failure *bp stays
	// where it was.
	if (Failed() || end - *bp < n) {
		flen = LW_FLEN_ERROR;
		return nullptr;
	}
	const unsigned char *at = *bp;
	*bp += n;
	flen += n;
	return at;
}

unsigned int BigU2(const unsigned char *b) { return (unsigned int)b[0] << 8 | b[1]; }
unsigned int BigU4(const unsigned char *b) {
	// The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted
	// by 24, would reach the sign bit.
	return (unsigned int)b[0] << 24 | (unsigned int)b[1] << 16 | (unsigned int)b[2] << 8 | b[3];
}

// IEEE single from its bits; a denormal becomes 0.
float BitsToFloat(unsigned int bits) {
	if ((bits & 0x7F800000u) == 0) {
		// The sign bit is kept, so 0x80000001 becomes -0.0.
		bits &= 0x80000000u;
	}
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

}  // namespace

void set_flen(int count) { flen = count; }
int get_flen() { return flen; }

unsigned int getU1(kaFile *file) {
	unsigned char b[1];
	return ReadExact(file, b, 1) ? b[0] : 0;
}

int getI1(kaFile *file) {
	// The cast to signed char extends the sign: a byte of 0xFF is read as 255 and returned as -1.
	return (int)(signed char)getU1(file);
}

unsigned int getU2(kaFile *file) {
	unsigned char b[2];
	return ReadExact(file, b, 2) ? BigU2(b) : 0;
}

int getI2(kaFile *file) {
	return (int)(short)getU2(file);
}

unsigned int getU4(kaFile *file) {
	unsigned char b[4];
	return ReadExact(file, b, 4) ? BigU4(b) : 0;
}

int getI4(kaFile *file) {
	return (int)getU4(file);
}

float getF4(kaFile *file) {
	unsigned char b[4];
	return ReadExact(file, b, 4) ? BitsToFloat(BigU4(b)) : 0.0f;
}

int getVX(kaFile *file) {
	unsigned char b[4];
	if (!ReadExact(file, b, 2)) {
		return 0;
	}
	// A first byte of 0xFF marks the 4-byte form, whose low 24 bits are the value. Bytes 01 02
	// give 258, while FF 01 00 00 gives 65536.
	if (b[0] != 0xFF) {
		return (int)BigU2(b);
	}
	if (!ReadExact(file, b + 2, 2)) {
		return 0;
	}
	return (int)(BigU4(b) & 0xFFFFFFu);
}

// Null is returned both for an empty string and for a failure; get_flen() tells them apart.
char *getS0(kaFile *file) {
	if (Failed()) {
		return nullptr;
	}
	// Read up to the NUL; the file's end bounds the length.
	const int left = lw::BytesLeft(file);
	char small[256];
	char *text = small;
	int capacity = sizeof(small);
	int length = 0;
	for (;;) {
		unsigned char c;
		if (length >= left || file->Read(&c, 1) != 1) {
			if (text != small) {
				Mem_Free(text);
			}
			flen = LW_FLEN_ERROR;
			return nullptr;
		}
		// The stack buffer serves strings of up to 256 bytes with their NUL; a longer one moves to
		// a heap block that doubles.
		if (length == capacity) {
			char *grown = static_cast<char *>(Mem_Alloc(capacity * 2));
			if (!grown) {
				if (text != small) {
					Mem_Free(text);
				}
				flen = LW_FLEN_ERROR;
				return nullptr;
			}
			memcpy(grown, text, length);
			if (text != small) {
				Mem_Free(text);
			}
			text = grown;
			capacity *= 2;
		}
		text[length++] = (char)c;
		if (c == 0) {
			break;
		}
	}
	flen += length;
	// Strings take an even number of bytes, NUL included: "ab" takes 3 and a pad byte, "abc" takes
	// 4 and none.
	if (length & 1) {
		unsigned char pad;
		ReadExact(file, &pad, 1);
	}
	char *out = nullptr;
	if (length > 1 && !Failed()) {
		out = lw::CopyText(text, length - 1);
		if (!out) {
			flen = LW_FLEN_ERROR;
		}
	}
	if (text != small) {
		Mem_Free(text);
	}
	return out;
}

void *getbytes(kaFile *file, int size) {
	if (Failed()) {
		return nullptr;
	}
	// Checking against the file first keeps a damaged size from causing an allocation larger than
	// the file could fill.
	if (size < 0 || size > lw::BytesLeft(file)) {
		flen = LW_FLEN_ERROR;
		return nullptr;
	}
	// A size of 0 gives null without setting the error.
	if (size == 0) {
		return nullptr;
	}
	void *data = Mem_Alloc(size);
	if (!data) {
		flen = LW_FLEN_ERROR;
		return nullptr;
	}
	if (!ReadExact(file, data, size)) {
		Mem_Free(data);
		return nullptr;
	}
	return data;
}

void skipbytes(kaFile *file, int size) {
	if (Failed()) {
		return;
	}
	if (size < 0 || size > lw::BytesLeft(file) || file->Seek(size, FS_SEEK_CUR) != 0) {
		flen = LW_FLEN_ERROR;
		return;
	}
	flen += size;
}

unsigned int sgetU1(const unsigned char **bp, const unsigned char *end) {
	const unsigned char *b = Take(bp, end, 1);
	return b ? b[0] : 0;
}

int sgetI1(const unsigned char **bp, const unsigned char *end) {
	return (int)(signed char)sgetU1(bp, end);
}

unsigned int sgetU2(const unsigned char **bp, const unsigned char *end) {
	const unsigned char *b = Take(bp, end, 2);
	return b ? BigU2(b) : 0;
}

int sgetI2(const unsigned char **bp, const unsigned char *end) {
	return (int)(short)sgetU2(bp, end);
}

unsigned int sgetU4(const unsigned char **bp, const unsigned char *end) {
	const unsigned char *b = Take(bp, end, 4);
	return b ? BigU4(b) : 0;
}

int sgetI4(const unsigned char **bp, const unsigned char *end) {
	return (int)sgetU4(bp, end);
}

float sgetF4(const unsigned char **bp, const unsigned char *end) {
	const unsigned char *b = Take(bp, end, 4);
	return b ? BitsToFloat(BigU4(b)) : 0.0f;
}

int sgetVX(const unsigned char **bp, const unsigned char *end) {
	if (Failed() || *bp >= end) {
		flen = LW_FLEN_ERROR;
		return 0;
	}
	if (**bp != 0xFF) {
		return (int)sgetU2(bp, end);
	}
	// The marker was only peeked at, so all four bytes are taken together or none are.
	const unsigned char *b = Take(bp, end, 4);
	return b ? (int)(BigU4(b) & 0xFFFFFFu) : 0;
}

char *sgetS0(const unsigned char **bp, const unsigned char *end) {
	if (Failed() || *bp >= end) {
		flen = LW_FLEN_ERROR;
		return nullptr;
	}
	const unsigned char *nul = static_cast<const unsigned char *>(memchr(*bp, 0, end - *bp));
	if (!nul) {
		flen = LW_FLEN_ERROR;
		return nullptr;
	}
	const int length = (int)(nul - *bp);
	// Room for the NUL, rounded up to even: lengths 2 and 3 both take 4 bytes, and an empty string
	// takes 2.
	const int padded = (length + 2) & ~1;
	const unsigned char *start = *bp;
	if (!Take(bp, end, padded)) {
		return nullptr;
	}
	if (length == 0) {
		return nullptr;
	}
	char *out = lw::CopyText(start, length);
	if (!out) {
		flen = LW_FLEN_ERROR;
	}
	return out;
}

void cross(const float a[3], const float b[3], float out[3]) {
	// The results go through locals so that out may be the same array as a or b.
	const float x = a[1] * b[2] - a[2] * b[1];
	const float y = a[2] * b[0] - a[0] * b[2];
	const float z = a[0] * b[1] - a[1] * b[0];
	out[0] = x;
	out[1] = y;
	out[2] = z;
}

float dot(const float a[3], const float b[3]) {
	return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void normalize(float v[3]) {
	const float squared = dot(v, v);
	// s times 1/sqrt(s) is sqrt(s): for (3, 4, 0) the square 25 gives 5, and the vector becomes
	// (0.6, 0.8, 0).
	const float length = squared * kaMath::InvSqrt(squared);
	// False for 0 and for NaN alike, so a zero vector is left unchanged.
	if (length > 0) {
		v[0] /= length;
		v[1] /= length;
		v[2] /= length;
	}
}

namespace lw {

void *ClearedArray(long long count, size_t size) {
	// Dividing the limit instead of multiplying the count keeps the test itself from overflowing;
	// size must not be 0.
	if (count <= 0 || (unsigned long long)count > (unsigned long long)INT_MAX / size) {
		return nullptr;
	}
	return Mem_ClearedAlloc((int)(count * (long long)size));
}

char *CopyString(const char *text) {
	return text ? CopyText(text, (int)strlen(text)) : nullptr;
}

char *CopyText(const void *bytes, int length) {
	char *out = static_cast<char *>(Mem_Alloc(length + 1));
	if (out) {
		memcpy(out, bytes, length);
		out[length] = '\0';
	}
	return out;
}

bool SameName(const char *a, const char *b) {
	return a && b && strcmp(a, b) == 0;
}

int BytesLeft(kaFile *file) {
	const int left = file->Length() - file->Tell();
	return left > 0 ? left : 0;
}

}  // namespace lw

namespace lw {

void Replace(char *&field, char *value) {
	// The field takes ownership of value, which may be null but must not be the block the field
	// already holds.
	Mem_Free(field);
	field = value;
}

void Replace(void *&field, void *value) {
	Mem_Free(field);
	field = value;
}

bool SubChunkHeader(kaFile *file, unsigned int *id, int *size) {
	// Resetting also clears an earlier error, so the previous sub-chunk must have been checked by
	// now.
	set_flen(0);
	*id = getU4(file);
	// An odd size is rounded up to take in the pad byte, so 5 becomes 6.
	const int bytes = (int)getU2(file);
	*size = bytes + (bytes & 1);
	return get_flen() == 6;
}

bool SubChunkEnd(kaFile *file, int size) {
	const int read = get_flen();
	if (read < 0 || read > size) {
		return false;
	}
	skipbytes(file, size - read);
	return get_flen() != LW_FLEN_ERROR;
}

void *RestOfSubChunk(kaFile *file, int size) {
	const int read = get_flen();
	if (read < 0) {
		return nullptr;
	}
	// If more than size was already read, the difference is negative and getbytes sets the error.
	return getbytes(file, size - read);
}

char *SubChunkText(kaFile *file, int size) {
	char *bytes = static_cast<char *>(getbytes(file, size));
	if (!bytes) {
		return nullptr;
	}
	const char *nul = static_cast<const char *>(memchr(bytes, 0, size));
	// A leading NUL gives an allocated empty string here, where getS0 would return null.
	char *text = CopyText(bytes, nul ? (int)(nul - bytes) : size);
	Mem_Free(bytes);
	if (!text) {
		set_flen(LW_FLEN_ERROR);
	}
	return text;
}

}  // namespace lw
