// The declaration manager: named, typed blocks of text read from declaration
// files ("table foo { ... }"), parsed into objects on first use. Every
// declaration is a kaDecl (or a class derived from it) that the manager
// allocates through its type's allocator; the manager keeps the record behind
// it (kaDeclBase): name, type, state, source file and line, and the source
// text, stored compressed until it is parsed.
#pragma once

#include <cstddef>

#include "kalib/Lexer.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"

class kaFile;
class kaMaterial;
class kaSoundShader;
class kaDeclSkin;

// Declaration types; the type names ("table", "material", ...) are the
// keywords of the declaration files.
enum declType_t {
	DECL_TABLE = 0,
	DECL_MATERIAL,
	DECL_SKIN,
	DECL_SOUND,
	DECL_ENTITYDEF,
	DECL_MODELDEF,
	DECL_FX,
	DECL_PARTICLE,
	DECL_AF,
	DECL_PDA,
	DECL_VIDEO,
	DECL_AUDIO,
	DECL_EMAIL,
	DECL_MODELEXPORT,
	DECL_MAPDEF,

	// the game may register its own types up to this number
	DECL_MAX_TYPES = 32
};

enum declState_t {
	DS_UNPARSED,
	DS_DEFAULTED,  // the text was missing or did not parse: the type's default is in use
	DS_PARSED
};

// The lexer flags every declaration parser reads its text with: a syntax
// error is reported as "file %s, line %d: %s" and reading goes on, so the
// parser can make the declaration default.
const int DECL_LEXER_FLAGS =
	LEXER_NO_STRING_CONCAT | LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_MULTICHAR_LITERALS | LEXER_ERRORS_AS_WARNINGS;

// The record behind every declaration, kept by the manager.
class kaDeclBase {
public:
	virtual ~kaDeclBase() {}
	virtual const char *GetName() const = 0;
	virtual declType_t GetType() const = 0;
	virtual declState_t GetState() const = 0;
	virtual bool IsImplicit() const = 0;
	virtual bool IsValid() const = 0;
	virtual void Invalidate() = 0;
	virtual void Reload() = 0;
	virtual void EnsureNotPurged() = 0;
	virtual int Index() const = 0;
	virtual int GetLineNum() const = 0;
	virtual const char *GetFileName() const = 0;
	virtual void GetText(char *text) const = 0;
	virtual int GetTextLength() const = 0;
	virtual void SetText(const char *text) = 0;
	virtual bool ReplaceSourceFileText() = 0;
	virtual bool SourceFileChanged() const = 0;
	virtual void MakeDefault() = 0;
	virtual bool EverReferenced() const = 0;
	virtual bool SetDefaultText() = 0;
	virtual const char *DefaultDefinition() const = 0;
	virtual bool Parse(const char *text, const int textLength) = 0;
	virtual void FreeData() = 0;
	virtual size_t Size() const = 0;
	virtual void List() const = 0;
	virtual void Print() const = 0;
};

// The base of every declaration. A derived type overrides DefaultDefinition,
// Parse, FreeData and Size (and SetDefaultText where a missing declaration
// can be made from its name, as a material from an image); the defaults
// forward to the record. A plain kaDecl parses any braced text.
class kaDecl {
public:
	kaDecl() : base(nullptr) {}
	// does nothing: the manager frees the record and calls FreeData first
	virtual ~kaDecl() {}

	// Makes the text from the name alone; false when the type cannot.
	virtual bool SetDefaultText() { return base->SetDefaultText(); }
	// The braced body that a default declaration of the type parses ("{ }" at least).
	virtual const char *DefaultDefinition() const { return base->DefaultDefinition(); }
	// Parses the whole text (type keyword, name, then the braced body; a parser
	// skips to the first "{"). On an error the parser reports it, calls
	// MakeDefault and answers false.
	virtual bool Parse(const char *text, const int textLength) { return base->Parse(text, textLength); }
	// Frees what Parse made.
	virtual void FreeData() { base->FreeData(); }
	// Bytes held, for the memory report.
	virtual size_t Size() const { return base->Size(); }
	// One line for the list commands.
	virtual void List() const { base->List(); }
	// The parsed contents for the print commands.
	virtual void Print() const { base->Print(); }

	const char *GetName() const { return base->GetName(); }
	declType_t GetType() const { return base->GetType(); }
	declState_t GetState() const { return base->GetState(); }
	// Made on demand by a look-up rather than read from a file.
	bool IsImplicit() const { return base->IsImplicit(); }
	bool IsValid() const { return base->IsValid(); }
	// Back to unparsed (the text is kept); the next look-up parses it again.
	void Invalidate() { base->Invalidate(); }
	// Reads the source file again when it changed and parses the declaration again.
	void Reload() { base->Reload(); }
	// Parses the declaration again when it was purged or invalidated.
	void EnsureNotPurged() { base->EnsureNotPurged(); }
	// The index within the declarations of its type.
	int Index() const { return base->Index(); }
	int GetLineNum() const { return base->GetLineNum(); }
	const char *GetFileName() const { return base->GetFileName(); }
	// The source text, from the type keyword to the closing brace;
	// text must hold GetTextLength() + 1 bytes.
	void GetText(char *text) const { base->GetText(text); }
	int GetTextLength() const { return base->GetTextLength(); }
	// Replaces the source text; the declaration is parsed from it on its next use.
	void SetText(const char *text) { base->SetText(text); }
	// Writes the text back over the declaration's span in its source file
	// (under fs_devpath); false when that cannot be done.
	bool ReplaceSourceFileText() { return base->ReplaceSourceFileText(); }
	bool SourceFileChanged() const { return base->SourceFileChanged(); }
	// The text becomes the type's default definition, parsed at once.
	void MakeDefault() { base->MakeDefault(); }
	bool EverReferenced() const { return base->EverReferenced(); }

	kaDeclBase *base;
};

// Makes a declaration object of class T for the registry of types.
template <class T>
inline kaDecl *kaDeclAllocator() {
	return new T;
}

class kaDeclManager {
public:
	virtual ~kaDeclManager() {}

	// Registers the engine's types, folders and commands and reads the folders.
	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// Reads every declaration file again that changed (every one with force).
	virtual void Reload(bool force) = 0;

	// Marks the start and end of a map load; declarations first used in
	// between count as referenced by the level.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;

	// A type and the class that its declarations are made of.
	virtual void RegisterDeclType(const char *typeName, declType_t type, kaDecl *(*allocator)()) = 0;
	// Reads every file of that extension below the folder (in sorted order, so
	// that indexes agree between machines); an item without a type keyword is
	// of the default type.
	virtual void RegisterDeclFolder(const char *folder, const char *extension, declType_t defaultType) = 0;

	// A checksum over the names and texts of all declarations read from files,
	// independent of the order they were read in.
	virtual int GetChecksum() const = 0;

	virtual int GetNumDeclTypes() const = 0;
	virtual int GetNumDecls(declType_t type) = 0;
	// The type's keyword; a bad type is a fatal error.
	virtual const char *GetDeclNameFromType(declType_t type) const = 0;
	// DECL_MAX_TYPES for a name that is no type.
	virtual declType_t GetDeclTypeFromName(const char *typeName) const = 0;

	// The declaration of that type and name, parsed on first use. An empty or
	// null name is looked up as "_emptyName". A missing one is made as an
	// implicit default declaration with makeDefault, else the answer is null.
	virtual const kaDecl *FindType(declType_t type, const char *name, bool makeDefault = true) = 0;
	// The same without parsing.
	virtual const kaDecl *FindDeclWithoutParsing(declType_t type, const char *name, bool makeDefault = true) = 0;
	// The declaration at that index of its type (parsed with forceParse). A
	// bad type is a fatal error, an index out of range a drop error.
	virtual const kaDecl *DeclByIndex(declType_t type, int index, bool forceParse = true) = 0;

	// The bodies of the list and print commands of a type.
	virtual void ListType(const kaCmdArgs &args, declType_t type) = 0;
	virtual void PrintType(const kaCmdArgs &args, declType_t type) = 0;

	// Prints while a map load is in progress (the media that the load touches).
	virtual void MediaPrint(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// One "touch <type> <name>" line per declaration the level referenced.
	virtual void WritePrecacheCommands(kaFile *f) = 0;

	// The typed look-ups: with makeDefault a missing one is made default, so
	// the answer is never null; without it a missing one gives null. The
	// sound look-ups answer null while declAllocators.sound was not installed
	// before Init (sound declarations are then plain declarations).
	virtual const kaMaterial *FindMaterial(const char *name, bool makeDefault = true) = 0;
	virtual const kaDeclSkin *FindSkin(const char *name, bool makeDefault = true) = 0;
	virtual const kaSoundShader *FindSound(const char *name, bool makeDefault = true) = 0;
	virtual const kaMaterial *MaterialByIndex(int index, bool forceParse = true) = 0;
	virtual const kaSoundShader *SoundByIndex(int index, bool forceParse = true) = 0;

	// Called with the dictionary of every entity definition parsed while a map
	// is loaded and no editor runs; the game installs it to cache the media
	// that the definition names. Null: none.
	typedef void (*mediaCacheHook_t)(const kaDict *dict);
	virtual void SetMediaCacheHook(mediaCacheHook_t hook) = 0;
};

// Never null: the declaration manager's own definition sets it.
extern kaDeclManager *declManager;

// The classes of materials and sound shaders belong to their own subsystems;
// each installs its allocator here when the start-up asks it to
// (RegisterDeclClasses of the render and sound systems), or a test does.
// Init registers the two types with what is installed, and with plain
// declarations while nothing is.
struct declAllocators_t {
	kaDecl *(*material)();
	kaDecl *(*sound)();
};
extern declAllocators_t declAllocators;

// Console-command bodies that list or print the declarations of one type.
template <int type>
inline void kaListDecls_f(const kaCmdArgs &args) {
	declManager->ListType(args, declType_t(type));
}
template <int type>
inline void kaPrintDecls_f(const kaCmdArgs &args) {
	declManager->PrintType(args, declType_t(type));
}

// Offers "<command> <name>" for each declaration of the type.
template <int type>
void kaCmdSystem::ArgCompletion_Decl(const kaCmdArgs &args, void (*callback)(const char *s)) {
	const int num = declManager->GetNumDecls(declType_t(type));
	for (int i = 0; i < num; i++) {
		callback(va("%s %s", args.Argv(0), declManager->DeclByIndex(declType_t(type), i, false)->GetName()));
	}
}
