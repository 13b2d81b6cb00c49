// World-geometry files written by the tests: a row of box rooms along +X,
// each room one area with an "_area<n>" model of inward faces, the rooms
// joined by portals over the whole cross-section of the wall between them,
// and an area tree of the planes between the rooms.
//
// Room i spans x from i * size to (i + 1) * size, y and z from -size / 2 to
// size / 2. Each face is tiles x tiles quads, every quad a surface of its own;
// texture coordinates run one unit per 128 world units.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "kalib/math/Vector.h"

namespace tavro_test {

struct procRow_t {
	int rooms = 2;
	float size = 256.0f;
	int tiles = 1;                             // quads per face edge
	std::string material = "textures/test/wall";
	std::string id = "mapProcFile003";
	bool endWalls = true;                      // the -X wall of the first room and the +X wall of the last
};

inline std::string ProcNumber(float f) {
	char text[32];
	snprintf(text, sizeof(text), "%g", f);
	return text;
}

// One quad as a surface, its triangles turned so that (c - a) x (b - a)
// points along the inward normal.
inline std::string ProcQuad(const std::string &material, kaVec3 corners[4], const kaVec3 &normal) {
	const kaVec3 faceNormal = (corners[2] - corners[0]).Cross(corners[1] - corners[0]);
	if (faceNormal * normal < 0.0f) {
		std::swap(corners[1], corners[3]);
	}
	std::string text = "\t{ \"" + material + "\" 4 6\n";
	for (int i = 0; i < 4; i++) {
		const kaVec3 &p = corners[i];
		// the texture runs along the two axes the face spans
		float s, t;
		if (normal.x != 0.0f) {
			s = p.y / 128.0f;
			t = -p.z / 128.0f;
		} else if (normal.y != 0.0f) {
			s = p.x / 128.0f;
			t = -p.z / 128.0f;
		} else {
			s = p.x / 128.0f;
			t = p.y / 128.0f;
		}
		text += "\t\t( " + ProcNumber(p.x) + " " + ProcNumber(p.y) + " " + ProcNumber(p.z) + " " + ProcNumber(s) +
			" " + ProcNumber(t) + " " + ProcNumber(normal.x) + " " + ProcNumber(normal.y) + " " +
			ProcNumber(normal.z) + " )\n";
	}
	text += "\t\t0 1 2 0 2 3\n\t}\n";
	return text;
}

// The model of room i: its faces split into tiles, the walls to its
// neighbours left open.
inline std::string ProcRoomModel(const procRow_t &row, int room) {
	const float h = row.size * 0.5f;
	const kaVec3 mins(room * row.size, -h, -h), maxs((room + 1) * row.size, h, h);
	std::string body;
	int surfaces = 0;
	for (int axis = 0; axis < 3; axis++) {
		for (int side = 0; side < 2; side++) {
			if (axis == 0 && ((side == 0 && (room > 0 || !row.endWalls)) ||
								 (side == 1 && (room < row.rooms - 1 || !row.endWalls)))) {
				continue;
			}
			kaVec3 normal(0.0f, 0.0f, 0.0f);
			normal[axis] = side == 0 ? 1.0f : -1.0f;
			const float plane = side == 0 ? mins[axis] : maxs[axis];
			const int u = (axis + 1) % 3, v = (axis + 2) % 3;
			for (int i = 0; i < row.tiles; i++) {
				for (int j = 0; j < row.tiles; j++) {
					const float u0 = mins[u] + (maxs[u] - mins[u]) * i / row.tiles;
					const float u1 = mins[u] + (maxs[u] - mins[u]) * (i + 1) / row.tiles;
					const float v0 = mins[v] + (maxs[v] - mins[v]) * j / row.tiles;
					const float v1 = mins[v] + (maxs[v] - mins[v]) * (j + 1) / row.tiles;
					kaVec3 corners[4];
					const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
					for (int k = 0; k < 4; k++) {
						corners[k][axis] = plane;
						corners[k][u] = uv[k][0];
						corners[k][v] = uv[k][1];
					}
					body += ProcQuad(row.material, corners, normal);
					surfaces++;
				}
			}
		}
	}
	return "model { \"_area" + std::to_string(room) + "\" " + std::to_string(surfaces) + "\n" + body + "}\n";
}

// The portals between neighbouring rooms: the opening at x = boundary,
// wound so that its plane faces into the room before it.
inline std::string ProcPortals(const procRow_t &row) {
	const float h = row.size * 0.5f;
	std::string text = "interAreaPortals { " + std::to_string(row.rooms) + " " + std::to_string(row.rooms - 1) + "\n";
	for (int i = 0; i + 1 < row.rooms; i++) {
		const std::string x = ProcNumber((i + 1) * row.size);
		text += "\t4 " + std::to_string(i) + " " + std::to_string(i + 1) + " ( " + x + " " + ProcNumber(-h) + " " +
			ProcNumber(-h) + " ) ( " + x + " " + ProcNumber(h) + " " + ProcNumber(-h) + " ) ( " + x + " " +
			ProcNumber(h) + " " + ProcNumber(h) + " ) ( " + x + " " + ProcNumber(-h) + " " + ProcNumber(h) + " )\n";
	}
	return text + "}\n";
}

// A chain of nodes, one per boundary: the side beyond it goes on to the next.
inline std::string ProcNodes(const procRow_t &row) {
	std::string text = "nodes { " + std::to_string(row.rooms > 1 ? row.rooms - 1 : 1) + "\n";
	if (row.rooms == 1) {
		return text + "\t( 1 0 0 0 ) -1 -1\n}\n";
	}
	for (int i = 0; i + 1 < row.rooms; i++) {
		const int beyond = i + 2 < row.rooms ? i + 1 : -1 - (i + 1);
		text += "\t( 1 0 0 " + ProcNumber(-(i + 1) * row.size) + " ) " + std::to_string(beyond) + " " +
			std::to_string(-1 - i) + "\n";
	}
	return text + "}\n";
}

inline std::string ProcRow(const procRow_t &row) {
	std::string text = row.id + "\n\n";
	for (int i = 0; i < row.rooms; i++) {
		text += ProcRoomModel(row, i);
	}
	return text + ProcPortals(row) + ProcNodes(row);
}

}  // namespace tavro_test
