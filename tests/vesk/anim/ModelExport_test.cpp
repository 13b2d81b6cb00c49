// Model export: the command lines the export sections make, the outputs
// that count as up to date, the converter that is never there, the section
// mask, the console commands and the refused sections.
#include "AnimFixture.h"
#include "kalib/CmdArgs.h"
#include "vesk/anim/Anim_Import.h"

namespace {

using anim_test::AnimTest;

class ModelExport : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		kaModelExport::Shutdown();
	}
	void TearDown() override {
		kaModelExport::Shutdown();
		AnimTest::TearDown();
	}
	// An output the converter wrote with the command line, newer than its source.
	void Output(const std::string &path, const std::string &commandLine) {
		Add(path, "MD5Version 10\ncommandline \"" + commandLine + "\"\n\nnumJoints 1\n", 20);
	}
	int Export(const std::string &sections) {
		Add("def/art.def", sections);
		kaModelExport exporter;
		return exporter.ExportDefFile("def/art.def");
	}
};

TEST_F(ModelExport, StatementsMakeTheConvertersCommandLines) {
	Add("models/a.mb", "art", 10);
	Add("models/c.ma", "art", 10);
	Add("c:/art/models/y.mb", "art", 10);
	Output("models/b.md5mesh", "mesh models/a.mb -dest models/b.md5mesh -game base -scale 2");
	Output("models/c.md5anim", "anim models/c.ma -dest models/c.md5anim -game base -scale 2 -keep hand -rate 30");
	const std::string sections = "model unrelated { mesh models/x.md5mesh }\n"
								 "export {\n"
								 "options -scale 2\n"
								 "mesh models/a.mb -dest models/b\n"
								 "addoptions -keep hand\n"
								 "anim models/c.ma -rate 30\n"
								 "camera models/missing.mb\n"    // no source: nothing to do
								 "}\n";
	EXPECT_EQ(Export(sections), 3) << Warnings();
	EXPECT_EQ(Warnings(), "");

	// a source directory replaces the file's path; the converter is needed and missing
	EXPECT_EQ(Export("export {\nmesh x/y.mb -sourcedir c:\\art\\models\n}"), 0);
	EXPECT_EQ(Warned("file def/art.def, line 3: Failed to export 'c:/art/models/y.mb' : Maya not installed in "
					 "registry."),
		1)
		<< Warnings();
	// every later conversion fails for the converter that was not loaded
	ClearWarnings();
	EXPECT_EQ(Export("export {\nmesh models/a.mb -dest models/b -scale 3\n}"), 0);
	EXPECT_EQ(Warned("Failed to export 'models/a.mb' : MayaImport dll not loaded."), 1) << Warnings();
}

TEST_F(ModelExport, AnOutputIsUpToDateOnlyWithTheSameCommandLineAndNewer) {
	Add("models/a.mb", "art", 10);
	const char *section = "export {\nmesh models/a.mb\n}";
	const std::string line = "mesh models/a.mb -dest models/a.md5mesh -game base";
	struct Case {
		std::string output;
		fileTime_t time;
		int converted;
	};
	const Case cases[] = {
		{"MD5Version 10\ncommandline \"" + line + "\"\n", 20, 1},
		{"MD5Version 10\ncommandline \"" + line + "\"\n", 5, 0},   // older than its source
		{"MD5Version 10\ncommandline \"MESH models/a.mb -dest models/a.md5mesh -game base\"\n", 20, 0},
		{"MD5Version 9\ncommandline \"" + line + "\"\n", 20, 0},
		{"MD5Version ten", 20, 0},
		{"", 20, 0},
	};
	for (const Case &c : cases) {
		Add("models/a.md5mesh", c.output, c.time);
		EXPECT_EQ(Export(section), c.converted) << c.output;
	}
	// after the conversions that failed an up-to-date output still counts
	Add("models/a.md5mesh", cases[0].output, 20);
	EXPECT_EQ(Export(section), 1) << Warnings();
	// a different game is part of the command line
	services.cvars.Set("fs_game", "vesk");
	EXPECT_EQ(Export(section), 0);
	services.cvars.Set("fs_game", "");

	// reexporting converts what is up to date too, and stops forcing after
	ClearWarnings();
	Add("def/art.def", section);
	Cmd_ReexportModels_f(kaCmdArgs("reexportmodels art", false));
	EXPECT_FALSE(kaAnimManager::forceExport);
	EXPECT_EQ(Warned("Failed to export 'models/a.mb'"), 1) << Warnings();
	EXPECT_EQ(Export(section), 1);
}

TEST_F(ModelExport, TheMaskChoosesSectionsByName) {
	UseEngineCVars()->SetCVarString("g_exportMask", "monsters");
	// every source is missing: each section read counts its statements
	const std::string sections = "export Monsters {\nmesh models/imp.mb\nanim models/imp_walk.mb\n}\n"
								 "export weapons {\nmesh models/gun.mb\n}\n"
								 "export {\nmesh models/thing.mb\n}\n";
	EXPECT_EQ(Export(sections), 2);
	cvarSystem->SetCVarString("g_exportMask", "");
	EXPECT_EQ(Export(sections), 4);
}

TEST_F(ModelExport, TheConsoleCommandsNameOneFileOrNone) {
	Add("def/art.def", "export {\nmesh models/gone.mb\n}");
	Add("models/gone.mb", "art", 1);
	Cmd_ExportModels_f(kaCmdArgs("exportmodels", false));
	EXPECT_EQ(Warned("Failed to export"), 0);  // all the folder: nothing
	Cmd_ExportModels_f(kaCmdArgs("exportmodels art", false));
	EXPECT_EQ(Warned("Failed to export 'models/gone.mb'"), 1);
	Cmd_ExportModels_f(kaCmdArgs("exportmodels none", false));
	EXPECT_NE(services.common.printed.find("Could not load 'def/none.def'\n"), std::string::npos);

	// with a player in the game only where cheats are allowed
	anims.player = true;
	anims.cheats = false;
	ClearWarnings();
	Cmd_ExportModels_f(kaCmdArgs("exportmodels art", false));
	EXPECT_EQ(Warned("Failed to export"), 0);
	EXPECT_EQ(anims.log, std::vector<std::string>({"cheats asked"}));
}

TEST_F(ModelExport, BadSectionsAreErrorsWithTheirLine) {
	struct Case {
		const char *text;
		const char *error;
	};
	const Case cases[] = {
		{"export {\nwobble }", "file def/art.def, line 2: Unknown token: wobble"},
		{"export {\nmesh", "file def/art.def, line 2: Expected filename"},
		{"export {\nmesh models/a.mb\n", "Unexpoected end-of-file"},
		{"export {\nmesh models/a.mb -sourcedir\n}", "file def/art.def, line 1: Missing pathname after -sourcedir"},
		{"export {\nmesh models/a.mb -dest\n}", "Missing filename after -dest"},
		{"export {\nmesh models/a.mb -\n}", "Expecting option"},
	};
	for (const Case &c : cases) {
		const tavro_test::caught_t caught = tavro_test::Caught([&] { Export(c.text); });
		EXPECT_EQ(caught, CAUSE_BAD_FORMAT) << c.text;
		EXPECT_NE(caught.text.find(c.error), std::string::npos) << c.text << "\n" << caught.text;
	}
}

}  // namespace
