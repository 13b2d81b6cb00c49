/*
 * Turns plan text into a kaRoomPlan in two stages. Read takes one statement after another from a
 * shared token reader, and each statement's reader appends what it parsed to the plan; only after
 * the text has ended do the geometry checks run over the whole plan. A room name in an opening
 * must therefore already be known, while overlaps are judged whatever the order of statements.
 * Errors found while reading use the reader's current position, and those about a finished block
 * or the geometry use the line stored with the item. The last check also completes the plan by
 * naming brush entities.
 */
#include "tools/mkroom/RoomSource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "kalib/Lib.h"
#include "tools/toolservices/SourceReader.h"

namespace {

// Coordinates stay well inside what a float holds exactly in steps of 1/64.
const float WORLD_LIMIT = 65536.0f;

// The fields a block may hold, besides quoted key/value pairs.
struct Block {
	bool hasMins = false, hasMaxs = false;
	kaRoomBox box;
	std::string walls, floor, ceiling, material, portal;
	std::string sides[3][2];
	kaRoomKeys keys;
};

// The words naming one side of a brush entity's box: axis, then mins or maxs.
const char *const SIDE_WORDS[3][2] = {{"xmin", "xmax"}, {"ymin", "ymax"}, {"zmin", "zmax"}};

// Faces count as inside, so a solid may rest on a floor and an entity may stand exactly on one,
// such as an origin with z 0 in a room that starts at z 0.
bool Inside(const kaVec3 &p, const kaRoomBox &b) {
	for (int i = 0; i < 3; i++) {
		if (p[i] < b.mins[i] || p[i] > b.maxs[i]) return false;
	}
	return true;
}

// The open boxes overlap: they share more than a face.
bool Overlap(const kaRoomBox &a, const kaRoomBox &b) {
	for (int i = 0; i < 3; i++) {
		// Equality counts as apart: boxes ending and starting at x 256 share a face and do not
		// overlap.
		if (a.mins[i] >= b.maxs[i] || b.mins[i] >= a.maxs[i]) return false;
	}
	return true;
}

kaRoomBox Expanded(const kaRoomBox &b, float by) {
	kaRoomBox e = b;
	for (int i = 0; i < 3; i++) {
		e.mins[i] -= by;
		e.maxs[i] += by;
	}
	return e;
}

const char *AxisName(int axis) {
	return axis == 0 ? "x" : axis == 1 ? "y" : "z";
}

class RoomReader {
public:
	RoomReader(const std::string &text, const char *name) : src(text, name) { plan.sourceName = name; }

	kaRoomPlan Read();

private:
	kaSourceReader src;
	kaRoomPlan plan;
	// Needed beside plan.worldKeys because an empty worldspawn block leaves no keys to show that
	// it was given.
	bool sawWorldspawn = false;

	// The format is argument 3, not 2, because the hidden this pointer counts as the first.
	[[noreturn]] void ErrorAt(int line, const char *fmt, ...) KA_PRINTF_LIKE(3, 4);

	Block ReadBlock(const std::set<std::string> &words, bool pairs);
	void RequireBox(const Block &b, int line, const char *what);
	int FindRoom(const kaStr &name);
	void ReadRoom();
	void ReadOpening();
	void ReadSolid();
	void ReadEntity(bool brush);
	void CheckRooms();
	void CheckOpenings();
	void CheckSolids();
	void CheckEntities();
	bool InsideOpenSpace(const kaVec3 &p) const;
};

void RoomReader::ErrorAt(int line, const char *fmt, ...) {
	// A message longer than 1023 characters is cut by vsnprintf, not overrun. The line comes from
	// the caller because the reader has moved past the item by the time a check fails.
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	kaLib::Error("file %s, line %d: %s", plan.sourceName.c_str(), line, text);
}

// "{" then the words it allows (mins, maxs take a vector, the rest a quoted
// material) and, when pairs, quoted keys with quoted values, then "}".
Block RoomReader::ReadBlock(const std::set<std::string> &words, bool pairs) {
	Block b;
	src.Expect("{");
	// Holds the bare words and the quoted keys of this block together, to refuse a second use of
	// either.
	std::set<std::string> seen;
	kaToken token;
	for (;;) {
		if (!src.Next(token)) {
			src.Error("the block is not closed with '}'");
		}
		if (token == "}") {
			return b;
		}
		if (token.type == TT_STRING) {
			if (!pairs) {
				src.Error("this block takes no key/value pairs, found \"%s\"", token.c_str());
			}
			const std::string key = token.c_str();
			const std::string value = src.ExpectString("the value of a key").c_str();
			kaStr lower = key.c_str();
			lower.ToLower();
			// The leading quote keeps keys apart from words, so a brush may have both the word
			// material and a key "material". Only this lowered copy ignores case; the key is
			// stored as written.
			if (!seen.insert("\"" + std::string(lower.c_str())).second) {
				src.Error("key \"%s\" is given twice", key.c_str());
			}
			if (lower == "classname" || lower == "model") {
				src.Error("key \"%s\" is set by the tool", key.c_str());
			}
			b.keys.emplace_back(key, value);
			continue;
		}
		const std::string word = token.c_str();
		// An empty word set refuses every bare word, which is how worldspawn and point entities
		// accept nothing but pairs.
		if (token.type != TT_NAME || !words.count(word)) {
			src.Error("unexpected '%s' in the block", token.c_str());
		}
		if (!seen.insert(word).second) {
			src.Error("'%s' is given twice", word.c_str());
		}
		if (word == "mins" || word == "maxs") {
			const kaVec3 v = src.ExpectVector("coordinate");
			for (int i = 0; i < 3; i++) {
				// The limit itself is allowed. At 65536 a step of 1/64 needs 22 bits, within the
				// 24 a float has, so the exact comparisons in CheckOpenings work on coordinates
				// given in such steps.
				if (v[i] < -WORLD_LIMIT || v[i] > WORLD_LIMIT) {
					src.Error("coordinate %g is outside the world", double(v[i]));
				}
			}
			(word == "mins" ? b.box.mins : b.box.maxs) = v;
			(word == "mins" ? b.hasMins : b.hasMaxs) = true;
			continue;
		}
		const std::string material = src.ExpectGamePath("material").c_str();
		if (word == "walls") b.walls = material;
		if (word == "floor") b.floor = material;
		if (word == "ceiling") b.ceiling = material;
		if (word == "material") b.material = material;
		if (word == "portal") b.portal = material;
		// Finds the slot from the word: ymax is SIDE_WORDS[1][1] and fills sides[1][1]. Words that
		// name no side match nothing here.
		for (int k = 0; k < 3; k++) {
			for (int end = 0; end < 2; end++) {
				if (word == SIDE_WORDS[k][end]) b.sides[k][end] = material;
			}
		}
	}
}

void RoomReader::RequireBox(const Block &b, int line, const char *what) {
	if (!b.hasMins || !b.hasMaxs) {
		ErrorAt(line, "%s needs mins and maxs", what);
	}
	for (int i = 0; i < 3; i++) {
		// Written as a negated less-than so that equal ends are refused along with reversed ones;
		// later code counts on each box having volume.
		if (!(b.box.mins[i] < b.box.maxs[i])) {
			ErrorAt(line, "%s is empty: its %s runs from %g to %g", what, AxisName(i), double(b.box.mins[i]),
				double(b.box.maxs[i]));
		}
	}
}

// Gives the index of the room, ignoring case as the duplicate test in ReadRoom does, so at most
// one room can match. There is no return after the error, so src.Error must not come back.
int RoomReader::FindRoom(const kaStr &name) {
	for (size_t i = 0; i < plan.rooms.size(); i++) {
		if (!kaStr::Icmp(plan.rooms[i].name.c_str(), name.c_str())) return int(i);
	}
	src.Error("no room is named '%s' before this line", name.c_str());
}

void RoomReader::ReadRoom() {
	kaRoomDef room;
	// Taken before the block is read, so that later errors point to the statement and not to its
	// closing brace.
	room.line = src.Line();
	room.name = src.ExpectName("the room's name").c_str();
	for (const kaRoomDef &other : plan.rooms) {
		if (!kaStr::Icmp(other.name.c_str(), room.name.c_str())) {
			src.Error("room '%s' is defined twice", room.name.c_str());
		}
	}
	const Block b = ReadBlock({"mins", "maxs", "walls", "floor", "ceiling"}, false);
	RequireBox(b, room.line, ("room " + room.name).c_str());
	if (b.walls.empty()) {
		ErrorAt(room.line, "room %s names no walls material", room.name.c_str());
	}
	room.box = b.box;
	room.walls = b.walls;
	// Floor and ceiling fall back to the walls material, so all three are set in a stored room.
	room.floor = b.floor.empty() ? b.walls : b.floor;
	room.ceiling = b.ceiling.empty() ? b.walls : b.ceiling;
	plan.rooms.push_back(room);
}

void RoomReader::ReadOpening() {
	kaOpeningDef opening;
	opening.line = src.Line();
	// The indexes stay valid because rooms are only ever appended. Two separate statements also
	// fix the order in which the names are read.
	opening.roomA = FindRoom(src.ExpectName("the first room's name"));
	opening.roomB = FindRoom(src.ExpectName("the second room's name"));
	if (opening.roomA == opening.roomB) {
		src.Error("an opening joins two different rooms");
	}
	const Block b = ReadBlock({"mins", "maxs", "material", "portal"}, false);
	RequireBox(b, opening.line, "the opening");
	opening.box = b.box;
	// The fallback is the walls material of the room named first, so swapping the two names can
	// change the look of the opening.
	opening.material = b.material.empty() ? plan.rooms[size_t(opening.roomA)].walls : b.material;
	opening.portal = b.portal;
	plan.openings.push_back(opening);
}

void RoomReader::ReadSolid() {
	kaSolidDef solid;
	solid.line = src.Line();
	const Block b = ReadBlock({"mins", "maxs", "material"}, false);
	RequireBox(b, solid.line, "the solid");
	if (b.material.empty()) {
		ErrorAt(solid.line, "the solid names no material");
	}
	solid.box = b.box;
	solid.material = b.material;
	plan.solids.push_back(solid);
}

void RoomReader::ReadEntity(bool brush) {
	kaRoomEntityDef entity;
	entity.line = src.Line();
	entity.brush = brush;
	entity.classname = src.ExpectName("the entity's classname").c_str();
	const Block b = brush ? ReadBlock({"mins", "maxs", "material", "xmin", "xmax", "ymin", "ymax", "zmin", "zmax"}, true)
						  : ReadBlock({}, true);
	entity.keys = b.keys;
	if (brush) {
		RequireBox(b, entity.line, ("brush entity " + entity.classname).c_str());
		if (b.material.empty()) {
			ErrorAt(entity.line, "brush entity %s names no material", entity.classname.c_str());
		}
		entity.box = b.box;
		entity.material = b.material;
		for (int k = 0; k < 3; k++) {
			for (int end = 0; end < 2; end++) {
				entity.sides[k][end] = b.sides[k][end];
			}
		}
	}
	bool hasOrigin = false;
	for (const auto &kv : entity.keys) {
		if (kaStr::Icmp(kv.first.c_str(), "origin")) continue;
		char extra;
		float x, y, z;
		// The trailing " %c" skips blanks and then catches anything left over: "1 2 3 " gives 3
		// and passes, "1 2 3 4" gives 4 and "1 2" gives 2, and both of those fail.
		if (sscanf(kv.second.c_str(), "%f %f %f %c", &x, &y, &z, &extra) != 3) {
			ErrorAt(entity.line, "\"origin\" \"%s\" is not three numbers", kv.second.c_str());
		}
		entity.origin.Set(x, y, z);
		hasOrigin = true;
	}
	entity.originGiven = hasOrigin;
	// A brush entity already has a place through its box, so only a point entity must give an
	// origin.
	if (!brush && !hasOrigin) {
		ErrorAt(entity.line, "entity %s has no \"origin\"", entity.classname.c_str());
	}
	plan.entities.push_back(entity);
}

void RoomReader::CheckRooms() {
	for (size_t i = 0; i < plan.rooms.size(); i++) {
		for (size_t j = 0; j < plan.rooms.size(); j++) {
			// Growing one box on all axes means a full thickness of gap on a single axis is
			// enough. With thickness 16, a room ending at x 256 grows to 272 and may have a
			// neighbour starting at 272, but not at 271.
			if (i != j && Overlap(Expanded(plan.rooms[i].box, plan.thickness), plan.rooms[j].box)) {
				ErrorAt(plan.rooms[j].line, "room %s comes closer than a wall's thickness (%g) to room %s",
					plan.rooms[j].name.c_str(), double(plan.thickness), plan.rooms[i].name.c_str());
			}
		}
	}
}

void RoomReader::CheckOpenings() {
	for (size_t n = 0; n < plan.openings.size(); n++) {
		const kaOpeningDef &o = plan.openings[n];
		const kaRoomDef &a = plan.rooms[size_t(o.roomA)], &b = plan.rooms[size_t(o.roomB)];
		// Counts the axes on which the rooms lie apart. One means they face each other; two or
		// three means they are only diagonal neighbours. The value of axis is of use only when the
		// count is one.
		int axis = -1, separated = 0;
		for (int i = 0; i < 3; i++) {
			if (a.box.maxs[i] <= b.box.mins[i] || b.box.maxs[i] <= a.box.mins[i]) {
				axis = i;
				separated++;
			}
		}
		if (separated != 1) {
			ErrorAt(o.line, "rooms %s and %s do not face each other across one wall", a.name.c_str(), b.name.c_str());
		}
		// The gap runs from the upper face of the lower room to the lower face of the higher one,
		// whichever was named first: 256 to 272 for the hall and side rooms of the header's
		// example.
		const float from = a.box.maxs[axis] <= b.box.mins[axis] ? a.box.maxs[axis] : b.box.maxs[axis];
		const float to = a.box.maxs[axis] <= b.box.mins[axis] ? b.box.mins[axis] : a.box.mins[axis];
		// Compared exactly, because AddRoom later finds the openings in a wall by the same exact
		// match of coordinates.
		if (o.box.mins[axis] != from || o.box.maxs[axis] != to) {
			ErrorAt(o.line, "the opening from %s to %s must span the wall from %s %g to %s %g", a.name.c_str(),
				b.name.c_str(), AxisName(axis), double(from), AxisName(axis), double(to));
		}
		for (int i = 0; i < 3; i++) {
			if (i == axis) continue;
			// The part both walls have in common. Walls from -256 to 256 and from -64 to 64 leave
			// -64 to 64, and the opening may reach those ends.
			const float lo = std::max(a.box.mins[i], b.box.mins[i]), hi = std::min(a.box.maxs[i], b.box.maxs[i]);
			if (o.box.mins[i] < lo || o.box.maxs[i] > hi) {
				ErrorAt(o.line, "the opening's %s from %g to %g leaves the walls of %s and %s", AxisName(i),
					double(o.box.mins[i]), double(o.box.maxs[i]), a.name.c_str(), b.name.c_str());
			}
		}
		// The two joined rooms are tested too, but only touch the opening. A hit is a third room
		// standing in a gap wide enough to hold it.
		for (const kaRoomDef &room : plan.rooms) {
			if (Overlap(o.box, room.box)) {
				ErrorAt(o.line, "the opening runs into room %s", room.name.c_str());
			}
		}
		// Looking only at earlier openings tests each pair once and puts the error on the later of
		// the two.
		for (size_t m = 0; m < n; m++) {
			// openings keep a wall between them, as rooms do
			if (Overlap(Expanded(o.box, plan.thickness), plan.openings[m].box)) {
				ErrorAt(o.line, "the opening comes closer than a wall's thickness to the opening of line %d",
					plan.openings[m].line);
			}
		}
	}
}

void RoomReader::CheckSolids() {
	for (const kaSolidDef &s : plan.solids) {
		bool inside = false;
		for (const kaRoomDef &room : plan.rooms) {
			// Both extreme corners must lie in the same room; as rooms are boxes, the whole solid
			// then does as well.
			inside |= Inside(s.box.mins, room.box) && Inside(s.box.maxs, room.box);
		}
		if (!inside) {
			ErrorAt(s.line, "the solid lies in no single room");
		}
	}
}

bool RoomReader::InsideOpenSpace(const kaVec3 &p) const {
	for (const kaRoomDef &room : plan.rooms) {
		if (Inside(p, room.box)) return true;
	}
	for (const kaOpeningDef &o : plan.openings) {
		if (Inside(p, o.box)) return true;
	}
	return false;
}

void RoomReader::CheckEntities() {
	std::set<std::string> names;
	int brushes = 0;
	// Not const, because a brush entity without a name is given one here, which its model and map
	// entity both need later.
	for (kaRoomEntityDef &e : plan.entities) {
		const kaVec3 at = e.brush ? (e.box.mins + e.box.maxs) * 0.5f : e.origin;
		if (!InsideOpenSpace(at)) {
			ErrorAt(e.line, "entity %s at ( %g %g %g ) is outside every room and opening", e.classname.c_str(),
				double(at.x), double(at.y), double(at.z));
		}
		std::string name;
		for (const auto &kv : e.keys) {
			if (!kaStr::Icmp(kv.first.c_str(), "name")) name = kv.second;
		}
		if (e.brush && name.empty()) {
			// One counter serves all classnames, and only generated names advance it: an unnamed
			// func_door and then an unnamed func_static become func_door_1 and func_static_2.
			name = e.classname + "_" + std::to_string(++brushes);
			e.keys.emplace(e.keys.begin(), "name", name);
		}
		if (name.empty()) continue;
		kaStr lower = name.c_str();
		lower.ToLower();
		// Generated names go through the same test, so one that matches a name written in the
		// plan, in any case, is an error.
		if (!names.insert(lower.c_str()).second) {
			ErrorAt(e.line, "entity name \"%s\" is used twice", name.c_str());
		}
	}
}

kaRoomPlan RoomReader::Read() {
	kaToken word;
	while (src.Next(word)) {
		if (word == "thickness" || word == "texturescale") {
			// Both values hold for the whole plan. Their lower bound of 1 also keeps the texture
			// scale from being zero where RoomWorld.cpp divides by it.
			if (!plan.rooms.empty()) {
				src.Error("'%s' must come before the first room", word.c_str());
			}
			(word == "thickness" ? plan.thickness : plan.textureScale) = src.ExpectFloat(1.0f, 4096.0f, word.c_str());
		} else if (word == "worldspawn") {
			if (sawWorldspawn) {
				src.Error("worldspawn is given twice");
			}
			sawWorldspawn = true;
			plan.worldKeys = ReadBlock({}, true).keys;
		} else if (word == "room") {
			ReadRoom();
		} else if (word == "opening") {
			ReadOpening();
		} else if (word == "solid") {
			ReadSolid();
		} else if (word == "brush" || word == "entity") {
			ReadEntity(word == "brush");
		} else {
			src.Error("unknown statement '%s'", word.c_str());
		}
	}
	if (plan.rooms.empty()) {
		src.Error("the plan has no room");
	}
	// Rooms come first: once they are known to be apart, CheckOpenings can take it that any two
	// differ on at least one axis.
	CheckRooms();
	CheckOpenings();
	CheckSolids();
	CheckEntities();
	return plan;
}

}  // namespace

kaRoomPlan ParseRoomSource(const std::string &text, const char *name) {
	RoomReader reader(text, name);
	return reader.Read();
}
