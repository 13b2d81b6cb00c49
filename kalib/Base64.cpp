/*
 * Turns bytes into Base64 text and back, with one heap buffer per object that holds the text and
 * its terminator. Encode or an assignment fills the buffer, and the Decode methods read it without
 * changing it. The Decode into raw bytes does the work; the string and file forms size a temporary
 * buffer with DecodeLength and pass the result on.
 */
#include "kalib/Base64.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "kalib/services/File.h"

namespace {

const char sixtet_to_base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Byte to 6-bit value; bytes outside the alphabet read as 0.
struct Base64Table {
	byte value[256];
	Base64Table() {
		memset(value, 0, sizeof(value));
		for (int i = 0; i < 64; i++) {
			value[(byte)sixtet_to_base64[i]] = (byte)i;
		}
	}
};

const Base64Table &DecodeTable() {
	static const Base64Table table;
	return table;
}

}  // namespace

void kaBase64::Release() {
	delete[] data;
	data = nullptr;
	len = 0;
	capacity = 0;
}

void kaBase64::EnsureAlloced(int size) {
	if (size > capacity) {
		Release();
		data = new byte[size];
		capacity = size;
	}
}

// len counts the terminator, hence the len - 1 in the copy assignment. text must not point into
// this object's own buffer, which is freed before the copy when it has to grow.
void kaBase64::SetText(const char *text, int length) {
	EnsureAlloced(length + 1);
	memcpy(data, text, size_t(length));
	data[length] = '\0';
	len = length + 1;
}

kaBase64 &kaBase64::operator=(const kaBase64 &other) {
	if (&other != this) {
		if (other.data) {
			SetText((const char *)other.data, other.len - 1);
		} else {
			Release();
		}
	}
	return *this;
}

kaBase64 &kaBase64::operator=(const kaStr &text) {
	SetText(text.c_str(), text.Length());
	return *this;
}

void kaBase64::Encode(const byte *from, int count) {
	assert( count >= 0 );
	// An upper bound, taken in 64 bits because 4 * count overflows an int from 536870912 on. One
	// byte gives 7, of which 5 are used.
	const int64_t needed = (4 * int64_t(count) + 12) / 3 + 2;
	assert( needed <= INT32_MAX );
	EnsureAlloced(int(needed));
	byte *to = data;
	while (count > 0) {
		const int group = count < 3 ? count : 3;
		int bits = from[0];
		if (group > 1) {
			bits |= from[1] << 8;
		}
		if (group > 2) {
			bits |= from[2] << 16;
		}
		byte sixtets[4];
		SixtetsForInt(sixtets, bits);
		// A group of n bytes needs n + 1 characters and padding fills the rest: one byte gives two
		// characters and "==", two give three and "=".
		for (int i = 0; i < 4; i++) {
			*to++ = i <= group ? (byte)sixtet_to_base64[sixtets[i]] : (byte)'=';
		}
		from += group;
		count -= group;
	}
	*to++ = '\0';
	len = int(to - data);
}

int kaBase64::Decode(byte *to, int size) const {
	if (!data) {
		return 0;
	}
	const Base64Table &table = DecodeTable();
	int written = 0;
	// the bytes of a group of n values, as far as they fit
	auto flush = [&](byte *sixtets, int n) {
		const int bits = IntForSixtets(sixtets);
		const int bytes = n == 4 ? 3 : n == 1 ? 1 : n - 1;
		for (int i = 0; i < bytes && written < size; i++) {
			to[written++] = (byte)(bits >> (8 * i));
		}
	};
	byte sixtets[4] = { 0, 0, 0, 0 };
	int n = 0;
	for (const byte *from = data; *from && *from != '='; from++) {
		if (*from == '\n' || *from == ' ') {
			continue;
		}
		sixtets[n++] = table.value[*from];
		if (n == 4) {
			flush(sixtets, 4);
			memset(sixtets, 0, sizeof(sixtets));
			n = 0;
		}
	}
	if (n) {
		flush(sixtets, n);
	}
	return written;
}

void kaBase64::Decode(kaStr &dest) const {
	const int size = DecodeLength() + 1;
	byte *buffer = new byte[size];
	// One byte is held back for the terminator.
	const int written = Decode(buffer, size - 1);
	buffer[written] = '\0';
	dest = (const char *)buffer;
	delete[] buffer;
}

void kaBase64::Decode(kaFile *dest) const {
	const int size = DecodeLength() + 1;
	byte *buffer = new byte[size];
	const int written = Decode(buffer, size);
	dest->Write(buffer, written);
	delete[] buffer;
}
