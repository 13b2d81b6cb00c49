// The game's editing interface until the tools' side of the game is built:
// no entities to edit; models are already posed from entity definitions.
#include "framework/GameEdit.h"
#include "vesk/anim/Anim_Blend.h"

namespace {

class kaGameEditNull : public kaAnimGameEdit {
public:
	kaEntity *FindEntity(const char *) const override { return nullptr; }
	const kaDict *EntityGetSpawnArgs(kaEntity *) const override { return nullptr; }
};

kaGameEditNull gameEditNull;

}  // namespace

kaGameEdit *gameEdit = &gameEditNull;
