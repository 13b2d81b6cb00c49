// The simple declaration types: tables, skins, entity and map definitions,
// PDAs with their e-mails, audio logs and videos.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeclFixture.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclPDA.h"
#include "framework/decl/DeclSkin.h"
#include "framework/decl/DeclTable.h"

namespace {

using decl_test::DeclTest;

class DeclTypesTest : public DeclTest {
protected:
	// Each test adds its decl files before calling this and asks for decls after it. Only the def
	// and newpdas folders are registered here, so the table and skin tests rely on theirs being
	// known without it.
	void Boot() {
		declManager->Init();
		declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
		declManager->RegisterDeclFolder("newpdas", ".pda", DECL_PDA);
	}
	// The cast gives null both when the manager finds nothing and when the decl it returns is of
	// another class, so a null check on the result covers both. makeDefault stays false here, so
	// that a missing name is not hidden behind a made-up default.
	template <class T>
	const T *Find(declType_t type, const char *name, bool makeDefault = false) {
		return dynamic_cast<const T *>(declManager->FindType(type, name, makeDefault));
	}
	const kaDeclTable *Table(const char *name) { return Find<kaDeclTable>(DECL_TABLE, name); }
	const kaDeclEntityDef *Def(const char *name) { return Find<kaDeclEntityDef>(DECL_ENTITYDEF, name); }
};

TEST_F(DeclTypesTest, TableLookupClampsOrWrapsAndSnapsOrInterpolates) {
	Add("materials/tables.mtr",
		"table ramp { { 0, 10, 20, 30 } }\n"
		"table rampSnap { snap { 0, 10, 20, 30 } }\n"
		"table rampClamp { clamp { 0, 10, 20, 30 } }\n"
		"table rampBoth { snap clamp { 0, 10, 20, 30 } }\n"
		"table one { { -2.5 } }\n");
	Boot();
	struct Case {
		const char *table;
		float index, value;
	};
	const Case cases[] = {
		{"ramp", 0.0f, 0.0f}, {"ramp", 0.125f, 5.0f}, {"ramp", 0.5f, 20.0f},
		{"ramp", 0.875f, 15.0f},  // between the last value and the first again
		{"ramp", 1.25f, 10.0f}, {"ramp", -0.125f, 15.0f}, {"ramp", -1.0f, 0.0f},
		{"rampSnap", 0.125f, 0.0f}, {"rampSnap", 0.99f, 30.0f}, {"rampSnap", -0.01f, 30.0f},
		{"rampClamp", -1.0f, 0.0f}, {"rampClamp", 0.125f, 5.0f}, {"rampClamp", 0.7f, 28.0f},
		{"rampClamp", 0.75f, 30.0f}, {"rampClamp", 5.0f, 30.0f},
		{"rampBoth", 0.3f, 10.0f}, {"rampBoth", 2.0f, 30.0f}, {"rampBoth", -2.0f, 0.0f},
		{"one", 0.3f, -2.5f}, {"one", -7.0f, -2.5f},
	};
	for (const Case &c : cases) {
		const kaDeclTable *t = Table(c.table);
		ASSERT_TRUE(t) << c.table;
		EXPECT_NEAR(t->TableLookup(c.index), c.value, 1e-4f) << c.table << " at " << c.index;
	}
	// NaN compares unequal to everything, so this passes only if the lookup catches it and answers
	// a plain 0.
	EXPECT_EQ(Table("ramp")->TableLookup(NAN), 0.0f);
	EXPECT_EQ(Table("ramp")->TableLookup(1e38f), 0.0f);  // beyond float range once scaled
	// The same huge index has a sensible answer when clamping: it lies past the end, so the last
	// value is returned, not the 0 of a wrapping table.
	EXPECT_EQ(Table("rampClamp")->TableLookup(1e38f), 30.0f);
	EXPECT_TRUE(services.common.warnings.empty()) << Warnings();
}

TEST_F(DeclTypesTest, BrokenTablesAreReportedAndDefaulted) {
	const char *const broken[] = {
		"table t { }",                   // no values
		"table t { { 1, 2 } junk }",     // more after the values
		"table t { wobble { 1 } }",      // unknown keyword
		"table t { { 1 2 } }",           // no comma
		"table t { { 1, } }",            // value missing
		"table t { { 1, 1e999 } }",      // not finite
	};
	for (const char *text : broken) {
		SCOPED_TRACE(text);
		Add("materials/t.mtr", std::string("\n") + text + "\ntable after { { 7 } }\n");
		// Without this, a warning left from the previous round could satisfy the check below,
		// since each round expects the same file and line.
		services.common.warnings.clear();
		Boot();
		const kaDeclTable *t = Table("t");
		ASSERT_TRUE(t);
		EXPECT_EQ(t->GetState(), DS_DEFAULTED);
		// Nothing of a partial parse may survive: had the values of { 1, 2 } been kept, 0.5 would
		// give 2 here.
		EXPECT_EQ(t->TableLookup(0.5f), 0.0f);
		EXPECT_GE(Warned("file materials/t.mtr, line 2: "), 1) << Warnings();
		EXPECT_EQ(Table("after")->TableLookup(0.2f), 7.0f);
		// Pairs with the Boot of this round, so the next one starts afresh with the rewritten
		// t.mtr.
		declManager->Shutdown();
	}
}

TEST_F(DeclTypesTest, SkinsRemapExactNamesThenTheWildcardAndRemoveSurfaces) {
	Add("skins/a.skin",
		"skins/burnt {\n"
		"  \"textures/crate\" \"textures/crate_burnt\"\n"
		"  \"textures/label\" \"_remove\"\n"
		"  \"*\" \"textures/black\"\n"
		"}\n"
		"skins/partial { textures/crate textures/crate_burnt }\n");
	Boot();
	// Skins are checked by material pointer, which works because FindMaterial returns the same
	// object for the same name. None of these materials is declared in the test.
	const kaMaterial *crate = declManager->FindMaterial("textures/crate");
	const kaMaterial *label = declManager->FindMaterial("textures/label");
	const kaMaterial *other = declManager->FindMaterial("textures/other");
	const kaDeclSkin *burnt = declManager->FindSkin("skins/burnt", false);
	ASSERT_TRUE(burnt);
	// The crate matches both its own entry and the wildcard; the exact name has to win.
	EXPECT_EQ(burnt->RemapShaderBySkin(crate), declManager->FindMaterial("textures/crate_burnt"));
	// Null is how a skin says that a surface is removed, so callers must expect it even for a
	// material that exists.
	EXPECT_EQ(burnt->RemapShaderBySkin(label), nullptr);
	EXPECT_EQ(burnt->RemapShaderBySkin(other), declManager->FindMaterial("textures/black"));
	EXPECT_EQ(burnt->RemapShaderBySkin(nullptr), nullptr);

	// Decl names are found regardless of case. This skin has no wildcard, so a material it doesn't
	// list comes back unchanged.
	const kaDeclSkin *partial = declManager->FindSkin("skins/PARTIAL", false);
	ASSERT_TRUE(partial);
	EXPECT_EQ(partial->RemapShaderBySkin(other), other);

	// a missing skin made default remaps nothing
	const kaDeclSkin *made = declManager->FindSkin("skins/none");
	ASSERT_TRUE(made);
	EXPECT_EQ(made->RemapShaderBySkin(crate), crate);
	EXPECT_EQ(declManager->FindSkin("skins/none2", false), nullptr);
}

// The child stands before its parents in the file, so a parent must be found by name even when it
// is declared later. The last def has no type keyword and takes the type registered for the
// folder.
TEST_F(DeclTypesTest, EntityDefsInheritTheirParentsKeysUnderTheirOwn) {
	Add("def/a.def",
		"entityDef child { \"inherit\" \"parent\" \"b\" \"child\" \"c\" \"3\" }\n"
		"entityDef parent { \"inherit\" \"grandparent\" \"b\" \"parent\" \"p\" \"1\" }\n"
		"entityDef grandparent { \"a\" \"grand\" \"b\" \"grand\" }\n"
		"orphan { \"inherit\" \"nobody\" \"x\" \"1\" }\n");
	Boot();
	const kaDeclEntityDef *child = Def("child");
	ASSERT_TRUE(child);
	// This key passes through two levels, while "b" is set on all three and the nearest one wins.
	EXPECT_STREQ(child->dict.GetString("a"), "grand");
	EXPECT_STREQ(child->dict.GetString("b"), "child");
	EXPECT_STREQ(child->dict.GetString("p"), "1");
	EXPECT_STREQ(child->dict.GetString("c"), "3");
	// classname is each def's own name and must not be inherited, or the child would report
	// "parent" or "grandparent".
	EXPECT_STREQ(child->dict.GetString("classname"), "child");
	EXPECT_STREQ(Def("parent")->dict.GetString("classname"), "parent");

	const kaDeclEntityDef *orphan = Def("orphan");
	// A missing parent costs only the inherited keys: the def keeps its own and the problem is
	// reported as a warning.
	EXPECT_STREQ(orphan->dict.GetString("x"), "1");
	EXPECT_EQ(Warned("file def/a.def, line 4: entityDef 'orphan' inherits from 'nobody', which does not exist"), 1)
		<< Warnings();
}

TEST_F(DeclTypesTest, InheritanceCyclesAreReportedAndCut) {
	Add("def/a.def",
		"a { \"inherit\" \"b\" \"ka\" \"1\" }\n"
		"b { \"inherit\" \"c\" \"kb\" \"1\" }\n"
		"c { \"inherit\" \"a\" \"kc\" \"1\" }\n"
		"self { \"inherit\" \"self\" \"ks\" \"1\" }\n");
	Boot();
	// The walk starts at a and goes through b to c, whose link back to a closes the loop. That
	// link alone is cut, so a still receives the keys of c, and the warning names c.
	const kaDeclEntityDef *a = Def("a");
	ASSERT_TRUE(a);
	EXPECT_STREQ(a->dict.GetString("kc"), "1");
	EXPECT_STREQ(a->dict.GetString("ka"), "1");
	EXPECT_EQ(Warned("entityDef 'c' inherits from 'a', which inherits from it"), 1) << Warnings();
	EXPECT_STREQ(Def("self")->dict.GetString("ks"), "1");
	EXPECT_EQ(Warned("file def/a.def, line 4: entityDef 'self' inherits from itself"), 1) << Warnings();
}

// No def repeats in this chain, so cycle detection can't end it; only the depth limit does. The
// limit is reported once, not again at each level on the way back, and d0 keeps its own key.
TEST_F(DeclTypesTest, ALongInheritanceChainIsBounded) {
	std::string text;
	for (int i = 0; i < 200; i++) {
		text += "d" + std::to_string(i) + " { \"inherit\" \"d" + std::to_string(i + 1) + "\" \"k" +
			std::to_string(i) + "\" \"1\" }\n";
	}
	Add("def/chain.def", text);
	Boot();
	const kaDeclEntityDef *d0 = Def("d0");
	ASSERT_TRUE(d0);
	EXPECT_STREQ(d0->dict.GetString("k0"), "1");
	EXPECT_EQ(Warned("inheritance deeper than 64"), 1) << Warnings();
}

// The two broken defs fail in different ways, a key without a value and a brace where a key
// belongs. Their neighbours on both sides must still parse.
TEST_F(DeclTypesTest, BrokenEntityDefsAreDefaulted) {
	Add("def/a.def",
		"good { \"k\" \"v\" }\n"
		"bad { \"k\" }\n"
		"worse { { } }\n"
		"after { \"k\" \"v2\" }\n");
	Boot();
	EXPECT_EQ(Def("bad")->GetState(), DS_DEFAULTED);
	// A defaulted def carries this key, so code that sees only the dict can tell it from a parsed
	// one.
	EXPECT_STREQ(Def("bad")->dict.GetString("DEFAULTED"), "1");
	EXPECT_EQ(Def("worse")->GetState(), DS_DEFAULTED);
	EXPECT_EQ(Warned("file def/a.def, line 2: missing the value of 'k'"), 1) << Warnings();
	EXPECT_EQ(Warned("file def/a.def, line 3: expected a key, found '{'"), 1) << Warnings();
	EXPECT_STREQ(Def("after")->dict.GetString("k"), "v2");
	EXPECT_EQ(Def("good")->GetState(), DS_PARSED);
}

TEST_F(DeclTypesTest, EntityDefMediaIsCachedOnlyDuringAMapAndWithoutEditors) {
	Add("def/a.def", "one { \"model\" \"m1\" }\ntwo { \"model\" \"m2\" }\nthree { }\nfour { }\n");
	Boot();
	// The hook is a lambda without captures, so it can only reach a variable of static storage.
	// That also makes the list outlive the test body, hence the clear before use.
	static std::vector<std::string> cached;
	cached.clear();
	declManager->SetMediaCacheHook([](const kaDict *dict) { cached.push_back(dict->GetString("classname")); });
	// Each def is asked for once, in a different phase, so the names collected tell in which
	// phases the hook ran.
	Def("one");  // no map yet
	declManager->BeginLevelLoad();
	Def("two");
	com_editors = 0x800;
	Def("three");
	// Must be reset before "four" is looked up, or that def would be left out as "three" is.
	com_editors = 0;
	declManager->FindType(DECL_SKIN, "skins/x");  // other types are not cached
	declManager->EndLevelLoad();
	Def("four");  // the map stays loaded
	EXPECT_EQ(cached, (std::vector<std::string>{"two", "four"}));
}

TEST_F(DeclTypesTest, MapDefSetTextAndReplaceSourceFileTextRoundTrip) {
	Add("def/maps.def", "mapDef testdm {\n\t\"name\"\t\t\"#str_04000\"\n\t\"deathmatch\"\t\t\"1\"\n}\n");
	Boot();
	// The folder is registered for entity defs, but the mapDef keyword in the text overrides that,
	// so the decl is found under its own type.
	const kaDeclEntityDef *map = Find<kaDeclEntityDef>(DECL_MAPDEF, "testdm");
	ASSERT_TRUE(map);
	EXPECT_STREQ(map->dict.GetString("name"), "#str_04000");
	EXPECT_STREQ(map->dict.GetString("classname"), "testdm");

	// the session writes the keys back with a size estimate, leaving out classname
	const std::string text = "mapDef testdm {\n\t\"name\"\t\t\"#str_04000\"\n\t\"deathmatch\"\t\t\"1\"\n"
							 "\t\"size0\"\t\t\"1234\"\n}";
	// Lookups hand out const decls; editing the text needs a writable one.
	kaDecl *decl = const_cast<kaDeclEntityDef *>(map);
	decl->SetText(text.c_str());
	ASSERT_TRUE(decl->ReplaceSourceFileText());
	// Only the decl's own span in the file is replaced. The new text ends at its brace, so the
	// newline that followed the old decl is still there.
	EXPECT_EQ(files.files["def/maps.def"].bytes, text + "\n");
	// Makes the next lookup parse again, so that the dict is rebuilt from the new text and size0
	// appears in it.
	decl->Invalidate();
	map = Find<kaDeclEntityDef>(DECL_MAPDEF, "testdm");
	EXPECT_STREQ(map->dict.GetString("size0"), "1234");
	EXPECT_EQ(map->GetState(), DS_PARSED);
}

TEST_F(DeclTypesTest, PDAsListTheirMailsAudiosAndVideos) {
	Add("newpdas/a.pda",
		"pda pda_test {\n"
		"  name \"Name\" fullname \"Full\" icon \"ic\" id \"A-1\" post \"Post\" title \"Title\" security \"Sec\"\n"
		"  email \"mail1\" email \"mail2\" audio \"audio1\" video \"video1\"\n"
		"}\n"
		"email mail1 { from \"me\" subject \"hi\" date \"today\" text \"body\" }\n"
		"audio audio1 { name \"log\" audio \"sound/log\" info \"i\" preview \"p\" }\n"
		"video video1 { name \"vid\" video \"video/v\" audio \"sound/v\" info \"i\" preview \"p\" }\n"
		"email mail3 { from \"other\" }\n");
	Boot();
	const kaDeclPDA *pda = Find<kaDeclPDA>(DECL_PDA, "pda_test");
	ASSERT_TRUE(pda);
	EXPECT_STREQ(pda->GetPdaName(), "Name");
	EXPECT_STREQ(pda->GetFullName(), "Full");
	EXPECT_STREQ(pda->GetIcon(), "ic");
	EXPECT_STREQ(pda->GetID(), "A-1");
	EXPECT_STREQ(pda->GetPost(), "Post");
	EXPECT_STREQ(pda->GetTitle(), "Title");
	EXPECT_STREQ(pda->GetSecurity(), "Sec");
	// Security can be changed through a const pointer: it is state of the running game, kept apart
	// from the constness of the parsed decl.
	pda->SetSecurity("Open");
	EXPECT_STREQ(pda->GetSecurity(), "Open");

	ASSERT_EQ(pda->GetNumEmails(), 2);
	EXPECT_STREQ(pda->GetEmailByIndex(0)->GetFrom(), "me");
	EXPECT_STREQ(pda->GetEmailByIndex(0)->GetBody(), "body");
	EXPECT_EQ(pda->GetEmailByIndex(1)->GetState(), DS_DEFAULTED);  // listed, never declared
	// Indexes outside the list give null at both ends, unlike a listed mail that was never
	// declared, which gives a defaulted decl.
	EXPECT_EQ(pda->GetEmailByIndex(2), nullptr);
	EXPECT_EQ(pda->GetEmailByIndex(-1), nullptr);
	EXPECT_STREQ(pda->GetAudioByIndex(0)->GetWave(), "sound/log");
	EXPECT_EQ(pda->GetAudioByIndex(1), nullptr);
	EXPECT_STREQ(pda->GetVideoByIndex(0)->GetRoq(), "video/v");
	EXPECT_STREQ(pda->GetVideoByIndex(0)->GetWave(), "sound/v");
	EXPECT_EQ(pda->GetVideoByIndex(1), nullptr);

	pda->AddEmail("mail3");
	pda->AddEmail("MAIL1");          // listed already
	pda->AddEmail("mail3", true);    // added already
	pda->AddEmail("mail3", false);   // asked to add it again
	// Two mails are listed and two of the four calls add one: the first mail3, and the last, which
	// passes false to allow a duplicate. MAIL1 matches a listed mail regardless of case. Added
	// mails follow the listed ones, so mail3 is at index 2.
	EXPECT_EQ(pda->GetNumEmails(), 4);
	EXPECT_STREQ(pda->GetEmailByIndex(2)->GetFrom(), "other");

	// a new parse keeps what was added at run time
	const_cast<kaDeclPDA *>(pda)->Invalidate();
	pda = Find<kaDeclPDA>(DECL_PDA, "pda_test");
	// The listed mails are read again without being counted twice: 2 listed and 2 added, not 6.
	EXPECT_EQ(pda->GetNumEmails(), 4);
	pda->RemoveAddedEmailsAndVideos();
	// Only what was added at run time goes; the mails listed in the text stay.
	EXPECT_EQ(pda->GetNumEmails(), 2);
}

TEST_F(DeclTypesTest, UnknownKeywordsDefaultAPDA) {
	Add("newpdas/a.pda", "pda p { name \"x\" wobble \"y\" }\nemail e { from }\n");
	Boot();
	EXPECT_EQ(Find<kaDeclPDA>(DECL_PDA, "p")->GetState(), DS_DEFAULTED);
	EXPECT_EQ(Warned("file newpdas/a.pda, line 1: unknown keyword 'wobble'"), 1) << Warnings();
	EXPECT_EQ(Find<kaDeclEmail>(DECL_EMAIL, "e")->GetState(), DS_DEFAULTED);
	// The closing brace after "from" must not be taken as its value.
	EXPECT_EQ(Warned("file newpdas/a.pda, line 2: missing the value of 'from'"), 1) << Warnings();
}

}  // namespace
