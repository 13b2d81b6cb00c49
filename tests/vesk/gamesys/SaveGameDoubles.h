// What the save-game streams reach besides the game core, for their tests:
// declarations by type and name (a missing one made as its type's default
// when asked), render models by name, GUIs whose saved state is one int, a
// byte builder for expected bytes, and a fixture that installs them over
// GameTest's doubles.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameCoreDouble.h"
#include "framework/decl/DeclFX.h"
#include "framework/decl/DeclParticle.h"
#include "framework/decl/DeclSkin.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "kalib/services/File.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"
#include "support/NullModelManager.h"
#include "support/NullUserInterface.h"
#include "support/TestRenderModel.h"
#include "vesk/gamesys/SaveGame.h"

// Swaps the global declaration, render model and GUI managers for in-memory ones while a SaveTest
// runs. Each manager creates what it is asked for by name and keeps it, so a name written to a
// save and looked up again in the same test leads back to the same pointer. Bytes builds the
// expected stream field by field, Contents and SaveTest::Written fetch the actual one, and Hex
// turns both into text that a failed comparison can print.
class SaveDecls : public tavro_test::NullDeclManager {
public:
	// The request is logged before the search, so asked also holds names that were not found. Type
	// and name must both match: one name under two types gives two entries.
	const kaDecl *FindType(declType_t type, const char *name, bool makeDefault) override {
		asked.push_back(name);
		for (auto &e : entries) {
			if (e->record.type == type && e->record.name == name) {
				return e->decl.get();
			}
		}
		if (!makeDefault) {
			return nullptr;
		}
		kaDecl *decl = Add(type, name);
		// Add has just appended the entry, so back() is the one to mark; declarations a test adds
		// itself stay unmarked.
		entries.back()->record.defaulted = true;
		return decl;
	}
	const kaMaterial *FindMaterial(const char *name, bool makeDefault) override {
		return static_cast<const kaMaterial *>(FindType(DECL_MATERIAL, name, makeDefault));
	}
	const kaDeclSkin *FindSkin(const char *name, bool makeDefault) override {
		return static_cast<const kaDeclSkin *>(FindType(DECL_SKIN, name, makeDefault));
	}
	// Add builds a plain kaDecl for DECL_SOUND, so the result serves as an identity or as a
	// kaDecl; don't reach kaSoundShader members through it.
	const kaSoundShader *FindSound(const char *name, bool makeDefault) override {
		return reinterpret_cast<const kaSoundShader *>(FindType(DECL_SOUND, name, makeDefault));
	}

	// Duplicates are not checked: after a second Add of the same type and name, FindType still
	// returns the first. Entries sit on the heap, so returned pointers stay valid as the vector
	// grows.
	kaDecl *Add(declType_t type, const std::string &name) {
		auto e = std::make_unique<Entry>(type, name);
		switch (type) {
		case DECL_MATERIAL: e->decl.reset(new kaMaterial); break;
		case DECL_SKIN: e->decl.reset(new kaDeclSkin); break;
		case DECL_PARTICLE: e->decl.reset(new kaDeclParticle); break;
		case DECL_FX: e->decl.reset(new kaDeclFX); break;
		default: e->decl.reset(new kaDecl); break;
		}
		// Record and declaration point at each other; the declaration finds its name through base,
		// so it must be linked before it is handed out.
		e->record.owner = e->decl.get();
		e->decl->base = &e->record;
		entries.push_back(std::move(e));
		return entries.back()->decl.get();
	}
	bool Defaulted(const kaDecl *decl) const {
		for (auto &e : entries) {
			if (e->decl.get() == decl) {
				return e->record.defaulted;
			}
		}
		return false;
	}

	struct Entry {
		Entry(declType_t type, const std::string &name) : record(nullptr, name, type, 0) {}
		tavro_test::DeclRecord record;  // outlives the declaration that points at it
		std::unique_ptr<kaDecl> decl;
	};
	std::vector<std::unique_ptr<Entry>> entries;
	std::vector<std::string> asked;
};

class SaveModels : public tavro_test::NullModelManager {
public:
	kaRenderModel *FindModel(const char *name) override {
		auto &model = models[name];
		if (!model) {
			model = std::make_unique<tavro_test::TestRenderModel>(name);
		}
		return model.get();
	}
	// Creates the model just as FindModel does, so it never reports one as absent.
	kaRenderModel *CheckModel(const char *name) override { return FindModel(name); }

	std::map<std::string, std::unique_ptr<tavro_test::TestRenderModel>> models;
};

// A GUI whose saved state is one int.
class SaveGui : public NullUserInterface {
public:
	explicit SaveGui(const std::string &name, bool uniqued = false) : name(name), uniqued(uniqued) {}
	const char *Name() const override { return name.c_str(); }
	bool IsUniqued() const override { return uniqued; }
	void StateChanged(int time, bool) override { changedAt = time; }
	// The int goes out even when failWrite is set, so a reported failure still leaves four bytes
	// in the file.
	bool WriteToSaveGame(kaFile *file) const override {
		file->WriteInt(state);
		return !failWrite;
	}
	// The read comes first, so state and the file position move even when failRead makes the
	// result false. A short read fails too.
	bool ReadFromSaveGame(kaFile *file) override { return file->ReadInt(state) == 4 && !failRead; }

	std::string name;
	bool uniqued;
	int state = 0;
	int changedAt = -1;
	bool failWrite = false;
	bool failRead = false;
};

class SaveGuis : public NullUserInterfaceManager {
public:
	// The flags are logged after the name in fixed order, as in "name load unique". The first
	// request settles uniqued; later ones get the same GUI whatever they ask for.
	kaUserInterface *FindGui(const char *name, bool autoLoad, bool needUnique, bool forceUnique) override {
		asked.push_back(std::string(name) + (autoLoad ? " load" : "") + (needUnique ? " unique" : "") +
			(forceUnique ? " force" : ""));
		auto &gui = guis[name];
		if (!gui) {
			gui = std::make_unique<SaveGui>(name, needUnique);
		}
		return gui.get();
	}

	std::map<std::string, std::unique_ptr<SaveGui>> guis;
	std::vector<std::string> asked;
};

// Expected bytes, little-endian, in the order they are appended.
struct Bytes {
	std::string b;
	Bytes &Int(int32_t v) { return Raw(&v, 4); }
	Bytes &Short(int16_t v) { return Raw(&v, 2); }
	Bytes &Byte(uint8_t v) { return Raw(&v, 1); }
	Bytes &Bool(bool v) { return Byte(v ? 1 : 0); }
	Bytes &Float(float v) { return Raw(&v, 4); }
	Bytes &Floats(std::initializer_list<float> vs) {
		for (float v : vs) Float(v);
		return *this;
	}
	// A length and the characters, with no terminator: "plain" takes 4 + 5 = 9 bytes.
	Bytes &Str(const std::string &s) {
		Int(int32_t(s.size()));
		b += s;
		return *this;
	}
	Bytes &Zeros(int n) {
		b.append(size_t(n), '\0');
		return *this;
	}
	Bytes &Raw(const void *p, size_t n) {
		b.append(static_cast<const char *>(p), n);
		return *this;
	}
};

inline std::string Hex(const std::string &bytes) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	// Unsigned, so that a byte of 0x80 or more cannot give a negative index; 0xAF becomes digits
	// 10 and 15, "af".
	for (unsigned char c : bytes) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

inline std::string Contents(kaFile_Memory &file) {
	// The explicit length keeps zero bytes, which would otherwise end the string early.
	return std::string(file.GetDataPtr(), size_t(file.Length()));
}

class SaveTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		oldModels = renderModelManager;
		oldGuis = uiManager;
		// Must follow GameTest::SetUp, which installs its own declaration manager; that class also
		// saved the previous one and puts it back in its TearDown.
		declManager = &saveDecls;
		renderModelManager = &models;
		uiManager = &guis;
	}
	void TearDown() override {
		renderModelManager = oldModels;
		uiManager = oldGuis;
		GameTest::TearDown();
	}

	// The bytes one call of the writer produces.
	template <class F>
	std::string Written(F write) {
		kaFile_Memory file("written");
		{
			kaSaveGame savefile(&file);
			write(savefile);
			savefile.Close();
		}
		// Close adds the sound world and the empty trace-model cache
		std::string bytes = Contents(file);
		// With the default "SND" the tail is 3 + 4 = 7 bytes, so a writer of one int leaves 11
		// bytes and gets its 4 back.
		return bytes.substr(0, bytes.size() - game.soundState.size() - 4);
	}

	SaveDecls saveDecls;
	SaveModels models;
	SaveGuis guis;

private:
	kaRenderModelManager *oldModels;
	kaUserInterfaceManager *oldGuis;
};
