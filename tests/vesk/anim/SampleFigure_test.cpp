// The sample game's figure end to end: the box figure source of the content,
// made into an md5mesh and md5anims by the figure tool, read by the engine's
// mesh reader and the animation cache, and the content's model definition of
// the player over them; every anim fits the mesh and moves as the source says.
#include "AnimFixture.h"
#include "renderer/models/Model_local.h"
#include "support/ModelFixture.h"
#include "support/TempDir.h"

namespace {

using anim_test::AnimTest;

// The content's own files.
std::string ContentFile(const std::string &path) {
	return TempDir::Read(std::string(TAVRO_SOURCE_DIR) + "/content/src/" + path);
}

class SampleFigure : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		figure.Parse(ContentFile("gen/models/test/figure.fig"), "figure.fig");
		for (const md5FigureAnim_t &anim : figure.anims) {
			Add("models/test/figure_" + anim.name + ".md5anim", figure.AnimText(anim));
		}
		// the mesh through the engine's reader, its materials from a double
		Add("models/test/figure.md5mesh", figure.MeshText());
		kaDeclManager *decls = declManager;
		declManager = &materials;
		R_InitTriSurfData();
		tr.fallbackMaterial = materials.Get("_default");
		mesh.InitFromFile("models/test/figure.md5mesh");
		declManager = decls;
		Add("def/models.def", ContentFile("base/def/models.def"));
		Boot();
	}
	void TearDown() override {
		tr.fallbackMaterial = nullptr;
		AnimTest::TearDown();
		mesh.PurgeModel();
		R_ShutdownTriSurfData();
	}

	kaMd5Figure figure;
	tavro_test::ModelMaterials materials;
	kaRenderModelMD5 mesh;
};

// The model manager hands out the engine's mesh.
class RealMesh : public tavro_test::NullModelManager {
public:
	explicit RealMesh(kaRenderModel *mesh) : mesh(mesh) {}
	kaRenderModel *FindModel(const char *name) override {
		return kaStr::Icmp(name, mesh->Name()) ? nullptr : mesh;
	}
	kaRenderModel *mesh;
};

TEST_F(SampleFigure, ThePlayersModelDefinitionPlaysEveryAnimOnTheMesh) {
	ASSERT_FALSE(mesh.IsDefaultModel());
	ASSERT_EQ(mesh.NumJoints(), 5);
	RealMesh meshes(&mesh);
	renderModelManager = &meshes;

	const kaDeclModelDef *def = ModelDef("player_test");
	ASSERT_TRUE(def);
	ASSERT_EQ(def->GetState(), DS_PARSED) << Warnings();
	EXPECT_EQ(Warnings(), "");
	// the joints the player's bone keys name
	for (const char *joint : {"hips", "chest", "head"}) {
		EXPECT_TRUE(def->FindJoint(joint)) << joint;
	}
	auto channel = [&](int c) {
		return std::vector<int>(def->GetChannelJoints(c), def->GetChannelJoints(c) + def->NumJointsOnChannel(c));
	};
	EXPECT_EQ(channel(ANIMCHANNEL_TORSO), std::vector<int>({2, 4}));
	EXPECT_EQ(channel(ANIMCHANNEL_LEGS), std::vector<int>({0, 1}));
	EXPECT_EQ(channel(ANIMCHANNEL_HEAD), std::vector<int>({3}));

	struct Case {
		const char *name;
		int frames, length;
	};
	const Case anims[] = {
		{"idle", 2, 42}, {"walk", 9, 334}, {"run", 7, 250}, {"pain", 5, 167}, {"death", 9, 334}, {"melee", 6, 209},
	};
	ASSERT_EQ(def->NumAnims(), 7);
	for (const Case &c : anims) {
		const int num = def->GetAnim(c.name);
		ASSERT_GT(num, 0) << c.name;
		EXPECT_EQ(def->GetAnim(num)->NumFrames(), c.frames) << c.name;
		EXPECT_EQ(def->GetAnim(num)->Length(), c.length) << c.name;
	}
	const frameCommand_t *command;
	EXPECT_EQ(def->GetAnim(def->GetAnim("walk"))->FindFrameForFrameCommand(FC_RIGHTFOOT, &command), 4);

	// the animator's frames: the bind pose, then the source's motions
	kaAnimator animator;
	ASSERT_TRUE(animator.SetModel("player_test"));
	int num;
	kaJointMat *joints;
	animator.GetJoints(&num, &joints);
	EXPECT_TRUE(joints[4].ToVec3().Compare(kaVec3(16, 0, 52), 1e-4f));  // the flash where the mesh has it
	animator.SetFrame(ANIMCHANNEL_ALL, def->GetAnim("idle"), 1, 0, 0);
	ASSERT_TRUE(animator.CreateFrame(0, false));
	EXPECT_TRUE(joints[3].ToVec3().Compare(kaVec3(0, 0, 64), 1e-4f));

	// the walk carries the root 32 units forward a cycle
	animator.CycleAnim(ANIMCHANNEL_ALL, def->GetAnim("walk"), 1000, 0);
	kaVec3 delta;
	animator.GetDelta(1000, 1000 + 4 * 1000 / 24, delta);
	EXPECT_NEAR(delta.x, 16.0f, 0.2f);
	kaVec3 origin;
	animator.GetOrigin(1000 + 250, origin);  // frame 6 of the cycle
	EXPECT_NEAR(origin.x, 24.0f, 1e-3f);

	// the death lowers the hips by 24 and lays the figure down
	animator.PlayAnim(ANIMCHANNEL_ALL, def->GetAnim("death"), 5000, 0);
	ASSERT_TRUE(animator.CreateFrame(6000, false));
	EXPECT_TRUE(joints[1].ToVec3().Compare(kaVec3(0, 0, 8), 1e-3f));
	EXPECT_NEAR(joints[3].ToVec3().z, 8.0f, 1e-3f);  // the head level with the hips
	EXPECT_NEAR(std::fabs(joints[3].ToVec3().x), 32.0f, 1e-3f);

	// the skinned mesh follows: the head box's corners lie 8 units from the hips' height
	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis.Identity();
	ent.numJoints = num;
	ent.joints = joints;
	viewDef_s view;
	memset(&view, 0, sizeof(view));
	kaRenderModel *posed = mesh.InstantiateDynamicModel(&ent, &view, nullptr);
	ASSERT_TRUE(posed);
	const kaBounds b = posed->Bounds(nullptr);
	EXPECT_LT(b[1].z, 40.0f);  // nothing stands 70 high any more
	delete posed;
	renderModelManager = &models;
}

}  // namespace
