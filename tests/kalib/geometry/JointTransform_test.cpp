#include "kalib/geometry/JointTransform.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "kalib/math/Matrix.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

kaJointMat FromRows(const float (&rows)[12]) {
	kaJointMat m;
	for (int i = 0; i < 12; i++) {
		m.mat[i] = rows[i];
	}
	return m;
}

// The joint matrix of a quaternion as the joint kernels build it: element (r, c)
// is the quaternion matrix's [c][r].
kaJointMat FromQuat(const kaQuat &q, const kaVec3 &t) {
	const kaMat3 m = q.ToMat3();
	kaJointMat jm;
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			jm.mat[r * 4 + c] = m[c][r];
		}
		jm.mat[r * 4 + 3] = t[r];
	}
	return jm;
}

TEST(JointTransform, ToJointQuatFixedCases) {
	struct Case { const char *name; float m[12]; kaQuat q; };
	const Case cases[] = {
		{ "identity", { 1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7 }, kaQuat(0, 0, 0, 1) },
		{ "half turn about x", { 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0 }, kaQuat(1, 0, 0, 0) },
		{ "half turn about y", { -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0 }, kaQuat(0, 1, 0, 0) },
		{ "half turn about z", { -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0 }, kaQuat(0, 0, 1, 0) },
		// m[0] == m[5] ties: the lower index wins, and the off-diagonal sums fill y
		{ "tie", { 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0 }, kaQuat(0.70710677f, 0.70710677f, 0, 0) },
	};
	for (const Case &c : cases) {
		const kaJointQuat jq = FromRows(c.m).ToJointQuat();
		EXPECT_TRUE(jq.q.Compare(c.q, 1e-6f)) << c.name << " " << jq.q.ToString(6);
		EXPECT_EQ(jq.t, kaVec3(c.m[3], c.m[7], c.m[11])) << c.name;
	}
}

TEST(JointTransform, ToJointQuatInvertsTheKernelConversion) {
	// rotations on both sides of the trace test, each largest diagonal element
	kaRandom random(7);
	for (int n = 0; n < 2000; n++) {
		kaQuat q(random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat());
		q.Normalize();
		const kaJointQuat back = FromQuat(q, kaVec3(1, 2, 3)).ToJointQuat();
		const float sign = (back.q.x * q.x + back.q.y * q.y + back.q.z * q.z + back.q.w * q.w) < 0.0f ? -1.0f : 1.0f;
		EXPECT_TRUE((back.q * sign).Compare(q, 2e-6f)) << q.ToString(6) << " -> " << back.q.ToString(6);
	}
}

TEST(JointTransform, ConcatenationAndItsInverse) {
	kaRandom random(3);
	for (int n = 0; n < 200; n++) {
		kaQuat qa(random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat());
		kaQuat qb(random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat());
		qa.Normalize();
		qb.Normalize();
		const kaJointMat a = FromQuat(qa, kaVec3(random.CRandomFloat(), 4, -2));
		const kaJointMat b = FromQuat(qb, kaVec3(-3, random.CRandomFloat(), 9));

		// b after a, on a point: b(a(p)) with doubles
		kaJointMat ab = a;
		ab *= b;
		const double p[3] = { 0.5, -1.25, 2.0 };
		double ap[3], bap[3];
		for (int r = 0; r < 3; r++) {
			ap[r] = a.mat[r * 4 + 3];
			for (int c = 0; c < 3; c++) {
				ap[r] += double(a.mat[r * 4 + c]) * p[c];
			}
		}
		for (int r = 0; r < 3; r++) {
			bap[r] = b.mat[r * 4 + 3];
			for (int c = 0; c < 3; c++) {
				bap[r] += double(b.mat[r * 4 + c]) * ap[c];
			}
			double got = ab.mat[r * 4 + 3];
			for (int c = 0; c < 3; c++) {
				got += double(ab.mat[r * 4 + c]) * p[c];
			}
			EXPECT_NEAR(got, bap[r], 1e-5) << n << " row " << r;
		}

		kaJointMat back = ab;
		back /= b;
		for (int i = 0; i < 12; i++) {
			EXPECT_NEAR(back.mat[i], a.mat[i], 1e-5f) << n << " element " << i;
		}
	}
}

// The product as three rows of summed products, each element built in a
// scratch row first: the order of operations the concatenation must keep.
kaJointMat PlainProduct(const kaJointMat &m, const kaJointMat &a) {
	float dst[12];
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 4; c++) {
			dst[r * 4 + c] = a.mat[r * 4 + 0] * m.mat[0 * 4 + c] + a.mat[r * 4 + 1] * m.mat[1 * 4 + c] +
				a.mat[r * 4 + 2] * m.mat[2 * 4 + c];
		}
		dst[r * 4 + 3] += a.mat[r * 4 + 3];
	}
	kaJointMat out;
	for (int i = 0; i < 12; i++) {
		out.mat[i] = dst[i];
	}
	return out;
}

// The bits of a number; every NaN as one, since which operand's NaN an
// instruction passes on is the compiler's choice, not the arithmetic's.
uint32_t Bits(float f) {
	if (std::isnan(f)) {
		return 0x7FC00000u;
	}
	return kaMath::FloatBits(f);
}

TEST(JointTransform, ConcatenationKeepsThePlainProductsBits) {
	// values whose sums round, cancel to signed zeros, overflow, go subnormal
	// or carry infinities and NaNs through
	const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 1e-3f, 3e38f, -3e38f, 1e-39f, -1e-39f, 1e-20f,
		std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
		std::numeric_limits<float>::quiet_NaN(), 0.1f, 16777217.0f };
	const int numSpecial = int(sizeof(special) / sizeof(special[0]));
	kaRandom random(11);
	for (int n = 0; n < 4000; n++) {
		kaJointMat m, a;
		for (int i = 0; i < 12; i++) {
			// a fifth of the elements special, the rest random of mixed scale
			m.mat[i] = random.RandomInt(5) == 0 ? special[random.RandomInt(numSpecial)]
												: random.CRandomFloat() * float(1 << random.RandomInt(20));
			a.mat[i] = random.RandomInt(5) == 0 ? special[random.RandomInt(numSpecial)]
												: random.CRandomFloat() * float(1 << random.RandomInt(20));
		}
		const kaJointMat want = PlainProduct(m, a);
		kaJointMat got = m;
		got *= a;
		const kaJointMat wantSelf = PlainProduct(m, m);
		kaJointMat self = m;
		self *= self;
		for (int i = 0; i < 12; i++) {
			ASSERT_EQ(Bits(got.mat[i]), Bits(want.mat[i])) << "case " << n << " element " << i;
			ASSERT_EQ(Bits(self.mat[i]), Bits(wantSelf.mat[i])) << "case " << n << " element " << i << " of m *= m";
		}
	}
}

}  // namespace
