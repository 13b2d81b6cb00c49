// A fixture for the entity base: the game fixture's real game (declarations,
// script program, entity table) with a script that the tests extend, test
// entity classes that answer the movers' events and record what reaches
// them, and a physics object whose moves, blocks and end times a test sets.
// Include this header in one source file of a test program only.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/services/ModelManager.h"
#include "support/NullModelManager.h"
#include "support/TestRenderModel.h"
#include "vesk/entities/Entity.h"
#include "vesk/game/GameFixture.h"
#include "vesk/physics/Push.h"
#include "vesk/script/Thread.h"

// Records the events of movers and triggers that reach it.
class Recorder : public kaEntity {
public:
	KA_GAME_CLASS(Recorder);
	void Event_TeamBlocked(kaEntity *part, kaEntity *blocker) {
		log.push_back("teamBlocked " + std::string(part->GetName()) + " " + blocker->GetName());
	}
	void Event_PartBlocked(kaEntity *blocker) { log.push_back("partBlocked " + std::string(blocker->GetName())); }
	void Event_ReachedPos() { log.push_back("reachedPos " + std::to_string(gameLocal.time)); }
	void Event_Touch(kaEntity *other, trace_t *trace) {
		log.push_back("touch " + std::string(other->GetName()) + " " + std::to_string(trace->contact.entityNum));
	}
	void Event_Activate(kaEntity *activator) {
		log.push_back("activate " + std::string(activator ? activator->GetName() : "null"));
		if (passOn) {
			ActivateTargets(activator);
		}
	}
	void Join(kaEntity *teammember) { JoinTeam(teammember); }
	std::vector<std::string> log;
	bool passOn = false;
};

KA_GAME_CLASS_DEFINE(Recorder, kaEntity)
	KA_GAME_EVENT(EV_TeamBlocked, Recorder::Event_TeamBlocked)
	KA_GAME_EVENT(EV_PartBlocked, Recorder::Event_PartBlocked)
	KA_GAME_EVENT(EV_ReachedPos, Recorder::Event_ReachedPos)
	KA_GAME_EVENT(EV_Touch, Recorder::Event_Touch)
	KA_GAME_EVENT(EV_Activate, Recorder::Event_Activate)
KA_GAME_CLASS_END

// Static physics that moves by a step each evaluation, may report a blocker
// and a linear end time, and keeps one saved origin.
class StepPhysics : public kaPhysics_Static {
public:
	bool Evaluate(int timeStep, int endTime) override {
		if (blocker) {
			return false;
		}
		if (pushes) {
			// moves the entity in its way as a mover's push does
			gameLocal.push.SaveEntityPosition(pushes);
			pushes->GetPhysics()->Translate(step);
		}
		if (step == vec3_origin) {
			return kaPhysics_Static::Evaluate(timeStep, endTime);
		}
		Translate(step);
		return true;
	}
	void SetPushed(int deltaTime) override { pushedFor = deltaTime; }
	kaEntity *GetBlockingEntity() const override { return blocker; }
	int GetLinearEndTime() const override { return linearEnd; }
	void SaveState() override { saved = current; }
	void RestoreState() override { current = saved; }
	void UpdateTime(int endTime) override { updatedTo = endTime; }

	kaVec3 step = vec3_origin;
	kaEntity *blocker = nullptr;
	kaEntity *pushes = nullptr;
	int pushedFor = 0;
	int linearEnd = 0;
	int updatedTo = -1;
	staticPState_s saved;
};

// Every model name gives one static box of 16 units.
class BoxModels : public tavro_test::NullModelManager {
public:
	BoxModels() { box.bounds = kaBounds(kaVec3(-8, -8, -8), kaVec3(8, 8, 8)); }
	kaRenderModel *FindModel(const char *) override { return &box; }
	kaRenderModel *CheckModel(const char *) override { return &box; }
	tavro_test::TestRenderModel box{"box"};
};

class EntityTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		oldModels = renderModelManager;
		renderModelManager = &models;
		Add("script/vorn_defs.script", defs);
		Add("script/vorn_main.script", script);
	}
	void TearDown() override {
		GameTest::TearDown();
		renderModelManager = oldModels;
		gameRenderWorld = nullptr;
	}

	// Starts the game with the script functions given (after the test's
	// declarations) and a map's entity table.
	void Start(const std::string &functions = "") {
		Add("script/vorn_main.script", std::string(script) + functions);
		ASSERT_EQ(StartGame(), "");
		gameLocal.firstFreeEntity = MAX_CLIENTS;
		gameLocal.numEntities = MAX_CLIENTS;
	}

	// An entity of the class spawned from key/value pairs, as a map spawns
	// it (its first visual update still to present); deleted at the end.
	template <class T = Recorder>
	T *Make(std::initializer_list<std::pair<const char *, const char *>> keys = {}) {
		kaDict args;
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaEntity *ent = gameLocal.SpawnEntityType(T::Type, &args);
		entities.emplace_back(ent);
		return static_cast<T *>(ent);
	}

	// Whether the text was printed since the test began.
	bool Printed(const std::string &text) const { return logged.find(text) != std::string::npos; }

	BoxModels models;
	kaRenderModelManager *oldModels = nullptr;

	static constexpr const char *defs =
		"scriptEvent string getName();\n"
		"scriptEvent float numTargets();\n"
		"scriptEvent entity getTarget(float index);\n"
		"scriptEvent entity randomTarget(string ignore);\n"
		"scriptEvent float distanceTo(entity other);\n"
		"scriptEvent float getShaderParm(float parm);\n"
		"scriptEvent float startSoundShader(string shader, float channel);\n"
		"scriptEvent void wait(float time);\n"
		"scriptEvent vector getOrigin();\n"
		"scriptEvent vector getWorldOrigin();\n"
		"scriptEvent float touches(entity other);\n"
		"scriptEvent void bind(entity master);\n"
		"scriptEvent void unbind();\n"
		"scriptEvent void callFunction(string name);\n"
		"scriptEvent string getKey(string key);\n"
		"scriptEvent void setKey(string key, string value);\n"
		"scriptEvent string getNextKey(string prefix, string lastMatch);\n"
		"scriptEvent entity getEntityKey(string key);\n"
		"scriptEvent float getGuiParmFloat(float guiNum, string key);\n"
		"scriptEvent void setGui(float guiNum, string gui);\n";
	static constexpr const char *script =
		"float r; float r2; float r3; entity e; entity e2; entity e3; vector v; vector v2; string s;\n"
		"void main() {}\n";
};
