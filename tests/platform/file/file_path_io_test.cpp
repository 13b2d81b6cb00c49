// Path queries, directory creation with parents, tree removal and copying,
// and the listing family, over the local back end and over installed tables.
// off_t is 64 bits on 32-bit targets too, as in the back end, for the 5 GiB file.
#define _FILE_OFFSET_BITS 64

#include <file/file_path_io.h>
#include <file/retro_dirent.h>
#include <vfs/vfs_implementation.h>

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

class PathIo : public ::testing::Test
{
protected:
	// The callbacks are shared by the whole process, and the tests install tables that live on
	// their own stack. Going back to the local back end here keeps later tests from calling
	// through a table that is gone.
	void TearDown() override
	{
		path_vfs_init(nullptr);
		dirent_vfs_init(nullptr);
	}
	TempDir dir_;
};

// Changes into a directory for the tests of relative paths.
class InDirectory
{
public:
	explicit InDirectory(const std::string &dir)
	{
		char buf[4096];
		// The working directory belongs to the process, so it is saved here and restored by the
		// destructor, also when an ASSERT leaves the test early. "/" stands in when it cannot be
		// read.
		old_ = getcwd(buf, sizeof(buf)) ? buf : "/";
		EXPECT_EQ(0, chdir(dir.c_str()));
	}
	~InDirectory() { EXPECT_EQ(0, chdir(old_.c_str())); }

private:
	std::string old_;
};

TEST_F(PathIo, QueriesOverTheLocalBackEnd)
{
	std::string file = dir_.Write("f", "12345");
	EXPECT_TRUE(path_is_valid(file.c_str()));
	EXPECT_FALSE(path_is_directory(file.c_str()));
	EXPECT_TRUE(path_is_directory(dir_.path().c_str()));
	EXPECT_TRUE(path_is_character_special("/dev/null"));
	EXPECT_FALSE(path_is_valid((dir_ / "missing").c_str()));
	EXPECT_FALSE(path_is_valid(nullptr));
	EXPECT_EQ(5, path_get_size(file.c_str()));
	EXPECT_EQ(-1, path_get_size((dir_ / "missing").c_str()));

	EXPECT_TRUE(path_set_readonly(file.c_str(), true));
	EXPECT_TRUE(path_is_readonly(file.c_str()));
	EXPECT_TRUE(path_set_readonly(file.c_str(), false));
	EXPECT_FALSE(path_is_readonly(file.c_str()));
	EXPECT_TRUE(path_set_mtime(file.c_str(), 1500000000));
	int64_t mtime = 0;
	EXPECT_TRUE(path_get_mtime(file.c_str(), &mtime));
	EXPECT_EQ(1500000000, mtime);
	EXPECT_FALSE(path_get_mtime(file.c_str(), nullptr));
	EXPECT_TRUE(path_set_private(file.c_str()));
	// The mask drops the file type bits, leaving exactly read and write for the owner.
	struct stat st;
	stat(file.c_str(), &st);
	EXPECT_EQ(0600u, st.st_mode & 07777);

	EXPECT_GT(path_get_free_space(dir_.path().c_str()), 0);
	EXPECT_EQ(-1, path_get_free_space((dir_ / "missing").c_str()));

	// The cast comes before the shift because 5 << 30 does not fit an int. The value, 5368709120,
	// does not fit 32 bits either, so a size narrowed on its way back would differ. truncate
	// extends the empty file without writing the data.
	const int64_t five_gib = (int64_t)5 << 30;
	ASSERT_EQ(0, truncate(dir_.Write("big", "").c_str(), (off_t)five_gib));
	EXPECT_EQ(five_gib, path_get_size((dir_ / "big").c_str()));
}

TEST_F(PathIo, MkdirWithParents)
{
	std::string deep = dir_ / "one/two/three";
	EXPECT_TRUE(path_mkdir(deep.c_str()));
	EXPECT_TRUE(path_is_directory((dir_ / "one/two").c_str()));
	EXPECT_TRUE(path_is_directory(deep.c_str()));
	// A directory that already exists counts as success, with or without a trailing slash. An
	// existing file of that name, or a file in the place of a parent, is a failure.
	EXPECT_TRUE(path_mkdir(deep.c_str()));
	EXPECT_TRUE(path_mkdir((deep + "/").c_str()));
	EXPECT_FALSE(path_mkdir(dir_.Write("file", "").c_str()));
	EXPECT_FALSE(path_mkdir((dir_ / "file/below").c_str()));
	EXPECT_FALSE(path_mkdir(""));
	EXPECT_FALSE(path_mkdir(nullptr));

	InDirectory here(dir_.path());
	// a one-character parent is its own parent: no way up
	EXPECT_FALSE(path_mkdir("a"));
	// This fails only because "a" is missing and cannot be made as a parent; once mkdir has
	// created it, the same call succeeds. "rel/x/y" works from nothing because its top name is
	// longer than one character.
	EXPECT_FALSE(path_mkdir("a/b"));
	ASSERT_EQ(0, mkdir("a", 0755));
	EXPECT_TRUE(path_mkdir("a/b"));
	EXPECT_TRUE(path_mkdir("rel/x/y"));
	EXPECT_TRUE(path_is_directory("rel/x/y"));
}

// An installed table of a chosen version that records the directories it is
// asked to make and answers stat from its own set.
std::set<std::string> fake_dirs;
// Requests are recorded before they are judged, in order, so refused ones appear too. Both
// containers outlive a test and must be set before use.
std::vector<std::string> fake_mkdirs;

int FakeStat(const char *path, int32_t *size)
{
	if (size)
		*size = -5;
	return fake_dirs.count(path) ? RETRO_VFS_STAT_IS_VALID | RETRO_VFS_STAT_IS_DIRECTORY : 0;
}

int FakeMkdir(const char *path)
{
	fake_mkdirs.push_back(path);
	if (fake_dirs.count(path))
		return -2;
	fake_dirs.insert(path);
	return 0;
}

int FakeStat64(const char *path, int64_t *size)
{
	if (size)
		*size = (int64_t)5 << 30;
	return strcmp(path, "big") == 0 ? RETRO_VFS_STAT_IS_VALID : 0;
}

TEST_F(PathIo, InstalledTableServesTheSlotsOfItsVersion)
{
	// Value initialization leaves the slots not set here null. stat_64 and set_readonly are filled
	// although version 3 does not offer them, so the null callbacks below result from the version
	// and not from an empty slot.
	retro_vfs_interface table = {};
	table.stat = FakeStat;
	table.mkdir = FakeMkdir;
	table.stat_64 = FakeStat64;
	table.set_readonly = retro_vfs_set_readonly_impl;
	retro_vfs_interface_info info = {3, &table};
	path_vfs_init(&info);
	EXPECT_EQ(nullptr, path_stat64_cb);
	EXPECT_EQ(nullptr, path_set_readonly_cb);
	EXPECT_FALSE(path_set_readonly(dir_.path().c_str(), false));

	// Paths are compared as exact strings, so the trailing slash is part of each name. The walk up
	// from "root/a/b/" ends at "root/", which exists, and the missing directories are then made
	// from the top down.
	fake_dirs = {"./", "root/"};
	fake_mkdirs.clear();
	EXPECT_TRUE(path_mkdir("root/a/b/"));
	EXPECT_EQ((std::vector<std::string>{"root/a/", "root/a/b/"}), fake_mkdirs);
	// a drive and one name are made directly
	fake_mkdirs.clear();
	EXPECT_TRUE(path_mkdir("sd:games/"));
	EXPECT_TRUE(path_mkdir("hd:/x"));
	EXPECT_EQ((std::vector<std::string>{"sd:games/", "hd:/x"}), fake_mkdirs);
	fake_mkdirs.clear();
	EXPECT_TRUE(path_mkdir("sd:games/more"));
	EXPECT_EQ((std::vector<std::string>{"sd:games/more"}), fake_mkdirs) << "the parent sd:games/ exists";
	// a 32-bit size comes back sign-extended
	fake_dirs.insert("neg");
	EXPECT_EQ(-5, path_get_size("neg"));

	// Raising the version on the same table opens further slots: 4 adds the 64-bit stat, 5 adds
	// set_readonly. Each change takes effect only through another path_vfs_init.
	info.required_interface_version = 4;
	path_vfs_init(&info);
	EXPECT_EQ((int64_t)5 << 30, path_get_size("big"));
	EXPECT_EQ(nullptr, path_set_readonly_cb);
	info.required_interface_version = 5;
	path_vfs_init(&info);
	EXPECT_TRUE(path_set_readonly(dir_.path().c_str(), false));
	int64_t mtime = 0;
	EXPECT_FALSE(path_get_mtime(dir_.path().c_str(), &mtime)) << "the table has no get_mtime";
	path_vfs_init(nullptr);
	EXPECT_EQ(retro_vfs_stat_impl, path_stat32_cb);
}

TEST_F(PathIo, RemoveTree)
{
	// A path that does not exist counts as removed, while an empty path is refused.
	EXPECT_TRUE(path_remove_tree((dir_ / "missing").c_str()));
	EXPECT_TRUE(path_remove_tree(dir_.Write("file", "x").c_str()));
	EXPECT_FALSE(TempDir::Exists(dir_ / "file"));
	EXPECT_FALSE(path_remove_tree(""));

	std::string outside = dir_ / "outside";
	mkdir(outside.c_str(), 0755);
	dir_.Write("outside/keep", "keep");
	std::string tree = dir_ / "tree";
	// The tree combines an empty directory, nested ones, a read-only file, a hidden file and a
	// link leading outside. Any entry left behind would keep its parent from being removed.
	ASSERT_TRUE(path_mkdir((tree + "/empty").c_str()));
	ASSERT_TRUE(path_mkdir((tree + "/full/deeper").c_str()));
	dir_.Write("tree/ro", "r");
	chmod((tree + "/ro").c_str(), 0444);
	dir_.Write("tree/.hidden", "h");
	dir_.Write("tree/full/deeper/file", "f");
	ASSERT_EQ(0, symlink(outside.c_str(), (tree + "/link").c_str()));
	// Trailing slashes on the root are accepted.
	EXPECT_TRUE(path_remove_tree((tree + "//").c_str()));
	EXPECT_FALSE(TempDir::Exists(tree));
	EXPECT_EQ("keep", TempDir::Read(outside + "/keep")) << "a link is removed, not followed";
}

TEST_F(PathIo, RemoveTreeRefusesAPathTooLongToBuild)
{
	// cut at 2047 characters this path would name the empty directory bystander
	std::string victim = dir_ / "bystander";
	// Repeated slashes mean the same as one to the system, so the padding makes the path long
	// without changing its target. The ".." at the end leads to victim, and both directories must
	// survive the refusal.
	while (victim.size() < 2100)
		victim += "/";
	victim += "../victim";
	ASSERT_EQ(0, mkdir((dir_ / "bystander").c_str(), 0755));
	ASSERT_TRUE(path_mkdir((dir_ / "victim").c_str()));
	dir_.Write("victim/file", "v");
	EXPECT_FALSE(path_remove_tree(victim.c_str()));
	EXPECT_TRUE(path_is_directory((dir_ / "bystander").c_str()));
	EXPECT_EQ("v", TempDir::Read(dir_ / "victim/file"));
}

TEST_F(PathIo, EmptyDirectory)
{
	std::string d = dir_ / "d";
	mkdir(d.c_str(), 0755);
	EXPECT_TRUE(path_is_empty_directory(d.c_str()));
	// A hidden entry does not count here, so a directory reported as empty can still be refused by
	// rmdir.
	dir_.Write("d/.only-hidden", "");
	EXPECT_TRUE(path_is_empty_directory(d.c_str()));
	dir_.Write("d/visible", "");
	EXPECT_FALSE(path_is_empty_directory(d.c_str()));
	EXPECT_FALSE(path_is_empty_directory((dir_ / "missing").c_str()));
}

TEST_F(PathIo, CopyTree)
{
	ASSERT_TRUE(path_mkdir((dir_ / "src/sub/deeper").c_str()));
	dir_.Write("src/a", "A");
	dir_.Write("src/.hidden", "H");
	dir_.Write("src/sub/deeper/b", "B");
	// The missing parent "dst" is created on the way. The contents of src land directly in
	// dst/new, without a src level between.
	EXPECT_TRUE(path_copy_tree((dir_ / "src/").c_str(), (dir_ / "dst/new").c_str()));
	EXPECT_EQ("A", TempDir::Read(dir_ / "dst/new/a"));
	EXPECT_EQ("H", TempDir::Read(dir_ / "dst/new/.hidden"));
	EXPECT_EQ("B", TempDir::Read(dir_ / "dst/new/sub/deeper/b"));

	// one file copies as a file and replaces
	dir_.Write("other", "old");
	EXPECT_TRUE(path_copy_tree((dir_ / "src/a").c_str(), (dir_ / "other").c_str()));
	EXPECT_EQ("A", TempDir::Read(dir_ / "other"));
	EXPECT_FALSE(path_copy_tree((dir_ / "missing").c_str(), (dir_ / "x").c_str()));
	EXPECT_FALSE(path_copy_tree("", (dir_ / "x").c_str()));
}

TEST_F(PathIo, CopyTreeGoesOnPastAnEntryTooLong)
{
	// 250 characters is a valid name for one file, so only the length of the joined path can stop
	// the copy.
	std::string name(250, 'n');
	ASSERT_TRUE(path_mkdir((dir_ / "src").c_str()));
	dir_.Write("src/ok", "ok");
	dir_.Write("src/" + name, "long");
	// a destination whose path plus the long name reaches 2048 characters
	std::string dst = dir_.path();
	// The path grows by 151 characters a round in components short enough to create. Starting
	// below 1800 it ends between 1800 and 1950: adding a slash and the long name passes the limit,
	// while "/ok" still fits. The assertions below confirm both.
	while (dst.size() < 1800)
		dst += "/" + std::string(150, 'd');
	ASSERT_GE(dst.size() + 1 + name.size(), 2048u);
	ASSERT_LT(dst.size() + 3, 2048u);
	// The result reports the failure, yet the short file must be copied whichever entry is read
	// first.
	EXPECT_FALSE(path_copy_tree((dir_ / "src").c_str(), dst.c_str()));
	EXPECT_EQ("ok", TempDir::Read(dst + "/ok"));
	EXPECT_FALSE(TempDir::Exists(dst + "/" + name));
}

TEST_F(PathIo, ListingLocalAndInstalled)
{
	dir_.Write("file", "12345");
	dir_.Write(".hidden", "");
	mkdir((dir_ / "sub").c_str(), 0755);

	retro_vfs_dir_handle *d = retro_opendir(dir_.path().c_str());
	ASSERT_NE(nullptr, d);
	// Directory order is not specified, so the names are collected in sets.
	std::set<std::string> names, dirs;
	while (retro_readdir(d))
	{
		names.insert(retro_dirent_get_name(d));
		if (retro_dirent_is_dir(d, nullptr))
			dirs.insert(retro_dirent_get_name(d));
		int64_t size = -1;
		if (std::string(retro_dirent_get_name(d)) == "file")
		{
			EXPECT_EQ(RETRO_VFS_STAT_IS_VALID, retro_dirent_stat(d, &size, nullptr));
			EXPECT_EQ(5, size);
		}
	}
	// The listing includes hidden names and the two dot entries, so callers that walk a tree must
	// skip "." and ".." themselves.
	EXPECT_EQ((std::set<std::string>{".", "..", ".hidden", "file", "sub"}), names);
	EXPECT_EQ((std::set<std::string>{".", "..", "sub"}), dirs);
	EXPECT_EQ(0, retro_dirent_error(d));
	EXPECT_EQ(0, retro_closedir(d));
	EXPECT_EQ(0, retro_dirent_stat(nullptr, nullptr, nullptr));
	EXPECT_EQ(nullptr, retro_opendir((dir_ / "missing").c_str()));

	// a table of version 3 or 4 lists but cannot stat its entries
	retro_vfs_interface table = {};
	// The casts are needed because the table's function types differ from those of the
	// implementations.
	table.opendir = reinterpret_cast<retro_vfs_opendir_t>(retro_vfs_opendir_impl);
	table.readdir = reinterpret_cast<retro_vfs_readdir_t>(retro_vfs_readdir_impl);
	table.dirent_get_name = reinterpret_cast<retro_vfs_dirent_get_name_t>(retro_vfs_dirent_get_name_impl);
	table.dirent_is_dir = reinterpret_cast<retro_vfs_dirent_is_dir_t>(retro_vfs_dirent_is_dir_impl);
	table.closedir = reinterpret_cast<retro_vfs_closedir_t>(retro_vfs_closedir_impl);
	// The slot is filled in every round, so only the stated version decides whether it is used.
	table.dirent_stat = reinterpret_cast<retro_vfs_dirent_stat_t>(retro_vfs_dirent_stat_impl);
	for (uint32_t version : {3u, 4u, 5u})
	{
		retro_vfs_interface_info info = {version, &table};
		dirent_vfs_init(&info);
		d = retro_opendir_include_hidden(dir_.path().c_str(), true);
		ASSERT_NE(nullptr, d);
		// Any entry will do, since each one in this directory is valid to stat; the first read may
		// be a dot entry.
		ASSERT_TRUE(retro_readdir(d));
		EXPECT_EQ(version >= 5 ? RETRO_VFS_STAT_IS_VALID : 0,
			retro_dirent_stat(d, nullptr, nullptr) & RETRO_VFS_STAT_IS_VALID)
			<< version;
		// The handle is closed before the next round installs another table, so it is opened and
		// closed through the same one.
		EXPECT_EQ(0, retro_closedir(d));
	}
}

} // namespace
