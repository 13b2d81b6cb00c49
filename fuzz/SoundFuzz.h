// The sound system for the sound fuzz targets: quiet, over a file system that
// serves the input under one name only, started afresh for each input so that
// nothing of an earlier input is cached.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "framework/decl/DeclManager.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "sound/snd_system.h"
#include "support/NullDeclManager.h"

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
	static tavro_test::NullDeclManager noDecls;  // no sound shaders to find
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	static const bool started = (kaLib::Init(), kaLib::cvarSystem = cvarSystem, cvarSystem->Init(), cmdSystem->Init(),
		declManager = &noDecls, true);
	(void)started;
	return files;
}

// A record made from the input for a target that also holds a real one:
// one byte picks how, then
//   0: the rest of the input is the record;
//   1: patches over the real record, four bytes each (a 24-bit offset and
//      the byte put there), with what is left over appended;
//   2: the real record's first `head` bytes, then the rest of the input.
// The input holds at least the one byte.
inline std::string RecordFromInput(const std::string &real, size_t head, const uint8_t *data, size_t size) {
	switch (data[0] % 3) {
	case 0: return std::string(reinterpret_cast<const char *>(data + 1), size - 1);
	case 1: {
		std::string s = real;
		size_t i = 1;
		for (; i + 4 <= size; i += 4) {
			const size_t at = size_t(data[i]) | size_t(data[i + 1]) << 8 | size_t(data[i + 2]) << 16;
			s[at % s.size()] = char(data[i + 3]);
		}
		s.append(reinterpret_cast<const char *>(data + i), size - i);
		return s;
	}
	default: return real.substr(0, head) + std::string(reinterpret_cast<const char *>(data + 1), size - 1);
	}
}
