// The save-game writer and reader: the bytes of values, references and engine
// records, the object table with the Save and Restore chains, and the reader's
// refusal of corrupt and truncated files.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SaveGameDoubles.h"
#include "framework/UsercmdGen.h"
#include "kalib/Dict.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Angles.h"
#include "framework/services/RenderWorld.h"
#include "support/RendererDoubles.h"  // the host services the model manager reaches
#include "cm/CollisionModel.h"

using namespace std::string_literals;

namespace {

std::vector<std::string> chain;  // the Save and Restore calls, in order

}  // namespace

// A -> B (no Save or Restore of its own) -> C; A refers to another object.
class SaveA : public kaClass {
public:
	KA_GAME_CLASS(SaveA);
	void Save(kaSaveGame *savefile) const {
		chain.push_back("A save");
		savefile->WriteInt(a);
		savefile->WriteObject(link);
	}
	void Restore(kaRestoreGame *savefile) {
		chain.push_back("A restore");
		savefile->ReadInt(a);
		savefile->ReadObject(link);
	}
	int a = 0;
	kaClass *link = nullptr;
};

class SaveB : public SaveA {
public:
	KA_GAME_CLASS(SaveB);
};

class SaveC : public SaveB {
public:
	KA_GAME_CLASS(SaveC);
	void Save(kaSaveGame *savefile) const {
		chain.push_back("C save");
		savefile->WriteFloat(c);
	}
	void Restore(kaRestoreGame *savefile) {
		chain.push_back("C restore");
		savefile->ReadFloat(c);
	}
	float c = 0.0f;
};

class SaveEntity : public TestEntity {
public:
	KA_GAME_CLASS(SaveEntity);
};

class SaveAbstract : public kaClass {
public:
	KA_GAME_CLASS(SaveAbstract);
};

KA_GAME_CLASS_DEFINE(SaveA, kaClass)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(SaveB, SaveA)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(SaveC, SaveB)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(SaveEntity, TestEntity)
KA_GAME_CLASS_END
KA_GAME_ABSTRACT_DEFINE(SaveAbstract, kaClass)
KA_GAME_CLASS_END

namespace {

class SaveGameStreams : public SaveTest {
protected:
	void SetUp() override {
		SaveTest::SetUp();
		chain.clear();
		baseObjects = kaClass::numobjects;
	}
	// Reads the bytes with the call; the restore error it raised, if any.
	tavro_test::caught_t ReadCaught(const std::string &bytes, const std::function<void(kaRestoreGame &)> &read) {
		kaFile_Memory file("bad.save", bytes.data(), int(bytes.size()));
		kaRestoreGame savefile(&file);
		return tavro_test::Caught([&] { read(savefile); });
	}
	// The restore error's text, "" when none.
	std::string ReadError(const std::string &bytes, const std::function<void(kaRestoreGame &)> &read) {
		return ReadCaught(bytes, read).text;
	}
	int baseObjects = 0;
};

// A C with its fields set, and an A that refers to it.
struct LinkedPair {
	SaveC c;
	SaveA a;
	LinkedPair() {
		c.a = 3;
		c.c = 1.5f;
		a.a = 4;
		a.link = &c;
	}
};

// ------------------------------------------------------------ the writer

TEST_F(SaveGameStreams, ValuesAndReferencesHaveTheirBytes) {
	kaDict empty, pairs;
	pairs.Set("a", "1");
	pairs.Set("bc", "");
	kaWinding winding;
	winding.AddPoint(kaVec5(1, 2, 3, 4, 5));
	const struct {
		const char *what;
		std::function<void(kaSaveGame &)> write;
		std::string bytes;
	} cases[] = {
		{"empty object list", [](kaSaveGame &f) { f.WriteObjectList(); }, Bytes().Int(0).b},
		{"NULL object", [](kaSaveGame &f) { f.WriteObject(nullptr); }, Bytes().Int(0).b},
		{"NULL dictionary", [](kaSaveGame &f) { f.WriteDict(nullptr); }, Bytes().Int(-1).b},
		{"empty dictionary", [&](kaSaveGame &f) { f.WriteDict(&empty); }, Bytes().Int(0).b},
		{"dictionary", [&](kaSaveGame &f) { f.WriteDict(&pairs); }, Bytes().Int(2).Str("a").Str("1").Str("bc").Str("").b},
		{"empty string", [](kaSaveGame &f) { f.WriteString(""); }, Bytes().Int(0).b},
		{"absent string", [](kaSaveGame &f) { f.WriteString(nullptr); }, Bytes().Int(0).b},
		{"string", [](kaSaveGame &f) { f.WriteString("ab"); }, Bytes().Str("ab").b},
		{"NULL material", [](kaSaveGame &f) { f.WriteMaterial(nullptr); }, Bytes().Int(0).b},
		{"NULL GUI", [](kaSaveGame &f) { f.WriteUserInterface(nullptr, true); }, Bytes().Int(0).b},
		{"NULL model", [](kaSaveGame &f) { f.WriteModel(nullptr); }, Bytes().Int(0).b},
		{"build number", [](kaSaveGame &f) { f.WriteBuildNumber(); }, "\x19\x05\x00\x00"s},
		{"small values",
			[](kaSaveGame &f) {
				f.WriteBool(true);
				f.WriteShort(-2);
				f.WriteByte(200);
				f.WriteSignedChar(-1);
				f.WriteJoint(7);
				f.WriteFloat(1.0f);
			},
			"\x01\xfe\xff\xc8\xff\x07\x00\x00\x00\x00\x00\x80\x3f"s},
		{"winding", [&](kaSaveGame &f) { f.WriteWinding(winding); }, Bytes().Int(1).Floats({1, 2, 3, 4, 5}).b},
		{"bounds, angles, matrix",
			[](kaSaveGame &f) {
				f.WriteBounds(kaBounds(kaVec3(1, 2, 3), kaVec3(4, 5, 6)));
				f.WriteAngles(kaAngles(7, 8, 9));
				f.WriteMat3(kaMat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
			},
			Bytes().Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}).b},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(Hex(Written(c.write)), Hex(c.bytes)) << c.what;
	}
	EXPECT_EQ(services.common.dprinted, "");
}

TEST_F(SaveGameStreams, TraceModelsAreAlways2828BytesEndingInTheConvexFlag) {
	kaTraceModel box;
	box.SetupBox(8.0f);
	const std::string bytes = Written([&](kaSaveGame &f) { f.WriteTraceModel(box); });
	ASSERT_EQ(bytes.size(), 2828u);
	EXPECT_EQ(Hex(bytes.substr(0, 8)), Hex(Bytes().Int(TRMS_BOX).Int(8).b));
	EXPECT_EQ(Hex(bytes.substr(2824)), "01000000");
	EXPECT_EQ(bytes.size(), Written([](kaSaveGame &f) { f.WriteTraceModel(kaTraceModel()); }).size());
}

// A render entity with every field set, and its bytes as the record lists them.
struct EntityFixture {
	renderEntity_s ent{};
	SaveGui gui{"guis/screen.gui", true};
	kaSoundEmitter *emitter = reinterpret_cast<kaSoundEmitter *>(&ent);

	EntityFixture(SaveDecls &decls, SaveModels &models) {
		ent.hModel = models.FindModel("models/crate.lwo");
		ent.entityNum = 5;
		ent.bodyNum = 6;
		ent.bounds = kaBounds(kaVec3(-1, -2, -3), kaVec3(1, 2, 3));
		ent.callback = [](renderEntity_s *, const renderView_s *) { return false; };
		ent.hideInViewId = 1;
		ent.hideShadowInViewId = 2;
		ent.hideShadowInLightId = 3;
		ent.onlyInViewId = 4;
		ent.origin = kaVec3(10, 20, 30);
		ent.axis = kaMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
		ent.customMaterial = static_cast<const kaMaterial *>(decls.Add(DECL_MATERIAL, "textures/custom"));
		ent.skin = static_cast<const kaDeclSkin *>(decls.Add(DECL_SKIN, "skins/red"));
		ent.soundEmitter = emitter;
		for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
			ent.shaderParms[i] = float(i) / 4;
		}
		ent.guis[1] = &gui;
		gui.state = 77;
		ent.numJoints = 3;
		ent.modelDepthHack = 0.5f;
		ent.noShadow = true;
		ent.weaponDepthHack = true;
		ent.forceUpdate = 1;
		ent.timeGroup = 1;
		ent.xrayMode = 2;
	}

	static std::string Expected() {
		Bytes b;
		b.Str("models/crate.lwo").Int(5).Int(6).Floats({-1, -2, -3, 1, 2, 3}).Int(1).Int(2).Int(3).Int(4);
		b.Floats({10, 20, 30, 1, 0, 0, 0, 1, 0, 0, 0, 1});
		b.Str("textures/custom").Str("").Str("skins/red").Int(1);
		for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
			b.Float(float(i) / 4);
		}
		b.Str("").Str("guis/screen.gui").Bool(true).Int(77).Str("");
		b.Float(0.5f).Bool(false).Bool(true).Bool(false).Bool(true).Int(1).Int(1).Int(2);
		return b.b;
	}
};

TEST_F(SaveGameStreams, RenderEntitiesAreWrittenFieldByField) {
	EntityFixture fixture(saveDecls, models);
	game.emitters.push_back(fixture.emitter);
	EXPECT_EQ(Hex(Written([&](kaSaveGame &f) { f.WriteRenderEntity(fixture.ent); })), Hex(EntityFixture::Expected()));
}

TEST_F(SaveGameStreams, TheObjectTableHoldsEachObjectOnceAfterNull) {
	SaveA a;
	SaveC c;
	SaveA stranger;
	kaFile_Memory file("table");
	kaSaveGame savefile(&file);
	savefile.AddObject(nullptr);
	savefile.AddObject(&a);
	savefile.AddObject(&c);
	savefile.AddObject(&a);
	savefile.WriteObjectList();
	savefile.WriteObject(&c);
	savefile.WriteObject(&stranger);
	EXPECT_EQ(Hex(Contents(file)), Hex(Bytes().Int(2).Str("SaveA").Str("SaveC").Int(2).Int(0).b));
	EXPECT_EQ(services.common.dprinted, "");
	EXPECT_EQ(game.developerPrints, "kaSaveGame::WriteObject - WriteObject FindIndex failed\n");
}

TEST_F(SaveGameStreams, CloseWritesTheWorldsThenEachDistinctSaveRootFirst) {
	LinkedPair pair;
	SaveC &c = pair.c;
	SaveA &a = pair.a;
	kaFile_Memory file("close");
	{
		kaSaveGame savefile(&file);
		savefile.AddObject(&c);
		savefile.AddObject(&a);
		savefile.Close();
		savefile.Close();
	}
	EXPECT_EQ(chain, (std::vector<std::string>{"A save", "C save", "A save"}));
	EXPECT_EQ(Hex(Contents(file)), Hex(Bytes().Raw("SND", 3).Int(0).Int(3).Int(0).Float(1.5f).Int(4).Int(1).b));
}

TEST_F(SaveGameStreams, AGuiThatCannotWriteEndsTheSaveWithoutFurtherWriting) {
	SaveGui gui("guis/broken.gui");
	gui.failWrite = true;
	SaveA a;
	kaFile_Memory file("broken");
	const std::string error = GameError([&] {
		kaSaveGame savefile(&file);
		savefile.AddObject(&a);
		savefile.WriteUserInterface(&gui, false);
	});
	EXPECT_EQ(error, "kaSaveGame::WriteUserInterface: ui failed to write properly\n");
	EXPECT_TRUE(chain.empty());
}

// ------------------------------------------------------------ the reader

TEST_F(SaveGameStreams, ObjectsComeBackByClassThroughTheirRestoreChains) {
	LinkedPair pair;
	SaveC &c = pair.c;
	SaveA &a = pair.a;
	SaveEntity ent;
	kaFile_Memory file("game");
	{
		kaSaveGame savefile(&file);
		savefile.WriteBuildNumber();
		savefile.AddObject(&c);
		savefile.AddObject(&ent);
		savefile.AddObject(&a);
		savefile.WriteObjectList();
		savefile.WriteObject(&a);
		savefile.WriteStaticObject(c);  // as if embedded in another object
		savefile.Close();
	}
	chain.clear();

	kaFile_Memory in("game", file.GetDataPtr(), file.Length());
	kaRestoreGame savefile(&in);
	savefile.ReadBuildNumber();
	EXPECT_EQ(savefile.GetBuildNumber(), 1305);
	savefile.CreateObjects();
	EXPECT_EQ(kaClass::numobjects, baseObjects + 3);
	kaClass *first = nullptr;
	savefile.ReadObject(first);
	EXPECT_TRUE(chain.empty());  // made, not restored yet
	SaveC embedded;
	savefile.ReadStaticObject(embedded);
	EXPECT_EQ(embedded.a, 3);
	EXPECT_EQ(embedded.c, 1.5f);
	chain.clear();
	savefile.RestoreObjects();
	EXPECT_EQ(in.Tell(), in.Length());
	EXPECT_EQ(chain, (std::vector<std::string>{"A restore", "C restore", "A restore"}));
	EXPECT_EQ(game.soundReads, std::vector<std::string>{"SND"});

	ASSERT_TRUE(first && first->IsType(SaveA::Type) && !first->IsType(SaveB::Type));
	SaveA *ra = static_cast<SaveA *>(first);
	EXPECT_EQ(ra->a, 4);
	ASSERT_TRUE(ra->link && ra->link->IsType(SaveC::Type));
	EXPECT_EQ(static_cast<SaveC *>(ra->link)->a, 3);
	EXPECT_EQ(static_cast<SaveC *>(ra->link)->c, 1.5f);
	ASSERT_EQ(savefile.GetRestoredEntities().Num(), 1);
	EXPECT_TRUE(AsTestEntity(savefile.GetRestoredEntities()[0])->IsType(SaveEntity::Type));

	savefile.DeleteObjects();
	EXPECT_EQ(kaClass::numobjects, baseObjects);
	savefile.DeleteObjects();
}

// Each entry of the table makes its own class, also where it follows an
// entry of a class whose name is as long or begins the same.
TEST_F(SaveGameStreams, EachTableEntryMakesItsOwnClass) {
	const struct {
		std::vector<std::string> classes;
		std::string error;
	} cases[] = {
		{{"SaveA", "SaveA", "SaveC", "SaveA", "SaveB"}, ""},
		{{"SaveC", "SaveCx"}, "kaRestoreGame::CreateObjects: Unknown class 'SaveCx'"},
		{{"SaveA", "SaveD"}, "kaRestoreGame::CreateObjects: Unknown class 'SaveD'"},
	};
	for (const auto &c : cases) {
		Bytes bytes;
		bytes.Int(int(c.classes.size()));
		for (const std::string &name : c.classes) bytes.Str(name);
		for (size_t i = 1; i <= c.classes.size(); i++) bytes.Int(int(i));
		const tavro_test::caught_t caught = ReadCaught(bytes.b, [&](kaRestoreGame &f) {
			f.CreateObjects();
			for (const std::string &name : c.classes) {
				kaClass *obj = nullptr;
				f.ReadObject(obj);
				ASSERT_NE(obj, nullptr);
				EXPECT_STREQ(obj->GetClassname(), name.c_str());
			}
			f.DeleteObjects();
		});
		EXPECT_EQ(caught.text, c.error) << c.classes.back();
		if (caught.raised) {
			EXPECT_EQ(caught, CAUSE_BAD_FORMAT) << c.classes.back();
		}
		EXPECT_EQ(kaClass::numobjects, baseObjects);
	}
}

TEST_F(SaveGameStreams, AnEmptyObjectTableRestoresOnlyTheWorlds) {
	const std::string bytes = Bytes().Int(0).Raw("SND", 3).Int(0).b;
	kaFile_Memory in("empty", bytes.data(), int(bytes.size()));
	kaRestoreGame savefile(&in);
	savefile.CreateObjects();
	savefile.RestoreObjects();
	EXPECT_EQ(in.Tell(), in.Length());
	EXPECT_EQ(savefile.GetRestoredEntities().Num(), 0);
	EXPECT_EQ(kaClass::numobjects, baseObjects);
}

TEST_F(SaveGameStreams, RecordsComeBackAsTheyWereWritten) {
	EntityFixture fixture(saveDecls, models);
	game.emitters.push_back(fixture.emitter);
	renderLight_s light{};
	light.origin = kaVec3(1, 2, 3);
	light.pointLight = true;
	light.lightRadius = kaVec3(100, 100, 50);
	light.prelightModel = fixture.ent.hModel;
	light.lightId = 9;
	light.material = fixture.ent.customMaterial;
	light.shaderParms[2] = 0.25f;
	light.soundEmitter = fixture.emitter;
	renderView_s view{};
	view.viewId = 2;
	view.width = 640;
	view.fov_y = 75;
	view.viewAxis = kaMat3(0, 1, 0, -1, 0, 0, 0, 0, 1);
	view.squeezeNearPlane = true;
	view.time = 1234;
	view.shaderParms[11] = 3;
	usercmd_t cmd{1, 2, 3, 0x81, -127, 5, -6, {-32768, 7, 32767}, -9, 10, 11, 12, 13};
	trace_t trace{};
	trace.fraction = 0.75f;
	trace.endAxis[2].z = 1;
	trace.contact.type = CONTACT_TRM_VERTEX;
	trace.contact.material = fixture.ent.customMaterial;
	trace.contact.entityNum = 14;
	trace.contact.id = -1;
	kaTraceModel box;
	box.SetupBox(kaBounds(kaVec3(-1, -2, -3), kaVec3(4, 5, 6)));
	kaWinding winding;
	winding.AddPoint(kaVec5(1, 2, 3, 0.5f, 0.25f));
	winding.AddPoint(kaVec5(4, 5, 6, 0.75f, 1));

	kaFile_Memory file("records");
	{
		kaSaveGame savefile(&file);
		savefile.WriteRenderEntity(fixture.ent);
		savefile.WriteRenderLight(light);
		savefile.WriteRenderView(view);
		savefile.WriteUsercmd(cmd);
		savefile.WriteTrace(trace);
		savefile.WriteTraceModel(box);
		savefile.WriteWinding(winding);
		savefile.WriteVec6(kaVec6(1, 2, 3, 4, 5, 6));
	}

	guis.guis.clear();
	kaFile_Memory in("records", file.GetDataPtr(), file.Length());
	kaRestoreGame savefile(&in);
	renderEntity_s ent;
	memset(&ent, 0xff, sizeof(ent));
	savefile.ReadRenderEntity(ent);
	EXPECT_EQ(ent.hModel, fixture.ent.hModel);
	EXPECT_EQ(ent.entityNum, 5);
	EXPECT_EQ(ent.bodyNum, 6);
	EXPECT_EQ(ent.bounds[1], kaVec3(1, 2, 3));
	EXPECT_EQ(ent.callback, nullptr);
	EXPECT_EQ(ent.callbackData, nullptr);
	EXPECT_EQ(ent.onlyInViewId, 4);
	EXPECT_EQ(ent.origin, kaVec3(10, 20, 30));
	EXPECT_EQ(ent.customMaterial, fixture.ent.customMaterial);
	EXPECT_EQ(ent.referenceMaterial, nullptr);
	EXPECT_EQ(ent.skin, fixture.ent.skin);
	EXPECT_EQ(ent.soundEmitter, fixture.emitter);
	EXPECT_EQ(ent.shaderParms[11], 2.75f);
	EXPECT_EQ(ent.guis[0], nullptr);
	ASSERT_NE(ent.guis[1], nullptr);
	EXPECT_EQ(guis.asked, std::vector<std::string>{"guis/screen.gui load unique"});
	EXPECT_EQ(guis.guis["guis/screen.gui"]->state, 77);
	EXPECT_EQ(guis.guis["guis/screen.gui"]->changedAt, game.time);
	EXPECT_EQ(ent.remoteView, nullptr);
	EXPECT_EQ(ent.numJoints, 0);
	EXPECT_EQ(ent.joints, nullptr);
	EXPECT_EQ(ent.modelDepthHack, 0.5f);
	EXPECT_TRUE(!ent.noSelfShadow && ent.noShadow && !ent.noDynamicInteractions && ent.weaponDepthHack);
	EXPECT_EQ(ent.forceUpdate, 1);
	EXPECT_EQ(ent.timeGroup, 1);
	EXPECT_EQ(ent.xrayMode, 2);

	renderLight_s rlight;
	memset(&rlight, 0xff, sizeof(rlight));
	savefile.ReadRenderLight(rlight);
	EXPECT_EQ(rlight.origin, kaVec3(1, 2, 3));
	EXPECT_TRUE(rlight.pointLight && !rlight.parallel);
	EXPECT_EQ(rlight.lightRadius, kaVec3(100, 100, 50));
	EXPECT_EQ(rlight.prelightModel, nullptr);
	EXPECT_EQ(rlight.lightId, 9);
	EXPECT_EQ(rlight.material, fixture.ent.customMaterial);
	EXPECT_EQ(rlight.shaderParms[2], 0.25f);
	EXPECT_EQ(rlight.soundEmitter, fixture.emitter);

	renderView_s rview{};
	rview.forceUpdate = true;
	rview.globalMaterial = fixture.ent.customMaterial;
	savefile.ReadRenderView(rview);
	EXPECT_EQ(rview.viewId, 2);
	EXPECT_EQ(rview.width, 640);
	EXPECT_EQ(rview.fov_y, 75);
	EXPECT_EQ(rview.viewAxis[1], kaVec3(-1, 0, 0));
	EXPECT_TRUE(rview.squeezeNearPlane);
	EXPECT_EQ(rview.time, 1234);
	EXPECT_EQ(rview.shaderParms[11], 3);
	EXPECT_TRUE(rview.forceUpdate);  // not in the record
	EXPECT_EQ(rview.globalMaterial, fixture.ent.customMaterial);

	usercmd_t rcmd{};
	savefile.ReadUsercmd(rcmd);
	EXPECT_EQ(memcmp(&rcmd, &cmd, sizeof(cmd)), 0);

	trace_t rtrace{};
	savefile.ReadTrace(rtrace);
	EXPECT_EQ(rtrace.fraction, 0.75f);
	EXPECT_EQ(rtrace.endAxis[2].z, 1);
	EXPECT_EQ(rtrace.contact.type, CONTACT_TRM_VERTEX);
	EXPECT_EQ(rtrace.contact.material, fixture.ent.customMaterial);
	EXPECT_EQ(rtrace.contact.entityNum, 14);
	EXPECT_EQ(rtrace.contact.id, -1);

	kaTraceModel rbox;
	savefile.ReadTraceModel(rbox);
	EXPECT_TRUE(rbox.Compare(box));
	EXPECT_EQ(rbox.bounds[1], kaVec3(4, 5, 6));
	EXPECT_TRUE(rbox.isConvex);

	kaWinding rwinding;
	savefile.ReadWinding(rwinding);
	ASSERT_EQ(rwinding.GetNumPoints(), 2);
	EXPECT_EQ(rwinding[1].t, 1);
	kaVec6 vec6;
	savefile.ReadVec6(vec6);
	EXPECT_EQ(vec6[5], 6);
}

// What a clip model saves of itself.
struct TestClipModel {
	static int alive;
	TestClipModel() { alive++; }
	~TestClipModel() { alive--; }
	void Save(kaSaveGame *savefile) const { savefile->WriteInt(id); }
	void Restore(kaRestoreGame *savefile) { savefile->ReadInt(id); }
	int id = 0;
};
int TestClipModel::alive;

TEST_F(SaveGameStreams, ClipModelsFollowTheirPresenceFlag) {
	TestClipModel clip;
	clip.id = 12;
	const std::string bytes = Written([&](kaSaveGame &f) {
		f.WriteClipModel(&clip);
		f.WriteClipModel(static_cast<const TestClipModel *>(nullptr));
	});
	EXPECT_EQ(Hex(bytes), Hex(Bytes().Bool(true).Int(12).Bool(false).b));

	kaFile_Memory in("clip", bytes.data(), int(bytes.size()));
	kaRestoreGame savefile(&in);
	TestClipModel *first = nullptr, *second = &clip;
	savefile.ReadClipModel(first);
	savefile.ReadClipModel(second);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->id, 12);
	EXPECT_EQ(second, nullptr);
	delete first;
	// one cut short is deleted again
	TestClipModel *cut = nullptr;
	EXPECT_EQ(ReadCaught(bytes.substr(0, 3), [&](kaRestoreGame &f) { f.ReadClipModel(cut); }),
		tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "'bad.save'"));
	EXPECT_EQ(cut, nullptr);
	EXPECT_EQ(TestClipModel::alive, 1);
}

TEST_F(SaveGameStreams, NamesAreLookedUpAgainAndMissingDeclarationsDefault) {
	const kaDecl *particle = saveDecls.Add(DECL_PARTICLE, "smoke");
	const std::string bytes = Bytes()
		.Str("textures/missing")  // material
		.Str("")                  // material
		.Str("models/missing")    // model definition
		.Str("smoke")             // particle
		.Str("fx/missing")        // fx
		.Str("skins/missing")     // skin
		.Str("sounds/missing")    // sound shader
		.Str("")                  // GUI
		.Int(-1)                  // dictionary
		.Int(0)                   // dictionary
		.Int(0)                   // string
		.Int(-3)                  // winding
		.b;
	kaFile_Memory in("names", bytes.data(), int(bytes.size()));
	kaRestoreGame savefile(&in);
	const kaMaterial *material = nullptr;
	const kaMaterial *none = reinterpret_cast<const kaMaterial *>(&bytes);
	savefile.ReadMaterial(material);
	savefile.ReadMaterial(none);
	EXPECT_TRUE(material && saveDecls.Defaulted(material));
	EXPECT_EQ(static_cast<const kaDecl *>(material)->GetName(), std::string("textures/missing"));
	EXPECT_EQ(none, nullptr);
	const kaDeclModelDef *modelDef = reinterpret_cast<const kaDeclModelDef *>(particle);
	savefile.ReadModelDef(modelDef);
	EXPECT_EQ(modelDef, nullptr);
	const kaDeclParticle *rparticle = nullptr;
	savefile.ReadParticle(rparticle);
	EXPECT_EQ(rparticle, particle);
	const kaDeclFX *fx = nullptr;
	savefile.ReadFX(fx);
	EXPECT_TRUE(fx && saveDecls.Defaulted(fx));
	const kaDeclSkin *skin = nullptr;
	savefile.ReadSkin(skin);
	EXPECT_TRUE(skin && saveDecls.Defaulted(skin));
	const kaSoundShader *shader = nullptr;
	savefile.ReadSoundShader(shader);
	EXPECT_NE(shader, nullptr);
	SaveGui sentinel("x");
	kaUserInterface *gui = &sentinel;
	const int beforeGui = in.Tell();
	savefile.ReadUserInterface(gui);
	EXPECT_EQ(gui, nullptr);
	EXPECT_EQ(in.Tell() - beforeGui, 4);
	EXPECT_TRUE(guis.asked.empty());

	kaDict dict;
	dict.Set("kept", "1");
	savefile.ReadDict(&dict);
	EXPECT_EQ(dict.GetNumKeyVals(), 1);
	savefile.ReadDict(&dict);
	EXPECT_EQ(dict.GetNumKeyVals(), 0);
	kaStr text = "old";
	savefile.ReadString(text);
	EXPECT_EQ(text.Length(), 0);
	kaWinding winding;
	winding.AddPoint(kaVec3(1, 2, 3));
	savefile.ReadWinding(winding);
	EXPECT_EQ(winding.GetNumPoints(), 0);
	EXPECT_EQ(in.Tell(), in.Length());
}

TEST_F(SaveGameStreams, ValuesWithinARangeIncludeBothEnds) {
	const std::string bytes = Bytes().Int(0).Int(3).b;
	kaFile_Memory in("range", bytes.data(), int(bytes.size()));
	kaRestoreGame savefile(&in);
	EXPECT_EQ(savefile.ReadIntWithin(0, 3, "the stage"), 0);
	EXPECT_EQ(savefile.ReadIntWithin(0, 3, "the stage"), 3);
}

TEST_F(SaveGameStreams, ARepeatedDictionaryKeyKeepsTheLastValue) {
	const std::string bytes = Bytes().Int(2).Str("k").Str("first").Str("k").Str("second").b;
	kaFile_Memory in("dict", bytes.data(), int(bytes.size()));
	kaRestoreGame savefile(&in);
	kaDict dict;
	savefile.ReadDict(&dict);
	EXPECT_EQ(dict.GetNumKeyVals(), 1);
	EXPECT_STREQ(dict.GetString("k"), "second");
}

// Corrupt values are refused before anything is allocated for them, and the
// objects made so far are deleted.
TEST_F(SaveGameStreams, CorruptValuesAreTheRestoreError) {
	auto withTable = [](const Bytes &rest) { return Bytes().Int(2).Str("SaveA").Str("SaveC").b + rest.b; };
	auto createThen = [](std::function<void(kaRestoreGame &)> read) {
		return [read](kaRestoreGame &f) {
			f.CreateObjects();
			read(f);
		};
	};
	kaClass *obj;
	kaStr text;
	kaDict dict;
	kaWinding winding;
	const struct {
		const char *what;
		std::string bytes;
		std::function<void(kaRestoreGame &)> read;
		errorCause_t cause;
		std::string error;  // the fixed text, or "" where only the cause is fixed
	} cases[] = {
		{"index past the table", withTable(Bytes().Int(3)), createThen([&](kaRestoreGame &f) { f.ReadObject(obj); }),
			CAUSE_BAD_FORMAT, "kaRestoreGame::ReadObject: invalid object index"},
		{"negative index", withTable(Bytes().Int(-1)), createThen([&](kaRestoreGame &f) { f.ReadObject(obj); }),
			CAUSE_BAD_FORMAT, "kaRestoreGame::ReadObject: invalid object index"},
		{"unknown class", Bytes().Int(2).Str("SaveA").Str("kaNoSuchClass").b,
			[](kaRestoreGame &f) { f.CreateObjects(); }, CAUSE_BAD_FORMAT,
			"kaRestoreGame::CreateObjects: Unknown class 'kaNoSuchClass'"},
		{"abstract class", Bytes().Int(2).Str("SaveA").Str("SaveAbstract").b,
			[](kaRestoreGame &f) { f.CreateObjects(); }, CAUSE_NOT_FOUND,
			"Cannot instantiate abstract class SaveAbstract."},
		{"a billion objects", Bytes().Int(1000000000).Str("SaveA").b, [](kaRestoreGame &f) { f.CreateObjects(); },
			CAUSE_BAD_FORMAT, ""},
		{"object count -2", Bytes().Int(-2).b, [](kaRestoreGame &f) { f.CreateObjects(); },
			CAUSE_BAD_FORMAT, ""},
		{"negative string length", withTable(Bytes().Int(-2)), createThen([&](kaRestoreGame &f) { f.ReadString(text); }),
			CAUSE_BAD_FORMAT, "kaRestoreGame::ReadString: invalid length"},
		{"2 GiB string", withTable(Bytes().Int(0x7fffffff).Str("abc")),
			createThen([&](kaRestoreGame &f) { f.ReadString(text); }), CAUSE_BAD_FORMAT,
			"kaRestoreGame::ReadString: invalid length"},
		{"a billion pairs", withTable(Bytes().Int(1000000000).Str("k").Str("v")),
			createThen([&](kaRestoreGame &f) { f.ReadDict(&dict); }), CAUSE_BAD_FORMAT, ""},
		{"a billion points", withTable(Bytes().Int(1000000000).Zeros(20)),
			createThen([&](kaRestoreGame &f) { f.ReadWinding(winding); }),
			CAUSE_BAD_FORMAT, ""},
		{"contact type 9", Bytes().Int(9).Zeros(64).b,
			[](kaRestoreGame &f) {
				contactInfo_t contact;
				f.ReadContactInfo(contact);
			},
			CAUSE_BAD_FORMAT, ""},
		{"a value above its range", Bytes().Int(4).b, [](kaRestoreGame &f) { f.ReadIntWithin(0, 3, "the stage"); },
			CAUSE_BAD_FORMAT, ""},
		{"a value below its range", Bytes().Int(-1).b, [](kaRestoreGame &f) { f.ReadIntWithin(0, 3, "the stage"); },
			CAUSE_BAD_FORMAT, ""},
		{"a GUI that cannot read its state", Bytes().Str("guis/bad.gui").Bool(false).Int(1).b,
			[&](kaRestoreGame &f) {
				guis.FindGui("guis/bad.gui", true, false, false);
				guis.guis["guis/bad.gui"]->failRead = true;
				kaUserInterface *gui;
				f.ReadUserInterface(gui);
			},
			CAUSE_BAD_FORMAT, ""},
		{"cut short", withTable(Bytes().Raw("\x01\x02", 2)), createThen([&](kaRestoreGame &f) { f.ReadObject(obj); }),
			CAUSE_BAD_FORMAT, ""},
	};
	for (const auto &c : cases) {
		const tavro_test::caught_t caught = ReadCaught(c.bytes, c.read);
		EXPECT_EQ(caught, tavro_test::Failure(ERR_GAME, c.cause)) << c.what;
		if (!c.error.empty()) {
			EXPECT_EQ(caught.text, c.error) << c.what;
		}
		EXPECT_EQ(kaClass::numobjects, baseObjects) << c.what;
	}
}

TEST_F(SaveGameStreams, TraceModelsWithCountsOrIndexesOutsideTheirSlotsAreRefused) {
	kaTraceModel box;
	box.SetupBox(8.0f);
	const std::string good = Written([&](kaSaveGame &f) { f.WriteTraceModel(box); });
	auto patched = [&](int offset, int32_t value) {
		std::string bytes = good;
		memcpy(&bytes[size_t(offset)], &value, 4);
		return bytes;
	};
	const int edgeSlots = 8 + 32 * 12 + 4;  // type, vertex count, vertexes, edge count
	const int polySlots = edgeSlots + 33 * 20 + 4;
	const struct {
		const char *what;
		int offset;
		int32_t value;
	} cases[] = {
		{"type", 0, 99},
		{"vertex count", 4, 33},
		{"edge count", edgeSlots - 4, -1},
		{"edge vertex", edgeSlots + 20, 8},
		{"polygon count", polySlots - 4, 17},
		{"polygon edge count", polySlots + 40, 17},
		{"polygon edge", polySlots + 44, 13},
	};
	kaTraceModel trm;
	EXPECT_EQ(ReadError(good, [&](kaRestoreGame &f) { f.ReadTraceModel(trm); }), "");
	for (const auto &c : cases) {
		EXPECT_EQ(ReadCaught(patched(c.offset, c.value), [&](kaRestoreGame &f) { f.ReadTraceModel(trm); }),
			tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT))
			<< c.what;
	}
}

// A whole game state cut at every length: each cut is refused, and the
// objects made before the cut are gone.
TEST_F(SaveGameStreams, ATruncatedSaveIsRefusedAtEveryLength) {
	SaveC c;
	SaveA a;
	a.link = &c;
	kaDict dict;
	dict.Set("health", "100");
	kaFile_Memory file("game");
	{
		kaSaveGame savefile(&file);
		savefile.WriteBuildNumber();
		savefile.AddObject(&a);
		savefile.AddObject(&c);
		savefile.WriteObjectList();
		savefile.WriteDict(&dict);
		savefile.WriteString("map");
		savefile.Close();
	}
	chain.clear();
	const std::string full = Contents(file);
	auto load = [](kaRestoreGame &f) {
		kaDict d;
		kaStr s;
		f.ReadBuildNumber();
		f.CreateObjects();
		f.ReadDict(&d);
		f.ReadString(s);
		f.RestoreObjects();
		f.DeleteObjects();
	};
	EXPECT_EQ(ReadError(full, load), "");
	for (size_t len = 0; len < full.size(); len++) {
		EXPECT_EQ(ReadCaught(full.substr(0, len), load), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT)) << len;
		EXPECT_EQ(kaClass::numobjects, baseObjects) << len;
	}
}

// A file of another kind built on the memory file: the save's fields take
// its calls, where a memory file's own move inline.
class CountingFile : public kaFile_Memory {
public:
	using kaFile_Memory::kaFile_Memory;
	int Write(const void *buffer, int len) override {
		calls++;
		return kaFile_Memory::Write(buffer, len);
	}
	int Read(void *buffer, int len) override {
		calls++;
		return kaFile_Memory::Read(buffer, len);
	}
	int calls = 0;
};

// The same fields give the same bytes whether the file grows inside a field,
// between fields or not at all, and read back the same from either kind,
// down to the error of a file cut inside a field.
TEST_F(SaveGameStreams, MemoryFilesAndOtherFilesSeeTheSameFields) {
	kaWinding winding;
	winding.AddPoint(kaVec5(1, 2, 3, 4, 5));
	auto write = [&](kaSaveGame &f) {
		f.WriteInt(-7);
		f.WriteString("a name of some length");
		f.WriteString("");
		f.WriteBool(true);
		f.WriteShort(-2);
		f.WriteVec3(kaVec3(1, 2, 3));
		f.WriteMat3(kaMat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
		f.WriteWinding(winding);
		f.Write("xyz", 3);
	};
	CountingFile other("other");
	{
		kaSaveGame savefile(&other);
		write(savefile);
	}
	const std::string expected = Contents(other);  // then what Close adds
	const size_t fields = 4 + 25 + 4 + 1 + 2 + 12 + 36 + 24 + 3;
	ASSERT_GT(expected.size(), fields);
	EXPECT_GT(other.calls, 0);
	for (int granularity : {1, 3, 5, 16384}) {
		kaFile_Memory file("memory");
		file.SetGranularity(granularity);
		{
			kaSaveGame savefile(&file);
			write(savefile);
		}
		EXPECT_EQ(Hex(Contents(file)), Hex(expected)) << granularity;
	}

	auto read = [&](kaFile *file) {
		kaRestoreGame savefile(file);
		std::string values;
		const std::string error = GameError([&] {
			int i;
			short sh;
			bool b;
			kaStr s1, s2;
			kaVec3 v;
			kaMat3 m;
			kaWinding w;
			char tail[3];
			savefile.ReadInt(i);
			savefile.ReadString(s1);
			savefile.ReadString(s2);
			savefile.ReadBool(b);
			savefile.ReadShort(sh);
			savefile.ReadVec3(v);
			savefile.ReadMat3(m);
			savefile.ReadWinding(w);
			savefile.Read(tail, 3);
			values += std::to_string(i) + s1.c_str() + "|" + s2.c_str() + std::to_string(b) +
				std::to_string(sh) + std::to_string(v.z) + std::to_string(m[2][2]) +
				std::to_string(w.GetNumPoints()) + std::string(tail, 3) + " left " +
				std::to_string(savefile.BytesLeft());
		});
		return values + error;
	};
	for (size_t len = 0; len <= expected.size(); len++) {
		const std::string cut = expected.substr(0, len);
		kaFile_Memory memory("cut", cut.data(), int(len));
		CountingFile counted("cut", cut.data(), int(len));
		const std::string got = read(&memory);
		EXPECT_EQ(got, read(&counted)) << len;
		if (len >= fields) {
			EXPECT_EQ(got, "-7a name of some length|1-23.0000009.0000001xyz left " + std::to_string(len - fields));
			EXPECT_GT(counted.calls, 0);
		} else {
			EXPECT_NE(got.find("kaRestoreGame"), std::string::npos) << len << ": " << got;
		}
	}
}

}  // namespace
