// The armhf build is the 32-bit ARM Android target's code: ARMv7-A in Thumb-2
// with the hard-float calling convention, 4-byte pointers and unsigned char,
// and its tests run as ARM code on an emulated CPU with the units it was built for.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <sys/auxv.h>
#include <sys/utsname.h>

#if !defined(__arm__)
#error "the ARM test folder is built only by the ARM cross build"
#endif

static_assert(__ARM_ARCH == 7 && __ARM_ARCH_PROFILE == 'A', "ARMv7-A");
#if !defined(__thumb2__) || !defined(__ARM_PCS_VFP)
#error "the target runs Thumb-2 code and passes floats in VFP registers (hard-float)"
#endif
static_assert(sizeof(void *) == 4 && sizeof(long) == 4 && sizeof(size_t) == 4, "ILP32");
static_assert(CHAR_MIN == 0, "char is unsigned on ARM");
static_assert(alignof(long long) == 8 && alignof(double) == 8, "8-byte alignment of 64-bit types");

namespace {

// Linux's hardware-capability bits for 32-bit ARM.
constexpr unsigned long kHwcapNeon = 0x1000;
constexpr unsigned long kHwcapVfpv3 = 0x2000;

TEST(ArmTarget, RunsOnAnArmCpuWithTheFloatingPointUnitsItWasBuiltFor) {
	utsname u{};
	ASSERT_EQ(uname(&u), 0);
	EXPECT_EQ(std::string(u.machine).rfind("armv", 0), 0u) << u.machine;

	const unsigned long hwcap = getauxval(AT_HWCAP);
	EXPECT_TRUE(hwcap & kHwcapVfpv3);
#if defined(__ARM_NEON)
	EXPECT_TRUE(hwcap & kHwcapNeon);
#endif
}

} // namespace
