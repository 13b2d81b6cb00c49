// The declaration manager's own records: the declaration record, the
// declaration files, the registered types and folders.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "framework/files/Compressor.h"
#include "kalib/Str.h"
#include "kalib/services/File.h"

class kaDeclFile;
class kaDeclManagerLocal;

// The record behind a declaration: its name, type, state, where its text came
// from and the text itself, compressed.
class kaDeclLocal : public kaDeclBase {
	friend class kaDeclFile;
	friend class kaDeclManagerLocal;

public:
	kaDeclLocal() = default;
	~kaDeclLocal() override;
	kaDeclLocal(const kaDeclLocal &) = delete;
	kaDeclLocal &operator=(const kaDeclLocal &) = delete;

	const char *GetName() const override { return name.c_str(); }
	declType_t GetType() const override { return type; }
	declState_t GetState() const override { return declState; }
	bool IsImplicit() const override;
	bool IsValid() const override { return declState != DS_UNPARSED; }
	void Invalidate() override;
	void Reload() override;
	void EnsureNotPurged() override;
	int Index() const override { return index; }
	int GetLineNum() const override { return sourceLine; }
	const char *GetFileName() const override;
	void GetText(char *text) const override;
	int GetTextLength() const override { return textLength; }
	void SetText(const char *text) override;
	bool ReplaceSourceFileText() override;
	bool SourceFileChanged() const override;
	void MakeDefault() override;
	bool EverReferenced() const override { return everReferenced; }

	bool SetDefaultText() override { return false; }
	const char *DefaultDefinition() const override { return "{ }"; }
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override {}
	size_t Size() const override;
	void List() const override;
	void Print() const override;

	// The text, uncompressed.
	std::string Text() const;
	// Makes the declaration object through the type's allocator when there is none yet.
	void AllocateSelf();
	// Parses the text (or the default) into the declaration object.
	void ParseLocal();

	kaDecl *Self() const { return self; }

private:
	void SetTextLocal(const char *text, int length);
	void FreeSelf();

	kaDecl *self = nullptr;
	kaStr name;
	declType_t type = DECL_MAX_TYPES;
	declState_t declState = DS_UNPARSED;
	int index = 0;

	std::vector<unsigned char> compressedText;  // empty: no text yet
	bool hasText = false;
	int textLength = 0;
	int checksum = 0;  // of the uncompressed text

	kaDeclFile *sourceFile = nullptr;
	int sourceTextOffset = 0;  // the text's span in the source file
	int sourceTextLength = 0;
	int sourceLine = 0;

	bool everReferenced = false;
	bool referencedThisLevel = false;
	bool redefinedInReload = false;
	bool makingDefault = false;
	kaDeclLocal *nextInFile = nullptr;
};

// One declaration file: where it was read from and the declarations it holds.
class kaDeclFile {
public:
	kaDeclFile() = default;
	kaDeclFile(const char *fileName, declType_t defaultType) : fileName(fileName), defaultType(defaultType) {}

	// Reads the file and registers (or updates) every declaration in it;
	// answers the checksum of the file, 0 when it cannot be read.
	int LoadAndParse();
	// Reads the file again when it changed on disk, or always with force.
	void Reload(bool force);

	kaStr fileName;
	declType_t defaultType = DECL_MAX_TYPES;
	fileTime_t timestamp = 0;
	int checksum = 0;
	int fileSize = 0;
	int numLines = 0;
	kaDeclLocal *decls = nullptr;

private:
	// The item starting with token: its type and name, then its braced body.
	bool ScanItem(kaLexer &src, const char *buffer, kaToken &token);
};

struct kaDeclType {
	kaStr typeName;
	declType_t type;
	kaDecl *(*allocator)();
};

struct kaDeclFolder {
	kaStr folder;
	kaStr extension;
	declType_t defaultType;
};

class kaDeclManagerLocal : public kaDeclManager {
	friend class kaDeclLocal;
	friend class kaDeclFile;

public:
	void Init() override;
	void Shutdown() override;
	void Reload(bool force) override;
	void BeginLevelLoad() override;
	void EndLevelLoad() override;
	void RegisterDeclType(const char *typeName, declType_t type, kaDecl *(*allocator)()) override;
	void RegisterDeclFolder(const char *folder, const char *extension, declType_t defaultType) override;
	int GetChecksum() const override;
	int GetNumDeclTypes() const override;
	int GetNumDecls(declType_t type) override;
	const char *GetDeclNameFromType(declType_t type) const override;
	declType_t GetDeclTypeFromName(const char *typeName) const override;
	const kaDecl *FindType(declType_t type, const char *name, bool makeDefault = true) override;
	const kaDecl *FindDeclWithoutParsing(declType_t type, const char *name, bool makeDefault = true) override;
	const kaDecl *DeclByIndex(declType_t type, int index, bool forceParse = true) override;
	void ListType(const kaCmdArgs &args, declType_t type) override;
	void PrintType(const kaCmdArgs &args, declType_t type) override;
	void MediaPrint(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void WritePrecacheCommands(kaFile *f) override;
	const kaMaterial *FindMaterial(const char *name, bool makeDefault = true) override;
	const kaDeclSkin *FindSkin(const char *name, bool makeDefault = true) override;
	const kaSoundShader *FindSound(const char *name, bool makeDefault = true) override;
	const kaMaterial *MaterialByIndex(int index, bool forceParse = true) override;
	const kaSoundShader *SoundByIndex(int index, bool forceParse = true) override;
	void SetMediaCacheHook(mediaCacheHook_t hook) override { mediaCacheHook = hook; }

	// The record of that type and name, made as an implicit one when missing
	// and makeDefault is set.
	kaDeclLocal *FindTypeWithoutParsing(declType_t type, const char *name, bool makeDefault);
	const kaDeclType *GetDeclType(int type) const;
	// The type whose keyword this is, null when none.
	const kaDeclType *FindDeclType(const char *typeName) const;

	// Whether a map is being loaded or is loaded: entity definitions then have
	// their media cached.
	bool MapLoaded() const { return mapLoaded; }
	mediaCacheHook_t MediaCacheHook() const { return mediaCacheHook; }

	// The look-up key of a name: lower case, forward slashes.
	static std::string CanonicalName(const char *name);

	// A text as kept in a record: a Huffman stream.
	std::vector<unsigned char> CompressText(const char *text, int length);

private:
	// A new record in the declaration lists; its text and source are set by the caller.
	kaDeclLocal *NewDecl(declType_t type, const char *name, kaDeclFile *file);
	void AddCommands();
	void RemoveCommands();

	bool initialized = false;
	bool insideLevelLoad = false;
	bool mapLoaded = false;
	int parseDepth = 0;  // declarations parsed while others are (a material's table, ...)
	mediaCacheHook_t mediaCacheHook = nullptr;
	kaDeclType *declTypes[DECL_MAX_TYPES] = {};
	std::vector<kaDeclFolder> declFolders;
	std::vector<kaDeclFile *> loadedFiles;
	kaDeclFile implicitDecls{"<implicit file>", DECL_MAX_TYPES};
	std::vector<kaDeclLocal *> linearLists[DECL_MAX_TYPES];
	std::unordered_map<std::string, int> hashTables[DECL_MAX_TYPES];
	// the compressor of texts, kept from one text to the next (its output
	// comes from the engine's heap and is not kept: that heap may be gone by
	// the time this object is destroyed)
	std::unique_ptr<kaCompressor> textCompressor;
};

extern kaDeclManagerLocal declManagerLocal;
