// The lexer's throughput on about 4 MB of generated declaration-like text
// (material-style blocks with path names, numbers, strings and comments),
// read with the flags the declaration manager uses.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "kalib/Lexer.h"

namespace {

// The text is built once, by the static's initialiser on the first call, and every later call
// returns the same string, so generating it is never timed. The fixed seed makes each run draw the
// same random sequence.
const std::string &DeclarationText() {
	static const std::string text = [] {
		static const char *const words[] = {"wall", "floor", "light", "metal", "door", "panel", "trim", "pipe"};
		static const char *const keys[] = {"diffusemap", "bumpmap", "specularmap", "qer_editorimage"};
		std::mt19937 rng(7);
		std::string out;
		char buf[256];
		// The size is checked only between blocks, so the text ends with a complete block, a
		// little past 4194304 bytes.
		for (int i = 0; out.size() < (4u << 20); i++) {
			const char *w = words[rng() % 8];
			snprintf(buf, sizeof(buf), "textures/base/%s_%d\n{\n", w, i);
			out += buf;
			for (int k = 0; k < 3; k++) {
				// Indexing the literal picks the suffix: k = 0, 1, 2 gives d, n, s.
				snprintf(buf, sizeof(buf), "\t%s textures/base/%s_%d_%c.tga\n", keys[rng() % 4], w, i, "dns"[k]);
				out += buf;
			}
			snprintf(buf, sizeof(buf),
				"\t// stage %d\n\t{\n\t\tblend add\n\t\tmap textures/base/%s_glow.tga\n"
				"\t\trgb %.3f * sintable[ time * %.2f ]\n\t\tscale %d, -%d.5\n\t}\n"
				"\tdescription \"the %s number %d\" /* note */\n}\n\n",
				i, w, double(rng() % 1000) / 1000.0, double(rng() % 100) / 10.0, int(rng() % 8), int(rng() % 8), w, i);
			out += buf;
		}
		return out;
	}();
	return text;
}

void OursLexDeclarations(benchmark::State &state) {
	const std::string &text = DeclarationText();
	for (auto _ : state) {
		// Reading uses a lexer up, so each pass constructs its own, and that construction is part
		// of the measured time.
		kaLexer lexer(text.data(), int(text.size()), "bench", 0x189C);
		kaToken token;
		int count = 0;
		while (lexer.ReadToken(&token)) {
			count++;
		}
		benchmark::DoNotOptimize(count);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(OursLexDeclarations)->Name("ours/lexer/declarations")->Unit(benchmark::kMillisecond);
