// The game's editing interface without the editing of entities, which waits
// for the tools' side of the game (not built): no entities to edit; models
// are already posed from entity definitions, and spawn arguments are read
// into render entities and sound references.
#include "framework/services/GameEdit.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/entities/Light.h"

namespace {

class kaGameEditNull : public kaAnimGameEdit {
public:
	void ParseSpawnArgsToRenderEntity(const kaDict *args, renderEntity_s *renderEntity) override {
		::ParseSpawnArgsToRenderEntity(args, renderEntity);
	}
	void ParseSpawnArgsToRefSound(const kaDict *args, refSound_t *refSound) override {
		::ParseSpawnArgsToRefSound(args, refSound);
	}
	void ParseSpawnArgsToRenderLight(const kaDict *args, renderLight_s *renderLight) override {
		::ParseSpawnArgsToRenderLight(args, renderLight);
	}
	kaEntity *FindEntity(const char *) const override { return nullptr; }
	const kaDict *EntityGetSpawnArgs(kaEntity *) const override { return nullptr; }
};

kaGameEditNull gameEditNull;

}  // namespace

kaGameEdit *gameEdit = &gameEditNull;
