// kaParser on arbitrary bytes: directives, defines, includes and expressions,
// with every text in a block of exactly its size.
//
// Input: two bytes of lexer flags (low byte first), one byte that picks the
// error mode, the builtin defines and the mix of reading operations, then the
// main text; a NUL in it starts the text of the file "inc.txt", which the main
// text may include (also under the names "a" and "b").
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LexerFlags.h"
#include "QuietCommon.h"
#include "kalib/Parser.h"
#include "kalib/services/FileSystem.h"

namespace {

// Hands out each file as a view of its own exact-size copy.
class FuzzFileSystem : public kaFileSystem {
public:
	std::string include;

	int ReadFile(const char *, void **buffer, fileTime_t *timestamp) override {
		if (buffer) {
			*buffer = nullptr;
		}
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return -1;
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *path, int *length, fileTime_t *timestamp) override {
		*length = 0;
		if (timestamp) {
			*timestamp = 0;
		}
		if (strcmp(path, "inc.txt") && strcmp(path, "a") && strcmp(path, "b")) {
			return nullptr;
		}
		char *view = static_cast<char *>(malloc(include.size() ? include.size() : 1));
		memcpy(view, include.data(), include.size());
		*length = int(include.size());
		return view;
	}
	void ReleaseFileView(const void *view) override { free(const_cast<void *>(view)); }
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *) override {}
	int GetReadCount() override { return 0; }
};

void ReadOne(kaParser &parser, int op) {
	kaToken token;
	kaStr text;
	float m[4];
	switch (op % 8) {
	case 0:
	case 1:
	case 2:
	case 3:
		if (parser.ReadToken(&token) && token.type == TT_NUMBER) {
			token.GetDoubleValue();
		}
		break;
	case 4: parser.ParseInt(); break;
	case 5: parser.Parse1DMatrix(2, m); break;
	case 6: parser.ParseBracedSection(text, op % 3 - 1); break;
	case 7:
		parser.GetStringFromMarker(text, op & 8);
		parser.SetMarker();
		break;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	static FuzzFileSystem files;
	kaLib::common = &common;
	kaLib::fileSystem = &files;
	if (size < 3) {
		return 0;
	}
	const int flags = FuzzLexerFlags(data);
	const bool builtins = (data[2] & 4) != 0;
	const int mix = data[2] >> 3;
	const std::string rest(reinterpret_cast<const char *>(data) + 3, size - 3);
	const size_t split = rest.find('\0');
	const std::string main = rest.substr(0, split);
	files.include = split == std::string::npos ? std::string() : rest.substr(split + 1);

	char *text = static_cast<char *>(malloc(main.size() ? main.size() : 1));
	memcpy(text, main.data(), main.size());
	try {
		kaParser parser(text, int(main.size()), "fuzz", flags);
		if (builtins) {
			parser.AddBuiltinDefines();
		}
		// a read that fails may be retried a few times; the total is bounded
		// because defines may multiply the text
		int failures = 0;
		for (int i = 0; i < 200000 && failures < 4; i++) {
			if (mix) {
				ReadOne(parser, mix + i * (mix | 1));
			}
			kaToken token;
			failures = parser.ReadToken(&token) ? 0 : failures + 1;
		}
	} catch (const kaException &) {
	}
	free(text);
	return 0;
}
