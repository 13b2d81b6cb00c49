// The articulated-figure physics object: its bodies and constraints by id
// and name, its settings, and the trees of primary constraints it builds
// before a step whenever the figure changed.
#include "vesk/physics/Physics_AF.h"

#include "framework/UsercmdGen.h"
#include "kalib/services/Common.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/PhysicsCVars.h"

// Keeps the bodies of a jointed figure and the constraints between them in lists where the index
// is the id, and arranges them in trees for the solver. Bodies go in first, since AddConstraint
// refuses a constraint whose bodies are not in the list. Adding, deleting or renumbering them sets
// changedAF, because the trees, parents and children that BuildTrees derives no longer match. The
// figure owns its bodies and constraints and deletes them with itself. The accessors at the end
// read and write the current state of one body, chosen by id.
KA_GAME_CLASS_DEFINE(kaPhysics_AF, kaPhysics_Base)
KA_GAME_CLASS_END

kaPhysics_AF::kaPhysics_AF() {
	for (kaList<kaAFConstraint *> *list :
		{ &constraints, &primaryConstraints, &auxiliaryConstraints, &frameConstraints }) {
		list->SetGranularity(16);
	}
	contactConstraints.SetGranularity(16);
	contactPool.SetGranularity(16);
	jointFrameRows = 0;
	trees.SetGranularity(16);
	bodies.SetGranularity(16);
	contactBodies.SetGranularity(16);
	collisions.SetGranularity(16);
	// No trees exist yet, so the figure starts as changed.
	changedAF = true;
	restoredTrees = false;

	// These are defaults for the bodies: AddBody copies them into a body that brings no values of
	// its own.
	linearFriction = 0.005f;
	angularFriction = 0.005f;
	contactFriction = 0.8f;
	bouncyness = 0.4f;
	totalMass = 0.0f;
	// Negative means no forced mass: BuildTrees scales the bodies only for a value above 0.
	forceTotalMass = -1.0f;

	suspendVelocity.Set(10.0f, 15.0f);
	suspendAcceleration.Set(20.0f, 20.0f);
	noMoveTime = 1.0f;
	noMoveTranslation = 10.0f;
	noMoveRotation = 10.0f;
	minMoveTime = -1.0f;
	maxMoveTime = -1.0f;
	impulseThreshold = 500.0f;

	timeScale = 1.0f;
	timeScaleRampStart = 0.0f;
	timeScaleRampEnd = 0.0f;

	// A scale of 0 counts as not set, and GetJointFrictionScale then looks at the next source.
	jointFrictionScale = 0.0f;
	jointFrictionDent = 0.0f;
	jointFrictionDentStart = 0.0f;
	jointFrictionDentEnd = 0.0f;
	jointFrictionDentScale = 0.0f;

	contactFrictionScale = 0.0f;
	contactFrictionDent = 0.0f;
	contactFrictionDentStart = 0.0f;
	contactFrictionDentEnd = 0.0f;
	contactFrictionDentScale = 0.0f;

	enableCollision = true;
	selfCollision = true;
	comeToRest = true;
	linearTime = true;
	noImpact = false;
	worldConstraintsLocked = false;
	forcePushable = false;

	current.atRest = -1;
	current.noMoveTime = 0.0f;
	current.activateTime = 0.0f;
	// Milliseconds become seconds: a tic of 16 ms gives 0.016.
	current.lastTimeStep = float(usercmd_msec) * 0.001f;
	current.pushVelocity.Zero();
	// The kept state holds defined values even before the first SaveState.
	saved = current;

	masterBody = nullptr;
	lcp = kaLCP::AllocSymmetric();
	numLCPSolves = 0;
	ResetTimingReset();

	contacts.SetNum(0);
	collisions.SetNum(0);
}

// The primary and auxiliary lists only point at objects that the constraints list deletes, so they
// need no deletion of their own. contactConstraints is just emptied, while contactPool deletes its
// objects. Frame constraints are not deleted here.
kaPhysics_AF::~kaPhysics_AF() {
	trees.DeleteContents(true);
	bodies.DeleteContents(true);
	constraints.DeleteContents(true);
	contactConstraints.Clear();
	contactPool.DeleteContents(true);
	delete lcp;
	delete masterBody;
}

// An empty string stands in until an owner is set, so the warnings can print the result directly.
const char *kaPhysics_AF::OwnerName() const {
	return self ? gameCore->GetEntityName(self) : "";
}

const char *kaPhysics_AF::OwnerClass() const {
	kaClass *object = self ? gameCore->EntityObject(self) : nullptr;
	return object ? object->GetClassname() : "";
}

//===============================================================
// Bodies and constraints
//===============================================================

int kaPhysics_AF::AddBody(kaAFBody *body) {
	// The code counts on Error not returning: the lines below use the clip model without testing
	// it again.
	if (!body->clipModel) {
		gameCore->Error("kaPhysics_AF::AddBody: body '%s' has no clip model.", body->name.c_str());
	}
	if (bodies.FindIndex(body) >= 0) {
		gameCore->Error("kaPhysics_AF::AddBody: body '%s' added twice.", body->name.c_str());
	}
	// Names are compared without regard to case, so "Head" and "head" clash.
	if (GetBody(body->name.c_str())) {
		gameCore->Error("kaPhysics_AF::AddBody: a body with the name '%s' already exists.", body->name.c_str());
	}

	// Append puts the body at the end, so the count before it is the index it gets. The clip model
	// carries the same number, which ties a hit on the model to its body.
	const int id = bodies.Num();
	body->clipModel->SetId(id);
	// A negative linear friction marks all three as unset: angular and contact friction are then
	// overwritten too, whatever they held.
	if (body->linearFriction < 0.0f) {
		body->linearFriction = linearFriction;
		body->angularFriction = angularFriction;
		body->contactFriction = contactFriction;
	}
	if (body->bouncyness < 0.0f) {
		body->bouncyness = bouncyness;
	}
	// A body that set its own mask keeps it; the others take the figure's.
	if (!body->fl.clipMaskSet) {
		body->clipMask = clipMask;
	}
	bodies.Append(body);
	changedAF = true;
	return id;
}

void kaPhysics_AF::AddConstraint(kaAFConstraint *constraint) {
	const char *name = constraint->name.c_str();
	if (constraints.FindIndex(constraint) >= 0) {
		gameCore->Error("kaPhysics_AF::AddConstraint: constraint '%s' added twice.", name);
	}
	if (GetConstraint(name)) {
		gameCore->Error("kaPhysics_AF::AddConstraint: a constraint with the name '%s' already exists.", name);
	}
	if (!constraint->body1) {
		gameCore->Error("kaPhysics_AF::AddConstraint: body1 == NULL on constraint '%s'.", name);
	}
	if (bodies.FindIndex(constraint->body1) < 0) {
		gameCore->Error("kaPhysics_AF::AddConstraint: body1 of constraint '%s' is not part of the articulated figure.",
			name);
	}
	// body2 may be null, for a constraint that ties body1 to no other body of the figure.
	// BuildTrees makes such a constraint auxiliary.
	if (constraint->body2 && bodies.FindIndex(constraint->body2) < 0) {
		gameCore->Error("kaPhysics_AF::AddConstraint: body2 of constraint '%s' is not part of the articulated figure.",
			name);
	}
	if (constraint->body1 == constraint->body2) {
		gameCore->Error("kaPhysics_AF::AddConstraint: body1 and body2 of constraint '%s' are the same.", name);
	}
	constraints.Append(constraint);
	constraint->physics = this;
	changedAF = true;
}

// Frame constraints stay out of the constraints list, so BuildTrees does not see them, name
// lookups do not find them and changedAF need not be set.
void kaPhysics_AF::AddFrameConstraint(kaAFConstraint *constraint) {
	frameConstraints.Append(constraint);
	constraint->physics = this;
}

void kaPhysics_AF::ForceBodyId(kaAFBody *body, int newId) {
	const int id = bodies.FindIndex(body);
	if (id == -1) {
		gameCore->Error("ForceBodyId: body '%s' is not part of the articulated figure.\n", body->name.c_str());
	}
	if (id != newId) {
		// The two bodies trade places, so no other id changes: forcing C to 0 in A, B, C gives C,
		// B, A. newId must be an index already in use.
		kaAFBody *b = bodies[newId];
		bodies[newId] = bodies[id];
		bodies[id] = b;
		changedAF = true;
	}
}

int kaPhysics_AF::GetBodyId(kaAFBody *body) const {
	// Null gives -1 without an error, which suits the optional body2 of a constraint; a body from
	// outside the figure is an error.
	if (!body) {
		return -1;
	}
	const int id = bodies.FindIndex(body);
	if (id == -1) {
		gameCore->Error("GetBodyId: body '%s' is not part of the articulated figure.\n", body->name.c_str());
	}
	return id;
}

int kaPhysics_AF::GetBodyId(const char *bodyName) const {
	for (int i = 0; i < bodies.Num(); i++) {
		if (!bodies[i]->name.Icmp(bodyName)) {
			return i;
		}
	}
	// An unknown name is an error here. To ask whether a body exists, use GetBody, which returns
	// null.
	gameCore->Error("GetBodyId: no body with the name '%s' is not part of the articulated figure.\n", bodyName);
	return -1;
}

int kaPhysics_AF::GetConstraintId(kaAFConstraint *constraint) const {
	const int id = constraints.FindIndex(constraint);
	if (id == -1) {
		gameCore->Error("GetConstraintId: constraint '%s' is not part of the articulated figure.\n",
			constraint->name.c_str());
	}
	return id;
}

int kaPhysics_AF::GetConstraintId(const char *constraintName) const {
	for (int i = 0; i < constraints.Num(); i++) {
		if (!constraints[i]->name.Icmp(constraintName)) {
			return i;
		}
	}
	gameCore->Error("GetConstraintId: no constraint with the name '%s' is not part of the articulated figure.\n",
		constraintName);
	return -1;
}

kaAFBody *kaPhysics_AF::GetBody(const char *bodyName) const {
	for (int i = 0; i < bodies.Num(); i++) {
		if (!bodies[i]->name.Icmp(bodyName)) {
			return bodies[i];
		}
	}
	// AddBody relies on this null to tell that a name is still free.
	return nullptr;
}

kaAFBody *kaPhysics_AF::GetBody(int id) const {
	if (id < 0 || id >= bodies.Num()) {
		gameCore->Error("GetBody: no body with id %d exists\n", id);
	}
	return bodies[id];
}

kaAFConstraint *kaPhysics_AF::GetConstraint(const char *constraintName) const {
	for (int i = 0; i < constraints.Num(); i++) {
		if (!constraints[i]->name.Icmp(constraintName)) {
			return constraints[i];
		}
	}
	return nullptr;
}

kaAFConstraint *kaPhysics_AF::GetConstraint(int id) const {
	if (id < 0 || id >= constraints.Num()) {
		gameCore->Error("GetConstraint: no constraint with id %d exists\n", id);
	}
	return constraints[id];
}

void kaPhysics_AF::DeleteBody(const char *bodyName) {
	for (int i = 0; i < bodies.Num(); i++) {
		if (!bodies[i]->name.Icmp(bodyName)) {
			DeleteBody(i);
			return;
		}
	}
	// Deleting by an unknown name only warns and changes nothing, while a bad id is an error.
	gameCore->Warning("DeleteBody: no body found in the articulated figure with the name '%s' for entity '%s' type '%s'.",
		bodyName, OwnerName(), OwnerClass());
}

void kaPhysics_AF::DeleteBody(int id) {
	if (id < 0 || id >= bodies.Num()) {
		gameCore->Error("DeleteBody: no body with id %d.", id);
	}
	kaAFBody *body = bodies[id];
	// The constraints go before the body, since they hold pointers to it.
	for (int j = 0; j < constraints.Num(); j++) {
		if (constraints[j]->body1 == body || constraints[j]->body2 == body) {
			delete constraints[j];
			constraints.RemoveIndex(j);
			// RemoveIndex moves the next constraint into slot j, so j steps back or that one would
			// be skipped.
			j--;
		}
	}
	delete body;
	bodies.RemoveIndex(id);
	// Bodies after the deleted one move down: with four bodies, deleting id 1 turns 2 and 3 into 1
	// and 2. The clip models must follow, and ids a caller kept from before are stale.
	for (int j = 0; j < bodies.Num(); j++) {
		bodies[j]->clipModel->SetId(j);
	}
	// The trees still point at the deleted objects until BuildTrees makes them anew.
	changedAF = true;
}

void kaPhysics_AF::DeleteConstraint(const char *constraintName) {
	for (int i = 0; i < constraints.Num(); i++) {
		if (!constraints[i]->name.Icmp(constraintName)) {
			DeleteConstraint(i);
			return;
		}
	}
	gameCore->Warning(
		"DeleteConstraint: no constriant found in the articulated figure with the name '%s' for entity '%s' type '%s'.",
		constraintName, OwnerName(), OwnerClass());
}

void kaPhysics_AF::DeleteConstraint(int id) {
	if (id < 0 || id >= constraints.Num()) {
		gameCore->Error("DeleteConstraint: no constraint with id %d.", id);
	}
	delete constraints[id];
	constraints.RemoveIndex(id);
	// The primary or auxiliary list still holds the deleted constraint until the next BuildTrees.
	changedAF = true;
}

int kaPhysics_AF::GetBodyContactConstraints(int id, kaAFConstraint *contactList[], int maxContacts) const {
	if (id < 0 || id >= bodies.Num() || maxContacts <= 0) {
		return 0;
	}
	const kaAFBody *body = bodies[id];
	int numContacts = 0;
	// Stops quietly when the caller's array is full, so a result equal to maxContacts may mean
	// there are more. The constraints still belong to the figure.
	for (int i = 0; i < contactConstraints.Num() && numContacts < maxContacts; i++) {
		if (contactConstraints[i]->body1 == body || contactConstraints[i]->body2 == body) {
			contactList[numContacts++] = contactConstraints[i];
		}
	}
	return numContacts;
}

void kaPhysics_AF::UpdateClipModels() {
	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		// Links each model again at its body's current place, so that queries of the clip world
		// find it there. The model keeps its id.
		body->clipModel->Link(gameCore->GetClip(), self, body->clipModel->GetId(), body->current->worldOrigin,
			body->current->worldAxis);
	}
}

// Two bodies are already connected when walking up their parents ends at the same root. A null
// body2 gives a null root, which matches nothing. The walk ends because BuildTrees refuses a
// parent link that would close a loop.
bool kaPhysics_AF::IsClosedLoop(const kaAFBody *body1, const kaAFBody *body2) const {
	const kaAFBody *root1 = body1, *root2 = body2;
	while (root1->parent) {
		root1 = root1->parent;
	}
	while (root2 && root2->parent) {
		root2 = root2->parent;
	}
	return root1 == root2;
}

//===============================================================
// Settings
//===============================================================

void kaPhysics_AF::SetDefaultFriction(float linear, float angular, float contact) {
	// One value outside 0 to 1 rejects the whole call without a message. Accepted values reach
	// only bodies added later, as AddBody copies them.
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f || contact > 1.0f) {
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

void kaPhysics_AF::SetSuspendSpeed(const kaVec2 &velocity, const kaVec2 &acceleration) {
	suspendVelocity = velocity;
	suspendAcceleration = acceleration;
}

void kaPhysics_AF::SetSuspendTime(float minTime, float maxTime) {
	minMoveTime = minTime;
	maxMoveTime = maxTime;
}

void kaPhysics_AF::SetSuspendTolerance(float time, float translationTolerance, float rotationTolerance) {
	noMoveTime = time;
	noMoveTranslation = translationTolerance;
	noMoveRotation = rotationTolerance;
}

void kaPhysics_AF::SetTimeScaleRamp(float start, float end) {
	timeScaleRampStart = start;
	timeScaleRampEnd = end;
}

void kaPhysics_AF::SetJointFrictionDent(float dent, float start, float end) {
	// Only the dent's shape is stored. GetJointFrictionScale reads jointFrictionDentScale, which
	// this leaves alone.
	jointFrictionDent = dent;
	jointFrictionDentStart = start;
	jointFrictionDentEnd = end;
}

void kaPhysics_AF::SetContactFrictionDent(float dent, float start, float end) {
	contactFrictionDent = dent;
	contactFrictionDentStart = start;
	contactFrictionDentEnd = end;
}

float kaPhysics_AF::GetJointFrictionScale() const {
	// The first positive value wins: the dent, the figure's own scale, the console variable, then
	// 1. With no dent, a scale of 0 and the variable at 2, the result is 2.
	if (jointFrictionDentScale > 0.0f) {
		return jointFrictionDentScale;
	}
	if (jointFrictionScale > 0.0f) {
		return jointFrictionScale;
	}
	if (af_jointFrictionScale.GetFloat() > 0.0f) {
		return af_jointFrictionScale.GetFloat();
	}
	return 1.0f;
}

float kaPhysics_AF::GetContactFrictionScale() const {
	// Uses the same order as the joint friction, so an active dent hides both the figure's scale
	// and the console variable.
	if (contactFrictionDentScale > 0.0f) {
		return contactFrictionDentScale;
	}
	if (contactFrictionScale > 0.0f) {
		return contactFrictionScale;
	}
	if (af_contactFrictionScale.GetFloat() > 0.0f) {
		return af_contactFrictionScale.GetFloat();
	}
	return 1.0f;
}

//===============================================================
// Trees
//===============================================================

void kaPhysics_AF::BuildTrees() {
	// Everything derived is thrown away and built again from bodies and constraints. These two
	// lists are only emptied, since the constraints belong to the constraints list.
	primaryConstraints.SetNum(0);
	auxiliaryConstraints.SetNum(0);
	trees.DeleteContents(true);

	totalMass = 0.0f;
	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *b = bodies[i];
		b->parent = nullptr;
		b->primaryConstraint = nullptr;
		b->constraints.SetNum(0);
		b->children.Clear();
		b->tree = nullptr;
		totalMass += b->mass;
	}

	// Scales the bodies so that their sum is the forced mass: 40 forced to 100 gives 2.5, and a
	// body of 10 becomes 25. The inertia grows by the same factor, as it is proportional to mass.
	// The next build finds the sum already at 100 and scales by about 1, so repeated builds do not
	// add up.
	if (forceTotalMass > 0.0f && totalMass > 0.0f) {
		const float scale = forceTotalMass / totalMass;
		for (int i = 0; i < bodies.Num(); i++) {
			kaAFBody *b = bodies[i];
			b->mass *= scale;
			b->inverseMass = 1.0f / b->mass;
			b->inertiaTensor *= scale;
			b->inverseInertiaTensor = b->inertiaTensor.Inverse();
		}
		totalMass = forceTotalMass;
	}

	if (af_useLinearTime.GetBool()) {
		for (int i = 0; i < constraints.Num(); i++) {
			kaAFConstraint *c = constraints[i];
			c->body1->constraints.Append(c);
			if (c->body2) {
				c->body2->constraints.Append(c);
			}
			// A primary constraint makes body2 the parent of body1, so a body gets at most one and
			// no loop may close. List order decides. With A-B, B-C and C-A, the first two become
			// primary; for the third, both C and A lead to root C, so it becomes auxiliary.
			if (!c->body1->primaryConstraint && c->fl.allowPrimary && c->body2 && !IsClosedLoop(c->body1, c->body2)) {
				c->body1->primaryConstraint = c;
				c->body1->parent = c->body2;
				c->body2->children.Append(c->body1);
				c->fl.isPrimary = true;
				c->firstIndex = 0;
				primaryConstraints.Append(c);
			} else {
				c->fl.isPrimary = false;
				auxiliaryConstraints.Append(c);
			}
		}

		// Roots get their trees in a pass of their own, because a child can come before its root
		// in the list and the next pass needs the root's tree to exist.
		for (int i = 0; i < bodies.Num(); i++) {
			kaAFBody *b = bodies[i];
			if (!b->parent) {
				kaAFTree *tree = new kaAFTree();
				tree->sortedBodies.Append(b);
				b->tree = tree;
				trees.Append(tree);
			}
		}
		for (int i = 0; i < bodies.Num(); i++) {
			kaAFBody *b = bodies[i];
			if (b->parent) {
				const kaAFBody *ancestor = b->parent;
				// Stops at the nearest ancestor that already has a tree, at the latest the root.
				while (!ancestor->tree) {
					ancestor = ancestor->parent;
				}
				ancestor->tree->sortedBodies.Append(b);
				b->tree = ancestor->tree;
			}
		}
		// More than one tree means some bodies are not joined by primary constraints; the figure
		// still works on, with a warning.
		if (trees.Num() > 1) {
			gameCore->Warning("Articulated figure has multiple separate tree structures for entity '%s' type '%s'.",
				OwnerName(), OwnerClass());
		}
		// Bodies were appended in id order, where a child may precede its parent, so each tree
		// still has to be sorted.
		for (int i = 0; i < trees.Num(); i++) {
			trees[i]->SortBodies();
		}
	} else {
		// Without the linear time method each body is a tree of its own and every constraint is
		// auxiliary. The parents stay null from the reset above.
		for (int i = 0; i < bodies.Num(); i++) {
			kaAFTree *tree = new kaAFTree();
			tree->sortedBodies.Append(bodies[i]);
			bodies[i]->tree = tree;
			trees.Append(tree);
		}
		for (int i = 0; i < constraints.Num(); i++) {
			kaAFConstraint *c = constraints[i];
			c->body1->constraints.Append(c);
			if (c->body2) {
				c->body2->constraints.Append(c);
			}
			c->fl.isPrimary = false;
			auxiliaryConstraints.Append(c);
		}
	}
}

//===============================================================
// What the step needs of the physics interface
//===============================================================

int kaPhysics_AF::GetNumClipModels() const {
	return bodies.Num();
}

kaClipModel *kaPhysics_AF::GetClipModel(int id) const {
	// A bad id gives null here, unlike GetBody, which raises an error.
	return id >= 0 && id < bodies.Num() ? bodies[id]->clipModel : nullptr;
}

void kaPhysics_AF::SetMass(float mass, int id) {
	// An id that names no body, such as -1, means the whole figure. A mass of 0 or less ends the
	// forcing, but the bodies keep the masses they were last scaled to.
	if (id < 0 || id >= bodies.Num()) {
		forceTotalMass = mass;
		// the bodies take their share now: an impulse on a figure that has
		// not stepped yet meets the masses a step would use
		if (bodies.Num()) {
			BuildTrees();
		}
	}
	SetChanged();
}

float kaPhysics_AF::GetMass(int id) const {
	// The total comes from the last BuildTrees and is 0 before the first one.
	return id >= 0 && id < bodies.Num() ? bodies[id]->mass : totalMass;
}

const kaBounds &kaPhysics_AF::GetAbsBounds(int id) const {
	// The combined bounds live in one static object shared by all figures, so the next call for a
	// whole figure overwrites them. Copy the result to keep it.
	static kaBounds absBounds;
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetAbsBounds();
	}
	if (!bodies.Num()) {
		absBounds.Zero();
		return absBounds;
	}
	// Starts from the first body, because starting from zeroed bounds would always take in the
	// world origin.
	absBounds = bodies[0]->clipModel->GetAbsBounds();
	for (int i = 1; i < bodies.Num(); i++) {
		absBounds += bodies[i]->clipModel->GetAbsBounds();
	}
	return absBounds;
}

const kaVec3 &kaPhysics_AF::GetOrigin(int id) const {
	// An id that names no body gives the zero vector, not the figure's position, so -1 is of no
	// use here.
	return id >= 0 && id < bodies.Num() ? bodies[id]->current->worldOrigin : vec3_origin;
}

const kaMat3 &kaPhysics_AF::GetAxis(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->current->worldAxis : mat3_identity;
}

const kaVec3 &kaPhysics_AF::GetLinearVelocity(int id) const {
	// The spatial velocity has six components: the first three are linear, the last three angular.
	return id >= 0 && id < bodies.Num() ? bodies[id]->current->spatialVelocity.SubVec3(0) : vec3_origin;
}

const kaVec3 &kaPhysics_AF::GetAngularVelocity(int id) const {
	return id >= 0 && id < bodies.Num() ? bodies[id]->current->spatialVelocity.SubVec3(1) : vec3_origin;
}

void kaPhysics_AF::SetLinearVelocity(const kaVec3 &newLinearVelocity, int id) {
	if (id >= 0 && id < bodies.Num()) {
		bodies[id]->current->spatialVelocity.SubVec3(0) = newLinearVelocity;
		// Activate follows the change so that a figure at rest starts to move. An id out of range
		// neither changes nor wakes anything.
		Activate();
	}
}

void kaPhysics_AF::SetAngularVelocity(const kaVec3 &newAngularVelocity, int id) {
	if (id >= 0 && id < bodies.Num()) {
		// Replaces only the angular half; the linear velocity of the body stays.
		bodies[id]->current->spatialVelocity.SubVec3(1) = newAngularVelocity;
		Activate();
	}
}
