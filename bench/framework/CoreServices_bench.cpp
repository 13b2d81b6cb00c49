// The engine core's hot paths: a declared variable's value read, a variable
// found by name among 1024, and console lines run through the command buffer.
// Each yardstick is the floor of its case on the same data: a plain int read
// through a pointer, a std::unordered_map of lower-cased names, and the same
// lines tokenized one by one without the buffer, the splitting or the dispatch.
#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"

// The read is one load through a pointer and an add, a loop of four
// instructions: where such a loop falls against the 32-byte fetch blocks
// moves its time by half, so both sides' loops start on one.
#if defined(__GNUC__) && !defined(__clang__)
#define KA_ALIGNED_LOOP __attribute__((optimize("align-loops=32")))
#else
#define KA_ALIGNED_LOOP
#endif

namespace {

kaCVar bench_value("bench_value", "42", CVAR_INTEGER, "read by the benchmark");

int nopRuns;

void Nop_f(const kaCmdArgs &args) {
	nopRuns += args.Argc();
}

// The real services once per process, quiet.
void StartServices() {
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	QuietEngineText();
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	cvarSystem->Init();
	cmdSystem->Init();
	cmdSystem->AddCommand("nop", Nop_f, 0, "counts its arguments");
}

const std::vector<std::string> &Names() {
	static const std::vector<std::string> names = [] {
		static const char *const prefixes[] = { "r_", "s_", "g_", "si_", "net_", "com_", "image_", "ui_" };
		std::vector<std::string> out;
		for (int i = 0; i < 1024; i++) {
			out.push_back(std::string(prefixes[i % 8]) + "benchVariable" + std::to_string(i));
		}
		return out;
	}();
	return names;
}

KA_ALIGNED_LOOP void OursGetInteger(benchmark::State &state) {
	StartServices();
	int total = 0;
	for (auto _ : state) {
		total += bench_value.GetInteger();
		benchmark::DoNotOptimize(total);
	}
}

KA_ALIGNED_LOOP void PeerGetInteger(benchmark::State &state) {
	int value = 42;
	int *volatile pointer = &value;
	int total = 0;
	for (auto _ : state) {
		total += *pointer;
		benchmark::DoNotOptimize(total);
	}
}

void OursFind(benchmark::State &state) {
	StartServices();
	const std::vector<std::string> &names = Names();
	for (const std::string &name : names) {
		cvarSystem->SetCVarString(name.c_str(), "1");
	}
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(cvarSystem->Find(names[i].c_str()));
		i = (i + 1) & 1023;
	}
}

std::string Lower(const char *name) {
	std::string s(name);
	for (char &c : s) {
		c = char(tolower(static_cast<unsigned char>(c)));
	}
	return s;
}

void PeerFind(benchmark::State &state) {
	const std::vector<std::string> &names = Names();
	std::unordered_map<std::string, int> map;
	for (size_t n = 0; n < names.size(); n++) {
		map[Lower(names[n].c_str())] = int(n);
	}
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(map.find(Lower(names[i].c_str())));
		i = (i + 1) & 1023;
	}
}

// 1000 short lines as a configuration file holds them.
const std::string &BufferText() {
	static const std::string text = [] {
		std::string t;
		for (int i = 0; i < 1000; i++) {
			t += (i & 1) ? "nop a \"quoted; text\" 3\n" : "nop b c; nop d\n";
		}
		return t;
	}();
	return text;
}

void OursCommandBuffer(benchmark::State &state) {
	StartServices();
	const std::string &text = BufferText();
	for (auto _ : state) {
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, text.c_str());
		cmdSystem->ExecuteCommandBuffer();
	}
	// each even line holds two commands
	state.SetItemsProcessed(int64_t(state.iterations()) * 1500);
}

void PeerCommandBuffer(benchmark::State &state) {
	std::vector<std::string> lines;
	for (int i = 0; i < 1000; i++) {
		if (i & 1) {
			lines.push_back("nop a \"quoted; text\" 3");
		} else {
			lines.push_back("nop b c");
			lines.push_back("nop d");
		}
	}
	kaCmdArgs args;
	for (auto _ : state) {
		for (const std::string &line : lines) {
			args.TokenizeString(line.c_str(), false);
			Nop_f(args);
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 1500);
}

}  // namespace

BENCHMARK(OursGetInteger)->Name("ours/cvar/GetInteger");
BENCHMARK(PeerGetInteger)->Name("peer/cvar/GetInteger");
BENCHMARK(OursFind)->Name("ours/cvar/Find");
BENCHMARK(PeerFind)->Name("peer/cvar/Find");
BENCHMARK(OursCommandBuffer)->Name("ours/cmd/buffer");
BENCHMARK(PeerCommandBuffer)->Name("peer/cmd/buffer");
