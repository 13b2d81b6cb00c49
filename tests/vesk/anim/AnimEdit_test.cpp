// The edit interface's animation operations: models and anims of entity
// definitions, and md5anims posed on a mesh without an entity.
#include "AnimFixture.h"
#include "framework/decl/DeclSkin.h"

namespace {

using anim_test::AnimTest;

// The animation operations as a game's edit interface has them.
class Edit : public kaAnimGameEdit {
public:
	// No test here passes an entity, only definition names, dictionaries and meshes, so both
	// lookups can answer null.
	kaEntity *FindEntity(const char *) const override { return nullptr; }
	const kaDict *EntityGetSpawnArgs(kaEntity *) const override { return nullptr; }
};

// The root steps one unit along x a frame for 25 frames at 24 a second.
const char *FIGURE = "figure box\n"
					 "joint origin ( 0 0 0 )\n"
					 "joint spine parent origin ( 0 0 10 )\n"
					 "anim step frames 25 rate 24\n"
					 "move origin ( 0 0 0 ) ( 24 0 0 )\n"
					 "anim idle frames 2 rate 24\n"
					 "anim run frames 2 rate 24\n";

class AnimEdit : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		// Writes box_step, box_idle and box_run as md5anim files and registers models/box.md5mesh,
		// the paths the definitions below refer to.
		mesh = AddFigure("box", anim_test::Figure(FIGURE));
		// The default text has a single joint, one fewer than the box figure, which makes it the
		// mismatching anim for the skeleton check.
		Add("models/small.md5anim", anim_test::AnimText().Text());
		Add("def/test.def", "model m {\nmesh models/box.md5mesh\noffset ( 0 0 2 )\nskin skins/blue\n"
							"anim step models/box_step.md5anim\nanim idle models/box_idle.md5anim\n"
							"anim run models/box_run.md5anim\n}\n"
							"entityDef animated { \"model\" \"m\" }\n"
							"entityDef reskinned { \"model\" \"m\" \"skin\" \"skins/red\" }\n"
							"entityDef plain { \"model\" \"models/box.md5mesh\" \"anim idle\" \"models/box_step.md5anim\" }\n"
							"entityDef gone { \"model\" \"models/gone.md5mesh\" }\n"
							"entityDef empty { }\n"
							"skin skins/blue { }\nskin skins/red { }\n");
		// Has to follow every Add, since the declaration manager starts on the files present at
		// this point.
		Boot();
	}
	const kaDict *Def(const char *name) { return anims.FindEntityDefDict(name); }

	// Kept for comparing pointers and for reading back the joint origins and skin that the last
	// posing handed to it.
	anim_test::FigureModel *mesh = nullptr;
	Edit edit;
};

TEST_F(AnimEdit, EntityDefinitionsGiveTheirModelsAndAnims) {
	EXPECT_EQ(edit.ANIM_GetModelFromEntityDef("animated"), mesh);
	EXPECT_EQ(edit.ANIM_GetModelFromEntityDef("plain"), mesh);  // a mesh without a model definition
	EXPECT_FALSE(edit.ANIM_GetModelFromEntityDef("gone"));      // the default model
	EXPECT_FALSE(edit.ANIM_GetModelFromEntityDef("missing"));
	EXPECT_EQ(edit.ANIM_GetModelOffsetFromEntityDef("animated"), kaVec3(0, 0, 2));
	EXPECT_EQ(edit.ANIM_GetModelOffsetFromEntityDef("plain"), kaVec3(0, 0, 0));
	EXPECT_EQ(edit.ANIM_GetModelFromName("m"), mesh);
	EXPECT_EQ(edit.ANIM_GetModelFromName("models/box.md5mesh"), mesh);

	// Three anims count as 4 because index 0 is taken by no anim: names run from 1 to 3, and both
	// 0 and 4 give an empty string.
	EXPECT_EQ(edit.ANIM_GetNumAnimsFromEntityDef(Def("animated")), 4);
	// Its "anim idle" key doesn't count; the number comes from a model definition, and this entity
	// names a bare mesh.
	EXPECT_EQ(edit.ANIM_GetNumAnimsFromEntityDef(Def("plain")), 0);
	EXPECT_STREQ(edit.ANIM_GetAnimNameFromEntityDef(Def("animated"), 3), "run");
	EXPECT_STREQ(edit.ANIM_GetAnimNameFromEntityDef(Def("animated"), 0), "");
	EXPECT_STREQ(edit.ANIM_GetAnimNameFromEntityDef(Def("animated"), 4), "");
	const kaMD5Anim *step = edit.ANIM_GetAnimFromEntityDef("animated", "step");
	ASSERT_TRUE(step);
	EXPECT_EQ(step, edit.ANIM_GetAnim("models/box_step.md5anim"));
	EXPECT_FALSE(edit.ANIM_GetAnimFromEntityDef("animated", "fly"));
	// 25 frames span 24 intervals, and 24 intervals at 24 a second last 1000 ms.
	EXPECT_EQ(edit.ANIM_GetLength(step), 1000);
	EXPECT_EQ(edit.ANIM_GetNumFrames(step), 25);
	EXPECT_EQ(edit.ANIM_GetLength(nullptr), 0);
	EXPECT_EQ(edit.ANIM_GetNumFrames(nullptr), 0);
}

TEST_F(AnimEdit, AnAnimFrameIsPosedInModelSpaceAtTheOffset) {
	const kaMD5Anim *step = edit.ANIM_GetAnim("models/box_step.md5anim");
	kaJointMat joints[2];
	// 500 ms at 24 frames a second is frame 12, so the root is at x 12, raised by the offset to z
	// 2. The spine, 10 above its parent, lands at z 12.
	edit.ANIM_CreateAnimFrame(mesh, step, 2, joints, 500, kaVec3(0, 0, 2), false);
	EXPECT_TRUE(joints[0].ToVec3().Compare(kaVec3(12, 0, 2), 1e-4f));
	EXPECT_TRUE(joints[1].ToVec3().Compare(kaVec3(12, 0, 12), 1e-4f));
	// played once: long after the end the last frame
	edit.ANIM_CreateAnimFrame(mesh, step, 2, joints, 5000, kaVec3(0, 0, 0), false);
	EXPECT_TRUE(joints[0].ToVec3().Compare(kaVec3(24, 0, 0), 1e-4f));
	// With the last argument true the root's own movement is dropped: x would be 13 here, but the
	// joint sits exactly at the offset.
	edit.ANIM_CreateAnimFrame(mesh, step, 2, joints, 500, kaVec3(1, 1, 1), true);
	EXPECT_EQ(joints[0].ToVec3(), kaVec3(1, 1, 1));

	// another skeleton: a warning and every joint at the offset
	edit.ANIM_CreateAnimFrame(mesh, edit.ANIM_GetAnim("models/small.md5anim"), 2, joints, 0, kaVec3(3, 0, 0), false);
	EXPECT_EQ(Warned("Model 'models/box.md5mesh' has different # of joints than anim 'models/small.md5anim'"), 1);
	EXPECT_EQ(joints[1].ToVec3(), kaVec3(3, 0, 0));
	EXPECT_TRUE(joints[1].ToMat3().Compare(mat3_identity));

	// The array holds two joints, so a count of 3 must be refused before any pose is written.
	EXPECT_EQ(GameError([&] { edit.ANIM_CreateAnimFrame(mesh, step, 3, joints, 0, vec3_origin, false); }),
		"ANIM_CreateAnimFrame: different # of joints in renderEntity_t than in model (models/box.md5mesh)");
	EXPECT_EQ(GameError([&] { edit.ANIM_CreateAnimFrame(mesh, step, 2, nullptr, 0, vec3_origin, false); }),
		"ANIM_CreateAnimFrame: NULL joint frame pointer on model (models/box.md5mesh)");
}

TEST_F(AnimEdit, MeshesArePosedAtAFrameCountedAt24ASecond) {
	struct Case {
		const char *classname, *anim;
		int frame;
		float x;              // the root's position
		const char *skin;
	};
	// A frame becomes whole milliseconds before posing: frame 1 is 1000 / 24 = 41 ms, cut from
	// 41.67, and 41 * 24 / 1000 gives x 0.984 rather than 1. Frame 24 is 1000 ms, the end of the
	// clip. The "plain" idle row reaches x 12 because its key points at box_step; box_idle never
	// moves the root.
	const Case cases[] = {
		{"animated", "step", 12, 12.0f, "skins/blue"},  // 500 ms
		{"animated", "step", 1, 0.984f, "skins/blue"},  // 41 ms
		{"reskinned", "step", 12, 12.0f, "skins/red"},
		{"plain", "idle", 12, 12.0f, nullptr},          // the definition's "anim idle"
		{"plain", "models/box_step.md5anim", 24, 24.0f, nullptr},
	};
	for (const Case &c : cases) {
		kaRenderModel *posed = edit.ANIM_CreateMeshForAnim(mesh, c.classname, c.anim, c.frame, false);
		ASSERT_TRUE(posed) << c.classname << " " << c.anim;
		// The caller owns the returned model. The checks below read what the source mesh recorded,
		// so they don't need it any more.
		delete posed;
		ASSERT_EQ(mesh->instancedOrigins.size(), 2u);
		// The offset of 2 comes from the model definition, which "plain" doesn't have.
		const float z = std::string(c.classname) == "plain" ? 0.0f : 2.0f;
		EXPECT_TRUE(mesh->instancedOrigins[0].Compare(kaVec3(c.x, 0, z), 1e-3f)) << c.classname << " " << c.frame;
		if (c.skin) {
			ASSERT_TRUE(mesh->instancedSkin);
			EXPECT_STREQ(reinterpret_cast<const kaDecl *>(mesh->instancedSkin)->GetName(), c.skin);
		} else {
			// The case before the first "plain" one left skins/red on the mesh, so this also shows
			// that a posing without a skin clears the earlier one.
			EXPECT_FALSE(mesh->instancedSkin);
		}
	}
	// An anim that neither the model nor the definition knows, an unknown definition and a null
	// mesh each give null instead of raising an error.
	EXPECT_FALSE(edit.ANIM_CreateMeshForAnim(mesh, "animated", "fly", 1, false));
	EXPECT_FALSE(edit.ANIM_CreateMeshForAnim(mesh, "plain", "walk", 1, false));
	EXPECT_FALSE(edit.ANIM_CreateMeshForAnim(mesh, "missing", "step", 1, false));
	EXPECT_FALSE(edit.ANIM_CreateMeshForAnim(nullptr, "animated", "step", 1, false));
}

}  // namespace
