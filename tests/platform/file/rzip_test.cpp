/*
 * Checks the archive reader against archives built in memory, many of them then damaged byte by
 * byte, and written to a temporary directory. The fixture's Open stores the handle that ReadAll
 * and the tests work on, and warnings arrive through a callback as text lines that are compared
 * whole. Inflate states come from a pool shared by the entries of one test. A test that opens
 * several archives in a row has to close each one and clear the handle, because TearDown closes
 * whatever is left there.
 */
#include <file/rzip.h>

#include <streams/bgread.h>
#include <streams/file_stream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Pk4Bytes.h"
#include "support/TempDir.h"
#include "support/VfsPassThrough.h"
#include "tools/mkpk4/Pk4Writer.h"

namespace {

std::string Text(size_t n, unsigned seed = 1) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++) {
		seed = seed * 1103515245u + 12345u;
		// The sequence depends on the seed alone, so data can be rebuilt and compared exactly. The
		// unsigned arithmetic wraps by definition, and 44 is the length of the literal with its
		// newline, so the index stops short of the terminator.
		s[i] = "the quick brown fox jumps over the lazy dog\n"[(seed >> 16) % 44];
	}
	return s;
}

struct Warnings {
	std::vector<std::string> lines;
	static void Add(void *user, const char *archive, const char *entry, const char *problem) {
		// Cutting at the last slash drops the temporary directory, which differs between runs, and
		// leaves "test.pk4". A null entry marks a problem of the archive as a whole and prints as
		// "-".
		std::string line = std::string(strrchr(archive, '/') + 1) + ": " + (entry ? entry : "-") + ": " + problem;
		static_cast<Warnings *>(user)->lines.push_back(line);
	}
};

class RzipTest : public ::testing::Test {
protected:
	rzip_archive *Open(const std::string &bytes) {
		const std::string path = dir.Write("test.pk4", bytes);
		// The old handle is overwritten without being closed, so callers close it first. The
		// archive keeps reporting into warnings while entries are read, so that member has to
		// outlive it.
		archive = rzip_archive_open(path.c_str(), Warnings::Add, &warnings);
		return archive;
	}
	// The whole entry, read in pieces of the given size.
	std::string ReadAll(int index, int piece, int *error = nullptr) {
		rzip_file *f = rzip_file_open(archive, index, pool, 0);
		std::string out;
		std::vector<char> buf(static_cast<size_t>(piece));
		int64_t n;
		while ((n = rzip_file_read(f, buf.data(), piece)) > 0) {
			out.append(buf.data(), size_t(n));
		}
		// The error belongs to the open entry and has to be fetched before the close. A short
		// result alone does not tell a failure from a normal end.
		if (error) *error = rzip_file_error(f);
		rzip_file_close(f);
		return out;
	}
	void TearDown() override {
		// The handle may be null here, after a refused archive or a test that has already closed
		// its own.
		rzip_archive_close(archive);
		rzip_pool_free(pool);
	}

	TempDir dir;
	Warnings warnings;
	rzip_archive *archive = nullptr;
	rzip_pool *pool = rzip_pool_new(4);
};

TEST_F(RzipTest, StoredAndDeflatedEntriesReadInAnyPieces) {
	const std::string big = Text(700000), small = "hello";
	kaPk4Writer w;
	w.Add("maps/big.txt", big, kaPk4Writer::DEFLATED);
	w.Add("small.txt", small, kaPk4Writer::STORED);
	w.Add("empty.txt", "", kaPk4Writer::DEFLATED);
	w.Add("folder/", "", kaPk4Writer::STORED);
	ASSERT_NE(Open(w.Finish()), nullptr);
	ASSERT_EQ(rzip_archive_count(archive), 3) << "the folder entry is skipped";
	EXPECT_STREQ(rzip_archive_entry(archive, 0)->name, "maps/big.txt");
	EXPECT_EQ(rzip_archive_entry(archive, 0)->method, RZIP_DEFLATED);
	EXPECT_NE(rzip_archive_stored_data(archive, 1), nullptr);
	EXPECT_EQ(rzip_archive_stored_data(archive, 0), nullptr);
	// Single-byte reads go to the five-byte stored entry. The other sizes drain the deflated one,
	// and the last of them is larger than the whole entry, so one call has to return less than was
	// asked for.
	for (int piece : {1, 4093, 262144, 1 << 20}) {
		if (piece == 1) {
			EXPECT_EQ(ReadAll(1, 1), small);
			continue;
		}
		int error = -1;
		EXPECT_EQ(ReadAll(0, piece, &error), big) << piece;
		EXPECT_EQ(error, RZIP_ERROR_NONE);
	}
	EXPECT_EQ(ReadAll(2, 16), "");
	EXPECT_TRUE(warnings.lines.empty());

	// the chunked background transfer over a real entry
	rzip_file *f = rzip_file_open(archive, 0, pool, 1);
	std::string buf(big.size(), '\0');
	int pos = 0;
	bgread_read(nullptr, f, &buf[0], int(buf.size()), &pos, nullptr, nullptr);
	EXPECT_EQ(pos, int(big.size()));
	EXPECT_EQ(buf, big);
	EXPECT_EQ(rzip_file_read(nullptr, &buf[0], 5), 0);
	EXPECT_EQ(rzip_file_read(f, &buf[0], 0), 0);
	rzip_file_close(f);
}

TEST_F(RzipTest, SeeksForwardAndBackInBothMethods) {
	const std::string data = Text(100000, 7);
	kaPk4Writer w;
	w.Add("d", data, kaPk4Writer::DEFLATED);
	w.Add("s", data, kaPk4Writer::STORED);
	ASSERT_NE(Open(w.Finish()), nullptr);
	for (int index : {0, 1}) {
		rzip_file *f = rzip_file_open(archive, index, pool, 0);
		char got[10];
		// The offsets alternate between far ahead and far back. After ten bytes at 90000 the
		// position is 90010, so 5 lies behind it, which is the hard direction for a deflate
		// stream, since it can only be decoded forwards.
		for (int64_t at : {int64_t(90000), int64_t(5), int64_t(99990), int64_t(0), int64_t(50000)}) {
			ASSERT_EQ(rzip_file_seek(f, at), 0) << index << " " << at;
			EXPECT_EQ(rzip_file_tell(f), at);
			ASSERT_EQ(rzip_file_read(f, got, 10), 10);
			EXPECT_EQ(std::string(got, 10), data.substr(size_t(at), 10)) << index << " " << at;
		}
		EXPECT_EQ(rzip_file_seek(f, 100001), -1) << "past the end";
		// The position just at the end is valid and reads 0 bytes; one further is refused, and
		// that refusal does not spoil the entry.
		EXPECT_EQ(rzip_file_seek(f, 100000), 0);
		EXPECT_EQ(rzip_file_read(f, got, 10), 0);
		rzip_file_close(f);
	}
}

TEST_F(RzipTest, ThePoolLendsItsStatesAndEntriesMakeTheirOwnBeyondIt) {
	kaPk4Writer w;
	w.Add("a", Text(5000), kaPk4Writer::DEFLATED);
	ASSERT_NE(Open(w.Finish()), nullptr);
	std::vector<rzip_file *> open;
	for (int i = 0; i < 6; i++) {
		open.push_back(rzip_file_open(archive, 0, pool, 0));
		// A state is taken at open: four entries bring the count to 3, 2, 1 and 0, and the last
		// two find the pool empty but still have to work. Closing all six brings it back to 4, not
		// 6.
		EXPECT_EQ(rzip_pool_available(pool), std::max(0, 3 - i));
	}
	for (rzip_file *f : open) {
		char buf[5000];
		EXPECT_EQ(rzip_file_read(f, buf, sizeof(buf)), 5000);
		EXPECT_EQ(rzip_file_error(f), RZIP_ERROR_NONE);
		rzip_file_close(f);
	}
	EXPECT_EQ(rzip_pool_available(pool), 4);
}

// Unsafe names and damaged records: each archive keeps its other entry and
// warns about the bad one by name.
TEST_F(RzipTest, BadEntriesAreLeftOutWithAWarningNamingThem) {
	struct Case {
		const char *name;                       // of the second member
		void (*damage)(Pk4Bytes &);
		const char *warning;
	};
	// A null damage means that the name alone is at fault. The others patch fields at their ZIP
	// record offsets, such as 42 in the directory record for the position of the local header.
	// PutBoth32 changes directory and local header alike, so that the two still agree and a later
	// check is reached; "lsize" changes one side to break that agreement.
	const Case cases[] = {
		{"../escape.cfg", nullptr, "test.pk4: ../escape.cfg: unsafe name refused"},
		{"a/../../b", nullptr, "test.pk4: a/../../b: unsafe name refused"},
		{"/etc/passwd", nullptr, "test.pk4: /etc/passwd: unsafe name refused"},
		{"c:/autoexec.cfg", nullptr, "test.pk4: c:/autoexec.cfg: unsafe name refused"},
		{"maps\\..\\x", nullptr, "test.pk4: maps\\..\\x: unsafe name refused"},
		{"a//b", nullptr, "test.pk4: a//b: unsafe name refused"},
		{"./a", nullptr, "test.pk4: ./a: unsafe name refused"},
		{"bad\ncontrol", nullptr, "test.pk4: bad?control: unsafe name refused"},
		{"method", [](Pk4Bytes &z) { z.Put16(z.Directory(1) + 10, 12); z.Put16(z.Local(1) + 8, 12); },
			"test.pk4: method: unknown compression method"},
		{"crypt", [](Pk4Bytes &z) { z.Put16(z.Directory(1) + 8, 1); },
			"test.pk4: crypt: encrypted entry refused"},
		{"local", [](Pk4Bytes &z) { z.bytes[z.Local(1) + 30] = 'L'; },
			"test.pk4: local: local header disagrees with the directory"},
		{"lsize", [](Pk4Bytes &z) { z.Put32(z.Local(1) + 22, 1); },
			"test.pk4: lsize: local header disagrees with the directory"},
		{"far", [](Pk4Bytes &z) { z.PutBoth32(1, 20, 0x10000000); z.PutBoth32(1, 24, 0x10000000); },
			"test.pk4: far: data past the end"},
		{"head", [](Pk4Bytes &z) { z.Put32(z.Directory(1) + 42, 0x7FFFFFF0); },
			"test.pk4: head: local header past the end"},
		{"huge", [](Pk4Bytes &z) { z.PutBoth32(1, 24, 0x80000000u); },
			"test.pk4: huge: entry too large"},
		{"twice", [](Pk4Bytes &z) { z.Put32(z.Directory(1) + 20, 3); },
			"test.pk4: twice: stored entry with two sizes"},
	};
	for (const Case &c : cases) {
		kaPk4Writer w;
		w.Add("good.txt", "good", kaPk4Writer::STORED);
		w.AddUncheckedName(c.name, "data", kaPk4Writer::STORED);
		Pk4Bytes z{w.Finish()};
		if (c.damage) c.damage(z);
		warnings.lines.clear();
		ASSERT_NE(Open(z.bytes), nullptr) << c.name;
		EXPECT_EQ(rzip_archive_count(archive), 1) << c.name;
		EXPECT_STREQ(rzip_archive_entry(archive, 0)->name, "good.txt");
		// Comparing the whole list also proves that the good entry caused no warning.
		EXPECT_EQ(warnings.lines, std::vector<std::string>{c.warning}) << c.name;
		rzip_archive_close(archive);
		archive = nullptr;
	}
}

TEST_F(RzipTest, OverlappingEntriesAndBrokenDirectories) {
	// two directory records of one local header: the second is refused
	kaPk4Writer w;
	w.Add("a", "aaaa", kaPk4Writer::STORED);
	w.Add("b", "aaaa", kaPk4Writer::STORED);
	Pk4Bytes z{w.Finish()};
	// Offset 0 is the local header of "a". The record's name is changed to match it, and both
	// entries hold "aaaa", so that the header check finds no difference and the overlap is what
	// gets reported.
	z.Put32(z.Directory(1) + 42, 0);
	z.bytes[size_t(z.Directory(1) + 46)] = 'a';
	ASSERT_NE(Open(z.bytes), nullptr);
	EXPECT_EQ(rzip_archive_count(archive), 1);
	EXPECT_EQ(warnings.lines, std::vector<std::string>{"test.pk4: a: overlaps another entry"});
	rzip_archive_close(archive);
	archive = nullptr;

	struct Case { std::string bytes; const char *warning; };
	Pk4Bytes cut{w.Finish()};
	Pk4Bytes far = cut;
	far.Put32(far.EndRecord() + 16, 0x7FFF0000);
	Pk4Bytes disks = cut;
	disks.Put16(disks.EndRecord() + 4, 1);
	Pk4Bytes many = cut;
	// Both record counts go from 2 to 3, so they still agree with each other and only the
	// directory's real length contradicts them.
	many.Put16(many.EndRecord() + 8, 3);
	many.Put16(many.EndRecord() + 10, 3);
	const Case cases[] = {
		{"", "test.pk4: -: not an archive (no end of directory)"},
		{cut.bytes.substr(0, cut.bytes.size() - 10), "test.pk4: -: not an archive (no end of directory)"},
		{far.bytes, "test.pk4: -: directory past the end"},
		{disks.bytes, "test.pk4: -: archives on several disks are not read"},
	};
	for (const Case &c : cases) {
		warnings.lines.clear();
		EXPECT_EQ(Open(c.bytes), nullptr);
		EXPECT_EQ(warnings.lines, std::vector<std::string>{c.warning});
	}
	// a directory that claims more records than it holds keeps those it has
	warnings.lines.clear();
	ASSERT_NE(Open(many.bytes), nullptr);
	EXPECT_EQ(rzip_archive_count(archive), 2);
	EXPECT_EQ(warnings.lines, std::vector<std::string>{"test.pk4: -: directory is truncated"});
}

// Damaged data is found while reading: the entry records the failure, warns
// unless quiet, and never delivers more than its declared size.
TEST_F(RzipTest, BadDataIsRecordedAndCappedAtTheDeclaredSize) {
	const std::string data = Text(50000, 3);
	struct Case {
		const char *what;
		void (*damage)(Pk4Bytes &);
		int error;
		size_t delivered;
	};
	// With a wrong CRC all 50000 bytes are delivered, because the sum is known only at the end.
	// Declaring 1000 stops delivery there although the stream holds more; declaring 60000 fails
	// when the stream ends at 50000. For "corrupt" and "cut" the 0 means that the amount is left
	// open, and only the cap on the declared size is checked.
	const Case cases[] = {
		{"crc", [](Pk4Bytes &z) { z.PutBoth32(0, 16, 0x12345678); }, RZIP_ERROR_CRC, 50000},
		{"smaller", [](Pk4Bytes &z) { z.PutBoth32(0, 24, 1000); }, RZIP_ERROR_INFLATE, 1000},
		{"larger", [](Pk4Bytes &z) { z.PutBoth32(0, 24, 60000); }, RZIP_ERROR_INFLATE, 50000},
		{"corrupt", [](Pk4Bytes &z) { for (int i = 0; i < 64; i++) z.bytes[z.Data(0) + 100 + i] ^= 0x5A; },
			RZIP_ERROR_INFLATE, 0},
		{"cut", [](Pk4Bytes &z) { z.PutBoth32(0, 20, z.Get32(z.Directory(0) + 20) / 2); },
			RZIP_ERROR_INFLATE, 0},
	};
	for (const Case &c : cases) {
		kaPk4Writer w;
		w.Add("entry", data, kaPk4Writer::DEFLATED);
		Pk4Bytes z{w.Finish()};
		c.damage(z);
		warnings.lines.clear();
		ASSERT_NE(Open(z.bytes), nullptr) << c.what;
		int error = 0;
		const std::string got = ReadAll(0, 4096, &error);
		EXPECT_EQ(error, c.error) << c.what;
		if (c.delivered) {
			EXPECT_EQ(got.size(), c.delivered) << c.what;
		}
		EXPECT_LE(got.size(), size_t(rzip_archive_entry(archive, 0)->size)) << c.what;
		const char *problem = c.error == RZIP_ERROR_CRC ? "test.pk4: entry: CRC mismatch" : "test.pk4: entry: inflate error";
		EXPECT_EQ(warnings.lines, std::vector<std::string>{problem}) << c.what;

		// a quiet entry records the same without a word
		warnings.lines.clear();
		rzip_file *f = rzip_file_open(archive, 0, pool, 1);
		std::string buf(100000, '\0');
		// The bytes are thrown away; the loop only drives the entry to its failure.
		while (rzip_file_read(f, &buf[0], 4096) > 0) {
		}
		EXPECT_EQ(rzip_file_error(f), c.error) << c.what;
		EXPECT_EQ(rzip_file_seek(f, 0), -1) << "a failed entry stays failed";
		rzip_file_close(f);
		EXPECT_TRUE(warnings.lines.empty()) << c.what;
		rzip_archive_close(archive);
		archive = nullptr;
	}
}

// Through a VFS that cannot map files the reader feeds the inflater in pieces,
// with positional reads where the VFS has them (version 6) and seeks before.
TEST_F(RzipTest, ArchivesThatCannotBeMapped) {
	retro_vfs_interface table = PassThrough();
	table.map = nullptr;
	table.view = nullptr;
	const std::string data = Text(300000, 9);
	kaPk4Writer w;
	w.Add("d", data, kaPk4Writer::DEFLATED);
	w.Add("s", data, kaPk4Writer::STORED);
	for (uint32_t version : {3u, 6u}) {
		retro_vfs_interface_info info = {version, &table};
		filestream_vfs_init(&info);
		ASSERT_NE(Open(w.Finish()), nullptr) << version;
		// Direct access to stored data needs a mapping, so even the stored entry has no pointer
		// here and has to be read through the file calls.
		EXPECT_EQ(rzip_archive_stored_data(archive, 1), nullptr);
		EXPECT_EQ(ReadAll(0, 100000), data) << version;
		EXPECT_EQ(ReadAll(1, 100000), data) << version;
		rzip_archive_close(archive);
		archive = nullptr;
		// Puts the default file access back, so that later tests do not run through this table.
		filestream_vfs_init(nullptr);
	}
}

}  // namespace
