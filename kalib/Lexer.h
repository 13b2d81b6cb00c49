// The lexer: turns one text buffer (a file from the file system or a block of
// memory owned by the caller) into tokens. Every character access stays within
// the buffer, which need not end with a NUL; a NUL inside it ends the script.
#pragma once

#include "kalib/Lib.h"  // fileTime_t, KA_PRINTF_LIKE
#include "kalib/Str.h"
#include "kalib/Token.h"

// Lexer flags.
enum {
	LEXER_NO_ERRORS = 0x0001,                 // Error reports nothing
	LEXER_NO_WARNINGS = 0x0002,               // Warning reports nothing
	LEXER_ERRORS_AS_WARNINGS = 0x0004,        // Error reports through common's Warning and reading goes on
	LEXER_NO_STRING_CONCAT = 0x0008,          // adjacent quoted texts are not joined
	LEXER_NO_STRING_ESCAPES = 0x0010,         // a backslash in quotes is an ordinary character
	LEXER_NO_DOLLAR_DIRECTIVES = 0x0020,      // the parser runs no $ directives
	LEXER_NO_BASE_INCLUDES = 0x0040,          // the parser ignores #include <file>
	LEXER_ALLOW_PATH_NAMES = 0x0080,          // names may hold '.', '/', ':' and backslashes
	LEXER_ALLOW_NUMBER_NAMES = 0x0100,        // a number followed by a letter continues as a name
	LEXER_ALLOW_IP_ADDRESSES = 0x0200,        // numbers with three dots are addresses
	LEXER_ALLOW_SPECIAL_FLOATS = 0x0400,      // 1.#INF and its kin without an error
	LEXER_ALLOW_MULTICHAR_LITERALS = 0x0800,  // no warning for literals longer than one character
	LEXER_BACKSLASH_STRING_CONCAT = 0x1000,   // with NO_STRING_CONCAT, strings still join across a backslash
	LEXER_ONLY_STRINGS = 0x2000,              // everything unquoted is a name
};

// The ids of the default punctuation table.
enum {
	PUNC_RSHIFT_ASSIGN = 1,  // >>=
	PUNC_LSHIFT_ASSIGN,      // <<=
	PUNC_PARMS,              // ...
	PUNC_MERGE,              // ##
	PUNC_LOGIC_AND,          // &&
	PUNC_LOGIC_OR,           // ||
	PUNC_LOGIC_GEQ,          // >=
	PUNC_LOGIC_LEQ,          // <=
	PUNC_LOGIC_EQ,           // ==
	PUNC_LOGIC_UNEQ,         // !=
	PUNC_MUL_ASSIGN,         // *=
	PUNC_DIV_ASSIGN,         // /=
	PUNC_MOD_ASSIGN,         // %=
	PUNC_ADD_ASSIGN,         // +=
	PUNC_SUB_ASSIGN,         // -=
	PUNC_INC,                // ++
	PUNC_DEC,                // --
	PUNC_BIN_AND_ASSIGN,     // &=
	PUNC_BIN_OR_ASSIGN,      // |=
	PUNC_BIN_XOR_ASSIGN,     // ^=
	PUNC_RSHIFT,             // >>
	PUNC_LSHIFT,             // <<
	PUNC_POINTER,            // ->
	PUNC_SCOPE,              // ::
	PUNC_MEMBER_POINTER,     // .*
	PUNC_MUL,                // *
	PUNC_DIV,                // /
	PUNC_MOD,                // %
	PUNC_ADD,                // +
	PUNC_SUB,                // -
	PUNC_ASSIGN,             // =
	PUNC_BIN_AND,            // &
	PUNC_BIN_OR,             // |
	PUNC_BIN_XOR,            // ^
	PUNC_BIN_NOT,            // ~
	PUNC_LOGIC_NOT,          // !
	PUNC_LOGIC_GREATER,      // >
	PUNC_LOGIC_LESS,         // <
	PUNC_DOT,                // .
	PUNC_COMMA,              // ,
	PUNC_SEMICOLON,          // ;
	PUNC_COLON,              // :
	PUNC_QUESTIONMARK,       // ?
	PUNC_PARENTHESESOPEN,    // (
	PUNC_PARENTHESESCLOSE,   // )
	PUNC_BRACEOPEN,          // {
	PUNC_BRACECLOSE,         // }
	PUNC_SQBRACKETOPEN,      // [
	PUNC_SQBRACKETCLOSE,     // ]
	PUNC_BACKSLASH,          // a single backslash
	PUNC_PRECOMP,            // #
	PUNC_DOLLAR,             // $
};

// One entry of a punctuation table; a table ends with a null text.
struct punctuation_s {
	const char *p;  // the punctuation's text
	int n;          // its id, above 0
};
typedef punctuation_s punctuation_t;

// The deepest nesting the recursive readers of outside text take: each level
// (a parenthesis, a bracket, an operator of a chain, an image program) costs
// stack, so deeper text is refused with an error before the stack runs out.
const int LEXER_MAX_NESTING = 128;

// One level of a recursive reader, counted in the reader's depth for the
// level's lifetime.
class kaNestingLevel {
public:
	explicit kaNestingLevel(int &depth) : depth(depth) { ++depth; }
	~kaNestingLevel() { --depth; }
	kaNestingLevel(const kaNestingLevel &) = delete;
	kaNestingLevel &operator=(const kaNestingLevel &) = delete;

	bool TooDeep() const { return depth > LEXER_MAX_NESTING; }

private:
	int &depth;
};

class kaLexer {
	friend class kaParser;

public:
	kaLexer() : kaLexer(0) {}
	explicit kaLexer(int flags);
	kaLexer(const char *filename, int flags = 0, bool OSPath = false);
	kaLexer(const char *ptr, int length, const char *name, int flags = 0);
	~kaLexer();
	kaLexer(const kaLexer &) = delete;
	kaLexer &operator=(const kaLexer &) = delete;

	// 1 on success, 0 when the file cannot be opened (no message).
	int LoadFile(const char *filename, bool OSPath = false);
	// Reads the caller's block in place; it must outlive the lexer's use of it.
	int LoadMemory(const char *ptr, int length, const char *name, int startLine = 1);
	void FreeSource();
	// Back to the buffer's start and line 1.
	void Reset();

	int ReadToken(kaToken *token);
	// Keeps one token; the next read returns it. A second one is fatal.
	void UnreadToken(const kaToken *token);

	// Reading built on the two above; each returns 1 (true) on success.
	int ExpectTokenString(const char *string);
	int ExpectTokenType(int type, int subtype, kaToken *token);
	int ExpectAnyToken(kaToken *token);
	int CheckTokenString(const char *string);
	int CheckTokenType(int type, int subtype, kaToken *token);
	int PeekTokenString(const char *string);
	int PeekTokenType(int type, int subtype, kaToken *token);
	int SkipUntilString(const char *string);
	int SkipRestOfLine();
	int SkipBracedSection(bool parseFirstBrace = true);
	int ReadTokenOnLine(kaToken *token);
	const char *ReadRestOfLine(kaStr &out);
	const char *ParseRestOfLine(kaStr &out);
	int ParseInt();
	bool ParseBool();
	float ParseFloat(bool *errorFlag = nullptr);
	int Parse1DMatrix(int x, float *m);
	int Parse2DMatrix(int y, int x, float *m);
	int Parse3DMatrix(int z, int y, int x, float *m);
	const char *ParseBracedSection(kaStr &out);
	const char *ParseBracedSectionExact(kaStr &out, int tabs = -1);

	int IsLoaded() const { return loaded; }
	int EndOfFile() const { return script_p >= end_p; }
	int HadError() const { return hadError; }
	int NumLinesCrossed() const { return line - lastline; }
	int GetLineNum() const { return line; }
	const char *GetFileName() const { return filename.c_str(); }
	fileTime_t GetFileTime() const { return fileTime; }
	int GetFileOffset() const { return int(script_p - buffer); }
	void SetFlags(int f) { flags = f; }
	int GetFlags() const { return flags; }

	// null: the shared default table.
	void SetPunctuations(const punctuation_t *p);
	const char *GetPunctuationFromId(int id) { return PunctuationFromId(punctuations, id); }
	int GetPunctuationId(const char *p) { return PunctuationId(punctuations, p); }
	// Look-ups in a table; null is the default table.
	static const char *PunctuationFromId(const punctuation_t *table, int id);
	static int PunctuationId(const punctuation_t *table, const char *text);

	int GetLastWhiteSpace(kaStr &whiteSpace) const;
	int GetLastWhiteSpaceStart() const;
	int GetLastWhiteSpaceEnd() const;

	// "file %s, line %d: %s" through common's Error or Warning, as the flags say.
	void Error(const char *fmt, ...) KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) KA_PRINTF_LIKE(2, 3);

	// A folder put in front of every file name loaded through the file system.
	static void SetBaseFolder(const char *path);

private:
	int loaded = 0;
	kaStr filename;
	int allocated = 0;      // the buffer came from Mem_Alloc
	bool fileView = false;  // the buffer is a view borrowed from the file system
	const char *buffer = nullptr;
	const char *script_p = nullptr;
	const char *end_p = nullptr;
	const char *lastScript_p = nullptr;
	const char *whiteSpaceStart_p = nullptr;
	const char *whiteSpaceEnd_p = nullptr;
	fileTime_t fileTime = 0;
	int length = 0;
	int line = 1;
	int lastline = 1;
	int tokenavailable = 0;
	int flags = 0;
	const punctuation_t *punctuations = nullptr;
	int *punctuationtable = nullptr;
	int *nextpunctuation = nullptr;
	kaToken token;  // the unread slot
	kaLexer *next = nullptr;
	bool hadError = false;

	static char baseFolder[256];

	void CreatePunctuationTable(const punctuation_t *punctuations);
	void FreeOwnPunctuationTable();
	void UndoRead() {
		script_p = lastScript_p;
		line = lastline;
	}
	// UndoRead for the shared reading operations, which hand the token over.
	auto UndoReadOf() {
		return [this](const kaToken &) { UndoRead(); };
	}
	// The byte at offset from the read position, NUL at or past the end.
	char PeekChar(int offset = 0) const { return end_p - script_p > offset ? script_p[offset] : '\0'; }

	int ReadWhiteSpace();
	// ReadWhiteSpace, with no call where nothing or one blank comes first.
	int SkipWhiteSpace();
	int ReadEscapeCharacter(char *ch);
	int ReadString(kaToken *token, int quote);
	int ReadName(kaToken *token);
	int ReadNumber(kaToken *token);
	// A number and, where numbers may run into names, the name it runs into.
	int ReadNumberToken(kaToken *token);
	void ReadSpecialFloat(kaToken *token);
	int ReadPunctuation(kaToken *token);
	// The mark when it is the only one of its first byte and one character
	// long, as ReadPunctuation would read it; false for any other.
	bool ReadLoneMark(kaToken *token);
	int ExpectNumberBits(int subtype, kaToken *token);
	bool MatchesAt(const char *p, const char *text) const;
};
