// The model manager: every render model by name, the built-in models, level
// loads that purge what the new level does not use, and the model commands.
#include "framework/services/ModelManager.h"

#include <cassert>
#include <cstdio>

#include "framework/MemInfo.h"
#include "framework/session/Session.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/FrameData.h"
#include "renderer/RenderCommands.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/models/Model_local.h"

// The implementation behind renderModelManager. The list and the hash must change together, since
// the hash stores list positions; AddModel and RemoveModel do both. The console commands are
// static functions and reach the manager through the file's single instance or the global pointer.
class kaRenderModelManagerLocal : public kaRenderModelManager {
public:
	kaRenderModelManagerLocal();

	void Init() override;
	void Shutdown() override;
	void BeginLevelLoad() override;
	void EndLevelLoad() override;
	kaRenderModel *AllocModel() override;
	void FreeModel(kaRenderModel *model) override;
	kaRenderModel *FindModel(const char *modelName) override;
	kaRenderModel *CheckModel(const char *modelName) override;
	kaRenderModel *DefaultModel() override;
	void AddModel(kaRenderModel *model) override;
	void RemoveModel(kaRenderModel *model) override;
	void ReloadModels(bool forceAll = false) override;
	void WritePrecacheCommands(kaFile *f) override;
	void FreeModelVertexCaches() override;
	void PrintMemInfo(MemInfo_t *mi) override;

	// Finds, loads or creates a model by name; FindModel and CheckModel differ only in the flag
	// they pass.
	kaRenderModel *GetModel(const char *modelName, bool createIfNotFound);

	kaList<kaRenderModel *> models;  // the default model is entry 0
	// From a model's name to its position in the list.
	kaHashIndex nameHash;
	// This and the next two point at entries of the list, which owns them.
	kaRenderModel *defaultModel;
	kaRenderModel *beamModel;
	kaRenderModel *spriteModel;
	// True from BeginLevelLoad to EndLevelLoad; during that time GetModel touches the data of a
	// loaded model on its first use in the level.
	bool inLevelLoad;

private:
	static void ListModels_f(const kaCmdArgs &args);
	static void PrintModel_f(const kaCmdArgs &args);
	static void ReloadModels_f(const kaCmdArgs &args);
	static void TouchModel_f(const kaCmdArgs &args);
};

static kaRenderModelManagerLocal localModelManager;
kaRenderModelManager *renderModelManager = &localModelManager;

// Runs during static initialization, so it only sets up the containers; the commands and built-in
// models wait for Init.
kaRenderModelManagerLocal::kaRenderModelManagerLocal() : nameHash(1024, 1024) {
	models.SetGranularity(16);
	nameHash.SetGranularity(1024);
	defaultModel = nullptr;
	beamModel = nullptr;
	spriteModel = nullptr;
	inLevelLoad = false;
}

// ------------------------------------------------------------ commands

void kaRenderModelManagerLocal::PrintModel_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("usage: printModel <modelName>\n");
		return;
	}
	// CheckModel is more than a lookup: a model not yet in memory is loaded by it, and stays
	// registered if that succeeds.
	kaRenderModel *model = renderModelManager->CheckModel(args.Argv(1));
	if (!model) {
		common->Printf("model \"%s\" not found\n", args.Argv(1));
		return;
	}
	model->Print();
}

void kaRenderModelManagerLocal::ListModels_f(const kaCmdArgs &) {
	int totalMem = 0;
	int inUse = 0;
	common->Printf(" mem   srf verts tris\n");
	common->Printf(" ---   --- ----- ----\n");
	for (int i = 0; i < localModelManager.models.Num(); i++) {
		kaRenderModel *model = localModelManager.models[i];
		// A purged model stays in the list without its surfaces, so it is neither listed nor
		// counted.
		if (!model->IsLoaded()) {
			continue;
		}
		model->List();
		totalMem += model->Memory();
		inUse++;
	}
	common->Printf(" ---   --- ----- ----\n");
	common->Printf(" mem   srf verts tris\n");
	common->Printf("%i loaded models\n", inUse);
	common->Printf("total memory: %4.1fM\n", float(totalMem) / (1024.0f * 1024.0f));
}

void kaRenderModelManagerLocal::ReloadModels_f(const kaCmdArgs &args) {
	// Without the argument "all", only models whose files are newer than the loaded data are
	// loaded again.
	renderModelManager->ReloadModels(kaStr::Icmp(args.Argv(1), "all") == 0);
}

void kaRenderModelManagerLocal::TouchModel_f(const kaCmdArgs &args) {
	const char *model = args.Argv(1);
	if (!model[0]) {
		common->Printf("usage: touchModel <modelName>\n");
		return;
	}
	common->Printf("touchModel %s\n", model);
	// The screen is drawn before the load, which may take a while.
	if (session) {
		session->UpdateScreen();
	}
	// The result is not needed: the call loads the model and marks it as used by the level, which
	// keeps EndLevelLoad from purging it.
	if (!renderModelManager->CheckModel(model)) {
		common->Printf("...not found\n");
	}
}

// ------------------------------------------------------------ life cycle

void kaRenderModelManagerLocal::Init() {
	cmdSystem->AddCommand("listModels", ListModels_f, CMD_FL_RENDERER, "lists all models");
	cmdSystem->AddCommand("printModel", PrintModel_f, CMD_FL_RENDERER, "prints model info",
		kaCmdSystem::ArgCompletion_ModelName);
	cmdSystem->AddCommand("reloadModels", ReloadModels_f, CMD_FL_RENDERER | CMD_FL_CHEAT, "reloads models");
	cmdSystem->AddCommand("touchModel", TouchModel_f, CMD_FL_RENDERER, "touches a model",
		kaCmdSystem::ArgCompletion_ModelName);

	inLevelLoad = false;

	// Has to be the first model added, because ReloadModels skips entry 0 to leave it alone.
	kaRenderModelStatic *model = new kaRenderModelStatic;
	model->InitEmpty("_DEFAULT");
	model->MakeDefaultModel();
	model->SetLevelLoadReferenced(true);
	defaultModel = model;
	AddModel(model);

	kaRenderModelStatic *beam = new kaRenderModelBeam;
	beam->InitEmpty("_BEAM");
	beam->SetLevelLoadReferenced(true);
	beamModel = beam;
	AddModel(beam);

	kaRenderModelStatic *sprite = new kaRenderModelSprite;
	sprite->InitEmpty("_SPRITE");
	sprite->SetLevelLoadReferenced(true);
	spriteModel = sprite;
	AddModel(sprite);
}

void kaRenderModelManagerLocal::Shutdown() {
	// Deletes the models along with the list, the built-in ones included, which is why their
	// pointers are cleared below.
	models.DeleteContents(true);
	nameHash.Free();
	defaultModel = beamModel = spriteModel = nullptr;
}

// ------------------------------------------------------------ models by name

// The class a file kind is loaded with; null for a kind without one.
static kaRenderModel *AllocModelForExtension(const kaStr &extension) {
	if (extension.Icmp("ase") == 0 || extension.Icmp("lwo") == 0 || extension.Icmp("flt") == 0 ||
		extension.Icmp("ma") == 0) {
		return new kaRenderModelStatic;
	}
	if (extension.Icmp("md5mesh") == 0) {
		return new kaRenderModelMD5;
	}
	if (extension.Icmp("md3") == 0) {
		return new kaRenderModelMD3;
	}
	if (extension.Icmp("prt") == 0) {
		return new kaRenderModelPrt;
	}
	if (extension.Icmp("liquid") == 0) {
		return new kaRenderModelLiquid;
	}
	return nullptr;
}

kaRenderModel *kaRenderModelManagerLocal::GetModel(const char *modelName, bool createIfNotFound) {
	// This holds for FindModel too, so its callers can get null for an empty name.
	if (!modelName || !modelName[0]) {
		return nullptr;
	}
	// The lower-case copy serves the comparison, the extension and the warning; the model itself
	// is loaded and named with the caller's spelling.
	kaStr canonical = modelName;
	canonical.ToLower();

	// AddModel and RemoveModel pass the same false. The keys have to be built alike in all three
	// places, or a registered name would not be found.
	const int key = nameHash.MakeKey(modelName, false);
	for (int i = nameHash.First(key); i != -1; i = nameHash.Next(i)) {
		kaRenderModel *model = models[i];
		// Different names can share a key, so the name itself decides.
		if (canonical.Icmp(model->Name()) != 0) {
			continue;
		}
		// A model purged at an earlier level change is filled again here, in the same object, so
		// pointers to it stay good.
		if (!model->IsLoaded()) {
			model->LoadModel();
		} else if (inLevelLoad && !model->IsLevelLoadReferenced()) {
			// Keeps the model's materials loaded.
			model->TouchData();
		}
		// EndLevelLoad purges loaded, reloadable models without this mark.
		model->SetLevelLoadReferenced(true);
		return model;
	}

	kaStr extension;
	canonical.ExtractFileExtension(extension);
	kaRenderModel *model = AllocModelForExtension(extension);
	if (model) {
		try {
			model->InitFromFile(modelName);
		} catch (...) {
			// A load that ends in a drop error registers nothing.
			delete model;
			throw;
		}
		// A failed md3 load gives null even to FindModel and registers nothing, so the next
		// request tries the file again. Other kinds that fail are registered as the default cube
		// when creation is asked for.
		if (extension.Icmp("md3") == 0 && model->IsDefaultModel()) {
			delete model;
			return nullptr;
		}
	} else {
		// A name without an extension gets the default cube quietly, or null from CheckModel.
		if (extension.Length()) {
			common->Warning("unknown model type '%s'", canonical.c_str());
		}
		if (!createIfNotFound) {
			return nullptr;
		}
		kaRenderModelStatic *smodel = new kaRenderModelStatic;
		// The cube takes the requested name, so later lookups find it in the list and do not warn
		// again.
		smodel->InitEmpty(modelName);
		smodel->MakeDefaultModel();
		model = smodel;
	}

	model->SetLevelLoadReferenced(true);
	// For CheckModel a load that ended in the default cube counts as not found, and the model is
	// dropped before it can be registered.
	if (!createIfNotFound && model->IsDefaultModel()) {
		delete model;
		return nullptr;
	}
	AddModel(model);
	return model;
}

kaRenderModel *kaRenderModelManagerLocal::AllocModel() {
	// The new model is not in the list. It needs its name before AddModel, which builds the key
	// from it.
	return new kaRenderModelStatic;
}

// Deletes the object but does not touch the list or the hash; a registered model has to go through
// RemoveModel first, or both would still refer to it.
void kaRenderModelManagerLocal::FreeModel(kaRenderModel *model) {
	if (!model) {
		return;
	}
	if (!dynamic_cast<kaRenderModelStatic *>(model)) {
		common->Error("kaRenderModelManager::FreeModel: model '%s' is not a static model", model->Name());
	}
	// The beam and sprite models derive from the static class and pass the cast above, so the
	// built-in models need tests of their own. All these checks rely on Error not returning, since
	// nothing else stops the delete.
	if (model == defaultModel) {
		common->Error("kaRenderModelManager::FreeModel: can't free the default model");
	}
	if (model == beamModel) {
		common->Error("kaRenderModelManager::FreeModel: can't free the beam model");
	}
	if (model == spriteModel) {
		common->Error("kaRenderModelManager::FreeModel: can't free the sprite model");
	}
	// Entities may still hold the pointer, so they are checked while the model exists.
	R_CheckForEntityDefsUsingModel(model);
	delete model;
}

kaRenderModel *kaRenderModelManagerLocal::FindModel(const char *modelName) {
	return GetModel(modelName, true);
}

kaRenderModel *kaRenderModelManagerLocal::CheckModel(const char *modelName) {
	return GetModel(modelName, false);
}

kaRenderModel *kaRenderModelManagerLocal::DefaultModel() {
	return defaultModel;
}

// Duplicate names are not looked for. The name must not change while the model is registered,
// because RemoveModel computes the key from it again.
void kaRenderModelManagerLocal::AddModel(kaRenderModel *model) {
	const int key = nameHash.MakeKey(model->Name(), false);
	const int index = models.Append(model);
	nameHash.Add(key, index);
}

// Searches by pointer, as names need not be unique. The model is not deleted and belongs to the
// caller afterwards.
void kaRenderModelManagerLocal::RemoveModel(kaRenderModel *model) {
	int index = -1;
	for (int i = 0; i < models.Num(); i++) {
		if (models[i] == model) {
			index = i;
			break;
		}
	}
	assert(index >= 0);
	if (index < 0) {
		return;
	}
	// Both removals close the gap: after entry 5 goes, entry 6 becomes 5 in the list, and the hash
	// lowers its stored positions to match. Doing only one would make later lookups return the
	// wrong model.
	nameHash.RemoveIndex(nameHash.MakeKey(model->Name(), false), index);
	models.RemoveIndex(index);
}

// ------------------------------------------------------------ reloads and level loads

void kaRenderModelManagerLocal::ReloadModels(bool forceAll) {
	common->Printf(forceAll ? "Reloading all model files...\n" : "Checking for changed model files...\n");
	// Data derived from the old surfaces has to go before they are replaced; the world references
	// are made again after the loop.
	R_FreeDerivedData();

	// The default model is never reloaded.
	for (int i = 1; i < models.Num(); i++) {
		kaRenderModel *model = models[i];
		if (!model->IsReloadable()) {
			continue;
		}
		if (!forceAll) {
			fileTime_t current = 0;
			// With no buffer given, only the file's time is fetched. An equal time counts as
			// unchanged.
			fileSystem->ReadFile(model->Name(), nullptr, &current);
			if (current <= fileTime_t(model->Timestamp())) {
				continue;
			}
		}
		common->DPrintf("reloading %s.\n", model->Name());
		model->LoadModel();
	}

	// Reloaded models may have changed size.
	R_ReCreateWorldReferences();
}

void kaRenderModelManagerLocal::BeginLevelLoad() {
	inLevelLoad = true;
	for (int i = 0; i < models.Num(); i++) {
		kaRenderModel *model = models[i];
		// Normally the surfaces are kept here, so a model used by both levels need not be loaded
		// twice; com_purgeAll gives that up and empties every reloadable model now.
		if (com_purgeAll.GetBool() && model->IsReloadable()) {
			R_CheckForEntityDefsUsingModel(model);
			model->PurgeModel();
		}
		// Clears the marks of the previous level; GetModel sets them again as the new level asks
		// for its models.
		model->SetLevelLoadReferenced(false);
	}
	R_PurgeTriSurfData(frameData);
}

// Works in two passes, purging what the level did not use before loading what is missing, so the
// old surfaces are released before new ones are allocated.
void kaRenderModelManagerLocal::EndLevelLoad() {
	common->Printf("----- kaRenderModelManagerLocal::EndLevelLoad -----\n");
	const int start = int(sys->Core_MicrosecondsPrecise() / 1000);
	inLevelLoad = false;

	int purgeCount = 0;
	int keepCount = 0;
	for (int i = 0; i < models.Num(); i++) {
		kaRenderModel *model = models[i];
		if (!model->IsLevelLoadReferenced() && model->IsLoaded() && model->IsReloadable()) {
			purgeCount++;
			R_CheckForEntityDefsUsingModel(model);
			model->PurgeModel();
		} else {
			// Also counts models that were not loaded or cannot be reloaded, so the two counts add
			// up to the whole list.
			keepCount++;
		}
	}

	R_PurgeTriSurfData(frameData);

	int loadCount = 0;
	for (int i = 0; i < models.Num(); i++) {
		kaRenderModel *model = models[i];
		// GetModel loads as it looks up, so this finds only models that carry the mark but have no
		// data.
		if (model->IsLevelLoadReferenced() && !model->IsLoaded() && model->IsReloadable()) {
			loadCount++;
			model->LoadModel();
			// Runs at every 16th load: 40 loads update the pacifier twice, at 16 and 32.
			if ((loadCount & 15) == 0 && session) {
				session->PacifierUpdate();
			}
		}
	}

	const int end = int(sys->Core_MicrosecondsPrecise() / 1000);
	common->Printf("%5i models purged from previous level, ", purgeCount);
	common->Printf("%5i models kept.\n", keepCount);
	if (loadCount) {
		// The time is in milliseconds and includes the purge pass: 2500 prints as 2.5 seconds.
		common->Printf("%5i new models loaded in %5.1f seconds\n", loadCount, (end - start) * 0.001);
	}
}

// ------------------------------------------------------------ reports

void kaRenderModelManagerLocal::WritePrecacheCommands(kaFile *f) {
	for (int i = 0; i < models.Num(); i++) {
		kaRenderModel *model = models[i];
		if (!model || !model->IsReloadable()) {
			continue;
		}
		// A name too long for the line is cut rather than overrun.
		char line[1024];
		snprintf(line, sizeof(line), "touchModel %s\n", model->Name());
		// The line is passed as an argument, so a percent sign in a model name is not read as a
		// format.
		common->Printf("%s", line);
		f->Printf("%s", line);
	}
}

void kaRenderModelManagerLocal::FreeModelVertexCaches() {
	for (int i = 0; i < models.Num(); i++) {
		models[i]->FreeVertexCache();
	}
}

void kaRenderModelManagerLocal::PrintMemInfo(MemInfo_t *mi) {
	kaStr reportName = mi->filebase;
	reportName += "_models.txt";
	kaFile *f = fileSystem->OpenFileWrite(reportName.c_str());
	// On this return modelAssetsTotal is left unset by this call, since the total is only computed
	// while the report is written.
	if (!f) {
		return;
	}

	// Largest first.
	kaList<int> order;
	// Positions are sorted instead of the models, because the hash depends on the order of the
	// list.
	for (int i = 0; i < models.Num(); i++) {
		order.Append(i);
	}
	for (int i = 0; i < order.Num(); i++) {
		for (int j = i + 1; j < order.Num(); j++) {
			// Each pass brings the largest remaining model to place i: sizes 30, 50, 40 become 50,
			// 30, 40 and then 50, 40, 30.
			if (models[order[j]]->Memory() > models[order[i]]->Memory()) {
				const int swap = order[i];
				order[i] = order[j];
				order[j] = swap;
			}
		}
	}

	int totalMem = 0;
	for (int i = 0; i < order.Num(); i++) {
		kaRenderModel *model = models[order[i]];
		if (!model->IsLoaded()) {
			continue;
		}
		const int mem = model->Memory();
		totalMem += mem;
		f->Printf("%s %s\n", kaStr::FormatNumber(mem).c_str(), model->Name());
	}
	mi->modelAssetsTotal = totalMem;
	f->Printf("\nTotal model bytes allocated: %s\n", kaStr::FormatNumber(totalMem).c_str());
	fileSystem->CloseFile(f);
}
