// The processor features of the running process, in a program of their own so
// that its first call computes them: on 32-bit Arm from the process's auxiliary
// vector, with flush-to-zero and default NaN turned on in the computing thread.
#include <features/features_cpu.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>

#if defined(__arm__)
#include <sys/auxv.h>
#endif

namespace {

#if defined(__arm__)
constexpr uint32_t kFlushToZero = 1u << 24, kDefaultNaN = 1u << 25, kRounding = 3u << 22;

uint32_t Fpscr()
{
	uint32_t v;
	__asm__ __volatile__("vmrs %0, fpscr" : "=r"(v));
	return v;
}

void SetFpscr(uint32_t v)
{
	__asm__ __volatile__("vmsr fpscr, %0" : : "r"(v));
}

TEST(CpuFeaturesOfTheProcess, ArmMaskFromTheHardwareCapabilitiesAndFastFloatMode)
{
	const unsigned long hwcap = getauxval(AT_HWCAP);
	ASSERT_TRUE(hwcap & 0x1000u) << "the target has NEON";
	SetFpscr(kRounding); // round towards zero and no flush, to see both change
	const uint64_t mask = cpu_features_get();
	EXPECT_TRUE(mask & RETRO_SIMD_NEON);
	EXPECT_EQ((hwcap & 0x2000u) != 0, (mask & RETRO_SIMD_VFPV3) != 0);
	EXPECT_EQ((hwcap & 0x10000u) != 0, (mask & RETRO_SIMD_VFPV4) != 0);

	const uint32_t mode = Fpscr();
	EXPECT_EQ(kFlushToZero | kDefaultNaN, mode & (kFlushToZero | kDefaultNaN | kRounding));
	volatile float tiny = std::numeric_limits<float>::denorm_min(), one = 1.0f;
	EXPECT_EQ(0.0f, tiny * one) << "a subnormal result is flushed in this thread";

	// a later call, from any thread, answers from the cache and leaves its mode alone
	uint32_t other = 0;
	uint64_t other_mask = 0;
	std::thread t([&] {
		SetFpscr(0);
		other_mask = cpu_features_get();
		other = Fpscr();
	});
	t.join();
	EXPECT_EQ(mask, other_mask);
	EXPECT_EQ(0u, other & (kFlushToZero | kDefaultNaN));
}
#else
TEST(CpuFeaturesOfTheProcess, NoArmFeaturesAndNoFloatModeChangeElsewhere)
{
	volatile float tiny = std::numeric_limits<float>::denorm_min(), one = 1.0f;
	EXPECT_EQ(0u, cpu_features_get());
	EXPECT_EQ(std::numeric_limits<float>::denorm_min(), tiny * one);
}
#endif

} // namespace
