// A render-model manager that holds no models: every look-up finds nothing
// and every other call does nothing. Doubles derive from it and answer what
// they watch. Header only.
#pragma once

#include "framework/services/ModelManager.h"

namespace tavro_test {

class NullModelManager : public kaRenderModelManager {
public:
	void Init() override {}
	void Shutdown() override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	kaRenderModel *AllocModel() override { return nullptr; }
	void FreeModel(kaRenderModel *) override {}
	kaRenderModel *FindModel(const char *) override { return nullptr; }
	kaRenderModel *CheckModel(const char *) override { return nullptr; }
	kaRenderModel *DefaultModel() override { return nullptr; }
	void AddModel(kaRenderModel *) override {}
	void RemoveModel(kaRenderModel *) override {}
	void ReloadModels(bool) override {}
	void WritePrecacheCommands(kaFile *) override {}
	void FreeModelVertexCaches() override {}
	void PrintMemInfo(MemInfo_t *) override {}
};

}  // namespace tavro_test
