// The game edit interface's articulated-figure operations, for the figure
// editing tool (AFGameEdit.cpp); the game edit object (GameEdit.cpp) is one.
#pragma once

#include "vesk/anim/Anim_Blend.h"

class kaAFGameEdit : public kaAnimGameEdit {
public:
	bool AF_SpawnEntity(const char *fileName) override;
	void AF_UpdateEntities(const char *fileName) override;
	void AF_UndoChanges() override;
	kaRenderModel *AF_CreateMesh(const kaDict &args, kaVec3 &meshOrigin, kaMat3 &meshAxis, bool &poseIsSet) override;
};
