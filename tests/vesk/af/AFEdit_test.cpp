// The figure editing tool's operations on the box figure: live figures
// reloaded by declaration name, unsaved edits undone, a spawn before the
// player that needs one, and the model posed by the figure with the spawn
// arguments' saved body poses.
#include <memory>
#include <string>
#include <vector>

#include "AFFixture.h"
#include "framework/decl/DeclAF.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "renderer/models/Model.h"
#include "vesk/af/AFEntity.h"
#include "vesk/player/Player.h"

namespace {

class AFEditTest : public AFTest {
protected:
	kaAFEntity_Generic *Ragdoll(const char *figure) {
		kaDict args;
		args.Set("model", "figure_test");
		args.Set("articulatedFigure", figure);
		return Spawn<kaAFEntity_Generic>(args);
	}
	kaRenderModel *Mesh(std::initializer_list<std::pair<const char *, const char *>> keys) {
		kaDict args;
		args.Set("articulatedFigure", "figure_test");
		args.Set("model", "figure_test");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		kaRenderModel *mesh = gameEdit->AF_CreateMesh(args, meshOrigin, meshAxis, poseIsSet);
		meshes.emplace_back(mesh);  // the caller's to free
		return mesh;
	}
	std::vector<std::unique_ptr<kaRenderModel>> meshes;
	kaVec3 meshOrigin;
	kaMat3 meshAxis;
	bool poseIsSet = true;
};

TEST_F(AFEditTest, AnUpdateReloadsAndRestsTheFiguresOfTheDeclarationInAnyCase) {
	Add("af/other.af", std::string(FIGURE_AF).replace(std::string(FIGURE_AF).find("figure_test"), 11, "figure_other"));
	Start();
	kaAFEntity_Generic *a = Ragdoll("figure_test");
	kaAFEntity_Generic *b = Ragdoll("figure_test");
	kaAFEntity_Generic *other = Ragdoll("figure_other");
	for (kaAFEntity_Generic *ent : {a, b, other}) {
		ASSERT_FALSE(ent->GetAFPhysics()->IsAtRest());
	}
	gameEdit->AF_UpdateEntities("FIGURE_Test.af");
	EXPECT_TRUE(a->GetAFPhysics()->IsAtRest());
	EXPECT_TRUE(b->GetAFPhysics()->IsAtRest());
	EXPECT_FALSE(other->GetAFPhysics()->IsAtRest()) << "another declaration's figure is left alone";
	EXPECT_TRUE(a->IsActiveAF()) << "reloaded";
}

TEST_F(AFEditTest, UndoingDropsOnlyTheUnsavedEditsAndReloadsTheirFigures) {
	Start();
	kaAFEntity_Generic *ragdoll = Ragdoll("figure_test");
	kaDeclAF *edited = const_cast<kaDeclAF *>(
		static_cast<const kaDeclAF *>(declManager->FindType(DECL_AF, "figure_test", false)));
	ASSERT_NE(edited, nullptr);
	// an edit kept in memory, then one that was saved (no longer marked)
	edited->totalMass = 5.0f;
	edited->modified = true;
	ragdoll->GetAFPhysics()->PutToRest();
	gameEdit->AF_UndoChanges();
	const kaDeclAF *undone = static_cast<const kaDeclAF *>(declManager->FindType(DECL_AF, "figure_test", false));
	EXPECT_FALSE(undone->modified);
	EXPECT_FLOAT_EQ(undone->totalMass, 60.0f) << "the file's text again";
	EXPECT_FALSE(ragdoll->GetAFPhysics()->IsAtRest()) << "reloaded, and left moving";

	edited = const_cast<kaDeclAF *>(undone);
	edited->totalMass = 5.0f;
	gameEdit->AF_UndoChanges();
	EXPECT_FLOAT_EQ(static_cast<const kaDeclAF *>(declManager->FindType(DECL_AF, "figure_test", false))->totalMass,
		5.0f);
}

TEST_F(AFEditTest, SpawningAFigureNeedsALocalPlayer) {
	Start();
	const int before = gameLocal.numEntities;
	EXPECT_FALSE(gameEdit->AF_SpawnEntity("figure_test"));
	EXPECT_EQ(gameLocal.numEntities, before);
}

TEST_F(AFEditTest, AnEditedFigureSpawnsFacingThePlayerAheadOfItAndIsSelected) {
	Start();
	// the player's body, as a map's player has it
	kaMd5Figure body;
	body.Parse("joint origin ( 0 0 0 )\n"
			   "joint hips parent origin ( 0 0 32 )\n"
			   "joint chest parent hips ( 0 0 48 )\n"
			   "joint head parent chest ( 0 0 64 )\n",
		"player_body.fig");
	figures.Add("models/player_body.md5mesh", body);
	kaPlayer *player = nullptr;
	ASSERT_EQ(GameError([&] { player = SpawnPlayer<kaPlayer>(0); }), "");
	ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
	player->GetPhysics()->SetOrigin(kaVec3(10, 20, 0));
	player->viewAngles.yaw = 90.0f;
	bool spawned = false;
	EXPECT_EQ(GameError([&] { spawned = gameEdit->AF_SpawnEntity("figure_test"); }), "");
	ASSERT_TRUE(spawned);
	kaEntity *ent = player->dragEntity.GetSelected();
	ASSERT_NE(ent, nullptr);
	EXPECT_TRUE(ent->IsType(kaAFEntity_Generic::Type));
	EXPECT_STREQ(ent->spawnArgs.GetString("origin"), "10 100 1");
	EXPECT_STREQ(ent->spawnArgs.GetString("angle"), "270.000000");
	EXPECT_STREQ(ent->spawnArgs.GetString("model"), "figure_test");
	EXPECT_TRUE(ent->spawnArgs.GetBool("nodrop"));
	EXPECT_TRUE(ent->fl.forcePhysicsUpdate);
	EXPECT_TRUE(ent->thinkFlags & TH_THINK);
}

// The joints of the box figure's mesh the posing last made an instance from.
struct posedJoints_t {
	std::vector<kaVec3> origins;
	std::vector<kaMat3> axes;
};

TEST_F(AFEditTest, ABodysSavedPoseTurnsItsJointAndTheJointsBelowIt) {
	Add("af/tail.af",
		"articulatedFigure figure_tail {\n"
		"  settings { model \"figure_test\" }\n"
		"  body \"hips\" { joint \"origin\" mod orientation model box( ( -8, -6, -8 ), ( 8, 6, 8 ) )\n"
		"    origin ( 0, 0, 32 ) density 0.1 }\n"
		"  body \"chest\" { joint \"chest\" mod orientation model box( ( -10, -6, -10 ), ( 10, 6, 10 ) )\n"
		"    origin ( 0, 0, 50 ) density 0.1 }\n"
		"  body \"tail\" { joint \"tail\" mod both model box( ( -2, -2, -2 ), ( 2, 2, 2 ) )\n"
		"    origin ( -20, 0, 32 ) density 0.1 }\n"
		"}\n");
	Start();
	tavro_test::FigureModel *model = figures.models["models/figure.md5mesh"].get();
	const auto posed = [&](const char *figure, std::initializer_list<std::pair<const char *, const char *>> keys) {
		kaDict args;
		args.Set("articulatedFigure", figure);
		args.Set("model", "figure_test");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		std::unique_ptr<kaRenderModel> mesh(gameEdit->AF_CreateMesh(args, meshOrigin, meshAxis, poseIsSet));
		EXPECT_NE(mesh, nullptr) << figure;
		return posedJoints_t{model->instancedOrigins, model->instancedAxes};
	};
	const posedJoints_t rest = posed("figure_tail", {});
	ASSERT_EQ(rest.origins.size(), 4u);  // origin, hips, chest, head

	// the chest's body (orientation only) turned a quarter to the left: its
	// joint turns where it is, and the head, which no body drives, turns
	// round it
	const posedJoints_t turned = posed("figure_tail", {{"body chest", "0 0 50 0 90 0"}});
	const kaMat3 quarter = kaAngles(0, 90, 0).ToMat3();
	for (int j : {0, 1}) {
		ExpectNear(turned.origins[j], rest.origins[j]);
		EXPECT_TRUE(turned.axes[j].Compare(rest.axes[j], 1e-4f)) << j;
	}
	EXPECT_TRUE(turned.axes[2].Compare(rest.axes[2] * quarter, 1e-4f));
	ExpectNear(turned.origins[2], rest.origins[2]);
	EXPECT_TRUE(turned.axes[3].Compare(rest.axes[3] * quarter, 1e-4f));
	ExpectNear(turned.origins[3] - turned.origins[2], (rest.origins[3] - rest.origins[2]) * quarter);

	// a head driven by its own body in place and orientation keeps its pose
	const posedJoints_t headRest = posed("figure_test", {});
	const posedJoints_t headHeld = posed("figure_test", {{"body chest", "0 0 50 0 90 0"}});
	ExpectNear(headHeld.origins[3], headRest.origins[3]);
	EXPECT_TRUE(headHeld.axes[3].Compare(headRest.axes[3], 1e-4f));

	// a body whose joint the model lacks changes nothing
	const posedJoints_t tail = posed("figure_tail", {{"body tail", "5 5 5 0 90 0"}});
	for (size_t j = 0; j < tail.origins.size(); j++) {
		ExpectNear(tail.origins[j], rest.origins[j]);
		EXPECT_TRUE(tail.axes[j].Compare(rest.axes[j], 1e-4f)) << j;
	}
}

TEST_F(AFEditTest, TheMeshIsPosedAndABodyOnTheOriginJointMovesTheWholeMesh) {
	Start();
	EXPECT_NE(Mesh({}), nullptr);
	EXPECT_FALSE(poseIsSet);
	EXPECT_EQ(meshOrigin, vec3_origin);

	// no body is named "origin": the key is ignored
	EXPECT_NE(Mesh({{"body origin", "5 6 7 0 90 0"}}), nullptr);
	EXPECT_FALSE(poseIsSet);

	// the hips lie on the origin joint at (0 0 32): their pose places the mesh
	EXPECT_NE(Mesh({{"body hips", "5 6 7 0 90 0"}}), nullptr);
	EXPECT_TRUE(poseIsSet);
	ExpectNear(meshAxis[0], kaVec3(0, 1, 0));
	ExpectNear(meshOrigin, kaVec3(5, 6, 7) - kaVec3(0, 0, 32) * meshAxis);

	// what is missing gives no mesh, and resets the outputs
	const struct {
		const char *model;
	} missing[] = {{"nothing"}, {"figure_nopose"}};
	for (const auto &m : missing) {
		EXPECT_EQ(Mesh({{"model", m.model}}), nullptr) << m.model;
		EXPECT_FALSE(poseIsSet);
		EXPECT_EQ(meshAxis, mat3_identity);
	}
}

}  // namespace
