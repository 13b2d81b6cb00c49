// A declaration manager that knows nothing: every look-up finds nothing and
// every other call does nothing. Doubles derive from it and answer what they
// watch. Header only, for tests, fuzz targets and benchmarks alike.
#pragma once

#include "framework/decl/DeclManager.h"

namespace tavro_test {

class NullDeclManager : public kaDeclManager {
public:
	const kaMaterial *FindMaterial(const char *, bool) override { return nullptr; }
	void Init() override {}
	void Shutdown() override {}
	void Reload(bool) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	void RegisterDeclType(const char *, declType_t, kaDecl *(*)()) override {}
	void RegisterDeclFolder(const char *, const char *, declType_t) override {}
	int GetChecksum() const override { return 0; }
	int GetNumDeclTypes() const override { return 0; }
	int GetNumDecls(declType_t) override { return 0; }
	const char *GetDeclNameFromType(declType_t) const override { return ""; }
	declType_t GetDeclTypeFromName(const char *) const override { return DECL_MAX_TYPES; }
	const kaDecl *FindType(declType_t, const char *, bool) override { return nullptr; }
	const kaDecl *FindDeclWithoutParsing(declType_t, const char *, bool) override { return nullptr; }
	const kaDecl *DeclByIndex(declType_t, int, bool) override { return nullptr; }
	void ListType(const kaCmdArgs &, declType_t) override {}
	void PrintType(const kaCmdArgs &, declType_t) override {}
	void MediaPrint(const char *, ...) override {}
	void WritePrecacheCommands(kaFile *) override {}
	const kaDeclSkin *FindSkin(const char *, bool) override { return nullptr; }
	const kaSoundShader *FindSound(const char *, bool) override { return nullptr; }
	const kaMaterial *MaterialByIndex(int, bool) override { return nullptr; }
	const kaSoundShader *SoundByIndex(int, bool) override { return nullptr; }
	void SetMediaCacheHook(mediaCacheHook_t) override {}
};

}  // namespace tavro_test
