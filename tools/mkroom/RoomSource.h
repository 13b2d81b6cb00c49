// A room plan: a short text of axis-aligned rooms, the openings between them,
// solid world blocks, brush entities and point entities, from which mkroom
// makes a map source file and its world-geometry file.
//
//   thickness 16          // of every wall, before the first room (default 16)
//   texturescale 128      // world units per texture repeat (default 128)
//   worldspawn { "music" "none" }
//   room hall {
//       mins ( -256 -256 0 ) maxs ( 256 256 256 )
//       walls "textures/test/wall" floor "textures/test/floor" ceiling "textures/test/wall"
//   }
//   room side { mins ( 272 -64 0 ) maxs ( 528 64 128 ) walls "textures/test/wall" }
//   opening hall side { mins ( 256 -32 0 ) maxs ( 272 32 96 ) material "textures/test/wall"
//       portal "textures/test/areaportal" }
//   solid { mins ( -16 -16 0 ) maxs ( 16 16 256 ) material "textures/test/wall" }
//   brush func_door { mins ( 260 -32 0 ) maxs ( 268 32 96 ) material "textures/test/door" "name" "door1" }
//   brush func_static { mins ( 200 0 0 ) maxs ( 208 64 64 ) material "textures/test/wall" xmin "textures/test/panel" }
//   entity info_player_start { "origin" "0 0 1" "angle" "0" }
//
// Every room is open space inside its box, walled by slabs of the thickness
// outside it; rooms keep at least one wall thickness apart. An opening joins
// two rooms that face each other across one axis: its box spans exactly the
// gap between them on that axis and lies inside both facing walls on the
// others; its "portal" material, when given, fills it with a world brush
// (an area portal that splits the navigation there). A solid lies inside one room. A point entity's "origin" lies inside
// a room or an opening; a brush entity's centre does. The tool sets
// "classname", and a brush entity's "model" (its "name", by default
// "<classname>_<n>"), so neither may be given. A brush entity's brush is
// given in world coordinates; one that turns or swings about a point of its
// own (a rotating mover) gives that point as its "origin", and its model and
// its map brush are then made relative to it. A brush entity's side may
// take a material of its own (xmin, xmax, ymin, ymax, zmin, zmax: the side
// on the box's mins or maxs of that axis), such as a screen on one face.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kalib/math/Vector.h"

struct kaRoomBox {
	kaVec3 mins, maxs;
};

struct kaRoomDef {
	std::string name;
	kaRoomBox box;
	std::string walls, floor, ceiling;
	int line = 0;
};

struct kaOpeningDef {
	int roomA = 0, roomB = 0;  // indexes into the rooms
	kaRoomBox box;
	std::string material;
	std::string portal;  // the material of a brush filling the opening, or none
	int line = 0;
};

struct kaSolidDef {
	kaRoomBox box;
	std::string material;
	int line = 0;
};

typedef std::vector<std::pair<std::string, std::string>> kaRoomKeys;

struct kaRoomEntityDef {
	std::string classname;
	kaRoomKeys keys;          // in the order given
	bool brush = false;
	kaRoomBox box;            // brush entities
	std::string material;     // brush entities
	std::string sides[3][2];  // a side's own material (axis, mins 0 / maxs 1), or empty
	kaVec3 origin;            // point entities, and brush entities that give one
	bool originGiven = false;
	int line = 0;
};

struct kaRoomPlan {
	std::string sourceName;
	float thickness = 16.0f;
	float textureScale = 128.0f;
	kaRoomKeys worldKeys;
	std::vector<kaRoomDef> rooms;
	std::vector<kaOpeningDef> openings;
	std::vector<kaSolidDef> solids;
	std::vector<kaRoomEntityDef> entities;
};

// Reads a plan and checks its geometry; bad text and impossible geometry are
// drop errors naming the file and line.
kaRoomPlan ParseRoomSource(const std::string &text, const char *name);
