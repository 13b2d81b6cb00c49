// Path strings: archive paths, extensions, directories, parents, joins and
// relative forms, with buffers that are too small.
#include <file/file_path.h>

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TextShape.h"

namespace {

// A std::string cannot be built from a null pointer, so a list node without a path goes through
// here and shows as "(null)" in the compared text.
const char *OrNull(const char *s)
{
	return s ? s : "(null)";
}

TEST(FilePath, ArchiveDelimiter)
{
	struct Case
	{
		const char *path;
		int index; // of the delimiter, -1 for none
	};
	// A '#' counts only right after a known archive extension, in any letter case, that has a name
	// before it: ".zip#x" and "zip#x" both give -1. In "a#b.zip#c" the first '#' is passed over
	// and the search goes on to index 7.
	const Case cases[] = {
		{"games/pack.zip#data/a.png", 14}, {"pack.ZIP#x", 8}, {"a.7Z#x", 4},   {"a.7z#x", 4},
		{".zip#x", -1},                      {"a#b", -1},         {"x.bz2#y", 5}, {"x.BZ2#y", 5},
		{"x.bzz#y", -1},                     {"x.zst#y", 5},      {"x.apk#y", 5}, {"x.RaR#y", 5},
		{"x.tar#y", -1},                     {"a#b.zip#c", 7},    {"zip#x", -1},  {"7z#x", -1},
		{"", -1},
	};
	for (const Case &c : cases)
	{
		const char *d = path_get_archive_delim(c.path);
		EXPECT_EQ(c.index, d ? (int)(d - c.path) : -1) << c.path;
	}
	EXPECT_EQ(nullptr, path_get_archive_delim(nullptr));
}

TEST(FilePath, ExtensionsAndBaseNames)
{
	struct Case
	{
		const char *path, *ext, *base, *base_nocompression;
		bool compressed;
	};
	// Only the last path component is searched for a dot, so "dir.old/file" has no extension.
	// Inside an archive the base names differ: path_basename starts after the '#' and keeps
	// "data/", the other starts after the last slash.
	const Case cases[] = {
		{"games/pack.zip#data/a.png", "png", "data/a.png", "a.png", false},
		{"dir.old/file", "", "file", "file", false},
		{"file.", "", "file.", "file.", false},
		{"file", "", "file", "file", false},
		{"a/b.ZIP", "ZIP", "b.ZIP", "b.ZIP", true},
		{"a/b.Bz2", "Bz2", "b.Bz2", "b.Bz2", true},
		{"x.7Z", "7Z", "x.7Z", "x.7Z", true},
		{"x.zipx", "zipx", "x.zipx", "x.zipx", false},
		{"x.tar.zst", "zst", "x.tar.zst", "x.tar.zst", true},
		{"dir/", "", "", "", false},
		{"", "", "", "", false},
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(c.ext, path_get_extension(c.path)) << c.path;
		EXPECT_STREQ(c.base, path_basename(c.path)) << c.path;
		EXPECT_STREQ(c.base_nocompression, path_basename_nocompression(c.path)) << c.path;
		EXPECT_EQ(c.compressed, path_is_compressed_file(c.path)) << c.path;
	}
	EXPECT_STREQ("", path_get_extension(nullptr));
	EXPECT_FALSE(path_is_compressed_file(nullptr));
	EXPECT_EQ(nullptr, path_get_extension_mutable(nullptr));
	EXPECT_EQ(nullptr, path_get_extension_mutable(""));
	const char *p = "a.b/c.d.e";
	// The result points at the dot, index 7 here, not at the letter after it, and it is null
	// rather than "" for an empty path.
	EXPECT_EQ(p + 7, path_get_extension_mutable(p));
	EXPECT_EQ(p + 3, find_last_slash(p));
	EXPECT_EQ(nullptr, find_last_slash("abc"));
}

TEST(FilePath, RemoveExtension)
{
	// Arrays rather than literals, because the call shortens the string in place. Only the last
	// extension goes, so ".tar" stays; null means that nothing was removed.
	char a[] = "dir.x/name.tar.gz";
	EXPECT_EQ(a, path_remove_extension(a));
	EXPECT_STREQ("dir.x/name.tar", a);
	char b[] = "dir.x/name";
	EXPECT_EQ(nullptr, path_remove_extension(b));
	EXPECT_STREQ("dir.x/name", b);
	char empty[] = "";
	EXPECT_EQ(nullptr, path_remove_extension(empty));
	EXPECT_EQ(nullptr, path_remove_extension(nullptr));
}

TEST(FilePath, BasedirAndParent)
{
	struct Case
	{
		const char *in, *basedir;
		size_t basedir_len;
		const char *parent;
	};
	// basedir keeps a path that ends in a slash while parent goes up one level: "a/b/" stays 4
	// long for one and becomes "a/" for the other. A bare name turns into "./", yet a single
	// letter is left alone by both. For a URL the climb ends at the host, whose parent is empty.
	const Case cases[] = {
		{"file", "./", 2, "./"},
		{"/", "/", 1, ""},
		{"a", "a", 1, "a"},
		{"", "", 0, ""},
		{"a/b", "a/", 2, "a/"},
		{"a/b/", "a/b/", 4, "a/"},
		{"/a/", "/a/", 3, "/"},
		{"/a/b/c", "/a/b/", 5, "/a/b/"},
		{"a/", "a/", 2, "a"},
		{"ftp://host/dir/", "ftp://host/dir/", 15, "ftp://host/"},
		{"ftp://host/", "ftp://host/", 11, ""},
		{"ftp://", "ftp://", 6, ""},
	};
	for (const Case &c : cases)
	{
		char buf[64];
		strcpy(buf, c.in);
		EXPECT_EQ(c.basedir_len, path_basedir(buf)) << c.in;
		EXPECT_STREQ(c.basedir, buf) << c.in;
		// path_basedir has edited the buffer, so the input is copied again before the parent is
		// taken.
		strcpy(buf, c.in);
		EXPECT_EQ(strlen(c.parent), path_parent_dir(buf, strlen(buf))) << c.in;
		EXPECT_STREQ(c.parent, buf) << c.in;
		char out[64];
		EXPECT_EQ(strlen(c.parent), fill_pathname_parent_dir(out, c.in, sizeof(out))) << c.in;
		EXPECT_STREQ(c.parent, out) << c.in;
	}
	EXPECT_EQ(0u, path_basedir(nullptr));
	EXPECT_EQ(0u, path_parent_dir(nullptr, 3));
	// a length past the string is not trusted
	char shortp[8] = "a/b/";
	EXPECT_EQ(2u, path_parent_dir(shortp, 100));
}

TEST(FilePath, ParentDirName)
{
	struct Case
	{
		const char *in;
		bool found;
		const char *out;
	};
	const Case cases[] = {
		{"/a/b/c/", true, "b"}, {"/a/b/c", true, "b"}, {"c/", false, ""},   {"c", false, ""},
		{"a\\b\\c", true, "b"}, {"/c", false, ""},     {"a//c", false, ""}, {"", false, ""},
		{"long/x", true, "lo"},
	};
	for (const Case &c : cases)
	{
		// These bytes hold no terminator, so the comparison relies on the call writing one even
		// when it finds no parent. Three bytes also force a cut: "long" comes back as "lo" and
		// still counts as found.
		char out[3] = {'#', '#', '#'};
		EXPECT_EQ(c.found, fill_pathname_parent_dir_name(out, c.in, sizeof(out))) << c.in;
		EXPECT_STREQ(c.out, out) << c.in;
	}
}

TEST(FilePath, Absolute)
{
	struct Case
	{
		const char *path;
		bool absolute;
	};
	const Case cases[] = {
		{"/x", true}, {"x", false}, {"http://a", true}, {"://a", false}, {"a/b://c", true}, {"", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.absolute, path_is_absolute(c.path)) << c.path;
	EXPECT_FALSE(path_is_absolute(nullptr));
}

TEST(FilePath, Joins)
{
	struct Case
	{
		const char *dir, *path;
		size_t size;
		const char *out;
		size_t result;
	};
	// A result of size or more signals a cut: "abc", the separator and "defg" make 8, while 6
	// bytes hold only "abc/d". The directory is cut before it is counted, so "abcdef" in 4 bytes
	// counts as 3, gets no separator, and "g" makes 4. An empty directory adds no separator; an
	// empty path still gets one.
	const Case cases[] = {
		{"", "x", 16, "x", 1},          {"a/", "b", 16, "a/b", 3},     {"a", "b", 16, "a/b", 3},
		{"abc", "defg", 6, "abc/d", 8}, {"abcdef", "g", 4, "abc", 4}, {"a", "", 16, "a/", 2},
	};
	for (const Case &c : cases)
	{
		char out[32];
		memset(out, '#', sizeof(out));
		EXPECT_EQ(c.result, fill_pathname_join(out, c.dir, c.path, c.size)) << c.dir << "+" << c.path;
		EXPECT_STREQ(c.out, out);
		EXPECT_EQ('#', out[c.size]);
	}
	// paths around the 2048-byte buffers of the file system code
	for (size_t dir_len : {2045u, 2046u, 2047u, 2048u, 2049u})
	{
		std::string d(dir_len, 'd');
		std::vector<char> buf(2049, '#');
		// the separator joins only a directory that fits; a result >= 2048 tells of the cut
		size_t kept = std::min<size_t>(dir_len, 2047);
		// For 2045 the sum is 2045 + 1 + 2 = 2048 and the final 'b' is lost. For 2048 the
		// directory is cut to 2047, no separator fits, and the result is 2049.
		EXPECT_EQ(kept + (kept < 2047 ? 1 : 0) + 2, fill_pathname_join(buf.data(), d.c_str(), "ab", 2048)) << dir_len;
		std::string got(buf.data());
		EXPECT_EQ(std::min<size_t>(dir_len + 3, 2047), got.size()) << dir_len;
		EXPECT_EQ('#', buf[2048]);
	}

	char in_place[16] = "dir";
	EXPECT_EQ(8u, fill_pathname_join(in_place, in_place, "file", sizeof(in_place)));
	EXPECT_STREQ("dir/file", in_place);

	char out[32];
	EXPECT_EQ(12u, fill_pathname_join_special_ext(out, "a", "b", "last", ".ext", sizeof(out)));
	EXPECT_STREQ("a/b/last.ext", out);
	// Unlike fill_pathname_join, this returns the length stored after the cut, 7, and not the 12
	// of the full text.
	EXPECT_EQ(7u, fill_pathname_join_special_ext(out, "a", "b", "last", ".ext", 8));
	EXPECT_STREQ("a/b/las", out);
	EXPECT_EQ(0u, fill_pathname_join_special_ext(out, "a", "b", "c", "d", 0));

	EXPECT_EQ(5u, fill_pathname_join_delim(out, "ab", "cd", '|', sizeof(out)));
	EXPECT_STREQ("ab|cd", out);
	EXPECT_EQ(3u, fill_pathname_join_delim(out, "ab", nullptr, '|', sizeof(out)));
	EXPECT_STREQ("ab|", out);
	EXPECT_EQ(3u, fill_pathname_join_delim(out, "abc", "x", '|', 4));
	EXPECT_EQ(4u, fill_pathname_join_delim(out, "ab", "xyz", '|', 5));
	EXPECT_STREQ("ab|x", out);
}

TEST(FilePath, ReplaceAndDir)
{
	char out[32];
	struct Case
	{
		const char *in, *replace;
		size_t size;
		const char *out;
		size_t result;
	};
	// The result is the kept stem plus the whole replacement, even if that does not fit: 8 + 5 =
	// 13 for ".jpeg", with 9 characters stored. A stem that is too long is cut before the sum, so
	// "abcdefgh" in 5 bytes gives 4 + 2 = 6.
	const Case cases[] = {
		{"dir/name.png", ".jpg", 32, "dir/name.jpg", 12},
		{"dir.d/name", ".jpg", 32, "dir.d/name.jpg", 14},
		{"dir/name.png", ".jpeg", 10, "dir/name.", 13},
		{"abcdefgh", ".x", 5, "abcd", 6},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(c.result, fill_pathname(out, c.in, c.replace, c.size)) << c.in;
		EXPECT_STREQ(c.out, out) << c.in;
	}

	char dir[16] = "base";
	EXPECT_EQ(15u, fill_pathname_dir(dir, "x/y/file.png", ".bak", sizeof(dir)));
	EXPECT_STREQ("base/file.png.b", dir);
	char slash[8] = "a/b";
	EXPECT_EQ(4u, fill_pathname_slash(slash, sizeof(slash)));
	EXPECT_EQ(4u, fill_pathname_slash(slash, sizeof(slash)));
	EXPECT_STREQ("a/b/", slash);
	char tight[4] = "abc";
	EXPECT_EQ(3u, fill_pathname_slash(tight, sizeof(tight)));
	EXPECT_STREQ("abc", tight);

	EXPECT_EQ(5u, fill_pathname_base(out, "a/b/c.png", sizeof(out)));
	EXPECT_STREQ("c.png", out);
	EXPECT_EQ(4u, fill_pathname_basedir(out, "a/b/c.png", sizeof(out)));
	EXPECT_STREQ("a/b/", out);
	EXPECT_EQ(10u, fill_pathname_resolve_relative(out, "/cfg/main.cfg", "x.png", sizeof(out)));
	EXPECT_STREQ("/cfg/x.png", out);
	EXPECT_EQ(6u, fill_pathname_resolve_relative(out, "/cfg/main.cfg", "/x.png", sizeof(out)));
	EXPECT_STREQ("/x.png", out);
}

TEST(FilePath, RelativeForms)
{
	char out[64];
	// The paths share "/a/", and the rest of the base, "b/cfg", holds one slash, so one "../" is
	// needed. What follows the last slash of the base counts as a file name, not as a level.
	EXPECT_EQ(10u, path_relative_to(out, "/a/d/e.png", "/a/b/cfg", sizeof(out)));
	EXPECT_STREQ("../d/e.png", out);
	path_relative_to(out, "/a/b/c", "/a/b/", sizeof(out));
	EXPECT_STREQ("c", out);
	path_relative_to(out, "/x/y", "/a/b/c", 5);
	EXPECT_STREQ("../x", out);

	struct Case
	{
		const char *ref, *path, *out;
	};
	// From "/a/b/" the relative form of "/x.png" would be the longer "../../x.png", so the
	// absolute path is kept. A path that is already relative passes through unchanged.
	const Case cases[] = {
		{"/a/b/cfg", "/a/d/e.png", "../d/e.png"},
		{"/a/b/cfg", "/x.png", "/x.png"},
		{"/a/b/cfg", "/a/b/c/d.png", "c/d.png"},
		{"\\a\\b\\cfg", "\\a\\b\\z.png", "z.png"},
		{"/a/b/cfg", "rel/z.png", "rel/z.png"},
	};
	for (const Case &c : cases)
	{
		fill_pathname_abbreviated_or_relative(out, c.ref, c.path, sizeof(out));
		EXPECT_STREQ(c.out, out) << c.ref << " " << c.path;
	}
}

TEST(FilePath, DatedNames)
{
	char out[64];
	size_t n = fill_str_dated_filename(out, "shot", "png", sizeof(out));
	EXPECT_EQ(strlen(out), n);
	// The stamp changes from run to run, so only its shape can be compared.
	EXPECT_TRUE(textShape::Matches(out, "shot-######-######.png")) << out;
	fill_str_dated_filename(out, "shot", "", sizeof(out));
	EXPECT_TRUE(textShape::Matches(out, "shot-######-######")) << out;
	n = fill_dated_filename(out, ".log", sizeof(out));
	EXPECT_EQ(strlen(out), n);
	EXPECT_TRUE(textShape::Matches(out, "tolvinest-######-######.log")) << out;
	char tiny[6];
	fill_dated_filename(tiny, ".log", sizeof(tiny));
	EXPECT_LT(strlen(tiny), sizeof(tiny));
}

TEST(FilePath, SanitizeAndSlashes)
{
	char *s = sanitize_path_part("a:b|c", 5);
	// The cleaned copy is heap memory that the caller must free; empty or null input yields null
	// instead of an empty string.
	EXPECT_STREQ("abc", s);
	free(s);
	s = sanitize_path_part("\"*/:<>?\\|ok", 11);
	EXPECT_STREQ("ok", s);
	free(s);
	EXPECT_EQ(nullptr, sanitize_path_part("", 0));
	EXPECT_EQ(nullptr, sanitize_path_part(nullptr, 3));

	char p[] = "a\\b/c\\";
	pathname_conform_slashes_to_os(p);
	EXPECT_STREQ("a/b/c/", p);
	char q[] = "x\\y";
	pathname_make_slashes_portable(q);
	EXPECT_STREQ("x/y", q);
	EXPECT_TRUE(is_path_accessible_using_standard_io("anything"));
	char buf[8] = "keep";
	EXPECT_EQ(nullptr, path_resolve_realpath(buf, sizeof(buf), true));
	EXPECT_STREQ("keep", buf);
}

TEST(FilePath, LinkedList)
{
	path_linked_list *list = path_linked_list_new();
	ASSERT_NE(nullptr, list);
	// A new list already has one node, without a path. The first add fills that node instead of
	// appending, or the walk below would begin with "(null);".
	EXPECT_EQ(nullptr, list->path);
	path_linked_list_add_path(list, "one");
	path_linked_list_add_path(list, "two");
	path_linked_list_add_path(list, "three");
	std::string joined;
	for (path_linked_list *n = list; n; n = n->next)
		joined += std::string(OrNull(n->path)) + ";";
	EXPECT_EQ("one;two;three;", joined);
	path_linked_list_free(list);
	path_linked_list_free(nullptr);
}

} // namespace
