// Identity, volume and verity queries of the local back end.
#include <vfs/vfs_implementation.h>

#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "support/TempDir.h"
#include "platform/vfs/vfs_local_internal.h"

namespace {

// The comparison covers each byte of the record, padding included, which is why the reference is
// filled with memset. A query that clears only the named fields of a pre-filled record would fail
// here. T must be a plain record without constructors or pointers to owned data.
template <typename T> bool AllZero(const T &rec)
{
	T zero;
	memset(&zero, 0, sizeof(zero));
	return memcmp(&zero, &rec, sizeof(rec)) == 0;
}

// Rebuilds the inode from bytes 8 to 15 of the file id, most significant byte first. With bytes 14
// and 15 holding 0x01 and 0x02 and the rest zero, the result is 0x102, or 258.
uint64_t InodeOf(const vfs_identity_record &rec)
{
	uint64_t ino = 0;
	for (int i = 8; i < 16; i++)
		ino = (ino << 8) | rec.file_id[i];
	return ino;
}

TEST(LocalQuery, IdentityOfHandlesAndPaths)
{
	TempDir dir;
	std::string path = dir.Write("f", "12345");
	// Sets the mode explicitly so that the 0640 expected below does not depend on the process
	// umask.
	chmod(path.c_str(), 0640);
	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));

	vfs_identity_record rec;
	vfs_local_file *f = retro_vfs_file_open_impl(path.c_str(), 1, 2);
	// Hint 2 gives a descriptor handle, the kind this query can examine; a handle opened with hint
	// 0 yields 0 instead. The record starts uninitialised, so the test stops here if the query
	// fails.
	ASSERT_EQ(1, retro_vfs_file_identity_impl(f, &rec));
	EXPECT_EQ((uint64_t)st.st_ino, InodeOf(rec));
	for (int i = 0; i < 8; i++)
		EXPECT_EQ(0, rec.file_id[i]);
	EXPECT_EQ((uint64_t)st.st_dev, rec.device);
	EXPECT_EQ(5, rec.size);
	EXPECT_EQ(0640, rec.mode);
	EXPECT_EQ((uint32_t)st.st_uid, rec.uid);
	EXPECT_EQ((int64_t)st.st_mtim.tv_sec, rec.mtime_sec);
	EXPECT_EQ((int32_t)st.st_mtim.tv_nsec, rec.mtime_nsec);
	EXPECT_EQ(RETRO_VFS_KIND_REGULAR, rec.kind);
	EXPECT_EQ(1, rec.valid);
	retro_vfs_file_close_impl(f);

	vfs_identity_record by_path;
	EXPECT_EQ(1, retro_vfs_stat_identity_impl(path.c_str(), &by_path));
	// Neither record was cleared beforehand, so byte equality holds only if both queries write the
	// whole record, including the bytes no field names.
	EXPECT_EQ(0, memcmp(&rec, &by_path, sizeof(rec)));

	EXPECT_EQ(1, retro_vfs_stat_identity_impl(dir.path().c_str(), &rec));
	EXPECT_EQ(RETRO_VFS_KIND_DIRECTORY, rec.kind);
	EXPECT_EQ(1, retro_vfs_stat_identity_impl("/dev/null", &rec));
	EXPECT_EQ(RETRO_VFS_KIND_OTHER, rec.kind);
}

TEST(LocalQuery, IdentityFailuresLeaveTheRecordZero)
{
	TempDir dir;
	std::string path = dir.Write("f", "x");
	vfs_identity_record rec;

	// The 0x5A fill proves that a failing query really clears the record. Without it, a call that
	// never touched the record might pass by luck.
	memset(&rec, 0x5A, sizeof(rec));
	EXPECT_EQ(0, retro_vfs_stat_identity_impl((dir / "missing").c_str(), &rec));
	EXPECT_TRUE(AllZero(rec));
	memset(&rec, 0x5A, sizeof(rec));
	// A regular file stands where a directory is needed, so the lookup fails for another reason
	// than a missing name. Both give 0, while the unusable arguments below give -1.
	EXPECT_EQ(0, retro_vfs_stat_identity_impl((path + "/below-a-file").c_str(), &rec));
	EXPECT_TRUE(AllZero(rec));
	EXPECT_EQ(-1, retro_vfs_stat_identity_impl("", &rec));
	EXPECT_EQ(-1, retro_vfs_stat_identity_impl(nullptr, &rec));
	EXPECT_EQ(-1, retro_vfs_stat_identity_impl(path.c_str(), nullptr));

	// a buffered stream is not examined
	vfs_local_file *f = retro_vfs_file_open_impl(path.c_str(), 1, 0);
	memset(&rec, 0x5A, sizeof(rec));
	EXPECT_EQ(0, retro_vfs_file_identity_impl(f, &rec));
	EXPECT_TRUE(AllZero(rec));
	// The handle query reports a null handle or record as 0, unlike the path query, which answers
	// -1 for bad arguments.
	EXPECT_EQ(0, retro_vfs_file_identity_impl(nullptr, &rec));
	EXPECT_EQ(0, retro_vfs_file_identity_impl(f, nullptr));
	retro_vfs_file_close_impl(f);
}

TEST(LocalQuery, VolumeOfHandlesAndPaths)
{
	TempDir dir;
	std::string path = dir.Write("f", "x");
	vfs_volume_record rec;
	vfs_local_file *f = retro_vfs_file_open_impl(path.c_str(), 1, 2);

	memset(&rec, 0x5A, sizeof(rec));
	// Asking for nothing counts as success, yet the record must still be cleared.
	EXPECT_EQ(1, retro_vfs_file_volume_impl(f, 0, &rec));
	EXPECT_TRUE(AllZero(rec));

	EXPECT_EQ(1, retro_vfs_file_volume_impl(f, RETRO_VFS_VOLUME_REQUEST_FLAGS | RETRO_VFS_VOLUME_REQUEST_MOUNT_ID, &rec));
	EXPECT_NE(0, rec.flags & RETRO_VFS_VOLUME_MOUNT_ID_VALID);
	EXPECT_EQ(0, rec.flags & RETRO_VFS_VOLUME_READONLY);
	EXPECT_EQ(0, rec.reserved0);
	vfs_volume_record by_path;
	EXPECT_EQ(1, retro_vfs_stat_volume_impl(path.c_str(), RETRO_VFS_VOLUME_REQUEST_FLAGS | RETRO_VFS_VOLUME_REQUEST_MOUNT_ID, &by_path));
	// Handle and path lead to the same file, so the answers must agree in each byte, although
	// by_path was never initialised.
	EXPECT_EQ(0, memcmp(&rec, &by_path, sizeof(rec)));

	// /proc is neither read-only-flagged nor one of the local file systems
	EXPECT_EQ(1, retro_vfs_stat_volume_impl("/proc/self", RETRO_VFS_VOLUME_REQUEST_FLAGS, &by_path));
	EXPECT_EQ(0, by_path.flags & RETRO_VFS_VOLUME_LOCAL_FS);

	vfs_local_file *buffered = retro_vfs_file_open_impl(path.c_str(), 1, 0);
	memset(&rec, 0x5A, sizeof(rec));
	EXPECT_EQ(0, retro_vfs_file_volume_impl(buffered, RETRO_VFS_VOLUME_REQUEST_MOUNT_ID, &rec));
	EXPECT_TRUE(AllZero(rec));
	retro_vfs_file_close_impl(buffered);
	retro_vfs_file_close_impl(f);

	// The record has to come back zero whichever combination is requested; the streamed value
	// names the failing one.
	for (uint32_t request : {1u, 2u, 3u})
	{
		memset(&rec, 0x5A, sizeof(rec));
		EXPECT_EQ(0, retro_vfs_stat_volume_impl((dir / "missing").c_str(), request, &rec)) << request;
		EXPECT_TRUE(AllZero(rec));
	}
	EXPECT_EQ(-1, retro_vfs_stat_volume_impl("", 1, &rec));
	EXPECT_EQ(-1, retro_vfs_stat_volume_impl(path.c_str(), 1, nullptr));
}

TEST(LocalQuery, FdinfoMountLine)
{
	struct Case
	{
		// The key must start a line, may be followed by blanks or tabs, and its digits must run up
		// to a newline or the end of the text. Thus "29x" and "29 " are refused. 2^64 - 1 is the
		// largest id accepted; twenty nines exceed it and must fail rather than wrap.
		const char *text;
		bool found;
		uint64_t id;
	};
	const Case cases[] = {
		{"pos:\t0\nflags:\t0100000\nmnt_id:\t29\nino:\t12\n", true, 29},
		{"mnt_id: \t 7", true, 7},
		{"mnt_id:\t18446744073709551615\n", true, UINT64_MAX},
		{"mnt_id:\t29x\n", false, 0},
		{"mnt_id:\t29 \n", false, 0},
		{"mnt_id:\n", false, 0},
		{"mnt_id:\t-3\n", false, 0},
		{"xmnt_id:\t3\n", false, 0},
		{"pos: mnt_id:\t3\n", false, 0},
		{"mnt_id:\t99999999999999999999\n", false, 0},
		{"", false, 0},
	};
	for (const Case &c : cases)
	{
		uint64_t id = 0;
		EXPECT_EQ(c.found, vfs_parse_fdinfo_mount_id(c.text, &id)) << c.text;
		// The id is compared only after a successful parse; what a failed one leaves in it is not
		// fixed by this test.
		if (c.found)
		{
			EXPECT_EQ(c.id, id) << c.text;
		}
	}
}

TEST(LocalQuery, VerityAndBlockQueries)
{
	TempDir dir;
	std::string path = dir.Write("f", "contents");
	vfs_local_file *f = retro_vfs_file_open_impl(path.c_str(), 1, 2);
	vfs_local_file *buffered = retro_vfs_file_open_impl(path.c_str(), 1, 0);
	uint8_t digest[64];

	// scratch file systems here carry no verity: not possible, not an error
	int enabled = retro_vfs_file_verity_enable_impl(f);
	// Either answer is accepted because it depends on the file system that holds the temporary
	// directory. A measurement of 0 is demanded only when verity was not enabled.
	EXPECT_TRUE(enabled == 0 || enabled == 1);
	if (enabled == 0)
	{
		EXPECT_EQ(0u, retro_vfs_file_verity_measure_impl(f, digest, sizeof(digest)));
	}
	EXPECT_EQ(-1, retro_vfs_file_verity_enable_impl(buffered));
	EXPECT_EQ(-1, retro_vfs_file_verity_enable_impl(nullptr));
	EXPECT_EQ(0u, retro_vfs_file_verity_measure_impl(f, nullptr, 64));
	EXPECT_EQ(0u, retro_vfs_file_verity_measure_impl(buffered, digest, sizeof(digest)));

	// Granularity is reported for descriptor and buffered handles alike, unlike the verity calls
	// above, which turn the buffered one away.
	EXPECT_GT(retro_vfs_file_get_sparse_granularity_impl(f), 0);
	EXPECT_GT(retro_vfs_file_get_sparse_granularity_impl(buffered), 0);
	EXPECT_EQ(0, retro_vfs_file_get_sparse_granularity_impl(nullptr));
	// The handle was opened in mode 1, which cannot write, so punching a hole in it must fail.
	EXPECT_EQ(-1, retro_vfs_file_punch_hole_impl(f, 0, 4));
	EXPECT_EQ(-1, retro_vfs_file_punch_hole_impl(nullptr, 0, 0));
	retro_vfs_file_close_impl(buffered);
	retro_vfs_file_close_impl(f);
}

} // namespace
