// The render-model manager: the one owner of render models. It finds models
// by name, loading them on first use with the class their file extension
// calls for, keeps the built-in default, beam and sprite models, and purges
// and reloads models around level loads.
#pragma once

class kaFile;
class kaRenderModel;
struct MemInfo_t;

class kaRenderModelManager {
public:
	virtual ~kaRenderModelManager() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	virtual void BeginLevelLoad() = 0;
	// Purges the models the level did not reference and loads the ones it did.
	virtual void EndLevelLoad() = 0;
	// A new, empty static model that belongs to the caller until AddModel.
	virtual kaRenderModel *AllocModel() = 0;
	// Deletes a model that is not registered (RemoveModel it first).
	virtual void FreeModel(kaRenderModel *model) = 0;
	// The registered model, loaded on first use; a file that cannot be read
	// gives the default cube under that name.
	virtual kaRenderModel *FindModel(const char *modelName) = 0;
	// The same, but null rather than a default cube.
	virtual kaRenderModel *CheckModel(const char *modelName) = 0;
	virtual kaRenderModel *DefaultModel() = 0;
	virtual void AddModel(kaRenderModel *model) = 0;
	virtual void RemoveModel(kaRenderModel *model) = 0;
	// All reloadable models, or only those whose file changed.
	virtual void ReloadModels(bool forceAll = false) = 0;
	// "touchModel" lines for every reloadable model.
	virtual void WritePrecacheCommands(kaFile *f) = 0;
	// Frees the vertex caches of every model (the GL context is going away).
	virtual void FreeModelVertexCaches() = 0;
	virtual void PrintMemInfo(MemInfo_t *mi) = 0;
};

// Set by the model manager's own definition; a program that links no renderer
// has one that holds no models, never a null pointer.
extern kaRenderModelManager *renderModelManager;
