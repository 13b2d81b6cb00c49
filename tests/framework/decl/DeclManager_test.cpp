/*
 * Drives the declaration manager from file scan to shutdown with a small test type whose parsed
 * words reveal which text was read. Scanning only records each declaration's name, place and text;
 * parsing happens at the first lookup that asks for it, and a static counter makes that visible.
 * Variants of the type cover text made from a name, a default that fails and declarations that
 * look up others while parsing. The rest checks what depends on this: defaults, reloading, writing
 * back, console commands and level loads.
 */
#include "framework/decl/DeclManagerLocal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeclFixture.h"
#include "kalib/Lexer.h"
#include "support/Caught.h"

namespace {

using decl_test::DeclTest;

// The test type borrows this slot of the type list. Registering a second type in the same slot
// only draws a warning, so the test type has to be the one that gets there first.
const declType_t THING = DECL_MODELEXPORT;

// A declaration that keeps the words of its body; the word "bad" is a syntax
// error, and every parse is counted.
class WordsDecl : public kaDecl {
public:
	// The single word makes a parsed default easy to tell from text read out of a file.
	const char *DefaultDefinition() const override { return "{ defaulted }"; }
	// The text starts with the declaration's name, with or without its type, so everything before
	// the first brace is skipped. Reading stops at the first closing brace, which means nested
	// braces are not matched: "one { x y }" gives x and y. Passing the file name and line to the
	// lexer makes its warnings point into the source file.
	bool Parse(const char *text, const int length) override {
		parses++;
		kaLexer src(DECL_LEXER_FLAGS);
		src.LoadMemory(text, length, GetFileName(), GetLineNum());
		src.SkipUntilString("{");
		kaToken token;
		while (src.ReadToken(&token) && token != "}") {
			if (token == "bad") {
				src.Warning("bad keyword");
				// MakeDefault replaces the content by parsing the default body through this same
				// method, so one bad declaration raises the counter more than once. It has to
				// happen before returning, as callers expect a usable declaration even after an
				// error.
				MakeDefault();
				return false;
			}
			words.push_back(token.c_str());
		}
		return true;
	}
	// Parse only appends, so without this a second parse of "one { x }" would leave x twice.
	void FreeData() override { words.clear(); }

	std::vector<std::string> words;
	static int parses;
};
// Being static, the counter outlives a single test, which is why SetUp sets it back to zero.
int WordsDecl::parses = 0;

// Makes its text from its name, as a material does from an image.
class NamedDecl : public WordsDecl {
public:
	// The text must be complete, with type and name in front of the body, because it goes through
	// the usual Parse. Returning true says that text was made, so the result counts as parsed and
	// not as defaulted.
	bool SetDefaultText() override {
		SetText(va("thing %s { from_name }", GetName()));
		return true;
	}
};

// Its default does not parse.
class BrokenDecl : public WordsDecl {
public:
	// The word makes Parse ask for the default again, which would fail in the same way without
	// end. The manager has to break that circle with a fatal error.
	const char *DefaultDefinition() const override { return "{ bad }"; }
};

// Every word of its body names another thing, read at once, as a material
// reads its tables.
class LinkDecl : public WordsDecl {
public:
	// The words are read first and looked up afterwards. Each lookup parses the declaration it
	// finds, which may do the same, so a chain of names becomes nested calls.
	bool Parse(const char *text, const int length) override {
		if (!WordsDecl::Parse(text, length)) {
			return false;
		}
		for (const std::string &w : words) {
			declManager->FindType(THING, w.c_str(), false);
		}
		return true;
	}
};

// The cast is unchecked, so it suits only declarations of the test type. Null passes through as
// null.
const WordsDecl *Words(const kaDecl *decl) {
	return static_cast<const WordsDecl *>(decl);
}

class DeclManagerTest : public DeclTest {
protected:
	// The base class installs the test services and must run first.
	void SetUp() override {
		DeclTest::SetUp();
		WordsDecl::parses = 0;
	}
	// The manager with the test type "thing" read from things/*.thing.
	void Boot(kaDecl *(*allocator)() = kaDeclAllocator<WordsDecl>) {
		// The type has to be known before its folder is read, since the folder's files are taken
		// as that type by default. Files added after the last of these calls are not seen by it.
		declManager->Init();
		declManager->RegisterDeclType("thing", THING, allocator);
		declManager->RegisterDeclFolder("things", ".thing", THING);
	}
	const WordsDecl *Thing(const char *name, bool makeDefault = false) {
		return Words(declManager->FindType(THING, name, makeDefault));
	}
};

TEST_F(DeclManagerTest, ScanReadsTypedAndUntypedItemsWithTheirFileAndLine) {
	Add("things/a.thing",
		"one { x y }\n"
		"thing two { z }\n"
		"table t1 { { 1, 2 } }\n"
		"skin s1\n"
		"{\n"
		"}\n");
	Boot();
	const WordsDecl *one = Thing("one");
	ASSERT_TRUE(one);
	// "one" has no type in front and takes the folder's type, while "table" and "skin" in the same
	// file go to their own types.
	EXPECT_EQ(one->words, (std::vector<std::string>{"x", "y"}));
	EXPECT_EQ(Thing("two")->words, std::vector<std::string>{"z"});
	EXPECT_STREQ(one->GetFileName(), "things/a.thing");
	EXPECT_EQ(one->GetLineNum(), 1);
	EXPECT_EQ(Thing("two")->GetLineNum(), 2);

	const kaDecl *skin = declManager->FindType(DECL_SKIN, "s1", false);
	ASSERT_TRUE(skin);
	// The line is where the declaration starts, not where its brace opens on the line below.
	EXPECT_EQ(skin->GetLineNum(), 4);
	EXPECT_TRUE(declManager->FindType(DECL_TABLE, "t1", false));

	// the text runs from the keyword to the closing brace, and comes back out
	// of its compressed form whole
	std::string text(size_t(skin->GetTextLength()), '\0');
	// The buffer is sized from GetTextLength beforehand: 7 characters for "skin s1", then a
	// newline, a brace, a newline and a brace make 11.
	skin->GetText(&text[0]);
	EXPECT_EQ(text, "skin s1\n{\n}");
	EXPECT_TRUE(services.common.warnings.empty()) << Warnings();
}

TEST_F(DeclManagerTest, BrokenItemsAreReportedAndTheRestOfTheFileLoads) {
	Add("things/a.thing",
		"one { x }\n"
		"}\n"
		"two { bad }\n"
		"nosuchtype three { }\n"
		"three { y }\n");
	Boot();
	// The stray brace is found while scanning, so this warning is there before a single lookup.
	EXPECT_EQ(Warned("file things/a.thing, line 2: expected a declaration type or name, found '}'"), 1) << Warnings();

	// a syntax error inside a body shows at its parse, with the line, and the
	// declaration becomes its default
	const WordsDecl *two = Thing("two");
	ASSERT_TRUE(two);
	EXPECT_EQ(Warned("file things/a.thing, line 3: bad keyword"), 1) << Warnings();
	EXPECT_EQ(two->GetState(), DS_DEFAULTED);
	EXPECT_EQ(two->words, std::vector<std::string>{"defaulted"});
	EXPECT_EQ(Thing("three")->words, std::vector<std::string>{"y"});
	EXPECT_EQ(Thing("one")->GetState(), DS_PARSED);
}

TEST_F(DeclManagerTest, AnUnclosedBodyEndsTheFileWithAWarning) {
	Add("things/a.thing", "one { x }\ntwo { y { z }\n");
	Boot();
	EXPECT_EQ(Warned("file things/a.thing, line 3: thing 'two' has no closing brace"), 1) << Warnings();
	EXPECT_TRUE(Thing("one"));
}

TEST_F(DeclManagerTest, NamesAreFoundWithoutCaseAndWithEitherSlash) {
	Add("things/a.thing", "models/Crate/Big { x }\n");
	Boot();
	const kaDecl *decl = Thing("models/crate/big");
	ASSERT_TRUE(decl);
	EXPECT_EQ(Thing("MODELS\\CRATE\\BIG"), decl);
	// Lookups ignore case and slash direction, but the name keeps the spelling used in the file.
	EXPECT_STREQ(decl->GetName(), "models/Crate/Big");
}

TEST_F(DeclManagerTest, AnEmptyNameIsLookedUpAsEmptyName) {
	Add("things/a.thing", "_emptyName { e }\n");
	Boot();
	const kaDecl *decl = Thing("_emptyName");
	ASSERT_TRUE(decl);
	EXPECT_EQ(Thing(""), decl);
	// A null name is accepted and leads to the same declaration.
	EXPECT_EQ(Thing(nullptr), decl);
}

TEST_F(DeclManagerTest, AMissingDeclarationIsNullOrAnImplicitDefault) {
	Add("things/a.thing", "one { x }\n");
	Boot();
	// Without makeDefault the lookup leaves no trace: the number of declarations stays 1, and the
	// later count of one warning shows that this call was silent.
	EXPECT_EQ(Thing("missing", false), nullptr);
	EXPECT_EQ(declManager->GetNumDecls(THING), 1);

	const WordsDecl *made = Thing("missing", true);
	ASSERT_TRUE(made);
	EXPECT_TRUE(made->IsImplicit());
	EXPECT_EQ(made->GetState(), DS_DEFAULTED);
	EXPECT_EQ(made->words, std::vector<std::string>{"defaulted"});
	// The new entry goes to the end of the list, so the index of "one" does not move.
	EXPECT_EQ(made->Index(), 1);
	EXPECT_EQ(Warned("thing 'missing' not found"), 1) << Warnings();
	// found again, not made twice
	EXPECT_EQ(Thing("missing", true), made);
	EXPECT_EQ(declManager->GetNumDecls(THING), 2);
	EXPECT_FALSE(Thing("one")->IsImplicit());
}

TEST_F(DeclManagerTest, AnyNameCanBeMadeDefault) {
	Boot();
	EXPECT_EQ(declManager->GetChecksum(), declManager->GetChecksum());  // of nothing at all
	for (const char *name : {"a\" { b", "\xff\xff", "1e", "// x", "x y", "}"}) {
		const WordsDecl *made = Thing(name, true);
		ASSERT_TRUE(made) << name;
		EXPECT_EQ(made->GetState(), DS_DEFAULTED) << name;
		EXPECT_EQ(made->words, std::vector<std::string>{"defaulted"}) << name;
		// These names hold quotes, braces and comment marks that would upset the lexer if written
		// plainly into the default text. Parsing the stored text again checks that the header can
		// be skipped and the body still found.
		const_cast<WordsDecl *>(made)->Invalidate();  // its text parses again
		EXPECT_EQ(Thing(name)->words, std::vector<std::string>{"defaulted"}) << name;
	}
}

TEST_F(DeclManagerTest, ATypeThatMakesItsTextFromTheNameParsesThatText) {
	Boot(kaDeclAllocator<NamedDecl>);
	const WordsDecl *made = Thing("images/wall", true);
	ASSERT_TRUE(made);
	EXPECT_EQ(made->GetState(), DS_PARSED);
	EXPECT_EQ(made->words, std::vector<std::string>{"from_name"});
	EXPECT_TRUE(services.common.warnings.empty()) << Warnings();
}

TEST_F(DeclManagerTest, ADefaultThatDoesNotParseIsFatal) {
	Boot(kaDeclAllocator<BrokenDecl>);
	// The fatal error arrives as an exception in the tests, so the test can go on and look at its
	// kind.
	EXPECT_THROW(Thing("missing", true), TestFatalError);
	EXPECT_EQ(services.common.lastKind, ERR_FATAL);
}

TEST_F(DeclManagerTest, ParsingWaitsForFirstUseAndInvalidateParsesAgain) {
	Add("things/a.thing", "one { x }\ntwo { y }\n");
	Boot();
	// Reading the folder has stored both texts without parsing either.
	EXPECT_EQ(WordsDecl::parses, 0);
	const kaDecl *unparsed = declManager->FindDeclWithoutParsing(THING, "one", false);
	ASSERT_TRUE(unparsed);
	EXPECT_EQ(unparsed->GetState(), DS_UNPARSED);
	EXPECT_EQ(WordsDecl::parses, 0);

	const WordsDecl *one = Thing("one");
	EXPECT_EQ(one, unparsed);
	EXPECT_EQ(WordsDecl::parses, 1);
	EXPECT_TRUE(one->EverReferenced());
	Thing("one");
	EXPECT_EQ(WordsDecl::parses, 1);

	// Invalidate drops only the parsed state. The object stays the same, so pointers held
	// elsewhere remain good and the next lookup refills it.
	const_cast<WordsDecl *>(one)->Invalidate();
	EXPECT_FALSE(one->IsValid());
	EXPECT_EQ(Thing("one"), one);
	EXPECT_EQ(WordsDecl::parses, 2);
	EXPECT_EQ(one->words, std::vector<std::string>{"x"});
}

TEST_F(DeclManagerTest, DeclByIndexChecksTypeAndRange) {
	Add("things/a.thing", "one { x }\ntwo { y }\n");
	Boot();
	// Passing false returns the entry as it stands; the next line leaves the argument out and gets
	// it parsed.
	EXPECT_EQ(declManager->DeclByIndex(THING, 1, false)->GetState(), DS_UNPARSED);
	EXPECT_EQ(declManager->DeclByIndex(THING, 1)->GetState(), DS_PARSED);
	EXPECT_STREQ(declManager->DeclByIndex(THING, 0)->GetName(), "one");

	EXPECT_THROW(declManager->DeclByIndex(declType_t(40), 0), TestFatalError);
	EXPECT_EQ(services.common.lastKind, ERR_FATAL);
	EXPECT_THROW(declManager->DeclByIndex(DECL_MODELDEF, 0), TestFatalError);  // not registered
	// With two declarations the valid indexes are 0 and 1, so -1 and 2 are the nearest bad values
	// on either side. A bad index is a drop, whereas a bad type is fatal.
	for (int index : {-1, 2}) {
		EXPECT_EQ(tavro_test::Caught([&] { declManager->DeclByIndex(THING, index); }),
			tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "kaDeclManager::DeclByIndex: out of range"))
			<< index;
	}
	EXPECT_THROW(declManager->FindType(declType_t(-1), "x"), TestFatalError);
}

TEST_F(DeclManagerTest, FilesAreReadInSortedOrderWhateverTheListing) {
	// the test file system lists in byte order (B, C, a); the indexes follow
	// the order of the names without case
	Add("things/B.thing", "fromB { }\n");
	Add("things/a.thing", "fromA { }\n");
	Add("things/C.thing", "fromC { }\n");
	Boot();
	EXPECT_STREQ(declManager->DeclByIndex(THING, 0, false)->GetName(), "fromA");
	EXPECT_STREQ(declManager->DeclByIndex(THING, 1, false)->GetName(), "fromB");
	EXPECT_STREQ(declManager->DeclByIndex(THING, 2, false)->GetName(), "fromC");
}

TEST_F(DeclManagerTest, TheFirstOfTwoDefinitionsIsKept) {
	Add("things/a.thing", "one { first }\none { again }\n");
	Add("things/b.thing", "\none { second }\n");
	Boot();
	EXPECT_EQ(Thing("one")->words, std::vector<std::string>{"first"});
	// A repeat within one file and a repeat across files are reported with different messages, so
	// each is counted once on its own.
	EXPECT_EQ(Warned("file things/a.thing, line 2: thing 'one' defined again in the same file (first on line 1)"), 1)
		<< Warnings();
	EXPECT_EQ(Warned("thing 'one' defined in things/a.thing, line 1 and in things/b.thing, line 2"), 1) << Warnings();
	EXPECT_EQ(declManager->GetNumDecls(THING), 1);
}

TEST_F(DeclManagerTest, AFileReadLaterDefinesADeclarationMadeDefaultEarlier) {
	declManager->Init();
	declManager->RegisterDeclType("thing", THING, kaDeclAllocator<WordsDecl>);
	// Nothing has been read from the folder yet, so this lookup makes an implicit declaration.
	const WordsDecl *early = Thing("late", true);
	ASSERT_TRUE(early);
	EXPECT_EQ(early->GetState(), DS_DEFAULTED);
	Add("things/a.thing", "late { real }\n");
	declManager->RegisterDeclFolder("things", ".thing", THING);
	// The text from the file goes into the existing object, so code that fetched the declaration
	// early sees the real content without looking it up again.
	EXPECT_EQ(Thing("late"), early);
	EXPECT_FALSE(early->IsImplicit());
	EXPECT_EQ(early->GetState(), DS_PARSED);
	EXPECT_EQ(early->words, std::vector<std::string>{"real"});
}

TEST_F(DeclManagerTest, ReloadReadsChangedFilesAndParsesUsedDeclarationsAgain) {
	Add("things/a.thing", "one { x }\ntwo { y }\n", 1);
	Boot();
	const WordsDecl *one = Thing("one");
	const int before = declManager->GetChecksum();

	// The file has the same text and time as at the start, so the used declaration is not parsed
	// again and the counter stays at 1.
	declManager->Reload(false);  // nothing changed
	EXPECT_EQ(WordsDecl::parses, 1);

	Add("things/a.thing", "one { changed }\ntwo { y }\n", 2);
	declManager->Reload(false);
	EXPECT_EQ(Thing("one"), one);
	EXPECT_EQ(one->words, std::vector<std::string>{"changed"});
	// One parse for the first use and one for the changed text; "two" has not been used and adds
	// none.
	EXPECT_EQ(WordsDecl::parses, 2);
	// the unchanged and unused one is left alone
	EXPECT_EQ(declManager->FindDeclWithoutParsing(THING, "two", false)->GetState(), DS_UNPARSED);
	EXPECT_NE(declManager->GetChecksum(), before);
}

TEST_F(DeclManagerTest, TheChecksumIgnoresReadingOrderAndImplicitDeclarations) {
	Add("things/a.thing", "one { x }\n");
	Add("skins/a.skin", "s1 { }\n");
	Boot();
	const int first = declManager->GetChecksum();
	Thing("implicit", true);
	// A declaration made by a lookup has no source file and must not count, or the checksum would
	// depend on what happened to be asked for.
	EXPECT_EQ(declManager->GetChecksum(), first);
	declManager->Shutdown();

	// the folders the other way round give other indexes, the same checksum
	declManager->Init();
	declManager->RegisterDeclType("thing", THING, kaDeclAllocator<WordsDecl>);
	declManager->RegisterDeclFolder("things", ".thing", THING);
	EXPECT_EQ(declManager->GetChecksum(), first);
	declManager->Shutdown();

	Add("things/a.thing", "one { y }\n");
	Boot();
	// One letter differs, while the length and file time are the same as before, so the checksum
	// has to come from the text itself.
	EXPECT_NE(declManager->GetChecksum(), first);
}

TEST_F(DeclManagerTest, ReplaceSourceFileTextRewritesTheSpanUnderTheDevelopmentPath) {
	Add("things/a.thing", "// head\none { x }\ntwo { y }\n");
	Boot();
	kaDecl *one = const_cast<WordsDecl *>(Thing("one"));
	// SetText changes only the copy in memory. The file is touched by ReplaceSourceFileText, which
	// swaps the declaration's old span for the new text and leaves the comment and the neighbour
	// alone.
	one->SetText("one {\n\tlonger text\n}");
	EXPECT_TRUE(one->ReplaceSourceFileText());
	EXPECT_EQ(files.files["things/a.thing"].bytes, "// head\none {\n\tlonger text\n}\ntwo { y }\n");
	EXPECT_EQ(files.writes["things/a.thing"], "fs_devpath");

	// the later declaration's span moved with it
	kaDecl *two = const_cast<WordsDecl *>(Thing("two"));
	// "one" grew from 9 to 20 characters, so "two" now starts at 29 instead of 18. With the old
	// position this write would cut into the text of "one".
	two->SetText("two { z }");
	EXPECT_TRUE(two->ReplaceSourceFileText());
	EXPECT_EQ(files.files["things/a.thing"].bytes, "// head\none {\n\tlonger text\n}\ntwo { z }\n");

	// a file changed behind the manager's back is not overwritten
	Add("things/a.thing", "// someone else's\n", 500);
	// The stored span no longer describes this file, so the write is refused and the other content
	// survives.
	EXPECT_FALSE(two->ReplaceSourceFileText());
	EXPECT_EQ(files.files["things/a.thing"].bytes, "// someone else's\n");
	// nor can an implicit declaration be written anywhere
	EXPECT_FALSE(const_cast<WordsDecl *>(Thing("none", true))->ReplaceSourceFileText());
}

TEST_F(DeclManagerTest, ListPrintAndTouchCommands) {
	Add("things/a.thing", "one { x }\ntwo { y }\n");
	Add("skins/a.skin", "s1 { }\ns2 { }\n");
	Boot();
	for (const char *name : {"listDecls", "reloadDecls", "touch", "listSkins", "printSkin", "listTables",
			 "printEntityDef", "listMapDefs"}) {
		EXPECT_TRUE(commands.commands.count(name)) << name;
	}
	std::string &printed = services.common.printed;

	// This lookup marks s2 as used. The listing shows used declarations only, which is why s1 must
	// not appear and the total reads 1 of 2.
	declManager->FindType(DECL_SKIN, "s2");
	printed.clear();
	commands.Run("listSkins");
	EXPECT_NE(printed.find("   1:   s2\n"), std::string::npos) << printed;
	EXPECT_EQ(printed.find("s1"), std::string::npos) << printed;
	EXPECT_NE(printed.find("1 of 2 skin"), std::string::npos) << printed;

	printed.clear();
	commands.Run("printSkin s1");
	EXPECT_NE(printed.find("skin s1 (skins/a.skin, line 1)\ns1 { }\n"), std::string::npos) << printed;
	printed.clear();
	commands.Run("printSkin nothing");
	EXPECT_EQ(printed, "skin 'nothing' not found.\n");

	commands.Run("touch skin s1");
	// Looked up without parsing, so a valid state can only come from the earlier commands and not
	// from this check.
	EXPECT_TRUE(declManager->FindDeclWithoutParsing(DECL_SKIN, "s1", false)->IsValid());
	EXPECT_EQ(declManager->GetNumDecls(DECL_SKIN), 2);  // touch makes no default

	declManager->Shutdown();
	// Shutdown has to take its commands away, as they would otherwise call into a manager that is
	// no longer running.
	EXPECT_TRUE(commands.commands.empty());
}

TEST_F(DeclManagerTest, ALevelLoadReferencesWhatItTouchesAndMediaPrintsOnlyThen) {
	Add("things/a.thing", "one { x }\ntwo { y }\n");
	Boot();
	// Used before the level load begins, so it must not show up in the precache list.
	Thing("one");
	declManager->MediaPrint("outside\n");
	declManager->BeginLevelLoad();
	declManager->MediaPrint("inside %d\n", 1);
	Thing("two");
	Thing("made", true);
	declManager->EndLevelLoad();
	declManager->MediaPrint("after\n");
	EXPECT_EQ(services.common.printed.find("outside"), std::string::npos);
	EXPECT_NE(services.common.printed.find("inside 1\n"), std::string::npos);
	EXPECT_EQ(services.common.printed.find("after"), std::string::npos);

	kaFile_Memory f("precache");
	declManager->WritePrecacheCommands(&f);
	// Only "two" is left: "one" was used too early, and "made" is implicit and has no file to be
	// loaded from. The length is passed along so that the comparison covers exactly what was
	// written.
	EXPECT_EQ(std::string(f.GetDataPtr(), size_t(f.Length())), "touch thing \"two\"\n");
}

// A declaration read inside the parse of another recurses: a long chain is cut
// with a warning naming where the cut one is, and the rest parse.
TEST_F(DeclManagerTest, AChainOfDeclarationsReadWhileParsingIsCut) {
	const int n = 20000;
	std::string text;
	for (int i = 0; i < n; i++) {
		text += "t" + std::to_string(i) + " { t" + std::to_string(i + 1) + " }\n";
	}
	Add("things/chain.thing", text);
	Boot(kaDeclAllocator<LinkDecl>);
	ASSERT_TRUE(Thing("t0"));
	EXPECT_EQ(Thing("t0")->GetState(), DS_PARSED);
	EXPECT_EQ(Warned("file things/chain.thing, line 129: thing 't128' read inside more than 128 other "
		"declarations: using its default"), 1) << Warnings();
	// The default put in for t128 names no further link of the chain, so the descent ends there
	// with a single warning. This has to be checked before t200 is looked up, because that starts
	// a new descent which is cut in turn.
	EXPECT_EQ(services.common.warnings.size(), 1u);
	EXPECT_EQ(Thing("t127")->GetState(), DS_PARSED);
	// The cut declaration keeps its default, and asking for it again does not parse its own text.
	EXPECT_EQ(Thing("t128")->GetState(), DS_DEFAULTED);
	// what was cut parses when it is asked for at the top
	EXPECT_EQ(Thing("t200")->GetState(), DS_PARSED);
}

TEST_F(DeclManagerTest, TypesAreRegisteredOnceAndNamedByTheirKeywords) {
	Boot();
	EXPECT_STREQ(declManager->GetDeclNameFromType(DECL_AF), "articulatedFigure");
	// Type keywords are matched without regard to case.
	EXPECT_EQ(declManager->GetDeclTypeFromName("ENTITYDEF"), DECL_ENTITYDEF);
	EXPECT_EQ(declManager->GetDeclTypeFromName("nothing"), DECL_MAX_TYPES);
	EXPECT_EQ(declManager->GetNumDeclTypes(), int(DECL_MAPDEF) + 1);
	// A second registration warns and leaves the first in place, unlike the request for an
	// unregistered type below, which is fatal.
	declManager->RegisterDeclType("thing", THING, kaDeclAllocator<WordsDecl>);
	EXPECT_EQ(Warned("decl type 'thing' already exists"), 1);
	EXPECT_THROW(declManager->GetDeclNameFromType(DECL_MODELDEF), TestFatalError);
}

}  // namespace
