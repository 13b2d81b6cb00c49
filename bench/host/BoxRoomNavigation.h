// The box room's navigation file, written by the benchmarks that put
// monsters there (the sample game ships the room without one): one walkable
// area over the floor, clear of the walls by the monsters' half width.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "QuietHost.h"
#include "kalib/Lib.h"
#include "kalib/MapFile.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "support/AASBuilder.h"
#include "vesk/ai/AASFile.h"

namespace box_room {

// Reads files by their disk paths and writes the one file asked for to disk,
// so that the navigation writer and the map reader of this program work on
// the copied content.
class NavigationFiles : public kaFileSystem {
public:
	explicit NavigationFiles(const std::string &writeTo_) : writeTo(writeTo_) {}
	int ReadFile(const char *, void **buffer, fileTime_t *) override {
		if (buffer) {
			*buffer = nullptr;
		}
		return -1;
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = 0;
		if (timestamp) {
			*timestamp = FILE_NOT_FOUND_TIMESTAMP;
		}
		return nullptr;
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *path) override {
		std::ifstream in(path, std::ios::binary);
		if (!in) {
			return nullptr;
		}
		std::stringstream bytes;
		bytes << in.rdbuf();
		held = bytes.str();
		return new kaFile_Memory(path, held.data(), int(held.size()));
	}
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *name, const char *) override { return written = new kaFile_Memory(name); }
	void CloseFile(kaFile *f) override {
		if (f == written) {
			std::ofstream(writeTo, std::ios::binary)
				.write(written->GetDataPtr(), written->Length());
			written = nullptr;
		}
		delete f;
	}
	int GetReadCount() override { return 0; }

private:
	std::string writeTo;
	std::string held;
	kaFile_Memory *written = nullptr;
};

// Writes maps/testbox.aas48 beside the map in <base>, for the map as it is
// there (its geometry's checksum); false when it could not.
inline bool WriteNavigation(const std::string &base) {
	static const bool started = (kaLib::Init(), true);
	(void)started;
	NavigationFiles files(base + "/maps/testbox.aas48");
	kaFileSystem *const oldFiles = kaLib::fileSystem;
	kaFileSystem *const oldGlobal = fileSystem;
	kaLib::fileSystem = fileSystem = &files;
	QuietEngineText();
	kaMapFile map;
	const bool parsed = map.Parse((base + "/maps/testbox.map").c_str(), false, true);
	bool written = false;
	if (parsed) {
		AASBuilder b;
		b.settings.boundingBoxes[0] = kaBounds(kaVec3(-24, -24, 0), kaVec3(24, 24, 82));
		b.settings.numBoundingBoxes = 1;
		b.settings.fileExtension = "aas48";
		b.AddArea(kaBounds(kaVec3(-232, -232, 0), kaVec3(232, 232, 160)));
		kaAASFileLocal file;
		b.Build(file);
		written = file.Write("maps/testbox.aas48", map.GetGeometryCRC());
	}
	LoudEngineText();
	kaLib::fileSystem = oldFiles;
	fileSystem = oldGlobal;
	return written;
}

}  // namespace box_room
