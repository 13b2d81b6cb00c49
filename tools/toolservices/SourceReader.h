// Reading a tool's source text: a lexer over the whole file with readers that
// check what they read, each refusing bad text through the lexer's error
// ("file <name>, line <n>: <message>", a drop error).
//
//   kaSourceReader src(text, "maps/box.room");
//   kaToken word;
//   while (src.Next(word)) { ... src.ExpectInt(1, 4096, "width") ... }
#pragma once

#include <set>
#include <string>

#include "kalib/Lexer.h"
#include "kalib/math/Vector.h"

class kaSourceReader {
public:
	// The text must outlive the reader.
	kaSourceReader(const std::string &text, const char *name);

	// The next token; false at the end of the text.
	bool Next(kaToken &token);
	// Takes the next token when it is the text.
	bool Check(const char *text);
	void Expect(const char *text);
	// A word of the language (a name token).
	kaStr ExpectName(const char *what);
	// A quoted text.
	kaStr ExpectString(const char *what);
	// An integer within [min, max].
	int ExpectInt(int min, int max, const char *what);
	// A number within [min, max].
	float ExpectFloat(float min, float max, const char *what);
	// "( x y z )"
	kaVec3 ExpectVector(const char *what);
	// A quoted path inside the game directory (see GamePath.h); with an
	// extension, it must end in it.
	kaStr ExpectGamePath(const char *what, const char *extension = nullptr);
	// A game path that the set, of paths without letter case, does not hold
	// yet; it is added. A repeat is refused as "<what> '<path>' is made twice".
	kaStr ExpectNewGamePath(const char *what, const char *extension, std::set<std::string> &made);

	// Refuses the text at the current line.
	[[noreturn]] void Error(const char *fmt, ...) KA_PRINTF_LIKE(2, 3);

	int Line() const { return lexer.GetLineNum(); }
	const char *Name() const { return lexer.GetFileName(); }

private:
	kaLexer lexer;

	// The next token, of the type, or refused naming what was expected.
	kaToken ExpectType(int type, const char *what, const char *form);
};
