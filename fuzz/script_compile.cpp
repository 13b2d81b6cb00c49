// Any bytes as script source, compiled into a fresh program after the common
// declarations (a few script events of this target's own), as console text
// or as a file by the first byte; then the checksum and a restart. Deep
// nesting of blocks, parentheses and expressions must end in a compile error,
// never in a stack overflow.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuietCommon.h"
#include "QuietSys.h"
#include "ScriptFiles.h"
#include "vesk/gamesys/Event.h"
#include "vesk/script/Program.h"

namespace {

const kaEventDef EV_FuzzWait("fuzzWait", "f");
const kaEventDef EV_FuzzFind("fuzzFind", "sv", 'e');
const kaEventDef EV_FuzzTrace("fuzzTrace", "et", 'f');

const char commonDeclarations[] =
	"scriptEvent void fuzzWait(float time);\n"
	"scriptEvent entity fuzzFind(string name, vector at);\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static ScriptFiles files;
	static const bool declared = (files.Set("script/vorn_defs.script", commonDeclarations), true);
	(void)declared;
	static QuietSys clock;
	kaLib::sys = sys = &clock;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	if (size < 1) {
		return 0;
	}
	const bool console = data[0] & 1;
	const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
	files.Set("fuzz.script", text);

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
