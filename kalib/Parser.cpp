/*
 * Turns script text into preprocessed tokens: directives and conditionals are obeyed and names of
 * defines are replaced by their bodies. Tokens come from a stack of lexers, the top one being the
 * script in hand, but the pushed-back list goes first. An expansion is put into that same list, so
 * its result is read and expanded again. Defines live in a hash table owned by the parser and
 * filled with copies of the shared global list. A source has to be loaded before reading, and
 * FreeSource must run before another is loaded. Counters for nesting, for one use and for the
 * whole source bound the expansion.
 */
#include "kalib/Parser.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <memory>

#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "kalib/TokenReading.h"
#include "kalib/services/Common.h"

// Shared by all parsers and linked through next, newest first. Parsers only take copies into their
// own tables, so an entry can be removed here without touching a parser that is reading.
define_t *kaParser::globaldefines = nullptr;

namespace {

// Must stay a power of two, as NameHash cuts its result to the table with a mask of this size
// minus one.
const int DEFINE_HASH_SIZE = 2048;

// Weights each character by its place, so "ab" sums to 23303 and "ba" to 23302, then folds the
// higher bits in. For "a" the sum is 97 * 119 = 11543; 11543 >> 10 is 11, the exclusive or gives
// 11548, and the mask leaves slot 1308.
int NameHash(const char *name) {
	unsigned int hash = 0;
	for (int i = 0; name[i] != '\0'; i++) {
		hash += (unsigned char)name[i] * unsigned(i + 119);
	}
	return int(((hash >> 10) ^ (hash >> 20) ^ hash) & (DEFINE_HASH_SIZE - 1));
}

// The token's text is the one character c (not NUL), as a comparison with a
// one-character text finds, without a call for every token read.
inline bool IsSingleChar(const kaToken &token, char c) {
	// The second character is looked at only when the first equals c, which is not NUL, so the
	// test stays inside the text even for an empty token.
	const char *text = token.c_str();
	return text[0] == c && text[1] == '\0';
}

// A define record with its name stored right after it.
define_t *NewDefine(const char *name, bool cleared) {
	// Record and name share one block, the 1 being for the terminating NUL, so a single Mem_Free
	// releases both and the name must never be freed or replaced by itself.
	const int size = int(sizeof(define_t)) + int(strlen(name)) + 1;
	define_t *define = static_cast<define_t *>(cleared ? Mem_ClearedAlloc(size) : Mem_Alloc(size));
	// Every link, count and token list starts at zero either way; the cleared allocation has done
	// this already.
	if (!cleared) {
		memset(define, 0, sizeof(define_t));
	}
	define->name = reinterpret_cast<char *>(define) + sizeof(define_t);
	strcpy(define->name, name);
	return define;
}


}  // namespace


// The argument lists of one define use.
struct kaParser::ArgumentLists {
	kaToken *parms[DEFINE_PARM_LIMIT] = {};
	ArgumentLists() = default;
	ArgumentLists(const ArgumentLists &) = delete;
	ArgumentLists &operator=(const ArgumentLists &) = delete;
	// Runs on every way out of ExpandDefine, errors included. The lists can be freed even after
	// success because the expansion holds copies of the argument tokens.
	~ArgumentLists() {
		for (kaToken *p : parms) {
			TokenChain::Free(p);
		}
	}
};

// ---------------------------------------------------------------- sources

kaParser::kaParser(int flags_) {
	flags = flags_;
}

// The delegated constructor has finished before the load starts, so the destructor still cleans up
// if loading unwinds. The result of the load is not passed on here.
kaParser::kaParser(const char *name, int flags_, bool OSPath_) : kaParser(flags_) {
	LoadFile(name, OSPath_);
}

kaParser::kaParser(const char *ptr, int length, const char *name, int flags_) : kaParser(flags_) {
	LoadMemory(ptr, length, name);
}

kaParser::~kaParser() {
	FreeSource(false);
}

// The common end of both loaders: takes ownership of the script and resets everything left from an
// earlier source. The lexer was made with flags 0, so the parser's flags and punctuations have to
// be set before the first token is read.
void kaParser::BeginSource(kaLexer *script, const char *name) {
	script->SetFlags(flags);
	script->SetPunctuations(punctuations);
	script->next = nullptr;
	filename = name;
	scriptstack = script;
	scriptChanges++;
	TokenChain::Free(tokens);
	tokens = nullptr;
	while (indentstack) {
		indent_t *indent = indentstack;
		indentstack = indent->next;
		Mem_Free(indent);
	}
	skip = 0;
	marker_p = nullptr;
	markerScript = nullptr;
	// The budgets for expansion begin anew with each source, so one source cannot use up what the
	// next may expand.
	markerAllowance = DEFINE_EXPANSION_START;
	expansionTotal = 0;
	expansionAllowance = DEFINE_EXPANSION_START;
	cleanValid = false;
	loaded = 1;
	// Does nothing when a table exists already, which is how defines kept by FreeSource(true)
	// carry over to the next source.
	EnsureDefineHash();
}

int kaParser::LoadFile(const char *name, bool OSPath_) {
	if (loaded) {
		kaLib::common->FatalError("kaParser::loadFile: another source already loaded");
	}
	// the lexer's own loading messages use no flags
	std::unique_ptr<kaLexer> script(new kaLexer(0));
	// On failure the lexer is deleted by its owner and the parser stays unloaded, so another load
	// may be tried.
	if (!script->LoadFile(name, OSPath_)) {
		return 0;
	}
	OSPath = OSPath_;
	BeginSource(script.release(), name);
	return 1;
}

int kaParser::LoadMemory(const char *ptr, int length, const char *name) {
	if (loaded) {
		kaLib::common->FatalError("kaParser::loadMemory: another source already loaded");
	}
	std::unique_ptr<kaLexer> script(new kaLexer(0));
	script->LoadMemory(ptr, length, name);
	BeginSource(script.release(), name);
	return 1;
}

// Returns the parser to the unloaded state. With keepDefines the hash table survives for the next
// load; without it the table, its defines and the shape bits that describe them go together.
void kaParser::FreeSource(bool keepDefines) {
	while (scriptstack) {
		kaLexer *script = scriptstack;
		scriptstack = script->next;
		scriptChanges++;
		delete script;
	}
	TokenChain::Free(tokens);
	tokens = nullptr;
	while (indentstack) {
		indent_t *indent = indentstack;
		indentstack = indent->next;
		Mem_Free(indent);
	}
	skip = 0;
	if (!keepDefines && definehash) {
		for (int i = 0; i < DEFINE_HASH_SIZE; i++) {
			while (definehash[i]) {
				define_t *define = definehash[i];
				definehash[i] = define->hashnext;
				FreeDefine(define);
			}
		}
		Mem_Free(definehash);
		definehash = nullptr;
		// The bits are only ever added while the table lives, so they have to be cleared with it,
		// or lookups in the next table would be let through for names it does not hold.
		memset(defineShapes, 0, sizeof(defineShapes));
	}
	marker_p = nullptr;
	markerScript = nullptr;
	loaded = 0;
}

void kaParser::SetFlags(int f) {
	flags = f;
	// Each lexer holds flags of its own, so the scripts waiting below the current one must be told
	// too, or the old flags would return once the top script ends.
	for (kaLexer *s = scriptstack; s; s = s->next) {
		s->SetFlags(f);
	}
}

void kaParser::SetIncludePath(const char *path) {
	includepath = path;
	const int len = includepath.Length();
	// Makes sure that a file name can be appended directly: "base" becomes "base/", while "base/"
	// and an empty path stay as they are.
	if (len > 0 && includepath[len - 1] != '/' && includepath[len - 1] != '\\') {
		includepath += '/';
	}
}

const char *kaParser::GetPunctuationFromId(int id) {
	return kaLexer::PunctuationFromId(punctuations, id);
}

int kaParser::GetPunctuationId(const char *p) {
	return kaLexer::PunctuationId(punctuations, p);
}

const char *kaParser::GetFileName() const {
	return scriptstack ? scriptstack->GetFileName() : "";
}

int kaParser::GetLineNum() const {
	return scriptstack ? scriptstack->GetLineNum() : 0;
}

int kaParser::GetLastWhiteSpace(kaStr &whiteSpace) const {
	if (!scriptstack) {
		whiteSpace.Empty();
		return 0;
	}
	return scriptstack->GetLastWhiteSpace(whiteSpace);
}

// Through the current script's lexer, so its flags decide; nothing without one.
void kaParser::Report(bool error, const char *fmt, va_list args) const {
	if (!scriptstack) {
		return;
	}
	char text[1024];
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);  // a longer message is cut
	if (error) {
		// The text is already formatted, so it goes through "%s"; a percent sign in it would
		// otherwise be taken for another format.
		scriptstack->Error("%s", text);
	} else {
		scriptstack->Warning("%s", text);
	}
}

void kaParser::Error(const char *fmt, ...) const {
	va_list args;
	va_start(args, fmt);
	Report(true, fmt, args);
	va_end(args);
}

void kaParser::Warning(const char *fmt, ...) const {
	va_list args;
	va_start(args, fmt);
	Report(false, fmt, args);
	va_end(args);
}

// ---------------------------------------------------------------- scripts and conditionals

void kaParser::PushIndent(int type, int skip_) {
	// Remembers the script that opened the conditional, so that it can be closed only there.
	indent_t *indent = static_cast<indent_t *>(Mem_Alloc(int(sizeof(indent_t))));
	indent->type = type;
	indent->script = scriptstack;
	indent->skip = skip_ != 0;
	// skip counts the open conditionals that skip. With two nested ones it is 2, and closing the
	// inner leaves 1, so the outer region is still skipped.
	skip += indent->skip;
	indent->next = indentstack;
	indentstack = indent;
}

void kaParser::PopIndent(int *type, int *skip_) {
	*type = 0;
	*skip_ = 0;
	indent_t *indent = indentstack;
	// Type 0 tells the caller that this script has no open conditional. One opened by the
	// including script is not touched, so an included file cannot close it.
	if (!indent || indent->script != scriptstack) {
		return;
	}
	*type = indent->type;
	*skip_ = indent->skip;
	indentstack = indent->next;
	skip -= indent->skip;
	Mem_Free(indent);
}

void kaParser::PopIndentsOfScript() {
	int type, skip_;
	// The same test as in PopIndent, so each pass removes one entry and the loop ends. It has to
	// run while the script is still on top, as the warning is reported through it.
	while (indentstack && indentstack->script == scriptstack) {
		Warning("missing #endif");
		PopIndent(&type, &skip_);
	}
}

// Takes ownership: the script is deleted by PopScript at its end or by FreeSource.
void kaParser::PushScript(kaLexer *script) {
	scriptsIncluded++;
	script->next = scriptstack;
	scriptstack = script;
	scriptChanges++;
}

void kaParser::PopScript() {
	// conditionals of a script never outlive it, however it ended
	PopIndentsOfScript();
	kaLexer *script = scriptstack;
	// The marker points into this lexer's text, so it must not outlive the lexer.
	if (markerScript == script) {
		marker_p = nullptr;
		markerScript = nullptr;
	}
	// The script below becomes current before the old one is deleted. There has to be a script to
	// pop, as the top is not tested for null.
	scriptstack = script->next;
	scriptChanges++;
	delete script;
}

// ---------------------------------------------------------------- raw tokens

int kaParser::ReadPutBackToken(kaToken *token) {
	if (!scriptstack) {
		kaLib::common->FatalError("kaParser::ReadSourceToken: not loaded");
	}
	// The list must not be empty; ReadPastScriptEnd tests it before calling.
	kaToken *t = tokens;
	tokens = t->next;
	*token = *t;
	delete t;
	return 1;
}

int kaParser::ReadPastScriptEnd(kaToken *token) {
	// Called when the current script gives no more tokens: closes it and goes on in the script
	// that included it, through several levels if those have ended as well.
	int changedScript = 0;
	for (;;) {
		if (scriptstack->EndOfFile()) {
			PopIndentsOfScript();
			changedScript = 1;
		}
		// the first script stays, so reading past the end keeps giving 0; a
		// directive's arguments end with its script too: were the script popped
		// while a directive reads, an unfinished "#include <a" at the end of "a"
		// would pop "a" and include it again, for ever
		if (!scriptstack->next || directiveNesting > 0) {
			return 0;
		}
		PopScript();
		if (tokens) {
			return ReadPutBackToken(token);
		}
		if (scriptstack->ReadToken(token)) {
			// Text after an included file counts as being on a new line. Without the extra line,
			// ReadLine could take the token for a continuation of the line before it.
			token->linesCrossed += changedScript;
			TookScriptToken(token);
			return 1;
		}
	}
}

kaToken *kaParser::MakeToken(const kaToken &token) {
	// Counts the tokens created, a number that CleanText also adds to this parser for its
	// temporary one.
	tokensMade++;
	return new kaToken(token);
}

int kaParser::UnreadSourceToken(kaToken *token) {
	// Stores a copy, so the caller keeps its own token. The list gives the last one first: to have
	// a read before b, b must be unread before a.
	kaToken *t = MakeToken(*token);
	t->next = tokens;
	tokens = t;
	return 1;
}

void kaParser::UnreadToken(kaToken *token) {
	UnreadSourceToken(token);
}

// A token the parser makes itself: on the current line, with no white space.
void kaParser::UnreadMadeToken(const char *text, int type, int subtype, unsigned int intvalue, double floatvalue) {
	kaToken token;
	token = text;
	token.type = type;
	token.subtype = subtype;
	token.intvalue = intvalue;
	token.floatvalue = floatvalue;
	// Needs a current script, since the line is taken from it.
	token.line = scriptstack->GetLineNum();
	token.linesCrossed = 0;
	token.flags = 0;
	// Without a place in the text, the token is ignored when GetStringFromMarker looks for the end
	// of the text read so far.
	token.whiteSpaceStart_p = nullptr;
	token.whiteSpaceEnd_p = nullptr;
	UnreadSourceToken(&token);
}

// As the pushed-back list gives the last token first, a number that is to follow the sign must be
// unread before it.
void kaParser::UnreadSignToken() {
	UnreadMadeToken("-", TT_PUNCTUATION, PUNC_SUB, 0, 0);
}

// The next token of a directive's logical line; a backslash continues it.
int kaParser::ReadLine(kaToken *token) {
	// The first token must be on the line of the token before it; after a backslash one line may
	// be crossed. In "a \" followed by "b" on the next line, b has linesCrossed 1 and is accepted,
	// while a token two lines down is not.
	int crossline = 0;
	do {
		if (!ReadSourceToken(token)) {
			return 0;
		}
		if (token->linesCrossed > crossline) {
			// The token belongs to the next line, so it is given back before the end of this one
			// is reported.
			UnreadSourceToken(token);
			return 0;
		}
		crossline = 1;
	} while (token->type == TT_PUNCTUATION && *token == "\\");
	return 1;
}

// ---------------------------------------------------------------- preprocessed tokens

int kaParser::ReadAfterSpecialToken(kaToken *token) {
	// Handles the token in hand and then each following one until a token is fit to return. The
	// order of the tests matters: "#" comes before the skip test, and the skip test before "$" and
	// defines, so nothing but "#" directives acts in a skipped region.
	for (;;) {
		if (token->type == TT_PUNCTUATION && IsSingleChar(*token, '#')) {
			// directives run in skipped regions too, so the conditionals can end them
			if (!ReadDirective()) {
				return 0;
			}
		} else if (skip > 0) {
			// skipped
		} else if (token->type == TT_PUNCTUATION && IsSingleChar(*token, '$') &&
		           !(scriptstack->GetFlags() & LEXER_NO_DOLLAR_DIRECTIVES) && ReadDollarDirective()) {
			// a directive of its own line
		} else {
			// The cheap MayBeDefine test spares most names the hash lookup. A "$" that was not
			// taken as a directive also ends up here and, not being a name, is returned as it is.
			define_t *define = token->type == TT_NAME && !(token->flags & TOKEN_NO_EXPAND) && MayBeDefine(token->c_str())
			                       ? FindHashedDefine(token->c_str())
			                       : nullptr;
			if (!define) {
				return 1;
			}
			// The expansion goes into the pushed-back list and is read by the next pass, which is
			// how defines inside a body get expanded.
			if (!ExpandDefineIntoSource(token, define)) {
				return 0;
			}
		}
		if (!ReadSourceToken(token)) {
			return 0;
		}
		if (IsPlainToken(*token)) {
			return 1;
		}
	}
}

void kaParser::JoinStrings(kaToken *token) {
	kaToken nextToken;
	// Reads without joining, so that the following strings are gathered by this loop and not by
	// recursion. "a" "b" "c" becomes abc; the first other token is given back.
	while (ReadTokenWithoutJoin(&nextToken)) {
		if (nextToken.type != TT_STRING) {
			UnreadSourceToken(&nextToken);
			break;
		}
		*token += nextToken;
	}
	// The subtype of a string is its length, which the appending has changed: 3 for abc.
	token->subtype = token->Length();
}

// ---------------------------------------------------------------- defines

void kaParser::EnsureDefineHash() {
	if (definehash) {
		return;
	}
	definehash = static_cast<define_t **>(Mem_ClearedAlloc(DEFINE_HASH_SIZE * int(sizeof(define_t *))));
	// The table frees its own entries, while the global ones live on, so copies go in.
	for (define_t *define = globaldefines; define; define = define->next) {
		AddDefineToHash(CopyDefine(define));
	}
}

void kaParser::AddDefineToHash(define_t *define) {
	// The table must exist and takes ownership. The new define goes to the front of its chain and
	// so hides an earlier one of the same name without removing it.
	const int hash = NameHash(define->name);
	define->hashnext = definehash[hash];
	definehash[hash] = define;
	// MayBeDefine relies on this bit to turn names away early, so a define put into the table by
	// any other route could be missed by lookups.
	defineShapes[(unsigned char)define->name[0]] |= uint64_t(1) << DefineShapeBit(define->name);
}

// Gives the address of the pointer to the define, so that a caller can unlink it without walking
// the chain again. Null when there is no table or no such name; case matters.
define_t **kaParser::FindHashedDefineLink(const char *name) const {
	if (!definehash || !MayBeDefine(name)) {
		return nullptr;
	}
	for (define_t **link = &definehash[NameHash(name)]; *link; link = &(*link)->hashnext) {
		if (!strcmp((*link)->name, name)) {
			return link;
		}
	}
	return nullptr;
}

define_t *kaParser::FindHashedDefine(const char *name) const {
	define_t **link = FindHashedDefineLink(name);
	return link ? *link : nullptr;
}

// The index is also the slot of the argument in ArgumentLists, and -1 means that the name is no
// parameter.
int kaParser::FindDefineParm(define_t *define, const char *name) const {
	int i = 0;
	for (kaToken *p = define->parms; p; p = p->next, i++) {
		if (*p == name) {
			return i;
		}
	}
	return -1;
}

// Searches a list linked through next, like the global one; the chains of the hash table use
// hashnext instead.
define_t *kaParser::FindDefine(define_t *defines, const char *name) {
	for (define_t *d = defines; d; d = d->next) {
		if (!strcmp(d->name, name)) {
			return d;
		}
	}
	return nullptr;
}

define_t *kaParser::CopyDefine(define_t *define) {
	// The new record has null links, so the copy belongs to no list until it is added to one.
	define_t *copy = NewDefine(define->name, false);
	copy->flags = define->flags;
	copy->builtin = define->builtin;
	copy->numparms = define->numparms;
	TokenChain parms, body;
	for (kaToken *t = define->parms; t; t = t->next) {
		parms.Append(new kaToken(*t));
	}
	for (kaToken *t = define->tokens; t; t = t->next) {
		body.Append(new kaToken(*t));
	}
	copy->parms = parms.Release();
	copy->tokens = body.Release();
	return copy;
}

// The define must be unlinked from its list or chain first. Its name needs no call, being part of
// the same block.
void kaParser::FreeDefine(define_t *define) {
	TokenChain::Free(define->parms);
	TokenChain::Free(define->tokens);
	Mem_Free(define);
}

void kaParser::PrintDefine(define_t *define) {
	kaLib::common->Printf("define->name = %s\n", define->name);
	kaLib::common->Printf("define->flags = %d\n", define->flags);
	kaLib::common->Printf("define->builtin = %d\n", define->builtin);
	kaLib::common->Printf("define->numparms = %d\n", define->numparms);
}

define_t *kaParser::CopyFirstDefine() {
	if (!definehash) {
		return nullptr;
	}
	// First means lowest slot and front of its chain, not first defined, so the result is
	// predictable only for a table with one define.
	for (int i = 0; i < DEFINE_HASH_SIZE; i++) {
		if (definehash[i]) {
			return CopyDefine(definehash[i]);
		}
	}
	return nullptr;
}

define_t *kaParser::DefineFromString(const char *string) {
	kaParser src;
	// an empty table of its own, so the one define in it is the one made here
	src.definehash = static_cast<define_t **>(Mem_ClearedAlloc(DEFINE_HASH_SIZE * int(sizeof(define_t *))));
	src.LoadMemory(string, int(strlen(string)), "*defineString");
	// The directive is run directly on the string, which therefore starts with the name, without
	// "#define" in front.
	if (!src.Directive_define()) {
		return nullptr;
	}
	// A copy is needed because the table of src is freed when this function returns.
	return src.CopyFirstDefine();
}

int kaParser::AddDefine(const char *string) {
	define_t *define = DefineFromString(string);
	if (!define) {
		return 0;
	}
	// Works before a source is loaded too. The table is made first, so the new define goes in
	// front of a global one with the same name.
	EnsureDefineHash();
	AddDefineToHash(define);
	return 1;
}

void kaParser::AddBuiltinDefine(const char *name, int builtin) {
	define_t *define = NewDefine(name, false);
	// Has no body: a non-zero builtin makes ExpandDefine compute the token at each use.
	define->flags = DEFINE_PROTECTED;
	define->builtin = builtin;
	AddDefineToHash(define);
}

void kaParser::AddBuiltinDefines() {
	EnsureDefineHash();
	AddBuiltinDefine("__LINE__", BUILTIN_LINE);
	AddBuiltinDefine("__FILE__", BUILTIN_FILE);
	AddBuiltinDefine("__DATE__", BUILTIN_DATE);
	AddBuiltinDefine("__TIME__", BUILTIN_TIME);
	AddBuiltinDefine("__STDC__", BUILTIN_STDC);
}

void kaParser::AddGlobalDefinesToSource() {
	if (!definehash) {
		EnsureDefineHash();  // a new table takes the global defines by itself
		return;
	}
	// The copies go in front of what the table already holds, so they win over older defines of
	// the same name.
	for (define_t *define = globaldefines; define; define = define->next) {
		AddDefineToHash(CopyDefine(define));
	}
}

int kaParser::AddGlobalDefine(const char *string) {
	define_t *define = DefineFromString(string);
	if (!define) {
		return 0;
	}
	// Reaches parsers whose table is made from now on; one that has a table takes it only through
	// AddGlobalDefinesToSource.
	define->next = globaldefines;
	globaldefines = define;
	return 1;
}

int kaParser::RemoveGlobalDefine(const char *name) {
	// Walking the pointers themselves lets the first entry be unlinked like any other. Copies
	// already in a parser's table stay.
	for (define_t **link = &globaldefines; *link; link = &(*link)->next) {
		if (!strcmp((*link)->name, name)) {
			define_t *define = *link;
			*link = define->next;
			FreeDefine(define);
			return 1;
		}
	}
	return 0;
}

void kaParser::RemoveAllGlobalDefines() {
	while (globaldefines) {
		define_t *define = globaldefines;
		globaldefines = define->next;
		FreeDefine(define);
	}
}

// ---------------------------------------------------------------- expansion

int kaParser::ReadDefineParms(define_t *define, kaToken **parms, int maxparms) {
	// Collects the tokens between the parentheses into one list per argument. The lists belong to
	// the caller, which frees them after an error as well.
	kaToken token;
	if (!ReadSourceToken(&token)) {
		Error("define '%s' missing parameters", define->name);
		return 0;
	}
	if (define->numparms > maxparms) {
		Error("define with more than %d parameters", maxparms);
		return 0;
	}
	if (token.type != TT_PUNCTUATION || token != "(") {
		UnreadSourceToken(&token);
		Error("define '%s' missing parameters", define->name);
		return 0;
	}
	// Starts at 1 for the parenthesis just read. In (f(a,b),c) the inner comma is met at depth 2
	// and kept, so, if f is no define, the arguments are f(a,b) and c.
	int depth = 1;
	for (int numparms = 0;;) {
		kaToken *last = nullptr;
		int seen = 0;
		bool done = false;
		for (;;) {
			if (!ReadSourceToken(&token)) {
				Error("define '%s' incomplete", define->name);
				return 0;
			}
			if (token.type == TT_PUNCTUATION) {
				if (token == "," && depth <= 1) {
					break;
				}
				if (token == ")" && --depth <= 0) {
					done = true;
					break;
				}
				if (token == "(") {
					depth++;
				}
			}
			if (token.type == TT_NAME && !(token.flags & TOKEN_NO_EXPAND)) {
				// arguments are expanded before they are put in
				define_t *inner = FindHashedDefine(token.c_str());
				if (inner) {
					// The expansion is pushed back and read by this same loop, so its commas and
					// parentheses count: an argument P with the body 1,2 fills two parameters.
					if (!ExpandDefineIntoSource(&token, inner)) {
						return 0;
					}
					continue;
				}
			}
			seen++;
			// Tokens beyond the last parameter are read, to reach the closing parenthesis, but not
			// stored.
			if (numparms < define->numparms) {
				kaToken *t = MakeToken(token);
				t->next = nullptr;
				if (last) {
					last->next = t;
				} else {
					parms[numparms] = t;
				}
				last = t;
			}
		}
		if (!seen) {
			Warning("too many comma's");
		}
		if (numparms >= define->numparms) {
			Warning("too many define parameters");
		}
		if (++numparms >= maxparms) {
			Error("define '%s' with too many parameters", define->name);
			return 0;
		}
		if (done) {
			if (define->numparms > 0 && !parms[define->numparms - 1]) {
				Warning("too few define parameters");
			}
			return 1;
		}
	}
}

// Joins the texts with nothing between them, so the argument a + b gives a+b. The length is summed
// up first, so a text over the limit is never built.
bool kaParser::StringizeTokens(kaToken *list, kaToken *token, int line) {
	token->Empty();
	int length = 0;
	for (kaToken *t = list; t; t = t->next) {
		length += t->Length();
		if (length > DEFINE_TOKEN_TEXT_LIMIT) {
			return false;
		}
	}
	for (kaToken *t = list; t; t = t->next) {
		*token += *t;
	}
	token->type = TT_STRING;
	token->subtype = token->Length();
	token->whiteSpaceStart_p = nullptr;
	token->whiteSpaceEnd_p = nullptr;
	token->line = line;
	token->linesCrossed = 0;
	token->flags = 0;
	token->intvalue = 0;
	token->floatvalue = 0;
	return true;
}

// Appends t2 to t1 when the kinds fit, else changes no text and gives 0. A name takes a name or an
// integer (a and 1 give a1), a string takes a string, and decimal numbers join (1 and 2 give 12)
// unless both are floats. The caller unlinks and deletes t2.
int kaParser::MergeTokens(kaToken *t1, kaToken *t2) {
	bool merge = false;
	if (t1->type == TT_NAME) {
		merge = t2->type == TT_NAME || (t2->type == TT_NUMBER && !(t2->subtype & TT_FLOAT));
	} else if (t1->type == TT_STRING) {
		merge = t2->type == TT_STRING;
	} else if (t1->type == TT_NUMBER && t2->type == TT_NUMBER) {
		merge = !(t1->subtype & (TT_HEX | TT_BINARY)) && !(t2->subtype & (TT_HEX | TT_BINARY)) &&
		        (!(t1->subtype & TT_FLOAT) || !(t2->subtype & TT_FLOAT));
		// the value follows the new text
		t1->subtype &= ~TT_VALUES_COMPUTED;
	}
	if (!merge) {
		return 0;
	}
	*t1 += *t2;
	return 1;
}

int kaParser::ExpandBuiltinDefine(kaToken *deftoken, define_t *define, kaToken **firsttoken, kaToken **lasttoken) {
	std::unique_ptr<kaToken> token(new kaToken(*deftoken));
	token->next = nullptr;
	switch (define->builtin) {
	case BUILTIN_LINE:
		*token = va("%d", deftoken->line);
		// The values are set along with TT_VALUES_COMPUTED, so the flag is true to the text.
		token->intvalue = unsigned(deftoken->line);
		token->floatvalue = deftoken->line;
		token->type = TT_NUMBER;
		token->subtype = TT_DECIMAL | TT_INTEGER | TT_VALUES_COMPUTED;
		token->flags = 0;
		break;
	case BUILTIN_FILE:
		*token = scriptstack->GetFileName();
		token->type = TT_NAME;
		token->subtype = token->Length();
		break;
	case BUILTIN_DATE:
	case BUILTIN_TIME: {
		const time_t t = time(nullptr);
		struct tm local;
		if (!localtime_r(&t, &local)) {
			memset(&local, 0, sizeof(local));
		}
		char text[64];
		// When strftime gives 0 the buffer's contents are unspecified, so it is made an empty
		// text.
		if (!strftime(text, sizeof(text), define->builtin == BUILTIN_DATE ? "\"%b %d %Y\"" : "\"%H:%M:%S\"", &local)) {
			text[0] = '\0';
		}
		*token = text;
		token->type = TT_STRING;
		token->subtype = token->Length();
		break;
	}
	// Null pointers with a result of 1: the use disappears after a warning and reading goes on.
	default:
		Warning("__STDC__ not supported\n");
		*firsttoken = *lasttoken = nullptr;
		return 1;
	}
	*firsttoken = *lasttoken = token.release();
	return 1;
}

int kaParser::ExpandDefine(kaToken *deftoken, define_t *define, kaToken **firsttoken, kaToken **lasttoken) {
	*firsttoken = *lasttoken = nullptr;
	// Two ways to nest without end are stopped. If A stands for B and B for A, each round pushes
	// back a token one level deeper until expansionDepth reaches the limit. Defines used inside
	// arguments recurse through ReadDefineParms instead, and expansionNesting counts those calls.
	if (deftoken->expansionDepth >= DEFINE_NESTING_LIMIT || expansionNesting >= DEFINE_NESTING_LIMIT) {
		Error("define '%s' nested more than %d deep", define->name, DEFINE_NESTING_LIMIT);
		DropExpandedTokens();
		return 0;
	}
	if (deftoken->expansionDepth == 0 && expansionNesting == 0) {
		expansionCount = 0;  // a name read from a script starts a new budget
	}
	ScopedCount nesting(expansionNesting);
	TokenChain out;
	// every token made counts against the budget as soon as it is made, so a
	// long argument used many times stops early too
	auto produce = [&](kaToken *t) {
		// The chain owns the token before any test can fail, so callers need not free it when this
		// gives false.
		out.Append(t);
		// The depth is only ever raised. From a name of depth 0 a body token gets 1, while an
		// argument token that already has depth 3 keeps it; lowering it would let a recursion
		// escape the limit.
		if (t->expansionDepth <= deftoken->expansionDepth) {
			t->expansionDepth = deftoken->expansionDepth + 1;
		}
		tokensMade++;
		if (++expansionCount > DEFINE_EXPANSION_LIMIT) {
			Error("define '%s' expands to more than %d tokens", define->name, DEFINE_EXPANSION_LIMIT);
			DropExpandedTokens();
			return false;
		}
		// A limit of zero or more, as CleanText sets for its temporary parser, replaces the
		// allowance of the source. The sum covers all uses since the source was loaded, unlike
		// expansionCount.
		if (++expansionTotal > (expansionTotalLimit >= 0 ? expansionTotalLimit : expansionAllowance)) {
			Error("define '%s' expands to more tokens than the text read so far allows", define->name);
			DropExpandedTokens();
			return false;
		}
		return true;
	};
	if (define->builtin) {
		kaToken *first, *last;
		if (!ExpandBuiltinDefine(deftoken, define, &first, &last)) {
			return 0;
		}
		if (first && !produce(first)) {
			return 0;
		}
	} else {
		ArgumentLists args;
		if (define->numparms && !ReadDefineParms(define, args.parms, DEFINE_PARM_LIMIT)) {
			return 0;
		}
		for (kaToken *dt = define->tokens; dt; dt = dt->next) {
			const int parmnum = dt->type == TT_NAME ? FindDefineParm(define, dt->c_str()) : -1;
			if (parmnum >= 0) {
				// A parameter may occur several times in the body, so each place gets copies. An
				// empty argument has a null list and adds nothing.
				for (kaToken *pt = args.parms[parmnum]; pt; pt = pt->next) {
					if (!produce(new kaToken(*pt))) {
						return 0;
					}
				}
			} else if (dt->type == TT_PUNCTUATION && *dt == "#") {
				const int stringized = dt->next && define->numparms && dt->next->type == TT_NAME
				                           ? FindDefineParm(define, dt->next->c_str())
				                           : -1;
				// Only the "#" is dropped; the token after it is handled by the next pass like any
				// other.
				if (stringized < 0) {
					Warning("stringizing operator without define parameter");
					continue;
				}
				kaToken *t = new kaToken;
				if (!StringizeTokens(args.parms[stringized], t, deftoken->line)) {
					delete t;
					Error("define '%s' stringizes to more than %d bytes", define->name, DEFINE_TOKEN_TEXT_LIMIT);
					DropExpandedTokens();
					return 0;
				}
				if (!produce(t)) {
					return 0;
				}
				// Steps over the parameter name, which the string has replaced.
				dt = dt->next;
			} else {
				kaToken *t = new kaToken(*dt);
				// Body tokens take the line of the use and not of the definition, so a __LINE__ in
				// a body gives the line where the define was used.
				t->line = deftoken->line;
				if (!produce(t)) {
					return 0;
				}
			}
		}
		// a ## b ## c merges fully: the merged token is looked at again
		for (kaToken *t = out.first; t;) {
			kaToken *op = t->next;
			if (op && op->type == TT_PUNCTUATION && *op == "##" && op->next) {
				kaToken *right = op->next;
				if (t->Length() + right->Length() > DEFINE_TOKEN_TEXT_LIMIT) {
					Error("define '%s' merges to more than %d bytes", define->name, DEFINE_TOKEN_TEXT_LIMIT);
					DropExpandedTokens();
					return 0;
				}
				if (!MergeTokens(t, right)) {
					Error("can't merge '%s' with '%s'", t->c_str(), right->c_str());
					return 0;
				}
				t->next = right->next;
				// The end of the chain must not stay on the token about to be deleted, as
				// ExpandDefineIntoSource links the pushed-back list to it.
				if (out.last == right) {
					out.last = t;
				}
				delete op;
				delete right;
				continue;
			}
			t = op;
		}
	}
	*firsttoken = out.first;
	*lasttoken = out.last;
	// The caller owns the tokens from here on. An empty body gives null for both ends.
	out.Release();
	return 1;
}

void kaParser::DropExpandedTokens() {
	// Removes what is left of the failed expansion, which could otherwise expand further and fail
	// again. It stops at the first token of depth 0, so text pushed back from a script is still
	// read.
	while (tokens && tokens->expansionDepth > 0) {
		kaToken *t = tokens;
		tokens = t->next;
		delete t;
	}
}

int kaParser::ExpandDefineIntoSource(kaToken *deftoken, define_t *define) {
	kaToken *first, *last;
	if (!ExpandDefine(deftoken, define, &first, &last)) {
		return 0;
	}
	if (first) {
		// The first token takes the place of the name, so it must show the same line break, or a
		// define at the start of a line would seem to continue the line before.
		first->linesCrossed += deftoken->linesCrossed;
		// The expansion goes in front of tokens already pushed back, since those follow the name
		// in the text.
		last->next = tokens;
		tokens = first;
	}
	return 1;
}

// ---------------------------------------------------------------- reading family

int kaParser::ExpectTokenString(const char *string) { return tokenReading::ExpectTokenString(*this, string); }
int kaParser::ExpectTokenType(int type, int subtype, kaToken *token) {
	return tokenReading::ExpectTokenType(*this, type, subtype, token);
}
int kaParser::ExpectAnyToken(kaToken *token) { return tokenReading::ExpectAnyToken(*this, token); }
int kaParser::SkipUntilString(const char *string) { return tokenReading::SkipUntilString(*this, string); }
int kaParser::SkipBracedSection(bool parseFirstBrace) { return tokenReading::SkipBracedSection(*this, parseFirstBrace); }
int kaParser::ParseInt() { return tokenReading::ParseInt(*this); }
bool kaParser::ParseBool() { return tokenReading::ParseBool(*this); }
float kaParser::ParseFloat() { return tokenReading::ParseFloat(*this, nullptr); }
int kaParser::Parse1DMatrix(int x, float *m) { return tokenReading::Parse1DMatrix(*this, x, m); }
int kaParser::Parse2DMatrix(int y, int x, float *m) { return tokenReading::Parse2DMatrix(*this, y, x, m); }
int kaParser::Parse3DMatrix(int z, int y, int x, float *m) { return tokenReading::Parse3DMatrix(*this, z, y, x, m); }
const char *kaParser::ParseBracedSection(kaStr &out, int tabs) {
	return tokenReading::ParseBracedSection(*this, out, tabs);
}

const char *kaParser::ParseBracedSectionExact(kaStr &out, int tabs) {
	if (!scriptstack) {
		out.Empty();
		return out.c_str();
	}
	// Taken straight from the current script's lexer, so defines in the section are not expanded.
	return scriptstack->ParseBracedSectionExact(out, tabs);
}

// The checks give a token back through the pushed-back list.

int kaParser::CheckTokenString(const char *string) {
	return tokenReading::CheckTokenString(*this, PushBackOf(), string);
}
int kaParser::CheckTokenType(int type, int subtype, kaToken *token) {
	return tokenReading::CheckTokenType(*this, PushBackOf(), type, subtype, token);
}
int kaParser::PeekTokenString(const char *string) {
	return tokenReading::PeekTokenString(*this, PushBackOf(), string);
}
int kaParser::PeekTokenType(int type, int subtype, kaToken *token) {
	return tokenReading::PeekTokenType(*this, PushBackOf(), type, subtype, token);
}
int kaParser::SkipRestOfLine() { return tokenReading::SkipRestOfLine(*this, PushBackOf()); }
int kaParser::ReadTokenOnLine(kaToken *token) { return tokenReading::ReadTokenOnLine(*this, PushBackOf(), token); }
const char *kaParser::ParseRestOfLine(kaStr &out) { return tokenReading::ParseRestOfLine(*this, PushBackOf(), out); }

// ---------------------------------------------------------------- marker

void kaParser::SetMarker() {
	// Leaves the marker without a position; if it is still so in GetStringFromMarker, the text
	// starts at the beginning of the current script.
	marker_p = nullptr;
	markerScript = nullptr;
}

void kaParser::GetStringFromMarker(kaStr &out, bool clean) {
	out.Empty();
	if (!scriptstack) {
		return;
	}
	const kaLexer *script = scriptstack;
	// the marker counts only within the script being read
	const char *start = markerScript == script ? marker_p : nullptr;
	if (!start) {
		start = script->buffer;
		// The start is remembered, so the next call in this script begins at the same place.
		marker_p = start;
		markerScript = script;
	}
	const char *end = script->script_p;
	if (tokens) {
		const char *ws = tokens->whiteSpaceStart_p;
		// The token may come from another script's text, and ordering pointers into different
		// buffers is not defined, so the addresses are compared as integers. After reading a b c
		// with c given back, the text ends before the space in front of c, giving a b.
		const uintptr_t w = uintptr_t(ws);
		if (ws && w >= uintptr_t(start) && w <= uintptr_t(end)) {
			end = ws;
		}
	}
	if (!start || end < start) {
		return;
	}
	const char *nul = static_cast<const char *>(memchr(start, '\0', size_t(end - start)));
	if (nul) {
		end = nul;
	}
	kaStr raw;
	// The final size is known, so the room is made once, with one byte for the NUL.
	raw.ReAllocate(int(end - start) + 1, false);
	for (const char *p = start; p < end; p++) {
		raw += *p;
	}
	if (!clean) {
		out = raw;
		return;
	}
	CleanText(raw, out);
}

// The clean text is the raw text read by a parser of its own, which expands
// again what this parser has read. A caller asking again for the same text (a
// marker left in place while pushed-back tokens are read) gets the one made
// before, without its messages again; a text read with global defines or that
// included a file is made anew, as those may have changed. All clean texts
// together may expand at most what the source's own reading may (a start and
// a share for each token read from its scripts), so asking for ever other
// texts costs no more than reading them.
void kaParser::CleanText(const kaStr &raw, kaStr &out) {
	// The flags are part of the key because they change how the same text is read.
	if (cleanValid && !globaldefines && cleanFlags == flags && cleanRaw == raw) {
		out = cleanText;
		return;
	}
	// Cleared before reading, so an error that unwinds from the temporary parser leaves no stale
	// entry marked valid.
	cleanValid = false;
	kaParser temp(raw.c_str(), raw.Length(), "temp", flags);
	temp.expansionTotalLimit = markerAllowance;
	// charged also when an error in the text unwinds
	struct Charge {
		kaParser &parser;
		const kaParser &temp;
		~Charge() {
			parser.tokensMade += temp.tokensMade;
			// Takes at most what is left, so the allowance stops at 0. expansionTotal is raised
			// before it is tested and can stand one above the limit: with 100 left and 101
			// counted, 100 is taken.
			parser.markerAllowance -= temp.expansionTotal < parser.markerAllowance ? temp.expansionTotal : parser.markerAllowance;
		}
	} charge{*this, temp};
	// charge is declared after temp and so destroyed before it, which keeps the counters it reads
	// alive.
	kaToken token;
	while (temp.ReadToken(&token)) {
		// Tokens are joined with no white space between them, so a + b comes out as a+b.
		out += token;
	}
	if (!temp.scriptsIncluded && !globaldefines) {
		cleanValid = true;
		cleanFlags = flags;
		cleanRaw = raw;
		cleanText = out;
	}
}
