// The declaration manager: the registry of types and folders, the scan of
// declaration files into records, look-ups by name and index, parsing on
// first use, defaults, reloads and the checksum.
#include "framework/decl/DeclManagerLocal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "framework/decl/DeclAF.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclFX.h"
#include "framework/decl/DeclPDA.h"
#include "framework/decl/DeclParticle.h"
#include "framework/decl/DeclSkin.h"
#include "framework/decl/DeclTable.h"
#include "framework/files/Compressor.h"
#include "framework/services/sound.h"
#include "kalib/MD5.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/FileSystem.h"

// The single manager object. Other code goes through the declManager interface pointer, while
// records and files in this unit use declManagerLocal directly to reach members such as
// implicitDecls and parseDepth.
kaDeclManagerLocal declManagerLocal;
kaDeclManager *declManager = &declManagerLocal;
// Class factories for materials and sounds, null until installed. Init reads them once when it
// registers the types, so they must be set before Init runs; a later change does not alter the
// types already registered.
declAllocators_t declAllocators = {nullptr, nullptr};

namespace {

// ---------------------------------------------------------------- compressed text

std::string DecompressText(const std::vector<unsigned char> &packed, int length) {
	std::string text(size_t(length), '\0');
	// An empty text returns before the compressor is created, so nothing is read for it.
	if (!length) {
		return text;
	}
	kaFile_Memory stored("decl text", reinterpret_cast<const char *>(packed.data()), int(packed.size()));
	std::unique_ptr<kaCompressor> in(kaCompressor::AllocHuffman());
	in->Init(&stored, false, 8);
	const int got = in->Read(&text[0], length);
	// A short read trims the string to what arrived: with length 100 and 60 characters read, the
	// result has 60. A negative count gives an empty string.
	text.resize(size_t(got < 0 ? 0 : got));
	return text;
}

// A name that can stand in the text of a default declaration without
// changing how the text reads: one plain token.
bool PlainName(const char *name) {
	for (const char *p = name; *p; p++) {
		const unsigned char c = (unsigned char)*p;
		const bool comment = c == '/' && (p[1] == '*' || p[1] == '/');
		if (!(isalnum(c) || c == '_' || c == '/' || c == '.' || c == '-' || c == ':') || comment || c >= 0x80) {
			return false;
		}
	}
	return isalpha((unsigned char)name[0]) || name[0] == '_';
}

// ---------------------------------------------------------------- commands

void ListDecls_f(const kaCmdArgs &) {
	int totalDecls = 0;
	size_t totalBytes = 0;
	for (int i = 0; i < declManager->GetNumDeclTypes(); i++) {
		// GetNumDeclTypes gives the highest registered number plus one, so there may be gaps;
		// GetNumDecls would raise a fatal error on one.
		if (!declManagerLocal.GetDeclType(i)) {
			continue;
		}
		const int num = declManager->GetNumDecls(declType_t(i));
		size_t bytes = 0;
		for (int j = 0; j < num; j++) {
			// forceParse is false, so counting memory does not parse the declarations. DeclByIndex
			// still creates the object of each one it visits.
			bytes += declManager->DeclByIndex(declType_t(i), j, false)->base->Size();
		}
		totalDecls += num;
		totalBytes += bytes;
		// The shift rounds down to whole KB. Two types of 1536 bytes each print as 1 KB, yet the
		// total below is shifted from the byte sum and prints 3 KB.
		common->Printf("%4d %-20s %6d KB\n", num, declManager->GetDeclNameFromType(declType_t(i)),
			int(bytes >> 10));
	}
	common->Printf("%d total decls, %d KB\n", totalDecls, int(totalBytes >> 10));
}

void ReloadDecls_f(const kaCmdArgs &args) {
	// "reloadDecls all" reads every loaded file again; without it a file is read only when its
	// size or time differs from the recorded one.
	const bool force = !kaStr::Icmp(args.Argv(1), "all");
	common->Printf(force ? "reloading all decl files:\n" : "reloading changed decl files:\n");
	declManager->Reload(force);
}

void TouchDecl_f(const kaCmdArgs &args) {
	if (args.Argc() != 3) {
		common->Printf("usage: touch <type> <name>\n");
		return;
	}
	const declType_t type = declManager->GetDeclTypeFromName(args.Argv(1));
	if (type == DECL_MAX_TYPES) {
		common->Printf("unknown decl type '%s'\n", args.Argv(1));
		return;
	}
	// makeDefault is false, so touching an unknown name creates no implicit record and prints
	// nothing here. A known name is parsed if needed and marked as referenced.
	// WritePrecacheCommands writes lines in this command's form.
	declManager->FindType(type, args.Argv(2), false);
}

// The list and print commands of the engine's types.
struct typeCommands_t {
	const char *list, *print;
	cmdFunction_t listFn, printFn;
	argCompletion_t completion;
	const char *listHelp, *printHelp;
};

// The type is a template argument because a command function receives only its arguments; each
// type therefore needs its own instance of the list, print and completion functions.
#define DECL_COMMANDS(type, listName, printName, what)                                                        \
	{listName, printName, kaListDecls_f<type>, kaPrintDecls_f<type>, kaCmdSystem::ArgCompletion_Decl<type>, \
		"lists " what, "prints one of the " what}

const typeCommands_t typeCommands[] = {
	DECL_COMMANDS(DECL_TABLE, "listTables", "printTable", "tables"),
	DECL_COMMANDS(DECL_MATERIAL, "listMaterials", "printMaterial", "materials"),
	DECL_COMMANDS(DECL_SKIN, "listSkins", "printSkin", "skins"),
	DECL_COMMANDS(DECL_SOUND, "listSoundShaders", "printSoundShader", "sound shaders"),
	DECL_COMMANDS(DECL_ENTITYDEF, "listEntityDefs", "printEntityDef", "entity definitions"),
	DECL_COMMANDS(DECL_FX, "listFX", "printFX", "effects"),
	DECL_COMMANDS(DECL_PARTICLE, "listParticles", "printParticle", "particle systems"),
	DECL_COMMANDS(DECL_AF, "listAF", "printAF", "articulated figures"),
	DECL_COMMANDS(DECL_PDA, "listPDAs", "printPDA", "PDAs"),
	DECL_COMMANDS(DECL_VIDEO, "listVideos", "printVideo", "videos"),
	DECL_COMMANDS(DECL_AUDIO, "listAudios", "printAudio", "audio logs"),
	DECL_COMMANDS(DECL_EMAIL, "listEmails", "printEmail", "e-mails"),
	DECL_COMMANDS(DECL_MAPDEF, "listMapDefs", "printMapDef", "map definitions"),
};

#undef DECL_COMMANDS

}  // namespace

// ---------------------------------------------------------------- the record

kaDeclLocal::~kaDeclLocal() {
	FreeSelf();
}

// Data is freed before the object is deleted, and the pointer is cleared so a second call does
// nothing. Shutdown depends on that: it deletes self beforehand, and the destructor must then find
// null.
void kaDeclLocal::FreeSelf() {
	if (self) {
		self->FreeData();
		delete self;
		self = nullptr;
	}
}

// Implicit means owned by the manager's implicitDecls list, not by a file on disk. ScanItem ends
// this state by moving the record to the file that defines it.
bool kaDeclLocal::IsImplicit() const {
	return sourceFile == &declManagerLocal.implicitDecls;
}

const char *kaDeclLocal::GetFileName() const {
	return sourceFile ? sourceFile->fileName.c_str() : "*invalid*";
}

// Stores the text packed, with length and checksum taken from the unpacked characters so that
// ScanItem can compare them with a file's text. hasText is separate from the length, so an empty
// text still differs from having none.
void kaDeclLocal::SetTextLocal(const char *text, int length) {
	compressedText = declManagerLocal.CompressText(text, length);
	textLength = length;
	hasText = true;
	checksum = int(MD5_BlockChecksum(text, length));
}

std::string kaDeclLocal::Text() const {
	return hasText ? DecompressText(compressedText, textLength) : std::string();
}

// The caller's buffer must hold the text length plus one byte for the terminator; no size is
// checked here.
void kaDeclLocal::GetText(char *text) const {
	const std::string t = Text();
	memcpy(text, t.data(), t.size());
	text[t.size()] = '\0';
}

// Changes only the stored text. The state and the parsed data stay as they are until ParseLocal
// runs again, for example after Invalidate and the next look-up by FindType.
void kaDeclLocal::SetText(const char *text) {
	SetTextLocal(text, int(strlen(text)));
}

// Only marks the record: the object, its data and the text all remain, and pointers to the object
// stay valid. The new parse comes with EnsureNotPurged, FindType or a DeclByIndex that forces
// parsing.
void kaDeclLocal::Invalidate() {
	declState = DS_UNPARSED;
}

void kaDeclLocal::EnsureNotPurged() {
	if (declState == DS_UNPARSED) {
		ParseLocal();
	}
}

// The file is read again first if it changed, so that the parse below sees its current text. The
// parse itself happens whether or not the file changed.
void kaDeclLocal::Reload() {
	if (sourceFile && !IsImplicit()) {
		sourceFile->Reload(false);
	}
	ParseLocal();
}

// Compares size and time only, without loading the contents. Implicit records, and files with no
// recorded size, report no change.
bool kaDeclLocal::SourceFileChanged() const {
	if (!sourceFile || IsImplicit() || sourceFile->fileSize <= 0) {
		return false;
	}
	fileTime_t time = 0;
	const int length = fileSystem->ReadFile(GetFileName(), nullptr, &time);
	return length != sourceFile->fileSize || time != sourceFile->timestamp;
}

// Creates the typed object once and keeps it. Later parses refill the same object, which is why a
// pointer handed out earlier survives a reload. A type without an allocator gets a plain kaDecl.
void kaDeclLocal::AllocateSelf() {
	if (self) {
		return;
	}
	const kaDeclType *declType = declManagerLocal.GetDeclType(type);
	self = declType && declType->allocator ? declType->allocator() : new kaDecl;
	self->base = this;
}

// Fills the object from the stored text, creating it if needed. On return the state is DS_PARSED
// or DS_DEFAULTED. Old data is freed first, so a repeated parse starts from an empty object.
void kaDeclLocal::ParseLocal() {
	AllocateSelf();
	self->FreeData();
	if (!hasText) {
		// an implicit declaration: its type may make it from the name (a
		// material from the image of that name), else it is the default
		if (!self->SetDefaultText()) {
			common->Warning("%s '%s' not found: using its default",
				declManagerLocal.GetDeclNameFromType(type), name.c_str());
			MakeDefault();
			return;
		}
	}
	// Set before parsing, for two reasons. If the parse leads back to this same declaration,
	// FindType no longer sees DS_UNPARSED and does not start it again. And a parser that calls
	// MakeDefault itself leaves DS_DEFAULTED, which the check after the parse can tell apart from
	// an unhandled failure.
	declState = DS_PARSED;
	// a declaration that names another (a material its table, a particle its
	// material) parses it inside its own parse: a long chain of them is cut
	const kaNestingLevel level(declManagerLocal.parseDepth);
	if (level.TooDeep()) {
		common->Warning("file %s, line %d: %s '%s' read inside more than %d other declarations: using its default",
			GetFileName(), GetLineNum(), declManagerLocal.GetDeclNameFromType(type), name.c_str(), LEXER_MAX_NESTING);
		MakeDefault();
		return;
	}
	// Held as a local copy for the whole parse, because MakeDefault may replace the stored text
	// while the parser is still reading this one.
	const std::string text = Text();
	// a parser that fails reports the line and makes the declaration default;
	// one that fails without doing so is made default here
	if (!self->Parse(text.c_str(), int(text.size())) && declState == DS_PARSED) {
		MakeDefault();
	}
	// the game caches the media an entity definition names while a map loads
	// or runs; the editing tools that build maps do not want it
	if (type == DECL_ENTITYDEF && declManagerLocal.MapLoaded() && declManagerLocal.MediaCacheHook() &&
		!(com_editors & (0x2 | 0x800))) {
		const kaDeclEntityDef *def = dynamic_cast<const kaDeclEntityDef *>(self);
		if (def) {
			declManagerLocal.MediaCacheHook()(&def->dict);
		}
	}
}

// Replaces the stored text with the type's default definition and parses it. The file's own text
// is lost from the record, so the next scan of that file normally finds a different checksum,
// takes the file's text again and gives it another try.
void kaDeclLocal::MakeDefault() {
	AllocateSelf();
	const char *typeName = declManagerLocal.GetDeclNameFromType(type);
	// Reached a second time when the parser rejects the default text and calls MakeDefault in
	// turn. Without this stop the two would call each other without end.
	if (makingDefault) {
		common->FatalError("kaDecl::MakeDefault: the default of %s '%s' does not parse", typeName, name.c_str());
	}
	makingDefault = true;
	declState = DS_DEFAULTED;
	self->FreeData();
	const kaStr body = self->DefaultDefinition();
	// For a table foo with the body "{ }" the text is "table foo { }". A name that is not plain,
	// such as "my table", is left out and the body stands alone, so the name cannot alter how the
	// text reads.
	const kaStr text = PlainName(name) ? kaStr::Format("%s %s %s", typeName, name.c_str(), body.c_str()) : body;
	SetTextLocal(text.c_str(), text.Length());
	// Calls the object's parser directly. ParseLocal would set the state to DS_PARSED and answer a
	// failure with another MakeDefault.
	const bool parsed = self->Parse(text.c_str(), text.Length());
	makingDefault = false;
	if (!parsed) {
		common->FatalError("kaDecl::MakeDefault: the default of %s '%s' does not parse", typeName, name.c_str());
	}
	declState = DS_DEFAULTED;
}

// A plain declaration reads a braced body and keeps nothing of it.
bool kaDeclLocal::Parse(const char *text, const int length) {
	kaLexer src(DECL_LEXER_FLAGS);
	src.LoadMemory(text, length, GetFileName(), GetLineNum());
	src.SkipUntilString("{");
	src.SkipBracedSection(false);
	return !src.HadError();
}

// Counts the record, a plain kaDecl, the name and the packed text. What a derived type holds after
// parsing is not included.
size_t kaDeclLocal::Size() const {
	return sizeof(kaDecl) + sizeof(kaDeclLocal) + size_t(name.Allocated()) + compressedText.capacity();
}

void kaDeclLocal::List() const {
	common->Printf("%s%s\n", declState == DS_DEFAULTED ? "D " : "  ", name.c_str());
}

void kaDeclLocal::Print() const {
	common->Printf("%s\n", Text().c_str());
}

// Writes the text over its span in the source file, under the development
// path, when the file on disk still holds what was read from it.
bool kaDeclLocal::ReplaceSourceFileText() {
	common->Printf("Writing '%s' to '%s'...\n", name.c_str(), GetFileName());
	if (!sourceFile || IsImplicit()) {
		common->Warning("Can't save implicit declaration %s.", name.c_str());
		return false;
	}
	void *buffer = nullptr;
	const int oldLength = fileSystem->ReadFile(GetFileName(), &buffer);
	if (oldLength < 0 || !buffer) {
		common->Warning("couldn't read %s", GetFileName());
		return false;
	}
	// Size and checksum must match what LoadAndParse recorded, since the stored offset and length
	// are only meaningful in those exact bytes. The last test keeps the span inside the buffer.
	const bool unchanged = oldLength == sourceFile->fileSize &&
		int(MD5_BlockChecksum(buffer, oldLength)) == sourceFile->checksum &&
		sourceTextOffset + sourceTextLength <= oldLength;
	if (!unchanged) {
		fileSystem->FreeFile(buffer);
		common->Warning("%s changed since it was read: not writing '%s'", GetFileName(), name.c_str());
		return false;
	}
	const std::string text = Text();
	std::string file(static_cast<const char *>(buffer), size_t(oldLength));
	fileSystem->FreeFile(buffer);
	// Only this declaration's span is exchanged; comments and other declarations around it are
	// kept byte for byte.
	file.replace(size_t(sourceTextOffset), size_t(sourceTextLength), text);
	if (fileSystem->WriteFile(GetFileName(), file.data(), int(file.size()), "fs_devpath") != int(file.size())) {
		common->Warning("couldn't write %s", GetFileName());
		return false;
	}

	// the declarations after this one moved
	const int delta = int(text.size()) - sourceTextLength;
	for (kaDeclLocal *d = sourceFile->decls; d; d = d->nextInFile) {
		if (d != this && d->sourceTextOffset > sourceTextOffset) {
			d->sourceTextOffset += delta;
		}
	}
	sourceTextLength = int(text.size());
	// Size, checksum and time are brought up to the file just written. Otherwise the next unforced
	// reload would see a change, and a second save would refuse to write.
	sourceFile->fileSize = int(file.size());
	sourceFile->checksum = int(MD5_BlockChecksum(file.data(), int(file.size())));
	fileSystem->ReadFile(GetFileName(), nullptr, &sourceFile->timestamp);
	return true;
}

// ---------------------------------------------------------------- declaration files

int kaDeclFile::LoadAndParse() {
	void *buffer = nullptr;
	const int length = fileSystem->ReadFile(fileName.c_str(), &buffer, &timestamp);
	if (length < 0 || !buffer) {
		common->Warning("couldn't load %s", fileName.c_str());
		return 0;
	}
	fileSize = length;
	checksum = int(MD5_BlockChecksum(buffer, length));
	// ScanItem sets this flag on each declaration it accepts. Clearing it first lets a scan tell a
	// true duplicate within the file from a declaration known since an earlier load.
	for (kaDeclLocal *d = decls; d; d = d->nextInFile) {
		d->redefinedInReload = false;
	}

	kaLexer src(DECL_LEXER_FLAGS);
	src.LoadMemory(static_cast<const char *>(buffer), length, fileName.c_str());
	kaToken token;
	while (src.ReadToken(&token)) {
		if (!ScanItem(src, static_cast<const char *>(buffer), token)) {
			break;
		}
	}
	numLines = src.GetLineNum();
	// Freed only after the scan, because ScanItem cuts the texts out of this buffer by offset.
	fileSystem->FreeFile(buffer);
	return checksum;
}

// Handles one item, starting from a token already read. Returns true to go on with the next item,
// even after a reported mistake, and false when the file ended inside an item or its body could
// not be closed.
bool kaDeclFile::ScanItem(kaLexer &src, const char *buffer, kaToken &token) {
	// Taken before more tokens are read, so the stored text begins at the type word, or at the
	// name if there is no type, without the white space and comments before it.
	const int startMarker = src.GetLastWhiteSpaceEnd();
	const int startLine = src.GetLineNum();
	if (token.type == TT_PUNCTUATION) {
		src.Warning("expected a declaration type or name, found '%s'", token.c_str());
		// a stray brace or mark: skip it, or its section, and go on
		if (token == "{") {
			src.SkipBracedSection(false);
		}
		return true;
	}

	// "type name { ... }", or "name { ... }" of the folder's type
	declType_t identifiedType = defaultType;
	// The type word takes precedence over the folder's default type. In a material folder, "skin {
	// }" is therefore read as a skin that lacks its name, not as a material called skin.
	const kaDeclType *declType = declManagerLocal.FindDeclType(token.c_str());
	if (declType) {
		identifiedType = declType->type;
		if (!src.ReadToken(&token)) {
			src.Warning("missing the name of a %s", declType->typeName.c_str());
			return false;
		}
		if (token.type == TT_PUNCTUATION) {
			src.Warning("missing the name of a %s", declType->typeName.c_str());
			if (token == "{") {
				src.SkipBracedSection(false);
			}
			return true;
		}
	} else if (identifiedType == DECL_MAX_TYPES || !declManagerLocal.GetDeclType(identifiedType)) {
		src.Warning("unknown decl type '%s'", token.c_str());
		src.SkipUntilString("{");
		src.SkipBracedSection(false);
		return true;
	}
	const kaStr name = token;

	// anything up to the body belongs to the declaration's text
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing '{' after %s '%s'", declManagerLocal.GetDeclNameFromType(identifiedType), name.c_str());
			return false;
		}
		// The token type is checked too, so a quoted "{" before the body does not count as its
		// start.
		if (token == "{" && token.type == TT_PUNCTUATION) {
			break;
		}
		// A closing brace here means the body never opened. Stopping at it gives up this item
		// only, instead of taking the body of the next declaration.
		if (token == "}" && token.type == TT_PUNCTUATION) {
			src.Warning("missing '{' after %s '%s'", declManagerLocal.GetDeclNameFromType(identifiedType), name.c_str());
			return true;
		}
	}
	if (!src.SkipBracedSection(false)) {
		src.Warning("%s '%s' has no closing brace", declManagerLocal.GetDeclNameFromType(identifiedType), name.c_str());
		return false;
	}
	const int endMarker = src.GetFileOffset();
	// For "table foo { 1 }" starting at offset 100, the end marker is 115 and the size 15, closing
	// brace included.
	const int size = endMarker - startMarker;

	// Asked without makeDefault, so an unknown name returns null and becomes a new record of this
	// file, not an implicit one.
	kaDeclLocal *decl = declManagerLocal.FindTypeWithoutParsing(identifiedType, name.c_str(), false);
	if (decl) {
		if (decl->sourceFile == this && decl->redefinedInReload) {
			src.Warning("%s '%s' defined again in the same file (first on line %d): the first is kept",
				declManagerLocal.GetDeclNameFromType(identifiedType), name.c_str(), decl->sourceLine);
			return true;
		}
		// The file loaded first wins. RegisterDeclFolder sorts the names, so within a folder the
		// winner does not depend on the order in which the file system lists them.
		if (decl->sourceFile != this && !decl->IsImplicit()) {
			common->Warning("%s '%s' defined in %s, line %d and in %s, line %d: the first is kept",
				declManagerLocal.GetDeclNameFromType(identifiedType), name.c_str(), decl->GetFileName(),
				decl->sourceLine, fileName.c_str(), startLine);
			return true;
		}
		if (decl->IsImplicit()) {
			// made default before its file was read: this file defines it now
			kaDeclLocal **link = &declManagerLocal.implicitDecls.decls;
			while (*link != decl) {
				link = &(*link)->nextInFile;
			}
			*link = decl->nextInFile;
			// The record changes owner but keeps its index and object, so pointers and indices
			// obtained while it was implicit still lead to it.
			decl->sourceFile = this;
			decl->nextInFile = decls;
			decls = decl;
			// Forces the branch below to store the file's text, even if it equals the default text
			// held until now.
			decl->hasText = false;
		}
	} else {
		decl = declManagerLocal.NewDecl(identifiedType, name.c_str(), this);
	}
	decl->redefinedInReload = true;
	decl->sourceTextOffset = startMarker;
	decl->sourceTextLength = size;
	decl->sourceLine = startLine;

	const int textChecksum = int(MD5_BlockChecksum(buffer + startMarker, size));
	// Unchanged text leaves the parsed data alone, so reloading a file parses again only the
	// declarations that were edited.
	if (!decl->hasText || textChecksum != decl->checksum || decl->textLength != size) {
		// Must be read before the state is reset below. A declaration nobody has parsed yet stays
		// unparsed until its first use.
		const bool wasParsed = decl->declState != DS_UNPARSED;
		decl->SetTextLocal(buffer + startMarker, size);
		decl->declState = DS_UNPARSED;
		// the game may hold the declaration: a changed one it used is parsed again at once
		if (wasParsed) {
			decl->ParseLocal();
		}
	}
	return true;
}

// Unless forced, a file whose size and time both match the recorded ones is not read.
void kaDeclFile::Reload(bool force) {
	if (!force) {
		fileTime_t time = 0;
		const int length = fileSystem->ReadFile(fileName.c_str(), nullptr, &time);
		if (length == fileSize && time == timestamp) {
			return;
		}
	}
	LoadAndParse();
}

// ---------------------------------------------------------------- the manager

// Texts are kept compressed: most declarations are never parsed, and their
// texts repeat the same keywords. One compressor serves every text.
std::vector<unsigned char> kaDeclManagerLocal::CompressText(const char *text, int length) {
	if (!textCompressor) {
		textCompressor.reset(kaCompressor::AllocHuffman());
	}
	kaFile_Memory packedText("decl text");
	textCompressor->Init(&packedText, true, 8);
	textCompressor->Write(text, length);
	// The stream is finished before its bytes are copied out, so that the copy holds the complete
	// text.
	textCompressor->FinishCompress();
	const unsigned char *data = reinterpret_cast<const unsigned char *>(packedText.GetDataPtr());
	return std::vector<unsigned char>(data, data + packedText.Length());
}

// Makes the key for the name tables: "Textures\Wall" and "textures/wall" both become
// "textures/wall". Look-ups, new records and the checksum must all use it, or equal names would
// count as different.
std::string kaDeclManagerLocal::CanonicalName(const char *name) {
	std::string key(name);
	for (char &c : key) {
		c = c == '\\' ? '/' : char(tolower((unsigned char)c));
	}
	return key;
}

void kaDeclManagerLocal::Init() {
	common->Printf("----- Initializing Decls -----\n");
	if (initialized) {
		return;
	}
	// Types come before folders: registering a folder scans its files at once, and ScanItem can
	// only recognise types that are already registered. With no installed class, materials and
	// sounds become plain declarations.
	RegisterDeclType("table", DECL_TABLE, kaDeclAllocator<kaDeclTable>);
	RegisterDeclType("material", DECL_MATERIAL, declAllocators.material ? declAllocators.material : kaDeclAllocator<kaDecl>);
	RegisterDeclType("skin", DECL_SKIN, kaDeclAllocator<kaDeclSkin>);
	RegisterDeclType("sound", DECL_SOUND, declAllocators.sound ? declAllocators.sound : kaDeclAllocator<kaDecl>);
	RegisterDeclType("entityDef", DECL_ENTITYDEF, kaDeclAllocator<kaDeclEntityDef>);
	RegisterDeclType("mapDef", DECL_MAPDEF, kaDeclAllocator<kaDeclEntityDef>);
	RegisterDeclType("fx", DECL_FX, kaDeclAllocator<kaDeclFX>);
	RegisterDeclType("particle", DECL_PARTICLE, kaDeclAllocator<kaDeclParticle>);
	RegisterDeclType("articulatedFigure", DECL_AF, kaDeclAllocator<kaDeclAF>);
	RegisterDeclType("pda", DECL_PDA, kaDeclAllocator<kaDeclPDA>);
	RegisterDeclType("email", DECL_EMAIL, kaDeclAllocator<kaDeclEmail>);
	RegisterDeclType("video", DECL_VIDEO, kaDeclAllocator<kaDeclVideo>);
	RegisterDeclType("audio", DECL_AUDIO, kaDeclAllocator<kaDeclAudio>);
	initialized = true;

	RegisterDeclFolder("materials", ".mtr", DECL_MATERIAL);
	RegisterDeclFolder("skins", ".skin", DECL_SKIN);
	RegisterDeclFolder("sound", ".sndshd", DECL_SOUND);
	AddCommands();
}

void kaDeclManagerLocal::AddCommands() {
	cmdSystem->AddCommand("listDecls", ListDecls_f, CMD_FL_SYSTEM, "lists all decls");
	cmdSystem->AddCommand("reloadDecls", ReloadDecls_f, CMD_FL_SYSTEM, "reloads decls");
	cmdSystem->AddCommand("touch", TouchDecl_f, CMD_FL_SYSTEM, "touches a decl");
	for (const typeCommands_t &c : typeCommands) {
		cmdSystem->AddCommand(c.list, c.listFn, CMD_FL_SYSTEM, c.listHelp);
		cmdSystem->AddCommand(c.print, c.printFn, CMD_FL_SYSTEM, c.printHelp, c.completion);
	}
}

void kaDeclManagerLocal::RemoveCommands() {
	cmdSystem->RemoveCommand("listDecls");
	cmdSystem->RemoveCommand("reloadDecls");
	cmdSystem->RemoveCommand("touch");
	for (const typeCommands_t &c : typeCommands) {
		cmdSystem->RemoveCommand(c.list);
		cmdSystem->RemoveCommand(c.print);
	}
}

// Frees all records, types and files and returns to the state Init expects, so the manager can be
// started again. Pointers to declarations are invalid afterwards.
void kaDeclManagerLocal::Shutdown() {
	if (!initialized) {
		return;
	}
	RemoveCommands();
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		// a declaration's FreeData may look up others: free every one first
		for (kaDeclLocal *decl : linearLists[i]) {
			if (decl->self) {
				decl->self->FreeData();
			}
		}
	}
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		for (kaDeclLocal *decl : linearLists[i]) {
			// The object is deleted here and its pointer cleared, so the record's destructor does
			// not call FreeData again when other declarations are already gone.
			delete decl->self;
			decl->self = nullptr;
			delete decl;
		}
		linearLists[i].clear();
		hashTables[i].clear();
		delete declTypes[i];
		declTypes[i] = nullptr;
	}
	for (kaDeclFile *file : loadedFiles) {
		delete file;
	}
	loadedFiles.clear();
	// implicitDecls is a member and not in loadedFiles. Its records were deleted with the lists
	// above, so only the head of its chain needs clearing.
	implicitDecls.decls = nullptr;
	declFolders.clear();
	insideLevelLoad = mapLoaded = false;
	mediaCacheHook = nullptr;
	initialized = false;
}

// Visits the files already loaded; it does not search the folders for new ones.
void kaDeclManagerLocal::Reload(bool force) {
	for (kaDeclFile *file : loadedFiles) {
		file->Reload(force);
	}
}

// Starts a new set of referenced declarations for this level. everReferenced is left alone, and
// mapLoaded stays true after EndLevelLoad, until Shutdown.
void kaDeclManagerLocal::BeginLevelLoad() {
	insideLevelLoad = true;
	mapLoaded = true;
	for (auto &list : linearLists) {
		for (kaDeclLocal *decl : list) {
			decl->referencedThisLevel = false;
		}
	}
}

void kaDeclManagerLocal::EndLevelLoad() {
	insideLevelLoad = false;
}

// The number is checked because it indexes declTypes. For a number already in use the first
// registration stands and the new one is ignored.
void kaDeclManagerLocal::RegisterDeclType(const char *typeName, declType_t type, kaDecl *(*allocator)()) {
	if (type < 0 || type >= DECL_MAX_TYPES) {
		common->Warning("kaDeclManager::RegisterDeclType: type '%s' has the bad number %d", typeName, int(type));
		return;
	}
	if (declTypes[type]) {
		common->Warning("decl type '%s' already exists", typeName);
		return;
	}
	declTypes[type] = new kaDeclType{typeName, type, allocator};
}

// Registers a folder and loads its matching files at once. The same folder and extension, compared
// without case, is accepted only once.
void kaDeclManagerLocal::RegisterDeclFolder(const char *folder, const char *extension, declType_t defaultType) {
	for (const kaDeclFolder &f : declFolders) {
		if (!f.folder.Icmp(folder) && !f.extension.Icmp(extension)) {
			return;
		}
	}
	declFolders.push_back({folder, extension, defaultType});

	// sorted, so that every machine numbers the declarations the same way
	kaFileList *list = fileSystem->ListFiles(folder, extension, true);
	if (!list) {
		return;
	}
	std::vector<std::string> names;
	for (int i = 0; i < list->GetNumFiles(); i++) {
		names.push_back(std::string(folder) + "/" + list->GetFile(i));
	}
	fileSystem->FreeFileList(list);
	std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
		return kaStr::IcmpPath(a.c_str(), b.c_str()) < 0;
	});

	for (const std::string &name : names) {
		bool known = false;
		for (kaDeclFile *file : loadedFiles) {
			if (!file->fileName.Icmp(name.c_str())) {
				// The file may have come in through another folder registration. It is checked for
				// changes but not added twice, and it keeps its first default type.
				file->Reload(false);
				known = true;
				break;
			}
		}
		if (!known) {
			kaDeclFile *file = new kaDeclFile(name.c_str(), defaultType);
			loadedFiles.push_back(file);
			file->LoadAndParse();
		}
	}
}

int kaDeclManagerLocal::GetChecksum() const {
	// one (type, name, text) triple per declaration from a file, sorted, so
	// the order the files were read in does not count
	std::vector<unsigned int> triples;
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		for (const kaDeclLocal *decl : linearLists[i]) {
			if (decl->IsImplicit()) {
				continue;
			}
			const std::string key = CanonicalName(decl->name.c_str());
			triples.push_back(unsigned(i));
			triples.push_back(MD5_BlockChecksum(key.data(), int(key.size())));
			triples.push_back(unsigned(decl->checksum));
		}
	}
	std::vector<std::array<unsigned int, 3>> sorted;
	for (size_t i = 0; i < triples.size(); i += 3) {
		sorted.push_back({triples[i], triples[i + 1], triples[i + 2]});
	}
	// Sorting whole triples orders them by type, then name, then text, whatever order the lists
	// had.
	std::sort(sorted.begin(), sorted.end());
	std::vector<unsigned char> bytes;
	for (const auto &t : sorted) {
		for (unsigned int word : t) {
			// Written low byte first by shifting, so 0x01020304 gives 04 03 02 01 on every
			// machine, whatever its own byte order.
			for (int b = 0; b < 4; b++) {
				bytes.push_back((unsigned char)(word >> (8 * b)));
			}
		}
	}
	// An empty vector may return a null data pointer; this byte gives the checksum a valid address
	// to go with the length 0.
	static const unsigned char none = 0;
	return int(MD5_BlockChecksum(bytes.empty() ? &none : bytes.data(), int(bytes.size())));
}

// With only types 0 and 3 registered this returns 4, so it is a loop limit and not a count.
// Callers must test each number with GetDeclType.
int kaDeclManagerLocal::GetNumDeclTypes() const {
	int num = 0;
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		if (declTypes[i]) {
			num = i + 1;
		}
	}
	return num;
}

const kaDeclType *kaDeclManagerLocal::GetDeclType(int type) const {
	return type >= 0 && type < DECL_MAX_TYPES ? declTypes[type] : nullptr;
}

const kaDeclType *kaDeclManagerLocal::FindDeclType(const char *typeName) const {
	for (const kaDeclType *t : declTypes) {
		if (t && !t->typeName.Icmp(typeName)) {
			return t;
		}
	}
	return nullptr;
}

int kaDeclManagerLocal::GetNumDecls(declType_t type) {
	if (!GetDeclType(type)) {
		common->FatalError("kaDeclManager::GetNumDecls: bad type: %i", int(type));
	}
	return int(linearLists[type].size());
}

const char *kaDeclManagerLocal::GetDeclNameFromType(declType_t type) const {
	const kaDeclType *t = GetDeclType(type);
	if (!t) {
		common->FatalError("kaDeclManager::GetDeclNameFromType: bad type: %i", int(type));
	}
	return t->typeName.c_str();
}

declType_t kaDeclManagerLocal::GetDeclTypeFromName(const char *typeName) const {
	const kaDeclType *t = FindDeclType(typeName);
	return t ? t->type : DECL_MAX_TYPES;
}

// Creates an unparsed record and enters it in three places: the file's chain, the type's list and
// the name table. The caller must have made sure that the name is new.
kaDeclLocal *kaDeclManagerLocal::NewDecl(declType_t type, const char *name, kaDeclFile *file) {
	kaDeclLocal *decl = new kaDeclLocal;
	kaStr stored = name;
	stored.BackSlashesToSlashes();
	decl->name = stored;
	decl->type = type;
	decl->index = int(linearLists[type].size());
	decl->sourceFile = file;
	decl->nextInFile = file->decls;
	file->decls = decl;
	linearLists[type].push_back(decl);
	// The table holds an index into the list. Records are only appended and not removed before
	// Shutdown, so the index stays right. The stored name keeps its case; only the key is lowered.
	hashTables[type][CanonicalName(name)] = decl->index;
	return decl;
}

// The common look-up behind the public ones. It returns null for an unknown name unless
// makeDefault is set, and neither parses nor creates the typed object.
kaDeclLocal *kaDeclManagerLocal::FindTypeWithoutParsing(declType_t type, const char *name, bool makeDefault) {
	if (!GetDeclType(type)) {
		common->FatalError("kaDeclManager::FindType: bad type: %i", int(type));
	}
	// A null or empty name is replaced by one fixed name, so all such requests share a single
	// record.
	if (!name || !name[0]) {
		name = "_emptyName";
	}
	const auto found = hashTables[type].find(CanonicalName(name));
	if (found != hashTables[type].end()) {
		return linearLists[type][size_t(found->second)];
	}
	if (!makeDefault) {
		return nullptr;
	}
	// an implicit declaration: no text until it is parsed
	kaDeclLocal *decl = NewDecl(type, name, &implicitDecls);
	decl->sourceLine = 0;
	return decl;
}

// The normal way to get a declaration: it is parsed on first use and marked as referenced. During
// a parse that leads back to itself, the object returned may be only partly filled.
const kaDecl *kaDeclManagerLocal::FindType(declType_t type, const char *name, bool makeDefault) {
	kaDeclLocal *decl = FindTypeWithoutParsing(type, name, makeDefault);
	if (!decl) {
		return nullptr;
	}
	decl->AllocateSelf();
	if (decl->declState == DS_UNPARSED) {
		decl->ParseLocal();
	}
	// ListType filters by these two marks, and WritePrecacheCommands uses the first.
	// FindDeclWithoutParsing and DeclByIndex do not set them.
	decl->referencedThisLevel = true;
	decl->everReferenced = true;
	return decl->self;
}

const kaDecl *kaDeclManagerLocal::FindDeclWithoutParsing(declType_t type, const char *name, bool makeDefault) {
	kaDeclLocal *decl = FindTypeWithoutParsing(type, name, makeDefault);
	if (!decl) {
		return nullptr;
	}
	decl->AllocateSelf();
	return decl->self;
}

const kaDecl *kaDeclManagerLocal::DeclByIndex(declType_t type, int index, bool forceParse) {
	if (!GetDeclType(type)) {
		common->FatalError("kaDeclManager::DeclByIndex: bad type: %i", int(type));
	}
	if (index < 0 || index >= int(linearLists[type].size())) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "kaDeclManager::DeclByIndex: out of range");
	}
	kaDeclLocal *decl = linearLists[type][size_t(index)];
	decl->AllocateSelf();
	if (forceParse && decl->declState == DS_UNPARSED) {
		decl->ParseLocal();
	}
	return decl->self;
}

void kaDeclManagerLocal::ListType(const kaCmdArgs &args, declType_t type) {
	// Without an argument only parsed declarations referenced in this level are listed. "ever"
	// widens that to parsed ones referenced at any time, and "all" lists unparsed ones too.
	const bool all = !kaStr::Icmp(args.Argv(1), "all");
	const bool ever = !kaStr::Icmp(args.Argv(1), "ever");
	common->Printf("--------------------\n");
	int printed = 0;
	const int num = GetNumDecls(type);
	for (int i = 0; i < num; i++) {
		kaDeclLocal *decl = linearLists[type][size_t(i)];
		if (!all && decl->declState == DS_UNPARSED) {
			continue;
		}
		if (ever && !decl->everReferenced) {
			continue;
		}
		if (!all && !ever && !decl->referencedThisLevel) {
			continue;
		}
		common->Printf("%4i: ", decl->index);
		decl->AllocateSelf();
		decl->self->List();
		printed++;
	}
	common->Printf("--------------------\n");
	common->Printf("%i of %i %s\n", printed, num, GetDeclNameFromType(type));
}

void kaDeclManagerLocal::PrintType(const kaCmdArgs &args, declType_t type) {
	if (args.Argc() < 2) {
		common->Printf("USAGE: %s <name>\n", args.Argv(0));
		return;
	}
	// Looked up without makeDefault first, so a mistyped name is reported and no implicit record
	// is made for it.
	kaDeclLocal *decl = FindTypeWithoutParsing(type, args.Argv(1), false);
	if (!decl) {
		common->Printf("%s '%s' not found.\n", GetDeclNameFromType(type), args.Argv(1));
		return;
	}
	// Called for its effect: it creates and parses the object, which the state check and Print
	// below need. It also marks the declaration as referenced.
	FindType(type, args.Argv(1), false);
	common->Printf("%s %s", GetDeclNameFromType(type), decl->name.c_str());
	if (decl->IsImplicit()) {
		common->Printf(" (implicit)\n");
	} else {
		common->Printf(" (%s, line %d)\n", decl->GetFileName(), decl->sourceLine);
	}
	if (decl->declState == DS_DEFAULTED) {
		common->Printf("defaulted\n");
	}
	decl->self->Print();
}

void kaDeclManagerLocal::MediaPrint(const char *fmt, ...) {
	if (!insideLevelLoad) {
		return;
	}
	char text[4096];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	// The finished text is passed as an argument, so a percent sign in it is not read as a format
	// again.
	common->Printf("%s", text);
}

void kaDeclManagerLocal::WritePrecacheCommands(kaFile *f) {
	for (int i = 0; i < DECL_MAX_TYPES; i++) {
		if (!declTypes[i]) {
			continue;
		}
		for (const kaDeclLocal *decl : linearLists[i]) {
			// Implicit declarations are left out, since no file defines them. A line looks like:
			// touch material "textures/wall", with the name quoted so that it stays one argument.
			if (decl->referencedThisLevel && !decl->IsImplicit()) {
				f->Printf("touch %s \"%s\"\n", declTypes[i]->typeName.c_str(), decl->name.c_str());
			}
		}
	}
}

// Sound declarations are sound shaders when the sound system's class was
// installed before the types were registered; otherwise they are plain
// declarations, and there is no shader to hand out. Sound shaders, like
// materials, derive from kaDecl alone, so the declaration object is the typed
// object (and the framework needs no type information of the sound layer).
static const kaSoundShader *AsSoundShader(const kaDecl *decl) {
	const kaDeclType *type = declManagerLocal.GetDeclType(DECL_SOUND);
	if (!decl || !type || !declAllocators.sound || type->allocator != declAllocators.sound) {
		return nullptr;
	}
	return reinterpret_cast<const kaSoundShader *>(decl);
}

// Materials derive from kaDecl alone, so the declaration object is the typed
// object.
const kaMaterial *kaDeclManagerLocal::FindMaterial(const char *name, bool makeDefault) {
	return reinterpret_cast<const kaMaterial *>(FindType(DECL_MATERIAL, name, makeDefault));
}

const kaDeclSkin *kaDeclManagerLocal::FindSkin(const char *name, bool makeDefault) {
	// The cast checks the object's real class and passes null through, so an unknown skin without
	// makeDefault gives null.
	return dynamic_cast<const kaDeclSkin *>(FindType(DECL_SKIN, name, makeDefault));
}

const kaSoundShader *kaDeclManagerLocal::FindSound(const char *name, bool makeDefault) {
	return AsSoundShader(FindType(DECL_SOUND, name, makeDefault));
}

const kaMaterial *kaDeclManagerLocal::MaterialByIndex(int index, bool forceParse) {
	return reinterpret_cast<const kaMaterial *>(DeclByIndex(DECL_MATERIAL, index, forceParse));
}

const kaSoundShader *kaDeclManagerLocal::SoundByIndex(int index, bool forceParse) {
	return AsSoundShader(DeclByIndex(DECL_SOUND, index, forceParse));
}
