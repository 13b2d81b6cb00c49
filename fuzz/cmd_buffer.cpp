// The command buffer and the console commands behind it on arbitrary text:
// line splitting, tokenizing, the variable and binding commands, and "exec"
// of a file that holds the same text, so that it may execute itself.
//
// Input: one byte that picks how the text enters the buffer (append, insert
// or at once) and how many frames run it, then the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NullFileSystem.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/CommonLocal.h"
#include "framework/FileSystem.h"
#include "framework/KeyInput.h"

namespace {

// Files in memory for "exec": "fuzz.cfg" holds the input; nothing is written.
class FuzzFileSystem : public NullFileSystem {
public:
	std::string input;

	int ReadFile(const char *relativePath, void **buffer, fileTime_t *timestamp) override {
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		if (buffer) {
			*buffer = nullptr;
		}
		const std::string *bytes = nullptr;
		static const std::string other = "set fuzz_other 1; exec fuzz; toggle fuzz_other\n";
		if (kaStr::Icmp(relativePath, "fuzz.cfg") == 0) {
			bytes = &input;
		} else if (kaStr::Icmp(relativePath, "other.cfg") == 0) {
			bytes = &other;
		} else {
			return -1;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(bytes->size() + 1));
			memcpy(copy, bytes->data(), bytes->size());
			copy[bytes->size()] = '\0';
			*buffer = copy;
		}
		return int(bytes->size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
};

FuzzFileSystem files;

void Noop_f(const kaCmdArgs &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) {
		return 0;
	}
	commonLocal.SetLogHook([](const char *) {});
	// no console text may end the engine's run
	commonLocal.SetFatalErrorHook([](const char *) { abort(); });
	commonLocal.ClearErrorHistory();
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	kaLib::fileSystem = &files;
	cvarSystem->Init();
	cmdSystem->Init();
	kaKeyInput::Init();
	commonLocal.AddCommands();
	cmdSystem->AddCommand("noop", Noop_f, CMD_FL_CHEAT, "does nothing");

	files.input.assign(reinterpret_cast<const char *>(data + 1), size - 1);
	const std::string text(files.input.c_str());  // up to the first NUL
	const int mode = data[0] % 3;
	const int frames = 1 + (data[0] >> 2) % 8;
	try {
		cmdSystem->BufferCommandText(mode == 0 ? CMD_EXEC_APPEND : mode == 1 ? CMD_EXEC_INSERT : CMD_EXEC_NOW,
			text.c_str());
		for (int i = 0; i < frames; i++) {
			cmdSystem->ExecuteCommandBuffer();
		}
		cmdSystem->ArgCompletion(text.c_str(), [](const char *) {});
		cvarSystem->ArgCompletion(text.c_str(), [](const char *) {});
	} catch (const kaException &) {
		// a drop error ends the frame; the engine goes on
	}

	kaKeyInput::Shutdown();
	cmdSystem->Shutdown();
	cvarSystem->Shutdown();
	return 0;
}
