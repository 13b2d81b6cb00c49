// Event definitions: argument block layouts, call-shape indices, numbering
// and look-up by name.
#include <gtest/gtest.h>

#include "support/TestServices.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/Event.h"

namespace {

// Events with known formats are defined at namespace scope and their computed layout, signature
// index and number are compared with values worked out by hand. The other tests cover the range of
// valid indices, the sharing of a number by equal definitions, and look-up by exact name.
// Definitions stay registered for the whole run, so counts are compared with a value read just
// before.
const kaEventDef evNull("evNull", nullptr);
const kaEventDef evEmpty("evEmpty", "");
const kaEventDef evF("evF", "f");
const kaEventDef evSD("evSD", "sd");
const kaEventDef evET("evET", "et");
const kaEventDef evDFFFF("evDFFFF", "dffff");
const kaEventDef evTFV("evTFV", "tfv", 'v');
const kaEventDef evEightF("evEightF", "ffffffff");
const kaEventDef evEightD("evEightD", "dddddddd", 'e');

TEST(EventDef, LayoutsFollowTheFormat) {
	struct Case {
		const kaEventDef *def;
		int numargs;
		unsigned int index;
		int size;
		std::vector<int> offsets;
	};
	// The index is 1 << (n + 8) for n arguments, plus bit i when argument i is a float. For
	// "dffff" that is 8192 + 30 = 8222. Offsets are running sums: in "sd" the string fills 128
	// bytes, so the int starts at 128 and the size is 132.
	const Case cases[] = {
		{&evNull, 0, 256, 0, {}},
		{&evEmpty, 0, 256, 0, {}},
		{&evF, 1, 513, 4, {0}},
		{&evSD, 2, 1024, 132, {0, 128}},
		{&evET, 2, 1024, 241, {0, 4}},
		{&evDFFFF, 5, 8222, 20, {0, 4, 8, 12, 16}},
		// an argument after a trace starts at an odd offset
		{&evTFV, 3, 2050, 253, {0, 237, 241}},
		{&evEightF, 8, 65791, 32, {0, 4, 8, 12, 16, 20, 24, 28}},
		{&evEightD, 8, 65536, 32, {0, 4, 8, 12, 16, 20, 24, 28}},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.def->GetName());
		EXPECT_EQ(c.def->GetNumArgs(), c.numargs);
		EXPECT_EQ(c.def->GetSignatureIndex(), c.index);
		EXPECT_TRUE(kaEventDef::IsValidSignature(c.index));
		EXPECT_TRUE(c.def->HasValidSignature());
		EXPECT_EQ(c.def->GetArgSize(), c.size);
		for (size_t i = 0; i < c.offsets.size(); i++) {
			EXPECT_EQ(c.def->GetArgOffset(int(i)), c.offsets[i]) << "argument " << i;
		}
		EXPECT_EQ(kaEventDef::GetEventCommand(c.def->GetEventNumber()), c.def);
	}
	EXPECT_STREQ(evNull.GetFormatspec(), "");
	EXPECT_EQ(evNull.GetReturnLetter(), 0);
	EXPECT_EQ(evTFV.GetReturnLetter(), 'v');
	EXPECT_FALSE(kaEventDef::eventError);
}

TEST(EventDef, SignatureIndicesAreThe511CallShapes) {
	int valid = 0;
	// The bound lies past the largest valid index, 65791, and the shapes add up as 1 + 2 + 4 and
	// so on to 256.
	for (unsigned int index = 0; index < 70000; index++) {
		valid += kaEventDef::IsValidSignature(index);
	}
	EXPECT_EQ(valid, 511);
	EXPECT_FALSE(kaEventDef::IsValidSignature(255));
	// 514 is 512 + 2: one argument, but a float bit for a second one.
	EXPECT_FALSE(kaEventDef::IsValidSignature(514));
	EXPECT_FALSE(kaEventDef::IsValidSignature(65792));
}

TEST(EventDef, ANameDefinedAgainSharesItsNumber) {
	const int before = kaEventDef::NumEventCommands();
	// Static because the registry hands out a pointer to the definition itself, also after this
	// test.
	static const kaEventDef first("On", nullptr);
	static const kaEventDef second("On", nullptr);
	EXPECT_EQ(kaEventDef::NumEventCommands(), before + 1);
	EXPECT_EQ(second.GetEventNumber(), first.GetEventNumber());
	EXPECT_EQ(kaEventDef::FindEvent("On"), &first);
	EXPECT_FALSE(kaEventDef::eventError);
}

TEST(EventDef, FindEventMatchesTheWholeName) {
	EXPECT_EQ(kaEventDef::FindEvent("<immediateremove>"), &EV_Remove);
	EXPECT_EQ(kaEventDef::FindEvent("remove"), &EV_SafeRemove);
	EXPECT_EQ(kaEventDef::FindEvent("immediateremove"), nullptr);
	EXPECT_EQ(kaEventDef::FindEvent("evsd"), nullptr);
	EXPECT_EQ(kaEventDef::FindEvent("evSD"), &evSD);
}

TEST(EventDefDeathTest, BrokenContractsStop) {
	EXPECT_DEATH(kaEventDef("nine", "ddddddddd"), "D_EVENT_MAXARGS");
	EXPECT_DEATH(kaEventDef(nullptr, "d"), "command");
	// Runs in the death test's child process, so starting the event system here does not reach the
	// other tests.
	EXPECT_DEATH(
		{
			ScopedServices services;
			common = &services.common;
			kaEvent::Init();
			kaEventDef late("late");
		},
		"initialized");
}

}  // namespace
