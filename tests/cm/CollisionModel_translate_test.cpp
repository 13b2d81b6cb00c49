// Translations of points and trace models: where they stop, on what, and the
// refusals of bad handles and huge movements.
#include "cm/CollisionFixture.h"
#include "cm/TrmBuilder.h"

#include <cmath>
#include <cstring>

using namespace cm_test;

namespace {

// A ridge from p0 to p1 with two faces running out to the feet p + footA
// and p + footB; the ridge edge is shared by both.
void AddRidge(ModelBuilder &b, const kaVec3 &p0, const kaVec3 &p1, const kaVec3 &footA, const kaVec3 &footB,
	int contents = CONTENTS_SOLID) {
	b.AddPolygon({p0, p0 + footA, p1 + footA, p1}, contents);
	b.AddPolygon({p1, p1 + footB, p0 + footB, p0}, contents);
}

void AddFloor(ModelBuilder &b, float half, float z = 0.0f, int contents = CONTENTS_SOLID) {
	b.AddPolygon({kaVec3(-half, -half, z), kaVec3(half, -half, z), kaVec3(half, half, z), kaVec3(-half, half, z)},
		contents);
}

const kaMat3 turned = kaAngles(0.0f, 30.0f, 10.0f).ToMat3();

}  // namespace

class TranslationTest : public CollisionTest {
protected:
	trace_t Trace(const kaVec3 &start, const kaVec3 &end, const kaTraceModel *trm, cmHandle_t h,
		const kaMat3 &trmAxis = mat3_identity, int mask = -1) {
		trace_t tr;
		cm.Translation(&tr, start, end, trm, trmAxis, mask, h, vec3_origin, mat3_identity);
		return tr;
	}
};

TEST_F(TranslationTest, PointStopsAQuarterUnitBeforeATraceModelBox) {
	const cmHandle_t box = cm.SetupTrmModel(BoxTrm(Cube(64)), nullptr);
	const kaTraceModel flat = BoxTrm(kaBounds(kaVec3(3, 3, 3)));  // no size: a point
	for (const kaTraceModel *trm : {static_cast<const kaTraceModel *>(nullptr), &flat}) {
		for (const kaMat3 &axis : {mat3_identity, turned}) {
			const trace_t tr = Trace(kaVec3(0, 0, 200), kaVec3(0, 0, 0), trm, box, axis);
			EXPECT_FLOAT_EQ(tr.fraction, 0.67875f);
			EXPECT_FLOAT_EQ(tr.endPos.z, 64.25f);
			EXPECT_EQ(tr.contact.normal, kaVec3(0, 0, 1));
			EXPECT_FLOAT_EQ(tr.contact.dist, 64.0f);
			EXPECT_EQ(tr.contact.type, CONTACT_TRM_VERTEX);
			EXPECT_EQ(tr.contact.contents, -1);
			EXPECT_EQ(tr.contact.material, FakeMaterial(0));
			EXPECT_EQ(tr.endAxis, mat3_identity);
			EXPECT_EQ(tr.contact.entityNum, 0);
		}
	}
	// from inside the box the point moves out freely
	EXPECT_EQ(Trace(kaVec3(0, 0, 0), kaVec3(0, 0, 200), nullptr, box).fraction, 1.0f);
}

TEST_F(TranslationTest, BoxFallingOnAFloor) {
	ModelBuilder b("floor");
	AddFloor(b, 256);
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 32)));
	struct Case {
		const char *what;
		kaVec3 start, end;
		float fraction;
	};
	const Case cases[] = {
		{"falls onto the floor", kaVec3(0, 0, 10.25f), kaVec3(0, 0, -9.75f), 0.5f},
		{"resting 0.25 above", kaVec3(0, 0, 0.25f), kaVec3(0, 0, -9.75f), 0.0f},
		{"within 0.25: clamped, not negative", kaVec3(0, 0, 0.125f), kaVec3(0, 0, -9.75f), 0.0f},
		{"moving parallel", kaVec3(0, 0, 0.125f), kaVec3(100, 50, 0.125f), 1.0f},
		{"starting below the floor", kaVec3(0, 0, -1), kaVec3(0, 0, -20), 1.0f},
		{"moving away", kaVec3(0, 0, 1), kaVec3(0, 0, 20), 1.0f},
	};
	for (const Case &c : cases) {
		const trace_t tr = Trace(c.start, c.end, &trm, h);
		EXPECT_FLOAT_EQ(tr.fraction, c.fraction) << c.what;
		EXPECT_EQ(tr.endPos, c.start + tr.fraction * (c.end - c.start)) << c.what;
		EXPECT_EQ(tr.endAxis, mat3_identity);
		if (tr.fraction < 1.0f) {
			EXPECT_EQ(tr.contact.normal, kaVec3(0, 0, 1)) << c.what;
			EXPECT_EQ(tr.contact.type, CONTACT_TRM_VERTEX) << c.what;
			EXPECT_FLOAT_EQ(tr.contact.point.z, tr.endPos.z) << c.what;
		}
	}
	// a mask without the floor's contents passes through it
	EXPECT_EQ(Trace(kaVec3(0, 0, 10), kaVec3(0, 0, -10), &trm, h, mat3_identity, CONTENTS_WATER).fraction, 1.0f);
	// a turned trace model reports its axis
	const trace_t tr = Trace(kaVec3(0, 0, 60), kaVec3(0, 0, -60), &trm, h, turned);
	EXPECT_EQ(tr.endAxis, turned);
	EXPECT_LT(tr.fraction, 1.0f);
}

TEST_F(TranslationTest, AGrazingPolygonStopsTheTraceWhereverItIsMet) {
	// Along +x a slope rising 1 in 100 from x = 495 stops a point a quarter
	// unit off its plane at x = 475, before a wall at x = 490 that the trace
	// may meet first; the box's lower face runs on the point's line
	const float s = 0.01f;
	const auto slope = [&](float x, float y) { return kaVec3(x, y, s * (x - 500.0f)); };
	ModelBuilder wallFirst("wall first"), slopeFirst("slope first");
	for (ModelBuilder *b : {&wallFirst, &slopeFirst}) {
		if (b == &wallFirst) {
			b->AddPolygon({kaVec3(490, -50, -50), kaVec3(490, -50, 50), kaVec3(490, 50, 50), kaVec3(490, 50, -50)});
		}
		b->AddPolygon({slope(495, -50), slope(600, -50), slope(600, 50), slope(495, 50)});
		if (b == &slopeFirst) {
			b->AddPolygon({kaVec3(490, -50, -50), kaVec3(490, -50, 50), kaVec3(490, 50, 50), kaVec3(490, 50, -50)});
		}
	}
	const cmHandle_t a = wallFirst.Add(cm, false), b = slopeFirst.Add(cm, false);
	const float reach = 500.0f - 0.25f * sqrtf(1.0f + s * s) / s;
	const kaTraceModel box = BoxTrm(Cube(4));
	for (const kaTraceModel *trm : {static_cast<const kaTraceModel *>(nullptr), &box}) {
		const kaVec3 start(0, 0, trm ? 4.0f : 0.0f), end(1000, 0, trm ? 4.0f : 0.0f);
		const trace_t first = Trace(start, end, trm, a);
		const trace_t second = Trace(start, end, trm, b);
		EXPECT_EQ(first.fraction, second.fraction) << (trm ? "box" : "point");
		EXPECT_EQ(first.contact.normal, second.contact.normal);
		EXPECT_LT(first.contact.normal.x, 0.0f);
		EXPECT_GT(first.contact.normal.z, 0.0f);
		// (the box's lower front edge leads by 4)
		EXPECT_NEAR(first.endPos.x, trm ? reach - 4.0f : reach, 0.05f) << (trm ? "box" : "point");
	}
}

TEST_F(TranslationTest, HugeTranslationsAreRefusedExceptForPoints) {
	ModelBuilder b("floor");
	AddFloor(b, 256);
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(8));
	const kaVec3 start(0, 0, 100);
	EXPECT_EQ(Trace(start, start + kaVec3(4096, 0, 0), &trm, h, turned).fraction, 1.0f);
	EXPECT_EQ(Printed(), "");

	const kaVec3 end = start + kaVec3(4096.01f, 0, 0);
	const trace_t tr = Trace(start, end, &trm, h, turned);
	EXPECT_EQ(tr.fraction, 0.0f);
	EXPECT_EQ(tr.endPos, start);
	EXPECT_EQ(tr.endAxis, turned);
	EXPECT_EQ(tr.contact.normal, vec3_origin);
	EXPECT_EQ(tr.contact.point, start);
	EXPECT_EQ(Printed(), "kaCollisionModelManagerLocal::Translation: huge translation from (0.00 0.00 100.00) to "
						 "(4096.01 0.00 100.00)\n");

	EXPECT_EQ(Trace(start, start + kaVec3(5000, 0, 0), nullptr, h).fraction, 1.0f);
	EXPECT_FLOAT_EQ(Trace(start, start + kaVec3(0, 0, -5000), nullptr, h).endPos.z, 0.25f);
}

// Every way out of a translation sets the whole of its results: a field a
// path leaves unset would show through a results record filled with a pattern
// (bytes compared field by field, so that padding does not count).
TEST_F(TranslationTest, EveryPathSetsTheWholeResult) {
	ModelBuilder b("floor");
	AddFloor(b, 256);
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(8));
	const kaTraceModel *point = nullptr;
	struct Case {
		const char *what;
		const kaTraceModel *trm;
		cmHandle_t handle;
		kaVec3 end;
	};
	const Case cases[] = {
		{"bad handle", &trm, -1, kaVec3(0, 0, -40)},
		{"no movement: a box", &trm, h, kaVec3(0, 0, 40)},
		{"no movement: a point", point, h, kaVec3(0, 0, 40)},
		{"huge", &trm, h, kaVec3(5000, 0, 40)},
		{"a box hits", &trm, h, kaVec3(0, 0, -40)},
		{"a box misses", &trm, h, kaVec3(100, 0, 40)},
		{"a point hits", point, h, kaVec3(0, 0, -40)},
		{"a point misses", point, h, kaVec3(100, 0, 40)},
	};
	const kaVec3 start(0, 0, 40);
	auto same = [](const void *a, const void *b, size_t n) { return memcmp(a, b, n) == 0; };
	for (const Case &c : cases) {
		trace_t tr[2];
		for (int i = 0; i < 2; i++) {
			memset(static_cast<void *>(&tr[i]), i ? 0x5a : 0, sizeof(tr[i]));
			cm.Translation(&tr[i], start, c.end, c.trm, turned, -1, c.handle, vec3_origin, mat3_identity);
		}
		const contactInfo_t &c0 = tr[0].contact, &c1 = tr[1].contact;
		EXPECT_TRUE(same(&tr[0].fraction, &tr[1].fraction, sizeof(float))) << c.what;
		EXPECT_TRUE(same(&tr[0].endPos, &tr[1].endPos, sizeof(kaVec3))) << c.what;
		EXPECT_TRUE(same(&tr[0].endAxis, &tr[1].endAxis, sizeof(kaMat3))) << c.what;
		EXPECT_TRUE(same(&c0.type, &c1.type, sizeof(int))) << c.what;
		EXPECT_TRUE(same(&c0.point, &c1.point, sizeof(kaVec3))) << c.what;
		EXPECT_TRUE(same(&c0.normal, &c1.normal, sizeof(kaVec3))) << c.what;
		EXPECT_TRUE(same(&c0.dist, &c1.dist, sizeof(float))) << c.what;
		EXPECT_TRUE(same(&c0.contents, &c1.contents, sizeof(int))) << c.what;
		EXPECT_EQ(c0.material, c1.material) << c.what;
		EXPECT_TRUE(same(&c0.modelFeature, &c1.modelFeature, 4 * sizeof(int))) << c.what;
	}
}

TEST_F(TranslationTest, BadHandlesLeaveTheTraceWhereItStarts) {
	ModelBuilder b("floor");
	AddFloor(b, 256);
	b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(8));
	struct Case {
		cmHandle_t handle;
		const char *message;
	};
	const Case cases[] = {
		{-1, "kaCollisionModelManagerLocal::Translation: invalid model handle\n"},
		{2049, "kaCollisionModelManagerLocal::Translation: invalid model handle\n"},
		{5, "kaCollisionModelManagerLocal::Translation: invalid model\n"},
	};
	const kaVec3 start(10, 20, 30);
	for (const Case &c : cases) {
		for (const kaTraceModel *t : {static_cast<const kaTraceModel *>(nullptr), &trm}) {
			services.common.Clear();
			const trace_t tr = Trace(start, kaVec3(10, 20, -30), t, c.handle, turned);
			EXPECT_EQ(tr.fraction, 0.0f);
			EXPECT_EQ(tr.endPos, start) << c.handle;
			EXPECT_EQ(tr.endAxis, turned);
			EXPECT_EQ(Printed(), c.message);
		}
	}
}

TEST_F(TranslationTest, ArgumentsMayBeFieldsOfTheResults) {
	ModelBuilder b("floor");
	AddFloor(b, 256);
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(8));
	const trace_t expected = Trace(kaVec3(0, 0, 40), kaVec3(0, 0, -40), &trm, h, turned);
	ASSERT_LT(expected.fraction, 1.0f);
	trace_t tr;
	tr.endPos.Set(0, 0, 40);
	tr.endAxis = turned;
	cm.Translation(&tr, tr.endPos, kaVec3(0, 0, -40), &trm, tr.endAxis, -1, h, vec3_origin, mat3_identity);
	EXPECT_EQ(tr.fraction, expected.fraction);
	EXPECT_EQ(tr.endPos, expected.endPos);
	EXPECT_EQ(tr.endAxis, turned);
}

TEST_F(TranslationTest, EdgesMeetEdgesKeepingTheirNormalsDistance) {
	// a ridge along y at z = 0 with 45-degree faces: its edge normal is the sum
	// of the face normals, so the box stops 0.25 * sqrt(2) above it
	ModelBuilder b("ridge");
	AddRidge(b, kaVec3(0, -100, 0), kaVec3(0, 100, 0), kaVec3(20, 0, -20), kaVec3(-20, 0, -20));
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 32)));
	const trace_t tr = Trace(kaVec3(0, 0, 10), kaVec3(0, 0, -10), &trm, h);
	EXPECT_EQ(tr.contact.type, CONTACT_EDGE);
	EXPECT_NEAR(tr.endPos.z, 0.25f * sqrtf(2.0f), 1e-4f);
	EXPECT_NEAR(tr.contact.normal.z, 1.0f, 1e-6f);
	EXPECT_NEAR(tr.contact.point.z, 0.0f, 1e-4f);
	EXPECT_NEAR(tr.contact.dist, 0.0f, 1e-4f);
	const int e = tr.contact.modelFeature < 0 ? -tr.contact.modelFeature : tr.contact.modelFeature;
	EXPECT_EQ(cm.models[h]->edges[e].numUsers, 2);

	// an internal ridge edge never stops anything: the box comes down onto the faces
	for (int i = 1; i < cm.models[h]->numEdges; i++) {
		cm.models[h]->edges[i].internal = cm.models[h]->edges[i].numUsers == 2;
	}
	const trace_t past = Trace(kaVec3(0, 0, 10), kaVec3(0, 0, -30), &trm, h);
	EXPECT_NE(past.contact.type, CONTACT_EDGE);
	EXPECT_LT(past.endPos.z, -10.0f);
}

TEST_F(TranslationTest, ModelVerticesMeetTraceModelPolygons) {
	// a spike pointing up into the falling box's bottom
	ModelBuilder b("spike");
	const kaVec3 apex(0, 0, 10);
	const kaVec3 base[3] = {kaVec3(-20, -20, -5), kaVec3(20, -20, -5), kaVec3(0, 30, -5)};
	for (int i = 0; i < 3; i++) {
		b.AddPolygon({base[i], base[(i + 1) % 3], apex});
	}
	b.AddPolygon({base[2], base[1], base[0]});
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-64, -64, 0), kaVec3(64, 64, 32)));
	const trace_t tr = Trace(kaVec3(0, 0, 30), kaVec3(0, 0, 0), &trm, h);
	EXPECT_EQ(tr.contact.type, CONTACT_MODEL_VERTEX);
	EXPECT_FLOAT_EQ(tr.endPos.z, 10.25f);
	EXPECT_EQ(tr.contact.normal, kaVec3(0, 0, 1));
	EXPECT_EQ(tr.contact.trmFeature, 0);  // the box's bottom polygon
	EXPECT_EQ(cm.models[h]->vertices[tr.contact.modelFeature].point, apex);
	// the point is where the vertex meets the box as it stood at the start
	EXPECT_EQ(tr.contact.point, kaVec3(0, 0, 29.75f));
}

TEST_F(TranslationTest, EdgeNumberThirtyTwoCollides) {
	// a ten-sided prism with two side quads split: 32 edges, and the upright
	// edge leading the movement renumbered 32
	kaTraceModel trm = PrismTrm(10, 16, -16, 16, {3, 6});
	ASSERT_EQ(trm.numEdges, 32);
	int lead = 0;
	for (int i = 1; i <= trm.numEdges; i++) {
		const int *v = trm.edges[i].v;
		if ((v[0] == 0 && v[1] == 10) || (v[0] == 10 && v[1] == 0)) {
			lead = i;
		}
	}
	ASSERT_NE(lead, 0);
	SwapEdgeNumbers(trm, lead, 32);
	trm.GenerateEdgeNormals();

	// a ridge along y pointing at the prism
	ModelBuilder b("ridge");
	AddRidge(b, kaVec3(30, -100, 0), kaVec3(30, 100, 0), kaVec3(20, 0, 20), kaVec3(20, 0, -20));
	const cmHandle_t h = b.Add(cm);
	const trace_t tr = Trace(kaVec3(0, 0, 0), kaVec3(40, 0, 0), &trm, h);
	EXPECT_EQ(tr.contact.type, CONTACT_EDGE);
	EXPECT_EQ(tr.contact.trmFeature, 32);
	EXPECT_NEAR(tr.endPos.x, 30.0f - 16.0f - 0.25f * sqrtf(2.0f), 1e-3f);
	EXPECT_NEAR(tr.contact.normal.x, -1.0f, 1e-5f);

	// the position test: only edge 32 pierces a small plate around it
	ModelBuilder plate("plate");
	plate.AddPolygon({kaVec3(15.9f, -0.5f, 0), kaVec3(17, -0.5f, 0), kaVec3(17, 0.5f, 0), kaVec3(15.9f, 0.5f, 0)});
	const cmHandle_t p = plate.Add(cm);
	trace_t pos;
	EXPECT_EQ(cm.ContentsTrm(&pos, vec3_origin, &trm, mat3_identity, -1, p, vec3_origin, mat3_identity),
		CONTENTS_SOLID);
	EXPECT_EQ(pos.contact.type, CONTACT_EDGE);
	EXPECT_EQ(pos.contact.trmFeature, 32);
}

TEST_F(TranslationTest, MovementLostToFloatPrecisionIsNoMovement) {
	// far from the origin a tiny move's end rounds back to its start
	ModelBuilder b("wall");
	b.AddPolygon({kaVec3(16.251f, -64, -64), kaVec3(16.251f, -64, 64), kaVec3(16.251f, 64, 64),
		kaVec3(16.251f, 64, -64)});
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(16));
	const kaVec3 origin(100000, 0, 0);
	trace_t tr;
	cm.Translation(&tr, origin, origin + kaVec3(0.01f, 0, 0), &trm, mat3_identity, -1, h, origin, mat3_identity);
	EXPECT_EQ(tr.endPos, origin);
	EXPECT_EQ(tr.fraction, 0.0f);
	// near the origin the same move keeps its fraction
	cm.Translation(&tr, vec3_origin, kaVec3(0.01f, 0, 0), &trm, mat3_identity, -1, h, vec3_origin, mat3_identity);
	EXPECT_NEAR(tr.fraction, 0.1f, 1e-3f);
}

TEST_F(TranslationTest, ModelPlacedAndTurnedAnswersInWorldSpace) {
	// a floor model stood up as a wall facing -x at x = 100
	ModelBuilder b("floor");
	AddFloor(b, 64);
	const cmHandle_t h = b.Add(cm);
	const kaMat3 upright(kaVec3(0, 0, 1), kaVec3(0, 1, 0), kaVec3(-1, 0, 0));  // model z is world -x
	const kaVec3 origin(100, 0, 0);
	const kaTraceModel trm = BoxTrm(Cube(8));
	for (const kaTraceModel *t : {static_cast<const kaTraceModel *>(nullptr), &trm}) {
		trace_t tr;
		cm.Translation(&tr, kaVec3(0, 5, 5), kaVec3(200, 5, 5), t, mat3_identity, -1, h, origin, upright);
		const float reach = t ? 100.0f - 8.25f : 99.75f;
		EXPECT_NEAR(tr.endPos.x, reach, 1e-4f);
		EXPECT_NEAR(tr.contact.normal.x, -1.0f, 1e-6f);
		EXPECT_NEAR(tr.contact.dist, -100.0f, 1e-4f);
		EXPECT_NEAR(tr.contact.point.x, 99.75f, 1e-3f);  // the leading vertex
	}
}

TEST_F(TranslationTest, AFlatTraceModelStopsMovingAlongItsPlaneOrAcrossIt) {
	// a wall facing -x at x = 40 and a floor at z = -40; a 16-unit square in
	// the z = 0 plane: along its plane no polygon of it faces the movement, yet
	// its edges and vertices lead (a flat model counts the polygons the
	// movement runs along)
	ModelBuilder b("corner");
	b.AddPolygon({kaVec3(40, -64, -64), kaVec3(40, -64, 64), kaVec3(40, 64, 64), kaVec3(40, 64, -64)});
	AddFloor(b, 64, -40);
	const cmHandle_t h = b.Add(cm);
	kaTraceModel trm;
	const kaVec3 square[] = {kaVec3(-8, -8, 0), kaVec3(8, -8, 0), kaVec3(8, 8, 0), kaVec3(-8, 8, 0)};
	trm.SetupPolygon(square, 4);
	ASSERT_FALSE(trm.isConvex);
	struct Case {
		const char *what;
		kaVec3 end;
		kaVec3 stop;  // where the trace model's origin stops
		kaVec3 normal;
	};
	const Case cases[] = {
		{"along its plane into the wall", kaVec3(60, 0, 0), kaVec3(40 - 8.25f, 0, 0), kaVec3(-1, 0, 0)},
		{"across its plane onto the floor", kaVec3(0, 0, -60), kaVec3(0, 0, -40 + 0.25f), kaVec3(0, 0, 1)},
	};
	for (const Case &c : cases) {
		const trace_t tr = Trace(vec3_origin, c.end, &trm, h);
		ASSERT_LT(tr.fraction, 1.0f) << c.what;
		EXPECT_NEAR(tr.endPos.x, c.stop.x, 1e-4f) << c.what;
		EXPECT_NEAR(tr.endPos.z, c.stop.z, 1e-4f) << c.what;
		EXPECT_EQ(tr.contact.normal, c.normal) << c.what;
		EXPECT_EQ(tr.contact.type, CONTACT_TRM_VERTEX) << c.what;
	}
}

TEST_F(TranslationTest, EdgesMeetingARidgeTogetherLeaveTheContactToTheFirstEdge) {
	// the box's two bottom edges along x cross the ridge below it and reach it
	// at the same fraction: the lower-numbered one is met first and keeps it
	ModelBuilder b("ridge");
	AddRidge(b, kaVec3(0, -100, 0), kaVec3(0, 100, 0), kaVec3(20, 0, -20), kaVec3(-20, 0, -20));
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 32)));
	int first = 0;
	for (int i = trm.numEdges; i >= 1; i--) {
		const kaVec3 &a = trm.verts[trm.edges[i].v[0]];
		const kaVec3 &c = trm.verts[trm.edges[i].v[1]];
		if (a.z == 0.0f && c.z == 0.0f && a.y == c.y) {
			first = i;
		}
	}
	ASSERT_NE(first, 0);
	const struct {
		kaVec3 start, end;
	} moves[] = {
		{kaVec3(0, 0, 10), kaVec3(0, 0, -10)},
		{kaVec3(-6, 0, 10), kaVec3(4, 0, -10)},
	};
	for (const auto &m : moves) {
		const trace_t tr = Trace(m.start, m.end, &trm, h);
		EXPECT_EQ(tr.contact.type, CONTACT_EDGE);
		EXPECT_EQ(tr.contact.trmFeature, first);
		EXPECT_NEAR(tr.endPos.z, 0.25f * sqrtf(2.0f), 1e-3f);
	}
}

// The trace-model model is made again whenever what it is made from changes,
// also in place in the same trace model or only in its material, and a model
// set up again from the same numbers answers as when first made.
TEST_F(TranslationTest, TheTraceModelModelFollowsItsTraceModel) {
	kaTraceModel box = BoxTrm(Cube(16));
	const kaVec3 from(0, 0, 100), to(0, 0, 0);
	EXPECT_FLOAT_EQ(Trace(from, to, nullptr, cm.SetupTrmModel(box, FakeMaterial(1))).endPos.z, 16.25f);
	box.SetupBox(Cube(32));
	EXPECT_FLOAT_EQ(Trace(from, to, nullptr, cm.SetupTrmModel(box, FakeMaterial(1))).endPos.z, 32.25f);
	const trace_t other = Trace(from, to, nullptr, cm.SetupTrmModel(box, FakeMaterial(2)));
	EXPECT_EQ(other.contact.material, FakeMaterial(2));
	const trace_t again = Trace(from, to, nullptr, cm.SetupTrmModel(box, FakeMaterial(2)));
	EXPECT_EQ(again.fraction, other.fraction);
	EXPECT_EQ(again.endPos, other.endPos);
	EXPECT_EQ(again.contact.point, other.contact.point);
	EXPECT_EQ(again.contact.normal, other.contact.normal);
	EXPECT_EQ(again.contact.material, other.contact.material);
}
