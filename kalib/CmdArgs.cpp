/*
 * Splits a command line into arguments and joins them back into one text. Splitting and appending
 * pack the argument texts one after another into tokenized, and argv points at their starts, so
 * the two must change together. Joining writes through a bounded writer into a static buffer, so a
 * result holds only until the next join.
 */
#include "kalib/CmdArgs.h"

#include <cstring>

#include "kalib/Lexer.h"
#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/services/CVarSystem.h"

kaCmdArgs &kaCmdArgs::operator=(const kaCmdArgs &args) {
	if (&args == this) {
		return *this;
	}
	argc = args.argc;
	memcpy(tokenized, args.tokenized, MAX_COMMAND_STRING);
	// The source's pointers lead into its own buffer, so each is rebased by its offset: an
	// argument at offset 5 there starts at offset 5 here.
	for (int i = 0; i < argc; i++) {
		argv[i] = tokenized + (args.argv[i] - args.tokenized);
	}
	return *this;
}

namespace {

// Appends to a bounded buffer; what does not fit is cut.
class BoundedText {
public:
	BoundedText(char *buffer, int size) : buffer(buffer), size(size) { buffer[0] = '\0'; }
	void Add(char c) {
		// One byte stays reserved for the terminator, so the buffer is a valid string after each
		// character.
		if (length < size - 1) {
			buffer[length++] = c;
			buffer[length] = '\0';
		}
	}
	void Add(const char *text) {
		for (; *text; text++) {
			Add(*text);
		}
	}

private:
	char *buffer;
	int size;
	int length = 0;
};

bool IsMark(const kaToken &token, char mark) {
	return token.Length() == 1 && token[0] == mark;
}

}  // namespace

const char *kaCmdArgs::Args(int start, int end, bool escapeArgs) const {
	static char cmd_args[MAX_COMMAND_STRING];
	if (start < 0) {
		start = 0;
	}
	if (end < 0 || end >= argc) {
		end = argc - 1;
	}
	BoundedText out(cmd_args, sizeof(cmd_args));
	if (escapeArgs) {
		out.Add('\"');
	}
	// When start lies past end the loop does not run, giving an empty text, or just a pair of
	// quotes with escapeArgs.
	for (int i = start; i <= end; i++) {
		if (i > start) {
			out.Add(escapeArgs ? "\" \"" : " ");
		}
		if (!escapeArgs) {
			out.Add(argv[i]);
			continue;
		}
		for (const char *p = argv[i]; *p; p++) {
			if (*p == '\\') {
				out.Add('\\');
			}
			out.Add(*p);
		}
	}
	if (escapeArgs) {
		out.Add('\"');
	}
	return cmd_args;
}

void kaCmdArgs::TokenizeString(const char *text, bool keepAsStrings, bool expandCVars) {
	argc = 0;
	if (!text) {
		return;
	}
	kaLexer lex;
	lex.LoadMemory(text, int(strlen(text)), "command line");
	lex.SetFlags(LEXER_NO_ERRORS | LEXER_NO_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES |
	             LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_IP_ADDRESSES | (keepAsStrings ? LEXER_ONLY_STRINGS : 0));
	kaToken token, number;
	int totalLen = 0;
	while (argc < MAX_COMMAND_ARGS) {
		if (!lex.ReadToken(&token)) {
			return;
		}
		// a quoted mark counts as the mark: only the text is compared
		if (!keepAsStrings && IsMark(token, '-') && lex.CheckTokenType(TT_NUMBER, 0, &number)) {
			token = "-";
			token += number;
		}
		if (expandCVars && IsMark(token, '$')) {
			if (!lex.ReadToken(&token)) {
				return;
			}
			if (kaLib::cvarSystem) {
				// The value replaces the token whole and is not split again, so a value with
				// blanks stays one argument.
				token = kaLib::cvarSystem->GetCVarString(token.c_str());
			} else {
				token = "<unknown>";
			}
		}
		const int len = token.Length();
		// The terminator needs a byte too: with 2040 bytes used, a 7-character token still fits
		// and an 8-character one ends the split.
		if (totalLen + len >= MAX_COMMAND_STRING) {
			return;
		}
		argv[argc++] = tokenized + totalLen;
		memcpy(tokenized + totalLen, token.c_str(), size_t(len) + 1);
		totalLen += len + 1;
	}
}

void kaCmdArgs::AppendArg(const char *text) {
	if (argc >= MAX_COMMAND_ARGS) {
		return;
	}
	char *start = argc ? argv[argc - 1] + strlen(argv[argc - 1]) + 1 : tokenized;
	const int room = int(tokenized + MAX_COMMAND_STRING - start);
	if (room > 0) {
		*start = '\0';  // stays empty when Copynz refuses the text
	}
	kaStr::Copynz(start, text, room);
	// with no room left the argument is the empty text at the buffer's last byte
	argv[argc++] = room > 0 ? start : tokenized + MAX_COMMAND_STRING - 1;
}

const char **kaCmdArgs::GetArgs(int *count) {
	*count = argc;
	return const_cast<const char **>(argv);
}
