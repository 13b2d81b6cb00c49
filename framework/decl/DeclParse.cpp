/*
 * Reads declaration text for the parsers: Decl_OpenBody places the lexer just after the first
 * brace, and the other functions consume tokens from there. Failures are reported through the
 * lexer and answered with false or -1; none of these functions makes the declaration default,
 * which is left to the caller.
 */
#include "framework/decl/DeclParse.h"

#include <cmath>

bool Decl_OpenBody(kaLexer &src, const kaDecl &decl, const char *text, int length) {
	src.SetFlags(DECL_LEXER_FLAGS);
	src.LoadMemory(text, length, decl.GetFileName(), decl.GetLineNum());
	if (!src.SkipUntilString("{")) {
		src.Warning("%s '%s' has no body", declManager->GetDeclNameFromType(decl.GetType()), decl.GetName());
		return false;
	}
	return true;
}

int Decl_ReadBodyToken(kaLexer &src, const kaDecl &decl, kaToken &token) {
	if (!src.ReadToken(&token)) {
		src.Warning("missing '}' in %s '%s'", declManager->GetDeclNameFromType(decl.GetType()), decl.GetName());
		return -1;
	}
	return token.type == TT_PUNCTUATION && token == "}" ? 0 : 1;
}

bool Decl_ReadValue(kaLexer &src, const kaToken &keyword, kaToken &value) {
	// Only punctuation braces are refused; a quoted "}" is a string token and passes as a value.
	if (!src.ReadToken(&value) || (value.type == TT_PUNCTUATION && (value == "{" || value == "}"))) {
		src.Warning("missing the value of '%s'", keyword.c_str());
		return false;
	}
	return true;
}

bool Decl_ParseKeyTexts(kaLexer &src, const declKeyText_t *keys, int numKeys,
	bool (*other)(kaLexer &src, const kaToken &keyword, void *data), void *data) {
	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing '}'");
			return false;
		}
		if (token.type == TT_PUNCTUATION && token == "}") {
			// Lexer errors are mere warnings under DECL_LEXER_FLAGS and reading goes on after
			// them, so they are caught here at the end.
			return !src.HadError();
		}
		int i = 0;
		while (i < numKeys && token.Icmp(keys[i].keyword)) {
			i++;
		}
		if (i < numKeys) {
			kaToken value;
			if (!Decl_ReadValue(src, token, value)) {
				return false;
			}
			*keys[i].text = value;
		} else if (!other) {
			src.Warning("unknown keyword '%s'", token.c_str());
			return false;
		} else if (!other(src, token, data)) {
			return false;
		}
	}
}

bool Decl_ParseFloats(kaLexer &src, float *out, int count) {
	for (int i = 0; i < count; i++) {
		// A count of 3 reads "1, 2, 3"; a count of 1 expects no comma. Values read before a
		// failure are already stored in out.
		if (i && !src.ExpectTokenString(",")) {
			return false;
		}
		bool error = false;
		out[i] = src.ParseFloat(&error);
		if (error) {
			return false;
		}
		if (!std::isfinite(out[i])) {
			src.Warning("the number is not finite");
			return false;
		}
	}
	return true;
}

bool Decl_ParseText(kaLexer &src, const kaToken &keyword, kaStr &out) {
	kaToken value;
	if (!Decl_ReadValue(src, keyword, value)) {
		return false;
	}
	out = value;
	return true;
}
