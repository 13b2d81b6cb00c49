// Oracles for the traces: the same world with its polygons and brushes all on
// one node (every polygon tested) answers exactly as through its axial tree;
// point traces agree with a ray cast against every polygon in double
// precision; and a placed, turned model answers as the unplaced model does for
// the query brought into its frame.
#include "cm/CollisionFixture.h"
#include "support/Fnv1a.h"

#include <cmath>
#include <functional>
#include <random>

using namespace cm_test;

namespace {

// Boxes, single triangles and quads scattered through a 1000-unit cube.
void BuildSoup(ModelBuilder &b, unsigned seed) {
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> pos(-450.0f, 450.0f), size(8.0f, 96.0f), unit(-1.0f, 1.0f);
	for (int i = 0; i < 40; i++) {
		const kaVec3 lo(pos(rng), pos(rng), pos(rng));
		b.AddBox(kaBounds(lo, lo + kaVec3(size(rng), size(rng), size(rng))), i % 5 ? CONTENTS_SOLID : CONTENTS_WATER);
	}
	for (int i = 0; i < 160; i++) {
		const kaVec3 c(pos(rng), pos(rng), pos(rng));
		std::vector<kaVec3> pts;
		const int n = i % 3 ? 3 : 4;
		kaVec3 u(unit(rng), unit(rng), unit(rng)), v(unit(rng), unit(rng), unit(rng));
		u.Normalize();
		v = v - u * (u * v);
		v.Normalize();
		const float r = size(rng);
		for (int k = 0; k < n; k++) {
			const float a = 2.0f * kaMath::PI * float(k) / float(n);
			pts.push_back(c + u * (r * cosf(a)) + v * (r * sinf(a)));
		}
		b.AddPolygon(pts, i % 7 ? CONTENTS_SOLID : CONTENTS_PLAYERCLIP);
	}
}

kaVec3 RandomUnit(std::mt19937 &rng) {
	std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
	kaVec3 d;
	do {
		d.Set(unit(rng), unit(rng), unit(rng));
	} while (d.LengthSqr() < 0.01f || d.LengthSqr() > 1.0f);
	d.Normalize();
	return d;
}

// The nearest stop of a point moving from s to e against every polygon, in
// double precision; ambiguous when the ray passes within 0.01 of an edge of a
// polygon it would otherwise hit or miss.
float RayCastFraction(const cm_model_t *m, const kaVec3 &s, const kaVec3 &e, int mask, bool &ambiguous) {
	double best = 1.0;
	ambiguous = false;
	std::vector<const cm_polygon_t *> polys;
	std::function<void(const cm_node_t *)> collect = [&](const cm_node_t *n) {
		for (const cm_polygonRef_t *r = n->polygons; r; r = r->next) {
			if (r->polygon) polys.push_back(r->polygon);
		}
		if (n->axis != -1) {
			collect(n->children[0]);
			collect(n->children[1]);
		}
	};
	collect(m->rootNode);
	for (const cm_polygon_t *p : polys) {
		if (!(p->contents & mask)) continue;
		const kaVec3 &n = p->plane.Normal();
		const double d1 = double(n.x) * s.x + double(n.y) * s.y + double(n.z) * s.z + p->plane.d;
		const double d2 = double(n.x) * e.x + double(n.y) * e.y + double(n.z) * e.z + p->plane.d;
		if (!(d2 - 0.25 < 0.0) || d1 < 0.0 || !(d1 - d2 > 0.0)) continue;
		// where the line crosses the plane, and whether inside the polygon
		const double t = d1 / (d1 - d2);
		const double c[3] = {s.x + t * (double(e.x) - s.x), s.y + t * (double(e.y) - s.y), s.z + t * (double(e.z) - s.z)};
		bool inside = true;
		double nearest = 1e30;
		for (int i = 0; i < p->numEdges; i++) {
			const int en = p->edges[i];
			const cm_edge_t &edge = m->edges[en < 0 ? -en : en];
			const kaVec3 &a = m->vertices[edge.vertexNums[en < 0]].point;
			const kaVec3 &b = m->vertices[edge.vertexNums[en > 0]].point;
			const double dir[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
			// out = dir x n points out of the polygon
			const double out[3] = {dir[1] * n.z - dir[2] * n.y, dir[2] * n.x - dir[0] * n.z, dir[0] * n.y - dir[1] * n.x};
			const double len = sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
			const double side = ((c[0] - a.x) * out[0] + (c[1] - a.y) * out[1] + (c[2] - a.z) * out[2]) / len;
			inside = inside && side < 0.0;
			nearest = fmin(nearest, fabs(side));
		}
		const double f = fmax(0.0, (d1 - 0.25) / (d1 - d2));
		if (nearest < 0.01 && f < best + 1e-4) {
			ambiguous = true;
		}
		if (inside && f < best) {
			best = f;
		}
	}
	return float(best);
}

}  // namespace

class OracleTest : public CollisionTest {
protected:
	void SetUp() override {
		CollisionTest::SetUp();
		ModelBuilder a("tree"), b("flat");
		BuildSoup(a, 1234);
		BuildSoup(b, 1234);
		tree = a.Add(cm, true);
		flat = b.Add(cm, false);
	}
	cmHandle_t tree = -1, flat = -1;
};

TEST_F(OracleTest, TreeWalkEqualsTestingEveryPolygon) {
	ASSERT_GT(cm.models[tree]->numNodes, 20);
	ASSERT_EQ(cm.models[flat]->numNodes, 1);
	std::mt19937 rng(99);
	std::uniform_real_distribution<float> pos(-500.0f, 500.0f), length(1.0f, 900.0f), half(1.0f, 24.0f),
		angle(-175.0f, 175.0f), pick(0.0f, 1.0f);
	const int masks[] = {-1, CONTENTS_SOLID, CONTENTS_WATER | CONTENTS_PLAYERCLIP};
	int hits = 0, turns = 0, touching = 0;
	for (int i = 0; i < 1500; i++) {
		const kaVec3 start(pos(rng), pos(rng), pos(rng));
		const kaVec3 end = start + RandomUnit(rng) * length(rng);
		const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-half(rng), -half(rng), -half(rng)),
			kaVec3(half(rng), half(rng), half(rng))));
		const kaTraceModel *t = i % 3 ? &trm : nullptr;
		const kaMat3 axis = pick(rng) < 0.5f ? mat3_identity : kaAngles(angle(rng), angle(rng), angle(rng)).ToMat3();
		const int mask = masks[i % 3];

		trace_t a, b;
		cm.Translation(&a, start, end, t, axis, mask, tree, vec3_origin, mat3_identity);
		cm.Translation(&b, start, end, t, axis, mask, flat, vec3_origin, mat3_identity);
		ASSERT_EQ(a.fraction, b.fraction) << "translation " << i;
		ASSERT_EQ(a.endPos, b.endPos) << "translation " << i;
		hits += a.fraction < 1.0f;

		if (i % 4 == 0) {
			const kaRotation rotation(start + RandomUnit(rng) * length(rng) * 0.1f, RandomUnit(rng),
				i % 8 ? angle(rng) : angle(rng) * 3.0f);
			cm.Rotation(&a, start, rotation, t, axis, mask, tree, vec3_origin, mat3_identity);
			cm.Rotation(&b, start, rotation, t, axis, mask, flat, vec3_origin, mat3_identity);
			ASSERT_EQ(a.fraction, b.fraction) << "rotation " << i;
			ASSERT_EQ(a.endPos, b.endPos) << "rotation " << i;
			turns += a.fraction < 1.0f;
		}
		const int ca = cm.Contents(start, t, axis, mask, tree, vec3_origin, mat3_identity);
		ASSERT_EQ(ca, cm.Contents(start, t, axis, mask, flat, vec3_origin, mat3_identity)) << "contents " << i;
		touching += ca != 0;
	}
	// the cases meet things often enough to mean something
	EXPECT_GT(hits, 120);
	EXPECT_GT(turns, 15);
	EXPECT_GT(touching, 25);
}

TEST_F(OracleTest, WideTurnsThroughTheTreeEqualTestingEveryPolygon) {
	// points far from the axis turning far, whose arcs stray well off their
	// chords, and boxes turning about an axis through themselves, whose edges
	// behind one face of a block may meet an edge it shares with another
	std::mt19937 rng(11);
	std::uniform_real_distribution<float> pos(-500.0f, 500.0f), radius(40.0f, 300.0f), angle(90.0f, 175.0f),
		half(8.0f, 40.0f), offset(-4.0f, 4.0f), pick(0.0f, 1.0f);
	int hits = 0;
	for (int i = 0; i < 600; i++) {
		const float x = pos(rng);
		const float y = pos(rng);
		const float z = pos(rng);
		const kaVec3 start(x, y, z);
		const kaVec3 dir = RandomUnit(rng);
		const float sense = pick(rng) < 0.5f ? -1.0f : 1.0f;
		const float turn = sense * angle(rng);
		kaTraceModel trm;
		kaVec3 pivot = start;
		if (i % 2) {
			const float h = half(rng);
			trm = BoxTrm(Cube(h));
			const float ox = offset(rng);
			const float oy = offset(rng);
			const float oz = offset(rng);
			pivot += kaVec3(ox, oy, oz);
		} else {
			pivot += RandomUnit(rng) * radius(rng);
		}
		const kaTraceModel *t = i % 2 ? &trm : nullptr;
		const kaRotation rotation(pivot, dir, turn);
		trace_t a, b;
		cm.Rotation(&a, start, rotation, t, mat3_identity, -1, tree, vec3_origin, mat3_identity);
		cm.Rotation(&b, start, rotation, t, mat3_identity, -1, flat, vec3_origin, mat3_identity);
		ASSERT_EQ(a.fraction, b.fraction) << i;
		ASSERT_EQ(a.endPos, b.endPos) << i;
		hits += a.fraction < 1.0f;
	}
	EXPECT_GT(hits, 60);
}

TEST_F(OracleTest, TracesLyingInASplitPlaneReachBothSides) {
	// along the root's split plane itself the walk hands both children the
	// whole segment
	const cm_node_t *root = cm.models[tree]->rootNode;
	ASSERT_NE(root->axis, -1);
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> pos(-500.0f, 500.0f);
	const kaTraceModel trm = BoxTrm(Cube(4));
	int hits = 0;
	for (int i = 0; i < 400; i++) {
		kaVec3 start(pos(rng), pos(rng), pos(rng)), end(pos(rng), pos(rng), pos(rng));
		start[root->axis] = end[root->axis] = root->dist;
		const kaTraceModel *t = i % 2 ? &trm : nullptr;
		trace_t a, b;
		cm.Translation(&a, start, end, t, mat3_identity, -1, tree, vec3_origin, mat3_identity);
		cm.Translation(&b, start, end, t, mat3_identity, -1, flat, vec3_origin, mat3_identity);
		ASSERT_EQ(a.fraction, b.fraction) << i;
		hits += a.fraction < 1.0f;
	}
	EXPECT_GT(hits, 20);
}

TEST_F(OracleTest, PointTracesAgreeWithARayCastAgainstEveryPolygon) {
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> pos(-500.0f, 500.0f), length(1.0f, 1200.0f);
	int compared = 0, hits = 0;
	for (int i = 0; i < 3000; i++) {
		const kaVec3 start(pos(rng), pos(rng), pos(rng));
		const kaVec3 end = start + RandomUnit(rng) * length(rng);
		bool ambiguous;
		const float expected = RayCastFraction(cm.models[tree], start, end, -1, ambiguous);
		if (ambiguous) {
			continue;
		}
		trace_t tr;
		cm.Translation(&tr, start, end, nullptr, mat3_identity, -1, tree, vec3_origin, mat3_identity);
		ASSERT_NEAR(tr.fraction, expected, 2e-5f) << i << " from " << start.ToString() << " to " << end.ToString();
		compared++;
		hits += expected < 1.0f;
	}
	EXPECT_GT(compared, 2700);
	EXPECT_GT(hits, 250);
}

TEST_F(OracleTest, PlacedModelsAnswerAsInTheirOwnFrame) {
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> pos(-500.0f, 500.0f), length(1.0f, 900.0f), angle(-170.0f, 170.0f);
	const kaVec3 origin(1000, -2000, 300);
	const kaMat3 axis = kaAngles(30.0f, 60.0f, -20.0f).ToMat3();
	const kaTraceModel trm = BoxTrm(Cube(6));
	int hits = 0;
	for (int i = 0; i < 400; i++) {
		const kaVec3 local(pos(rng), pos(rng), pos(rng));
		const kaVec3 localEnd = local + RandomUnit(rng) * length(rng);
		const kaVec3 world = local * axis + origin;
		const kaVec3 worldEnd = localEnd * axis + origin;
		const kaTraceModel *t = i % 2 ? &trm : nullptr;
		// the trace model turns with the model
		const kaMat3 trmLocal = mat3_identity;
		const kaMat3 trmWorld = trmLocal * axis;

		trace_t a, b;
		cm.Translation(&a, local, localEnd, t, trmLocal, -1, tree, vec3_origin, mat3_identity);
		cm.Translation(&b, world, worldEnd, t, trmWorld, -1, tree, origin, axis);
		ASSERT_NEAR(a.fraction, b.fraction, 2e-3f) << i;
		// (where several features meet at once rounding may pick another)
		if (a.fraction < 1.0f && fabsf(a.fraction - b.fraction) < 1e-5f && a.contact.type == b.contact.type &&
			a.contact.trmFeature == b.contact.trmFeature) {
			EXPECT_TRUE((a.contact.normal * axis).Compare(b.contact.normal, 1e-3f)) << i;
			EXPECT_TRUE((a.contact.point * axis + origin).Compare(b.contact.point, 0.05f)) << i;
			EXPECT_NEAR(b.contact.dist, a.contact.dist + origin * b.contact.normal, 0.05f) << i;
			hits++;
		}
		EXPECT_EQ(cm.Contents(local, t, trmLocal, -1, tree, vec3_origin, mat3_identity),
			cm.Contents(world, t, trmWorld, -1, tree, origin, axis))
			<< i;

		const kaVec3 pivot(pos(rng) * 0.1f, pos(rng) * 0.1f, pos(rng) * 0.1f);
		const kaVec3 dir = RandomUnit(rng);
		const float turn = angle(rng);
		cm.Rotation(&a, local, kaRotation(local + pivot, dir, turn), t, trmLocal, -1, tree, vec3_origin,
			mat3_identity);
		cm.Rotation(&b, world, kaRotation(world + pivot * axis, dir * axis, turn), t, trmWorld, -1, tree, origin,
			axis);
		ASSERT_NEAR(a.fraction, b.fraction, 2e-3f) << "rotation " << i;
	}
	EXPECT_GT(hits, 40);
}

namespace {

// FNV-1a over the bits of what a trace answers.
struct TraceDigest {
	uint64_t value = kFnv1aBasis;
	void Add(const void *data, size_t size) { value = Fnv1a(data, size, value); }
	void Add(float f) { Add(&f, sizeof(f)); }
	void Add(int i) { Add(&i, sizeof(i)); }
	void Add(const kaVec3 &v) {
		Add(v.x);
		Add(v.y);
		Add(v.z);
	}
	void Add(const contactInfo_t &c) {
		Add(int(c.type));
		Add(c.point);
		Add(c.normal);
		Add(c.dist);
		Add(c.contents);
		Add(c.modelFeature);
		Add(c.trmFeature);
	}
	void Add(const trace_t &tr) {
		Add(tr.fraction);
		Add(tr.endPos);
		if (tr.fraction < 1.0f) {
			Add(tr.contact);
		}
	}
};

}  // namespace

// Fractions, end positions and contacts of translations and contact queries
// through the tree, bit for bit as recorded: points and boxes, an octahedron
// and a dodecahedron, upright and turned, against the model where it is and
// placed turned. A faster walk or setup answers the same.
TEST_F(OracleTest, TranslationsAnswerAsTheyAlwaysDid) {
#if defined(__arm__)
	// the soup and the queries draw several numbers in one call, whose
	// arguments the ARM compiler evaluates in another order: another scene
	GTEST_SKIP() << "the recorded scene is the x86-64 build's";
#endif
	std::mt19937 rng(2024);
	std::uniform_real_distribution<float> pos(-500.0f, 500.0f), length(1.0f, 900.0f), half(2.0f, 24.0f);
	// turned frames made of exact entries: no sine or cosine of the C library
	const kaMat3 turned(0.6f, 0.8f, 0.0f, -0.8f, 0.6f, 0.0f, 0.0f, 0.0f, 1.0f);
	const kaMat3 tilted(1.0f, 0.0f, 0.0f, 0.0f, 0.28f, 0.96f, 0.0f, -0.96f, 0.28f);
	const kaVec3 origin(40.0f, -25.0f, 10.0f);
	TraceDigest digest;
	int hits = 0, contacts = 0;
	for (int i = 0; i < 1200; i++) {
		const kaVec3 start(pos(rng), pos(rng), pos(rng));
		const kaVec3 end = start + RandomUnit(rng) * length(rng);
		const kaBounds b(kaVec3(-half(rng), -half(rng), -half(rng)), kaVec3(half(rng), half(rng), half(rng)));
		kaTraceModel trm;
		switch (i % 4) {
		case 1: trm.SetupBox(b); break;
		case 2: trm.SetupOctahedron(b); break;
		case 3: trm.SetupDodecahedron(b); break;
		default: break;
		}
		const kaTraceModel *t = i % 4 ? &trm : nullptr;
		const kaMat3 &trmAxis = (i / 4) % 3 == 1 ? turned : ((i / 4) % 3 == 2 ? tilted : mat3_identity);
		const bool placed = (i / 12) % 2 == 1;
		trace_t tr;
		cm.Translation(&tr, start, end, t, trmAxis, -1, tree, placed ? origin : vec3_origin,
			placed ? tilted : mat3_identity);
		digest.Add(tr);
		hits += tr.fraction < 1.0f;
		if (t && i % 5 == 0) {
			kaVec6 dir;
			dir.Zero();
			const kaVec3 along = end - start;
			for (int k = 0; k < 3; k++) {
				dir[k] = along[k] / along.Length();
			}
			contactInfo_t found[8];
			const kaVec3 at = tr.endPos;
			const int n = cm.Contacts(found, 8, at, dir, 2.0f, t, trmAxis, -1, tree, vec3_origin, mat3_identity);
			digest.Add(n);
			for (int k = 0; k < n; k++) {
				digest.Add(found[k]);
			}
			contacts += n;
		}
	}
	EXPECT_GT(hits, 200);
	EXPECT_GT(contacts, 30);
	EXPECT_EQ(digest.value, 0xb01d53937cb97b87ull) << std::hex << "Which is 0x" << digest.value;
}

// The packed tree the walks take answers as the linked nodes do: the same
// queries on the same model, bit for bit, with the pack and without it.
TEST_F(OracleTest, PackedTreeWalksAsTheLinkedNodes) {
	cm_model_t *model = cm.models[tree];
	ASSERT_NE(model->packedTree, nullptr);
	EXPECT_EQ(cm.models[flat]->packedTree, nullptr);  // a lone leaf keeps none
	const auto answers = [&]() {
		std::mt19937 rng(77);
		std::uniform_real_distribution<float> pos(-500.0f, 500.0f), length(1.0f, 900.0f), half(1.0f, 24.0f),
			angle(-175.0f, 175.0f);
		const int masks[] = {-1, CONTENTS_SOLID, CONTENTS_WATER | CONTENTS_PLAYERCLIP};
		TraceDigest digest;
		int hits = 0;
		for (int i = 0; i < 600; i++) {
			const kaVec3 start(pos(rng), pos(rng), pos(rng));
			const kaVec3 end = start + RandomUnit(rng) * length(rng);
			const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-half(rng), -half(rng), -half(rng)),
				kaVec3(half(rng), half(rng), half(rng))));
			const kaTraceModel *t = i % 2 ? &trm : nullptr;
			const int mask = masks[i % 3];
			trace_t tr;
			cm.Translation(&tr, start, end, t, mat3_identity, mask, tree, vec3_origin, mat3_identity);
			digest.Add(tr);
			hits += tr.fraction < 1.0f;
			cm.Rotation(&tr, start, kaRotation(start + RandomUnit(rng) * 20.0f, RandomUnit(rng), angle(rng)), &trm,
				mat3_identity, mask, tree, vec3_origin, mat3_identity);
			digest.Add(tr);
			digest.Add(cm.Contents(start, t, mat3_identity, mask, tree, vec3_origin, mat3_identity));
			kaVec6 dir;
			dir.Zero();
			dir[2] = -1.0f;
			contactInfo_t found[8];
			const int n = cm.Contacts(found, 8, start, dir, 8.0f, &trm, mat3_identity, mask, tree, vec3_origin,
				mat3_identity);
			digest.Add(n);
			for (int k = 0; k < n; k++) {
				digest.Add(found[k]);
			}
		}
		EXPECT_GT(hits, 50);
		return digest.value;
	};
	const uint64_t packed = answers();
	CM_FreePackedTree(model);
	ASSERT_EQ(model->packedTree, nullptr);
	EXPECT_EQ(answers(), packed);
}

namespace {

struct Triangle {
	kaVec3 v[3];
};

// Two-sided triangles of up to 48 units packed through a 2048-unit cube, as
// the benchmark's soup (a deep tree, most leaves empty), with the model's
// handle.
cmHandle_t AddDenseSoup(kaCollisionModelManagerLocal &cm, std::vector<Triangle> &triangles) {
	std::mt19937 rng(41);
	std::uniform_real_distribution<float> pos(-1024.0f, 1024.0f), offset(-24.0f, 24.0f);
	ModelBuilder b("dense");
	for (int i = 0; i < 3000; i++) {
		const float cx = pos(rng);
		const float cy = pos(rng);
		const float cz = pos(rng);
		Triangle t;
		for (kaVec3 &v : t.v) {
			const float x = offset(rng);
			const float y = offset(rng);
			const float z = offset(rng);
			v.Set(cx + x, cy + y, cz + z);
		}
		if ((t.v[1] - t.v[0]).Cross(t.v[2] - t.v[1]).LengthSqr() < 1.0f) {
			continue;
		}
		b.AddPolygon({t.v[0], t.v[1], t.v[2]});
		b.AddPolygon({t.v[2], t.v[1], t.v[0]});
		triangles.push_back(t);
	}
	return b.Add(cm, true);
}

// Point traces and point contact queries through the dense soup, in a
// digest: random ones, ones lying in the root's split plane, and ones that
// come down on a triangle nearly along its plane (grazing: stopped a
// quarter unit off the plane, maybe far before the triangle, or passing it
// when they end within that of the plane).
uint64_t PointSoupDigest(kaCollisionModelManagerLocal &cm, cmHandle_t model, const std::vector<Triangle> &triangles,
	int &hits) {
	std::mt19937 rng(43);
	std::uniform_real_distribution<float> pos(-1100.0f, 1100.0f), length(1.0f, 1500.0f), slope(0.0005f, 0.05f),
		before(1.0f, 300.0f), past(-40.0f, 300.0f);
	const cm_node_t *root = cm.models[model]->rootNode;
	TraceDigest digest;
	hits = 0;
	for (int i = 0; i < 2400; i++) {
		const float x = pos(rng);
		const float y = pos(rng);
		const float z = pos(rng);
		kaVec3 start(x, y, z);
		const kaVec3 dir = RandomUnit(rng);
		const float len = length(rng);
		kaVec3 end = start + dir * len;
		if (i % 4 == 1) {
			start[root->axis] = end[root->axis] = root->dist;
		} else if (i % 4 == 2) {
			const Triangle &t = triangles[size_t(i) % triangles.size()];
			kaVec3 n = (t.v[1] - t.v[0]).Cross(t.v[2] - t.v[1]);
			n.Normalize();
			kaVec3 along = dir - n * (dir * n);
			along.Normalize();
			// down through the centroid, nearly along the plane
			const kaVec3 w = along - n * slope(rng);
			const kaVec3 c = (t.v[0] + t.v[1] + t.v[2]) * (1.0f / 3.0f);
			const float s1 = before(rng);
			const float s2 = past(rng);
			start = c - w * s1;
			end = c + w * s2;
		}
		trace_t tr;
		cm.Translation(&tr, start, end, nullptr, mat3_identity, -1, model, vec3_origin, mat3_identity);
		digest.Add(tr);
		hits += tr.fraction < 1.0f;
		if (i % 5 == 0) {
			kaVec6 d;
			d.Zero();
			for (int k = 0; k < 3; k++) {
				d[k] = dir[k];
			}
			contactInfo_t found[8];
			const int n = cm.Contacts(found, 8, start, d, len, nullptr, mat3_identity, -1, model, vec3_origin,
				mat3_identity);
			digest.Add(n);
			for (int k = 0; k < n; k++) {
				digest.Add(found[k]);
			}
		}
	}
	return digest.value;
}

}  // namespace

// Point traces through a soup like the benchmark's take their own walk of
// the packed tree: it answers as the linked nodes do, bit for bit, contacts
// included.
TEST_F(CollisionTest, PointWalkThroughADenseSoupAnswersAsTheLinkedNodes) {
	std::vector<Triangle> triangles;
	const cmHandle_t model = AddDenseSoup(cm, triangles);
	cm_model_t *m = cm.models[model];
	ASSERT_NE(m->packedTree, nullptr);
	ASSERT_GT(m->numNodes, 2000);
	int hits = 0;
	const uint64_t packed = PointSoupDigest(cm, model, triangles, hits);
	EXPECT_GT(hits, 400);
	CM_FreePackedTree(m);
	int linkedHits = 0;
	EXPECT_EQ(PointSoupDigest(cm, model, triangles, linkedHits), packed);
	EXPECT_EQ(linkedHits, hits);
	CM_PackTree(m);
	ASSERT_NE(m->packedTree, nullptr);
	EXPECT_EQ(PointSoupDigest(cm, model, triangles, hits), packed);
}

// The same queries, bit for bit as recorded before the point walk was made.
TEST_F(CollisionTest, PointTracesThroughADenseSoupAnswerAsTheyAlwaysDid) {
#if defined(__arm__)
	GTEST_SKIP() << "the recorded scene is the x86-64 build's";
#endif
	std::vector<Triangle> triangles;
	const cmHandle_t model = AddDenseSoup(cm, triangles);
	int hits = 0;
	const uint64_t digest = PointSoupDigest(cm, model, triangles, hits);
	EXPECT_EQ(digest, 0x4ac8ee8736bad6afull) << std::hex << "Which is 0x" << digest << std::dec << " (" << hits << " hits)";
}

namespace {

// A crowd's sweep: a box moved against another box placed at origin.
struct CrowdSweep {
	kaBounds trmBox, modelBox;
	kaVec3 origin, start, end;
};

// How the mover starts against the standing box on each axis, as an offset
// from the two boxes' faces just touching (the sum of their half sizes
// apart): inside, touching, the contact epsilon off and a hair either side of
// it, a unit apart, far; and how it moves.
const float kGaps[] = {-20.0f, -0.5f, 0.0f, CM_CONTACT_EPSILON, CM_CONTACT_EPSILON * 0.999f,
	CM_CONTACT_EPSILON * 1.001f, 1.0f, 40.0f};
enum sweepMove_t { MOVE_ALONG_AXIS, MOVE_DIAGONAL, MOVE_RANDOM, MOVE_NONE, MOVE_TINY, NUM_SWEEP_MOVES };

// Numbers are drawn one statement at a time so that every compiler draws the
// same scene.
CrowdSweep DrawCrowdSweep(std::mt19937 &rng, int i) {
	std::uniform_real_distribution<float> half(1.0f, 40.0f), pos(-300.0f, 300.0f), unit(-1.0f, 1.0f),
		length(0.01f, 60.0f);
	std::uniform_int_distribution<int> gap(0, int(sizeof(kGaps) / sizeof(kGaps[0])) - 1);
	CrowdSweep s;
	kaVec3 th, mh;
	for (int k = 0; k < 3; k++) {
		th[k] = half(rng);
		mh[k] = half(rng);
	}
	// half of them the crowd's own shape: the same upright box for both
	if (i % 2 == 0) {
		th.Set(16.0f, 16.0f, 36.0f);
		mh = th;
	}
	s.trmBox = kaBounds(-th, th);
	s.modelBox = kaBounds(-mh, mh);
	for (int k = 0; k < 3; k++) {
		s.origin[k] = pos(rng);
	}
	kaVec3 rel;
	for (int k = 0; k < 3; k++) {
		const float side = unit(rng) < 0.0f ? -1.0f : 1.0f;
		const float g = kGaps[gap(rng)];
		// some axes lie within the other box's span: edges and corners graze
		// only where two or three axes are at a face
		const float within = unit(rng) * (th[k] + mh[k]);
		rel[k] = (i / 2) % 3 == k ? within : side * (th[k] + mh[k] + g);
	}
	s.start = s.origin + rel;
	kaVec3 dir;
	switch ((i / 6) % NUM_SWEEP_MOVES) {
	case MOVE_ALONG_AXIS: dir = -rel; dir[(i / 2) % 3] = 0.0f; dir[(i / 30) % 3] = 0.0f; break;
	case MOVE_DIAGONAL: dir.Set(rel.x < 0 ? 1.0f : -1.0f, rel.y < 0 ? 1.0f : -1.0f, 0.0f); break;
	case MOVE_NONE: dir.Zero(); break;
	default:
		for (int k = 0; k < 3; k++) {
			dir[k] = unit(rng) - rel[k] / (3.0f * (th[k] + mh[k] + 40.0f));
		}
		break;
	}
	if (dir.LengthSqr() == 0.0f && (i / 6) % NUM_SWEEP_MOVES != MOVE_NONE) {
		dir.Set(-rel.x, 0.0f, 0.0f);
	}
	if (dir.LengthSqr() > 0.0f) {
		dir.Normalize();
	}
	const float moveLength = (i / 6) % NUM_SWEEP_MOVES == MOVE_TINY ? 0.01f : length(rng);
	s.end = s.start + dir * moveLength;
	return s;
}

}  // namespace

// Boxes swept against boxes as a crowd sweeps them, bit for bit as recorded:
// starting inside, touching, at and about the contact epsilon, a unit off
// and far, with edges and corners grazing, moving along an axis, on the
// diagonal, anyhow, a hair or not at all; the mover's box and the standing
// one both upright. Any faster path for these answers the same fraction, end,
// contact plane, point, features, contents and material.
TEST_F(CollisionTest, BoxesSweptAgainstBoxesAnswerAsTheyAlwaysDid) {
	std::mt19937 rng(127);
	TraceDigest digest;
	int hits = 0, stuck = 0, edgeHits = 0, modelVertexHits = 0;
	for (int i = 0; i < 6000; i++) {
		const CrowdSweep s = DrawCrowdSweep(rng, i);
		const cmHandle_t box = cm.SetupTrmModel(BoxTrm(s.modelBox), FakeMaterial(1));
		const kaTraceModel trm = BoxTrm(s.trmBox);
		trace_t tr;
		cm.Translation(&tr, s.start, s.end, &trm, mat3_identity, -1, box, s.origin, mat3_identity);
		digest.Add(tr);
		if (tr.fraction < 1.0f) {
			digest.Add(tr.contact.material == FakeMaterial(1) ? 1 : 0);
			hits++;
			stuck += tr.fraction == 0.0f;
			edgeHits += tr.contact.type == CONTACT_EDGE;
			modelVertexHits += tr.contact.type == CONTACT_MODEL_VERTEX;
		}
	}
	EXPECT_GT(hits, 1000);
	EXPECT_GT(stuck, 100);
	EXPECT_GT(edgeHits, 20);
	EXPECT_GT(modelVertexHits, 20);
	EXPECT_EQ(digest.value, 0x6960893bc182817eull) << std::hex << "Which is 0x" << digest.value << std::dec << " (" << hits
								   << " hits, " << stuck << " stuck, " << edgeHits << " edges, " << modelVertexHits
								   << " model vertices)";
}

// The trace-model model filled from a box right after another shape keeps
// nothing of that shape: each box (upright or turned) answers its sweeps and
// contents queries as when filled after an invalid trace model, which makes
// the whole model again, whatever was filled before it (a box of another
// size, the same box, a turned box, a box that is not convex, an octahedron,
// nothing valid). Asked again for the same box and material right after a
// sweep, a turn and a contents query against it, the model left as it stood
// answers the same too: nothing those queries cached in it leaks; and so
// does a box changed in place since it was last asked, wholly or in one
// polygon's plane or one edge's normal alone.
TEST_F(CollisionTest, ATraceModelModelFilledAfterAnyShapeAnswersAsMadeAfresh) {
	kaTraceModel turned = BoxTrm(kaBounds(kaVec3(-10, -6, -20), kaVec3(12, 6, 30)));
	turned.Rotate(kaAngles(0.0f, 30.0f, 10.0f).ToMat3());
	kaTraceModel concave = BoxTrm(Cube(12));
	concave.isConvex = false;
	kaTraceModel octahedron;
	octahedron.SetupOctahedron(Cube(20));
	const kaTraceModel before[] = {BoxTrm(Cube(3)), turned, concave, octahedron, kaTraceModel()};
	std::mt19937 rng(128);
	int hits = 0, solid = 0;
	for (int i = 0; i < 600; i++) {
		const CrowdSweep s = DrawCrowdSweep(rng, i);
		kaTraceModel model = BoxTrm(s.modelBox);
		if (i % 3 == 0) {
			model.Rotate(kaAngles(float(i % 90), 20.0f, 0.0f).ToMat3());
		}
		const kaTraceModel trm = BoxTrm(s.trmBox);
		// the shapes before in turn, then the box itself
		const int numBefore = int(sizeof(before) / sizeof(before[0]));
		const kaTraceModel &last = i % (numBefore + 1) < numBefore ? before[i % (numBefore + 1)] : model;
		// the later ways' box until the queries before it: another box, the
		// box with one polygon's plane moved, with one edge's normal turned
		kaTraceModel inPlace[3] = {BoxTrm(s.trmBox), model, model};
		inPlace[1].polys[i % 6].dist += 0.5f;
		inPlace[2].edges[1 + i % 12].normal = -inPlace[2].edges[1 + i % 12].normal;
		const int numWays = 6;
		uint64_t answers[numWays];
		for (int way = 0; way < numWays; way++) {
			const bool fresh = way == 1;
			const kaTraceModel &asked = way >= 3 ? inPlace[way - 3] : model;
			if (way < 2) {
				cm.SetupTrmModel(fresh ? kaTraceModel() : last, FakeMaterial(2));
			} else {
				// asked twice, as a crowd asks it
				cm.SetupTrmModel(asked, FakeMaterial(1));
				const cmHandle_t same = cm.SetupTrmModel(asked, FakeMaterial(1));
				trace_t back;
				cm.Translation(&back, s.end, s.start, &trm, mat3_identity, -1, same, s.origin, mat3_identity);
				cm.Rotation(&back, s.end, kaRotation(s.origin, kaVec3(0, 0, 1), 40.0f), &trm, mat3_identity, -1, same,
					s.origin, mat3_identity);
				cm.Contents(s.start, &trm, mat3_identity, -1, same, s.origin, mat3_identity);
				if (way >= 3) {
					inPlace[way - 3] = model;
				}
			}
			const cmHandle_t box = cm.SetupTrmModel(asked, FakeMaterial(1));
			trace_t tr;
			cm.Translation(&tr, s.start, s.end, &trm, mat3_identity, -1, box, s.origin, mat3_identity);
			TraceDigest digest;
			digest.Add(tr);
			digest.Add(tr.fraction < 1.0f && tr.contact.material == FakeMaterial(1) ? 1 : 0);
			const int contents = cm.Contents(s.end, &trm, mat3_identity, -1, box, s.origin, mat3_identity);
			digest.Add(contents);
			answers[way] = digest.value;
			hits += way == 0 && tr.fraction < 1.0f;
			solid += way == 0 && contents != 0;
		}
		ASSERT_EQ(answers[0], answers[1]) << "sweep " << i;
		ASSERT_EQ(answers[2], answers[1]) << "sweep " << i << ", the same box kept";
		for (int way = 3; way < numWays; way++) {
			ASSERT_EQ(answers[way], answers[1]) << "sweep " << i << ", a box changed in place, way " << way;
		}
	}
	EXPECT_GT(hits, 100);
	EXPECT_GT(solid, 50);
}
