// The game's editing interface: models posed from entity definitions, spawn
// arguments read into render entities, lights and sound references, and the
// entities found by name with their spawn arguments (the renderer reads the
// world's through them), and the articulated-figure editing tool's
// operations. The tools' side of it (selecting, moving and saving map
// entities) comes with the in-game editor.
#include "framework/services/GameEdit.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/entities/Light.h"

namespace {

class kaGameEditLocal : public kaAFGameEdit {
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
	const kaDict *FindEntityDefDict(const char *name, bool makeDefault) const override {
		return gameLocal.FindEntityDefDict(name, makeDefault);
	}
	kaEntity *FindEntity(const char *name) const override { return gameLocal.FindEntity(name); }
	const kaDict *EntityGetSpawnArgs(kaEntity *ent) const override { return ent ? &ent->spawnArgs : nullptr; }
};

kaGameEditLocal gameEditLocal;

}  // namespace

kaGameEdit *gameEdit = &gameEditLocal;
