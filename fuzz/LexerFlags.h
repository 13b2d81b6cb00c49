// The lexer flags a lexer or parser fuzz target runs with: the first two
// input bytes give the flags (low byte first), the low two bits of the third
// the error mode (no errors, errors as warnings, errors that throw).
#pragma once

#include <cstdint>

#include "kalib/Lexer.h"

inline int FuzzLexerFlags(const uint8_t *data) {
	int flags = (data[0] | (data[1] << 8)) & 0x3FFF & ~(LEXER_NO_ERRORS | LEXER_ERRORS_AS_WARNINGS);
	const int mode = data[2] & 3;
	return flags | (mode == 0 ? LEXER_NO_ERRORS : mode == 1 ? LEXER_ERRORS_AS_WARNINGS : 0);
}
