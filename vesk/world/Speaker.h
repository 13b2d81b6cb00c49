// A speaker: plays the sound shader of its "s_shader" key, either again and
// again at random intervals ("wait" give or take "random" seconds) or when
// it is triggered or switched on. The editor may change its keys live and
// the influence target swaps its sound.
#pragma once

#include "kalib/math/Angles.h"
#include "vesk/entities/Entity.h"

extern const kaEventDef EV_Speaker_On;
extern const kaEventDef EV_Speaker_Off;
extern const kaEventDef EV_Speaker_Timer;

class kaSound : public kaEntity {
public:
	KA_GAME_CLASS(kaSound);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void UpdateChangeableSpawnArgs(const kaDict *source) override;
	void Think() override;
	void ShowEditingDialog() override;

	// Swaps the speaker's shader; the sound always goes to channel 0.
	void SetSound(const char *sound, int channel = 0);

	bool TimerOn() const { return timerOn; }
	float GetRandom() const { return random; }
	int GetPlayingUntilTime() const { return playingUntilTime; }

private:
	void Event_Trigger(kaEntity *activator);
	void Event_Timer();
	void Event_On();
	void Event_Off();

	void DoSound(bool play);
	// The next replay interval in seconds.
	float ReplayDelay();
	// "random" and "wait", random kept below a positive wait.
	void ReadTiming(const kaDict &args);
	// The sound description read again from the keys.
	void ReparseSound();
	bool EmitterPlaying() const;

	float lastSoundVol = 0.0f;
	float soundVol = 0.0f;
	float random = 0.0f;
	float wait = 0.0f;
	bool timerOn = false;
	kaVec3 shakeTranslate;
	kaAngles shakeRotate;
	int playingUntilTime = 0;
};
