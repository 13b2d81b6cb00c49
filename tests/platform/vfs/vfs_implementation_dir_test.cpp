// Stat, directories, permissions, times, listing and budgeted copies of the
// local back end. The kernel's file-to-file copy is interposed so that its
// refusals and misreports can be played.
// off_t is 64 bits on 32-bit targets too, as in the back end, for the 3 GiB file.
#define _FILE_OFFSET_BITS 64

#include <vfs/vfs_implementation.h>

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/TempDir.h"

namespace {

// How the interposed copy_file_range behaves: Real passes through, RefuseCrossDevice fails with
// EXDEV before copying anything, and OverReport copies correctly but claims one byte more than it
// moved.
enum class Kernel
{
	Real,
	RefuseCrossDevice,
	OverReport,
};
Kernel kernel = Kernel::Real;
int kernel_calls = 0;

} // namespace

// Defined under the libc name with C linkage, so the back end's calls bind to this function and
// not to the library's. It has to stay outside the anonymous namespace, which would give it
// internal linkage and hide it from the back end.
extern "C" ssize_t copy_file_range(int in_fd, off64_t *in_off, int out_fd, off64_t *out_off, size_t len,
	unsigned flags)
{
	kernel_calls++;
	if (kernel == Kernel::RefuseCrossDevice)
	{
		errno = EXDEV;
		return -1;
	}
	// The raw system call is used because calling copy_file_range here would enter this function
	// again.
	ssize_t got = syscall(SYS_copy_file_range, in_fd, in_off, out_fd, out_off, len, flags);
	if (kernel == Kernel::OverReport && got > 0)
		return got + 1;
	return got;
}

namespace {

class LocalDir : public ::testing::Test
{
protected:
	void SetUp() override
	{
		kernel = Kernel::Real;
		kernel_calls = 0;
		// This flag belongs to the back end and outlives a copy. Left at 1 by the over-reporting
		// test, it would make later tests bypass the kernel path they mean to exercise.
		vfs_cfr_untrusted = 0;
		// A fixed mask makes the modes of newly created directories, such as 0750, independent of
		// the shell that runs the tests.
		old_umask_ = umask(022);
	}
	void TearDown() override
	{
		umask(old_umask_);
		kernel = Kernel::Real;
		vfs_cfr_untrusted = 0;
	}

	static std::string Pattern(size_t size)
	{
		std::string s(size, '\0');
		// The letters run in a cycle of 26 that shifts by one after 4093 bytes, so a piece copied
		// to the wrong offset is likely to show up. Byte 1 is 'h' and byte 4 is 'c' (28 % 26 = 2).
		for (size_t i = 0; i < size; i++)
			s[i] = (char)('a' + (i * 7 + i / 4093) % 26);
		return s;
	}

	static mode_t ModeOf(const std::string &path)
	{
		struct stat st;
		return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
	}

	TempDir dir_;
	mode_t old_umask_ = 0;
};

TEST_F(LocalDir, StatFlagsAndSizes)
{
	std::string file = dir_.Write("f", "12345");
	std::string ro = dir_.Write("ro", "x");
	chmod(ro.c_str(), 0444);
	struct Case
	{
		std::string path;
		int flags;
		int64_t size;
	};
	// A size of -1 in a valid row means it is not compared, since a directory's size depends on
	// the file system.
	const Case cases[] = {
		{file, RETRO_VFS_STAT_IS_VALID, 5},
		{ro, RETRO_VFS_STAT_IS_VALID | RETRO_VFS_STAT_IS_READONLY, 1},
		{dir_.path(), RETRO_VFS_STAT_IS_VALID | RETRO_VFS_STAT_IS_DIRECTORY, -1},
		{"/dev/null", RETRO_VFS_STAT_IS_VALID | RETRO_VFS_STAT_IS_CHARACTER_SPECIAL, 0},
		{dir_ / "missing", 0, -1},
		{"", 0, -1},
	};
	for (const Case &c : cases)
	{
		int32_t size32 = 77;
		int64_t size64 = 77;
		EXPECT_EQ(c.flags, retro_vfs_stat_impl(c.path.c_str(), &size32)) << c.path;
		EXPECT_EQ(c.flags, retro_vfs_stat_64_impl(c.path.c_str(), &size64)) << c.path;
		if (!c.flags)
		{
			EXPECT_EQ(0, size32) << "a failed stat clears the 32-bit size";
			EXPECT_EQ(77, size64) << "a failed stat leaves the 64-bit size alone";
		}
		else if (c.size >= 0)
		{
			EXPECT_EQ(c.size, size32);
			EXPECT_EQ(c.size, size64);
		}
	}
	EXPECT_EQ(0, retro_vfs_stat_impl(nullptr, nullptr));

	// sizes beyond 31 bits are clamped for the 32-bit query only
	std::string big = dir_ / "big";
	// Truncating an empty file upwards sets its size without writing 3 GiB of data. The cast comes
	// before the shift because 3 << 30 does not fit a 32-bit int.
	ASSERT_EQ(0, truncate(dir_.Write("big", "").c_str(), (off_t)3 << 30));
	int32_t size32 = 0;
	int64_t size64 = 0;
	EXPECT_EQ(RETRO_VFS_STAT_IS_VALID, retro_vfs_stat_impl(big.c_str(), &size32));
	EXPECT_EQ(INT32_MAX, size32);
	retro_vfs_stat_64_impl(big.c_str(), &size64);
	EXPECT_EQ((int64_t)3 << 30, size64);
}

TEST_F(LocalDir, DirectoriesPermissionsAndTimes)
{
	std::string d = dir_ / "d";
	EXPECT_EQ(0, retro_vfs_mkdir_impl(d.c_str()));
	EXPECT_EQ(0750, ModeOf(d));
	EXPECT_EQ(-2, retro_vfs_mkdir_impl(d.c_str()));
	EXPECT_EQ(-1, retro_vfs_mkdir_impl((dir_ / "no/parent").c_str()));
	EXPECT_EQ(-1, retro_vfs_mkdir_impl(""));
	EXPECT_EQ(-1, retro_vfs_mkdir_impl(nullptr));
	EXPECT_EQ(0, retro_vfs_rmdir_impl(d.c_str()));
	EXPECT_EQ(-1, retro_vfs_rmdir_impl(d.c_str()));
	EXPECT_EQ(-1, retro_vfs_rmdir_impl(""));

	std::string f = dir_.Write("f", "x");
	// 0664 loses its write bits and becomes 0444. Making it writable again gives 0644, so the
	// group's write bit is not restored.
	chmod(f.c_str(), 0664);
	EXPECT_EQ(0, retro_vfs_set_readonly_impl(f.c_str(), true));
	EXPECT_EQ(0444, ModeOf(f));
	EXPECT_EQ(0, retro_vfs_set_readonly_impl(f.c_str(), false));
	EXPECT_EQ(0644, ModeOf(f));
	EXPECT_EQ(0, retro_vfs_restrict_permissions_impl(f.c_str()));
	EXPECT_EQ(0600, ModeOf(f));
	EXPECT_EQ(-1, retro_vfs_set_readonly_impl((dir_ / "missing").c_str(), true));

	// Element 0 is the access time and element 1 the modification time; they differ so that
	// overwriting the wrong one is noticed.
	struct timeval tv[2] = {{1000000000, 500000}, {1100000000, 0}};
	ASSERT_EQ(0, utimes(f.c_str(), tv));
	EXPECT_EQ(0, retro_vfs_set_mtime_impl(f.c_str(), 1234567890));
	int64_t mtime = 0;
	EXPECT_EQ(0, retro_vfs_get_mtime_impl(f.c_str(), &mtime));
	EXPECT_EQ(1234567890, mtime);
	struct stat st;
	stat(f.c_str(), &st);
	EXPECT_EQ(1000000000, st.st_atime) << "the access time is kept";
	EXPECT_EQ(-1, retro_vfs_get_mtime_impl(f.c_str(), nullptr));
	EXPECT_EQ(-1, retro_vfs_get_mtime_impl((dir_ / "missing").c_str(), &mtime));
	EXPECT_EQ(-1, retro_vfs_set_mtime_impl("", 1));
}

TEST_F(LocalDir, ListingReportsEveryEntry)
{
	dir_.Write("file", "12345");
	dir_.Write(".hidden", "");
	mkdir((dir_ / "sub").c_str(), 0755);
	// The link points to a directory and is expected among the directories, so the entry type
	// follows symbolic links.
	ASSERT_EQ(0, symlink((dir_ / "sub").c_str(), (dir_ / "link").c_str()));

	vfs_local_dir *d = retro_vfs_opendir_impl(dir_.path().c_str(), false);
	ASSERT_NE(nullptr, d);
	// The name is null until the first successful readdir, and again once the listing has ended.
	EXPECT_EQ(nullptr, retro_vfs_dirent_get_name_impl(d));
	std::set<std::string> dirs, files;
	while (retro_vfs_readdir_impl(d))
	{
		std::string name = retro_vfs_dirent_get_name_impl(d);
		(retro_vfs_dirent_is_dir_impl(d) ? dirs : files).insert(name);
		int64_t size = -1, mtime = -1;
		int flags = retro_vfs_dirent_stat_impl(d, &size, &mtime);
		EXPECT_NE(0, flags & RETRO_VFS_STAT_IS_VALID) << name;
		EXPECT_EQ(retro_vfs_dirent_is_dir_impl(d), (flags & RETRO_VFS_STAT_IS_DIRECTORY) != 0) << name;
		if (name == "file")
		{
			EXPECT_EQ(5, size);
			EXPECT_GT(mtime, 0);
		}
	}
	EXPECT_EQ((std::set<std::string>{".", "..", "sub", "link"}), dirs);
	EXPECT_EQ((std::set<std::string>{"file", ".hidden"}), files);
	EXPECT_EQ(nullptr, retro_vfs_dirent_get_name_impl(d));
	EXPECT_EQ(0, retro_vfs_dirent_stat_impl(d, nullptr, nullptr));
	EXPECT_EQ(0, retro_vfs_closedir_impl(d));

	EXPECT_EQ(nullptr, retro_vfs_opendir_impl((dir_ / "missing").c_str(), true));
	EXPECT_EQ(nullptr, retro_vfs_opendir_impl("", true));
	EXPECT_FALSE(retro_vfs_readdir_impl(nullptr));
	EXPECT_FALSE(retro_vfs_dirent_is_dir_impl(nullptr));
	EXPECT_EQ(0, retro_vfs_dirent_stat_impl(nullptr, nullptr, nullptr));
	EXPECT_EQ(-1, retro_vfs_closedir_impl(nullptr));
}

// Runs a copy to the end with the given budget and returns the number of steps.
int CopyAll(vfs_copy_handle *copy, int64_t budget)
{
	int steps = 0, state;
	do
	{
		state = retro_vfs_copy_step_impl(copy, budget, nullptr, nullptr);
		steps++;
	} while (state == 0 && steps < 1000);
	// State 0 means more to do and 1 means done. A failure, or hitting the limit of 1000 steps
	// that stops an endless loop, returns the count negated, so callers need only one comparison.
	return state == 1 ? steps : -steps;
}

TEST_F(LocalDir, CopyRefusals)
{
	std::string src = dir_.Write("src", "source");
	std::string other = dir_.Write("other", "other");
	ASSERT_EQ(0, link(src.c_str(), (dir_ / "hard").c_str()));
	mkdir((dir_ / "sub").c_str(), 0755);
	struct Case
	{
		std::string src, dst;
		uint32_t flags;
	};
	// Only the row onto other has flags 0, where an existing destination must not be replaced. The
	// rest pass 1, so their refusal has another cause: same file, a directory or device involved,
	// or an empty or missing path.
	const Case cases[] = {
		{src, src, 1},
		{src, dir_.path() + "/./src", 1}, // the same file under another spelling
		{src, dir_ / "hard", 1},          // and through a hard link
		{src, dir_ / "sub", 1},
		{src, other, 0},
		{dir_ / "sub", dir_ / "x", 1},
		{"/dev/null", dir_ / "x", 1},
		{dir_ / "missing", dir_ / "x", 1},
		{"", other, 1},
		{src, "", 1},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(nullptr, retro_vfs_copy_begin_impl(c.src.c_str(), c.dst.c_str(), c.flags)) << c.dst;
	}
	EXPECT_EQ(nullptr, retro_vfs_copy_begin_impl(nullptr, other.c_str(), 1));
	// a destination whose directory would not fit the path buffer
	std::string deep = dir_.path();
	while (deep.size() < 2048)
		deep += "/sub";
	EXPECT_EQ(nullptr, retro_vfs_copy_begin_impl(src.c_str(), (deep + "/x").c_str(), 1));
	// A refusal must come before the destination is opened for writing: truncating src under its
	// other spelling or hard link would destroy the source.
	EXPECT_EQ("source", TempDir::Read(src));
	EXPECT_EQ("source", TempDir::Read(dir_ / "hard"));
	EXPECT_EQ("other", TempDir::Read(other));
	EXPECT_FALSE(TempDir::Exists(dir_ / "x"));
	EXPECT_EQ(-1, retro_vfs_copy_step_impl(nullptr, 0, nullptr, nullptr));
	EXPECT_EQ(-1, retro_vfs_copy_close_impl(nullptr));
}

TEST_F(LocalDir, CopyReplacesAndCreatesParents)
{
	std::string src = dir_.Write("src", "new contents");
	std::string dst = dir_.Write("dst", "old");
	chmod(dst.c_str(), 0444);
	vfs_copy_handle *copy = retro_vfs_copy_begin_impl(src.c_str(), dst.c_str(), RETRO_VFS_COPY_REPLACE);
	ASSERT_NE(nullptr, copy);
	int64_t copied = -1, total = -1;
	// A budget of 0 selects the back end's own step size, which is far above these 12 bytes, so
	// one step finishes.
	EXPECT_EQ(1, retro_vfs_copy_step_impl(copy, 0, &copied, &total));
	EXPECT_EQ(12, copied);
	EXPECT_EQ(12, total);
	EXPECT_EQ(1, retro_vfs_copy_step_impl(copy, 0, nullptr, nullptr)) << "a finished copy only reports";
	EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
	EXPECT_EQ("new contents", TempDir::Read(dst));

	mkdir((dir_ / "one").c_str(), 0755);
	std::string deep = dir_ / "one/two/three/file";
	copy = retro_vfs_copy_begin_impl(src.c_str(), deep.c_str(), 0);
	ASSERT_NE(nullptr, copy);
	// The missing parents already exist before the first step, so it is begin that creates them.
	EXPECT_EQ(0750, ModeOf(dir_ / "one/two"));
	EXPECT_EQ(0750, ModeOf(dir_ / "one/two/three"));
	EXPECT_EQ(1, CopyAll(copy, 0));
	EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
	EXPECT_EQ("new contents", TempDir::Read(deep));

	std::string empty = dir_.Write("empty", "");
	copy = retro_vfs_copy_begin_impl(empty.c_str(), (dir_ / "empty2").c_str(), 0);
	ASSERT_NE(nullptr, copy);
	// With nothing to copy the first step reports completion at once, and the empty destination
	// must still be there after close.
	EXPECT_EQ(1, retro_vfs_copy_step_impl(copy, 1, nullptr, nullptr));
	EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
	EXPECT_EQ("", TempDir::Read(dir_ / "empty2"));
	EXPECT_TRUE(TempDir::Exists(dir_ / "empty2"));
}

TEST_F(LocalDir, CopyStepsFollowTheBudget)
{
	const std::string data = Pattern(10 << 20);
	std::string src = dir_.Write("src", data);
	for (Kernel k : {Kernel::Real, Kernel::RefuseCrossDevice})
	{
		// The budget must hold on both paths: the kernel copy and the buffered one used after a
		// refusal take the same number of steps. The second round replaces the first round's file,
		// hence the replace flag.
		kernel = k;
		std::string dst = dir_ / "dst";
		vfs_copy_handle *copy = retro_vfs_copy_begin_impl(src.c_str(), dst.c_str(), RETRO_VFS_COPY_REPLACE);
		ASSERT_NE(nullptr, copy);
		// 4 MiB, 4 MiB, then the last 2 MiB
		EXPECT_EQ(3, CopyAll(copy, 0)) << (int)k;
		EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
		EXPECT_TRUE(TempDir::Read(dst) == data) << (int)k;
	}

	kernel = Kernel::Real;
	vfs_copy_handle *copy = retro_vfs_copy_begin_impl(src.c_str(), (dir_ / "odd").c_str(), 0);
	ASSERT_NE(nullptr, copy);
	// 10485760 / 999983 is a little over 10, so at least 11 steps are needed, and the odd size
	// puts step boundaries off the usual block alignment.
	EXPECT_GT(CopyAll(copy, 999983), 10);
	EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
	EXPECT_TRUE(TempDir::Read(dir_ / "odd") == data);
}

TEST_F(LocalDir, AbandonedCopyLeavesNoDestination)
{
	std::string src = dir_.Write("src", Pattern(1 << 20));
	for (Kernel k : {Kernel::Real, Kernel::RefuseCrossDevice})
	{
		kernel = k;
		std::string dst = dir_ / "dst";
		vfs_copy_handle *copy = retro_vfs_copy_begin_impl(src.c_str(), dst.c_str(), 0);
		ASSERT_NE(nullptr, copy);
		// 4096 bytes of 1 MiB leave the copy unfinished. Closing it then returns -1 and deletes
		// the partial file; the second round, which passes no replace flag, could not begin
		// otherwise.
		EXPECT_EQ(0, retro_vfs_copy_step_impl(copy, 4096, nullptr, nullptr));
		EXPECT_TRUE(TempDir::Exists(dst));
		EXPECT_EQ(-1, retro_vfs_copy_close_impl(copy));
		EXPECT_FALSE(TempDir::Exists(dst));
	}
}

TEST_F(LocalDir, RefusedKernelCopyFinishesBufferedInTheSameStep)
{
	const std::string data = Pattern(300000);
	std::string src = dir_.Write("src", data);
	kernel = Kernel::RefuseCrossDevice;
	vfs_copy_handle *copy = retro_vfs_copy_begin_impl(src.c_str(), (dir_ / "dst").c_str(), 0);
	ASSERT_NE(nullptr, copy);
	int64_t copied = 0;
	EXPECT_EQ(1, retro_vfs_copy_step_impl(copy, 0, &copied, nullptr));
	// One refused call is enough: the copy switches to buffered reads and writes without asking
	// the kernel again, within the same step.
	EXPECT_EQ(1, kernel_calls);
	EXPECT_EQ(300000, copied);
	EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
	EXPECT_TRUE(TempDir::Read(dir_ / "dst") == data);
}

TEST_F(LocalDir, OverReportingKernelIsNotTrustedAgain)
{
	const std::string data = Pattern(3 << 20);
	std::string src = dir_.Write("src", data);
	kernel = Kernel::OverReport;
	vfs_copy_handle *copy = retro_vfs_copy_begin_impl(src.c_str(), (dir_ / "dst").c_str(), 0);
	ASSERT_NE(nullptr, copy);
	// The kernel really moves its piece, but the count comes back one too high. The step must not
	// accept that count: it marks the kernel copy untrusted and reports 0, work left.
	EXPECT_EQ(0, retro_vfs_copy_step_impl(copy, 1 << 20, nullptr, nullptr));
	EXPECT_EQ(1, vfs_cfr_untrusted);
	// the rest goes buffered from where the kernel left off
	EXPECT_GT(CopyAll(copy, 0), 0);
	EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
	EXPECT_EQ(1, kernel_calls);
	EXPECT_TRUE(TempDir::Read(dir_ / "dst") == data) << "the misreported piece was copied again";

	// later copies skip the kernel altogether
	kernel_calls = 0;
	copy = retro_vfs_copy_begin_impl(src.c_str(), (dir_ / "dst2").c_str(), 0);
	ASSERT_NE(nullptr, copy);
	EXPECT_EQ(1, CopyAll(copy, 0));
	EXPECT_EQ(0, retro_vfs_copy_close_impl(copy));
	EXPECT_EQ(0, kernel_calls);
	EXPECT_TRUE(TempDir::Read(dir_ / "dst2") == data);
}

} // namespace
