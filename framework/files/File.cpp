/*
 * Turns typed values and formatted text into plain byte transfers, and supplies the files that
 * carry them: a memory buffer, a bit message, a stream on disk and an rzip entry. The typed calls
 * and formatters end in Read, Write or ReadExact, so they work alike on each kind of file. No type
 * tags are stored, so a reader must ask for the same types in the same order as the writer.
 * Trouble mostly shows as a byte count smaller than expected, which callers have to compare for
 * themselves.
 */
#include "kalib/services/File.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <file/file_path_io.h>
#include <file/rzip.h>
#include <streams/file_stream.h>

#include "kalib/BitMsg.h"
#include "kalib/Heap.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "kalib/services/Common.h"

// ------------------------------------------------------------------ formatting

int kaFile::Printf(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const int written = VPrintf(fmt, args);
	va_end(args);
	return written;
}

int kaFile::VPrintf(const char *fmt, va_list args) {
	char small[1024];
	va_list again;
	// The first vsnprintf uses up args, so the second pass for long text needs its own copy.
	va_copy(again, args);
	const int length = vsnprintf(small, sizeof(small), fmt, args);
	if (length < 0) {
		va_end(again);
		return 0;
	}
	// length leaves out the terminator, so 1023 characters still fit in small, while 1024 would be
	// cut and take the second pass.
	if (length < int(sizeof(small))) {
		va_end(again);
		return Write(small, length);
	}
	std::string text(size_t(length) + 1, '\0');
	vsnprintf(&text[0], text.size(), fmt, again);
	va_end(again);
	return Write(text.data(), length);
}

namespace {

// One printf conversion as it stands in a format: flags, width, precision,
// length modifiers and the conversion letter.
struct Conversion {
	// The conversion's exact text from '%' through its letter, handed to snprintf unchanged.
	std::string spec;
	// Stays 0 when the format ends before a letter, which VWriteFloatString rejects as invalid.
	char letter = 0;
	bool plain = true;       // no flags, width or precision
	bool starWidth = false;
	bool starPrecision = false;
	std::string length;      // "", "h", "hh", "l", "ll", "z", "j", "t" or "L"
};

// Expects p at the '%' and returns the position after the letter, or the terminator if the format
// stops early. "%-8.3lf" gives spec "%-8.3lf", length "l", letter 'f' and plain false.
const char *ParseConversion(const char *p, Conversion &c) {
	const char *start = p++;  // the '%'
	// strchr also finds the terminator of its own string, so without the *p test the loop would
	// run past the end of the format.
	while (*p && strchr("-+ #0", *p)) {
		c.plain = false;
		p++;
	}
	if (*p == '*') {
		c.starWidth = true;
		p++;
	}
	while (*p >= '0' && *p <= '9') {
		p++;
	}
	if (*p == '.') {
		p++;
		if (*p == '*') {
			c.starPrecision = true;
			p++;
		}
		while (*p >= '0' && *p <= '9') {
			p++;
		}
	}
	const char *lengthStart = p;
	// Anything between '%' and the length modifiers counts as a width or precision: "%5d" has
	// moved p by 2 here, "%d" by only 1. Since modifiers are not yet passed, "%lf" stays plain.
	if (p - start > 1) {
		c.plain = false;
	}
	while (*p && strchr("hlzjtL", *p)) {
		p++;
	}
	c.length.assign(lengthStart, p);
	c.letter = *p;
	c.spec.assign(start, *p ? p + 1 : p);
	return *p ? p + 1 : p;
}

// "%1.10f" without its trailing zeros, then without a trailing point.
void AppendPlainFloat(std::string &out, double value) {
	// The largest double needs 309 digits, and with a sign, the point and 10 decimals that is 321
	// characters, so 400 always hold it.
	char text[400];
	snprintf(text, sizeof(text), "%1.10f", value);
	size_t n = strlen(text);
	// 0.5 prints as "0.5000000000" and ends as "0.5"; 100 loses its decimals and then the point,
	// but keeps its own zeros. Infinity and NaN have no point and stay as they are.
	if (strchr(text, '.')) {
		while (n > 0 && text[n - 1] == '0') {
			n--;
		}
		if (n > 0 && text[n - 1] == '.') {
			n--;
		}
	}
	out.append(text, n);
}

// Formats one value with the conversion's own text. T has to be the type that text names, because
// snprintf cannot check it; width and precision are passed on only where the text has a '*' for
// them.
template <typename T>
void AppendFormatted(std::string &out, const Conversion &c, int width, int precision, T value) {
	char piece[512];
	int n;
	if (c.starWidth && c.starPrecision) {
		n = snprintf(piece, sizeof(piece), c.spec.c_str(), width, precision, value);
	} else if (c.starWidth) {
		n = snprintf(piece, sizeof(piece), c.spec.c_str(), width, value);
	} else if (c.starPrecision) {
		n = snprintf(piece, sizeof(piece), c.spec.c_str(), precision, value);
	} else {
		n = snprintf(piece, sizeof(piece), c.spec.c_str(), value);
	}
	if (n < 0) {
		return;
	}
	// n is the full length needed, even when piece was too small, so it also gives the exact size
	// for the second try.
	if (n < int(sizeof(piece))) {
		out.append(piece, size_t(n));
		return;
	}
	std::string big(size_t(n) + 1, '\0');
	if (c.starWidth && c.starPrecision) {
		snprintf(&big[0], big.size(), c.spec.c_str(), width, precision, value);
	} else if (c.starWidth) {
		snprintf(&big[0], big.size(), c.spec.c_str(), width, value);
	} else if (c.starPrecision) {
		snprintf(&big[0], big.size(), c.spec.c_str(), precision, value);
	} else {
		snprintf(&big[0], big.size(), c.spec.c_str(), value);
	}
	out.append(big.data(), size_t(n));
}

// Takes the list by pointer so that each va_arg here also moves the caller's list on. The type
// fetched must match the length modifier, or the arguments after it would be read from the wrong
// place.
void AppendInteger(std::string &out, const Conversion &c, int width, int precision, va_list *args) {
	const bool isSigned = c.letter == 'd' || c.letter == 'i';
	if (c.length == "ll" || c.length == "j") {
		if (isSigned) AppendFormatted(out, c, width, precision, va_arg(*args, long long));
		else AppendFormatted(out, c, width, precision, va_arg(*args, unsigned long long));
	} else if (c.length == "l") {
		if (isSigned) AppendFormatted(out, c, width, precision, va_arg(*args, long));
		else AppendFormatted(out, c, width, precision, va_arg(*args, unsigned long));
	} else if (c.length == "z" || c.length == "t") {
		AppendFormatted(out, c, width, precision, va_arg(*args, size_t));
	} else {
		// char and short arguments arrive promoted to int
		if (isSigned) AppendFormatted(out, c, width, precision, va_arg(*args, int));
		else AppendFormatted(out, c, width, precision, va_arg(*args, unsigned int));
	}
}

}  // namespace

// Handles escapes left as two characters in the format, a backslash and a letter, as well as
// conversions. The text is gathered in out and leaves in a single Write, so the result is that
// call's byte count.
int kaFile::VWriteFloatString(const char *fmt, va_list argsIn) {
	// a copy of our own, so that the helpers can take its address on every target
	va_list args;
	va_copy(args, argsIn);
	std::string out;
	const char *p = fmt;
	while (*p) {
		if (*p == '\\') {
			const char escape = p[1];
			switch (escape) {
				case 't': out += '\t'; break;
				case 'v': out += '\v'; break;
				case 'n': out += '\n'; break;
				case '\\': out += '\\'; break;
				default:
					va_end(args);
					common->Error("FS_WriteFloatString: unknown escape character '%c'", escape);
			}
			p += 2;
			continue;
		}
		if (*p != '%') {
			out += *p++;
			continue;
		}
		if (p[1] == '%') {
			out += '%';
			p += 2;
			continue;
		}
		Conversion c;
		p = ParseConversion(p, c);
		// Arguments for '*' come before the value, width first, so they have to be fetched in this
		// order: "%*.*f" takes two ints and then the double.
		const int width = c.starWidth ? va_arg(args, int) : 0;
		const int precision = c.starPrecision ? va_arg(args, int) : 0;
		switch (c.letter) {
			case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
				const double value = c.length == "L" ? double(va_arg(args, long double)) : va_arg(args, double);
				// A bare "%f", "%e" or "%g" prints the shortest tidy decimal, so 2.5 gives "2.5"
				// for all three; "%.2f" is not plain and gives "2.50".
				const bool tidy = c.plain && strchr("feEgG", c.letter) && c.length != "L";
				if (tidy) {
					AppendPlainFloat(out, value);
				} else {
					AppendFormatted(out, c, width, precision, value);
				}
				break;
			}
			case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
				AppendInteger(out, c, width, precision, &args);
				break;
			case 'c':
				AppendFormatted(out, c, width, precision, va_arg(args, int));
				break;
			case 's': {
				const char *text = va_arg(args, const char *);
				AppendFormatted(out, c, width, precision, text ? text : "(null)");
				break;
			}
			case 'p':
				AppendFormatted(out, c, width, precision, va_arg(args, void *));
				break;
			// Any other letter ends here, including 'n' and a lone '%' at the end of the format.
			default:
				va_end(args);
				common->Error("FS_WriteFloatString: invalid format %s", c.spec.c_str());
		}
	}
	va_end(args);
	return Write(out.data(), int(out.size()));
}

// A variadic function cannot hand its "..." to another one, so each class needs a body that opens
// its own va_list; the macro keeps these bodies the same.
#define KA_FILE_WRITE_FLOAT_STRING(kind) \
	int kind::WriteFloatString(const char *fmt, ...) { \
		va_list args; \
		va_start(args, fmt); \
		const int written = VWriteFloatString(fmt, args); \
		va_end(args); \
		return written; \
	}
KA_FILE_WRITE_FLOAT_STRING(kaFile_Memory)
KA_FILE_WRITE_FLOAT_STRING(kaFile_BitMsg)
KA_FILE_WRITE_FLOAT_STRING(kaFile_Permanent)
KA_FILE_WRITE_FLOAT_STRING(kaFile_InZip)

// The offset a seek moves to in a file of size bytes, or -1 outside it.
long kaFile::SeekTarget(long offset, fsOrigin_t origin, long position, long size) {
	long base;
	switch (origin) {
		case FS_SEEK_CUR: base = position; break;
		case FS_SEEK_END: base = size; break;
		case FS_SEEK_SET: base = 0; break;
		default: return -1;
	}
	// The end itself is a valid target. With size 100 and position 40, FS_SEEK_END with -10 gives
	// 90, while FS_SEEK_CUR with 60 gives 100 and with 61 gives -1.
	const long target = base + offset;
	return target < 0 || target > size ? -1 : target;
}

// ---------------------------------------------------------------- typed values

int kaFile::ReadInt(int &value) { return ReadExact(&value, 4); }
// The typed readers pass on the byte count, so a caller knows a value is complete only if the
// count equals its size, as ReadString checks for 4.
int kaFile::ReadUnsignedInt(unsigned int &value) { return ReadExact(&value, 4); }
int kaFile::ReadShort(short &value) { return ReadExact(&value, 2); }
int kaFile::ReadUnsignedShort(unsigned short &value) { return ReadExact(&value, 2); }
int kaFile::ReadChar(char &value) { return ReadExact(&value, 1); }
int kaFile::ReadUnsignedChar(unsigned char &value) { return ReadExact(&value, 1); }
int kaFile::ReadFloat(float &value) { return ReadExact(&value, 4); }
// Vectors and matrices travel as packed 4-byte floats, so a kaMat3 is 9 floats or 36 bytes.
int kaFile::ReadVec2(kaVec2 &vec) { return ReadExact(vec.ToFloatPtr(), 8); }
int kaFile::ReadVec3(kaVec3 &vec) { return ReadExact(vec.ToFloatPtr(), 12); }
int kaFile::ReadVec4(kaVec4 &vec) { return ReadExact(vec.ToFloatPtr(), 16); }
int kaFile::ReadVec6(kaVec6 &vec) { return ReadExact(vec.ToFloatPtr(), 24); }
int kaFile::ReadMat3(kaMat3 &mat) { return ReadExact(mat.ToFloatPtr(), 36); }

int kaFile::ReadBool(bool &value) {
	// a short read leaves c as the kind of file says: as it was, or 0 (false)
	unsigned char c = 2;
	const int got = ReadExact(&c, 1);
	// The starting 2 marks a byte that was never filled in: after a short read, value changes only
	// if ReadExact cleared c to 0. After a full read any nonzero byte means true.
	if (got == 1 || c == 0) {
		value = c != 0;
	}
	return got;
}

int kaFile::ReadString(kaStr &string) {
	int length;
	int got = ReadInt(length);
	// The order of the tests matters, as length may be unset unless all 4 bytes arrived. A
	// negative length reads no text and leaves string as it was.
	if (got != 4 || length < 0) {
		return got;
	}
	// the length comes from the file: read in pieces so a wrong one costs
	// no more memory than the file holds
	kaStr text;
	// One byte more than the largest piece, for the terminator. A length of 2500 is read as 1024,
	// 1024 and 452, and the result is 2504 with the length field.
	char piece[1025];
	while (length > 0) {
		const int want = length < 1024 ? length : 1024;
		const int n = Read(piece, want);
		if (n > 0) {
			got += n;
			piece[n] = '\0';
			text.Append(piece);
		}
		// A short piece means the file ended early; string keeps its old value, and the count
		// tells how far the read came.
		if (n != want) {
			return got;
		}
		length -= n;
	}
	string = text;
	return got;
}

// The sizes here must stay equal to those of the matching readers, or everything after the value
// is read out of step.
int kaFile::WriteInt(const int value) { return Write(&value, 4); }
int kaFile::WriteUnsignedInt(const unsigned int value) { return Write(&value, 4); }
int kaFile::WriteShort(const short value) { return Write(&value, 2); }
int kaFile::WriteUnsignedShort(unsigned short value) { return Write(&value, 2); }
int kaFile::WriteChar(const char value) { return Write(&value, 1); }
int kaFile::WriteUnsignedChar(const unsigned char value) { return Write(&value, 1); }
int kaFile::WriteFloat(const float value) { return Write(&value, 4); }
int kaFile::WriteVec2(const kaVec2 &vec) { return Write(vec.ToFloatPtr(), 8); }
int kaFile::WriteVec3(const kaVec3 &vec) { return Write(vec.ToFloatPtr(), 12); }
int kaFile::WriteVec4(const kaVec4 &vec) { return Write(vec.ToFloatPtr(), 16); }
int kaFile::WriteVec6(const kaVec6 &vec) { return Write(vec.ToFloatPtr(), 24); }
int kaFile::WriteMat3(const kaMat3 &mat) { return Write(mat.ToFloatPtr(), 36); }

int kaFile::WriteBool(const bool value) {
	// The byte is fixed to 0 or 1, so the stored form does not depend on how the compiler holds a
	// bool.
	const unsigned char c = value ? 1 : 0;
	return Write(&c, 1);
}

// The terminator is not stored: "abc" takes 7 bytes, 4 for the length and 3 for the text. string
// must not be null, since strlen reads it at once.
int kaFile::WriteString(const char *string) {
	const int length = int(strlen(string));
	const int written = WriteInt(length);
	return written + Write(string, length);
}

// ------------------------------------------------------------- kaFile_Memory

kaFile_Memory::kaFile_Memory() : kaFile_Memory("*unknown*") {}

kaFile_Memory::kaFile_Memory(const char *name)
	: name(name), writable(true), fileSize(0), allocated(0), filePtr(nullptr), curPtr(nullptr) {}

// A read-only view of memory the caller keeps. allocated stays 0 to mark the buffer as not owned,
// and writable being false keeps Write away from the const data.
kaFile_Memory::kaFile_Memory(const char *name, const char *data, int length)
	: name(name), writable(false), fileSize(length), allocated(0),
	filePtr(const_cast<char *>(data)), curPtr(const_cast<char *>(data)) {}

kaFile_Memory::~kaFile_Memory() {
	if (allocated) {
		Mem_Free(filePtr);
	}
}

int kaFile_Memory::Read(void *buffer, int len) {
	const int left = fileSize - Tell();
	if (len <= 0 || left <= 0) {
		return 0;
	}
	if (len > left) {
		len = left;
	}
	memcpy(buffer, curPtr, size_t(len));
	curPtr += len;
	return len;
}

int kaFile_Memory::Write(const void *buffer, int len) {
	if (!writable || len <= 0) {
		return 0;
	}
	// the position as Tell gives it, without a call through the table
	const int pos = int(curPtr - filePtr);
	if (pos + len > allocated) {
		// grow by whole steps that hold the overflow, and at least double
		const int overflow = pos + len - allocated;
		// With granularity 100, allocated 100, pos 90 and len 30, the overflow of 20 rounds up to
		// 100 and the buffer becomes 200. With 1000 allocated, grow is raised to 1000, so many
		// small writes cause few copies.
		int grow = (overflow + granularity - 1) / granularity * granularity;
		if (grow < allocated) {
			grow = allocated;
		}
		char *bigger = static_cast<char *>(Mem_Alloc(allocated + grow));
		if (fileSize > 0) {
			memcpy(bigger, filePtr, size_t(fileSize));
		}
		if (allocated) {
			Mem_Free(filePtr);
		}
		filePtr = bigger;
		// curPtr still points into the freed block, so it is rebuilt from the offset saved
		// earlier.
		curPtr = bigger + pos;
		allocated += grow;
	}
	// most writes are one 4-byte field of a save: a move the compiler inlines
	if (len == 4) {
		memcpy(curPtr, buffer, 4);
	} else {
		memcpy(curPtr, buffer, size_t(len));
	}
	curPtr += len;
	// Overwriting earlier bytes after a Seek leaves the size alone; only a write past the end
	// extends it.
	if (pos + len > fileSize) {
		fileSize = pos + len;
	}
	return len;
}

int kaFile_Memory::Seek(long offset, fsOrigin_t origin) {
	const long target = SeekTarget(offset, origin, Tell(), fileSize);
	if (target < 0) {
		return -1;
	}
	curPtr = filePtr + target;
	return 0;
}

void kaFile_Memory::SetGranularity(int g) {
	// Write divides by granularity, so it must never be zero.
	granularity = g > 0 ? g : 1;
}

// Empties the file for writing anew. Without freeMemory an owned buffer is kept for reuse;
// borrowed data is let go without being freed, whatever freeMemory says.
void kaFile_Memory::Clear(bool freeMemory) {
	fileSize = 0;
	if (freeMemory && allocated) {
		Mem_Free(filePtr);
		allocated = 0;
		filePtr = nullptr;
	}
	if (!allocated) {
		filePtr = nullptr;
	}
	curPtr = filePtr;
	writable = true;
}

// ------------------------------------------------------------- kaFile_BitMsg

kaFile_BitMsg::kaFile_BitMsg(kaBitMsg &msg) : name("*kaBitMsg*"), writing(true), msg(&msg) {}

// The const is cast away only so both directions can share one pointer; with writing false, Write
// returns before touching the message.
kaFile_BitMsg::kaFile_BitMsg(const kaBitMsg &msg)
	: name("*kaBitMsg*"), writing(false), msg(const_cast<kaBitMsg *>(&msg)) {}

int kaFile_BitMsg::Read(void *buffer, int len) {
	if (writing || len <= 0) {
		return 0;
	}
	return msg->ReadData(buffer, len);
}

int kaFile_BitMsg::Write(const void *buffer, int len) {
	if (!writing || len <= 0) {
		return 0;
	}
	// The count comes from how much the message grew, so only bytes that really went in are
	// reported.
	const int before = msg->GetSize();
	msg->WriteData(buffer, len);
	return msg->GetSize() - before;
}

int kaFile_BitMsg::Length() {
	return msg->GetSize();
}

int kaFile_BitMsg::Tell() {
	// Writes go at the end of the message, so the position is its size; when reading it is the
	// count of bytes already read.
	return writing ? msg->GetSize() : msg->GetReadCount();
}

int kaFile_BitMsg::Seek(long, fsOrigin_t) {
	return -1;
}

// ---------------------------------------------------------- kaFile_Permanent

kaFile_Permanent::kaFile_Permanent(const char *name, const char *fullPath, filestream_handle *stream, bool writing)
	: name(name), fullPath(fullPath), stream(stream), writing(writing) {}

kaFile_Permanent::~kaFile_Permanent() {
	// With a target set, closing also commits the file under that name. The last argument turns
	// false once any Write or Flush has failed, so the commit knows the data is incomplete.
	if (!atomicTarget.IsEmpty()) {
		filestream_commit_atomic(stream, atomicTarget.c_str(), !failed);
	} else if (stream) {
		filestream_close(stream);
	}
}

int kaFile_Permanent::Read(void *buffer, int len) {
	if (len <= 0) {
		return 0;
	}
	const int64_t got = filestream_read(stream, buffer, len);
	return got > 0 ? int(got) : 0;
}

int kaFile_Permanent::Write(const void *buffer, int len) {
	if (!writing || len <= 0) {
		return 0;
	}
	const int64_t put = filestream_write(stream, buffer, len);
	// Both an error and a short write count as failure, and a later successful write does not
	// clear the mark.
	if (put != len) {
		failed = true;
	}
	return put > 0 ? int(put) : 0;
}

int kaFile_Permanent::Length() {
	if (!writing) {
		// A file open for reading has its size asked for once and kept, with a negative fileSize
		// meaning not yet known. A file being written can grow, so it is asked each time.
		if (fileSize < 0) {
			fileSize = int(filestream_get_size(stream));
		}
		return fileSize;
	}
	const int64_t size = filestream_get_size(stream);
	return size > 0 ? int(size) : 0;
}

fileTime_t kaFile_Permanent::Timestamp() {
	int64_t mtime = 0;
	return path_get_mtime(fullPath.c_str(), &mtime) ? mtime : FILE_NOT_FOUND_TIMESTAMP;
}

int kaFile_Permanent::Tell() {
	return int(filestream_tell(stream));
}

void kaFile_Permanent::ForceFlush() {
	Flush();
}

void kaFile_Permanent::Flush() {
	if (writing && filestream_flush(stream) != 0) {
		failed = true;
	}
}

int kaFile_Permanent::Seek(long offset, fsOrigin_t origin) {
	int whence;
	switch (origin) {
		case FS_SEEK_CUR: whence = RETRO_VFS_SEEK_POSITION_CURRENT; break;
		case FS_SEEK_END: whence = RETRO_VFS_SEEK_POSITION_END; break;
		case FS_SEEK_SET: whence = RETRO_VFS_SEEK_POSITION_START; break;
		default: return -1;
	}
	// The range is left to the stream to judge, unlike the memory and rzip files, which use
	// SeekTarget. Its result is reduced to 0 or -1.
	return filestream_seek(stream, offset, whence) < 0 ? -1 : 0;
}

// -------------------------------------------------------------- kaFile_InZip

kaFile_InZip::kaFile_InZip(const char *name, const char *fullPath, rzip_file *entry, int size, fileTime_t time)
	: name(name), fullPath(fullPath), entry(entry), fileSize(size), time(time) {}

kaFile_InZip::~kaFile_InZip() {
	// The entry belongs to this object from construction on, so nothing else may close it.
	rzip_file_close(entry);
}

int kaFile_InZip::Read(void *buffer, int len) {
	if (len <= 0) {
		return 0;
	}
	return int(rzip_file_read(entry, buffer, len));
}

int kaFile_InZip::Tell() {
	return int(rzip_file_tell(entry));
}

int kaFile_InZip::Seek(long offset, fsOrigin_t origin) {
	const long target = SeekTarget(offset, origin, Tell(), fileSize);
	// A target outside the entry stops at the first test, so rzip is never asked to seek there.
	return target >= 0 && rzip_file_seek(entry, target) == 0 ? 0 : -1;
}
