// A model placed in the map that does not move by itself: it can be shown
// and hidden, steps its shader state when triggered, fades its colour on
// request and keeps its GUIs running. Replicated to clients.
#pragma once

#include "kalib/math/Vector.h"
#include "vesk/entities/Entity.h"

class kaStaticEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaStaticEntity);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Blends the colour from the current one to `color` over `seconds`.
	void Fade(const kaVec4 &color, float seconds);

	void Think() override;
	void Hide() override;
	void Show() override;
	void ShowEditingDialog() override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	bool IsActive() const { return active; }

private:
	void Event_Activate(kaEntity *activator);

	int spawnTime = 0;
	bool active = false;
	kaVec4 fadeFrom = kaVec4(1.0f, 1.0f, 1.0f, 1.0f);
	kaVec4 fadeTo = kaVec4(1.0f, 1.0f, 1.0f, 1.0f);
	int fadeStart = 0;
	int fadeEnd = 0;
	bool runGui = false;
};
