// Materials through the declaration manager: read from a declaration file,
// parsed on first use with the tables of the same files, made from an image
// name when no file defines them, and replaced by the default definition when
// their text is broken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "framework/services/RenderSystem.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/material/Material.h"
#include "support/RecordingImages.h"

namespace {

class MaterialDecls : public ::testing::Test {
protected:
	void SetUp() override {
		oldCommon = common;
		oldFiles = fileSystem;
		oldCommands = cmdSystem;
		common = &services.common;
		fileSystem = &services.files;
		cmdSystem = &commands;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
		globalImages = &images;
		services.files.AddFile("materials/test.mtr",
			"table sinTable { { 0, 1 } }\n"
			"textures/wall\n"
			"{\n"
			"\tdiffusemap textures/wall_d\n"
			"\t{ blend add map textures/glow red sinTable[ time ] }\n"
			"}\n"
			"material textures/broken { foo }\n");
		renderSystem->RegisterDeclClasses();
		declManager->Init();
	}
	void TearDown() override {
		declManager->Shutdown();
		cvarSystem->Shutdown();
		common = oldCommon;
		fileSystem = oldFiles;
		cmdSystem = oldCommands;
	}

	ScopedServices services;
	TestCmdSystem commands;
	tavro_test::RecordingImages images;

private:
	kaCommon *oldCommon = nullptr;
	kaFileSystem *oldFiles = nullptr;
	kaCmdSystem *oldCommands = nullptr;
};

std::string Images(const kaMaterial *m) {
	std::string out;
	for (int i = 0; i < m->stageCount; i++) out += std::string(m->stages[i].texture.image->name.c_str()) + " ";
	return out;
}

TEST_F(MaterialDecls, AMaterialFromAFileReadsItsTables) {
	const kaMaterial *wall = declManager->FindMaterial("textures/wall");
	ASSERT_NE(wall, nullptr);
	EXPECT_EQ(wall->GetState(), DS_PARSED);
	EXPECT_EQ(Images(wall), "textures/glow _flat textures/wall_d ");
	std::vector<float> registers(size_t(wall->registerCount));
	float parms[MAX_ENTITY_SHADER_PARMS] = {};
	viewDef_s view = {};
	view.floatTime = 0.25f;  // half way from the first value to the second
	wall->EvaluateRegisters(registers.data(), parms, &view, nullptr);
	EXPECT_FLOAT_EQ(registers[size_t(wall->stages[0].colorRegisters[0])], 0.5f);
	EXPECT_EQ(declManager->FindMaterial("textures/wall"), wall);  // parsed once
}

TEST_F(MaterialDecls, BrokenAndMissingMaterials) {
	const kaMaterial *broken = declManager->FindMaterial("textures/broken");
	ASSERT_NE(broken, nullptr);
	EXPECT_EQ(broken->GetState(), DS_DEFAULTED);
	EXPECT_EQ(Images(broken), "_default ");
	bool warned = false;
	for (const std::string &w : services.common.warnings) {
		warned |= w == "unknown general material parameter 'foo' in 'textures/broken'";
	}
	EXPECT_TRUE(warned);

	// a name no file defines becomes a blended, vertex-coloured, clamped image
	const kaMaterial *implicit = declManager->FindMaterial("textures/decal_a");
	ASSERT_NE(implicit, nullptr);
	EXPECT_EQ(Images(implicit), "textures/decal_a ");
	EXPECT_EQ(images.Request("textures/decal_a")->repeat, TR_CLAMP);
	EXPECT_EQ(implicit->stages[0].colorRegisters[3], EXP_REG_PARM0 + 3);
	EXPECT_EQ(implicit->coverage, MC_TRANSLUCENT);
	EXPECT_EQ(declManager->FindMaterial("textures/none", false), nullptr);
}

}  // namespace
