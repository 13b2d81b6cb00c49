// The entity's physics: the default static physics with its clip model from
// the spawn arguments, the accessors, placement, binding to a master (its
// origin, a joint or a body), the bind team's chain, conversions between the
// master's frame and the world, and the team's physics run with the rollback
// of a blocked move.
#include "kalib/geometry/TraceModel.h"
#include "vesk/Game_local.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/FrameCost.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_Actor.h"
#include "vesk/physics/Push.h"

namespace {

// The texts of programming errors in the team chain: broken invariants.
[[noreturn]] void TeamError(const char *what) {
	gameLocal.Error("kaEntity: corrupt bind team (%s)", what);
}

// A vector as the bounds errors print it: two decimals each.
kaStr VectorText(const kaVec3 &v) {
	return kaStr::Format("%.2f %.2f %.2f", v.x, v.y, v.z);
}

// False also when no class of that name is registered, since GetClass then gives no type to test
// against.
bool IsOfClass(const kaClass *object, const char *classname) {
	const kaTypeInfo *type = kaClass::GetClass(classname);
	return type && object->IsType(*type);
}

}  // namespace

// ---------------------------------------------------------------- default physics

void kaEntity::InitDefaultPhysics(const kaVec3 &origin, const kaMat3 &axis) {
	// The first usable source wins: the "clipmodel" key, then "mins" with "maxs", then "size",
	// then the visible "model". When none applies the clip model stays null and the entity still
	// gets its static physics.
	kaClipModel *clipModel = nullptr;
	const char *temp = nullptr;

	if (spawnArgs.GetString("clipmodel", "", &temp) && kaClipModel::CheckModel(temp)) {
		clipModel = new kaClipModel(temp);
	}

	// "noclipmodel" only shuts off the fallbacks below; a valid "clipmodel" key has already made
	// its model by now and keeps it.
	if (!spawnArgs.GetBool("noclipmodel", "0") && !clipModel) {
		kaBounds bounds;
		bool setClipModel = false;
		if (spawnArgs.GetVector("mins", nullptr, bounds[0]) && spawnArgs.GetVector("maxs", nullptr, bounds[1])) {
			setClipModel = true;
			if (bounds[0][0] > bounds[1][0] || bounds[0][1] > bounds[1][1] || bounds[0][2] > bounds[1][2]) {
				gameLocal.Error(CAUSE_BAD_FORMAT, "Invalid bounds '%s'-'%s' on entity '%s'",
					VectorText(bounds[0]).c_str(), VectorText(bounds[1]).c_str(), name.c_str());
			}
		} else {
			kaVec3 size;
			if (spawnArgs.GetVector("size", nullptr, size)) {
				if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f) {
					gameLocal.Error(CAUSE_BAD_FORMAT, "Invalid size '%s' on entity '%s'", VectorText(size).c_str(),
						name.c_str());
				}
				// A size is centred on the origin in x and y but stands on it in z: "32 32 64"
				// gives -16 -16 0 to 16 16 64.
				bounds[0].Set(size.x * -0.5f, size.y * -0.5f, 0.0f);
				bounds[1].Set(size.x * 0.5f, size.y * 0.5f, size.z);
				setClipModel = true;
			}
		}

		if (setClipModel) {
			kaTraceModel trm;
			int numSides = 0;
			// The bounds can be filled with a cylinder or a cone in place of a box, and the
			// cylinder wins if both keys are set. A side count of 1 or 2 is raised to 3, the
			// fewest that enclose a volume; 0 or less counts as not set.
			if (spawnArgs.GetInt("cylinder", "0", numSides) && numSides > 0) {
				trm.SetupCylinder(bounds, numSides < 3 ? 3 : numSides);
			} else if (spawnArgs.GetInt("cone", "0", numSides) && numSides > 0) {
				trm.SetupCone(bounds, numSides < 3 ? 3 : numSides);
			} else {
				trm.SetupBox(bounds);
			}
			clipModel = new kaClipModel(trm);
		} else if (spawnArgs.GetString("model", "", &temp) && temp[0] && kaClipModel::CheckModel(temp)) {
			clipModel = new kaClipModel(temp);
		}
	}

	defaultPhysicsObj.SetSelf(this);
	defaultPhysicsObj.SetClipModel(clipModel, 1.0f);
	defaultPhysicsObj.SetOrigin(origin);
	defaultPhysicsObj.SetAxis(axis);
	physics = &defaultPhysicsObj;
}

// Makes phys the active physics, or goes back to the default object when phys is null. The old
// object's contacts are cleared first, while it can still be reached through the physics pointer.
void kaEntity::SetPhysics(kaPhysics *phys) {
	if (physics) {
		physics->ClearContacts();
	}
	if (phys) {
		// The default object gives up its clip model so that the entity does not collide through
		// two physics objects at once. A later SetPhysics(nullptr) does not bring that clip model
		// back.
		defaultPhysicsObj.SetClipModel(nullptr, 1.0f);
		physics = phys;
		physics->Activate();
	} else {
		physics = &defaultPhysicsObj;
	}
	// The object that takes over may know neither the current time nor an existing bind, so both
	// are handed to it here.
	physics->UpdateTime(gameLocal.time);
	physics->SetMaster(bindMaster, fl.bindOrientated);
}

// Unlike SetPhysics this neither activates the object nor changes its time or master; it only ties
// the object and the entity together. Null is an error and does not select the default physics.
void kaEntity::RestorePhysics(kaPhysics *phys) {
	if (!phys) {
		gameLocal.Error("kaEntity::RestorePhysics: phys != NULL");
	}
	// the physics an entity holds is its own, also when the save names no
	// owner for it: without one it would not hand itself back as it goes,
	// and the entity would keep pointing at it
	phys->SetSelf(this);
	physics = phys;
}

// The entity argument of this and the next three methods is ignored here; the call goes straight
// to the active physics, whichever object SetPhysics chose.
void kaEntity::GetImpactInfo(kaEntity *, int id, const kaVec3 &point, impactInfo_s *info) {
	GetPhysics()->GetImpactInfo(id, point, info);
}

void kaEntity::ApplyImpulse(kaEntity *, int id, const kaVec3 &point, const kaVec3 &impulse) {
	GetPhysics()->ApplyImpulse(id, point, impulse);
}

void kaEntity::AddForce(kaEntity *, int id, const kaVec3 &point, const kaVec3 &force) {
	GetPhysics()->AddForce(id, point, force);
}

void kaEntity::ActivatePhysics(kaEntity *) {
	GetPhysics()->Activate();
}

bool kaEntity::IsAtRest() const {
	return GetPhysics()->IsAtRest();
}

int kaEntity::GetRestStartTime() const {
	return GetPhysics()->GetRestStartTime();
}

void kaEntity::AddContactEntity(kaEntity *ent) {
	GetPhysics()->AddContactEntity(ent);
}

void kaEntity::RemoveContactEntity(kaEntity *ent) {
	GetPhysics()->RemoveContactEntity(ent);
}

bool kaEntity::GetFloorPos(float max_dist, kaVec3 &floorpos) const {
	// With ground contacts the entity already stands on the floor, so its origin is the answer.
	// Otherwise its move is traced along gravity for max_dist, and a fraction below 1 means that
	// something stopped it. Without a hit floorpos is still set, to the origin, but the result is
	// false.
	if (!GetPhysics()->HasGroundContacts()) {
		trace_t result;
		GetPhysics()->ClipTranslation(result, GetPhysics()->GetGravityNormal() * max_dist, nullptr);
		if (result.fraction < 1.0f) {
			floorpos = result.endPos;
			return true;
		}
		floorpos = GetPhysics()->GetOrigin();
		return false;
	}
	floorpos = GetPhysics()->GetOrigin();
	return true;
}

// ---------------------------------------------------------------- placement

void kaEntity::SetOrigin(const kaVec3 &org) {
	GetPhysics()->SetOrigin(org);
	UpdateVisuals();
}

void kaEntity::SetAxis(const kaMat3 &axis) {
	// an actor's physics keeps its own axis; the axis turns its view
	if (!IsOfClass(GetPhysics(), "kaPhysics_Actor")) {
		GetPhysics()->SetAxis(axis);
	} else {
		SetViewAxis(axis);
	}
	UpdateVisuals();
}

void kaEntity::SetAngles(const kaAngles &ang) {
	SetAxis(ang.ToMat3());
}

void kaEntity::Teleport(const kaVec3 &origin, const kaAngles &angles, kaEntity *) {
	// The axis goes straight to the physics, without the separate case SetAxis has for actors, and
	// the visuals are updated once after both changes.
	GetPhysics()->SetOrigin(origin);
	GetPhysics()->SetAxis(angles.ToMat3());
	UpdateVisuals();
}

void kaEntity::UpdateFromPhysics(bool moveBack) {
	// a bound actor turns with its master
	if (bindMaster && physics->IsType(kaPhysics_Actor::Type)) {
		// RunPhysics passes moveBack when it rolls a part back, and the turn is then applied with
		// its sign reversed: a delta of 5 turns by 5 on the move and by -5 on the way back.
		const float delta = static_cast<kaPhysics_Actor *>(physics)->GetMasterDeltaYaw();
		TurnWithMaster(moveBack ? -delta : delta);
	}
	UpdateVisuals();
}

// ---------------------------------------------------------------- frames

bool kaEntity::GetMasterPosition(kaVec3 &masterOrigin, kaMat3 &masterAxis) const {
	// Finds the world frame this entity is bound in: a joint first, then a body, then the master's
	// own origin. On false the outputs are still set, to zero and identity, and the conversion
	// methods below hand their input back unchanged.
	if (!bindMaster) {
		masterOrigin.Zero();
		masterAxis.Identity();
		return false;
	}
	if (bindJoint != -1) {
		kaAnimator *masterAnimator = bindMaster->GetAnimator();
		if (!masterAnimator) {
			masterOrigin.Zero();
			masterAxis.Identity();
			return false;
		}
		kaVec3 localOrigin;
		kaMat3 localAxis;
		masterAnimator->GetJointTransform(bindJoint, gameLocal.time, localOrigin, localAxis);
		// The joint transform is relative to the master's model, so it is carried into the world
		// by the master's render axis and origin. With the master at 100 0 0, unrotated, and the
		// joint at 0 0 10, the result is 100 0 10.
		masterAxis = localAxis * bindMaster->renderEntity.axis;
		masterOrigin = bindMaster->renderEntity.origin + localOrigin * bindMaster->renderEntity.axis;
	} else if (bindBody >= 0 && bindMaster->GetPhysics()) {
		masterOrigin = bindMaster->GetPhysics()->GetOrigin(bindBody);
		masterAxis = bindMaster->GetPhysics()->GetAxis(bindBody);
	} else {
		masterOrigin = bindMaster->renderEntity.origin;
		masterAxis = bindMaster->renderEntity.axis;
	}
	return true;
}

kaVec3 kaEntity::GetLocalVector(const kaVec3 &vec) const {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	if (!GetMasterPosition(masterOrigin, masterAxis)) {
		return vec;
	}
	// Only a direction is converted, so the master's origin plays no part; GetLocalCoordinates is
	// the variant for points.
	kaVec3 local;
	masterAxis.ProjectVector(vec, local);
	return local;
}

kaVec3 kaEntity::GetLocalCoordinates(const kaVec3 &vec) const {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	if (!GetMasterPosition(masterOrigin, masterAxis)) {
		return vec;
	}
	kaVec3 local;
	// The origin has to come off before the rotation; GetWorldCoordinates undoes the two steps in
	// reverse order, rotating first and adding the origin last.
	masterAxis.ProjectVector(vec - masterOrigin, local);
	return local;
}

kaVec3 kaEntity::GetWorldVector(const kaVec3 &vec) const {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	if (!GetMasterPosition(masterOrigin, masterAxis)) {
		return vec;
	}
	return vec * masterAxis;
}

kaVec3 kaEntity::GetWorldCoordinates(const kaVec3 &vec) const {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	if (!GetMasterPosition(masterOrigin, masterAxis)) {
		return vec;
	}
	return vec * masterAxis + masterOrigin;
}

void kaEntity::GetWorldVelocities(kaVec3 &linearVelocity, kaVec3 &angularVelocity) const {
	linearVelocity = GetPhysics()->GetLinearVelocity();
	angularVelocity = GetPhysics()->GetAngularVelocity();
	// a bind chain is refused when it would loop, so this walk ends
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	if (GetMasterPosition(masterOrigin, masterAxis)) {
		kaVec3 masterLinear, masterAngular;
		bindMaster->GetWorldVelocities(masterLinear, masterAngular);
		// The entity's own velocity counts as relative to the master, so it is rotated into the
		// world before the master's motion is added. The cross product is the speed gained from
		// the master's spin: a spin of 0 0 2 with the entity 10 units out along x adds 0 20 0.
		linearVelocity = linearVelocity * masterAxis + masterLinear +
						 masterAngular.Cross(GetPhysics()->GetOrigin() - masterOrigin);
	}
}

void kaEntity::ConvertLocalToWorldTransform(kaVec3 &offset, kaMat3 &axis) {
	// The render origin and axis are read below, so they are brought up to date first. Both
	// arguments are converted in place, out of this entity's own frame and not its master's.
	UpdateModelTransform();
	offset = renderEntity.origin + offset * renderEntity.axis;
	axis *= renderEntity.axis;
}

// ---------------------------------------------------------------- binding

bool kaEntity::IsBoundTo(kaEntity *master) const {
	// Follows bindMaster upwards, so indirect masters count too. The walk starts above this
	// entity, which is therefore not bound to itself.
	if (!bindMaster) {
		return false;
	}
	// a bind loop (refused when made) would otherwise walk for ever
	int steps = 0;
	for (const kaEntity *ent = bindMaster; ent; ent = ent->bindMaster) {
		if (ent == master) {
			return true;
		}
		if (++steps > MAX_GENTITIES) {
			break;
		}
	}
	return false;
}

// Asks whether binding to master would close a loop. The walk starts at master itself, so master
// == this is also true. A chain longer than the entity limit must already be looped and counts as
// reached, so that callers refuse the bind.
bool kaEntity::BindChainReaches(const kaEntity *master) const {
	int steps = 0;
	for (const kaEntity *ent = master; ent; ent = ent->bindMaster) {
		if (ent == this) {
			return true;
		}
		if (++steps > MAX_GENTITIES) {
			return true;
		}
	}
	return false;
}

// First half of each bind: checks the master and drops the old bind. False means there is nothing
// to bind to, as master is null or the world, and the entity is then left unbound; FinishBind may
// only follow a true result.
bool kaEntity::BeginBind(kaEntity *master) {
	if (master == this) {
		gameLocal.Error("Tried to bind an object to itself.");
	}
	if (this == gameLocal.world) {
		gameLocal.Error("Tried to bind world to another entity");
	}
	// a master bound (through others) to this entity would close a loop
	if (master && BindChainReaches(master)) {
		gameLocal.Error("Tried to bind '%s' to '%s', which is bound to it.", name.c_str(), master->name.c_str());
	}
	// Unbind also removes the bind constraints, so it has to run before the new ones are added.
	Unbind();
	// a figure holds to its master through the constraints its keys name
	if (master) {
		AddBindConstraints();
	}
	return master && master != gameLocal.world;
}

void kaEntity::FinishBind(kaEntity *master, bool orientated, jointHandle_t joint, int body) {
	PreBind();
	// The bind fields are set before JoinTeam, which reads bindMaster to choose this entity's
	// place in the chain.
	bindJoint = joint;
	bindBody = body;
	bindMaster = master;
	fl.bindOrientated = orientated;

	physics->SetMaster(bindMaster, fl.bindOrientated);
	JoinTeam(bindMaster);
	cinematic = bindMaster->cinematic;
	if (teamMaster) {
		// RunPhysics does its work only on the team's head, so the head is woken, not this entity.
		teamMaster->BecomeActive(TH_PHYSICS);
	}
	PostBind();
}

void kaEntity::Bind(kaEntity *master, bool orientated) {
	if (BeginBind(master)) {
		FinishBind(master, orientated, -1, -1);
	}
}

void kaEntity::BindToJoint(kaEntity *master, const char *jointname, bool orientated) {
	if (!BeginBind(master)) {
		return;
	}
	kaAnimator *masterAnimator = master->GetAnimator();
	if (!masterAnimator) {
		gameLocal.Warning("kaEntity::BindToJoint: entity '%s' cannot support skeletal models.", master->GetName());
		return;
	}
	const jointHandle_t jointnum = masterAnimator->GetJointHandle(jointname);
	// An unknown joint gives a warning but not a refusal: joint and body are then both -1, which
	// binds to the master's origin.
	if (jointnum == -1) {
		gameLocal.Warning("kaEntity::BindToJoint: joint '%s' not found on entity '%s'.", jointname,
			master->GetName());
	}
	FinishBind(master, orientated, jointnum, -1);
}

void kaEntity::BindToJoint(kaEntity *master, jointHandle_t jointnum, bool orientated) {
	if (BeginBind(master)) {
		FinishBind(master, orientated, jointnum, -1);
	}
}

void kaEntity::BindToBody(kaEntity *master, int bodyId, bool orientated) {
	if (!BeginBind(master)) {
		return;
	}
	if (bodyId < 0) {
		gameLocal.Warning("kaEntity::BindToBody: body '%d' not found.", bodyId);
	}
	FinishBind(master, orientated, -1, bodyId);
}

void kaEntity::Unbind() {
	// Constraints go even when there is no master, because BeginBind calls this before every new
	// bind.
	RemoveBindConstraints();
	if (!bindMaster) {
		return;
	}
	if (!teamMaster) {
		bindMaster = nullptr;
		return;
	}

	PreUnbind();
	if (physics) {
		physics->SetMaster(nullptr, fl.bindOrientated);
	}

	// the entities after this one that are bound to it leave with it
	kaEntity *ent = teamChain;
	kaEntity *last = this;
	while (ent && ent->IsBoundTo(this)) {
		ent->teamMaster = this;
		last = ent;
		ent = ent->teamChain;
	}
	kaEntity *afterBlock = ent;

	if (teamMaster != this) {
		kaEntity *prev = teamMaster;
		while (prev && prev->teamChain != this) {
			prev = prev->teamChain;
		}
		if (!prev) {
			TeamError("ent == this");
		}
		prev->teamChain = afterBlock;
		// A head left without followers is no longer a team, and its teamMaster goes back to null.
		if (!teamMaster->teamChain) {
			teamMaster->teamMaster = nullptr;
		}
	} else {
		// the entities after the block form their own team
		for (kaEntity *rest = afterBlock; rest; rest = rest->teamChain) {
			rest->teamMaster = afterBlock;
		}
		if (afterBlock && !afterBlock->teamChain) {
			afterBlock->teamMaster = nullptr;
		}
	}

	// The block's end is cut before teamMaster is set: with no followers last is this entity,
	// teamChain becomes null and so does teamMaster.
	last->teamChain = nullptr;
	teamMaster = teamChain ? this : nullptr;

	bindJoint = -1;
	bindBody = -1;
	bindMaster = nullptr;

	PostUnbind();
}

void kaEntity::RemoveBinds() {
	for (kaEntity *ent = teamChain; ent; ent = ent->teamChain) {
		if (ent->bindMaster == this) {
			ent->Unbind();
			ent->PostEventMS(&EV_Remove, 0);
			ent = this;  // the chain changed: start again after this entity
		}
	}
}

void kaEntity::JoinTeam(kaEntity *teammember) {
	// Leaving another head's team drops the followers, but an entity that heads its own team keeps
	// them and brings them along below.
	if (teamMaster && teamMaster != this) {
		QuitTeam();
	}
	if (!teammember) {
		TeamError("teammember");
	}
	if (teammember == this) {
		teamMaster = this;
		return;
	}

	kaEntity *master = teammember->teamMaster;
	if (!master) {
		// the member heads a new team; this entity's own followers come along
		master = teammember;
		teammember->teamMaster = teammember;
		teammember->teamChain = this;
		for (kaEntity *ent = teamChain; ent; ent = ent->teamChain) {
			ent->teamMaster = master;
		}
	} else {
		kaEntity *prev = teammember;
		kaEntity *next = teammember->teamChain;
		if (bindMaster) {
			// after the master and the entities already bound to it
			while (next && next->IsBoundTo(teammember)) {
				prev = next;
				next = next->teamChain;
			}
		} else {
			while (next) {
				prev = next;
				next = next->teamChain;
			}
		}
		kaEntity *last = this;
		for (kaEntity *ent = teamChain; ent; ent = ent->teamChain) {
			ent->teamMaster = master;
			last = ent;
		}
		prev->teamChain = this;
		last->teamChain = next;
	}
	teamMaster = master;
	gameLocal.sortTeamMasters = true;
}

void kaEntity::ForgetTeam() {
	// Clears only this entity's links; unlike QuitTeam and Unbind it does not mend the chain
	// around it.
	bindMaster = nullptr;
	teamMaster = nullptr;
	teamChain = nullptr;
}

void kaEntity::QuitTeam() {
	if (!teamMaster) {
		return;
	}
	// Only this entity leaves, and those behind it stay in the team, whereas Unbind takes its
	// bound followers along. If the head leaves, the next entity becomes head, or has no team if
	// it is the last one left.
	if (teamMaster == this) {
		kaEntity *next = teamChain;
		if (next) {
			if (!next->teamChain) {
				next->teamMaster = nullptr;
			} else {
				for (kaEntity *ent = next; ent; ent = ent->teamChain) {
					ent->teamMaster = next;
				}
			}
		}
	} else {
		if (!teamMaster->teamChain) {
			TeamError("teamMaster->teamChain");
		}
		kaEntity *ent = teamMaster;
		while (ent->teamChain && ent->teamChain != this) {
			ent = ent->teamChain;
		}
		if (!ent->teamChain) {
			TeamError("ent->teamChain");
		}
		ent->teamChain = teamChain;
		if (!teamMaster->teamChain) {
			teamMaster->teamMaster = nullptr;
		}
	}
	teamMaster = nullptr;
	teamChain = nullptr;
}

// ---------------------------------------------------------------- team physics

bool kaEntity::RunPhysics() {
	if (!(thinkFlags & TH_PHYSICS)) {
		if (UpdateAnimationControllers()) {
			BecomeActive(TH_ANIMATE);
		}
		return false;
	}
	// The head moves the whole chain, so a follower that ran its own physics would be moved twice
	// in a frame.
	if (teamMaster && teamMaster != this) {
		return false;
	}
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_PHYSICS);

	const int startTime = gameLocal.previousTime;
	const int endTime = gameLocal.time;

	// Recording of pushed entities starts and every part's state is saved before anything moves,
	// as a blocked part further down the chain undoes the moves of those before it.
	gameLocal.push.InitSavingPushedEntityPositions();
	for (kaEntity *part = this; part; part = part->teamChain) {
		if (part->physics) {
			// Parts not solid for their team stop clipping while the team moves, so they do not
			// block one another. The same flag picks the parts to enable again below, before the
			// blocked case is handled, so both outcomes restore clipping.
			if (!part->fl.solidForTeam) {
				part->physics->DisableClip();
			}
			part->physics->SaveState();
		}
	}

	kaEntity *blockedPart = nullptr;
	kaEntity *blockingEntity = nullptr;
	for (kaEntity *part = this; part; part = part->teamChain) {
		if (!part->physics) {
			continue;
		}
		const bool moved = part->physics->Evaluate(endTime - startTime, endTime);
		blockingEntity = part->physics->GetBlockingEntity();
		if (blockingEntity) {
			blockedPart = part;
			break;
		}
		if (moved || part->fl.forcePhysicsUpdate) {
			part->UpdateFromPhysics(false);
		}
		if (part->UpdateAnimationControllers()) {
			part->BecomeActive(TH_ANIMATE);
		}
	}

	for (kaEntity *part = this; part; part = part->teamChain) {
		if (part->physics && !part->fl.solidForTeam) {
			part->physics->EnableClip();
		}
	}

	if (blockedPart) {
		// Only the parts ahead of the blocked one have completed a move, so the rollback stops
		// there.
		for (kaEntity *part = this; part != blockedPart; part = part->teamChain) {
			if (part->physics) {
				part->physics->RestoreState();
				part->UpdateFromPhysics(true);
			}
		}
		// Time passes for the whole team though the move failed, including the parts that were
		// never evaluated.
		for (kaEntity *part = this; part; part = part->teamChain) {
			if (part->physics) {
				part->physics->UpdateTime(endTime);
			}
		}
		gameLocal.push.RestorePushedEntityPositions();
		// A client undoes the move as the server does, but raises no signal or blocked event.
		if (gameLocal.isClient) {
			return false;
		}
		Signal(SIG_BLOCKED);
		ProcessEvent(&EV_TeamBlocked, blockedPart, blockingEntity);
		blockedPart->ProcessEvent(&EV_PartBlocked, blockingEntity);
		return false;
	}

	for (int i = 0; i < gameLocal.push.GetNumPushedEntities(); i++) {
		kaEntity *pushed = gameLocal.push.GetPushedEntity(i);
		if (pushed->physics) {
			pushed->physics->SetPushed(endTime - startTime);
		}
	}
	if (gameLocal.isClient) {
		return true;
	}

	for (kaEntity *part = this; part; part = part->teamChain) {
		if (!part->physics) {
			continue;
		}
		const int linearEnd = part->physics->GetLinearEndTime();
		// The window leaves out the start and includes the end, so an arrival is reported once:
		// with a frame from 1000 to 1016, an end time of 1016 fires now and not in a next frame
		// that starts at 1016.
		if (startTime < linearEnd && linearEnd <= endTime) {
			part->ProcessEvent(&EV_ReachedPos);
		}
		const int angularEnd = part->physics->GetAngularEndTime();
		if (startTime < angularEnd && angularEnd <= endTime) {
			part->ProcessEvent(&EV_ReachedAng);
		}
	}
	return true;
}
