// MD3 files for tests and fuzz seeds: a header, the frames' bounds, tags and
// surfaces with their shaders, triangles, texture coordinates and one
// compressed position (the coordinate times 64) per vertex and frame, all
// little-endian. Counts are written as the records hold them, so a test can
// make a file whose parts disagree.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavro_test {

struct md3TestSurface_t {
	std::string name = "surface";
	std::vector<std::string> shaders;
	std::vector<std::array<int, 3>> triangles;
	std::vector<std::array<float, 2>> st;                    // one per vertex
	std::vector<std::vector<std::array<short, 3>>> frames;  // [frame][vertex]
};

struct md3TestModel_t {
	int version = 15;
	std::vector<std::array<float, 6>> frameBounds;  // minimum, maximum; one per frame
	int numTags = 0;
	std::vector<md3TestSurface_t> surfaces;
};

class Md3Bytes {
public:
	void Int(int v) {
		for (int i = 0; i < 4; i++) {
			bytes.push_back(char((uint32_t(v) >> (8 * i)) & 0xFF));
		}
	}
	void Float(float f) {
		uint32_t u;
		memcpy(&u, &f, 4);
		Int(int(u));
	}
	void Short(short s) {
		bytes.push_back(char(uint16_t(s) & 0xFF));
		bytes.push_back(char(uint16_t(s) >> 8));
	}
	void Name(const std::string &name, size_t size) {
		std::string field = name.substr(0, size - 1);
		field.resize(size, '\0');
		bytes += field;
	}
	std::string bytes;
};

inline std::string WriteMd3Surface(const md3TestSurface_t &s) {
	const int numVerts = int(s.st.size());
	const int ofsShaders = 108;
	const int ofsTriangles = ofsShaders + 68 * int(s.shaders.size());
	const int ofsSt = ofsTriangles + 12 * int(s.triangles.size());
	const int ofsXyz = ofsSt + 8 * numVerts;
	const int ofsEnd = ofsXyz + 8 * numVerts * int(s.frames.size());
	Md3Bytes out;
	out.Int(0);
	out.Name(s.name, 64);
	out.Int(0);
	out.Int(int(s.frames.size()));
	out.Int(int(s.shaders.size()));
	out.Int(numVerts);
	out.Int(int(s.triangles.size()));
	out.Int(ofsTriangles);
	out.Int(ofsShaders);
	out.Int(ofsSt);
	out.Int(ofsXyz);
	out.Int(ofsEnd);
	for (const std::string &shader : s.shaders) {
		out.Name(shader, 64);
		out.Int(0);
	}
	for (const auto &t : s.triangles) {
		out.Int(t[0]);
		out.Int(t[1]);
		out.Int(t[2]);
	}
	for (const auto &st : s.st) {
		out.Float(st[0]);
		out.Float(st[1]);
	}
	for (const auto &frame : s.frames) {
		for (int v = 0; v < numVerts; v++) {
			const std::array<short, 3> xyz = v < int(frame.size()) ? frame[size_t(v)] : std::array<short, 3>{};
			out.Short(xyz[0]);
			out.Short(xyz[1]);
			out.Short(xyz[2]);
			out.Short(0);
		}
	}
	return out.bytes;
}

inline std::string WriteMd3(const md3TestModel_t &m) {
	std::vector<std::string> surfaces;
	for (const md3TestSurface_t &s : m.surfaces) {
		surfaces.push_back(WriteMd3Surface(s));
	}
	const int numFrames = int(m.frameBounds.size());
	const int ofsFrames = 108;
	const int ofsTags = ofsFrames + 56 * numFrames;
	const int ofsSurfaces = ofsTags + 112 * numFrames * m.numTags;
	int ofsEnd = ofsSurfaces;
	for (const std::string &s : surfaces) {
		ofsEnd += int(s.size());
	}
	Md3Bytes out;
	out.Int(0);
	out.Int(m.version);
	out.Name("test", 64);
	out.Int(0);
	out.Int(numFrames);
	out.Int(m.numTags);
	out.Int(int(m.surfaces.size()));
	out.Int(0);
	out.Int(ofsFrames);
	out.Int(ofsTags);
	out.Int(ofsSurfaces);
	out.Int(ofsEnd);
	for (const auto &b : m.frameBounds) {
		for (float f : b) {
			out.Float(f);
		}
		for (int i = 0; i < 4; i++) {
			out.Float(0.0f);  // local origin, radius
		}
		out.Name("frame", 16);
	}
	for (int i = 0; i < numFrames * m.numTags; i++) {
		out.Name("tag_" + std::to_string(i), 64);
		for (int f = 0; f < 12; f++) {
			out.Float(f % 4 == 3 ? 1.0f : 0.0f);
		}
	}
	for (const std::string &s : surfaces) {
		out.bytes += s;
	}
	return out.bytes;
}

// Replaces the 4 bytes at offset with the little-endian value.
inline void PatchInt(std::string &bytes, size_t offset, int value) {
	for (int i = 0; i < 4; i++) {
		bytes[offset + size_t(i)] = char((uint32_t(value) >> (8 * i)) & 0xFF);
	}
}

}  // namespace tavro_test
