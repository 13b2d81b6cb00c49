// A token read by kaLexer or kaParser: its text, its kind and, for numbers,
// the values computed from the text on first use.
#pragma once

#include <cstdint>

#include "kalib/Str.h"

// Token types.
enum {
	TT_STRING = 1,       // double-quoted text
	TT_LITERAL = 2,      // single-quoted text
	TT_NUMBER = 3,
	TT_NAME = 4,
	TT_PUNCTUATION = 5,
};

// Number subtype bits.
enum {
	TT_INTEGER = 0x00001,
	TT_DECIMAL = 0x00002,
	TT_HEX = 0x00004,
	TT_OCTAL = 0x00008,
	TT_BINARY = 0x00010,
	TT_LONG = 0x00020,
	TT_UNSIGNED = 0x00040,
	TT_FLOAT = 0x00080,
	TT_SINGLE = 0x00100,
	TT_DOUBLE = 0x00200,
	TT_EXTENDED = 0x00400,
	TT_FLOAT_INFINITE = 0x00800,    // 1.#INF
	TT_FLOAT_INDEFINITE = 0x01000,  // 1.#IND
	TT_FLOAT_NAN = 0x02000,         // 1.#NAN, 1.#QNAN, 1.#SNAN
	TT_IP_ADDRESS = 0x04000,
	TT_IP_PORT = 0x08000,
	TT_VALUES_COMPUTED = 0x10000,
};

// Token flags.
enum {
	TOKEN_NO_EXPAND = 0x1,  // a define's own name in its body is never expanded
};

class kaToken : public kaStr {
	friend class kaLexer;
	friend class kaParser;

public:
	kaToken() {}
	kaToken(const kaToken &token) = default;
	explicit kaToken(const kaToken *token) : kaToken(*token) {}
	kaToken &operator=(const kaToken &token) = default;
	// Replace the text only.
	kaToken &operator=(const kaStr &text) {
		kaStr::operator=(text);
		return *this;
	}
	kaToken &operator=(const char *text) {
		kaStr::operator=(text);
		return *this;
	}

	int type = 0;
	int subtype = 0;       // string and name: length; literal: first byte; number: TT_ bits; punctuation: id
	int line = 0;          // line on which the token begins
	int linesCrossed = 0;  // newlines in the white space and comments before it
	int flags = 0;

	// The values of a number token, computed on first use; 0 for other tokens.
	double GetDoubleValue();
	float GetFloatValue() { return float(GetDoubleValue()); }
	unsigned int GetUnsignedIntValue();
	int GetIntegerValue() { return int(GetUnsignedIntValue()); }
	int GetIntValue() { return GetIntegerValue(); }

	// Whether white space or comments stood right before the token.
	bool WhiteSpaceBeforeToken() const { return whiteSpaceEnd_p > whiteSpaceStart_p; }
	void ClearTokenWhiteSpace() {
		whiteSpaceStart_p = nullptr;
		whiteSpaceEnd_p = nullptr;
		linesCrossed = 0;
	}

	// Fills both value fields from the text; for number tokens only.
	void NumberValue();

	// The unsigned integer value of a float or double: negative and
	// NaN give 0, values past the range the largest value.
	static unsigned int FloatToUnsigned(double f);

private:
	unsigned int intvalue = 0;
	double floatvalue = 0;
	const char *whiteSpaceStart_p = nullptr;  // span skipped before the token, in the lexer's buffer
	const char *whiteSpaceEnd_p = nullptr;
	kaToken *next = nullptr;  // link in the parser's token lists
	// How many define expansions produced the token (0 for text read from a
	// script); the parser bounds it so that defines that expand into each
	// other stop.
	int expansionDepth = 0;

	// Appends for the lexer's inner loops; long texts grow geometrically so a
	// token of megabytes is built in linear time.
	void AppendDirty(char c) {
		if (len + 2 > capacity) {
			Grow(len + 2);
		}
		data[len++] = c;
		data[len] = '\0';
	}
	void AppendDirty(const char *text, int count) {
		if (len + count + 1 > capacity) {
			Grow(len + count + 1);
		}
		memcpy(data + len, text, size_t(count));
		len += count;
		data[len] = '\0';
	}
	// AppendDirty for text read from a script buffer that runs to end: a
	// short run is moved as one block of SHORT_RUN bytes where the buffer
	// holds that many and the token has room for them, the bytes past the
	// run being cut off by the terminator.
	static constexpr int SHORT_RUN = 16;
	void AppendScriptText(const char *text, int count, const char *end) {
		if (count < SHORT_RUN && end - text >= SHORT_RUN && len + SHORT_RUN + 1 <= capacity) {
			memcpy(data + len, text, SHORT_RUN);
			len += count;
			data[len] = '\0';
			return;
		}
		AppendDirty(text, count);
	}
	void Grow(int amount) {
		ReAllocate(capacity > (1 << 29) || capacity * 2 < amount ? amount : capacity * 2, true);
	}
};
