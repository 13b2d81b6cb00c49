// Any bytes as script source, compiled into a fresh program after the common
// declarations (a few script events of this target's own), as console text
// or as a file by the first byte; then the checksum and a restart. Deep
// nesting of blocks, parentheses and expressions must end in a compile error,
// never in a stack overflow.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "QuietCommon.h"
#include "QuietSys.h"
#include "vesk/gamesys/Event.h"
#include "vesk/script/Program.h"

namespace {

const kaEventDef EV_FuzzWait("fuzzWait", "f");
const kaEventDef EV_FuzzFind("fuzzFind", "sv", 'e');
const kaEventDef EV_FuzzTrace("fuzzTrace", "et", 'f');

const char commonDeclarations[] =
	"scriptEvent void fuzzWait(float time);\n"
	"scriptEvent entity fuzzFind(string name, vector at);\n";

// Two files: the input as "fuzz.script" and the common declarations. Reads
// get copies of their exact size, so a read past the end is caught.
class ScriptFiles : public kaFileSystem {
public:
	void SetInput(const uint8_t *data, size_t size) { input.assign(reinterpret_cast<const char *>(data), size); }

	int ReadFile(const char *name, void **buffer, fileTime_t *timestamp) override {
		const std::string *file = Find(name);
		if (timestamp) {
			*timestamp = file ? 0 : FILE_NOT_FOUND_TIMESTAMP;
		}
		if (!file) {
			if (buffer) {
				*buffer = nullptr;
			}
			return -1;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(file->size() + 1));
			memcpy(copy, file->data(), file->size());
			copy[file->size()] = '\0';
			*buffer = copy;
		}
		return int(file->size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = 0;
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return nullptr;
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *name, bool, const char *) override {
		const std::string *file = Find(name);
		return file ? new kaFile_Memory(name, file->data(), int(file->size())) : nullptr;
	}
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *f) override { delete f; }
	int GetReadCount() override { return 0; }

private:
	const std::string *Find(const char *name) const {
		if (strcmp(name, "fuzz.script") == 0) {
			return &input;
		}
		return strcmp(name, "script/vorn_defs.script") == 0 ? &declarations : nullptr;
	}

	std::string input;
	const std::string declarations = commonDeclarations;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static ScriptFiles files;
	static QuietSys clock;
	kaLib::sys = sys = &clock;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	if (size < 1) {
		return 0;
	}
	const bool console = data[0] & 1;
	const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
	files.SetInput(data + 1, size - 1);

	kaProgram &program = GameProgram();
	program.BeginCompilation();
	program.FinishCompilation();
	try {
		program.CompileText("fuzz.script", text.data(), int(text.size()), console);
	} catch (const kaException &) {
		// a compile error as a game error, or a parser error
	}
	program.CalculateChecksum(data[0] & 2);
	program.Restart();
	return 0;
}
