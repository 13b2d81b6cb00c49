// A render model manager for restore targets: every model name a save gives
// is the one test model, so a restore never reaches the renderer's own
// manager (its vertex allocators are not set up in a fuzz target).
#pragma once

#include "support/NullModelManager.h"
#include "support/TestRenderModel.h"

class OneModel : public tavro_test::NullModelManager {
public:
	kaRenderModel *FindModel(const char *) override { return &model; }
	kaRenderModel *CheckModel(const char *) override { return &model; }
	kaRenderModel *DefaultModel() override { return &model; }
	tavro_test::TestRenderModel model;
};
