// Any bytes as the model payload of an uncompressed render demo: read into a
// static model, whose surfaces are then finished for drawing (cleanup,
// silhouettes, tangents) as a demo's models are.
#include <string>

#include "RendererFuzz.h"
#include "framework/files/DemoFile.h"
#include "renderer/models/Model_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static OneMaterial decls("fuzz/model");
	// the demo header for the uncompressed scheme, then the input
	std::string bytes(kaDemoFile::MAGIC, kaDemoFile::MAGIC_SIZE);
	bytes.append(4, '\0');
	bytes.append(reinterpret_cast<const char *>(data), size);
	StartRendererFuzz(decls, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());

	kaDemoFile demo;
	if (demo.OpenForReading("fuzz.demo")) {
		kaRenderModelStatic model;
		try {
			model.ReadFromDemoFile(&demo);
			model.Bounds();
		} catch (const kaException &) {
		}
	}
	R_ToggleSmpFrame();
	return 0;
}
