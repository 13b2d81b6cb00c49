#include "kalib/math/VecX.h"

#include <cstring>

#include <gtest/gtest.h>

#include "kalib/math/Simd.h"

namespace {

class VecX : public ::testing::Test {
protected:
	void SetUp() override {
		kaMath::Init();
		kaSIMD::Init();
		kaVecX::tempIndex = 0;
	}
	void TearDown() override { kaSIMD::Shutdown(); }
};

kaVecX Filled(int n, float first, float step) {
	kaVecX v(n);
	for (int i = 0; i < n; i++) {
		v[i] = first + step * float(i);
	}
	return v;
}

bool InRing(const kaVecX &v) {
	return v.ToFloatPtr() >= kaVecX::tempPtr && v.ToFloatPtr() <= kaVecX::tempPtr + VECX_MAX_TEMP;
}

TEST_F(VecX, StorageIsAlignedPaddedAndKeptWhenShrinking) {
	kaVecX v;
	EXPECT_EQ(v.GetSize(), 0);
	EXPECT_EQ(v.ToFloatPtr(), nullptr);
	v.SetSize(5);
	const float *block = v.ToFloatPtr();
	EXPECT_EQ(reinterpret_cast<uintptr_t>(block) & 15, 0u);
	EXPECT_EQ(block[5], 0.0f);
	EXPECT_EQ(block[7], 0.0f);
	for (int i = 0; i < 5; i++) {
		v[i] = 1.0f;
	}
	v.SetSize(2);
	EXPECT_EQ(v.ToFloatPtr(), block);
	// the padding of the new size only: 2 and 3 are zeroed, 4 keeps its value
	EXPECT_EQ(block[1], 1.0f);
	EXPECT_EQ(block[2], 0.0f);
	EXPECT_EQ(block[4], 1.0f);
	v.SetSize(8);
	EXPECT_EQ(v.ToFloatPtr(), block);
	v.SetSize(9);
	EXPECT_NE(v.ToFloatPtr(), nullptr);

	v.Zero(6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(v[i], 0.0f);
	}
}

TEST_F(VecX, ExternalStorageIsPaddedAndNeverReplaced) {
	alignas(16) float data[8];
	for (float &f : data) {
		f = 5.0f;
	}
	kaVecX v(3, data);
	EXPECT_EQ(v.ToFloatPtr(), data);
	EXPECT_EQ(data[3], 0.0f);
	EXPECT_EQ(data[4], 5.0f);
	v.SetSize(7);  // within the buffer: its owner's promise
	EXPECT_EQ(v.ToFloatPtr(), data);
	EXPECT_EQ(data[7], 0.0f);
	EXPECT_DEATH(kaVecX(2, data + 1), "& 15 \\) == 0");
}

TEST_F(VecX, ArithmeticAndRandomFill) {
	const kaVecX a = Filled(5, 1.0f, 1.0f), b = Filled(5, 0.5f, -2.0f);
	kaVecX r;
	r = a + b;
	EXPECT_EQ(r[4], 5.0f + -7.5f);
	r = a - b;
	EXPECT_EQ(r[1], 2.0f - -1.5f);
	r = a * 2.0f;
	EXPECT_EQ(r[2], 6.0f);
	r = -a;
	EXPECT_EQ(r[0], -1.0f);
	r = -(a + b);  // through an expiring temporary
	EXPECT_EQ(r[0], -1.5f);
	EXPECT_EQ(a * b, 1.0f * 0.5f + 2.0f * -1.5f + 3.0f * -3.5f + 4.0f * -5.5f + 5.0f * -7.5f);
	EXPECT_FALSE(InRing(r));

	kaVecX unit(2);
	unit[0] = 3.0f;
	unit[1] = 4.0f;
	EXPECT_FLOAT_EQ(unit.Length(), 5.0f);
	unit.Negate();
	EXPECT_EQ(unit[1], -4.0f);
	unit.Clamp(-3.5f, 0.0f);
	EXPECT_EQ(unit[0], -3.0f);
	EXPECT_EQ(unit[1], -3.5f);

	kaVecX rnd;
	rnd.Random(4, 7, -1.0f, 3.0f);
	kaRandom same(7);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(rnd[i], -1.0f + 4.0f * same.NextFloat());
	}

	kaVecX six = Filled(12, 0.0f, 1.0f);
	EXPECT_EQ(six.SubVec3(3).y, 10.0f);
	EXPECT_EQ(six.SubVec6(1)[0], 6.0f);
	six.SubVec3(0).x = 100.0f;
	EXPECT_EQ(six[0], 100.0f);
}

TEST_F(VecX, TemporariesShareTheRingUntilTheNextAssignment) {
	const kaVecX a = Filled(6, 1.0f, 1.0f), b = Filled(6, 2.0f, 0.0f);
	{
		const kaVecX &t1 = a + b;
		const kaVecX &t2 = a - b;
		EXPECT_EQ(t1.ToFloatPtr(), kaVecX::tempPtr);
		EXPECT_EQ(t2.ToFloatPtr(), kaVecX::tempPtr + 8);  // six floats padded to eight
		EXPECT_EQ(t1.ToFloatPtr()[6], 0.0f);
		EXPECT_EQ(kaVecX::tempIndex, 16);
	}
	kaVecX r;
	r = a;
	EXPECT_EQ(kaVecX::tempIndex, 0);
	const kaVecX &t3 = a * 3.0f;
	EXPECT_EQ(t3.ToFloatPtr(), kaVecX::tempPtr);
	// a copy owns heap storage
	const kaVecX copy(t3);
	EXPECT_FALSE(InRing(copy));
	EXPECT_EQ(copy[5], 18.0f);
}

TEST_F(VecX, LongExpressionsReuseTheFloatsOfUsedOperands) {
	// five sums of 300 floats need 1500 floats: each operand that is itself a
	// temporary gives its floats back once used, so the wrap overwrites nothing live
	const kaVecX a = Filled(300, 0.0f, 1.0f);
	kaVecX r;
	r = a + a + a + a + a + a;
	for (int i = 0; i < 300; i += 37) {
		EXPECT_EQ(r[i], 6.0f * float(i));
	}
	// a temporary resized moves to storage of its own
	kaVecX held = a + a;
	ASSERT_TRUE(InRing(held));
	held.SetSize(3);
	EXPECT_FALSE(InRing(held));
}

TEST_F(VecX, OverrunsAndBadAccessAreCaught) {
	const kaVecX a = Filled(300, 0.0f, 1.0f);
	// a held temporary that the ring comes round to
	EXPECT_DEATH(
		{
			const kaVecX &held = a + a;
			const kaVecX &t2 = a + a;
			const kaVecX &t3 = a + a;
			const kaVecX &t4 = a + a;
			(void)held;
			(void)t2;
			(void)t3;
			(void)t4;
		},
		"liveTemps.IsFree");
	// the floats of a temporary named by a variable stay its own after an assignment
	EXPECT_DEATH(
		{
			kaVecX kept = a * 2.0f;
			kaVecX r;
			r = a;
			r = a + a;
			(void)kept;
		},
		"liveTemps.IsFree");
	kaVecX big(1024);
	EXPECT_DEATH((void)(big + big), "alloced < VECX_MAX_TEMP");
	EXPECT_DEATH((void)a[300], "index >= 0 && index < size");
	EXPECT_DEATH((void)a[-1], "index >= 0 && index < size");
	EXPECT_DEATH((void)a.SubVec3(100), "index \\* 3 \\+ 3 <= size");
	EXPECT_DEATH((void)a.SubVec6(50), "index \\* 6 \\+ 6 <= size");
	kaVecX other(4);
	EXPECT_DEATH((void)(a + other), "size == a.size");
}

}  // namespace
