/*
 * Runs the engine's file system over small trees of loose files and archives built for each test,
 * and checks what it finds, reads, lists and writes, and how it refuses bad input. A test lays out
 * its files and sets the path and game cvars, then calls Init, after which requests go through the
 * global fileSystem. Read and ReadThrough turn a file into a string, with "<missing>" for a failed
 * lookup, so absence compares like any other content. Expected warnings are compared as exact
 * text, so rewording a message in the engine means changing it here too.
 */
#include "framework/files/FileSystemLocal.h"

#include <gtest/gtest.h>

#include "framework/files/FileSystemFixture.h"
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include <encodings/crc32.h>

#include "kalib/MD4.h"
#include "support/Pk4Bytes.h"
#include "support/TempDir.h"

namespace {

class FileSystemTest : public FileSystemFixture {
protected:
	// Reads a whole file through ReadFile and gives the buffer back before returning. A negative
	// length becomes "<missing>", and the buffer must then be null, since the caller would have
	// nothing to free.
	std::string Read(const char *path) {
		void *buffer = nullptr;
		const int n = fileSystem->ReadFile(path, &buffer);
		if (n < 0) {
			EXPECT_EQ(buffer, nullptr);
			return "<missing>";
		}
		// ReadFile puts a zero byte after the n counted bytes, so the buffer is at least n + 1
		// long and can be used as a C string.
		EXPECT_EQ(static_cast<char *>(buffer)[n], '\0') << path;
		std::string s(static_cast<char *>(buffer), size_t(n));
		fileSystem->FreeFile(buffer);
		return s;
	}
	// Takes the handle over: it reads Length() bytes from the current position and closes the
	// file. A file that has just been written must be rewound first.
	std::string ReadThrough(kaFile *f) {
		if (!f) return "<missing>";
		std::string s(size_t(f->Length()), '\0');
		f->Read(&s[0], f->Length());
		fileSystem->CloseFile(f);
		return s;
	}
};

// The same n gives the same text. The step of 7 alone would repeat every 18 bytes, so i / 91
// shifts the pattern by one every 91 bytes: index 90 gives letter 0, 'a', and index 91 gives (637
// + 1) % 18 = 8, 'i', not 7. The text therefore repeats only after 1638 bytes, and a read from a
// wrong offset shows up in the comparison.
std::string Text(size_t n) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++) s[i] = "abcdefghij klmnop\n"[(i * 7 + i / 91) % 18];
	return s;
}

TEST_F(FileSystemTest, SearchOrderOfGameDirectoriesArchivesAndLooseFiles) {
	// Each content names the place it was written to, and the contested names exist in several
	// places at once, so a wrong search order returns the wrong string, not a miss.
	Pack("base/pak000.pk4", {{"a.txt", "base pak000"}, {"b.txt", "base pak000"}, {"c.txt", "base pak000"},
		{"d.txt", "base pak000"}});
	Pack("base/pak001.pk4", {{"b.txt", "base pak001"}, {"c.txt", "base pak001"}});
	tree.Write("base/c.txt", "base loose");
	tree.Write("save/base/d.txt", "save loose");
	tree.Write("core/e.txt", "core loose");
	Pack("core/pak000.pk4", {{"f.txt", "core pak"}});
	tree.Write("mymod/e.txt", "mod loose");
	Pack("mymod/pak000.pk4", {{"a.txt", "mod pak"}});
	// This folder is neither base nor named by fs_game or fs_game_base, so its a.txt must not turn
	// up under any path.
	tree.Write("other/a.txt", "not searched");
	Set("fs_game_base", "core");
	Set("fs_game", "mymod");
	fileSystem->Init();
	EXPECT_TRUE(fileSystem->IsInitialized());

	const std::pair<const char *, const char *> expected[] = {
		{"a.txt", "mod pak"},       // the mod over the base game
		{"b.txt", "base pak001"},   // a later archive over an earlier one
		{"c.txt", "base loose"},    // loose files over archives
		{"d.txt", "save loose"},    // the save path over the base path
		{"e.txt", "mod loose"},     // the mod over its base
		{"f.txt", "core pak"},
		{"A.TXT", "mod pak"},       // names ignore case
		{"other/a.txt", "<missing>"},
	};
	for (const auto &e : expected) {
		EXPECT_EQ(Read(e.first), e.second) << e.first;
	}
	// The third argument limits the search to one game directory, so the copy in base is found
	// although the mod's archive wins an ordinary lookup.
	EXPECT_EQ(ReadThrough(fileSystem->OpenFileRead("a.txt", true, "base")), "base pak000") << "one game directory";
	EXPECT_EQ(ReadThrough(fileSystem->OpenFileRead("e.txt", true, "")), "mod loose");
	EXPECT_TRUE(fileSystem->FileIsInPAK("b.txt"));
	EXPECT_FALSE(fileSystem->FileIsInPAK("c.txt"));
	EXPECT_EQ(fileSystem->FindFile("f.txt"), FIND_YES);
	EXPECT_EQ(fileSystem->FindFile("g.txt"), FIND_NO);

	// archives only
	Set("fs_restrict", "1");
	// The cvar acts without another Init. Without loose files c.txt falls back to the next place
	// in the order, pak001, while e.txt was only ever loose and disappears.
	EXPECT_EQ(Read("c.txt"), "base pak001");
	EXPECT_EQ(Read("e.txt"), "<missing>");
	EXPECT_TRUE(services.common.warnings.empty());
}

TEST_F(FileSystemTest, ReadFileLengthsTimesAndRefusedPaths) {
	// It lies just above base, where the two climbing paths below would land. Their -1 therefore
	// shows a refusal and not merely an absent file.
	tree.Write("secret.txt", "outside the game directories");
	tree.Write("base/maps/x.map", "map text");
	Pack("base/pak000.pk4", {{"packed.txt", Text(100000)}});
	fileSystem->Init();

	fileTime_t time = 0;
	// Starts as a non-null value so that the check can tell a buffer cleared by the failed read
	// from one left alone.
	void *buffer = reinterpret_cast<void *>(1);
	EXPECT_EQ(fileSystem->ReadFile("missing.txt", &buffer, &time), -1);
	EXPECT_EQ(buffer, nullptr);
	EXPECT_EQ(time, FILE_NOT_FOUND_TIMESTAMP);
	// A null buffer asks for the length and time without reading: "map text" has 8 characters.
	EXPECT_EQ(fileSystem->ReadFile("maps/x.map", nullptr, &time), 8) << "the length alone";
	EXPECT_GT(time, 0);
	EXPECT_EQ(fileSystem->ReadFile("maps\\x.map", nullptr), 8) << "either slash";
	EXPECT_EQ(fileSystem->ReadFile("packed.txt", nullptr, &time), 100000);
	EXPECT_GT(time, 0);
	// The three length queries above succeeded, yet only bytes really delivered go into the read
	// count.
	EXPECT_EQ(fileSystem->GetReadCount(), 0) << "nothing was read yet";
	EXPECT_EQ(Read("packed.txt"), Text(100000));
	EXPECT_EQ(fileSystem->GetReadCount(), 100000);
	fileSystem->AddToReadCount(5);
	EXPECT_EQ(fileSystem->GetReadCount(), 100005);
	fileSystem->ResetReadCount();
	EXPECT_EQ(fileSystem->GetReadCount(), 0);

	// The forms refused are a climb at the start, a climb hidden behind a folder, an absolute
	// path, a drive letter and a leading backslash.
	for (const char *path : {"../secret.txt", "maps/../../secret.txt", "/etc/passwd", "c:/secret.txt",
			"\\secret.txt"}) {
		EXPECT_EQ(fileSystem->ReadFile(path, nullptr), -1) << path;
		EXPECT_EQ(fileSystem->OpenFileRead(path), nullptr) << path;
	}
	// An empty name is a fatal error, unlike a name that is not found. The test's services turn
	// the fatal error into an exception, so it can be caught here.
	EXPECT_THROW(fileSystem->ReadFile("", nullptr), TestFatalError);
	EXPECT_EQ(services.common.lastKind, ERR_FATAL);
}

TEST_F(FileSystemTest, ArchiveEntriesAsFiles) {
	const std::string big = Text(300000);
	Pack("base/pak000.pk4", {{"deep/big.txt", big}, {"small.txt", "stored"}});
	fileSystem->Init();
	// The lookup ignores case. Afterwards GetName keeps the caller's spelling, while GetFullPath
	// shows the name as the archive holds it.
	kaFile *f = fileSystem->OpenFileRead("DEEP/big.txt");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(f->Length(), 300000);
	EXPECT_STREQ(f->GetName(), "DEEP/big.txt");
	EXPECT_EQ(std::string(f->GetFullPath()), tree.Path("base/pak000.pk4") + "/deep/big.txt");
	char piece[100];
	EXPECT_EQ(f->Seek(250000, FS_SEEK_SET), 0);
	EXPECT_EQ(f->Read(piece, 100), 100);
	EXPECT_EQ(std::string(piece, 100), big.substr(250000, 100));
	// The last read ended at 250100, so going back 200100 lands on 50000. Compressed data can only
	// be unpacked forwards, hence the restart.
	EXPECT_EQ(f->Seek(-200100, FS_SEEK_CUR), 0) << "backwards restarts the inflater";
	EXPECT_EQ(f->Tell(), 50000);
	EXPECT_EQ(f->Read(piece, 100), 100);
	EXPECT_EQ(std::string(piece, 100), big.substr(50000, 100));
	// Ten bytes are left from here, so the request for 100 returns 10 and no error.
	EXPECT_EQ(f->Seek(-10, FS_SEEK_END), 0);
	EXPECT_EQ(f->Read(piece, 100), 10);
	// A seek past the end is refused, and an archive entry is read-only, so the write takes 0
	// bytes.
	EXPECT_EQ(f->Seek(1, FS_SEEK_END), -1);
	EXPECT_EQ(f->Write("x", 1), 0);
	fileSystem->CloseFile(f);
	int misses, opens, views;
	// The seeks and reads on the open entry add nothing to the counts: one OpenFileRead is one
	// open.
	fileSystem->GetIOStats(misses, opens, views);
	EXPECT_EQ(opens, 1);
	EXPECT_EQ(misses, 2) << "the loose probes of the save and base paths";
	fileSystem->ResetIOStats();
	fileSystem->GetIOStats(misses, opens, views);
	EXPECT_EQ(misses + opens + views, 0);
}

TEST_F(FileSystemTest, DamagedEntriesAreRefusedWithTheirArchiveAndName) {
	kaPk4Writer w;
	w.Add("good.txt", Text(5000), kaPk4Writer::DEFLATED);
	w.Add("bad.txt", Text(5000), kaPk4Writer::DEFLATED);
	w.Add("badstored.txt", "stored bytes", kaPk4Writer::STORED);
	// The unchecked call gets a climbing name into the archive, which the file system has to
	// refuse by itself.
	w.AddUncheckedName("../../escape.cfg", "bind all", kaPk4Writer::STORED);
	Pk4Bytes z{w.Finish()};
	// Entries count from 0 in the order added, so 1 is bad.txt and 2 is badstored.txt. Offset 16
	// of a ZIP directory record is the CRC-32: the data stay intact and only the comparison fails,
	// for a deflated and for a stored entry.
	z.PutBoth32(1, 16, 0xBAD);
	z.PutBoth32(2, 16, 0xBAD);
	tree.Write("base/pak000.pk4", z.bytes);
	fileSystem->Init();
	const std::string archive = tree.Path("base/pak000.pk4");
	// The unsafe name is reported during Init, before anything is read, and the archive's other
	// entries stay usable.
	ASSERT_EQ(services.common.warnings, std::vector<std::string>{archive + ": ../../escape.cfg: unsafe name refused"});
	EXPECT_EQ(Read("good.txt"), Text(5000));
	EXPECT_EQ(Read("bad.txt"), "<missing>");
	// Set to 1 so that the zero written on failure can be seen.
	int length = 1;
	EXPECT_EQ(fileSystem->GetFileView("badstored.txt", &length, nullptr), nullptr);
	EXPECT_EQ(length, 0);
	// CRC errors come up when an entry is read, not at Init, so these warnings follow the order of
	// the two reads, and good.txt adds none.
	EXPECT_EQ(services.common.warnings, (std::vector<std::string>{archive + ": ../../escape.cfg: unsafe name refused",
		archive + ": bad.txt: CRC mismatch", archive + ": badstored.txt: CRC mismatch"}));
	EXPECT_EQ(fileSystem->ReadFile("../escape.cfg", nullptr), -1);
}

TEST_F(FileSystemTest, ViewsAreBorrowsOfLooseFilesAndEntries) {
	tree.Write("base/loose.txt", "loose bytes");
	Pack("base/pak000.pk4", {{"stored.txt", "stored bytes"}}, kaPk4Writer::STORED);
	Pack("base/pak001.pk4", {{"deflated.txt", Text(20000)}}, kaPk4Writer::DEFLATED);
	fileSystem->Init();
	struct Case { const char *path; std::string bytes; };
	const Case cases[] = { {"loose.txt", "loose bytes"}, {"stored.txt", "stored bytes"},
		{"deflated.txt", Text(20000)} };
	// Holds the views unreleased, so all three borrows are live together while the same entry is
	// borrowed again.
	std::vector<const void *> borrowed;
	for (const Case &c : cases) {
		int length = 0;
		fileTime_t time = 0;
		const void *view = fileSystem->GetFileView(c.path, &length, &time);
		ASSERT_NE(view, nullptr) << c.path;
		EXPECT_EQ(std::string(static_cast<const char *>(view), size_t(length)), c.bytes) << c.path;
		EXPECT_GT(time, 0) << c.path;
		borrowed.push_back(view);
	}
	// the same stored entry again: a second borrow of the same bytes
	int length;
	const void *again = fileSystem->GetFileView("stored.txt", &length, nullptr);
	EXPECT_EQ(again, borrowed[1]);
	int misses, opens, views;
	fileSystem->GetIOStats(misses, opens, views);
	// The three cases and the repeat each count, although the repeat returned a pointer already
	// handed out.
	EXPECT_EQ(views, 4);
	fileTime_t time = 0;
	EXPECT_EQ(fileSystem->GetFileView("missing.txt", &length, &time), nullptr);
	EXPECT_EQ(length, 0);
	EXPECT_EQ(time, FILE_NOT_FOUND_TIMESTAMP);

	// Borrows are counted per pointer. stored.txt was borrowed twice, so this loop leaves one
	// borrow and the next release ends it. Null is accepted silently.
	for (const void *view : borrowed) fileSystem->ReleaseFileView(view);
	fileSystem->ReleaseFileView(again);
	fileSystem->ReleaseFileView(nullptr);
	EXPECT_TRUE(services.common.warnings.empty());
	// One release too many for that pointer gives a warning and no crash.
	fileSystem->ReleaseFileView(again);
	EXPECT_EQ(services.common.warnings,
		std::vector<std::string>{"kaFileSystemLocal::ReleaseFileView: release without a borrow"});
}

TEST_F(FileSystemTest, WritesLandUnderTheNamedBasePathAndFailuresKeepTheOldFile) {
	tree.Write("dev/placeholder", "");
	Set("fs_devpath", tree.Path("dev"));
	fileSystem->Init();
	kaFile *f = fileSystem->OpenFileWrite("maps/sub/out.txt");
	ASSERT_NE(f, nullptr);
	f->Printf("%d lines\n", 2);
	f->WriteFloatString("%f\n", 0.5);
	fileSystem->CloseFile(f);
	// The missing folders maps/sub were created on the way. WriteFloatString shortened 0.500000 to
	// 0.5, while Printf follows the usual printf rules.
	EXPECT_EQ(TempDir::Read(tree.Path("save/base/maps/sub/out.txt")), "2 lines\n0.5\n");
	EXPECT_EQ(Read("maps/sub/out.txt"), "2 lines\n0.5\n") << "the save path is searched";
	// The last argument is the name of the cvar holding the root, not a path. The game directory
	// is still added below it, giving dev/base/dev.bin.
	EXPECT_EQ(fileSystem->WriteFile("dev.bin", "abc", 3, "fs_devpath"), 3);
	EXPECT_EQ(TempDir::Read(tree.Path("dev/base/dev.bin")), "abc");

	// Appending creates the file when it does not exist, and the second open continues after the
	// bytes already there.
	kaFile *log = fileSystem->OpenFileAppend("log.txt");
	log->Write("one ", 4);
	fileSystem->CloseFile(log);
	log = fileSystem->OpenFileAppend("log.txt", true);
	log->Write("two", 3);
	fileSystem->CloseFile(log);
	EXPECT_EQ(Read("log.txt"), "one two");
	fileSystem->RemoveFile("log.txt");
	EXPECT_EQ(Read("log.txt"), "<missing>");

	// a write that fails part way leaves the previous file as it was
	ASSERT_EQ(fileSystem->WriteFile("keep.dat", "old contents", 12), 12);
	// A file size limit of 4096 bytes makes a write of 100000 fail part way, much as a full disk
	// would. Exceeding it raises SIGXFSZ, which ends the process by default, so the signal is
	// ignored and the write returns an error instead.
	rlimit old;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
	auto oldHandler = signal(SIGXFSZ, SIG_IGN);
	rlimit small = old;
	// Only the soft limit goes down. With the hard limit unchanged, the process may raise it again
	// afterwards without privileges.
	small.rlim_cur = 4096;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	const std::string big(100000, 'n');
	// Both ways of writing are tried under the limit: the whole-file call and an open stream whose
	// failure has to be acted on by the time it closes. The results are checked once the limit and
	// the handler are restored.
	const int written = fileSystem->WriteFile("keep.dat", big.data(), int(big.size()));
	kaFile *stream = fileSystem->OpenFileWrite("keep.dat");
	stream->Write(big.data(), int(big.size()));
	fileSystem->CloseFile(stream);
	setrlimit(RLIMIT_FSIZE, &old);
	signal(SIGXFSZ, oldHandler);
	EXPECT_EQ(written, -1);
	EXPECT_EQ(Read("keep.dat"), "old contents");
	// Neither failed write may leave its partial temporary beside the target.
	EXPECT_FALSE(TempDir::Exists(tree.Path("save/base/keep.dat.tmp")));

	for (const char *path : {"../escape.txt", "/tmp/x", "a:b"}) {
		// Cleared for each path because the count below expects one warning from each of the two
		// refused calls.
		services.common.warnings.clear();
		EXPECT_EQ(fileSystem->OpenFileWrite(path), nullptr) << path;
		EXPECT_EQ(fileSystem->WriteFile(path, "x", 1), -1) << path;
		EXPECT_EQ(services.common.warnings.size(), 2u) << path;
	}
	EXPECT_FALSE(TempDir::Exists(tree.Path("save/escape.txt")));

	// Explicit paths are taken as they stand, without root or game directory, and the folder for
	// the new file is created.
	kaFile *explicitFile = fileSystem->OpenExplicitFileWrite(tree.Path("elsewhere/e.txt").c_str());
	explicitFile->Write("e", 1);
	fileSystem->CloseFile(explicitFile);
	EXPECT_EQ(ReadThrough(fileSystem->OpenExplicitFileRead(tree.Path("elsewhere/e.txt").c_str())), "e");
	// Linux can open a folder for reading, so a successful open alone would not prove that the
	// path is a file.
	EXPECT_EQ(fileSystem->OpenExplicitFileRead(tree.Path("elsewhere").c_str()), nullptr) << "a folder";

	kaFile *temp = fileSystem->MakeTemporaryFile();
	temp->Write("scratch", 7);
	// The position stands at 7 after the write, and ReadThrough would otherwise read from there.
	temp->Seek(0, FS_SEEK_SET);
	EXPECT_EQ(ReadThrough(temp), "scratch");
	fileSystem->CloseFile(nullptr);
}

TEST_F(FileSystemTest, AWholeFileMovesOverItsTargetAndIsRemovedByItsPath) {
	const std::string partial = tree.Path("save/base/pak1.pk4.download");
	const std::string target = tree.Path("save/base/pak1.pk4");
	kaFile *f = fileSystem->OpenExplicitFileWrite(partial.c_str());
	f->Write("new", 3);
	fileSystem->CloseFile(f);
	// The target exists beforehand, so the move has to replace a file and not just fill a free
	// name.
	f = fileSystem->OpenExplicitFileWrite(target.c_str());
	f->Write("old", 3);
	fileSystem->CloseFile(f);
	EXPECT_TRUE(fileSystem->RenameOSPath(partial.c_str(), target.c_str()));
	EXPECT_EQ(TempDir::Read(target), "new");
	EXPECT_FALSE(TempDir::Exists(partial));
	EXPECT_FALSE(fileSystem->RenameOSPath(partial.c_str(), target.c_str())) << "nothing left to move";
	fileSystem->RemoveOSPath(target.c_str());
	EXPECT_FALSE(TempDir::Exists(target));
}

TEST_F(FileSystemTest, ListingsJoinTheSearchPaths) {
	tree.Write("base/guis/a.gui", "");
	tree.Write("base/guis/B.gui", "");
	tree.Write("base/guis/notes.txt", "");
	tree.Write("base/guis/assets/x.tga", "");
	// a.GUI repeats the loose a.gui in another case, map/m.gui should show up only as the folder
	// map, and guisx merely begins with the same letters as guis.
	Pack("base/pak000.pk4", {{"guis/c.gui", ""}, {"guis/a.GUI", ""}, {"guis/map/m.gui", ""}, {"guisx/d.gui", ""}});
	tree.Write("mymod/guis/z.gui", "");
	tree.Write("mymod/description.txt", "My Mod\nmore text\n");
	tree.Write("vesk/readme", "");
	Set("fs_game", "mymod");
	fileSystem->Init();
	auto names = [](kaFileList *list) {
		std::vector<std::string> out;
		for (int i = 0; i < list->GetNumFiles(); i++) out.push_back(list->GetFile(i));
		fileSystem->FreeFileList(list);
		return out;
	};
	using Names = std::vector<std::string>;
	// Names from all places are merged and sorted without regard to case, so B.gui follows a.gui.
	// The archive's a.GUI is dropped as a duplicate of the loose file.
	EXPECT_EQ(names(fileSystem->ListFiles("guis", ".gui", true)), (Names{"a.gui", "B.gui", "c.gui", "z.gui"}));
	// A slash as the extension asks for folders instead of files.
	EXPECT_EQ(names(fileSystem->ListFiles("guis/", "/", true)), (Names{"assets", "map"}));
	// The fourth argument returns names with their folder, and the fifth keeps to one game
	// directory, so the mod's z.gui is absent.
	EXPECT_EQ(names(fileSystem->ListFiles("guis", ".gui", true, true, "base")),
		(Names{"guis/a.gui", "guis/B.gui", "guis/c.gui"}));
	// The five are the four .gui files and notes.txt; the folders are not counted.
	EXPECT_EQ(names(fileSystem->ListFiles("guis", "", true)).size(), 5u);
	EXPECT_EQ(names(fileSystem->ListFiles("nothing", ".gui")).size(), 0u);
	EXPECT_EQ(names(fileSystem->ListFiles("../", "")).size(), 0u) << "refused";

	kaModList *mods = fileSystem->ListMods();
	// base is not listed as a mod. A description is the first line of description.txt, or the
	// folder's own name where there is none, as for vesk.
	ASSERT_EQ(mods->GetNumMods(), 2);
	EXPECT_STREQ(mods->GetMod(0), "mymod");
	EXPECT_STREQ(mods->GetDescription(0), "My Mod");
	EXPECT_STREQ(mods->GetDescription(1), "vesk");
	fileSystem->FreeModList(mods);
	EXPECT_TRUE(fileSystem->HasVESK());
	EXPECT_TRUE(fileSystem->HasVesk());
}

TEST_F(FileSystemTest, PathsConvertBothWays) {
	Set("fs_devpath", "/dev/root");
	Set("fs_game", "mymod");
	fileSystem->Init();
	// The second path has folders named like game directories inside it. The way back must cut at
	// the first game directory of the full path: cutting at the last would return only y.script.
	for (const char *rel : {"maps/x.map", "maps/base/mymod/y.script", "a"}) {
		const kaStr os = fileSystem->RelativePathToOSPath(rel);
		EXPECT_STREQ(fileSystem->OSPathToRelativePath(os.c_str()), rel) << os.c_str();
	}
	EXPECT_STREQ(fileSystem->RelativePathToOSPath("x.txt", "fs_savepath"), (tree.Path("save") + "/mymod/x.txt").c_str());
	// A path under none of the configured roots is still cut after a known game directory, and its
	// backslashes are turned. Without such a directory the path comes back unchanged.
	EXPECT_STREQ(fileSystem->OSPathToRelativePath("C:\\games\\base\\maps\\m.map"), "maps/m.map");
	EXPECT_STREQ(fileSystem->OSPathToRelativePath("/no/game/dir.txt"), "/no/game/dir.txt");
	EXPECT_EQ(kaFileSystemLocal::FilenameCompare("Maps\\A.map", "maps/a.MAP"), 0);
	EXPECT_NE(kaFileSystemLocal::FilenameCompare("maps/a", "maps/b"), 0);

	char shot[64];
	fileSystem->FindMapScreenshot("maps/testbox.map", shot, sizeof(shot));
	EXPECT_STREQ(shot, "guis/assets/splash/default.tga");
	// Written after Init and still found: loose files are looked up on each request, not listed
	// once at the start.
	tree.Write("base/guis/assets/splash/testbox.tga", "tga");
	fileSystem->FindMapScreenshot("maps/testbox.map", shot, sizeof(shot));
	EXPECT_STREQ(shot, "guis/assets/splash/testbox.tga");
}

TEST_F(FileSystemTest, PureChecksumsOfTheArchivesInUse) {
	Pack("base/pak000.pk4", {{"a.txt", "a"}, {"b.txt", "b"}});
	Pack("base/pak001.pk4", {{"c.txt", "c"}});
	Pack("mymod/pak000.pk4", {{"d.txt", "d"}});
	Set("fs_game", "mymod");
	fileSystem->Init();
	// Given a path, this overload returns the archive's checksum, or 0 for a file that is no
	// archive, as junk.pk4 shows below.
	const int base0 = fileSystem->ValidateDownloadPakForChecksum(tree.Path("base/pak000.pk4").c_str());
	const int base1 = fileSystem->ValidateDownloadPakForChecksum(tree.Path("base/pak001.pk4").c_str());
	const int mod = fileSystem->ValidateDownloadPakForChecksum(tree.Path("mymod/pak000.pk4").c_str());
	// the MD4 block checksum of the little-endian CRC-32 list
	const uint32_t crcs[2] = { encoding_crc32(0, "a", 1), encoding_crc32(0, "b", 1) };
	// Eight bytes are the two 32-bit CRCs of the entries, in archive order. The checksum thus
	// depends on the contents of the files and not on how they were packed.
	EXPECT_EQ(base0, int(MD4_BlockChecksum(crcs, 8)));
	EXPECT_NE(base0, base1);
	tree.Write("junk.pk4", "not an archive");
	EXPECT_EQ(fileSystem->ValidateDownloadPakForChecksum(tree.Path("junk.pk4").c_str()), 0);

	// Reading a file marks its archive as in use. These two reads come before the update because
	// it collects only archives used so far.
	EXPECT_EQ(Read("c.txt"), "c");
	EXPECT_EQ(Read("d.txt"), "d");
	fileSystem->UpdatePureServerChecksums();
	int list[MAX_PURE_PAKS];
	fileSystem->GetPureServerChecksums(list);
	EXPECT_EQ(list[0], mod) << "search order: the mod first";
	EXPECT_EQ(list[1], base1);
	EXPECT_EQ(list[2], 0) << "pak000 of the base game was not read";

	char name[1024];
	// Given a checksum, the other overload looks for the archive and writes its path from the root
	// into name; an unknown checksum gives 0.
	EXPECT_GT(fileSystem->ValidateDownloadPakForChecksum(mod, name), 0);
	EXPECT_STREQ(name, "mymod/pak000.pk4");
	EXPECT_GT(fileSystem->ValidateDownloadPakForChecksum(base0, name), 0) << "an archive beside the game's own";
	EXPECT_STREQ(name, "base/pak000.pk4");
	EXPECT_EQ(fileSystem->ValidateDownloadPakForChecksum(12345, name), 0);

	int missing[MAX_PURE_PAKS];
	// Checksum lists end with a 0. The server wants only base0, which is present but is not the
	// set being searched, so a restart is enough.
	const int server[] = { base0, 0 };
	EXPECT_EQ(fileSystem->SetPureServerChecksums(server, missing), PURE_RESTART);
	const int unknown[] = { base0, 12345, 0 };
	EXPECT_EQ(fileSystem->SetPureServerChecksums(unknown, missing), PURE_MISSING);
	// Only the checksum that cannot be found is reported back; base0 is present and left out of
	// the list.
	EXPECT_EQ(missing[0], 12345);
	EXPECT_EQ(missing[1], 0);
	// The list is stored first and takes effect with Restart. After that the same server list is
	// met and gives PURE_OK.
	fileSystem->SetRestartChecksums(server);
	fileSystem->Restart();
	EXPECT_EQ(fileSystem->SetPureServerChecksums(server, missing), PURE_OK);
	// a client answers the server's request with the list it adopted
	fileSystem->GetPureServerChecksums(list);
	EXPECT_EQ(list[0], base0);
	EXPECT_EQ(list[1], 0);
	EXPECT_EQ(Read("a.txt"), "a");
	EXPECT_EQ(Read("c.txt"), "<missing>") << "only the pure list's archives are searched";
	// Clearing the list also needs a Restart before the other archives are searched again.
	fileSystem->ClearPureChecksums();
	fileSystem->Restart();
	EXPECT_EQ(Read("c.txt"), "c");
}

}  // namespace
