/*
 * Turns a text buffer into tokens, one for each ReadToken call. A load sets the buffer and the
 * read position. ReadToken first hands back a token kept by UnreadToken; otherwise it passes
 * blanks and comments, looks up the next byte's class and goes to the reader for names, numbers,
 * quoted text or punctuation, which appends to the token and moves script_p. lastScript_p and
 * lastline remember where that read began, so the checking and peeking methods can undo it. A
 * lexer holds one source at a time, so FreeSource must come before another load. The Expect,
 * Check, Peek and Parse wrappers pass the work on to the operations in tokenReading.
 */
#include "kalib/Lexer.h"

#include <cassert>
#include <cstdarg>
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "kalib/TokenReading.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

namespace {

// The order matters only between texts of the same length and first byte, since
// BuildPunctuationChains sorts each chain by length. Lookups by id or text take the first match in
// this order, and the null text ends their walk.
const punctuation_t default_punctuations[] = {
	{">>=", PUNC_RSHIFT_ASSIGN},
	{"<<=", PUNC_LSHIFT_ASSIGN},
	{"...", PUNC_PARMS},
	{"##", PUNC_MERGE},
	{"&&", PUNC_LOGIC_AND},
	{"||", PUNC_LOGIC_OR},
	{">=", PUNC_LOGIC_GEQ},
	{"<=", PUNC_LOGIC_LEQ},
	{"==", PUNC_LOGIC_EQ},
	{"!=", PUNC_LOGIC_UNEQ},
	{"*=", PUNC_MUL_ASSIGN},
	{"/=", PUNC_DIV_ASSIGN},
	{"%=", PUNC_MOD_ASSIGN},
	{"+=", PUNC_ADD_ASSIGN},
	{"-=", PUNC_SUB_ASSIGN},
	{"++", PUNC_INC},
	{"--", PUNC_DEC},
	{"&=", PUNC_BIN_AND_ASSIGN},
	{"|=", PUNC_BIN_OR_ASSIGN},
	{"^=", PUNC_BIN_XOR_ASSIGN},
	{">>", PUNC_RSHIFT},
	{"<<", PUNC_LSHIFT},
	{"->", PUNC_POINTER},
	{"::", PUNC_SCOPE},
	{".*", PUNC_MEMBER_POINTER},
	{"*", PUNC_MUL},
	{"/", PUNC_DIV},
	{"%", PUNC_MOD},
	{"+", PUNC_ADD},
	{"-", PUNC_SUB},
	{"=", PUNC_ASSIGN},
	{"&", PUNC_BIN_AND},
	{"|", PUNC_BIN_OR},
	{"^", PUNC_BIN_XOR},
	{"~", PUNC_BIN_NOT},
	{"!", PUNC_LOGIC_NOT},
	{">", PUNC_LOGIC_GREATER},
	{"<", PUNC_LOGIC_LESS},
	{".", PUNC_DOT},
	{",", PUNC_COMMA},
	{";", PUNC_SEMICOLON},
	{":", PUNC_COLON},
	{"?", PUNC_QUESTIONMARK},
	{"(", PUNC_PARENTHESESOPEN},
	{")", PUNC_PARENTHESESCLOSE},
	{"{", PUNC_BRACEOPEN},
	{"}", PUNC_BRACECLOSE},
	{"[", PUNC_SQBRACKETOPEN},
	{"]", PUNC_SQBRACKETCLOSE},
	{"\\", PUNC_BACKSLASH},
	{"#", PUNC_PRECOMP},
	{"$", PUNC_DOLLAR},
	{nullptr, 0},
};
// The closing null entry is left out of the count.
const int NUM_DEFAULT_PUNCTUATIONS = int(sizeof(default_punctuations) / sizeof(default_punctuations[0])) - 1;
static_assert(NUM_DEFAULT_PUNCTUATIONS == 52, "the default table has 52 entries");

// Shared by every lexer that uses the default table; built on first use.
int default_punctuationtable[256];
// Holds, for each table index, the index of the next entry with the same first byte, or -1 at the
// end of the chain. The extra slot takes a closing -1.
int default_nextpunctuation[NUM_DEFAULT_PUNCTUATIONS + 1];
bool default_setup = false;

// Plain ASCII ranges, independent of the locale. Bytes above 127 fit none of them, so such a byte
// neither starts nor continues an ordinary name.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
inline bool IsPathChar(char c) { return c == '/' || c == '\\' || c == ':' || c == '.'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What may continue a name, by byte: one bit per kind, so the name loop is a
// single table look-up whatever the flags.
enum { NAME_CHAR = 1, PATH_CHAR = 2, DASH_CHAR = 4 };
// The bits are combined with a mask that ReadName makes from the lexer's flags. With path names
// allowed, the mask takes '/' and '.' as well as letters, digits and underscores.
struct NameClasses {
	unsigned char classes[256];
	NameClasses() {
		for (int c = 0; c < 256; c++) {
			classes[c] = (IsNameChar(char(c)) ? NAME_CHAR : 0) | (IsPathChar(char(c)) ? PATH_CHAR : 0) |
			             (c == '-' ? DASH_CHAR : 0);
		}
	}
};
// Built once at static initialisation and only read afterwards, so all lexers can share it.
const NameClasses nameClasses;

// What a token starting with the byte may be, so that the reader picks its
// kind with one look-up: a number, a quote, a name, a dot (a number before a
// digit, else a path name or a mark), a slash (a path name where paths are
// names, else a mark), or a punctuation mark.
enum { FIRST_MARK = 0, FIRST_DIGIT, FIRST_QUOTE, FIRST_LETTER, FIRST_DOT, FIRST_SLASH };
// Each byte has exactly one class here, unlike the bit sets of NameClasses. A ':' or '-' is
// classed as a mark, so even where it may continue a name it does not start one outside
// LEXER_ONLY_STRINGS.
struct FirstClasses {
	unsigned char classes[256];
	FirstClasses() {
		for (int c = 0; c < 256; c++) {
			const char ch = char(c);
			classes[c] = IsDigit(ch)                    ? FIRST_DIGIT
			             : ch == '\"' || ch == '\''    ? FIRST_QUOTE
			             : IsLetter(ch) || ch == '_'    ? FIRST_LETTER
			             : ch == '.'                    ? FIRST_DOT
			             : ch == '/' || ch == '\\'     ? FIRST_SLASH
			                                            : FIRST_MARK;
		}
	}
};
const FirstClasses firstClasses;

// What ends a run of plain characters inside quotes, by byte: the end of the
// line or script always, the quote that opened it, and a backslash where
// escapes are read.
enum { STOP_ALWAYS = 1, STOP_DOUBLE_QUOTE = 2, STOP_SINGLE_QUOTE = 4, STOP_BACKSLASH = 8 };
// Bytes left at 0 are plain text under any mask. The two quotes have separate bits so that an
// apostrophe inside double quotes does not end the run, and the reverse.
struct StringStops {
	unsigned char classes[256] = {};
	StringStops() {
		classes[(unsigned char)'\n'] = classes[0] = STOP_ALWAYS;
		classes[(unsigned char)'\"'] = STOP_DOUBLE_QUOTE;
		classes[(unsigned char)'\''] = STOP_SINGLE_QUOTE;
		classes[(unsigned char)'\\'] = STOP_BACKSLASH;
	}
};
const StringStops stringStops;

// Fills a first-character table and chain array for a table of count entries;
// each chain runs from the longest text to the shortest, ties in table order.
void BuildPunctuationChains(const punctuation_t *punctuations, int count, int *table, int *next) {
	// -1 means that no entry starts with this byte. Index 0 is a real entry, so 0 could not serve
	// as the mark.
	for (int i = 0; i < 256; i++) {
		table[i] = -1;
	}
	for (int i = 0; i < count; i++) {
		next[i] = -1;
	}
	// Inserts each entry into a linked list kept sorted by length. In the default table the chain
	// for '>' becomes 0 (>>=), 6 (>=), 20 (>>), 36 (>), and the one for '.' becomes 2 (...), 24
	// (.*), 38 (.).
	for (int i = 0; i < count; i++) {
		const char *text = punctuations[i].p;
		const size_t len = strlen(text);
		// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
		const int first = (unsigned char)text[0];
		int previous = -1;
		int n = table[first];
		// Passing entries of equal length too is what keeps ties in table order; with > instead of
		// >= they would come out reversed.
		while (n >= 0 && strlen(punctuations[n].p) >= len) {
			previous = n;
			n = next[n];
		}
		// With no entry passed, the new one becomes the head of the chain; otherwise it is linked
		// in after the last one passed.
		next[i] = n;
		if (previous >= 0) {
			next[previous] = i;
		} else {
			table[first] = i;
		}
	}
}

}  // namespace

// One folder for all lexers, not one for each. While it is empty, names are used as given.
char kaLexer::baseFolder[256];

// ---------------------------------------------------------------- sources

kaLexer::kaLexer(int flags_) {
	// The default punctuation is set up at construction, so a lexer without a source can already
	// look up punctuation ids.
	flags = flags_;
	SetPunctuations(nullptr);
}

kaLexer::kaLexer(const char *filename_, int flags_, bool OSPath) {
	flags = flags_;
	SetPunctuations(nullptr);
	// The result is not returned from here; a caller learns from IsLoaded whether the file was
	// opened.
	LoadFile(filename_, OSPath);
}

kaLexer::kaLexer(const char *ptr, int length_, const char *name, int flags_) {
	flags = flags_;
	SetPunctuations(nullptr);
	LoadMemory(ptr, length_, name);
}

kaLexer::~kaLexer() {
	FreeSource();
}

void kaLexer::SetBaseFolder(const char *path) {
	kaStr::Copynz(baseFolder, path, sizeof(baseFolder));
}

// Tries a borrowed view from the file system first and reads the file into an owned buffer when
// there is none. With OSPath the name is used as it stands: no base folder and no view. The
// members are set only once the text is at hand, so a failed load leaves loaded at 0.
int kaLexer::LoadFile(const char *name, bool OSPath) {
	if (loaded) {
		kaLib::Error(CAUSE_INTERNAL, "kaLexer::LoadFile: another script already loaded");
	}
	kaStr pathname;
	// A base folder "maps" and the name "a.txt" give "maps/a.txt".
	if (!OSPath && baseFolder[0] != '\0') {
		pathname = kaStr::Format("%s/%s", baseFolder, name);
	} else {
		pathname = name;
	}
	if (!OSPath) {
		int viewLength = 0;
		fileTime_t viewTime = FILE_NOT_FOUND_TIMESTAMP;
		const void *view = kaLib::fileSystem->GetFileView(pathname.c_str(), &viewLength, &viewTime);
		if (view) {
			buffer = static_cast<const char *>(view);
			length = viewLength > 0 ? viewLength : 0;
			fileTime = viewTime;
			filename = pathname;
			// Tells FreeSource to hand the buffer back to the file system rather than to Mem_Free.
			fileView = true;
			allocated = 0;
			// Reset takes the read position from buffer, so buffer must be set before it. It does
			// not touch end_p, which is set separately.
			Reset();
			end_p = buffer + length;
			loaded = 1;
			return 1;
		}
	}
	// closed however the load ends: the engine heap's fatal error unwinds too
	struct OpenFile {
		kaFile *fp;
		~OpenFile() {
			if (fp) {
				kaLib::fileSystem->CloseFile(fp);
			}
		}
	} file{OSPath ? kaLib::fileSystem->OpenExplicitFileRead(pathname.c_str())
	              : kaLib::fileSystem->OpenFileRead(pathname.c_str(), true, nullptr)};
	if (!file.fp) {
		return 0;
	}
	const int fileLength = file.fp->Length();
	if (fileLength < 0) {
		return 0;
	}
	// One byte more than the file, for the NUL written below. That NUL lies at end_p, outside the
	// script, and an empty file still gets a one-byte block.
	char *buf = static_cast<char *>(Mem_Alloc(fileLength + 1));
	const int got = fileLength > 0 ? file.fp->Read(buf, fileLength) : 0;
	if (got != fileLength) {
		// a text cut short would read as a shorter one: the load fails instead
		kaLib::common->Warning("kaLexer::LoadFile: short read of %s (%d of %d bytes)", pathname.c_str(),
			got < 0 ? 0 : got, fileLength);
		// The buffer has not been stored in the object yet, so it must be freed here; FreeSource
		// would not know of it.
		Mem_Free(buf);
		return 0;
	}
	buf[fileLength] = '\0';
	fileTime = file.fp->Timestamp();
	// Messages name the full path for a file read this way, but the composed path for a view.
	filename = file.fp->GetFullPath();
	buffer = buf;
	length = fileLength;
	allocated = 1;
	fileView = false;
	Reset();
	end_p = buffer + length;
	loaded = 1;
	return 1;
}

// Only the pointer is kept, and neither ownership flag is set, so FreeSource leaves the block to
// the caller. startLine lets text cut from a larger file report that file's line numbers.
int kaLexer::LoadMemory(const char *ptr, int length_, const char *name, int startLine) {
	if (loaded) {
		kaLib::Error(CAUSE_INTERNAL, "kaLexer::LoadMemory: another script already loaded");
	}
	assert(length_ >= 0 && (ptr || length_ == 0));
	filename = name;
	// A null block of length 0 becomes an empty string, so the position pointers are never null
	// while a source is loaded.
	buffer = ptr ? ptr : "";
	length = length_;
	script_p = lastScript_p = buffer;
	end_p = buffer + length;
	whiteSpaceStart_p = whiteSpaceEnd_p = nullptr;
	fileTime = 0;
	line = lastline = startLine;
	tokenavailable = 0;
	allocated = 0;
	fileView = false;
	loaded = 1;
	return 1;
}

// Gives the buffer back the way it was obtained and allows a new load. It may be called with
// nothing loaded, as the destructor does. The flags, the file name, hadError and the choice of
// punctuation table stay; a custom table's chains are freed here and built again by
// ReadPunctuation.
void kaLexer::FreeSource() {
	FreeOwnPunctuationTable();
	if (fileView) {
		kaLib::fileSystem->ReleaseFileView(buffer);
		fileView = false;
	} else if (allocated) {
		Mem_Free(const_cast<char *>(buffer));
		allocated = 0;
	}
	buffer = script_p = end_p = lastScript_p = nullptr;
	whiteSpaceStart_p = whiteSpaceEnd_p = nullptr;
	tokenavailable = 0;
	token.Empty();
	loaded = 0;
}

// Also drops a token waiting in the unread slot, which would otherwise come back ahead of the
// first token of the text. The line goes to 1 even when LoadMemory was given another start line.
void kaLexer::Reset() {
	script_p = lastScript_p = buffer;
	whiteSpaceStart_p = whiteSpaceEnd_p = nullptr;
	line = lastline = 1;
	tokenavailable = 0;
}

// ---------------------------------------------------------------- punctuation

void kaLexer::FreeOwnPunctuationTable() {
	if (punctuationtable && punctuationtable != default_punctuationtable) {
		Mem_Free(punctuationtable);
	}
	if (nextpunctuation && nextpunctuation != default_nextpunctuation) {
		Mem_Free(nextpunctuation);
	}
	punctuationtable = nullptr;
	nextpunctuation = nullptr;
}

void kaLexer::CreatePunctuationTable(const punctuation_t *table) {
	// The default table is recognised by its address, not its contents; an equal copy gets chains
	// of its own.
	if (table == default_punctuations) {
		if (!default_setup) {
			BuildPunctuationChains(default_punctuations, NUM_DEFAULT_PUNCTUATIONS, default_punctuationtable,
				default_nextpunctuation);
			default_nextpunctuation[NUM_DEFAULT_PUNCTUATIONS] = -1;
			default_setup = true;
		}
		FreeOwnPunctuationTable();
		punctuationtable = default_punctuationtable;
		nextpunctuation = default_nextpunctuation;
		return;
	}
	int count = 0;
	while (table[count].p) {
		count++;
	}
	// An array this lexer already owns is filled again, as its size is fixed at 256. The shared
	// one must be replaced, since writing into it would change the punctuation of other lexers.
	if (!punctuationtable || punctuationtable == default_punctuationtable) {
		punctuationtable = static_cast<int *>(Mem_Alloc(256 * int(sizeof(int))));
	}
	if (nextpunctuation && nextpunctuation != default_nextpunctuation) {
		Mem_Free(nextpunctuation);
	}
	// The chain array depends on the table's length, so it is allocated anew each time. The extra
	// slot takes the closing -1.
	nextpunctuation = static_cast<int *>(Mem_Alloc((count + 1) * int(sizeof(int))));
	BuildPunctuationChains(table, count, punctuationtable, nextpunctuation);
	nextpunctuation[count] = -1;
}

void kaLexer::SetPunctuations(const punctuation_t *p) {
	// Keeps the caller's pointer, not a copy; ReadPunctuation reads the texts through it, so the
	// table must live as long as it is in use.
	punctuations = p ? p : default_punctuations;
	CreatePunctuationTable(punctuations);
}

const char *kaLexer::PunctuationFromId(const punctuation_t *table, int id) {
	// A linear walk that yields the first entry with the id. An unknown id gives a readable text
	// rather than null, so the result can go straight into a message.
	for (const punctuation_t *p = table ? table : default_punctuations; p->p; p++) {
		if (p->n == id) {
			return p->p;
		}
	}
	return "unknown punctuation";
}

int kaLexer::PunctuationId(const punctuation_t *table, const char *text) {
	for (const punctuation_t *p = table ? table : default_punctuations; p->p; p++) {
		if (!strcmp(p->p, text)) {
			return p->n;
		}
	}
	// Ids are above 0, so 0 can mean that the text is not in the table.
	return 0;
}

bool kaLexer::MatchesAt(const char *p, const char *text) const {
	for (; *text; p++, text++) {
		// The bound is tested before the byte is read, so a word cut off by the end of the script
		// simply does not match.
		if (p >= end_p || *p != *text) {
			return false;
		}
	}
	return true;
}

// A short cut for marks such as ';' or '(' in the default table, where one look-up settles the
// matter. '=' is left to ReadPunctuation because "==" shares its first byte.
inline bool kaLexer::ReadLoneMark(kaToken *tok) {
	if (!punctuationtable) {
		return false;
	}
	const unsigned char c = (unsigned char)*script_p;
	const int n = punctuationtable[c];
	// The length test is for a custom table whose only entry for a byte is longer, such as "::"
	// with no ":"; the first byte alone does not prove that match.
	if (n < 0 || nextpunctuation[n] >= 0 || punctuations[n].p[1] != '\0') {
		return false;
	}
	tok->AppendDirty(char(c));
	script_p++;
	tok->type = TT_PUNCTUATION;
	tok->subtype = punctuations[n].n;
	return true;
}

int kaLexer::ReadPunctuation(kaToken *tok) {
	if (!punctuationtable) {
		// a custom pair freed with the last source is built again
		CreatePunctuationTable(punctuations);
	}
	// the chain runs longest first; the match's length comes out of the comparison
	const char *const p = script_p;
	const ptrdiff_t left = end_p - p;
	// The first match is the longest one, so ">>=" comes out as one token and not as ">>" and "=".
	for (int n = punctuationtable[(unsigned char)*p]; n >= 0; n = nextpunctuation[n]) {
		const punctuation_t &punc = punctuations[n];
		const char *text = punc.p;
		int l = 0;
		// left stops the comparison at the end of the script. With only ">" remaining, ">>=", ">="
		// and ">>" each run out after one byte and the single ">" matches.
		while (text[l] != '\0' && l < left && p[l] == text[l]) {
			l++;
		}
		if (text[l] == '\0') {
			tok->AppendScriptText(p, l, end_p);
			script_p += l;
			tok->type = TT_PUNCTUATION;
			tok->subtype = punc.n;
			return 1;
		}
	}
	return 0;
}

// ---------------------------------------------------------------- messages

void kaLexer::Error(const char *fmt, ...) {
	// Set before the flags are tested, so HadError tells of errors that were silenced or turned
	// into warnings. It stays set across FreeSource and later loads.
	hadError = true;
	if (flags & LEXER_NO_ERRORS) {
		return;
	}
	char text[1024];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);  // a longer message is cut
	va_end(args);
	if (flags & LEXER_ERRORS_AS_WARNINGS) {
		kaLib::common->Warning("file %s, line %d: %s", filename.c_str(), line, text);
	} else {
		kaLib::Error(CAUSE_BAD_FORMAT, "file %s, line %d: %s", filename.c_str(), line, text);
	}
}

void kaLexer::Warning(const char *fmt, ...) {
	if (flags & LEXER_NO_WARNINGS) {
		return;
	}
	char text[1024];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	kaLib::common->Warning("file %s, line %d: %s", filename.c_str(), line, text);
}

// ---------------------------------------------------------------- reading

inline int kaLexer::SkipWhiteSpace() {
	// most tokens follow another at once or after one blank: no comment can
	// start and no line ends, so ReadWhiteSpace would only pass the blank
	const char *p = script_p;
	// A '/' is left to ReadWhiteSpace because it may open a comment. The unsigned comparison makes
	// bytes above 127 count as token characters, not as blanks.
	if (p < end_p && (unsigned char)*p > ' ' && *p != '/') {
		return 1;
	}
	if (end_p - p >= 2 && p[0] == ' ' && (unsigned char)p[1] > ' ' && p[1] != '/') {
		script_p = p + 1;
		return 1;
	}
	return ReadWhiteSpace();
}

// Passes blanks, line comments and block comments until a token character, counting newlines in
// line. Returns 0 at the end of the script or at a NUL and leaves script_p there, so further calls
// return 0 as well.
int kaLexer::ReadWhiteSpace() {
	const char *p = script_p;
	const char *const end = end_p;
	for (;;) {
		while (p < end && (unsigned char)*p <= ' ') {
			if (*p == '\0') {
				script_p = p;
				return 0;
			}
			if (*p == '\n') {
				line++;
			}
			p++;
		}
		if (p >= end) {
			script_p = p;
			return 0;
		}
		// A '/' as the last byte cannot open a comment and is left as a token.
		if (*p != '/' || end - p < 2) {
			break;
		}
		if (p[1] == '/') {
			p += 2;
			while (p < end && *p != '\n') {
				if (*p == '\0') {
					script_p = p;
					return 0;
				}
				p++;
			}
			if (p >= end) {
				script_p = p;
				return 0;
			}
			// The newline that ends a line comment is consumed here, so it has to be counted here
			// too.
			line++;
			p++;
		} else if (p[1] == '*') {
			p += 2;
			for (;;) {
				// A block comment that is never closed runs to the end of the script without a
				// message.
				if (p >= end || *p == '\0') {
					script_p = p;
					return 0;
				}
				if (*p == '*' && end - p >= 2 && p[1] == '/') {
					p += 2;
					break;
				}
				if (*p == '\n') {
					line++;
				} else if (*p == '/' && end - p >= 2 && p[1] == '*') {
					// Block comments do not nest. The inner opening only brings a warning, and the
					// first closing mark ends the whole comment.
					Warning("nested comment");
				}
				p++;
			}
			if (p >= end || *p == '\0') {
				script_p = p;
				return 0;
			}
			// One blank character right after the comment is passed over without
			// being counted, so a newline there does not advance the line; a token
			// character stays to be read.
			if ((unsigned char)*p <= ' ') {
				p++;
			}
		} else {
			break;
		}
	}
	script_p = p;
	return 1;
}

// Entered with script_p on the backslash and left with it after the last character of the escape.
// Simple escapes use one letter; \x and decimal digits take as long a run as there is. "\x41" and
// "\65" both give 65, the letter A.
int kaLexer::ReadEscapeCharacter(char *ch) {
	script_p++;  // the backslash
	const char c = PeekChar();
	int val;
	switch (c) {
	case '\\': val = '\\'; break;
	case 'n': val = '\n'; break;
	case 'r': val = '\r'; break;
	case 't': val = '\t'; break;
	case 'v': val = '\v'; break;
	case 'b': val = '\b'; break;
	case 'f': val = '\f'; break;
	case 'a': val = '\a'; break;
	case '\'': val = '\''; break;
	case '\"': val = '\"'; break;
	case '\?': val = '\?'; break;
	case 'x':
		// every letter counts as a digit of base 16, as far as the run goes; the
		// value stops growing once it is past a byte
		script_p++;
		val = 0;
		for (;;) {
			const char d = PeekChar();
			int digit;
			if (IsDigit(d)) {
				digit = d - '0';
			} else if (d >= 'A' && d <= 'Z') {
				digit = d - 'A' + 10;
			} else if (d >= 'a' && d <= 'z') {
				digit = d - 'a' + 10;
			} else {
				break;
			}
			// The test comes before the step, so a value can pass 0xFF once and then stays put.
			// The digits 3000 go 3, 30, 300, and the last one is passed over without changing the
			// value. A long run therefore cannot overflow val.
			if (val <= 0xFF) {
				val = val * 16 + digit;
			}
			script_p++;
		}
		// The loop stopped one past the last digit. Stepping back lets the shared increment after
		// the switch land in the right place for every kind of escape.
		script_p--;
		break;
	default:
		if (!IsDigit(c)) {
			Error("unknown escape char");
			*ch = '\0';
			return 1;  // the character after the backslash is read again as text
		}
		// decimal digits; the value stops growing once it is past a byte
		val = 0;
		for (;;) {
			const char d = PeekChar();
			if (!IsDigit(d)) {
				break;
			}
			if (val <= 0xFF) {
				val = val * 10 + (d - '0');
			}
			script_p++;
		}
		script_p--;
		break;
	}
	script_p++;
	// A value above one byte is clamped: "\300" is decimal 300, so it warns and gives 255.
	if (val > 0xFF) {
		Warning("too large value in escape character");
		val = 0xFF;
	}
	*ch = char(val);
	return 1;
}

// Reads one quoted text and, unless the flags forbid it, any further ones with the same quote that
// follow after blanks or comments: "ab" "cd" gives abcd. Double quotes make a TT_STRING whose
// subtype is its length; single quotes make a TT_LITERAL whose subtype is its first byte, so 'A'
// gives 65.
int kaLexer::ReadString(kaToken *tok, int quote) {
	tok->type = quote == '\"' ? TT_STRING : TT_LITERAL;
	script_p++;  // the opening quote
	for (;;) {
		const char c = PeekChar();
		if (c == '\\' && !(flags & LEXER_NO_STRING_ESCAPES)) {
			char ch;
			if (!ReadEscapeCharacter(&ch)) {
				return 0;
			}
			tok->AppendDirty(ch);
		} else if (c == quote) {
			script_p++;
			// Joining across a backslash applies to double quotes only, and only when plain
			// joining is turned off.
			const bool backslashJoin = (flags & LEXER_NO_STRING_CONCAT) && (flags & LEXER_BACKSLASH_STRING_CONCAT) &&
			                           quote == '\"';
			if ((flags & LEXER_NO_STRING_CONCAT) && !backslashJoin) {
				break;
			}
			// Finding out whether another quoted text follows means passing blanks. If none does,
			// position and line go back to just after the closing quote, so the blanks and line
			// breaks count towards the next token.
			const char *afterQuote = script_p;
			const int afterLine = line;
			if (!ReadWhiteSpace()) {
				script_p = afterQuote;
				line = afterLine;
				break;
			}
			if (backslashJoin) {
				if (*script_p != '\\') {
					script_p = afterQuote;
					line = afterLine;
					break;
				}
				// Once the backslash has been taken, a second string is required, so anything else
				// is an error and not a step back.
				script_p++;
				if (!ReadWhiteSpace() || *script_p != quote) {
					Error("expecting string after '' terminated line");
					return 0;
				}
			}
			if (*script_p != quote) {
				script_p = afterQuote;
				line = afterLine;
				break;
			}
			script_p++;
		} else if (c == '\0') {
			Error("missing trailing quote");
			return 0;
		} else if (c == '\n') {
			Error("newline inside string");
			return 0;
		} else {
			// copy the run of plain characters at once
			const char *start = script_p;
			const char *p = script_p;
			const char *const end = end_p;
			// The first character has already been found to be no stop under this mask, so each
			// run takes at least one byte and the loop moves on.
			const int stops = STOP_ALWAYS | (quote == '\"' ? STOP_DOUBLE_QUOTE : STOP_SINGLE_QUOTE) |
			                  ((flags & LEXER_NO_STRING_ESCAPES) ? 0 : STOP_BACKSLASH);
			while (p < end && !(stringStops.classes[(unsigned char)*p] & stops)) {
				p++;
			}
			tok->AppendScriptText(start, int(p - start), end);
			script_p = p;
		}
	}
	if (tok->type == TT_LITERAL) {
		if (!(flags & LEXER_ALLOW_MULTICHAR_LITERALS) && tok->Length() != 1) {
			Warning("literal is not one character long");
		}
		// The cast keeps the subtype between 0 and 255 for bytes above 127.
		tok->subtype = (unsigned char)(*tok)[0];
	} else {
		tok->subtype = tok->Length();
	}
	return 1;
}

// Appends to the token rather than replacing its text, which ReadNumberToken relies on to carry on
// from a number.
inline int kaLexer::ReadName(kaToken *tok) {
	const char *start = script_p;
	// With LEXER_ONLY_STRINGS the first byte may be one outside the mask, such as '{'. Taking it
	// untested ensures that each name moves the position by at least one.
	const char *p = script_p + 1;  // the first character is taken as it is
	const char *const end = end_p;
	const int mask = NAME_CHAR | ((flags & LEXER_ONLY_STRINGS) ? DASH_CHAR : 0) |
	                 ((flags & LEXER_ALLOW_PATH_NAMES) ? PATH_CHAR : 0);
	while (p < end && (nameClasses.classes[(unsigned char)*p] & mask)) {
		p++;
	}
	tok->AppendScriptText(start, int(p - start), end);
	script_p = p;
	tok->type = TT_NAME;
	// The length covers the whole token, including digits put there before this call: "10foo"
	// gives 5.
	tok->subtype = tok->Length();
	return 1;
}

// Entered on the '#' of text such as "1.#INF", with the digits and the dot already in the token
// and the decimal and float bits set. The bits here are therefore added, not assigned.
void kaLexer::ReadSpecialFloat(kaToken *tok) {
	const char *p = script_p + 1;  // past the '#'
	int chars = 3;
	if (MatchesAt(p, "INF")) {
		tok->subtype |= TT_FLOAT_INFINITE;
	} else if (MatchesAt(p, "IND")) {
		tok->subtype |= TT_FLOAT_INDEFINITE;
	} else if (MatchesAt(p, "NAN")) {
		tok->subtype |= TT_FLOAT_NAN;
	} else if (MatchesAt(p, "QNAN") || MatchesAt(p, "SNAN")) {
		tok->subtype |= TT_FLOAT_NAN;
		chars = 4;
	}
	// the '#' and the word's characters, whatever they are, within the script
	for (int i = 0; i <= chars && PeekChar() != '\0'; i++) {
		tok->AppendDirty(*script_p++);
	}
	// Digits directly after the word belong to it, as in "1.#IND00".
	while (IsDigit(PeekChar())) {
		tok->AppendDirty(*script_p++);
	}
	if (!(flags & LEXER_ALLOW_SPECIAL_FLOATS)) {
		Error("parsed %s", tok->c_str());
	}
}

// Finds the extent of the number and its kind. The text goes into the token and the kind into
// subtype bits; intvalue and floatvalue are only zeroed, not computed here.
int kaLexer::ReadNumber(kaToken *tok) {
	tok->type = TT_NUMBER;
	tok->subtype = 0;
	tok->intvalue = 0;
	tok->floatvalue = 0;
	const char c = PeekChar();
	const char c2 = PeekChar(1);
	const char *start = script_p;
	const char *const end = end_p;
	const char *p = script_p;
	// A leading 0 selects hex, binary or octal by the next character. "0.5" is kept out and goes
	// through the decimal branch, while a 0 standing alone is typed as octal.
	if (c == '0' && c2 != '.') {
		if (c2 == 'x' || c2 == 'X') {
			p += 2;
			while (p < end && IsHexDigit(*p)) {
				p++;
			}
			tok->subtype = TT_HEX | TT_INTEGER;
		} else if (c2 == 'b' || c2 == 'B') {
			p += 2;
			while (p < end && (*p == '0' || *p == '1')) {
				p++;
			}
			tok->subtype = TT_BINARY | TT_INTEGER;
		} else {
			p++;
			while (p < end && *p >= '0' && *p <= '7') {
				p++;
			}
			tok->subtype = TT_OCTAL | TT_INTEGER;
		}
		tok->AppendScriptText(start, int(p - start), end);
		script_p = p;
	} else {
		int dots = 0;
		// Takes digits and dots together and sorts out the meaning by the number of dots
		// afterwards: none is an integer, one a float, three an address where those are allowed.
		while (p < end && (IsDigit(*p) || *p == '.')) {
			dots += *p == '.';
			p++;
		}
		tok->AppendScriptText(start, int(p - start), end);
		script_p = p;
		const char after = PeekChar();
		// An exponent makes a float even without a dot, so "1e5" is a float while "15" is an
		// integer.
		if (dots == 1 || (dots == 0 && after == 'e')) {
			tok->subtype = TT_DECIMAL | TT_FLOAT;
			if (after == 'e') {
				tok->AppendDirty(*script_p++);
				const char sign = PeekChar();
				if (sign == '+' || sign == '-') {
					tok->AppendDirty(*script_p++);
				}
				while (IsDigit(PeekChar())) {
					tok->AppendDirty(*script_p++);
				}
			} else if (after == '#') {
				ReadSpecialFloat(tok);
			}
		} else if (dots == 0) {
			tok->subtype = TT_DECIMAL | TT_INTEGER;
		} else if (!(flags & LEXER_ALLOW_IP_ADDRESSES)) {
			Error("more than one dot in number");
			return 0;
		} else if (dots != 3) {
			Error("ip address should have three dots");
			return 0;
		} else {
			tok->subtype = TT_IP_ADDRESS;
		}
	}
	// Type suffixes turn into subtype bits and are passed over without being appended: "10ul" has
	// the text "10" with the unsigned and long bits, and "1.5f" the text "1.5" with the single
	// bit. A float without a suffix is marked as double.
	const char s = PeekChar();
	if (tok->subtype & TT_FLOAT) {
		if (s == 'l' || s == 'L') {
			tok->subtype |= TT_EXTENDED;
			script_p++;
		} else if (s == 'f' || s == 'F') {
			tok->subtype |= TT_SINGLE;
			script_p++;
		} else {
			tok->subtype |= TT_DOUBLE;
		}
	} else if (tok->subtype & TT_INTEGER) {
		if (s == 'l' || s == 'L' || s == 'u' || s == 'U') {
			tok->subtype |= (s == 'l' || s == 'L') ? TT_LONG : TT_UNSIGNED;
			script_p++;
			// A second suffix letter is accepted in either order, so "ul" and "lu" end with the
			// same bits.
			const char s2 = PeekChar();
			if (s2 == 'l' || s2 == 'L') {
				tok->subtype |= TT_LONG;
				script_p++;
			} else if (s2 == 'u' || s2 == 'U') {
				tok->subtype |= TT_UNSIGNED;
				script_p++;
			}
		}
	} else if (tok->subtype & TT_IP_ADDRESS) {
		// A port stays in the token's text, colon included, unlike the suffixes above.
		if (s == ':') {
			tok->AppendDirty(*script_p++);
			while (IsDigit(PeekChar())) {
				tok->AppendDirty(*script_p++);
			}
			tok->subtype |= TT_IP_PORT;
		}
	}
	return 1;
}

// Returns 0 both at the end of the script and when a reader fails; HadError helps to tell them
// apart. The kept token is returned first and moves neither script_p nor lastScript_p.
int kaLexer::ReadToken(kaToken *tok) {
	if (!loaded) {
		kaLib::Error(CAUSE_INTERNAL, "kaLexer::ReadToken: no file loaded");
	}
	if (tokenavailable) {
		tokenavailable = 0;
		*tok = token;
		return 1;
	}
	// Recorded before any blank is passed, so UndoRead also restores the blanks and the line count
	// in front of the token.
	lastScript_p = script_p;
	lastline = line;
	tok->Empty();
	tok->expansionDepth = 0;
	whiteSpaceStart_p = script_p;
	tok->whiteSpaceStart_p = script_p;
	if (!SkipWhiteSpace()) {
		return 0;
	}
	whiteSpaceEnd_p = script_p;
	tok->whiteSpaceEnd_p = script_p;
	tok->line = line;
	// Counts the line breaks in front of the token, not those inside it.
	tok->linesCrossed = line - lastline;
	tok->flags = 0;

	const char c = *script_p;
	// In this mode punctuation and numbers are not told apart; whatever is not quoted is read as a
	// name.
	if (flags & LEXER_ONLY_STRINGS) {
		if (c == '\"' || c == '\'') {
			return ReadString(tok, c);
		}
		return ReadName(tok);
	}
	switch (firstClasses.classes[(unsigned char)c]) {
	case FIRST_LETTER:
		return ReadName(tok);
	case FIRST_DIGIT:
		return ReadNumberToken(tok);
	case FIRST_QUOTE:
		return ReadString(tok, c);
	case FIRST_DOT:
		// Tested before path names, so ".5" is a number even where ".cfg" would be a name.
		if (IsDigit(PeekChar(1))) {
			return ReadNumberToken(tok);
		}
		if (flags & LEXER_ALLOW_PATH_NAMES) {
			return ReadName(tok);
		}
		break;
	case FIRST_SLASH:
		if (flags & LEXER_ALLOW_PATH_NAMES) {
			return ReadName(tok);
		}
		break;
	default:
		break;
	}
	if (ReadLoneMark(tok)) {
		return 1;
	}
	// Reached when ReadLoneMark declines: the first byte has several entries, only a longer one,
	// or none, or the chains need rebuilding.
	if (!ReadPunctuation(tok)) {
		Error("unknown punctuation %c", c);
		return 0;
	}
	return 1;
}

int kaLexer::ReadNumberToken(kaToken *tok) {
	if (!ReadNumber(tok)) {
		return 0;
	}
	if ((flags & LEXER_ALLOW_NUMBER_NAMES) && (IsLetter(PeekChar()) || PeekChar() == '_')) {
		// the name goes on after the digits, which stay at its front
		ReadName(tok);
	}
	return 1;
}

void kaLexer::UnreadToken(const kaToken *tok) {
	// The slot holds one token; a second would overwrite one that has not been read yet.
	if (tokenavailable) {
		kaLib::common->FatalError("kaLexer::unreadToken, unread token twice\n");
	}
	token = *tok;
	tokenavailable = 1;
}

int kaLexer::GetLastWhiteSpace(kaStr &whiteSpace) const {
	whiteSpace.Empty();
	if (!whiteSpaceStart_p || !whiteSpaceEnd_p) {
		return 0;
	}
	// The span runs from the end of the previous token to the start of this one, so comments in it
	// are copied along with the blanks.
	for (const char *p = whiteSpaceStart_p; p < whiteSpaceEnd_p; p++) {
		whiteSpace.Append(*p);
	}
	return whiteSpace.Length();
}

int kaLexer::GetLastWhiteSpaceStart() const {
	// An offset from the start of the buffer. 0 also stands for no token read yet.
	return whiteSpaceStart_p ? int(whiteSpaceStart_p - buffer) : 0;
}

int kaLexer::GetLastWhiteSpaceEnd() const {
	return whiteSpaceEnd_p ? int(whiteSpaceEnd_p - buffer) : 0;
}

// ---------------------------------------------------------------- expectations and checks

const char *tokenReading::TypeWord(int type) {
	switch (type) {
	case TT_STRING: return "string";
	case TT_LITERAL: return "literal";
	case TT_NUMBER: return "number";
	case TT_NAME: return "name";
	case TT_PUNCTUATION: return "punctuation";
	default: return "unknown type";
	}
}

// Only the last base named stays; the other properties follow in a fixed order.
kaStr tokenReading::NumberBitsWord(int subtype) {
	// The bases are assigned and the rest appended, each with a trailing blank that is stripped at
	// the end. Hex, unsigned and integer together give "hex unsigned integer".
	kaStr str;
	if (subtype & TT_DECIMAL) str = "decimal ";
	if (subtype & TT_HEX) str = "hex ";
	if (subtype & TT_OCTAL) str = "octal ";
	if (subtype & TT_BINARY) str = "binary ";
	if (subtype & TT_UNSIGNED) str += "unsigned ";
	if (subtype & TT_LONG) str += "long ";
	if (subtype & TT_FLOAT) str += "float ";
	if (subtype & TT_INTEGER) str += "integer ";
	str.StripTrailing(' ');
	return str;
}

int kaLexer::ExpectTokenString(const char *string) { return tokenReading::ExpectTokenString(*this, string); }
int kaLexer::ExpectTokenType(int type, int subtype, kaToken *tok) {
	return tokenReading::ExpectTokenType(*this, type, subtype, tok);
}
int kaLexer::ExpectAnyToken(kaToken *tok) { return tokenReading::ExpectAnyToken(*this, tok); }
int kaLexer::SkipUntilString(const char *string) { return tokenReading::SkipUntilString(*this, string); }
int kaLexer::SkipBracedSection(bool parseFirstBrace) { return tokenReading::SkipBracedSection(*this, parseFirstBrace); }
int kaLexer::ParseInt() { return tokenReading::ParseInt(*this); }
bool kaLexer::ParseBool() { return tokenReading::ParseBool(*this); }
float kaLexer::ParseFloat(bool *errorFlag) { return tokenReading::ParseFloat(*this, errorFlag); }
int kaLexer::Parse1DMatrix(int x, float *m) { return tokenReading::Parse1DMatrix(*this, x, m); }
int kaLexer::Parse2DMatrix(int y, int x, float *m) { return tokenReading::Parse2DMatrix(*this, y, x, m); }
int kaLexer::Parse3DMatrix(int z, int y, int x, float *m) { return tokenReading::Parse3DMatrix(*this, z, y, x, m); }
const char *kaLexer::ParseBracedSection(kaStr &out) { return tokenReading::ParseBracedSection(*this, out, -1); }

// The checks give a token back by undoing the read, not through the unread slot.

int kaLexer::CheckTokenString(const char *string) {
	return tokenReading::CheckTokenString(*this, UndoReadOf(), string);
}
int kaLexer::CheckTokenType(int type, int subtype, kaToken *tok) {
	return tokenReading::CheckTokenType(*this, UndoReadOf(), type, subtype, tok);
}
int kaLexer::PeekTokenString(const char *string) {
	return tokenReading::PeekTokenString(*this, UndoReadOf(), string);
}
int kaLexer::PeekTokenType(int type, int subtype, kaToken *tok) {
	return tokenReading::PeekTokenType(*this, UndoReadOf(), type, subtype, tok);
}
int kaLexer::SkipRestOfLine() { return tokenReading::SkipRestOfLine(*this, UndoReadOf()); }
const char *kaLexer::ParseRestOfLine(kaStr &out) { return tokenReading::ParseRestOfLine(*this, UndoReadOf(), out); }

int kaLexer::ReadTokenOnLine(kaToken *tok) {
	if (tokenReading::ReadTokenOnLine(*this, UndoReadOf(), tok)) {
		return 1;
	}
	// Failure leaves the caller with an empty token instead of whatever the attempt put there.
	tok->Empty();
	return 0;
}

// Works on raw characters from the read position, so comments and quotes are copied as text. The
// newline is consumed and counted but not copied.
const char *kaLexer::ReadRestOfLine(kaStr &out) {
	while (script_p < end_p && *script_p != '\0') {
		const char c = *script_p++;
		if (c == '\n') {
			line++;
			break;
		}
		// Tabs and other control characters each become one blank, so "a", a tab, "b" and a
		// carriage return end up as "a b" after stripping.
		out.Append((unsigned char)c <= ' ' ? ' ' : c);
	}
	out.StripLeading(' ');
	out.StripTrailing(' ');
	return out.c_str();
}

// ---------------------------------------------------------------- braced sections

const char *kaLexer::ParseBracedSectionExact(kaStr &out, int tabs) {
	out.Empty();
	if (!ExpectTokenString("{")) {
		return out.c_str();
	}
	out = "{";
	int depth = 1;
	// Decided once at the start because tabs changes with every brace: from -1, the first inner
	// '{' would bring it to 0 and seem to turn indentation on.
	const bool doTabs = tabs >= 0;
	bool skipWhite = false;
	while (depth && script_p < end_p && *script_p != '\0') {
		const char c = *script_p++;
		switch (c) {
		case '\t':
		case ' ':
			if (skipWhite) {
				// Continues the outer loop, dropping the old indentation. Blanks later in the line
				// are kept, since skipWhite is cleared at the first other character.
				continue;
			}
			break;
		case '\n':
			if (doTabs) {
				skipWhite = true;
				out += c;
				continue;
			}
			break;
		case '{':
			depth++;
			tabs++;
			break;
		case '}':
			depth--;
			tabs--;
			break;
		default:
			break;
		}
		// Indentation waits for the line's first character, because a closing brace must lower the
		// level first. With tabs at 1, a line starting with 'a' gets one tab and the final '}'
		// gets none.
		if (skipWhite) {
			// a '{' is written at the level before it, a '}' at the level after it
			for (int i = c == '{' ? tabs - 1 : tabs; i > 0; i--) {
				out += '\t';
			}
			skipWhite = false;
		}
		out += c;
	}
	return out.c_str();
}
