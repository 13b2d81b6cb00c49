// The build driver: the console commands, their options, the stages of one
// build in their order, the check of which entity classes use a size class,
// and the expansion of every brush by the size class's boxes.
#include "tools/compilers/aas/AASBuild.h"

#include <memory>

#include "tools/compilers/aas/AASCluster.h"
#include "tools/compilers/aas/AASCommands.h"
#include "tools/compilers/aas/AASReach.h"

#include "framework/services/GameEdit.h"
#include "kalib/CmdArgs.h"
#include "kalib/Heap.h"
#include "kalib/MapFile.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "vesk/ai/AASFile.h"

// keeps entity definitions parsed during the entity check from loading media
static const int EDITOR_AAS = 0x800;

// Printed only between two maps or two types, not after the last one.
static const char *const TYPE_SEPARATOR = "=======================================================\n";

kaAASBuild::kaAASBuild() {
	// The pointers must start null because Build calls Shutdown, which deletes file and ledgeMap,
	// before it has made either.
	settings = nullptr;
	file = nullptr;
	procNodes = nullptr;
	numProcNodes = 0;
	numGravSubdivisions = 0;
	numMergedLeafNodes = 0;
	numLedgeSubdivisions = 0;
	ledgeMap = nullptr;
	store = nullptr;
}

kaAASBuild::~kaAASBuild() { Shutdown(); }

// Runs from the destructor and at the start of each Build. The deleted pointers are nulled, so a
// second call frees nothing twice.
void kaAASBuild::Shutdown() {
	settings = nullptr;
	delete file;
	file = nullptr;
	DeleteProcBSP();
	numGravSubdivisions = 0;
	numMergedLeafNodes = 0;
	numLedgeSubdivisions = 0;
	ledges.Clear();
	delete ledgeMap;
	ledgeMap = nullptr;
}

// Decides for the unexpanded brushes. The flags are combined, so one patch brush in the pair is
// enough to refuse the merge.
bool kaAASBuild::MergeAllowed(const kaBrush *b1, const kaBrush *b2) {
	return b1->GetContents() == b2->GetContents() && !((b1->GetFlags() | b2->GetFlags()) & BFL_PATCH);
}

// By now the contents carry the box's own bit, so brushes grown for different boxes differ here
// and don't cut each other: box 0 has 1 << 24, box 1 has 1 << 25.
bool kaAASBuild::ExpandedChopAllowed(const kaBrush *b1, const kaBrush *b2) {
	return b1->GetContents() == b2->GetContents();
}

// Patch brushes may merge at this stage, unlike in MergeAllowed; equal contents still keep the
// boxes apart.
bool kaAASBuild::ExpandedMergeAllowed(const kaBrush *b1, const kaBrush *b2) {
	return b1->GetContents() == b2->GetContents();
}

// Clears a node's solid flag when its contents share nothing with the mask
// of the boxes in use. The mask holds the solid flag itself, so with the
// boxes the settings give today this changes no node.
void kaAASBuild::ChangeMultipleBoundingBoxContents_r(kaBrushBSPNode *node, int mask) {
	while (node) {
		if (!(node->GetContents() & mask)) {
			node->SetContents(node->GetContents() & ~AREACONTENTS_SOLID);
		}
		// Recursion goes down child 0 while the loop follows child 1, so the stack deepens only
		// with steps to child 0. A null child ends either path.
		ChangeMultipleBoundingBoxContents_r(node->GetChild(0), mask);
		node = node->GetChild(1);
	}
}

// Needs settings to be set first, by Build or UseSettings. Collects each class that uses this size
// class once; Build later hands the list to RemoveOutside.
bool kaAASBuild::CheckForEntities(const kaMapFile *mapFile, kaList<kaStr> &classNames) const {
	// restored also when a class that cannot use the type stops the build
	struct editorsGuard_s {
		// Takes the value at the point of declaration, so the guard has to stand before the flag
		// is added.
		int old = com_editors;
		~editorsGuard_s() { com_editors = old; }
	} editors;
	com_editors |= EDITOR_AAS;
	classNames.Clear();
	for (int i = 0; i < mapFile->GetNumEntities(); i++) {
		kaStr className = mapFile->GetEntity(i)->keyValues.GetString("classname");
		if (settings->ValidEntity(className.c_str())) {
			classNames.AddUnique(className);
		}
	}
	return classNames.Num() != 0;
}

// Both divisions drop the remainder: 2,999,999 microseconds become 2999 milliseconds and then 2
// seconds.
static unsigned int ElapsedSeconds(int64_t startMicroseconds) {
	const int64_t ms = (sys->Core_RealMicroseconds() - startMicroseconds) / 1000;
	return unsigned(ms) / 1000;
}

// The map file, parsed; an error when it cannot be read.
static std::unique_ptr<kaMapFile> LoadMapFile(const kaStr &name) {
	// Owned from the start, so the map is freed when the error below unwinds.
	std::unique_ptr<kaMapFile> mapFile(new kaMapFile);
	if (!mapFile->Parse(name.c_str(), false, false)) {
		common->Error("Couldn't load map file: '%s'", name.c_str());
	}
	return mapFile;
}

// Returns true without writing a file when no entity uses the size class, and false when the map
// has no outside. An unreadable or empty map raises an error instead.
bool kaAASBuild::Build(const kaStr &fileName, const kaAASSettings *buildSettings) {
	const int64_t startTime = sys->Core_RealMicroseconds();
	// Shutdown clears settings too, so it must come before the assignment below.
	Shutdown();
	settings = buildSettings;

	kaStr name = fileName;
	name.SetFileExtension("map");
	std::unique_ptr<kaMapFile> mapFile = LoadMapFile(name);

	kaList<kaStr> classNames;
	if (!CheckForEntities(mapFile.get(), classNames)) {
		common->Printf("no entities in map that use %s\n", settings->fileExtension.c_str());
		return true;
	}

	kaBrushList brushList = AddBrushesForMapFile(mapFile.get(), kaBrushList());
	if (brushList.IsEmpty()) {
		common->Error("%s is empty", name.c_str());
	}

	// the brushes are freed when an error unwinds before the tree takes them
	struct brushListGuard_s {
		kaBrushList *list;
		~brushListGuard_s() {
			if (list) {
				list->Free();
			}
		}
	} guard{ &brushList };

	brushList.Merge(MergeAllowed);

	// The world file is optional: without it the sides stay unclipped and the build goes on. Its
	// nodes serve this one step and are freed right after it.
	if (LoadProcBSP(fileName.c_str(), mapFile->GetFileTime())) {
		ClipBrushSidesWithProcBSP(brushList);
		DeleteProcBSP();
	}

	// one copy of the brushes per box, each marked as solid for its box
	kaBrushList expanded[kaAASSettings::MAX_BOUNDING_BOXES];
	// Box 0 takes the original list and the other boxes get copies. The copies must be made before
	// the next loop expands anything, or box 1 would grow from brushes already grown for box 0.
	expanded[0] = brushList;
	for (int i = 1; i < settings->numBoundingBoxes; i++) {
		expanded[i] = brushList.Copy();
	}
	int mask = AREACONTENTS_SOLID;
	for (int i = 0; i < settings->numBoundingBoxes; i++) {
		for (kaBrush *b = expanded[i].Head(); b; b = b->Next()) {
			b->ExpandForAxialBox(settings->boundingBoxes[i]);
			b->SetContents(b->GetContents() | (1 << (24 + i)));
		}
		// Only boxes that have brushes enter the mask. With two filled lists it ends as
		// AREACONTENTS_SOLID | 1 << 24 | 1 << 25.
		if (!expanded[i].IsEmpty()) {
			mask |= 1 << (24 + i);
		}
	}
	// All boxes' brushes go back into one list, since a single tree is built for them together.
	brushList = expanded[0];
	for (int i = 1; i < settings->numBoundingBoxes; i++) {
		brushList.AddToTail(expanded[i]);
	}

	kaBrushBSP bsp;
	if (settings->writeBrushMap) {
		bsp.WriteBrushMap(fileName, "_" + settings->fileExtension, AREACONTENTS_SOLID);
	}
	// Cleared before the call rather than after it, so that an error inside the tree build can't
	// make the guard free brushes the tree already owns.
	guard.list = nullptr;
	bsp.Build(brushList, AREACONTENTS_SOLID, ExpandedChopAllowed, ExpandedMergeAllowed);
	ChangeMultipleBoundingBoxContents_r(bsp.GetRootNode(), mask);
	bsp.Portalize();
	// On failure a leak file is written in place of an area file, and the build stops before any
	// areas are stored.
	if (!bsp.RemoveOutside(mapFile.get(), AREACONTENTS_SOLID, classNames)) {
		bsp.LeakFile(name);
		common->Printf("%s has no outside", name.c_str());
		return false;
	}

	GravitationalSubdivision(bsp);
	bsp.MergePortals(AREACONTENTS_SOLID);
	bsp.MeltPortals(AREACONTENTS_SOLID);
	if (settings->writeBrushMap) {
		WriteLedgeMap(fileName, "_" + settings->fileExtension + "_ledge");
	}
	LedgeSubdivision(bsp);
	MergeLeafNodes(bsp);
	// Merged and melted a second time because the ledge cuts and the leaf merging have changed the
	// leaves since the first pass.
	bsp.MergePortals(AREACONTENTS_SOLID);
	bsp.MeltPortals(AREACONTENTS_SOLID);

	StoreFile(bsp);
	// Copied by value: the command loop refills one settings object for each type, while the file
	// keeps those it was built with.
	file->settings = *settings;

	kaAASReach reach;
	reach.Build(mapFile.get(), file);
	kaAASCluster cluster;
	cluster.Build(file);
	// Optimizing waits until reachabilities and clusters are in the file, so both are worked out
	// on the areas as stored.
	if (!settings->noOptimize) {
		file->Optimize();
	}

	// Swaps the map extension for the size class's: with "aas48", maps/test.map is written as
	// maps/test.aas48.
	name.SetFileExtension(settings->fileExtension.c_str());
	file->Write(name, mapFile->GetGeometryCRC());

	common->Printf("%6u seconds to create AAS\n", ElapsedSeconds(startTime));
	return true;
}

// Keeps the areas of an existing file and works out only reachabilities and clusters again, then
// writes over that file. The map is still parsed, for its entities and its geometry CRC.
bool kaAASBuild::BuildReachability(const kaStr &fileName, const kaAASSettings *buildSettings) {
	const int64_t startTime = sys->Core_RealMicroseconds();
	settings = buildSettings;

	kaStr name = fileName;
	name.SetFileExtension("map");
	std::unique_ptr<kaMapFile> mapFile = LoadMapFile(name);

	delete file;
	file = new kaAASFileLocal;
	name.SetFileExtension(settings->fileExtension.c_str());
	if (!file->Load(name, 0)) {
		common->Error("Couldn't load AAS file: '%s'", name.c_str());
	}
	// The caller's settings replace the loaded ones before the reachabilities are calculated.
	file->settings = *settings;

	kaAASReach reach;
	reach.Build(mapFile.get(), file);
	kaAASCluster cluster;
	cluster.Build(file);

	file->Write(name, mapFile->GetGeometryCRC());

	common->Printf("%6u seconds to calculate reachability\n", ElapsedSeconds(startTime));
	return true;
}

// Runs after FromDict has filled the settings, so a switch overrides the type's definition;
// switches can only turn a flag on. For "runAAS -usePatches -noOptimize test" Argc is 4 and the
// result is 3, the index of "test".
int ParseOptions(const kaCmdArgs &args, kaAASSettings &settings) {
	struct option_s {
		const char *name;
		// A pointer to member lets one static table set the flag in whichever settings object is
		// passed in.
		bool kaAASSettings::*flag;
	};
	static const option_s options[] = {
		{ "usePatches", &kaAASSettings::usePatches },
		{ "writeBrushMap", &kaAASSettings::writeBrushMap },
		{ "playerFlood", &kaAASSettings::playerFlood },
		{ "noOptimize", &kaAASSettings::noOptimize },
	};
	for (int i = 1; i < args.Argc(); i++) {
		kaStr str = args.Argv(i);
		str.StripLeading('-');
		for (const option_s &option : options) {
			if (str.Icmp(option.name) == 0) {
				settings.*option.flag = true;
				common->Printf("%s = true\n", option.name);
			}
		}
	}
	return args.Argc() - 1;
}

namespace {

enum class aasCommand_t { BUILD, BUILD_DIR, REACH };

// Runs the command for one size class. mapFiles is null except for the folder command, and stays
// null there if no list came back.
void BuildForType(aasCommand_t command, const kaCmdArgs &args, kaAASBuild &builder, kaAASSettings &settings,
	const kaFileList *mapFiles) {
	if (command == aasCommand_t::BUILD) {
		const int i = ParseOptions(args, settings);
		kaStr mapName = args.Argv(i);
		// Slashes are turned before the prefix test; "test" becomes "maps/test", while "maps\test"
		// becomes "maps/test" without a second prefix.
		mapName.BackSlashesToSlashes();
		if (mapName.Icmpn("maps", 4) != 0) {
			mapName = "maps/" + mapName;
		}
		builder.Build(mapName, &settings);
	} else if (command == aasCommand_t::REACH) {
		const int i = ParseOptions(args, settings);
		kaStr mapName = "maps/";
		mapName += args.Argv(i);
		builder.BuildReachability(mapName, &settings);
	} else if (mapFiles) {
		// The result of Build is not read, so a map without an outside prints its message and the
		// next map still gets its turn.
		for (int i = 0; i < mapFiles->GetNumFiles(); i++) {
			if (i) {
				common->Printf("%s", TYPE_SEPARATOR);
			}
			kaStr mapName = "maps/";
			mapName += args.Argv(1);
			mapName += "/";
			mapName += mapFiles->GetFile(i);
			builder.Build(mapName, &settings);
		}
	}
}

void RunAASCommand(aasCommand_t command, const kaCmdArgs &args, const char *usage) {
	if (args.Argc() <= 1) {
		common->Printf("%s", usage);
		return;
	}
	// Warnings gather from here over all types and are printed together at the end.
	common->ClearWarnings(command == aasCommand_t::REACH ? "calculating AAS reachability" : "compiling AAS");
	common->SetRefreshOnPrint(true);

	const kaDict *dict = gameEdit->FindEntityDefDict("aas_types", false);
	if (!dict) {
		common->Error("Unable to find entityDef for 'aas_types'");
	}

	auto freeList = [](kaFileList *list) { fileSystem->FreeFileList(list); };
	// The list belongs to the file system, so it is given back through FreeFileList, also when an
	// error unwinds. A null pointer never reaches the deleter.
	std::unique_ptr<kaFileList, decltype(freeList)> mapFiles(nullptr, freeList);
	if (command == aasCommand_t::BUILD_DIR) {
		kaStr folder = "maps/";
		folder += args.Argv(1);
		// Listed once, ahead of the type loop, so every size class is built for the same set of
		// maps.
		mapFiles.reset(fileSystem->ListFiles(folder.c_str(), ".map", false, false));
	}

	// the builder goes when an error unwinds out of a type's build
	kaAASBuild builder;
	kaAASSettings settings;
	// Each key starting with "type" names the definition of one size class. Passing the previous
	// pair continues the search behind it.
	for (const kaKeyValue *kv = dict->MatchPrefix("type"); kv; kv = dict->MatchPrefix("type", kv)) {
		const char *typeName = kv->GetValue().c_str();
		const kaDict *typeDict = gameEdit->FindEntityDefDict(typeName, false);
		if (!typeDict) {
			// A missing definition costs only its own type; the loop goes on with the others.
			common->Warning("Unable to find '%s' in def/aas.def", typeName);
		} else if (settings.FromDict(typeName, typeDict)) {
			BuildForType(command, args, builder, settings, mapFiles.get());
		}
		// Looks one key ahead so that the separator appears only when another type follows.
		if (dict->MatchPrefix("type", kv)) {
			common->Printf("%s", TYPE_SEPARATOR);
		}
	}
	mapFiles.reset();

	common->SetRefreshOnPrint(false);
	common->PrintWarnings();
}

void RunAAS_f(const kaCmdArgs &args) {
	RunAASCommand(aasCommand_t::BUILD, args,
		"runAAS [options] <mapfile>\n"
		"options:\n"
		"  -usePatches        = use bezier patches for collision detection.\n"
		"  -writeBrushMap     = write a brush map with the AAS geometry.\n"
		"  -playerFlood       = use player spawn points as valid AAS positions.\n");
}

void RunAASDir_f(const kaCmdArgs &args) { RunAASCommand(aasCommand_t::BUILD_DIR, args, "runAASDir <folder>\n"); }

void RunReach_f(const kaCmdArgs &args) {
	RunAASCommand(aasCommand_t::REACH, args, "runReach [options] <mapfile>\n");
}

}  // namespace

// Must run before the three commands can be used from the console; each completes its argument
// with map names.
void AAS_AddCommands() {
	cmdSystem->AddCommand("runAAS", RunAAS_f, CMD_FL_TOOL, "compiles an AAS file for a map",
		kaCmdSystem::ArgCompletion_MapName);
	cmdSystem->AddCommand("runAASDir", RunAASDir_f, CMD_FL_TOOL, "compiles AAS files for all maps in a folder",
		kaCmdSystem::ArgCompletion_MapName);
	cmdSystem->AddCommand("runReach", RunReach_f, CMD_FL_TOOL, "calculates reachability for an AAS file",
		kaCmdSystem::ArgCompletion_MapName);
}
