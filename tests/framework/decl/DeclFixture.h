// A fixture for the declaration manager and its types: the manager over
// files in memory (written files land there too), a recording common object
// and a command system that keeps what was registered.
#pragma once

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "framework/decl/DeclManager.h"
#include "support/TestServices.h"

namespace decl_test {

// Files in memory that can also be written.
class WritableFiles : public TestFileSystem {
public:
	int WriteFile(const char *path, const void *buffer, int size, const char *basePath) override {
		writes[path] = basePath;
		AddFile(path, std::string(static_cast<const char *>(buffer), size_t(size)), ++clock);
		return size;
	}
	std::map<std::string, std::string> writes;  // path to the base it was written under
	fileTime_t clock = 100;
};

class Commands : public TestCmdSystem {
public:
	void AddCommand(const char *name, cmdFunction_t function, int, const char *, argCompletion_t) override {
		commands[name] = function;
	}
	void RemoveCommand(const char *name) override { commands.erase(name); }
	// Runs a registered command with the text's arguments.
	void Run(const char *text) {
		kaCmdArgs args(text, false);
		commands.at(args.Argv(0))(args);
	}
	std::map<std::string, cmdFunction_t> commands;
};

class DeclTest : public ::testing::Test {
protected:
	void SetUp() override {
		oldCommon = common;
		oldFiles = fileSystem;
		oldCommands = cmdSystem;
		common = &services.common;
		fileSystem = &files;
		cmdSystem = &commands;
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
	}
	void TearDown() override {
		declManager->Shutdown();
		common = oldCommon;
		fileSystem = oldFiles;
		cmdSystem = oldCommands;
	}

	void Add(const std::string &path, const std::string &text, fileTime_t time = 1) { files.AddFile(path, text, time); }

	// The warnings that hold the text.
	int Warned(const std::string &text) const {
		int n = 0;
		for (const std::string &w : services.common.warnings) {
			n += w.find(text) != std::string::npos;
		}
		return n;
	}
	std::string Warnings() const {
		std::string all;
		for (const std::string &w : services.common.warnings) {
			all += w + "\n";
		}
		return all;
	}

	ScopedServices services;
	WritableFiles files;
	Commands commands;

private:
	kaCommon *oldCommon = nullptr;
	kaFileSystem *oldFiles = nullptr;
	kaCmdSystem *oldCommands = nullptr;
};

}  // namespace decl_test
