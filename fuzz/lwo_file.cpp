// The LightWave object reader on any bytes as a file, in both formats: every
// array the reader hands back is walked to its stated length, and every index
// in it is followed, so that a count or index that does not match its array
// is caught.
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "framework/FileSystem.h"
#include "renderer/Model_lwo.h"

namespace {

volatile float sink;

void WalkLayer(const st_lwLayer &layer) {
	for (int i = 0; i < layer.points.count; i++) {
		const st_lwPoint &p = layer.points.points[i];
		for (int j = 0; j < p.polygonCount; j++) {
			sink = layer.polygons.polygons[p.polygons[j]].normal[0];
		}
		for (int j = 0; j < p.vmapCount; j++) {
			const st_lwVMap &vm = *p.vmaps[j].vmap;
			if (vm.dimension) {
				sink = vm.values[p.vmaps[j].index][vm.dimension - 1];
			}
		}
	}
	for (int i = 0; i < layer.polygons.count; i++) {
		const st_lwPolygon &poly = layer.polygons.polygons[i];
		if (poly.surface) {
			sink = poly.surface->smoothingAngle;
		}
		for (int j = 0; j < poly.vertexCount; j++) {
			const st_lwPolVert &v = poly.vertices[j];
			sink = layer.points.points[v.index].pos[2] + v.normal[0];
			for (int k = 0; k < v.vmapCount; k++) {
				sink = float(v.vmaps[k].vmap->pointIndexes[v.vmaps[k].index]);
			}
		}
	}
}

void Walk(const st_lwObject *object) {
	for (const st_lwLayer *layer = object->layers; layer; layer = layer->next) {
		WalkLayer(*layer);
	}
	for (int i = 0; i < object->tagList.count; i++) {
		sink = object->tagList.tags[i] ? float(object->tagList.tags[i][0]) : 0.0f;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	kaLib::common = &quiet;
	common = &quiet;
	static bool started = (kaLib::Init(), true);
	(void)started;
	fileSystem = &files;
	files.SetFile(data, size);
	unsigned int failID = 0;
	int failpos = 0;
	for (auto read : {lwGetObject, lwGetObject5}) {
		st_lwObject *object = read("fuzz.lwo", &failID, &failpos);
		if (object) {
			Walk(object);
		}
		lwFreeObject(object);
	}
	return 0;
}
