/*
 * Tests commonLocal: its printing and redirection, the warning list, drop and fatal errors,
 * start-up variables and the written configuration. Printed text arrives in logged, a drop error
 * as a kaException, and a fatal one as a TestFatalError with its text in fatalEnds. Errors are
 * judged by the time between them, so tests move services.sys.milliseconds by hand wherever an
 * error must not count towards a burst.
 */
#include "framework/CommonLocal.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/LangDict.h"
#include "support/EngineCore.h"

namespace {

// A reference to the host's own list, so ends recorded later show up here without copying.
std::vector<std::string> &fatalEnds = tavro_test::testHost.fatalErrors;

// The real common object over the test doubles; the test host records its
// fatal ends.
class CommonTest : public EngineCoreTest {
protected:

	// Raises a drop error and answers the exception's text.
	std::string DropError(const char *text) {
		try {
			// Passing the text through "%s" keeps a '%' in it from being read as a format.
			commonLocal.Error("%s", text);
		} catch (const kaException &e) {
			return e.error;
		}
		// Error must not return; if it does, the test fails here and not with a puzzling text
		// comparison.
		ADD_FAILURE() << "Error returned";
		return "";
	}
};

TEST_F(CommonTest, PrintfStripsColourDigitsForTheLogAndCutsLongText) {
	// Only a caret followed by a digit is removed; "^^" and "^x" stay as they are.
	commonLocal.Printf("^1red^7 and ^^ and ^x %d\n", 5);
	EXPECT_EQ(logged, "red and ^^ and ^x 5\n");

	logged.clear();
	const std::string longText(6000, 'p');
	commonLocal.Printf("%s", longText.c_str());
	// The text is cut to one character less than MAX_PRINT_MSG, which leaves room for the
	// terminating NUL.
	EXPECT_EQ(logged, longText.substr(0, kaCommonLocal::MAX_PRINT_MSG - 1));
}

TEST_F(CommonTest, WarningsPrintAndAreCollectedOnceUpToTheLimit) {
	commonLocal.Warning("missing %s", "a.tga");
	EXPECT_EQ(logged, "WARNING: missing a.tga\n");
	commonLocal.Warning("missing a.tga");
	commonLocal.Warning("missing b.tga\n");
	// Three calls give two entries: the first two format to the same text, and the list compares
	// the result, not the format. The stored text also loses its line end.
	ASSERT_EQ(commonLocal.NumWarnings(), 2);
	EXPECT_STREQ(commonLocal.GetWarning(1), "missing b.tga");

	// These 300 differ from each other and from the two already held, so 302 distinct texts meet
	// the limit and the surplus is not kept.
	for (int i = 0; i < 300; i++) {
		commonLocal.Warning("warning %d", i);
	}
	EXPECT_EQ(commonLocal.NumWarnings(), kaCommonLocal::MAX_WARNING_LIST);

	logged.clear();
	commonLocal.PrintWarnings();
	EXPECT_NE(logged.find("during test...\n"), std::string::npos);
	EXPECT_NE(logged.find("WARNING: missing b.tga\n"), std::string::npos);
	EXPECT_NE(logged.find("more than 256 warnings\n"), std::string::npos);

	commonLocal.ClearWarnings("next map");
	EXPECT_EQ(commonLocal.NumWarnings(), 0);
	logged.clear();
	commonLocal.PrintWarnings();
	EXPECT_EQ(logged, "");
}

TEST_F(CommonTest, ErrorPrintsFramedAndThrowsTheTextCut) {
	EXPECT_EQ(DropError("bad map"), "bad map");
	EXPECT_EQ(logged, "********************\nERROR: bad map\n********************\n");

	// Moves the clock on so that this error stands alone and is not counted together with the one
	// above.
	services.sys.milliseconds += 1000;
	const std::string longText(5000, 'e');
	EXPECT_EQ(DropError(longText.c_str()), longText.substr(0, kaException::MAX_ERROR_LEN - 1));
	EXPECT_TRUE(fatalEnds.empty());
}

TEST_F(CommonTest, TheFourthErrorOfABurstIsFatal) {
	// spaced at the burst interval, errors never add up
	for (int i = 0; i < 6; i++) {
		DropError("slow");
		// A gap of exactly ERROR_BURST_MSEC already counts as separate; one millisecond less, as
		// in the next loop, does not.
		services.sys.milliseconds += kaCommonLocal::ERROR_BURST_MSEC;
	}
	EXPECT_TRUE(fatalEnds.empty());

	for (int i = 0; i < 3; i++) {
		DropError("fast");
		services.sys.milliseconds += kaCommonLocal::ERROR_BURST_MSEC - 1;
	}
	// The fourth error comes 3 * (ERROR_BURST_MSEC - 1) after the first, longer than one interval.
	// The gap is therefore measured from the previous error, not from the start of the burst.
	EXPECT_THROW(commonLocal.Error("fast"), TestFatalError);
	ASSERT_EQ(fatalEnds.size(), 1u);
	EXPECT_NE(fatalEnds[0].find("fast"), std::string::npos);
}

TEST_F(CommonTest, AnErrorWhileOneIsHandledIsFatal) {
	try {
		commonLocal.Error("first");
	} catch (const kaException &) {
		// With the clock moved on, the burst count cannot be the cause: the error is fatal only
		// because "first" is still being handled.
		services.sys.milliseconds += 1000;
		EXPECT_THROW(commonLocal.Error("during cleanup"), TestFatalError);
	}
	ASSERT_EQ(fatalEnds.size(), 1u);
	EXPECT_NE(fatalEnds[0].find("during cleanup"), std::string::npos);

	// once the handler is done, errors are plain drop errors again
	services.sys.milliseconds += 1000;
	EXPECT_EQ(DropError("later"), "later");
	// another exception in flight is not the engine's error
	try {
		throw kaException("a reader's own exception");
	} catch (const kaException &) {
		services.sys.milliseconds += 1000;
		// The exception being handled here was not raised by Error, so an error inside the handler
		// remains a plain drop error.
		EXPECT_EQ(DropError("inside"), "inside");
	}
	EXPECT_EQ(fatalEnds.size(), 1u);
}

TEST_F(CommonTest, FatalErrorShutsDownAndEndsThroughTheHost) {
	EXPECT_THROW(commonLocal.FatalError("no %s", "renderer"), TestFatalError);
	EXPECT_EQ(logged, "shutting down: no renderer\n");
	EXPECT_EQ(fatalEnds, std::vector<std::string>{ "no renderer" });

	// the run may be ended again after a caught fatal error
	EXPECT_THROW(commonLocal.FatalError("second"), TestFatalError);
	EXPECT_EQ(fatalEnds.back(), "second");
}

TEST_F(CommonTest, AFatalErrorWhileEndingTheRunIsReportedAsRecursed) {
	// a host whose end fails once: its fatal error arrives while the first is handled
	tavro_test::testHost.onFatalError = [](const char *) {
		if (fatalEnds.size() == 1) {
			commonLocal.FatalError("inner");
		}
	};
	EXPECT_THROW(commonLocal.FatalError("outer"), TestFatalError);
	EXPECT_EQ(logged, "shutting down: outer\nFATAL: recursed fatal error:\ninner\nouter\n");
	// The host is reached twice, both times with "outer": the inner error is printed as recursed,
	// but the run still ends with the text that started it.
	EXPECT_EQ(fatalEnds, (std::vector<std::string>{ "outer", "outer" }));
}

std::vector<std::string> flushed;

TEST_F(CommonTest, RedirectCollectsOutputAndFlushesWhenFullAndAtTheEnd) {
	flushed.clear();
	// Seven characters and the NUL fit, which "abc" and "^1de" fill exactly. "fgh" forces the
	// first flush, the ten digits force out "fgh" and then "0123456", and "789" waits for
	// EndRedirect. Colour codes are kept and count towards the space.
	char buffer[8];
	commonLocal.BeginRedirect(buffer, sizeof(buffer), [](const char *text) { flushed.push_back(text); });
	commonLocal.Printf("abc");
	commonLocal.Printf("^1de");
	commonLocal.Printf("fgh");  // does not fit behind "abc^1de"
	commonLocal.Printf("0123456789");  // longer than the buffer
	commonLocal.EndRedirect();
	EXPECT_EQ(logged, "");
	EXPECT_EQ(flushed, (std::vector<std::string>{ "abc^1de", "fgh", "0123456", "789" }));

	commonLocal.Printf("after");
	EXPECT_EQ(logged, "after");
	EXPECT_EQ(flushed.size(), 4u);
}

// Serves only as a known address, to tell whether a call left the pointer alone.
void Marker() {}

TEST_F(CommonTest, AdditionalFunctions) {
	const kaCommon::FunctionPointer marker = Marker;
	kaCommon::FunctionPointer fn = marker;
	int data = 0;
	void *arg = &data;
	// Succeeds without touching the pointer, so a caller keeps whatever it passed in.
	EXPECT_TRUE(commonLocal.GetAdditionalFunction(kaCommon::FT_UpdateDebugger, &fn, &arg));
	EXPECT_EQ(fn, marker);
	EXPECT_TRUE(commonLocal.GetAdditionalFunction(kaCommon::FT_IsDemo, &fn, &arg));
	ASSERT_NE(fn, nullptr);
	// The pointer comes back under a general function type and has to be cast to its real
	// signature before the call.
	EXPECT_FALSE(reinterpret_cast<bool (*)()>(fn)());
	Com_SetDemoQuery([] { return true; });
	// The same pointer gives a new answer, so the query is looked up at each call and not when the
	// pointer was fetched.
	EXPECT_TRUE(reinterpret_cast<bool (*)()>(fn)());
	Com_SetDemoQuery(nullptr);
	// A type that is not known answers false and sets the pointer to null, unlike the successful
	// call above that left it alone.
	EXPECT_FALSE(commonLocal.GetAdditionalFunction(kaCommon::FunctionType(9), &fn, &arg));
	EXPECT_EQ(fn, nullptr);
}

TEST_F(CommonTest, DeveloperPrintsOnlyInDeveloperMode) {
	commonLocal.DPrintf("hidden\n");
	commonLocal.DWarning("hidden too");
	EXPECT_EQ(logged, "");
	EXPECT_EQ(commonLocal.NumWarnings(), 0);
	Run("set developer 1");
	commonLocal.DPrintf("shown %d\n", 1);
	commonLocal.DWarning("%s", std::string(5000, 'd').c_str());
	// The 20 characters are 8 for "shown 1" with its line end, 9 for "WARNING: " and the first 3
	// of the long text.
	EXPECT_EQ(logged.compare(0, 20, "shown 1\nWARNING: ddd"), 0);
	ASSERT_EQ(commonLocal.NumWarnings(), 1);
	EXPECT_EQ(strlen(commonLocal.GetWarning(0)), size_t(kaCommonLocal::MAX_PRINT_MSG - 1));
}

TEST_F(CommonTest, StartupVariablesComeFromThePlusLines) {
	// Each '+' starts a new line, which makes four of these 11 words. The words before the first
	// '+' are dropped, and the lone '+' at the end gives a line with no arguments.
	const char *argv[] = { "tavro", "ignored", "+set", "fs_game", "vesk", "+set", "developer", "1",
		"+map", "first level", "+" };
	commonLocal.ParseCommandLine(11, argv);
	ASSERT_EQ(commonLocal.NumStartupLines(), 4);
	EXPECT_STREQ(commonLocal.GetStartupLine(2).Args(0), "map first level");
	EXPECT_EQ(commonLocal.GetStartupLine(3).Argc(), 0);

	commonLocal.StartupVariable("FS_GAME", false);
	EXPECT_STREQ(cvarSystem->GetCVarString("fs_game"), "vesk");
	// Passing true uses the line up: the second such call below finds nothing to set, and the
	// value stays false.
	commonLocal.StartupVariable("developer", true);
	EXPECT_TRUE(com_developer.GetBool());
	com_developer.SetBool(false);
	commonLocal.StartupVariable("developer", true);
	EXPECT_FALSE(com_developer.GetBool());
	// Only "+set" lines give variables; "+map first level" sets none, and reading a variable that
	// does not exist gives an empty string.
	commonLocal.StartupVariable("map", false);
	EXPECT_STREQ(cvarSystem->GetCVarString("map"), "");
}

// Every binding and archived value, as a text to compare.
std::string ArchivedState() {
	std::string state;
	for (int k = 0; k < K_NUM_KEYS; k++) {
		// Keys without a binding are left out, so a key unbound on reading back must also vanish
		// from this text.
		if (kaKeyInput::GetBinding(k)[0]) {
			state += std::string(kaKeyInput::KeyNumToString(k)) + "=" + kaKeyInput::GetBinding(k) + "\n";
		}
	}
	const char *names[] = { "com_machineSpec", "com_purgeAll", "ui_name", "ui_odd" };
	for (const char *name : names) {
		state += std::string(name) + "=" + cvarSystem->GetCVarString(name) + "\n";
	}
	return state;
}

TEST_F(CommonTest, TheConfigurationIsWrittenWhenArchivedStateChangedAndReadsBackEqual) {
	commonLocal.WriteConfiguration();
	EXPECT_EQ(services.files.files.count("skarn.cfg"), 0u);

	// The values are picked to be awkward to read back: a ';' and a "//" inside quotes, keys known
	// by name or by hex code, and a '$'.
	Run("bind w _forward; bind SEMICOLON \"say hi; quit\"; bind 0xe0 _attack; bind DOLLAR \"echo $x\"");
	Run("seta com_machineSpec 2; seta ui_name \"Player One\"; seta ui_odd \"a//b\"");
	commonLocal.WriteConfiguration();
	ASSERT_EQ(services.files.files.count("skarn.cfg"), 1u);
	const std::string written = services.files.files["skarn.cfg"].bytes;
	EXPECT_EQ(written.compare(0, 10, "unbindall\n"), 0);
	EXPECT_NE(written.find("bind \"SEMICOLON\" \"say hi; quit\"\n"), std::string::npos);
	EXPECT_NE(written.find("seta com_machineSpec \"2\"\n"), std::string::npos);

	// nothing changed since: nothing is written
	services.files.files.erase("skarn.cfg");
	commonLocal.WriteConfiguration();
	EXPECT_EQ(services.files.files.count("skarn.cfg"), 0u);
	// Puts the saved text back, since the file was erased above and the exec below has to find it.
	services.files.AddFile("skarn.cfg", written);

	const std::string before = ArchivedState();
	// Starts the engine core afresh in the middle of the test, so that the bindings and values can
	// only come from the file.
	TearDown();
	SetUp();
	// Adds a binding the file does not know. The states can only match at the end if the file's
	// leading unbindall removes it.
	Run("bind q _back");
	EXPECT_NE(ArchivedState(), before);
	EXPECT_EQ(Run("exec skarn.cfg"), "execing skarn.cfg\n");
	EXPECT_EQ(ArchivedState(), before);
}

TEST_F(CommonTest, WriteConfigWritesAnyFile) {
	Run("seta ui_name x");
	EXPECT_EQ(Run("writeConfig mine"), "Writing mine.cfg.\n");
	EXPECT_NE(services.files.files["mine.cfg"].bytes.find("seta ui_name \"x\"\n"), std::string::npos);
}

TEST_F(CommonTest, TheLanguageTableIsTheOneStartUpFills) {
	commonLocal.LanguageDict().AddKeyVal("#str_07000", "Press a key");
	EXPECT_STREQ(common->GetLanguageDict()->GetString("#str_07000"), "Press a key");
	EXPECT_STREQ(common->GetLanguageDict()->GetString("plain"), "plain");
	// Empties the table again so that the entry does not reach later tests.
	commonLocal.LanguageDict().Clear();
}

}  // namespace
