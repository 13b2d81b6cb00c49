/*
 * Merges game folders and .pk4 archives into one tree of relative names and serves reads, borrowed
 * views, listings and writes on it. Init builds the search list from the path variables; Locate
 * walks that list from the front, and OpenFound turns its hit into a file object. Writing bypasses
 * the list: WritePath joins a base folder, the current game directory and the cleaned name. The
 * search list holds plain pointers to the packs, and a hit points into the list, so neither may be
 * kept across Shutdown. A list of pure checksums narrows the archives Locate accepts, and Restart
 * is where a new list takes hold.
 */
#include "framework/files/FileSystemLocal.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <file/file_path_io.h>
#include <file/retro_dirent.h>
#include <streams/file_stream.h>

#include "kalib/Heap.h"
#include "kalib/MD4.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

kaFileSystemLocal fileSystemLocal;
kaFileSystem *fileSystem = &fileSystemLocal;

static kaCVar fs_debug("fs_debug", "0", CVAR_SYSTEM | CVAR_INTEGER, "file system diagnostics", 0, 2);
// Init fills the base, configuration and save paths when they are empty, then copies the save path
// to an empty fs_devpath. An empty fs_cdpath stays empty and adds no search path.
static kaCVar fs_basepath("fs_basepath", "", CVAR_SYSTEM | CVAR_INIT, "the folder of the game directories");
static kaCVar fs_configpath("fs_configpath", "", CVAR_SYSTEM | CVAR_INIT, "where configuration files are written");
static kaCVar fs_savepath("fs_savepath", "", CVAR_SYSTEM | CVAR_INIT, "where the engine writes its files");
static kaCVar fs_cdpath("fs_cdpath", "", CVAR_SYSTEM | CVAR_INIT, "a further folder of game directories");
static kaCVar fs_devpath("fs_devpath", "", CVAR_SYSTEM | CVAR_INIT, "where compiled map data is written");
// the game directories change with the mods menu and a server's mod, and take
// effect when the engine reloads
static kaCVar fs_game("fs_game", "", CVAR_SYSTEM | CVAR_SERVERINFO, "the mod directory");
static kaCVar fs_game_base("fs_game_base", "", CVAR_SYSTEM | CVAR_SERVERINFO,
	"the directory a mod builds on, empty for none");
static kaCVar fs_gamedirname("fs_gamedirname", "", CVAR_SYSTEM | CVAR_INIT, "the base game's directory");
static kaCVar fs_restrict("fs_restrict", "0", CVAR_SYSTEM | CVAR_BOOL, "read files from archives only");
static kaCVar fs_copyfiles("fs_copyfiles", "0", CVAR_SYSTEM | CVAR_INIT | CVAR_INTEGER,
	"copying of files between search paths (not offered)");

// Used when fs_gamedirname is empty; see BaseGameDir.
static const char *const BASE_GAMEDIR = "base";

// ----------------------------------------------------------------- path names

int kaFileSystemLocal::FilenameCompare(const char *s1, const char *s2) {
	// Case is folded for ASCII letters only and both slashes count as one, so "Maps\A.map" equals
	// "maps/a.map". A shorter string differs at its terminator, which ends the loop before either
	// string is overrun.
	for (;; s1++, s2++) {
		// Read as unsigned so that bytes above 127 sort after ASCII whatever the signedness of
		// char.
		int c1 = static_cast<unsigned char>(*s1), c2 = static_cast<unsigned char>(*s2);
		if (c1 >= 'A' && c1 <= 'Z') c1 += 'a' - 'A';
		if (c2 >= 'A' && c2 <= 'Z') c2 += 'a' - 'A';
		if (c1 == '\\') c1 = '/';
		if (c2 == '\\') c2 = '/';
		if (c1 != c2) {
			return c1 < c2 ? -1 : 1;
		}
		if (!c1) {
			return 0;
		}
	}
}

namespace {

// A folder that has the wanted name doesn't count, so a search goes on to the next path instead of
// trying to open it.
bool IsRegularFile(const char *osPath) {
	const int stat = path_stat(osPath);
	return (stat & RETRO_VFS_STAT_IS_VALID) && !(stat & RETRO_VFS_STAT_IS_DIRECTORY);
}

fileTime_t FileTime(const char *osPath) {
	int64_t mtime = 0;
	return path_get_mtime(osPath, &mtime) ? mtime : FILE_NOT_FOUND_TIMESTAMP;
}

// Creates the folders that lead to a file.
void MakeParentDirectories(const char *osPath) {
	kaStr dir = osPath;
	// Only forward slashes are looked for, so a path with backslashes must be converted first, as
	// CreateOSPath does. "s/a/b.txt" creates "s/a"; a bare name or a file right under "/" creates
	// nothing.
	const int slash = dir.Last('/');
	if (slash > 0) {
		dir.CapLength(slash);
		path_mkdir(dir.c_str());
	}
}

bool LessForListing(const kaStr &a, const kaStr &b) {
	const int c = kaStr::Icmp(a.c_str(), b.c_str());
	// The exact comparison breaks ties between names that differ only in case, so the order
	// doesn't depend on how the OS lists them. Archive precedence rests on this order too.
	return c != 0 ? c < 0 : strcmp(a.c_str(), b.c_str()) < 0;
}

}  // namespace

// An archive's checksum: the MD4 block checksum of its entries' CRC-32 values,
// little-endian words in directory order.
int kaFileSystemLocal::ArchiveChecksum(const rzip_archive *archive) {
	const int count = rzip_archive_count(archive);
	// One element at least, so that an archive without entries still passes a real pointer, with a
	// length of 0.
	std::vector<int> crcs(size_t(count > 0 ? count : 1));
	for (int i = 0; i < count; i++) {
		crcs[size_t(i)] = LittleInt(int(rzip_archive_entry(archive, i)->crc32));
	}
	return int(MD4_BlockChecksum(crcs.data(), 4 * count));
}

const char *kaFileSystemLocal::BaseGameDir() const {
	return fs_gamedirname.GetString()[0] ? fs_gamedirname.GetString() : BASE_GAMEDIR;
}

// This is also the directory that WritePath writes to: the mod when one is set, else the base
// game. fs_game_base is read from but isn't chosen here.
const char *kaFileSystemLocal::CurrentGameDir() const {
	return fs_game.GetString()[0] ? fs_game.GetString() : BaseGameDir();
}

// ------------------------------------------------------------ start and stop

void kaFileSystemLocal::ArchiveWarning(void *user, const char *archive, const char *entry, const char *problem) {
	// The user pointer is the file system that was passed to rzip_archive_open. A null entry means
	// that the problem concerns the whole archive.
	kaFileSystemLocal *fs = static_cast<kaFileSystemLocal *>(user);
	kaStr line = entry ? va("%s: %s: %s", archive, entry, problem) : va("%s: %s", archive, problem);
	common->Warning("%s", line.c_str());
	// Only the first problem since Init is kept, for FoundGameFiles to give as the reason when
	// nothing could be loaded.
	if (fs && fs->firstArchiveProblem.IsEmpty()) {
		fs->firstArchiveProblem = line;
	}
}

bool kaFileSystemLocal::HoldsLooseFiles(const char *dir) const {
	std::vector<kaStr> names;
	// One subfolder is enough. ListDirectory leaves out names that begin with a dot, so hidden
	// folders don't count.
	ListDirectory(dir, true, "", names);
	if (!names.empty()) {
		return true;
	}
	// The list is still empty here, since a folder would have returned above. A .pk4 file isn't a
	// loose file: if it had opened, FoundGameFiles would have seen it among the packs.
	ListDirectory(dir, false, "", names);
	for (const kaStr &name : names) {
		if (!kaStr::CheckExtension(name.c_str(), ".pk4")) {
			return true;
		}
	}
	return false;
}

bool kaFileSystemLocal::FoundGameFiles(kaStr &why) const {
	if (!packs.empty()) {
		return true;
	}
	kaStr folders;
	bool anyFolder = false;
	for (const fsSearchPath &sp : searchPaths) {
		if (sp.pack) {
			continue;
		}
		if (HoldsLooseFiles(sp.dir.c_str())) {
			return true;
		}
		// Init adds search paths without testing that their folders exist, so opening one here
		// tells an empty folder from a missing one.
		if (retro_vfs_dir_handle *handle = retro_opendir(sp.dir.c_str())) {
			retro_closedir(handle);
			anyFolder = true;
		}
		if (folders.Find(sp.dir.c_str()) < 0) {
			folders += folders.IsEmpty() ? "" : ", ";
			folders += sp.dir;
		}
	}
	// The most telling reason wins: a broken archive first, then folders that exist but hold
	// nothing, then no folder at all.
	const char *problem = !firstArchiveProblem.IsEmpty() ? firstArchiveProblem.c_str()
		: anyFolder ? "no archive and no loose file" : "no such folder";
	why = va("no game files in %s: %s", folders.c_str(), problem);
	return false;
}

void kaFileSystemLocal::Init() {
	// A second call does nothing, so changed path or game variables need a Shutdown first, which
	// is what Restart does.
	if (initialized) {
		return;
	}
	struct { kaCVar *cvar; sysPath_t kind; } defaults[] = {
		{ &fs_basepath, PATH_BASE }, { &fs_configpath, PATH_CONFIG }, { &fs_savepath, PATH_SAVE },
	};
	for (auto &d : defaults) {
		kaStr path;
		if (!d.cvar->GetString()[0]) {
			// the base, configuration and save paths the command line left
			// empty come from the platform, else the working directory
			if (!sys->GetPath(d.kind, path) || path.IsEmpty()) {
				path = ".";
			}
			d.cvar->InternalSetString(path);
		}
	}
	// This must follow the loop above, which may only just have filled the save path.
	if (!fs_devpath.GetString()[0]) {
		fs_devpath.InternalSetString(fs_savepath.GetString());
	}
	common->Printf("----- Initializing File System -----\n");
	// Cleared before any archive is opened, so that the reason reported later belongs to this
	// start.
	firstArchiveProblem.Clear();
	// the pool outlives restarts, so that an entry closed late still has it
	if (!inflatePool) {
		inflatePool = rzip_pool_new(INFLATE_POOL_SIZE);
	}

	// lowest precedence first: the base game, the mod's base, the mod
	const char *gameDirs[3] = { BaseGameDir(), fs_game_base.GetString(), fs_game.GetString() };
	// Empty names and names seen before, in any case, are skipped. With fs_game_base "base" and
	// fs_game "m" the second round is dropped as a repeat of the base game, leaving "base" and
	// then "m".
	for (int g = 0; g < 3; g++) {
		const char *dir = gameDirs[g];
		bool repeated = !dir[0];
		for (int earlier = 0; earlier < g && !repeated; earlier++) {
			repeated = kaStr::Icmp(gameDirs[earlier], dir) == 0;
		}
		if (repeated) {
			continue;
		}
		// Each AddGameDirectory call inserts at the front, so the last one wins: within a game
		// directory the save path outranks the base path, which outranks fs_cdpath. With base
		// "/g", save "/s" and mod "m" the folders end up as /s/m, /g/m, /s/base, /g/base.
		const char *bases[3] = { fs_cdpath.GetString(), fs_basepath.GetString(), fs_savepath.GetString() };
		for (int b = 0; b < 3; b++) {
			bool again = !bases[b][0];
			for (int earlier = 0; earlier < b && !again; earlier++) {
				// Equal base paths are added once, so that no archive is opened twice when, say,
				// the save path is the base path. The comparison is exact because OS paths may be
				// case-sensitive.
				again = strcmp(bases[earlier], bases[b]) == 0;
			}
			if (!again) {
				AddGameDirectory(bases[b], dir);
			}
		}
	}
	if (fs_debug.GetInteger()) {
		for (int i = 0; i < NumSearchPaths(); i++) {
			common->Printf("search path: %s\n", SearchPathName(i).c_str());
		}
	}
	common->Printf("%d archives in %d search paths\n", int(packs.size()), NumSearchPaths());
	// Started only once the search list is complete; Shutdown goes the other way and stops the
	// worker before the list is freed.
	StartWorker();
	initialized = true;
}

kaFileSystemLocal::~kaFileSystemLocal() {
	// Shutdown closes the archives and needs to run before the inflate pool is freed, since
	// entries are opened with that pool.
	Shutdown(false);
	rzip_pool_free(inflatePool);
}

void kaFileSystemLocal::Restart() {
	Shutdown(true);
	// Shutdown(true) keeps restartChecksums, so the list set before the restart is still there to
	// adopt. It isn't cleared here either: a further Restart adopts the same list unless it was
	// changed or cleared in between.
	pureChecksums = restartChecksums;
	Init();
}

void kaFileSystemLocal::Shutdown(bool reloading) {
	// every transfer finishes before the archives and files it reads go
	StopWorker();
	StopURLDownloads();
	ClearPrefetches();
	// Views still borrowed end here and their pointers become invalid. A view of a stored entry
	// has neither stream nor copy, as its bytes belong to the archive that FreePacks closes.
	for (const fsView &v : views) {
		if (v.stream) filestream_close(v.stream);
		if (v.copy) Mem_Free(v.copy);
	}
	views.clear();
	FreePacks();
	// the maps' keys hold strings of the dictionaries' pools, which go with
	// the declarations
	mapKeys.clear();
	// A reload keeps the counters and the checksum lists, as Restart needs the latter; a full stop
	// drops them all.
	if (!reloading) {
		readCount = 0;
		ResetIOStats();
		pureChecksums.clear();
		restartChecksums.clear();
		serverChecksums.clear();
	}
	initialized = false;
}

void kaFileSystemLocal::FreePacks() {
	// The search paths go first because they point to the packs without owning them. The packs
	// vector is the owner.
	searchPaths.clear();
	for (fsPack *pack : packs) {
		rzip_archive_close(pack->archive);
		delete pack;
	}
	packs.clear();
}

// Adds the game directory of one base path: its archives in name order, each
// above the one before, and the loose files above them all. The search list
// is kept highest precedence first.
void kaFileSystemLocal::AddGameDirectory(const char *basePath, const char *gameDir) {
	kaStr dir = basePath;
	dir.AppendPath(gameDir);
	std::vector<kaStr> archives;
	ListDirectory(dir.c_str(), false, ".pk4", archives);
	// Sorting decides precedence, not just looks: with pak000.pk4 and pak001.pk4 the finished list
	// reads loose files, pak001.pk4, pak000.pk4, so a later name overrides an earlier one.
	std::sort(archives.begin(), archives.end(), LessForListing);
	for (const kaStr &name : archives) {
		kaStr osPath = dir;
		osPath.AppendPath(name.c_str());
		fsPack *pack = LoadPack(osPath.c_str(), gameDir, name.c_str());
		// An archive that can't be opened is left out and the others still load.
		if (pack) {
			fsSearchPath sp;
			sp.dir = dir;
			sp.gameDir = gameDir;
			sp.pack = pack;
			searchPaths.insert(searchPaths.begin(), sp);
		}
	}
	// Added even when the folder doesn't exist or is empty, so every game directory has a search
	// path that FoundGameFiles can name.
	fsSearchPath loose;
	loose.dir = dir;
	loose.gameDir = gameDir;
	searchPaths.insert(searchPaths.begin(), loose);
}

kaFileSystemLocal::fsPack *kaFileSystemLocal::LoadPack(const char *osPath, const char *gameDir, const char *name) {
	// ArchiveWarning gets this object as its user pointer, through which it records the first
	// problem.
	rzip_archive *archive = rzip_archive_open(osPath, ArchiveWarning, this);
	if (!archive) {
		return nullptr;
	}
	fsPack *pack = new fsPack;
	pack->osPath = osPath;
	pack->gameDir = gameDir;
	pack->name = name;
	pack->archive = archive;
	pack->length = int(rzip_archive_size(archive));
	// The archive's own file time stands in for the time of every entry in it, here and in the
	// files and views made from it.
	pack->time = FileTime(osPath);
	pack->checksum = ArchiveChecksum(archive);
	const int count = rzip_archive_count(archive);
	// The hash size is the first power of two from 1024 up that holds the entry count: 1500
	// entries give 2048.
	int hashSize = 1024;
	while (hashSize < count) {
		hashSize <<= 1;
	}
	pack->hash.Clear(hashSize, count > 0 ? count : 1);
	// One flag per entry, indexed as in the archive's directory, for CheckStoredEntry.
	pack->checked.assign(size_t(count), false);
	for (int i = 0; i < count; i++) {
		const char *entryName = rzip_archive_entry(archive, i)->name;
		// The lookup runs on the half-built index and so sees only the names added before this
		// one. The first entry of a name is kept; a later one that differs only in case or slashes
		// gets neither a hash entry nor a place in the file list.
		if (FindInPack(*pack, entryName) >= 0) {
			common->Warning("%s: %s: duplicate name refused", osPath, entryName);
			continue;
		}
		// The hash stores the entry's index in the archive, not its position in the pack's file
		// list, since the two drift apart once a duplicate is refused.
		pack->hash.Add(pack->hash.MakeKey(entryName, false), i);
		pack->files.push_back(i);
	}
	packs.push_back(pack);
	if (fs_debug.GetInteger()) {
		common->Printf("loaded %s with %d files\n", osPath, int(pack->files.size()));
	}
	return pack;
}

kaStr kaFileSystemLocal::SearchPathName(int index) const {
	// The index isn't checked: it must be from 0 to NumSearchPaths() - 1.
	const fsSearchPath &sp = searchPaths[size_t(index)];
	kaStr name = sp.dir;
	if (sp.pack) {
		name.AppendPath(sp.pack->name.c_str());
	}
	return name;
}

// ------------------------------------------------------------------- finding

int kaFileSystemLocal::FindInPack(const fsPack &pack, const char *relativePath) const {
	const int key = pack.hash.MakeKey(relativePath, false);
	// Different names can share a key, so each candidate is compared in full. The result is the
	// entry's index in the archive's directory, or -1.
	for (int i = pack.hash.First(key); i != -1; i = pack.hash.Next(i)) {
		if (FilenameCompare(rzip_archive_entry(pack.archive, i)->name, relativePath) == 0) {
			return i;
		}
	}
	return -1;
}

bool kaFileSystemLocal::Locate(const char *relativePath, const char *gameDir, fsFound &found) {
	// An empty game directory means the same as null: search them all. The path itself must
	// already have been through CleanRelativePath, as it has in the callers here.
	if (gameDir && !gameDir[0]) {
		gameDir = nullptr;
	}
	const bool archivesOnly = fs_restrict.GetBool();
	// The list runs from highest precedence down, so the first hit is the file the game sees and
	// the walk stops there.
	for (const fsSearchPath &sp : searchPaths) {
		if (gameDir && kaStr::Icmp(sp.gameDir.c_str(), gameDir) != 0) {
			continue;
		}
		if (sp.pack) {
			// An archive outside the pure list is passed over as if it weren't there, so a lower
			// one may supply the file.
			if (!IsPure(*sp.pack)) {
				continue;
			}
			const int entry = FindInPack(*sp.pack, relativePath);
			if (entry >= 0) {
				// Points into searchPaths, so the result holds only until the list is changed or
				// freed.
				found.path = &sp;
				found.entry = entry;
				return true;
			}
			continue;
		}
		if (archivesOnly) {
			continue;
		}
		kaStr osPath = sp.dir;
		osPath.AppendPath(relativePath);
		if (IsRegularFile(osPath.c_str())) {
			found.path = &sp;
			found.entry = -1;
			// The OS path is set only for a loose file; an entry of -1 goes with it. For an
			// archive hit the pack and the entry index say everything.
			found.osPath = osPath;
			return true;
		}
		// Counts only failed tests on the disk. A name missing from an archive costs a hash lookup
		// and isn't counted.
		osProbeMiss++;
	}
	return false;
}

kaFile *kaFileSystemLocal::OpenFound(const char *relativePath, const fsFound &found, bool quiet) {
	if (fsPack *pack = found.path->pack) {
		rzip_file *entry = rzip_file_open(pack->archive, found.entry, inflatePool, quiet);
		if (!entry) {
			return nullptr;
		}
		pakOpen++;
		// Marks the archive as used, which is what UpdatePureServerChecksums later collects.
		pack->referenced = true;
		const rzip_entry_info *info = rzip_archive_entry(pack->archive, found.entry);
		kaStr fullPath = pack->osPath;
		fullPath.AppendPath(info->name);
		// The length handed over is the entry's inflated size. The full path is the archive's path
		// with the entry's name appended, as if the archive were a folder.
		return new kaFile_InZip(relativePath, fullPath.c_str(), entry, int(info->size), pack->time);
	}
	filestream_handle *stream = filestream_open(found.osPath.c_str(), RETRO_VFS_FILE_ACCESS_READ,
		RETRO_VFS_FILE_ACCESS_HINT_NONE);
	if (!stream) {
		// The file was there when Locate tested it but couldn't be opened, so it counts as a miss
		// after all.
		osProbeMiss++;
		return nullptr;
	}
	return new kaFile_Permanent(relativePath, found.osPath.c_str(), stream, false);
}

kaFile *kaFileSystemLocal::OpenFileRead(const char *relativePath, bool, const char *gameDir) {
	kaStr path;
	fsFound found;
	// The order matters: CleanRelativePath fills the path that Locate then looks up, and a refused
	// name is reported just like a missing file.
	if (!CleanRelativePath(relativePath, path) || !Locate(path.c_str(), gameDir, found)) {
		if (fs_debug.GetInteger()) {
			common->Printf("kaFileSystemLocal::OpenFileRead: %s not found\n", relativePath ? relativePath : "");
		}
		return nullptr;
	}
	return OpenFound(path.c_str(), found, false);
}

kaFile *kaFileSystemLocal::OpenExplicitFileRead(const char *osPath) {
	// The path is taken as it stands, without the search list, so precedence and game directory
	// play no part.
	if (!osPath || !IsRegularFile(osPath)) {
		return nullptr;
	}
	filestream_handle *stream = filestream_open(osPath, RETRO_VFS_FILE_ACCESS_READ, RETRO_VFS_FILE_ACCESS_HINT_NONE);
	if (!stream) {
		return nullptr;
	}
	return new kaFile_Permanent(osPath, osPath, stream, false);
}

bool kaFileSystemLocal::FileIsInPAK(const char *relativePath) {
	kaStr path;
	fsFound found;
	// Tells where the winning copy lies: a loose file above an archive that also has the name
	// gives false.
	return CleanRelativePath(relativePath, path) && Locate(path.c_str(), nullptr, found) && found.path->pack;
}

findFile_t kaFileSystemLocal::FindFile(const char *path, bool) {
	kaStr clean;
	fsFound found;
	return CleanRelativePath(path, clean) && Locate(clean.c_str(), nullptr, found) ? FIND_YES : FIND_NO;
}

// ------------------------------------------------------------ whole files

int kaFileSystemLocal::ReadFile(const char *relativePath, void **buffer, fileTime_t *timestamp) {
	// Returns the length, or -1 when the file is missing or can't be read whole. With a buffer the
	// caller owns the block and hands it to FreeFile; without one only the length and time are
	// looked up. An empty name is a fatal error, not a missing file.
	if (!relativePath || !relativePath[0]) {
		common->FatalError("kaFileSystemLocal::ReadFile with empty name");
	}
	if (timestamp) {
		*timestamp = FILE_NOT_FOUND_TIMESTAMP;
	}
	if (buffer) {
		*buffer = nullptr;
	}
	kaStr path;
	if (!CleanRelativePath(relativePath, path)) {
		return -1;
	}
	// A prefetch of this name is used first, and waited for if it is still under way.
	if (fsPrefetch *prefetch = FindPrefetch(path.c_str())) {
		WaitForPrefetch(prefetch);
		if (!prefetch->failed) {
			const int length = prefetch->length;
			if (timestamp) {
				*timestamp = prefetch->time;
			}
			// The block passes to the caller and only the prefetch's record is dropped. A query
			// without a buffer leaves the prefetch in place for the read that follows.
			if (buffer) {
				*buffer = prefetch->buffer;
				readCount += length;
				prefetchHits++;
				FreePrefetch(prefetch);
			}
			return length;
		}
		// A failed prefetch isn't final: its block and record are dropped and the file is read the
		// ordinary way below. FreePrefetch doesn't free the block, hence the separate call.
		Mem_Free(prefetch->buffer);
		FreePrefetch(prefetch);
	}
	fsFound found;
	if (!Locate(path.c_str(), nullptr, found)) {
		return -1;
	}
	if (!buffer) {
		// only the length and time: no need to open anything
		if (fsPack *pack = found.path->pack) {
			if (timestamp) *timestamp = pack->time;
			// The archive's directory already gives the inflated size.
			return int(rzip_archive_entry(pack->archive, found.entry)->size);
		}
		if (timestamp) *timestamp = FileTime(found.osPath.c_str());
		const int64_t size = path_get_size(found.osPath.c_str());
		return size < 0 ? -1 : int(size);
	}
	// closed however the read ends: the engine heap's fatal error unwinds too
	std::unique_ptr<kaFile> f(OpenFound(path.c_str(), found, false));
	if (!f) {
		return -1;
	}
	const int length = f->Length();
	if (timestamp) {
		*timestamp = f->Timestamp();
	}
	// One byte more than the file, for the terminator set below, so that text can be parsed in
	// place. It isn't part of the returned length.
	char *data = static_cast<char *>(Mem_Alloc(length + 1));
	const int got = length > 0 ? f->Read(data, length) : 0;
	// The cast holds because OpenFound makes a kaFile_InZip for every hit in an archive.
	kaFile_InZip *inZip = found.path->pack ? static_cast<kaFile_InZip *>(f.get()) : nullptr;
	// The error has to be fetched before the reset below, which closes the entry. Even a read of
	// full length is thrown away when the entry reports an error.
	const bool damaged = inZip && rzip_file_error(inZip->GetEntry()) != RZIP_ERROR_NONE;
	f.reset();
	if (got != length || damaged) {
		if (!damaged) {
			common->Warning("kaFileSystemLocal::ReadFile: short read of %s (%d of %d bytes)", path.c_str(), got, length);
		}
		Mem_Free(data);
		// The time was set before the read, so it is taken back to keep a failure looking the same
		// to the caller wherever it happens.
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return -1;
	}
	data[length] = '\0';
	readCount += length;
	*buffer = data;
	return length;
}

void kaFileSystemLocal::FreeFile(void *buffer) {
	if (buffer) {
		Mem_Free(buffer);
	}
}

// A stored entry's bytes are checked once, the first time a view shows them.
bool kaFileSystemLocal::CheckStoredEntry(fsPack &pack, int entry) {
	if (pack.checked[size_t(entry)]) {
		return true;
	}
	rzip_file *f = rzip_file_open(pack.archive, entry, nullptr, false);
	if (!f) {
		return false;
	}
	const rzip_entry_info *info = rzip_archive_entry(pack.archive, entry);
	char piece[16384];
	// The bytes are thrown away: reading to the end is what lets the entry report an error.
	while (rzip_file_read(f, piece, sizeof(piece)) > 0) {
	}
	// Both tests are needed: no error, and as many bytes as the directory promises.
	const bool good = rzip_file_error(f) == RZIP_ERROR_NONE && rzip_file_tell(f) == info->size;
	rzip_file_close(f);
	// A failure leaves the flag false, so the next view of the entry reads it through again.
	pack.checked[size_t(entry)] = good;
	return good;
}

const void *kaFileSystemLocal::GetFileView(const char *relativePath, int *length, fileTime_t *timestamp) {
	if (length) {
		*length = 0;
	}
	if (timestamp) {
		*timestamp = FILE_NOT_FOUND_TIMESTAMP;
	}
	kaStr path;
	fsFound found;
	// A name with a prefetch gets no view, which leaves the prefetched block to ReadFile. Null
	// therefore doesn't mean that the file is missing, and a caller should be ready to read it
	// instead.
	if (!CleanRelativePath(relativePath, path) || FindPrefetch(path.c_str()) || !Locate(path.c_str(), nullptr, found)) {
		return nullptr;
	}
	fsView view = { nullptr, nullptr, nullptr };
	int size = 0;
	fileTime_t time;
	if (fsPack *pack = found.path->pack) {
		const rzip_entry_info *info = rzip_archive_entry(pack->archive, found.entry);
		size = int(info->size);
		time = pack->time;
		pack->referenced = true;
		// For a stored entry this points straight at the archive's bytes, without a copy; it is
		// null when the entry is compressed.
		view.data = rzip_archive_stored_data(pack->archive, found.entry);
		if (view.data && !CheckStoredEntry(*pack, found.entry)) {
			return nullptr;
		}
		if (!view.data) {
			// a deflated entry is viewed through an inflated copy
			void *copy = nullptr;
			// ReadFile returns -1 on failure, which can't equal the size, so a damaged entry ends
			// here. The copy then belongs to the view and is freed by ReleaseFileView or Shutdown.
			if (ReadFile(path.c_str(), &copy, nullptr) != size) {
				return nullptr;
			}
			view.data = view.copy = copy;
		}
	} else {
		filestream_handle *stream = filestream_open(found.osPath.c_str(), RETRO_VFS_FILE_ACCESS_READ,
			RETRO_VFS_FILE_ACCESS_HINT_FREQUENT_ACCESS);
		int64_t mapped = 0;
		// A loose file can be viewed only if the stream offers a mapping; otherwise the stream is
		// closed and the caller gets null.
		view.data = stream ? filestream_get_mapped_ptr(stream, &mapped) : nullptr;
		if (!view.data) {
			if (stream) filestream_close(stream);
			return nullptr;
		}
		// The stream stays open as long as the view, because the mapping belongs to it.
		view.stream = stream;
		size = int(mapped);
		time = FileTime(found.osPath.c_str());
	}
	// Only successful borrows are recorded, one record each, so every pointer handed out needs its
	// own ReleaseFileView.
	views.push_back(view);
	viewBorrow++;
	if (length) {
		*length = size;
	}
	if (timestamp) {
		*timestamp = time;
	}
	return view.data;
}

void kaFileSystemLocal::ReleaseFileView(const void *view) {
	if (!view) {
		return;
	}
	// Two views of the same stored entry share one address. Each release removes just one record,
	// the newest first, so the other borrow stays on the books.
	for (size_t i = views.size(); i-- > 0;) {
		if (views[i].data == view) {
			if (views[i].stream) filestream_close(views[i].stream);
			if (views[i].copy) Mem_Free(views[i].copy);
			views.erase(views.begin() + long(i));
			return;
		}
	}
	common->Warning("kaFileSystemLocal::ReleaseFileView: release without a borrow");
}

// ------------------------------------------------------------------ writing

// The OS path of a file to write: <the variable's folder>/<game dir>/<path>.
bool kaFileSystemLocal::WritePath(const char *relativePath, const char *basePath, kaStr &osPath) {
	kaStr path;
	if (!CleanRelativePath(relativePath, path)) {
		common->Warning("kaFileSystemLocal: refused to write '%s'", relativePath ? relativePath : "");
		return false;
	}
	// The argument is the name of a variable, such as "fs_configpath", not a folder. Null or an
	// empty variable falls back to the save path: with save "/s" and mod "m", "cfg/a.cfg" becomes
	// "/s/m/cfg/a.cfg".
	const char *base = basePath ? cvarSystem->GetCVarString(basePath) : "";
	osPath = base[0] ? base : fs_savepath.GetString();
	osPath.AppendPath(CurrentGameDir());
	osPath.AppendPath(path.c_str());
	return true;
}

kaFile *kaFileSystemLocal::OpenFileWrite(const char *relativePath, const char *basePath) {
	kaStr osPath;
	if (!WritePath(relativePath, basePath, osPath)) {
		return nullptr;
	}
	if (fs_debug.GetInteger()) {
		common->Printf("kaFileSystemLocal::OpenFileWrite: %s\n", osPath.c_str());
	}
	kaFile *f = OpenExplicitFileWrite(osPath.c_str());
	return f;
}

kaFile *kaFileSystemLocal::OpenExplicitFileWrite(const char *osPath) {
	if (!osPath || !osPath[0]) {
		return nullptr;
	}
	// The folders must exist before the stream is opened.
	MakeParentDirectories(osPath);
	// the file's bytes take the path's place only when it closes complete
	filestream_handle *stream = filestream_open_atomic(osPath);
	if (!stream) {
		return nullptr;
	}
	kaFile_Permanent *f = new kaFile_Permanent(osPath, osPath, stream, true);
	f->SetAtomicTarget(osPath);
	return f;
}

kaFile *kaFileSystemLocal::OpenFileAppend(const char *relativePath, bool sync, const char *basePath) {
	kaStr osPath;
	if (!WritePath(relativePath, basePath, osPath)) {
		return nullptr;
	}
	MakeParentDirectories(osPath.c_str());
	const unsigned hints = sync ? RETRO_VFS_FILE_ACCESS_HINT_UNBUFFERED : RETRO_VFS_FILE_ACCESS_HINT_NONE;
	// Plain write access would empty an existing file, so it is used only to create a new one. An
	// existing file is opened for update, which keeps its contents.
	const unsigned mode = IsRegularFile(osPath.c_str())
		? RETRO_VFS_FILE_ACCESS_READ_WRITE | RETRO_VFS_FILE_ACCESS_UPDATE_EXISTING
		: RETRO_VFS_FILE_ACCESS_WRITE;
	filestream_handle *stream = filestream_open(osPath.c_str(), mode, hints);
	if (!stream) {
		return nullptr;
	}
	// An update starts at the beginning of the file, so without this seek the first write would
	// overwrite old data.
	filestream_seek(stream, 0, RETRO_VFS_SEEK_POSITION_END);
	return new kaFile_Permanent(relativePath, osPath.c_str(), stream, true);
}

kaFile *kaFileSystemLocal::MakeTemporaryFile() {
	// The counter gives each temporary file a name of its own; the contents live in memory and
	// never reach the disk.
	kaStr name = kaStr::Format("*temporary %d*", ++temporaryFiles);
	return new kaFile_Memory(name.c_str());
}

int kaFileSystemLocal::WriteFile(const char *relativePath, const void *buffer, int size, const char *basePath) {
	kaStr osPath;
	// A negative size is refused before any folder is made. On success the result is the size
	// passed in, so writing an empty file returns 0 and not -1.
	if (!WritePath(relativePath, basePath, osPath) || size < 0) {
		return -1;
	}
	MakeParentDirectories(osPath.c_str());
	if (filestream_write_file_atomic(osPath.c_str(), buffer, size) != 1) {
		common->Warning("kaFileSystemLocal::WriteFile: failed to write %s", osPath.c_str());
		return -1;
	}
	return size;
}

void kaFileSystemLocal::RemoveFile(const char *relativePath) {
	kaStr osPath;
	// Removes a file only from the save path's current game directory. A copy in an archive or
	// another folder stays and may then be found again by Locate.
	if (WritePath(relativePath, "fs_savepath", osPath)) {
		filestream_delete(osPath.c_str());
	}
}

void kaFileSystemLocal::CloseFile(kaFile *f) {
	if (!f) {
		return;
	}
	// Flushed before the delete, which is what closes the file. The pointer is invalid afterwards.
	f->Flush();
	delete f;
}

void kaFileSystemLocal::CreateOSPath(const char *osPath) {
	if (osPath) {
		kaStr path = osPath;
		path.BackSlashesToSlashes();
		MakeParentDirectories(path.c_str());
	}
}

bool kaFileSystemLocal::RenameOSPath(const char *from, const char *to) {
	// filestream_rename returns 0 on success, so the comparison turns that into true.
	return from && to && from[0] && to[0] && filestream_rename(from, to) == 0;
}

void kaFileSystemLocal::RemoveOSPath(const char *osPath) {
	if (osPath && osPath[0]) {
		filestream_delete(osPath);
	}
}

// ------------------------------------------------------------ path conversion

const char *kaFileSystemLocal::RelativePathToOSPath(const char *relativePath, const char *basePath) {
	const char *base = basePath ? cvarSystem->GetCVarString(basePath) : "";
	// The fallback is fs_devpath, not the save path as in WritePath. The result lives in
	// pathBuffer, which OSPathToRelativePath shares, so it must be copied before the next call of
	// either.
	pathBuffer = base[0] ? base : fs_devpath.GetString();
	pathBuffer.AppendPath(CurrentGameDir());
	pathBuffer.AppendPath(relativePath ? relativePath : "");
	pathBuffer.BackSlashesToSlashes();
	return pathBuffer.c_str();
}

// Strips "<root>/<game dir>/": a known root first, so that a folder of the
// relative path that happens to share a game directory's name stays in it.
const char *kaFileSystemLocal::OSPathToRelativePath(const char *osPath) {
	if (!osPath) {
		return "";
	}
	kaStr path = osPath;
	path.BackSlashesToSlashes();
	// The mod comes first, then its base, then the base game; the first that matches decides.
	const char *gameDirs[3] = { fs_game.GetString(), fs_game_base.GetString(), BaseGameDir() };
	const char *roots[5] = { fs_devpath.GetString(), fs_savepath.GetString(), fs_basepath.GetString(),
		fs_configpath.GetString(), fs_cdpath.GetString() };
	for (const char *root : roots) {
		if (!root[0]) continue;
		kaStr prefix = root;
		prefix.BackSlashesToSlashes();
		for (const char *dir : gameDirs) {
			if (!dir[0]) continue;
			kaStr full = prefix;
			full.AppendPath(dir);
			full += "/";
			// The trailing slash in the prefix keeps "/g/base" from matching "/g/base2/a.map", and
			// the length test demands that something is left. With root "/g",
			// "/g/base/maps/base/a.map" gives "maps/base/a.map".
			if (path.Length() > full.Length() && FilenameCompare(path.Left(full.Length()).c_str(), full.c_str()) == 0) {
				pathBuffer = path.c_str() + full.Length();
				return pathBuffer.c_str();
			}
		}
	}
	for (const char *dir : gameDirs) {
		if (!dir[0]) continue;
		kaStr needle = kaStr("/") + dir + "/";
		// No root matched, so the first "/<game dir>/" anywhere in the path is taken, in any case:
		// "/x/base/maps/a.map" gives "maps/a.map".
		const int at = path.Find(needle.c_str(), false);
		if (at >= 0) {
			pathBuffer = path.c_str() + at + needle.Length();
			return pathBuffer.c_str();
		}
	}
	// Nothing to strip: the caller's own pointer comes back, with its backslashes unchanged,
	// rather than pathBuffer.
	return osPath;
}

// ----------------------------------------------------------------- listings

void kaFileSystemLocal::ListDirectory(const char *dir, bool folders, const char *extension,
	std::vector<kaStr> &names) const {
	// Names are appended and the vector isn't cleared, so callers can gather several folders into
	// one list. A folder that can't be opened adds nothing.
	retro_vfs_dir_handle *handle = retro_opendir(dir);
	if (!handle) {
		return;
	}
	while (retro_readdir(handle)) {
		const char *name = retro_dirent_get_name(handle);
		// Leaves out "." and ".." along with other names that begin with a dot.
		if (!name || name[0] == '.') {
			continue;
		}
		const bool isDir = retro_dirent_is_dir(handle, nullptr);
		// The extension applies to files only; a listing of folders ignores it.
		if (folders ? isDir : (!isDir && kaStr::CheckExtension(name, extension))) {
			names.push_back(name);
		}
	}
	retro_closedir(handle);
}

kaFileList *kaFileSystemLocal::ListFiles(const char *relativePath, const char *extension, bool sort,
	bool fullRelativePath, const char *gameDir) {
	kaStr folder = relativePath ? relativePath : "";
	folder.BackSlashesToSlashes();
	folder.StripTrailing('/');
	kaStr clean;
	kaFileList *list = new kaFileList;
	list->basePath = folder;
	// A refused folder name yields an empty list, not null. An empty name isn't cleaned, as it
	// stands for the top of the tree.
	if (!folder.IsEmpty() && !CleanRelativePath(folder.c_str(), clean)) {
		return list;
	}
	if (!extension) {
		extension = "";
	}
	if (gameDir && !gameDir[0]) {
		gameDir = nullptr;
	}
	// An extension of "/" asks for subfolders instead of files.
	const bool folders = strcmp(extension, "/") == 0;
	std::vector<kaStr> names;
	for (const fsSearchPath &sp : searchPaths) {
		if (gameDir && kaStr::Icmp(sp.gameDir.c_str(), gameDir) != 0) {
			continue;
		}
		if (!sp.pack) {
			if (!fs_restrict.GetBool()) {
				kaStr dir = sp.dir;
				dir.AppendPath(folder.c_str());
				ListDirectory(dir.c_str(), folders, extension, names);
			}
			continue;
		}
		const int prefix = folder.Length();
		for (int index : sp.pack->files) {
			const char *name = rzip_archive_entry(sp.pack->archive, index)->name;
			// The slash test after the prefix keeps "maps" from matching "maps2/a.map". It is
			// reached only when the prefix matched, so the name is long enough to be read there.
			if (prefix > 0 && (kaStr::Icmpn(name, folder.c_str(), prefix) != 0 || name[prefix] != '/')) {
				continue;
			}
			const char *rest = prefix > 0 ? name + prefix + 1 : name;
			const char *slash = strchr(rest, '/');
			if (folders && slash) {
				// An archive's folders are derived from its entries' names: in "maps", the entry
				// "maps/game/a.map" yields "game". The same folder comes up once for each entry
				// below it, and the pass below removes the repeats.
				names.push_back(kaStr(rest).Left(int(slash - rest)));
			} else if (!folders && !slash && kaStr::CheckExtension(rest, extension)) {
				names.push_back(rest);
			}
		}
	}
	// The same name may come from several search paths. The first is kept, so an unsorted list
	// follows the search order, highest precedence first.
	kaHashIndex seen;
	for (const kaStr &name : names) {
		kaStr entry = fullRelativePath && !folder.IsEmpty() ? folder + "/" + name : name;
		const int key = seen.MakeKey(entry.c_str(), false);
		bool repeated = false;
		for (int i = seen.First(key); i != -1 && !repeated; i = seen.Next(i)) {
			repeated = FilenameCompare(list->list[i].c_str(), entry.c_str()) == 0;
		}
		if (!repeated) {
			// Append returns the new element's index, which the hash stores so that the loop above
			// can find the text to compare.
			seen.Add(key, list->list.Append(entry));
		}
	}
	if (sort) {
		std::sort(list->list.Ptr(), list->list.Ptr() + list->list.Num(), LessForListing);
	}
	return list;
}

kaModList *kaFileSystemLocal::ListMods() {
	std::vector<kaStr> dirs;
	const char *bases[2] = { fs_basepath.GetString(), fs_savepath.GetString() };
	for (int b = 0; b < 2; b++) {
		// With one folder as both base and save path, a single listing is enough.
		if (b == 1 && strcmp(bases[0], bases[1]) == 0) {
			break;
		}
		ListDirectory(bases[b], true, "", dirs);
	}
	std::sort(dirs.begin(), dirs.end(), LessForListing);
	kaModList *list = new kaModList;
	for (size_t i = 0; i < dirs.size(); i++) {
		const kaStr &dir = dirs[i];
		// The sort put equal names side by side, so looking at the one before finds every repeat,
		// such as a mod present under both paths. The base game isn't listed as a mod.
		if (kaStr::Icmp(dir.c_str(), BaseGameDir()) == 0 || (i > 0 && kaStr::Icmp(dirs[i - 1].c_str(), dir.c_str()) == 0)) {
			continue;
		}
		// the first line of the mod's description.txt, else its name
		kaStr description = dir;
		for (int b = 0; b < 2; b++) {
			kaStr file = bases[b];
			file.AppendPath(dir.c_str());
			file.AppendPath("description.txt");
			void *text = nullptr;
			int64_t size = 0;
			if (filestream_read_file(file.c_str(), &text, &size) == 1) {
				kaStr line = static_cast<const char *>(text);
				// The library allocated this block with malloc, so it goes back with free and not
				// Mem_Free.
				free(text);
				const int end = line.Find('\n');
				if (end >= 0) line.CapLength(end);
				// Also removes the carriage return that a line ending in "\r\n" leaves behind.
				line.StripTrailingWhitespace();
				if (!line.IsEmpty()) description = line;
				// The first description.txt that can be read settles it, the base path before the
				// save path, even if its first line is blank and the folder's name stays.
				break;
			}
		}
		list->mods.Append(dir);
		list->descriptions.Append(description);
	}
	return list;
}

bool kaFileSystemLocal::HasVESK() const {
	const char *bases[2] = { fs_basepath.GetString(), fs_savepath.GetString() };
	for (const char *base : bases) {
		kaStr dir = base;
		dir.AppendPath("vesk");
		if (path_is_directory(dir.c_str())) {
			return true;
		}
	}
	return false;
}

int kaFileSystemLocal::GetNumMaps() {
	// Without a registered map counter there are no maps, and GetMapDecl then returns null for any
	// index.
	return mapCount ? mapCount() : 0;
}

const kaDict *kaFileSystemLocal::GetMapDecl(int index) {
	if (!mapDecl || index < 0 || index >= GetNumMaps()) {
		return nullptr;
	}
	if (size_t(index) >= mapKeys.size()) {
		mapKeys.resize(size_t(index) + 1);
	}
	// Every index has its own dictionary, so asking for one map doesn't overwrite another's keys.
	// Asking again for the same index clears and refills it.
	kaDict &keys = mapKeys[size_t(index)];
	keys.Clear();
	return mapDecl(index, keys) ? &keys : nullptr;
}

// "guis/assets/splash/<map>.tga" when the game has it, else the default.
void kaFileSystemLocal::FindMapScreenshot(const char *path, char *buf, int len) {
	if (!buf || len <= 0) {
		return;
	}
	kaStr map = path ? path : "";
	// "maps/game/a.map" is reduced to "a" and gives "guis/assets/splash/a.tga". The default's name
	// is returned without a test that it exists.
	map.BackSlashesToSlashes();
	map.StripPath();
	map.StripFileExtension();
	kaStr shot = kaStr("guis/assets/splash/") + map + ".tga";
	if (map.IsEmpty() || FindFile(shot.c_str()) != FIND_YES) {
		shot = "guis/assets/splash/default.tga";
	}
	kaStr::Copynz(buf, shot.c_str(), len);
}

// ------------------------------------------------------------------ counters

void kaFileSystemLocal::GetIOStats(int &probeMiss, int &pakOpens, int &viewBorrows) {
	probeMiss = osProbeMiss;
	pakOpens = pakOpen;
	viewBorrows = viewBorrow;
}

void kaFileSystemLocal::ResetIOStats() {
	osProbeMiss = pakOpen = viewBorrow = 0;
}

// ------------------------------------------------------------ pure archives

bool kaFileSystemLocal::IsPure(const fsPack &pack) const {
	// An empty list means that no restriction is in force, so every archive passes.
	if (pureChecksums.empty()) {
		return true;
	}
	for (int checksum : pureChecksums) {
		if (checksum == pack.checksum) {
			return true;
		}
	}
	return false;
}

void kaFileSystemLocal::UpdatePureServerChecksums() {
	serverChecksums.clear();
	for (const fsSearchPath &sp : searchPaths) {
		// Collected in search order, highest precedence first. One place fewer than MAX_PURE_PAKS
		// is filled, which leaves room for the closing zero.
		if (sp.pack && sp.pack->referenced && int(serverChecksums.size()) < MAX_PURE_PAKS - 1) {
			serverChecksums.push_back(sp.pack->checksum);
		}
	}
}

// A client of a pure server answers the list it adopted (its search is
// restricted to it); a server the archives its map read.
void kaFileSystemLocal::GetPureServerChecksums(int checksums[MAX_PURE_PAKS]) {
	const std::vector<int> &list = pureChecksums.empty() ? serverChecksums : pureChecksums;
	size_t i = 0;
	for (; i < list.size() && i < size_t(MAX_PURE_PAKS - 1); i++) {
		checksums[i] = list[i];
	}
	// Zero ends the list; the loop stops one short of the array's size so that it fits.
	checksums[i] = 0;
}

namespace {

std::vector<int> ChecksumList(const int list[MAX_PURE_PAKS]) {
	std::vector<int> out;
	// Zero is the end mark, so reading stops at the first one, and the last place is never taken
	// as a checksum.
	for (int i = 0; i < MAX_PURE_PAKS - 1 && list[i]; i++) {
		out.push_back(list[i]);
	}
	return out;
}

}  // namespace

fsPureReply_t kaFileSystemLocal::SetPureServerChecksums(const int pure[MAX_PURE_PAKS], int missing[MAX_PURE_PAKS]) {
	// This only compares and adopts nothing: after PURE_RESTART the list still has to go through
	// SetRestartChecksums and Restart.
	const std::vector<int> wanted = ChecksumList(pure);
	int missed = 0;
	for (int checksum : wanted) {
		bool present = false;
		for (const fsPack *pack : packs) {
			present = present || pack->checksum == checksum;
		}
		if (!present) {
			missing[missed++] = checksum;
		}
	}
	// There is room for the end mark, because the wanted list has at most MAX_PURE_PAKS - 1
	// entries.
	missing[missed] = 0;
	if (missed) {
		return PURE_MISSING;
	}
	// The vectors are compared in order, so the same archives listed in another order also call
	// for a restart.
	return wanted == pureChecksums ? PURE_OK : PURE_RESTART;
}

void kaFileSystemLocal::SetRestartChecksums(const int pure[MAX_PURE_PAKS]) {
	// Kept aside until Restart; the running search goes on with the present list.
	restartChecksums = ChecksumList(pure);
}

void kaFileSystemLocal::ClearPureChecksums() {
	pureChecksums.clear();
	restartChecksums.clear();
	serverChecksums.clear();
}

int kaFileSystemLocal::ValidateDownloadPakForChecksum(const char *osPath) {
	// The archive is opened only for its checksum and closed again without joining the search
	// list. Zero means that it couldn't be opened.
	rzip_archive *archive = osPath ? rzip_archive_open(osPath, ArchiveWarning, this) : nullptr;
	if (!archive) {
		return 0;
	}
	const int checksum = ArchiveChecksum(archive);
	rzip_archive_close(archive);
	return checksum;
}

// Any archive the server has open, named by its game directory; which of
// them are offered is the server's download table's choice.
int kaFileSystemLocal::ValidateDownloadPakForChecksum(int checksum, char path[1024]) {
	// Emptied first, so that an unknown checksum leaves an empty name and returns 0. A match
	// writes a name such as "m/pak001.pk4" and returns the archive's length in bytes.
	path[0] = '\0';
	for (const fsPack *pack : packs) {
		if (pack->checksum == checksum) {
			kaStr name = pack->gameDir;
			name.AppendPath(pack->name.c_str());
			kaStr::Copynz(path, name.c_str(), 1024);
			return pack->length;
		}
	}
	return 0;
}
