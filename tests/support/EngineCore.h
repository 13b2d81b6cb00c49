// A fixture with the engine core's real services (the common object, console
// variables, commands and key bindings) over the test doubles of the platform
// and the file system. The common object's output, which reaches the test
// host, is captured in `logged`; a fatal error ends in TestFatalError (the
// test host's fatal end) instead of the process.
//
//   TEST_F(EngineCoreTest, Echoes) {
//       cmdSystem->BufferCommandText(CMD_EXEC_NOW, "echo hi");
//       EXPECT_EQ(logged, "hi\n");
//   }
//
// Link framework; header only, so tavro_testsupport stays below it.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "framework/CommonLocal.h"
#include "framework/KeyInput.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "support/TestServices.h"
#include "support/host/TestHost.h"

class EngineCoreTest : public ::testing::Test {
protected:
	void SetUp() override {
		tavro_test::testHost.ClearOutput();
		commonLocal.ClearErrorHistory();
		commonLocal.ClearWarnings("test");
		kaLib::common = common;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		cmdSystem->Init();
		kaKeyInput::Init();
		commonLocal.AddCommands();
	}

	void TearDown() override {
		kaKeyInput::Shutdown();
		cmdSystem->Shutdown();
		cvarSystem->Shutdown();
		commonLocal.SetInitialized(false);
		commonLocal.ParseCommandLine(0, nullptr);
		commonLocal.ClearWarnings("");
		Com_SetMultiplayerQuery(nullptr);
	}

	// Appends the text to the command buffer, runs it and answers what was
	// printed meanwhile.
	std::string Run(const char *text) {
		const size_t start = Logged().size();
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, text);
		cmdSystem->ExecuteCommandBuffer();
		return Logged().substr(start);
	}

	static std::string &Logged() { return tavro_test::testHost.printed; }

	std::string &logged = Logged();
	// installed first, so that the real services above replace its pointers
	ScopedServices services;
};
