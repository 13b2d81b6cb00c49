// ASE_Load on any bytes as a model file, then a walk over every array of every
// mesh up to its count and every index a face holds into the lists, so that a
// count that outgrows its array or an index outside its list is caught; then
// the model read converted into surfaces and finished.
#include <cstdint>

#include "ModelFuzz.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_local.h"

namespace {

float Walk(const aseMesh_t &mesh) {
	float sum = 0.0f;
	for (int i = 0; i < mesh.numVertexes; i++) {
		sum += mesh.vertexes[i].x;
	}
	for (int i = 0; i < mesh.numTVertexes; i++) {
		sum += mesh.tvertexes[i].y;
	}
	for (int i = 0; i < mesh.numCVertexes; i++) {
		sum += mesh.cvertexes[i].z;
	}
	for (int i = 0; i < mesh.numFaces; i++) {
		const aseFace_t &face = mesh.faces[i];
		sum += face.faceNormal.x + face.vertexNormals[2].z + face.vertexColors[2][3];
		for (int j = 0; j < 3; j++) {
			// Untouched texture-face entries are 0, which needs a texture vertex.
			if (mesh.numTVertexes > 0 && (face.tVertexNum[j] < 0 || face.tVertexNum[j] >= mesh.numTVertexes)) {
				__builtin_trap();
			}
			if (mesh.numVertexes > 0 && (face.vertexNum[j] < 0 || face.vertexNum[j] >= mesh.numVertexes)) {
				__builtin_trap();
			}
		}
	}
	return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartModelFuzz(data, size);
	aseModel_s *model = nullptr;
	try {
		model = ASE_Load("models/fuzz.ase");
	} catch (const kaException &) {
		return 0;
	}
	volatile float sum = 0.0f;
	if (model) {
		for (int i = 0; i < model->objects.Num(); i++) {
			const aseObject_t *object = model->objects[i];
			sum = sum + Walk(object->mesh);
			for (int j = 0; j < object->frames.Num(); j++) {
				sum = sum + Walk(*object->frames[j]);
			}
		}
		for (int i = 0; i < model->materials.Num(); i++) {
			sum = sum + model->materials[i]->uTiling;
		}
		kaRenderModelStatic converted;
		converted.InitEmpty("models/fuzz.ase");
		try {
			converted.ConvertASEToModelSurfaces(model);
			converted.FinishSurfaces();
		} catch (const kaException &) {
		}
	}
	ASE_Free(model);
	return 0;
}
