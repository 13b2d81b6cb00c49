// The stand-in for the game core until the game object installs itself.
#include "vesk/gamesys/GameCore.h"

#include <cstdarg>
#include <cstdio>

#include "kalib/Lib.h"

void kaGameCoreNull::Warning(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Warning("%s", text);
}

void kaGameCoreNull::Error(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Error("%s", text);
	// the compiler cannot see through the virtual call that Error never returns
	throw kaException(text);
}

namespace {
kaGameCoreNull gameCoreNull;
}

kaGameCore *gameCore = &gameCoreNull;
