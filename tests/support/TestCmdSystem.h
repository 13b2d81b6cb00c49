// A command system double; needs no test framework.
#pragma once

#include "kalib/services/CmdSystem.h"

// A command system that does nothing; a test overrides what it watches.
class TestCmdSystem : public kaCmdSystem {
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
