// Any bytes as the render commands of an uncompressed render demo, played
// into a fresh render world the way the session plays a demo: the first byte
// picks the demo's version (below 2 entities carry no time group), then every
// render tag is followed by one command until a tag of another kind or the
// end of the file. Maps and models the records name are read from the input
// too. Bad records are drop errors; the world, the models and the GUIs the
// records load are freed after each run.
#include <string>

#include "RendererFuzz.h"
#include "framework/files/DemoFile.h"
#include "framework/services/ModelManager.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "ui/UserInterfaceLocal.h"
#include "support/HostSession.h"

namespace {

class PlayingSession : public HostSession {
public:
	int RenderDemoVersion() const override { return version; }
	int version = 2;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static OneMaterial decls("fuzz/demo");
	static PlayingSession playing;
	if (size < 1) {
		return 0;
	}
	playing.version = data[0] & 3;
	// the demo header for the uncompressed scheme, then the commands
	std::string bytes(kaDemoFile::MAGIC, kaDemoFile::MAGIC_SIZE);
	bytes.append(4, '\0');
	bytes.append(reinterpret_cast<const char *>(data + 1), size - 1);
	StartRendererFuzz(decls, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
	// the models the records name are loaded for this run only
	renderModelManager->Init();
	uiManagerLocal.Init();
	kaSession *const oldSession = session;
	session = &playing;

	kaRenderWorldLocal *world = new kaRenderWorldLocal;
	kaDemoFile demo;
	if (demo.OpenForReading("fuzz.demo")) {
		try {
			renderView_s view{};
			for (int tag = 0; demo.ReadInt(tag) == 4 && tag == 1;) {
				world->ProcessDemoCommand(&demo, &view, nullptr);
			}
		} catch (const kaException &) {
		}
	}
	delete world;
	uiManagerLocal.Shutdown();
	renderModelManager->Shutdown();
	session = oldSession;
	R_ToggleSmpFrame();
	return 0;
}
