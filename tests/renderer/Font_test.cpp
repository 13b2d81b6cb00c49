// Fonts: the three glyph files of a font folder read into the caller's record
// with every glyph field, the sheet materials found in the font's folder, and
// missing, mis-sized and shifting files refused with the warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/services/Font.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/Material.h"
#include "support/RendererDoubles.h"

namespace {

// The glyph of size s (0 small, 1 medium, 2 large) and character i that the
// test's glyph files hold: every field differs between glyphs and sizes, some
// heights and advances are negative, and character 255 is the largest of all.
glyphInfo_t ExpectedGlyph(int s, int i) {
	glyphInfo_t g = {};
	g.height = (i * 7 + s) % 50 - 5;
	g.top = i - 128 + s;
	g.bottom = -i;
	g.pitch = i * 3 + s;
	g.advance = (i * 13 + s) % 40 - 3;
	g.imageWidth = i % 17 + s;
	g.imageHeight = i % 23 + 100 * s;
	g.s1 = float(i) / 256.0f;
	g.t1 = float(s) / 4.0f + 0.125f;
	g.s2 = float(i + 1) / 256.0f;
	g.t2 = float(s + 1) / 4.0f;
	if (i == 255) {
		g.height = 1000;
		g.advance = 2000;
	}
	return g;
}

// The stored sheet name: a 6-character folder prefix that is never used, then the file name.
std::string StoredSheetName(int s, int i) { return "pre" + std::to_string(i % 10) + "x/sheet" + std::to_string(s) + "_" + std::to_string(i % 3); }

void PutInt(std::string &file, size_t at, int v) {
	const unsigned u = unsigned(v);
	for (int b = 0; b < 4; b++) file[at + b] = char((u >> (8 * b)) & 0xff);
}

void PutFloat(std::string &file, size_t at, float f) {
	int v;
	memcpy(&v, &f, 4);
	PutInt(file, at, v);
}

float GlyphScale(int s) { return 0.5f / float(1 << s); }

// A glyph file of size s holding ExpectedGlyph and StoredSheetName.
std::string GlyphFile(int s) {
	std::string file(GLYPH_FILE_BYTES, '\0');
	for (int i = 0; i < 256; i++) {
		const glyphInfo_t g = ExpectedGlyph(s, i);
		const size_t at = size_t(i) * 80;
		const int ints[7] = { g.height, g.top, g.bottom, g.pitch, g.advance, g.imageWidth, g.imageHeight };
		for (int k = 0; k < 7; k++) PutInt(file, at + 4 * k, ints[k]);
		const float floats[4] = { g.s1, g.t1, g.s2, g.t2 };
		for (int k = 0; k < 4; k++) PutFloat(file, at + 28 + 4 * k, floats[k]);
		PutInt(file, at + 44, 0x5eed0000 + i);  // a stale handle
		const std::string name = StoredSheetName(s, i);
		memcpy(&file[at + 48], name.data(), name.size());
	}
	PutFloat(file, 20480, GlyphScale(s));
	memcpy(&file[20484], "not read", 8);
	return file;
}

std::string FileName(int s) { return "fonts/test/fontImage_" + std::to_string(FONT_POINT_SIZES[s]) + ".dat"; }

// Materials as the declaration manager makes them, one per name; each starts
// in the opaque sort.
class GlyphDecls : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool makeDefault) override {
		EXPECT_TRUE(makeDefault) << name;
		std::unique_ptr<kaMaterial> &m = materials[name];
		if (!m) {
			m = std::make_unique<kaMaterial>();
			m->sort = SORT_OPAQUE;
			names[m.get()] = name;
		}
		return m.get();
	}
	std::map<std::string, std::unique_ptr<kaMaterial>> materials;
	std::map<const kaMaterial *, std::string> names;
};

// The test's file system, with two ways to misbehave: no views (files are
// read into buffers), or the length query answering a glyph file's size
// while the bytes handed over are those stored, in a block of exactly their
// size.
class GlyphFiles : public ::TestFileSystem {
public:
	int ReadFile(const char *name, void **buffer, fileTime_t *stamp) override {
		if (lie && !buffer && files.count(name)) {
			return GLYPH_FILE_BYTES;
		}
		if (!buffer || !lie) {
			return TestFileSystem::ReadFile(name, buffer, stamp);
		}
		auto it = files.find(name);
		if (it == files.end()) {
			*buffer = nullptr;
			return -1;
		}
		char *copy = new char[it->second.bytes.size()];
		memcpy(copy, it->second.bytes.data(), it->second.bytes.size());
		*buffer = copy;
		buffersOut++;
		return int(it->second.bytes.size());
	}
	const void *GetFileView(const char *name, int *length, fileTime_t *stamp) override {
		if (!views) {
			*length = 0;
			return nullptr;
		}
		return TestFileSystem::GetFileView(name, length, stamp);
	}
	bool views = true;
	bool lie = false;
};

class Font : public ::testing::Test {
protected:
	Font() {
		declManager = &decls;
		oldFileSystem = fileSystem;
		fileSystem = &files;
		memset(&font, 0xab, sizeof(font));  // RegisterFont must clear what the caller left
	}
	~Font() override {
		fileSystem = oldFileSystem;
		EXPECT_EQ(files.viewsOut, 0);
		EXPECT_EQ(files.buffersOut, 0);
	}

	void AddSizes(std::initializer_list<int> sizes) {
		for (int s : sizes) files.AddFile(FileName(s), GlyphFile(s));
	}
	const fontInfo_t &Size(int s) const {
		return s == 0 ? font.fontInfoSmall : s == 1 ? font.fontInfoMedium : font.fontInfoLarge;
	}
	std::vector<std::string> &Warnings() { return services.services.common.warnings; }
	// The largest glyph height and advance kept for size s.
	std::pair<int, int> Maxima(int s) const {
		return s == 0 ? std::make_pair(font.maxHeightSmall, font.maxWidthSmall)
			: s == 1 ? std::make_pair(font.maxHeightMedium, font.maxWidthMedium)
					 : std::make_pair(font.maxHeightLarge, font.maxWidthLarge);
	}

	// Size s holds exactly what its file says, with its sheets and maxima.
	void ExpectSizeRead(int s) {
		const fontInfo_t &f = Size(s);
		EXPECT_EQ(std::string(f.name), FileName(s));
		EXPECT_EQ(f.glyphScale, GlyphScale(s));
		int maxHeight = 0, maxWidth = 0;
		for (int i = 0; i < 256; i++) {
			SCOPED_TRACE("size " + std::to_string(s) + " glyph " + std::to_string(i));
			const glyphInfo_t &g = f.glyphs[i], e = ExpectedGlyph(s, i);
			EXPECT_EQ(g.height, e.height);
			EXPECT_EQ(g.top, e.top);
			EXPECT_EQ(g.bottom, e.bottom);
			EXPECT_EQ(g.pitch, e.pitch);
			EXPECT_EQ(g.advance, e.advance);
			EXPECT_EQ(g.imageWidth, e.imageWidth);
			EXPECT_EQ(g.imageHeight, e.imageHeight);
			EXPECT_EQ(g.s1, e.s1);
			EXPECT_EQ(g.t1, e.t1);
			EXPECT_EQ(g.s2, e.s2);
			EXPECT_EQ(g.t2, e.t2);
			const std::string sheet = StoredSheetName(s, i).substr(6);
			EXPECT_EQ(std::string(g.materialName), sheet);
			for (int k = 26; k < 32; k++) EXPECT_EQ(g.materialName[k], 0);
			if (i == 255) {
				EXPECT_EQ(g.material, nullptr);
				continue;
			}
			ASSERT_NE(g.material, nullptr);
			EXPECT_EQ(decls.names[g.material], "fonts/test/" + sheet);
			EXPECT_EQ(g.material->sort, SORT_GUI);
			maxHeight = std::max(maxHeight, e.height);
			maxWidth = std::max(maxWidth, e.advance);
		}
		EXPECT_EQ(Maxima(s), std::make_pair(maxHeight, maxWidth));
		EXPECT_LT(Maxima(s).first, 1000) << "character 255 is not measured";
	}
	// Size s is all zeros but for the file name it was to be read from.
	void ExpectSizeEmpty(int s, bool named) {
		fontInfo_t expected;
		memset(&expected, 0, sizeof(expected));
		if (named) {
			kaStr::Copynz(expected.name, FileName(s).c_str(), sizeof(expected.name));
		}
		EXPECT_EQ(memcmp(&Size(s), &expected, sizeof(expected)), 0) << "size " << s;
		EXPECT_EQ(Maxima(s), std::make_pair(0, 0));
	}

	tavro_test::RendererServices services;
	GlyphDecls decls;
	GlyphFiles files;
	fontInfoEx_t font;

private:
	kaFileSystem *oldFileSystem;
};

TEST_F(Font, ReadsAllThreeSizes) {
	for (bool views : { true, false }) {
		SCOPED_TRACE(views ? "file views" : "read buffers");
		files.views = views;
		AddSizes({ 0, 1, 2 });
		memset(&font, 0xab, sizeof(font));
		ASSERT_TRUE(tr.RegisterFont("fonts/test", font));
		for (int s = 0; s < 3; s++) ExpectSizeRead(s);
		EXPECT_EQ(font.maxHeight, 0);
		EXPECT_EQ(font.maxWidth, 0);
		EXPECT_EQ(font.name[0], '\0');
		EXPECT_TRUE(Warnings().empty());
	}
	EXPECT_EQ(decls.materials.size(), 9u) << "three sheets per size";
}

// A missing file ends the registration there: the sizes before it stay
// filled, the missing one keeps only its file name, and the rest stay zero.
TEST_F(Font, MissingSizeStopsAtThatSize) {
	struct Case {
		std::initializer_list<int> present;
		int missing;
	};
	const Case cases[] = { { { 0, 1 }, 2 }, { { 0, 2 }, 1 }, { { 1, 2 }, 0 }, { {}, 0 } };
	for (const Case &c : cases) {
		SCOPED_TRACE("missing size " + std::to_string(c.missing) + " of " + std::to_string(c.present.size()));
		files.files.clear();
		Warnings().clear();
		AddSizes(c.present);
		EXPECT_FALSE(tr.RegisterFont("fonts/test", font));
		for (int s = 0; s < c.missing; s++) ExpectSizeRead(s);
		ExpectSizeEmpty(c.missing, true);
		for (int s = c.missing + 1; s < 3; s++) ExpectSizeEmpty(s, false);
		EXPECT_EQ(Warnings(), std::vector<std::string>{ "RegisterFont: couldn't find font: '" + FileName(c.missing) + "'" });
	}
}

// Files of any other size than a glyph file's are refused before a byte is
// read, and so are files whose bytes turn out shorter or longer than their
// length query said.
TEST_F(Font, WrongSizedFilesAreRefused) {
	const int lengths[] = { 0, 80, GLYPH_FILE_BYTES - 1, GLYPH_FILE_BYTES + 1, 2 * GLYPH_FILE_BYTES };
	for (bool lie : { false, true }) {
		for (bool views : { true, false }) {
			for (int length : lengths) {
				SCOPED_TRACE(std::to_string(length) + (lie ? " bytes behind a true length" : " bytes") +
					(views ? " in a view" : " in a buffer"));
				files.lie = lie;
				files.views = views;
				files.files.clear();
				Warnings().clear();
				AddSizes({ 0, 1 });
				std::string file = GlyphFile(2);
				file.resize(size_t(length), 'x');
				files.AddFile(FileName(2), file);
				EXPECT_FALSE(tr.RegisterFont("fonts/test", font));
				ExpectSizeRead(1);
				ExpectSizeEmpty(2, true);
				EXPECT_EQ(Warnings(), std::vector<std::string>{ "RegisterFont: couldn't find font: '" + FileName(2) + "'" });
			}
		}
	}
}

// Whatever the first six characters of a stored sheet name are, the sheet is
// looked up in the font's folder; a name that fills its whole field keeps 26
// characters and is still terminated.
TEST_F(Font, SheetNamesResolveInTheFontFolder) {
	struct Case {
		std::string stored;
		std::string material;
	};
	const Case cases[] = {
		{ "fonts/sheet.tga", "fontsx/sheet.tga" },
		{ "\x01\x02\x03\x04\x05\x06sheet", "fontsx/sheet" },
		{ "abc", "fontsx/" },
		{ "123456abcdefghijklmnopqrstuvwxyz", "fontsx/abcdefghijklmnopqrstuvwxyz" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.material);
		for (int s = 0; s < 3; s++) {
			std::string file = GlyphFile(s);
			memset(&file[48], 0, 32);
			memcpy(&file[48], c.stored.data(), c.stored.size());
			files.AddFile("fontsx/fontImage_" + std::to_string(FONT_POINT_SIZES[s]) + ".dat", file);
		}
		ASSERT_TRUE(tr.RegisterFont("fontsx", font));
		const glyphInfo_t &g = font.fontInfoLarge.glyphs[0];
		EXPECT_EQ(decls.names[g.material], c.material);
		EXPECT_EQ(std::string(g.materialName), c.material.substr(7));
	}
}

}  // namespace
