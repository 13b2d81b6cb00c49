// MD3 models: frames chosen and blended by the entity's material parameters,
// the bounds of the frame shown, surface names, the snapshot's surfaces, and
// files refused for their version, frames, limits and a layout that reaches
// outside them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/services/RenderWorld.h"
#include "support/Md3Writer.h"
#include "support/ModelFixture.h"

namespace {

using tavro_test::md3TestModel_t;
using tavro_test::md3TestSurface_t;
using tavro_test::ModelTest;

// A quad over three frames; vertex 0 stands at x = 64 (1 unit) in frame 0,
// 128 in frame 1 and 192 in frame 2 and 3; the frames' bounds grow with them.
md3TestModel_t QuadModel(const std::string &name = "Torso_2") {
	// Four frames, two triangles, two shaders and no tags; the tests change one thing at a time in
	// what this returns.
	md3TestModel_t m;
	for (int f = 0; f < 4; f++) {
		m.frameBounds.push_back({0, 0, 0, float(f + 1), 1, 1});
	}
	md3TestSurface_t s;
	s.name = name;
	s.shaders = {"models/skin", "models/other"};
	s.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
	s.st = {{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}};
	for (int f = 0; f < 4; f++) {
		// Frame 3 repeats the x of frame 2 (192, or 3 units) while its bounds reach 4, so a test
		// can tell the last frame's position from its bounds.
		const short x = short(64 * (f < 3 ? f + 1 : 3));
		s.frames.push_back({{{x, 0, 0}}, {{0, 64, 0}}, {{0, 0, 64}}, {{0, 64, 64}}});
	}
	m.surfaces.push_back(s);
	return m;
}

// Holds one model and one entity. Load replaces the model, so a pointer it returned earlier is
// dead after the next Load; Instance and Bounds read the frame choice from the entity, which
// Frames sets first.
class MD3Model : public ModelTest {
protected:
	MD3Model() {
		memset(&ent, 0, sizeof(ent));
		// Must follow the memset, which would wipe the axis.
		ent.axis.Identity();
	}
	void TearDown() override {
		// Destroyed here because the member would otherwise outlive the base fixture's TearDown.
		model.reset();
		ModelTest::TearDown();
	}
	kaRenderModelMD3 *Load(const std::string &bytes, const char *name = "models/quad.md3") {
		services.services.files.AddFile(name, bytes);
		// Assigned before InitFromFile runs, so that when the load throws, the tests can still ask
		// this model whether it became the default.
		model = std::make_unique<kaRenderModelMD3>();
		model->InitFromFile(name);
		return model.get();
	}
	std::unique_ptr<kaRenderModelStatic> Instance() {
		return std::unique_ptr<kaRenderModelStatic>(
			static_cast<kaRenderModelStatic *>(model->InstantiateDynamicModel(&ent, nullptr, nullptr)));
	}
	// backlerp is the weight of oldframe: 0 shows frame alone, 0.25 takes a quarter from oldframe.
	void Frames(float frame, float oldframe, float backlerp) {
		ent.shaderParms[8] = frame;
		ent.shaderParms[9] = oldframe;
		ent.shaderParms[10] = backlerp;
	}
	std::unique_ptr<kaRenderModelMD3> model;
	renderEntity_s ent;
};

TEST_F(MD3Model, FramesAreChosenAndBlendedByTheMaterialParameters) {
	Load(tavro_test::WriteMd3(QuadModel()));
	ASSERT_FALSE(model->IsDefaultModel());
	EXPECT_EQ(model->IsDynamicModel(), DM_CACHED);
	struct Case {
		float frame, oldframe, backlerp;
		float x;        // of vertex 0
		float boundsX;  // the maximum of Bounds
	};
	// Bounds follow frame alone and ignore the blend: in the third row x is 0.75 * 1 + 0.25 * 2 =
	// 1.25 while the bounds stay at frame 0's 1. In the last row -5 becomes frame 0 and 100 the
	// last frame, giving 0.5 * 1 + 0.5 * 3 = 2.
	const Case cases[] = {
		{0, 0, 0, 1.0f, 1.0f},
		{1.7f, -2, 0, 2.0f, 2.0f},       // truncated; the old frame does not count
		{0, 1, 0.25f, 1.25f, 1.0f},      // 0.75 of 64 and 0.25 of 128, over 64
		{100, 0, 0, 3.0f, 4.0f},         // beyond the last frame: the last one
		{-5, 100, 0.5f, 2.0f, 1.0f},     // 0.5 of frame 0 and of the last frame
	};
	for (const Case &c : cases) {
		Frames(c.frame, c.oldframe, c.backlerp);
		std::unique_ptr<kaRenderModelStatic> snapshot = Instance();
		ASSERT_NE(snapshot, nullptr);
		EXPECT_STREQ(snapshot->Name(), "_MD3_Snapshot_");
		ASSERT_EQ(snapshot->NumSurfaces(), 1);
		const srfTriangles_s *tri = snapshot->Surface(0)->geometry;
		ASSERT_EQ(tri->numVerts, 4);
		EXPECT_FLOAT_EQ(tri->verts[0].xyz.x, c.x) << c.frame << " " << c.backlerp;
		EXPECT_FLOAT_EQ(model->Bounds(&ent)[1].x, c.boundsX) << c.frame;
	}
	EXPECT_EQ(model->Bounds()[1], kaVec3(10, 10, 10)) << "without an entity";
}

TEST_F(MD3Model, SnapshotSurfacesShareTheSilhouetteData) {
	md3TestModel_t m = QuadModel();
	m.surfaces.push_back(QuadModel("legs").surfaces[0]);
	m.surfaces[1].shaders.clear();
	Load(tavro_test::WriteMd3(m));
	Frames(0, 0, 0);
	// Both snapshots stay alive together, so equal addresses below mean shared arrays and not
	// memory used again after a free.
	std::unique_ptr<kaRenderModelStatic> a = Instance(), b = Instance();
	ASSERT_EQ(a->NumSurfaces(), 2);
	EXPECT_EQ(a->Surface(0)->id, 0);
	EXPECT_EQ(a->Surface(1)->id, 1);
	EXPECT_STREQ(a->Surface(0)->material->GetName(), "models/skin") << "the first shader";
	EXPECT_EQ(a->Surface(1)->material, nullptr) << "no shader entry";
	const srfTriangles_s *ta = a->Surface(0)->geometry, *tb = b->Surface(0)->geometry;
	EXPECT_EQ(ta->numIndexes, 6);
	// Compares the pointers, not the indexes they lead to.
	EXPECT_EQ(ta->indexes, tb->indexes);
	EXPECT_EQ(ta->silIndexes, tb->silIndexes);
	EXPECT_TRUE(ta->deformedSurface);
	EXPECT_EQ(ta->verts[2].st, kaVec2(1, 1));
	EXPECT_EQ(ta->verts[0].color[0], 0) << "cleared, for the renderer to derive";

	// surface names: lower case, "_" and one character cut
	const std::pair<const char *, const char *> names[] = {{"Torso_2", "torso"}, {"a_b", "a"}, {"ab", "ab"}};
	// "ab" is as long as the tail that gets cut, but has no underscore and so stays whole.
	for (const auto &n : names) {
		Load(tavro_test::WriteMd3(QuadModel(n.first)));
		EXPECT_STREQ(model->SurfaceName(0), n.second) << n.first;
	}
}

TEST_F(MD3Model, BadFilesBecomeTheDefaultModel) {
	const std::string good = tavro_test::WriteMd3(QuadModel());
	// A file header of 108 bytes and four frame records of 56, with no tags between: 332. The
	// patches below add a field's offset within the surface header to this.
	const size_t surface = 108 + 4 * 56;  // the first surface header
	struct Case {
		const char *what;
		std::string bytes;
		std::string warning;  // "" for none
	};
	std::vector<Case> cases;
	// Exactly the file header and nothing after it; this case becomes the default model without a
	// warning.
	cases.push_back({"short", good.substr(0, 108), ""});
	md3TestModel_t old = QuadModel();
	old.version = 14;
	cases.push_back({"version", tavro_test::WriteMd3(old),
		"InitFromFile: models/quad.md3 has wrong version (14 should be 15)"});
	md3TestModel_t none = QuadModel();
	none.frameBounds.clear();
	cases.push_back({"no frames", tavro_test::WriteMd3(none), "InitFromFile: models/quad.md3 has no frames"});
	// Each call starts from a fresh copy of the good file and changes one integer, so the expected
	// warning can come only from that field.
	auto patched = [&](size_t offset, int value) {
		std::string b = good;
		tavro_test::PatchInt(b, offset, value);
		return b;
	};
	const std::string damaged = "InitFromFile: models/quad.md3 is damaged: ";
	cases.push_back({"end beyond the file", patched(104, int(good.size()) + 1),
		"InitFromFile: models/quad.md3 claims " + std::to_string(good.size() + 1) + " bytes of its " +
			std::to_string(good.size())});
	// 1000 frames of 56 bytes would need 56000 bytes; the tag count of -1 below is refused with
	// the same words.
	cases.push_back({"frames", patched(76, 1000), damaged + "its frames or tags reach outside it"});
	cases.push_back({"tags", patched(80, -1), damaged + "its frames or tags reach outside it"});
	// The file holds one surface, so a second would have to start where the first one ends.
	cases.push_back({"surfaces", patched(84, 2), damaged + "a surface lies outside the file"});
	cases.push_back({"surface size", patched(surface + 104, 1 << 20), damaged + "a surface's size reaches outside the file"});
	cases.push_back({"surface frames", patched(surface + 72, 3), damaged + "a surface's frame count differs from the file's"});
	// Offsets in a surface count from its own header: -12 points before it, while 2 and 4 in the
	// next cases fall within its 108 bytes.
	cases.push_back({"triangles", patched(surface + 88, -12), damaged + "a surface's tables reach outside it"});
	cases.push_back({"vertex table", patched(surface + 100, 2), damaged + "a surface's tables reach outside it"});
	cases.push_back({"table over the header", patched(surface + 88, 4), damaged + "a surface's tables reach outside it"});
	cases.push_back({"surface over the header", patched(100, 0), damaged + "a surface lies outside the file"});
	// Skips the surface header and two shader entries of 68 bytes, then 4 bytes to the second
	// corner of the first triangle. The value 4 is one past the last vertex, 3.
	cases.push_back({"triangle vertex", patched(surface + 108 + 2 * 68 + 4, 4),
		damaged + "a triangle's vertex is not one of its surface's"});
	for (const Case &c : cases) {
		// Without this, a case that expects no warning would see the one left by the case before.
		services.services.common.warnings.clear();
		Load(c.bytes);
		EXPECT_TRUE(model->IsDefaultModel()) << c.what;
		EXPECT_EQ(Warnings().empty() ? "" : Warnings().back(), c.warning) << c.what;
		// The entity is passed, yet the result is the same as without one: a refused file has no
		// frame bounds to show.
		EXPECT_EQ(model->Bounds(&ent)[1], kaVec3(10, 10, 10)) << c.what;
	}

	// more than 1000 vertices or 2000 triangles on a surface end the load
	md3TestModel_t big = QuadModel();
	// The texture coordinates and every frame grow together to keep the vertex counts equal,
	// leaving the limit, passed by one, as the only thing wrong.
	big.surfaces[0].st.resize(1001);
	for (auto &frame : big.surfaces[0].frames) {
		frame.resize(1001);
	}
	EXPECT_THROW(Load(tavro_test::WriteMd3(big)), kaException);
	EXPECT_EQ(services.services.common.lastError,
		"InitFromFile: models/quad.md3 has more than 1000 verts on a surface (1001)");
	EXPECT_TRUE(model->IsDefaultModel());
	md3TestModel_t many = QuadModel();
	// Keeps the two real triangles and adds 1999 copies of a valid one, so no vertex index is out
	// of range.
	many.surfaces[0].triangles.resize(2001, {{0, 1, 2}});
	EXPECT_THROW(Load(tavro_test::WriteMd3(many)), kaException);
	EXPECT_EQ(services.services.common.lastError,
		"InitFromFile: models/quad.md3 has more than 2000 triangles on a surface (2001)");
}

}  // namespace
