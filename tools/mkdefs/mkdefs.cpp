// mkdefs <file>: writes the script declarations of every event the game
// registers (the game's script/vorn_defs.script) to the file.
#include <cstdio>

#include "vesk/script/EventDeclarations.h"

int main(int argc, char **argv) {
	if (argc != 2) {
		fprintf(stderr, "usage: mkdefs <output file>\n");
		return 2;
	}
	const kaStr text = ScriptEventDeclarations();
	FILE *f = fopen(argv[1], "wb");
	if (!f) {
		perror(argv[1]);
		return 1;
	}
	const bool written = fwrite(text.c_str(), 1, size_t(text.Length()), f) == size_t(text.Length());
	if (fclose(f) != 0 || !written) {
		fprintf(stderr, "mkdefs: could not write %s\n", argv[1]);
		return 1;
	}
	return 0;
}
