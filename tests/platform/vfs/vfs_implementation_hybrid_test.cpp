// The hybrid VFS against a scripted fake frontend: negotiation, installation,
// the log line, and the routing of every kind of call local-first with the
// frontend as fallback. The fake records each slot it is asked for.
#include <vfs/vfs_implementation_hybrid.h>

#include <file/file_path_io.h>
#include <file/retro_dirent.h>
#include <streams/file_stream.h>
#include <vfs/vfs_implementation.h>

#include <gtest/gtest.h>
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "platform/streams/file_stream_internal.h"

namespace {

// ---- The fake frontend ----------------------------------------------------

struct FakeFile
{
	// The key into Frontend::files, where the contents live; handles opened on the same path share
	// one set of data and differ only in pos.
	std::string path;
	size_t pos = 0;
};

struct FakeDir
{
	std::vector<std::string> names;
	// Index of the entry the next readdir will make current; the current one is names[next - 1].
	size_t next = 0;
};

struct Frontend
{
	uint32_t max_version = 7; // answers requests up to this version, 0 for none
	uint32_t write_back = 0;  // the version it writes into the record, 0 to leave it
	std::vector<uint32_t> asked;
	// One entry per slot called, with the path where the slot takes one; tests compare it whole,
	// so order and repetition count.
	std::vector<std::string> calls;
	std::map<std::string, std::string> files;
	// Keeps handles alive until the Frontend dies, as FClose frees nothing. The unique_ptr keeps a
	// FakeFile's address fixed when the vector grows, which the raw handles rely on.
	std::vector<std::unique_ptr<FakeFile>> open_files;
};

// The table holds plain function pointers without a context argument, so the fake functions find
// their state here. It has to be set before any of them records a call.
Frontend *front = nullptr;

void Called(const std::string &what)
{
	front->calls.push_back(what);
}

// A FakeFile pointer travels through the hybrid disguised as a frontend handle; F undoes the cast
// made by H, so it is only valid for handles that FOpen returned.
FakeFile *F(retro_vfs_file_handle *h)
{
	return reinterpret_cast<FakeFile *>(h);
}

retro_vfs_file_handle *H(FakeFile *f)
{
	return reinterpret_cast<retro_vfs_file_handle *>(f);
}

const char *FGetPath(retro_vfs_file_handle *h)
{
	Called("get_path");
	// Static, so the returned pointer stays valid after the call, though only until the next one.
	// The "front:" prefix distinguishes this answer from the path the stream was opened with.
	static std::string answer;
	answer = "front:" + F(h)->path;
	return answer.c_str();
}

retro_vfs_file_handle *FOpen(const char *path, unsigned mode, unsigned)
{
	Called(std::string("open ") + path);
	if (!front->files.count(path))
	{
		// Modes 2 and 3 create a missing file; in other modes the open fails. An existing file
		// keeps its contents whatever the mode.
		if (mode != 2 && mode != 3)
			return nullptr;
		front->files[path] = "";
	}
	front->open_files.emplace_back(new FakeFile{path});
	return H(front->open_files.back().get());
}

int FClose(retro_vfs_file_handle *)
{
	Called("close");
	return 0;
}

int64_t FSize(retro_vfs_file_handle *h)
{
	Called("size");
	return (int64_t)front->files[F(h)->path].size();
}

int64_t FTell(retro_vfs_file_handle *h)
{
	Called("tell");
	return (int64_t)F(h)->pos;
}

int64_t FSeek(retro_vfs_file_handle *h, int64_t offset, int origin)
{
	Called("seek");
	// Origin 0 counts from the start, 1 from the current position, and other values from the end:
	// on a 10-byte file origin 2 with offset -3 gives 7. A result below 0 is refused and pos keeps
	// its value; past the end is accepted.
	int64_t base = origin == 0 ? 0 : origin == 1 ? (int64_t)F(h)->pos : (int64_t)front->files[F(h)->path].size();
	if (base + offset < 0)
		return -1;
	F(h)->pos = (size_t)(base + offset);
	return 0;
}

int64_t FRead(retro_vfs_file_handle *h, void *s, uint64_t len)
{
	Called("read");
	const std::string &data = front->files[F(h)->path];
	// At or past the end this is 0; otherwise it is cut to what remains, so at pos 8 of a 10-byte
	// file a request for 32 gives 2.
	size_t n = F(h)->pos >= data.size() ? 0 : std::min<size_t>(len, data.size() - F(h)->pos);
	memcpy(s, data.data() + F(h)->pos, n);
	F(h)->pos += n;
	return (int64_t)n;
}

int64_t FWrite(retro_vfs_file_handle *h, const void *s, uint64_t len)
{
	Called("write");
	std::string &data = front->files[F(h)->path];
	// Grown only when the write runs past the end; resize fills a gap left by an earlier seek with
	// zero bytes, and data behind the written range is kept.
	if (data.size() < F(h)->pos + len)
		data.resize(F(h)->pos + len);
	memcpy(&data[F(h)->pos], s, len);
	F(h)->pos += len;
	return (int64_t)len;
}

int FFlush(retro_vfs_file_handle *)
{
	Called("flush");
	return 0;
}

int FRemove(const char *path)
{
	Called(std::string("remove ") + path);
	return front->files.erase(path) ? 0 : -1;
}

int FRename(const char *a, const char *b)
{
	Called(std::string("rename ") + a + " " + b);
	if (!front->files.count(a))
		return -1;
	front->files[b] = front->files[a];
	front->files.erase(a);
	return 0;
}

int64_t FTruncate(retro_vfs_file_handle *h, int64_t len)
{
	Called("truncate");
	front->files[F(h)->path].resize((size_t)len);
	return 0;
}

int FStat(const char *path, int32_t *size)
{
	Called(std::string("stat ") + path);
	if (!front->files.count(path))
		return 0;
	if (size)
		*size = -2; // the fake reports sizes past 31 bits as negative
	return RETRO_VFS_STAT_IS_VALID;
}

int FMkdir(const char *dir)
{
	Called(std::string("mkdir ") + dir);
	return 0;
}

retro_vfs_dir_handle *FOpendir(const char *dir, bool)
{
	Called(std::string("opendir ") + dir);
	if (strcmp(dir, "front://dir") != 0)
		return nullptr;
	// Ownership passes to the caller; FClosedir deletes it, so a listing left open leaks.
	return reinterpret_cast<retro_vfs_dir_handle *>(new FakeDir{{"x", "y"}});
}

bool FReaddir(retro_vfs_dir_handle *d)
{
	Called("readdir");
	FakeDir *fd = reinterpret_cast<FakeDir *>(d);
	// True twice for the two names, then false. Since next moves on even at the end, the name may
	// be asked for only after a true result.
	return fd->next++ < fd->names.size();
}

const char *FDirentName(retro_vfs_dir_handle *d)
{
	Called("dirent_get_name");
	FakeDir *fd = reinterpret_cast<FakeDir *>(d);
	return fd->names[fd->next - 1].c_str();
}

bool FDirentIsDir(retro_vfs_dir_handle *)
{
	Called("dirent_is_dir");
	return false;
}

int FClosedir(retro_vfs_dir_handle *d)
{
	Called("closedir");
	delete reinterpret_cast<FakeDir *>(d);
	return 0;
}

int FStat64(const char *path, int64_t *size)
{
	Called(std::string("stat_64 ") + path);
	if (!front->files.count(path))
		return 0;
	if (size)
		*size = (int64_t)front->files[path].size();
	return RETRO_VFS_STAT_IS_VALID;
}

int FSetReadonly(const char *path, bool)
{
	Called(std::string("set_readonly ") + path);
	return 0;
}

int FGetMtime(const char *path, int64_t *mtime)
{
	Called(std::string("get_mtime ") + path);
	*mtime = 42;
	return 0;
}

int FSetMtime(const char *path, int64_t)
{
	Called(std::string("set_mtime ") + path);
	return 0;
}

// Only the address matters, as a non-null handle for the copy slots.
int fake_copy;
retro_vfs_copy_handle *FCopyBegin(const char *src, const char *dst, uint32_t)
{
	Called(std::string("copy_begin ") + src + " " + dst);
	return reinterpret_cast<retro_vfs_copy_handle *>(&fake_copy);
}

int FCopyStep(retro_vfs_copy_handle *, int64_t, int64_t *, int64_t *)
{
	Called("copy_step");
	return 1;
}

int FCopyClose(retro_vfs_copy_handle *)
{
	Called("copy_close");
	return 0;
}

int FDirentStat(retro_vfs_dir_handle *, int64_t *, int64_t *)
{
	Called("dirent_stat");
	return RETRO_VFS_STAT_IS_VALID;
}

int64_t FReadAt(retro_vfs_file_handle *, void *, uint64_t len, int64_t)
{
	Called("read_at");
	// Claims full success without touching the buffer, so callers can check the routing and the
	// count but not the data.
	return (int64_t)len;
}

int64_t FWriteAt(retro_vfs_file_handle *, const void *, uint64_t len, int64_t)
{
	Called("write_at");
	return (int64_t)len;
}

int64_t FView(retro_vfs_file_handle *, int64_t, const void **)
{
	Called("view");
	return -1;
}

const void *FMap(retro_vfs_file_handle *h, int64_t *size)
{
	Called("map");
	const std::string &data = front->files[F(h)->path];
	*size = (int64_t)data.size();
	// Points into the stored string, so the mapping holds only while that file's contents are not
	// changed.
	return data.data();
}

int FIdentity(retro_vfs_file_handle *, vfs_identity_record *rec)
{
	Called("identity");
	rec->valid = 1;
	return 1;
}

int FStatIdentity(const char *path, vfs_identity_record *rec)
{
	Called(std::string("stat_identity ") + path);
	rec->valid = 1;
	return 1;
}

int FVolume(retro_vfs_file_handle *, uint32_t, vfs_volume_record *)
{
	Called("volume");
	return 1;
}

int FStatVolume(const char *path, uint32_t, vfs_volume_record *)
{
	Called(std::string("stat_volume ") + path);
	return 1;
}

uint32_t FVerityMeasure(retro_vfs_file_handle *, void *, uint32_t)
{
	Called("verity_measure");
	return 32;
}

int FVerityEnable(retro_vfs_file_handle *)
{
	Called("verity_enable");
	return 1;
}

// Filled by position, so the order must follow the members of retro_vfs_interface. Several slots
// share a signature, FRemove and FMkdir for example, and swapping those would compile without
// complaint.
retro_vfs_interface fake_table = {
	FGetPath,      FOpen,       FClose,      FSize,     FTell,         FSeek,         FRead,
	FWrite,        FFlush,      FRemove,     FRename,   FTruncate,     FStat,         FMkdir,
	FOpendir,      FReaddir,    FDirentName, FDirentIsDir, FClosedir,  FStat64,       FSetReadonly,
	FGetMtime,     FSetMtime,   FCopyBegin,  FCopyStep, FCopyClose,    FDirentStat,   FReadAt,
	FWriteAt,      FView,       FMap,        FIdentity, FStatIdentity, FVolume,       FStatVolume,
	FVerityMeasure, FVerityEnable,
};

bool Environment(unsigned cmd, void *data)
{
	if (cmd != RETRO_ENVIRONMENT_GET_VFS_INTERFACE)
		return false;
	retro_vfs_interface_info *info = static_cast<retro_vfs_interface_info *>(data);
	// Recorded before the decision, so that asked shows refused versions as well. A refusal leaves
	// the caller's record untouched.
	front->asked.push_back(info->required_interface_version);
	if (info->required_interface_version > front->max_version)
		return false;
	info->iface = &fake_table;
	// A frontend may put another version in the record than the one requested; the hybrid then has
	// to go by the written value.
	if (front->write_back)
		info->required_interface_version = front->write_back;
	return true;
}

std::vector<std::string> logged;

void Log(enum retro_log_level level, const char *fmt, ...)
{
	char buf[256];
	va_list args;
	va_start(args, fmt);
	vsnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	logged.push_back(std::to_string((int)level) + ":" + buf);
}

// ---- Fixture ----------------------------------------------------------------

class Hybrid : public ::testing::Test
{
protected:
	void SetUp() override
	{
		front = &frontend_;
		logged.clear();
	}
	void TearDown() override
	{
		// The installed callbacks and the hyb_ variables are process-wide. Without this reset
		// later code would still route through the hybrid and the fake after this fixture's
		// Frontend is gone.
		filestream_vfs_init(nullptr);
		filestream_set_mapped_ptr_cb(nullptr);
		filestream_set_prefetch_cb(nullptr);
		path_vfs_init(nullptr);
		dirent_vfs_init(nullptr);
		hyb_front = nullptr;
		hyb_front_version = 0;
		front = nullptr;
	}

	// Installs the hybrid over a frontend of the given version.
	void Install(uint32_t version, uint32_t write_back = 0)
	{
		frontend_.max_version = version;
		frontend_.write_back = write_back;
		vfs_hybrid_init(Environment, Log);
		// Drops anything recorded while installing, so a test sees only the calls it causes
		// itself.
		frontend_.calls.clear();
	}

	Frontend frontend_;
	TempDir dir_;
};

TEST_F(Hybrid, NegotiatesFromSevenDown)
{
	struct Case
	{
		uint32_t max, write_back;
		std::vector<uint32_t> asked;
		uint32_t version;
	};
	// Requests go down from 7 until one is answered, so a maximum of 4 costs four requests. With
	// write_back set, the recorded version is the written one, whether below the request (5) or
	// above it (9).
	const Case cases[] = {
		{7, 0, {7}, 7},
		{4, 0, {7, 6, 5, 4}, 4},
		{2, 0, {7, 6, 5, 4, 3, 1}, 1}, // version 2 is never asked for
		{7, 5, {7}, 5},
		{9, 9, {7}, 9},
	};
	for (const Case &c : cases)
	{
		// A new Frontend for each row starts with an empty asked list. It dies with the row, which
		// is why front is set back to the fixture's own after the loop.
		Frontend fresh;
		front = &fresh;
		fresh.max_version = c.max;
		fresh.write_back = c.write_back;
		logged.clear();
		vfs_hybrid_init(Environment, Log);
		EXPECT_EQ(c.asked, fresh.asked) << c.max;
		EXPECT_EQ(&fake_table, hyb_front);
		EXPECT_EQ(c.version, hyb_front_version);
		ASSERT_EQ(1u, logged.size());
		EXPECT_EQ("1:[vfs] hybrid: local-first with frontend v" + std::to_string(c.version) +
				" fallback (sandboxed platform: full fallback)\n",
			logged[0]);
		// every consumer is given the whole hybrid table
		EXPECT_EQ(hyb_iface.read, filestream_read_cb);
		EXPECT_EQ(hyb_iface.verity_enable, filestream_verity_enable_cb);
		EXPECT_EQ(hyb_iface.set_mtime, path_set_mtime_cb);
		EXPECT_EQ(hyb_iface.dirent_stat, dirent_dirent_stat_cb);
		EXPECT_EQ(hyb_mapped_ptr, filestream_mapped_ptr_cb);
		EXPECT_EQ(hyb_prefetch, filestream_prefetch_cb);
	}
	front = &frontend_;
}

TEST_F(Hybrid, NoFrontendInstallsNothing)
{
	frontend_.max_version = 0;
	vfs_hybrid_init(Environment, Log);
	EXPECT_EQ((std::vector<uint32_t>{7, 6, 5, 4, 3, 1}), frontend_.asked);
	EXPECT_TRUE(logged.empty());
	EXPECT_EQ(nullptr, hyb_front);
	EXPECT_EQ(nullptr, filestream_read_cb);
	EXPECT_EQ(retro_vfs_stat_impl, path_stat32_cb);
	EXPECT_EQ(nullptr, dirent_opendir_cb);

	// a NULL table counts as no answer, and no callback at all is survived
	vfs_hybrid_init(nullptr, Log);
	EXPECT_TRUE(logged.empty());
	Install(7);
	vfs_hybrid_init(Environment, nullptr);
	EXPECT_EQ(7u, hyb_front_version);
}

// One row of the routing table: what a call returns and which frontend slots
// it asked, for a frontend of a given version.
struct Route
{
	const char *what;
	uint32_t version;
	std::function<int64_t(const TempDir &)> call;
	int64_t result;
	std::vector<std::string> asked;
};

TEST_F(Hybrid, RoutesLocalFirstWithTheFrontendAsFallback)
{
	dir_.Write("local", "local data");
	mkdir((dir_ / "localdir").c_str(), 0755);
	mkdir((dir_ / "a:").c_str(), 0755);
	dir_.Write("a:/b", "on disk");
	const std::string missing = dir_ / "missing";
	// "missing" is absent on disk but has 10 bytes in the frontend, so a size of 10 can only come
	// from there.
	frontend_.files = {{missing, "front data"}, {"front://file", "0123456789"}, {"front://big", ""}};

	// Turns an open into a number for the table: 0 if a stream came back, -1 if not. The stream is
	// closed here, which adds "close" to the record when the frontend served it.
	const auto open_close = [](const std::string &path, unsigned mode, unsigned hints) -> int64_t {
		filestream_handle *s = filestream_open(path.c_str(), mode, hints);
		if (!s)
			return -1;
		filestream_close(s);
		return 0;
	};
	const Route routes[] = {
		{"local file opens locally", 7, [&](const TempDir &d) { return open_close(d / "local", 1, 0); }, 0, {}},
		{"missing locally, known to the frontend", 7, [&](const TempDir &) { return open_close(missing, 1, 0); }, 0,
			{"open " + missing, "close"}},
		{"a path with :// never touches the disk", 7,
			[&](const TempDir &d) { return open_close(d.path() + "/a://b", 1, 0); }, -1,
			{"open " + dir_.path() + "/a://b"}},
		{"stat of a local file", 1, [&](const TempDir &d) { return path_stat((d / "local").c_str()); },
			RETRO_VFS_STAT_IS_VALID, {}},
		{"stat of a missing path, frontend of version 1", 1, [&](const TempDir &) { return path_stat(missing.c_str()); },
			0, {}},
		{"stat of a missing path, frontend of version 3", 3, [&](const TempDir &) { return path_stat(missing.c_str()); },
			RETRO_VFS_STAT_IS_VALID, {"stat " + missing}},
		{"stat_64 through the stat of a version-3 frontend", 3,
			[&](const TempDir &) { return path_get_size(missing.c_str()); }, -2, {"stat " + missing}},
		{"stat_64 of a version-4 frontend", 4, [&](const TempDir &) { return path_get_size(missing.c_str()); }, 10,
			{"stat_64 " + missing}},
		{"mkdir of an existing local directory", 7,
			[&](const TempDir &d) { return (int64_t)hyb_iface.mkdir((d / "localdir").c_str()); }, -2, {}},
		{"mkdir where the disk refuses", 7,
			[&](const TempDir &d) { return (int64_t)hyb_iface.mkdir((d / "no/such/parent").c_str()); }, 0,
			{"mkdir " + dir_ / "no/such/parent"}},
		{"rename onto a frontend path", 7,
			[&](const TempDir &d) { return (int64_t)filestream_rename((d / "local").c_str(), "front://moved"); }, -1,
			{"rename " + dir_ / "local" + " front://moved"}},
		{"remove of a missing path", 1, [&](const TempDir &) { return (int64_t)filestream_delete(missing.c_str()); }, 0,
			{"remove " + missing}},
		{"remove of a local file", 1, [&](const TempDir &d) {
			 d.Write("doomed", "");
			 return (int64_t)filestream_delete((d / "doomed").c_str());
		 }, 0, {}},
		{"get_mtime falls back from version 5", 5,
			[&](const TempDir &) {
				int64_t t = 0;
				return path_get_mtime(missing.c_str(), &t) ? t : -1;
			},
			42, {"get_mtime " + missing}},
		{"set_readonly is not asked of version 4", 4,
			[&](const TempDir &) { return (int64_t)hyb_iface.set_readonly(missing.c_str(), true); }, -1, {}},
		{"copy between local files stays local", 7,
			[&](const TempDir &d) {
				// One step is enough, as the 10 bytes are below the default step size; with a copy
				// left unfinished the close would not return 0.
				retro_vfs_copy_handle *c = filestream_copy_begin((d / "local").c_str(), (d / "copy").c_str(), 1);
				if (!c)
					return (int64_t)-1;
				filestream_copy_step(c, 0, nullptr, nullptr);
				return (int64_t)filestream_copy_close(c);
			},
			0, {}},
		{"copy to a frontend path", 7,
			[&](const TempDir &d) {
				// One frontend path is enough to send the whole copy there, local source path
				// included. Step and close must then follow the handle to the same side.
				retro_vfs_copy_handle *c = filestream_copy_begin((d / "local").c_str(), "front://copy", 1);
				if (!c)
					return (int64_t)-1;
				filestream_copy_step(c, 0, nullptr, nullptr);
				return (int64_t)filestream_copy_close(c);
			},
			0, {"copy_begin " + dir_ / "local" + " front://copy", "copy_step", "copy_close"}},
		{"stat_identity of a missing path, frontend of version 6", 6,
			[&](const TempDir &) {
				// The frontend could answer for this path, but the slot is not used below version
				// 7, so the result is -1 and nothing is asked.
				vfs_identity_record rec;
				return (int64_t)filestream_stat_identity(missing.c_str(), &rec);
			},
			-1, {}},
		{"stat_identity of a missing path, frontend of version 7", 7,
			[&](const TempDir &) {
				vfs_identity_record rec;
				return (int64_t)filestream_stat_identity(missing.c_str(), &rec);
			},
			1, {"stat_identity " + missing}},
		{"stat_volume of a local file", 7,
			[&](const TempDir &d) {
				vfs_volume_record rec;
				return (int64_t)filestream_stat_volume((d / "local").c_str(), 2, &rec);
			},
			1, {}},
	};
	// Row order matters, as the disk and the frontend's files persist across rows. The remove row
	// deletes "missing" from the frontend, so the rows that open, stat or size it come before. The
	// rename row fails, which leaves "local" for the copy rows.
	for (const Route &r : routes)
	{
		SCOPED_TRACE(r.what);
		Install(r.version);
		EXPECT_EQ(r.result, r.call(dir_));
		EXPECT_EQ(r.asked, frontend_.calls);
	}
}

// Opens through the installed streams and runs fn on the stream.
int64_t WithStream(const std::string &path, unsigned hints, const std::function<int64_t(filestream_handle *)> &fn)
{
	// Mode 1 does not create files in the fake. -100 marks a failed open and cannot be mistaken
	// for the -1 that some routes expect.
	filestream_handle *s = filestream_open(path.c_str(), 1, hints);
	if (!s)
		return -100;
	int64_t r = fn(s);
	filestream_close(s);
	return r;
}

TEST_F(Hybrid, FrontendHandlesUseTheSlotsOfTheVersion)
{
	frontend_.files = {{"front://file", "line one\nline two\n"}};
	const Route routes[] = {
		{"reads come from the frontend", 1,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) {
					char buf[32];
					return filestream_read(s, buf, sizeof(buf));
				});
			},
			18, {"open front://file", "read", "close"}},
		{"get_path is the frontend's answer", 1,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) {
					// The doubled prefix shows that the fake built this string, and that it is not
					// the opening path kept by the stream.
					return (int64_t)(std::string(filestream_get_path(s)) == "front:front://file");
				});
			},
			1, {"open front://file", "get_path", "close"}},
		{"truncate needs version 2", 1,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) { return filestream_truncate(s, 0); });
			},
			-1, {"open front://file", "close"}},
		{"read_at needs version 6", 5,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) {
					char b[4];
					// The slot is filled in the fake table even here; the recorded version 5 alone
					// keeps it from being called.
					return filestream_read_at(s, b, 4, 0);
				});
			},
			-1, {"open front://file", "close"}},
		{"read_at of version 6", 6,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) {
					char b[4];
					return filestream_read_at(s, b, 4, 0);
				});
			},
			4, {"open front://file", "read_at", "close"}},
		{"identity needs version 7", 6,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) {
					vfs_identity_record rec;
					// The record starts with a non-zero pattern, so zero in valid and size proves
					// that the refused call cleared them.
					memset(&rec, 0x5A, sizeof(rec));
					int r = filestream_identity(s, &rec);
					return (int64_t)(r == 0 && rec.valid == 0 && rec.size == 0 ? 0 : 1);
				});
			},
			0, {"open front://file", "close"}},
		{"no mapped pointer without the frequent-access hint", 7,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) {
					int64_t size = -1;
					return (int64_t)(filestream_get_mapped_ptr(s, &size) == nullptr && size == 0);
				});
			},
			1, {"open front://file", "close"}},
		{"a mappable frontend file maps, and lines come from the image", 7,
			[](const TempDir &) {
				return WithStream("front://file", 1, [](filestream_handle *s) {
					// The line comes from the mapped image, so "read" is missing from the record;
					// the position is still kept by the frontend, through tell and seek.
					char line[32];
					return (int64_t)(filestream_gets(s, line, sizeof(line)) && std::string(line) == "line one\n");
				});
			},
			1, {"open front://file", "map", "tell", "seek", "close"}},
		{"verity_enable of a frontend that cannot serve it", 6,
			[](const TempDir &) {
				return WithStream("front://file", 0, [](filestream_handle *s) { return (int64_t)filestream_verity_enable(s); });
			},
			0, {"open front://file", "close"}},
		{"a frontend listing without dirent_stat before version 5", 4,
			[](const TempDir &) {
				retro_vfs_dir_handle *d = retro_opendir("front://dir");
				int64_t n = 0;
				// The added 10 counts entries even when dirent_stat gives 0: two entries give 20.
				// The third readdir in the record is the one that reports the end.
				while (d && retro_readdir(d))
					n += retro_dirent_stat(d, nullptr, nullptr) + 10;
				retro_closedir(d);
				return n;
			},
			20, {"opendir front://dir", "readdir", "readdir", "readdir", "closedir"}},
		{"a frontend listing with dirent_stat", 5,
			[](const TempDir &) {
				retro_vfs_dir_handle *d = retro_opendir("front://dir");
				int64_t n = 0;
				while (d && retro_readdir(d))
					n += retro_dirent_stat(d, nullptr, nullptr);
				retro_closedir(d);
				return n;
			},
			2, {"opendir front://dir", "readdir", "dirent_stat", "readdir", "dirent_stat", "readdir", "closedir"}},
	};
	for (const Route &r : routes)
	{
		SCOPED_TRACE(r.what);
		Install(r.version);
		EXPECT_EQ(r.result, r.call(dir_));
		EXPECT_EQ(r.asked, frontend_.calls);
	}
}

TEST_F(Hybrid, WriteBackVersionIsTheOneUsed)
{
	frontend_.files = {{"front://file", "abc"}};
	// The frontend answers request 7 but writes 5, so read_at and map must stay unused although
	// the table has functions for both.
	Install(7, 5);
	EXPECT_EQ(5u, hyb_front_version);
	retro_vfs_file_handle *h = hyb_iface.open("front://file", 1, 0);
	ASSERT_NE(nullptr, h);
	char b[2];
	EXPECT_EQ(-1, hyb_iface.read_at(h, b, 2, 0));
	EXPECT_EQ(nullptr, hyb_mapped_ptr(h, nullptr));
	EXPECT_EQ(0, hyb_iface.close(h));
}

TEST_F(Hybrid, LocalFilesThroughTheHybrid)
{
	Install(7);
	const std::string text = "first\nsecond\n";
	std::string path = dir_.Write("f", text);
	filestream_handle *s = filestream_open(path.c_str(), 1, 1);
	ASSERT_NE(nullptr, s);
	int64_t size = 0;
	const void *image = filestream_get_mapped_ptr(s, &size);
	ASSERT_NE(nullptr, image);
	EXPECT_EQ((int64_t)text.size(), size);
	filestream_prefetch(s, 0, 4);
	char line[16];
	EXPECT_STREQ("first\n", filestream_gets(s, line, sizeof(line)));
	EXPECT_EQ(path, filestream_get_path(s));
	vfs_identity_record rec;
	EXPECT_EQ(1, filestream_identity(s, &rec));
	EXPECT_EQ(0, filestream_close(s));

	// sizes past 4 GiB pass through the 64-bit stat
	const int64_t five_gib = (int64_t)5 << 30;
	// 5 GiB is 5368709120, beyond an unsigned 32-bit size. The file is extended by truncate
	// through the local back end, so the hybrid is involved only in the size query.
	std::string big = dir_.Write("big", "");
	vfs_local_file *f = retro_vfs_file_open_impl(big.c_str(), 7, 2);
	ASSERT_EQ(0, retro_vfs_file_truncate_impl(f, five_gib));
	retro_vfs_file_close_impl(f);
	EXPECT_EQ(five_gib, path_get_size(big.c_str()));

	// listing, directory creation and tree removal stay on the disk; only the
	// questions whether the missing directories exist reach the frontend
	EXPECT_TRUE(path_mkdir((dir_ / "x/y").c_str()));
	retro_vfs_dir_handle *d = retro_opendir((dir_ / "x").c_str());
	ASSERT_NE(nullptr, d);
	int entries = 0;
	while (retro_readdir(d))
		entries++;
	EXPECT_EQ(3, entries);
	EXPECT_EQ(0, retro_closedir(d));
	EXPECT_TRUE(path_remove_tree((dir_ / "x").c_str()));
	std::string calls;
	for (const std::string &c : frontend_.calls)
		calls += c + ";";
	// Only stat_64 entries may appear: creation, listing and removal were served by the disk. The
	// operator / binds before +, so the text after a path, separator and next call name included,
	// is joined on as part of that path.
	EXPECT_EQ("stat_64 " + dir_ / "x/y;stat_64 " + dir_ / "x/;stat_64 " + dir_ / "x/;", calls);
}

TEST_F(Hybrid, NullHandlesAndPathsGiveTheFailureValues)
{
	Install(7);
	vfs_identity_record rec;
	vfs_volume_record vol;
	// Not 0 beforehand, so the check after the null map call shows that a failed map clears the
	// size.
	int64_t size = 5;
	EXPECT_EQ(nullptr, hyb_iface.get_path(nullptr));
	EXPECT_EQ(nullptr, hyb_iface.open(nullptr, 1, 0));
	EXPECT_EQ(-1, hyb_iface.close(nullptr));
	EXPECT_EQ(-1, hyb_iface.size(nullptr));
	EXPECT_EQ(-1, hyb_iface.read(nullptr, &rec, 1));
	EXPECT_EQ(-1, hyb_iface.truncate(nullptr, 0));
	EXPECT_EQ(nullptr, hyb_iface.opendir(nullptr, false));
	EXPECT_FALSE(hyb_iface.readdir(nullptr));
	EXPECT_EQ(nullptr, hyb_iface.dirent_get_name(nullptr));
	EXPECT_EQ(-1, hyb_iface.closedir(nullptr));
	EXPECT_EQ(0, hyb_iface.dirent_stat(nullptr, nullptr, nullptr));
	EXPECT_EQ(-1, hyb_iface.copy_step(nullptr, 0, nullptr, nullptr));
	EXPECT_EQ(-1, hyb_iface.copy_close(nullptr));
	EXPECT_EQ(nullptr, hyb_iface.map(nullptr, &size));
	EXPECT_EQ(0, size);
	EXPECT_EQ(0, hyb_iface.identity(nullptr, &rec));
	EXPECT_EQ(0, hyb_iface.volume(nullptr, 1, &vol));
	EXPECT_EQ(0u, hyb_iface.verity_measure(nullptr, &rec, sizeof(rec)));
	EXPECT_EQ(-1, hyb_iface.verity_enable(nullptr));
	EXPECT_EQ(-1, hyb_iface.remove(nullptr));
	EXPECT_EQ(-1, hyb_iface.rename(nullptr, "x"));
	EXPECT_EQ(0, hyb_iface.stat(nullptr, nullptr));
	EXPECT_EQ(-1, hyb_iface.mkdir(nullptr));
	EXPECT_TRUE(frontend_.calls.empty()) << "bad arguments never reach the frontend";

	// without a frontend, a frontend path is served by nobody
	hyb_front = nullptr;
	// The recorded version is still 7 at this point, so the hybrid has to test the frontend
	// pointer itself before using a slot.
	EXPECT_EQ(nullptr, hyb_iface.open("front://file", 1, 0));
	EXPECT_EQ(-1, hyb_iface.remove("front://file"));
	EXPECT_EQ(-1, hyb_iface.stat_identity("front://file", &rec));
	// A missing disk path gets a definite 0, while the frontend path above gets -1 because nobody
	// could be asked.
	EXPECT_EQ(0, hyb_iface.stat_identity((dir_ / "missing").c_str(), &rec));
	EXPECT_EQ(-1, hyb_iface.remove((dir_ / "missing").c_str()));
}

} // namespace
