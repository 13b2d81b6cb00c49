// Hand-made maps for the brush and brush-BSP tests: box brushes written as map
// source text, read back by the map-file reader and made into solid brushes.
#pragma once

#include <string>
#include <vector>

#include "kalib/MapFile.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "support/TestServices.h"
#include "tools/compilers/aas/Brush.h"

namespace aas_test {

inline kaBounds Box(float x0, float y0, float z0, float x1, float y1, float z1) {
	return kaBounds(kaVec3(x0, y0, z0), kaVec3(x1, y1, z1));
}

// A solid brush made from the box, entity 0.
inline kaBrush *BoxBrush(const kaBounds &b, int primitiveNum = 0, int contents = 1) {
	kaBrush *brush = new kaBrush;
	brush->FromBounds(b);
	brush->SetContents(contents);
	brush->SetPrimitiveNum(primitiveNum);
	return brush;
}

inline std::string Num(float f) {
	char text[32];
	snprintf(text, sizeof(text), "%g", f);
	return text;
}

// One brushDef3 primitive of the planes, written as the brush map does.
inline std::string BrushText(const std::vector<kaPlane> &planes, const std::string &material = "textures/solid") {
	std::string text = "{\nbrushDef3\n{\n";
	for (const kaPlane &p : planes) {
		text += " ( " + Num(p.a) + " " + Num(p.b) + " " + Num(p.c) + " " + Num(p.d) +
			" ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"" + material + "\" 0 0 0\n";
	}
	return text + "}\n}\n";
}

inline std::vector<kaPlane> BoxPlanes(const kaBounds &b) {
	return {kaPlane(-1, 0, 0, b[0].x), kaPlane(1, 0, 0, -b[1].x), kaPlane(0, -1, 0, b[0].y),
		kaPlane(0, 1, 0, -b[1].y), kaPlane(0, 0, -1, b[0].z), kaPlane(0, 0, 1, -b[1].z)};
}

struct MapEntity {
	std::string className;
	std::string origin;  // empty: no origin key
};

// A map of world brushes and point entities.
inline std::string MapText(const std::vector<std::vector<kaPlane>> &brushes, const std::vector<MapEntity> &entities) {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n";
	for (const auto &b : brushes) {
		text += BrushText(b);
	}
	text += "}\n";
	for (const MapEntity &e : entities) {
		text += "{\n\"classname\" \"" + e.className + "\"\n";
		if (!e.origin.empty()) {
			text += "\"origin\" \"" + e.origin + "\"\n";
		}
		text += "}\n";
	}
	return text;
}

inline std::vector<std::vector<kaPlane>> Boxes(const std::vector<kaBounds> &boxes) {
	std::vector<std::vector<kaPlane>> out;
	for (const kaBounds &b : boxes) {
		out.push_back(BoxPlanes(b));
	}
	return out;
}

// A room of six walls 16 thick around the open space (32..288)^3.
inline std::vector<kaBounds> RoomWalls(bool withCeilingWallYPlus = true) {
	std::vector<kaBounds> walls = {
		Box(16, 16, 16, 304, 304, 32),    // floor
		Box(16, 16, 288, 304, 304, 304),  // ceiling
		Box(16, 16, 32, 32, 304, 288),    // -x wall
		Box(288, 16, 32, 304, 304, 288),  // +x wall
		Box(32, 16, 32, 288, 32, 288),    // -y wall
	};
	if (withCeilingWallYPlus) {
		walls.push_back(Box(32, 288, 32, 288, 304, 288));  // +y wall
	}
	return walls;
}

// Two rooms side by side, (32..288) and (320..576) in x, with a wall between
// them that has a doorway at y 128..192, z 32..160, closed by a door when asked.
inline std::vector<kaBounds> TwoRooms(bool doorClosed) {
	std::vector<kaBounds> walls = {
		Box(16, 16, 16, 592, 304, 32),
		Box(16, 16, 288, 592, 304, 304),
		Box(16, 16, 32, 32, 304, 288),
		Box(576, 16, 32, 592, 304, 288),
		Box(32, 16, 32, 576, 32, 288),
		Box(32, 288, 32, 576, 304, 288),
		Box(288, 32, 32, 320, 128, 288),
		Box(288, 192, 32, 320, 288, 288),
		Box(288, 128, 160, 320, 192, 288),
	};
	if (doorClosed) {
		walls.push_back(Box(288, 128, 32, 320, 192, 160));
	}
	return walls;
}

// The world's brushes as solid brushes, numbered by primitive; those whose
// planes do not close a volume are left out.
inline kaBrushList WorldBrushes(const kaMapFile &map) {
	kaBrushList list;
	const kaMapEntity *world = map.GetEntity(0);
	for (int i = 0; i < world->GetNumPrimitives(); i++) {
		const kaMapPrimitive *prim = world->GetPrimitive(i);
		if (prim->GetType() != kaMapPrimitive::TYPE_BRUSH) {
			continue;
		}
		const kaMapBrush *mb = static_cast<const kaMapBrush *>(prim);
		kaList<kaBrushSide *> sides;
		for (int j = 0; j < mb->GetNumSides(); j++) {
			sides.Append(new kaBrushSide(mb->GetSide(j)->GetPlane(), -1));
		}
		kaBrush *b = new kaBrush;
		b->SetContents(1);
		b->SetPrimitiveNum(i);
		if (b->FromSides(sides)) {
			list.AddToTail(b);
		} else {
			delete b;
		}
	}
	return list;
}

// Services with the dictionary and math tables a map read needs.
class MapTest : public ServicesTest {
protected:
	// once for the program, before the fixtures' members need the tables:
	// maps held by the fixtures outlive TearDown
	MapTest() {
		static const bool ready = (kaDict::Init(), kaMath::Init(), true);
		(void)ready;
	}
	// the engine's own pointers, which the tools reach, point at the doubles
	void SetUp() override {
		oldCommon = common;
		oldFiles = fileSystem;
		common = &services.common;
		fileSystem = &services.files;
	}
	void TearDown() override {
		common = oldCommon;
		fileSystem = oldFiles;
	}
	kaCommon *oldCommon = nullptr;
	kaFileSystem *oldFiles = nullptr;

	bool ReadMap(kaMapFile &map, const std::string &text, const char *name = "maps/test.map") {
		services.files.AddFile(name, text);
		return map.Parse(name);
	}
};

}  // namespace aas_test
