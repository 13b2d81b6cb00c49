// The monster's construction and destruction, its script links, its
// dormancy hooks and the listMonsters command.
#include "vesk/ai/AI.h"

#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/Game_local.h"

// Indexed by moveCommand_t, so the strings must stay in the enum's order: index 3 is MOVE_TO_ENEMY
// in both. The array is sized by NUM_MOVE_COMMANDS, so a string too many fails to compile, but one
// too few compiles and leaves a null pointer at the end.
const char *const moveCommandString[NUM_MOVE_COMMANDS] = {
	"MOVE_NONE",
	"MOVE_FACE_ENEMY",
	"MOVE_FACE_ENTITY",
	"MOVE_TO_ENEMY",
	"MOVE_TO_ENEMYHEIGHT",
	"MOVE_TO_ENTITY",
	"MOVE_OUT_OF_RANGE",
	"MOVE_TO_ATTACK_POSITION",
	"MOVE_TO_COVER",
	"MOVE_TO_POSITION",
	"MOVE_TO_POSITION_DIRECT",
	"MOVE_SLIDE_TO_POSITION",
	"MOVE_WANDER",
};

// Joints start at NO_JOINT and the flash light handle at -1 because 0 could be a real index; the
// destructor relies on that -1 to know no light was made. The AI_ script variables are not bound
// here but in LinkScriptVariables.
kaAI::kaAI()
	: aas(nullptr), travelFlags(TRAVEL_WALK | TRAVEL_AIR), kickForce(2048.0f), ignoreObstacles(false),
	  blockedRadius(0.0f), blockedMoveTime(750), blockedAttackTime(750), idealYaw(0.0f), currentYaw(0.0f),
	  turnRate(360.0f), turnVelocity(0.0f), animTurnYaw(0.0f), animTurnAmount(0.0f), animTurnAngles(0.0f),
	  flyTiltJoint(NO_JOINT), flySpeed(0.0f), flyBobStrength(0.0f), flyBobHorz(0.0f), flyBobVert(0.0f),
	  flyOffset(0), flySeekScale(1.0f), flyRollScale(0.0f), flyRollMax(0.0f), flyRoll(0.0f),
	  flyPitchScale(0.0f), flyPitchMax(0.0f), flyPitch(0.0f), allowMove(false), allowHiddenMovement(false),
	  disableGravity(false), afPushMoveables(false), hitCheckResult(false), hitCheckTime(0), lastAttackTime(0),
	  meleeRange(0.0f), projectileHeightToDistanceRatio(1.0f), projectileDef(nullptr),
	  projectileClipModel(nullptr), projectileRadius(0.0f), projectileSpeed(0.0f), projectileVelocity(0, 0, 0),
	  projectileGravity(0, 0, 0), chatSound(nullptr), chatMin(0), chatMax(0), chatTime(0),
	  talkState(TALK_NEVER), numCinematics(0), currentCinematic(0), allowJointMod(true),
	  currentFocusPos(0, 0, 0), focusTime(0), alignHeadTime(0), forceAlignHeadTime(0),
	  eyeAngles(0, 0, 0), lookAngles(0, 0, 0), destLookAngles(0, 0, 0), lookMin(0, 0, 0), lookMax(0, 0, 0),
	  eyeVerticalOffset(0.0f), eyeHorizontalOffset(0.0f), eyeFocusRate(0.0f), headFocusRate(0.0f),
	  focusAlignTime(0), shrivelRate(0.0f), shrivelStart(0), restartParticles(true), useBoneAxis(false),
	  muzzleFlashLight{}, muzzleFlashHandle(-1), flashJoint(NO_JOINT), muzzleFlashEnd(0), flashTime(0),
	  eyeMin(0, 0, 0), eyeMax(0, 0, 0), focusJoint(NO_JOINT), orientationJoint(NO_JOINT),
	  lastSeenEnemyPos(0, 0, 0), lastSeenEnemyEyeOffset(0, 0, 0), lastSeenReachableEnemyPos(0, 0, 0),
	  lastReachableEnemyPos(0, 0, 0), wakeOnFlashlight(false), spawnClearMoveables(false), funcEmitters(256) {
	// These belong to the base classes, so they cannot go in the initializer list and are set once
	// the bases are built.
	painEnabled = true;
	eyeFocusEnabled = true;
	fl.neverDormant = false;  // monsters may sleep out of sight
}

kaAI::~kaAI() {
	delete projectileClipModel;
	projectileClipModel = nullptr;
	// The script side is taken down while scriptObject still holds its data; freeing comes second.
	DeconstructScriptObject();
	scriptObject.Free();
	if (muzzleFlashHandle != -1) {
		// The render world may already be gone when the monster is destroyed; then the handle is
		// simply dropped.
		if (gameRenderWorld) {
			gameRenderWorld->FreeLightDef(muzzleFlashHandle);
		}
		muzzleFlashHandle = -1;
	}
	// Null if nothing was attached or it has since been removed. Removal is posted as an event
	// instead of deleting the entity inside this destructor.
	if (kaEntity *body = harvestEntity.GetEntity()) {
		body->PostEventMS(&EV_Remove, 0);
	}
	funcEmitters.Clear();
	// the physics object goes with the members; the actor must not keep it
	SetPhysics(nullptr);
}

void kaAI::LinkScriptVariables() {
	// looked up in this order, so an error names the first field missing
	struct Field {
		const char *name;
		// A pointer to member, so the one static table serves every monster; it is resolved
		// against this instance in the loop.
		kaScriptBool kaAI::*boolLink;  // null for the float link
	};
	static const Field fields[] = {
		{ "AI_TALK", &kaAI::AI_TALK },
		{ "AI_DAMAGE", &kaAI::AI_DAMAGE },
		{ "AI_PAIN", &kaAI::AI_PAIN },
		{ "AI_SPECIAL_DAMAGE", nullptr },
		{ "AI_DEAD", &kaAI::AI_DEAD },
		{ "AI_ENEMY_VISIBLE", &kaAI::AI_ENEMY_VISIBLE },
		{ "AI_ENEMY_IN_FOV", &kaAI::AI_ENEMY_IN_FOV },
		{ "AI_ENEMY_DEAD", &kaAI::AI_ENEMY_DEAD },
		{ "AI_MOVE_DONE", &kaAI::AI_MOVE_DONE },
		{ "AI_ONGROUND", &kaAI::AI_ONGROUND },
		{ "AI_ACTIVATED", &kaAI::AI_ACTIVATED },
		{ "AI_FORWARD", &kaAI::AI_FORWARD },
		{ "AI_JUMP", &kaAI::AI_JUMP },
		{ "AI_BLOCKED", &kaAI::AI_BLOCKED },
		{ "AI_DEST_UNREACHABLE", &kaAI::AI_DEST_UNREACHABLE },
		{ "AI_HIT_ENEMY", &kaAI::AI_HIT_ENEMY },
		{ "AI_OBSTACLE_IN_PATH", &kaAI::AI_OBSTACLE_IN_PATH },
		{ "AI_PUSHED", &kaAI::AI_PUSHED },
	};
	for (const Field &f : fields) {
		// AI_SPECIAL_DAMAGE is a float variable, a type the table's pointer cannot hold, so its
		// null entry selects the second branch.
		const bool bound = f.boolLink ? (this->*f.boolLink).LinkTo(scriptObject, f.name)
									  : AI_SPECIAL_DAMAGE.LinkTo(scriptObject, f.name);
		if (!bound) {
			gameLocal.Error("Missing '%s' field in script object '%s'", f.name, scriptObject.GetTypeName());
		}
	}
}

// The flag is raised after ClearEnemy, so it is true on return whatever the clearing does to it.
// The script variables must have been linked by then.
void kaAI::EnemyDead() {
	ClearEnemy();
	AI_ENEMY_DEAD = true;
}

void kaAI::DormantBegin() {
	for (int i = 0; i < particles.Num(); i++) {
		particles[i].time = 0;
	}
	// Only the list link is dropped. The enemy pointer is kept, and DormantEnd uses it to join the
	// list again.
	if (enemyNode.IsLinked()) {
		enemyNode.Remove();
	}
	kaActor::DormantBegin();
}

void kaAI::DormantEnd() {
	// The enemy may have been removed during the sleep; GetEntity then gives null and the node
	// stays unlinked.
	if (kaActor *foe = enemy.GetEntity()) {
		if (!enemyNode.IsLinked()) {
			enemyNode.AddToEnd(foe->enemyList);
		}
	}
	for (int i = 0; i < particles.Num(); i++) {
		// Emitters begin a fresh cycle at the present time, since DormantBegin zeroed the old
		// start times.
		particles[i].time = gameLocal.time;
	}
	kaActor::DormantEnd();
}

namespace {

void ListMonsters_f(const kaCmdArgs &) {
	gameLocal.Printf("%-4s  %-20s %s\n", " Num", "EntityDef", "Name");
	gameLocal.Printf("------------------------------------------------\n");
	int count = 0;
	// Slots can be empty between entities, so the whole array is walked. Monsters in slots 5 and 9
	// print as 5 and 9, with a total of 2.
	for (int e = 0; e < MAX_GENTITIES; e++) {
		kaEntity *ent = gameLocal.entities[e];
		// The type test must pass before the static_cast below, which checks nothing itself.
		if (!ent || !ent->IsType(kaAI::Type)) {
			continue;
		}
		kaAI *monster = static_cast<kaAI *>(ent);
		// Can be null, hence the "NULL state" text in the print.
		const function_t *state = monster->CurrentState();
		gameLocal.Printf("%4i: %-20s %-20s %s  move: %d\n", e, monster->GetEntityDefName(), monster->GetName(),
			state ? state->Name() : "NULL state", monster->AllowMove() ? 1 : 0);
		count++;
	}
	gameLocal.Printf("...%d monsters\n", count);
}

}  // namespace

void AddMonsterCommands() {
	cmdSystem->AddCommand("listMonsters", ListMonsters_f, CMD_FL_GAME | CMD_FL_CHEAT, "lists monsters", nullptr);
}

void RemoveMonsterCommands() {
	// Must match the name given in AddMonsterCommands, or the command stays registered.
	cmdSystem->RemoveCommand("listMonsters");
}
