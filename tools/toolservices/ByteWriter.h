// Little-endian values appended to a byte string, for the file formats the
// tools write.
#pragma once

#include <cstdint>
#include <string>

inline void PutLittle16(std::string &out, uint32_t v) {
	out += char(v & 0xFF);
	out += char((v >> 8) & 0xFF);
}

inline void PutLittle32(std::string &out, uint32_t v) {
	PutLittle16(out, v & 0xFFFF);
	PutLittle16(out, v >> 16);
}
