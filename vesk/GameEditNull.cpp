// The game's editing interface until the tools' side of the game is built:
// no entities to edit.
#include "framework/GameEdit.h"

namespace {

class kaGameEditNull : public kaGameEdit {
public:
	kaEntity *FindEntity(const char *) const override { return nullptr; }
	const kaDict *EntityGetSpawnArgs(kaEntity *) const override { return nullptr; }
};

kaGameEditNull gameEditNull;

}  // namespace

kaGameEdit *gameEdit = &gameEditNull;
