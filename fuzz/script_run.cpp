// Any bytes as script source, compiled after the common declarations (the
// threads' events and a few entity events of this target's own), then main
// run in a thread and the event queue serviced for some frames, under a
// budget of statements. Every row on every kind of value, calls, threads,
// waits, members of entities with and without script data and errors of
// every sort must end in a result or a game error, never in a crash, a
// hang or a read outside a value.
#include <string>

#include "ScriptFuzzGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartScriptFuzz();

	const std::string text(reinterpret_cast<const char *>(data), size);
	kaProgram &program = GameProgram();
	program.BeginCompilation();
	program.FinishCompilation();
	bool compiled = false;
	try {
		compiled = program.CompileText("fuzz.script", text.data(), int(text.size()), true);
	} catch (const kaException &) {
		// a parser error (an include that is missing, for one)
	}
	const function_t *main = compiled ? program.FindFunction("main") : nullptr;
	if (main) {
		BeginRun(program);
		if (Step([&] { (new kaThread(main))->Start(); })) {
			RunFrames();
		}
	}
	EndRun();
	return 0;
}
