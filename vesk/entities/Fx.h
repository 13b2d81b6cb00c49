// The effect entity plays an effect declaration: its timed actions show
// lights, models and particle systems, drop decals, play sounds, shake the
// view of nearby players, launch projectiles and spawn shock waves. Effects
// are map entities or are started at a point or on an entity's joint from
// code and scripts. The teleporter is an effect that, a set delay after it
// is activated, moves its activator to its own position.
#pragma once

#include "framework/decl/DeclFX.h"
#include "framework/services/RenderWorld.h"
#include "vesk/entities/Entity.h"

// The run-time state of one declared action.
struct kaFXLocalAction {
	renderLight_s renderLight;
	int lightDefHandle;
	renderEntity_s renderEntity;
	int modelDefHandle;
	float delay;      // seconds after startTime at which the action begins
	int startTime;    // of the current run; -1 while the action does not run
	bool soundStarted;
	bool shakeStarted;
	bool decalDropped;
	bool launched;
};

extern const kaEventDef EV_Fx_KillFx;
extern const kaEventDef EV_Fx_Action;

class kaEntityFx : public kaEntity {
public:
	KA_GAME_CLASS(kaEntityFx);

	kaEntityFx();
	~kaEntityFx() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	void ClientPredictionThink() override;
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	// Spawns an effect of the declaration at the point (else at the entity),
	// or on the declaration's joint of the entity; bound to the entity with
	// bind. Null when the name is empty or effects are skipped.
	static kaEntityFx *StartFx(const char *fx, const kaVec3 *useOrigin, const kaMat3 *useAxis, kaEntity *ent,
		bool bind);

	void Setup(const char *fx);
	void Start(int time);
	void Stop();
	// Milliseconds until the last action ends.
	int Duration() const;
	bool Done() const;
	// Steps every running action to the time.
	void Run(int time);
	// Frees the render definitions the actions own and stops them.
	void CleanUp();
	const char *EffectName() const;
	const char *Joint() const;

	int StartedAt() const { return startedAt; }
	const kaList<kaFXLocalAction> &Actions() const { return actions; }

protected:
	void CleanUpSingleAction(const kaFXSingleAction &fxaction, kaFXLocalAction &laction);
	void ApplyFade(const kaFXSingleAction &fxaction, kaFXLocalAction &laction, int time, int actualStart);

	int startedAt;  // -1 not set up, 0 set up and waiting, else when it started
	int nextTriggerTime;
	const kaDeclFX *effect;
	kaList<kaFXLocalAction> actions;
	kaStr declName;

private:
	float ActionDelay(const kaFXSingleAction &fxaction);
	void RunAction(const kaFXSingleAction &fxaction, kaFXLocalAction &laction, int time, int actualStart);
	void RunLight(const kaFXSingleAction &fxaction, kaFXLocalAction &useAction, int time, int actualStart);
	void RunModel(const kaFXSingleAction &fxaction, kaFXLocalAction &useAction, int time, int actualStart);
	void RunShake(const kaFXSingleAction &fxaction);
	void RunLaunch(const kaFXSingleAction &fxaction);
	void RunShockwave(const kaFXSingleAction &fxaction);
	// The definition a launch or shock wave spawns; null, with the warning,
	// when it is missing or would start this very effect again.
	const kaDict *SpawnedDef(const char *kind, const char *defName, bool makeDefault);

	void Event_Trigger(kaEntity *activator);
	void Event_ClearFx();
};

class kaTeleporter : public kaEntityFx {
public:
	KA_GAME_CLASS(kaTeleporter);

private:
	void Event_DoAction(kaEntity *activator);
};
