// What the script benchmarks share: the engine's common object printing
// nowhere and a file system whose only file is an empty common declaration
// file, so that scripts compile on their own.
#pragma once

#include <cstring>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "kalib/Lib.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"

namespace script_bench {

// The common declarations every script includes: none here.
class BenchFiles : public kaFileSystem {
public:
	int ReadFile(const char *, void **buffer, fileTime_t *timestamp) override {
		if (timestamp) {
			*timestamp = 0;
		}
		if (buffer) {
			*buffer = nullptr;
		}
		return -1;
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = 0;
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return nullptr;
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *name, bool, const char *) override {
		static const char empty[] = "";
		return strcmp(name, "script/vorn_defs.script") == 0 ? new kaFile_Memory(name, empty, 0) : nullptr;
	}
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *f) override { delete f; }
	int GetReadCount() override { return 0; }
};

// Set again for every case: a case run before may have left its own doubles
// behind the service pointers.
inline void StartServices() {
	static BenchFiles files;
	QuietEngineText();
	common = kaLib::common = &commonLocal;
	kaLib::fileSystem = fileSystem = &files;
}

}  // namespace script_bench
