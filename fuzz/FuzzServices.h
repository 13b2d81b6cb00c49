// The services of the fuzz targets that read one file: a quiet common object
// and a file system holding the input, in the library's and the engine's
// pointers, with the library (and, when asked, the console variables) started
// once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/services/CVarSystem.h"

// Installs the services for one input and makes data the file; returns the file system.
inline MemoryFileSystem &FuzzFileServices(const uint8_t *data, size_t size, bool withCVars) {
	static QuietCommon quiet;
	static MemoryFileSystem files;
	kaLib::common = &quiet;
	common = &quiet;
	static bool started = (kaLib::Init(), true);
	(void)started;
	if (withCVars) {
		static bool cvars = (kaLib::cvarSystem = cvarSystem, cvarSystem->Init(), true);
		(void)cvars;
	}
	kaLib::fileSystem = &files;
	fileSystem = &files;
	files.SetFile(data, size);
	return files;
}
