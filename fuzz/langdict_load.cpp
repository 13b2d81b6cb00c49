// kaLangDict::Load on any bytes as a language table, then lookups of every key
// it read and of a few it did not.
#include <cstdint>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/LangDict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	static MemoryFileSystem files;
	kaLib::common = &common;
	kaLib::fileSystem = &files;
	files.SetFile(data, size);
	kaLangDict dict;
	try {
		dict.Load("strings/fuzz.lang");
	} catch (const kaException &) {
		return 0;
	}
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		dict.GetString(dict.GetKeyVal(i)->key);
	}
	dict.GetString("#str_00000");
	dict.GetString("#str_");
	dict.AddString("a new text");
	return 0;
}
