// Position tests and contact queries: what a point or a trace model placed
// somewhere touches, and the contacts met moving a short way.
#include "cm/CollisionFixture.h"

#include <map>
#include <set>

using namespace cm_test;

namespace {

void AddFloor(ModelBuilder &b, float half, float z = 0.0f, const kaMaterial *material = nullptr) {
	PolySpec p;
	p.points = {kaVec3(-half, -half, z), kaVec3(half, -half, z), kaVec3(half, half, z), kaVec3(-half, half, z)};
	p.material = material;
	b.AddPolygon(p);
}

const kaMat3 turned = kaAngles(0.0f, 25.0f, 0.0f).ToMat3();

}  // namespace

class ContentsTest : public CollisionTest {
protected:
	int Contents(const kaVec3 &p, const kaTraceModel *trm, cmHandle_t h, int mask = -1,
		const kaVec3 &origin = vec3_origin, const kaMat3 &axis = mat3_identity) {
		return cm.Contents(p, trm, mat3_identity, mask, h, origin, axis);
	}
	int Contacts(contactInfo_t *out, int max, const kaVec3 &start, const kaVec3 &dir, float depth,
		const kaTraceModel *trm, cmHandle_t h, const kaVec3 &origin = vec3_origin) {
		return cm.Contacts(out, max, start, kaVec6(dir.x, dir.y, dir.z, 0, 0, 0), depth, trm, mat3_identity, -1, h,
			origin, mat3_identity);
	}
};

TEST_F(ContentsTest, PointsAreInsideBrushesStrictlyBehindEveryPlane) {
	ModelBuilder b("pool");
	b.AddBox(Cube(16), CONTENTS_WATER);
	const cmHandle_t h = b.Add(cm);
	struct Case {
		kaVec3 point;
		int mask;
		int contents;
	};
	const Case cases[] = {
		{kaVec3(16, 0, 0), -1, 0},                            // on a face: outside
		{kaVec3(15.999f, 0, 0), -1, CONTENTS_WATER},          // just inside
		{kaVec3(0, 0, 0), CONTENTS_SOLID, CONTENTS_WATER},    // the mask plays no part for points
		{kaVec3(16.5f, 0, 0), -1, 0},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Contents(c.point, nullptr, h, c.mask), c.contents) << c.point.ToString();
	}
	// the position test of a point fills only its fraction, contents, end and axis
	trace_t tr;
	memset(&tr, 0, sizeof(tr));
	tr.contact.normal.Set(7, 7, 7);
	EXPECT_EQ(cm.ContentsTrm(&tr, kaVec3(1, 2, 3), nullptr, turned, -1, h, vec3_origin, mat3_identity),
		CONTENTS_WATER);
	EXPECT_EQ(tr.fraction, 0.0f);
	EXPECT_EQ(tr.endPos, kaVec3(1, 2, 3));
	EXPECT_EQ(tr.endAxis, turned);
	EXPECT_EQ(tr.contact.normal, kaVec3(7, 7, 7));
}

TEST_F(ContentsTest, BrushesReachingEveryLeafBelowANodeAreFound) {
	// many small brushes split the tree; one large brush spans all of it and
	// stays at an inner node
	ModelBuilder b("blocks");
	for (int i = 0; i < 8; i++) {
		for (int j = 0; j < 8; j++) {
			b.AddBox(kaBounds(kaVec3(i * 64.0f, j * 64.0f, 0), kaVec3(i * 64.0f + 8, j * 64.0f + 8, 8)));
		}
	}
	BrushSpec big;
	big.bounds = kaBounds(kaVec3(-8, -8, 100), kaVec3(520, 520, 120));
	big.contents = CONTENTS_WATER;
	big.planes = {kaPlane(1, 0, 0, -520), kaPlane(-1, 0, 0, -8), kaPlane(0, 1, 0, -520), kaPlane(0, -1, 0, -8),
		kaPlane(0, 0, 1, -120), kaPlane(0, 0, -1, 100)};
	b.AddBrush(big);
	const cmHandle_t h = b.Add(cm);
	ASSERT_NE(cm.models[h]->rootNode->axis, -1);
	EXPECT_EQ(Contents(kaVec3(300, 300, 110), nullptr, h), CONTENTS_WATER);
	EXPECT_EQ(Contents(kaVec3(4, 4, 4), nullptr, h), CONTENTS_SOLID);
	EXPECT_EQ(Contents(kaVec3(36, 4, 4), nullptr, h), 0);
	const kaTraceModel tiny = BoxTrm(Cube(0.01f));
	EXPECT_EQ(Contents(kaVec3(300, 300, 110), &tiny, h), CONTENTS_WATER);
}

TEST_F(ContentsTest, TraceModelsTouchWhatTheyOverlap) {
	ModelBuilder b("block");
	b.AddBox(Cube(16));
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(8));
	struct Case {
		const char *what;
		kaVec3 at;
		int contents;
	};
	const Case cases[] = {
		{"overlapping a face", kaVec3(20, 0, 0), CONTENTS_SOLID},
		{"inside the brush", kaVec3(0, 0, 0), CONTENTS_SOLID},
		{"touching a face from outside", kaVec3(24, 0, 0), 0},
		{"apart", kaVec3(30, 30, 0), 0},
	};
	for (const Case &c : cases) {
		trace_t tr;
		EXPECT_EQ(cm.ContentsTrm(&tr, c.at, &trm, turned, -1, h, vec3_origin, mat3_identity) != 0,
			c.contents != 0 || c.at.x == 24.0f)
			<< c.what;  // turned, the box overlaps the face it touched
		EXPECT_EQ(Contents(c.at, &trm, h), c.contents) << c.what;
		cm.ContentsTrm(&tr, c.at, &trm, mat3_identity, -1, h, vec3_origin, mat3_identity);
		EXPECT_EQ(tr.fraction, c.contents ? 0.0f : 1.0f) << c.what;
		EXPECT_EQ(tr.endPos, c.at);
	}
	// the mask selects what a trace model may touch
	EXPECT_EQ(Contents(kaVec3(20, 0, 0), &trm, h, CONTENTS_WATER), 0);

	// a model vertex inside the box: the spike's tip
	ModelBuilder spike("spike");
	const kaVec3 apex(0, 0, 4), base[3] = {kaVec3(-20, -20, -30), kaVec3(20, -20, -30), kaVec3(0, 30, -30)};
	for (int i = 0; i < 3; i++) {
		spike.AddPolygon({base[i], base[(i + 1) % 3], apex});
	}
	const cmHandle_t s = spike.Add(cm);
	trace_t tr;
	EXPECT_EQ(cm.ContentsTrm(&tr, kaVec3(0, 0, 6), &trm, mat3_identity, -1, s, vec3_origin, mat3_identity),
		CONTENTS_SOLID);
	EXPECT_EQ(tr.contact.type, CONTACT_MODEL_VERTEX);
	EXPECT_EQ(tr.contact.point, apex);
	EXPECT_EQ(tr.contact.normal, kaVec3(0, 0, 1));  // the box's bottom, turned to face it
}

TEST_F(ContentsTest, TurnedModelsAnswerAtTheTurnedPlace) {
	// a bar along the model's x axis, placed turned by 90 degrees about z
	ModelBuilder b("bar");
	b.AddBox(kaBounds(kaVec3(0, -8, -8), kaVec3(64, 8, 8)), CONTENTS_MONSTERCLIP);
	const cmHandle_t h = b.Add(cm);
	const kaMat3 quarter(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	const kaVec3 origin(100, 0, 0);
	const kaTraceModel tiny = BoxTrm(Cube(0.01f));
	for (const kaTraceModel *trm : {static_cast<const kaTraceModel *>(nullptr), &tiny}) {
		EXPECT_EQ(Contents(kaVec3(100, 40, 0), trm, h, -1, origin, quarter), CONTENTS_MONSTERCLIP);
		EXPECT_EQ(Contents(kaVec3(140, 0, 0), trm, h, -1, origin, quarter), 0);
	}
}

TEST_F(ContentsTest, ConvexTraceModelModelIsLeftAtTheFirstPlaneWithEverythingInFront) {
	cm.SetupTrmModel(BoxTrm(Cube(16)), nullptr);
	const kaTraceModel trm = BoxTrm(Cube(4));
	EXPECT_EQ(Contents(kaVec3(40, 0, 0), &trm, CM_TRACE_MODEL_HANDLE), 0);
	EXPECT_EQ(Contents(kaVec3(18, 0, 0), &trm, CM_TRACE_MODEL_HANDLE), -1);
	EXPECT_EQ(Contents(kaVec3(0, 0, 0), nullptr, CM_TRACE_MODEL_HANDLE), -1);  // inside its brush
}

TEST_F(ContentsTest, BadHandlesTouchNothing) {
	struct Case {
		cmHandle_t handle;
		const char *message;
	};
	const Case cases[] = {
		{-1, "kaCollisionModelManagerLocal::Contents: invalid model handle\n"},
		{2049, "kaCollisionModelManagerLocal::Contents: invalid model handle\n"},
		{5, "kaCollisionModelManagerLocal::Contents: invalid model\n"},
	};
	for (const Case &c : cases) {
		services.common.Clear();
		EXPECT_EQ(Contents(vec3_origin, nullptr, c.handle), 0);
		EXPECT_EQ(Printed(), c.message);
	}
}

TEST_F(ContentsTest, ContactsOfABoxRestingOnAFloor) {
	ModelBuilder b("floor");
	AddFloor(b, 256);
	const cmHandle_t h = b.Add(cm);
	const kaVec3 origin(0, 0, 50);  // contacts come back in world space
	const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 32)));
	const kaVec3 start(0, 0, 50.25f);
	const kaVec3 down(0, 0, -1);
	contactInfo_t contacts[8];
	ASSERT_EQ(Contacts(contacts, 8, start, down, 1.0f, &trm, h, origin), 4);
	std::set<int> vertices;
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(contacts[i].type, CONTACT_TRM_VERTEX);
		EXPECT_EQ(contacts[i].normal, kaVec3(0, 0, 1));
		EXPECT_FLOAT_EQ(contacts[i].dist, 50.0f);
		EXPECT_FLOAT_EQ(contacts[i].point.z, 50.25f);
		vertices.insert(contacts[i].trmFeature);
	}
	EXPECT_EQ(vertices.size(), 4u);
	EXPECT_EQ(cm.getContacts, false);

	struct Case {
		int capacity;
		float depth;
		int found;
	};
	const Case cases[] = {{2, 1.0f, 2}, {0, 1.0f, 0}, {8, 0.0f, 0}, {8, 0.1f, 4}, {8, 5000.0f, 0}};
	for (const Case &c : cases) {
		EXPECT_EQ(Contacts(contacts, c.capacity, start, down, c.depth, &trm, h, origin), c.found)
			<< c.capacity << " " << c.depth;
	}
	// a point collects every polygon it crosses
	ModelBuilder layers("layers");
	AddFloor(layers, 64, 0);
	AddFloor(layers, 64, -10);
	const cmHandle_t l = layers.Add(cm);
	EXPECT_EQ(Contacts(contacts, 8, kaVec3(0, 0, 5), down, 30.0f, nullptr, l), 2);
}

TEST_F(ContentsTest, AVertexReportsOneContactAnEdgeOnePerModelEdge) {
	// two floors in one place: each box vertex touches both, yet reports once
	ModelBuilder twice("twice");
	AddFloor(twice, 256, 0, FakeMaterial(4));
	AddFloor(twice, 256, 0, FakeMaterial(5));
	const cmHandle_t h = twice.Add(cm);
	const kaTraceModel trm = BoxTrm(kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 32)));
	contactInfo_t contacts[16];
	EXPECT_EQ(Contacts(contacts, 16, kaVec3(0, 0, 0.25f), kaVec3(0, 0, -1), 1.0f, &trm, h), 4);

	// two ridges along y under the box: each bottom edge along x crosses both
	ModelBuilder ridges("ridges");
	for (const float x : {-8.0f, 8.0f}) {
		const kaVec3 p0(x, -100, 0), p1(x, 100, 0);
		ridges.AddPolygon({p0, p0 + kaVec3(4, 0, -4), p1 + kaVec3(4, 0, -4), p1});
		ridges.AddPolygon({p1, p1 + kaVec3(-4, 0, -4), p0 + kaVec3(-4, 0, -4), p0});
	}
	const cmHandle_t r = ridges.Add(cm);
	const int n = Contacts(contacts, 16, kaVec3(0, 0, 0.5f), kaVec3(0, 0, -1), 1.0f, &trm, r);
	std::map<int, int> perTrmEdge;
	std::set<int> modelEdges;
	for (int i = 0; i < n; i++) {
		ASSERT_EQ(contacts[i].type, CONTACT_EDGE);
		perTrmEdge[contacts[i].trmFeature]++;
		modelEdges.insert(contacts[i].modelFeature < 0 ? -contacts[i].modelFeature : contacts[i].modelFeature);
	}
	EXPECT_EQ(n, 4);
	EXPECT_EQ(perTrmEdge.size(), 2u);
	for (const auto &e : perTrmEdge) {
		EXPECT_EQ(e.second, 2) << e.first;
	}
	EXPECT_EQ(modelEdges.size(), 2u);

	// neighbouring floor polygons give vertex contacts that name different
	// polygons (and the edge they share, not found internal here, meets the
	// box's bottom edges too)
	ModelBuilder halves("halves");
	halves.AddPolygon({kaVec3(-64, -64, 0), kaVec3(0, -64, 0), kaVec3(0, 64, 0), kaVec3(-64, 64, 0)});
	halves.AddPolygon({kaVec3(0, -64, 0), kaVec3(64, -64, 0), kaVec3(64, 64, 0), kaVec3(0, 64, 0)});
	const cmHandle_t hv = halves.Add(cm);
	const int found = Contacts(contacts, 16, kaVec3(0, 0, 0.25f), kaVec3(0, 0, -1), 1.0f, &trm, hv);
	std::set<int> polygons;
	int vertexContacts = 0, edgeContacts = 0;
	for (int i = 0; i < found; i++) {
		if (contacts[i].type == CONTACT_TRM_VERTEX) {
			vertexContacts++;
			polygons.insert(contacts[i].modelFeature);
		} else {
			edgeContacts += contacts[i].type == CONTACT_EDGE;
		}
	}
	EXPECT_EQ(vertexContacts, 4);
	EXPECT_EQ(edgeContacts, 2);
	EXPECT_EQ(polygons.size(), 2u);
}
