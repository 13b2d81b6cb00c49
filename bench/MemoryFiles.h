// Files in memory for the benchmarks: a table of names and contents. A read
// gets a copy of the file with the 0 byte after it that ReadFile promises;
// with views on, a file is also lent as a view of its contents, which the
// loaders that take one read in its place. Nothing is written and no file is
// opened.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "kalib/services/FileSystem.h"

class kaMemoryFiles : public kaFileSystem {
public:
	int ReadFile(const char *path, void **buffer, fileTime_t *timestamp) override {
		auto it = files.find(path);
		if (timestamp) {
			*timestamp = it == files.end() ? FILE_NOT_FOUND_TIMESTAMP : stamp;
		}
		if (buffer) {
			*buffer = nullptr;
		}
		if (it == files.end()) {
			return -1;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(it->second.size() + 1));
			memcpy(copy, it->second.data(), it->second.size());
			copy[it->second.size()] = '\0';
			*buffer = copy;
		}
		return int(it->second.size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
	const void *GetFileView(const char *path, int *length, fileTime_t *timestamp) override {
		auto it = views ? files.find(path) : files.end();
		*length = it == files.end() ? 0 : int(it->second.size());
		if (timestamp) {
			*timestamp = it == files.end() ? FILE_NOT_FOUND_TIMESTAMP : stamp;
		}
		return it == files.end() ? nullptr : it->second.data();
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *f) override { delete f; }
	int GetReadCount() override { return 0; }

	std::map<std::string, std::string> files;
	fileTime_t stamp = 1;  // every file's time
	bool views = false;    // whether files are lent as views
};
