// The model manager: the built-in models, find-or-create by name and file
// kind, purges and reloads around level loads, freeing rules, and the text
// of its console commands and memory report.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "framework/MemInfo.h"
#include "framework/services/ModelManager.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "support/ModelFixture.h"
#include "support/TestRenderModel.h"

namespace {

using tavro_test::ModelTest;

// An ASE file without objects: it loads, and gives a model with no surfaces.
const char *const EMPTY_ASE = "*3DSMAX_ASCIIEXPORT 200\n";

class ModelManager : public ModelTest {
protected:
	// Printed() hands over the text gathered so far and empties it; calling it here drops what
	// Init printed, so that tests can compare whole outputs.
	void SetUp() override {
		ModelTest::SetUp();
		renderModelManager->Init();
		Printed();
		services.services.common.warnings.clear();
	}
	// The manager shuts down while the base fixture's services still stand. com_purgeAll is global
	// and would carry over into the next test if it stayed set.
	void TearDown() override {
		renderModelManager->Shutdown();
		com_purgeAll.SetBool(false);
		ModelTest::TearDown();
	}
	// Calls the registered handler directly and returns only what that call printed. The lookup
	// uses find() because operator[] would add an empty entry for an unknown command.
	std::string Run(const char *commandLine) {
		const kaCmdArgs args(commandLine, false);
		auto it = services.commands.commands.find(args.Argv(0));
		EXPECT_NE(it, services.commands.commands.end()) << commandLine;
		if (it == services.commands.commands.end()) return "";
		Printed();
		it->second.function(args);
		return Printed();
	}
	// Reads the total from the line after the closing header. The opening header has the same two
	// rows in the opposite order, so the search text matches only the closing one, and atoi stops
	// after the number in "4 loaded models".
	int Count() {
		const std::string text = Run("listModels");
		const std::string tail = "\n ---   --- ----- ----\n mem   srf verts tris\n";
		return atoi(text.substr(text.find(tail) + tail.size()).c_str());
	}
	// The time is the file's timestamp, which decides whether a plain reloadModels picks the file
	// up.
	void AddAse(const char *name, fileTime_t time = 0) { services.services.files.AddFile(name, EMPTY_ASE, time); }
};

TEST_F(ModelManager, BuiltInModelsAndCommandsAfterInit) {
	kaRenderModel *def = renderModelManager->DefaultModel();
	ASSERT_NE(def, nullptr);
	EXPECT_STREQ(def->Name(), "_DEFAULT");
	EXPECT_TRUE(def->IsDefaultModel());
	EXPECT_EQ(renderModelManager->FindModel("_default"), def);

	kaRenderModel *beam = renderModelManager->FindModel("_beam");
	ASSERT_NE(beam, nullptr);
	EXPECT_STREQ(beam->Name(), "_BEAM");
	EXPECT_EQ(beam->IsDynamicModel(), DM_CONTINUOUS);
	kaRenderModel *sprite = renderModelManager->CheckModel("_sprite");
	ASSERT_NE(sprite, nullptr);
	EXPECT_STREQ(sprite->Name(), "_SPRITE");
	// The default, beam and sprite models; the counts in the other tests build on these three.
	EXPECT_EQ(Count(), 3);
	EXPECT_TRUE(Warnings().empty());

	struct Expected {
		const char *name;
		int flags;
		const char *description;
		bool completes;
	};
	// The last column says whether the command completes model names, which is checked by
	// comparing the completion function itself.
	const Expected commands[] = {
		{"listModels", CMD_FL_RENDERER, "lists all models", false},
		{"printModel", CMD_FL_RENDERER, "prints model info", true},
		{"reloadModels", CMD_FL_RENDERER | CMD_FL_CHEAT, "reloads models", false},
		{"touchModel", CMD_FL_RENDERER, "touches a model", true},
	};
	for (const Expected &e : commands) {
		const auto &c = services.commands.commands[e.name];
		EXPECT_EQ(c.flags, e.flags) << e.name;
		EXPECT_EQ(c.description, e.description);
		EXPECT_EQ(c.completion == kaCmdSystem::ArgCompletion_ModelName, e.completes) << e.name;
	}
}

TEST_F(ModelManager, FindOrCreateByNameAndFileKind) {
	struct Case {
		const char *name;
		bool check;             // CheckModel rather than FindModel
		bool found, reloadable, defaulted;
		std::string warning;    // the last warning, "" for none
	};
	// The order matters: the failed CheckModel must come before FindModel registers a default
	// under the same name, after which a check would find it. The second gone.md3 row likewise
	// shows that the failed find left nothing behind.
	const Case cases[] = {
		{"models/missing.lwo", true, false, false, false, "Couldn't load model: 'models/missing.lwo'"},
		{"models/missing.lwo", false, true, true, true, "Couldn't load model: 'models/missing.lwo'"},
		{"models/noext", false, true, false, true, ""},
		{"models/noext2", true, false, false, false, ""},
		{"models/Odd.XYZ", false, true, false, true, "unknown model type 'models/odd.xyz'"},
		// an MD3 file that cannot be read is the default model without a word, then none
		{"models/gone.md3", false, false, false, false, ""},
		{"models/gone.md3", true, false, false, false, ""},
		{"models/empty.ase", true, true, true, false, ""},
		{"", false, false, false, false, ""},
	};
	AddAse("models/empty.ase");
	int registered = 3;
	for (const Case &c : cases) {
		services.services.common.warnings.clear();
		kaRenderModel *model = c.check ? renderModelManager->CheckModel(c.name) : renderModelManager->FindModel(c.name);
		EXPECT_EQ(model != nullptr, c.found) << c.name;
		EXPECT_EQ(Warnings().empty() ? "" : Warnings().back(), c.warning) << c.name;
		// Each found row brings a new name and so adds one model, taking the count from 3 to 7 by
		// the end; a row without a model must leave it alone.
		registered += c.found;
		EXPECT_EQ(Count(), registered) << c.name;
		if (!model) continue;
		// The name keeps the case it was asked for with, as in "models/Odd.XYZ", though the
		// warning shows it in lower case.
		EXPECT_STREQ(model->Name(), c.name);
		EXPECT_EQ(model->IsReloadable(), c.reloadable) << c.name;
		EXPECT_EQ(model->IsDefaultModel(), c.defaulted) << c.name;
		EXPECT_TRUE(model->IsLevelLoadReferenced());
		// A second request, in any case, finds the same model without a new load.
		services.services.common.warnings.clear();
		EXPECT_EQ(renderModelManager->CheckModel(kaStr(c.name).c_str()), model);
		std::string upper = c.name;
		// toupper is undefined for negative values other than EOF, which a plain char may hold,
		// hence the cast.
		for (char &ch : upper) ch = char(toupper(static_cast<unsigned char>(ch)));
		EXPECT_EQ(renderModelManager->FindModel(upper.c_str()), model);
		EXPECT_TRUE(Warnings().empty()) << c.name;
	}
}

TEST_F(ModelManager, LevelLoadsPurgeUnrequestedModelsAndReloadThemOnRequest) {
	AddAse("models/kept.ase");
	AddAse("models/dropped.ase");
	kaRenderModel *kept = renderModelManager->FindModel("models/kept.ase");
	kaRenderModel *dropped = renderModelManager->FindModel("models/dropped.ase");
	kaRenderModel *cube = renderModelManager->FindModel("models/cube");  // not reloadable

	// Clears the referenced mark of the models. Finding kept.ase again sets its mark, while
	// dropped.ase stays unmarked and is purged at the end; the cube survives unmarked because it
	// can't be reloaded.
	renderModelManager->BeginLevelLoad();
	EXPECT_FALSE(kept->IsLevelLoadReferenced());
	EXPECT_EQ(renderModelManager->FindModel("models/kept.ase"), kept);
	Printed();
	// Six models are registered: three built-in and three from this test. One is purged and five
	// are kept.
	renderModelManager->EndLevelLoad();
	EXPECT_EQ(Printed(),
		"----- kaRenderModelManagerLocal::EndLevelLoad -----\n"
		"    1 models purged from previous level,     5 models kept.\n");
	EXPECT_TRUE(kept->IsLoaded());
	EXPECT_FALSE(dropped->IsLoaded());
	EXPECT_TRUE(cube->IsLoaded());
	EXPECT_TRUE(renderModelManager->DefaultModel()->IsLoaded());

	// Asked for again, the purged model loads on the spot.
	EXPECT_EQ(renderModelManager->FindModel("models/dropped.ase"), dropped);
	EXPECT_TRUE(dropped->IsLoaded());

	// With com_purgeAll every reloadable model goes at the start, and the
	// level's requested ones come back at the end.
	com_purgeAll.SetBool(true);
	renderModelManager->BeginLevelLoad();
	EXPECT_FALSE(kept->IsLoaded());
	EXPECT_TRUE(cube->IsLoaded());
	// Sets the mark by hand instead of calling FindModel, which loads a purged model on the spot
	// as it did above; this way the loading is left to EndLevelLoad.
	kept->SetLevelLoadReferenced(true);
	Printed();
	renderModelManager->EndLevelLoad();
	const std::string text = Printed();
	// dropped.ase was already emptied at the start, so the end has nothing to purge and counts all
	// six as kept, although it stays unloaded. Only parts of the text are compared, since the load
	// time varies.
	EXPECT_NE(text.find("    0 models purged from previous level,     6 models kept.\n"), std::string::npos) << text;
	EXPECT_NE(text.find("    1 new models loaded in "), std::string::npos) << text;
	EXPECT_TRUE(kept->IsLoaded());
	EXPECT_FALSE(dropped->IsLoaded());
}

TEST_F(ModelManager, ReloadSkipsUnchangedFilesAndTheDefaultModel) {
	AddAse("models/new.ase", 5);
	AddAse("models/old.ase", 0);
	renderModelManager->FindModel("models/new.ase");
	renderModelManager->FindModel("models/old.ase");
	// Drops debug text from the first loads, so that the comparisons below see the reloads alone.
	services.services.common.dprinted.clear();

	EXPECT_EQ(Run("reloadModels"), "Checking for changed model files...\n");
	EXPECT_EQ(services.services.common.dprinted, "reloading models/new.ase.\n");
	services.services.common.dprinted.clear();
	// The argument forces a reload whatever the timestamps, and is accepted in capitals. The
	// built-in models are still left out.
	EXPECT_EQ(Run("reloadModels ALL"), "Reloading all model files...\n");
	EXPECT_EQ(services.services.common.dprinted, "reloading models/new.ase.\nreloading models/old.ase.\n");
}

TEST_F(ModelManager, FreeingRefusesBuiltInsAndDeletesOthers) {
	const char *errors[] = {
		"kaRenderModelManager::FreeModel: can't free the default model",
		"kaRenderModelManager::FreeModel: can't free the beam model",
		"kaRenderModelManager::FreeModel: can't free the sprite model",
	};
	kaRenderModel *builtIns[] = {renderModelManager->DefaultModel(), renderModelManager->FindModel("_BEAM"),
		renderModelManager->FindModel("_SPRITE")};
	for (int i = 0; i < 3; i++) {
		// The refusal is a thrown error and the model survives it: the beam and sprite are looked
		// up by name or compared again further down.
		EXPECT_THROW(renderModelManager->FreeModel(builtIns[i]), kaException);
		EXPECT_EQ(services.services.common.lastError, errors[i]);
	}
	// This one lives on the stack, so the type check has to throw before anything is deleted.
	// Freeing null, below, does nothing.
	tavro_test::TestRenderModel foreign("foreign");
	EXPECT_THROW(renderModelManager->FreeModel(&foreign), kaException);
	EXPECT_EQ(services.services.common.lastError, "kaRenderModelManager::FreeModel: model 'foreign' is not a static model");
	renderModelManager->FreeModel(nullptr);

	// A registered model is removed first; the rest keep their names.
	kaRenderModel *a = renderModelManager->FindModel("models/a");
	kaRenderModel *b = renderModelManager->FindModel("models/b");
	// Removing only takes the model out of the manager's list; the object lives on until
	// FreeModel, so the order can't be swapped. Later lookups must still reach the right models
	// once the list has closed up.
	renderModelManager->RemoveModel(a);
	renderModelManager->FreeModel(a);
	EXPECT_EQ(renderModelManager->CheckModel("models/b"), b);
	EXPECT_EQ(renderModelManager->FindModel("_sprite"), builtIns[2]);
	// Three built-ins and models/b.
	EXPECT_EQ(Count(), 4);

	// The model gets its name before it is added, because lookup goes by name. The test doesn't
	// free it after handing it over.
	kaRenderModel *made = renderModelManager->AllocModel();
	made->InitEmpty("made");
	renderModelManager->AddModel(made);
	EXPECT_EQ(renderModelManager->CheckModel("MADE"), made);
}

TEST_F(ModelManager, ListPrintAndTouchCommandsText) {
	renderModelManager->FindModel("models/box");
	const std::string list = Run("listModels");
	const int mem = renderModelManager->DefaultModel()->Memory();
	char line[128];
	// The default model is a cube: 6 sides of 4 vertexes and 2 triangles make 24 and 12. Memory is
	// shown in whole kilobytes, rounded down.
	snprintf(line, sizeof(line), "C%4ik   1   24   12 _DEFAULT (DEFAULTED)\n", mem / 1024);
	EXPECT_EQ(list.find(" mem   srf verts tris\n ---   --- ----- ----\n"), 0u) << list;
	EXPECT_NE(list.find(line), std::string::npos) << list;
	EXPECT_NE(list.find("_BEAM (DM_CONTINUOUS) (EMPTY BOUNDS)\n"), std::string::npos) << list;
	EXPECT_NE(list.find("4 loaded models\ntotal memory: "), std::string::npos) << list;

	EXPECT_EQ(Run("printModel"), "usage: printModel <modelName>\n");
	EXPECT_EQ(Run("printModel a b"), "usage: printModel <modelName>\n");
	// A name without an extension would get a default cube from FindModel; here and in touchModel
	// an unknown one is reported and not created.
	EXPECT_EQ(Run("printModel models/none"), "model \"models/none\" not found\n");
	// 28 characters cover the first two lines, 11 and 14 long with their line ends, and "bou"; the
	// cut comes before the numbers of the bounds.
	EXPECT_EQ(Run("printModel models/box").substr(0, 28), "models/box\nStatic model.\nbou");

	EXPECT_EQ(Run("touchModel"), "usage: touchModel <modelName>\n");
	EXPECT_EQ(Run("touchModel models/box"), "touchModel models/box\n");
	EXPECT_EQ(Run("touchModel models/none"), "touchModel models/none\n...not found\n");
}

TEST_F(ModelManager, PrecacheLinesAndMemoryReport) {
	AddAse("models/a.ase");
	renderModelManager->FindModel("models/a.ase");
	renderModelManager->FindModel("models/big.lwo");  // a default cube, reloadable
	renderModelManager->FindModel("models/plain");     // not reloadable

	kaFile *f = fileSystem->OpenFileWrite("precache.cfg");
	Printed();
	renderModelManager->WritePrecacheCommands(f);
	fileSystem->CloseFile(f);
	// Only reloadable models get a line, so the built-ins and models/plain are missing. The same
	// text goes to the console and to the file.
	EXPECT_EQ(Printed(), "touchModel models/a.ase\ntouchModel models/big.lwo\n");
	EXPECT_EQ(services.services.files.files["precache.cfg"].bytes, "touchModel models/a.ase\ntouchModel models/big.lwo\n");

	MemInfo_t mi;
	// The report's file name is this base with "_models.txt" added.
	mi.filebase = "report";
	renderModelManager->PrintMemInfo(&mi);
	const std::string report = services.services.files.files["report_models.txt"].bytes;
	// The three cubes first (the default one, then the others in list order), then the rest.
	const int cube = renderModelManager->DefaultModel()->Memory();
	const std::string first = kaStr::FormatNumber(cube).c_str() + std::string(" _DEFAULT\n");
	EXPECT_EQ(report.find(first), 0u) << report;
	// a.ase was registered first, so big.lwo coming ahead of it shows that the report doesn't
	// follow list order alone.
	EXPECT_LT(report.find("models/big.lwo"), report.find("models/a.ase")) << report;
	EXPECT_NE(report.find("\nTotal model bytes allocated: " + std::string(kaStr::FormatNumber(mi.modelAssetsTotal).c_str())
		+ "\n"), std::string::npos) << report;
	// The call also stores the total in the struct. Three models are cubes of equal size, and the
	// remaining ones must add something on top.
	EXPECT_GT(mi.modelAssetsTotal, 3 * cube);
}

}  // namespace
