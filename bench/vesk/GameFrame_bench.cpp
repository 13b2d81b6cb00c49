// The game tic with 100, 1,000 and 4,000 thinking entities of a simple
// class: each moves its position by its velocity over the tic's length and
// turns its velocity a little. A tic runs the whole of RunFrame (slow motion,
// both time groups, the active list, the event queues); a tenth of the
// entities are in the full-speed group. Reports the time per tic (in µs for resolution); a 60 Hz
// frame has 16.7 ms for the tic and the drawing together. No yardstick: no
// library runs this kind of tic.
#include <benchmark/benchmark.h>

#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Event.h"

namespace {

class BenchThinker : public kaEntity {
public:
	KA_GAME_CLASS(BenchThinker);
	void Think() override {
		const float seconds = float(gameLocal.msec) * 0.001f;
		position += velocity * seconds;
		velocity.x += velocity.y * 0.001f;
		velocity.y -= velocity.x * 0.001f;
	}
	kaVec3 position = kaVec3(0.0f, 0.0f, 0.0f);
	kaVec3 velocity = kaVec3(100.0f, 50.0f, 0.0f);
};

KA_GAME_CLASS_DEFINE(BenchThinker, kaEntity)
KA_GAME_CLASS_END

void BM_RunFrame(benchmark::State &state) {
	kaDeclManager *const oldDecls = declManager;
	declManager = nullptr;
	QuietEngineText();
	kaEvent::Init();
	kaClass::Init();
	gameLocal.Clear();
	gameLocal.firstFreeEntity = gameLocal.numEntities = MAX_CLIENTS;

	const int count = int(state.range(0));
	std::vector<kaEntity *> thinkers;
	for (int i = 0; i < count; i++) {
		kaEntity *ent = gameLocal.SpawnEntityType(BenchThinker::Type);
		ent->timeGroup = i % 10 == 0 ? 1 : 0;
		ent->BecomeActive(TH_THINK);
		thinkers.push_back(ent);
	}
	usercmd_t cmds[MAX_CLIENTS] = {};
	for (auto _ : state) {
		benchmark::DoNotOptimize(gameLocal.RunFrame(cmds));
	}
	state.counters["entities"] = double(count);

	for (kaEntity *ent : thinkers) {
		delete ent;
	}
	gameLocal.Clear();
	kaClass::Shutdown();
	kaEvent::Shutdown();
	LoudEngineText();
	declManager = oldDecls;
}

BENCHMARK(BM_RunFrame)->Name("ours/RunFrame")->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
