// Any bytes as one of the session's demo files. An even first byte makes the
// rest an uncompressed render demo whose tokens the session reads frame by
// frame into a fresh render world (there is no sound world: its records are
// bad tokens); an odd one makes it a command demo, whose spawn data the
// session reads before its log records. Bad input is a drop error.
#include <string>

#include "RendererFuzz.h"
#include "framework/files/DemoFile.h"
#include "framework/services/ModelManager.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/File.h"
#include "renderer/frontend/RenderWorldLocal.h"

namespace {

void PlayRenderDemo(const uint8_t *data, size_t size) {
	std::string bytes(kaDemoFile::MAGIC, kaDemoFile::MAGIC_SIZE);
	bytes.append(4, '\0');
	bytes.append(reinterpret_cast<const char *>(data), size);
	static OneMaterial decls("fuzz/demo");
	StartRendererFuzz(decls, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
	renderModelManager->Init();

	kaRenderWorldLocal *world = new kaRenderWorldLocal;
	kaDemoFile *demo = new kaDemoFile;
	sessLocal.rw = world;
	sessLocal.sw = nullptr;
	sessLocal.demoVersion = 1;
	if (demo->OpenForReading("fuzz.demo")) {
		sessLocal.readDemo = demo;
		try {
			// a frame counted as the only one keeps the end from stopping the session
			for (int frames = 0; frames < 100000; frames++) {
				sessLocal.demoFrames = 1;
				int skip = 0;
				sessLocal.ReadDemoFrames(skip);
				if (sessLocal.demoFrames == 1) {
					break;
				}
			}
		} catch (const kaException &) {
		}
	}
	sessLocal.readDemo = nullptr;
	sessLocal.rw = nullptr;
	delete demo;
	delete world;
	renderModelManager->Shutdown();
	R_ToggleSmpFrame();
}

void ReadCmdDemo(const uint8_t *data, size_t size) {
	static OneMaterial decls("fuzz/demo");
	StartRendererFuzz(decls, data, size);
	kaFile_Memory file("fuzz.cdemo", reinterpret_cast<const char *>(data), int(size));
	try {
		if (!sessLocal.LoadCmdDemoFromFile(&file)) {
			return;
		}
	} catch (const kaException &) {
		return;
	}
	cmdLogEntry entry;
	while (file.Read(&entry, sizeof(entry)) == int(sizeof(entry))) {
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) {
		return 0;
	}
	if (data[0] & 1) {
		ReadCmdDemo(data + 1, size - 1);
	} else {
		PlayRenderDemo(data + 1, size - 1);
	}
	return 0;
}
