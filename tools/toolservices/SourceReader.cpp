/*
 * Wraps the lexer so that a tool's parser can state what it expects and go on without testing for
 * failure. The typed readers take a token, check its kind and range, and pass any mismatch to
 * Error, which does not return; code after such a call can therefore count on a valid value. Next
 * and Check are the exceptions: they answer false, which lets callers loop over statements and
 * optional words.
 */
#include "tools/toolservices/SourceReader.h"

#include "tools/toolservices/GamePath.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kalib/Lib.h"

kaSourceReader::kaSourceReader(const std::string &text, const char *name)
	: lexer(LEXER_NO_STRING_CONCAT | LEXER_NO_DOLLAR_DIRECTIVES | LEXER_ALLOW_MULTICHAR_LITERALS) {
	lexer.LoadMemory(text.data(), int(text.size()), name, 1);
}

bool kaSourceReader::Next(kaToken &token) {
	return lexer.ReadToken(&token) != 0;
}

// A token that does not match stays to be read, so callers can try one optional word after
// another.
bool kaSourceReader::Check(const char *text) {
	return lexer.CheckTokenString(text) != 0;
}

void kaSourceReader::Expect(const char *text) {
	kaToken token;
	if (!lexer.ReadToken(&token)) {
		Error("expected '%s' at the end of the text", text);
	}
	if (token != text) {
		Error("expected '%s', found '%s'", text, token.c_str());
	}
}

kaToken kaSourceReader::ExpectType(int type, const char *what, const char *form) {
	kaToken token;
	if (!lexer.ReadToken(&token)) {
		Error("expected %s at the end of the text", what);
	}
	if (token.type != type) {
		Error("expected %s%s, found '%s'", what, form, token.c_str());
	}
	return token;
}

kaStr kaSourceReader::ExpectName(const char *what) {
	return ExpectType(TT_NAME, what, "");
}

kaStr kaSourceReader::ExpectString(const char *what) {
	return ExpectType(TT_STRING, what, " in double quotes");
}

int kaSourceReader::ExpectInt(int min, int max, const char *what) {
	// Going through float means whole numbers are exact only up to 16777216, so bounds should stay
	// within that. A value written as 4.0 passes, 4.5 does not.
	const float v = ExpectFloat(float(min), float(max), what);
	if (v != floorf(v)) {
		Error("%s must be a whole number, not %g", what, double(v));
	}
	return int(v);
}

float kaSourceReader::ExpectFloat(float min, float max, const char *what) {
	kaToken token;
	if (!lexer.ReadToken(&token)) {
		Error("expected %s at the end of the text", what);
	}
	bool negative = false;
	// The lexer gives a minus sign as a token of its own, so it is taken here and applied to the
	// number that follows.
	if (token.type == TT_PUNCTUATION && token == "-") {
		negative = true;
		if (!lexer.ReadToken(&token)) {
			Error("expected %s at the end of the text", what);
		}
	}
	if (token.type != TT_NUMBER || (token.subtype & (TT_FLOAT_INFINITE | TT_FLOAT_INDEFINITE | TT_FLOAT_NAN))) {
		Error("expected %s, found '%s'", what, token.c_str());
	}
	const double magnitude = token.GetDoubleValue();
	// compared as the float it becomes, so that a bound written in the text is inside
	const float v = float(negative ? -magnitude : magnitude);
	// As a double, 0.001 lies just below the bound 0.001f and would be refused; as a float the two
	// are equal. The negated form also refuses a NaN, for which both comparisons are false.
	if (!(v >= min && v <= max)) {
		Error("%s %s%s is outside %g to %g", what, negative ? "-" : "", token.c_str(), double(min), double(max));
	}
	return v;
}

kaVec3 kaSourceReader::ExpectVector(const char *what) {
	Expect("(");
	kaVec3 v;
	for (int i = 0; i < 3; i++) {
		v[i] = ExpectFloat(-65536.0f, 65536.0f, what);
	}
	Expect(")");
	return v;
}

kaStr kaSourceReader::ExpectGamePath(const char *what, const char *extension) {
	const kaStr path = ExpectString(what);
	// IsGamePath stops at the first zero byte; comparing the lengths refuses a string that goes on
	// after one.
	if (!IsGamePath(path.c_str()) || path.Length() != int(strlen(path.c_str()))) {
		Error("%s '%s' is not a relative path inside the game directory", what, path.c_str());
	}
	if (extension) {
		const size_t n = strlen(extension);
		// The extension alone is not a name, so the path must be longer than it. Letter case is
		// ignored: "A.TGA" ends in ".tga".
		if (size_t(path.Length()) <= n || kaStr::Icmp(path.c_str() + path.Length() - n, extension) != 0) {
			Error("%s '%s' does not end in %s", what, path.c_str(), extension);
		}
	}
	return path;
}

kaStr kaSourceReader::ExpectNewGamePath(const char *what, const char *extension, std::set<std::string> &made) {
	const kaStr path = ExpectGamePath(what, extension);
	// Paths that differ only in case name the same file on some file systems, so the set holds the
	// lower-case form while the caller gets the spelling as written.
	kaStr lower = path;
	lower.ToLower();
	if (!made.insert(lower.c_str()).second) {
		Error("%s '%s' is made twice", what, path.c_str());
	}
	return path;
}

void kaSourceReader::Error(const char *fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	// Passed as an argument, not as the format, since the text can quote source tokens that
	// contain percent signs.
	lexer.Error("%s", text);
	// with these flags the lexer's error is a drop error and does not come back
	kaLib::Error("file %s, line %d: %s", lexer.GetFileName(), lexer.GetLineNum(), text);
}
