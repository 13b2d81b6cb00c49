// What a room plan becomes: the models of the world-geometry file (one
// "_area<n>" of inward faces per room, then one per brush entity named by its
// "model" key), the portals of the openings, the area tree of separating
// planes, and the brushes of the map's world entity.
//
// Conventions the renderer and the collision code read the file by:
// - A face's triangles run clockwise as seen from the side its normal points
//   to, so that the face normal is (c - a) x (b - a) for a triangle a, b, c;
//   a quad is the two triangles 0 1 2 and 0 2 3 of its four corners.
// - Texture coordinates come from the brush side the face lies on (the map
//   file's texture vectors), so the map and the world geometry agree.
// - A portal's winding has the plane (normal) facing into its first area.
// - A node's plane is the axis plane "coordinate = dist", written as the
//   normal and d = -dist; children[0] is the side above it; a child above 0 is
//   a node, 0 solid space and -1 - n area n. Node 0 is the root.
// - Rooms are areas in the order of the plan; an opening's space is split in
//   the middle of its wall, each half belonging to the room on its side.
#pragma once

#include <string>
#include <vector>

#include "tools/mkroom/RoomSource.h"

struct kaRoomVertex {
	kaVec3 xyz;
	float s, t;
	kaVec3 normal;
};

struct kaRoomSurface {
	std::string material;
	std::vector<kaRoomVertex> verts;
	std::vector<int> indexes;
};

struct kaRoomModel {
	std::string name;
	std::vector<kaRoomSurface> surfaces;
};

struct kaRoomPortal {
	int area1, area2;
	std::vector<kaVec3> points;
};

struct kaRoomNode {
	int axis;
	float dist;
	int children[2];
};

// A box brush with one material on every side but those that name their own.
struct kaRoomBrush {
	kaRoomBox box;
	std::string material;
	std::string sides[3][2];  // axis, mins 0 / maxs 1; empty takes material

	kaRoomBrush(const kaRoomBox &box, const std::string &material) : box(box), material(material) {}
	const std::string &SideMaterial(int axis, int dir) const {
		const std::string &own = sides[axis][dir > 0 ? 1 : 0];
		return own.empty() ? material : own;
	}
};

struct kaRoomWorld {
	int numAreas = 0;
	std::vector<kaRoomModel> models;
	std::vector<kaRoomPortal> portals;
	std::vector<kaRoomNode> nodes;
	std::vector<kaRoomBrush> worldBrushes;
	std::vector<kaRoomBrush> entityBrushes;  // one per brush entity, in the plan's order

	// The area the tree puts a point in, -1 in solid space.
	int PointInArea(const kaVec3 &p) const;
};

kaRoomWorld BuildRoomWorld(const kaRoomPlan &plan);

// The world-geometry file's text.
std::string WriteProcText(const kaRoomWorld &world);

class kaMapFile;

// Fills an empty map with the plan's entities: the world entity with the
// world brushes, each brush entity with its brush, each point entity.
void FillMapFile(kaMapFile &map, const kaRoomPlan &plan, const kaRoomWorld &world);
