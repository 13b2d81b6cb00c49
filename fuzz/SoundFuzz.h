// The sound system for the sound fuzz targets: quiet, over a file system that
// serves the input under one name only, started afresh for each input so that
// nothing of an earlier input is cached.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "sound/snd_system.h"

class OneNameFileSystem : public MemoryFileSystem {
public:
	int ReadFile(const char *path, void **buffer, fileTime_t *timestamp) override {
		if (name != path) {
			if (buffer) {
				*buffer = nullptr;
			}
			if (timestamp) {
				*timestamp = FILE_NOT_FOUND_TIMESTAMP;
			}
			return -1;
		}
		return MemoryFileSystem::ReadFile(path, buffer, timestamp);
	}
	kaFile *OpenFileRead(const char *path, bool copy, const char *dir) override {
		return name == path ? MemoryFileSystem::OpenFileRead(path, copy, dir) : nullptr;
	}
	std::string name;
};

inline OneNameFileSystem &SoundFuzzStart() {
	static QuietCommon quiet;
	static OneNameFileSystem files;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	static const bool started = (kaLib::Init(), kaLib::cvarSystem = cvarSystem, cvarSystem->Init(), cmdSystem->Init(),
		declManager = nullptr, true);
	(void)started;
	return files;
}
