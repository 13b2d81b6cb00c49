// Running scripts against Lua 5.4 running the same code.
//   loop: a while loop of 100000 iterations adding i * 0.5 to a local sum and
//     counting i up, both locals of the function; items are iterations, and
//     ours also reports nanoseconds per statement.
//   event_call: 10000 calls of a two-argument event on an entity that adds
//     its arguments, from a while loop; Lua calls a C function with a light
//     userdata for the entity and the two numbers. Items are calls.
//   statement_cap: one run of exactly 4,999,999 statements, the most one
//     call of a thread may run before it is stopped as a runaway loop; the
//     measure is the 16.7 ms of a 60 Hz frame (no yardstick).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

extern "C" {
#include <lua5.4/lauxlib.h>
#include <lua5.4/lua.h>
#include <lua5.4/lualib.h>
}

#include "BenchServices.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/Program.h"
#include "vesk/script/ScriptGame.h"
#include "vesk/script/Thread.h"

namespace {

const int LOOP_ITERATIONS = 100000;
const int EVENT_CALLS = 10000;

const kaEventDef EV_BenchAdd("benchAdd", "ff", 'f');

const char scriptText[] =
	"scriptEvent float benchAdd(float a, float b);\n"
	"float total;\n"
	"void loop() { float i; float s; while (i < 100000) { s = s + i * 0.5; i = i + 1; } total = s; }\n"
	"void calls() { float i; while (i < 10000) { total = $bench.benchAdd(i, 1); i = i + 1; } }\n"
	"void cap() { float i; while (i < 1249999) i++; }\n";

const char luaText[] =
	"function loop()\n"
	"  local i, s = 0, 0\n"
	"  while i < 100000 do s = s + i * 0.5; i = i + 1 end\n"
	"  total = s\n"
	"end\n"
	"function calls(ent)\n"
	"  local i = 0\n"
	"  local add = benchAdd\n"
	"  while i < 10000 do total = add(ent, i, 1); i = i + 1 end\n"
	"end\n";

}  // namespace

class kaBenchEntity : public kaClass {
public:
	KA_GAME_CLASS(kaBenchEntity);
	void Event_Add(float a, float b) { kaThread::ReturnFloat(a + b); }
};

KA_GAME_CLASS_DEFINE(kaBenchEntity, kaClass)
	KA_GAME_EVENT(EV_BenchAdd, kaBenchEntity::Event_Add)
KA_GAME_CLASS_END

namespace {

// One entity in slot 0 and a debugger hook that counts statements while it
// is attached (the timed runs go without it, as a game without a debugger).
class BenchGame : public kaGameCoreNull, public kaScriptGame {
public:
	kaEntity *AsEntity(kaClass *object) const override {
		return object == entity ? reinterpret_cast<kaEntity *>(object) : nullptr;
	}
	kaEntity *GetEntity(int number) const override {
		return number == 0 ? reinterpret_cast<kaEntity *>(entity) : nullptr;
	}
	int GetSpawnCount(int number) const override { return number == 0 ? 1 : -1; }
	bool IsScriptThread(const kaClass *object) const override { return object->IsType(kaThread::Type); }
	// every clock is 0, so the slow clock is current and stays: one call, as
	// the game's own answer
	int EnterTimeGroup(const kaEntity *) override { return 0; }

	kaClass *EntityObject(kaEntity *ent) const override { return reinterpret_cast<kaClass *>(ent); }
	kaScriptObject *GetScriptObject(kaEntity *) const override { return nullptr; }
	bool UpdateGameDebugger(kaInterpreter *, const kaProgram *, int) override {
		statements++;
		return false;
	}
	bool DebuggerAttached() const override { return counting; }

	kaBenchEntity *entity = nullptr;
	long long statements = 0;
	bool counting = false;
};

// The game and the script systems for one benchmark case.
class ScriptSession {
public:
	ScriptSession() {
		script_bench::StartServices();
		oldGame = gameCore;
		oldScriptGame = scriptGame;
		gameCore = &game;
		scriptGame = &game;
		kaEvent::Init();
		kaClass::Init();
		game.entity = new kaBenchEntity;
		kaProgram &program = GameProgram();
		program.BeginCompilation();
		ok = program.CompileText("bench.script", scriptText, true);
		program.SetEntity("bench", 0);
	}
	~ScriptSession() {
		kaThread::Restart();
		delete game.entity;
		kaClass::Shutdown();
		kaEvent::Shutdown();
		gameCore = oldGame;
		scriptGame = oldScriptGame;
	}
	ScriptSession(const ScriptSession &) = delete;
	ScriptSession &operator=(const ScriptSession &) = delete;

	// Runs the function in a thread to its end.
	void Run(const char *function) {
		kaThread thread(GameProgram().FindFunction(function));
		thread.ManualDelete();
		thread.Start();
	}
	// The statements one run of the function takes, counted by the hook.
	long long Count(const char *function) {
		game.counting = true;
		const long long before = game.statements;
		Run(function);
		game.counting = false;
		return game.statements - before;
	}

	BenchGame game;
	bool ok = false;

private:
	kaGameCore *oldGame;
	kaScriptGame *oldScriptGame;
};

void RunScript(benchmark::State &state, const char *function, int items) {
	ScriptSession session;
	if (!session.ok) {
		state.SkipWithError("the script did not compile");
		return;
	}
	const long long statements = session.Count(function);
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		session.Run(function);
	}
	const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(
		std::chrono::steady_clock::now() - start).count());
	state.SetItemsProcessed(int64_t(state.iterations()) * items);
	state.counters["statements"] = double(statements);
	state.counters["ns_per_statement"] = ns / (double(statements) * double(state.iterations()));
}

void OursLoop(benchmark::State &state) {
	RunScript(state, "loop", LOOP_ITERATIONS);
}

void OursEventCall(benchmark::State &state) {
	RunScript(state, "calls", EVENT_CALLS);
}

void OursStatementCap(benchmark::State &state) {
	RunScript(state, "cap", 1);
}

int LuaBenchAdd(lua_State *L) {
	lua_pushnumber(L, lua_tonumber(L, 2) + lua_tonumber(L, 3));
	return 1;
}

void RunLua(benchmark::State &state, const char *function, int items) {
	lua_State *L = luaL_newstate();
	lua_pushcfunction(L, LuaBenchAdd);
	lua_setglobal(L, "benchAdd");
	if (luaL_loadstring(L, luaText) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
		state.SkipWithError(lua_tostring(L, -1));
		lua_close(L);
		return;
	}
	static int entity;
	for (auto _ : state) {
		lua_getglobal(L, function);
		lua_pushlightuserdata(L, &entity);
		if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
			state.SkipWithError(lua_tostring(L, -1));
			break;
		}
	}
	lua_close(L);
	state.SetItemsProcessed(int64_t(state.iterations()) * items);
}

void PeerLoop(benchmark::State &state) {
	RunLua(state, "loop", LOOP_ITERATIONS);
}

void PeerEventCall(benchmark::State &state) {
	RunLua(state, "calls", EVENT_CALLS);
}

}  // namespace

BENCHMARK(OursLoop)->Name("ours/script/loop")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerLoop)->Name("peer/script/loop")->Unit(benchmark::kMicrosecond);
BENCHMARK(OursEventCall)->Name("ours/script/event_call")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerEventCall)->Name("peer/script/event_call")->Unit(benchmark::kMicrosecond);
BENCHMARK(OursStatementCap)->Name("ours/script/statement_cap")->Unit(benchmark::kMillisecond);
