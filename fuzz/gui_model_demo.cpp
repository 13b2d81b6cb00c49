// Any bytes as the GUI-model payload of an uncompressed render demo: read
// into a model, which is then emitted as a full-screen view (copying every
// surface's vertexes and indexes) and drawn into further.
#include <cstdint>
#include <cstring>
#include <string>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "framework/files/DemoFile.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"

namespace {

// Every name is one material.
class OneMaterial : public tavro_test::NullDeclManager {
public:
	OneMaterial() : record(&material, "fuzz/gui", DECL_MATERIAL, 0) { material.base = &record; }
	const kaMaterial *FindMaterial(const char *, bool) override { return &material; }
	kaMaterial material;
	tavro_test::DeclRecord record;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	static OneMaterial decls;
	kaLib::common = &quiet;
	common = &quiet;
	static bool started = (kaLib::Init(), kaLib::cvarSystem = cvarSystem, cvarSystem->Init(), R_InitFrameData(), true);
	(void)started;
	fileSystem = &files;
	declManager = &decls;
	glConfig.isInitialized = true;
	tr.fallbackMaterial = &decls.material;
	tr.cropStack[0] = {0, 0, 640, 480};

	// the demo header for the uncompressed scheme, then the input
	std::string bytes(kaDemoFile::MAGIC, kaDemoFile::MAGIC_SIZE);
	bytes.append(4, '\0');
	bytes.append(reinterpret_cast<const char *>(data), size);
	files.SetFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());

	kaGuiModel model;
	model.Clear();
	kaDemoFile demo;
	if (demo.OpenForReading("fuzz.demo")) {
		try {
			model.ReadFromDemo(&demo);
			model.EmitFullScreen();
			model.DrawStretchPic(-4, 0, 8, 8, 0, 0, 1, 1, &decls.material);
			model.SetColor(1, 0, 0, 1);
			model.DrawStretchTri(kaVec2(0, 0), kaVec2(4, 0), kaVec2(0, 4), kaVec2(0, 0), kaVec2(1, 0), kaVec2(0, 1),
				&decls.material);
			model.EmitFullScreen();
		} catch (const kaException &) {
		}
	}
	R_ToggleSmpFrame();
	tr.frameNumber++;
	vertexCache.EndFrame();
	return 0;
}
