// Save-game streams for the script tests: the typed writes and reads the
// program and script objects use, over a file in memory. The reader's Error
// throws kaException as the game's restore error does.
#pragma once

#include <cstdarg>
#include <string>

#include "kalib/Lib.h"
#include "kalib/services/File.h"

class TestSaveGame {
public:
	void WriteInt(int value) { file.WriteInt(value); }
	void WriteByte(byte value) { file.WriteUnsignedChar(value); }
	void WriteString(const char *text) { file.WriteString(text); }
	void Write(const void *data, int size) { file.Write(data, size); }

	std::string Bytes() {
		std::string out(size_t(file.Length()), '\0');
		file.Seek(0, FS_SEEK_SET);
		file.Read(&out[0], file.Length());
		return out;
	}

	kaFile_Memory file{"save"};
};

class TestRestoreGame {
public:
	TestRestoreGame(const std::string &bytes, int buildNumber = 1305)
		: data(bytes), file("save", data.data(), int(data.size())), buildNumber(buildNumber) {}

	void ReadInt(int &value) { file.ReadInt(value); }
	void ReadByte(byte &value) { file.ReadUnsignedChar(value); }
	void ReadString(kaStr &text) { file.ReadString(text); }
	void Read(void *buffer, int size) { file.Read(buffer, size); }
	int GetBuildNumber() const { return buildNumber; }
	[[noreturn]] void Error(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) {
		char text[1024];
		va_list args;
		va_start(args, fmt);
		vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
		throw kaException(text, ERR_GAME, CAUSE_BAD_FORMAT);  // a restore's error is the game's, a format error
	}

private:
	std::string data;
	kaFile_Memory file;
	int buildNumber;
};

// Little-endian pieces of an expected save-game image.
inline std::string LeBytes(int value) {
	std::string out(4, '\0');
	for (int i = 0; i < 4; i++) {
		out[size_t(i)] = char((unsigned(value) >> (8 * i)) & 0xFF);
	}
	return out;
}
