// The figure editing tool's operations on the box figure: live figures
// reloaded by declaration name, a spawn that needs a player, and the model
// posed by the figure with the spawn arguments' saved body poses.
#include <memory>
#include <string>
#include <vector>

#include "AFFixture.h"
#include "framework/services/GameEdit.h"
#include "renderer/models/Model.h"
#include "vesk/af/AFEntity.h"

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

TEST_F(AFEditTest, SpawningAFigureNeedsALocalPlayer) {
	Start();
	const int before = gameLocal.numEntities;
	EXPECT_FALSE(gameEdit->AF_SpawnEntity("figure_test"));
	EXPECT_EQ(gameLocal.numEntities, before);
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
