// The monster's script events: the definition of each, in the order of the
// event table, and the table binding them to their handlers. The table also
// binds events other classes define ("getAngles", "setAngles",
// "becomeNonSolid"), so the monster's own handlers answer them. The events
// that pick, sense and attack enemies, and the particle and emitter events,
// are bound with the enemy, attack and effect code they call; until then a
// monster does not answer them. The handlers are in AI_events_enemy.cpp (enemies,
// perception, attacks), AI_events_move.cpp (movement, navigation) and
// AI_events_body.cpp (body state, damage, looks, effects).
#include "vesk/ai/AI.h"

#include "vesk/world/Misc.h"
#include "vesk/world/Moveable.h"

// In these definitions the first string is the name scripts call, the second has one letter per
// argument, and the last character is the result. The handlers show the mapping: d is an int, f a
// float, s a C string, and e or E an entity. A result without arguments needs nullptr in the
// middle. Handlers also use the address of a definition as its identity, as in PostEventMS and
// BeginMultiFrameEvent, so there must be one object per event, shared by all the handler files.
const kaEventDef AI_FindEnemy("findEnemy", "d", 'e');
const kaEventDef AI_FindEnemyAI("findEnemyAI", "d", 'e');
const kaEventDef AI_FindEnemyInCombatNodes("findEnemyInCombatNodes", nullptr, 'e');
const kaEventDef AI_ClosestReachableEnemyOfEntity("closestReachableEnemyOfEntity", "E", 'e');
const kaEventDef AI_HeardSound("heardSound", "d", 'e');
const kaEventDef AI_SetEnemy("setEnemy", "E");
const kaEventDef AI_ClearEnemy("clearEnemy");
const kaEventDef AI_MuzzleFlash("muzzleFlash", "s");
const kaEventDef AI_CreateMissile("createMissile", "s", 'e');
const kaEventDef AI_AttackMissile("attackMissile", "s", 'e');
const kaEventDef AI_FireMissileAtTarget("fireMissileAtTarget", "ss", 'e');
const kaEventDef AI_LaunchMissile("launchMissile", "vv", 'e');
const kaEventDef AI_LaunchProjectile("launchProjectile", "s");
const kaEventDef AI_AttackMelee("attackMelee", "s", 'd');
const kaEventDef AI_DirectDamage("directDamage", "es");
const kaEventDef AI_RadiusDamageFromJoint("radiusDamageFromJoint", "ss");
// The script name and the constant differ in word order here. Scripts depend on the string and the
// C++ code on the constant, so changing one does not change the other.
const kaEventDef AI_BeginAttack("attackBegin", "s");
const kaEventDef AI_EndAttack("attackEnd");
const kaEventDef AI_MeleeAttackToJoint("meleeAttackToJoint", "ss", 'd');
// A yes or no given as a float, 1 or 0, to match the f in this definition. Asking has a side
// effect: barrels, and other moveables if spawnClearMoveables is set, are pushed away even when
// the answer is yes. Only damageable entities other than the monster itself can make the answer
// no.
const kaEventDef AI_CanBecomeSolid("canBecomeSolid", nullptr, 'f');
// Turns clipping on and chooses the contents from the spawn arguments: none for a big_monster,
// body and solid with useCombatBBox, else body alone. The contents are set before the model is
// linked. Damage is allowed again unless noDamage is set, which overrides an earlier ignoreDamage.
const kaEventDef AI_BecomeSolid("becomeSolid");
// Returns 1 if the ragdoll could be started and 0 if not, so a script can choose another way to
// die.
const kaEventDef AI_BecomeRagdoll("becomeRagdoll", nullptr, 'd');
// Stopping the ragdoll is followed by handing physics back to the monster's own physicsObj, so
// that normal movement drives the entity again.
const kaEventDef AI_StopRagdoll("stopRagdoll");
// The fraction is cut off toward zero: 25.9 gives 25, while 0.9 gives 0 and so sets AI_DEAD.
// Setting health also turns damage on, so a script that wants the monster unhurt must call
// ignoreDamage afterwards. It changes the dead flag only; the death itself runs through kill.
const kaEventDef AI_SetHealth("setHealth", "f");
// Health is kept as an int but returned as a float, the number type that setHealth takes.
const kaEventDef AI_GetHealth("getHealth", nullptr, 'f');
// This and ignoreDamage write the same takedamage flag that becomeSolid, becomeNonSolid and
// setHealth also write, so the last call wins.
const kaEventDef AI_AllowDamage("allowDamage");
const kaEventDef AI_IgnoreDamage("ignoreDamage");
const kaEventDef AI_GetCurrentYaw("getCurrentYaw", nullptr, 'f');
const kaEventDef AI_TurnTo("turnTo", "f");
const kaEventDef AI_TurnToPos("turnToPos", "v");
const kaEventDef AI_TurnToEntity("turnToEntity", "E");
const kaEventDef AI_MoveStatus("moveStatus", nullptr, 'd');
const kaEventDef AI_StopMove("stopMove");
const kaEventDef AI_MoveToCover("moveToCover");
const kaEventDef AI_MoveToEnemy("moveToEnemy");
const kaEventDef AI_MoveToEnemyHeight("moveToEnemyHeight");
const kaEventDef AI_MoveOutOfRange("moveOutOfRange", "ef");
const kaEventDef AI_MoveToAttackPosition("moveToAttackPosition", "es");
const kaEventDef AI_Wander("wander");
const kaEventDef AI_MoveToEntity("moveToEntity", "e");
const kaEventDef AI_MoveToPosition("moveToPosition", "v");
const kaEventDef AI_SlideTo("slideTo", "vf");
const kaEventDef AI_FacingIdeal("facingIdeal", nullptr, 'd');
const kaEventDef AI_FaceEnemy("faceEnemy");
const kaEventDef AI_FaceEntity("faceEntity", "E");
// Spans several frames: the first run stores the named wait state, and each run ends the wait only
// once WaitState is empty. The calling script is held until something else, such as the animation,
// clears that state.
const kaEventDef AI_WaitAction("waitAction", "s");
const kaEventDef AI_GetCombatNode("getCombatNode", nullptr, 'e');
const kaEventDef AI_EnemyInCombatCone("enemyInCombatCone", "Ed", 'd');
const kaEventDef AI_WaitMove("waitMove");
const kaEventDef AI_GetJumpVelocity("getJumpVelocity", "vff", 'v');
const kaEventDef AI_EntityInAttackCone("entityInAttackCone", "E", 'd');
const kaEventDef AI_CanSeeEntity("canSee", "E", 'd');
const kaEventDef AI_SetTalkTarget("setTalkTarget", "E");
const kaEventDef AI_GetTalkTarget("getTalkTarget", nullptr, 'e');
const kaEventDef AI_SetTalkState("setTalkState", "d");
const kaEventDef AI_EnemyRange("enemyRange", nullptr, 'f');
const kaEventDef AI_EnemyRange2D("enemyRange2D", nullptr, 'f');
const kaEventDef AI_GetEnemy("getEnemy", nullptr, 'e');
const kaEventDef AI_GetEnemyPos("getEnemyPos", nullptr, 'v');
const kaEventDef AI_GetEnemyEyePos("getEnemyEyePos", nullptr, 'v');
const kaEventDef AI_PredictEnemyPos("predictEnemyPos", "f", 'v');
const kaEventDef AI_CanHitEnemy("canHitEnemy", nullptr, 'd');
const kaEventDef AI_CanHitEnemyFromAnim("canHitEnemyFromAnim", "s", 'd');
const kaEventDef AI_CanHitEnemyFromJoint("canHitEnemyFromJoint", "s", 'd');
const kaEventDef AI_EnemyPositionValid("enemyPositionValid", nullptr, 'd');
const kaEventDef AI_ChargeAttack("chargeAttack", "s");
const kaEventDef AI_TestChargeAttack("testChargeAttack", nullptr, 'f');
const kaEventDef AI_TestAnimMoveTowardEnemy("testAnimMoveTowardEnemy", "s", 'd');
const kaEventDef AI_TestAnimMove("testAnimMove", "s", 'd');
const kaEventDef AI_TestMoveToPosition("testMoveToPosition", "v", 'd');
const kaEventDef AI_TestMeleeAttack("testMeleeAttack", nullptr, 'd');
const kaEventDef AI_TestAnimAttack("testAnimAttack", "s", 'd');
// Runs over several frames, with the duration in seconds. For 2 seconds the rate is 0.0005 per
// millisecond: after 1000 ms t is 0.5 and the shader parameter 0.75. The shadow goes once t passes
// 0.25, here after 500 ms. Beyond 2000 ms t is held at 1, the parameter ends at 0.5 and the event
// finishes. A duration of zero or less finishes at once and changes nothing.
const kaEventDef AI_Shrivel("shrivel", "f");
// Stores the game time in seconds as the start of the burn, so the material can work out its
// progress from it, and spawns the particles named by the smoke_burnParticleSystem key.
const kaEventDef AI_Burn("burn");
// Drops the shadow and sets noGrab, without starting the burn time; burn does that.
const kaEventDef AI_PreBurn("preBurn");
// The first argument is the emitter's index, and any negative number means all of them. Nonzero as
// the second stamps the current time and wakes the particle update; zero stamps time 0. With 3
// emitters, index 3 only gives a warning, and -1 reaches 0 to 2.
const kaEventDef AI_SetSmokeVisibility("setSmokeVisibility", "dd");
// The count is the upper limit for setSmokeVisibility: valid single indices run from 0 to one less
// than it.
const kaEventDef AI_NumSmokeEmitters("numSmokeEmitters", nullptr, 'd');
// Puts the shadow back to what the noshadows spawn argument says, rather than simply on, and
// zeroes the burn time. The shrivel parameter and noGrab keep their values.
const kaEventDef AI_ClearBurn("clearBurn");
// Takes the monster out of thinking and also marks the current script thread as done, so the
// script does not run on past this call in the same frame. With no current thread only the first
// part applies.
const kaEventDef AI_StopThinking("stopThinking");
const kaEventDef AI_GetTurnDelta("getTurnDelta", nullptr, 'f');
const kaEventDef AI_GetMoveType("getMoveType", nullptr, 'd');
const kaEventDef AI_SetMoveType("setMoveType", "d");
const kaEventDef AI_SaveMove("saveMove");
const kaEventDef AI_RestoreMove("restoreMove");
const kaEventDef AI_AllowMovement("allowMovement", "f");
const kaEventDef AI_JumpFrame("<jumpframe>");
const kaEventDef AI_EnableClip("enableClip");
const kaEventDef AI_DisableClip("disableClip");
const kaEventDef AI_EnableGravity("enableGravity");
const kaEventDef AI_DisableGravity("disableGravity");
const kaEventDef AI_EnableAFPush("enableAFPush");
const kaEventDef AI_DisableAFPush("disableAFPush");
const kaEventDef AI_SetFlySpeed("setFlySpeed", "f");
const kaEventDef AI_SetFlyOffset("setFlyOffset", "d");
const kaEventDef AI_ClearFlyOffset("clearFlyOffset");
const kaEventDef AI_GetClosestHiddenTarget("getClosestHiddenTarget", "s", 'e');
const kaEventDef AI_GetRandomTarget("getRandomTarget", "s", 'e');
const kaEventDef AI_TravelDistanceToPoint("travelDistanceToPoint", "v", 'f');
const kaEventDef AI_TravelDistanceToEntity("travelDistanceToEntity", "e", 'f');
const kaEventDef AI_TravelDistanceBetweenPoints("travelDistanceBetweenPoints", "vv", 'f');
const kaEventDef AI_TravelDistanceBetweenEntities("travelDistanceBetweenEntities", "ee", 'f');
// The duration is in seconds. At time 5000, a look of 1.5 lasts until 6500; repeating it for the
// same entity at 6000 with 2 only moves the end to 8000, without a new blink or head alignment.
// Naming the monster itself counts as naming nothing.
const kaEventDef AI_LookAtEntity("lookAt", "Ef");
// Goes through the lookAt handler with the current enemy, so the same rule for prolonging a look
// applies. Without an enemy the focus becomes none.
const kaEventDef AI_LookAtEnemy("lookAtEnemy", "f");
// Scripts know this as setBoneMod, though the code speaks of joints. Any nonzero number allows it.
const kaEventDef AI_SetJointMod("setBoneMod", "d");
const kaEventDef AI_ThrowMoveable("throwMoveable");
const kaEventDef AI_ThrowAF("throwAF");
// The second half of kill, posted by that event's handler. It zeroes health, brings a loaded
// articulated figure to rest with physics active, then calls Killed with the monster as its own
// killer, no damage and no hit location.
const kaEventDef AI_RealKill("<kill>");
// Only posts the event above with no delay, so the calling script can finish its current step
// before the death code runs and changes the monster's state.
const kaEventDef AI_Kill("kill");
const kaEventDef AI_WakeOnFlashlight("wakeOnFlashlight", "d");
const kaEventDef AI_LocateEnemy("locateEnemy");
const kaEventDef AI_KickObstacles("kickObstacles", "Ef");
const kaEventDef AI_GetObstacle("getObstacle", nullptr, 'e');
const kaEventDef AI_PushPointIntoAAS("pushPointIntoAAS", "v", 'v');
const kaEventDef AI_GetTurnRate("getTurnRate", nullptr, 'f');
const kaEventDef AI_SetTurnRate("setTurnRate", "f");
const kaEventDef AI_AnimTurn("animTurn", "f");
const kaEventDef AI_AllowHiddenMovement("allowHiddenMovement", "d");
// Like the FX and emitter events further down, this only forwards its strings to the method of the
// same name; the work and its checks belong there.
const kaEventDef AI_TriggerParticles("triggerParticles", "s");
const kaEventDef AI_FindActorsInBounds("findActorsInBounds", "vv", 'e');
const kaEventDef AI_CanReachPosition("canReachPosition", "v", 'd');
const kaEventDef AI_CanReachEntity("canReachEntity", "E", 'd');
const kaEventDef AI_CanReachEnemy("canReachEnemy", nullptr, 'd');
const kaEventDef AI_GetReachableEntityPosition("getReachableEntityPosition", "e", 'v');
const kaEventDef AI_MoveToPositionDirect("moveToPositionDirect", "v");
const kaEventDef AI_AvoidObstacles("avoidObstacles", "d");
const kaEventDef AI_TriggerFX("triggerFX", "ss");
// Takes the emitter's name, then the joint, then the particle, all as strings, so a swapped pair
// would still compile. The name is what getEmitter and stopEmitter take later to find the same
// emitter.
const kaEventDef AI_StartEmitter("startEmitter", "sss", 'e');
const kaEventDef AI_GetEmitter("getEmitter", "s", 'e');
const kaEventDef AI_StopEmitter("stopEmitter", "s");

// Each row ties a definition to its handler, and a defined event is answered by this class only
// through such a row. Pairing goes by the names within the row, so the rows need not follow the
// order of the definitions. A handler's parameters must agree with the letters of its definition:
// setSmokeVisibility has "dd" and takes two ints, lookAt has "Ef" and takes an entity and a float.
// Change both together.
KA_GAME_CLASS_DEFINE(kaAI, kaActor)
	KA_GAME_EVENT(AI_ClosestReachableEnemyOfEntity, kaAI::Event_ClosestReachableEnemyOfEntity)
	KA_GAME_EVENT(EV_Activate, kaAI::Event_Activate)
	KA_GAME_EVENT(EV_Touch, kaAI::Event_Touch)
	KA_GAME_EVENT(AI_FindEnemy, kaAI::Event_FindEnemy)
	KA_GAME_EVENT(AI_HeardSound, kaAI::Event_HeardSound)
	KA_GAME_EVENT(AI_SetEnemy, kaAI::Event_SetEnemy)
	KA_GAME_EVENT(AI_MuzzleFlash, kaAI::Event_MuzzleFlash)
	KA_GAME_EVENT(AI_AttackMissile, kaAI::Event_AttackMissile)
	KA_GAME_EVENT(AI_FireMissileAtTarget, kaAI::Event_FireMissileAtTarget)
	KA_GAME_EVENT(AI_AttackMelee, kaAI::Event_AttackMelee)
	KA_GAME_EVENT(AI_BeginAttack, kaAI::Event_BeginAttack)
	KA_GAME_EVENT(AI_EndAttack, kaAI::Event_EndAttack)
	KA_GAME_EVENT(AI_EnemyPositionValid, kaAI::Event_EnemyPositionValid)
	KA_GAME_EVENT(AI_LocateEnemy, kaAI::Event_LocateEnemy)
	KA_GAME_EVENT(AI_TriggerParticles, kaAI::Event_TriggerParticles)
	KA_GAME_EVENT(AI_TriggerFX, kaAI::Event_TriggerFX)
	KA_GAME_EVENT(AI_StartEmitter, kaAI::Event_StartEmitter)
	KA_GAME_EVENT(AI_GetEmitter, kaAI::Event_GetEmitter)
	KA_GAME_EVENT(AI_StopEmitter, kaAI::Event_StopEmitter)
	KA_GAME_EVENT(AI_ClearEnemy, kaAI::Event_ClearEnemy)
	KA_GAME_EVENT(AI_DirectDamage, kaAI::Event_DirectDamage)
	KA_GAME_EVENT(AI_RadiusDamageFromJoint, kaAI::Event_RadiusDamageFromJoint)
	KA_GAME_EVENT(AI_MeleeAttackToJoint, kaAI::Event_MeleeAttackToJoint)
	KA_GAME_EVENT(AI_RandomPath, kaAI::Event_RandomPath)
	KA_GAME_EVENT(AI_CanBecomeSolid, kaAI::Event_CanBecomeSolid)
	KA_GAME_EVENT(AI_BecomeSolid, kaAI::Event_BecomeSolid)
	KA_GAME_EVENT(EV_BecomeNonSolid, kaAI::Event_BecomeNonSolid)
	KA_GAME_EVENT(AI_BecomeRagdoll, kaAI::Event_BecomeRagdoll)
	KA_GAME_EVENT(AI_StopRagdoll, kaAI::Event_StopRagdoll)
	KA_GAME_EVENT(AI_SetHealth, kaAI::Event_SetHealth)
	KA_GAME_EVENT(AI_GetHealth, kaAI::Event_GetHealth)
	KA_GAME_EVENT(AI_AllowDamage, kaAI::Event_AllowDamage)
	KA_GAME_EVENT(AI_IgnoreDamage, kaAI::Event_IgnoreDamage)
	KA_GAME_EVENT(AI_GetCurrentYaw, kaAI::Event_GetCurrentYaw)
	KA_GAME_EVENT(AI_TurnTo, kaAI::Event_TurnTo)
	KA_GAME_EVENT(AI_TurnToPos, kaAI::Event_TurnToPos)
	KA_GAME_EVENT(AI_TurnToEntity, kaAI::Event_TurnToEntity)
	KA_GAME_EVENT(AI_MoveStatus, kaAI::Event_MoveStatus)
	KA_GAME_EVENT(AI_StopMove, kaAI::Event_StopMove)
	KA_GAME_EVENT(AI_MoveToCover, kaAI::Event_MoveToCover)
	KA_GAME_EVENT(AI_MoveToEnemy, kaAI::Event_MoveToEnemy)
	KA_GAME_EVENT(AI_MoveToEnemyHeight, kaAI::Event_MoveToEnemyHeight)
	KA_GAME_EVENT(AI_MoveOutOfRange, kaAI::Event_MoveOutOfRange)
	KA_GAME_EVENT(AI_MoveToAttackPosition, kaAI::Event_MoveToAttackPosition)
	KA_GAME_EVENT(AI_Wander, kaAI::Event_Wander)
	KA_GAME_EVENT(AI_MoveToEntity, kaAI::Event_MoveToEntity)
	KA_GAME_EVENT(AI_MoveToPosition, kaAI::Event_MoveToPosition)
	KA_GAME_EVENT(AI_SlideTo, kaAI::Event_SlideTo)
	KA_GAME_EVENT(AI_FacingIdeal, kaAI::Event_FacingIdeal)
	KA_GAME_EVENT(AI_FaceEnemy, kaAI::Event_FaceEnemy)
	KA_GAME_EVENT(AI_FaceEntity, kaAI::Event_FaceEntity)
	KA_GAME_EVENT(AI_WaitAction, kaAI::Event_WaitAction)
	KA_GAME_EVENT(AI_EnemyInCombatCone, kaAI::Event_EnemyInCombatCone)
	KA_GAME_EVENT(AI_WaitMove, kaAI::Event_WaitMove)
	KA_GAME_EVENT(AI_GetJumpVelocity, kaAI::Event_GetJumpVelocity)
	KA_GAME_EVENT(AI_EntityInAttackCone, kaAI::Event_EntityInAttackCone)
	KA_GAME_EVENT(AI_CanSeeEntity, kaAI::Event_CanSeeEntity)
	KA_GAME_EVENT(AI_SetTalkTarget, kaAI::Event_SetTalkTarget)
	KA_GAME_EVENT(AI_GetTalkTarget, kaAI::Event_GetTalkTarget)
	KA_GAME_EVENT(AI_SetTalkState, kaAI::Event_SetTalkState)
	KA_GAME_EVENT(AI_EnemyRange, kaAI::Event_EnemyRange)
	KA_GAME_EVENT(AI_EnemyRange2D, kaAI::Event_EnemyRange2D)
	KA_GAME_EVENT(AI_GetEnemy, kaAI::Event_GetEnemy)
	KA_GAME_EVENT(AI_GetEnemyPos, kaAI::Event_GetEnemyPos)
	KA_GAME_EVENT(AI_GetEnemyEyePos, kaAI::Event_GetEnemyEyePos)
	KA_GAME_EVENT(AI_PredictEnemyPos, kaAI::Event_PredictEnemyPos)
	KA_GAME_EVENT(AI_CanHitEnemy, kaAI::Event_CanHitEnemy)
	KA_GAME_EVENT(AI_CanHitEnemyFromAnim, kaAI::Event_CanHitEnemyFromAnim)
	KA_GAME_EVENT(AI_CanHitEnemyFromJoint, kaAI::Event_CanHitEnemyFromJoint)
	KA_GAME_EVENT(AI_TestChargeAttack, kaAI::Event_TestChargeAttack)
	KA_GAME_EVENT(AI_TestAnimMoveTowardEnemy, kaAI::Event_TestAnimMoveTowardEnemy)
	KA_GAME_EVENT(AI_TestAnimMove, kaAI::Event_TestAnimMove)
	KA_GAME_EVENT(AI_TestMoveToPosition, kaAI::Event_TestMoveToPosition)
	KA_GAME_EVENT(AI_TestMeleeAttack, kaAI::Event_TestMeleeAttack)
	KA_GAME_EVENT(AI_TestAnimAttack, kaAI::Event_TestAnimAttack)
	KA_GAME_EVENT(AI_Shrivel, kaAI::Event_Shrivel)
	KA_GAME_EVENT(AI_Burn, kaAI::Event_Burn)
	KA_GAME_EVENT(AI_PreBurn, kaAI::Event_PreBurn)
	KA_GAME_EVENT(AI_SetSmokeVisibility, kaAI::Event_SetSmokeVisibility)
	KA_GAME_EVENT(AI_NumSmokeEmitters, kaAI::Event_NumSmokeEmitters)
	KA_GAME_EVENT(AI_ClearBurn, kaAI::Event_ClearBurn)
	KA_GAME_EVENT(AI_StopThinking, kaAI::Event_StopThinking)
	KA_GAME_EVENT(AI_GetTurnDelta, kaAI::Event_GetTurnDelta)
	KA_GAME_EVENT(AI_GetMoveType, kaAI::Event_GetMoveType)
	KA_GAME_EVENT(AI_SetMoveType, kaAI::Event_SetMoveType)
	KA_GAME_EVENT(AI_SaveMove, kaAI::Event_SaveMove)
	KA_GAME_EVENT(AI_RestoreMove, kaAI::Event_RestoreMove)
	KA_GAME_EVENT(AI_AllowMovement, kaAI::Event_AllowMovement)
	KA_GAME_EVENT(AI_JumpFrame, kaAI::Event_JumpFrame)
	KA_GAME_EVENT(AI_EnableClip, kaAI::Event_EnableClip)
	KA_GAME_EVENT(AI_DisableClip, kaAI::Event_DisableClip)
	KA_GAME_EVENT(AI_EnableGravity, kaAI::Event_EnableGravity)
	KA_GAME_EVENT(AI_DisableGravity, kaAI::Event_DisableGravity)
	KA_GAME_EVENT(AI_EnableAFPush, kaAI::Event_EnableAFPush)
	KA_GAME_EVENT(AI_DisableAFPush, kaAI::Event_DisableAFPush)
	KA_GAME_EVENT(AI_SetFlySpeed, kaAI::Event_SetFlySpeed)
	KA_GAME_EVENT(AI_SetFlyOffset, kaAI::Event_SetFlyOffset)
	KA_GAME_EVENT(AI_ClearFlyOffset, kaAI::Event_ClearFlyOffset)
	KA_GAME_EVENT(AI_GetRandomTarget, kaAI::Event_GetRandomTarget)
	KA_GAME_EVENT(AI_TravelDistanceToPoint, kaAI::Event_TravelDistanceToPoint)
	KA_GAME_EVENT(AI_TravelDistanceToEntity, kaAI::Event_TravelDistanceToEntity)
	KA_GAME_EVENT(AI_TravelDistanceBetweenPoints, kaAI::Event_TravelDistanceBetweenPoints)
	KA_GAME_EVENT(AI_TravelDistanceBetweenEntities, kaAI::Event_TravelDistanceBetweenEntities)
	KA_GAME_EVENT(AI_LookAtEntity, kaAI::Event_LookAtEntity)
	KA_GAME_EVENT(AI_LookAtEnemy, kaAI::Event_LookAtEnemy)
	KA_GAME_EVENT(AI_SetJointMod, kaAI::Event_SetJointMod)
	KA_GAME_EVENT(AI_ThrowMoveable, kaAI::Event_ThrowMoveable)
	KA_GAME_EVENT(AI_ThrowAF, kaAI::Event_ThrowAF)
	KA_GAME_EVENT(EV_GetAngles, kaAI::Event_GetAngles)
	KA_GAME_EVENT(EV_SetAngles, kaAI::Event_SetAngles)
	KA_GAME_EVENT(AI_RealKill, kaAI::Event_RealKill)
	KA_GAME_EVENT(AI_Kill, kaAI::Event_Kill)
	KA_GAME_EVENT(AI_WakeOnFlashlight, kaAI::Event_WakeOnFlashlight)
	KA_GAME_EVENT(AI_KickObstacles, kaAI::Event_KickObstacles)
	KA_GAME_EVENT(AI_GetObstacle, kaAI::Event_GetObstacle)
	KA_GAME_EVENT(AI_PushPointIntoAAS, kaAI::Event_PushPointIntoAAS)
	KA_GAME_EVENT(AI_GetTurnRate, kaAI::Event_GetTurnRate)
	KA_GAME_EVENT(AI_SetTurnRate, kaAI::Event_SetTurnRate)
	KA_GAME_EVENT(AI_AnimTurn, kaAI::Event_AnimTurn)
	KA_GAME_EVENT(AI_AllowHiddenMovement, kaAI::Event_AllowHiddenMovement)
	KA_GAME_EVENT(AI_FindActorsInBounds, kaAI::Event_FindActorsInBounds)
	KA_GAME_EVENT(AI_CanReachPosition, kaAI::Event_CanReachPosition)
	KA_GAME_EVENT(AI_CanReachEntity, kaAI::Event_CanReachEntity)
	KA_GAME_EVENT(AI_CanReachEnemy, kaAI::Event_CanReachEnemy)
	KA_GAME_EVENT(AI_GetReachableEntityPosition, kaAI::Event_GetReachableEntityPosition)
	KA_GAME_EVENT(AI_MoveToPositionDirect, kaAI::Event_MoveToPositionDirect)
	KA_GAME_EVENT(AI_AvoidObstacles, kaAI::Event_AvoidObstacles)
KA_GAME_CLASS_END
