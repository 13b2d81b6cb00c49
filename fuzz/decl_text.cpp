// Any bytes as a declaration file: the scan, then every declaration parsed by
// its type's parser, look-ups that make defaults, a forced reload and the
// checksum. The first byte picks the type of items written without a type.
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "framework/decl/DeclManagerLocal.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/sound.h"
#include "kalib/Dict.h"
#include "kalib/math/Math.h"
#include "kalib/math/Simd.h"
#include "kalib/services/CmdSystem.h"

namespace {

// Lists the one file, so the folder scan reads the input.
class OneFileSystem : public MemoryFileSystem {
public:
	kaFileList *ListFiles(const char *, const char *, bool, bool, const char *) override {
		kaFileList *list = new kaFileList;
		list->list.Append("fuzz.decl");
		return list;
	}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static OneFileSystem files;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	// the material parser, which comes with the renderer, allocates through the SIMD processor
	static const bool started = (kaDict::Init(), kaMath::Init(), kaSIMD::Init(), cmdSystem->Init(), true);
	(void)started;
	if (size < 1) {
		return 0;
	}
	files.SetFile(data + 1, size - 1);

	// the declaration classes the start-up installs: materials and sound shaders
	renderSystem->RegisterDeclClasses();
	soundSystem->RegisterDeclClasses();
	declManager->Init();
	const int numTypes = declManager->GetNumDeclTypes();
	declManager->RegisterDeclFolder("decls", ".decl", declType_t(data[0] % numTypes));
	for (int type = 0; type < numTypes; type++) {
		if (!declManagerLocal.GetDeclType(type)) {
			continue;
		}
		const int num = declManager->GetNumDecls(declType_t(type));
		for (int i = 0; i < num; i++) {
			declManager->DeclByIndex(declType_t(type), i, true);
		}
		declManager->FindType(declType_t(type), "fuzz/missing", true);
	}
	declManager->Reload(true);
	declManager->GetChecksum();
	declManager->Shutdown();
	return 0;
}
