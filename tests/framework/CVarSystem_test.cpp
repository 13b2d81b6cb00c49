/*
 * Drives the console-variable system both through kaCVar objects declared at file scope and
 * through the by-name calls and console commands of cvarSystem, and checks that the two views
 * agree. The objects are shared by all the tests, which expect them to hold their declared
 * defaults on entry, so a test's changes must not reach the next one. Values pass through the same
 * rules whichever way they arrive: range, value list, protection flags, then the modified flags.
 * Refusals are checked by the exact text they leave in logged or in the result of Run, so an
 * additional message fails a test as surely as a lost one.
 */
#include "kalib/services/CVarSystem.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/Dict.h"
#include "support/EngineCore.h"

namespace {

// The null ends the list. A variable with such a list reads as an integer by position: low is 0,
// medium 1, high 2.
const char *levels[] = { "low", "medium", "high", nullptr };
const char *badDefaultLevels[] = { "on", "off", nullptr };

// Several tests depend on these names and flags: another variable starting with test_int changes
// the count in the listing test, and another archived test_ variable adds a line to the written
// file.
kaCVar test_bool("test_bool", "0", CVAR_BOOL, "a switch");
// Both ends belong to the range: 12 becomes 10 and -3 becomes 0.
kaCVar test_int("test_int", "4", CVAR_INTEGER | CVAR_ARCHIVE, "0 to 10", 0, 10);
kaCVar test_intPoint("test_intPoint", "3", CVAR_INTEGER, "min = max: no range", 3, 3);
kaCVar test_intOpen("test_intOpen", "3", CVAR_INTEGER, "min > max: no range", 5, 1);
kaCVar test_float("test_float", "1", CVAR_FLOAT | CVAR_ARCHIVE, "0.5 to 2", 0.5f, 2.0f);
kaCVar test_text("test_text", "hello", CVAR_ARCHIVE, "any text");
kaCVar test_level("test_level", "medium", 0, "one of three", levels);
kaCVar test_badDefault("test_badDefault", "maybe", 0, "default outside its list", badDefaultLevels);
kaCVar test_rom("test_rom", "1.0", CVAR_ROM, "read only");
kaCVar test_init("test_init", "a", CVAR_INIT, "start-up only");
kaCVar test_cheat("test_cheat", "0", CVAR_CHEAT | CVAR_INTEGER, "a cheat");

// Splits text into lines that keep their line ends, so joining them gives the text back. A last
// line without one is kept as it is, and empty text gives no lines: "a\nb" becomes "a\n" and "b".
std::vector<std::string> Lines(const std::string &text) {
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		// Stepping past the line end also moves start forward on an empty line, so the loop ends.
		end = end == std::string::npos ? text.size() : end + 1;
		lines.push_back(text.substr(start, end - start));
		start = end;
	}
	return lines;
}

// The real console-variable system over the variables declared above.
using CVarTest = EngineCoreTest;

TEST_F(CVarTest, DeclaredVariablesRegisterAtInitAndReadThroughTheSystem) {
	EXPECT_EQ(kaCVar::staticVars, kaCVar::STATIC_VARS_DONE);
	// Names are found whatever their case. Two failed lookups would compare equal too, hence the
	// null check that follows.
	EXPECT_EQ(cvarSystem->Find("TEST_INT"), cvarSystem->Find("test_int"));
	ASSERT_NE(cvarSystem->Find("test_int"), nullptr);
	EXPECT_TRUE(test_int.IsRegistered());
	EXPECT_EQ(test_int.GetInteger(), 4);
	EXPECT_STREQ(test_int.GetDescription(), "0 to 10");
	// CVAR_STATIC is not in the declaration above; registering a declared object brings it.
	EXPECT_EQ(test_int.GetFlags() & (CVAR_STATIC | CVAR_INTEGER), CVAR_STATIC | CVAR_INTEGER);
	EXPECT_TRUE(test_float.GetFloat() == 1.0f);
	EXPECT_STREQ(cvarSystem->GetCVarString("test_text"), "hello");

	// a variable declared once start-up is over registers at once
	static kaCVar test_late("test_late", "9", CVAR_INTEGER, "declared late");
	EXPECT_EQ(cvarSystem->Find("test_late")->GetInteger(), 9);
	EXPECT_EQ(test_late.GetInteger(), 9);

	// unknown names are harmless
	EXPECT_STREQ(cvarSystem->GetCVarString("no_such"), "");
	// Reading an unknown name gives an empty or zero value and does not create the variable, as
	// the failed Find shows.
	EXPECT_EQ(cvarSystem->GetCVarInteger("no_such"), 0);
	EXPECT_FALSE(cvarSystem->GetCVarBool("no_such"));
	EXPECT_EQ(cvarSystem->Find("no_such"), nullptr);
}

TEST_F(CVarTest, ValuesSetByNameBeforeStartUpAreKeptUnderTheDeclaration) {
	// The fixture has already started the system, so it is shut down first to get back to the
	// state before Init.
	cvarSystem->Shutdown();
	// before Init the declared objects read their defaults and wait on the chain
	EXPECT_NE(kaCVar::staticVars, kaCVar::STATIC_VARS_DONE);
	EXPECT_EQ(test_int.GetInteger(), 4);
	EXPECT_FALSE(test_int.IsRegistered());
	EXPECT_EQ(cvarSystem->Find("test_int"), nullptr);

	// No declaration is registered under this name yet, so 25 is kept as given; the range 0 to 10
	// is applied only at Init, which makes it 10.
	cvarSystem->SetCVarInteger("test_int", 25);   // over its range
	cvarSystem->SetCVarBool("test_bool", true);
	cvarSystem->SetCVarString("test_level", "HIGH");
	// Nothing declares this name, so it must come through Init as a variable without CVAR_STATIC.
	cvarSystem->SetCVarFloat("pre_dynamic", 0.1f);
	EXPECT_EQ(cvarSystem->GetCVarInteger("test_int"), 25);
	test_text.SetString("set through the object");

	// Init joins each early value with its declaration: the value comes from the early call, while
	// range, list spelling, description and flags come from the object. "HIGH" thus turns into
	// "high", position 2.
	cvarSystem->Init();
	EXPECT_EQ(test_int.GetInteger(), 10);
	EXPECT_STREQ(test_int.GetString(), "10");
	EXPECT_STREQ(test_int.GetDescription(), "0 to 10");
	EXPECT_TRUE(test_int.GetFlags() & CVAR_STATIC);
	EXPECT_TRUE(test_bool.GetBool());
	EXPECT_EQ(test_level.GetInteger(), 2);
	EXPECT_STREQ(test_level.GetString(), "high");
	EXPECT_STREQ(test_text.GetString(), "set through the object");
	EXPECT_TRUE(cvarSystem->GetCVarFloat("pre_dynamic") == 0.1f);
	EXPECT_FALSE(cvarSystem->Find("pre_dynamic")->GetFlags() & CVAR_STATIC);
}

TEST_F(CVarTest, NumbersAreClampedOnlyWithinARange) {
	struct Case {
		kaCVar *cvar;
		const char *text;
		const char *expected;
		int integer;
	};
	// The integer column is the stored value cut to a whole number, so 0.1 is first raised to 0.5
	// and then reads as 0. Text that is no number counts as 0, "nan" falls to the minimum, and
	// numbers too large for the type end at the maximum. A plain text variable keeps "42abc" whole
	// and only its integer reading stops at 42.
	const Case cases[] = {
		{ &test_int, "5", "5", 5 },
		{ &test_int, "-3", "0", 0 },
		{ &test_int, "12", "10", 10 },
		{ &test_int, "7.9", "7", 7 },
		{ &test_int, "abc", "0", 0 },
		{ &test_int, "99999999999999", "10", 10 },
		{ &test_intPoint, "-50", "-50", -50 },
		{ &test_intOpen, "50", "50", 50 },
		{ &test_float, "0.1", "0.5", 0 },
		{ &test_float, "1.25", "1.25", 1 },
		{ &test_float, "3", "2", 2 },
		{ &test_float, "nan", "0.5", 0 },
		{ &test_float, "1e99", "2", 2 },
		{ &test_bool, "5", "1", 1 },
		{ &test_bool, "0", "0", 0 },
		{ &test_bool, "yes", "0", 0 },
		{ &test_text, "42abc", "42abc", 42 },
	};
	for (const Case &c : cases) {
		c.cvar->SetString(c.text);
		EXPECT_STREQ(c.cvar->GetString(), c.expected) << c.cvar->GetName() << " " << c.text;
		EXPECT_EQ(c.cvar->GetInteger(), c.integer) << c.cvar->GetName() << " " << c.text;
	}
	// 0.7 has no exact binary form, so this equality holds only if the very same float comes back.
	test_float.SetFloat(0.7f);
	EXPECT_TRUE(test_float.GetFloat() == 0.7f);
	test_int.SetInteger(-1000);
	EXPECT_EQ(test_int.GetInteger(), 0);
}

TEST_F(CVarTest, ValueListsKeepTheirEntriesAndGivePositions) {
	EXPECT_EQ(test_level.GetInteger(), 1);
	// Matching ignores case, but the list's own spelling is stored.
	test_level.SetString("LOW");
	EXPECT_STREQ(test_level.GetString(), "low");
	EXPECT_EQ(test_level.GetInteger(), 0);
	test_level.SetInteger(2);
	EXPECT_STREQ(test_level.GetString(), "high");
	// Both are refused, as the last position is 2, and the value stays at "high".
	test_level.SetString("bogus");
	test_level.SetInteger(3);
	EXPECT_STREQ(test_level.GetString(), "high");
	EXPECT_EQ(logged, "bogus is not a valid value for test_level.\n3 is not a valid value for test_level.\n");
	// a default outside the list falls back to its first entry
	EXPECT_STREQ(test_badDefault.GetString(), "on");
}

TEST_F(CVarTest, ChangesSetTheModifiedFlags) {
	// The flag on the variable and the flags of the whole system are separate, and each has to be
	// cleared by itself.
	test_int.ClearModified();
	cvarSystem->ClearModifiedFlags(CVAR_ALL);
	test_int.SetInteger(4);  // its value already
	EXPECT_FALSE(test_int.IsModified());
	EXPECT_EQ(cvarSystem->GetModifiedFlags(), 0);

	test_int.SetInteger(6);
	EXPECT_TRUE(test_int.IsModified());
	// A change adds the variable's own flags to the system's set, which is how a caller learns
	// that something archived has changed without looking at each variable.
	EXPECT_EQ(cvarSystem->GetModifiedFlags() & (CVAR_ARCHIVE | CVAR_INTEGER), CVAR_ARCHIVE | CVAR_INTEGER);
	test_int.ClearModified();
	cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
	EXPECT_FALSE(test_int.IsModified());
	EXPECT_EQ(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE, 0);

	// InternalSetInteger changes every form of the value and the flag at once
	test_bool.ClearModified();
	test_bool.InternalSetInteger(1);
	EXPECT_TRUE(test_bool.IsModified());
	EXPECT_STREQ(test_bool.GetString(), "1");
	EXPECT_TRUE(test_bool.GetBool());
	EXPECT_TRUE(test_bool.GetFloat() == 1.0f);

	// a flag added by name is a change too
	cvarSystem->ClearModifiedFlags(CVAR_ALL);
	// The text is the default already, so the added flag is the only change here.
	cvarSystem->SetCVarString("test_text", "hello", CVAR_USERINFO);
	EXPECT_TRUE(cvarSystem->GetModifiedFlags() & CVAR_USERINFO);
	cvarSystem->SetModifiedFlags(CVAR_NETWORKSYNC);
	EXPECT_TRUE(cvarSystem->GetModifiedFlags() & CVAR_NETWORKSYNC);
}

TEST_F(CVarTest, ProtectedVariablesRefuseChangesWithAMessage) {
	test_rom.SetString("2");
	EXPECT_STREQ(test_rom.GetString(), "1.0");
	// The by-name call is refused as well, which gives the second of the two equal messages below.
	cvarSystem->SetCVarString("test_rom", "3");
	EXPECT_STREQ(test_rom.GetString(), "1.0");
	// The internal setters pass over the read-only flag; they are the way for the program itself
	// to change such a variable.
	test_rom.InternalSetString("4");
	EXPECT_STREQ(test_rom.GetString(), "4");

	test_init.SetString("during start-up");
	EXPECT_STREQ(test_init.GetString(), "during start-up");
	// From here on CVAR_INIT variables refuse changes; the same call was accepted a moment ago.
	commonLocal.SetInitialized(true);
	test_init.SetString("later");
	EXPECT_STREQ(test_init.GetString(), "during start-up");

	// A cheat is refused only while the query reports multiplayer and net_allowCheats is off. The
	// steps lift one condition at a time: first cheats are allowed, then the query is removed and
	// cheats are forbidden again.
	Com_SetMultiplayerQuery([] { return true; });
	test_cheat.SetInteger(1);
	EXPECT_EQ(test_cheat.GetInteger(), 0);
	cvarSystem->SetCVarBool("net_allowCheats", true);
	test_cheat.SetInteger(2);
	EXPECT_EQ(test_cheat.GetInteger(), 2);
	Com_SetMultiplayerQuery(nullptr);
	cvarSystem->SetCVarBool("net_allowCheats", false);
	test_cheat.SetInteger(3);
	EXPECT_EQ(test_cheat.GetInteger(), 3);

	EXPECT_EQ(logged,
		"test_rom is read only.\n"
		"test_rom is read only.\n"
		"test_init can only be set at start-up.\n"
		"test_cheat is a cheat and cannot be changed in multiplayer.\n");
}

TEST_F(CVarTest, SetByNameCreatesAndAddsFlags) {
	cvarSystem->SetCVarString("new_var", "12 monkeys", CVAR_ARCHIVE);
	kaCVar *cv = cvarSystem->Find("New_Var");
	ASSERT_NE(cv, nullptr);
	EXPECT_STREQ(cv->GetString(), "12 monkeys");
	EXPECT_EQ(cv->GetInteger(), 12);
	EXPECT_TRUE(cv->GetFlags() & CVAR_ARCHIVE);

	cvarSystem->SetCVarString("test_text", "x", CVAR_SERVERINFO);
	EXPECT_TRUE(test_text.GetFlags() & CVAR_SERVERINFO);
	EXPECT_STREQ(test_text.GetString(), "x");
	// Nothing is expected of an empty or null name but that the calls return.
	cvarSystem->SetCVarString("", "ignored");
	cvarSystem->SetCVarString(nullptr, "ignored");
}

TEST_F(CVarTest, FlaggedResetsGoBackToDefaults) {
	test_cheat.SetInteger(5);
	test_int.SetInteger(8);
	test_rom.InternalSetString("9");
	// Having either flag is enough to be reset; test_int has neither and keeps its 8.
	cvarSystem->ResetFlaggedVariables(CVAR_CHEAT | CVAR_ROM);
	EXPECT_EQ(test_cheat.GetInteger(), 0);
	EXPECT_STREQ(test_rom.GetString(), "1.0");
	EXPECT_EQ(test_int.GetInteger(), 8);
}

TEST_F(CVarTest, FlaggedVariablesAreWrittenSortedAndQuotable) {
	// Quotes and line ends would break the quoted, one-line form of the file, so they are dropped
	// on writing, while a semicolon is kept. This variable is created last yet written first,
	// because the output is sorted by name.
	cvarSystem->SetCVarString("a_first", "with \"quotes\"\nand a line end", CVAR_ARCHIVE);
	test_text.SetString("semi;colon");
	kaFile *f = services.files.OpenFileWrite("out.cfg");
	cvarSystem->WriteFlaggedVariables(CVAR_ARCHIVE, "seta", f);
	services.files.CloseFile(f);
	// the engine's own archived variables are left out of the comparison
	std::string written;
	for (const std::string &line : Lines(services.files.files["out.cfg"].bytes)) {
		// 10 and 7 are the lengths of the two prefixes and must change along with them.
		if (line.compare(0, 10, "seta test_") == 0 || line.compare(0, 7, "seta a_") == 0) {
			written += line;
		}
	}
	EXPECT_EQ(written,
		"seta a_first \"with quotesand a line end\"\n"
		"seta test_float \"1\"\n"
		"seta test_int \"4\"\n"
		"seta test_text \"semi;colon\"\n");
}

TEST_F(CVarTest, ShutdownReturnsTheDeclarationsToTheChain) {
	test_int.SetInteger(9);
	cvarSystem->SetCVarString("dynamic", "1");
	cvarSystem->Shutdown();
	EXPECT_EQ(test_int.GetInteger(), 4);
	EXPECT_EQ(cvarSystem->Find("dynamic"), nullptr);
	// Neither the done mark nor null: the chain holds the declared objects again, ready for the
	// next Init. The variable made by name is gone for good.
	EXPECT_NE(kaCVar::staticVars, kaCVar::STATIC_VARS_DONE);
	EXPECT_NE(kaCVar::staticVars, nullptr);

	cvarSystem->Init();
	EXPECT_EQ(test_int.GetInteger(), 4);
	EXPECT_EQ(cvarSystem->Find("test_int")->GetInteger(), 4);
	test_int.SetInteger(2);
	EXPECT_EQ(test_int.GetInteger(), 2);
}

TEST_F(CVarTest, SetCommandsCreateAndFlag) {
	struct Case {
		const char *line;
		const char *name;
		const char *value;
		int flag;
	};
	const Case cases[] = {
		{ "set s_one 1", "s_one", "1", 0 },
		{ "seta s_two two words", "s_two", "two words", CVAR_ARCHIVE },
		{ "sets s_three \"quoted; text\"", "s_three", "quoted; text", CVAR_SERVERINFO },
		{ "setu s_four 4", "s_four", "4", CVAR_USERINFO },
		{ "seta test_int 7", "test_int", "7", CVAR_ARCHIVE },
	};
	for (const Case &c : cases) {
		// Run returns what the command printed, so an empty result means it was accepted without
		// complaint.
		EXPECT_EQ(Run(c.line), "") << c.line;
		const kaCVar *cv = cvarSystem->Find(c.name);
		ASSERT_NE(cv, nullptr) << c.line;
		EXPECT_STREQ(cv->GetString(), c.value) << c.line;
		EXPECT_EQ(cv->GetFlags() & c.flag, c.flag) << c.line;
	}
	// what the program archived of a read-only variable comes back from the
	// configuration; a plain set is still refused
	cvarSystem->SetCVarString("s_saved", "", CVAR_ROM | CVAR_ARCHIVE);
	// seta gets past the read-only flag only if the variable is archived too; test_rom is not, and
	// is refused below.
	EXPECT_EQ(Run("seta s_saved abc"), "");
	EXPECT_STREQ(cvarSystem->GetCVarString("s_saved"), "abc");
	EXPECT_EQ(Run("set s_saved x"), "s_saved is read only.\n");
	EXPECT_EQ(Run("seta test_rom 2"), "test_rom is read only.\n");
	EXPECT_EQ(Run("set lonely"), "usage: set <variable> <value>\n");
	EXPECT_EQ(Run("test_text new text"), "");
	EXPECT_STREQ(test_text.GetString(), "new text");
}

TEST_F(CVarTest, ToggleResetAndRestart) {
	Run("toggle test_bool");
	EXPECT_TRUE(test_bool.GetBool());
	Run("toggle test_bool");
	EXPECT_FALSE(test_bool.GetBool());
	// Without values of its own, toggle steps through the variable's list and wraps round: medium,
	// high, low.
	Run("toggle test_level");
	EXPECT_STREQ(test_level.GetString(), "high");
	Run("toggle test_level");
	EXPECT_STREQ(test_level.GetString(), "low");
	struct Step {
		const char *before;
		const char *after;
	};
	// With values given, toggle moves to the one after the current, ignoring case. A value not
	// among them, such as "hello", leads to the first, and so does the last.
	const Step cycle[] = { { "hello", "a" }, { "a", "b" }, { "B", "c" }, { "c", "a" } };
	for (const Step &step : cycle) {
		test_text.SetString(step.before);
		Run("toggle test_text a b c");
		EXPECT_STREQ(test_text.GetString(), step.after) << step.before;
	}
	EXPECT_EQ(Run("toggle nothing"), "toggle: no cvar named nothing\n");

	test_int.SetInteger(9);
	Run("reset test_int");
	EXPECT_EQ(test_int.GetInteger(), 4);
	EXPECT_EQ(Run("reset nothing"), "reset: no cvar named nothing\n");

	test_int.SetInteger(9);
	test_text.SetString("changed");
	// Unlike the other two, this value has to survive cvar_restart, which leaves read-only
	// variables alone.
	test_rom.InternalSetString("engine's");
	Run("cvar_restart");
	EXPECT_EQ(test_int.GetInteger(), 4);
	EXPECT_STREQ(test_text.GetString(), "hello");
	EXPECT_STREQ(test_rom.GetString(), "engine's");
}

TEST_F(CVarTest, ListCvarsByPrefix) {
	EXPECT_EQ(Run("listCvars test_int"),
		"test_int                         \"4\"\n"
		"test_intOpen                     \"3\"\n"
		"test_intPoint                    \"3\"\n"
		"\n3 cvars listed\n");
	EXPECT_EQ(Run("listCvars TEST_INTP"), "test_intPoint                    \"3\"\n\n1 cvars listed\n");
	EXPECT_EQ(Run("listCvars nothing_"), "\n0 cvars listed\n");
}

// Kept at file scope so that the lambdas below can fill it without capturing anything; it has to
// be cleared before each use.
std::vector<std::string> offered;

TEST_F(CVarTest, CompletionsOfferNamesAndValues) {
	offered.clear();
	cvarSystem->CommandCompletion([](const char *s) { offered.push_back(s); });
	// Only the presence of one name is checked, since the engine's own variables are offered as
	// well.
	EXPECT_NE(std::find(offered.begin(), offered.end(), "test_level"), offered.end());

	offered.clear();
	cvarSystem->ArgCompletion("test_bool", [](const char *s) { offered.push_back(s); });
	EXPECT_EQ(offered, (std::vector<std::string>{ "test_bool 0", "test_bool 1" }));
	EXPECT_EQ(test_bool.GetValueCompletion(), kaCmdSystem::ArgCompletion_Boolean);
	offered.clear();
	cvarSystem->ArgCompletion("test_text", [](const char *s) { offered.push_back(s); });
	EXPECT_TRUE(offered.empty());
}

TEST_F(CVarTest, FlaggedVariablesMoveToAndFromADictionary) {
	cvarSystem->SetCVarString("ui_name", "player", CVAR_USERINFO);
	cvarSystem->SetCVarString("ui_team", "red", CVAR_USERINFO);
	cvarSystem->SetCVarString("si_map", "x", CVAR_SERVERINFO);
	const kaDict *info = cvarSystem->MoveCVarsToDict(CVAR_USERINFO);
	ASSERT_NE(info, nullptr);
	// An exact count: si_map has a different flag and stays out, and the CVAR_USERINFO another
	// test gives to test_text must not be left over.
	EXPECT_EQ(info->GetNumKeyVals(), 2);
	EXPECT_STREQ(info->GetString("ui_name"), "player");
	EXPECT_STREQ(info->GetString("ui_team"), "red");

	kaDict incoming;
	incoming.Set("ui_team", "blue");
	incoming.Set("test_int", "99");
	incoming.Set("test_rom", "no");
	incoming.Set("fresh", "made");
	// Entries go through the usual rules: 99 is clamped to 10, the read-only variable keeps its
	// value, and an unknown name is created.
	cvarSystem->SetCVarsFromDict(incoming);
	EXPECT_STREQ(cvarSystem->GetCVarString("ui_team"), "blue");
	EXPECT_EQ(test_int.GetInteger(), 10);
	EXPECT_STREQ(test_rom.GetString(), "1.0");
	EXPECT_STREQ(cvarSystem->GetCVarString("fresh"), "made");
}

}  // namespace
