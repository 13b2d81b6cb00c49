// An image manager without images: every look-up and every request finds
// nothing, a level load has nothing to load and every other call does
// nothing. Doubles derive from it and answer what they watch. Header only.
#pragma once

#include "renderer/material/Image.h"

namespace tavro_test {

class NullImageManager : public kaImageManager {
public:
	void Init() override {}
	void Shutdown() override {}
	void PurgeAllImages() override {}
	void ReloadAllImages() override {}
	void CheckCvars() override {}
	void PrintMemInfo(MemInfo_t *) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoadStart() override {}
	bool EndLevelLoadStep(int) override { return false; }
	kaImage *ImageFromFile(const char *, textureFilter_t, bool, textureRepeat_t, textureDepth_t,
		cubeFiles_t) override {
		return nullptr;
	}
	kaImage *GetImage(const char *) const override { return nullptr; }
	int SumOfUsedImages() override { return 0; }
	int NumImages() const override { return 0; }
	kaImage *ImageByIndex(int) const override { return nullptr; }
	kaImage *ImageFromFunction(const char *, imageGenerator_t) override { return nullptr; }
	void ChangeTextureFilter() override {}
	void BindNull() override {}
	void CompleteBackgroundImageLoads() override {}
	void EndLevelLoad() override {}
	void StartBuild() override {}
	void FinishBuild(bool) override {}
	void AddDDSCommand(const char *) override {}
};

}  // namespace tavro_test
