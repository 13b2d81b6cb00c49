// A file opened through the file system: one stream interface for OS files,
// archive entries, memory files and compressed streams.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "kalib/Str.h"

class kaVec2;
class kaVec3;
class kaVec4;
class kaVec6;
class kaMat3;
class kaBitMsg;
struct filestream_handle;
struct rzip_file;

// A file's modification time, -1 when unknown or missing.
const fileTime_t FILE_NOT_FOUND_TIMESTAMP = -1;

enum fsOrigin_t {
	FS_SEEK_CUR = 0,
	FS_SEEK_END = 1,
	FS_SEEK_SET = 2,
};

// The base class answers for a kind that cannot do an operation: Seek fails,
// Tell is 0. Its virtual functions are inline or pure, and the helpers below
// are not virtual, so code that only implements the interface (test doubles)
// needs nothing of the file system's library.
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
	virtual int Tell() { return 0; }
	virtual void ForceFlush() {}
	virtual void Flush() {}
	// 0 on success, -1 when the position cannot be reached.
	virtual int Seek(long offset, fsOrigin_t origin) { (void)offset, (void)origin; return -1; }

	// Formats like printf, except that a float conversion (f, e, E, g, G)
	// without flags, width or precision prints "%1.10f" and then drops its
	// trailing zeros and point; \t \v \n and \\ in the format are tab, vertical
	// tab, line feed and backslash. Any other escape or an unknown conversion
	// is a drop error. The file system's kinds all use VWriteFloatString.
	virtual int WriteFloatString(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;

	// Plain printf formatting ("%f" gives six decimals).
	int Printf(const char *fmt, ...) KA_PRINTF_LIKE(2, 3);
	int VPrintf(const char *fmt, va_list args);
	int VWriteFloatString(const char *fmt, va_list args);

	// Little-endian values of fixed widths. A read that finds too few bytes
	// returns the bytes it got and leaves its destination as the kind of file
	// says (ReadExact): unchanged, or 0 for a demo.
	int ReadInt(int &value);
	int ReadUnsignedInt(unsigned int &value);
	int ReadShort(short &value);
	int ReadUnsignedShort(unsigned short &value);
	int ReadChar(char &value);
	int ReadUnsignedChar(unsigned char &value);
	int ReadFloat(float &value);
	// One byte; any value but 0 is true.
	int ReadBool(bool &value);
	// An int length, then that many bytes without a terminator.
	int ReadString(kaStr &string);
	int ReadVec2(kaVec2 &vec);
	int ReadVec3(kaVec3 &vec);
	int ReadVec4(kaVec4 &vec);
	int ReadVec6(kaVec6 &vec);
	int ReadMat3(kaMat3 &mat);

	int WriteInt(const int value);
	int WriteUnsignedInt(const unsigned int value);
	int WriteShort(const short value);
	int WriteUnsignedShort(unsigned short value);
	int WriteChar(const char value);
	int WriteUnsignedChar(const unsigned char value);
	int WriteFloat(const float value);
	// One byte, 0 or 1.
	int WriteBool(const bool value);
	int WriteString(const char *string);
	int WriteVec2(const kaVec2 &vec);
	int WriteVec3(const kaVec3 &vec);
	int WriteVec4(const kaVec4 &vec);
	int WriteVec6(const kaVec6 &vec);
	int WriteMat3(const kaMat3 &mat);

protected:
	// Reads exactly size bytes (at most 64) into value, or leaves it alone;
	// the typed readers all go through it. Returns the bytes read.
	virtual int ReadExact(void *value, int size) {
		char bytes[64];
		const int got = Read(bytes, size);
		if (got == size) {
			memcpy(value, bytes, size_t(size));
		}
		return got;
	}
	static long SeekTarget(long offset, fsOrigin_t origin, long position, long size);
};

// A file in memory. Built with a name only it is writable and grows as it is
// written; built over a caller's bytes it is read-only and neither copies nor
// owns them.
class kaFile_Memory : public kaFile {
public:
	kaFile_Memory();
	explicit kaFile_Memory(const char *name);
	kaFile_Memory(const char *name, const char *data, int length);
	~kaFile_Memory() override;

	const char *GetName() override { return name.c_str(); }
	const char *GetFullPath() override { return name.c_str(); }
	int Read(void *buffer, int len) override;
	int Write(const void *buffer, int len) override;
	int Length() override { return fileSize; }
	fileTime_t Timestamp() override { return 0; }
	int WriteFloatString(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	int Tell() override { return int(curPtr - filePtr); }
	int Seek(long offset, fsOrigin_t origin) override;

	// The step by which a growing file's allocation is enlarged (at least 1).
	void SetGranularity(int g);
	// Empties the file; with freeMemory false the allocation is kept.
	void Clear(bool freeMemory = true);
	const char *GetDataPtr() const { return filePtr; }

	// Write and Read for a caller that knows the file is of this very kind
	// (a save's fields): bytes that fit the allocation, or the bytes left,
	// move inline; the rest take the calls above, with the same results.
	int WriteInline(const void *buffer, int len) {
		const int pos = int(curPtr - filePtr);
		if (!writable || len <= 0 || len > allocated - pos) {
			return kaFile_Memory::Write(buffer, len);
		}
		memcpy(curPtr, buffer, size_t(len));
		curPtr += len;
		if (pos + len > fileSize) {
			fileSize = pos + len;
		}
		return len;
	}
	int ReadInline(void *buffer, int len) {
		if (len <= 0 || len > fileSize - int(curPtr - filePtr)) {
			return kaFile_Memory::Read(buffer, len);
		}
		memcpy(buffer, curPtr, size_t(len));
		curPtr += len;
		return len;
	}
	// The bytes between the position and the end, without a call through the table.
	int LeftInline() const { return fileSize - int(curPtr - filePtr); }

private:
	kaStr name;
	bool writable;
	int fileSize;
	int allocated;  // bytes of the file's own allocation, 0 over borrowed data
	int granularity = 16384;
	char *filePtr;
	char *curPtr;
};

// A read or write view over a bit message; the compressors work on such views.
class kaFile_BitMsg : public kaFile {
public:
	explicit kaFile_BitMsg(kaBitMsg &msg);
	explicit kaFile_BitMsg(const kaBitMsg &msg);

	const char *GetName() override { return name.c_str(); }
	const char *GetFullPath() override { return name.c_str(); }
	int Read(void *buffer, int len) override;
	int Write(const void *buffer, int len) override;
	int Length() override;
	fileTime_t Timestamp() override { return 0; }
	int WriteFloatString(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	int Tell() override;
	int Seek(long offset, fsOrigin_t origin) override;

private:
	kaStr name;
	bool writing;
	kaBitMsg *msg;
};

// An operating-system file through the file streams.
class kaFile_Permanent : public kaFile {
public:
	kaFile_Permanent(const char *name, const char *fullPath, filestream_handle *stream, bool writing);
	~kaFile_Permanent() override;

	const char *GetName() override { return name.c_str(); }
	const char *GetFullPath() override { return fullPath.c_str(); }
	int Read(void *buffer, int len) override;
	int Write(const void *buffer, int len) override;
	int Length() override;
	fileTime_t Timestamp() override;
	int WriteFloatString(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	int Tell() override;
	void ForceFlush() override;
	void Flush() override;
	int Seek(long offset, fsOrigin_t origin) override;

	filestream_handle *GetStream() const { return stream; }
	// Makes the file's bytes replace the target path only when it closes
	// with every write complete (the temporary file is removed otherwise).
	void SetAtomicTarget(const char *path) { atomicTarget = path; }

private:
	kaStr name;
	kaStr fullPath;
	kaStr atomicTarget;
	filestream_handle *stream;
	bool writing;
	bool failed = false;
	int fileSize = -1;  // known size of a file opened for reading
};

// An entry of a pk4 archive, read-only. Deflated entries inflate as they are
// read; a backward seek in one starts inflating again from the beginning.
class kaFile_InZip : public kaFile {
public:
	kaFile_InZip(const char *name, const char *fullPath, rzip_file *entry, int size, fileTime_t time);
	~kaFile_InZip() override;

	const char *GetName() override { return name.c_str(); }
	const char *GetFullPath() override { return fullPath.c_str(); }
	int Read(void *buffer, int len) override;
	int Write(const void *, int) override { return 0; }
	int Length() override { return fileSize; }
	fileTime_t Timestamp() override { return time; }
	int WriteFloatString(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	int Tell() override;
	int Seek(long offset, fsOrigin_t origin) override;

	rzip_file *GetEntry() const { return entry; }

private:
	kaStr name;
	kaStr fullPath;
	rzip_file *entry;
	int fileSize;
	fileTime_t time;
};
