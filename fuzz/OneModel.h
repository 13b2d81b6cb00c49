// A render model manager for restore targets: every model name a save gives
// is the one test model, so a restore never reaches the renderer's own
// manager (its vertex allocators are not set up in a fuzz target).
#pragma once

#include "framework/services/ModelManager.h"
#include "support/TestRenderModel.h"

class OneModel : public kaRenderModelManager {
public:
	void Init() override {}
	void Shutdown() override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	kaRenderModel *AllocModel() override { return nullptr; }
	void FreeModel(kaRenderModel *) override {}
	kaRenderModel *FindModel(const char *) override { return &model; }
	kaRenderModel *CheckModel(const char *) override { return &model; }
	kaRenderModel *DefaultModel() override { return &model; }
	void AddModel(kaRenderModel *) override {}
	void RemoveModel(kaRenderModel *) override {}
	void ReloadModels(bool) override {}
	void WritePrecacheCommands(kaFile *) override {}
	void FreeModelVertexCaches() override {}
	void PrintMemInfo(MemInfo_t *) override {}
	tavro_test::TestRenderModel model;
};
