// Whole-file reads and writes, atomic writes, copies and comparisons, over the
// local back end and over an installed table whose operations can be made to
// fail one at a time (to interrupt a write at every point it can stop).
#include <streams/file_stream.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "support/TempDir.h"
#include "support/VfsPassThrough.h"

namespace {

// The faultable operations count down; the one reaching 0 fails.
int g_countdown = -1;
bool g_tripped = false;
std::string g_tripped_op;

bool Trip(const char *op)
{
	if (g_countdown < 0 || g_countdown-- != 0)
		return false;
	g_tripped = true;
	g_tripped_op = op;
	return true;
}

vfs_local_file *Local(retro_vfs_file_handle *h)
{
	return reinterpret_cast<vfs_local_file *>(h);
}

retro_vfs_file_handle *FaultOpen(const char *path, unsigned mode, unsigned hints)
{
	return Trip("open") ? nullptr : reinterpret_cast<retro_vfs_file_handle *>(retro_vfs_file_open_impl(path, mode, hints));
}

// Records which file failed to close.
int FaultClose(retro_vfs_file_handle *h)
{
	std::string what = std::string("close ") + retro_vfs_file_get_path_impl(Local(h));
	int r = retro_vfs_file_close_impl(Local(h));
	return Trip(what.c_str()) ? -1 : r;
}

int64_t FaultRead(retro_vfs_file_handle *h, void *s, uint64_t len)
{
	return Trip("read") ? -1 : retro_vfs_file_read_impl(Local(h), s, len);
}

// A failing write still puts half of the bytes down.
int64_t FaultWrite(retro_vfs_file_handle *h, const void *s, uint64_t len)
{
	if (Trip("write"))
		return retro_vfs_file_write_impl(Local(h), s, len / 2);
	return retro_vfs_file_write_impl(Local(h), s, len);
}

int FaultRename(const char *from, const char *to)
{
	return Trip("rename") ? -1 : retro_vfs_file_rename_impl(from, to);
}

// Like the renames of frontends that never replace an existing file.
int NoReplaceRename(const char *from, const char *to)
{
	return TempDir::Exists(to) ? -1 : FaultRename(from, to);
}

// Runs op with its step-th faultable operation failing, for every step until a
// run meets no fault; check(result, tripped, step) judges each run.
template <typename Op, typename Check>
void EachFault(Op op, Check check)
{
	for (int step = 0;; step++)
	{
		g_tripped = false;
		g_countdown = step;
		auto r = op();
		g_countdown = -1;
		check(r, g_tripped, step);
		if (!g_tripped)
			break;
	}
}

class FileStreamFiles : public ::testing::Test
{
protected:
	void TearDown() override
	{
		filestream_vfs_init(nullptr);
		g_countdown = -1;
	}
	// Installs the pass-through table with the faultable operations.
	void InstallFaulty(uint32_t version, bool replacing_rename = true)
	{
		table_ = PassThrough();
		table_.open = FaultOpen;
		table_.close = FaultClose;
		table_.read = FaultRead;
		table_.write = FaultWrite;
		table_.rename = replacing_rename ? FaultRename : NoReplaceRename;
		info_ = {version, &table_};
		filestream_vfs_init(&info_);
	}
	TempDir dir_;
	retro_vfs_interface table_;
	retro_vfs_interface_info info_;
};

std::string ReadAll(const std::string &path, int *ok, int64_t *len)
{
	void *buf = reinterpret_cast<void *>(1);
	*ok = filestream_read_file(path.c_str(), &buf, len);
	if (!*ok)
	{
		EXPECT_EQ(nullptr, buf);
		return "";
	}
	EXPECT_EQ('\0', static_cast<char *>(buf)[*len]);
	std::string s(static_cast<char *>(buf), (size_t)*len);
	free(buf);
	return s;
}

TEST_F(FileStreamFiles, WholeFileReadAndWrite)
{
	const std::string text(100000, 'q');
	std::string path = dir_ / "f";
	ASSERT_EQ(1, filestream_write_file(path.c_str(), text.data(), (int64_t)text.size()));
	int ok;
	int64_t len = 0;
	EXPECT_EQ(text, ReadAll(path, &ok, &len));
	EXPECT_EQ(1, ok);
	EXPECT_EQ((int64_t)text.size(), len);

	// an empty file reads as empty; a directory and a missing file fail
	EXPECT_EQ("", ReadAll(dir_.Write("empty", ""), &ok, &len));
	EXPECT_EQ(1, ok);
	EXPECT_EQ(0, len);
	ReadAll(dir_.path(), &ok, &len);
	EXPECT_EQ(0, ok);
	EXPECT_EQ(-1, len);
	len = 7;
	ReadAll(dir_ / "missing", &ok, &len);
	EXPECT_EQ(0, ok);
	EXPECT_EQ(7, len) << "the file never opened";
	EXPECT_EQ(0, filestream_write_file((dir_ / "no/such/dir").c_str(), "x", 1));
}

TEST_F(FileStreamFiles, FilesThatReportNoSizeAreReadToTheEnd)
{
	int ok;
	int64_t len;
	std::string status = ReadAll("/proc/self/status", &ok, &len);
	EXPECT_EQ(1, ok);
	EXPECT_NE(std::string::npos, status.find("Name:"));
	EXPECT_EQ((int64_t)status.size(), len);
}

TEST_F(FileStreamFiles, FailuresAreReportedAndCleanedUp)
{
	std::string path = dir_.Write("f", std::string(5000, 'a'));
	InstallFaulty(7);
	EachFault([&] {
		int ok;
		int64_t len;
		ReadAll(path, &ok, &len);
		return ok;
	}, [](int ok, bool tripped, int step) { EXPECT_EQ(tripped ? 0 : 1, ok) << "step " << step; });
	EachFault([&] { return filestream_write_file(path.c_str(), "hello", 5); },
		[](int wrote, bool tripped, int step) { EXPECT_EQ(tripped ? 0 : 1, wrote) << "step " << step; });
}

// Every way an atomic write can stop leaves the old or the new contents, and
// never a temporary file.
TEST_F(FileStreamFiles, AtomicWriteInterruptedAnywhere)
{
	const std::string old_text(3000, 'o'), new_text(7000, 'n');
	std::string path = dir_ / "save";
	for (bool replacing : {true, false})
	{
		SCOPED_TRACE(replacing ? "rename replaces" : "rename refuses to replace");
		InstallFaulty(7, replacing);
		int commits = 0;
		EachFault([&] {
			dir_.Write("save", old_text);
			return filestream_write_file_atomic(path.c_str(), new_text.data(), (int64_t)new_text.size());
		}, [&](int r, bool tripped, int step) {
			EXPECT_EQ(r ? new_text : old_text, TempDir::Read(path)) << "step " << step;
			EXPECT_FALSE(TempDir::Exists(path + ".tmp")) << "step " << step;
			EXPECT_FALSE(TempDir::Exists(path + ".old")) << "step " << step;
			EXPECT_TRUE(tripped || r == 1);
			commits += r;
		});
		EXPECT_GE(commits, 1);
	}
}

TEST_F(FileStreamFiles, AtomicStreamsCommitAndAbort)
{
	std::string path = dir_.Write("cfg", "old");
	char name[64];
	ASSERT_EQ(1, filestream_atomic_temp_name(name, sizeof(name), path.c_str()));
	EXPECT_EQ(path + ".tmp", name);
	EXPECT_EQ(0, filestream_atomic_temp_name(name, path.size() + 4, path.c_str()));
	EXPECT_EQ(1, filestream_atomic_temp_name(name, path.size() + 5, path.c_str()));
	EXPECT_EQ(0, filestream_atomic_temp_name(name, sizeof(name), ""));
	EXPECT_EQ(nullptr, filestream_open_atomic(""));

	filestream_handle *s = filestream_open_atomic(path.c_str());
	ASSERT_NE(nullptr, s);
	filestream_printf(s, "new");
	EXPECT_EQ("old", TempDir::Read(path)) << "nothing shows before the commit";
	EXPECT_EQ(0, filestream_commit_atomic(s, path.c_str(), true));
	EXPECT_EQ("new", TempDir::Read(path));

	s = filestream_open_atomic(path.c_str());
	filestream_printf(s, "discarded");
	EXPECT_EQ(-1, filestream_commit_atomic(s, path.c_str(), false));
	EXPECT_EQ("new", TempDir::Read(path));
	EXPECT_FALSE(TempDir::Exists(name));

	dir_.Write("cfg.tmp", "x");
	EXPECT_EQ(-1, filestream_finish_atomic(path.c_str(), false));
	EXPECT_FALSE(TempDir::Exists(name));
	EXPECT_EQ(-1, filestream_commit_atomic(nullptr, path.c_str(), true));

	// a target that cannot be replaced keeps what it holds
	std::string target = dir_ / "adir";
	mkdir(target.c_str(), 0700);
	dir_.Write("adir/inside", "kept");
	EXPECT_EQ(0, filestream_write_file_atomic(target.c_str(), "x", 1));
	EXPECT_EQ("kept", TempDir::Read(target + "/inside"));
	EXPECT_FALSE(TempDir::Exists(target + ".tmp"));
}

TEST_F(FileStreamFiles, Copy)
{
	std::string src = dir_.Write("src", std::string(300000, 'c') + "end");
	std::string dst = dir_ / "a/b/dst";
	EXPECT_EQ(0, filestream_copy(src.c_str(), dst.c_str())) << "the missing directories are made";
	EXPECT_EQ(TempDir::Read(src), TempDir::Read(dst));

	EXPECT_EQ(-1, filestream_copy(src.c_str(), src.c_str()));
	EXPECT_EQ(-1, filestream_copy(src.c_str(), (dir_ / "src").c_str())) << "the same text";
	EXPECT_EQ(-1, filestream_copy((dir_ / "missing").c_str(), dst.c_str()));
	EXPECT_EQ(-1, filestream_copy(dir_.path().c_str(), dst.c_str()));
	EXPECT_EQ(-1, filestream_copy(src.c_str(), dir_.path().c_str()));
	EXPECT_EQ(-1, filestream_copy("", dst.c_str()));

	// without copy operations the streams copy, and a failure removes the destination
	InstallFaulty(4);
	std::string dst2 = dir_ / "c/dst2";
	EXPECT_EQ(0, filestream_copy(src.c_str(), dst2.c_str()));
	EXPECT_EQ(TempDir::Read(src), TempDir::Read(dst2));
	// (a source that fails to close was still read whole)
	EachFault([&] { return filestream_copy(src.c_str(), dst2.c_str()); }, [&](int r, bool tripped, int step) {
		if (r == 0)
			EXPECT_EQ(TempDir::Read(src), TempDir::Read(dst2)) << "step " << step;
		else
			EXPECT_FALSE(TempDir::Exists(dst2)) << "step " << step;
		EXPECT_EQ(tripped && g_tripped_op != "close " + src ? -1 : 0, r) << g_tripped_op << " failed at step " << step;
	});
}

TEST_F(FileStreamFiles, Compare)
{
	std::string a = dir_.Write("a", std::string(1000, 'x') + "1");
	std::string b = dir_.Write("b", std::string(1000, 'x') + "2");
	std::string c = dir_.Write("c", std::string(1000, 'x') + "1");
	std::string e1 = dir_.Write("e1", ""), e2 = dir_.Write("e2", "");
	EXPECT_EQ(0, filestream_cmp(a.c_str(), c.c_str()));
	EXPECT_LT(filestream_cmp(a.c_str(), b.c_str()), 0);
	EXPECT_GT(filestream_cmp(b.c_str(), a.c_str()), 0);
	EXPECT_EQ(0, filestream_cmp(e1.c_str(), e2.c_str()));
	EXPECT_EQ(-1, filestream_cmp(a.c_str(), e1.c_str()));
	EXPECT_EQ(-1, filestream_cmp(a.c_str(), (dir_ / "missing").c_str()));

	const std::string text = TempDir::Read(a);
	EXPECT_TRUE(filestream_matches_buf(a.c_str(), text.data(), (int64_t)text.size()));
	EXPECT_FALSE(filestream_matches_buf(b.c_str(), text.data(), (int64_t)text.size()));
	EXPECT_FALSE(filestream_matches_buf(a.c_str(), text.data(), (int64_t)text.size() - 1));
	EXPECT_TRUE(filestream_matches_buf(e1.c_str(), nullptr, 0));
	EXPECT_FALSE(filestream_matches_buf(e1.c_str(), nullptr, 1));
	EXPECT_FALSE(filestream_matches_buf("", text.data(), 0));

	// a read that fails is never "equal"; without views the data is read in pieces
	InstallFaulty(5);
	EXPECT_TRUE(filestream_matches_buf(a.c_str(), text.data(), (int64_t)text.size()));
	EachFault([&] { return filestream_cmp(a.c_str(), c.c_str()); }, [](int r, bool tripped, int step) {
		EXPECT_EQ(tripped && g_tripped_op.compare(0, 5, "close") ? -1 : 0, r) << g_tripped_op << " failed at step " << step;
	});
	EachFault([&] { return filestream_matches_buf(a.c_str(), text.data(), (int64_t)text.size()); },
		[](bool match, bool tripped, int step) { EXPECT_EQ(!tripped, match) << "step " << step; });
}

} // namespace
