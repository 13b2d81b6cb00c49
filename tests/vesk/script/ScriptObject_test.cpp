// Script objects: taking a type, their data blocks, member lookup by name
// and kind, functions through the type chain, and their save-game image.
#include "SaveStreams.h"
#include "ScriptFixture.h"
#include "vesk/script/ScriptObject.h"

namespace {

class ScriptObjectTest : public ScriptTest {
protected:
	void SetUp() override {
		ScriptTest::SetUp();
		ASSERT_EQ(Compile("object base { float speed; vector dir; void init(); };\n"
		                  "void base::init() { }\n"
		                  "object monster : base { string speed; entity target; base friend; void destroy() { } };\n"
		                  "object empty { };\n"
		                  "void notAnObject() { }\n"),
			"");
	}
};

TEST_F(ScriptObjectTest, SetTypeMakesAZeroFilledBlock) {
	kaScriptObject obj;
	EXPECT_FALSE(obj.HasObject());
	ASSERT_TRUE(obj.SetType("monster"));
	EXPECT_TRUE(obj.HasObject());
	// base: speed 4 + dir 12; monster: speed 128 + target 4 + friend 4
	EXPECT_EQ(obj.GetTypeDef()->Size(), 152);
	byte *block = obj.data;
	memset(block, 0xAB, 152);
	// the same type again keeps the block and clears it
	ASSERT_TRUE(obj.SetType("monster"));
	EXPECT_EQ(obj.data, block);
	EXPECT_EQ(std::string(reinterpret_cast<char *>(obj.data), 152), std::string(152, '\0'));
	EXPECT_STREQ(obj.GetTypeName(), "monster");
}

TEST_F(ScriptObjectTest, SetTypeWarnsForUnknownAndNonObjectTypes) {
	kaScriptObject obj;
	ASSERT_TRUE(obj.SetType("base"));
	EXPECT_FALSE(obj.SetType("nothing"));
	EXPECT_FALSE(obj.HasObject());
	EXPECT_EQ(obj.data, nullptr);
	EXPECT_FALSE(obj.SetType("notAnObject"));
	ASSERT_EQ(services.common.warnings.size(), 2u);
	EXPECT_EQ(services.common.warnings[0], "kaScriptObject::SetType: Unknown type 'nothing'");
	EXPECT_EQ(services.common.warnings[1],
		"kaScriptObject::SetType: Can't create object of type 'notAnObject'.  Must be an object type.");
}

TEST_F(ScriptObjectTest, GetVariableFindsTheNearestMemberOfThatName) {
	kaScriptObject obj;
	ASSERT_TRUE(obj.SetType("monster"));
	// members follow the superclass's block
	EXPECT_EQ(obj.GetVariable("speed", ev_string), obj.data + 16);
	EXPECT_EQ(obj.GetVariable("target", ev_entity), obj.data + 144);
	EXPECT_EQ(obj.GetVariable("friend", ev_object), obj.data + 148);
	EXPECT_EQ(obj.GetVariable("dir", ev_vector), obj.data + 4);
	// the nearest "speed" is a string: a float is not found, though the base has one
	EXPECT_EQ(obj.GetVariable("speed", ev_float), nullptr);
	EXPECT_EQ(obj.GetVariable("dir_x", ev_float), nullptr);
	EXPECT_EQ(obj.GetVariable("missing", ev_float), nullptr);
}

TEST_F(ScriptObjectTest, FunctionsComeThroughTheTypeChain) {
	kaScriptObject obj;
	EXPECT_EQ(obj.GetConstructor(), nullptr);
	ASSERT_TRUE(obj.SetType("monster"));
	ASSERT_TRUE(obj.GetConstructor());
	EXPECT_STREQ(obj.GetConstructor()->Name(), "base::init");
	ASSERT_TRUE(obj.GetDestructor());
	EXPECT_STREQ(obj.GetDestructor()->Name(), "monster::destroy");
	EXPECT_EQ(obj.GetFunction("speed"), nullptr);
}

TEST_F(ScriptObjectTest, SaveGameImageRoundTrips) {
	kaScriptObject none;
	TestSaveGame emptySave;
	none.Save(&emptySave);
	EXPECT_EQ(emptySave.Bytes(), LeBytes(0));

	// an object type without members still writes its name and size 0
	kaScriptObject empty;
	ASSERT_TRUE(empty.SetType("empty"));
	TestSaveGame zeroSave;
	empty.Save(&zeroSave);
	EXPECT_EQ(zeroSave.Bytes(), LeBytes(5) + "empty" + LeBytes(0));

	kaScriptObject obj;
	ASSERT_TRUE(obj.SetType("base"));
	for (int i = 0; i < 16; i++) {
		obj.data[i] = byte(i + 1);
	}
	TestSaveGame save;
	obj.Save(&save);
	const std::string bytes = save.Bytes();
	EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 16);

	kaScriptObject restored;
	TestRestoreGame restore(bytes);
	ASSERT_TRUE(restored.Restore(&restore));
	EXPECT_STREQ(restored.GetTypeName(), "base");
	EXPECT_EQ(memcmp(restored.data, obj.data, 16), 0);

	// an empty name leaves the object as it is
	TestRestoreGame nothing(LeBytes(0));
	ASSERT_TRUE(restored.Restore(&nothing));
	EXPECT_STREQ(restored.GetTypeName(), "base");
}

TEST_F(ScriptObjectTest, RestoreRefusesUnknownTypesAndWrongSizes) {
	struct Case {
		std::string bytes;
		const char *message;
	};
	const Case cases[] = {
		{LeBytes(7) + "nothing", "kaScriptObject::Restore: failed to restore object of type 'nothing'."},
		{LeBytes(4) + "base" + LeBytes(12) + std::string(12, '\0'),
			"kaScriptObject::Restore: size of object 'base' doesn't match size in save game."},
	};
	for (const Case &c : cases) {
		kaScriptObject obj;
		TestRestoreGame restore(c.bytes);
		try {
			obj.Restore(&restore);
			ADD_FAILURE() << c.message;
		} catch (const kaException &e) {
			EXPECT_STREQ(e.error, c.message);
		}
	}
}

}  // namespace
