// The game until the game is built: no map, no entities, one clock that
// stands still, and nothing to learn from the engine's tic rate. The edit
// interface already poses models from entity definitions.
#include "framework/Game.h"
#include "framework/GameEdit.h"
#include "framework/UsercmdGen.h"
#include "vesk/anim/Anim_Blend.h"

namespace {

class kaGameNull : public kaGame {
public:
	void SelectTimeGroup(int) override {}
	int GetTimeGroupTime(int) override { return 0; }
};

class kaGameEditNull : public kaAnimGameEdit {
public:
	kaEntity *FindEntity(const char *) const override { return nullptr; }
	const kaDict *EntityGetSpawnArgs(kaEntity *) const override { return nullptr; }
};

kaGameNull gameNull;
kaGameEditNull gameEditNull;

}  // namespace

kaGame *game = &gameNull;
kaGameEdit *gameEdit = &gameEditNull;

void Game_SetUsercmdRate(int) {}
