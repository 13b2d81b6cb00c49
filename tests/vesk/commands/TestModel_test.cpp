// The test model in the sample game's box room: spawned in front of the
// player by name (entity definition, model definition or model file),
// replaced and removed, kept, its skin and shader parms, its head with the
// joints copied onto it, its turning and clip box, the completion of its
// names, and its absence from a restored save.
#include <algorithm>
#include <string>
#include <vector>

#include "vesk/anim/AnimCVars.h"
#include "vesk/game/SampleMapFixture.h"
#include "framework/decl/DeclSkin.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/File.h"
#include "vesk/SysCvar.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/commands/TestModel.h"
#include "vesk/physics/Clip.h"

namespace {

class TestModelInBox : public SampleMap {
protected:
	void AddFiles() override {
		Add("skins/test.skin", "skin test_skin { }\n");
		Add("def/testmodel.def",
			"entityDef test_headed {\n"
			"	\"model\" \"player_test\"\n"
			"	\"def_head\" \"player_test\"\n"
			"	\"head_joint\" \"head\"\n"
			"	\"copy_joint_world chest\" \"\"\n"
			"	\"copy_joint hips\" \"\"\n"
			"	\"copy_joint tail\" \"\"\n"
			"	\"snd_footstep\" \"player/spawn\"\n"
			"	\"size\" \"32 32 64\"\n"
			"}\n"
			"entityDef test_headless {\n"
			"	\"model\" \"player_test\"\n"
			"	\"def_head\" \"player_test\"\n"
			"	\"head_joint\" \"neck\"\n"
			"}\n");
	}

	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		Tics(2);
		return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	}
	static kaTestModel *Current() { return static_cast<kaTestModel *>(gameLocal.testmodel); }
	// The test models in the game, current or kept.
	static int CountTestModels() {
		int n = 0;
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			n += ent->IsType(kaTestModel::Type) ? 1 : 0;
		}
		return n;
	}
};

TEST_F(TestModelInBox, SpawnsInFrontOfThePlayerAndIsReplacedOrRemoved) {
	LoadBoxRoom();
	// without a local player the command does nothing at all
	EXPECT_EQ(Run("testModel player_test\n"), "");
	EXPECT_EQ(CountTestModels(), 0);

	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const std::string printed = Run("testModel player_test\n");
	kaTestModel *first = Current();
	ASSERT_NE(first, nullptr);
	// the player looks along +x: the model stands 100 units ahead, facing it
	const kaVec3 expected = player->GetPhysics()->GetOrigin() + kaVec3(100, 0, 0);
	EXPECT_TRUE(first->GetPhysics()->GetOrigin().Compare(expected, 0.01f));
	EXPECT_NEAR(first->GetPhysics()->GetAxis().ToAngles().Normalize360().yaw, 180.0f, 0.01f);
	EXPECT_EQ(printed, std::string("Added testmodel at origin = '") + expected.ToString(2) + "',  angles = '0 -180 0'\n");
	EXPECT_EQ(first->renderEntity.shaderParms[4], -0.001f * float(gameLocal.time));
	EXPECT_TRUE(first->thinkFlags & TH_THINK);

	// a second call replaces it; a call without a name removes it
	const int firstNumber = first->entityNumber;
	Run("testModel player_vornmarine\n");
	ASSERT_NE(Current(), nullptr);
	EXPECT_EQ(CountTestModels(), 1);
	// a player's definition, but no script object of its own
	EXPECT_FALSE(Current()->scriptObject.HasObject());
	EXPECT_TRUE(gameLocal.entities[firstNumber] == nullptr || gameLocal.entities[firstNumber] == Current());
	Tics(3);
	EXPECT_EQ(Run("testModel\n"), "");
	EXPECT_EQ(Current(), nullptr);
	EXPECT_EQ(CountTestModels(), 0);

	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;

	// a name that is nothing loadable, after the model manager's warning
	const std::string bad = Run("testModel models/none\n");
	EXPECT_EQ(bad.substr(bad.find('\n') + 1), "Can't register model\n");
	EXPECT_EQ(Current(), nullptr);
	// a model that is the default one removes itself, and the commands find
	// no test model afterwards
	EXPECT_NE(Run("testModel _DEFAULT\n").find("Unable to create testmodel for '_DEFAULT' : model defaulted"),
		std::string::npos);
	Tics(1);
	EXPECT_EQ(CountTestModels(), 0);
	EXPECT_EQ(Current(), nullptr);
	EXPECT_EQ(Run("nextAnim\n"), "No testModel active.\n");
}

TEST_F(TestModelInBox, AFrameCommandOfNoFunctionIsNothingOnATestModelOnly) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Run("testModel player_test\n");
	ASSERT_NE(Current(), nullptr);
	EXPECT_NO_THROW(animGame->CallObjectFrameCommand(Current(), "noSuchFunction"));
	EXPECT_NE(Current(), nullptr);
	// any other entity's script object must have the function
	EXPECT_THROW(animGame->CallObjectFrameCommand(player, "noSuchFunction"), kaException);
}

TEST_F(TestModelInBox, TheCommandsActOnTheCurrentTestModelOnly) {
	ASSERT_NE(Spawned(), nullptr);
	const struct {
		const char *command;
		const char *printed;
	} without[] = {
		{"testSkin test_skin\n", "No active testModel\n"},
		{"testShaderParm 1 1\n", "No active testModel\n"},
		{"keepTestModel\n", "No active testModel.\n"},
		{"testParticleStopTime\n", "No testModel active.\n"},
		{"nextAnim\n", "No testModel active.\n"},
	};
	for (const auto &c : without) {
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
	}

	Run("testModel player_test\n");
	kaTestModel *model = Current();
	ASSERT_NE(model, nullptr);
	const struct {
		const char *command;
		const char *printed;
		int parm;
		float value;
	} parms[] = {
		{"testShaderParm 3\n", "USAGE: testShaderParm <parmNum> <float | \"time\">\n", -1, 0},
		{"testShaderParm 12 1\n", "parmNum 12 out of range\n", -1, 0},
		{"testShaderParm -1 1\n", "parmNum -1 out of range\n", -1, 0},
		{"testShaderParm 11 0.5\n", "", 11, 0.5f},
		{"testShaderParm 5 TIME\n", "", 5, -0.001f * float(gameLocal.time)},
	};
	for (const auto &c : parms) {
		EXPECT_EQ(Run(c.command), c.printed) << c.command;
		if (c.parm >= 0) {
			EXPECT_EQ(model->renderEntity.shaderParms[c.parm], c.value) << c.command;
		}
	}

	Run("testSkin test_skin\n");
	ASSERT_NE(model->GetSkin(), nullptr);
	EXPECT_STREQ(model->GetSkin()->GetName(), "test_skin");
	EXPECT_EQ(Run("testSkin\n"), "removing testSkin.\n");
	EXPECT_EQ(model->GetSkin(), nullptr);

	Tics(5);
	Run("testParticleStopTime\n");
	EXPECT_EQ(model->renderEntity.shaderParms[8], 0.001f * float(gameLocal.time));

	// kept: an ordinary entity no command finds, which the next test model
	// leaves in place
	char kept[64];
	snprintf(kept, sizeof(kept), "modelDef %p kept\n", static_cast<void *>(model->renderEntity.hModel));
	EXPECT_EQ(Run("keepTestModel\n"), kept);
	EXPECT_EQ(Current(), nullptr);
	EXPECT_EQ(Run("nextAnim\n"), "No testModel active.\n");
	Run("testModel player_test\n");
	EXPECT_EQ(CountTestModels(), 2);
}

TEST_F(TestModelInBox, PlaysTheSelectedAnimAndTurnsAtTheRotateSpeed) {
	ASSERT_NE(Spawned(), nullptr);
	Run("testModel player_test\n");
	kaTestModel *model = Current();
	ASSERT_NE(model, nullptr);
	EXPECT_NE(Run("nextAnim\n").find("anim 'idle', "), std::string::npos);
	Tics(2);
	const kaAnimBlend *blend = model->GetAnimator()->CurrentAnim(ANIMCHANNEL_ALL);
	EXPECT_EQ(blend->AnimNum(), 1);
	EXPECT_EQ(model->Anims().AnimMode(), 0);

	// 10 turns a minute: 60 degrees a second
	g_testModelRotate.SetFloat(10.0f);
	Tics(1);
	const float before = model->GetPhysics()->GetAxis().ToAngles().Normalize360().yaw;
	const int start = gameLocal.time;
	Tics(30);
	const float after = model->GetPhysics()->GetAxis().ToAngles().Normalize360().yaw;
	g_testModelRotate.SetFloat(0.0f);
	EXPECT_NEAR(after - before, 60.0f * float(gameLocal.time - start) * 0.001f, 0.5f);
}

TEST_F(TestModelInBox, AHeadIsBoundToItsJointAndTakesTheCopiedJoints) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	// turned off the axes, so that a frame taken the wrong way round shows
	player->viewAngles.yaw = 30.0f;
	Run("testModel test_headed\n");
	kaTestModel *model = Current();
	ASSERT_NE(model, nullptr);
	EXPECT_NE(logged.find("Unknown copy_joint 'tail'"), std::string::npos);
	EXPECT_EQ(model->NumCopyJoints(), 2);
	kaEntity *head = model->Head();
	ASSERT_NE(head, nullptr);
	EXPECT_EQ(head->GetBindMaster(), model);
	EXPECT_EQ(head->GetBindJoint(), model->GetAnimator()->GetJointHandle("head"));
	EXPECT_STREQ(head->spawnArgs.GetString("snd_footstep"), "player/spawn");
	EXPECT_EQ(head->spawnArgs.GetString("model", nullptr), nullptr);

	// the clip box of "size", on the model's origin joint
	const kaClipModel *clip = model->GetPhysics()->GetClipModel();
	ASSERT_NE(clip, nullptr);
	EXPECT_EQ(clip->GetBounds(), kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 64)));
	EXPECT_EQ(model->GetPhysics()->GetContents(), 0);

	// held on a frame: the head follows the body a tic late
	g_testModelAnimate.SetInteger(3);
	Run("nextAnim\n");
	Run("nextFrame\n");
	Tics(4);
	g_testModelAnimate.SetInteger(0);
	EXPECT_TRUE(clip->GetOrigin().Compare(model->GetPhysics()->GetOrigin(), 0.01f));
	// the head's chest stands where the body's does, in the world
	kaVec3 bodyChest, headChest;
	kaMat3 bodyAxis, headAxis;
	auto *body = static_cast<kaAnimatedEntity *>(static_cast<kaEntity *>(model));
	auto *headEnt = static_cast<kaAnimatedEntity *>(head);
	ASSERT_TRUE(body->GetJointWorldTransform(body->GetAnimator()->GetJointHandle("chest"), gameLocal.time,
		bodyChest, bodyAxis));
	ASSERT_TRUE(headEnt->GetJointWorldTransform(headEnt->GetAnimator()->GetJointHandle("chest"), gameLocal.time,
		headChest, headAxis));
	EXPECT_TRUE(headChest.Compare(bodyChest, 0.05f)) << headChest.ToString() << " / " << bodyChest.ToString();
	EXPECT_TRUE(headAxis.Compare(bodyAxis, 0.001f)) << headAxis.ToAngles().ToString() << " / "
													<< bodyAxis.ToAngles().ToString();

	// the head goes with its body
	const int headNumber = head->entityNumber;
	Run("testModel\n");
	EXPECT_EQ(gameLocal.entities[headNumber], nullptr);

	// a head joint the body lacks: no head
	Run("testModel test_headless\n");
	ASSERT_NE(Current(), nullptr);
	EXPECT_EQ(Current()->Head(), nullptr);
	EXPECT_NE(logged.find("Joint 'neck' not found for 'head_joint'"), std::string::npos);
}

TEST_F(TestModelInBox, CompletionOffersDefinitionsAndModelFiles) {
	ASSERT_NE(Spawned(), nullptr);
	static std::vector<std::string> offered;
	offered.clear();
	ArgCompletion_TestModel(kaCmdArgs("testModel", false), [](const char *s) { offered.push_back(s); });
	auto has = [](const char *s) { return std::find(offered.begin(), offered.end(), s) != offered.end(); };
	EXPECT_TRUE(has("testModel player_vornmarine"));
	EXPECT_TRUE(has("testModel test_headed"));
	EXPECT_TRUE(has("testModel player_test"));
	// entity definitions come before model definitions
	EXPECT_LT(std::find(offered.begin(), offered.end(), "testModel test_headed"),
		std::find(offered.begin(), offered.end(), "testModel player_test"));
	offered.clear();
	ArgCompletion_TestModel(kaCmdArgs("testModel models/test/", false), [](const char *s) { offered.push_back(s); });
	EXPECT_TRUE(has("testModel models/test/figure.md5mesh"));
	EXPECT_FALSE(has("testModel models/test/figure_idle.md5anim"));
}

TEST_F(TestModelInBox, ARestoredSaveHasNoTestModel) {
	ASSERT_NE(Spawned(), nullptr);
	Run("testModel test_headed\n");
	ASSERT_NE(Current(), nullptr);
	Tics(3);
	kaFile_Memory out("save");
	game->SaveGame(&out);
	const std::string bytes(out.GetDataPtr(), size_t(out.Length()));

	kaFile_Memory in("save", bytes.data(), int(bytes.size()));
	ASSERT_TRUE(game->InitFromSaveGame("maps/testbox.map", world, nullptr, &in));
	while (game->RestoreVisualsStep(64)) {
	}
	EXPECT_EQ(Current(), nullptr);
	Tics(2);
	EXPECT_EQ(CountTestModels(), 0);
	// nor its head, which carries the definition's step sound (the player's
	// own steps are another)
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		EXPECT_STRNE(ent->spawnArgs.GetString("snd_footstep", ""), "player/spawn") << ent->GetName();
	}
	EXPECT_EQ(Run("nextAnim\n"), "No testModel active.\n");
}

}  // namespace
