// Texts as the configuration file writes them.
#pragma once

#include "kalib/Str.h"

// The text as a configuration line can hold it between double quotes: the
// command buffer reads no escapes, so double quotes and line ends of the
// text itself are left out. They could otherwise end the quoted text and put
// what follows on a command line of its own.
inline kaStr Com_QuotableText(const char *text) {
	kaStr out;
	for (; *text; text++) {
		if (*text != '"' && *text != '\n' && *text != '\r') {
			out += *text;
		}
	}
	return out;
}
