/*
 * Puts a compressor between typed reads and writes and the file f, so callers never handle
 * compressed bytes themselves. An open call checks or writes the header, sets f and the
 * compressor, and fixes the one direction in which Read or Write will then work. Close takes this
 * apart again and must end a written demo, since the compressor may still hold data. The string
 * table starts empty for each file and grows in step on both sides, so strings have to be read in
 * the order they were written.
 */
#include "framework/files/DemoFile.h"

#include <cstring>

#include "framework/files/Compressor.h"
#include "kalib/Dict.h"
#include "kalib/Heap.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

const char *const kaDemoFile::MAGIC = "skarn 3 RDEMO";

kaDemoFile::kaDemoFile() {}

kaDemoFile::~kaDemoFile() {
	Close();
}

// These numbers are stored in demo files, so giving one a new meaning makes existing demos
// unreadable. An unknown number gives null, which OpenForReading treats as a bad file.
kaCompressor *kaDemoFile::AllocCompressor(int type) {
	switch (type) {
		case 0: return kaCompressor::AllocNoCompression();
		case 1: return kaCompressor::AllocLZW();
		case 2: return kaCompressor::AllocLZSS();
		case 3: return kaCompressor::AllocHuffman();
		default: return nullptr;
	}
}

void kaDemoFile::SetLog(bool on, const char *name) {
	log = on;
	logName = name ? name : "";
}

void kaDemoFile::Log(const char *text) {
	if (!log || logName.IsEmpty() || !text) {
		return;
	}
	// The log file is opened at the first text, not in SetLog.
	if (!fLog) {
		fLog = fileSystem->OpenFileWrite(logName.c_str());
	}
	if (fLog) {
		fLog->Write(text, int(strlen(text)));
	}
}

bool kaDemoFile::OpenForReading(const char *fileName) {
	Close();
	kaFile *file = fileSystem->OpenFileRead(fileName);
	if (!file) {
		common->Warning("kaDemoFile::OpenForReading: couldn't open %s", fileName);
		return false;
	}
	char magic[MAGIC_SIZE];
	int scheme = -1;
	// The compressor is allocated last, so a failure in any of these tests leaves it null and the
	// demo closed.
	if (file->Read(magic, MAGIC_SIZE) != MAGIC_SIZE || memcmp(magic, MAGIC, MAGIC_SIZE) != 0
		|| file->kaFile::ReadInt(scheme) != 4 || !(compressor = AllocCompressor(scheme))) {
		common->Warning("kaDemoFile::OpenForReading: %s is not a demo file", fileName);
		fileSystem->CloseFile(file);
		return false;
	}
	if (cvarSystem->GetCVarBool("com_preloadDemos")) {
		// the rest of the file in memory, read from there
		const int length = file->Length() - file->Tell();
		preloaded = static_cast<char *>(Mem_Alloc(length > 0 ? length : 1));
		const int got = length > 0 ? file->Read(preloaded, length) : 0;
		fileSystem->CloseFile(file);
		// This file only borrows the preloaded block; Close frees the block after closing the file
		// that points into it.
		file = new kaFile_Memory(fileName, preloaded, got > 0 ? got : 0);
	}
	f = file;
	writing = false;
	compressor->Init(f, false, 8);
	return true;
}

bool kaDemoFile::OpenForWriting(const char *fileName) {
	Close();
	int scheme = cvarSystem->GetCVarInteger("com_compressDemos");
	if (scheme < 0 || scheme > 3) {
		scheme = 0;
	}
	compressor = AllocCompressor(scheme);
	f = fileSystem->OpenFileWrite(fileName);
	if (!f) {
		common->Warning("kaDemoFile::OpenForWriting: couldn't open %s", fileName);
		delete compressor;
		compressor = nullptr;
		return false;
	}
	// Both header fields go straight to f before Init, because a reader needs the scheme before it
	// can decompress anything.
	f->Write(MAGIC, MAGIC_SIZE);
	f->kaFile::WriteInt(scheme);
	writing = true;
	compressor->Init(f, true, 8);
	return true;
}

void kaDemoFile::Close() {
	// FinishCompress still writes to f, so it has to run before f is closed.
	if (writing && compressor) {
		compressor->FinishCompress();
	}
	delete compressor;
	compressor = nullptr;
	if (f) {
		fileSystem->CloseFile(f);
		f = nullptr;
	}
	if (fLog) {
		fileSystem->CloseFile(fLog);
		fLog = nullptr;
	}
	if (preloaded) {
		Mem_Free(preloaded);
		preloaded = nullptr;
	}
	demoStrings.Clear();
	writing = false;
}

int kaDemoFile::Read(void *buffer, int len) {
	return compressor && !writing ? compressor->Read(buffer, len) : 0;
}

int kaDemoFile::Write(const void *buffer, int len) {
	return compressor && writing ? compressor->Write(buffer, len) : 0;
}

int kaDemoFile::WriteFloatString(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const int written = VWriteFloatString(fmt, args);
	va_end(args);
	return written;
}

const char *kaDemoFile::ReadHashString() {
	int index = 0;
	ReadInt(index);
	if (index == -1) {
		kaStr text;
		kaFile::ReadString(text);
		demoStrings.Append(text);
		return demoStrings[demoStrings.Num() - 1].c_str();
	}
	if (index < 0 || index >= demoStrings.Num()) {
		Close();
		kaLib::Error(CAUSE_BAD_FORMAT, "kaDemoFile::ReadHashString: bad string index %d", index);
	}
	return demoStrings[index].c_str();
}

void kaDemoFile::WriteHashString(const char *str) {
	// Writing "a", "b", "a" gives -1 with "a", -1 with "b", then just index 0.
	for (int i = 0; i < demoStrings.Num(); i++) {
		if (demoStrings[i] == str) {
			kaFile::WriteInt(i);
			return;
		}
	}
	demoStrings.Append(str);
	kaFile::WriteInt(-1);
	kaFile::WriteString(str);
}

void kaDemoFile::ReadDict(kaDict &dict) {
	dict.ReadFromFileHandle(this);
}

void kaDemoFile::WriteDict(const kaDict &dict) {
	dict.WriteToFileHandle(this);
}

// The base class's read, and zeros when it finds too few bytes.
int kaDemoFile::ReadExact(void *value, int size) {
	const int got = kaFile::ReadExact(value, size);
	// A partly read value is cleared too: 2 bytes of a 4-byte int give 0, while the count returned
	// stays 2.
	if (got != size) {
		memset(value, 0, size_t(size));
	}
	return got;
}
