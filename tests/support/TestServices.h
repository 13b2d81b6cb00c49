// Test doubles of the engine services the foundation library reaches through
// the kaLib pointers, and a scope that installs them for one test.
//
//   TEST(Thing, Warns) {
//       ScopedServices services;
//       DoThing();
//       EXPECT_EQ(services.common.warnings.size(), 1u);
//   }
#pragma once

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/Lib.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/SysNull.h"
#include "support/TestCmdSystem.h"
#include "support/TestCommon.h"

// The foundation's system object, built on the null one: DebugPrintf is
// recorded and the clock reads `milliseconds`.
class TestSys : public kaSysNull {
public:
	void DebugPrintf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DebugVPrintf(const char *fmt, va_list arg) override;
	int GetMilliseconds() override { return milliseconds; }

	std::string printed;
	int milliseconds = 0;
};

// Registered variables by name, and values set by name (by a test or through
// SetCVar*); a set value wins over a registered variable's own text. Commands,
// completions and modified flags do nothing.
class TestCVarSystem : public kaCVarSystem {
public:
	void Init() override {}
	void Shutdown() override {}
	bool IsInitialized() const override { return true; }
	void Register(kaCVar *cvar) override;
	kaCVar *Find(const char *name) override;
	void SetCVarString(const char *name, const char *value, int = 0) override { values[name] = value; }
	void SetCVarBool(const char *name, bool value, int = 0) override { values[name] = value ? "1" : "0"; }
	void SetCVarInteger(const char *name, int value, int = 0) override { values[name] = std::to_string(value); }
	void SetCVarFloat(const char *name, float value, int = 0) override { values[name] = std::to_string(value); }
	const char *GetCVarString(const char *name) const override;
	bool GetCVarBool(const char *name) const override { return GetCVarInteger(name) != 0; }
	int GetCVarInteger(const char *name) const override { return atoi(GetCVarString(name)); }
	float GetCVarFloat(const char *name) const override { return float(atof(GetCVarString(name))); }
	bool Command(const kaCmdArgs &) override { return false; }
	void CommandCompletion(void (*)(const char *)) override {}
	void ArgCompletion(const char *, void (*)(const char *)) override {}
	void SetModifiedFlags(int) override {}
	int GetModifiedFlags() const override { return 0; }
	void ClearModifiedFlags(int) override {}
	void ResetFlaggedVariables(int) override {}
	void WriteFlaggedVariables(int, const char *, kaFile *) const override {}
	const kaDict *MoveCVarsToDict(int) const override { return nullptr; }
	void SetCVarsFromDict(const kaDict &) override {}

	void Set(const std::string &name, const std::string &value) { values[name] = value; }

	std::map<std::string, kaCVar *> registered;
	std::map<std::string, std::string> values;
};

// Files in memory, path to bytes. ReadFile buffers and file views are counted
// so a test can check that everything borrowed was given back. Files opened
// for writing land in `files` when they are closed. ListFiles lists the paths
// below a folder ("/" lists the folders); extensions match with their case.
class TestFileSystem : public kaFileSystem {
public:
	~TestFileSystem() override;

	int ReadFile(const char *relativePath, void **buffer, fileTime_t *timestamp = nullptr) override;
	void FreeFile(void *buffer) override;
	const void *GetFileView(const char *relativePath, int *length, fileTime_t *timestamp) override;
	void ReleaseFileView(const void *view) override;
	kaFile *OpenFileRead(const char *relativePath, bool allowCopyFiles = true,
		const char *gameDir = nullptr) override;
	kaFile *OpenExplicitFileRead(const char *osPath) override;
	kaFile *OpenFileWrite(const char *relativePath, const char *basePath = "fs_savepath") override;
	kaFile *OpenExplicitFileWrite(const char *osPath) override;
	void CloseFile(kaFile *f) override;
	// Files added are found; those in addonFiles only in an add-on archive.
	findFile_t FindFile(const char *path, bool scheduleAddons = false) override;
	// The files a test says an archive holds.
	bool FileIsInPAK(const char *relativePath) override { return pakFiles.count(relativePath) != 0; }
	int GetReadCount() override { return readCount; }
	kaFileList *ListFiles(const char *relativePath, const char *extension, bool sort = false,
		bool fullRelativePath = false, const char *gameDir = nullptr) override;
	void FreeFileList(kaFileList *fileList) override { delete fileList; }

	void AddFile(const std::string &path, const std::string &bytes, fileTime_t time = 0);

	struct Entry {
		std::string bytes;
		fileTime_t time = 0;
	};
	std::map<std::string, Entry> files;
	std::set<std::string> addonFiles;
	std::set<std::string> pakFiles;
	int buffersOut = 0;  // ReadFile buffers not yet freed
	int viewsOut = 0;    // file views not yet released
	int filesOpen = 0;   // kaFile objects not yet closed
	int readCount = 0;   // what GetReadCount answers
};

// Installs fresh test doubles into the kaLib pointers for its lifetime and
// puts the previous pointers back afterwards.
class ScopedServices {
public:
	ScopedServices();
	~ScopedServices();
	ScopedServices(const ScopedServices &) = delete;
	ScopedServices &operator=(const ScopedServices &) = delete;

	TestCommon common;
	TestSys sys;
	TestCVarSystem cvars;
	TestFileSystem files;

private:
	kaCommon *oldCommon;
	kaSys *oldSys;
	kaCVarSystem *oldCVars;
	kaFileSystem *oldFiles;
};

// A fixture whose tests run with the doubles installed, as `services`.
class ServicesTest : public ::testing::Test {
protected:
	ScopedServices services;
};
