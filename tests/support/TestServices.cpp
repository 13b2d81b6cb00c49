/*
 * Keeps the engine services of a test in memory: printed text, variables and files. ScopedServices
 * puts its doubles behind the kaLib pointers, where the code under test finds them. File contents
 * live in one map; reads hand out a copy, a view into it or a TestFile, and a written TestFile
 * reaches the map only through CloseFile. Counters go up with each borrow and down with its
 * release. Some read paths ask failAlloc whether to fail, and errors go through kaLib::common,
 * which must be set.
 */
#include "support/TestServices.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "support/FailureCount.h"

// Declares args_ and the output string in the enclosing scope, so it fits once per scope and only
// directly inside the variadic function.
#define FORMAT_ARGS(fmt, out) \
	va_list args_; \
	va_start(args_, fmt); \
	const std::string out = TestFormatV(fmt, args_); \
	va_end(args_)

// ------------------------------------------------------------------- TestSys

void TestSys::DebugPrintf(const char *fmt, ...) {
	FORMAT_ARGS(fmt, text);
	printed += text;
}

void TestSys::DebugVPrintf(const char *fmt, va_list arg) {
	printed += TestFormatV(fmt, arg);
}

// ------------------------------------------------------------ TestCVarSystem

void TestCVarSystem::Register(kaCVar *cvar) {
	// Keeps the pointer only, so the variable must outlive its use here; a second one of the same
	// name replaces the first.
	registered[cvar->GetName()] = cvar;
}

kaCVar *TestCVarSystem::Find(const char *name) {
	// Looks at registered variables only: a name that was merely set by value gives null.
	auto it = registered.find(name);
	return it == registered.end() ? nullptr : it->second;
}

const char *TestCVarSystem::GetCVarString(const char *name) const {
	// Set values are looked up first, which is what lets them win. The pointer returned is into
	// the map and goes stale when that value is set again.
	auto value = values.find(name);
	if (value != values.end()) {
		return value->second.c_str();
	}
	auto cvar = registered.find(name);
	return cvar == registered.end() ? "" : cvar->second->GetString();
}

// ------------------------------------------------------------ TestFileSystem

namespace {

// A file in memory: reads walk over a copy of the bytes, writes collect bytes
// that TestFileSystem::CloseFile stores under the file's name.
class TestFile : public kaFile {
public:
	// Copies the bytes, so a reader already open keeps its contents when the stored file is
	// replaced.
	TestFile(const std::string &name, const std::string &bytes, fileTime_t time, bool writing)
		: name(name), bytes(bytes), time(time), writing(writing) {}

	const char *GetName() override { return name.c_str(); }
	const char *GetFullPath() override { return name.c_str(); }
	int Read(void *buffer, int len) override {
		// An injected failure looks like the end of the file: 0 bytes, position unmoved.
		if (writing || len <= 0 || failAlloc::Fails(failAlloc::FILE_READS)) {
			return 0;
		}
		// Seek keeps pos within the size, so the subtraction cannot wrap. With 10 bytes, pos 8 and
		// len 5, n is 2.
		const size_t n = std::min(static_cast<size_t>(len), bytes.size() - pos);
		memcpy(buffer, bytes.data() + pos, n);
		pos += n;
		return static_cast<int>(n);
	}
	int Write(const void *buffer, int len) override {
		if (!writing || len <= 0) {
			return 0;
		}
		bytes.append(static_cast<const char *>(buffer), static_cast<size_t>(len));
		return len;
	}
	int Length() override { return static_cast<int>(bytes.size()); }
	fileTime_t Timestamp() override { return time; }
	int Tell() override { return static_cast<int>(pos); }
	int Seek(long offset, fsOrigin_t origin) override {
		// For 10 bytes, offset -4 from the end gives 6. The end itself is a valid target; anything
		// outside returns -1 and leaves pos alone.
		const long base = origin == FS_SEEK_SET ? 0 : origin == FS_SEEK_END ? long(bytes.size()) : long(pos);
		if (base + offset < 0 || base + offset > long(bytes.size())) {
			return -1;
		}
		pos = static_cast<size_t>(base + offset);
		return 0;
	}
	int WriteFloatString(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);

	std::string name;
	std::string bytes;
	size_t pos = 0;
	fileTime_t time;
	bool writing;
};

// "%1.10f" without trailing zeros, then without a trailing point.
std::string PlainFloat(double value) {
	// Room for the largest double, which takes 309 digits before the point.
	char text[512];
	snprintf(text, sizeof(text), "%1.10f", value);
	std::string s = text;
	// The point stops this loop, so zeros of the whole part survive: 100 goes from
	// "100.0000000000" to "100." and then "100".
	while (!s.empty() && s.back() == '0') {
		s.pop_back();
	}
	if (!s.empty() && s.back() == '.') {
		s.pop_back();
	}
	return s;
}

int TestFile::WriteFloatString(const char *fmt, ...) {
	std::string out;
	va_list args;
	va_start(args, fmt);
	for (const char *p = fmt; *p; p++) {
		if (*p == '\\') {
			p++;
			switch (*p) {
				case 't': out += '\t'; break;
				case 'v': out += '\v'; break;
				case 'n': out += '\n'; break;
				case '\\': out += '\\'; break;
				default:
					// Error leaves by an exception with the test common object, so the argument
					// list is ended first.
					va_end(args);
					kaLib::common->Error("FS_WriteFloatString: unknown escape character '%c'", *p);
			}
			continue;
		}
		if (*p != '%') {
			out += *p;
			continue;
		}
		const char *start = p++;
		if (*p == '%') {
			out += '%';
			continue;
		}
		// strchr also matches the terminating zero, hence the separate test of *p.
		while (*p && strchr("-+ #0", *p)) {
			p++;
		}
		const char *shape = p;
		while (*p && strchr("0123456789.", *p)) {
			p++;
		}
		// True without width or precision; flags do not count. So %f writes 2.5 as "2.5", while
		// %1.2f writes "2.50".
		const bool plain = p == shape;
		bool isLong = false;
		while (*p == 'l') {
			isLong = true;
			p++;
		}
		// One whole conversion, from the percent sign through its letter, so snprintf can format
		// it alone.
		const std::string spec(start, p + 1);
		char piece[1024];
		switch (*p) {
			case 'f': case 'e': case 'E': case 'g': case 'G': {
				const double v = va_arg(args, double);
				if (plain) {
					out += PlainFloat(v);
					// Continues the outer loop, because piece was not filled on this path.
					continue;
				}
				snprintf(piece, sizeof(piece), spec.c_str(), v);
				break;
			}
			case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
				// The type read must match the one passed, or later arguments would be misread.
				if (isLong) {
					snprintf(piece, sizeof(piece), spec.c_str(), va_arg(args, long));
				} else {
					snprintf(piece, sizeof(piece), spec.c_str(), va_arg(args, int));
				}
				break;
			case 's':
				snprintf(piece, sizeof(piece), spec.c_str(), va_arg(args, const char *));
				break;
			default:
				va_end(args);
				kaLib::common->Error("FS_WriteFloatString: invalid format %s", spec.c_str());
		}
		out += piece;
		if (!*p) {
			break;
		}
	}
	va_end(args);
	return Write(out.data(), static_cast<int>(out.size()));
}

}  // namespace

TestFileSystem::~TestFileSystem() {}

void TestFileSystem::AddFile(const std::string &path, const std::string &bytes, fileTime_t time) {
	files[path] = Entry{ bytes, time };
}

int TestFileSystem::ReadFile(const char *relativePath, void **buffer, fileTime_t *timestamp) {
	if (!relativePath || !relativePath[0]) {
		kaLib::common->FatalError("kaFileSystemLocal::ReadFile with empty name");
	}
	// Both outputs get their "not found" values first, so the early returns below leave nothing
	// undefined.
	if (timestamp) {
		*timestamp = FILE_NOT_FOUND_TIMESTAMP;
	}
	if (buffer) {
		*buffer = nullptr;
	}
	auto it = files.find(relativePath);
	if (it == files.end()) {
		return -1;
	}
	if (timestamp) {
		*timestamp = it->second.time;
	}
	const std::string &bytes = it->second.bytes;
	// Asking only for the size, with a null buffer, never reaches the failure check.
	if (buffer && failAlloc::Fails(failAlloc::FILE_READS)) {
		// as the engine's file system reports a read that stops short
		kaLib::common->Warning("kaFileSystemLocal::ReadFile: short read of %s (0 of %d bytes)", relativePath,
			static_cast<int>(bytes.size()));
		// The real time was already stored above and has to be taken back.
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return -1;
	}
	if (buffer) {
		// One extra byte holds a terminating zero that the returned length leaves out: a 5-byte
		// file allocates 6 and returns 5.
		char *copy = new char[bytes.size() + 1];
		memcpy(copy, bytes.data(), bytes.size());
		copy[bytes.size()] = '\0';
		*buffer = copy;
		buffersOut++;
	}
	return static_cast<int>(bytes.size());
}

void TestFileSystem::FreeFile(void *buffer) {
	// Null is accepted and not counted, so buffersOut stays balanced.
	if (buffer) {
		delete[] static_cast<char *>(buffer);
		buffersOut--;
	}
}

const void *TestFileSystem::GetFileView(const char *relativePath, int *length, fileTime_t *timestamp) {
	*length = 0;
	if (timestamp) {
		*timestamp = FILE_NOT_FOUND_TIMESTAMP;
	}
	auto it = files.find(relativePath);
	// a file that cannot be mapped has no view: the reader reads it instead
	if (it == files.end() || !views || failAlloc::Fails(failAlloc::FILE_READS)) {
		return nullptr;
	}
	if (timestamp) {
		*timestamp = it->second.time;
	}
	*length = static_cast<int>(it->second.bytes.size());
	viewsOut++;
	// No copy is made: the view lasts until this entry is replaced or erased. Adding other files
	// does not move it.
	return it->second.bytes.data();
}

void TestFileSystem::ReleaseFileView(const void *view) {
	if (!view) {
		return;
	}
	// Only the number of views is tracked, not which one is returned; this check keeps the count
	// from going below zero.
	if (viewsOut == 0) {
		kaLib::common->Warning("kaFileSystemLocal::ReleaseFileView: release without a borrow");
		return;
	}
	viewsOut--;
}

kaFile *TestFileSystem::OpenFileRead(const char *relativePath, bool, const char *) {
	return OpenExplicitFileRead(relativePath);
}

kaFile *TestFileSystem::OpenExplicitFileRead(const char *osPath) {
	auto it = files.find(osPath);
	if (it == files.end()) {
		return nullptr;
	}
	filesOpen++;
	return new TestFile(osPath, it->second.bytes, it->second.time, false);
}

kaFile *TestFileSystem::OpenFileWrite(const char *relativePath, const char *) {
	return OpenExplicitFileWrite(relativePath);
}

kaFile *TestFileSystem::OpenExplicitFileWrite(const char *osPath) {
	// The map is untouched until the file is closed, so an older file of that name stays readable
	// meanwhile.
	filesOpen++;
	return new TestFile(osPath, std::string(), 0, true);
}

void TestFileSystem::CloseFile(kaFile *f) {
	if (!f) {
		return;
	}
	// a file of another kind (a demo read into memory) is closed as the
	// engine's file system closes every file
	TestFile *file = dynamic_cast<TestFile *>(f);
	// Such a file never raised filesOpen, so it returns before the count is lowered.
	if (!file) {
		delete f;
		return;
	}
	// Must come before the delete, as name and bytes belong to the file object.
	if (file->writing) {
		files[file->name] = Entry{ file->bytes, file->time };
	}
	filesOpen--;
	delete file;
}

findFile_t TestFileSystem::FindFile(const char *path, bool) {
	if (files.count(path)) {
		return FIND_YES;
	}
	return addonFiles.count(path) ? FIND_ADDON : FIND_NO;
}

kaFileList *TestFileSystem::ListFiles(const char *relativePath, const char *extension, bool sort,
	bool fullRelativePath, const char *) {
	std::string folder = relativePath ? relativePath : "";
	while (!folder.empty() && folder.back() == '/') {
		folder.pop_back();
	}
	// The added slash keeps "maps" from matching "maps2/a"; an empty folder gives an empty prefix,
	// which matches every path.
	const std::string prefix = folder.empty() ? std::string() : folder + "/";
	const std::string ext = extension ? extension : "";
	const bool folders = ext == "/";
	std::vector<std::string> names;
	for (const auto &file : files) {
		const std::string &path = file.first;
		if (path.compare(0, prefix.size(), prefix) != 0) {
			continue;
		}
		// For "maps/e1/a.proc" below "maps" this is "e1/a.proc": a folder listing cuts it to "e1",
		// a file listing skips it as too deep.
		std::string rest = path.substr(prefix.size());
		const size_t slash = rest.find('/');
		if (folders) {
			if (slash == std::string::npos) {
				continue;
			}
			rest.resize(slash);
		} else if (slash != std::string::npos || rest.size() < ext.size()
			|| rest.compare(rest.size() - ext.size(), ext.size(), ext) != 0) {
			continue;
		}
		const std::string name = fullRelativePath ? prefix + rest : rest;
		// Several files in one folder yield the same folder name, which is listed once.
		if (std::find(names.begin(), names.end(), name) == names.end()) {
			names.push_back(name);
		}
	}
	// Map order is by full path and can differ from name order: "a.b/x" comes before "a/x", yet
	// "a" sorts before "a.b".
	if (sort) {
		std::sort(names.begin(), names.end());
	}
	// The caller owns the list and gives it back through FreeFileList.
	kaFileList *list = new kaFileList;
	list->basePath = folder.c_str();
	for (const std::string &name : names) {
		list->list.Append(kaStr(name.c_str()));
	}
	return list;
}

// ------------------------------------------------------------ ScopedServices

ScopedServices::ScopedServices()
	: oldCommon(kaLib::common), oldSys(kaLib::sys), oldCVars(kaLib::cvarSystem), oldFiles(kaLib::fileSystem) {
	// The old pointers were saved in the initializer list, before this overwrites them, so scopes
	// can nest.
	kaLib::common = &common;
	kaLib::sys = &sys;
	kaLib::cvarSystem = &cvars;
	kaLib::fileSystem = &files;
}

ScopedServices::~ScopedServices() {
	// Runs before the member doubles are destroyed, so kaLib does not point at dead objects.
	// Nested scopes must end in reverse order.
	kaLib::common = oldCommon;
	kaLib::sys = oldSys;
	kaLib::cvarSystem = oldCVars;
	kaLib::fileSystem = oldFiles;
}
