// A fixture for running compiled scripts: the script fixture's program and
// services, the game core double with its entity slots, the event and class
// systems started, and a script side of the game whose entities
// (ScriptEntity) carry script objects and whose debugger hook counts the
// statements it sees and can stop a run after a budget of them.
//
// TestEntity and ScriptEntity are game classes: include this header in one
// source file of a test program only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../gamesys/GameCoreDouble.h"
#include "ScriptFixture.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Interpreter.h"
#include "vesk/script/ScriptGame.h"
#include "vesk/script/ScriptObject.h"
#include "vesk/script/Thread.h"

// An entity with a script object; the tests give it events of their own
// through subclasses.
class ScriptEntity : public TestEntity {
public:
	KA_GAME_CLASS(ScriptEntity);
	kaScriptObject scriptObject;
};

KA_GAME_CLASS_DEFINE(ScriptEntity, TestEntity)
KA_GAME_CLASS_END

// What a debugger hook that stops the run throws.
struct StatementBudgetSpent {};

class TestScriptGame : public kaScriptGame {
public:
	kaClass *EntityObject(kaEntity *ent) const override {
		return ent ? reinterpret_cast<TestEntity *>(ent) : nullptr;
	}
	kaScriptObject *GetScriptObject(kaEntity *ent) const override {
		kaClass *object = EntityObject(ent);
		return object && object->IsType(ScriptEntity::Type) ? &static_cast<ScriptEntity *>(object)->scriptObject
		                                                    : nullptr;
	}
	bool DebuggerAttached() const override { return attached; }
	bool UpdateGameDebugger(kaInterpreter *, const kaProgram *, int) override {
		statements++;
		if (budget && statements > budget) {
			throw StatementBudgetSpent();
		}
		return debuggerTakes;
	}

	long long statements = 0;
	long long budget = 0;  // 0: no limit
	bool debuggerTakes = false;
	bool attached = true;  // false: the hook is never asked and counts nothing
};

class RunTest : public ScriptTest {
protected:
	void SetUp() override {
		ScriptTest::SetUp();
		oldCVars = cvarSystem;
		oldDecls = declManager;
		oldGame = gameCore;
		oldScriptGame = scriptGame;
		cvarSystem = &services.cvars;
		declManager = &decls;
		gameCore = &game;
		scriptGame = &scriptSide;
		kaEvent::Init();
		kaClass::Init();
		game.threadType = &kaThread::Type;
		kaThread::Restart();
	}
	void TearDown() override {
		kaThread::Restart();
		entities.clear();
		kaClass::Shutdown();
		kaEvent::Shutdown();
		cvarSystem = oldCVars;
		declManager = oldDecls;
		gameCore = oldGame;
		scriptGame = oldScriptGame;
		ScriptTest::TearDown();
	}

	// An entity in the slot, named, with a script object of the type when one is given.
	template <class T = ScriptEntity>
	T *Spawn(int slot, const char *name, const char *scriptType = nullptr) {
		auto *ent = new T;
		entities.emplace_back(ent);
		ent->name = name;
		game.Place(ent, slot);
		if (scriptType) {
			EXPECT_TRUE(ent->scriptObject.SetType(scriptType)) << scriptType;
		}
		program.SetEntity(name, slot);
		return ent;
	}

	// A new thread at the function, run until it first yields or ends; it
	// is kept after its end so that tests can look at it.
	kaThread *StartThread(const char *function) {
		const function_t *func = program.FindFunction(function);
		EXPECT_TRUE(func) << function;
		kaThread *thread = new kaThread(func);
		thread->ManualDelete();
		thread->Start();
		return thread;
	}

	// Runs main in a new thread; "" or the error's text.
	std::string RunMain(kaThread **thread = nullptr) { return MainFailure(thread).text; }
	// The same, the error's kind, cause and text.
	tavro_test::caught_t MainFailure(kaThread **thread = nullptr) {
		return tavro_test::Caught([&] {
			kaThread *t = StartThread("main");
			if (thread) {
				*thread = t;
			}
		});
	}
	// Compiles the text and runs main.
	std::string Run(const std::string &text, kaThread **thread = nullptr) {
		const std::string error = Compile(text);
		return error.empty() ? RunMain(thread) : "compile: " + error;
	}

	// The game error a call raises, "" when none.
	std::string Raised(const std::function<void()> &call) { return tavro_test::Caught(call).text; }

	// Advances both clocks and services the events due.
	void Frame(int msec) {
		game.SetClocks(game.time + msec, game.time + msec);
		kaEvent::ServiceEvents();
	}

	byte *Global(const char *name) {
		kaVarDef *def = program.GetDef(nullptr, name, &def_namespace);
		EXPECT_TRUE(def && def->state != vs_stack) << name;
		return def ? def->value.bytePtr : nullptr;
	}
	float GlobalFloat(const char *name) {
		float f = 0;
		memcpy(&f, Global(name), sizeof(f));
		return f;
	}
	int GlobalInt(const char *name) {
		int i = 0;
		memcpy(&i, Global(name), sizeof(i));
		return i;
	}
	std::string GlobalString(const char *name) { return reinterpret_cast<const char *>(Global(name)); }
	void SetGlobalFloat(const char *name, float f) { memcpy(Global(name), &f, sizeof(f)); }
	void SetGlobalInt(const char *name, int i) { memcpy(Global(name), &i, sizeof(i)); }

	// The bytes a save game holds for the objects, and their restore.
	std::string SaveObjects(const std::vector<const kaClass *> &objects) {
		kaFile_Memory file("save");
		{
			kaSaveGame savefile(&file);
			savefile.WriteBuildNumber();
			for (const kaClass *obj : objects) {
				savefile.AddObject(obj);
			}
			savefile.WriteObjectList();
			savefile.Close();
		}
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	// The threads restored from the bytes, in table order.
	std::vector<kaThread *> RestoreThreads(const std::string &bytes) {
		kaFile_Memory in("save", bytes.data(), int(bytes.size()));
		kaRestoreGame savefile(&in);
		savefile.ReadBuildNumber();
		const int before = kaThread::NumThreads();
		savefile.CreateObjects();
		savefile.RestoreObjects();
		std::vector<kaThread *> out;
		for (int i = before; i < kaThread::NumThreads(); i++) {
			out.push_back(kaThread::GetThreadByIndex(i));
		}
		return out;
	}

	TestGameCore game;
	TestScriptGame scriptSide;
	tavro_test::NullDeclManager decls;
	std::vector<std::unique_ptr<TestEntity>> entities;

private:
	kaCVarSystem *oldCVars = nullptr;
	kaDeclManager *oldDecls = nullptr;
	kaGameCore *oldGame = nullptr;
	kaScriptGame *oldScriptGame = nullptr;
};
