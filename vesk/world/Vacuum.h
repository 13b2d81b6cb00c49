// The borders and the area of airless space: a separator sits on a render
// portal and keeps air (and locations) apart until it is triggered open; a
// location separator only keeps locations apart; the vacuum entity marks
// the area that stands for space.
#pragma once

#include "vesk/entities/Entity.h"

class kaVacuumSeparatorEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaVacuumSeparatorEntity);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	int GetPortal() const { return portal; }

private:
	void Event_Activate(kaEntity *activator);

	int portal = 0;
};

class kaLocationSeparatorEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaLocationSeparatorEntity);

	void Spawn();
};

class kaVacuumEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaVacuumEntity);

	void Spawn();
};
