// What a map load learns of a map's size for the next load's progress bar:
// read from and written into the map's definition, per machine spec, over
// the real declaration manager on files in memory.
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclFixture.h"
#include "framework/session/SessionLocal.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"

namespace {

class SessionMapDefTest : public decl_test::DeclTest {
protected:
	void SetUp() override {
		DeclTest::SetUp();
		cvarSystem->Init();
		Add("def/maps.def", "mapDef testbox {\n\t\"name\"\t\t\"#str_02000\"\n\t\"size1\"\t\t\"5000\"\n}\n");
		declManager->Init();
		declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
	}
	void TearDown() override {
		com_machineSpec.SetInteger(-1);
		com_updateLoadSize.SetBool(false);
		DeclTest::TearDown();
		cvarSystem->Shutdown();
	}
};

TEST_F(SessionMapDefTest, TheSizeIsReadAndWrittenUnderTheMachineSpecsKey) {
	com_machineSpec.SetInteger(1);
	EXPECT_EQ(sessLocal.GetBytesNeededForMapLoad("testbox"), 5000);
	com_machineSpec.SetInteger(2);
	EXPECT_EQ(sessLocal.GetBytesNeededForMapLoad("testbox"), 0) << "no key for this spec";

	sessLocal.SetBytesNeededForMapLoad("testbox", 1234);
	EXPECT_EQ(files.files["def/maps.def"].bytes.find("size2"), std::string::npos) << "only with com_updateLoadSize";

	com_updateLoadSize.SetBool(true);
	sessLocal.SetBytesNeededForMapLoad("testbox", 1234);
	EXPECT_EQ(files.files["def/maps.def"].bytes,
		"\nmapDef testbox {\n\t\"name\"\t\t\"#str_02000\"\n\t\"size1\"\t\t\"5000\"\n\t\"size2\"\t\t\"1234\"\n}\n");
	EXPECT_EQ(sessLocal.GetBytesNeededForMapLoad("testbox"), 1234);

	// before the machine spec is known the lowest level's key is both read and written
	com_machineSpec.SetInteger(-1);
	sessLocal.SetBytesNeededForMapLoad("testbox", 77);
	EXPECT_EQ(sessLocal.GetBytesNeededForMapLoad("testbox"), 77);
	EXPECT_EQ(files.files["def/maps.def"].bytes.find("size-1"), std::string::npos);
}

}  // namespace
