// The LightWave object reader on any bytes as a file, in both formats: every
// array the reader hands back is walked to its stated length, every index in
// it is followed, so that a count or index that does not match its array is
// caught, and every envelope read is evaluated around its keys. Each object
// read is then converted into the surfaces of a model, and into an ASE model
// that is converted in turn.
#include <cstdint>

#include "ModelFuzz.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/lwo/Model_lwo.h"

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

void WalkTextures(const st_lwTexture *texture) {
	for (; texture; texture = texture->next) {
		sink = texture->opacity.value;
		if (texture->type == lwId('G', 'R', 'A', 'D')) {
			const st_lwGradient &g = texture->gradient;
			for (int i = 0; i < g.keyCount; i++) {
				sink = g.keys[i].rgba[3];
			}
			for (int i = 0; i < g.interpolationCount; i++) {
				sink = g.interpolations[i];
			}
		}
	}
}

void Walk(const st_lwObject *object) {
	for (const st_lwLayer *layer = object->layers; layer; layer = layer->next) {
		WalkLayer(*layer);
	}
	for (const st_lwSurface *s = object->surfaces; s; s = s->next) {
		for (const st_lwTexture *list : {s->color.textures, s->luminosity.textures, s->diffuse.textures,
				 s->specularity.textures, s->glossiness.textures, s->reflection.value.textures,
				 s->transparency.value.textures, s->eta.textures, s->translucency.textures, s->bump.textures}) {
			WalkTextures(list);
		}
	}
	for (const st_lwEnvelope *e = object->envelopes; e; e = e->next) {
		for (float t : {-100.0f, 0.0f, 0.5f, 1.0f, 2.5f, 1000.0f}) {
			sink = evalEnvelope(e, t);
		}
	}
	for (int i = 0; i < object->tagList.count; i++) {
		sink = object->tagList.tags[i] ? float(object->tagList.tags[i][0]) : 0.0f;
	}
}

// The object as surfaces, directly and through an ASE model; a drop error of
// a conversion or of the finish is the model's error, not a finding.
void Convert(const st_lwObject *object) {
	kaRenderModelStatic direct;
	direct.InitEmpty("models/fuzz.lwo");
	try {
		direct.ConvertLWOToModelSurfaces(object);
		direct.FinishSurfaces();
	} catch (const kaException &) {
	}
	kaRenderModelStatic throughAse;
	throughAse.InitEmpty("models/fuzz.lwo");
	aseModel_s *ase = throughAse.ConvertLWOToASE(object, "models/fuzz.lwo");
	try {
		throughAse.ConvertASEToModelSurfaces(ase);
		throughAse.FinishSurfaces();
	} catch (const kaException &) {
	}
	ASE_Free(ase);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartModelFuzz(data, size);
	unsigned int failID = 0;
	int failpos = 0;
	for (auto read : {lwGetObject, lwGetObject5}) {
		st_lwObject *object = read("fuzz.lwo", &failID, &failpos);
		if (object) {
			Walk(object);
			Convert(object);
		}
		lwFreeObject(object);
	}
	return 0;
}
