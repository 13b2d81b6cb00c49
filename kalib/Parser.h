// The preprocessing parser: reads tokens like kaLexer from a stack of scripts
// (for included files) and a list of tokens pushed back in front of them, and
// adds defines with parameters, stringizing and merging, conditional
// compilation, directives and computed numbers ($evalint, $evalfloat).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kalib/Lexer.h"

// Define flags.
enum {
	DEFINE_PROTECTED = 0x1,  // cannot be redefined or undefined
	DEFINE_BEING_DEFINED = 0x2,  // its own #define is still reading it
};

// Builtin defines.
enum {
	BUILTIN_LINE = 1,
	BUILTIN_FILE = 2,
	BUILTIN_DATE = 3,
	BUILTIN_TIME = 4,
	BUILTIN_STDC = 5,
};

// Conditional directive types.
enum {
	COND_IF = 1,
	COND_ELSE = 2,
	COND_ELIF = 4,
	COND_IFDEF = 8,
	COND_IFNDEF = 16,
};

const int DEFINE_PARM_LIMIT = 128;   // arguments of one define use
const int EVAL_VALUE_LIMIT = 64;     // values of one expression
const int EVAL_OPERATOR_LIMIT = 64;  // operators of one expression
// How many expansions may produce one token, and how deeply define uses may
// nest inside each other's arguments; defines that expand into each other
// stop here with an error.
const int DEFINE_NESTING_LIMIT = 128;
// Tokens that the expansion of one name read from a script may produce in all.
const int DEFINE_EXPANSION_LIMIT = 1 << 16;
// Tokens all expansions of one source may produce together: a few whole
// budgets to start with and a share for each token read from its scripts, so
// a short text whose every name runs to the limit costs about what a text
// of its expansions would (the clean texts from the marker share a budget of
// the same size).
const int DEFINE_EXPANSION_START = 2 * DEFINE_EXPANSION_LIMIT;
const int DEFINE_EXPANSION_PER_TOKEN = 256;
// Bytes of one token that stringizing or merging may make; nested defines
// could otherwise double a token's text at every level.
const int DEFINE_TOKEN_TEXT_LIMIT = 1 << 16;
// Scripts open at once through #include.
const int INCLUDE_DEPTH_LIMIT = 64;
// Directives run inside other directives (a parameter list is read through
// the preprocessor, which may meet another directive).
const int DIRECTIVE_NESTING_LIMIT = 32;

// A define; one allocation holds the record and its name right after it.
struct define_s {
	char *name;
	int flags;
	int builtin;       // 0 for an ordinary define, else BUILTIN_*
	int numparms;
	kaToken *parms;    // parameter names, in order
	kaToken *tokens;   // the body
	define_s *next;    // global define list
	define_s *hashnext;
};
typedef define_s define_t;

// An open conditional directive.
struct indent_s {
	int type;          // COND_*
	int skip;          // 1 while its tokens are discarded
	kaLexer *script;   // the script the directive stood in
	indent_s *next;
};
typedef indent_s indent_t;

class kaParser {
public:
	kaParser() : kaParser(0) {}
	explicit kaParser(int flags);
	kaParser(const char *filename, int flags = 0, bool OSPath = false);
	kaParser(const char *ptr, int length, const char *name, int flags = 0);
	~kaParser();
	kaParser(const kaParser &) = delete;
	kaParser &operator=(const kaParser &) = delete;

	int LoadFile(const char *filename, bool OSPath = false);
	int LoadMemory(const char *ptr, int length, const char *name);
	// keepDefines lets the next source see this one's defines.
	void FreeSource(bool keepDefines = false);
	int IsLoaded() const { return loaded; }

	// Adjacent strings join into one token. In line: most tokens are no
	// string, and the read is one call less.
	int ReadToken(kaToken *token) {
		if (!ReadTokenWithoutJoin(token)) {
			return 0;
		}
		if (token->type == TT_STRING && !(scriptstack->GetFlags() & LEXER_NO_STRING_CONCAT)) {
			JoinStrings(token);
		}
		return 1;
	}
	// Any number of tokens may be put back; the last one is read first.
	void UnreadToken(kaToken *token);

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
	const char *ParseRestOfLine(kaStr &out);
	int ParseInt();
	bool ParseBool();
	float ParseFloat();
	int Parse1DMatrix(int x, float *m);
	int Parse2DMatrix(int y, int x, float *m);
	int Parse3DMatrix(int z, int y, int x, float *m);
	const char *ParseBracedSection(kaStr &out, int tabs = -1);
	const char *ParseBracedSectionExact(kaStr &out, int tabs = -1);

	// The next script token marks the start; the text from there to the
	// current read position, raw or as its tokens joined.
	void SetMarker();
	void GetStringFromMarker(kaStr &out, bool clean = false);

	int AddDefine(const char *string);
	void AddBuiltinDefines();
	void AddGlobalDefinesToSource();
	define_t *CopyFirstDefine();

	void SetIncludePath(const char *path);
	void SetPunctuations(const punctuation_t *p) { punctuations = p; }
	const char *GetPunctuationFromId(int id);
	int GetPunctuationId(const char *p);
	void SetFlags(int flags);
	int GetFlags() const { return flags; }
	// The name of the script being read (empty when none).
	const char *GetFileName() const;
	// Counts the times the script being read changed (one begun, included,
	// finished or freed): a reader that asks GetFileName for every token may
	// keep its answer while this stays the same.
	int ScriptChanges() const { return scriptChanges; }
	int GetLineNum() const;
	int GetLastWhiteSpace(kaStr &whiteSpace) const;
	// Tokens this parser has made: by expansions, for define arguments, put
	// back, and for the clean texts from the marker; tests count work with it.
	long long TokensMade() const { return tokensMade; }

	// "file %s, line %d: %s" through the current script's lexer and its flags.
	void Error(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);

	static void SetBaseFolder(const char *path) { kaLexer::SetBaseFolder(path); }
	// Defines copied into every parser when it makes its define table.
	static int AddGlobalDefine(const char *string);
	static int RemoveGlobalDefine(const char *name);
	static void RemoveAllGlobalDefines();

	static define_t *DefineFromString(const char *string);
	static define_t *CopyDefine(define_t *define);
	static void FreeDefine(define_t *define);
	static define_t *FindDefine(define_t *defines, const char *name);
	static void PrintDefine(define_t *define);

private:
	int loaded = 0;
	kaStr filename;
	kaStr includepath;
	bool OSPath = false;
	const punctuation_t *punctuations = nullptr;
	int flags = 0;
	kaLexer *scriptstack = nullptr;
	int scriptChanges = 0;
	kaToken *tokens = nullptr;
	define_t **definehash = nullptr;
	// Which names the define table may hold, by their first character and
	// the low six bits of the second: a bit is set for every define put in
	// and kept until the table is freed, so a clear bit answers "no define"
	// without hashing the name.
	uint64_t defineShapes[256] = {};
	indent_t *indentstack = nullptr;
	int skip = 0;
	const char *marker_p = nullptr;
	const kaLexer *markerScript = nullptr;  // the script marker_p points into
	int expansionNesting = 0;   // define uses being expanded inside each other
	int expansionCount = 0;     // tokens made for the current script token
	int directiveNesting = 0;
	long long tokensMade = 0;
	long long expansionTotal = 0;       // tokens made by expansions in all
	long long expansionTotalLimit = -1;  // -1: expansionAllowance
	long long expansionAllowance = DEFINE_EXPANSION_START;  // grows with each token read
	// Expansion tokens the clean texts from the marker may still make: they
	// grow as the source's own allowance does, since a clean text reads again
	// what was read.
	long long markerAllowance = DEFINE_EXPANSION_START;
	int scriptsIncluded = 0;
	// The last clean text from the marker and the raw text it was made of.
	bool cleanValid = false;
	int cleanFlags = 0;
	kaStr cleanRaw;
	kaStr cleanText;

	static define_t *globaldefines;

	// A list of tokens linked through their next field, owned until released, so
	// that an error raised half-way frees what was built.
	struct TokenChain {
		kaToken *first = nullptr;
		kaToken *last = nullptr;

		TokenChain() = default;
		TokenChain(const TokenChain &) = delete;
		TokenChain &operator=(const TokenChain &) = delete;
		~TokenChain() { Free(first); }

		void Append(kaToken *t) {
			t->next = nullptr;
			if (last) {
				last->next = t;
			} else {
				first = t;
			}
			last = t;
		}
		kaToken *Release() {
			kaToken *f = first;
			first = last = nullptr;
			return f;
		}
		static void Free(kaToken *t) {
			while (t) {
				kaToken *n = t->next;
				delete t;
				t = n;
			}
		}
	};
	struct ArgumentLists;

	// Keeps a counter raised for a scope, also when an error unwinds it.
	class ScopedCount {
	public:
		explicit ScopedCount(int &counter) : counter(counter) { counter++; }
		~ScopedCount() { counter--; }
		ScopedCount(const ScopedCount &) = delete;
		ScopedCount &operator=(const ScopedCount &) = delete;

	private:
		int &counter;
	};

	void BeginSource(kaLexer *script, const char *name);
	void Report(bool error, const char *fmt, va_list args) const;
	void PushIndent(int type, int skip);
	void PopIndent(int *type, int *skip);
	void PopIndentsOfScript();
	void PushScript(kaLexer *script);
	void PopScript();
	// The next token put back, else the next of the scripts; read in line
	// while the current script has tokens left.
	int ReadSourceToken(kaToken *token) {
		if (tokens || !scriptstack) {
			return ReadPutBackToken(token);
		}
		if (!scriptstack->ReadToken(token)) {
			return ReadPastScriptEnd(token);
		}
		TookScriptToken(token);
		return 1;
	}
	// The first token put back; a parser with no script loaded is a fatal error.
	int ReadPutBackToken(kaToken *token);
	// After a read found the current script ended: the scripts it was
	// included from go on.
	int ReadPastScriptEnd(kaToken *token);
	// A token read from a script raises the expansion allowances and may
	// start the marker.
	void TookScriptToken(const kaToken *token) {
		markerAllowance += DEFINE_EXPANSION_PER_TOKEN;
		expansionAllowance += DEFINE_EXPANSION_PER_TOKEN;
		if (!marker_p) {
			marker_p = token->whiteSpaceEnd_p;
			markerScript = scriptstack;
		}
	}
	// The next token after the directives, the skipped regions and the
	// defines' expansions; in line for a token that is none of them.
	int ReadTokenWithoutJoin(kaToken *token) {
		if (!ReadSourceToken(token)) {
			return 0;
		}
		return IsPlainToken(*token) ? 1 : ReadAfterSpecialToken(token);
	}
	// Whether the token read is given out as it is: outside a skipped
	// region, no directive's mark and no name a define may have. A mark
	// that only starts with '#' or '$' goes the longer way, which tells.
	bool IsPlainToken(const kaToken &token) const {
		if (skip > 0) {
			return false;
		}
		if (token.type == TT_NAME) {
			return (token.flags & TOKEN_NO_EXPAND) || !MayBeDefine(token.c_str());
		}
		return token.type != TT_PUNCTUATION || (token.c_str()[0] != '#' && token.c_str()[0] != '$');
	}
	// The work a token that is not plain asks (a directive, a skipped
	// token, a define's expansion), then the reads on to the next plain
	// token; 0 where a read or a directive fails.
	int ReadAfterSpecialToken(kaToken *token);
	// The strings that follow the string token, also across defines,
	// directives and scripts, appended to it.
	void JoinStrings(kaToken *token);
	int ReadLine(kaToken *token);
	int UnreadSourceToken(kaToken *token);
	// UnreadSourceToken for the shared reading operations.
	auto PushBackOf() {
		return [this](kaToken &token) { UnreadSourceToken(&token); };
	}
	void UnreadSignToken();
	void UnreadMadeToken(const char *text, int type, int subtype, unsigned int intvalue, double floatvalue);
	void UnreadNumber(const char *text, int subtype, unsigned int intvalue, double floatvalue, bool negative);

	void EnsureDefineHash();
	void AddDefineToHash(define_t *define);
	define_t *FindHashedDefine(const char *name) const;
	static int DefineShapeBit(const char *name) { return name[0] == '\0' ? 0 : (unsigned char)name[1] & 63; }
	bool MayBeDefine(const char *name) const {
		return (defineShapes[(unsigned char)name[0]] >> DefineShapeBit(name)) & 1u;
	}
	// The link that points at the define of that name, or null.
	define_t **FindHashedDefineLink(const char *name) const;
	int FindDefineParm(define_t *define, const char *name) const;
	void AddBuiltinDefine(const char *name, int builtin);

	int ReadDefineParms(define_t *define, kaToken **parms, int maxparms);
	// False, with the token left empty, when the text would pass DEFINE_TOKEN_TEXT_LIMIT.
	bool StringizeTokens(kaToken *list, kaToken *token, int line);
	int MergeTokens(kaToken *t1, kaToken *t2);
	int ExpandBuiltinDefine(kaToken *deftoken, define_t *define, kaToken **firsttoken, kaToken **lasttoken);
	int ExpandDefine(kaToken *deftoken, define_t *define, kaToken **firsttoken, kaToken **lasttoken);
	int ExpandDefineIntoSource(kaToken *deftoken, define_t *define);
	// A copy of the token, counted in tokensMade.
	kaToken *MakeToken(const kaToken &token);
	void CleanText(const kaStr &raw, kaStr &out);
	void DropExpandedTokens();

	int ReadDirectiveName(kaToken *token, char introducer);
	int ReadNameOnLine(kaToken *token, const char *missing, const char *notAName);
	int ReadDirective();
	int Directive_define();
	int Directive_undef();
	int Directive_include();
	int Directive_if();
	int Directive_if_def(int type);
	int Directive_ifdef() { return Directive_if_def(COND_IFDEF); }
	int Directive_ifndef() { return Directive_if_def(COND_IFNDEF); }
	int Directive_elif();
	int Directive_else();
	int Directive_endif();
	int Directive_line();
	int Directive_error();
	int Directive_warning();
	int Directive_pragma();
	int Directive_eval();
	int Directive_evalfloat();

	int ReadDollarDirective();
	int DollarDirective_evalint();
	int DollarDirective_evalfloat();
	int Evaluate(int *intvalue, double *floatvalue, bool integer);
	int DollarEvaluate(int *intvalue, double *floatvalue, bool integer);
	int CollectExpressionName(kaToken *token, TokenChain &list, bool *defined, bool dollar);
	int EvaluateTokens(kaToken *tokens, int *intvalue, double *floatvalue, bool integer);
};
