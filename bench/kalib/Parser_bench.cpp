// The preprocessing parser's tokens per second on about 1 MB of generated
// GUI-like text that uses object-like and function-like defines throughout,
// with a conditional and string joining, read with the GUI flags.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "kalib/Parser.h"

namespace {

const std::string &GuiText() {
	static const std::string text = [] {
		std::string out =
			"#define VCENTER 240\n#define HCENTER 320\n#define FULL 0, 0, 640, 480\n"
			"#define RECT(x, y, w, h) x, y, w, h\n#define COLOR(r, g, b) r, g, b, 1\n"
			"#define NAME(a, b) a ## b\n#define WIDE 1\n";
		std::mt19937 rng(5);
		char buf[512];
		for (int i = 0; out.size() < (1u << 20); i++) {
			snprintf(buf, sizeof(buf),
				"windowDef NAME(item, %d)\n{\n\trect RECT(%d, VCENTER, %d, 48)\n\tbackcolor COLOR(0.%d, 0.5, 1)\n"
				"#if WIDE\n\tforecolor COLOR(1, 1, 1)\n#endif\n\ttext \"item \" \"%d\"\n\tvisible 1\n"
				"\tonAction { set \"cmd\" \"play\" ; }\n}\n",
				i, int(rng() % 640), int(rng() % 640), int(rng() % 10), i);
			out += buf;
		}
		return out;
	}();
	return text;
}

void OursParseWithDefines(benchmark::State &state) {
	const std::string &text = GuiText();
	int64_t tokens = 0;
	for (auto _ : state) {
		kaParser parser(text.data(), int(text.size()), "bench.gui", 0x180C);
		kaToken token;
		while (parser.ReadToken(&token)) {
			tokens++;
		}
	}
	state.SetItemsProcessed(tokens);
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(OursParseWithDefines)->Name("ours/parser/defines")->Unit(benchmark::kMillisecond);
