// The base of every entity: its slot in the game's entity table, its name,
// spawn arguments and script object, the think flags that put it on the
// active list, its physics and its place in a bind team, what the render
// world draws for it and what the sound world plays from it, its health,
// targets and signals, its script events and what it puts into snapshots.
//
// The facets live in their own source files: Entity.cpp (spawn, lifecycle,
// names, targets, dormancy, save games), Entity_render.cpp (render
// presence), Entity_physics.cpp (physics, binding, bind teams),
// Entity_services.cpp (sounds, damage, signals, activation, GUI commands,
// curves), Entity_events.cpp (script events), Entity_network.cpp (snapshot
// fields and entity events).
#pragma once

#include <cstdint>

#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/LinkList.h"
#include "kalib/containers/List.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Curve.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "renderer/models/Model.h"
#include "vesk/EntitySlots.h"
#include "vesk/GameTime.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/gamesys/Class.h"
#include "vesk/physics/Physics_Static.h"
#include "vesk/script/ScriptObject.h"

class kaAnimator;
class kaBitMsg;
class kaBitMsgDelta;
class kaDeclSkin;
class kaLexer;
class kaThread;
class kaUserInterface;
struct function_t;
struct pvsHandle_t;

// At most this many script threads wait on one signal of one entity.
const int MAX_SIGNAL_THREADS = 16;

struct signal_t {
	int threadnum;
	const function_t *function;
};

class signalList_t {
public:
	kaList<signal_t> signal[NUM_SIGNALS];
	signalList_t() {
		for (auto &list : signal) {
			list.SetGranularity(16);
		}
	}
};

// The entity's sound: its emitter (owned, made on the first sound), where
// and for whom it plays, the shader of its "s_shader" key and the
// parameters its sounds start with.
struct refSound_t {
	kaSoundEmitter *referenceSound;
	kaVec3 origin;
	int listenerId;
	const kaSoundShader *shader;
	float diversity;  // below 0: a new random value for each start
	bool waitfortrigger;
	soundShaderParms_t parms;
};

// The one-bit flags of an entity; saved as two bytes, bit 0 first.
struct entityFlags_s {
	bool notarget : 1;
	bool noknockback : 1;
	bool takedamage : 1;
	bool hidden : 1;
	bool bindOrientated : 1;
	bool solidForTeam : 1;
	bool forcePhysicsUpdate : 1;
	bool selected : 1;
	bool neverDormant : 1;
	bool isDormant : 1;
	bool hasAwakened : 1;
	bool networkSync : 1;
	bool grabbed : 1;

	uint16_t ToBits() const;
	void FromBits(uint16_t bits);
};

// Entity events as servers and clients send them.
enum {
	EVENT_STARTSOUNDSHADER = 0,
	EVENT_STOPSOUNDSHADER = 1,
	EVENT_ADD_DAMAGE_EFFECT = 2,
	EVENT_MAXEVENTS = 3,
};


extern const kaEventDef EV_PostSpawn;
extern const kaEventDef EV_FindTargets;
extern const kaEventDef EV_Touch;
extern const kaEventDef EV_Activate;
extern const kaEventDef EV_ActivateTargets;
extern const kaEventDef EV_Hide;
extern const kaEventDef EV_Show;
extern const kaEventDef EV_SetLinearVelocity;
extern const kaEventDef EV_SetAngularVelocity;
extern const kaEventDef EV_Bind;
extern const kaEventDef EV_BindPosition;
extern const kaEventDef EV_BindToJoint;
extern const kaEventDef EV_Unbind;
extern const kaEventDef EV_SpawnBind;
extern const kaEventDef EV_SetOwner;
extern const kaEventDef EV_SetModel;
extern const kaEventDef EV_SetSkin;
extern const kaEventDef EV_StartSoundShader;
extern const kaEventDef EV_StopSound;
extern const kaEventDef EV_CacheSoundShader;  // defined with the script threads, which answer it too
extern const kaEventDef EV_SetShaderParm;     // the same
extern const kaEventDef EV_GetWorldOrigin;
extern const kaEventDef EV_SetWorldOrigin;
extern const kaEventDef EV_GetOrigin;
extern const kaEventDef EV_SetOrigin;
extern const kaEventDef EV_GetAngles;
extern const kaEventDef EV_SetAngles;
extern const kaEventDef EV_UpdateCameraTarget;
extern const kaEventDef EV_SetGuiParm;
extern const kaEventDef EV_SetGuiFloat;
extern const kaEventDef EV_RestorePosition;
// The movers' events that a bind team's run raises.
extern const kaEventDef EV_TeamBlocked;
extern const kaEventDef EV_PartBlocked;
extern const kaEventDef EV_ReachedPos;
extern const kaEventDef EV_ReachedAng;

// Runs the code of its scope on one time group's clock and puts the clock
// that was current back when the scope ends; in multiplayer it does nothing.
class SetTimeState {
public:
	explicit SetTimeState(int timeGroup);
	~SetTimeState();
	SetTimeState(const SetTimeState &) = delete;
	SetTimeState &operator=(const SetTimeState &) = delete;

private:
	bool active;
	timeGroupState_t saved;
};

class kaEntity : public kaClass {
public:
	KA_GAME_CLASS(kaEntity);

	static const int MAX_PVS_AREAS = 4;

	int entityNumber;     // the slot, ENTITYNUM_NONE outside the table
	int entityDefNumber;  // the entityDef declaration's index, -1 for none
	kaLinkList<kaEntity> spawnNode;
	kaLinkList<kaEntity> activeNode;
	kaLinkList<kaEntity> snapshotNode;
	int snapshotSequence;
	int snapshotBits;
	kaStr name;
	kaDict spawnArgs;
	kaScriptObject scriptObject;
	int thinkFlags;
	int dormantStart;
	bool cinematic;  // keeps thinking while a cinematic runs
	renderView_s *renderView;
	kaEntity *cameraTarget;
	kaList<kaEntityPtr<kaEntity>> targets;
	int health;
	entityFlags_s fl;
	int timeGroup;  // 0 the slowed clock, 1 the full-speed clock
	bool noGrab;
	renderEntity_s xrayEntity;
	int xrayEntityHandle;
	const kaDeclSkin *xraySkin;

	kaEntity();
	~kaEntity() override;

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Re-reads what may change at run time; null reads spawnArgs.
	virtual void UpdateChangeableSpawnArgs(const kaDict *source);
	// The view from the entity when another one uses it as a camera.
	virtual renderView_s *GetRenderView();

	// ---- think and activity
	// Runs the team's physics, then presents the entity.
	virtual void Think();
	// Whether the entity is cut off from the players; begins and ends dormancy.
	bool CheckDormant();
	bool DoDormantTests();
	virtual void DormantBegin() {}
	virtual void DormantEnd() {}
	bool IsActive() const { return activeNode.IsLinked(); }
	void BecomeActive(int flags);
	void BecomeInactive(int flags);
	void DetermineTimeGroup(bool slowmo);

	// ---- names and targets
	void SetName(const char *newname);
	const char *GetName() const { return name.c_str(); }
	void FixupLocalizedStrings();
	// The entity definition's name; "*unknown*" without one.
	const char *GetEntityDefName() const;
	void FindTargets();
	void RemoveNullTargets();
	void ActivateTargets(kaEntity *activator) const;

	virtual bool ShouldConstructScriptObjectAtSpawn() const { return true; }
	virtual kaThread *ConstructScriptObject();
	virtual void DeconstructScriptObject();

	// ---- visuals
	virtual void Present();
	virtual renderEntity_s *GetRenderEntity() { return &renderEntity; }
	virtual int GetModelDefHandle() { return modelDefHandle; }
	virtual void SetModel(const char *modelname);
	void SetSkin(const kaDeclSkin *skin);
	const kaDeclSkin *GetSkin() const { return renderEntity.skin; }
	void SetShaderParm(int parmnum, float value);
	virtual void SetColor(float red, float green, float blue);
	virtual void SetColor(const kaVec3 &color);
	virtual void GetColor(kaVec3 &out) const;
	virtual void SetColor(const kaVec4 &color);
	virtual void GetColor(kaVec4 &out) const;
	virtual void FreeModelDef();
	virtual void FreeLightDef() {}
	virtual void Hide();
	virtual void Show();
	bool IsHidden() const { return fl.hidden; }
	void UpdateVisuals();
	void UpdateModel();
	void UpdateModelTransform();
	static bool ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView);
	bool UpdateRenderEntity(renderEntity_s *renderEntity, const renderView_s *renderView);
	virtual void ProjectOverlay(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material);
	int GetNumPVSAreas();
	const int *GetPVSAreas();
	void ClearPVSAreas() { numPVSAreas = -1; }
	bool PhysicsTeamInPVS(pvsHandle_t pvsHandle);
	void TriggerGuis();
	void UpdateGuiParms(kaUserInterface *gui, const kaDict *args);
	static void UpdateGuiParmsOf(kaUserInterface *gui, const kaDict *args);
	// Whether the entity's PVS areas are in a player's PVS, and in an area
	// connected to a player.
	bool InPlayerPVS();
	bool InPlayerConnectedArea();

	// ---- animation
	virtual bool UpdateAnimationControllers() { return false; }
	virtual kaAnimator *GetAnimator() { return nullptr; }

	// ---- sounds
	virtual bool CanPlayChatterSounds() const { return true; }
	bool StartSound(const char *soundName, int channel, int soundShaderFlags, bool broadcast, int *length);
	bool StartSoundShader(const kaSoundShader *shader, int channel, int soundShaderFlags, bool broadcast,
		int *length);
	void StopSound(int channel, bool broadcast);
	void SetSoundVolume(float volume);
	void UpdateSound();
	int GetListenerId() const { return refSound.listenerId; }
	kaSoundEmitter *GetSoundEmitter() const { return refSound.referenceSound; }
	void FreeSoundEmitter(bool immediate);

	// ---- binding
	virtual void PreBind() {}
	virtual void PostBind() {}
	virtual void PreUnbind() {}
	virtual void PostUnbind() {}
	// What holds the entity to its master beside its physics' own binding:
	// a figure's constraints that its keys name, added as it binds (to the
	// world too) and removed on every unbind; nothing for other kinds.
	virtual void AddBindConstraints() {}
	virtual void RemoveBindConstraints() {}
	void Bind(kaEntity *master, bool orientated);
	void BindToJoint(kaEntity *master, const char *jointname, bool orientated);
	void BindToJoint(kaEntity *master, jointHandle_t jointnum, bool orientated);
	void BindToBody(kaEntity *master, int bodyId, bool orientated);
	void Unbind();
	// Drops the bind and the team (and a kind's own links to other entities)
	// without touching the entities they name.
	virtual void ForgetTeam();
	bool IsBound() const { return bindMaster != nullptr; }
	bool IsBoundTo(kaEntity *master) const;
	kaEntity *GetBindMaster() const { return bindMaster; }
	jointHandle_t GetBindJoint() const { return bindJoint; }
	int GetBindBody() const { return bindBody; }
	kaEntity *GetTeamMaster() const { return teamMaster; }
	kaEntity *GetNextTeamEntity() const { return teamChain; }
	void ConvertLocalToWorldTransform(kaVec3 &offset, kaMat3 &axis);
	kaVec3 GetLocalVector(const kaVec3 &vec) const;
	kaVec3 GetLocalCoordinates(const kaVec3 &vec) const;
	kaVec3 GetWorldVector(const kaVec3 &vec) const;
	kaVec3 GetWorldCoordinates(const kaVec3 &vec) const;
	bool GetMasterPosition(kaVec3 &masterOrigin, kaMat3 &masterAxis) const;
	void GetWorldVelocities(kaVec3 &linearVelocity, kaVec3 &angularVelocity) const;

	// ---- physics
	void SetPhysics(kaPhysics *phys);
	kaPhysics *GetPhysics() const { return physics; }
	void RestorePhysics(kaPhysics *phys);
	bool RunPhysics();
	void SetOrigin(const kaVec3 &org);
	void SetAxis(const kaMat3 &axis);
	void SetAngles(const kaAngles &ang);
	// Where the physics keeps an axis of its own (an actor's), the axis an
	// entity is set to and the yaw a bound one turns with its master go to
	// its view: an actor's; nothing for other kinds.
	virtual void SetViewAxis(const kaMat3 &) {}
	virtual void TurnWithMaster(float) {}
	bool GetFloorPos(float max_dist, kaVec3 &floorpos) const;
	virtual bool GetPhysicsToVisualTransform(kaVec3 &, kaMat3 &) { return false; }
	virtual bool GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis);
	virtual bool Collide(const trace_t &, const kaVec3 &) { return false; }
	virtual void GetImpactInfo(kaEntity *ent, int id, const kaVec3 &point, impactInfo_s *info);
	virtual void ApplyImpulse(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &impulse);
	virtual void AddForce(kaEntity *ent, int id, const kaVec3 &point, const kaVec3 &force);
	virtual void ActivatePhysics(kaEntity *ent);
	virtual bool IsAtRest() const;
	virtual int GetRestStartTime() const;
	virtual void AddContactEntity(kaEntity *ent);
	virtual void RemoveContactEntity(kaEntity *ent);
	void UpdateFromPhysics(bool moveBack);

	// ---- damage
	virtual bool CanDamage(const kaVec3 &origin, kaVec3 &damagePoint) const;
	virtual void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
		float damageScale, int location);
	virtual void AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName);
	virtual void DamageFeedback(kaEntity *, kaEntity *, int &) {}
	virtual bool Pain(kaEntity *, kaEntity *, int, const kaVec3 &, int) { return false; }
	virtual void Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {}

	// ---- signals
	bool HasSignal(signalNum_t signalnum) const;
	void Signal(signalNum_t signalnum);
	void SignalEvent(kaThread *thread, signalNum_t signalnum);
	void SetSignal(signalNum_t signalnum, kaThread *thread, const function_t *function);
	void ClearSignal(kaThread *thread, signalNum_t signalnum);
	void ClearSignalThread(signalNum_t signalnum, kaThread *thread);

	// ---- touch, GUIs, curves
	bool TouchTriggers() const;
	// Runs the commands of a GUI on gui's entity on this entity's behalf;
	// true when "close" was among them.
	bool HandleGuiCommands(kaEntity *entityGui, const char *cmds);
	virtual bool HandleSingleGuiCommand(kaEntity *, kaLexer *) { return false; }
	// The curve of the first "curve_" key; the caller owns it.
	kaCurve_Spline<kaVec3> *GetSpline() const;

	virtual void Teleport(const kaVec3 &origin, const kaAngles &angles, kaEntity *destination);
	virtual void ShowEditingDialog() {}
	void SetGrabbedState(bool grabbed) { fl.grabbed = grabbed; }
	bool IsGrabbed() const { return fl.grabbed; }

	// ---- network
	virtual void ClientPredictionThink();
	virtual void WriteToSnapshot(kaBitMsgDelta &) const {}
	virtual void ReadFromSnapshot(const kaBitMsgDelta &) {}
	virtual bool ServerReceiveEvent(int event, int time, const kaBitMsg &msg);
	virtual bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg);
	void WriteBindToSnapshot(kaBitMsgDelta &msg) const;
	void ReadBindFromSnapshot(const kaBitMsgDelta &msg);
	void WriteColorToSnapshot(kaBitMsgDelta &msg) const;
	void ReadColorFromSnapshot(const kaBitMsgDelta &msg);
	void WriteGUIToSnapshot(kaBitMsgDelta &msg) const;
	void ReadGUIFromSnapshot(const kaBitMsgDelta &msg);
	void ServerSendEvent(int eventId, const kaBitMsg *msg, bool saveEvent, int excludeClient) const;
	void ClientSendEvent(int eventId, const kaBitMsg *msg) const;

	renderEntity_s renderEntity;
	int modelDefHandle;
	// The handle the save had, from the restore until the game has given the
	// restored definitions their handles back; -1 otherwise (not saved).
	int savedModelDefHandle;
	refSound_t refSound;

protected:
	void InitDefaultPhysics(const kaVec3 &origin, const kaMat3 &axis);
	// Adds the render entity to the render world or updates it there, unless
	// there is no model or the entity is hidden.
	void PresentModel();
	void JoinTeam(kaEntity *teammember);
	void QuitTeam();
	void RemoveBinds();
	void UpdatePVSAreas();
	void UpdatePVSAreas(const kaVec3 &pos);

	kaPhysics_Static defaultPhysicsObj;
	kaPhysics *physics;
	kaEntity *bindMaster;
	jointHandle_t bindJoint;
	int bindBody;
	kaEntity *teamMaster;
	kaEntity *teamChain;
	int numPVSAreas;
	int PVSAreas[MAX_PVS_AREAS];
	signalList_t *signals;
	int mpGUIState;
	// How deep this entity's ActivateTargets runs inside itself (not saved).
	mutable int activateDepth = 0;

private:
	// The server's message that deletes the entity on the clients.
	void SendDeleteMessage() const;
	// The entity a restored object reference names; the restore error when
	// it is some other kind of object.
	kaEntity *RestoredEntity(kaRestoreGame *savefile, kaClass *object);
	void SaveRefSound(kaSaveGame *savefile) const;
	void RestoreRefSound(kaRestoreGame *savefile);
	// The bind's shared steps; false when it ends before the new master is set.
	bool BeginBind(kaEntity *master);
	void FinishBind(kaEntity *master, bool orientated, jointHandle_t joint, int body);
	// Whether master is reached from this entity by bind links; a chain that
	// comes back to where it started counts as reaching it.
	bool BindChainReaches(const kaEntity *master) const;
	void UpdateCameraTarget();
	void AddRenderGui(const char *name, kaUserInterface **gui, const kaDict *args);

	// ---- script events
	void Event_GetName();
	void Event_SetName(const char *newname);
	void Event_FindTargets();
	void Event_ActivateTargets(kaEntity *activator);
	void Event_NumTargets();
	void Event_GetTarget(float index);
	void Event_RandomTarget(const char *ignore);
	void Event_Bind(kaEntity *master);
	void Event_BindPosition(kaEntity *master);
	void Event_BindToJoint(kaEntity *master, const char *jointname, float orientated);
	void Event_Unbind();
	void Event_RemoveBinds();
	void Event_SpawnBind();
	void Event_SetOwner(kaEntity *owner);
	void Event_SetModel(const char *modelname);
	void Event_SetSkin(const char *skinname);
	void Event_GetShaderParm(int parmnum);
	void Event_SetShaderParm(int parmnum, float value);
	void Event_SetShaderParms(float parm0, float parm1, float parm2, float parm3);
	void Event_SetColor(float red, float green, float blue);
	void Event_GetColor();
	void Event_IsHidden();
	void Event_Hide();
	void Event_Show();
	void Event_CacheSoundShader(const char *soundName);
	void Event_StartSoundShader(const char *soundName, int channel);
	void Event_StopSound(int channel, int netSync);
	void Event_StartSound(const char *soundName, int channel, int netSync);
	void Event_FadeSound(int channel, float to, float over);
	void Event_GetWorldOrigin();
	void Event_SetWorldOrigin(const kaVec3 &org);
	void Event_GetOrigin();
	void Event_SetOrigin(const kaVec3 &org);
	void Event_GetAngles();
	void Event_SetAngles(const kaAngles &ang);
	void Event_GetLinearVelocity();
	void Event_SetLinearVelocity(const kaVec3 &velocity);
	void Event_GetAngularVelocity();
	void Event_SetAngularVelocity(const kaVec3 &velocity);
	void Event_GetSize();
	void Event_SetSize(const kaVec3 &mins, const kaVec3 &maxs);
	void Event_GetMins();
	void Event_GetMaxs();
	void Event_Touches(kaEntity *ent);
	void Event_SetGuiParm(const char *key, const char *val);
	void Event_SetGuiFloat(const char *key, float f);
	void Event_GetNextKey(const char *prefix, const char *lastMatch);
	void Event_SetKey(const char *key, const char *value);
	void Event_GetKey(const char *key);
	void Event_GetIntKey(const char *key);
	void Event_GetFloatKey(const char *key);
	void Event_GetVectorKey(const char *key);
	void Event_GetEntityKey(const char *key);
	void Event_RestorePosition();
	void Event_UpdateCameraTarget();
	void Event_DistanceTo(kaEntity *ent);
	void Event_DistanceToPoint(const kaVec3 &point);
	void Event_StartFx(const char *fx);
	void Event_WaitFrame();
	void Event_Wait(float time);
	void Event_HasFunction(const char *name);
	void Event_CallFunction(const char *name);
	void Event_SetNeverDormant(int enable);
	void Event_SetGui(int guiNum, const char *guiName);
	void Event_PrecacheGui(const char *guiName);
	void Event_GetGuiParm(int guiNum, const char *key);
	void Event_GetGuiParmFloat(int guiNum, const char *key);
	void Event_GuiNamedEvent(int guiNum, const char *event);
	// The GUI of a script's GUI number (1 to 3); null outside that range or
	// when the entity has none there.
	kaUserInterface *ScriptGui(int guiNum) const;
};

// What the game's editing interface reads from spawn arguments (also for
// projectiles and the editor): the render entity (model, skin, material,
// origin and axis, colour and shader parameters, shadow flags, GUIs) and
// the sound reference (the "s_" keys).
void ParseSpawnArgsToRenderEntity(const kaDict *args, renderEntity_s *renderEntity);
void ParseSpawnArgsToRefSound(const kaDict *args, refSound_t *refSound);

// The curve a "curve_" key and its value describe (the key's rest names the
// kind); the caller owns it. A point count the value cannot hold reads no
// points, with the lexer's warning.
kaCurve_Spline<kaVec3> *SplineFromKey(const char *key, const char *value);

// The names of the collision materials' surface types, by type.
extern const char *const surfaceTypeNames[16];

// The fast length of a vector: its squared length times one Newton step of
// the fast inverse square root.
float FastVectorLength(const kaVec3 &v);
