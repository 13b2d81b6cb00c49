/*
 * Works out which md5mesh, md5anim and md5camera files must be remade from their sources, and
 * builds the command line for a converter DLL. Requests come from single-file calls or from the
 * "export" sections of def files, and both end in ConvertMayaToMD5. An output is kept if it is no
 * older than its source and records the same command line. The DLL handle, its entry points and
 * the last message are shared by all exporters in the process, while src, dest and commandLine
 * belong to one exporter and are reset for each item.
 */
#include "vesk/anim/Anim_Import.h"

#include "kalib/CmdArgs.h"
#include "kalib/Lexer.h"
#include "kalib/Parser.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "vesk/anim/Anim.h"
#include "vesk/anim/AnimCVars.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/gamesys/GameCore.h"

namespace {

// The converter's interface version and its entry points.
const int CONVERTER_VERSION = 10;
typedef bool (*exporterDLLEntry_t)(int version, kaCommon *common, kaSys *sys);
typedef const char *(*exporterInterface_t)(const char *ospath, const char *commandline);
typedef void (*exporterShutdown_t)();

const int EXPORT_LEXER_FLAGS =
	LEXER_NO_STRING_CONCAT | LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_MULTICHAR_LITERALS | LEXER_BACKSLASH_STRING_CONCAT;

// The converter of this process: loaded at most once, kept to the end.
intptr_t importDLL = 0;
// Null means that no usable converter is loaded, which is what ConvertMayaToMD5 tests. On failure
// and in Shutdown, both pointers are cleared together with importDLL.
exporterInterface_t Maya_ConvertModel = nullptr;
exporterShutdown_t Maya_Shutdown = nullptr;
// Holds the converter's last status text, "Ok" included, or the reason why it could not be called.
kaStr &Maya_Error() {
	static kaStr error;
	return error;
}

// The name becomes part of every command line, so an output made under another fs_game no longer
// matches and counts as out of date.
const char *GameName() {
	const char *game = cvarSystem->GetCVarString("fs_game");
	return game[0] ? game : "base";
}

// The output's first entries: "MD5Version" 10, "commandline" and its text.
// Any other beginning is no up-to-date output; nothing in it is an error.
bool ReadOutputCommandLine(const char *dest, kaStr &commandLine) {
	// String escapes are off so that backslashes in the recorded command line stay as written and
	// can match the one it is compared with.
	kaLexer lex(LEXER_NO_STRING_ESCAPES | LEXER_ALLOW_PATH_NAMES | LEXER_NO_ERRORS | LEXER_NO_WARNINGS);
	if (!lex.LoadFile(dest) || !lex.CheckTokenString("MD5Version")) {
		return false;
	}
	kaToken token;
	if (!lex.ReadToken(&token) || token.type != TT_NUMBER || token.GetIntValue() != CONVERTER_VERSION ||
		!lex.CheckTokenString("commandline") || !lex.ReadToken(&token)) {
		return false;
	}
	commandLine = token;
	return true;
}

// The word of a statement and the extension of what it makes.
struct exportKind_t {
	const char *statement;
	const char *extension;
};
const exportKind_t exportKinds[] = {{"mesh", "md5mesh"}, {"anim", "md5anim"}, {"camera", "md5camera"}};

}  // namespace

// Set by the first conversion that is really needed, so a failed search for the converter is not
// repeated for every file. Shutdown clears it and allows a new search.
bool kaModelExport::initialized = false;

kaModelExport::kaModelExport() {
	Reset();
}

void kaModelExport::Reset() {
	force = false;
	commandLine = "";
	src = "";
	dest = "";
}

void kaModelExport::Shutdown() {
	// The DLL's own shutdown has to run before the unload, while its code is still mapped.
	if (Maya_Shutdown) {
		Maya_Shutdown();
	}
	if (importDLL) {
		sys->DLL_Unload(importDLL);
	}
	importDLL = 0;
	Maya_ConvertModel = nullptr;
	Maya_Shutdown = nullptr;
	Maya_Error().Clear();
	initialized = false;
}

bool kaModelExport::CheckMayaInstall() {
	return false;
}

// A DLL that is not found or does not load is no error here: Maya_ConvertModel stays null and the
// caller reports it. A DLL that loads but has the wrong interface, or refuses to initialise,
// raises an error.
void kaModelExport::LoadMayaDll() {
	char dllPath[1024];
	fileSystem->FindDLL("MayaImport", dllPath);
	if (!dllPath[0]) {
		return;
	}
	importDLL = sys->DLL_Load(dllPath);
	if (!importDLL) {
		return;
	}
	const exporterDLLEntry_t dllEntry =
		reinterpret_cast<exporterDLLEntry_t>(sys->DLL_GetProcAddress(importDLL, "dllEntry"));
	Maya_ConvertModel = reinterpret_cast<exporterInterface_t>(sys->DLL_GetProcAddress(importDLL, "Maya_ConvertModel"));
	Maya_Shutdown = reinterpret_cast<exporterShutdown_t>(sys->DLL_GetProcAddress(importDLL, "Maya_Shutdown"));
	if (!Maya_ConvertModel || !dllEntry || !Maya_Shutdown) {
		// The pointers are cleared before Error, which may not return; otherwise Shutdown would
		// later call into an unloaded DLL.
		Maya_ConvertModel = nullptr;
		Maya_Shutdown = nullptr;
		sys->DLL_Unload(importDLL);
		importDLL = 0;
		gameCore->Error("Invalid interface on export DLL.");
	}
	if (!dllEntry(CONVERTER_VERSION, common, sys)) {
		Maya_ConvertModel = nullptr;
		Maya_Shutdown = nullptr;
		sys->DLL_Unload(importDLL);
		importDLL = 0;
		gameCore->Error("Export DLL init failed.");
	}
}

// Returns true when nothing has to be done as well as after a conversion, so true does not prove
// that a file was written. On false, Maya_Error() holds the reason.
bool kaModelExport::ConvertMayaToMD5() {
	if (kaAnimManager::forceExport) {
		force = true;
	}

	fileTime_t sourceTime;
	if (fileSystem->ReadFile(src.c_str(), nullptr, &sourceTime) < 0) {
		return true;  // nothing to convert
	}
	fileTime_t destTime;
	kaStr madeWith;
	// A forced export skips all of these checks. Otherwise a missing output, an unreadable header,
	// a newer source or a different command line each make the output stale.
	if (!force && fileSystem->ReadFile(dest.c_str(), nullptr, &destTime) >= 0 &&
		ReadOutputCommandLine(dest.c_str(), madeWith) && sourceTime <= destTime && !madeWith.Cmp(commandLine)) {
		return true;  // up to date
	}

	// a conversion is needed: the converter was looked for once already
	if (initialized && !Maya_ConvertModel) {
		Maya_Error() = "MayaImport dll not loaded.";
		return false;
	}
	if (!initialized) {
		initialized = true;
		if (!CheckMayaInstall()) {
			Maya_Error() = "Maya not installed in registry.";
			return false;
		}
		LoadMayaDll();
		if (!Maya_ConvertModel) {
			Maya_Error() = "MayaImport dll not loaded.";
			return false;
		}
	}

	// a converter is loaded: it works on the operating system's paths
	src = fileSystem->RelativePathToOSPath(src.c_str(), "fs_cdpath");
	// Only src and dest change to system paths. The command line was built earlier and keeps the
	// relative ones, which is why the base path is passed beside it, and why it can be compared
	// with the recorded text on any machine.
	dest = fileSystem->RelativePathToOSPath(dest.c_str(), "fs_cdpath");
	kaStr path;
	dest.ExtractFilePath(path);
	if (path.Length()) {
		fileSystem->CreateOSPath(path.c_str());
	}
	const kaStr basePath = fileSystem->RelativePathToOSPath("", "fs_cdpath");
	common->SetRefreshOnPrint(true);
	Maya_Error() = Maya_ConvertModel(basePath.c_str(), commandLine.c_str());
	common->SetRefreshOnPrint(false);
	// The returned text is the status, and anything but "Ok" counts as failure.
	return !Maya_Error().Cmp("Ok");
}

bool kaModelExport::ExportOne(const char *name, const char *statement, const char *extension) {
	Reset();
	src = name;
	dest = name;
	dest.SetFileExtension(extension);
	// With fs_game empty, a mesh "models/imp.mb" gives "mesh models/imp.mb -dest
	// models/imp.md5mesh -game base".
	sprintf(commandLine, "%s %s -dest %s -game %s", statement, src.c_str(), dest.c_str(), GameName());
	if (!ConvertMayaToMD5()) {
		common->Printf("Failed to export '%s' : %s", src.c_str(), Maya_Error().c_str());
		return false;
	}
	return true;
}

bool kaModelExport::ExportModel(const char *model) {
	return ExportOne(model, "mesh", "md5mesh");
}

bool kaModelExport::ExportAnim(const char *anim) {
	return ExportOne(anim, "anim", "md5anim");
}

// Splits one statement into src, dest and the options left for the converter, which are appended
// to commandLine, so Reset must come first. "imp.mb -sourcedir models/imp -prefix x" gives src
// "models/imp/imp.mb" and commandLine " -prefix x". Returns 0 if a file name or an option's value
// is missing.
int kaModelExport::ParseOptions(kaLexer &lex) {
	kaToken token;
	kaStr sourceDir, destDir;
	if (!lex.ReadToken(&token)) {
		lex.Error("Expected filename");
		return 0;
	}
	src = token;
	dest = token;
	while (lex.ReadToken(&token)) {
		if (token != "-") {
			commandLine += va(" %s", token.c_str());
			continue;
		}
		if (!lex.ReadToken(&token)) {
			lex.Error("Expecting option");
			return 0;
		}
		if (token == "sourcedir") {
			if (!lex.ReadToken(&token)) {
				lex.Error("Missing pathname after -sourcedir");
				return 0;
			}
			sourceDir = token;
		} else if (token == "destdir") {
			if (!lex.ReadToken(&token)) {
				lex.Error("Missing pathname after -destdir");
				return 0;
			}
			destDir = token;
		} else if (token == "dest") {
			if (!lex.ReadToken(&token)) {
				lex.Error("Missing filename after -dest");
				return 0;
			}
			dest = token;
		} else {
			commandLine += va(" -%s", token.c_str());
		}
	}
	// The directories are applied after all options are read, so their order does not matter. They
	// replace any path in the file name: -destdir also overrides the directory part of -dest.
	if (sourceDir.Length()) {
		src.StripPath();
		sourceDir.BackSlashesToSlashes();
		src = sourceDir + "/" + src;
	}
	if (destDir.Length()) {
		dest.StripPath();
		destDir.BackSlashesToSlashes();
		dest = destDir + "/" + dest;
	}
	return 1;
}

// Returns the number of statements that succeeded. With g_exportMask set, unnamed sections and
// those of another name are skipped; the comparison ignores case.
int kaModelExport::ParseExportSection(kaParser &parser) {
	kaToken token;
	const char *mask = g_exportMask.GetString();
	if (mask[0]) {
		// only the section of that name
		if (parser.CheckTokenString("{")) {
			// The opening brace has already been consumed by the check, hence the false.
			parser.SkipBracedSection(false);
			return 0;
		}
		parser.ReadToken(&token);
		if (token.Icmp(mask)) {
			parser.SkipBracedSection();
			return 0;
		}
		parser.ExpectTokenString("{");
	} else if (!parser.CheckTokenString("{")) {
		parser.ReadToken(&token);  // the section's name, not asked for
		parser.ExpectTokenString("{");
	}

	kaStr defaultCommands;
	int count = 0;
	for (;;) {
		if (!parser.ReadToken(&token)) {
			parser.Error("Unexpoected end-of-file");
			break;
		}
		if (token == "}") {
			break;
		}
		// Options set or added here apply to the statements that follow, not to earlier ones.
		if (token == "options") {
			parser.ParseRestOfLine(defaultCommands);
			continue;
		}
		if (token == "addoptions") {
			kaStr temp;
			parser.ParseRestOfLine(temp);
			defaultCommands += " ";
			defaultCommands += temp;
			continue;
		}
		const exportKind_t *kind = nullptr;
		for (const exportKind_t &k : exportKinds) {
			if (token == k.statement) {
				kind = &k;
			}
		}
		if (!kind) {
			parser.Error("Unknown token: %s", token.c_str());
			break;
		}

		kaToken filename;
		if (!parser.ReadToken(&filename)) {
			parser.Error("Expected filename");
			break;
		}
		kaStr rest;
		parser.ParseRestOfLine(rest);
		// The statement's own options come after the section's, and ParseOptions lets the last
		// value win. With "-sourcedir a" for the section and "-sourcedir b" on the line, x.mb is
		// read from b.
		kaStr options = filename;
		if (defaultCommands.Length()) {
			options += " " + defaultCommands;
		}
		if (rest.Length()) {
			options += " " + rest;
		}

		kaLexer lex(EXPORT_LEXER_FLAGS);
		lex.LoadMemory(options.c_str(), options.Length(), parser.GetFileName(), 1);
		// This also clears force, which ConvertMayaToMD5 sets again from forceExport for each
		// item.
		Reset();
		if (ParseOptions(lex)) {
			// Copied because commandLine is overwritten just below, where the collected options go
			// to the end.
			const kaStr collected = commandLine;
			dest.SetFileExtension(kind->extension);
			sprintf(commandLine, "%s %s -dest %s -game %s%s", kind->statement, src.c_str(), dest.c_str(), GameName(),
				collected.c_str());
			// Files that are up to date or have no source are counted too. A failure only warns,
			// and the section goes on with its next statement.
			if (ConvertMayaToMD5()) {
				count++;
			} else {
				parser.Warning("Failed to export '%s' : %s", src.c_str(), Maya_Error().c_str());
			}
		}
	}
	return count;
}

int kaModelExport::ExportDefFile(const char *filename) {
	kaParser parser(EXPORT_LEXER_FLAGS);
	if (!parser.LoadFile(filename)) {
		common->Printf("Could not load '%s'\n", filename);
		return 0;
	}
	int count = 0;
	kaToken token;
	while (parser.ReadToken(&token)) {
		if (token == "export") {
			count += ParseExportSection(parser);
		} else {
			// Any other declaration is taken as a type, a name and a braced body: for "model imp {
			// ... }" the name is read here and the body skipped. An "export" inside such a body is
			// therefore not seen.
			parser.ReadToken(&token);
			parser.SkipBracedSection();
		}
	}
	return count;
}

int kaModelExport::ExportModels(const char *, const char *) {
	return 0;
}

namespace {

void ExportModels(const kaCmdArgs &args) {
	// The cheat check applies only while there is a local player; without one the command runs
	// unchecked.
	if (animGame->HasLocalPlayer() && !animGame->CheatsOk(false)) {
		return;
	}
	kaModelExport exporter;
	if (args.Argc() < 2) {
		exporter.ExportModels("def", ".def");
		return;
	}
	// The argument "imp" becomes "def/imp.def".
	kaStr name = va("def/%s", args.Argv(1));
	name.DefaultFileExtension(".def");
	exporter.ExportDefFile(name.c_str());
}

}  // namespace

void Cmd_ExportModels_f(const kaCmdArgs &args) {
	ExportModels(args);
}

void Cmd_ReexportModels_f(const kaCmdArgs &args) {
	kaAnimManager::forceExport = true;
	try {
		ExportModels(args);
	} catch (...) {
		// The flag is global, so it must be cleared when an error throws through here too;
		// otherwise every later conversion would be forced.
		kaAnimManager::forceExport = false;
		throw;
	}
	kaAnimManager::forceExport = false;
}
