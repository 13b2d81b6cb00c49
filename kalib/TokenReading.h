// The reading operations that kaLexer and kaParser share word for word: each
// is written once over a reader that offers ReadToken, Error, Warning and
// GetPunctuationFromId. The checks that look ahead also take the reader's
// way of giving a token back (the lexer undoes the read, the parser pushes
// the token back). Used by Lexer.cpp and Parser.cpp only.
#pragma once

#include "kalib/Token.h"

namespace tokenReading {

// The word for a token type in messages.
const char *TypeWord(int type);
// The words for requested number bits, as in "expected decimal integer".
kaStr NumberBitsWord(int subtype);

template <class Reader>
int ExpectTokenString(Reader &r, const char *string) {
	kaToken token;
	if (!r.ReadToken(&token)) {
		r.Error("couldn't find expected '%s'", string);
		return 0;
	}
	if (token != string) {
		r.Error("expected '%s' but found '%s'", string, token.c_str());
		return 0;
	}
	return 1;
}

template <class Reader>
int ExpectTokenType(Reader &r, int type, int subtype, kaToken *token) {
	if (!r.ReadToken(token)) {
		r.Error("couldn't read expected token");
		return 0;
	}
	if (token->type != type) {
		r.Error("expected a %s but found '%s'", TypeWord(type), token->c_str());
		return 0;
	}
	if (token->type == TT_NUMBER) {
		if ((token->subtype & subtype) != subtype) {
			r.Error("expected %s but found '%s'", NumberBitsWord(subtype).c_str(), token->c_str());
			return 0;
		}
	} else if (token->type == TT_PUNCTUATION) {
		if (subtype < 0) {
			r.Error("BUG: wrong punctuation subtype");
			return 0;
		}
		if (token->subtype != subtype) {
			r.Error("expected '%s' but found '%s'", r.GetPunctuationFromId(subtype), token->c_str());
			return 0;
		}
	}
	return 1;
}

template <class Reader>
int ExpectAnyToken(Reader &r, kaToken *token) {
	if (!r.ReadToken(token)) {
		r.Error("couldn't read expected token");
		return 0;
	}
	return 1;
}

template <class Reader>
int SkipUntilString(Reader &r, const char *string) {
	kaToken token;
	while (r.ReadToken(&token)) {
		if (token == string) {
			return 1;
		}
	}
	return 0;
}

template <class Reader>
int SkipBracedSection(Reader &r, bool parseFirstBrace) {
	kaToken token;
	int depth = parseFirstBrace ? 0 : 1;
	do {
		if (!r.ReadToken(&token)) {
			return 0;
		}
		// braces are one character: the text is compared by it
		if (token.type == TT_PUNCTUATION && token.Length() == 1) {
			if (token[0] == '{') {
				depth++;
			} else if (token[0] == '}') {
				depth--;
			}
		}
	} while (depth);
	return 1;
}

template <class Reader>
int ParseInt(Reader &r) {
	kaToken token;
	if (!r.ReadToken(&token)) {
		r.Error("couldn't read expected integer");
		return 0;
	}
	if (token.type == TT_PUNCTUATION && token == "-") {
		if (!ExpectTokenType(r, TT_NUMBER, TT_INTEGER, &token)) {
			return 0;
		}
		return int(0u - token.GetUnsignedIntValue());  // no overflow for the smallest int
	}
	// TT_FLOAT alone is a float made by hand; a read float also has TT_DECIMAL
	if (token.type != TT_NUMBER || token.subtype == TT_FLOAT) {
		r.Error("expected integer value, found '%s'", token.c_str());
		return 0;
	}
	return token.GetIntegerValue();
}

template <class Reader>
bool ParseBool(Reader &r) {
	kaToken token;
	if (!ExpectTokenType(r, TT_NUMBER, 0, &token)) {
		r.Error("couldn't read expected boolean");
		return false;
	}
	return token.GetIntegerValue() != 0;
}

// With an error flag, failures are warnings that set it.
template <class Reader>
float ParseFloat(Reader &r, bool *errorFlag) {
	kaToken token;
	if (errorFlag) {
		*errorFlag = false;
	}
	if (!r.ReadToken(&token)) {
		if (errorFlag) {
			r.Warning("couldn't read expected floating point number");
			*errorFlag = true;
		} else {
			r.Error("couldn't read expected floating point number");
		}
		return 0;
	}
	if (token.type == TT_PUNCTUATION && token == "-") {
		if (!ExpectTokenType(r, TT_NUMBER, 0, &token)) {
			if (errorFlag) {
				*errorFlag = true;
			}
			return 0;
		}
		return -token.GetFloatValue();
	}
	if (token.type != TT_NUMBER) {
		if (errorFlag) {
			r.Warning("expected float value, found '%s'", token.c_str());
			*errorFlag = true;
		} else {
			r.Error("expected float value, found '%s'", token.c_str());
		}
		return 0;
	}
	return token.GetFloatValue();
}

template <class Reader>
int Parse1DMatrix(Reader &r, int x, float *m) {
	if (!ExpectTokenString(r, "(")) {
		return 0;
	}
	for (int i = 0; i < x; i++) {
		m[i] = ParseFloat(r, nullptr);
	}
	return ExpectTokenString(r, ")");
}

template <class Reader>
int Parse2DMatrix(Reader &r, int y, int x, float *m) {
	if (!ExpectTokenString(r, "(")) {
		return 0;
	}
	for (int i = 0; i < y; i++) {
		if (!Parse1DMatrix(r, x, m + i * x)) {
			return 0;
		}
	}
	return ExpectTokenString(r, ")");
}

template <class Reader>
int Parse3DMatrix(Reader &r, int z, int y, int x, float *m) {
	if (!ExpectTokenString(r, "(")) {
		return 0;
	}
	for (int i = 0; i < z; i++) {
		if (!Parse2DMatrix(r, y, x, m + i * x * y)) {
			return 0;
		}
	}
	return ExpectTokenString(r, ")");
}

template <class Reader, class GiveBack>
int CheckTokenString(Reader &r, GiveBack giveBack, const char *string) {
	kaToken token;
	if (!r.ReadToken(&token)) {
		return 0;
	}
	if (token == string) {
		return 1;
	}
	giveBack(token);
	return 0;
}

template <class Reader, class GiveBack>
int CheckTokenType(Reader &r, GiveBack giveBack, int type, int subtype, kaToken *token) {
	kaToken t;
	if (!r.ReadToken(&t)) {
		return 0;
	}
	if (t.type == type && (t.subtype & subtype) == subtype) {
		*token = t;
		return 1;
	}
	giveBack(t);
	return 0;
}

template <class Reader, class GiveBack>
int PeekTokenString(Reader &r, GiveBack giveBack, const char *string) {
	kaToken token;
	if (!r.ReadToken(&token)) {
		return 0;
	}
	giveBack(token);
	return token == string;
}

template <class Reader, class GiveBack>
int PeekTokenType(Reader &r, GiveBack giveBack, int type, int subtype, kaToken *token) {
	kaToken t;
	if (!r.ReadToken(&t)) {
		return 0;
	}
	giveBack(t);
	if (t.type == type && (t.subtype & subtype) == subtype) {
		*token = t;
		return 1;
	}
	return 0;
}

template <class Reader, class GiveBack>
int SkipRestOfLine(Reader &r, GiveBack giveBack) {
	kaToken token;
	while (r.ReadToken(&token)) {
		if (token.linesCrossed) {
			giveBack(token);
			return 1;
		}
	}
	return 0;
}

// A token on a later line is given back and 0 returned.
template <class Reader, class GiveBack>
int ReadTokenOnLine(Reader &r, GiveBack giveBack, kaToken *token) {
	kaToken t;
	if (!r.ReadToken(&t)) {
		return 0;
	}
	if (!t.linesCrossed) {
		*token = t;
		return 1;
	}
	giveBack(t);
	return 0;
}

// The remaining tokens of the line joined by single blanks.
template <class Reader, class GiveBack>
const char *ParseRestOfLine(Reader &r, GiveBack giveBack, kaStr &out) {
	kaToken token;
	out.Empty();
	while (r.ReadToken(&token)) {
		if (token.linesCrossed) {
			giveBack(token);
			break;
		}
		if (out.Length()) {
			out += " ";
		}
		out += token;
	}
	return out.c_str();
}

// The tokens of a braced section as text: a line break per crossed line,
// strings quoted again, a blank after each token. With tabs >= 0 a token
// that starts a line is indented by its brace level, starting at tabs.
template <class Reader>
const char *ParseBracedSection(Reader &r, kaStr &out, int tabs) {
	kaToken token;
	out.Empty();
	if (!ExpectTokenString(r, "{")) {
		return out.c_str();
	}
	out = "{";
	int depth = 1;
	do {
		if (!r.ReadToken(&token)) {
			r.Error("missing closing brace");
			return out.c_str();
		}
		for (int i = 0; i < token.linesCrossed; i++) {
			out += "\r\n";
		}
		const bool open = token.type == TT_PUNCTUATION && token == "{";
		const bool close = token.type == TT_PUNCTUATION && token == "}";
		if (tabs >= 0 && token.linesCrossed > 0) {
			for (int i = close ? tabs - 1 : tabs; i > 0; i--) {
				out += "\t";
			}
		}
		if (open) {
			depth++;
			tabs += tabs >= 0;
		} else if (close) {
			depth--;
			tabs -= tabs > 0;
		}
		if (token.type == TT_STRING) {
			out += "\"";
			out += token;
			out += "\"";
		} else {
			out += token;
		}
		out += " ";
	} while (depth);
	return out.c_str();
}

}  // namespace tokenReading
