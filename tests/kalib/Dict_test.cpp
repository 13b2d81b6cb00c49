/*
 * Tests a string dictionary whose keys and values live in two process-wide pools, globalKeys and
 * globalValues, which count the users of each string. The fixture starts the pools before a test
 * and requires them to be empty after it, so every test also checks that pairs are released, even
 * where a parse or a file read throws. Pairs turns a dictionary into an ordered list to compare,
 * and Users reads the count of one pooled value. WriteImage and ReadImage pass the binary form
 * through a file of the test services, which also collect warnings, errors and printed text.
 */
#include "kalib/Dict.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/CmdArgs.h"
#include "kalib/Parser.h"
#include "support/Caught.h"
#include "support/TestServices.h"

namespace {

// Dictionaries with the pools' start-up case rules; every test must leave the
// pools as empty as it found them, so lost or extra users show up.
class Dict : public ServicesTest {
protected:
	void SetUp() override { kaDict::Init(); }
	void TearDown() override {
		// The test body's dictionaries are destroyed before this runs, so a string still pooled
		// here has a user that was never given back.
		EXPECT_EQ(kaDict::globalKeys.Num(), 0);
		EXPECT_EQ(kaDict::globalValues.Num(), 0);
		kaDict::Shutdown();
	}

	// The keys and values in order, as "key=value".
	static std::vector<std::string> Pairs(const kaDict &d) {
		std::vector<std::string> out;
		for (int i = 0; i < d.GetNumKeyVals(); i++) {
			out.push_back(std::string(d.GetKeyVal(i)->GetKey()) + "=" + d.GetKeyVal(i)->GetValue().c_str());
		}
		return out;
	}
	// Walks the pool for the value and returns its number of users, or 0 when it is not pooled.
	static int Users(const char *value) {
		for (int i = 0; i < kaDict::globalValues.Num(); i++) {
			if (kaDict::globalValues[i]->Cmp(value) == 0) {
				return kaDict::globalValues[i]->GetNumUsers();
			}
		}
		return 0;
	}
	// Runs use on the file and closes it, also when use throws.
	template <class Use>
	void WithFile(kaFile *f, Use use) {
		// A throw from use must not leave the file open, so the handler closes it and passes the
		// same exception on for the test to see.
		try {
			use(f);
		} catch (...) {
			services.files.CloseFile(f);
			throw;
		}
		services.files.CloseFile(f);
	}
	// The file image as written; and bytes read as one.
	std::string WriteImage(const kaDict &d) {
		WithFile(services.files.OpenFileWrite("image"), [&](kaFile *f) { d.WriteToFileHandle(f); });
		return services.files.files["image"].bytes;
	}
	void ReadImage(const std::string &bytes, kaDict &into) {
		services.files.AddFile("image", bytes);
		WithFile(services.files.OpenFileRead("image"), [&](kaFile *f) { into.ReadFromFileHandle(f); });
	}
};

const kaCmdArgs &NoArgs() {
	static const kaCmdArgs none;
	return none;
}

TEST_F(Dict, KeysMatchIgnoringCaseAndKeepTheirFirstSpelling) {
	kaDict a, b;
	a.Set("Origin", "1 2 3");
	a.Set("origin", "4 5 6");
	EXPECT_EQ(Pairs(a), (std::vector<std::string>{ "Origin=4 5 6" }));
	// the pooled key is shared by every dictionary that uses it
	b.Set("ORIGIN", "0 0 0");
	EXPECT_STREQ(b.GetKeyVal(0)->GetKey(), "Origin");
	EXPECT_EQ(kaDict::globalKeys.Num(), 1);
	// values keep their case
	a.Set("name", "Door");
	b.Set("name", "door");
	EXPECT_STREQ(a.GetString("NAME"), "Door");
	EXPECT_STREQ(b.GetString("Name"), "door");
	// an empty or null key is ignored
	a.Set("", "x");
	a.Set(nullptr, "x");
	EXPECT_EQ(a.GetNumKeyVals(), 2);
}

TEST_F(Dict, SettingAValueAgainKeepsItsPooledString) {
	kaDict d;
	d.Set("model", "models/door.lwo");
	const int users = Users("models/door.lwo");
	// The only value in the pool so far, hence index 0. Finding the same pointer after the second
	// Set shows that the entry was kept.
	const kaPoolStr *before = kaDict::globalValues[0];
	d.Set("model", "models/door.lwo");
	EXPECT_EQ(Users("models/door.lwo"), users);
	EXPECT_EQ(kaDict::globalValues[0], before);
	d.Set("model", "other");
	EXPECT_EQ(Users("models/door.lwo"), 0);
}

TEST_F(Dict, DeleteKeepsTheOthersInOrderAndFindable) {
	kaDict d;
	d.Set("a", "1");
	d.Set("b", "2");
	d.Set("c", "3");
	// Removing index 0 moves b from 1 to 0 and c from 2 to 1, and the lookups by key must follow
	// that move.
	d.Delete("A");
	EXPECT_EQ(Pairs(d), (std::vector<std::string>{ "b=2", "c=3" }));
	EXPECT_EQ(d.FindKeyIndex("b"), 0);
	EXPECT_EQ(d.FindKeyIndex("c"), 1);
	EXPECT_STREQ(d.FindKey("C")->GetValue(), "3");
	d.Delete("missing");
	EXPECT_EQ(d.GetNumKeyVals(), 2);
	// an index of a pair moved down is reused by the next one appended
	d.Set("d", "4");
	EXPECT_EQ(d.FindKeyIndex("d"), 2);
	EXPECT_EQ(d.FindKey("a"), nullptr);
}

TEST_F(Dict, EmptyKeyLookupsWarnForDevelopers) {
	kaDict d;
	d.Set("a", "1");
	EXPECT_EQ(d.FindKey(""), nullptr);
	EXPECT_EQ(d.FindKey(nullptr), nullptr);
	EXPECT_EQ(d.FindKeyIndex(""), -1);
	EXPECT_EQ(services.common.warnings, (std::vector<std::string>{ "kaDict::FindKey: empty key",
		"kaDict::FindKey: empty key", "kaDict::FindKeyIndex: empty key" }));
}

// A typed read converts the text it finds, or else the text of the default. The forms with an
// output argument return whether the key was there, not whether its text was a proper number:
// "12abc" counts as found and gives 12.
TEST_F(Dict, TypedReadsConvertTheValueOrTheDefault) {
	kaDict d;
	d.Set("speed", "2.5");
	d.Set("count", "12abc");
	d.Set("on", "1");
	// "no" does not start with a number and reads as 0, so false; the default "5" further down is
	// not 0 and reads as true.
	d.Set("off", "no");
	d.Set("partial", "1 2");
	d.Set("angles", "10 20 30");
	d.Set("axis", "0 1 0 -1 0 0");

	float f;
	EXPECT_TRUE(d.GetFloat("speed", "7", f));
	EXPECT_EQ(f, 2.5f);
	EXPECT_FALSE(d.GetFloat("missing", "7", f));
	EXPECT_EQ(f, 7.0f);
	int i;
	EXPECT_TRUE(d.GetInt("count", "0", i));
	EXPECT_EQ(i, 12);
	EXPECT_EQ(d.GetInt("missing", "-3"), -3);
	EXPECT_TRUE(d.GetBool("on"));
	EXPECT_FALSE(d.GetBool("off"));
	EXPECT_TRUE(d.GetBool("missing", "5"));
	EXPECT_STREQ(d.GetString("missing"), "");
	kaStr s;
	EXPECT_FALSE(d.GetString("missing", "fallback", s));
	EXPECT_STREQ(s, "fallback");

	// The nines show that a missing key with a null default still writes the output, as zeros.
	kaVec3 v(9, 9, 9);
	EXPECT_FALSE(d.GetVector("missing", nullptr, v));
	EXPECT_EQ(v, kaVec3(0, 0, 0));
	EXPECT_TRUE(d.GetVector("partial", nullptr, v));
	EXPECT_EQ(v, kaVec3(1, 2, 0));
	EXPECT_EQ(d.GetVector("missing", "4 5 6"), kaVec3(4, 5, 6));
	EXPECT_EQ(d.GetVec2("partial"), kaVec2(1, 2));
	EXPECT_EQ(d.GetVec4("angles"), kaVec4(10, 20, 30, 0));
	const kaAngles a = d.GetAngles("angles");
	EXPECT_EQ(a.pitch, 10.0f);
	EXPECT_EQ(a.yaw, 20.0f);
	EXPECT_EQ(a.roll, 30.0f);

	kaMat3 m;
	EXPECT_FALSE(d.GetMatrix("missing", nullptr, m));
	EXPECT_TRUE(m == mat3_identity);
	// six numbers replace the first two rows; the third stays the identity's
	EXPECT_TRUE(d.GetMatrix("axis", nullptr, m));
	EXPECT_EQ(m[0], kaVec3(0, 1, 0));
	EXPECT_EQ(m[1], kaVec3(-1, 0, 0));
	EXPECT_EQ(m[2], kaVec3(0, 0, 1));
}

TEST_F(Dict, ChecksumIsTheCrcOfSortedKeysAndValues) {
	// ab and ba hold the same pairs in opposite order; sorting the keys first gives both the bytes
	// a2b1.
	kaDict ab, ba, empty;
	ab.Set("b", "1");
	ab.Set("a", "2");
	ba.Set("a", "2");
	ba.Set("b", "1");
	EXPECT_EQ(ab.Checksum(), ba.Checksum());
	// CRC-32 of the bytes "a2b1"
	EXPECT_EQ(uint32_t(ab.Checksum()), 0x8324779bu);
	EXPECT_EQ(empty.Checksum(), 0);
	// keys sort by bytes, case counting: "Bz" before "az"
	kaDict upper;
	// 'B' is 66 and 'a' is 97, so Bz comes first although it was set last. A sort that ignored
	// case would checksum "az2Bz1" instead.
	upper.Set("az", "2");
	upper.Set("Bz", "1");
	EXPECT_EQ(uint32_t(upper.Checksum()), 0x5cb50c85u);  // "Bz1az2"
}

TEST_F(Dict, AssignmentCopyAndDefaultsShareTextsAndKeepOrder) {
	kaDict base;
	base.Set("classname", "light");
	base.Set("origin", "0 0 0");
	{
		kaDict copy;
		copy = base;
		copy = copy;
		EXPECT_EQ(Pairs(copy), Pairs(base));
		// One user for base and one for copy: the text is shared, and the count falls to 1 when
		// copy leaves its scope.
		EXPECT_EQ(Users("light"), 2);
		// the copy's hash works on its own
		copy.Set("ORIGIN", "1 1 1");
		EXPECT_STREQ(base.GetString("origin"), "0 0 0");
		EXPECT_EQ(Pairs(copy), (std::vector<std::string>{ "classname=light", "origin=1 1 1" }));
	}
	EXPECT_EQ(Users("light"), 1);

	kaDict merged;
	merged.Set("name", "lamp");
	merged.Set("ORIGIN", "5 5 5");
	// Copy replaces the value of a known key in its old place and appends the others, so origin
	// stays second and classname comes third. The key set as ORIGIN reads origin because base
	// pooled that spelling first.
	merged.Copy(base);
	merged.Copy(merged);
	EXPECT_EQ(Pairs(merged), (std::vector<std::string>{ "name=lamp", "origin=0 0 0", "classname=light" }));
	kaDict into;
	into.Copy(base);
	EXPECT_EQ(Pairs(into), Pairs(base));

	kaDict defaults;
	defaults.Set("name", "other");
	defaults.Set("light_radius", "300");
	merged.SetDefaults(&defaults);
	EXPECT_EQ(Pairs(merged),
		(std::vector<std::string>{ "name=lamp", "origin=0 0 0", "classname=light", "light_radius=300" }));
	EXPECT_STREQ(merged.GetString("LIGHT_RADIUS"), "300");
}

TEST_F(Dict, TransferMovesPairsWithoutCounting) {
	kaDict from, to;
	from.Set("a", "1");
	from.Set("b", "2");
	to.Set("old", "x");
	// The pair that to held is dropped, so x loses its user; a and b change hands with their
	// counts unchanged, 1 each.
	to.TransferKeyValues(from);
	to.TransferKeyValues(to);
	EXPECT_EQ(from.GetNumKeyVals(), 0);
	EXPECT_EQ(from.FindKey("a"), nullptr);
	EXPECT_EQ(Pairs(to), (std::vector<std::string>{ "a=1", "b=2" }));
	EXPECT_EQ(Users("1"), 1);
	EXPECT_EQ(Users("x"), 0);
	EXPECT_STREQ(to.GetString("B"), "2");
}

TEST_F(Dict, MatchPrefixWalksEveryMatchInOrder) {
	kaDict d;
	d.Set("target", "a");
	d.Set("name", "n");
	d.Set("Target2", "b");
	d.Set("targetname", "c");
	d.Set("tar", "d");
	std::vector<std::string> seen;
	// Passing the last match resumes the search behind it, and null ends the walk. Target2 matches
	// because case is ignored; tar is shorter than the prefix and does not.
	for (const kaKeyValue *kv = d.MatchPrefix("target"); kv; kv = d.MatchPrefix("target", kv)) {
		seen.push_back(kv->GetKey().c_str());
	}
	EXPECT_EQ(seen, (std::vector<std::string>{ "target", "Target2", "targetname" }));
}

TEST_F(Dict, RandomPrefixDrawsOnceFromTheMatches) {
	kaDict d;
	kaRandom random(1);
	EXPECT_STREQ(d.RandomPrefix("snd_", random), "");
	EXPECT_EQ(random.GetSeed(), 1);
	d.Set("snd_a", "A");
	d.Set("other", "O");
	d.Set("snd_b", "B");
	d.Set("SND_c", "C");
	for (int seed : { 0, 1, 2, 77, 12345 }) {
		// Both generators start from the same seed. One RandomInt(3) must select the same match,
		// counted in dictionary order with "other" left out, and equal seeds afterwards show that
		// RandomPrefix drew once.
		kaRandom r(seed), expected(seed);
		const char *values[] = { "A", "B", "C" };
		EXPECT_STREQ(d.RandomPrefix("snd_", r), values[expected.RandomInt(3)]) << seed;
		EXPECT_EQ(r.GetSeed(), expected.GetSeed());
	}
}

TEST_F(Dict, ParseReadsQuotedPairsAndReportsRepeats) {
	const char text[] = "{ \"classname\" \"light\" \"Origin\" 64 \"origin\" \"1 2 3\" }";
	kaParser parser(text, int(sizeof(text) - 1), "spawn", LEXER_NO_STRING_CONCAT);
	kaDict d;
	// The repeated key makes the result false, yet the later value wins and the first spelling
	// stays. The bare 64 is accepted as a value, while a bare key is an error in the cases below.
	EXPECT_FALSE(d.Parse(parser));
	EXPECT_EQ(Pairs(d), (std::vector<std::string>{ "classname=light", "Origin=1 2 3" }));
	EXPECT_EQ(services.common.warnings, (std::vector<std::string>{ "file spawn, line 1: 'origin' already defined" }));

	struct Case {
		const char *text;
		const char *error;  // the file and line it names, and the text where it is fixed
	};
	const Case cases[] = {
		{ "{ name \"x\" }", "file bad, line 1:" },
		{ "{ \"name\"", "file bad, line 1: Unexpected end of file" },
		{ "{ \"name\" \"x\"", "file bad, line 1: Unexpected end of file" },
	};
	for (const Case &c : cases) {
		kaParser bad(c.text, int(strlen(c.text)), "bad", LEXER_NO_STRING_CONCAT);
		// Declared outside the lambda, so b outlives the throw and its destructor releases the
		// pairs read before the error; TearDown would notice a lost one.
		kaDict b;
		EXPECT_EQ(tavro_test::Caught([&] { b.Parse(bad); }), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, c.error))
			<< c.text;
	}
	// with errors as warnings the parse goes on and the end of the text ends it
	services.common.warnings.clear();
	const char loose[] = "{ name \"x\" \"a\" \"1\"";
	kaParser lenient(loose, int(sizeof(loose) - 1), "loose", LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT);
	kaDict l;
	// One warning is for the unquoted key, the other for the missing brace. The result is true
	// because no key repeats.
	EXPECT_TRUE(l.Parse(lenient));
	EXPECT_EQ(Pairs(l), (std::vector<std::string>{ "name=x", "a=1" }));
	EXPECT_EQ(services.common.warnings.size(), 2u);
}

TEST_F(Dict, PrintShowsEveryPair) {
	kaDict d;
	d.Set("a", "1");
	d.Set("b", "two words");
	d.Print();
	EXPECT_EQ(services.common.printed, "a = 1\nb = two words\n");
}

TEST_F(Dict, FileImageRoundTripsInOrder) {
	kaDict d;
	d.Set("classname", "info_player_start");
	d.Set("empty", "");
	d.Set("long", std::string(1022, 'v').c_str());
	const std::string image = WriteImage(d);
	// The number of pairs comes first as four bytes, lowest first, then each key and value with
	// its closing NUL: 9 + 1 + 17 + 1 = 28 bytes for the first pair.
	EXPECT_EQ(image.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
	EXPECT_EQ(image.substr(4, 28), std::string("classname\0info_player_start\0", 28));
	kaDict back;
	back.Set("stale", "1");
	ReadImage(image, back);
	EXPECT_EQ(Pairs(back), Pairs(d));
	// a key repeated in the file keeps its first place and its last value
	kaDict repeated;
	// The literal is in pieces so that no escape swallows the next character: \x00 before a would
	// read on as hex, \0 before 1 as octal. The length is explicit because of the NULs: 4 count
	// bytes and six strings of 2.
	ReadImage(std::string("\x03\x00\x00\x00" "a\0" "1\0" "b\0" "2\0" "A\0" "3\0", 16), repeated);
	EXPECT_EQ(Pairs(repeated), (std::vector<std::string>{ "a=3", "b=2" }));
	// a count of 0 or less is an empty dictionary
	ReadImage(std::string("\xff\xff\xff\xff" "a\0" "1\0", 8), repeated);
	// As a signed number the count is -1: the pair behind it is not read, and the two pairs held
	// before are gone.
	EXPECT_EQ(repeated.GetNumKeyVals(), 0);
}

TEST_F(Dict, FileImageLimitsRaiseErrors) {
	kaDict tooLong;
	tooLong.Set("long", std::string(1023, 'v').c_str());
	EXPECT_THROW(WriteImage(tooLong), kaException);
	EXPECT_EQ(services.common.lastError, "kaDict::WriteToFileHandle: bad string");

	struct Case {
		const char *what;
		std::string image;
	};
	const Case cases[] = {
		{ "1024 bytes without a NUL", std::string("\x01\x00\x00\x00", 4) + std::string(1024, 'k') + '\0' + "v" + '\0' },
		// a huge count over a cut image stops at the first missing byte
		{ "cut image, huge count", std::string("\xff\xff\xff\x7f" "key\0val", 11) },
		{ "cut inside the count", std::string("\x02\x00", 2) },
	};
	for (const Case &c : cases) {
		kaDict d;
		services.common.lastError.clear();
		EXPECT_THROW(ReadImage(c.image, d), kaException) << c.what;
		EXPECT_EQ(services.common.lastError, "kaDict::ReadFromFileHandle: bad string") << c.what;
		// After a failed read the dictionary must still be in a state that can be cleared.
		d.Clear();
	}
}

TEST_F(Dict, ConsoleCommandsReportThePools) {
	kaDict a, b;
	a.Set("beta", "Zed");
	a.Set("Alpha", "apple");
	b.Set("alpha", "Apple");
	// a and b share the pooled key Alpha, so three pairs make two keys. They are listed sorted,
	// not in the order they were set.
	kaDict::ListKeys_f(NoArgs());
	EXPECT_EQ(services.common.printed, "Alpha\nbeta\n    2 keys\n");
	services.common.printed.clear();
	kaDict::ListValues_f(NoArgs());
	// the values keep their case and still sort ignoring it
	const std::string values = services.common.printed;
	// apple and Apple are equal when case is ignored, so either may come first.
	EXPECT_TRUE(values == "apple\nApple\nZed\n    3 values\n" || values == "Apple\napple\nZed\n    3 values\n") << values;
	services.common.printed.clear();
	kaDict::ShowMemoryUsage_f(NoArgs());
	EXPECT_TRUE(::testing::internal::RE::FullMatch(services.common.printed,
		" *[0-9]+ KB in 2 keys\n *[0-9]+ KB in 3 values\n")) << services.common.printed;
}

}  // namespace
