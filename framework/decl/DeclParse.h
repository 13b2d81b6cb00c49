// What the declaration parsers share: the lexer opened on a declaration's
// text and placed inside its body, and the reading of "keyword" "text" pairs.
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/Lexer.h"

// Loads the text into src (errors reported as "file %s, line %d: %s" from the
// declaration's own line) and reads up to and including the first "{";
// false, reported, when there is none.
bool Decl_OpenBody(kaLexer &src, const kaDecl &decl, const char *text, int length);

// The next token of the body: 1 with a token, 0 at the body's closing brace,
// -1 (reported) when the text ends first.
int Decl_ReadBodyToken(kaLexer &src, const kaDecl &decl, kaToken &token);

// Opens the body and hands each of its tokens to item(src, token) up to the
// closing brace. When the body does not open, the text ends early, item
// answers false or the lexer reported an error, the declaration is made
// default and the answer is false.
template <class Item>
bool Decl_ParseBody(kaDecl &decl, const char *text, int length, Item &&item) {
	kaLexer src;
	if (Decl_OpenBody(src, decl, text, length)) {
		kaToken token;
		int read;
		while ((read = Decl_ReadBodyToken(src, decl, token)) > 0 && item(src, token)) {
		}
		if (read == 0 && !src.HadError()) {
			return true;
		}
	}
	decl.MakeDefault();
	return false;
}

// One keyword whose value is a text, and the text it fills.
struct declKeyText_t {
	const char *keyword;
	kaStr *text;
};

// Reads "keyword" "text" pairs up to the body's closing brace. A keyword that
// is not in the table goes to other (which answers false after reporting an
// error); without other it is an error. False on an error.
bool Decl_ParseKeyTexts(kaLexer &src, const declKeyText_t *keys, int numKeys,
	bool (*other)(kaLexer &src, const kaToken &keyword, void *data) = nullptr, void *data = nullptr);

// The rest of a value: the next token, which must not be a brace; false,
// reported, at the end of the text or a brace.
bool Decl_ReadValue(kaLexer &src, const kaToken &keyword, kaToken &value);

// "a, b, c": count finite floats separated by commas; false, reported, on
// anything else.
bool Decl_ParseFloats(kaLexer &src, float *out, int count);

// A value into a text.
bool Decl_ParseText(kaLexer &src, const kaToken &keyword, kaStr &out);
