// What the animation tests run on: the declaration manager over files in
// memory with the "model" type registered, skinned meshes made from box-figure
// sources (their joints, default pose and bounds, as the md5mesh reader
// gives them), md5anim texts written from a table of numbers or from a
// figure's anims, a game core and an animation game that record what reaches
// them, and an entity class whose events the frame commands fire.
//
// It defines game classes: include it in one source file of a test program only.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Heap.h"
#include "kalib/math/Simd.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/File.h"
#include "support/Caught.h"
#include "support/FigureModel.h"
#include "support/TestServices.h"
#include "tools/mkmd5/Md5Figure.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/GameCoreDouble.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/ScriptGame.h"

// ------------------------------------------------------------ entities

// The entity the tests animate: it handles the events frame commands fire.
class kaAnimEntity : public kaClass {
public:
	KA_GAME_CLASS(kaAnimEntity);
	void Event_Footstep() { events.push_back("footstep"); }
	void Event_LeftFoot() { events.push_back("leftFoot"); }
	void Event_String(const char *s) { events.push_back(std::string("string ") + s); }
	void Event_StartEmitter(const char *emitter, const char *joint, const char *particle) {
		events.push_back(std::string("startEmitter ") + emitter + "|" + joint + "|" + particle);
	}
	void Event_StopEmitter(const char *emitter) { events.push_back(std::string("stopEmitter ") + emitter); }
	void Event_MuzzleFlash(const char *joint) { events.push_back(std::string("muzzleFlash ") + joint); }
	void Event_TwoStrings(const char *a, const char *b) {
		events.push_back(std::string("two ") + a + "|" + b);
	}
	void Event_LegIK(int num) { events.push_back("legIK " + std::to_string(num)); }

	std::vector<std::string> events;
	std::string name = "ent";
	int number = 7;
};

namespace anim_test {

using AnimEntity = kaAnimEntity;

// ------------------------------------------------------------ meshes

using tavro_test::FigureModel;
using tavro_test::FigureModels;

inline kaMd5Figure Figure(const std::string &source) {
	kaMd5Figure figure;
	figure.Parse(source, "test.fig");
	return figure;
}

// A chain of joints j0 -> j1 -> ... (each 10 units above its parent), with
// more joints hanging where a test asks: "a b" makes joint a a child of b.
inline kaMd5Figure Chain(int length, const std::vector<std::string> &more = {}) {
	std::string source;
	for (int i = 0; i < length; i++) {
		source += "joint j" + std::to_string(i) + (i ? " parent j" + std::to_string(i - 1) : "") + " ( 0 0 " +
			std::to_string(i * 10) + " )\n";
	}
	for (const std::string &m : more) {
		std::istringstream in(m);
		std::string name, parent;
		in >> name >> parent;
		source += "joint " + name + " parent " + parent + " ( 5 0 0 )\n";
	}
	return Figure(source);
}

// ------------------------------------------------------------ md5anim texts

// An md5anim file from its numbers. Joints default to one root; frames to
// as many empty ones as numFrames asks.
struct AnimText {
	struct Joint {
		std::string name;
		int parent, bits, first;
	};
	int version = 10;
	int numFrames = 1;
	int frameRate = 24;
	int numComponents = 0;
	std::vector<Joint> joints{{"origin", -1, 0, 0}};
	std::vector<std::vector<float>> base;    // per joint: tx ty tz qx qy qz; missing ones are zero
	std::vector<std::vector<float>> frames;  // per frame: the components; missing ones are zero
	std::vector<int> frameNumbers;           // the number written before each frame; missing: its index
	float bounds[6] = {-8, -8, 0, 8, 8, 64};

	std::string Text() const {
		std::ostringstream out;
		out << "MD5Version " << version << "\ncommandline \"test\"\n\n";
		out << "numFrames " << numFrames << "\nnumJoints " << joints.size() << "\nframeRate " << frameRate
			<< "\nnumAnimatedComponents " << numComponents << "\n\nhierarchy {\n";
		for (const Joint &j : joints) {
			out << "\t\"" << j.name << "\" " << j.parent << " " << j.bits << " " << j.first << "\n";
		}
		out << "}\n\nbounds {\n";
		for (int f = 0; f < numFrames; f++) {
			out << "\t( " << bounds[0] << " " << bounds[1] << " " << bounds[2] << " ) ( " << bounds[3] << " "
				<< bounds[4] << " " << bounds[5] << " )\n";
		}
		out << "}\n\nbaseframe {\n";
		for (size_t j = 0; j < joints.size(); j++) {
			std::vector<float> b = j < base.size() ? base[j] : std::vector<float>();
			b.resize(6, 0.0f);
			out << "\t( " << b[0] << " " << b[1] << " " << b[2] << " ) ( " << b[3] << " " << b[4] << " " << b[5]
				<< " )\n";
		}
		out << "}\n";
		for (int f = 0; f < numFrames; f++) {
			out << "\nframe " << (size_t(f) < frameNumbers.size() ? frameNumbers[size_t(f)] : f) << " {\n\t";
			std::vector<float> c = size_t(f) < frames.size() ? frames[size_t(f)] : std::vector<float>();
			c.resize(size_t(numComponents), 0.0f);
			for (float v : c) {
				out << " " << v;
			}
			out << "\n}\n";
		}
		return out.str();
	}
};

// An 11-frame clip at 24 a second whose root walks 10 units along x a
// frame (0 .. 100) and whose one child turns about z by 9 degrees a frame.
inline AnimText WalkingRoot() {
	AnimText anim;
	anim.numFrames = 11;
	anim.numComponents = 2;
	anim.joints = {{"origin", -1, ANIM_TX, 0}, {"spine", 0, ANIM_QZ, 1}};
	anim.base = {{5, 0, 0}, {0, 0, 10}};
	for (int f = 0; f < 11; f++) {
		const float half = float(f) * 4.5f * float(M_PI) / 180.0f;
		anim.frames.push_back({5.0f + 10.0f * float(f), std::sin(half)});
	}
	return anim;
}

// ------------------------------------------------------------ the game

// What reaches the game from the animation code, in order.
class TestAnimGame : public kaAnimGame {
public:
	kaRandom &Random() override { return random; }
	bool SkippingCinematic() const override { return skipping; }
	const kaDict *FindEntityDefDict(const char *name) override { return nullGame.FindEntityDefDict(name); }
	const function_t *FindFunction(const char *name) override {
		auto it = functions.find(name);
		return it == functions.end() ? nullptr : it->second;
	}
	kaEntity *FindEntity(const char *name) override {
		auto it = entities.find(name);
		return it == entities.end() ? nullptr : it->second;
	}
	bool HasLocalPlayer() const override { return player; }
	bool CheatsOk(bool) override {
		log.push_back("cheats asked");
		return cheats;
	}
	kaTestModelAnims *CurrentTestModel() override { return testModel; }
	void BecomeActive(kaEntity *, int flags) override {
		thinkFlags |= flags;
		log.push_back("active " + std::to_string(flags));
	}
	void BecomeInactive(kaEntity *, int flags) override {
		thinkFlags &= ~flags;
		log.push_back("inactive " + std::to_string(flags));
	}
	void CallFrameCommand(kaEntity *, const function_t *func) override {
		log.push_back("call " + std::to_string(reinterpret_cast<intptr_t>(func)));
	}
	void CallObjectFrameCommand(kaEntity *, const char *funcName) override {
		log.push_back(std::string("object_call ") + funcName);
	}
	void StartSoundShader(kaEntity *, const kaSoundShader *, int channel, int flags) override {
		log.push_back("shader " + std::to_string(channel) + " " + std::to_string(flags));
	}
	bool StartSound(kaEntity *, const char *key, int channel, int flags) override {
		log.push_back(std::string("sound ") + key + " " + std::to_string(channel) + " " + std::to_string(flags));
		return soundKeys.count(key) != 0;
	}
	bool CanPlayChatterSounds(kaEntity *) override { return chatter; }
	void SetSkin(kaEntity *, const kaDeclSkin *skin) override {
		log.push_back(std::string("skin ") + (skin ? reinterpret_cast<const kaDecl *>(skin)->GetName() : "none"));
	}
	void TriggerEntity(kaEntity *, kaEntity *) override { log.push_back("trigger"); }
	void StartFx(const char *fx, kaEntity *) override { log.push_back(std::string("fx ") + fx); }

	kaRandom random;
	bool skipping = false;
	bool chatter = false;
	bool player = false;
	bool cheats = true;
	kaTestModelAnims *testModel = nullptr;
	int thinkFlags = 0;
	std::map<std::string, const function_t *> functions;
	std::map<std::string, kaEntity *> entities;
	std::set<std::string> soundKeys;
	std::vector<std::string> log;

private:
	kaAnimGameNull nullGame;
};

inline kaEntity *AsEntity(AnimEntity *ent) {
	return reinterpret_cast<kaEntity *>(ent);
}

// Entities as the game objects they are.
class TestScriptGame : public kaScriptGameNull {
public:
	kaClass *EntityObject(kaEntity *ent) const override { return reinterpret_cast<kaClass *>(ent); }
};

// A game core that also knows the animated entities' names and numbers.
class AnimGameCore : public TestGameCore {
public:
	kaEntity *AsEntity(kaClass *object) const override {
		return object->IsType(AnimEntity::Type) ? reinterpret_cast<kaEntity *>(object) : nullptr;
	}
	int GetEntityNumber(const kaEntity *ent) const override {
		return reinterpret_cast<const AnimEntity *>(ent)->number;
	}
	const char *GetEntityName(const kaEntity *ent) const override {
		return reinterpret_cast<const AnimEntity *>(ent)->name.c_str();
	}
	int GetTimeGroup(const kaEntity *) const override { return 0; }
};

// Files written to memory, and a count of the reads.
class Files : public TestFileSystem {
public:
	int ReadFile(const char *path, void **buffer, fileTime_t *timestamp = nullptr) override {
		reads++;
		return TestFileSystem::ReadFile(path, buffer, timestamp);
	}
	int WriteFile(const char *path, const void *buffer, int size, const char *) override {
		AddFile(path, std::string(static_cast<const char *>(buffer), size_t(size)));
		return size;
	}
	int reads = 0;
};

class Commands : public TestCmdSystem {
public:
	void BufferCommandText(cmdExecution_t exec, const char *text) override {
		executed.push_back(std::to_string(int(exec)) + " " + text);
	}
	void AddCommand(const char *name, cmdFunction_t function, int, const char *, argCompletion_t) override {
		commands[name] = function;
	}
	void RemoveCommand(const char *name) override { commands.erase(name); }
	std::vector<std::string> executed;
	std::map<std::string, cmdFunction_t> commands;
};

// ------------------------------------------------------------ the fixture

class AnimTest : public ::testing::Test {
protected:
	void SetUp() override {
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
		old = {common, fileSystem, cmdSystem, cvarSystem, renderModelManager, gameCore, animGame, scriptGame};
		common = &services.common;
		fileSystem = &files;
		kaLib::fileSystem = &files;  // the lexers read through the library's pointer
		cmdSystem = &commands;
		cvarSystem = &services.cvars;
		renderModelManager = &models;
		gameCore = &game;
		animGame = &anims;
		scriptGame = &scripts;
		kaEvent::Init();
		kaClass::Init();
	}
	void TearDown() override {
		kaEvent::Shutdown();
		kaClass::Shutdown();
		if (booted) {
			declManager->Shutdown();
		}
		animationLib.Shutdown();
		if (engineCVars) {
			cvarSystem->Shutdown();
		}
		common = old.common;
		fileSystem = old.files;
		kaLib::fileSystem = &services.files;
		cmdSystem = old.commands;
		cvarSystem = old.cvars;
		renderModelManager = old.models;
		gameCore = old.game;
		animGame = old.anims;
		scriptGame = old.scripts;
	}

	// Starts the declaration manager on the files added so far, with the
	// game's model definitions and the def folder.
	void Boot() {
		declManager->Init();
		declManager->RegisterDeclType("model", DECL_MODELDEF, kaDeclAllocator<kaDeclModelDef>);
		declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
		booted = true;
	}
	void Add(const std::string &path, const std::string &text, fileTime_t time = 0) { files.AddFile(path, text, time); }
	// A mesh and each of its figure's anims as models/<name>_<anim>.md5anim.
	FigureModel *AddFigure(const std::string &name, const kaMd5Figure &figure) {
		for (const md5FigureAnim_t &anim : figure.anims) {
			Add("models/" + name + "_" + anim.name + ".md5anim", figure.AnimText(anim));
		}
		return models.Add(("models/" + name + ".md5mesh").c_str(), figure);
	}
	const kaDeclModelDef *ModelDef(const char *name) {
		return dynamic_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, name, false));
	}

	// Writes with save, after the object table of the objects given, and
	// reads the bytes back with restore, after the table is made again.
	template <class S, class R>
	void RoundTrip(S save, R restore, const std::vector<const kaClass *> &objects = {}) {
		kaFile_Memory out("anim.save");
		{
			kaSaveGame savefile(&out);
			for (const kaClass *object : objects) {
				savefile.AddObject(object);
			}
			savefile.WriteObjectList();
			save(&savefile);
		}
		kaFile_Memory in("anim.save", out.GetDataPtr(), out.Length());
		kaRestoreGame restorefile(&in);
		restorefile.CreateObjects();
		restore(&restorefile);
	}

	// The message of the game error the call raises; "" when it raises none.
	template <class F>
	static std::string GameError(F call) {
		return tavro_test::Caught(call).text;
	}
	// The warnings of common and of the game core that hold the text.
	int Warned(const std::string &text) const {
		int n = 0;
		for (const std::string &w : services.common.warnings) {
			n += w.find(text) != std::string::npos;
		}
		for (const std::string &w : game.warnings) {
			n += w.find(text) != std::string::npos;
		}
		return n;
	}
	std::string Warnings() const {
		std::string all;
		for (const std::string &w : services.common.warnings) {
			all += w + "\n";
		}
		for (const std::string &w : game.warnings) {
			all += w + "\n";
		}
		return all;
	}
	void ClearWarnings() {
		services.common.warnings.clear();
		game.warnings.clear();
	}

	// The engine's own console variables, for a test that sets the code's
	// static ones by name; TearDown puts the double back.
	kaCVarSystem *UseEngineCVars() {
		cvarSystem = old.cvars;
		cvarSystem->Init();
		engineCVars = true;
		return cvarSystem;
	}

	ScopedServices services;
	Files files;
	Commands commands;
	FigureModels models;
	AnimGameCore game;
	TestAnimGame anims;
	TestScriptGame scripts;
	bool booted = false;
	bool engineCVars = false;

private:
	struct {
		kaCommon *common;
		kaFileSystem *files;
		kaCmdSystem *commands;
		kaCVarSystem *cvars;
		kaRenderModelManager *models;
		kaGameCore *game;
		kaAnimGame *anims;
		kaScriptGame *scripts;
	} old;
};

}  // namespace anim_test

// ------------------------------------------------------------ the entity's events

inline const kaEventDef EV_AnimFootstep("footstep");
inline const kaEventDef EV_AnimLeftFoot("leftFoot");
inline const kaEventDef EV_AnimMelee("attackMelee", "s", 'd');
inline const kaEventDef EV_AnimMuzzleFlash("muzzleFlash", "s");
inline const kaEventDef EV_AnimStartEmitter("startEmitter", "sss", 'e');
inline const kaEventDef EV_AnimStopEmitter("stopEmitter", "s");
inline const kaEventDef EV_AnimTriggerFX("triggerFX", "ss");
inline const kaEventDef EV_AnimLegIK("EnableLegIK", "d");

KA_GAME_CLASS_DEFINE(kaAnimEntity, kaClass)
	KA_GAME_EVENT(EV_AnimFootstep, kaAnimEntity::Event_Footstep)
	KA_GAME_EVENT(EV_AnimLeftFoot, kaAnimEntity::Event_LeftFoot)
	KA_GAME_EVENT(EV_AnimMelee, kaAnimEntity::Event_String)
	KA_GAME_EVENT(EV_AnimMuzzleFlash, kaAnimEntity::Event_MuzzleFlash)
	KA_GAME_EVENT(EV_AnimStartEmitter, kaAnimEntity::Event_StartEmitter)
	KA_GAME_EVENT(EV_AnimStopEmitter, kaAnimEntity::Event_StopEmitter)
	KA_GAME_EVENT(EV_AnimTriggerFX, kaAnimEntity::Event_TwoStrings)
	KA_GAME_EVENT(EV_AnimLegIK, kaAnimEntity::Event_LegIK)
KA_GAME_CLASS_END
