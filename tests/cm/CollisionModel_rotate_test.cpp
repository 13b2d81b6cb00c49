// Rotations of points and trace models: the angle they turn before they come
// within a quarter unit of the model, the pieces of long turns, and the
// results' positions and axes.
#include "cm/CollisionFixture.h"

#include <algorithm>
#include <cmath>

using namespace cm_test;

namespace {

// A wall facing -x at x, 256 units square about the origin.
void AddWall(ModelBuilder &b, float x) {
	b.AddPolygon({kaVec3(x, -128, -128), kaVec3(x, -128, 128), kaVec3(x, 128, 128), kaVec3(x, 128, -128)});
}

const kaVec3 up(0, 0, 1);
const kaMat3 turned = kaAngles(10.0f, 20.0f, 0.0f).ToMat3();

}  // namespace

class RotationTest : public CollisionTest {
protected:
	trace_t Turn(const kaVec3 &start, const kaRotation &rotation, const kaTraceModel *trm, cmHandle_t h,
		const kaMat3 &trmAxis = mat3_identity) {
		trace_t tr;
		cm.Rotation(&tr, start, rotation, trm, trmAxis, -1, h, vec3_origin, mat3_identity);
		return tr;
	}
};

TEST_F(RotationTest, FreeTurnsEndTurnedWithTheirAxes) {
	ModelBuilder b("wall");
	AddWall(b, 1000);
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(8));
	const kaVec3 start(100, 0, 50);
	// (a turn of a full circle or more is tested over one circle and ends at
	// the angle asked for)
	for (const float angle : {90.0f, -90.0f, 270.0f, 720.0f, -400.0f}) {
		const kaRotation rotation(vec3_origin, up, angle);
		const trace_t box = Turn(start, rotation, &trm, h, turned);
		EXPECT_EQ(box.fraction, 1.0f) << angle;
		EXPECT_TRUE(box.endPos.Compare(rotation * start, 1e-3f)) << angle << " " << box.endPos.ToString();
		const trace_t point = Turn(start, rotation, nullptr, h, turned);
		EXPECT_EQ(point.fraction, 1.0f) << angle;
		EXPECT_EQ(point.endAxis, mat3_identity);
		if (angle == 90.0f) {
			EXPECT_EQ(box.endPos, rotation * start);
			EXPECT_EQ(box.endAxis, turned * rotation.ToMat3());
			EXPECT_EQ(point.endPos, rotation * start);
			// the start and axis may be fields of the results
			trace_t tr;
			tr.endPos = start;
			tr.endAxis = turned;
			cm.Rotation(&tr, tr.endPos, rotation, &trm, tr.endAxis, -1, h, vec3_origin, mat3_identity);
			EXPECT_EQ(tr.endPos, box.endPos);
			EXPECT_EQ(tr.endAxis, box.endAxis);
		}
	}
}

TEST_F(RotationTest, NoAngleIsThePositionTest) {
	ModelBuilder b("block");
	b.AddBox(Cube(16));
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(8));
	const kaRotation none(vec3_origin, up, 0.0f);
	ASSERT_EQ(cm.Contents(kaVec3(20, 0, 0), &trm, mat3_identity, -1, h, vec3_origin, mat3_identity), CONTENTS_SOLID);
	EXPECT_EQ(Turn(kaVec3(20, 0, 0), none, &trm, h).fraction, 0.0f);
	EXPECT_EQ(Turn(kaVec3(30, 0, 0), none, &trm, h).fraction, 1.0f);
	// an axis without direction turns nothing either
	const trace_t tr = Turn(kaVec3(20, 0, 0), kaRotation(vec3_origin, vec3_origin, 45.0f), &trm, h);
	EXPECT_EQ(tr.fraction, 0.0f);
	EXPECT_EQ(tr.endPos, kaVec3(20, 0, 0));
	// a longer axis is made unit length
	const trace_t unit = Turn(kaVec3(0, 26, 0), kaRotation(vec3_origin, up, -60.0f), &trm, h);
	const trace_t longer = Turn(kaVec3(0, 26, 0), kaRotation(vec3_origin, up * 3.0f, -60.0f), &trm, h);
	EXPECT_EQ(unit.fraction, longer.fraction);
	EXPECT_LT(unit.fraction, 1.0f);
}

TEST_F(RotationTest, BoxTurningAboutItsCentreMeetsAWallWithACorner) {
	// the corners of a 32-unit box reach x = 20 (0.25 before the wall) after
	// 45 - acos(20 / (16 sqrt 2)) degrees, either way round
	ModelBuilder b("wall");
	AddWall(b, 20.25f);
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(16));
	const float expected = 45.0f - acosf(20.0f / (16.0f * sqrtf(2.0f))) * 180.0f / kaMath::PI;
	for (const float angle : {40.0f, -40.0f}) {
		const trace_t tr = Turn(vec3_origin, kaRotation(vec3_origin, up, angle), &trm, h);
		EXPECT_NEAR(tr.fraction * 40.0f, expected, 1e-3f) << angle;
		EXPECT_EQ(tr.contact.type, CONTACT_TRM_VERTEX);
		EXPECT_EQ(tr.contact.normal, kaVec3(-1, 0, 0));
		EXPECT_NEAR(tr.contact.point.x, 20.0f, 1e-3f);
		EXPECT_EQ(tr.endPos, vec3_origin);
		EXPECT_TRUE(tr.endAxis.Compare(kaRotation(vec3_origin, up, angle * tr.fraction).ToMat3(), 1e-6f));
	}
}

TEST_F(RotationTest, ABoxTouchingAWallMayTurnOnlyAway) {
	// the box's +x face lies 0.1 from the wall; it turns about its lower left edge
	ModelBuilder b("wall");
	AddWall(b, 16.1f);
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(16));
	const kaVec3 pivot(-16, -16, 0);
	// which sense takes the corner (16, 16) toward the wall
	const float toward = (kaRotation(pivot, up, 10.0f) * kaVec3(16, 16, 0)).x > 16.0f ? 30.0f : -30.0f;
	EXPECT_EQ(Turn(vec3_origin, kaRotation(pivot, up, toward), &trm, h).fraction, 0.0f);
	EXPECT_EQ(Turn(vec3_origin, kaRotation(pivot, up, -toward), &trm, h).fraction, 1.0f);
	// about an upright edge on the face the vertices on the axis stay put
	// and the face swings away freely
	const kaVec3 edge(16, -16, 0);
	const float away = (kaRotation(edge, up, 10.0f) * kaVec3(16, 16, 0)).x < 16.0f ? 30.0f : -30.0f;
	EXPECT_EQ(Turn(vec3_origin, kaRotation(edge, up, away), &trm, h).fraction, 1.0f);
}

TEST_F(RotationTest, LongTurnsAreCutIntoPiecesMeasuredAgainstTheWholeAngle) {
	// a point on a circle of radius 100 comes down onto a plate just past
	// half a turn
	ModelBuilder b("plate");
	b.AddPolygon({kaVec3(-150, 0, -50), kaVec3(-150, 0, 50), kaVec3(-50, 0, 50), kaVec3(-50, 0, -50)});
	const cmHandle_t h = b.Add(cm);
	ASSERT_EQ(cm.models[h]->rootNode->polygons->polygon->plane.Normal(), kaVec3(0, 1, 0));
	const kaVec3 start(100, 0, 0);
	// the sense in which the point passes y > 0 on its way round
	const float sense = (kaRotation(vec3_origin, up, 90.0f) * start).y > 0.0f ? 1.0f : -1.0f;
	const float reach = 180.0f - asinf(0.0025f) * 180.0f / kaMath::PI;  // y = 0.25 on the way down
	for (const float angle : {720.0f, 360.0f, 200.0f}) {
		const trace_t tr = Turn(start, kaRotation(vec3_origin, up, sense * angle), nullptr, h);
		EXPECT_NEAR(tr.fraction, reach / angle, 1e-4f) << angle;
		EXPECT_NEAR(tr.endPos.y, 0.25f, 1e-2f) << angle;
		EXPECT_NEAR(tr.endPos.x, -100.0f, 1e-2f) << angle;
		EXPECT_EQ(tr.contact.normal, kaVec3(0, 1, 0));
	}
	EXPECT_NEAR(Turn(start, kaRotation(vec3_origin, up, sense * 720.0f), nullptr, h).fraction, 0.25f, 1e-3f);
	// the other way round the point reaches the plate from below: nothing
	EXPECT_EQ(Turn(start, kaRotation(vec3_origin, up, -sense * 200.0f), nullptr, h).fraction, 1.0f);
}

TEST_F(RotationTest, APointMeetsWhatItsArcPassesFarFromTheChord) {
	// a point on a circle of radius 200 meets a wall facing +x at (0, 200),
	// where its arc runs up to 180 units off its chord; tiles around the
	// chord split the tree, leaving the wall in a node the chord's
	// neighbourhood does not reach
	ModelBuilder b("wall and tiles");
	b.AddPolygon({kaVec3(0, 150, -50), kaVec3(0, 250, -50), kaVec3(0, 250, 50), kaVec3(0, 150, 50)});
	for (int i = -4; i <= 4; i++) {
		const float x = 48.0f * float(i);
		b.AddPolygon({kaVec3(x, -40, -60), kaVec3(x + 8, -40, -60), kaVec3(x + 8, -32, -60), kaVec3(x, -32, -60)});
	}
	const cmHandle_t tree = b.Add(cm, true);
	const cmHandle_t flat = b.Add(cm, false);
	ASSERT_GT(cm.models[tree]->numNodes, 4);
	const kaVec3 start(200, 0, 0);
	const float sense = (kaRotation(vec3_origin, up, 90.0f) * start).y > 0.0f ? 1.0f : -1.0f;
	const float reach = acosf(0.25f / 200.0f) * 180.0f / kaMath::PI;  // x = 0.25
	for (const float angle : {170.0f, 120.0f, 300.0f}) {
		for (const cmHandle_t h : {tree, flat}) {
			const trace_t tr = Turn(start, kaRotation(vec3_origin, up, sense * angle), nullptr, h);
			EXPECT_NEAR(tr.fraction * angle, reach, 1e-2f) << angle << (h == tree ? " tree" : " flat");
			EXPECT_EQ(tr.contact.normal, kaVec3(1, 0, 0));
		}
	}
}

TEST_F(RotationTest, EdgesTurnIntoEdges) {
	// a ridge upright beside a box turning about its centre: the box's top and
	// bottom edges sweep over the ridge's edge, and the turn ends clear of it
	ModelBuilder b("ridge");
	const kaVec3 r0(21, 0, -100), r1(21, 0, 100);
	b.AddPolygon({r1, r1 + kaVec3(40, 5, 0), r0 + kaVec3(40, 5, 0), r0});
	b.AddPolygon({r0, r0 + kaVec3(40, -5, 0), r1 + kaVec3(40, -5, 0), r1});
	const cmHandle_t h = b.Add(cm);
	const kaTraceModel trm = BoxTrm(Cube(16));
	for (const float angle : {60.0f, -60.0f}) {
		const trace_t tr = Turn(vec3_origin, kaRotation(vec3_origin, up, angle), &trm, h);
		EXPECT_EQ(tr.contact.type, CONTACT_EDGE) << angle;
		EXPECT_GT(tr.fraction, 0.0f);
		EXPECT_LT(tr.fraction, 1.0f);
		EXPECT_GT(tr.contact.point.x, 20.0f);
		EXPECT_LT(tr.contact.point.x, 21.0f);
		EXPECT_EQ(cm.Contents(tr.endPos, &trm, tr.endAxis, -1, h, vec3_origin, mat3_identity), 0) << angle;
		// mirrored geometry, mirrored turn
		const trace_t other = Turn(vec3_origin, kaRotation(vec3_origin, up, -angle), &trm, h);
		EXPECT_NEAR(other.fraction, tr.fraction, 1e-5f);
	}
}

TEST_F(RotationTest, TheOrderOfAModelsPolygonsDecidesNothing) {
	// A box turning about its centre beside a block: an edge of the box lying
	// wholly behind one face of the block may still meet the edge that face
	// shares with another, whichever face is met first
	const kaBounds block(vec3_origin, kaVec3(64, 64, 64));
	ModelBuilder listed("block"), reversed("block, faces reversed");
	listed.AddBox(block, CONTENTS_SOLID, true, false);
	reversed.AddBox(block, CONTENTS_SOLID, true, false);
	std::reverse(reversed.polys.begin(), reversed.polys.end());
	const cmHandle_t a = listed.Add(cm, false), b = reversed.Add(cm, false);
	const struct {
		kaVec3 start;
		float half;
		kaVec3 axis;
		float angle;
	} turns[] = {
		{kaVec3(102, 74, -14), 24, kaVec3(-2, 1, 0), 147},
		{kaVec3(83, -3, 95), 24, kaVec3(0, -2, 1), -120},
		{kaVec3(90, 70, 70), 17, kaVec3(-1, 0, -2), -122},
		{kaVec3(7, -25, -9), 18, kaVec3(1, -2, -1), 150},
	};
	for (const auto &turn : turns) {
		const kaTraceModel trm = BoxTrm(Cube(turn.half));
		kaVec3 axis = turn.axis;
		axis.Normalize();
		const kaRotation rotation(turn.start, axis, turn.angle);
		const trace_t first = Turn(turn.start, rotation, &trm, a);
		const trace_t second = Turn(turn.start, rotation, &trm, b);
		EXPECT_LT(first.fraction, 1.0f) << turn.start.ToString();
		EXPECT_EQ(first.fraction, second.fraction) << turn.start.ToString();
		EXPECT_EQ(first.endPos, second.endPos) << turn.start.ToString();
	}
}

TEST_F(RotationTest, BadHandlesLeaveTheTraceWhereItStarts) {
	const kaTraceModel trm = BoxTrm(Cube(8));
	const kaVec3 start(5, 6, 7);
	for (const float angle : {45.0f, 400.0f}) {
		for (const cmHandle_t handle : {-1, 2049, 3}) {
			services.common.Clear();
			trace_t tr;
			cm.Rotation(&tr, start, kaRotation(vec3_origin, up, angle), &trm, turned, -1, handle, vec3_origin,
				mat3_identity);
			EXPECT_EQ(tr.fraction, 0.0f);
			EXPECT_EQ(tr.endPos, start);
			EXPECT_EQ(tr.endAxis, turned);
			EXPECT_EQ(Printed(), handle == 3 ? "kaCollisionModelManagerLocal::Rotation180: invalid model\n"
											 : "kaCollisionModelManagerLocal::Rotation180: invalid model handle\n");
		}
	}
}
