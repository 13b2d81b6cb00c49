// The script compiler's throughput in source bytes per second on about
// 512 KB of generated game-like script: per unit an object with three
// members, a helper function, a constructor and a think function with a
// loop, a conditional, a while loop and calls. The yardstick compiles a Lua
// text of the same size and the same shape unit for unit with Lua 5.4's
// parser and code generator (what "luac5.4 -p" runs), without running it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

extern "C" {
#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>
}

#include "BenchServices.h"
#include "vesk/script/Program.h"

namespace {

const size_t TEXT_SIZE = 512 * 1024;

template <class Unit>
std::string Generate(Unit unit) {
	std::string text;
	char buf[2048];
	for (int i = 0; text.size() < TEXT_SIZE; i++) {
		unit(buf, sizeof(buf), i);
		text += buf;
	}
	return text;
}

const std::string &ScriptText() {
	static const std::string text = Generate([](char *buf, size_t size, int i) {
		snprintf(buf, size,
			"float helper%d(float a, float b) {\n\treturn (a * 2 + b) / 3;\n}\n"
			"object thing%d {\n\tfloat health;\n\tvector origin;\n\tstring label;\n\tvoid init();\n"
			"\tfloat think(float dt);\n};\n"
			"void thing%d::init() {\n\thealth = 100;\n\torigin = '1 2 3';\n\tlabel = \"thing%d\";\n}\n"
			"float thing%d::think(float dt) {\n\tfloat i;\n\tfloat total;\n\ttotal = 0;\n"
			"\tfor (i = 0; i < 10; i++) {\n\t\tif (health > 50 && dt < 1) {\n\t\t\ttotal = total + i * dt;\n"
			"\t\t} else {\n\t\t\ttotal = total - 1;\n\t\t}\n\t}\n"
			"\twhile (total > 100) {\n\t\ttotal = total / 2;\n\t}\n"
			"\treturn total + helper%d(health, dt);\n}\n\n",
			i, i, i, i, i, i);
	});
	return text;
}

const std::string &LuaText() {
	static const std::string text = Generate([](char *buf, size_t size, int i) {
		snprintf(buf, size,
			"function helper%d(a, b)\n\treturn (a * 2 + b) / 3\nend\n"
			"thing%d = { health = 0, origin = nil, label = \"\" }\n"
			"function thing%d.init(self)\n\tself.health = 100\n\tself.origin = { 1, 2, 3 }\n"
			"\tself.label = \"thing%d\"\nend\n"
			"function thing%d.think(self, dt)\n\tlocal total\n\ttotal = 0\n"
			"\tfor i = 0, 9 do\n\t\tif self.health > 50 and dt < 1 then\n\t\t\ttotal = total + i * dt\n"
			"\t\telse\n\t\t\ttotal = total - 1\n\t\tend\n\tend\n"
			"\twhile total > 100 do\n\t\ttotal = total / 2\n\tend\n"
			"\treturn total + helper%d(self.health, dt)\nend\n\n",
			i, i, i, i, i, i);
	});
	return text;
}

void OursCompile(benchmark::State &state) {
	script_bench::StartServices();
	const std::string &text = ScriptText();
	kaProgram &program = GameProgram();
	for (auto _ : state) {
		// the compilation only, as the yardstick's
		state.PauseTiming();
		program.BeginCompilation();
		state.ResumeTiming();
		if (!program.CompileText("bench.script", text.data(), int(text.size()), true)) {
			state.SkipWithError("the script did not compile");
			break;
		}
		benchmark::DoNotOptimize(program.NumStatements());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void PeerCompile(benchmark::State &state) {
	const std::string &text = LuaText();
	lua_State *L = luaL_newstate();
	for (auto _ : state) {
		if (luaL_loadbufferx(L, text.data(), text.size(), "bench.lua", "t") != LUA_OK) {
			state.SkipWithError(lua_tostring(L, -1));
			break;
		}
		lua_pop(L, 1);
	}
	lua_close(L);
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(OursCompile)->Name("ours/script/compile")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerCompile)->Name("peer/script/compile")->Unit(benchmark::kMillisecond);
