// The file system: game directories, archives and the files in them.
#pragma once

#include "framework/File.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"

// The names a listing found, relative to the listed folder unless asked for
// as full relative paths.
class kaFileList {
public:
	const char *GetBasePath() const { return basePath.c_str(); }
	int GetNumFiles() const { return list.Num(); }
	const char *GetFile(int index) const { return list[index].c_str(); }
	const kaStrList &GetList() const { return list; }

	kaStr basePath;
	kaStrList list;
};

class kaFileSystem {
public:
	virtual ~kaFileSystem() {}

	// Reads a whole file through the search paths into a buffer with a 0 byte
	// after the data; returns its length, or -1 when it is missing (buffer null).
	// With a null buffer pointer only the length and time stamp are given.
	virtual int ReadFile(const char *relativePath, void **buffer, fileTime_t *timestamp = nullptr) = 0;
	virtual void FreeFile(void *buffer) = 0;
	// A read-only view of a whole file, or null; each view is a borrow.
	virtual const void *GetFileView(const char *relativePath, int *length, fileTime_t *timestamp) = 0;
	virtual void ReleaseFileView(const void *view) = 0;
	virtual kaFile *OpenFileRead(const char *relativePath, bool allowCopyFiles = true,
		const char *gameDir = nullptr) = 0;
	virtual kaFile *OpenExplicitFileRead(const char *osPath) = 0;
	virtual kaFile *OpenFileWrite(const char *relativePath, const char *basePath = "fs_savepath") = 0;
	virtual kaFile *OpenExplicitFileWrite(const char *osPath) = 0;
	// Flushes, closes and deletes the file object; null is ignored.
	virtual void CloseFile(kaFile *f) = 0;
	// Bytes read through the file system so far.
	virtual int GetReadCount() = 0;
	// The files below relativePath (not in its subfolders) whose names end in
	// extension, or its subfolders when extension is "/", over all search
	// paths without repeats. Freed with FreeFileList. A file system that
	// cannot list answers an empty list.
	virtual kaFileList *ListFiles(const char * /*relativePath*/, const char * /*extension*/,
		bool /*sort*/ = false, bool /*fullRelativePath*/ = false, const char * /*gameDir*/ = nullptr) {
		return new kaFileList;
	}
	virtual void FreeFileList(kaFileList *fileList) { delete fileList; }
};

extern kaFileSystem *fileSystem;
