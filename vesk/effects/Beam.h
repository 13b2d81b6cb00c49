// A beam drawn from one beam entity to the next of its chain; moving either
// end drags the beam along.
#pragma once

#include "vesk/entities/Entity.h"

class kaBeam : public kaEntity {
public:
	KA_GAME_CLASS(kaBeam);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void Show() override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	void SetMaster(kaBeam *beam) { master = beam; }
	void SetBeamTarget(const kaVec3 &point);
	kaVec3 GetBeamEnd() const;
	kaBeam *GetBeamTarget() const { return target.GetEntity(); }
	kaBeam *GetMaster() const { return master.GetEntity(); }

private:
	void Event_MatchTarget();
	void Event_Activate(kaEntity *activator);

	kaEntityPtr<kaBeam> target;
	kaEntityPtr<kaBeam> master;
};
