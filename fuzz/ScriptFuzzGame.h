// What the script fuzz targets that run scripts share: the common
// declarations (the threads' events and a few entity events of their own),
// four entities of which the even ones carry the script object "fuzzthing"
// when a script declares that type, a game with a clock and a debugger hook
// that stops a run after a budget of statements, and the start of the
// services. Holds game classes: include it in one source of a target only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "QuietCommon.h"
#include "QuietSys.h"
#include "ScriptFiles.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/Interpreter.h"
#include "vesk/script/Program.h"
#include "vesk/script/ScriptGame.h"
#include "vesk/script/ScriptObject.h"
#include "vesk/script/Thread.h"

namespace {

const kaEventDef EV_FuzzHit("fuzzHit", "dfsvE", 'f');
const kaEventDef EV_FuzzMove("fuzzMove", "f");
const kaEventDef EV_FuzzFind("fuzzFind", "s", 'e');

const char commonDeclarations[] =
	"scriptEvent void wait(float t); scriptEvent void waitFrame(); scriptEvent void pause();\n"
	"scriptEvent void waitFor(entity e); scriptEvent void waitForThread(float n);\n"
	"scriptEvent void terminate(float n); scriptEvent void killthread(string name);\n"
	"scriptEvent void threadname(string name);\n"
	"scriptEvent float fuzzHit(float d, float f, string s, vector v, entity e);\n"
	"scriptEvent void fuzzMove(float frames);\n"
	"scriptEvent entity fuzzFind(string name);\n";

// Statements one input may run, over all its threads and frames.
const long long STATEMENT_BUDGET = 20000;
const int FRAMES = 24;
const int NUM_ENTITIES = 4;

struct BudgetSpent {};

}  // namespace

// Entities 0 to 3; those of even number carry the script object "fuzzthing"
// when the input declares that type.
class FuzzEntity : public kaClass {
public:
	KA_GAME_CLASS(FuzzEntity);

	void Event_Hit(int d, float f, const char *s, const kaVec3 &v, kaEntity *) {
		kaThread::ReturnFloat(float(d) + f + float(strlen(s)) + v.x);
	}
	void Event_Move(float frames) {
		kaEntity *self = reinterpret_cast<kaEntity *>(this);
		if (kaThread::BeginMultiFrameEvent(self, &EV_FuzzMove)) {
			moves = 0;
		}
		if (++moves >= frames || moves > 8) {
			kaThread::EndMultiFrameEvent(self, &EV_FuzzMove);
		}
	}
	void Event_Find(const char *name) {
		kaThread::ReturnEntity(name[0] == 'e' ? reinterpret_cast<kaEntity *>(this) : nullptr);
	}
	void Event_SetCallback() { kaThread::ReturnInt(number & 1); }

	int number = 0;
	int moves = 0;
	kaScriptObject scriptObject;
};

KA_GAME_CLASS_DEFINE(FuzzEntity, kaClass)
	KA_GAME_EVENT(EV_FuzzHit, FuzzEntity::Event_Hit)
	KA_GAME_EVENT(EV_FuzzMove, FuzzEntity::Event_Move)
	KA_GAME_EVENT(EV_FuzzFind, FuzzEntity::Event_Find)
	KA_GAME_EVENT(EV_Thread_SetCallback, FuzzEntity::Event_SetCallback)
KA_GAME_CLASS_END

namespace {

FuzzEntity *AsFuzz(const kaEntity *ent) {
	return reinterpret_cast<FuzzEntity *>(const_cast<kaEntity *>(ent));
}

class FuzzGame : public kaGameCoreNull, public kaScriptGame {
public:
	int GetTime() const override { return time; }
	int GetMSec() const override { return 16; }
	int GetTimeGroupTime(int) const override { return time; }
	kaEntity *AsEntity(kaClass *object) const override {
		return object && object->IsType(FuzzEntity::Type) ? reinterpret_cast<kaEntity *>(object) : nullptr;
	}
	int GetEntityNumber(const kaEntity *ent) const override { return AsFuzz(ent)->number; }
	const char *GetEntityName(const kaEntity *) const override { return "fuzz"; }
	kaEntity *GetEntity(int number) const override {
		return number >= 0 && number < NUM_ENTITIES ? reinterpret_cast<kaEntity *>(entities[number]) : nullptr;
	}
	int GetSpawnCount(int number) const override { return number >= 0 && number < NUM_ENTITIES ? 1 : -1; }
	bool IsScriptThread(const kaClass *object) const override { return object->IsType(kaThread::Type); }

	kaClass *EntityObject(kaEntity *ent) const override { return AsFuzz(ent); }
	kaScriptObject *GetScriptObject(kaEntity *ent) const override { return ent ? &AsFuzz(ent)->scriptObject : nullptr; }
	bool DebuggerAttached() const override { return true; }
	bool UpdateGameDebugger(kaInterpreter *, const kaProgram *, int) override {
		if (++statements > STATEMENT_BUDGET) {
			throw BudgetSpent();
		}
		return false;
	}

	int time = 0;
	long long statements = 0;
	FuzzEntity *entities[NUM_ENTITIES] = {};
};

FuzzGame game;

// The services, the game and its four entities; once per process.
inline void StartScriptFuzz() {
	static QuietCommon quiet;
	static ScriptFiles files;
	static QuietSys clock;
	kaLib::sys = sys = &clock;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	static bool started = false;
	if (started) {
		return;
	}
	started = true;
	files.Set("script/vorn_defs.script", commonDeclarations);
	kaLib::cvarSystem = cvarSystem;
	cvarSystem->Init();
	gameCore = &game;
	scriptGame = &game;
	kaEvent::Init();
	kaClass::Init();
	for (int i = 0; i < NUM_ENTITIES; i++) {
		game.entities[i] = new FuzzEntity;
		game.entities[i]->number = i;
	}
}

// One step of the game: a thrown game error or a spent budget ends it.
template <class F>
inline bool Step(F step) {
	try {
		step();
	} catch (const kaException &) {
	} catch (const BudgetSpent &) {
		return false;
	}
	return true;
}

// Gives the entities their names and, when the program has the type, their
// script objects; then a new run with the clock and the budget at 0.
inline void BeginRun(kaProgram &program) {
	for (int i = 0; i < NUM_ENTITIES; i++) {
		game.entities[i]->moves = 0;
		program.SetEntity(va("e%d", i), i);
		if (i % 2 == 0 && program.FindType("fuzzthing")) {
			game.entities[i]->scriptObject.SetType("fuzzthing");
		}
	}
	game.time = 0;
	game.statements = 0;
}

// The game's frames: the event queue serviced until the budget is spent.
inline void RunFrames() {
	bool running = true;
	for (int frame = 0; running && frame < FRAMES; frame++) {
		game.time += 16;
		running = Step([] { kaEvent::ServiceEvents(); });
	}
}

// No threads, no events, and entities without script objects, whose types
// go with the program.
inline void EndRun() {
	kaThread::Restart();
	kaEvent::ClearEventList();
	for (FuzzEntity *ent : game.entities) {
		ent->scriptObject.Free();
	}
}

}  // namespace

