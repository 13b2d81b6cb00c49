// A file system for fuzz targets: one file, the input, under any name; every
// read gets a copy in a block of the file's exact size (plus the 0 byte after
// it that ReadFile promises), so a read past the end is caught. Nothing can be
// written and no view can be borrowed, so the lexer reads through a kaFile.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kalib/services/FileSystem.h"

class MemoryFileSystem : public kaFileSystem {
public:
	void SetFile(const uint8_t *data, size_t size) { bytes.assign(reinterpret_cast<const char *>(data), size); }

	int ReadFile(const char *, void **buffer, fileTime_t *timestamp) override {
		if (timestamp) {
			*timestamp = 0;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(bytes.size() + 1));
			memcpy(copy, bytes.data(), bytes.size());
			copy[bytes.size()] = '\0';
			*buffer = copy;
		}
		return int(bytes.size());
	}
	void FreeFile(void *buffer) override { free(buffer); }
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = 0;
		*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		return nullptr;
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return new File(bytes); }
	kaFile *OpenExplicitFileRead(const char *) override { return new File(bytes); }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *f) override { delete f; }
	int GetReadCount() override { return 0; }

private:
	class File : public kaFile {
	public:
		explicit File(const std::string &bytes) : bytes(bytes) {}
		const char *GetName() override { return "fuzz"; }
		const char *GetFullPath() override { return "fuzz"; }
		int Read(void *buffer, int len) override {
			const size_t n = std::min(size_t(len < 0 ? 0 : len), bytes.size() - pos);
			memcpy(buffer, bytes.data() + pos, n);
			pos += n;
			return int(n);
		}
		int Write(const void *, int) override { return 0; }
		int Length() override { return int(bytes.size()); }
		fileTime_t Timestamp() override { return 0; }
		int Tell() override { return int(pos); }
		int Seek(long offset, fsOrigin_t origin) override {
			const long base = origin == FS_SEEK_SET ? 0 : origin == FS_SEEK_END ? long(bytes.size()) : long(pos);
			if (offset < -base || offset > long(bytes.size()) - base) {
				return -1;
			}
			pos = size_t(base + offset);
			return 0;
		}
		int WriteFloatString(const char *, ...) override { return 0; }

	private:
		const std::string &bytes;
		size_t pos = 0;
	};

	std::string bytes;
};
