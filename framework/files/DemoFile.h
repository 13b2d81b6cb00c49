// The demo-file container: a magic text, the compression scheme and then a
// compressed stream of typed values, with strings written once and afterwards
// named by their index in the file's string table.
#pragma once

#include "kalib/containers/List.h"
#include "kalib/services/File.h"

class kaCompressor;
class kaDict;

class kaDemoFile : public kaFile {
public:
	// "skarn 3 RDEMO" and its terminator.
	static const char *const MAGIC;
	static constexpr int MAGIC_SIZE = 14;

	kaDemoFile();
	~kaDemoFile() override;

	const char *GetName() override { return f ? f->GetName() : ""; }
	const char *GetFullPath() override { return f ? f->GetFullPath() : ""; }

	// Logging of the demo's events into "<name>" under the save path.
	void SetLog(bool on, const char *name);
	void Log(const char *text);

	// Through the search paths; with "com_preloadDemos" the whole file is read
	// first. False, with a warning, when it is missing or not a demo.
	bool OpenForReading(const char *fileName);
	// Under the save path, compressed with the scheme of "com_compressDemos"
	// (0 none, 1 LZW, 2 LZSS, 3 Huffman).
	bool OpenForWriting(const char *fileName);
	void Close();

	const char *ReadHashString();
	void WriteHashString(const char *str);
	void ReadDict(kaDict &dict);
	void WriteDict(const kaDict &dict);

	int Read(void *buffer, int len) override;
	int Write(const void *buffer, int len) override;
	int Length() override { return f ? f->Length() : 0; }
	fileTime_t Timestamp() override { return f ? f->Timestamp() : 0; }
	int WriteFloatString(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);

protected:
	// kaFile's typed readers give 0 (false) once the demo is exhausted, whether
	// they are called through the demo or through a kaFile.
	int ReadExact(void *value, int size) override;

private:
	static kaCompressor *AllocCompressor(int type);

	bool writing = false;
	kaStrList demoStrings;
	kaFile *f = nullptr;
	kaFile *fLog = nullptr;
	kaCompressor *compressor = nullptr;
	bool log = false;
	kaStr logName;
	char *preloaded = nullptr;
	kaStr stringRead;
};
