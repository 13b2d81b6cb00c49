// A file system for fuzz targets that holds nothing: every file is missing,
// nothing is written, listings are empty. A target overrides what it serves.
#pragma once

#include "framework/FileSystem.h"

class NullFileSystem : public kaFileSystem {
public:
	int ReadFile(const char *, void **buffer, fileTime_t *timestamp) override {
		if (buffer) {
			*buffer = nullptr;
		}
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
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
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *) override {}
	int GetReadCount() override { return 0; }
	kaFileList *ListFiles(const char *, const char *, bool, bool, const char *) override { return new kaFileList; }
	void FreeFileList(kaFileList *fileList) override { delete fileList; }
};
