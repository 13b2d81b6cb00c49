/*
 * Runs kaLangDict against files registered with the test services and against the warnings those
 * services record. Texts enter by Load, AddKeyVal or AddString and are read back through GetString
 * and the entry count; Save is checked by its bytes and by a second dictionary that loads them.
 * Recorded warnings pile up within a test, so a step that counts them first clears what earlier
 * steps left.
 */
#include "kalib/LangDict.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace {

class LangDict : public ServicesTest {};

TEST_F(LangDict, LoadLooksUpAndLaterFilesShadow) {
	services.files.AddFile("strings/english.lang",
		"// comment\n"
		"{\n"
		"\t\"#str_00100\"\t\"Door\"\n"
		"\t\"#font_main\"\t\"fonts/an\"\n"
		"\t\"#str_00200\"\t\"two \" \\\n \"lines\"\n"
		"\t\"#str_00300\"\t\"tab\\there\"\n"
		"}\n");
	services.files.AddFile("strings/patch.lang", "{ \"#str_00100\" \"Hatch\" }");
	kaLangDict dict;
	ASSERT_TRUE(dict.Load("strings/english.lang"));
	// The file holds four pairs but three are counted: #font_main lacks the #str_ prefix and is
	// passed over.
	EXPECT_EQ(services.common.printed, "3 strings read from strings/english.lang\n");
	EXPECT_EQ(dict.GetNumKeyVals(), 3);
	EXPECT_STREQ(dict.GetString("#str_00100"), "Door");
	EXPECT_STREQ(dict.GetString("#str_00200"), "two lines");
	EXPECT_STREQ(dict.GetString("#str_00300"), "tab\there");
	ASSERT_TRUE(dict.Load("strings/patch.lang", false));
	// The patch is added to the table, not merged into it: both #str_00100 pairs stay, so the
	// count becomes 3 + 1 = 4, and the lookup has to prefer the later one.
	EXPECT_STREQ(dict.GetString("#str_00100"), "Hatch");
	EXPECT_EQ(dict.GetNumKeyVals(), 4);
	EXPECT_EQ(services.files.buffersOut, 0);

	// a missing or empty file leaves the table as it was, cleared only when asked
	services.files.AddFile("empty.lang", "");
	EXPECT_FALSE(dict.Load("missing.lang", false));
	EXPECT_FALSE(dict.Load("empty.lang", false));
	EXPECT_EQ(dict.GetNumKeyVals(), 4);
	EXPECT_FALSE(dict.Load("missing.lang", true));
	EXPECT_EQ(dict.GetNumKeyVals(), 0);
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(LangDict, OtherTextsComeBackAndUnknownKeysAreReportedOnce) {
	kaLangDict dict;
	EXPECT_STREQ(dict.GetString(nullptr), "");
	EXPECT_STREQ(dict.GetString(""), "");
	const char *hello = "Hello";
	// EXPECT_EQ on two char pointers compares addresses, so the caller's own pointer must come
	// back, not a copy of the text.
	EXPECT_EQ(dict.GetString(hello), hello);
	EXPECT_TRUE(services.common.warnings.empty());

	const char *missing = "#str_99999";
	EXPECT_EQ(dict.GetString(missing), missing);
	// The first miss gives two warnings, a general hint and the id itself. The same id is then
	// silent, and a new id adds just its own line.
	ASSERT_EQ(services.common.warnings.size(), 2u);
	EXPECT_EQ(services.common.warnings[0],
		"language file is missing string ids (below); the official Vorn 3 1.3.1 patch data provides them");
	EXPECT_EQ(services.common.warnings[1], "Unknown string id #str_99999");
	services.common.warnings.clear();
	dict.GetString("#str_99999");
	EXPECT_TRUE(services.common.warnings.empty());
	dict.GetString("#str_99998");
	EXPECT_EQ(services.common.warnings, (std::vector<std::string>{ "Unknown string id #str_99998" }));

	// a key that is not a number still works, with one warning for the run
	services.common.warnings.clear();
	dict.AddKeyVal("#str_ab", "letters");
	dict.AddKeyVal("#str_cd", "more");
	EXPECT_STREQ(dict.GetString("#str_ab"), "letters");
	EXPECT_STREQ(dict.GetString("#str_cd"), "more");
	ASSERT_EQ(services.common.warnings.size(), 1u);
	// rfind from position 0 finds the text at the very start or not at all, so this is a prefix
	// test that leaves the rest of the message open.
	EXPECT_EQ(services.common.warnings[0].rfind("We have at least one invalid key in a language dict: #str_ab\n", 0), 0u);
}

TEST_F(LangDict, AddStringNumbersNewTextsAndSkipsOthers) {
	kaLangDict dict;
	EXPECT_STREQ(dict.AddString("Open the door"), "#str_00000000");
	EXPECT_STREQ(dict.AddString("Close it"), "#str_00000001");
	EXPECT_STREQ(dict.AddString("Open the door"), "#str_00000000");
	EXPECT_STREQ(dict.GetString("#str_00000001"), "Close it");
	// Refused texts come back as the same pointer and add no entry, so the count stays at the two
	// sentences stored above.
	for (const char *skipped : { "GUI::thing", "gui::x", "$var", "12345", "x", "#str_5", "", "42 - 7" }) {
		EXPECT_EQ(dict.AddString(skipped), skipped) << skipped;
	}
	EXPECT_EQ(dict.GetNumKeyVals(), 2);

	kaLangDict based;
	based.SetBaseNumber(300000);
	EXPECT_STREQ(based.AddString("first"), "#str_00300000");
	EXPECT_STREQ(based.AddString("second"), "#str_00300001");
	// Clear empties the table but keeps the base number, so numbering restarts at 300000 and not
	// at 0.
	based.Clear();
	EXPECT_EQ(based.GetNumKeyVals(), 0);
	EXPECT_STREQ(based.AddString("again"), "#str_00300000");
}

TEST_F(LangDict, SaveEscapesAndReadsBackEqual) {
	kaLangDict dict;
	dict.AddKeyVal("#str_00001", "tab\tand\nline");
	dict.AddKeyVal("#str_00002", "carriage\rreturn");
	dict.AddKeyVal("#str_00003", "say \"hi\" to C:\\base");
	dict.Save("out.lang");
	ASSERT_EQ(services.files.files.count("out.lang"), 1u);
	// A carriage return is written as \n, so the second entry reads back with a newline in its
	// place, while tabs, newlines, quotes and backslashes survive the round trip.
	EXPECT_EQ(services.files.files["out.lang"].bytes,
		"// string table\n// english\n//\n\n{\n"
		"\t\"#str_00001\"\t\"tab\\tand\\nline\"\n"
		"\t\"#str_00002\"\t\"carriage\\nreturn\"\n"
		"\t\"#str_00003\"\t\"say \\\"hi\\\" to C:\\\\base\"\n"
		"\n}\n");
	kaLangDict back;
	ASSERT_TRUE(back.Load("out.lang"));
	EXPECT_STREQ(back.GetString("#str_00001"), "tab\tand\nline");
	EXPECT_STREQ(back.GetString("#str_00002"), "carriage\nreturn");
	EXPECT_STREQ(back.GetString("#str_00003"), "say \"hi\" to C:\\base");
}

TEST_F(LangDict, MalformedFilesLoadWhatTheyCan) {
	struct Case {
		const char *text;
		int entries;
	};
	// The first row keeps 2 of its 3 pairs, since "stray" is no string id. A key whose value is
	// absent or unterminated adds nothing, yet Load still returns true and raises no error.
	const Case cases[] = {
		{ "{ \"#str_1\" \"a\" \"stray\" \"b\" \"#str_2\" \"c\" }", 2 },
		{ "{ \"#str_1\" \"a\" \"#str_2\"", 1 },
		// without the brace its key is taken for it
		{ "\"#str_1\" \"a\" }", 0 },
		{ "{ \"#str_1\" \"unterminated", 0 },
		{ "{ \"#str_1\" }", 0 },
	};
	for (const Case &c : cases) {
		services.files.AddFile("bad.lang", c.text);
		kaLangDict dict;
		EXPECT_TRUE(dict.Load("bad.lang")) << c.text;
		EXPECT_EQ(dict.GetNumKeyVals(), c.entries) << c.text;
	}
	EXPECT_EQ(services.common.errorCount, 0);
}

}  // namespace
