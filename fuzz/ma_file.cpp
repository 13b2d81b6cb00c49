// Any bytes as a Maya ASCII file: read, every array of every mesh walked to its
// count and every index the reader promises (edges of faces, colour indexes,
// materials) followed; then the same file loaded as a model, converted into
// surfaces and finished.
#include "ModelFuzz.h"
#include "renderer/models/Model_local.h"
#include "renderer/models/Model_ma.h"

namespace {

volatile float sink;

void Walk(const maModel_s *model) {
	for (int i = 0; i < model->objects.Num(); i++) {
		const maObject_t *object = model->objects[i];
		const maMesh_t &mesh = object->mesh;
		if (object->materialRef >= model->materials.Num()) {
			__builtin_trap();
		}
		for (int v = 0; v < mesh.numVertexes; v++) sink = mesh.vertexes[v].x;
		for (int v = 0; v < mesh.numTVertexes; v++) sink = mesh.tvertexes[v].y;
		for (int v = 0; v < mesh.numNormals; v++) sink = mesh.normals[v].z;
		for (int v = 0; v < mesh.numEdges; v++) sink = mesh.edges[v].z;
		for (int v = 0; v < mesh.numVertTransforms; v++) sink = mesh.vertTransforms[v].w;
		for (int v = 0; v < mesh.numColors * 4; v++) sink = mesh.colors[v];
		for (int f = 0; f < mesh.numFaces; f++) {
			const maFace_t &face = mesh.faces[f];
			for (int j = 0; j < 3; j++) {
				const int e = face.edge[j] < 0 ? -face.edge[j] - 1 : face.edge[j];
				if (e >= mesh.numEdges) __builtin_trap();
				const int c = face.vertexColors[j];
				if (c != -1 && c != -999 && (c < 0 || c >= mesh.numColors)) __builtin_trap();
				sink = face.vertexNormals[j].x;
			}
		}
		for (const maTransform_s *t = mesh.transform; t; t = t->parent) sink = t->scale.y;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartModelFuzz(data, size);
	maModel_s *model = MA_Load("models/fuzz.ma");
	if (model) {
		Walk(model);
	}
	MA_Free(model);
	kaRenderModelStatic converted;
	try {
		converted.InitFromFile("models/fuzz.ma");
	} catch (const kaException &) {
	}
	return 0;
}
