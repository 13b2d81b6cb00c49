/*
 * Gives command-line tools the common and file system services that the engine library calls, and
 * the frame their main functions run in. RunTool installs the two service objects, starts the
 * library, runs the tool's body and shuts the library down. Errors travel as kaException from
 * wherever they are raised to RunTool, which prints them and makes them exit status 1.
 * RunSourceTool adds the usual shape on top: one source file in, one output argument, one summary
 * line.
 */
#include "tools/toolservices/ToolServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <streams/file_stream.h>

#include "kalib/services/File.h"

namespace {

// Longer messages are cut to 4095 characters.
std::string FormatV(const char *fmt, va_list args) {
	char text[4096];
	vsnprintf(text, sizeof(text), fmt, args);
	return text;
}

kaToolCommon toolCommon;
kaToolFileSystem toolFileSystem;

}  // namespace

// ---------------------------------------------------------------- kaToolCommon

void kaToolCommon::Printf(const char *fmt, ...) {
	// Only this output is silenced; warnings and errors ignore the flag.
	if (quiet) {
		return;
	}
	va_list args;
	va_start(args, fmt);
	vprintf(fmt, args);
	va_end(args);
}

void kaToolCommon::Warning(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	// Callers may or may not end their text with a newline; one is added only when it is absent.
	fprintf(stderr, "warning: %s%s", text.c_str(), !text.empty() && text.back() == '\n' ? "" : "\n");
}

void kaToolCommon::Error(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	throw kaException(text.c_str());
}

// The same as Error here: a tool has no state to keep running after either, and RunTool handles
// both alike.
void kaToolCommon::FatalError(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	throw kaException(text.c_str());
}

// ------------------------------------------------------------ kaToolFileSystem

int kaToolFileSystem::ReadFile(const char *path, void **buffer, fileTime_t *timestamp) {
	std::string bytes;
	if (!ReadWholeFile(path, bytes)) {
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return -1;
	}
	if (timestamp) {
		*timestamp = 0;
	}
	// A null buffer asks only for the length and timestamp. Otherwise the caller owns the copy and
	// returns it through FreeFile, whose free matches the malloc here.
	if (buffer) {
		// one byte more: the readers may count on a 0 after the file
		char *copy = static_cast<char *>(malloc(bytes.size() + 1));
		memcpy(copy, bytes.data(), bytes.size());
		copy[bytes.size()] = '\0';
		*buffer = copy;
	}
	return int(bytes.size());
}

void kaToolFileSystem::FreeFile(void *buffer) {
	free(buffer);
}

const void *kaToolFileSystem::GetFileView(const char *, int *length, fileTime_t *timestamp) {
	// no views: the readers fall back to ReadFile
	*length = 0;
	*timestamp = FILE_NOT_FOUND_TIMESTAMP;
	return nullptr;
}

kaFile *kaToolFileSystem::OpenFileRead(const char *path, bool, const char *) {
	std::string bytes;
	if (!ReadWholeFile(path, bytes)) {
		return nullptr;
	}
	kaFile_Memory *file = new kaFile_Memory(path);
	file->Write(bytes.data(), int(bytes.size()));
	// Writing left the position at the end, so reading would otherwise start after the last byte.
	file->Seek(0, FS_SEEK_SET);
	return file;
}

// Does not touch the disk: content gathers in memory until CloseFile, so a path that cannot be
// written shows up there and not here.
kaFile *kaToolFileSystem::OpenFileWrite(const char *path, const char *) {
	return new kaFile_Memory(path);
}

void kaToolFileSystem::CloseFile(kaFile *f) {
	if (!f) {
		return;
	}
	// The cast holds because both open functions create a kaFile_Memory; a file of another class
	// must not be passed in.
	kaFile_Memory *file = static_cast<kaFile_Memory *>(f);
	const char *data = file->GetDataPtr();
	try {
		// A file with no data pointer is written as an empty file.
		WriteWholeFile(file->GetFullPath(), data ? std::string(data, size_t(file->Length())) : std::string());
	} catch (const kaException &) {
		// Counted instead of passed on, so the file is still deleted below and the caller of
		// CloseFile sees no exception. Whoever needs the result has to ask afterwards, as mkroom
		// does with AllWritten.
		writeFailures++;
	}
	delete file;
}

// ------------------------------------------------------------------ helpers

bool ReadWholeFile(const std::string &path, std::string &bytes, std::string *error) {
	void *buffer = nullptr;
	int64_t length = 0;
	// On failure bytes keeps its old content, and the reason is given only to callers that pass a
	// string for it.
	if (!filestream_read_file(path.c_str(), &buffer, &length)) {
		if (error) {
			*error = "cannot read " + path;
		}
		return false;
	}
	bytes.assign(static_cast<const char *>(buffer), size_t(length));
	free(buffer);
	return true;
}

void WriteWholeFile(const std::string &path, const std::string &bytes) {
	const std::filesystem::path parent = std::filesystem::path(path).parent_path();
	std::error_code error;
	// A bare file name has no parent to create. A failure to create the directories is not
	// reported here; the write below then fails and raises the error.
	if (!parent.empty()) {
		std::filesystem::create_directories(parent, error);
	}
	if (filestream_write_file_atomic(path.c_str(), bytes.data(), int64_t(bytes.size())) != 1) {
		kaLib::common->Error("cannot write %s", path.c_str());
	}
}

kaToolCommon &ToolCommon() {
	return toolCommon;
}

kaToolFileSystem &ToolFileSystem() {
	return toolFileSystem;
}

int RunTool(const char *tool, const std::function<int()> &body) {
	// The services are set before Init, so the library has them from its start.
	kaLib::common = &toolCommon;
	kaLib::fileSystem = &toolFileSystem;
	kaLib::Init();
	int status;
	try {
		status = body();
	} catch (const kaException &e) {
		fprintf(stderr, "%s: %s\n", tool, e.error);
		status = 1;
	}
	// Reached after success and after a caught error alike. The body has returned or been unwound
	// by then, so its local objects are gone before the library shuts down.
	kaLib::ShutDown();
	return status;
}

int RunSourceTool(const char *tool, const char *usage, int argc, char **argv,
	const std::function<std::string(const std::string &text, const char *source, const std::string &output)> &make) {
	// The program's name and two arguments. Wrong usage exits with 2, which tells it apart from a
	// failed run's 1.
	if (argc != 3) {
		fprintf(stderr, "usage: %s %s\n", tool, usage);
		return 2;
	}
	return RunTool(tool, [&] {
		std::string text, error;
		if (!ReadWholeFile(argv[1], text, &error)) {
			kaLib::common->Error("%s", error.c_str());
		}
		const std::string summary = make(text, argv[1], argv[2]);
		// Printed directly, because a tool may have set quiet, as mkroom does. It comes after
		// make, so a run that raised an error prints no summary.
		printf("%s: %s from %s\n", tool, summary.c_str(), argv[1]);
		return 0;
	});
}
