// The articulated figure as a physics object among others: its contacts
// with the world and itself, collisions while it moves, impacts, rest and
// waking, its master, the operations of the physics interface, the save
// game and the network snapshot.
#include "vesk/physics/Physics_AF.h"

#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/services/RenderWorld.h"
#include "kalib/BitMsg.h"
#include "kalib/math/Quat.h"
#include "kalib/Color.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/PhysicsCVars.h"

namespace {

// Also the size of the result array in EvaluateContacts, so the count asked of the clip must not
// exceed it.
const int MAX_AF_CONTACTS_PER_BODY = 10;
const float CONTACT_DEPTH = 2.0f;
// Squared, as it is compared with a squared length: contacts of one pair closer than 2 units count
// as the same.
const float CONTACT_MIN_DIST_SQR = 2.0f * 2.0f;
// Cosine of about 26 degrees; normals closer in direction than that count as parallel.
const float CONTACT_PARALLEL_DOT = 0.9f;
const int CONTACT_MAX_PARALLEL = 3;
// A contact brings its row, two friction rows and perhaps a motor row.
const int ROWS_PER_CONTACT = 4;

// Writer and reader of the snapshot have to use the same bit counts, or all that follows in the
// message is misread.
const int AF_VELOCITY_EXPONENT_BITS = 5;
const int AF_VELOCITY_MANTISSA_BITS = 10;
const int AF_MAX_SNAPSHOT_BODIES = 255;

float Square(float x) {
	return x * x;
}

int FloatBits(float f) {
	// Copies the bit pattern, so the value reaches the other side exactly and without a conversion
	// to a whole number. BitsFloat is its inverse.
	int bits;
	memcpy(&bits, &f, sizeof(bits));
	return bits;
}

float BitsFloat(int bits) {
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

}  // namespace

//===============================================================
// Contacts
//===============================================================

const kaEntity *kaPhysics_AF::SetupCollisionForBody(kaAFBody *body) const {
	// Switches the clip models of the figure on or off so that the next query for this body meets
	// only the parts it may hit, and returns an entity to ignore or null. Both branches set every
	// body's model, so calls for successive bodies need no undoing in between, but the models stay
	// as the last call left them.
	const kaEntity *passEntity = nullptr;
	if (selfCollision && body->fl.selfCollision && !af_skipSelfCollision.GetBool()) {
		for (int i = 0; i < bodies.Num(); i++) {
			if (bodies[i]->fl.selfCollision) {
				bodies[i]->clipModel->Enable();
			} else {
				bodies[i]->clipModel->Disable();
			}
		}
		// The body's own model would otherwise stop it at once.
		body->clipModel->Disable();
		for (int i = 0; i < body->constraints.Num(); i++) {
			const kaAFConstraint *c = body->constraints[i];
			// Bodies joined by such a constraint may overlap. The loop runs after the models were
			// enabled, since it takes some of them out again.
			if (!c->fl.noCollision) {
				continue;
			}
			if (!c->body2) {
				// A constraint without a second body ties this one to the world, so it is the
				// world that is ignored.
				passEntity = gameCore->GetEntity(ENTITYNUM_WORLD);
			} else if (c->body1 == body) {
				c->body2->clipModel->Disable();
			} else if (c->body2 == body) {
				c->body1->clipModel->Disable();
			}
		}
	} else {
		// Without self collision no part of the figure may stop another, so all models are
		// switched off.
		for (int i = 0; i < bodies.Num(); i++) {
			bodies[i]->clipModel->Disable();
		}
		for (int i = 0; i < body->constraints.Num(); i++) {
			const kaAFConstraint *c = body->constraints[i];
			if (c->fl.noCollision && !c->body2) {
				passEntity = gameCore->GetEntity(ENTITYNUM_WORLD);
			}
		}
	}
	return passEntity;
}

// How many contact rows this step may bring so that they and the rows of
// the joints (their own, their limits and friction as in the last step)
// stay inside what the auxiliary solver takes.
static int FreeContactRows(int numBodies, int numJointRows) {
	// Two limits apply: the number of rows, and rows times bodies, which has to stay below the
	// response limit. If that limit were 1000, 20 bodies would allow 999 / 20 = 49 rows. The
	// result can be zero or negative when the joints use up everything, which the caller has to
	// test.
	int maxRows = kaPhysics_AF::MAX_AUXILIARY_ROWS;
	if (numBodies > 0 && (kaPhysics_AF::MAX_AUXILIARY_RESPONSES - 1) / numBodies < maxRows) {
		maxRows = (kaPhysics_AF::MAX_AUXILIARY_RESPONSES - 1) / numBodies;
	}
	return maxRows - numJointRows;
}

bool kaPhysics_AF::EvaluateContacts() {
	// Finds the contacts of the bodies at their current poses and stores them with the index of
	// the body that touched. The old contacts are cleared before the first return, so a false
	// result also means an empty list.
	EvaluateBodies(current.lastTimeStep);
	ClearContacts();
	contactBodies.SetNum(0, false);
	if (!enableCollision) {
		return false;
	}

	int numColliding = 0;
	for (int i = 0; i < bodies.Num(); i++) {
		// Bodies with an empty clip mask touch nothing and get no share of the budget.
		numColliding += bodies[i]->clipMask != 0 ? 1 : 0;
	}
	int numJointRows = jointFrameRows;
	for (int i = 0; i < constraints.Num(); i++) {
		// Primary constraints are left out of the count, as the budget is that of the auxiliary
		// solver.
		if (!constraints[i]->fl.isPrimary) {
			numJointRows += constraints[i]->J1.GetNumRows();
		}
	}
	// the budget is shared out evenly, at least one contact a body while it
	// lasts, so that long chains keep contacts along their whole length
	int maxTotal = FreeContactRows(bodies.Num(), numJointRows) / ROWS_PER_CONTACT;
	if (maxTotal <= 0 || !numColliding) {
		return false;
	}
	int maxPerBody = maxTotal / numColliding;
	// With room for 30 contacts and 8 colliding bodies each may have 3. With room for 5 the share
	// is 0 and is raised to 1, so bodies late in the list can go without; with room for 200 the
	// share of 25 is cut to 10.
	maxPerBody = maxPerBody < 1 ? 1 : (maxPerBody > MAX_AF_CONTACTS_PER_BODY ? MAX_AF_CONTACTS_PER_BODY : maxPerBody);

	contactInfo_t found[MAX_AF_CONTACTS_PER_BODY];
	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		if (!body->clipMask) {
			continue;
		}
		const kaEntity *passEntity = SetupCollisionForBody(body);

		kaVec6 acceleration;
		if (!body->InverseWorldSpatialInertiaMultiply(acceleration.ToFloatPtr(),
				body->current->externalForce.ToFloatPtr())) {
			// Without a usable inverse the search direction rests on the velocity alone.
			acceleration.Zero();
		}
		// Contacts are looked for where the body is about to go: its velocity plus what the
		// external force would add in one step. Linear and angular parts are normalised
		// separately, as they have different units.
		kaVec6 dir = body->current->spatialVelocity + current.lastTimeStep * acceleration;
		dir.SubVec3(0).Normalize();
		dir.SubVec3(1).Normalize();

		// Shrinks as contacts are kept. Those dropped below as duplicates do not use it up.
		const int room = maxTotal - contacts.Num();
		if (room <= 0) {
			break;
		}
		const int num = gameCore->GetClip().Contacts(found, room < maxPerBody ? room : maxPerBody,
			body->current->worldOrigin, dir,
			CONTACT_DEPTH, body->clipModel, body->current->worldAxis, body->clipMask, passEntity);

		for (int j = 0; j < num; j++) {
			const contactInfo_t &r = found[j];
			bool dropped = false;
			int parallel = 0;
			// Compares with contacts kept earlier in this call, from this body as well as from
			// those before it.
			for (int k = 0; k < contacts.Num(); k++) {
				const contactInfo_t &kept = contacts[k];
				if (kept.entityNum != r.entityNum) {
					continue;
				}
				// A contact between two parts of the figure can be found from both sides. If body
				// 2 found body 5, then for i = 5 the kept id is 5 and the new id is 2, which
				// equals contactBodies[k].
				const bool samePair = (kept.id == i && r.id == contactBodies[k]) ||
					(contactBodies[k] == i && kept.id == r.id);
				if (!samePair) {
					continue;
				}
				if ((kept.point - r.point).LengthSqr() < CONTACT_MIN_DIST_SQR) {
					dropped = true;
					break;
				}
				// Fabs because the same contact seen from the other body has the opposite normal.
				if (kaMath::Fabs(kept.normal * r.normal) > CONTACT_PARALLEL_DOT) {
					parallel++;
				}
			}
			// Three parallel contacts support a face; a fourth would cost rows and add little.
			if (!dropped && parallel < CONTACT_MAX_PARALLEL) {
				contacts.Append(r);
				// The two lists run in parallel, and SetupContactConstraints finds body1 through
				// this index.
				contactBodies.Append(i);
			}
		}
	}

	AddContactEntitiesForContacts();
	return contacts.Num() != 0;
}

void kaPhysics_AF::SetupContactConstraints() {
	// The pool only grows here, and contactConstraints points into it, so no constraint is
	// allocated unless a step brings more contacts than any before it.
	while (contactPool.Num() < contacts.Num()) {
		contactPool.Append(new kaAFConstraint_Contact());
	}
	contactConstraints.SetNum(contacts.Num(), false);
	const int ownNumber = self ? gameCore->GetEntityNumber(self) : -1;
	for (int i = 0; i < contacts.Num(); i++) {
		kaAFConstraint_Contact *c = contactPool[i];
		contactConstraints[i] = c;
		// Has to be set before the contact's ApplyFriction, which passes it on to the friction
		// constraint.
		c->physics = this;
		kaAFBody *body1 = bodies[contactBodies[i]];
		kaAFBody *body2 = nullptr;
		// In a contact with the figure itself the id is the index of the other body. Contacts with
		// other entities get no body2 and act on body1 alone.
		if (contacts[i].entityNum == ownNumber && contacts[i].id >= 0 && contacts[i].id < bodies.Num()) {
			body2 = bodies[contacts[i].id];
		}
		c->Setup(body1, body2, contacts[i]);
	}
}

void kaPhysics_AF::VerifyContactConstraints() {
	// Corrects the velocities of the next state so that no linear velocity leads into a contact.
	// Each body is judged by its own velocity, not by that relative to its partner, and spin is
	// left as it is.
	for (int i = 0; i < contactConstraints.Num(); i++) {
		const kaAFConstraint_Contact *c = contactConstraints[i];
		const kaVec3 &normal = c->GetContact().normal;
		kaVec3 &v1 = c->body1->next->spatialVelocity.SubVec3(0);
		const float d1 = normal * v1;
		if (d1 <= 0.0f) {
			// The factor slightly above 1 leaves a tiny speed away from the surface, not one that
			// rounding could turn inwards. With d1 = -10 the velocity gains 10.001 along the
			// normal and ends at 0.001.
			v1 -= 1.0001f * d1 * normal;
		}
		if (c->body2) {
			kaVec3 &v2 = c->body2->next->spatialVelocity.SubVec3(0);
			// Body2 sees the normal reversed, so d2 is negative when it moves towards body1.
			const float d2 = -normal * v2;
			if (d2 <= 0.0f) {
				v2 += 1.0001f * d2 * normal;
			}
		}
	}
}

//===============================================================
// Collisions
//===============================================================

void kaPhysics_AF::CheckForCollisions(float) {
	// Sweeps each body from its current to its next pose, which must be computed before, and
	// records what stops it. ApplyCollisions then works through this list.
	collisions.SetNum(0, false);
	if (!enableCollision) {
		return;
	}
	kaClip &clip = gameCore->GetClip();
	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		if (body->clipMask) {
			const kaEntity *passEntity = SetupCollisionForBody(body);
			// The turn from the current to the next axis; its origin is the body's own, so the
			// sweep turns the body in place while it moves.
			kaRotation rotation = (body->current->worldAxis.Transpose() * body->next->worldAxis).ToRotation();
			rotation.SetOrigin(body->current->worldOrigin);
			trace_t trace;
			if (clip.Motion(trace, body->current->worldOrigin, body->next->worldOrigin, rotation, body->clipModel,
					body->current->worldAxis, body->clipMask, passEntity)) {
				// A blocked body keeps the pose it reached, which replaces the one the solver
				// computed.
				body->next->worldOrigin = trace.endPos;
				body->next->worldAxis = trace.endAxis;
				AFCollision_s &collision = collisions.Alloc();
				collision.trace = trace;
				collision.body = body;
			}
		}
		// Linked inside the loop, so that bodies later in the list meet this one where it has
		// moved to. Bodies without a clip mask are linked as well, since others may run into them.
		body->clipModel->Link(clip, self, body->clipModel->GetId(), body->next->worldOrigin, body->next->worldAxis);
	}
}

// Pushes the entity that was hit and reports the collision to the game; the body's own velocity is
// not changed. True means that the game's collision handler returned true.
bool kaPhysics_AF::CollisionImpulse(float, kaAFBody *body, const trace_t &collision) {
	kaEntity *ent = gameCore->GetEntity(collision.contact.entityNum);
	// Contacts within the figure bring no impulse here.
	if (!ent || ent == self) {
		return false;
	}
	impactInfo_s info = impactInfo_s();
	gameCore->GetImpactInfo(ent, self, collision.contact.id, collision.contact.point, &info);

	// Lever arm from the body's centre of mass, not from its origin.
	const kaVec3 r = collision.contact.point -
		(body->current->worldOrigin + body->centerOfMass * body->current->worldAxis);
	kaVec3 velocity = body->current->spatialVelocity.SubVec3(0) + body->current->spatialVelocity.SubVec3(1).Cross(r) -
		info.velocity;
	const kaVec3 &normal = collision.contact.normal;
	if (velocity * normal > 0.0f) {
		velocity = normal;
	}
	const kaMat3 inverseWorldInertia = body->GetInverseWorldInertia();
	// Inverse of the mass that the body presents at the contact along the normal, including the
	// turning it would take on.
	float denominator = body->inverseMass + ((inverseWorldInertia * r.Cross(normal)).Cross(r)) * normal;
	// An inverse mass of 0 marks something immovable, which adds nothing to the denominator.
	if (info.invMass != 0.0f) {
		denominator +=
			info.invMass + ((info.invInertiaTensor * info.position.Cross(normal)).Cross(info.position)) * normal;
	}
	// Closing at 10 with a bouncyness of 0.5 and a denominator of 0.5 gives j = 1.5 * 10 / 0.5 =
	// 30, and the other entity receives 30 against the normal.
	const float j = -(1.0f + body->bouncyness) * (velocity * normal) / denominator;
	gameCore->ApplyImpulse(ent, self, collision.contact.id, collision.contact.point, -j * normal);
	return self && gameCore->Collide(self, collision, velocity);
}

bool kaPhysics_AF::ApplyCollisions(float timeStep) {
	for (int i = 0; i < collisions.Num(); i++) {
		// The first collision the handler answers with true ends the pass; the remaining ones
		// bring neither impulse nor report.
		if (CollisionImpulse(timeStep, collisions[i].body, collisions[i].trace)) {
			return true;
		}
	}
	return false;
}

//===============================================================
// Rest
//===============================================================

bool kaPhysics_AF::TestIfAtRest(float timeStep) {
	// A value of 0 or more marks a figure already at rest; a negative one means that it is active.
	if (current.atRest >= 0) {
		return true;
	}
	current.activateTime += timeStep;
	// The minimum is tested before the maximum and before any motion, so a newly woken figure
	// cannot fall asleep at once. A limit of 0 or less is switched off.
	if (minMoveTime > 0.0f && current.activateTime < minMoveTime) {
		return false;
	}
	if (maxMoveTime > 0.0f && current.activateTime > maxMoveTime) {
		return true;
	}

	// Drift is measured over a window. A counter of 0 opens it by recording the poses; once the
	// counter passes the noMoveTime setting, they are compared and the counter returns to 0, so
	// the next call records afresh. In between, the velocity test below can still bring the figure
	// to rest.
	if (current.noMoveTime == 0.0f) {
		for (int i = 0; i < bodies.Num(); i++) {
			bodies[i]->restOrigin = bodies[i]->current->worldOrigin;
			bodies[i]->restAxis = bodies[i]->current->worldAxis;
		}
		current.noMoveTime += timeStep;
	} else if (current.noMoveTime > noMoveTime) {
		current.noMoveTime = 0.0f;
		float maxTranslationSqr = 0.0f, maxRotation = 0.0f;
		for (int i = 0; i < bodies.Num(); i++) {
			const kaAFBody *body = bodies[i];
			const float translationSqr = (body->current->worldOrigin - body->restOrigin).LengthSqr();
			if (translationSqr > maxTranslationSqr) {
				maxTranslationSqr = translationSqr;
			}
			const float rotation = (body->restAxis.Transpose() * body->current->worldAxis).ToRotation().GetAngle();
			if (rotation > maxRotation) {
				maxRotation = rotation;
			}
		}
		// The body that moved most and the one that turned most decide. Both comparisons are
		// strict, so a limit of 0 cannot be met.
		if (maxTranslationSqr < Square(noMoveTranslation) && maxRotation < noMoveRotation) {
			return true;
		}
	} else {
		current.noMoveTime += timeStep;
	}

	for (int i = 0; i < bodies.Num(); i++) {
		const kaAFBody *body = bodies[i];
		// One body above any of the four limits, linear or angular, velocity or acceleration,
		// keeps the whole figure awake.
		if (body->current->spatialVelocity.SubVec3(0).LengthSqr() > Square(suspendVelocity[0]) ||
			body->current->spatialVelocity.SubVec3(1).LengthSqr() > Square(suspendVelocity[1]) ||
			body->acceleration.SubVec3(0).LengthSqr() > Square(suspendAcceleration[0]) ||
			body->acceleration.SubVec3(1).LengthSqr() > Square(suspendAcceleration[1])) {
			return false;
		}
	}
	return true;
}

//===============================================================
// Impacts
//===============================================================

void kaPhysics_AF::GetImpactInfo(const int id, const kaVec3 &point, impactInfo_s *info) const {
	// An unknown id is answered with zeros, and the zero inverse mass makes CollisionImpulse treat
	// the figure as immovable.
	if (id < 0 || id >= bodies.Num()) {
		*info = impactInfo_s();
		info->invMass = 0.0f;
		info->invInertiaTensor.Zero();
		info->position.Zero();
		info->velocity.Zero();
		return;
	}
	const kaAFBody *body = bodies[id];
	info->invMass = 1.0f / body->mass;
	info->invInertiaTensor = body->GetInverseWorldInertia();
	// Measured from the body's world origin, which is also the reference point for the velocity
	// below.
	info->position = point - body->current->worldOrigin;
	info->velocity = body->current->spatialVelocity.SubVec3(0) +
		body->current->spatialVelocity.SubVec3(1).Cross(info->position);
}

void kaPhysics_AF::ApplyImpulse(const int id, const kaVec3 &point, const kaVec3 &impulse) {
	// Compares squares to save the root. With a threshold of 10 the impulse (6,8,0) has a squared
	// length of 100, which is not less than 100, and is applied.
	if (id < 0 || id >= bodies.Num() || noImpact || impulse.LengthSqr() < Square(impulseThreshold)) {
		return;
	}
	kaAFBody *body = bodies[id];
	// Acts on the current velocity at once, unlike AddForce, which adds to the external force.
	body->current->spatialVelocity.SubVec3(0) += body->inverseMass * impulse;
	body->current->spatialVelocity.SubVec3(1) +=
		body->GetInverseWorldInertia() * (point - body->current->worldOrigin).Cross(impulse);
	Activate();
}

void kaPhysics_AF::AddForce(const int id, const kaVec3 &point, const kaVec3 &force) {
	if (noImpact || id < 0 || id >= bodies.Num()) {
		return;
	}
	kaAFBody *body = bodies[id];
	// Forces add up, and one applied away from the origin also adds a torque.
	body->current->externalForce.SubVec3(0) += force;
	body->current->externalForce.SubVec3(1) += (point - body->current->worldOrigin).Cross(force);
	Activate();
}

bool kaPhysics_AF::IsPushable() const {
	if (noImpact) {
		return false;
	}
	// A figure bound to a master follows it and can be pushed only if that is asked for.
	return masterBody ? forcePushable : true;
}

//===============================================================
// Master and pushers
//===============================================================

void kaPhysics_AF::SetMaster(kaEntity *master, const bool) {
	// While there is a master, constraints without a second body are kept in its frame, so that
	// they move with it. Binding converts them from world space and releasing converts them back.
	if (master) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		// Converted only on first binding. A further call with a master just updates the pose, as
		// the anchors are already relative to it.
		if (!masterBody) {
			masterBody = new kaAFBody();
			const kaRotation toMaster = masterAxis.Transpose().ToRotation();
			for (int i = 0; i < constraints.Num(); i++) {
				if (!constraints[i]->body2) {
					// Moving to the master's origin comes before turning into its axes. With the
					// master at (10,0,0) and unturned, an anchor at (12,0,0) becomes (2,0,0).
					constraints[i]->Translate(-masterOrigin);
					constraints[i]->Rotate(toMaster);
				}
			}
			Activate();
		}
		masterBody->current->worldOrigin = masterOrigin;
		masterBody->current->worldAxis = masterAxis;
	} else if (masterBody) {
		const kaRotation toWorld = masterBody->current->worldAxis.ToRotation();
		for (int i = 0; i < constraints.Num(); i++) {
			if (!constraints[i]->body2) {
				// The reverse order of binding, using the last pose stored for the master, so the
				// anchors end up where the master last carried them.
				constraints[i]->Rotate(toWorld);
				constraints[i]->Translate(masterBody->current->worldOrigin);
			}
		}
		delete masterBody;
		masterBody = nullptr;
		Activate();
	}
}

void kaPhysics_AF::SetPushed(int deltaTime) {
	// a push of no duration has no velocity
	if (!bodies.Num() || deltaTime <= 0) {
		return;
	}
	// The first body stands for the whole figure. Its saved pose is the one from SaveState, which
	// therefore has to be called before the push.
	const kaAFBody *body = bodies[0];
	const float seconds = float(deltaTime) * 0.001f;
	const kaRotation rotation = (body->saved.worldAxis.Transpose() * body->current->worldAxis).ToRotation();
	// Added to what is there, so several pushes accumulate. A move of 2 units in 50 ms adds 2 /
	// 0.05 = 40 units per second.
	current.pushVelocity.SubVec3(0) += (body->current->worldOrigin - body->saved.worldOrigin) / seconds;
	current.pushVelocity.SubVec3(1) += rotation.GetVec() * -(rotation.GetAngle() * kaMath::M_DEG2RAD) / seconds;
}

const kaVec3 &kaPhysics_AF::GetPushedLinearVelocity(const int) const {
	return current.pushVelocity.SubVec3(0);
}

const kaVec3 &kaPhysics_AF::GetPushedAngularVelocity(const int) const {
	return current.pushVelocity.SubVec3(1);
}

//===============================================================
// The rest of the physics interface
//===============================================================

void kaPhysics_AF::SetClipModel(kaClipModel *, float, int, bool) {}

void kaPhysics_AF::SetContents(int contents, int id) {
	// An id outside the list addresses the whole figure. GetContents follows the same rule and
	// returns the union.
	if (id >= 0 && id < bodies.Num()) {
		bodies[id]->clipModel->SetContents(contents);
		return;
	}
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->clipModel->SetContents(contents);
	}
}

int kaPhysics_AF::GetContents(int id) const {
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetContents();
	}
	int contents = 0;
	for (int i = 0; i < bodies.Num(); i++) {
		contents |= bodies[i]->clipModel->GetContents();
	}
	return contents;
}

const kaBounds &kaPhysics_AF::GetBounds(int id) const {
	// Shared by all figures and overwritten by the next combined query, so a caller that keeps the
	// result has to copy it.
	static kaBounds relBounds;
	if (id >= 0 && id < bodies.Num()) {
		return bodies[id]->clipModel->GetBounds();
	}
	if (!bodies.Num()) {
		relBounds.Zero();
		return relBounds;
	}
	const kaAFBody *body0 = bodies[0];
	relBounds = body0->clipModel->GetBounds();
	for (int i = 1; i < bodies.Num(); i++) {
		const kaAFBody *body = bodies[i];
		kaVec3 origin;
		// The combined bounds are in the frame of the first body, so the pose of each other body
		// is expressed relative to it before its bounds are added.
		body0->current->worldAxis.ProjectVector(body->current->worldOrigin - body0->current->worldOrigin, origin);
		const kaMat3 axis = body->current->worldAxis * body0->current->worldAxis.Transpose();
		kaBounds bounds;
		bounds.FromTransformedBounds(body->clipModel->GetBounds(), origin, axis);
		relBounds += bounds;
	}
	return relBounds;
}

void kaPhysics_AF::UpdateTime(int) {}

int kaPhysics_AF::GetTime() const {
	return gameCore->GetTime();
}

void kaPhysics_AF::SaveState() {
	// Copies the state of the figure and its bodies by value. Constraints are not included.
	saved = current;
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->saved = *bodies[i]->current;
	}
}

void kaPhysics_AF::RestoreState() {
	current = saved;
	for (int i = 0; i < bodies.Num(); i++) {
		*bodies[i]->current = bodies[i]->saved;
	}
	// The contacts were found at the poses just abandoned and have to be found again.
	EvaluateContacts();
}

void kaPhysics_AF::SetOrigin(const kaVec3 &newOrigin, int) {
	if (!bodies.Num()) {
		return;
	}
	const kaVec3 &origin0 = bodies[0]->current->worldOrigin;
	// Under a master newOrigin is relative to it. In both cases the first body lands on the target
	// and the others keep their places around it.
	if (masterBody) {
		Translate(masterBody->current->worldOrigin + newOrigin * masterBody->current->worldAxis - origin0);
	} else {
		Translate(newOrigin - origin0);
	}
}

void kaPhysics_AF::SetAxis(const kaMat3 &newAxis, int) {
	if (!bodies.Num()) {
		return;
	}
	const kaAFBody *body0 = bodies[0];
	const kaMat3 target = masterBody ? newAxis * masterBody->current->worldAxis : newAxis;
	kaRotation rotation = (body0->current->worldAxis.Transpose() * target).ToRotation();
	// Turning about the first body's origin leaves that body in place while the others swing
	// around it.
	rotation.SetOrigin(body0->current->worldOrigin);
	Rotate(rotation);
}

void kaPhysics_AF::Translate(const kaVec3 &translation, int) {
	// Locked constraints keep their world anchors while the bodies move, so the figure is then off
	// its anchors. Unlocked, each constraint gets the same move; the limits ignore it when they
	// have a second body.
	if (!worldConstraintsLocked) {
		for (int i = 0; i < constraints.Num(); i++) {
			constraints[i]->Translate(translation);
		}
	}
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->current->worldOrigin += translation;
	}
	// A moved figure may have lost its support, so it is woken, and its clip models follow to the
	// new poses.
	Activate();
	UpdateClipModels();
}

void kaPhysics_AF::Rotate(const kaRotation &rotation, int) {
	if (!worldConstraintsLocked) {
		for (int i = 0; i < constraints.Num(); i++) {
			constraints[i]->Rotate(rotation);
		}
	}
	for (int i = 0; i < bodies.Num(); i++) {
		AFBodyState_t *state = bodies[i]->current;
		// Origins turn about the rotation's own origin, while axes take the turn alone.
		state->worldOrigin *= rotation;
		state->worldAxis *= rotation.ToMat3();
	}
	Activate();
	UpdateClipModels();
}

void kaPhysics_AF::ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const {
	kaClip &clip = gameCore->GetClip();
	// Finds how far the whole figure could move: the body stopped first decides. If nothing stops
	// it, only the fraction and the end pose are set here.
	results.fraction = 1.0f;
	for (int i = 0; i < bodies.Num(); i++) {
		const kaAFBody *body = bodies[i];
		if (!body->clipModel->IsTraceModel()) {
			continue;
		}
		trace_t trace;
		const kaVec3 &origin = body->current->worldOrigin;
		// With a model given, only that model is tested; otherwise the sweep goes through the clip
		// world and passes over this entity.
		if (model) {
			clip.TranslationModel(trace, origin, origin + translation, body->clipModel, body->current->worldAxis,
				body->clipMask, model->Handle(), model->GetOrigin(), model->GetAxis());
		} else {
			clip.Translation(trace, origin, origin + translation, body->clipModel, body->current->worldAxis,
				body->clipMask, self);
		}
		if (trace.fraction < results.fraction) {
			results = trace;
		}
	}
	if (bodies.Num()) {
		// The kept trace may come from another body, so its end is replaced by that of the first.
		// With fractions 1, 0.4 and 0.7 and a move of (10,0,0), the first body ends 4 units along.
		results.endPos = bodies[0]->current->worldOrigin + results.fraction * translation;
		results.endAxis = bodies[0]->current->worldAxis;
	}
}

void kaPhysics_AF::ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const {
	kaClip &clip = gameCore->GetClip();
	results.fraction = 1.0f;
	for (int i = 0; i < bodies.Num(); i++) {
		const kaAFBody *body = bodies[i];
		if (!body->clipModel->IsTraceModel()) {
			continue;
		}
		trace_t trace;
		if (model) {
			clip.RotationModel(trace, body->current->worldOrigin, rotation, body->clipModel, body->current->worldAxis,
				body->clipMask, model->Handle(), model->GetOrigin(), model->GetAxis());
		} else {
			clip.Rotation(trace, body->current->worldOrigin, rotation, body->clipModel, body->current->worldAxis,
				body->clipMask, self);
		}
		if (trace.fraction < results.fraction) {
			results = trace;
		}
	}
	if (bodies.Num()) {
		kaRotation partial = rotation;
		// Only the fraction that can be turned is applied: 0.25 of 40 degrees is 10.
		partial.Scale(results.fraction);
		results.endPos = bodies[0]->current->worldOrigin * partial;
		results.endAxis = bodies[0]->current->worldAxis * partial.ToMat3();
	}
}

int kaPhysics_AF::ClipContents(const kaClipModel *model) const {
	kaClip &clip = gameCore->GetClip();
	int contents = 0;
	for (int i = 0; i < bodies.Num(); i++) {
		const kaAFBody *body = bodies[i];
		if (!body->clipModel->IsTraceModel()) {
			continue;
		}
		contents |= clip.ContentsWith(body->current->worldOrigin, body->clipModel, body->current->worldAxis, model);
	}
	return contents;
}

void kaPhysics_AF::DisableClip() {
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->clipModel->Disable();
	}
}

void kaPhysics_AF::EnableClip() {
	for (int i = 0; i < bodies.Num(); i++) {
		// Enables each body's model, including those that SetupCollisionForBody has switched off.
		bodies[i]->clipModel->Enable();
	}
}

void kaPhysics_AF::UnlinkClip() {
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->clipModel->Unlink();
	}
}

void kaPhysics_AF::LinkClip() {
	UpdateClipModels();
}

//===============================================================
// Save game
//===============================================================

static void SavePState(kaSaveGame *saveFile, const AFPState_s &state) {
	// The order has to match RestorePState, as nothing in the stream marks the fields.
	saveFile->WriteInt(state.atRest);
	saveFile->WriteFloat(state.noMoveTime);
	saveFile->WriteFloat(state.activateTime);
	saveFile->WriteFloat(state.lastTimeStep);
	saveFile->WriteVec6(state.pushVelocity);
}

static void RestorePState(kaRestoreGame *saveFile, AFPState_s &state) {
	saveFile->ReadInt(state.atRest);
	saveFile->ReadFloat(state.noMoveTime);
	saveFile->ReadFloat(state.activateTime);
	saveFile->ReadFloat(state.lastTimeStep);
	saveFile->ReadVec6(state.pushVelocity);
}

void kaPhysics_AF::Save(kaSaveGame *saveFile) const {
	SavePState(saveFile, current);
	SavePState(saveFile, saved);
	// The counts are written only so that Restore can compare them with the figure it is called
	// on.
	saveFile->WriteInt(bodies.Num());
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->Save(saveFile);
	}
	saveFile->WriteBool(masterBody != nullptr);
	if (masterBody) {
		masterBody->Save(saveFile);
	}
	saveFile->WriteInt(constraints.Num());
	for (int i = 0; i < constraints.Num(); i++) {
		constraints[i]->Save(saveFile);
	}
	saveFile->WriteBool(changedAF);
	for (float v : { linearFriction, angularFriction, contactFriction, bouncyness, totalMass, forceTotalMass }) {
		saveFile->WriteFloat(v);
	}
	saveFile->WriteVec2(suspendVelocity);
	saveFile->WriteVec2(suspendAcceleration);
	for (float v : { noMoveTime, noMoveTranslation, noMoveRotation, minMoveTime, maxMoveTime, impulseThreshold,
			 timeScale, timeScaleRampStart, timeScaleRampEnd, jointFrictionScale, jointFrictionDent,
			 jointFrictionDentStart, jointFrictionDentEnd, jointFrictionDentScale, contactFrictionScale,
			 contactFrictionDent, contactFrictionDentStart, contactFrictionDentEnd, contactFrictionDentScale }) {
		saveFile->WriteFloat(v);
	}
	for (bool v : { enableCollision, selfCollision, comeToRest, linearTime, noImpact, worldConstraintsLocked,
			 forcePushable }) {
		saveFile->WriteBool(v);
	}
}

// Fills a figure that already has its bodies and constraints, in the order Save wrote them;
// neither bodies nor constraints are created here.
void kaPhysics_AF::Restore(kaRestoreGame *saveFile) {
	RestorePState(saveFile, current);
	RestorePState(saveFile, saved);
	int num;
	saveFile->ReadInt(num);
	if (num != bodies.Num()) {
		saveFile->Error("articulated figure for entity '%s' has %d bodies, the save has %d", OwnerName(),
			bodies.Num(), num);
	}
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->Restore(saveFile);
	}
	bool hasMaster;
	saveFile->ReadBool(hasMaster);
	if (hasMaster) {
		// The master body is set up directly and not through SetMaster, since the constraints
		// restored below are already relative to it and must not be converted twice.
		if (!masterBody) {
			masterBody = new kaAFBody();
		}
		masterBody->Restore(saveFile);
	} else {
		delete masterBody;
		masterBody = nullptr;
	}
	saveFile->ReadInt(num);
	if (num != constraints.Num()) {
		saveFile->Error("articulated figure for entity '%s' has %d constraints, the save has %d", OwnerName(),
			constraints.Num(), num);
	}
	for (int i = 0; i < constraints.Num(); i++) {
		constraints[i]->Restore(saveFile);
	}
	saveFile->ReadBool(changedAF);
	for (float *v : { &linearFriction, &angularFriction, &contactFriction, &bouncyness, &totalMass, &forceTotalMass }) {
		saveFile->ReadFloat(*v);
	}
	saveFile->ReadVec2(suspendVelocity);
	saveFile->ReadVec2(suspendAcceleration);
	for (float *v : { &noMoveTime, &noMoveTranslation, &noMoveRotation, &minMoveTime, &maxMoveTime,
			 &impulseThreshold, &timeScale, &timeScaleRampStart, &timeScaleRampEnd, &jointFrictionScale,
			 &jointFrictionDent, &jointFrictionDentStart, &jointFrictionDentEnd, &jointFrictionDentScale,
			 &contactFrictionScale, &contactFrictionDent, &contactFrictionDentStart, &contactFrictionDentEnd,
			 &contactFrictionDentScale }) {
		saveFile->ReadFloat(*v);
	}
	for (bool *v : { &enableCollision, &selfCollision, &comeToRest, &linearTime, &noImpact, &worldConstraintsLocked,
			 &forcePushable }) {
		saveFile->ReadBool(*v);
	}
	restoredTrees = true;
	// The bodies' poses came from the save, so their clip models have to be moved there.
	UpdateClipModels();
}

//===============================================================
// Snapshot
//===============================================================

void kaPhysics_AF::WriteToSnapshot(kaBitMsgDelta &msg) const {
	// the count travels in 8 bits: a larger figure is sent without bodies,
	// which the reader refuses as a count that does not match
	const int numBodies = bodies.Num() <= AF_MAX_SNAPSHOT_BODIES ? bodies.Num() : 0;
	msg.WriteBits(current.atRest, 32);
	// These times travel as bit patterns and arrive exactly; velocities are sent in fewer bits and
	// lose precision.
	msg.WriteBits(FloatBits(current.noMoveTime), 32);
	msg.WriteBits(FloatBits(current.activateTime), 32);
	for (int i = 0; i < 6; i++) {
		msg.WriteDeltaFloat(0.0f, current.pushVelocity[i], AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
	}
	msg.WriteBits(numBodies, 8);
	for (int i = 0; i < numBodies; i++) {
		const AFBodyState_t *state = bodies[i]->current;
		// Three components are enough, as the fourth follows from the unit length of the
		// quaternion.
		const kaCQuat quat = state->worldAxis.ToCQuat();
		for (int j = 0; j < 3; j++) {
			msg.WriteBits(FloatBits(state->worldOrigin[j]), 32);
		}
		msg.WriteBits(FloatBits(quat.x), 32);
		msg.WriteBits(FloatBits(quat.y), 32);
		msg.WriteBits(FloatBits(quat.z), 32);
		for (int j = 0; j < 6; j++) {
			msg.WriteDeltaFloat(0.0f, state->spatialVelocity[j], AF_VELOCITY_EXPONENT_BITS,
				AF_VELOCITY_MANTISSA_BITS);
		}
	}
}

void kaPhysics_AF::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	// Read into a copy, so that a snapshot that does not fit leaves the figure unchanged. The copy
	// also keeps lastTimeStep, which is not sent.
	AFPState_s state = current;
	state.atRest = msg.ReadBits(32);
	state.noMoveTime = BitsFloat(msg.ReadBits(32));
	state.activateTime = BitsFloat(msg.ReadBits(32));
	for (int i = 0; i < 6; i++) {
		state.pushVelocity[i] = msg.ReadDeltaFloat(0.0f, AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
	}
	const int numBodies = msg.ReadBits(8);
	const bool matches = numBodies == bodies.Num();
	// Reads as many bodies as were sent even when they do not match, so that the message stands at
	// the right place for whatever is read next.
	for (int i = 0; i < numBodies; i++) {
		kaVec3 origin;
		kaCQuat quat;
		kaVec6 velocity;
		for (int j = 0; j < 3; j++) {
			origin[j] = BitsFloat(msg.ReadBits(32));
		}
		quat.x = BitsFloat(msg.ReadBits(32));
		quat.y = BitsFloat(msg.ReadBits(32));
		quat.z = BitsFloat(msg.ReadBits(32));
		for (int j = 0; j < 6; j++) {
			velocity[j] = msg.ReadDeltaFloat(0.0f, AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
		}
		if (matches) {
			AFBodyState_t *body = bodies[i]->current;
			body->worldOrigin = origin;
			body->worldAxis = quat.ToMat3();
			body->spatialVelocity = velocity;
		}
	}
	if (!matches) {
		gameCore->DWarning("articulated figure for entity '%s': a snapshot of %d bodies is left out for %d bodies",
			OwnerName(), numBodies, bodies.Num());
		return;
	}
	current = state;
	// The bodies were placed directly, so their clip models have to follow.
	UpdateClipModels();
}

//===============================================================
// Debug drawing
//===============================================================

// A body's clip model drawn by the collision model manager in a colour of its
// own; the caller sets the draw colour back.
static void DrawBodyClipModel(const kaAFBody *body, const kaVec4 &color, const kaVec3 &viewOrigin) {
	const kaClipModel *model = body->GetClipModel();
	if (!model) {
		return;
	}
	cvarSystem->SetCVarString("cm_drawColor", color.ToString());
	collisionModelManager->DrawModel(model->Handle(), model->GetOrigin(), model->GetAxis(), viewOrigin, 0.0f);
}

void kaPhysics_AF::DebugDraw() {
	kaRenderWorld *world = gameCore->GetRenderWorld();
	// text faces the local player's view
	kaVec3 viewOrigin = vec3_origin;
	kaMat3 viewAxis = mat3_identity;
	if (!gameCore->GetLocalPlayerView(viewOrigin, viewAxis)) {
		// Set again because the failed call may have changed them.
		viewOrigin = vec3_origin;
		viewAxis = mat3_identity;
	}
	const kaAFBody *constrained1 = nullptr, *constrained2 = nullptr, *highlightedBody = nullptr;

	if (af_highlightConstraint.GetString()[0]) {
		if (kaAFConstraint *highlighted = GetConstraint(af_highlightConstraint.GetString())) {
			kaVec3 center;
			highlighted->GetCenter(center);
			if (world) {
				world->DebugCone(colorYellow, center, (viewAxis[2] - viewAxis[1]) * 4.0f, 0.0f, 1.0f, 0);
			}
			if (af_showConstrainedBodies.GetBool()) {
				// Remembered so that the pass over all bodies below does not draw them a second
				// time in the common colour.
				constrained1 = highlighted->GetBody1();
				constrained2 = highlighted->GetBody2();
				if (constrained1) {
					DrawBodyClipModel(constrained1, colorCyan, viewOrigin);
				}
				if (constrained2) {
					DrawBodyClipModel(constrained2, colorBlue, viewOrigin);
				}
				cvarSystem->SetCVarString("cm_drawColor", colorRed.ToString());
			}
		}
	}
	if (af_highlightBody.GetString()[0]) {
		highlightedBody = GetBody(af_highlightBody.GetString());
		if (highlightedBody) {
			DrawBodyClipModel(highlightedBody, colorYellow, viewOrigin);
			cvarSystem->SetCVarString("cm_drawColor", colorRed.ToString());
		}
	}
	if (af_showBodies.GetBool()) {
		for (int i = 0; i < bodies.Num(); i++) {
			const kaAFBody *body = bodies[i];
			const kaClipModel *model = body->GetClipModel();
			// The highlighted bodies have been drawn above in their own colours.
			if (body == constrained1 || body == constrained2 || body == highlightedBody || !model) {
				continue;
			}
			collisionModelManager->DrawModel(model->Handle(), model->GetOrigin(), model->GetAxis(), viewOrigin, 0.0f);
		}
	}
	if (world && af_showBodyNames.GetBool()) {
		for (int i = 0; i < bodies.Num(); i++) {
			world->DrawText(bodies[i]->GetName().c_str(), bodies[i]->GetWorldOrigin(), 0.08f, colorCyan, viewAxis, 1);
		}
	}
	if (world && af_showMass.GetBool()) {
		for (int i = 0; i < bodies.Num(); i++) {
			// The leading line break puts the mass below the name drawn at the same spot; the
			// inertia further down uses three to stay clear of both.
			world->DrawText(va("\n%1.2f", bodies[i]->GetMass()), bodies[i]->GetWorldOrigin(), 0.08f, colorCyan,
				viewAxis, 1);
		}
	}
	if (world && af_showTotalMass.GetBool() && bodies.Num()) {
		world->DrawText(va("\n%1.2f", totalMass), bodies[0]->GetWorldOrigin() + viewAxis[2] * 8.0f, 0.15f, colorCyan,
			viewAxis, 1);
	}
	if (world && af_showInertia.GetBool()) {
		for (int i = 0; i < bodies.Num(); i++) {
			const kaMat3 &I = bodies[i]->GetInertiaTensor();
			world->DrawText(va("\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", I[0].x, I[0].y,
								I[0].z, I[1].x, I[1].y, I[1].z, I[2].x, I[2].y, I[2].z),
				bodies[i]->GetWorldOrigin(), 0.05f, colorCyan, viewAxis, 1);
		}
	}
	if (af_showVelocity.GetBool()) {
		for (int i = 0; i < bodies.Num(); i++) {
			// The clip model's id serves as the body index here, as it does in the figure's
			// contacts with itself.
			DrawVelocity(bodies[i]->clipModel->GetId(), 0.1f, 4.0f);
		}
	}
	if (af_showConstraints.GetBool()) {
		for (int i = 0; i < primaryConstraints.Num(); i++) {
			primaryConstraints[i]->DebugDraw();
		}
		// Auxiliary constraints can be left out to see the primary ones alone; the names below
		// follow the same switch.
		if (!af_showPrimaryOnly.GetBool()) {
			for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
				auxiliaryConstraints[i]->DebugDraw();
			}
		}
	}
	if (world && af_showConstraintNames.GetBool()) {
		auto drawName = [&](kaAFConstraint *constraint) {
			kaVec3 center;
			constraint->GetCenter(center);
			world->DrawText(constraint->GetName().c_str(), center, 0.08f, colorCyan, viewAxis, 1);
		};
		for (int i = 0; i < primaryConstraints.Num(); i++) {
			drawName(primaryConstraints[i]);
		}
		if (!af_showPrimaryOnly.GetBool()) {
			for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
				drawName(auxiliaryConstraints[i]);
			}
		}
	}
	// The second switch shows the trees only while the figure is awake, so they vanish when it
	// comes to rest.
	if (af_showTrees.GetBool() || (af_showActive.GetBool() && current.atRest < 0)) {
		for (int i = 0; i < trees.Num(); i++) {
			trees[i]->DebugDraw(kaStr::ColorForIndex(i + 3));
		}
	}
}
