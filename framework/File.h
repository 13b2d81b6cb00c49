// A file opened through the file system: one stream interface for OS files,
// archive entries, memory files and compressed streams.
#pragma once

#include <cstdint>

#include "framework/Common.h"  // KA_PRINTF_LIKE

// A file's modification time, -1 when unknown or missing.
typedef int64_t fileTime_t;
const fileTime_t FILE_NOT_FOUND_TIMESTAMP = -1;

enum fsOrigin_t {
	FS_SEEK_CUR = 0,
	FS_SEEK_END = 1,
	FS_SEEK_SET = 2,
};

class kaFile {
public:
	virtual ~kaFile() {}

	virtual const char *GetName() = 0;
	virtual const char *GetFullPath() = 0;
	// Plain byte transfers; Read returns the bytes read, 0 at the end.
	virtual int Read(void *buffer, int len) = 0;
	virtual int Write(const void *buffer, int len) = 0;
	virtual int Length() = 0;
	virtual fileTime_t Timestamp() = 0;
	// Formats like printf, except that float conversions without width or
	// precision print with ten decimals and drop trailing zeros and point.
	virtual int WriteFloatString(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
};
