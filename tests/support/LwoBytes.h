// LightWave object files made byte by byte for tests: big-endian values,
// chunks and sub-chunks, and the bodies of the common chunks.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tavro_test {
namespace lwo {

// Big-endian bytes, chunks and sub-chunks.
class Bytes {
public:
	Bytes &U1(unsigned v) { s += char(v); return *this; }
	Bytes &U2(unsigned v) { return U1(v >> 8).U1(v & 0xFF); }
	Bytes &U4(unsigned v) { return U2(v >> 16).U2(v & 0xFFFF); }
	Bytes &F4(float f) { unsigned v; memcpy(&v, &f, 4); return U4(v); }
	Bytes &VX(unsigned v) { return v < 0xFF00 ? U2(v) : U4(0xFF000000u | v); }
	Bytes &Id(const char *id) { s.append(id, 4); return *this; }
	Bytes &S0(const std::string &t) {
		s += t;
		s += '\0';
		if ((t.size() + 1) & 1) {
			s += '\0';
		}
		return *this;
	}
	Bytes &Raw(const std::string &t) { s += t; return *this; }
	// A chunk with a 4-byte size (declared may differ from the body's size).
	Bytes &Chunk(const char *id, const Bytes &body, long declared = -1) {
		Id(id).U4(declared < 0 ? unsigned(body.s.size()) : unsigned(declared));
		s += body.s;
		if (body.s.size() & 1) {
			s += '\0';
		}
		return *this;
	}
	Bytes &Sub(const char *id, const Bytes &body) {
		Id(id).U2(unsigned(body.s.size()));
		s += body.s;
		if (body.s.size() & 1) {
			s += '\0';
		}
		return *this;
	}
	std::string s;
};

inline std::string Form(const char *type, const Bytes &chunks) {
	Bytes b;
	b.Id("FORM").U4(unsigned(4 + chunks.s.size())).Id(type).Raw(chunks.s);
	return b.s;
}

inline Bytes Points(std::vector<float> xyz) {
	Bytes b;
	for (float f : xyz) {
		b.F4(f);
	}
	return b;
}

// An LWO2 polygon chunk body: type then corner lists.
inline Bytes Pols(std::vector<std::vector<unsigned>> polygons, unsigned flags = 0) {
	Bytes b;
	b.Id("FACE");
	for (auto &p : polygons) {
		b.U2(unsigned(p.size()) | flags);
		for (unsigned i : p) {
			b.VX(i);
		}
	}
	return b;
}

inline Bytes Tags(std::vector<std::string> tags) {
	Bytes b;
	for (auto &t : tags) {
		b.S0(t);
	}
	return b;
}

inline Bytes PTag(const char *kind, std::vector<std::pair<unsigned, unsigned>> pairs) {
	Bytes b;
	b.Id(kind);
	for (auto &p : pairs) {
		b.VX(p.first).VX(p.second);
	}
	return b;
}

}  // namespace lwo
}  // namespace tavro_test
