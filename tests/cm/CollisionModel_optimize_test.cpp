// Optimising built models: merging coplanar polygons (with straight seams
// joined and the edge cap kept), internal edges, edge normals, compaction,
// the splitting rule of the axial tree; and traces through a model agreeing
// before and after it is optimised.
#include "cm/CollisionFixture.h"

#include <random>

using namespace cm_test;

namespace {

struct Poly {
	std::vector<kaVec3> points;  // counter-clockwise seen from the front
	const kaMaterial *material;
};

kaPlane PlaneOf(const std::vector<kaVec3> &pts) {
	kaVec3 n = (pts[1] - pts[0]).Cross(pts[2] - pts[1]);
	n.Normalize();
	kaPlane plane;
	plane.SetNormal(n);
	plane.FitThroughPoint(pts[0]);
	return plane;
}

class OptimizeTest : public CollisionTest {
protected:
	void TearDown() override {
		for (cm_model_t *m : made) {
			cm.FreeModel(m);
		}
		cm.ShutdownHash();
		CollisionTest::TearDown();
	}
	// The polygons made as the builder makes them, in a tree, then finished
	// (or given only their edge normals).
	cm_model_t *Make(const std::vector<Poly> &polys, bool finish = true) {
		cm_model_t *m = cm.AllocModel();
		m->name = "soup";
		m->rootNode = cm.AllocNode(m, 8);
		m->rootNode->axis = -1;
		m->numNodes = 1;
		cm.SetupHash();
		cm.ClearHash(Cube(2048));
		for (const Poly &p : polys) {
			kaFixedWinding w;
			for (const kaVec3 &v : p.points) {
				w.AddPoint(v);
			}
			cm.CreatePolygon(m, &w, PlaneOf(p.points), p.material, 1);
		}
		cm.CreateAxialBSPTree(m, m->rootNode);
		if (finish) {
			cm.FinishModel(m);
		} else {
			cm.checkCount++;
			cm.CalculateEdgeNormals(m, m->rootNode);
			cm.FinishModelStatistics(m);
		}
		made.push_back(m);
		return m;
	}
	std::vector<cm_model_t *> made;
};

// A quad as two triangles sharing its diagonal.
std::vector<Poly> SplitQuad(const kaVec3 &a, const kaVec3 &b, const kaVec3 &c, const kaVec3 &d, const kaMaterial *m1,
	const kaMaterial *m2) {
	return {{{a, b, c}, m1}, {{a, c, d}, m2}};
}

}  // namespace

TEST_F(OptimizeTest, CoplanarNeighboursOfOneMaterialMerge) {
	const kaMaterial *stone = FakeMaterial(1), *metal = FakeMaterial(2);
	const kaVec3 a(0, 0, 0), b(64, 0, 0), c(64, 64, 0), d(0, 64, 0);
	std::vector<Poly> lifted = SplitQuad(a, b, c, d, stone, stone);
	for (kaVec3 &v : lifted[1].points) {
		v.z += 0.02f;  // (the vertices still meet within the match distance)
	}
	// an arrow head: the two triangles' union is concave at (16, 16)
	const std::vector<Poly> dart = {{{a, b, kaVec3(16, 16, 0)}, stone}, {{a, kaVec3(16, 16, 0), d}, stone}};
	// two squares side by side: the seam goes and the straight sides become one edge
	const std::vector<Poly> strip = {{{a, b, c, d}, stone},
		{{b, kaVec3(128, 0, 0), kaVec3(128, 64, 0), c}, stone}};
	struct Case {
		const char *name;
		std::vector<Poly> polys;
		size_t polygons;
		int edgesOfFirst;
		int modelEdges;
	};
	const Case cases[] = {
		{"square", SplitQuad(a, b, c, d, stone, stone), 1, 4, 5},
		{"two materials", SplitQuad(a, b, c, d, stone, metal), 2, 3, 6},
		{"planes apart", lifted, 2, 3, 6},
		{"concave union", dart, 2, 3, 6},
		{"straight sides", strip, 1, 4, 5},
	};
	for (const Case &k : cases) {
		const cm_model_t *m = Make(k.polys);
		const auto polys = Polygons(m);
		ASSERT_EQ(polys.size(), k.polygons) << k.name;
		EXPECT_EQ(polys[0]->numEdges, k.edgesOfFirst) << k.name;
		EXPECT_EQ(m->numMergedPolygons, k.polygons == 1 ? 1 : 0) << k.name;
		EXPECT_EQ(m->numEdges, k.modelEdges) << k.name;  // edge 0 and the edges still used
		EXPECT_EQ(m->numPolygons, int(k.polygons)) << k.name;
	}
}

TEST_F(OptimizeTest, MergedPolygonsNeverExceedTheEdgeLimit) {
	// a fan of 100 triangles from one corner of a convex 100-gon: merging
	// without a limit would end in one polygon of 100 edges
	std::vector<kaVec3> ring;
	for (int i = 0; i < 100; i++) {
		const float angle = 2.0f * kaMath::PI * float(i) / 100.0f;
		ring.push_back(kaVec3(512.0f * cosf(angle), 512.0f * sinf(angle), 0.0f));
	}
	std::vector<Poly> fan;
	for (int i = 1; i + 1 < 100; i++) {
		fan.push_back({{ring[0], ring[i], ring[i + 1]}, FakeMaterial(1)});
	}
	const cm_model_t *m = Make(fan);
	const auto polys = Polygons(m);
	EXPECT_GT(polys.size(), 1u);
	int most = 0;
	for (const cm_polygon_t *p : polys) {
		EXPECT_LE(p->numEdges, CM_MAX_POLYGON_EDGES);
		most = std::max(most, p->numEdges);
	}
	EXPECT_GE(most, CM_MAX_POLYGON_EDGES - 1);
	// the merged pieces still cover the disc
	const cmHandle_t h = cm.AddModel(made.back());
	made.pop_back();
	std::mt19937 rng(4);
	std::uniform_real_distribution<float> pos(-450.0f, 450.0f);
	for (int i = 0; i < 200; i++) {
		const float x = pos(rng), y = pos(rng);
		if (x * x + y * y > 480.0f * 480.0f) continue;
		trace_t tr;
		cm.Translation(&tr, kaVec3(x, y, 10), kaVec3(x, y, -10), nullptr, mat3_identity, -1, h, vec3_origin,
			mat3_identity);
		ASSERT_LT(tr.fraction, 1.0f) << x << " " << y;
	}
}

TEST_F(OptimizeTest, EdgesInsideFlatSurfacesBecomeInternal) {
	MaterialWith("textures/opt/water", CONTENTS_WATER);
	MaterialWith("textures/opt/grate", CONTENTS_SOLID, CT_TWO_SIDED);
	const kaVec3 a(0, 0, 0), b(64, 0, 0), c(64, 64, 0), d(0, 64, 0);
	const kaMaterial *stone = FakeMaterial(1), *metal = FakeMaterial(2);
	struct Case {
		const char *name;
		std::vector<Poly> polys;
		int internal;
	};
	const Case cases[] = {
		// coplanar and of one contents, but of two materials (so not merged)
		{"flat", SplitQuad(a, b, c, d, stone, metal), 1},
		{"other contents", SplitQuad(a, b, c, d, stone, MaterialWith("textures/opt/water", CONTENTS_WATER)), 0},
		{"two-sided", SplitQuad(a, b, c, d, stone, MaterialWith("textures/opt/grate", CONTENTS_SOLID, CT_TWO_SIDED)),
			1},
		// the outer corner of a box: floor and wall meeting at 90 degrees
		{"outer corner", {{{a, b, c, d}, stone}, {{b, a, kaVec3(0, 0, -64), kaVec3(64, 0, -64)}, stone}}, 0},
		// the inner corner of a room: it can never be touched first
		{"inner corner", {{{a, b, c, d}, stone}, {{b, a, kaVec3(0, 0, 64), kaVec3(64, 0, 64)}, metal}}, 1},
	};
	for (const Case &k : cases) {
		const cm_model_t *m = Make(k.polys);
		EXPECT_EQ(m->numInternalEdges, k.internal) << k.name;
	}
	// (the two-sided polygon itself is skipped; the other one finds the edge)
}

TEST_F(OptimizeTest, EdgeNormalsBendSmoothlyUnlessTheEdgeIsSharp) {
	// a box: every edge normal is the sum of its two unit face normals
	ModelBuilder box("box");
	box.AddBox(Cube(32), CONTENTS_SOLID, true, false);
	cm_model_t *m = box.Build(cm);
	made.push_back(m);
	for (int i = 1; i < m->numEdges; i++) {
		const kaVec3 &n = m->edges[i].normal;
		EXPECT_NEAR(n.Length(), sqrtf(2.0f), 1e-5f) << i;
		int axes = 0;
		for (int k = 0; k < 3; k++) {
			axes += fabsf(fabsf(n[k]) - 1.0f) < 1e-5f;
		}
		EXPECT_EQ(axes, 2) << i;
	}
	EXPECT_EQ(m->numSharpEdges, 0);

	// a thin wedge: its two faces meet at about 11 degrees, the normals' dot
	// product below -0.7, so the ridge is sharp with a normal of length 10/3
	ModelBuilder wedge("wedge");
	wedge.AddPolygon({kaVec3(0, 0, 0), kaVec3(0, 64, 0), kaVec3(-64, 64, 6), kaVec3(-64, 0, 6)});
	wedge.AddPolygon({kaVec3(0, 64, 0), kaVec3(0, 0, 0), kaVec3(-64, 0, -6), kaVec3(-64, 64, -6)});
	m = wedge.Build(cm);
	made.push_back(m);
	int sharp = 0;
	for (int i = 1; i < m->numEdges; i++) {
		if (m->edges[i].numUsers == 2) {
			EXPECT_NEAR(m->edges[i].normal.Length(), 10.0f / 3.0f, 1e-4f);
			EXPECT_GT(m->edges[i].normal.x, 0.99f * 10.0f / 3.0f);  // it points out of the ridge
			sharp++;
		}
	}
	EXPECT_EQ(sharp, 1);
	EXPECT_EQ(m->numSharpEdges, 1);
}

TEST_F(OptimizeTest, SmallCrowdedNodesSplitAndStraddlersStay) {
	// triangles with bounds faces all over a 63-unit cube: with more than 128
	// polygons the node splits although it is below the minimum size
	for (const int count : {100, 200}) {
		ModelBuilder b("crowd");
		for (int i = 0; i < count; i++) {
			const float x = float(i % 10) * 6.0f, y = float(i / 10 % 10) * 6.0f, z = float(i / 100) * 30.0f;
			b.AddPolygon({kaVec3(x, y, z), kaVec3(x + 3, y, z), kaVec3(x, y + 3, z + 1)});
		}
		b.AddPolygon({kaVec3(0, 0, 0), kaVec3(63, 0, 0), kaVec3(63, 63, 63)});
		cm_model_t *m = b.Build(cm);
		made.push_back(m);
		EXPECT_EQ(m->rootNode->axis != -1, count == 200) << count;
		if (count == 200) {
			// the large triangle crosses every split below the root
			bool atRoot = false;
			for (const cm_polygonRef_t *r = m->rootNode->polygons; r; r = r->next) {
				atRoot = atRoot || (r->polygon && r->polygon->bounds[1].x == 63.0f);
			}
			EXPECT_TRUE(atRoot);
		}
	}
}

// Scattered boxes and a flight of steps, each a solid block.
std::vector<std::pair<kaBounds, int>> SceneBlocks(unsigned seed) {
	std::vector<std::pair<kaBounds, int>> blocks;
	std::mt19937 rng(seed);
	std::uniform_int_distribution<int> cell(-6, 6), size(1, 4);
	for (int i = 0; i < 40; i++) {
		const kaVec3 lo(float(cell(rng)) * 64.0f, float(cell(rng)) * 64.0f, float(cell(rng)) * 32.0f);
		const kaVec3 hi = lo + kaVec3(float(size(rng)) * 32.0f, float(size(rng)) * 32.0f, float(size(rng)) * 16.0f);
		blocks.push_back({kaBounds(lo, hi), i % 3});
	}
	for (int s = 0; s < 12; s++) {
		const float x = 500.0f + 16.0f * float(s);
		blocks.push_back({kaBounds(kaVec3(x, 0, 0), kaVec3(x + 16, 128, 8.0f * float(s + 1))), 4});
	}
	return blocks;
}

// The blocks' faces, each quad as two triangles.
std::vector<Poly> SceneTriangles(const std::vector<std::pair<kaBounds, int>> &blocks) {
	std::vector<Poly> polys;
	const int faces[6][4] = {{3, 2, 1, 0}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
	for (const auto &block : blocks) {
		kaVec3 c[8];
		block.first.ToPoints(c);
		for (const auto &f : faces) {
			for (const Poly &p : SplitQuad(c[f[0]], c[f[1]], c[f[2]], c[f[3]], FakeMaterial(block.second),
					 FakeMaterial(block.second))) {
				polys.push_back(p);
			}
		}
	}
	return polys;
}

TEST_F(OptimizeTest, TracesAgreeBeforeAndAfterOptimising) {
	const auto blocks = SceneBlocks(21);
	const std::vector<Poly> scene = SceneTriangles(blocks);
	cm_model_t *rawModel = Make(scene, false);
	cm_model_t *optimized = Make(scene, true);
	made.clear();
	const cmHandle_t raw = cm.AddModel(rawModel);
	const cmHandle_t opt = cm.AddModel(optimized);
	EXPECT_GT(optimized->numMergedPolygons, 200);
	EXPECT_GT(optimized->numInternalEdges, 10);
	EXPECT_LT(optimized->numEdges, rawModel->numEdges);

	std::mt19937 rng(8);
	std::uniform_real_distribution<float> pos(-450.0f, 700.0f), half(2.0f, 20.0f), unit(-1.0f, 1.0f);
	int hits = 0, compared = 0;
	for (int i = 0; i < 3000; i++) {
		const kaVec3 start(pos(rng), pos(rng), pos(rng) * 0.5f);
		kaVec3 dir(unit(rng), unit(rng), unit(rng));
		dir.Normalize();
		const kaVec3 end = start + dir * 600.0f;
		const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-half(rng), -half(rng), -half(rng)),
			kaVec3(half(rng), half(rng), half(rng))));
		const kaTraceModel *t = i % 2 ? &trm : nullptr;
		// from the open only: internal edges are the ones no trace from
		// outside the solids can meet first
		const kaBounds reach = (t ? trm.bounds : kaBounds(vec3_origin, vec3_origin)).Translate(start).Expand(1.0f);
		bool inside = false;
		for (const auto &block : blocks) {
			inside = inside || block.first.IntersectsBounds(reach);
		}
		if (inside) {
			continue;
		}
		const int touching = cm.Contents(start, t, mat3_identity, -1, raw, vec3_origin, mat3_identity);
		ASSERT_EQ(touching, cm.Contents(start, t, mat3_identity, -1, opt, vec3_origin, mat3_identity)) << i;
		if (touching) {
			// a box already through a face may catch on the triangles' seam
			// inside it, which merging removes
			continue;
		}
		trace_t a, b;
		cm.Translation(&a, start, end, t, mat3_identity, -1, raw, vec3_origin, mat3_identity);
		cm.Translation(&b, start, end, t, mat3_identity, -1, opt, vec3_origin, mat3_identity);
		ASSERT_NEAR(a.fraction, b.fraction, 1e-4f) << i << " from " << start.ToString() << " to " << end.ToString();
		hits += a.fraction < 1.0f;
		compared++;
	}
	EXPECT_GT(compared, 1500);
	EXPECT_GT(hits, 300);
}
