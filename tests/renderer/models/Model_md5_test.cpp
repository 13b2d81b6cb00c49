// MD5 meshes: files refused with their messages (and the default cube left),
// the joints and the default pose relative to the parents, snapshots skinned
// by the entity's joints (bind pose, a turned joint, scaled weights), the
// snapshot's reuse and its surfaces dropped and brought back by the material,
// and the nearest joint of a triangle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/decl/DeclSkin.h"
#include "framework/services/RenderWorld.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Simd.h"
#include "support/Caught.h"
#include "support/DeclRecord.h"
#include "support/ModelFixture.h"
#include "tools/mkmd5/Md5Figure.h"

namespace {

using tavro_test::ModelTest;
using tavro_test::TestMaterial;

const char *FILE_NAME = "models/figure.md5mesh";

std::string Replace(std::string text, const std::string &from, const std::string &to) {
	const size_t at = text.find(from);
	EXPECT_NE(at, std::string::npos) << from;
	if (at != std::string::npos) {
		text.replace(at, from.size(), to);
	}
	return text;
}

// The figure's joints in model space: the matrices an entity in its bind pose hands over.
std::vector<kaJointMat> BindPose(const kaMd5Figure &figure) {
	std::vector<kaJointMat> mats(figure.joints.size());
	for (size_t i = 0; i < figure.joints.size(); i++) {
		const md5FigureJoint_t &j = figure.joints[i];
		kaJointQuat q;
		q.q = kaQuat(j.quat[0], j.quat[1], j.quat[2], j.quat[3]);
		q.t.Set(j.origin[0], j.origin[1], j.origin[2]);
		SIMDProcessor->ConvertJointQuatsToJointMats(&mats[i], &q, 1);
	}
	return mats;
}

class MD5Model : public ModelTest {
protected:
	MD5Model() {
		memset(&ent, 0, sizeof(ent));
		ent.axis.Identity();
		memset(&view, 0, sizeof(view));
		figure = Md5BoxFigure("textures/figure");
	}
	void TearDown() override {
		snapshot.reset();
		model.reset();
		ModelTest::TearDown();
	}
	void Load(const std::string &text) {
		services.services.files.AddFile(FILE_NAME, text);
		model = std::make_unique<kaRenderModelMD5>();
		model->InitFromFile(FILE_NAME);
	}
	// The error a text gives, with the model it leaves behind.
	std::string LoadError(const std::string &text) {
		try {
			Load(text);
		} catch (const kaException &e) {
			return e.error;
		}
		return "";
	}
	kaRenderModelStatic *Instance(kaRenderModel *cached = nullptr) {
		kaRenderModel *made = model->InstantiateDynamicModel(&ent, &view, cached);
		if (cached && made != cached) {
			snapshot.release();
		}
		if (made != snapshot.get()) {
			snapshot.reset(static_cast<kaRenderModelStatic *>(made));
		}
		return snapshot.get();
	}
	void Pose(std::vector<kaJointMat> &mats) {
		joints = mats;
		ent.numJoints = int(joints.size());
		ent.joints = joints.data();
	}
	static const srfTriangles_s *Geometry(const kaRenderModelStatic *m, int surface = 0) {
		return m->Surface(surface)->geometry;
	}

	kaMd5Figure figure;
	std::unique_ptr<kaRenderModelMD5> model;
	std::unique_ptr<kaRenderModelStatic> snapshot;
	renderEntity_s ent;
	viewDef_s view;
	std::vector<kaJointMat> joints;
};

TEST_F(MD5Model, BadFilesAreRefusedWithTheirMessages) {
	const std::string good = figure.MeshText();
	struct Case {
		std::string text;
		std::string error;  // the fixed text, "" where only the cause and the place are fixed
		errorCause_t cause = CAUSE_BAD_FORMAT;
	};
	const Case cases[] = {
		{Replace(good, "MD5Version 10", "MD5Version 11"), "line 1: Invalid version 11.  Should be version 10\n"},
		// the last joint as a parent, and a joint as its own parent
		{Replace(good, "\"hips\"\t0", "\"hips\"\t4"), ""},
		{Replace(good, "\"hips\"\t0", "\"hips\"\t1"), ""},
		{Replace(good, "vert 5 ( 1 0 ) 5 1", "vert 5 ( 1 0 ) 5 0"), ""},
		{Replace(good, "weight 3 1 1", "weight 3 5 1"), "Joint Index out of range(5): 5"},
		{Replace(good, "weight 3 1 1", "weight 3 -1 1"), "Joint Index out of range(5): -1"},
		{Replace(good, "numMeshes 1", "numMeshes -1"), "Invalid size: -1"},
		{Replace(good, "numJoints 5", "numJoints -1"), "Invalid size: -1"},
		{Replace(good, "numverts 72", "numverts 2000000000"), "Invalid size: 2000000000"},
		// a vertex whose weights reach past the list
		{Replace(good, "vert 71 ( 0 1 ) 71 1", "vert 71 ( 0 1 ) 71 2"), ""},
		{Replace(good, "vert 71 ( 0 1 ) 71 1", "vert 71 ( 0 1 ) -3 1"), ""},
		// not the lexer's: the deform builder's own range error, which names no place
		{Replace(good, "tri 0 0 1 2", "tri 0 0 1 72"), "R_RangeCheckIndexes: index out of range", CAUSE_OUT_OF_RANGE},
	};
	for (const Case &c : cases) {
		services.services.common.warnings.clear();
		const tavro_test::caught_t caught = tavro_test::Caught([&] { Load(c.text); });
		const char *place = c.cause == CAUSE_BAD_FORMAT ? "file models/figure.md5mesh, line" : "";
		EXPECT_EQ(caught, tavro_test::Failure(ERR_DROP, c.cause, place)) << caught.text;
		EXPECT_NE(caught.text.find(c.error), std::string::npos) << caught.text;
		EXPECT_TRUE(model->IsDefaultModel()) << c.error;
		EXPECT_EQ(model->NumJoints(), 0) << c.error;
		EXPECT_EQ(model->NumSurfaces(), 1) << "the default cube";
	}
	// the warning for the short weight list comes before the refusal
	LoadError(Replace(good, "vert 71 ( 0 1 ) 71 1", "vert 71 ( 0 1 ) 71 2"));
	ASSERT_FALSE(Warnings().empty());
	EXPECT_NE(Warnings().back().find("Vertices reference out of range weights in model (73 of 72 weights)."),
		std::string::npos);

	// a file that cannot be opened is the default cube without an error
	model = std::make_unique<kaRenderModelMD5>();
	model->InitFromFile("models/missing.md5mesh");
	EXPECT_TRUE(model->IsDefaultModel());
	Printed();
	model->List();
	EXPECT_NE(Printed().find("models/missing.md5mesh(MD5) (DEFAULTED)\n"), std::string::npos);
}

TEST_F(MD5Model, JointsAndMeshOfTheBoxFigure) {
	Load(figure.MeshText());
	EXPECT_FALSE(model->IsDefaultModel());
	EXPECT_EQ(model->IsDynamicModel(), DM_CACHED);
	ASSERT_EQ(model->NumJoints(), 5);
	const kaMD5Joint *j = model->GetJoints();
	EXPECT_EQ(j[0].parent, nullptr);
	EXPECT_EQ(j[3].parent, &j[2]) << "head on chest";
	EXPECT_EQ(j[4].parent, &j[2]) << "flash on chest";
	EXPECT_EQ(model->GetJointHandle("HEAD"), 3);
	EXPECT_EQ(model->GetJointHandle("tail"), -1);
	EXPECT_STREQ(model->GetJointName(4), "flash");
	EXPECT_STREQ(model->GetJointName(-1), "<invalid joint>");
	EXPECT_STREQ(model->GetJointName(5), "<invalid joint>");

	ASSERT_EQ(model->NumMeshes(), 1);
	EXPECT_EQ(model->Mesh(0).NumVerts(), 72);
	EXPECT_EQ(model->Mesh(0).NumTris(), 36);
	EXPECT_EQ(model->Mesh(0).NumWeights(), 72);
	EXPECT_STREQ(model->Mesh(0).Shader()->GetName(), "textures/figure");
	// the bounds of the bind pose: the three boxes
	EXPECT_TRUE(model->Bounds()[0].Compare(kaVec3(-10, -6, 24), 1e-4f));
	EXPECT_TRUE(model->Bounds()[1].Compare(kaVec3(10, 6, 70), 1e-4f));
	ent.bounds = kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1));
	EXPECT_EQ(model->Bounds(&ent)[1], kaVec3(1, 1, 1)) << "an entity's bounds are its own";

	// the optional mesh name changes nothing
	Load(Replace(figure.MeshText(), "mesh {\n", "mesh {\n\tname \"body\"\n"));
	EXPECT_FALSE(model->IsDefaultModel());
	EXPECT_EQ(model->Mesh(0).NumVerts(), 72);
}

TEST_F(MD5Model, DefaultPoseIsRelativeToTheParentsPose) {
	kaMd5Figure chain;
	chain.Parse("joint root ( 1 2 3 ) rotate ( 0 0 1 ) 30\n"
		"joint mid parent root ( 4 -2 7 ) rotate ( 1 1 0 ) 50\n"
		"joint tip parent mid ( -3 5 2 ) rotate ( 0 1 2 ) -70\n"
		"box tip ( 0 0 0 ) ( 1 1 1 )\n",
		"chain");
	Load(chain.MeshText());
	ASSERT_EQ(model->NumJoints(), 3);
	const kaJointQuat *pose = model->GetDefaultPose();
	// recomposing parent after child gives the file's pose back
	std::vector<kaMat3> axis(3);
	std::vector<kaVec3> origin(3);
	for (int i = 0; i < 3; i++) {
		const kaMD5Joint *parent = model->GetJoints()[i].parent;
		const kaMat3 rel = pose[i].q.ToMat3();
		if (!parent) {
			axis[i] = rel;
			origin[i] = pose[i].t;
		} else {
			const int p = int(parent - model->GetJoints());
			axis[i] = rel * axis[p];
			origin[i] = origin[p] + pose[i].t * axis[p];
		}
		const md5FigureJoint_t &j = chain.joints[i];
		const kaMat3 file = kaQuat(j.quat[0], j.quat[1], j.quat[2], j.quat[3]).ToMat3();
		EXPECT_TRUE(origin[i].Compare(kaVec3(j.origin[0], j.origin[1], j.origin[2]), 1e-5f)) << i;
		for (int r = 0; r < 3; r++) {
			EXPECT_TRUE(axis[i][r].Compare(file[r], 1e-5f)) << i << " row " << r;
		}
	}
}

TEST_F(MD5Model, SnapshotsFollowTheEntitysJoints) {
	Load(figure.MeshText());
	std::vector<kaJointMat> bind = BindPose(figure);
	Pose(bind);
	const kaRenderModelStatic *m = Instance();
	ASSERT_NE(m, nullptr);
	EXPECT_STREQ(m->Name(), "_MD5_Snapshot_");
	ASSERT_EQ(m->NumSurfaces(), 1);
	EXPECT_EQ(m->Surface(0)->id, 0);
	EXPECT_STREQ(m->Surface(0)->material->GetName(), "textures/figure");
	const srfTriangles_s *tri = Geometry(m);
	EXPECT_EQ(tri->numIndexes, 36 * 3);
	EXPECT_TRUE(tri->deformedSurface);
	// the head box's first face in the bind pose, from its corners in the file
	EXPECT_TRUE(tri->verts[48].xyz.Compare(kaVec3(-5, 5, 70), 1e-4f));
	EXPECT_TRUE(tri->verts[50].xyz.Compare(kaVec3(5, -5, 70), 1e-4f));
	EXPECT_TRUE(m->Bounds()[0].Compare(kaVec3(-10, -6, 24), 1e-4f));
	EXPECT_TRUE(m->Bounds()[1].Compare(kaVec3(10, 6, 70), 1e-4f));

	// the head turned a quarter about x at its joint: y goes to z, z to -y
	std::vector<kaJointMat> turned = bind;
	float *head = turned[3].ToFloatPtr();
	const float rows[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 64};
	memcpy(head, rows, sizeof(rows));
	Pose(turned);
	m = Instance();
	tri = Geometry(m);
	EXPECT_TRUE(tri->verts[48].xyz.Compare(kaVec3(-5, -6, 69), 1e-4f)) << "offset (-5, 5, 6) turned";
	EXPECT_TRUE(tri->verts[50].xyz.Compare(kaVec3(5, -6, 59), 1e-4f));
	EXPECT_TRUE(tri->verts[0].xyz.Compare(kaVec3(-8, 6, 40), 1e-4f)) << "the hips stay";

	// material parameter 8 scales the offsets from the joints, not the joints
	Pose(bind);
	ent.shaderParms[8] = 2.0f;
	tri = Geometry(Instance());
	EXPECT_TRUE(tri->verts[48].xyz.Compare(kaVec3(-10, 10, 76), 1e-4f)) << "head joint at 64, offset (-5, 5, 6) doubled";
	EXPECT_TRUE(tri->verts[0].xyz.Compare(kaVec3(-16, 12, 48), 1e-4f)) << "hips joint at 32, offset (-8, 6, 8) doubled";
}

TEST_F(MD5Model, EntitiesWithoutFittingJointsGetNoSnapshot) {
	Load(figure.MeshText());
	EXPECT_EQ(Instance(), nullptr);
	EXPECT_EQ(Printed(), "kaRenderModelMD5::InstantiateDynamicModel: NULL joints on renderEntity for "
						 "'models/figure.md5mesh'\n");
	std::vector<kaJointMat> four(4);
	Pose(four);
	EXPECT_EQ(model->InstantiateDynamicModel(&ent, &view, new kaRenderModelStatic), nullptr)
		<< "the cached model is deleted too";
	EXPECT_EQ(Printed(), "kaRenderModelMD5::InstantiateDynamicModel: renderEntity has different number of joints "
						 "than model for 'models/figure.md5mesh'\n");
}

TEST_F(MD5Model, SnapshotIsReusedAndItsSurfacesFollowTheMaterial) {
	Load(figure.MeshText());
	std::vector<kaJointMat> bind = BindPose(figure);
	Pose(bind);
	// the mesh's material must draw, or a custom material is not applied
	materials.Get("textures/figure")->stageCount = 1;
	kaRenderModelStatic *first = Instance();
	const srfTriangles_s *geometry = Geometry(first);
	EXPECT_EQ(Instance(first), first);
	EXPECT_EQ(Geometry(first), geometry) << "counts unchanged: the geometry stays";
	EXPECT_EQ(model->Mesh(0).surfaceNum, 0);

	// a material that neither draws nor casts shadows drops the surface
	TestMaterial *invisible = materials.Get("textures/invisible");
	invisible->materialFlags |= MF_NOSHADOWS;
	ent.customMaterial = invisible;
	EXPECT_EQ(Instance(first)->NumSurfaces(), 0);
	EXPECT_EQ(model->Mesh(0).surfaceNum, -1);
	EXPECT_EQ(model->NearestJoint(0, 0, 1, 2), 0) << "no mesh has the surface";
	// one that is only an entity's GUI draws: the surface comes back
	TestMaterial *panel = materials.Get("textures/panel");
	panel->materialFlags |= MF_NOSHADOWS;
	panel->entityGuiSlot = 1;
	ent.customMaterial = panel;
	EXPECT_EQ(Instance(first)->NumSurfaces(), 1);
	EXPECT_EQ(model->Mesh(0).surfaceNum, 0);
	ent.customMaterial = invisible;
	EXPECT_EQ(Instance(first)->NumSurfaces(), 0);

	// a skin removing the material does the same; without it the surface comes back
	kaDeclSkin skin;
	tavro_test::DeclRecord record(&skin, "skins/gone", DECL_SKIN, 0);
	skin.base = &record;
	const std::string text = "{ \"textures/figure\" \"_remove\" }";
	ASSERT_TRUE(skin.Parse(text.c_str(), int(text.size())));
	ent.customMaterial = nullptr;
	ent.skin = &skin;
	EXPECT_EQ(Instance(first)->NumSurfaces(), 0);
	ent.skin = nullptr;
	ASSERT_EQ(Instance(first)->NumSurfaces(), 1);
	EXPECT_EQ(first->Surface(0)->id, 0);
	EXPECT_EQ(model->Mesh(0).surfaceNum, 0);
	materials.Get("textures/figure")->stageCount = 0;

	// the skeleton alone: an empty snapshot
	cvarSystem->SetCVarString("r_showSkel", "2");
	EXPECT_EQ(Instance(first)->NumSurfaces(), 0);
	cvarSystem->SetCVarString("r_showSkel", "0");

	// without caching a new snapshot is made every time
	cvarSystem->SetCVarString("r_useCachedDynamicModels", "0");
	EXPECT_NE(Instance(first), nullptr);
	cvarSystem->SetCVarString("r_useCachedDynamicModels", "1");
}

TEST_F(MD5Model, NearestJointOfATriangle) {
	Load(figure.MeshText());
	std::vector<kaJointMat> bind = BindPose(figure);
	Pose(bind);
	Instance();
	// vertices 0-23 are the hips box, 24-47 the chest, 48-71 the head
	EXPECT_EQ(model->NearestJoint(0, 50, 51, 52), 3);
	EXPECT_EQ(model->NearestJoint(0, -1, 500, 30), 2) << "the first of them that is a vertex";
	EXPECT_EQ(model->NearestJoint(0, -1, 72, 1000), 0) << "none is a vertex";
	EXPECT_THROW(model->NearestJoint(2, 0, 1, 2), kaException);
	EXPECT_EQ(services.services.common.lastError, "kaRenderModelMD5::NearestJoint: surfaceNum > meshes.Num()");
}

}  // namespace
