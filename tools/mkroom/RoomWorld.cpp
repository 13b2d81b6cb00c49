/*
 * Builds the world geometry for a plan and writes it out as proc text or as map entities.
 * WorldBuilder gives each room one area: rooms, openings and solids add faces to per-room lists,
 * brushes to the world and, except for solids, open cells to a list. Each opening is cut halfway,
 * so that its faces and cells go to the room on either side and a portal lies on the cut. When all
 * faces are collected they become models, and the cells become a tree that tells the area of a
 * point. The geometry is not checked again here, so the plan must have passed the checks of
 * ParseRoomSource. FillMapFile needs the very plan the world was built from, because it pairs
 * brush entities with their brushes by order.
 */
#include "tools/mkroom/RoomWorld.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "kalib/MapFile.h"

namespace {

// Bounds the root region of the tree, so that every cell face lies strictly inside it and can be a
// split.
const float INF = std::numeric_limits<float>::infinity();

kaVec3 Axis(int axis, float sign) {
	kaVec3 v(0.0f, 0.0f, 0.0f);
	v[axis] = sign;
	return v;
}

// A brush side or face plane: the axis plane at coord, facing sign.
kaMapBrushSide MakeSide(int axis, int sign, float coord, const std::string &material, float scale) {
	kaMapBrushSide side;
	const kaVec3 normal = Axis(axis, float(sign));
	// The distance is taken along the normal, so it changes sign with it: the side facing down x
	// at -256 has normal ( -1 0 0 ) and distance 256.
	side.SetPlane(kaPlane(normal, float(sign) * coord));
	// One texture repeat covers scale world units, so at 128 each unit advances the texture by
	// 0.0078125.
	const kaVec3 matrix[2] = {kaVec3(1.0f / scale, 0.0f, 0.0f), kaVec3(0.0f, 1.0f / scale, 0.0f)};
	side.SetTextureMatrix(matrix);
	side.SetMaterial(material.c_str());
	return side;
}

// The texture vectors of a side, with the rounding noise of their angles
// taken out: every component of an axis plane's vectors is 0 or +-1/scale.
void CleanTextureVectors(const kaMapBrushSide &side, kaVec4 v[2], float scale) {
	side.GetTextureVectors(v);
	for (int i = 0; i < 2; i++) {
		for (int j = 0; j < 4; j++) {
			// Measured in units of 1/scale, so one tolerance serves any scale. At 128 a component
			// of 0.0078124 is 0.99999 steps and snaps to 1/128; one further than 1e-4 from a whole
			// step is left alone. The offset in the fourth component is treated alike.
			const float steps = v[i][j] * scale;
			if (fabsf(steps - roundf(steps)) < 1e-4f) {
				v[i][j] = roundf(steps) / scale;
			}
		}
	}
}

// A face: the flat box's rectangle on the axis plane, facing sign.
struct Face {
	int axis;
	int sign;
	// On the face's own axis mins and maxs are equal and hold the plane's coordinate; AddQuad and
	// QuadCorners read only mins there.
	kaRoomBox flat;
	std::string material;
};

// The face's corners, clockwise as seen from the side its normal points to.
void QuadCorners(const Face &face, kaVec3 corners[4]) {
	// Taking u and v in cyclic order after k keeps the same handedness on all three axes, so one
	// corner order serves them all.
	const int k = face.axis, u = (k + 1) % 3, v = (k + 2) % 3;
	const kaRoomBox &f = face.flat;
	const bool up = face.sign > 0;
	// Corners 0 and 2 are the same for both signs, and 1 and 3 change places, which reverses the
	// winding. Facing up z, the order is ( 0 0 ), ( 0 1 ), ( 1 1 ), ( 1 0 ) in x and y.
	const float us[4] = {f.mins[u], up ? f.mins[u] : f.maxs[u], f.maxs[u], up ? f.maxs[u] : f.mins[u]};
	const float vs[4] = {f.mins[v], up ? f.maxs[v] : f.mins[v], f.maxs[v], up ? f.mins[v] : f.maxs[v]};
	for (int i = 0; i < 4; i++) {
		corners[i][k] = f.mins[k];
		corners[i][u] = us[i];
		corners[i][v] = vs[i];
	}
}

bool IsEmpty(const Face &face) {
	for (int i = 0; i < 3; i++) {
		// The face's own axis is left out because its extent there is zero by design.
		if (i != face.axis && !(face.flat.mins[i] < face.flat.maxs[i])) return true;
	}
	return false;
}

// The rectangle minus the hole, as rectangles, both split only on the two
// axes other than the one the hole runs through.
std::vector<kaRoomBox> Subtract(const kaRoomBox &r, const kaRoomBox &hole, int through) {
	for (int i = 0; i < 3; i++) {
		// A hole that only touches the rectangle takes nothing from it, so it is returned whole
		// instead of being split.
		if (i != through && (hole.maxs[i] <= r.mins[i] || hole.mins[i] >= r.maxs[i])) {
			return {r};
		}
	}
	std::vector<kaRoomBox> pieces;
	// What is still uncut. Each piece cut off shrinks it, so the pieces do not overlap, and what
	// remains at the end is the part under the hole, which is dropped. A wall with y -256 to 256
	// and z 0 to 256 and a hole of y -32 to 32, z 0 to 96 gives two full-height pieces beside the
	// hole and one above it, z 96 to 256. A hole covering everything gives none.
	kaRoomBox rest = r;
	for (int i = 0; i < 3; i++) {
		if (i == through) continue;
		if (hole.mins[i] > rest.mins[i]) {
			kaRoomBox piece = rest;
			piece.maxs[i] = hole.mins[i];
			pieces.push_back(piece);
			rest.mins[i] = hole.mins[i];
		}
		if (hole.maxs[i] < rest.maxs[i]) {
			kaRoomBox piece = rest;
			piece.mins[i] = hole.maxs[i];
			pieces.push_back(piece);
			rest.maxs[i] = hole.maxs[i];
		}
	}
	return pieces;
}

std::vector<kaRoomBox> SubtractAll(const kaRoomBox &r, const std::vector<kaRoomBox> &holes, int through) {
	std::vector<kaRoomBox> pieces = {r};
	for (const kaRoomBox &hole : holes) {
		// Each hole is cut from the pieces the earlier ones left, so a piece may be split again
		// and the holes may be given in any order.
		std::vector<kaRoomBox> next;
		for (const kaRoomBox &piece : pieces) {
			for (const kaRoomBox &p : Subtract(piece, hole, through)) next.push_back(p);
		}
		pieces.swap(next);
	}
	return pieces;
}

// Gives the first axis on which the boxes lie apart. The rooms of a checked opening have exactly
// one, so for them the first is the only one and the final 0 is not reached.
int SeparationAxis(const kaRoomBox &a, const kaRoomBox &b) {
	for (int i = 0; i < 3; i++) {
		if (a.maxs[i] <= b.mins[i] || b.maxs[i] <= a.mins[i]) return i;
	}
	return 0;
}

// A box of open space and the room index it belongs to: a whole room or one half of an opening.
// The tree is built from these alone.
struct Cell {
	kaRoomBox box;
	int area;
};

class WorldBuilder {
public:
	explicit WorldBuilder(const kaRoomPlan &plan) : plan(plan) {}
	kaRoomWorld Build();

private:
	// Held by reference, so the plan must outlive the builder.
	const kaRoomPlan &plan;
	kaRoomWorld world;
	// Indexed by room. A room's list also receives faces from openings and solids, so it is
	// complete only after all three have been added.
	std::vector<std::vector<Face>> areaFaces;
	std::vector<Cell> cells;

	void AddRoom(int r);
	void AddOpening(const kaOpeningDef &o);
	void AddSolid(const kaSolidDef &s);
	void AddBrushEntity(const kaRoomEntityDef &e);
	kaRoomModel MakeModel(const std::string &name, const std::vector<Face> &faces) const;
	void AddQuad(kaRoomSurface &surface, const Face &face) const;
	int BuildTree(const kaRoomBox &region, const std::vector<Cell> &inside);
};

void WorldBuilder::AddRoom(int r) {
	const kaRoomDef &room = plan.rooms[size_t(r)];
	const float t = plan.thickness;
	for (int k = 0; k < 3; k++) {
		for (const int dir : {-1, 1}) {
			const float coord = dir < 0 ? room.box.mins[k] : room.box.maxs[k];
			const std::string &material = k == 2 ? (dir < 0 ? room.floor : room.ceiling) : room.walls;
			// the holes of the openings through this wall
			std::vector<kaRoomBox> holes;
			for (const kaOpeningDef &o : plan.openings) {
				// An opening cuts this wall if it joins this room, runs along this axis and ends
				// exactly on the wall's plane. For a hall ending at x 256 the opening's mins
				// count; for the room beyond it, starting at 272, its maxs do.
				if ((o.roomA == r || o.roomB == r) && SeparationAxis(plan.rooms[size_t(o.roomA)].box,
						plan.rooms[size_t(o.roomB)].box) == k && (dir < 0 ? o.box.maxs[k] : o.box.mins[k]) == coord) {
					holes.push_back(o.box);
				}
			}
			kaRoomBox flat = room.box;
			flat.mins[k] = flat.maxs[k] = coord;
			for (const kaRoomBox &piece : SubtractAll(flat, holes, k)) {
				// The normal is -dir because a room's faces are seen from within: the wall at maxs
				// faces down its axis.
				areaFaces[size_t(r)].push_back({k, -dir, piece, material});
			}
			kaRoomBox slab = room.box;
			// Growing the slab on every axis, before its own axis is set below, lets it reach over
			// the room's edges so that the corners are closed. With thickness 16 a hall from -256
			// to 256 gets a low x slab of x -272 to -256 and y -272 to 272.
			for (int i = 0; i < 3; i++) {
				slab.mins[i] -= t;
				slab.maxs[i] += t;
			}
			slab.mins[k] = dir < 0 ? coord - t : coord;
			slab.maxs[k] = dir < 0 ? coord : coord + t;
			// The slab is cut by the same holes as the face, so that the brushes leave the opening
			// free.
			for (const kaRoomBox &piece : SubtractAll(slab, holes, k)) {
				world.worldBrushes.push_back({piece, material});
			}
		}
	}
	cells.push_back({room.box, r});
}

void WorldBuilder::AddOpening(const kaOpeningDef &o) {
	const kaRoomBox &a = plan.rooms[size_t(o.roomA)].box;
	const int k = SeparationAxis(a, plan.rooms[size_t(o.roomB)].box);
	// The rooms may be named in either order, so the halves are given out by position along the
	// axis, not as roomA and roomB.
	const bool aIsLow = a.maxs[k] <= o.box.mins[k];
	const int low = aIsLow ? o.roomA : o.roomB, high = aIsLow ? o.roomB : o.roomA;
	const float mid = (o.box.mins[k] + o.box.maxs[k]) * 0.5f;
	const float t = plan.thickness;
	for (int j = 0; j < 3; j++) {
		if (j == k) continue;
		// The axis that is neither j nor k, as the three axis numbers add up to 3.
		const int w = 3 - j - k;
		for (const int dir : {-1, 1}) {
			const float coord = dir < 0 ? o.box.mins[j] : o.box.maxs[j];
			kaRoomBox flat = o.box;
			flat.mins[j] = flat.maxs[j] = coord;
			// The faces are cut at the middle so that each half is drawn with its own area. The
			// brush below needs no such cut and spans the gap whole.
			kaRoomBox lowHalf = flat, highHalf = flat;
			lowHalf.maxs[k] = mid;
			highHalf.mins[k] = mid;
			areaFaces[size_t(low)].push_back({j, -dir, lowHalf, o.material});
			areaFaces[size_t(high)].push_back({j, -dir, highHalf, o.material});
			kaRoomBox slab = o.box;
			slab.mins[j] = dir < 0 ? coord - t : coord;
			slab.maxs[j] = dir < 0 ? coord : coord + t;
			// Widened on the third axis to close the edges where the four slabs around the opening
			// meet.
			slab.mins[w] -= t;
			slab.maxs[w] += t;
			world.worldBrushes.push_back({slab, o.material});
		}
	}
	if (!o.portal.empty()) {
		// Fills the opening in the map only: no faces are added for it, and the cells stay open.
		world.worldBrushes.push_back({o.box, o.portal});
	}
	kaRoomBox lowCell = o.box, highCell = o.box;
	lowCell.maxs[k] = mid;
	highCell.mins[k] = mid;
	cells.push_back({lowCell, low});
	cells.push_back({highCell, high});

	// the winding faces into the first room: the low side's normal points down the axis
	kaRoomBox flat = o.box;
	flat.mins[k] = flat.maxs[k] = mid;
	const Face portal = {k, aIsLow ? -1 : 1, flat, std::string()};
	kaRoomPortal p;
	p.area1 = o.roomA;
	p.area2 = o.roomB;
	kaVec3 corners[4];
	QuadCorners(portal, corners);
	p.points.assign(corners, corners + 4);
	world.portals.push_back(p);
}

void WorldBuilder::AddSolid(const kaSolidDef &s) {
	for (size_t r = 0; r < plan.rooms.size(); r++) {
		const kaRoomBox &room = plan.rooms[r].box;
		bool inside = true;
		for (int i = 0; i < 3; i++) {
			// Ends that touch the room's walls count as inside, as they do in CheckSolids.
			inside &= s.box.mins[i] >= room.mins[i] && s.box.maxs[i] <= room.maxs[i];
		}
		if (!inside) continue;
		for (int k = 0; k < 3; k++) {
			for (const int dir : {-1, 1}) {
				const float coord = dir < 0 ? s.box.mins[k] : s.box.maxs[k];
				// a side against the room's own wall is never seen
				if (coord == (dir < 0 ? room.mins[k] : room.maxs[k])) continue;
				kaRoomBox flat = s.box;
				flat.mins[k] = flat.maxs[k] = coord;
				// The normal is dir and not -dir, because a solid is seen from outside.
				areaFaces[r].push_back({k, dir, flat, s.material});
			}
		}
		break;
	}
	// The brush is the full box, even where a face was skipped. No cell is cut by a solid, so
	// PointInArea still gives the room's area for a point within one.
	world.worldBrushes.push_back({s.box, s.material});
}

void WorldBuilder::AddBrushEntity(const kaRoomEntityDef &e) {
	kaRoomBrush brush(e.box, e.material);
	for (int k = 0; k < 3; k++) {
		for (int end = 0; end < 2; end++) {
			brush.sides[k][end] = e.sides[k][end];
		}
	}
	std::vector<Face> faces;
	for (int k = 0; k < 3; k++) {
		for (const int dir : {-1, 1}) {
			kaRoomBox flat = e.box;
			flat.mins[k] = flat.maxs[k] = dir < 0 ? e.box.mins[k] : e.box.maxs[k];
			faces.push_back({k, dir, flat, brush.SideMaterial(k, dir)});
		}
	}
	std::string name;
	for (const auto &kv : e.keys) {
		if (!kaStr::Icmp(kv.first.c_str(), "name")) name = kv.second;
	}
	// Must come before the shift below: AddQuad works out texture coordinates from world
	// positions, and only the positions are moved afterwards, so the texture keeps its place.
	world.models.push_back(MakeModel(name, faces));
	if (e.originGiven) {
		// the model and the map's brush relative to the entity's own origin
		for (kaRoomSurface &surface : world.models.back().surfaces) {
			for (kaRoomVertex &vert : surface.verts) vert.xyz -= e.origin;
		}
		brush.box.mins -= e.origin;
		brush.box.maxs -= e.origin;
	}
	// One brush for each brush entity, in plan order; FillMapFile counts along the same order.
	world.entityBrushes.push_back(brush);
}

void WorldBuilder::AddQuad(kaRoomSurface &surface, const Face &face) const {
	const kaMapBrushSide side = MakeSide(face.axis, face.sign, face.flat.mins[face.axis], face.material,
		plan.textureScale);
	kaVec4 tex[2];
	CleanTextureVectors(side, tex, plan.textureScale);
	kaVec3 corners[4];
	QuadCorners(face, corners);
	// Indexes count from the start of the surface, which may already hold other quads: the second
	// one uses 4 5 6 and 4 6 7.
	const int first = int(surface.verts.size());
	for (const kaVec3 &corner : corners) {
		kaRoomVertex vert;
		vert.xyz = corner;
		// The product of two vectors is their dot product, so s is the distance along the first
		// texture vector plus its offset.
		vert.s = tex[0].ToVec3() * vert.xyz + tex[0].w;
		vert.t = tex[1].ToVec3() * vert.xyz + tex[1].w;
		vert.normal = Axis(face.axis, float(face.sign));
		surface.verts.push_back(vert);
	}
	for (const int i : {0, 1, 2, 0, 2, 3}) {
		surface.indexes.push_back(first + i);
	}
}

// One surface per material, in the order the materials first appear.
kaRoomModel WorldBuilder::MakeModel(const std::string &name, const std::vector<Face> &faces) const {
	kaRoomModel model;
	model.name = name;
	for (const Face &face : faces) {
		if (IsEmpty(face)) continue;
		// Looked up afresh for each face, because adding a surface can move the others and leave
		// an older pointer dangling.
		kaRoomSurface *surface = nullptr;
		for (kaRoomSurface &s : model.surfaces) {
			if (s.material == face.material) surface = &s;
		}
		if (!surface) {
			model.surfaces.emplace_back();
			surface = &model.surfaces.back();
			surface->material = face.material;
		}
		AddQuad(*surface, face);
	}
	return model;
}

// The tree over the cells in the region: each node splits on a cell's face,
// preferring faces that cut no cell; a region without cells is solid, one
// that no face crosses is the area of its one cell.
int WorldBuilder::BuildTree(const kaRoomBox &region, const std::vector<Cell> &inside) {
	if (inside.empty()) {
		// Zero can stand for solid because node 0 is the root, which is no node's child.
		return 0;
	}
	int bestAxis = -1;
	float bestDist = 0.0f;
	bool bestClean = false;
	for (const Cell &c : inside) {
		for (int k = 0; k < 3 && !bestClean; k++) {
			for (const float d : {c.box.mins[k], c.box.maxs[k]}) {
				// A face on the region's border would leave one side empty and the other
				// unchanged, so only faces strictly within count. This is also what ends the
				// recursion.
				if (!(d > region.mins[k] && d < region.maxs[k])) continue;
				bool clean = true;
				for (const Cell &o : inside) {
					// A split is clean when no cell lies on both sides of it. A cell that does
					// would be cut in two and make the tree larger.
					clean &= !(o.box.mins[k] < d && o.box.maxs[k] > d);
				}
				// The first usable face is kept as a fallback and gives way only to a clean one,
				// which ends the search.
				if (bestAxis < 0 || (clean && !bestClean)) {
					bestAxis = k;
					bestDist = d;
					bestClean = clean;
				}
				if (bestClean) break;
			}
		}
		if (bestClean) break;
	}
	if (bestAxis < 0) {
		// No face crosses the region, so the cell clipped to it fills it. The -1 keeps area 0
		// apart from solid: area 0 becomes -1 and area 3 becomes -4.
		return -1 - inside.front().area;
	}
	const int index = int(world.nodes.size());
	// Added before its children so that the root gets index 0, where PointInArea starts. The child
	// values are placeholders until both subtrees exist.
	world.nodes.push_back({bestAxis, bestDist, {0, 0}});
	kaRoomBox above = region, below = region;
	above.mins[bestAxis] = bestDist;
	below.maxs[bestAxis] = bestDist;
	std::vector<Cell> aboveCells, belowCells;
	for (const Cell &c : inside) {
		if (c.box.maxs[bestAxis] > bestDist) {
			Cell part = c;
			// Clipped to the half it goes to, so a cell that crosses the plane appears in both
			// lists, each time with only its own part.
			part.box.mins[bestAxis] = std::max(part.box.mins[bestAxis], bestDist);
			aboveCells.push_back(part);
		}
		if (c.box.mins[bestAxis] < bestDist) {
			Cell part = c;
			part.box.maxs[bestAxis] = std::min(part.box.maxs[bestAxis], bestDist);
			belowCells.push_back(part);
		}
	}
	const int child0 = BuildTree(above, aboveCells);
	const int child1 = BuildTree(below, belowCells);
	// Reached through the index and not a reference, since the calls above add nodes and may have
	// moved them all.
	world.nodes[size_t(index)].children[0] = child0;
	world.nodes[size_t(index)].children[1] = child1;
	return index;
}

kaRoomWorld WorldBuilder::Build() {
	world.numAreas = int(plan.rooms.size());
	areaFaces.assign(plan.rooms.size(), {});
	for (int r = 0; r < world.numAreas; r++) {
		AddRoom(r);
	}
	for (const kaOpeningDef &o : plan.openings) {
		AddOpening(o);
	}
	for (const kaSolidDef &s : plan.solids) {
		AddSolid(s);
	}
	for (int r = 0; r < world.numAreas; r++) {
		// The area models come first and in room order, ahead of those of brush entities.
		world.models.push_back(MakeModel("_area" + std::to_string(r), areaFaces[size_t(r)]));
	}
	for (const kaRoomEntityDef &e : plan.entities) {
		if (e.brush) AddBrushEntity(e);
	}
	const kaRoomBox everywhere = {kaVec3(-INF, -INF, -INF), kaVec3(INF, INF, INF)};
	// The index returned is not needed: with at least one room the unbounded region has a face to
	// split on, so the root is node 0.
	BuildTree(everywhere, cells);
	return world;
}

// ------------------------------------------------------------------ writing

// A number as the lexer reads it back: whole numbers without a point, others
// with up to ten decimals and no trailing zeros.
std::string Num(float f) {
	char text[64];
	// The largest finite float has 39 digits before the point, so with sign and decimals it fits
	// the 64 characters.
	snprintf(text, sizeof(text), "%.10f", double(f));
	char *end = text + strlen(text);
	while (end > text && end[-1] == '0') *--end = '\0';
	// The stripped zeros end at the point, so 100 stays 100 and does not become 1:
	// "100.0000000000" becomes "100." and then "100".
	if (end > text && end[-1] == '.') *--end = '\0';
	// Comes from a negative zero or a tiny negative number, such as the negated distance of a
	// plane at 0 in WriteProcText.
	if (!strcmp(text, "-0")) return "0";
	return text;
}

std::string Vec(const kaVec3 &v) {
	return Num(v.x) + " " + Num(v.y) + " " + Num(v.z);
}

kaMapBrush *MakeBrush(const kaRoomBrush &b, float scale) {
	kaMapBrush *brush = new kaMapBrush;
	for (int k = 0; k < 3; k++) {
		for (const int dir : {1, -1}) {
			// The brush and its sides are allocated here; the caller receives the brush and must
			// hand it on to an entity.
			kaMapBrushSide *side = new kaMapBrushSide(
				MakeSide(k, dir, dir < 0 ? b.box.mins[k] : b.box.maxs[k], b.SideMaterial(k, dir), scale));
			brush->AddSide(side);
		}
	}
	return brush;
}

}  // namespace

int kaRoomWorld::PointInArea(const kaVec3 &p) const {
	if (nodes.empty()) {
		return -1;
	}
	int n = 0;
	for (;;) {
		const kaRoomNode &node = nodes[size_t(n)];
		// A point exactly on a plane goes below it. In a hall from x -256 to 256, a point at 256
		// therefore still belongs to the hall, while one at -256 falls outside it.
		n = node.children[p[node.axis] - node.dist > 0.0f ? 0 : 1];
		// Solid must be told from an area before the loop goes on, since 0 would lead back to the
		// root.
		if (n == 0) return -1;
		if (n < 0) return -1 - n;
	}
}

kaRoomWorld BuildRoomWorld(const kaRoomPlan &plan) {
	WorldBuilder builder(plan);
	return builder.Build();
}

std::string WriteProcText(const kaRoomWorld &world) {
	std::string out = "mapProcFile003\n\n";
	for (const kaRoomModel &model : world.models) {
		out += "model { \"" + model.name + "\" " + std::to_string(model.surfaces.size()) + "\n";
		for (const kaRoomSurface &s : model.surfaces) {
			out += "{ \"" + s.material + "\" " + std::to_string(s.verts.size()) + " " +
				std::to_string(s.indexes.size()) + "\n";
			for (const kaRoomVertex &v : s.verts) {
				out += "( " + Vec(v.xyz) + " " + Num(v.s) + " " + Num(v.t) + " " + Vec(v.normal) + " )\n";
			}
			for (size_t i = 0; i < s.indexes.size(); i++) {
				// Six indexes a line, the two triangles of one quad; the last index ends its line
				// in any case.
				out += std::to_string(s.indexes[i]) + (i % 6 == 5 || i + 1 == s.indexes.size() ? "\n" : " ");
			}
			out += "}\n";
		}
		out += "}\n\n";
	}
	out += "interAreaPortals { " + std::to_string(world.numAreas) + " " + std::to_string(world.portals.size()) + "\n";
	out += "// points area1 area2 ( x y z )...; the winding faces into area1\n";
	for (const kaRoomPortal &p : world.portals) {
		out += std::to_string(p.points.size()) + " " + std::to_string(p.area1) + " " + std::to_string(p.area2);
		for (const kaVec3 &point : p.points) out += " ( " + Vec(point) + " )";
		out += "\n";
	}
	out += "}\n\n";
	out += "nodes { " + std::to_string(world.nodes.size()) + "\n";
	out += "// ( a b c d ) above below: a child above 0 is a node, 0 solid, -1 - n area n\n";
	for (const kaRoomNode &n : world.nodes) {
		// Written as a plane whose four numbers give zero for a point on it, so the distance is
		// negated: a split at x 256 becomes ( 1 0 0 -256 ).
		out += "( " + Vec(Axis(n.axis, 1.0f)) + " " + Num(-n.dist) + " ) " + std::to_string(n.children[0]) + " " +
			std::to_string(n.children[1]) + "\n";
	}
	out += "}\n";
	return out;
}

void FillMapFile(kaMapFile &map, const kaRoomPlan &plan, const kaRoomWorld &world) {
	kaMapEntity *worldspawn = new kaMapEntity;
	worldspawn->keyValues.Set("classname", "worldspawn");
	for (const auto &kv : plan.worldKeys) {
		worldspawn->keyValues.Set(kv.first.c_str(), kv.second.c_str());
	}
	for (const kaRoomBrush &b : world.worldBrushes) {
		worldspawn->AddPrimitive(MakeBrush(b, plan.textureScale));
	}
	map.AddEntity(worldspawn);
	// Counts brush entities only, as world.entityBrushes has no entry for point entities.
	size_t brushes = 0;
	for (const kaRoomEntityDef &e : plan.entities) {
		kaMapEntity *entity = new kaMapEntity;
		entity->keyValues.Set("classname", e.classname.c_str());
		for (const auto &kv : e.keys) {
			entity->keyValues.Set(kv.first.c_str(), kv.second.c_str());
			if (e.brush && !kaStr::Icmp(kv.first.c_str(), "name")) {
				// The model takes the entity's name, which is also the name AddBrushEntity gave
				// the matching model in the world geometry.
				entity->keyValues.Set("model", kv.second.c_str());
			}
		}
		if (e.brush) {
			entity->AddPrimitive(MakeBrush(world.entityBrushes[brushes++], plan.textureScale));
		}
		map.AddEntity(entity);
	}
	// Comes last so that it is set with every entity and brush already in the map.
	map.SetGeometryCRC();
}
