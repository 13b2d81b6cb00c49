// The player: so far only what loading a map and drawing its first frames
// need of it. It takes its client's slot, stands where the map's player start
// is and looks the way it faces, from the eye height of a standing player.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "vesk/Entity.h"

class kaPlayer : public kaEntity {
public:
	KA_GAME_CLASS(kaPlayer);

	kaPlayer();
	~kaPlayer() override;
	void Spawn();

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// The view from the eye at the current game time.
	renderView_s *GetRenderView() override;

	// Writes what the player carries to the next map (so far its health)
	// into its client's persistent dictionary.
	void SavePersistantInfo();

private:
	kaVec3 eye;
	kaMat3 viewAxis;
};
