// Finding the records of a pk4 (ZIP) archive's bytes, so that tests can damage
// a good archive in chosen places.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

struct Pk4Bytes {
	std::string bytes;

	uint32_t Get32(size_t at) const {
		uint32_t v;
		memcpy(&v, bytes.data() + at, 4);
		return v;
	}
	uint16_t Get16(size_t at) const {
		uint16_t v;
		memcpy(&v, bytes.data() + at, 2);
		return v;
	}
	void Put32(size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }
	void Put16(size_t at, uint16_t v) { memcpy(&bytes[at], &v, 2); }

	size_t EndRecord() const { return bytes.rfind(std::string("PK\5\6", 4)); }
	// The directory record of member i.
	size_t Directory(int i) const {
		size_t at = Get32(EndRecord() + 16);
		for (; i > 0; i--) {
			at += 46 + Get16(at + 28) + Get16(at + 30) + Get16(at + 32);
		}
		return at;
	}
	size_t Local(int i) const { return Get32(Directory(i) + 42); }
	size_t Data(int i) const { return Local(i) + 30 + Get16(Local(i) + 26) + Get16(Local(i) + 28); }
	// The same 32-bit field in member i's directory record and local header
	// (directory offsets 16 crc, 20 compressed size, 24 size; local 14, 18, 22).
	void PutBoth32(int i, size_t directoryField, uint32_t v) {
		Put32(Directory(i) + directoryField, v);
		Put32(Local(i) + directoryField - 2, v);
	}
};
