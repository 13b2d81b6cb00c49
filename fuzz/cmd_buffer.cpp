// The command buffer and the console commands behind it on arbitrary text:
// line splitting, tokenizing, the variable and binding commands, and "exec",
// which reads the same text under any name, so that it may execute itself.
//
// Input: one byte that picks how the text enters the buffer (append, insert
// or at once) and how many frames run it, then the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MemoryFileSystem.h"
#include "QuietSys.h"
#include "framework/CommonLocal.h"
#include "framework/KeyInput.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/FileSystem.h"

namespace {

// "exec" of any name reads the input itself.
MemoryFileSystem files;

void Noop_f(const kaCmdArgs &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) {
		return 0;
	}
	// quiet, and no console text may end the engine's run
	static QuietSys quiet;
	sys = &quiet;
	commonLocal.ClearErrorHistory();
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	kaLib::fileSystem = &files;
	cvarSystem->Init();
	cmdSystem->Init();
	kaKeyInput::Init();
	commonLocal.AddCommands();
	cmdSystem->AddCommand("noop", Noop_f, CMD_FL_CHEAT, "does nothing");

	files.SetFile(data + 1, size - 1);
	const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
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
