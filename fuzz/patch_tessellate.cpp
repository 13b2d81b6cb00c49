// Patches of a parsed map on any bytes, tessellated the ways a map's patches
// are: explicitly by their own subdivisions (patchDef3), or by curve error and
// edge length, with normals and the triangle index lists.
//
// Input: byte 0 picks the error and length limits; the rest is the map text.
#include <cstdint>

#include "FuzzServices.h"
#include "kalib/MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) return 0;
	static const float errors[] = {0.25f, 1.0f, 4.0f, 32.0f};
	static const float lengths[] = {0.0f, 4.0f, 64.0f, 1024.0f};
	const float error = errors[data[0] & 3], length = lengths[(data[0] >> 2) & 3];
	FuzzFileServices(data + 1, size - 1, false);
	kaMapFile map;
	try {
		map.Parse("maps/fuzz.map", true);
	} catch (const kaException &) {
	}
	for (int i = 0; i < map.GetNumEntities(); i++) {
		const kaMapEntity *ent = map.GetEntity(i);
		for (int j = 0; j < ent->GetNumPrimitives(); j++) {
			const kaMapPrimitive *p = ent->GetPrimitive(j);
			if (p->GetType() != kaMapPrimitive::TYPE_PATCH) {
				continue;
			}
			const kaMapPatch *patch = static_cast<const kaMapPatch *>(p);
			kaSurface_Patch mesh(*patch);
			if (patch->GetExplicitlySubdivided()) {
				mesh.SubdivideExplicit(patch->GetHorzSubdivisions(), patch->GetVertSubdivisions(), true);
			} else {
				mesh.Subdivide(error, error, length, true);
			}
			// an explicit grid keeps its size when no whole patch fits across or down
			if (mesh.width * mesh.height > mesh.verts.Num() ||
				(mesh.width > patch->width && mesh.width > kaSurface_Patch::MAX_TESSELLATED_SIZE) ||
				(mesh.height > patch->height && mesh.height > kaSurface_Patch::MAX_TESSELLATED_SIZE)) {
				abort();
			}
			for (int k = 0; k < mesh.indexes.Num(); k++) {
				if (mesh.indexes[k] < 0 || mesh.indexes[k] >= mesh.verts.Num()) abort();
			}
		}
	}
	return 0;
}
