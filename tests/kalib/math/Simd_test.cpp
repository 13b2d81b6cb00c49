#include "kalib/math/Simd.h"

#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "kalib/math/Simd_Generic.h"
#include "support/TestServices.h"

namespace {

// A host whose feature bits the test sets, recording the FPU requests in order.
class FeatureSys : public TestSys {
public:
	int GetProcessorId() override { return id; }
	void FPU_SetFTZ(bool enable) override { fpu += enable ? "FTZ " : "ftz "; }
	void FPU_SetDAZ(bool enable) override { fpu += enable ? "DAZ " : "daz "; }

	int id = CPUID_GENERIC;
	std::string fpu;
};

class SimdSelection : public ServicesTest {
protected:
	void SetUp() override {
		oldSys = kaLib::sys;
		kaLib::sys = &host;
		kaSIMD::Init();
	}
	void TearDown() override {
		kaSIMD::Shutdown();
		kaLib::sys = oldSys;
	}

	FeatureSys host;
	kaSys *oldSys = nullptr;
};

const char *const kLine = "vorn using generic code for SIMD processing\n";

TEST_F(SimdSelection, InitMakesTheGenericProcessorActive) {
	ASSERT_NE(kaSIMD::generic, nullptr);
	EXPECT_EQ(SIMDProcessor, kaSIMD::generic);
	EXPECT_EQ(kaSIMD::processor, nullptr);
	EXPECT_EQ(kaSIMD::generic->processorId, CPUID_GENERIC);
	EXPECT_STREQ(SIMDProcessor->GetName(), "generic code");
	EXPECT_EQ(services.common.printed, "");
}

TEST_F(SimdSelection, GenericHostKeepsTheGenericProcessorSilently) {
	kaSIMD::InitProcessor("vorn", false);
	EXPECT_EQ(kaSIMD::processor, kaSIMD::generic);
	EXPECT_EQ(kaSIMD::processor->processorId, 2);
	EXPECT_EQ(SIMDProcessor, kaSIMD::generic);
	// forcing what is already active changes nothing either
	kaSIMD::InitProcessor("vorn", true);
	kaSIMD::InitProcessor("vorn", false);
	EXPECT_EQ(services.common.printed, "");
	EXPECT_EQ(host.fpu, "");
}

TEST_F(SimdSelection, FeatureBitsPickTheNamedKinds) {
	struct Case {
		int id;
		const std::type_info &kind;
	};
	const Case cases[] = {
		{ 0x202, typeid(kaSIMD_AltiVec) },
		{ 0x2C2, typeid(kaSIMD_AltiVec) },
		{ 0xC2, typeid(kaSIMD_SSE2) },
		{ 0x1C2, typeid(kaSIMD_SSE2) },
		{ 0x42, typeid(kaSIMD_SSE) },
		{ 0x82, typeid(kaSIMD_Generic) },
		{ 0x102, typeid(kaSIMD_Generic) },
	};
	for (const Case &c : cases) {
		kaSIMD::Shutdown();
		kaSIMD::Init();
		host.id = c.id;
		kaSIMD::InitProcessor("vorn", false);
		ASSERT_NE(kaSIMD::processor, nullptr);
		EXPECT_EQ(typeid(*kaSIMD::processor), c.kind) << std::hex << c.id;
		EXPECT_EQ(kaSIMD::processor->processorId, c.id) << std::hex << c.id;
		EXPECT_EQ(SIMDProcessor, kaSIMD::processor);
		EXPECT_STREQ(SIMDProcessor->GetName(), "generic code");
	}
}

TEST_F(SimdSelection, SwitchesPrintOnlyOnChangeAndKeepTheChosenObject) {
	host.id = 0x42;
	kaSIMD::InitProcessor("vorn", false);
	kaSIMDProcessor *sse = kaSIMD::processor;
	ASSERT_NE(dynamic_cast<kaSIMD_SSE *>(sse), nullptr);
	EXPECT_NE(sse, kaSIMD::generic);
	EXPECT_EQ(services.common.printed, kLine);
	EXPECT_EQ(host.fpu, "FTZ DAZ ");

	// forced: back to the generic object, whose id stays what Init gave it
	kaSIMD::InitProcessor("vorn", true);
	EXPECT_EQ(SIMDProcessor, kaSIMD::generic);
	EXPECT_EQ(kaSIMD::generic->processorId, CPUID_GENERIC);
	EXPECT_EQ(services.common.printed, std::string(kLine) + kLine);
	// the FPU requests come on every call with the SSE bit, forced or not
	EXPECT_EQ(host.fpu, "FTZ DAZ FTZ DAZ ");

	// unforced again: the same object, not a new one, even if the bits changed
	host.id = 0xC2;
	kaSIMD::InitProcessor("vorn", false);
	EXPECT_EQ(SIMDProcessor, sse);
	EXPECT_EQ(sse->processorId, 0x42);
	EXPECT_EQ(services.common.printed, std::string(kLine) + kLine + kLine);
	kaSIMD::InitProcessor("vorn", false);
	EXPECT_EQ(services.common.printed, std::string(kLine) + kLine + kLine);
}

// Every benchmark case and many fixtures start the processors; a start on a
// started program keeps the chosen processor and creates nothing (the leak
// checker sees a second generic object).
TEST_F(SimdSelection, ASecondInitKeepsWhatTheFirstSetUp) {
	host.id = 0xC2;
	kaSIMD::InitProcessor("vorn", false);
	kaSIMDProcessor *const generic = kaSIMD::generic;
	kaSIMDProcessor *const chosen = kaSIMD::processor;
	ASSERT_NE(chosen, generic);
	kaSIMD::Init();
	EXPECT_EQ(kaSIMD::generic, generic);
	EXPECT_EQ(kaSIMD::processor, chosen);
	EXPECT_EQ(SIMDProcessor, chosen);
	// after a shutdown the next start is a fresh one
	kaSIMD::Shutdown();
	kaSIMD::Init();
	ASSERT_NE(kaSIMD::generic, nullptr);
	EXPECT_EQ(SIMDProcessor, kaSIMD::generic);
	EXPECT_EQ(kaSIMD::processor, nullptr);
}

TEST_F(SimdSelection, ShutdownClearsEveryPointer) {
	// processor and generic are the same object here: it is destroyed once
	kaSIMD::InitProcessor("vorn", false);
	kaSIMD::Shutdown();
	EXPECT_EQ(SIMDProcessor, nullptr);
	EXPECT_EQ(kaSIMD::processor, nullptr);
	EXPECT_EQ(kaSIMD::generic, nullptr);
	// and with a separate chosen object both go
	kaSIMD::Init();
	host.id = 0xC2;
	kaSIMD::InitProcessor("vorn", false);
	kaSIMD::Shutdown();
	EXPECT_EQ(SIMDProcessor, nullptr);
	kaSIMD::Init();  // for TearDown
}

}  // namespace
