// Model export: the "export" sections of .def files name the meshes, anims
// and camera paths an outside converter makes from art files, with the
// converter's options:
//
//   export monsters {
//       options -prefix MONSTER_ -scale 2
//       addoptions -keep head
//       mesh models/art/imp.mb -dest models/md5/imp
//       anim models/art/imp_walk.mb -sourcedir c:\art\imp -destdir models/md5
//       camera models/art/intro.mb
//   }
//
// Each statement becomes the converter's command line. An output counts as
// done when its source is missing or when it is newer than the source and
// begins with "MD5Version 10" and "commandline" followed by that very command
// line; the converter is never installed here, so any other conversion fails
// with the converter's error text.
#pragma once

#include "kalib/Str.h"

class kaCmdArgs;
class kaLexer;
class kaParser;

class kaModelExport {
public:
	kaModelExport();

	// Unloads the converter and forgets it was looked for.
	static void Shutdown();

	// The files converted or found up to date in the file's export
	// sections; 0 when the file cannot be loaded.
	int ExportDefFile(const char *filename);
	// Every .def file of a folder: nothing is exported this way.
	int ExportModels(const char *pathname, const char *extension);
	// One mesh or anim without a .def file.
	bool ExportModel(const char *model);
	bool ExportAnim(const char *anim);

private:
	kaStr commandLine;
	kaStr src;
	kaStr dest;
	bool force;

	static bool initialized;

	void Reset();
	bool ExportOne(const char *name, const char *statement, const char *extension);
	int ParseExportSection(kaParser &parser);
	int ParseOptions(kaLexer &lex);
	// Converts src to dest with the command line unless that is done already.
	bool ConvertMayaToMD5();
	static bool CheckMayaInstall();
	static void LoadMayaDll();
};

// The bodies of the console commands "exportmodels" and "reexportmodels":
// an argument names one file of the "def" folder, none every one.
void Cmd_ExportModels_f(const kaCmdArgs &args);
void Cmd_ReexportModels_f(const kaCmdArgs &args);
