// The light entity: one dynamic light of the render world made from its
// spawn arguments and kept on its physics, switched, dimmed in levels,
// faded and broken by maps and scripts, its colour mirrored into its own
// model's shader parameters, and sent to clients in snapshots.
#pragma once

#include "vesk/entities/Entity.h"

// The light-parameter events, which the weapon answers too.
extern const kaEventDef EV_Light_GetLightParm;
extern const kaEventDef EV_Light_SetLightParm;
extern const kaEventDef EV_Light_SetLightParms;

class kaLight : public kaEntity {
public:
	KA_GAME_CLASS(kaLight);

	kaLight();
	~kaLight() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void UpdateChangeableSpawnArgs(const kaDict *source) override;
	void Think() override;
	void Present() override;
	void SetColor(float red, float green, float blue) override;
	void SetColor(const kaVec3 &color) override;
	void SetColor(const kaVec4 &color) override;
	void GetColor(kaVec3 &out) const override;
	void GetColor(kaVec4 &out) const override;
	void FreeLightDef() override;
	bool GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;
	void ShowEditingDialog() override {}
	void ClientPredictionThink() override { Think(); }
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override;

	void SaveState(kaDict *args) const;
	void On();
	void Off();
	void Fade(const kaVec4 &to, float fadeTime);
	void FadeOut(float time);
	void FadeIn(float time);
	void BecomeBroken(kaEntity *activator);
	void SetShader(const char *shadername);
	void SetLightParm(int parmnum, float value);
	void SetLightParms(float parm0, float parm1, float parm2, float parm3);
	void SetRadiusXYZ(float x, float y, float z);
	void SetRadius(float radius);
	void SetLightLevel();

	const renderLight_s &GetRenderLight() const { return renderLight; }
	int GetLightDefHandle() const { return lightDefHandle; }
	int CurrentLevel() const { return currentLevel; }
	const char *BrokenModel() const { return brokenModel.c_str(); }

	enum { EVENT_BECOMEBROKEN = EVENT_MAXEVENTS, EVENT_MAXEVENTS_LIGHT };

private:
	renderLight_s renderLight;
	kaVec3 localOrigin;
	kaMat3 localAxis;
	int lightDefHandle;
	kaStr brokenModel;
	int levelCount;
	int currentLevel;
	kaVec3 baseColor;
	bool breakOnTrigger;
	int triggersNeeded;
	int triggersSeen;
	kaEntity *lightParent;
	kaVec4 fadeFrom;
	kaVec4 fadeTo;
	int fadeStart;
	int fadeEnd;
	bool soundWasPlaying;

	// Adds or updates the light's definition and its model's.
	void PresentLightDefChange();
	void PresentModelDefChange();
	void CheckParmIndex(int parmnum) const;

	void Event_SetShader(const char *shadername);
	void Event_GetLightParm(int parmnum);
	void Event_SetLightParm(int parmnum, float value);
	void Event_SetLightParms(float parm0, float parm1, float parm2, float parm3);
	void Event_SetRadiusXYZ(float x, float y, float z);
	void Event_SetRadius(float radius);
	void Event_Hide();
	void Event_Show();
	void Event_On();
	void Event_Off();
	void Event_ToggleOnOff(kaEntity *activator);
	void Event_SetSoundHandles();
	void Event_FadeOut(float time);
	void Event_FadeIn(float time);
};

// The render light of a light's spawn arguments.
void ParseSpawnArgsToRenderLight(const kaDict *args, renderLight_s *renderLight);
