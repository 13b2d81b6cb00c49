// A command system that runs nothing and knows no command. Doubles derive
// from it and record what they watch. Header only, for tests, fuzz targets
// and benchmarks alike.
#pragma once

#include "framework/CmdSystem.h"

namespace tavro_test {

class NullCmdSystem : public kaCmdSystem {
public:
	void Init() override {}
	void Shutdown() override {}
	void AddCommand(const char *, cmdFunction_t, int, const char *, argCompletion_t) override {}
	void RemoveCommand(const char *) override {}
	void RemoveFlaggedCommands(int) override {}
	void CommandCompletion(void (*)(const char *)) override {}
	void ArgCompletion(const char *, void (*)(const char *)) override {}
	void BufferCommandText(cmdExecution_t, const char *) override {}
	void ExecuteCommandBuffer() override {}
	void SetupReloadEngine(const kaCmdArgs &) override {}
	bool PostReloadEngine() override { return false; }
};

}  // namespace tavro_test
