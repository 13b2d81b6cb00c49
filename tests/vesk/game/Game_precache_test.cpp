// Media precaching: what each spawn key loads, in the order of the keys'
// kinds, recorded by doubles of the managers.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "framework/services/UserInterface.h"
#include "support/NullCollisionModelManager.h"
#include "support/NullDeclManager.h"
#include "support/NullModelManager.h"
#include "support/NullUserInterface.h"
#include "support/TestServices.h"
#include "vesk/Game_local.h"

namespace {

// One log shared by all the doubles, so the order of loads across different managers can be
// compared too.
std::vector<std::string> loads;

const char *TypeName(declType_t type) {
	static const char *const names[] = {"table", "material", "skin", "sound", "entityDef", "model", "fx", "particle",
		"af", "pda", "video", "audio"};
	// The names are indexed by the value of declType_t, so their order has to follow the enum. A
	// type outside the 12 gives "?" instead of reading past the table.
	return type >= 0 && type < 12 ? names[type] : "?";
}

class RecordingDecls : public tavro_test::NullDeclManager {
public:
	// Only a model definition listed in modelDefs is found; every other lookup gives null. Null is
	// what sends a model key on to the render and collision models, and a definition on to its
	// plain name.
	const kaDecl *FindType(declType_t type, const char *name, bool makeDefault) override {
		loads.push_back(std::string(TypeName(type)) + " " + name + (makeDefault ? "" : " (no default)"));
		return type == DECL_MODELDEF && modelDefs.count(name) ? &decl : nullptr;
	}
	void MediaPrint(const char *fmt, ...) override {
		va_list args;
		va_start(args, fmt);
		// vsnprintf cuts text longer than 255 characters, so an expected print has to be shorter.
		// The newline of the message is kept in the log.
		char text[256];
		vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
		loads.push_back(std::string("print ") + text);
	}
	std::set<std::string> modelDefs;
	kaDecl decl;
};

class RecordingModels : public tavro_test::NullModelManager {
public:
	kaRenderModel *FindModel(const char *name) override {
		loads.push_back(std::string("render model ") + name);
		return nullptr;
	}
};

class RecordingCollision : public tavro_test::NullCollisionModelManager {
public:
	cmHandle_t LoadModel(const char *name, const bool precache) override {
		loads.push_back(std::string("collision model ") + name + (precache ? " (precache)" : ""));
		return 0;
	}
};

// A GUI that writes down its load; a file named "missing" fails to load.
class LoadedGui : public NullUserInterface {
public:
	// Construction and destruction are counted because a GUI can be destroyed without DeAlloc,
	// which the log alone would not show.
	LoadedGui() { live++; }
	~LoadedGui() override { live--; }
	bool InitFromFile(const char *name, bool rebuild, bool cache) override {
		this->name = name;
		loads.push_back(std::string("gui ") + name + (rebuild ? " rebuild" : "") + (cache ? " cache" : ""));
		return this->name.find("missing") == std::string::npos;
	}
	std::string name;
	static int live;
};
int LoadedGui::live = 0;

class RecordingGuis : public NullUserInterfaceManager {
public:
	// No expected list contains a touch, so a precache that touched a GUI instead of loading it
	// would fail the comparison.
	void Touch(const char *name) override { loads.push_back(std::string("touch ") + name); }
	kaUserInterface *Alloc() override { return new LoadedGui; }
	void DeAlloc(kaUserInterface *gui) override {
		// The cast holds because Alloc creates nothing but LoadedGui. The name must be logged
		// before the delete.
		loads.push_back("release " + static_cast<LoadedGui *>(gui)->name);
		delete gui;
	}
};

class Precache : public ::testing::Test {
protected:
	void SetUp() override {
		loads.clear();
		oldDecls = declManager;
		oldModels = renderModelManager;
		oldCollision = collisionModelManager;
		oldGuis = uiManager;
		// The doubles are members of the fixture, so the four globals must be restored in TearDown
		// before they are destroyed.
		declManager = &decls;
		renderModelManager = &models;
		collisionModelManager = &collision;
		uiManager = &guis;
	}
	void TearDown() override {
		declManager = oldDecls;
		renderModelManager = oldModels;
		collisionModelManager = oldCollision;
		uiManager = oldGuis;
		// Set by the multiplayer test. Left on, it would add "_mp" lookups to the lists of later
		// tests.
		gameLocal.isMultiplayer = false;
	}
	std::vector<std::string> Cache(const std::vector<std::pair<const char *, const char *>> &keys) {
		kaDict dict;
		for (const auto &kv : keys) {
			dict.Set(kv.first, kv.second);
		}
		// Cleared right before the call, so the result holds this call's loads alone and Cache can
		// be used repeatedly in one test.
		loads.clear();
		game->CacheDictionaryMedia(&dict);
		return loads;
	}

	// Declared first, so the services exist before the doubles are built and go away after them.
	ScopedServices services;
	RecordingDecls decls;
	RecordingModels models;
	RecordingCollision collision;
	RecordingGuis guis;
	kaDeclManager *oldDecls;
	kaRenderModelManager *oldModels;
	kaCollisionModelManager *oldCollision;
	kaUserInterfaceManager *oldGuis;
};

TEST_F(Precache, EachKindOfKeyLoadsItsMediaInTheOrderOfTheKinds) {
	decls.modelDefs.insert("monster_def");
	const std::vector<std::string> expected = {
		"print Precaching model models/box.lwo\n", "model models/box.lwo (no default)",
		"render model models/box.lwo", "collision model models/box.lwo (precache)",
		"print Precaching model monster_def\n", "model monster_def (no default)",
		"sound shader_a", "sound snd_x", "sound snd_y",
		"print Precaching gui guis/a.gui\n", "gui guis/a.gui rebuild cache", "release guis/a.gui",
		"print Precaching gui guis/b.gui\n", "gui guis/b.gui rebuild cache", "release guis/b.gui",
		"material tex", "material mtr_a", "material icon",
		"fx fx/teleporter.fx",
		"print Precaching fx fx/a\n", "fx fx/a",
		"particle sparks", "particle -sparks",
		"print Precaching skin skins/a\n", "skin skins/a",
		"entityDef def_a (no default)",
		"pda pda_a (no default)", "video video_a (no default)", "audio audio_a (no default)",
	};
	// The keys are mixed on purpose: "audio" comes first and loads last. Within a kind the
	// dictionary's order holds, snd_x before snd_y. models/box.lwo has no definition and goes on
	// to the render and collision models; monster_def stops at its definition. "sparks-small" is
	// cut at the dash, but a leading dash stays. The GUI option keys, the empty model and the
	// second teleport key load nothing.
	EXPECT_EQ(Cache({{"audio", "audio_a"}, {"model", "models/box.lwo"}, {"snd_step", "snd_x"},
				  {"s_shader", "shader_a"}, {"model_death", "monster_def"}, {"smoke_trail", "sparks-small"},
				  {"smoke_puff", "-sparks"}, {"gui", "guis/a.gui"}, {"GUI_NONINTERACTIVE", "1"}, {"gui_parm1", "x"},
				  {"gui_inventory", "y"}, {"gui2", "guis/b.gui"}, {"texture", "tex"}, {"mtr_x", "mtr_a"},
				  {"inv_icon", "icon"}, {"teleport", "0"}, {"teleport2", "3"}, {"fx_burn", "fx/a"},
				  {"skin", "skins/a"}, {"def_drop", "def_a"}, {"pda_name", "pda_a"}, {"video", "video_a"},
				  {"snd_idle", "snd_y"}, {"model_empty", ""}}),
		expected);
}

// A GUI is loaded and released again, a GUI that fails to load too: the
// precache holds none.
TEST_F(Precache, AGuiIsLoadedAndReleasedAgain) {
	// A failed GUI leaves no "release" line, as it doesn't go back through DeAlloc. The live count
	// is what shows that it was destroyed.
	EXPECT_EQ(Cache({{"gui", "guis/missing.gui"}}),
		(std::vector<std::string>{"print Precaching gui guis/missing.gui\n", "gui guis/missing.gui rebuild cache"}));
	EXPECT_EQ(LoadedGui::live, 0);
}

TEST_F(Precache, TheFirstTeleportKeyNamesTheEffect) {
	struct Case {
		const char *value;
		// "0" gives the plain name and "2" is put into it. "x" is no number and counts as 0. The
		// second key, with "5", must add no load.
		const char *fx;
	} cases[] = {{"0", "fx fx/teleporter.fx"}, {"2", "fx fx/teleporter2.fx"}, {"x", "fx fx/teleporter.fx"}};
	for (const Case &c : cases) {
		EXPECT_EQ(Cache({{"teleport", c.value}, {"teleport_other", "5"}}), std::vector<std::string>{c.fx}) << c.value;
	}
}

TEST_F(Precache, DefinitionsAreLookedUpAsTheirMultiplayerVariantFirst) {
	gameLocal.isMultiplayer = true;
	// The recording manager finds neither name, so both lookups appear: the variant, then the
	// plain name as the fallback.
	EXPECT_EQ(Cache({{"def_drop", "item"}}),
		(std::vector<std::string>{"entityDef item_mp (no default)", "entityDef item (no default)"}));
}

TEST_F(Precache, ANullDictionaryLoadsNothing) {
	game->CacheDictionaryMedia(nullptr);
	EXPECT_TRUE(loads.empty());
}

}  // namespace
