// The render demo stream without a GL context: the load-map record with its
// version, sizes, no-specular flag and padded name, the portal states and
// re-archiving at the start of a recording; entity records field by field
// (presence flags, names only when present, joints after the sound index);
// definitions written when first seen and deleted before a changed one is
// written again; entities, lights and views read back as they were written;
// and the streams a playback refuses or drops.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "framework/services/ModelManager.h"
#include "framework/session/Session.h"
#include "kalib/geometry/JointTransform.h"
#include "support/NullSoundSystem.h"
#include "support/NullUserInterface.h"
#include "support/RenderDemoSession.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::SurfaceModel;

// The sound world whose seventh emitter records name.
class Emitters : public tavro_test::NullSoundWorld {
public:
	// A record holds the emitter's index and not its address. Playback turns the 7 back into this
	// emitter, so the index here and the one Index returns must agree.
	kaSoundEmitter *EmitterForIndex(int index) override { return index == 7 ? &emitter : nullptr; }
	class Seventh : public tavro_test::NullSoundEmitter {
	public:
		int Index() const override { return 7; }
	} emitter;
};

// A model of two joints, registered under its name.
class JointModel : public SurfaceModel {
public:
	// The joint count matters to playback: a record for this model with 3 or -1 joints is refused.
	JointModel() : SurfaceModel("models/joints") {}
	int NumJoints() const override { return 2; }
};

// GUIs that count how many of them are alive.
class CountedGui : public NullUserInterface {
public:
	// The counter belongs to the manager that made the GUI, so the manager must outlive its GUIs.
	explicit CountedGui(int &count) : live(count) { live++; }
	~CountedGui() override { live--; }
	int &live;
};
// A GUI of a file.
class NamedGui : public NullUserInterface {
public:
	explicit NamedGui(const char *file) : file(file) {}
	const char *Name() const override { return file; }
	const char *file;
};
// Its shared GUI is the one of every file asked for.
class CountedGuis : public NullUserInterfaceManager {
public:
	// Only GUIs made here are counted. The shared one from FindGui is not, so the count shows just
	// those that a played entity has to free.
	kaUserInterface *Alloc() override { return new CountedGui(live); }
	// The paths asked for are kept, so that a test can tell a GUI looked up by file from one
	// freshly allocated.
	kaUserInterface *FindGui(const char *qpath, bool, bool, bool) override {
		found.push_back(qpath);
		return &shared;
	}
	int live = 0;
	std::vector<std::string> found;
	NamedGui shared{"guis/shared.gui"};
};

// The fixture puts its own session and GUI manager in the global pointers, with a sound world that
// knows one emitter. A test records through out, then reads the same file through in, either word
// by word or by letting the world process the commands. Streams written by hand go to a second
// file but are read through in as well.
class RenderDemo : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		oldSession = session;
		session = &demo;
		demo.world = world;
		demo.soundWorld = &sound;
		oldUiManager = uiManager;
		uiManager = &guis;
		jointModel.surfaces.push_back({0, materials.Get("textures/skin"), Tris(Facing(0, 0))});
		renderModelManager->AddModel(&jointModel);
	}
	// The definitions go first, while the model they point at is still registered and the GUI
	// manager that made their GUIs is still in place. The globals are put back before the base
	// class tears down.
	void TearDown() override {
		world->FreeDefs();
		renderModelManager->RemoveModel(&jointModel);
		session = oldSession;
		uiManager = oldUiManager;
		tr.allowNoSpecular = false;
		WorldTest::TearDown();
	}
	// The world's write calls take no file; the session's writing pointer names the stream they
	// fill. A failed ASSERT in this helper leaves only the helper, not the test that called it.
	void Record() {
		ASSERT_TRUE(out.OpenForWriting("demos/t.demo"));
		demo.writing = &out;
	}
	// Ends the recording and opens it for reading.
	void Play() {
		// The session lets go of the file before it is closed, so nothing done to the world after
		// this can write to it.
		demo.writing = nullptr;
		out.Close();
		ASSERT_TRUE(in.OpenForReading("demos/t.demo"));
	}
	// A read returns the number of bytes it got, so a stream that ends too early fails here
	// instead of passing as a zero.
	int Int() {
		int v = 0;
		EXPECT_EQ(in.ReadInt(v), 4);
		return v;
	}
	float Float() {
		float v = 0;
		EXPECT_EQ(in.ReadFloat(v), 4);
		return v;
	}
	// This consumes a word when the stream has not ended, so it belongs after the last expected
	// read.
	bool AtEnd() {
		int v;
		return in.ReadInt(v) == 0;
	}
	// One command of the stream after its session tag; true at a frame end.
	bool Command() {
		// Recorded streams have this tag before every command, while those made by Stream do not;
		// for the latter ProcessDemoCommand is called directly.
		EXPECT_EQ(Int(), 1) << "the session's render tag";
		return world->ProcessDemoCommand(&in, &view, nullptr);
	}
	// The commands of the stream, by number, up to its end.
	std::vector<int> Commands() {
		// Only commands 2 to 5 have their payload skipped. After any other command with a payload,
		// the loop would take the payload's first word for the next tag, so a test that records
		// such a command needs a further branch here.
		std::vector<int> commands;
		int tag;
		while (in.ReadInt(tag) == 4) {
			EXPECT_EQ(tag, 1);
			int command = 0;
			in.ReadInt(command);
			commands.push_back(command);
			// skip the payload: a handle is all these tests write besides records
			if (command == 3 || command == 5) {
				Int();
			} else if (command == 2) {
				SkipEntity();
			} else if (command == 4) {
				SkipLight();
			}
		}
		return commands;
	}
	// Floats and packed bools are read as whole words, since only their size counts. With the tag
	// and the command before it, the fixed part is 2 + 1 + 1 + 26 + 4 + 16 + 1 + 4 = 55 words;
	// names, sound index, joints and two closing words follow.
	void SkipEntity() {
		const int handle = Int();
		(void)handle;
		const bool hasModel = Int() != 0;
		for (int i = 0; i < 26; i++) Int();
		int present[4];
		for (int &p : present) p = Int();
		for (int i = 0; i < 12 + 3 + 1; i++) Int();
		const int numJoints = Int();
		for (int i = 0; i < 4; i++) Int();
		// The strings do not follow the order of their flags: the first and third flags come
		// before the model's name, the second after it.
		if (present[0]) in.ReadHashString();
		if (present[2]) in.ReadHashString();
		if (hasModel) in.ReadHashString();
		if (present[1]) in.ReadHashString();
		if (present[3]) Int();
		// Each joint is 12 floats, and the last two words are the time group and the x-ray mode.
		// File names of GUIs would come after these and are not skipped, so the entities counted
		// here must have none.
		for (int i = 0; i < numJoints * 12 + 2; i++) Int();
	}
	void SkipLight() {
		// The sum is the handle, axis, origin, two view ids, one word of four bools and seven
		// vectors, 37 words in all before the prelight flag.
		for (int i = 0; i < 1 + 9 + 3 + 2 + 1 + 21; i++) Int();
		const bool prelight = Int() != 0;
		Int();
		const bool material = Int() != 0;
		for (int i = 0; i < 12; i++) Int();
		const bool hasSound = Int() != 0;
		if (prelight) in.ReadHashString();
		if (material) in.ReadHashString();
		if (hasSound) Int();
	}
	// A played stream written by hand: the commands without session tags.
	void Stream(const std::function<void(kaDemoFile &)> &write) {
		// The file is a local one, closed before it is read. The reader may still be open on an
		// earlier stream, so it is closed too, which lets one test play several streams in turn.
		kaDemoFile f;
		ASSERT_TRUE(f.OpenForWriting("demos/hand.demo"));
		write(f);
		f.Close();
		in.Close();
		ASSERT_TRUE(in.OpenForReading("demos/hand.demo"));
	}
	// An entity record by the table: the joint model, nothing else present.
	static void EntityRecord(kaDemoFile &f, int handle, int numJoints, bool timeGroups, int numGuis = 0) {
		f.WriteInt(2);
		f.WriteInt(handle);
		f.WriteInt(1);  // model
		// The 42 words include the four presence flags as zeros, so no custom material, sound
		// index or other optional part may follow. A change of the record's layout has to be made
		// here, in SkipEntity and in the word numbers the tests use.
		for (int i = 0; i < 2 + 6 + 2 + 4 + 3 + 9 + 4 + 12; i++) f.WriteInt(0);
		// The flags ask for the first numGuis GUIs, but no file names are written for them, so
		// such a record suits only a demo version that does not expect names.
		for (int i = 0; i < 3; i++) f.WriteInt(i < numGuis ? 1 : 0);
		f.WriteInt(0);  // remote view
		f.WriteInt(numJoints);
		f.WriteInt(0);
		f.WriteFloat(0);
		f.WriteInt(0);  // four bools
		f.WriteInt(0);
		f.WriteHashString("models/joints");
		// The floats count up through all joints, so the last one of a two-joint record is 23.
		for (int i = 0; i < numJoints * 12; i++) f.WriteFloat(float(i));
		// Without these two words the record has the shape of a version 1 demo.
		if (timeGroups) {
			f.WriteInt(1);
			f.WriteInt(2);
		}
	}
	std::string ErrorOf(const std::function<void()> &call) {
		services.services.common.lastError.clear();
		EXPECT_THROW(call(), kaException);
		return services.services.common.lastError;
	}
	static renderEntity_s Described(kaRenderModel *model) {
		renderEntity_s re{};
		re.hModel = model;
		re.axis = mat3_identity;
		return re;
	}

	Emitters sound;
	// The live count starts at 0 for each test, as the fixture is built anew.
	CountedGuis guis;
	kaUserInterfaceManager *oldUiManager = nullptr;
	tavro_test::RenderDemoSession demo;
	kaSession *oldSession = nullptr;
	kaDemoFile out, in;
	// ProcessDemoCommand puts a played view here; the tests compare it with what was recorded.
	renderView_s view{};
	JointModel jointModel;
};

TEST_F(RenderDemo, ARecordingStartsWithTheMapItsClosedPortalsAndEveryDefinitionUnwritten) {
	tavro_test::procRow_t row;
	ASSERT_TRUE(Load("row", tavro_test::ProcRow(row)));
	// The portal gets a state other than open before the recording starts, so that the start has a
	// portal record to write.
	world->SetPortalState(1, 3);
	tr.allowNoSpecular = true;
	renderEntity_s re = Described(&jointModel);
	kaRenderEntityLocal *def = world->entityDefs[world->AddEntityDef(&re)];
	// The flag is set by hand, as if an earlier recording had written this definition. Starting a
	// new one must clear it, or the new stream would never get the entity.
	def->archived = true;

	Record();
	world->StartWritingDemo(&out);
	EXPECT_FALSE(def->archived);
	Play();
	EXPECT_EQ(Int(), 1);
	EXPECT_EQ(Int(), 6);
	EXPECT_EQ(Int(), 5) << "load-map version";
	EXPECT_EQ(Int(), 216);
	EXPECT_EQ(Int(), 208);
	EXPECT_EQ(Int(), 1) << "allowNoSpecular";
	char name[256];
	// The name takes a fixed 256 bytes whatever its length, and the reads after it depend on that.
	// The last byte is 0 even so, which keeps the name terminated.
	ASSERT_EQ(in.Read(name, 256), 256);
	EXPECT_STREQ(name, "maps/row");
	EXPECT_EQ(name[255], 0);
	// These are the session's tag, the portal command 12, portal 1 and its state 3. The stream
	// ends right after them: the entity is not written until a view sees it.
	const int portal[4] = {1, 12, 1, 3};
	for (int v : portal) EXPECT_EQ(Int(), v);
	EXPECT_TRUE(AtEnd());
}

TEST_F(RenderDemo, LoadMapRecordsOfVersionsFourAndFiveLoadTheMapOthersAreRefused) {
	services.services.files.AddFile("maps/row.proc", tavro_test::ProcRow(tavro_test::procRow_t()), 1);
	struct Case {
		int version;
		int flag;  // -1: none written
		bool allowNoSpecular;
	} cases[] = {{5, 1, true}, {5, 0, false}, {4, -1, false}};
	for (const Case &c : cases) {
		// The flag starts as true in every round, so the version 4 record, which has no flag, must
		// actively turn it off to pass.
		tr.allowNoSpecular = true;
		Stream([&](kaDemoFile &f) {
			f.WriteInt(6);
			f.WriteInt(c.version);
			f.WriteInt(216);
			f.WriteInt(208);
			if (c.flag >= 0) f.WriteInt(c.flag);
			char name[256] = "maps/row";
			f.Write(name, 256);
		});
		EXPECT_FALSE(world->ProcessDemoCommand(&in, &view, nullptr));
		EXPECT_EQ(world->NumAreas(), 2) << c.version;
		EXPECT_EQ(tr.allowNoSpecular, c.allowNoSpecular) << c.version;
	}
	for (int version : {3, 6}) {
		// The stream stops after the version, so the mismatch has to be found before anything else
		// of the record is read.
		Stream([&](kaDemoFile &f) {
			f.WriteInt(6);
			f.WriteInt(version);
		});
		EXPECT_EQ(tavro_test::Caught([&] { world->ProcessDemoCommand(&in, &view, nullptr); }),
			tavro_test::FailureText(ERR_DROP, CAUSE_REFUSED, "Demo version mismatch.\n"));
	}

	// a name that fills all 256 characters is cut to 255
	Stream([&](kaDemoFile &f) {
		f.WriteInt(6);
		f.WriteInt(4);
		f.WriteInt(216);
		f.WriteInt(208);
		// All 256 bytes written are letters, with no terminator among them, so the reader has to
		// place one itself.
		const std::string name(256, 'x');
		f.Write(name.c_str(), 256);
	});
	// This call throws away what was printed so far, so that the text searched below comes from
	// this one command.
	Printed();
	world->ProcessDemoCommand(&in, &view, nullptr);
	const std::string printed = Printed();
	// A run of 255 letters must be printed and a run of 256 must not, which pins the cut to
	// exactly one character.
	EXPECT_NE(printed.find(std::string(255, 'x')), std::string::npos);
	EXPECT_EQ(printed.find(std::string(256, 'x')), std::string::npos);
}

TEST_F(RenderDemo, EntityRecordsCarryNamesOnlyWhenPresentAndTheJointsAfterTheSoundIndex) {
	Record();
	// Entity number, time group and x-ray mode get different values, so a word in the wrong place
	// shows up; everything else stays zero.
	renderEntity_s bare{};
	bare.entityNum = 12;
	bare.timeGroup = 1;
	bare.xrayMode = 2;
	world->WriteRenderEntity(3, &bare);
	renderEntity_s full = Described(&jointModel);
	full.customMaterial = materials.Get("textures/custom");
	full.soundEmitter = &sound.emitter;
	kaJointMat joints[2];
	for (int j = 0; j < 2; j++) {
		// The floats run from 0 to 23 across both joints, so a swapped joint or element would
		// break the sequence read below.
		for (int k = 0; k < 12; k++) joints[j].ToFloatPtr()[k] = float(j * 12 + k);
	}
	full.numJoints = 2;
	full.joints = joints;
	world->WriteRenderEntity(4, &full);
	Play();

	// the bare entity: 57 words, every presence flag 0 and no name
	std::vector<int> words;
	// Word 0 is the session's tag, 1 the command, 2 the handle, 3 the model flag and 4 the entity
	// number. Words 30 to 33 are the presence flags, 50 is the joint count, and the last two
	// follow at once because there are no names or joints between.
	for (int i = 0; i < 57; i++) words.push_back(Int());
	EXPECT_EQ(words[1], 2);
	EXPECT_EQ(words[2], 3);
	EXPECT_EQ(words[3], 0) << "no model";
	EXPECT_EQ(words[4], 12);
	for (int i = 30; i < 34; i++) EXPECT_EQ(words[size_t(i)], 0);
	EXPECT_EQ(words[55], 1) << "time group";
	EXPECT_EQ(words[56], 2) << "x-ray mode";

	// the full one: custom material, model, sound index, then 24 joint floats
	for (int i = 0; i < 55; i++) words[size_t(i)] = Int();
	EXPECT_EQ(words[3], 1);
	EXPECT_EQ(words[30], 1);
	EXPECT_EQ(words[33], 1);
	EXPECT_EQ(words[50], 2);
	EXPECT_STREQ(in.ReadHashString(), "textures/custom");
	EXPECT_STREQ(in.ReadHashString(), "models/joints");
	EXPECT_EQ(Int(), 7) << "the sound index";
	for (int i = 0; i < 24; i++) EXPECT_EQ(Float(), float(i));
	EXPECT_EQ(Int(), 0);
	EXPECT_EQ(Int(), 0);
	EXPECT_TRUE(AtEnd());
}

TEST_F(RenderDemo, DefinitionsAreWrittenWhenFirstSeenAndDeletedBeforeAChangedOneIsWrittenAgain) {
	renderEntity_s re = Described(&jointModel);
	kaRenderEntityLocal *def = world->entityDefs[world->AddEntityDef(&re)];
	renderLight_s rl{};
	rl.axis = mat3_identity;
	rl.pointLight = true;
	rl.lightRadius.Set(100, 100, 100);
	kaRenderLightLocal *light = world->lightDefs[world->AddLightDef(&rl)];
	kaRenderWorldLocal *other = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());

	Record();
	// The first pass writes the entity and the light. The second sees both again and must add
	// nothing, since they are archived by then.
	for (int pass = 0; pass < 2; pass++) {
		// Being seen is a matter of one view, so each pass needs a new view and has to mark the
		// definitions again before the visible ones are written.
		viewDef_s *v = NewView(vec3_origin);
		R_SetEntityDefViewEntity(def);
		R_SetLightDefViewLight(light);
		world->WriteVisibleDefs(v);
		other->WriteVisibleDefs(v);  // not the recorded world: nothing
	}
	EXPECT_TRUE(def->archived);
	re.shaderParms[0] = 1;
	world->UpdateEntityDef(def->index, &re);
	EXPECT_FALSE(def->archived);
	// The entity is now changed and unarchived, but this view has not seen it, so the new state
	// has to wait for the next view.
	world->WriteVisibleDefs(NewView(vec3_origin));  // not seen: not written
	viewDef_s *v = NewView(vec3_origin);
	R_SetEntityDefViewEntity(def);
	world->WriteVisibleDefs(v);
	world->FreeLightDef(light->index);
	// one never written is deleted without a record
	const int unseen = world->AddEntityDef(&re);
	world->FreeEntityDef(unseen);
	tr.FreeRenderWorld(other);
	Play();
	// Entity and light come from the first pass (2, 4), the changed entity is deleted and written
	// again (3, 2), and the freed light is deleted (5). Repeats, the other world and the unseen
	// entity leave no trace.
	EXPECT_EQ(Commands(), (std::vector<int>{2, 4, 3, 2, 5}));
}

TEST_F(RenderDemo, EntitiesLightsAndViewsPlayBackAsTheyWereRecorded) {
	// Nearly every field gets a value of its own, so that two fields swapped between writer and
	// reader do not cancel out.
	renderEntity_s re = Described(&jointModel);
	re.entityNum = 5;
	re.bodyNum = 6;
	re.bounds = kaBounds(kaVec3(-1, -2, -3), kaVec3(4, 5, 6));
	re.hideInViewId = 1;
	re.hideShadowInViewId = 2;
	re.hideShadowInLightId = 3;
	re.onlyInViewId = 4;
	re.origin.Set(10, 20, 30);
	// This quarter turn about z differs from its transpose, so rows and columns mixed up in the
	// stream would be noticed.
	re.axis = kaMat3(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	re.customMaterial = materials.Get("textures/custom");
	re.referenceMaterial = materials.Get("textures/reference");
	re.soundEmitter = &sound.emitter;
	for (int i = 0; i < 12; i++) re.shaderParms[i] = float(i) * 0.5f;
	re.modelDepthHack = 0.25f;
	// The first and last of the four bools are set and the middle two are not, so the checks below
	// also catch bools read in the wrong order.
	re.noSelfShadow = re.weaponDepthHack = true;
	re.forceUpdate = 1;
	re.timeGroup = 1;
	re.xrayMode = 2;
	kaJointMat joints[2];
	for (int k = 0; k < 24; k++) joints[k / 12].ToFloatPtr()[k % 12] = float(k);
	re.numJoints = 2;
	re.joints = joints;

	renderLight_s rl{};
	rl.axis = kaMat3(kaVec3(0, 0, 1), kaVec3(0, 1, 0), kaVec3(-1, 0, 0));
	rl.origin.Set(1, 2, 3);
	rl.hideInViewId = 7;
	rl.onlyInViewId = 8;
	// The flags noShadows and parallel are set while noSpecular and pointLight stay false, which
	// again tells the positions apart.
	rl.noShadows = rl.parallel = true;
	rl.lightRadius.Set(10, 11, 12);
	rl.lightCenter.Set(1, 0, 0);
	rl.target.Set(0, 0, -1);
	rl.right.Set(1, 0, 0);
	rl.up.Set(0, 1, 0);
	rl.start.Set(0, 0, 1);
	rl.end.Set(0, 0, 5);
	rl.lightId = 9;
	rl.material = materials.Get("lights/round");
	rl.soundEmitter = &sound.emitter;
	for (int i = 0; i < 12; i++) rl.shaderParms[i] = float(12 - i);

	renderView_s rv{};
	rv.viewId = 3;
	rv.x = 10;
	rv.y = 20;
	rv.width = 300;
	rv.height = 200;
	rv.fov_x = 90;
	rv.fov_y = 70;
	rv.viewOrigin.Set(5, 6, 7);
	rv.viewAxis = re.axis;
	rv.squeezeNearPlane = true;
	rv.time = 4321;
	// The last parameter is the one that shows the whole array was carried.
	rv.shaderParms[11] = 2.5f;
	rv.globalMaterial = materials.Get("textures/global");

	Record();
	// The records are written straight from the structures, with handles no definition has yet.
	// Playback must therefore create definitions at exactly these indexes, growing the lists past
	// the unused ones.
	world->WriteRenderEntity(2, &re);
	world->WriteRenderLight(1, &rl);
	world->WriteRenderView(&rv);
	Play();
	// Three commands are played: entity, light and view. None of them is a frame end, so each call
	// returns false.
	EXPECT_FALSE(Command());
	EXPECT_FALSE(Command());
	EXPECT_FALSE(Command());

	ASSERT_GT(world->entityDefs.Num(), 2);
	ASSERT_NE(world->entityDefs[2], nullptr);
	const renderEntity_s &e = world->entityDefs[2]->parms;
	// The stream carries only the model's name; the pointer is the same because the fixture
	// registered that model with the manager.
	EXPECT_EQ(e.hModel, &jointModel);
	EXPECT_EQ(e.entityNum, 5);
	EXPECT_EQ(e.bodyNum, 6);
	EXPECT_EQ(e.bounds[0], re.bounds[0]);
	EXPECT_EQ(e.bounds[1], re.bounds[1]);
	EXPECT_EQ(e.callback, nullptr);
	EXPECT_EQ(e.hideInViewId, 1);
	EXPECT_EQ(e.hideShadowInViewId, 2);
	EXPECT_EQ(e.hideShadowInLightId, 3);
	EXPECT_EQ(e.onlyInViewId, 4);
	EXPECT_EQ(e.origin, re.origin);
	EXPECT_TRUE(e.axis.Compare(re.axis));
	EXPECT_EQ(e.customMaterial, re.customMaterial);
	EXPECT_EQ(e.referenceMaterial, re.referenceMaterial);
	EXPECT_EQ(e.skin, nullptr);
	EXPECT_EQ(e.soundEmitter, &sound.emitter);
	for (int i = 0; i < 12; i++) EXPECT_EQ(e.shaderParms[i], re.shaderParms[i]);
	EXPECT_EQ(e.remoteView, nullptr);
	EXPECT_FLOAT_EQ(e.modelDepthHack, 0.25f);
	EXPECT_TRUE(e.noSelfShadow);
	EXPECT_FALSE(e.noShadow);
	EXPECT_FALSE(e.noDynamicInteractions);
	EXPECT_TRUE(e.weaponDepthHack);
	EXPECT_EQ(e.forceUpdate, 1);
	EXPECT_EQ(e.timeGroup, 1);
	EXPECT_EQ(e.xrayMode, 2);
	ASSERT_EQ(e.numJoints, 2);
	// The played entity must have joints of its own, as the array given to the recording belongs
	// to the recorder.
	ASSERT_NE(e.joints, joints);
	for (int k = 0; k < 24; k++) EXPECT_EQ(e.joints[k / 12].ToFloatPtr()[k % 12], float(k));

	ASSERT_NE(world->lightDefs[1], nullptr);
	const renderLight_s &l = world->lightDefs[1]->parms;
	EXPECT_TRUE(l.axis.Compare(rl.axis));
	EXPECT_EQ(l.origin, rl.origin);
	EXPECT_EQ(l.hideInViewId, 7);
	EXPECT_EQ(l.onlyInViewId, 8);
	EXPECT_TRUE(l.noShadows);
	EXPECT_FALSE(l.noSpecular);
	EXPECT_FALSE(l.pointLight);
	EXPECT_TRUE(l.parallel);
	// The pointers pair the seven vectors in the same order, so the number printed on a failure
	// tells which one differs.
	const kaVec3 *got[7] = {&l.lightRadius, &l.lightCenter, &l.target, &l.right, &l.up, &l.start, &l.end};
	const kaVec3 *want[7] = {&rl.lightRadius, &rl.lightCenter, &rl.target, &rl.right, &rl.up, &rl.start, &rl.end};
	for (int i = 0; i < 7; i++) EXPECT_EQ(*got[i], *want[i]) << i;
	EXPECT_EQ(l.prelightModel, nullptr);
	EXPECT_EQ(l.lightId, 9);
	EXPECT_EQ(l.material, rl.material);
	for (int i = 0; i < 12; i++) EXPECT_EQ(l.shaderParms[i], rl.shaderParms[i]);
	EXPECT_EQ(l.soundEmitter, &sound.emitter);

	EXPECT_EQ(view.viewId, 3);
	EXPECT_EQ(view.x, 10);
	EXPECT_EQ(view.y, 20);
	EXPECT_EQ(view.width, 300);
	EXPECT_EQ(view.height, 200);
	EXPECT_EQ(view.fov_x, 90.0f);
	EXPECT_EQ(view.fov_y, 70.0f);
	EXPECT_EQ(view.viewOrigin, rv.viewOrigin);
	EXPECT_TRUE(view.viewAxis.Compare(rv.viewAxis));
	EXPECT_TRUE(view.squeezeNearPlane);
	EXPECT_FALSE(view.forceUpdate);
	EXPECT_EQ(view.time, 4321);
	EXPECT_EQ(view.shaderParms[11], 2.5f);
	// The view was recorded with a global material, and the played one has none.
	EXPECT_EQ(view.globalMaterial, nullptr) << "never recorded";
}

TEST_F(RenderDemo, ADemoOfVersionOneHasNoTimeGroupsAndAFrameEndEndsTheFrame) {
	demo.version = 1;
	Stream([&](kaDemoFile &f) {
		// The frame end follows the record directly. A reader that expected a time group and x-ray
		// mode in version 1 would swallow the 10 and never report the end of the frame.
		EntityRecord(f, 0, 2, false);
		f.WriteInt(10);
	});
	EXPECT_FALSE(world->ProcessDemoCommand(&in, &view, nullptr));
	ASSERT_EQ(world->entityDefs.Num(), 1);
	EXPECT_EQ(world->entityDefs[0]->parms.timeGroup, 0);
	EXPECT_EQ(world->entityDefs[0]->parms.xrayMode, 0);
	EXPECT_EQ(world->entityDefs[0]->parms.numJoints, 2);
	EXPECT_TRUE(world->ProcessDemoCommand(&in, &view, nullptr)) << "the frame ends";
	// False is also what an ordinary command returns, so the result alone does not tell the end of
	// the file from a command that was carried out.
	EXPECT_FALSE(world->ProcessDemoCommand(&in, &view, nullptr)) << "the end of the file";
	EXPECT_FALSE(world->ProcessDemoCommand(nullptr, &view, nullptr));

	demo.version = 2;
	// The record is for handle 0 again, so it updates the entity from the version 1 stream. With a
	// joint count of 0, the two joints it had must be gone as well.
	Stream([&](kaDemoFile &f) { EntityRecord(f, 0, 0, true); });
	world->ProcessDemoCommand(&in, &view, nullptr);
	EXPECT_EQ(world->entityDefs[0]->parms.timeGroup, 1);
	EXPECT_EQ(world->entityDefs[0]->parms.xrayMode, 2);
	EXPECT_EQ(world->entityDefs[0]->parms.joints, nullptr);
}

TEST_F(RenderDemo, TheJointsAndGuisAPlayedEntityGetsAreFreedWithItsNextRecordAndWithIt) {
	Stream([&](kaDemoFile &f) {
		// Three records are played one by one: two GUIs, then one for the same entity, then three
		// for a handle the world does not accept.
		EntityRecord(f, 0, 2, true, 2);
		EntityRecord(f, 0, 2, true, 1);
		EntityRecord(f, 10001, 2, true, 3);
	});
	world->ProcessDemoCommand(&in, &view, nullptr);
	ASSERT_EQ(world->entityDefs.Num(), 1);
	// The reference is used again after the next record, which relies on an update keeping the
	// same definition object.
	const renderEntity_s &parms = world->entityDefs[0]->parms;
	EXPECT_EQ(guis.live, 2);
	EXPECT_NE(parms.guis[1], nullptr);
	ASSERT_NE(parms.joints, nullptr);
	// Float 11 of joint 1 is number 1 * 12 + 11 = 23 of the sequence.
	EXPECT_EQ(parms.joints[1].ToFloatPtr()[11], 23.0f);

	world->ProcessDemoCommand(&in, &view, nullptr);
	EXPECT_EQ(guis.live, 1) << "the first record's GUIs went with it";
	EXPECT_EQ(parms.guis[1], nullptr);
	// The three GUIs of this record exist before the world refuses the handle, so they have to be
	// freed on the way out of the exception; the count stays at the one GUI of entity 0.
	EXPECT_THROW(world->ProcessDemoCommand(&in, &view, nullptr), kaException);
	EXPECT_EQ(guis.live, 1) << "a record the world refused keeps nothing";
	world->FreeEntityDef(0);
	EXPECT_EQ(guis.live, 0);
}

// The screens an entity shows are drawn again on playback: each GUI's file
// follows the time group and x-ray mode, and a played entity gets the GUI
// manager's GUI of that file, which is the manager's to free. A GUI of no
// file gets an empty one, freed with the entity.
TEST_F(RenderDemo, AnEntitysGuisAreRecordedByTheirFilesAndPlayedBackAsTheManagers) {
	Record();
	NamedGui panel("guis/panel.gui"), unnamed("");
	renderEntity_s re = Described(&jointModel);
	re.guis[0] = &panel;
	// The middle slot stays empty, and the stream has no name for it: the two names read below
	// follow each other directly.
	re.guis[2] = &unnamed;
	world->WriteRenderEntity(0, &re);
	Play();
	// The model is the only optional part present, and there are no joints, so its name is
	// followed at once by the time group.
	for (int i = 0; i < 55; i++) Int();
	EXPECT_STREQ(in.ReadHashString(), "models/joints");
	EXPECT_EQ(Int(), 0) << "time group";
	EXPECT_EQ(Int(), 0) << "x-ray mode";
	EXPECT_STREQ(in.ReadHashString(), "guis/panel.gui");
	EXPECT_STREQ(in.ReadHashString(), "");
	EXPECT_TRUE(AtEnd());

	// From this version on the playback reads the file names after the x-ray mode. The file is
	// closed and opened again because the checks above have read it to its end.
	demo.version = 3;
	in.Close();
	ASSERT_TRUE(in.OpenForReading("demos/t.demo"));
	Command();
	ASSERT_EQ(world->entityDefs.Num(), 1);
	const renderEntity_s &parms = world->entityDefs[0]->parms;
	// The manager is asked for one file only: neither the empty slot nor the GUI of no file leads
	// to a lookup.
	EXPECT_EQ(guis.found, std::vector<std::string>{"guis/panel.gui"});
	EXPECT_EQ(parms.guis[0], &guis.shared);
	EXPECT_EQ(parms.guis[1], nullptr);
	EXPECT_NE(parms.guis[2], nullptr);
	EXPECT_EQ(guis.live, 1) << "the GUI of no file";
	world->FreeEntityDef(0);
	EXPECT_EQ(guis.live, 0) << "freed with the entity; the shared one is the manager's";
}

TEST_F(RenderDemo, BadCommandsHandlesAndJointCountsEndThePlaybackAndShortRecordsAreDropped) {
	// The cause is bad format unless a row says otherwise; only the handle beyond the world's
	// limit differs, because the world itself refuses that one and not the reader of the record.
	struct Case {
		std::function<void(kaDemoFile &)> write;
		std::string error;
		errorCause_t cause = CAUSE_BAD_FORMAT;
	} cases[] = {
		{[](kaDemoFile &f) { f.WriteInt(13); }, "Bad token in demo stream"},
		{[](kaDemoFile &f) { f.WriteInt(-4); }, "Bad token in demo stream"},
		{[](kaDemoFile &f) { EntityRecord(f, -1, 0, true); }, "ReadRenderEntity: index < 0"},
		{[](kaDemoFile &f) {
			 f.WriteInt(4);
			 // The stream ends with the handle, yet the error is about the index and the record is
			 // not dropped as a short one. The handle is thus checked before the rest is read.
			 f.WriteInt(-2);
		 },
			"ReadRenderLight: index < 0 "},
		{[](kaDemoFile &f) { EntityRecord(f, 0, 3, true); }, "ReadRenderEntity: 3 joints for model 'models/joints' of 2"},
		{[](kaDemoFile &f) { EntityRecord(f, 0, -1, true); },
			"ReadRenderEntity: -1 joints for model 'models/joints' of 2"},
		{[](kaDemoFile &f) { EntityRecord(f, 10001, 0, true); }, "kaRenderWorld::UpdateEntityDef: index = 10001",
			CAUSE_OUT_OF_RANGE},
	};
	for (const Case &c : cases) {
		Stream(c.write);
		EXPECT_EQ(tavro_test::Caught([&] { world->ProcessDemoCommand(&in, &view, nullptr); }),
			tavro_test::FailureText(ERR_DROP, c.cause, c.error));
	}
	// No refused record may leave a definition behind, not even the one that was read in full and
	// failed only on adding it.
	EXPECT_EQ(world->entityDefs.Num(), 0);

	// records cut short by the end of the file change nothing
	view.time = 77;
	const std::function<void(kaDemoFile &)> cut[] = {
		[](kaDemoFile &f) {
			f.WriteInt(2);
			// The entity's fixed part needs 53 words after the command, so 20 end it well before
			// the names.
			for (int i = 0; i < 20; i++) f.WriteInt(1);
		},
		[](kaDemoFile &f) {
			f.WriteInt(1);
			// The words are all 1, so a view copied over piece by piece while it is read would no
			// longer hold the values it had before.
			for (int i = 0; i < 10; i++) f.WriteInt(1);
		},
		[](kaDemoFile &f) {
			f.WriteInt(4);
			f.WriteInt(0);
			f.WriteInt(1);
		},
	};
	for (const auto &write : cut) {
		Stream(write);
		// The first call meets the short record and the second the end of the file. Both return
		// false without throwing, so a demo cut off in the middle simply ends.
		EXPECT_FALSE(world->ProcessDemoCommand(&in, &view, nullptr));
		EXPECT_FALSE(world->ProcessDemoCommand(&in, &view, nullptr));
	}
	EXPECT_EQ(world->entityDefs.Num(), 0);
	EXPECT_EQ(world->lightDefs.Num(), 0);
	// The view still has the time set before the loop, which none of the cut records contains.
	EXPECT_EQ(view.time, 77);
}

}  // namespace
