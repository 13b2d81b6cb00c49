// Any bytes as a font's glyph files: registered as they are (through a read
// buffer and through a file view), cut or padded to a glyph file's size so
// that the glyph records are always parsed, and behind a length query that
// promises a glyph file's size whatever the bytes are. Every glyph of the
// record is then read as the GUI would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/Material.h"
#include "support/NullDeclManager.h"

namespace {

// Every sheet is the same material.
class OneMaterial : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool) override {
		if (strlen(name) >= 1024) abort();
		return &material;
	}
	kaMaterial material;
};

// The one file under every name, read into blocks of exactly its size; with
// views on it is also lent out that way, and with a promised length the
// length query answers that instead of the truth.
class GlyphFiles : public MemoryFileSystem {
public:
	void Set(const uint8_t *data, size_t size) {
		bytes.assign(reinterpret_cast<const char *>(data), size);
		SetFile(data, size);
	}
	int ReadFile(const char *name, void **buffer, fileTime_t *stamp) override {
		if (!buffer && promised >= 0) {
			return promised;
		}
		if (!buffer) {
			return MemoryFileSystem::ReadFile(name, buffer, stamp);
		}
		*buffer = Copy();
		return int(bytes.size());
	}
	const void *GetFileView(const char *name, int *length, fileTime_t *stamp) override {
		if (!views) {
			return MemoryFileSystem::GetFileView(name, length, stamp);
		}
		*length = int(bytes.size());
		return Copy();
	}
	void ReleaseFileView(const void *view) override { free(const_cast<void *>(view)); }

	bool views = false;
	int promised = -1;

private:
	void *Copy() const {
		void *copy = malloc(bytes.empty() ? 1 : bytes.size());
		memcpy(copy, bytes.data(), bytes.size());
		return copy;
	}
	std::string bytes;
};

void ReadAsTheGui(const fontInfoEx_t &font) {
	const fontInfo_t *sizes[3] = { &font.fontInfoSmall, &font.fontInfoMedium, &font.fontInfoLarge };
	volatile float sink = 0.0f;
	for (const fontInfo_t *size : sizes) {
		for (const glyphInfo_t &g : size->glyphs) {
			sink = sink + size->glyphScale * float(g.advance) + float(g.height) + float(g.top) +
				float(g.imageWidth) + float(g.imageHeight) +
				g.s1 + g.t1 + g.s2 + g.t2;
			if (memchr(g.materialName, 0, sizeof(g.materialName)) == nullptr) abort();
		}
		if (memchr(size->name, 0, sizeof(size->name)) == nullptr) abort();
	}
}

void Register(const char *folder) {
	static fontInfoEx_t font;
	tr.RegisterFont(folder, font);
	ReadAsTheGui(font);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static OneMaterial decls;
	static GlyphFiles files;
	kaLib::common = &quiet;
	common = &quiet;
	static bool started = (kaLib::Init(), true);
	(void)started;
	declManager = &decls;
	fileSystem = &files;

	// the bytes as they are
	files.Set(data, size);
	for (bool views : { false, true }) {
		files.views = views;
		files.promised = -1;
		Register("fonts/fuzz");
		// the length query promises a glyph file whatever the bytes are
		files.promised = GLYPH_FILE_BYTES;
		Register("fonts/fuzz");
	}

	// cut or padded to a glyph file, so that every record is parsed
	std::string whole(reinterpret_cast<const char *>(data), size);
	whole.resize(GLYPH_FILE_BYTES, '\0');
	files.Set(reinterpret_cast<const uint8_t *>(whole.data()), whole.size());
	files.promised = -1;
	files.views = size & 1;
	// the folder name comes from the bytes too, as a GUI's font keyword would give it
	std::string folder(reinterpret_cast<const char *>(data), size < 40 ? size : 40);
	folder.resize(strnlen(folder.c_str(), folder.size()));
	Register(folder.c_str());
	return 0;
}
