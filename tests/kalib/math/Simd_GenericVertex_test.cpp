/*
 * Tests the geometry kernels of kaSIMD_Generic: joint conversion, blending and hierarchy,
 * skinning, point culling, triangle planes, tangent frames, light vectors and shadow vertices.
 * Small inputs built with Joint and Vertex go through one kernel at a time, and the results are
 * held against the scalar math classes or values worked out by hand. Where the kernel has to
 * repeat the scalar arithmetic the comparison is exact, or even bitwise; tolerances are kept for
 * approximate square roots and round trips. Several tests also plant values that a kernel must
 * leave alone.
 */
#include "kalib/math/Simd_Generic.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/geometry/DominantTri.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Plane.h"

namespace {

class VertexKernels : public ::testing::Test {
protected:
	// gtest builds a new fixture for each test, so kaMath::Init runs again before every one of
	// them.
	void SetUp() override { kaMath::Init(); }

	kaSIMD_Generic simd;
};

// Comparing bit patterns tells -0 from +0, which == treats as equal. The memcpy reads the float's
// bytes without breaking the aliasing rules.
uint32_t Bits(float f) {
	uint32_t u;
	memcpy(&u, &f, 4);
	return u;
}

// The 3 x 4 transform of a rotation (rows forward, left, up of the angles,
// transposed into the joint's column layout) and a translation.
kaJointMat Joint(const kaAngles &angles, const kaVec3 &t) {
	kaJointQuat q;
	q.q = angles.ToQuat();
	q.t = t;
	kaJointMat m;
	// The matrix comes from the kernel that JointConversionsAndBlending checks, so a fault there
	// also shows up in the hierarchy test.
	kaSIMD_Generic().ConvertJointQuatsToJointMats(&m, &q, 1);
	return m;
}

kaDrawVert Vertex(float x, float y, float z, float s = 0.0f, float t = 0.0f) {
	// The empty braces zero the whole vertex, so normals and tangents start at zero unless a test
	// sets them.
	kaDrawVert v = {};
	v.xyz.Set(x, y, z);
	v.st.Set(s, t);
	return v;
}

void ExpectVec(const kaVec3 &v, const kaVec3 &expected, float epsilon, const char *what) {
	EXPECT_NEAR(v.x, expected.x, epsilon) << what;
	EXPECT_NEAR(v.y, expected.y, epsilon) << what;
	EXPECT_NEAR(v.z, expected.z, epsilon) << what;
}

TEST_F(VertexKernels, JointConversionsAndBlending) {
	kaJointQuat q[2];
	q[0].q = kaAngles(30.0f, -45.0f, 10.0f).ToQuat();
	q[0].t.Set(1.0f, -2.0f, 3.0f);
	q[1].q = kaAngles(-5.0f, 120.0f, 0.0f).ToQuat();
	q[1].t.Set(0.5f, 0.25f, -8.0f);
	kaJointMat m[2];
	simd.ConvertJointQuatsToJointMats(m, q, 2);
	for (int i = 0; i < 2; i++) {
		const kaMat3 r = q[i].q.ToMat3();
		for (int row = 0; row < 3; row++) {
			for (int c = 0; c < 3; c++) {
				// The joint stores the rotation transposed: element 1 of the matrix, row 0 and
				// column 1, is r[1][0]. The translation fills elements 3, 7 and 11.
				EXPECT_EQ(m[i].mat[row * 4 + c], r[c][row]);
			}
			EXPECT_EQ(m[i].mat[row * 4 + 3], q[i].t[row]);
		}
	}
	kaJointQuat back[2];
	simd.ConvertJointMatsToJointQuats(back, m, 2);
	for (int i = 0; i < 2; i++) {
		// The kernel must agree exactly with the scalar ToJointQuat, while the way back to the
		// original quaternion is held to a tolerance.
		const kaJointQuat expected = m[i].ToJointQuat();
		EXPECT_EQ(back[i].q, expected.q);
		EXPECT_EQ(back[i].t, q[i].t);
		// and the same rotation, up to the quaternion's sign
		const float sign = back[i].q.w * q[i].q.w < 0.0f ? -1.0f : 1.0f;
		// q and -q are the same rotation, so the result is brought to the sign of the original
		// before comparing.
		EXPECT_TRUE((back[i].q * sign).Compare(q[i].q, 1e-5f));
	}

	// only the listed joints move
	kaJointQuat joints[2] = { q[0], q[0] }, target[2] = { q[1], q[1] };
	const int listed[1] = { 1 };
	simd.BlendJoints(joints, target, 0.3f, listed, 1);
	kaQuat slerped;
	slerped.Slerp(q[0].q, q[1].q, 0.3f);
	kaVec3 lerped;
	lerped.Lerp(q[0].t, q[1].t, 0.3f);
	EXPECT_EQ(joints[1].q, slerped);
	EXPECT_EQ(joints[1].t, lerped);
	EXPECT_EQ(joints[0].q, q[0].q);
	EXPECT_EQ(joints[0].t, q[0].t);
}

// The blend of many joints at once against kaQuat::Slerp and kaVec3::Lerp one
// joint at a time, to the bit: pairs at every kind of arc (equal, signed
// zeros, nearly equal, opposite, the long way round, unnormalised, turns past
// a half turn of the sine's range), at lerps near both ends, over lists whose
// length leaves every tail of the lanes, listed out of order.
TEST_F(VertexKernels, BlendingManyJointsMatchesSlerpAndLerpToTheBit) {
	std::vector<kaJointQuat> from, to;
	auto add = [&](const kaQuat &a, const kaQuat &b) {
		kaJointQuat ja, jb;
		ja.q = a;
		jb.q = b;
		// Each pair gets its own translation, so a result stored in the wrong joint shows. The
		// third pair has k = 2 and moves from (2, -1, 0.002) towards (-2, 3, 999998).
		const float k = float(from.size());
		ja.t.Set(k, -0.5f * k, 1e-3f * k);
		jb.t.Set(-k, 3.0f, 1e6f - k);
		from.push_back(ja);
		to.push_back(jb);
	};
	const kaQuat q = kaAngles(30.0f, -45.0f, 10.0f).ToQuat();
	const kaQuat turned = kaAngles(-5.0f, 120.0f, 0.0f).ToQuat();
	add(q, q);
	// The two ends are equal under == but differ in the sign of their zeros, which the bit
	// comparison sees.
	add(kaQuat(-0.0f, 0.0f, 0.0f, 1.0f), kaQuat(0.0f, -0.0f, 0.0f, 1.0f));
	add(q, kaQuat(q.x, q.y, q.z + 1e-7f, q.w));
	add(q, kaQuat(q.x + 3e-4f, q.y, q.z, q.w));
	add(q, -q);
	add(q, turned);
	add(q, -turned);
	// The dot product is 0 here and in the next two pairs, the border between keeping and negating
	// an end.
	add(kaQuat(0.0f, 0.0f, 0.0f, 1.0f), kaQuat(0.0f, 0.0f, 1.0f, 0.0f));
	add(kaQuat(0.0f, 0.0f, 0.0f, 0.0f), q);
	add(kaQuat(2.0f, 0.0f, 0.0f, 1.0f), kaQuat(0.0f, 3.0f, 0.0f, 0.0f));
	add(kaQuat(0.0f, 0.0f, 0.0f, 1.0f), kaQuat(0.0f, 0.0f, 1e-30f, -1.0f));
	for (int i = 0; i < 40; i++) {
		const float a = float(i) * 37.0f, b = float(i) * -61.0f + 11.0f;
		add(kaAngles(a, b * 0.5f, a - b).ToQuat(), kaAngles(b, a * 0.25f, float(i)).ToQuat());
	}
	const float lerps[] = { 1e-7f, 0.001f, 0.3f, 0.5f, 0.75f, 0.9999999f };
	// Counts 1 to 12 come one by one, then 25, 38 and 51. The list holds 11 + 40 = 51 pairs, so
	// the last pass blends them all; changing the number of pairs can lose that.
	for (int count = 1; count <= int(from.size()); count += (count < 12 ? 1 : 13)) {
		std::vector<int> index;
		for (int i = count - 1; i >= 0; i--) {
			// Listed from last to first, so the kernel must write each result to the joint the
			// index names and not to its position in the list.
			index.push_back(i);
		}
		for (const float lerp : lerps) {
			// BlendJoints overwrites its first argument, so each call starts from a fresh copy.
			std::vector<kaJointQuat> blended(from);
			simd.BlendJoints(blended.data(), to.data(), lerp, index.data(), count);
			for (int i = 0; i < count; i++) {
				kaQuat slerped;
				slerped.Slerp(from[size_t(i)].q, to[size_t(i)].q, lerp);
				kaVec3 lerped;
				lerped.Lerp(from[size_t(i)].t, to[size_t(i)].t, lerp);
				for (int c = 0; c < 4; c++) {
					ASSERT_EQ(Bits(blended[size_t(i)].q[c]), Bits(slerped[c])) << "joint " << i << " of " << count
						<< ", lerp " << lerp << ", component " << c;
				}
				for (int c = 0; c < 3; c++) {
					ASSERT_EQ(Bits(blended[size_t(i)].t[c]), Bits(lerped[c])) << "joint " << i << ", lerp " << lerp;
				}
			}
			// joints past the list are left alone
			for (size_t i = size_t(count); i < from.size(); i++) {
				// The index list covers joints 0 to count - 1, so all later joints must keep their
				// bytes.
				ASSERT_EQ(memcmp(&blended[i], &from[i], sizeof(kaJointQuat)), 0) << i;
			}
		}
	}
}

TEST_F(VertexKernels, JointsMoveBetweenParentAndModelSpace) {
	const int parents[3] = { -1, 0, 1 };
	kaJointMat joints[3] = {
		Joint(kaAngles(0.0f, 90.0f, 0.0f), kaVec3(10.0f, 0.0f, 0.0f)),
		Joint(kaAngles(20.0f, 0.0f, 5.0f), kaVec3(0.0f, 2.0f, 0.0f)),
		Joint(kaAngles(0.0f, -30.0f, 60.0f), kaVec3(1.0f, 1.0f, 1.0f)),
	};
	kaJointMat original[3];
	memcpy(original, joints, sizeof(joints));
	// The range 1 to 2 includes both ends. Joint 0 is outside it and serves as a parent that is
	// already in model space.
	simd.TransformJoints(joints, parents, 1, 2);
	// joint 1 after joint 0, then joint 2 after the new joint 1
	kaJointMat one = original[1], two = original[2];
	one *= original[0];
	two *= one;
	EXPECT_EQ(memcmp(&joints[0], &original[0], sizeof(kaJointMat)), 0);
	EXPECT_EQ(memcmp(&joints[1], &one, sizeof(kaJointMat)), 0);
	EXPECT_EQ(memcmp(&joints[2], &two, sizeof(kaJointMat)), 0);
	// Joint 2 has to be undone with the model-space matrix of joint 1, so before joint 1 itself
	// changes. The round trip rounds, hence the tolerance.
	simd.UntransformJoints(joints, parents, 1, 2);
	for (int i = 0; i < 3; i++) {
		for (int k = 0; k < 12; k++) {
			EXPECT_NEAR(joints[i].mat[k], original[i].mat[k], 1e-5f) << i << " " << k;
		}
	}
	// an empty range does nothing
	simd.TransformJoints(joints, parents, 2, 1);
	// Joint 2 names itself as parent. A parent must have a lower index than its child, or it would
	// not be finished when the child needs it.
	const int badParents[3] = { -1, 0, 2 };
	EXPECT_DEATH(simd.TransformJoints(joints, badParents, 1, 2), "parents\\[i\\] < i");
	EXPECT_DEATH(simd.UntransformJoints(joints, badParents, 1, 2), "parents\\[i\\] < i");
}

TEST_F(VertexKernels, SkinningWalksTheWeightStream) {
	// joint 1 turns a quarter about z and moves by (1, 2, 3)
	kaJointMat joints[2];
	memset(joints, 0, sizeof(joints));
	// Elements 0, 5 and 10 are the diagonal of the 3 x 4 matrix, which makes joint 0 the identity.
	joints[0].mat[0] = joints[0].mat[5] = joints[0].mat[10] = 1.0f;
	const float quarter[12] = { 0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3 };
	memcpy(joints[1].mat, quarter, sizeof(quarter));
	// vertex 0: one weight of 1 at byte offset 48; vertex 1: halves at both joints
	const kaVec4 weights[3] = { kaVec4(1, 0, 0, 1), kaVec4(1, 0, 0, 0.5f), kaVec4(1, 0, 0, 0.5f) };
	// Pairs of a byte offset into the joints and a flag that is 1 on the last weight of a vertex.
	// The offset 48 is one matrix of twelve floats.
	const int index[6] = { 48, 1, 0, 0, 48, 1 };
	kaDrawVert verts[2] = { Vertex(9, 9, 9, 0.5f, 0.25f), Vertex(9, 9, 9) };
	verts[0].normal.Set(0, 0, 1);
	simd.TransformVerts(verts, 2, joints, weights, index, 3);
	EXPECT_EQ(verts[0].xyz, kaVec3(1, 3, 3));
	EXPECT_EQ(verts[1].xyz, kaVec3(1.5f, 2, 1.5f));
	// nothing but the position changes
	EXPECT_EQ(verts[0].st, kaVec2(0.5f, 0.25f));
	EXPECT_EQ(verts[0].normal, kaVec3(0, 0, 1));
}

TEST_F(VertexKernels, CullBitsFollowTheSignBits) {
	// The six planes face into the unit cube, so inside it every distance is positive; the
	// distances to the first two are x and 1 - x.
	const kaPlane planes[6] = {
		kaPlane(1, 0, 0, 0), kaPlane(-1, 0, 0, 1), kaPlane(0, 1, 0, 0),
		kaPlane(0, -1, 0, 1), kaPlane(0, 0, 1, 0), kaPlane(0, 0, -1, 1),
	};
	struct Case {
		kaVec3 p;
		float radius;
		// Trace uses the first four planes: bit i is set when distance + radius is not negative,
		// bit i + 4 when distance - radius is negative. For x = -2 and radius 1, plane 0 gives -1
		// and -3, so bit 0 is clear and bit 4 set. Decal has one bit for each of the six planes,
		// set when the distance is not negative.
		int trace, decal;
	};
	const Case cases[] = {
		// on plane 0 exactly: +0 sets bit 0 and leaves bit 4
		{ kaVec3(0, 0.5f, 0.5f), 0.0f, 0x0F, 0x3F },
		{ kaVec3(0.5f, 0.5f, 0.5f), 0.0f, 0x0F, 0x3F },
		{ kaVec3(0.5f, 0.5f, 0.5f), 1.0f, 0xFF, 0x3F },
		{ kaVec3(-2, 0.5f, 2), 1.0f, 0xDE, 0x1E },
		{ kaVec3(0.5f, 3, 0.5f), 0.25f, 0x87, 0x37 },
	};
	std::vector<kaDrawVert> verts;
	for (const Case &c : cases) {
		verts.push_back(Vertex(c.p.x, c.p.y, c.p.z));
	}
	for (size_t i = 0; i < verts.size(); i++) {
		// total starts with stray bits, so a kernel that adds to the old value instead of
		// resetting it fails.
		byte bits, total = 0xAA;
		simd.TracePointCull(&bits, total, cases[i].radius, planes, &verts[i], 1);
		EXPECT_EQ(bits, cases[i].trace) << i;
		EXPECT_EQ(total, cases[i].trace) << i;
		simd.DecalPointCull(&bits, planes, &verts[i], 1);
		EXPECT_EQ(bits, cases[i].decal) << i;
	}
	byte bits[5], total = 0xAA;
	simd.TracePointCull(bits, total, 0.0f, planes, verts.data(), 5);
	// The total is the OR of the bits of all points. The radius is now 0, so the fourth point
	// gives 0x1E instead of 0xDE.
	EXPECT_EQ(total, 0x0F | 0x1E | 0x87);
	simd.TracePointCull(bits, total, 0.0f, planes, verts.data(), 0);
	EXPECT_EQ(total, 0);

	// overlay: the two distances are the texture coordinates, inside [0, 1] gives 0
	const kaDrawVert over[3] = { Vertex(0.25f, 1.5f, 0), Vertex(0.5f, 0.5f, 0), Vertex(-1, 2, 0) };
	kaVec2 st[3];
	const kaPlane overlay[2] = { kaPlane(1, 0, 0, 0), kaPlane(0, 1, 0, 0) };
	simd.OverlayPointCull(bits, st, overlay, over, 3);
	EXPECT_EQ(st[0], kaVec2(0.25f, 1.5f));
	// Here bits mark what lies outside: t = 1.5 is above 1 and sets bit 3. The third point also
	// has s = -1, below 0, which adds bit 0.
	EXPECT_EQ(bits[0], 0x08);
	EXPECT_EQ(bits[1], 0x00);
	EXPECT_EQ(bits[2], 0x09);
}

TEST_F(VertexKernels, TrianglePlanes) {
	// Vertices 3, 4 and 5 lie on one line, each (2, 2, -3) from the last, so their cross product
	// is zero.
	const kaDrawVert verts[6] = { Vertex(0, 0, 0), Vertex(0, 1, 0), Vertex(1, 0, 0), Vertex(0, 0, 5), Vertex(2, 2, 2), Vertex(4, 4, -1) };
	const int ints[9] = { 0, 1, 2, 3, 4, 5, 2, 1, 3 };
	const short shorts[9] = { 0, 1, 2, 3, 4, 5, 2, 1, 3 };
	kaPlane fromInts[3], fromShorts[3];
	simd.DeriveTriPlanes(fromInts, verts, 6, ints, 9);
	simd.DeriveTriPlanes(fromShorts, verts, 6, shorts, 9);
	// the bit-trick factor of a squared length of 1
	EXPECT_EQ(fromInts[0].c, kaMath::InvSqrtFast(1.0f));
	// The fast inverse square root of 1 falls about 0.2 percent short, which is why the slanted
	// normal below is allowed an error of 2e-3.
	EXPECT_FLOAT_EQ(fromInts[0].c, 0.998307168f);
	EXPECT_EQ(fromInts[0].a, 0.0f);
	EXPECT_EQ(Bits(fromInts[0].d), 0x80000000u);
	// a degenerate triangle: the zero plane with -0
	EXPECT_EQ(fromInts[1].Normal(), kaVec3(0, 0, 0));
	EXPECT_EQ(Bits(fromInts[1].d), 0x80000000u);
	// through (1, 0, 0), (0, 1, 0), (0, 0, 5), facing the origin's side
	ExpectVec(fromInts[2].Normal(), kaVec3(-5, -5, -1) * (1.0f / std::sqrt(51.0f)), 2e-3f, "slanted");
	// The plane's offset comes from the same slightly short normal, so a corner still lies on the
	// plane to within rounding.
	EXPECT_NEAR(fromInts[2].Distance(kaVec3(0, 0, 5)), 0.0f, 1e-5f);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(memcmp(&fromInts[i], &fromShorts[i], sizeof(kaPlane)), 0) << i;
	}
}

TEST_F(VertexKernels, TangentFramesFromTextureCoordinates) {
	// Expected frames are built from this approximate factor instead of 1, which allows exact
	// comparison.
	const float f = kaMath::InvSqrtFast(1.0f);
	// s along x and t along y; b mirrored in s in the second set
	for (bool mirrored : { false, true }) {
		kaDrawVert verts[5] = { Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, mirrored ? -1.0f : 1.0f, 0), Vertex(0, 1, 0, 0, 1),
			Vertex(1, 1, 0, 1, 1), Vertex(7, 7, 7) };
		verts[4].normal.Set(1, 2, 3);  // used by no triangle: keeps its frame
		const int indexes[6] = { 0, 1, 2, 1, 3, 2 };
		kaPlane planes[2];
		simd.DeriveTangents(planes, verts, 5, indexes, 6);
		EXPECT_EQ(planes[0].Normal(), kaVec3(0, 0, -f)) << mirrored;
		const float sign = mirrored ? -1.0f : 1.0f;
		// Vertex 0 belongs to the first triangle alone, so its frame is that triangle's. Mirroring
		// s flips the first tangent and leaves the normal and second tangent as they were.
		EXPECT_EQ(verts[0].normal, kaVec3(0, 0, -f)) << mirrored;
		EXPECT_EQ(verts[0].tangents[0], kaVec3(sign * f, 0, 0)) << mirrored;
		EXPECT_EQ(verts[0].tangents[1], kaVec3(0, f, 0)) << mirrored;
		EXPECT_EQ(verts[4].normal, kaVec3(1, 2, 3));
		// vertices 1 and 2 belong to both triangles: their frames are summed, not normalised
		EXPECT_EQ(verts[1].normal, planes[0].Normal() + planes[1].Normal()) << mirrored;
	}
	kaDrawVert verts[3] = { Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0), Vertex(0, 1, 0, 0, 1) };
	const short shorts[3] = { 0, 1, 2 };
	kaPlane plane;
	simd.DeriveTangents(&plane, verts, 3, shorts, 3);
	EXPECT_EQ(verts[2].tangents[0], kaVec3(f, 0, 0));
	EXPECT_EQ(verts[2].tangents[1], kaVec3(0, f, 0));
}

TEST_F(VertexKernels, UnsmoothedTangentsAndNormalisation) {
	kaDrawVert verts[3] = { Vertex(0, 0, 0, 0, 0), Vertex(2, 0, 0, 1, 0), Vertex(0, 2, 0, 0, 1) };
	// Each entry gives the other two vertices of the triangle that sets a vertex's frame, then the
	// factors for the first tangent, the second tangent and the normal. They take the place of a
	// normalisation, as the normal shows: -4 * 0.25 = -1.
	const dominantTri_s tris[3] = { { 1, 2, { 0.5f, 2.0f, 0.25f } }, { 2, 0, { 1, 1, 1 } }, { 0, 1, { 1, 1, 1 } } };
	simd.DeriveUnsmoothedTangents(verts, tris, 1);
	// d0 = (2, 0, 0), d1 = (0, 2, 0), t steps 0 and 1
	EXPECT_EQ(verts[0].normal, kaVec3(0, 0, -4 * 0.25f));
	EXPECT_EQ(verts[0].tangents[0], kaVec3(2 * 0.5f, 0, 0));
	// (t0 x n) scaled by 2: (1, 0, 0) x (0, 0, -1) = (0, 1, 0)
	EXPECT_EQ(verts[0].tangents[1], kaVec3(0, 2, 0));
	EXPECT_EQ(verts[1].normal, kaVec3(0, 0, 0));  // only the first vertex was asked for

	kaDrawVert v = Vertex(0, 0, 0);
	v.normal.Set(0, 0, 2);
	// Both tangents lean along the normal and must lose that part before scaling: (1, 0, 1)
	// becomes (1, 0, 0). The normal has to be made unit first, since projecting with (0, 0, 2)
	// would leave (1, 0, -3).
	v.tangents[0].Set(1, 0, 1);
	v.tangents[1].Set(0, 3, -3);
	simd.NormalizeTangents(&v, 1);
	ExpectVec(v.normal, kaVec3(0, 0, 1), 2e-3f, "normal");
	// The tolerance is wider than for the normal because an error in the normal's length carries
	// into the projection.
	ExpectVec(v.tangents[0], kaVec3(1, 0, 0), 5e-3f, "tangent 0");
	ExpectVec(v.tangents[1], kaVec3(0, 1, 0), 5e-3f, "tangent 1");
	// a zero tangent stays zero, without NaN
	v.tangents[0].Set(0, 0, 0);
	simd.NormalizeTangents(&v, 1);
	EXPECT_EQ(v.tangents[0], kaVec3(0, 0, 0));
}

TEST_F(VertexKernels, LightVectorsAndSpecularCoordinatesOfUsedVertices) {
	kaDrawVert verts[3] = { Vertex(1, 0, 0), Vertex(5, 5, 5), Vertex(0, 0, 0) };
	for (kaDrawVert &v : verts) {
		// The frame matches the axes, so the light vector in texture space is simply the light
		// minus the vertex: (1, 2, 3) - (1, 0, 0) = (0, 2, 3).
		v.normal.Set(0, 0, 1);
		v.tangents[0].Set(1, 0, 0);
		v.tangents[1].Set(0, 1, 0);
	}
	// Vertex 1 is in no triangle and must keep its marker values, while vertex 2 is listed twice.
	const int indexes[3] = { 0, 2, 2 };
	const kaVec3 light(1, 2, 3), view(1, 0, 4);
	kaVec3 lights[3];
	lights[1].Set(-7, -7, -7);
	simd.CreateTextureSpaceLightVectors(lights, light, verts, 3, indexes, 3);
	EXPECT_EQ(lights[0], kaVec3(0, 2, 3));
	EXPECT_EQ(lights[1], kaVec3(-7, -7, -7));
	EXPECT_EQ(lights[2], kaVec3(1, 2, 3));

	kaVec4 coords[3];
	coords[1].Set(-7, -7, -7, -7);
	simd.CreateSpecularTextureCoords(coords, light, view, verts, 3, indexes, 3);
	// vertex 0: L = (0, 2, 3) and V = (0, 0, 4), each made unit, then added
	const float fl = kaMath::InvSqrtFast(13.0f), fv = kaMath::InvSqrtFast(16.0f);
	// The sum of the two unit vectors is not normalised again. The exact comparison relies on
	// using the same fast square root factors as the kernel.
	EXPECT_EQ(coords[0], kaVec4(0.0f, 2.0f * fl, 4.0f * fv + 3.0f * fl, 1.0f));
	EXPECT_EQ(coords[1], kaVec4(-7, -7, -7, -7));
	EXPECT_EQ(coords[2].w, 1.0f);
}

TEST_F(VertexKernels, ShadowCaches) {
	const kaDrawVert verts[4] = { Vertex(1, 2, 3), Vertex(4, 5, 6), Vertex(7, 8, 9), Vertex(-1, 0, 1) };
	// A 0 asks for the vertex to be cached and is replaced by its new index; -1 skips it. Vertex 1
	// goes to entries 0 and 1 and vertex 3 to 2 and 3, so remap[3] becomes 2 and the return value
	// is the 4 entries used.
	int remap[4] = { -1, 0, -1, 0 };
	kaVec4 cache[4];
	EXPECT_EQ(simd.CreateShadowCache(cache, remap, kaVec3(1, 1, 1), verts, 4), 4);
	EXPECT_EQ(remap[0], -1);
	EXPECT_EQ(remap[1], 0);
	EXPECT_EQ(remap[2], -1);
	EXPECT_EQ(remap[3], 2);
	EXPECT_EQ(cache[0], kaVec4(4, 5, 6, 1));
	// The second entry of a pair is the direction from the light, (4, 5, 6) - (1, 1, 1), with w =
	// 0 for a point at infinity.
	EXPECT_EQ(cache[1], kaVec4(3, 4, 5, 0));
	EXPECT_EQ(cache[2], kaVec4(-1, 0, 1, 1));
	EXPECT_EQ(cache[3], kaVec4(-2, -1, 0, 0));

	kaVec4 program[8];
	// This variant takes neither light nor remap: vertex i fills entries 2i and 2i + 1 with the
	// same position, and just w differs, 1 then 0.
	EXPECT_EQ(simd.CreateVertexProgramShadowCache(program, verts, 4), 8);
	EXPECT_EQ(program[0], kaVec4(1, 2, 3, 1));
	EXPECT_EQ(program[1], kaVec4(1, 2, 3, 0));
	EXPECT_EQ(program[7], kaVec4(-1, 0, 1, 0));
}

}  // namespace
