// Doubles for the GUI tests: a render system that records what its 2D
// collector receives (vertices, indexes, materials, the clip flag and the
// colour set before each picture), registers synthetic fonts and hands out
// render worlds that record their definitions and views, a
// declaration manager with one material per name and tables by name, and a
// fixture that installs both over the engine core's real services. Each
// test program includes this header once.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "framework/decl/DeclTable.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "framework/services/RenderSystem.h"
#include "support/DeclRecord.h"
#include "support/EngineCore.h"
#include "support/NullRenderSystem.h"
#include "support/NullRenderWorld.h"
#include "support/RendererDoubles.h"
#include "kalib/Parser.h"
#include "kalib/services/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace gui_test {

// One picture handed to the 2D collector.
struct Pic {
	kaDrawVert verts[4];
	int indexes[6];
	const kaMaterial *material;
	bool clip;
	kaVec4 color;  // the colour in force
	float X() const { return verts[0].xyz.x; }
	float Y() const { return verts[0].xyz.y; }
	float W() const { return verts[1].xyz.x - verts[0].xyz.x; }
	float H() const { return verts[3].xyz.y - verts[0].xyz.y; }
	float S1() const { return verts[0].st.x; }
	float S2() const { return verts[1].st.x; }
	float T1() const { return verts[0].st.y; }
	float T2() const { return verts[3].st.y; }
};

// The synthetic fonts: variant v (0 small, 1 medium, 2 large) has glyph
// scale 1, advance 10·2^v, height 12·2^v ('b' and 'q' 20·2^v), top 9·2^v;
// the picture of character c spans s = c/256 .. (c+1)/256 on the variant's
// own sheet material.
inline int VariantFactor(int v) { return 1 << v; }

// A render world that keeps what it was told: how often it was emptied,
// copies of the lights and entities added and of their updates by handle,
// and the views rendered. Handles count from 0 in the order of adding.
class RecordingRenderWorld : public NullRenderWorld {
public:
	bool InitFromMap(const char *mapName) override {
		EXPECT_EQ(mapName, nullptr);
		emptied++;
		return true;
	}
	int AddLightDef(const renderLight_s *l) override {
		lightsAdded.push_back(*l);
		return int(lightsAdded.size()) - 1;
	}
	void UpdateLightDef(int handle, const renderLight_s *l) override { lightUpdates.push_back({handle, *l}); }
	int AddEntityDef(const renderEntity_s *e) override {
		entitiesAdded.push_back(*e);
		return int(entitiesAdded.size()) - 1;
	}
	void UpdateEntityDef(int handle, const renderEntity_s *e) override { entityUpdates.push_back({handle, *e}); }
	void RenderScene(const renderView_s *view) override { views.push_back(*view); }

	int emptied = 0;
	std::vector<renderLight_s> lightsAdded;
	std::vector<std::pair<int, renderLight_s>> lightUpdates;
	std::vector<renderEntity_s> entitiesAdded;
	std::vector<std::pair<int, renderEntity_s>> entityUpdates;
	std::vector<renderView_s> views;
};

class RecordingRenderSystem : public NullRenderSystem {
public:
	RecordingRenderSystem() {
		for (int v = 0; v < 3; v++) sheets[v] = std::make_unique<kaMaterial>();
	}

	int GetScreenWidth() const override { return screenWidth; }
	int GetScreenHeight() const override { return screenHeight; }
	bool RegisterFont(const char *fontName, fontInfoEx_t &font) override {
		registered.push_back(fontName);
		if (refusedFonts.count(fontName)) {
			return false;
		}
		fontInfo_t *sets[3] = {&font.fontInfoSmall, &font.fontInfoMedium, &font.fontInfoLarge};
		int *maxes[3][2] = {{&font.maxHeightSmall, &font.maxWidthSmall},
			{&font.maxHeightMedium, &font.maxWidthMedium}, {&font.maxHeightLarge, &font.maxWidthLarge}};
		for (int v = 0; v < 3; v++) {
			const int k = VariantFactor(v);
			sets[v]->glyphScale = 1.0f;
			for (int c = 0; c < 256; c++) {
				glyphInfo_t &g = sets[v]->glyphs[c];
				g = glyphInfo_t();
				g.advance = 10 * k;
				g.height = (c == 'b' || c == 'q' ? 20 : 12) * k;
				g.top = 9 * k;
				g.imageWidth = 10 * k;
				g.imageHeight = g.height;
				g.s1 = float(c) / 256.0f;
				g.s2 = float(c + 1) / 256.0f;
				g.t1 = 0.0f;
				g.t2 = 1.0f;
				g.material = sheets[v].get();
			}
			*maxes[v][0] = 20 * k;
			*maxes[v][1] = 10 * k;
		}
		font.name[0] = '\0';
		return true;
	}
	void SetColor(const kaVec4 &rgba) override {
		color = rgba;
		colorSets++;
	}
	void SetColor4(float r, float g, float b, float a) override { SetColor(kaVec4(r, g, b, a)); }
	void DrawStretchPic(const kaDrawVert *verts, const int *indexes, int vertCount, int indexCount,
		const kaMaterial *material, bool clip, float minX, float minY, float maxX, float maxY) override {
		EXPECT_EQ(vertCount, 4);
		EXPECT_EQ(indexCount, 6);
		EXPECT_EQ(minX, 0.0f);
		EXPECT_EQ(minY, 0.0f);
		EXPECT_EQ(maxX, 640.0f);
		EXPECT_EQ(maxY, 480.0f);
		Pic p;
		for (int i = 0; i < 4; i++) p.verts[i] = verts[i];
		for (int i = 0; i < 6; i++) p.indexes[i] = indexes[i];
		p.material = material;
		p.clip = clip;
		p.color = color;
		pics.push_back(p);
	}
	void DrawStretchPic(float, float, float, float, float, float, float, float, const kaMaterial *) override {
		ADD_FAILURE() << "the GUI draws through the vertex form";
	}
	void GetGLSettings(int &width, int &height) override {
		width = glWidth;
		height = glHeight;
	}
	kaRenderWorld *AllocRenderWorld() override {
		worlds.push_back(std::make_unique<RecordingRenderWorld>());
		return worlds.back().get();
	}
	void FreeRenderWorld(kaRenderWorld *world) override { freedWorlds.push_back(world); }

	// The glyph variant of a material, -1 for anything else.
	int Variant(const kaMaterial *m) const {
		for (int v = 0; v < 3; v++) {
			if (sheets[v].get() == m) return v;
		}
		return -1;
	}
	// The character a glyph picture shows, by its left texture coordinate.
	static char Glyph(const Pic &p) { return char(int(p.S1() * 256.0f + 0.5f)); }

	// The glyphs drawn, one text per baseline from the top; the glyph's
	// baseline is its top plus the variant's top distance.
	std::vector<std::string> Lines() const {
		std::map<float, std::vector<std::pair<float, char>>> rows;
		for (const Pic &p : pics) {
			const int v = Variant(p.material);
			if (v < 0) continue;
			rows[p.Y() + 9.0f * float(VariantFactor(v)) * Scale(p, v)].push_back({p.X(), Glyph(p)});
		}
		std::vector<std::string> lines;
		for (auto &row : rows) {
			std::sort(row.second.begin(), row.second.end());
			std::string s;
			for (auto &g : row.second) s += g.second;
			lines.push_back(s);
		}
		return lines;
	}
	// The text scale of a glyph picture: its height over the font height.
	static float Scale(const Pic &p, int v) {
		const char c = Glyph(p);
		const float fontHeight = float((c == 'b' || c == 'q' ? 20 : 12) * VariantFactor(v));
		return p.H() / fontHeight;
	}
	std::vector<const Pic *> Glyphs() const {
		std::vector<const Pic *> out;
		for (const Pic &p : pics) {
			if (Variant(p.material) >= 0) out.push_back(&p);
		}
		return out;
	}

	int screenWidth = 640, screenHeight = 480;
	int glWidth = 640, glHeight = 480;
	std::set<std::string> refusedFonts;
	std::vector<std::string> registered;
	std::vector<Pic> pics;
	kaVec4 color = kaVec4(0, 0, 0, 0);
	int colorSets = 0;
	std::unique_ptr<kaMaterial> sheets[3];
	// every world handed out, kept after it is freed
	std::vector<std::unique_ptr<RecordingRenderWorld>> worlds;
	std::vector<kaRenderWorld *> freedWorlds;
};

// Materials as the declaration manager makes them, one per name, each
// starting in the opaque sort, and listed by index in the order they were
// made; tables by name.
class GuiDecls : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool makeDefault) override {
		auto it = materials.find(name);
		if (it == materials.end()) {
			if (!makeDefault) return nullptr;
			auto m = std::make_unique<kaMaterial>();
			m->sort = SORT_OPAQUE;
			names[m.get()] = name;
			records.push_back(std::make_unique<tavro_test::DeclRecord>(m.get(), name, DECL_MATERIAL, int(byIndex.size())));
			m->base = records.back().get();
			byIndex.push_back(m.get());
			it = materials.emplace(name, std::move(m)).first;
		}
		return it->second.get();
	}
	int GetNumDecls(declType_t type) override { return type == DECL_MATERIAL ? int(byIndex.size()) : 0; }
	const kaMaterial *MaterialByIndex(int index, bool) override {
		return index >= 0 && index < int(byIndex.size()) ? byIndex[size_t(index)] : nullptr;
	}
	std::string NameOf(const kaMaterial *m) const {
		auto it = names.find(m);
		return it == names.end() ? std::string() : it->second;
	}
	const kaDecl *FindType(declType_t type, const char *name, bool) override {
		if (type != DECL_TABLE) return nullptr;
		for (auto &t : tables) {
			if (t.record->name == name) return t.decl.get();
		}
		return nullptr;
	}
	const kaDecl *DeclByIndex(declType_t type, int index, bool) override {
		if (type != DECL_TABLE || index < 0 || index >= int(tables.size())) return nullptr;
		return tables[size_t(index)].decl.get();
	}
	const kaSoundShader *FindSound(const char *name, bool) override {
		sounds.push_back(name);
		return nullptr;
	}
	// Gives the material of that name one stage showing the image, as a
	// loaded picture has; without an image, one of that size is made.
	kaImage *SetImage(const char *name, int width, int height, kaImage *image = nullptr) {
		kaMaterial *m = const_cast<kaMaterial *>(FindMaterial(name, true));
		if (!image) {
			images.push_back(std::make_unique<kaImage>());
			image = images.back().get();
		}
		image->uploadedWidth = width;
		image->uploadedHeight = height;
		stages.push_back(std::make_unique<shaderStage_t>());
		*stages.back() = shaderStage_t();
		stages.back()->texture.image = image;
		m->stages = stages.back().get();
		m->stageCount = 1;
		return image;
	}
	// A table declaration parsed from its text.
	void AddTable(const std::string &name, const std::string &text) {
		Table t;
		t.decl = std::make_unique<kaDeclTable>();
		t.record = std::make_unique<tavro_test::DeclRecord>(t.decl.get(), name, DECL_TABLE, int(tables.size()));
		t.decl->base = t.record.get();
		t.decl->Parse(text.c_str(), int(text.size()));
		tables.push_back(std::move(t));
	}

	struct Table {
		std::unique_ptr<kaDeclTable> decl;
		std::unique_ptr<tavro_test::DeclRecord> record;
	};
	std::map<std::string, std::unique_ptr<kaMaterial>> materials;
	std::map<const kaMaterial *, std::string> names;
	std::vector<const kaMaterial *> byIndex;  // in the order they were made
	std::vector<std::unique_ptr<tavro_test::DeclRecord>> records;
	std::vector<Table> tables;
	std::vector<std::string> sounds;
	std::vector<std::unique_ptr<kaImage>> images;
	std::vector<std::unique_ptr<shaderStage_t>> stages;
};

// The engine core's real services with the recording render system, the
// GUI declarations and the test file system installed.
class GuiTest : public EngineCoreTest {
protected:
	void SetUp() override {
		EngineCoreTest::SetUp();
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
		oldRenderSystem = renderSystem;
		renderSystem = &render;
		oldDeclManager = declManager;
		declManager = &decls;
		oldFileSystem = fileSystem;
		fileSystem = &services.files;
		com_ticNumber = 0;
	}
	void TearDown() override {
		kaDeviceContext::fonts.Clear();
		renderSystem = oldRenderSystem;
		declManager = oldDeclManager;
		fileSystem = oldFileSystem;
		EngineCoreTest::TearDown();
	}
	// The warnings printed since the last call, one line each.
	std::string TakeLogged() {
		std::string text = logged;
		logged.clear();
		return text;
	}

	RecordingRenderSystem render;
	GuiDecls decls;

private:
	kaRenderSystem *oldRenderSystem = nullptr;
	kaDeclManager *oldDeclManager = nullptr;
	kaFileSystem *oldFileSystem = nullptr;
};

// A GUI read from a text: the manager and its device context are up, the
// GUI's path is "guis/test.gui", and helpers reach its windows and send it
// events. Gui is the GUI class, a double derived from the real one or that.
template <class Gui>
class GuiTextTestOf : public GuiTest {
protected:
	void SetUp() override {
		GuiTest::SetUp();
		cvarSystem->SetCVarString("sys_lang", "english");
		uiManagerLocal.Init();
		gui.name = "guis/test.gui";
		render.pics.clear();
		TakeLogged();
	}
	void TearDown() override {
		delete gui.desktop;
		gui.desktop = nullptr;
		uiManagerLocal.Shutdown();
		GuiTest::TearDown();
	}
	bool Load(const std::string &text) {
		delete gui.desktop;
		gui.desktop = nullptr;
		kaParser src(text.c_str(), int(text.size()), "guis/test.gui", GUI_LEXER_FLAGS);
		return gui.ParseWindows(src, &dc, true);
	}
	kaWindow *Desktop() { return gui.GetDesktop(); }
	// The full window of that name anywhere in the tree, or null.
	kaWindow *Win(const char *name) {
		drawWin_t *dw = Desktop() ? Desktop()->FindChildByName(name) : nullptr;
		return dw ? dw->window : nullptr;
	}
	kaSimpleWindow *Simple(const char *name) {
		drawWin_t *dw = Desktop() ? Desktop()->FindChildByName(name) : nullptr;
		return dw ? dw->simple : nullptr;
	}
	template <class T>
	T *As(const char *name) {
		T *w = dynamic_cast<T *>(Win(name));
		EXPECT_NE(w, nullptr) << name;
		return w;
	}
	std::string Key(kaWindow *w, int key, bool down = true) {
		sysEvent_t ev = {SE_KEY, key, down ? 1 : 0, 0, nullptr};
		bool visuals = false;
		const char *r = w->HandleEvent(&ev, &visuals);
		return r ? r : "(null)";
	}
	std::string Press(kaWindow *w, int key) {
		const std::string r = Key(w, key, true);
		Key(w, key, false);
		return r;
	}
	std::string Char(kaWindow *w, int c) {
		sysEvent_t ev = {SE_CHAR, c, 0, 0, nullptr};
		bool visuals = false;
		const char *r = w->HandleEvent(&ev, &visuals);
		return r ? r : "(null)";
	}
	void Type(kaWindow *w, const char *text) {
		for (const char *p = text; *p; p++) Char(w, static_cast<unsigned char>(*p));
	}
	// The warnings printed since the log was last taken, without their frame.
	std::vector<std::string> Warnings() {
		std::vector<std::string> out;
		const std::string text = logged;
		size_t at = 0;
		while ((at = text.find("WARNING: ", at)) != std::string::npos) {
			at += 9;
			size_t end = text.find('\n', at);
			std::string w = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
			if (w.rfind("^1", 0) == 0) w = w.substr(2);
			out.push_back(w);
			at = end == std::string::npos ? text.size() : end;
		}
		return out;
	}
	bool Warned(const std::string &part) {
		for (const std::string &w : Warnings()) {
			if (w.find(part) != std::string::npos) return true;
		}
		return false;
	}

	// the manager's, through which the GUI draws its cursor too
	kaDeviceContext &dc = uiManagerLocal.dc;
	Gui gui;
};

class GuiTextTest : public GuiTextTestOf<kaUserInterfaceLocal> {};

}  // namespace gui_test
