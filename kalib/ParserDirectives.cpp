// kaParser's directives (#define, #include, the conditionals, ...), the
// dollar directives and the expression evaluator behind #if and $evalint.
#include <cmath>
#include <cstring>
#include <memory>

#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "kalib/Parser.h"

namespace {


// Compares the type as well as the text, so a string token whose text is "(" or "##" is not taken
// for the punctuation.
bool IsPunctuation(const kaToken &token, const char *text) {
	return token.type == TT_PUNCTUATION && token == text;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

// The token after a "#" or "$": it must stand on the same line.
int kaParser::ReadDirectiveName(kaToken *token, char introducer) {
	// Read with ReadSourceToken, so no define is expanded here and a define named like a directive
	// cannot change which directive runs.
	if (!ReadSourceToken(token)) {
		Error("found '%c' without name", introducer);
		return 0;
	}
	if (token->linesCrossed > 0) {
		// The token belongs to the next line and goes back, so that it is still read as ordinary
		// text where Error returns.
		UnreadSourceToken(token);
		Error("found '%c' at end of line", introducer);
		return 0;
	}
	return 1;
}

// Called for a "#" and dispatches on the name after it. Returns 0 when the directive fails or is
// unknown. The nesting count is held by a ScopedCount, so it also drops again when an error
// unwinds the call.
int kaParser::ReadDirective() {
	ScopedCount nesting(directiveNesting);
	if (directiveNesting > DIRECTIVE_NESTING_LIMIT) {
		Error("directives nested more than %d deep", DIRECTIVE_NESTING_LIMIT);
		return 0;
	}
	kaToken token;
	if (!ReadDirectiveName(&token, '#')) {
		return 0;
	}
	if (token.type == TT_NAME) {
		// the conditionals run inside skipped regions too
		if (token == "if") {
			return Directive_if();
		} else if (token == "ifdef") {
			return Directive_ifdef();
		} else if (token == "ifndef") {
			return Directive_ifndef();
		} else if (token == "elif") {
			return Directive_elif();
		} else if (token == "else") {
			return Directive_else();
		} else if (token == "endif") {
			return Directive_endif();
		}
		// In a skipped region every named directive other than the conditionals is dropped with
		// the rest of its line, before its name is looked at, so an #include or #error there has
		// no effect and an unknown name is no error. The conditionals must come before this test,
		// or the #else or #endif that ends the region would be dropped too.
		if (skip > 0) {
			while (ReadLine(&token)) {
			}
			return 1;
		}
		if (token == "include") {
			return Directive_include();
		} else if (token == "define") {
			return Directive_define();
		} else if (token == "undef") {
			return Directive_undef();
		} else if (token == "line") {
			return Directive_line();
		} else if (token == "error") {
			return Directive_error();
		} else if (token == "warning") {
			return Directive_warning();
		} else if (token == "pragma") {
			return Directive_pragma();
		} else if (token == "eval") {
			return Directive_eval();
		} else if (token == "evalfloat") {
			return Directive_evalfloat();
		}
	}
	Error("unknown precompiler directive '%s'", token.c_str());
	return 0;
}

// ---------------------------------------------------------------- define, undef

// The name a directive needs on its line; another token is pushed back.
int kaParser::ReadNameOnLine(kaToken *token, const char *missing, const char *notAName) {
	// Shared by #define, #undef, #ifdef and #ifndef. The name is read unexpanded, since these
	// directives ask about the define itself and not its body. The last argument is used as a
	// format and must hold exactly one %s, for the token found instead of a name.
	if (!ReadLine(token)) {
		Error("%s", missing);
		return 0;
	}
	if (token->type != TT_NAME) {
		UnreadSourceToken(token);
		Error(notAName, token->c_str());
		return 0;
	}
	return 1;
}

// Reads a name, an optional parameter list and the body up to the end of the line. "#define ADD(a,
// b) a + b" gives numparms 2, the parameters a and b, and the body tokens a, +, b. A return of 0
// after the define was added leaves it in the table with whatever was read so far.
int kaParser::Directive_define() {
	kaToken token;
	if (!ReadNameOnLine(&token, "#define without name", "expected name after #define, found '%s'")) {
		return 0;
	}
	define_t *define = FindHashedDefine(token.c_str());
	if (define) {
		if (define->flags & (DEFINE_PROTECTED | DEFINE_BEING_DEFINED)) {
			Error("can't redefine '%s'", token.c_str());
			return 0;
		}
		Warning("redefinition of '%s'", token.c_str());
		// Directive_undef reads the name again from the source, so it has to be put back first.
		// The flags tested above are the ones that would make the undef refuse, so the old define
		// is really gone when the new one is added.
		UnreadSourceToken(&token);
		if (!Directive_undef()) {
			return 0;
		}
	}
	// in the table at once: errors further on leave it defined
	const int size = int(sizeof(define_t)) + token.Length() + 1;
	// The cleared memory gives the define no flags, no builtin number, no parameters and an empty
	// body, so it is usable from the moment it enters the table.
	define = static_cast<define_t *>(Mem_ClearedAlloc(size));
	define->name = reinterpret_cast<char *>(define) + sizeof(define_t);
	strcpy(define->name, token.c_str());
	EnsureDefineHash();
	AddDefineToHash(define);
	// the parameter list is read through directives, which must not redefine or
	// undefine this define while it is being filled in
	struct BeingDefined {
		// The destructor takes the flag off again on every way out, the early error returns and an
		// unwinding error included; otherwise the name could never be redefined or undefined
		// afterwards.
		define_t *define;
		~BeingDefined() { define->flags &= ~DEFINE_BEING_DEFINED; }
	} beingDefined{define};
	define->flags |= DEFINE_BEING_DEFINED;

	// Nothing after the name makes a define with an empty body, which is valid.
	if (!ReadLine(&token)) {
		return 1;
	}
	// a "(" right after the name opens the parameter list; after a blank it
	// begins the body
	if (IsPunctuation(token, "(") && !token.WhiteSpaceBeforeToken()) {
		// "#define F(x)" comes here, while "#define F (x)" does not and gets the three body tokens
		// (, x and ). CheckTokenString takes the ")" of an empty list, which leaves numparms at 0.
		kaToken *last = nullptr;
		if (!CheckTokenString(")")) {
			for (;;) {
				if (!ReadLine(&token)) {
					Error("expected define parameter");
					return 0;
				}
				if (token.type != TT_NAME) {
					Error("invalid define parameter");
					return 0;
				}
				// Arguments are matched to parameters by name, so a second parameter of the same
				// name could never be told from the first.
				if (FindDefineParm(define, token.c_str()) >= 0) {
					Error("two the same define parameters");
					return 0;
				}
				// A copy is needed because the next read overwrites the token. It is linked into
				// the define before that read, so an error further on leaves no token without an
				// owner.
				kaToken *t = new kaToken(token);
				t->ClearTokenWhiteSpace();
				t->expansionDepth = 0;
				t->next = nullptr;
				if (last) {
					last->next = t;
				} else {
					define->parms = t;
				}
				last = t;
				define->numparms++;
				if (!ReadLine(&token)) {
					Error("define parameters not terminated");
					return 0;
				}
				if (IsPunctuation(token, ")")) {
					break;
				}
				if (!IsPunctuation(token, ",")) {
					Error("define not terminated");
					return 0;
				}
			}
		}
		// The token in hand was the closing parenthesis; the body starts with the one after it,
		// and may be missing.
		if (!ReadLine(&token)) {
			return 1;
		}
	}
	kaToken *last = nullptr;
	// The first body token has already been read, so the loop copies before it reads. This also
	// means that the body has at least one token when the loop ends.
	do {
		kaToken *t = new kaToken(token);
		t->ClearTokenWhiteSpace();
		t->expansionDepth = 0;
		t->next = nullptr;
		if (last) {
			last->next = t;
		} else {
			define->tokens = t;
		}
		last = t;
		// In "#define x x + 1" the inner x is marked to stay as it is; without the mark each
		// expansion would bring up another x to expand.
		if (t->type == TT_NAME && *t == define->name) {
			t->flags |= TOKEN_NO_EXPAND;
			Warning("recursive define (removed recursion)");
		}
	} while (ReadLine(&token));
	// "##" joins the tokens on its two sides, so it can stand neither first nor last in a body.
	if (IsPunctuation(*define->tokens, "##") || IsPunctuation(*last, "##")) {
		Error("define with misplaced ##");
		return 0;
	}
	return 1;
}

int kaParser::Directive_undef() {
	kaToken token;
	if (!ReadNameOnLine(&token, "undef without name", "expected name but found '%s'")) {
		return 0;
	}
	// The link is the pointer that leads to the define, whether the head of its hash chain or the
	// hashnext of the define before it, so one assignment unlinks it in both cases. It must be
	// unlinked before it is freed. A name that is not defined is no error.
	define_t **link = FindHashedDefineLink(token.c_str());
	if (link) {
		define_t *define = *link;
		if (define->flags & (DEFINE_PROTECTED | DEFINE_BEING_DEFINED)) {
			Warning("can't undef '%s'", token.c_str());
		} else {
			*link = define->hashnext;
			FreeDefine(define);
		}
	}
	return 1;
}

// ---------------------------------------------------------------- include

int kaParser::Directive_include() {
	kaToken token;
	if (!ReadSourceToken(&token)) {
		Error("#include without file name");
		return 0;
	}
	if (token.linesCrossed > 0) {
		UnreadSourceToken(&token);
		Error("#include without file name");
		return 0;
	}
	// Owned here until PushScript takes it over, so each return before that, and an unwinding
	// error, frees the script.
	std::unique_ptr<kaLexer> script(new kaLexer);
	kaStr path;
	bool found = false;
	if (token.type == TT_STRING) {
		// next to the including file, then as given, then in the include path
		path = scriptstack->GetFileName();
		path.StripFilename();
		path += "/";
		path += token;
		found = script->LoadFile(path.c_str(), OSPath);
		if (!found) {
			path = token;
			found = script->LoadFile(path.c_str(), OSPath);
		}
		if (!found) {
			path = includepath;
			path += token;
			found = script->LoadFile(path.c_str(), OSPath);
		}
	} else if (IsPunctuation(token, "<")) {
		kaStr name;
		for (;;) {
			// A missing ">" only warns, and the name gathered so far is used. A token from the
			// next line is put back, as it is not part of the name.
			if (!ReadSourceToken(&token)) {
				Warning("#include missing trailing >");
				break;
			}
			if (token.linesCrossed > 0) {
				UnreadSourceToken(&token);
				Warning("#include missing trailing >");
				break;
			}
			if (IsPunctuation(token, ">")) {
				break;
			}
			// The name is put together from the texts of the tokens alone, so blanks between them
			// are lost.
			name += token;
		}
		if (name.IsEmpty()) {
			Error("#include without file name between < >");
			return 0;
		}
		// The whole <...> has been read by now, so leaving the file out does not leave parts of
		// its name behind as script text.
		if (flags & LEXER_NO_BASE_INCLUDES) {
			return 1;
		}
		path = includepath;
		path += name;
		found = script->LoadFile(path.c_str(), OSPath);
	} else {
		Error("#include without file name");
		return 0;
	}
	if (!found) {
		Error("file '%s' not found", path.c_str());
		return 0;
	}
	// The included script must read with the same flags and punctuation table as the parser, and
	// has to have them before its first token is read.
	script->SetFlags(flags);
	script->SetPunctuations(punctuations);
	// Counts the scripts open now while looking for the same file among them. A file that is
	// already open is not entered again: the new script is freed and reading goes on after the
	// directive.
	int depth = 0;
	for (kaLexer *s = scriptstack; s; s = s->next, depth++) {
		if (!kaStr::Icmp(s->GetFileName(), script->GetFileName())) {
			Warning("'%s' recursively included", script->GetFileName());
			return 1;
		}
	}
	// the same file under ever new names ("./x", "././x", ...) stops here
	if (depth >= INCLUDE_DEPTH_LIMIT) {
		Error("#include of '%s' nested more than %d deep", script->GetFileName(), INCLUDE_DEPTH_LIMIT);
		return 0;
	}
	PushScript(script.release());
	return 1;
}

// ---------------------------------------------------------------- conditionals

int kaParser::Directive_if_def(int type) {
	kaToken token;
	if (!ReadNameOnLine(&token, "#ifdef without name", "expected name after #ifdef, found '%s'")) {
		return 0;
	}
	const bool defined = FindHashedDefine(token.c_str()) != nullptr;
	// The second argument is 1 to skip. For #ifdef X with X defined it is true != true, so the
	// region is read; for #ifndef X it is false != true, so the region is skipped.
	PushIndent(type, (type == COND_IFDEF) != defined);
	return 1;
}

int kaParser::Directive_if() {
	int value;
	if (!Evaluate(&value, nullptr, true)) {
		return 0;
	}
	PushIndent(COND_IF, value == 0);
	return 1;
}

// A branch is taken whenever its own expression holds, whatever came before.
int kaParser::Directive_elif() {
	int type, skip_;
	// The entry of the branch before is taken off, since the new branch replaces it. A type of 0
	// means that there was no open conditional to continue.
	PopIndent(&type, &skip_);
	if (!type || type == COND_ELSE) {
		Error("misplaced #elif");
		return 0;
	}
	int value;
	if (!Evaluate(&value, nullptr, true)) {
		return 0;
	}
	PushIndent(COND_ELIF, value == 0);
	return 1;
}

int kaParser::Directive_else() {
	int type, skip_;
	PopIndent(&type, &skip_);
	if (!type) {
		Error("misplaced #else");
		return 0;
	}
	if (type == COND_ELSE) {
		Error("#else after #else");
		return 0;
	}
	// The opposite of the branch just closed. Pushing COND_ELSE as the type is what lets a second
	// #else, or an #elif after this one, be recognized.
	PushIndent(COND_ELSE, !skip_);
	return 1;
}

int kaParser::Directive_endif() {
	int type, skip_;
	PopIndent(&type, &skip_);
	if (!type) {
		Error("misplaced #endif");
		return 0;
	}
	return 1;
}

// ---------------------------------------------------------------- messages

int kaParser::Directive_line() {
	kaToken token;
	Error("#line directive not supported");
	// Where Error returns, the rest of the line is thrown away so that its tokens do not come out
	// as script text, and the directive counts as handled.
	while (ReadLine(&token)) {
	}
	return 1;
}

int kaParser::Directive_pragma() {
	kaToken token;
	Warning("#pragma directive not supported");
	while (ReadLine(&token)) {
	}
	return 1;
}

int kaParser::Directive_error() {
	kaToken token;
	if (!ReadLine(&token) || token.type != TT_STRING) {
		Error("#error without string");
		return 0;
	}
	// The script's text is passed as an argument and not as the format, so a % in it is printed as
	// it stands.
	Error("#error: %s", token.c_str());
	return 1;
}

int kaParser::Directive_warning() {
	kaToken token;
	if (!ReadLine(&token) || token.type != TT_STRING) {
		Warning("#warning without string");
		return 0;
	}
	Warning("#warning: %s", token.c_str());
	return 1;
}

// ---------------------------------------------------------------- computed numbers

// Pushes back a number, and a "-" in front of it for a negative value.
void kaParser::UnreadNumber(const char *text, int subtype, unsigned int intvalue, double floatvalue, bool negative) {
	// The number goes back before its sign because the token put back last is read first: for -5
	// the reader gets "-" and then "5".
	UnreadMadeToken(text, TT_NUMBER, subtype, intvalue, floatvalue);
	if (negative) {
		UnreadSignToken();
	}
}

namespace {

// The magnitude of an int; that of the smallest int is 2147483648.
unsigned int Magnitude(int value) {
	// The subtraction is done in unsigned, where it wraps; negating the smallest int as an int
	// would overflow. For -5 it gives 5.
	return value < 0 ? 0u - unsigned(value) : unsigned(value);
}

}  // namespace

// The result is pushed back into the source and is read next in place of the directive. The number
// is given by its text alone: 0 is passed for both values and TT_VALUES_COMPUTED is left out,
// unlike in DollarDirective_evalint.
int kaParser::Directive_eval() {
	int value;
	if (!Evaluate(&value, nullptr, true)) {
		return 0;
	}
	UnreadNumber(va("%u", Magnitude(value)), TT_INTEGER | TT_LONG | TT_DECIMAL, 0, 0, value < 0);
	return 1;
}

int kaParser::Directive_evalfloat() {
	double value;
	if (!Evaluate(nullptr, &value, false)) {
		return 0;
	}
	// The text keeps two decimals, so 1.0 / 3.0 comes out as "0.33". The test !(value >= 0) is
	// also true for a value that is not a number, which value < 0 would not be.
	UnreadNumber(va("%1.2f", double(float(fabs(value)))), TT_DECIMAL | TT_LONG | TT_FLOAT, 0, 0, !(value >= 0));
	return 1;
}

// Returns 1 once a computed number has been pushed back for the caller to read, and 0 both for a
// failed evaluation and for a "$" that starts no directive.
int kaParser::ReadDollarDirective() {
	kaToken token;
	if (!ReadDirectiveName(&token, '$')) {
		return 0;
	}
	if (token.type == TT_NAME) {
		if (token == "evalint") {
			return DollarDirective_evalint();
		} else if (token == "evalfloat") {
			return DollarDirective_evalfloat();
		}
	}
	// not a directive: the "$" and this token are read as they are
	UnreadSourceToken(&token);
	return 0;
}

int kaParser::DollarDirective_evalint() {
	int value;
	if (!DollarEvaluate(&value, nullptr, true)) {
		return 0;
	}
	const unsigned int magnitude = Magnitude(value);
	// The text and both stored values hold the magnitude; the sign is a token of its own, so
	// nothing here may be negative.
	UnreadNumber(va("%u", magnitude), TT_INTEGER | TT_LONG | TT_DECIMAL | TT_VALUES_COMPUTED, magnitude, magnitude,
		value < 0);
	return 1;
}

int kaParser::DollarDirective_evalfloat() {
	double value;
	if (!DollarEvaluate(nullptr, &value, false)) {
		return 0;
	}
	const double magnitude = fabs(value);
	// The token carries the unrounded value beside its text: for 1.0 / 3.0 the text is "0.33"
	// while the float value stays 0.333...
	UnreadNumber(va("%1.2f", magnitude), TT_DECIMAL | TT_LONG | TT_FLOAT | TT_VALUES_COMPUTED,
		kaToken::FloatToUnsigned(magnitude), magnitude, !(value >= 0));
	return 1;
}

// ---------------------------------------------------------------- collecting expressions

// A name inside an expression: "defined" and the name after it are taken as
// they stand, a define is expanded in place, anything else is an error (a
// warning in the dollar form). 0 stops the expression.
int kaParser::CollectExpressionName(kaToken *token, TokenChain &list, bool *defined, bool dollar) {
	// The flag stays set until the next name arrives, so the "(" in "defined(X)" may come between.
	// X must not be expanded, or the test would look up the text of its body instead.
	if (*defined) {
		*defined = false;
		list.Append(new kaToken(*token));
		return 1;
	}
	if (*token == "defined") {
		*defined = true;
		list.Append(new kaToken(*token));
		return 1;
	}
	// a define's own name left in its body is never expanded again
	define_t *define = (token->flags & TOKEN_NO_EXPAND) ? nullptr : FindHashedDefine(token->c_str());
	if (!define) {
		if (dollar) {
			Warning("can't Evaluate '%s', not defined", token->c_str());
		} else {
			Error("can't Evaluate '%s', not defined", token->c_str());
		}
		return 0;
	}
	// The expansion is put in front of the source, so the caller's loop meets its tokens next and
	// handles names among them in the same way. Nothing is added to the list here.
	return ExpandDefineIntoSource(token, define);
}

// Collects the rest of the line into a list, with defines expanded, and has EvaluateTokens compute
// it. Either result pointer may be null. The results are set to 0 first, so a failure leaves 0 in
// them.
int kaParser::Evaluate(int *intvalue, double *floatvalue, bool integer) {
	if (intvalue) {
		*intvalue = 0;
	}
	if (floatvalue) {
		*floatvalue = 0;
	}
	kaToken token;
	if (!ReadLine(&token)) {
		Error("no value after #if/#elif");
		return 0;
	}
	TokenChain list;
	bool defined = false;
	do {
		if (token.type == TT_NAME) {
			if (!CollectExpressionName(&token, list, &defined, false)) {
				return 0;
			}
		} else if (token.type == TT_NUMBER || token.type == TT_PUNCTUATION) {
			// Parentheses and operators are stored unchecked; EvaluateTokens judges their order.
			list.Append(new kaToken(token));
		} else {
			Error("can't Evaluate '%s'", token.c_str());
			return 0;
		}
	} while (ReadLine(&token));
	// The list keeps its tokens, which are freed when it goes out of scope, whatever the result.
	return EvaluateTokens(list.first, intvalue, floatvalue, integer);
}

// Like Evaluate, but reads to the matching parenthesis instead of the line's end, so the
// expression may run over several lines.
int kaParser::DollarEvaluate(int *intvalue, double *floatvalue, bool integer) {
	if (intvalue) {
		*intvalue = 0;
	}
	if (floatvalue) {
		*floatvalue = 0;
	}
	kaToken token;
	// the first token is taken for the opening parenthesis as it is
	if (!ReadSourceToken(&token)) {
		Error("no leading ( after $evalint/$evalfloat");
		return 0;
	}
	if (!ReadSourceToken(&token)) {
		Error("nothing to Evaluate");
		return 0;
	}
	TokenChain list;
	bool defined = false;
	// Starts at 1 for the opening parenthesis already taken. In "$evalint((1+2)*3)" the depth goes
	// 1, 2, 1 and reaches 0 at the last ")", which ends the loop and is not stored, so the
	// evaluator sees balanced parentheses.
	int depth = 1;
	do {
		if (token.type == TT_NAME) {
			if (!CollectExpressionName(&token, list, &defined, true)) {
				return 0;
			}
		} else if (token.type == TT_NUMBER || token.type == TT_PUNCTUATION) {
			if (token[0] == '(') {
				depth++;
			} else if (token[0] == ')') {
				depth--;
			}
			if (depth <= 0) {
				break;
			}
			list.Append(new kaToken(token));
		} else {
			Error("can't Evaluate '%s'", token.c_str());
			return 0;
		}
	} while (ReadSourceToken(&token));
	return EvaluateTokens(list.first, intvalue, floatvalue, integer);
}

// ---------------------------------------------------------------- evaluation

namespace {

// An operand in a doubly linked list. It carries an int and a double side by side, and each
// operator that works on both updates both; the caller's mode decides which one counts.
struct value_s {
	int intvalue;
	double floatvalue;
	int parentheses;
	value_s *prev, *next;
};

// An operator waiting to be applied. The parentheses field is the depth it stands at and outranks
// the priority.
struct operator_s {
	int op;
	int priority;
	int parentheses;
	operator_s *prev, *next;
};

// The operators by text, so that a parser with its own punctuation table
// evaluates the same way.
struct OperatorText {
	const char *text;
	int op;
	// A higher number binds tighter. The entries with 0 are never queued as operators: parentheses
	// only change the depth, and ++ and -- are rejected.
	int priority;
};
const OperatorText operatorTexts[] = {
	{"~", PUNC_BIN_NOT, 16}, {"!", PUNC_LOGIC_NOT, 16},
	{"*", PUNC_MUL, 15}, {"/", PUNC_DIV, 15}, {"%", PUNC_MOD, 15},
	{"+", PUNC_ADD, 14}, {"-", PUNC_SUB, 14},
	{"<<", PUNC_LSHIFT, 13}, {">>", PUNC_RSHIFT, 13},
	{">=", PUNC_LOGIC_GEQ, 12}, {"<=", PUNC_LOGIC_LEQ, 12}, {">", PUNC_LOGIC_GREATER, 12}, {"<", PUNC_LOGIC_LESS, 12},
	{"==", PUNC_LOGIC_EQ, 11}, {"!=", PUNC_LOGIC_UNEQ, 11},
	{"&", PUNC_BIN_AND, 10}, {"^", PUNC_BIN_XOR, 9}, {"|", PUNC_BIN_OR, 8},
	{"&&", PUNC_LOGIC_AND, 7}, {"||", PUNC_LOGIC_OR, 6},
	{"?", PUNC_QUESTIONMARK, 5}, {":", PUNC_COLON, 5},
	{"(", PUNC_PARENTHESESOPEN, 0}, {")", PUNC_PARENTHESESCLOSE, 0},
	{"++", PUNC_INC, 0}, {"--", PUNC_DEC, 0},
};

const OperatorText *FindOperator(const kaToken &token) {
	for (const OperatorText &o : operatorTexts) {
		if (token == o.text) {
			return &o;
		}
	}
	return nullptr;
}

// Operators that have no meaning on doubles.
bool IsIntegerOnly(int op) {
	switch (op) {
	case PUNC_RSHIFT:
	case PUNC_LSHIFT:
	case PUNC_MOD:
	case PUNC_BIN_AND:
	case PUNC_BIN_OR:
	case PUNC_BIN_XOR:
	case PUNC_BIN_NOT:
		return true;
	default:
		return false;
	}
}

bool IsUnary(int op) {
	// These take one value, the one after them. A minus sign is not among them, since it is folded
	// into the number that follows it.
	return op == PUNC_LOGIC_NOT || op == PUNC_BIN_NOT;
}

// Shifts by the low 8 bits of the count; 32 and more give the sign fill or 0.
int ShiftRight(int value, int count) {
	// A count of 256 shifts by 0, and a count of -1 becomes 255 and so gives the fill.
	count &= 0xFF;
	if (count >= 32) {
		return value < 0 ? -1 : 0;
	}
	// A negative value is shifted through its complement, which fills with ones without shifting a
	// negative int: -8 >> 1 turns into 7 >> 1 = 3, whose complement is -4.
	return value < 0 ? ~int(~unsigned(value) >> count) : int(unsigned(value) >> count);
}

int ShiftLeft(int value, int count) {
	count &= 0xFF;
	return count >= 32 ? 0 : int(unsigned(value) << count);
}

}  // namespace

// Works in two passes: the first checks the order of the tokens and splits them into a list of
// values and a list of operators, the second applies one operator after another until a single
// value is left. The tokens are neither changed nor freed.
int kaParser::EvaluateTokens(kaToken *list, int *intvalue, double *floatvalue, bool integer) {
	// The lists take their nodes from these arrays. Nodes taken out of a list are not used again,
	// so the limits hold for the whole expression.
	value_s valuePool[EVAL_VALUE_LIMIT];
	operator_s operatorPool[EVAL_OPERATOR_LIMIT];
	int numValues = 0, numOperators = 0;
	value_s *firstValue = nullptr, *lastValue = nullptr;
	operator_s *firstOperator = nullptr, *lastOperator = nullptr;
	int parentheses = 0;
	bool lastWasValue = false, negativeValue = false, error = false;

	if (intvalue) {
		*intvalue = 0;
	}
	if (floatvalue) {
		*floatvalue = 0;
	}
	auto addValue = [&](int i, double f) {
		if (numValues >= EVAL_VALUE_LIMIT) {
			Error("out of value space\n");
			return false;
		}
		value_s *v = &valuePool[numValues++];
		v->intvalue = i;
		v->floatvalue = f;
		v->parentheses = parentheses;
		v->prev = lastValue;
		v->next = nullptr;
		if (lastValue) {
			lastValue->next = v;
		} else {
			firstValue = v;
		}
		lastValue = v;
		return true;
	};

	// The case for "defined" moves t itself and may run off the end of the list, so the step has
	// to allow for null.
	for (kaToken *t = list; t && !error; t = t ? t->next : nullptr) {
		switch (t->type) {
		case TT_NAME: {
			if (lastWasValue || negativeValue) {
				Error("syntax error in #if/#elif");
				error = true;
				break;
			}
			if (*t != "defined") {
				Error("undefined name '%s' in #if/#elif", t->c_str());
				error = true;
				break;
			}
			t = t->next;
			const bool brace = t && IsPunctuation(*t, "(");
			if (brace) {
				t = t->next;
			}
			if (!t || t->type != TT_NAME) {
				Error("defined() without name in #if/#elif");
				error = true;
				break;
			}
			// FindHashedDefine only tells whether the name exists, so an empty define counts as 1
			// as well.
			const int isDefined = FindHashedDefine(t->c_str()) != nullptr;
			if (!addValue(isDefined, isDefined)) {
				error = true;
				break;
			}
			if (brace) {
				t = t->next;
				if (!t || !IsPunctuation(*t, ")")) {
					Error("defined missing ) in #if/#elif");
					error = true;
					break;
				}
			}
			lastWasValue = true;
			break;
		}
		case TT_NUMBER: {
			if (lastWasValue) {
				Error("syntax error in #if/#elif");
				error = true;
				break;
			}
			int i = t->GetIntValue();
			double f = t->GetFloatValue();
			if (negativeValue) {
				// Negated in unsigned so that the smallest int wraps to itself instead of
				// overflowing.
				i = int(0u - unsigned(i));
				f = -f;
			}
			if (!addValue(i, f)) {
				error = true;
				break;
			}
			lastWasValue = true;
			negativeValue = false;
			break;
		}
		case TT_PUNCTUATION: {
			// After a sign only a number may follow, so "-(2)" ends here with an error.
			if (negativeValue) {
				Error("misplaced minus sign in #if/#elif");
				error = true;
				break;
			}
			const OperatorText *o = FindOperator(*t);
			const int op = o ? o->op : 0;
			if (op == PUNC_PARENTHESESOPEN) {
				// Parentheses are not stored; each operator and value takes down the current depth
				// instead.
				if (++parentheses > LEXER_MAX_NESTING) {
					Error("#if/#elif nested more than %d deep", LEXER_MAX_NESTING);
					error = true;
				}
				break;
			}
			if (op == PUNC_PARENTHESESCLOSE) {
				if (--parentheses < 0) {
					Error("too many ) in #if/#elsif");
					error = true;
				}
				break;
			}
			if (!integer && IsIntegerOnly(op)) {
				Error("illigal operator '%s' on floating point operands\n", t->c_str());
				error = true;
				break;
			}
			if (!op) {
				Error("invalid operator '%s' in #if/#elif", t->c_str());
				error = true;
				break;
			}
			if (op == PUNC_INC || op == PUNC_DEC) {
				Error("++ or -- used in #if/#elif");
				error = true;
				break;
			}
			if (IsUnary(op)) {
				if (lastWasValue) {
					Error("! or ~ after value in #if/#elif");
					error = true;
					break;
				}
			} else if (!lastWasValue) {
				// A minus where a value is expected is a sign. In "3 - -2" the first minus follows
				// a value and is queued as an operator, the second negates the 2, and the result
				// is 5.
				if (op == PUNC_SUB) {
					negativeValue = true;  // a sign for the next number
					break;
				}
				Error("operator '%s' after operator in #if/#elif", t->c_str());
				error = true;
				break;
			}
			if (numOperators >= EVAL_OPERATOR_LIMIT) {
				Error("out of operator space\n");
				error = true;
				break;
			}
			operator_s *n = &operatorPool[numOperators++];
			n->op = op;
			n->priority = o->priority;
			n->parentheses = parentheses;
			n->prev = lastOperator;
			n->next = nullptr;
			if (lastOperator) {
				lastOperator->next = n;
			} else {
				firstOperator = n;
			}
			lastOperator = n;
			lastWasValue = false;
			break;
		}
		default:
			Error("unknown '%s' in #if/#elif", t->c_str());
			error = true;
			break;
		}
	}
	if (!error) {
		// This also catches an expression without any value, such as a lone "()".
		if (!lastWasValue) {
			Error("trailing operator in #if/#elif");
			error = true;
		} else if (parentheses) {
			Error("too many ( in #if/#elif");
			error = true;
		}
	}

	bool gotQuestion = false;
	int questionInt = 0;
	double questionFloat = 0;
	// Each round removes one operator, and a binary one also removes a value, so the loop ends.
	while (!error && firstOperator) {
		// the first operator that binds at least as tightly as the next one,
		// deeper parentheses first; equal priorities go left to right
		value_s *v = firstValue;
		operator_s *o = firstOperator;
		// In "1 + 2 * 3" the walk passes the + (14 is below 15) and stops at the *, giving 1 + 6
		// and then 7. In "(1 + 2) * 3" the + stands deeper and is taken at once, giving 3 * 3.
		for (; o->next; o = o->next) {
			if (o->parentheses > o->next->parentheses) {
				break;
			}
			if (o->parentheses == o->next->parentheses && o->priority >= o->next->priority) {
				break;
			}
			// v follows along as the left operand of o. A unary operator has no left operand, so
			// passing one does not move v on.
			if (!IsUnary(o->op)) {
				v = v->next;
			}
			if (!v) {
				break;
			}
		}
		value_s *v1 = v;
		value_s *v2 = v ? v->next : nullptr;
		if (!v1 || (!IsUnary(o->op) && !v2)) {
			Error("mising values in #if/#elif");
			error = true;
			break;
		}
		switch (o->op) {
		// Every result is written into v1, which stays in the list as an operand for the operators
		// left.
		case PUNC_LOGIC_NOT:
			v1->intvalue = !v1->intvalue;
			v1->floatvalue = v1->floatvalue == 0.0 ? 1.0 : 0.0;
			break;
		case PUNC_BIN_NOT:
			v1->intvalue = ~v1->intvalue;
			break;
		case PUNC_MUL:
			// Computed in unsigned so that overflow wraps: 65536 * 65536 gives 0. Addition and
			// subtraction do the same.
			v1->intvalue = int(unsigned(v1->intvalue) * unsigned(v2->intvalue));
			v1->floatvalue *= v2->floatvalue;
			break;
		case PUNC_DIV:
			// Only a zero in the mode being computed is an error. The other half may still be
			// zero, as with a divisor whose int value is 0 in floating point, and is guarded
			// separately below so that it cannot fault.
			if (integer ? v2->intvalue == 0 : v2->floatvalue == 0.0) {
				Error("divide by zero in #if/#elif\n");
				error = true;
				break;
			}
			// the smallest int divided by -1 wraps back to itself
			if (v2->intvalue == 0) {
				v1->intvalue = 0;
			} else if (v2->intvalue == -1) {
				v1->intvalue = int(0u - unsigned(v1->intvalue));
			} else {
				v1->intvalue /= v2->intvalue;
			}
			v1->floatvalue = v2->floatvalue == 0.0 ? 0.0 : v1->floatvalue / v2->floatvalue;
			break;
		case PUNC_MOD:
			if (v2->intvalue == 0) {
				Error("divide by zero in #if/#elif\n");
				error = true;
				break;
			}
			// Any int leaves 0 when divided by -1; the case is split off because the smallest int
			// % -1 overflows.
			v1->intvalue = v2->intvalue == -1 ? 0 : v1->intvalue % v2->intvalue;
			break;
		case PUNC_ADD:
			v1->intvalue = int(unsigned(v1->intvalue) + unsigned(v2->intvalue));
			v1->floatvalue += v2->floatvalue;
			break;
		case PUNC_SUB:
			v1->intvalue = int(unsigned(v1->intvalue) - unsigned(v2->intvalue));
			v1->floatvalue -= v2->floatvalue;
			break;
		case PUNC_LOGIC_AND:
			v1->intvalue = v1->intvalue && v2->intvalue;
			v1->floatvalue = v1->floatvalue != 0.0 && v2->floatvalue != 0.0;
			break;
		case PUNC_LOGIC_OR:
			v1->intvalue = v1->intvalue || v2->intvalue;
			v1->floatvalue = v1->floatvalue != 0.0 || v2->floatvalue != 0.0;
			break;
		case PUNC_LOGIC_GEQ:
			v1->intvalue = v1->intvalue >= v2->intvalue;
			v1->floatvalue = v1->floatvalue >= v2->floatvalue;
			break;
		case PUNC_LOGIC_LEQ:
			v1->intvalue = v1->intvalue <= v2->intvalue;
			v1->floatvalue = v1->floatvalue <= v2->floatvalue;
			break;
		case PUNC_LOGIC_EQ:
			v1->intvalue = v1->intvalue == v2->intvalue;
			v1->floatvalue = v1->floatvalue == v2->floatvalue;
			break;
		case PUNC_LOGIC_UNEQ:
			v1->intvalue = v1->intvalue != v2->intvalue;
			v1->floatvalue = v1->floatvalue != v2->floatvalue;
			break;
		case PUNC_LOGIC_GREATER:
			v1->intvalue = v1->intvalue > v2->intvalue;
			v1->floatvalue = v1->floatvalue > v2->floatvalue;
			break;
		case PUNC_LOGIC_LESS:
			v1->intvalue = v1->intvalue < v2->intvalue;
			v1->floatvalue = v1->floatvalue < v2->floatvalue;
			break;
		case PUNC_RSHIFT:
			v1->intvalue = ShiftRight(v1->intvalue, v2->intvalue);
			break;
		case PUNC_LSHIFT:
			v1->intvalue = ShiftLeft(v1->intvalue, v2->intvalue);
			break;
		case PUNC_BIN_AND:
			v1->intvalue &= v2->intvalue;
			break;
		case PUNC_BIN_OR:
			v1->intvalue |= v2->intvalue;
			break;
		case PUNC_BIN_XOR:
			v1->intvalue ^= v2->intvalue;
			break;
		case PUNC_QUESTIONMARK:
			if (gotQuestion) {
				Error("? after ? in #if/#elif");
				error = true;
				break;
			}
			// "?" only keeps its condition for the ":" to come. In "1 ? 2 : 3" both have priority
			// 5, so "?" goes first, stores 1 and drops that value; ":" then works on 2 and 3 and
			// keeps the 2.
			questionInt = v1->intvalue;
			questionFloat = v1->floatvalue;
			gotQuestion = true;
			break;
		case PUNC_COLON:
			if (!gotQuestion) {
				Error(": without ? in #if/#elif");
				error = true;
				break;
			}
			if (integer ? questionInt == 0 : questionFloat == 0.0) {
				v1->intvalue = v2->intvalue;
				v1->floatvalue = v2->floatvalue;
			}
			gotQuestion = false;
			break;
		}
		if (error) {
			break;
		}
		if (!IsUnary(o->op)) {
			// the condition of "?" goes, otherwise the right operand
			value_s *gone = o->op == PUNC_QUESTIONMARK ? v1 : v2;
			// Unlinks the value at either end or in the middle; firstValue has to stay right,
			// because the next walk and the final result start from it.
			if (gone->prev) {
				gone->prev->next = gone->next;
			} else {
				firstValue = gone->next;
			}
			if (gone->next) {
				gone->next->prev = gone->prev;
			} else {
				lastValue = gone->prev;
			}
		}
		if (o->prev) {
			o->prev->next = o->next;
		} else {
			firstOperator = o->next;
		}
		if (o->next) {
			o->next->prev = o->prev;
		} else {
			lastOperator = o->prev;
		}
	}
	if (error || !firstValue) {
		return 0;
	}
	// The value left at the front is the result, written only on success; after an error the zeros
	// set at the start remain.
	if (intvalue) {
		*intvalue = firstValue->intvalue;
	}
	if (floatvalue) {
		*floatvalue = firstValue->floatvalue;
	}
	return 1;
}
