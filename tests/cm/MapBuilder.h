// Map sources made in code for the collision tests: a named map, box brushes,
// entities with keys and flat patches.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kalib/MapFile.h"

namespace cm_test {

// A map file with a name and time stamp, as if it had been read.
class TestMap : public kaMapFile {
public:
	explicit TestMap(const char *mapName = "maps/test", fileTime_t time = 1) {
		name = mapName;
		fileTime = time;
	}
	// Takes the entity, and returns the map for chaining.
	TestMap &Add(kaMapEntity *entity) {
		AddEntity(entity);
		return *this;
	}
};

// A box brush: six sides facing out, each with the material of its face
// (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) or all with one.
inline kaMapBrush *BoxBrush(const kaBounds &b, const std::vector<std::string> &materials) {
	const kaPlane planes[6] = {
		kaPlane(1, 0, 0, -b[1].x), kaPlane(-1, 0, 0, b[0].x), kaPlane(0, 1, 0, -b[1].y),
		kaPlane(0, -1, 0, b[0].y), kaPlane(0, 0, 1, -b[1].z), kaPlane(0, 0, -1, b[0].z),
	};
	kaMapBrush *brush = new kaMapBrush;
	for (int i = 0; i < 6; i++) {
		kaMapBrushSide *side = new kaMapBrushSide;
		side->SetPlane(planes[i]);
		side->SetMaterial(materials[materials.size() == 1 ? 0 : size_t(i)].c_str());
		brush->AddSide(side);
	}
	return brush;
}
inline kaMapBrush *BoxBrush(const kaBounds &b, const std::string &material = "textures/solid") {
	return BoxBrush(b, std::vector<std::string>{material});
}

// A flat 3 x 3 patch (one curve patch) over the square from lo to hi in the
// plane z = height, facing +z.
inline kaMapPatch *FlatPatch(const kaVec3 &lo, const kaVec3 &hi, float height,
	const std::string &material = "textures/solid") {
	kaMapPatch *patch = new kaMapPatch(3, 3);
	patch->SetSize(3, 3);
	for (int j = 0; j < 3; j++) {
		for (int i = 0; i < 3; i++) {
			kaDrawVert &v = patch->verts[j * 3 + i];
			v = kaDrawVert();
			v.xyz.Set(lo.x + (hi.x - lo.x) * 0.5f * float(i), lo.y + (hi.y - lo.y) * 0.5f * float(j), height);
		}
	}
	patch->SetMaterial(material.c_str());
	return patch;
}

// An entity of the primitives, with the keys given.
inline kaMapEntity *Entity(const std::vector<kaMapPrimitive *> &primitives,
	const std::vector<std::pair<std::string, std::string>> &keys = {}) {
	kaMapEntity *entity = new kaMapEntity;
	for (const auto &kv : keys) {
		entity->keyValues.Set(kv.first.c_str(), kv.second.c_str());
	}
	for (kaMapPrimitive *p : primitives) {
		entity->AddPrimitive(p);
	}
	return entity;
}

}  // namespace cm_test
