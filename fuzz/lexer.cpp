// kaLexer and its typed reads on arbitrary bytes held in a block of exactly
// their size, so that any read past the end is caught; then kaCmdArgs on the
// same text as a console line.
//
// Input: two bytes of lexer flags (low byte first), one byte that picks the
// error mode and the mix of reading operations, then the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LexerFlags.h"
#include "QuietCommon.h"
#include "kalib/CmdArgs.h"
#include "kalib/Lexer.h"

namespace {

// One reading operation of the lexer, chosen by number.
void ReadOne(kaLexer &lexer, int op) {
	kaToken token;
	kaStr text;
	float m[8];
	bool error;
	switch (op % 12) {
	case 0:
	case 1:
	case 2:
		if (lexer.ReadToken(&token) && token.type == TT_NUMBER) {
			token.GetDoubleValue();
			token.GetUnsignedIntValue();
		}
		break;
	case 3: lexer.ParseInt(); break;
	case 4: lexer.ParseFloat(&error); break;
	case 5: lexer.Parse2DMatrix(2, 2, m); break;
	case 6: lexer.ParseBracedSection(text); break;
	case 7: lexer.ParseBracedSectionExact(text, op % 3 - 1); break;
	case 8: lexer.ReadRestOfLine(text); break;
	case 9: lexer.SkipBracedSection(op & 16); break;
	case 10: lexer.ParseRestOfLine(text); break;
	case 11:
		if (lexer.CheckTokenType(TT_NUMBER, TT_INTEGER, &token)) {
			lexer.UnreadToken(&token);
		}
		break;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	kaLib::common = &common;
	if (size < 3) {
		return 0;
	}
	const int flags = FuzzLexerFlags(data);
	const int mix = data[2] >> 2;
	const size_t length = size - 3;
	char *text = static_cast<char *>(malloc(length ? length : 1));
	memcpy(text, data + 3, length);
	try {
		kaLexer lexer(text, int(length), "fuzz", flags);
		// every operation either moves on or the loop stops after a few idle rounds
		int idle = 0;
		for (int i = 0; !lexer.EndOfFile() && idle < 4; i++) {
			const int offset = lexer.GetFileOffset();
			ReadOne(lexer, mix == 0 ? 0 : mix + i * (mix | 1));
			idle = lexer.GetFileOffset() == offset ? idle + 1 : 0;
		}
	} catch (const kaException &) {
	}
	// the same text as a console line, up to its first NUL
	const std::string line(text, strnlen(text, length));
	kaCmdArgs args;
	args.TokenizeString(line.c_str(), mix & 1, mix & 2);
	args.Args(0, -1, mix & 4);
	free(text);
	return 0;
}
