// A file system for the script fuzz targets: a few named texts in memory
// (the common declarations as "script/vorn_defs.script", an input as a
// source file). Reads get copies of their exact size, so a read past the end
// is caught.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"

class ScriptFiles : public kaFileSystem {
public:
	void Set(const char *name, const std::string &text) { files[name] = text; }

	int ReadFile(const char *name, void **buffer, fileTime_t *timestamp) override {
		const std::string *file = Find(name);
		if (timestamp) {
			*timestamp = file ? 0 : FILE_NOT_FOUND_TIMESTAMP;
		}
		if (!file) {
			if (buffer) {
				*buffer = nullptr;
			}
			return -1;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(file->size() + 1));
			memcpy(copy, file->data(), file->size());
			copy[file->size()] = '\0';
			*buffer = copy;
		}
		return int(file->size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = 0;
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return nullptr;
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *name, bool, const char *) override {
		const std::string *file = Find(name);
		return file ? new kaFile_Memory(name, file->data(), int(file->size())) : nullptr;
	}
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *f) override { delete f; }
	int GetReadCount() override { return 0; }

private:
	const std::string *Find(const char *name) const {
		const auto it = files.find(name);
		return it == files.end() ? nullptr : &it->second;
	}

	std::map<std::string, std::string> files;
};
