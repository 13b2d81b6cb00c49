#include "kalib/Lib.h"

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/Dict.h"
#include "kalib/Heap.h"
#include "kalib/math/Math.h"
#include "kalib/math/Simd.h"
#include "support/Caught.h"
#include "support/TestServices.h"

TEST(Exception, CutsAt1023Characters) {
	for (size_t len : { 0u, 1u, 1023u, 1024u, 2000u }) {
		const std::string text(len, 'x');
		const kaException e(text.c_str());
		EXPECT_EQ(strlen(e.error), std::min<size_t>(len, 1023)) << len;
	}
	const kaException fromNull(nullptr);
	EXPECT_STREQ(fromNull.error, "");
	const std::string mixed = std::string(1022, 'a') + "bc";
	EXPECT_EQ(kaException(mixed.c_str()).error, mixed.substr(0, 1023));
}

TEST_F(ServicesTest, ErrorAndWarningFormatOnceAndCutAt1023) {
	try {
		kaLib::Error("%d%% of %s", 50, "100%s");
		FAIL() << "Error returned";
	} catch (const kaException &e) {
		// the formatted text reaches common as data: its "%s" stays as it is
		EXPECT_STREQ(e.error, "50% of 100%s");
	}
	const std::string longText(3000, 'w');
	kaLib::Warning("%s", longText.c_str());
	ASSERT_EQ(services.common.warnings.size(), 1u);
	EXPECT_EQ(services.common.warnings[0], longText.substr(0, 1023));
	EXPECT_THROW(kaLib::Error("%s", longText.c_str()), kaException);
	EXPECT_EQ(services.common.lastError, longText.substr(0, 1023));
}

TEST_F(ServicesTest, RaiseErrorGivesTheUnwindingErrorItsKind) {
	for (errorKind_t kind : {ERR_DROP, ERR_GAME}) {
		EXPECT_EQ(tavro_test::Caught([&] { kaLib::RaiseError(kind, "%s at %d", "broken", 3); }), kind);
		EXPECT_EQ(services.common.lastError, "broken at 3");
	}
	// as much as common's Error takes, more than kaLib::Error keeps
	const std::string longText(3000, 'r');
	EXPECT_THROW(kaLib::RaiseError(ERR_GAME, "%s", longText.c_str()), kaException);
	EXPECT_EQ(services.common.lastError, longText);
}

TEST_F(ServicesTest, ARaiseCarriesWhatFailedBesideItsKind) {
	using tavro_test::Caught;
	using tavro_test::Failure;
	EXPECT_EQ(Caught([] { kaLib::Error("plain"); }), Failure(ERR_DROP, CAUSE_UNSPECIFIED));
	EXPECT_EQ(Caught([] { kaLib::RaiseError(ERR_GAME, "plain"); }), Failure(ERR_GAME, CAUSE_UNSPECIFIED));
	EXPECT_EQ(Caught([] { kaLib::Error(CAUSE_NOT_FOUND, "%s", "a"); }), Failure(ERR_DROP, CAUSE_NOT_FOUND));
	EXPECT_EQ(services.common.lastError, "a");
	EXPECT_EQ(Caught([] { kaLib::RaiseError(ERR_GAME, CAUSE_IO, "%d", 4); }), Failure(ERR_GAME, CAUSE_IO));
	EXPECT_EQ(services.common.lastError, "4");
	// a raise through an interface's Error keeps its kind and text, and gains the cause
	const tavro_test::caught_t wrapped =
		Caught([] { RaiseWithCause(CAUSE_REFUSED, [] { kaLib::RaiseError(ERR_GAME, "no"); }); });
	EXPECT_EQ(wrapped, Failure(ERR_GAME, CAUSE_REFUSED));
	EXPECT_EQ(wrapped.text, "no");
	// the cause's overload cuts where RaiseError does, not at kaLib::Error's 1023
	const std::string longText(3000, 'c');
	EXPECT_EQ(Caught([&] { kaLib::Error(CAUSE_BAD_FORMAT, "%s", longText.c_str()); }), CAUSE_BAD_FORMAT);
	EXPECT_EQ(services.common.lastError, longText);
}

static volatile sig_atomic_t trapsSeen;
static void OnTrap(int) {
	trapsSeen = trapsSeen + 1;
}

TEST_F(ServicesTest, AssertFailedReportsThenTraps) {
	trapsSeen = 0;
	void (*old)(int) = signal(SIGTRAP, OnTrap);
	AssertFailed("Thing.cpp", 42, "x > 0");
	signal(SIGTRAP, old);
	EXPECT_EQ(trapsSeen, 1);
	EXPECT_EQ(services.sys.printed, "\n\nASSERTION FAILED!\nThing.cpp(42): 'x > 0'\n");
}

TEST(Sixtets, SplitAndRebuild) {
	byte out[4];
	SixtetsForInt(out, 77 | (97 << 8) | (110 << 16) | (0x5A << 24));
	EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{ 19, 22, 5, 46 }));
	EXPECT_EQ(IntForSixtets(out), 77 | (97 << 8) | (110 << 16));
	// every 24-bit value survives the round trip
	for (int v = 0; v < (1 << 24); v += 4099) {
		SixtetsForInt(out, v);
		for (byte b : out) {
			ASSERT_LT(b, 64);
		}
		ASSERT_EQ(IntForSixtets(out), v);
	}
}

TEST(ByteOrder, LittleKeepsBigReverses) {
	EXPECT_EQ(LittleShort(static_cast<short>(0x8102)), static_cast<short>(0x8102));
	EXPECT_EQ(LittleInt(0x01020304), 0x01020304);
	EXPECT_EQ(BigInt(0x01020304), 0x04030201);
	EXPECT_EQ(BigInt(static_cast<int>(0x80000001u)), 0x01000080);
	const float nan = LittleFloat(std::numeric_limits<float>::quiet_NaN());
	EXPECT_TRUE(nan != nan);
	const float one = 1.0f;  // bytes 00 00 80 3f
	const float swapped = FloatSwap(one);
	uint32_t bits;
	memcpy(&bits, &swapped, 4);
	EXPECT_EQ(bits, 0x0000803fu);
	EXPECT_EQ(FloatSwap(swapped), 1.0f);
}

TEST(ByteOrder, RevBytesPerElement) {
	struct Case {
		int elsize, elcount;
		std::vector<int> expected;
	};
	const Case cases[] = {
		{ 4, 2, { 4, 3, 2, 1, 8, 7, 6, 5 } },
		{ 2, 4, { 2, 1, 4, 3, 6, 5, 8, 7 } },
		{ 1, 8, { 1, 2, 3, 4, 5, 6, 7, 8 } },
		{ 3, 2, { 3, 2, 1, 6, 5, 4, 7, 8 } },
		{ 8, 1, { 8, 7, 6, 5, 4, 3, 2, 1 } },
		{ 4, 1, { 4, 3, 2, 1, 5, 6, 7, 8 } },
		{ 2, 0, { 1, 2, 3, 4, 5, 6, 7, 8 } },
	};
	for (const Case &c : cases) {
		for (auto rev : { BigRevBytes, RevBytesSwap }) {
			byte data[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
			rev(data, c.elsize, c.elcount);
			EXPECT_EQ(std::vector<int>(data, data + 8), c.expected) << c.elsize << " x " << c.elcount;
		}
	}
	// two-byte elements past the sixteen-at-a-time pass, and the bytes after them untouched
	std::vector<byte> pairs(80);
	for (size_t i = 0; i < pairs.size(); i++) {
		pairs[i] = static_cast<byte>(i);
	}
	BigRevBytes(pairs.data(), 2, 37);
	for (size_t i = 0; i < 74; i++) {
		ASSERT_EQ(pairs[i], i ^ 1) << i;
	}
	for (size_t i = 74; i < pairs.size(); i++) {
		ASSERT_EQ(pairs[i], i) << i;
	}
}

static kaCVar staticTestVar("lib_testStatic", "1", CVAR_BOOL, "declared before start-up");

TEST_F(ServicesTest, CVarsLinkStaticallyThenRegister) {
	// declared at load time: on the static chain, not registered
	EXPECT_EQ(kaCVar::staticVars, &staticTestVar);
	EXPECT_TRUE(staticTestVar.GetFlags() & CVAR_STATIC);
	EXPECT_EQ(services.cvars.Find("lib_testStatic"), nullptr);

	kaCVar *const chain = kaCVar::staticVars;
	kaCVar::staticVars = kaCVar::STATIC_VARS_DONE;
	{
		// once the chain has been processed a new variable registers at once
		kaCVar late("lib_testLate", "7", CVAR_INTEGER, "declared after start-up");
		EXPECT_EQ(services.cvars.Find("lib_testLate"), &late);
		EXPECT_STREQ(services.cvars.GetCVarString("lib_testLate"), "7");
		EXPECT_EQ(kaCVar::staticVars, kaCVar::STATIC_VARS_DONE);
	}
	kaCVar::staticVars = chain;
}

TEST_F(ServicesTest, InitStartsTheHeapFirstAndShutDownStopsItLast) {
	kaLib::Init();
	// the generic processor is active and nothing was chosen yet, without a message
	ASSERT_NE(SIMDProcessor, nullptr);
	EXPECT_EQ(SIMDProcessor, kaSIMD::generic);
	EXPECT_EQ(kaSIMD::processor, nullptr);
	EXPECT_EQ(services.common.printed, "");
	// the math tables are filled: the table inverse square root asserts otherwise
	EXPECT_TRUE(kaMath::initialized);
	EXPECT_EQ(kaMath::InvSqrt(4.0f), 0.5f);
#if !defined(TAVRO_SANITIZE)
	// the polynomial self-test ran after the heap started: its coefficients came from it
	memoryStats_t allocs, frees;
	Mem_GetFrameStats(allocs, frees);
	EXPECT_GT(allocs.count, 0);
#endif
	// the dictionaries' key pool ignores case from here on
	EXPECT_FALSE(kaDict::globalKeys.IsCaseSensitive());
	EXPECT_TRUE(kaDict::globalValues.IsCaseSensitive());
	kaDict::globalKeys.AllocString("left behind");
	void *block = Mem_Alloc(16);
#if !defined(TAVRO_SANITIZE)
	EXPECT_EQ(static_cast<byte *>(block)[-1], kaHeap::SMALL_ALLOC);
#endif
	Mem_Free(block);
	kaLib::ShutDown();
	EXPECT_EQ(kaDict::globalKeys.Num(), 0);
	EXPECT_EQ(SIMDProcessor, nullptr);
	EXPECT_EQ(kaSIMD::generic, nullptr);
	// afterwards the C heap serves, without statistics
	memoryStats_t before, after;
	Mem_GetStats(before);
	Mem_Free(Mem_Alloc(16));
	Mem_GetStats(after);
	EXPECT_EQ(after.count, before.count);
	EXPECT_TRUE(services.common.warnings.empty());
}
