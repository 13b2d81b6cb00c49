// Material deforms on the draw surfaces of a view, without a GL context (the
// vertex cache keeps its blocks in client memory, where the deformed vertexes
// are read back): sprites facing the eye, tubes turned about their length,
// flares with their fringe, expanded, moved and turbulent vertexes, eyeballs
// aimed at their target, particles spawned over a surface, and the surfaces
// that draw undeformed for bad geometry or r_skipDeforms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/decl/DeclParticle.h"
#include "framework/decl/DeclTable.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "support/WorldFixture.h"

int R_WindingFromTriangles(const srfTriangles_s *tri, glIndex_t indexes[]);

namespace {

using tavro_test::corners_t;
using tavro_test::DeclRecord;
using tavro_test::SurfaceModel;
using tavro_test::TestMaterial;

// The materials, with the table and particle declarations the deforms name.
class DeformDecls : public tavro_test::ModelMaterials {
public:
	const kaDecl *FindType(declType_t type, const char *name, bool) override {
		if (type == DECL_TABLE && std::string(name) == "ramp") return &table;
		if (type == DECL_PARTICLE && std::string(name) == "sparks") return &particles;
		return nullptr;
	}
	kaDeclTable table;
	kaDeclParticle particles;
};

class Deform : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		declManager = &decls;
		tableRecord = std::make_unique<DeclRecord>(&decls.table, "ramp", DECL_TABLE, 0);
		decls.table.base = tableRecord.get();
		const std::string ramp = "table ramp { { 0, 1, 2, 3 } }";
		decls.table.Parse(ramp.c_str(), int(ramp.size()));
		decls.Get("textures/spark")->ParseText("{ { blend add map _white } }");
		particleRecord = std::make_unique<DeclRecord>(&decls.particles, "sparks", DECL_PARTICLE, 0);
		decls.particles.base = particleRecord.get();
		view = NewView(vec3_origin);
	}
	void TearDown() override {
		r_skipDeforms.SetBool(false);
		r_skipParticles.SetInteger(0);
		decls.particles.FreeData();
		declManager = &materials;
		WorldTest::TearDown();
	}
	void Particles(const std::string &stage) {
		decls.particles.FreeData();
		const std::string text = "particle sparks { { material \"textures/spark\" " + stage + " } }";
		decls.particles.Parse(text.c_str(), int(text.size()));
	}
	const kaMaterial *Material(const std::string &body) {
		materialsMade.push_back(std::make_unique<TestMaterial>("textures/deform" + std::to_string(materialsMade.size())));
		EXPECT_TRUE(materialsMade.back()->ParseText(body)) << body;
		return materialsMade.back().get();
	}
	// Triangles from corners with their own indexes (and normals along +X).
	srfTriangles_s *Surface(const corners_t &corners, const std::vector<int> &indexes) {
		srfTriangles_s *tri = Tris(corners);
		R_ResizeStaticTriSurfIndexes(tri, int(indexes.size()));
		for (size_t i = 0; i < indexes.size(); i++) tri->indexes[i] = indexes[i];
		tri->numIndexes = int(indexes.size());
		for (int i = 0; i < tri->numVerts; i++) tri->verts[i].normal.Set(1, 0, 0);
		return tri;
	}
	// The draw surface of the triangles in an entity at the origin (or placed).
	drawSurf_t *Draw(srfTriangles_s *tri, const kaMaterial *material, const kaMat3 &axis = mat3_identity) {
		auto model = std::make_unique<SurfaceModel>();
		model->surfaces.push_back({0, material, tri});
		kaRenderEntityLocal *def = Entity(*model, vec3_origin, axis);
		def->parms.shaderParms[5] = diversity;
		def->parms.shaderParms[8] = stopTime;
		models.push_back(std::move(model));
		viewEntity_s *space = R_SetEntityDefViewEntity(def);
		const int first = view->numDrawSurfs;
		R_AddDrawSurf(tri, space, &def->parms, material, view->scissor, -1.0f);
		return view->drawSurfs[first];
	}
	const std::vector<std::string> &Warnings() { return services.services.common.warnings; }
	static const kaDrawVert *Verts(const drawSurf_t *surf) {
		return static_cast<const kaDrawVert *>(vertexCache.Position(surf->geo->ambientCache));
	}
	static void ExpectNear(const kaVec3 &got, const kaVec3 &want, const std::string &what, float eps = 0.01f) {
		EXPECT_NEAR(got.x, want.x, eps) << what;
		EXPECT_NEAR(got.y, want.y, eps) << what;
		EXPECT_NEAR(got.z, want.z, eps) << what;
	}
	// A quad of four corners, two triangles 0 1 2 and 0 2 3.
	srfTriangles_s *Quad(const kaVec3 &a, const kaVec3 &b, const kaVec3 &c, const kaVec3 &d) {
		return Surface({a, b, c, d}, {0, 1, 2, 0, 2, 3});
	}

	DeformDecls decls;
	viewDef_s *view = nullptr;
	float diversity = 0.0f, stopTime = 0.0f;
	std::unique_ptr<DeclRecord> tableRecord, particleRecord;
	std::vector<std::unique_ptr<TestMaterial>> materialsMade;
	std::vector<std::unique_ptr<SurfaceModel>> models;
};

TEST_F(Deform, SpritesBecomeSquaresFacingTheEyeWithTheirCornersAsFarFromTheCentre) {
	const kaMaterial *sprite = Material("{ deform sprite { blend add map _white } }");
	struct Case {
		const char *what;
		bool mirror;
		kaMat3 axis;
		kaVec3 left;  // the view's left in the model's space
	};
	const kaMat3 turned(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	const Case cases[] = {
		{"plain", false, mat3_identity, kaVec3(0, 1, 0)},
		{"mirrored", true, mat3_identity, kaVec3(0, -1, 0)},
		{"entity turned a quarter about z", false, turned, kaVec3(1, 0, 0)},
	};
	for (const Case &c : cases) {
		view = NewView(vec3_origin);
		view->isMirror = c.mirror;
		// a diamond whose first corner lies 10 from its centre
		const kaVec3 mid(100, 0, 0);
		srfTriangles_s *tri = Quad(mid + kaVec3(0, 10, 0), mid + kaVec3(0, 0, 10), mid + kaVec3(0, -10, 0),
			mid + kaVec3(0, 0, -10));
		const drawSurf_t *surf = Draw(tri, sprite, c.axis);
		ASSERT_NE(surf->geo, tri) << c.what;
		ASSERT_EQ(surf->geo->numVerts, 4);
		EXPECT_EQ(surf->geo->verts, nullptr) << "the vertexes live in the vertex cache only";
		const kaDrawVert *v = Verts(surf);
		const kaVec3 left = c.left * 7.07f, up(0, 0, 7.07f);
		ExpectNear(v[0].xyz, mid + left + up, c.what);
		ExpectNear(v[1].xyz, mid - left + up, c.what);
		ExpectNear(v[2].xyz, mid - left - up, c.what);
		ExpectNear(v[3].xyz, mid + left - up, c.what);
		EXPECT_NEAR((v[0].xyz - mid).Length(), 10.0f, 0.01f);
		const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(v[i].st.x, st[i][0]);
			EXPECT_EQ(v[i].st.y, st[i][1]);
			EXPECT_EQ(v[i].normal, kaVec3(0, 0, 0)) << "unlit: only position and st are set";
		}
		const int want[6] = {0, 1, 2, 0, 2, 3};
		for (int i = 0; i < 6; i++) EXPECT_EQ(surf->geo->indexes[i], want[i]);
	}
}

TEST_F(Deform, BadGeometryAndSkippedDeformsDrawTheSourceSurfaceWithTheirMessages) {
	const kaMaterial *sprite = Material("{ deform sprite { blend add map _white } }");
	const kaMaterial *tube = Material("{ deform tube { blend add map _white } }");
	const kaMaterial *flare = Material("{ deform flare 4 { blend add map _white } }");
	corners_t five, eight;
	for (int i = 0; i < 5; i++) five.push_back(kaVec3(100, float(i), float(i * i)));
	for (int i = 0; i < 8; i++) eight.push_back(kaVec3(100, float(i), float(i * i)));
	struct Case {
		const kaMaterial *material;
		corners_t corners;
		std::vector<int> indexes;
		std::string warning, dprinted;
	};
	const Case cases[] = {
		{sprite, five, {0, 1, 2}, "R_AutospriteDeform: shader had odd vertex count", ""},
		{sprite, eight, {0, 1, 2, 0, 2, 3}, "R_AutospriteDeform: autosprite had odd index count", ""},
		// the tube's bad counts warn like the sprite's: an error would come back every view
		{tube, five, {0, 1, 2}, "R_TubeDeform: shader had odd vertex or index count", ""},
		{tube, eight, {0, 1, 2, 0, 2, 3}, "R_TubeDeform: shader had odd vertex or index count", ""},
		{flare, eight, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}, "", "R_FlareDeform: not a single quad\n"},
	};
	for (const Case &c : cases) {
		for (int view = 0; view < 2; view++) {
			services.services.common.warnings.clear();
			services.services.common.dprinted.clear();
			srfTriangles_s *tri = Surface(c.corners, c.indexes);
			EXPECT_EQ(Draw(tri, c.material)->geo, tri) << c.warning << c.dprinted;
			const std::vector<std::string> once = {c.warning};
			EXPECT_EQ(Warnings(), c.warning.empty() ? std::vector<std::string>() : once) << "one warning per view";
			EXPECT_EQ(services.services.common.dprinted, c.dprinted);
		}
	}

	r_skipDeforms.SetBool(true);
	srfTriangles_s *quad = Quad(kaVec3(100, 10, 0), kaVec3(100, 0, 10), kaVec3(100, -10, 0), kaVec3(100, 0, -10));
	for (const kaMaterial *m : {sprite, tube, flare}) {
		EXPECT_EQ(Draw(quad, m)->geo, quad);
	}
}

TEST_F(Deform, TubesTurnAboutTheLineThroughTheirShortEdgesToFaceTheEye) {
	const kaMaterial *tube = Material("{ deform tube { blend add map _white } }");
	// a strip 10 wide and 100 long, seen edge-on
	srfTriangles_s *tri = Quad(kaVec3(95, 0, -50), kaVec3(95, 0, 50), kaVec3(105, 0, 50), kaVec3(105, 0, -50));
	const drawSurf_t *surf = Draw(tri, tube);
	ASSERT_NE(surf->geo, tri);
	const kaDrawVert *v = Verts(surf);
	ExpectNear(v[0].xyz, kaVec3(100, -5, -50), "0");
	ExpectNear(v[1].xyz, kaVec3(100, -5, 50), "1");
	ExpectNear(v[2].xyz, kaVec3(100, 5, 50), "2");
	ExpectNear(v[3].xyz, kaVec3(100, 5, -50), "3");
	EXPECT_NE(surf->geo->indexes, tri->indexes) << "a copy in frame memory";

	// a square: the first edge and the second tie with two more; the lower
	// numbered win, and the vertex on neither stays zero
	srfTriangles_s *square = Quad(kaVec3(100, -5, -5), kaVec3(100, 5, -5), kaVec3(100, 5, 5), kaVec3(100, -5, 5));
	const kaDrawVert *s = Verts(Draw(square, tube));
	ExpectNear(s[3].xyz, kaVec3(0, 0, 0), "off both edges");
	EXPECT_EQ(s[3].st, kaVec2(0, 0));
	// edge 1 (corners 1 and 2) is the second shortest: its first corner goes
	// to its middle minus half its length along the minor axis
	const kaVec3 mid0(100, 0, -5), mid1(100, 5, 0);
	kaVec3 minor = (mid1 - mid0).Cross(mid1);
	minor.Normalize();
	ExpectNear(s[1].xyz, mid1 - minor * 5.0f, "edge 1 first corner");
	ExpectNear(s[2].xyz, mid1 + minor * 5.0f, "edge 1 second corner");
}

TEST_F(Deform, FlaresGrowAFringeThatFadesAndDrawNothingFromBehind) {
	const kaMaterial *flare = Material("{ deform flare 20 { blend add map _white } }");
	auto quad = [&] {
		return Quad(kaVec3(100, -10, -10), kaVec3(100, 10, -10), kaVec3(100, 10, 10), kaVec3(100, -10, 10));
	};
	// head-on: full brightness
	const drawSurf_t *surf = Draw(quad(), flare);
	ASSERT_EQ(surf->geo->numVerts, 16);
	ASSERT_EQ(surf->geo->numIndexes, 54);
	EXPECT_EQ(surf->geo->indexes[0], 0);
	EXPECT_EQ(surf->geo->indexes[53], 10);
	const kaDrawVert *v = Verts(surf);
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(v[i].color[0], 255);
		EXPECT_EQ(v[i].color[3], 255);
		EXPECT_EQ(v[i].st, i < 4 ? kaVec2(0.5f, 0.5f) : kaVec2(0.0f, 0.5f)) << i;
	}
	// the corners are the quad's outline; the fringe reaches out by the spread
	ExpectNear(v[0].xyz, kaVec3(100, -10, -10), "corner 0");
	EXPECT_NEAR((v[4].xyz - v[0].xyz).Length(), 20.0f, 0.01f);

	// from the side part of the fringe would lie behind the quad: it is pulled onto its plane
	view = NewView(kaVec3(0, 150, 0));
	v = Verts(Draw(quad(), flare));
	int onPlane = 0;
	for (int i = 4; i < 16; i++) {
		EXPECT_LE(v[i].xyz.x, 100.001f) << i;
		onPlane += std::fabs(v[i].xyz.x - 100.0f) < 0.001f;
	}
	EXPECT_EQ(onPlane, 4);

	// seen at a slant the brightness is the dot product times 2048
	struct Case {
		kaVec3 eye;
		int brightness;
		int numIndexes;
	} cases[] = {
		{kaVec3(100, 0, 0) + kaVec3(-0.1f, std::sqrt(0.99f), 0) * 200.0f, 204, 54},
		{kaVec3(100, 0, 0) + kaVec3(-0.13f, std::sqrt(1 - 0.13f * 0.13f), 0) * 200.0f, 255, 54},
		{kaVec3(200, 0, 0), -1, 0},  // behind
		{kaVec3(100, 50, 0), -1, 0},  // edge-on
	};
	for (const Case &c : cases) {
		view = NewView(c.eye);
		surf = Draw(quad(), flare);
		ASSERT_EQ(surf->geo->numIndexes, c.numIndexes);
		if (c.numIndexes == 0) {
			EXPECT_EQ(surf->geo->ambientCache, nullptr) << "nothing drawn, no vertex cache";
			continue;
		}
		EXPECT_NEAR(Verts(surf)[7].color[0], c.brightness, 1);
	}
}

TEST_F(Deform, ExpandMoveAndTurbulentChangeEveryVertexAndShareTheSourceIndexes) {
	struct Case {
		const char *body;
		kaVec3 move;
		float sAdded, tAdded;
	};
	const float x = 100.0f;
	// turbulent: f = 0.25 + (0.25 + 2 * (x * 0.003)), the time offset counted twice
	const float f = 0.25f + (0.25f + 2.0f * float(double(x) * 0.003));
	decls.table.TableLookup(f);
	const Case cases[] = {
		{"{ deform expand -2 { blend add map _white } }", kaVec3(-2, 0, 0), 0, 0},
		{"{ deform move 5 { blend add map _white } }", kaVec3(5, 0, 0), 0, 0},
		{"{ deform turbulent ramp 1.5 0.25 2 { blend add map _white } }", kaVec3(0, 0, 0),
			1.5f * decls.table.TableLookup(f), 1.5f * decls.table.TableLookup(f + 0.5f)},
	};
	for (const Case &c : cases) {
		srfTriangles_s *tri = Quad(kaVec3(x, 0, 0), kaVec3(x, 0, 0), kaVec3(x, 0, 0), kaVec3(x, 0, 0));
		const drawSurf_t *surf = Draw(tri, Material(c.body));
		ASSERT_NE(surf->geo, tri) << c.body;
		EXPECT_EQ(surf->geo->indexes, tri->indexes) << c.body;
		const kaDrawVert *v = Verts(surf);
		for (int i = 0; i < 4; i++) {
			ExpectNear(v[i].xyz, tri->verts[i].xyz + c.move, c.body, 1e-4f);
			EXPECT_FLOAT_EQ(v[i].st.x, tri->verts[i].st.x + c.sAdded) << c.body;
			EXPECT_FLOAT_EQ(v[i].st.y, tri->verts[i].st.y + c.tAdded) << c.body;
			EXPECT_EQ(v[i].normal, kaVec3(1, 0, 0)) << c.body << ": copied whole";
		}
	}

	// a lit material gets tangents and normals from the deformed triangles
	srfTriangles_s *tri = Quad(kaVec3(x, -5, -5), kaVec3(x, -5, 5), kaVec3(x, 5, 5), kaVec3(x, 5, -5));
	for (int i = 0; i < 4; i++) tri->verts[i].normal.Zero();
	const kaDrawVert *v = Verts(Draw(tri, Material("{ deform move 1 diffusemap _white }")));
	EXPECT_NEAR(std::fabs(v[0].normal.x), 1.0f, 0.01f);
}

// An eye of two triangles at x = 100, a marker triangle at its origin behind
// it and one at its target in front; islands beyond these three come from
// more markers.
TEST_F(Deform, EyeballsAimTheirTextureFromTheOriginMarkerAtTheTargetMarker) {
	const kaMaterial *eyeball = Material("{ deform eyeBall { blend add map _white } }");
	const corners_t eye = {kaVec3(100, -5, -5), kaVec3(100, 5, -5), kaVec3(100, 5, 5), kaVec3(100, -5, 5)};
	const corners_t origin = {kaVec3(105, 0, 0), kaVec3(106, 0, 0), kaVec3(105, 1, 0)};
	const corners_t target = {kaVec3(50, 0, 0), kaVec3(51, 0, 0), kaVec3(50, 1, 0)};
	corners_t corners = eye;
	corners.insert(corners.end(), origin.begin(), origin.end());
	corners.insert(corners.end(), target.begin(), target.end());
	const std::vector<int> indexes = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9};
	srfTriangles_s *tri = Surface(corners, indexes);
	const drawSurf_t *surf = Draw(tri, eyeball);
	ASSERT_NE(surf->geo, tri);
	ASSERT_EQ(surf->geo->numIndexes, 6) << "only the eye is drawn";
	for (int i = 0; i < 6; i++) EXPECT_EQ(surf->geo->indexes[i], indexes[size_t(i)]);
	// vec = (-1, 0, 0), the origin triangle's normal (0, 0, 1): s along +z, t along -y
	const kaVec3 mid(105.5f, 0.5f, 0);
	const kaDrawVert *v = Verts(surf);
	for (int i = 0; i < 4; i++) {
		const kaVec3 d = eye[size_t(i)] - mid;
		EXPECT_NEAR(v[i].st.x, d.z + 0.5f, 1e-3f) << i;
		EXPECT_NEAR(v[i].st.y, -d.y + 0.5f, 1e-3f) << i;
		ExpectNear(v[i].xyz, eye[size_t(i)], "eye vertex");
	}
	EXPECT_EQ(v[4].xyz, kaVec3(0, 0, 0)) << "marker vertexes are not written";

	// two or four islands draw undeformed, with a line in every view
	struct Case {
		std::vector<int> indexes;
		std::string printed;
	} cases[] = {
		{{0, 1, 2, 0, 2, 3, 4, 5, 6}, "R_EyeballDeform: 2 triangle islands\n"},
		{{0, 1, 2, 4, 5, 6, 7, 8, 9, 3, 3, 3}, "R_EyeballDeform: 4 triangle islands\n"},
	};
	for (const Case &c : cases) {
		for (int view = 0; view < 2; view++) {
			Printed();
			srfTriangles_s *bad = Surface(corners, c.indexes);
			EXPECT_EQ(Draw(bad, eyeball)->geo, bad);
			EXPECT_EQ(Printed(), c.printed);
		}
	}

	// an island of 21 triangles warns instead of ending the frame; 121 triangles are too many
	corners_t fan = {kaVec3(100, 0, 0)};
	std::vector<int> fanIndexes;
	for (int i = 0; i < 122; i++) {
		fan.push_back(kaVec3(100, std::cos(i * 0.05f) * 10, std::sin(i * 0.05f) * 10));
		if (i) fanIndexes.insert(fanIndexes.end(), {0, i, i + 1});
	}
	srfTriangles_s *big = Surface(fan, std::vector<int>(fanIndexes.begin(), fanIndexes.begin() + 21 * 3));
	EXPECT_EQ(Draw(big, eyeball)->geo, big);
	EXPECT_EQ(Warnings(), std::vector<std::string>{"MAX_EYEBALL_TRIS"});
	Printed();
	srfTriangles_s *huge = Surface(fan, fanIndexes);
	EXPECT_EQ(Draw(huge, eyeball)->geo, huge);
	EXPECT_EQ(Printed(), "R_EyeballDeform: too many triangles in surface");
}

TEST_F(Deform, ParticlesSpawnOverTheSurfaceByAreaOrOnEveryTriangleAndRepeatForTheSameEntity) {
	Particles("count 10 time 1 bunching 0 size 2");
	const kaMaterial *byArea = Material("{ deform particle sparks { blend add map _white } }");
	const kaMaterial *perTriangle = Material("{ deform particle2 sparks { blend add map _white } }");
	// a square of 64 x 64 units: 4096 units of area give the stage's count once
	auto square = [&] {
		return Quad(kaVec3(100, -32, -32), kaVec3(100, 32, -32), kaVec3(100, 32, 32), kaVec3(100, -32, 32));
	};
	view->renderView.time = 500;
	struct Case {
		const kaMaterial *material;
		int surfaces;
	} cases[] = {{byArea, 1}, {perTriangle, 2}};
	for (const Case &c : cases) {
		view = NewView(vec3_origin);
		view->renderView.time = 500;
		srfTriangles_s *tri = square();
		EXPECT_EQ(Draw(tri, c.material)->geo, tri) << "the emitter surface stays";
		ASSERT_EQ(view->numDrawSurfs, 1 + c.surfaces);
		for (int i = 1; i <= c.surfaces; i++) {
			const drawSurf_t *p = view->drawSurfs[i];
			EXPECT_EQ(p->geo->numVerts, 40);
			EXPECT_EQ(p->geo->numIndexes, 60);
			EXPECT_EQ(p->material, decls.Get("textures/spark"));
			EXPECT_TRUE(p->dsFlags & DSF_HALF_RES_PARTICLE);
			for (int k = 0; k < p->geo->numVerts; k++) {
				EXPECT_NEAR(p->geo->verts[k].xyz.x, 100.0f, 4.0f);
				EXPECT_LE(std::fabs(p->geo->verts[k].xyz.y), 36.0f);
			}
		}
	}

	// the same entity parameters give the same particles; another diversity others
	auto positions = [&](float d) {
		diversity = d;
		view = NewView(vec3_origin);
		view->renderView.time = 500;
		Draw(square(), byArea);
		std::vector<float> out;
		const srfTriangles_s *p = view->drawSurfs[1]->geo;
		for (int k = 0; k < p->numVerts; k++) out.push_back(p->verts[k].xyz.y);
		return out;
	};
	EXPECT_EQ(positions(0.25f), positions(0.25f));
	EXPECT_NE(positions(0.25f), positions(0.5f));

	// a count by area whose vertexes would pass a frame-memory block (a fatal
	// request) is held to the particles one block holds: 16384 units of area
	// ask for four times the stage's count
	Particles("count 4096 time 1 bunching 0 size 2");
	view = NewView(vec3_origin);
	view->renderView.time = 500;
	Draw(Quad(kaVec3(100, -64, -64), kaVec3(100, 64, -64), kaVec3(100, 64, 64), kaVec3(100, -64, 64)), byArea);
	ASSERT_EQ(view->numDrawSurfs, 2);
	EXPECT_EQ(view->drawSurfs[1]->geo->numVerts, (MEMORY_BLOCK_SIZE - 16) / int(4 * sizeof(kaDrawVert)) * 4);
}

TEST_F(Deform, ParticleCyclesStopTimesAndSkippingLeaveParticlesOut) {
	struct Case {
		const char *stage;
		int time;
		float stop;
		bool skip;
		int particleSurfaces;
	} cases[] = {
		{"count 10 time 1 bunching 0 cycles 1", 500, 0, false, 1},
		{"count 10 time 1 bunching 0 cycles 1", 1500, 0, false, 0},  // the second cycle is not run
		{"count 10 time 1 bunching 0", 1500, 0, false, 1},
		{"count 10 time 1 bunching 0", 1500, 1.0f, false, 0},  // their cycle began at the stop time
		{"count 10 time 1 bunching 0", 1500, 1.2f, false, 1},
		{"count 10 time 1 bunching 0", 500, 0, true, 0},
		{"count 10 time 1 bunching 0 hidden", 500, 0, false, 0},
	};
	const kaMaterial *perTriangle = Material("{ deform particle2 sparks { blend add map _white } }");
	for (const Case &c : cases) {
		Particles(c.stage);
		r_skipParticles.SetInteger(c.skip ? 1 : 0);
		stopTime = c.stop;
		view = NewView(vec3_origin);
		view->renderView.time = c.time;
		srfTriangles_s *tri = Surface({kaVec3(100, 0, 0), kaVec3(100, 10, 0), kaVec3(100, 0, 10)}, {0, 1, 2});
		EXPECT_EQ(Draw(tri, perTriangle)->geo, tri);
		EXPECT_EQ(view->numDrawSurfs, 1 + c.particleSurfaces) << c.stage << " at " << c.time << " stop " << c.stop;
	}
}

TEST_F(Deform, TheOutlineOfATriangleSetFollowsItsBoundaryEdges) {
	struct Case {
		int numVerts;
		std::vector<int> indexes;
		std::vector<int> outline;
	} cases[] = {
		{4, {0, 1, 2, 0, 2, 3}, {0, 1, 2, 3}},
		{4, {2, 3, 0, 2, 0, 1}, {2, 3, 0, 1}},
		{5, {0, 1, 2, 0, 2, 3, 0, 3, 4}, {0, 1, 2, 3, 4}},
		{3, {0, 1, 2}, {0, 1, 2}},
		{3, {0, 1}, {0}},
	};
	for (const Case &c : cases) {
		corners_t corners;
		for (int i = 0; i < c.numVerts; i++) corners.push_back(kaVec3(float(i), 0, 0));
		srfTriangles_s *tri = Surface(corners, c.indexes);
		glIndex_t out[8] = {};
		const int n = R_WindingFromTriangles(tri, out);
		EXPECT_EQ(std::vector<int>(out, out + n), c.outline);
	}
}

}  // namespace
