// The spring force.
#include "vesk/physics/Force_Spring.h"

#include "kalib/math/Math.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Physics.h"

// Pulls two points together when they are farther apart than a rest length and pushes them apart
// when closer. InitSpring sets the constants and SetPosition the two ends. Each Evaluate has End
// turn both ends into world points, then hands the result to the bodies through AddForce. The ends
// are plain pointers the spring does not own, so RemovePhysics has to drop them before a physics
// object goes away.
KA_GAME_CLASS_DEFINE(kaForce_Spring, kaForce)
KA_GAME_CLASS_END

kaForce_Spring::kaForce_Spring()
	: Kstretch(100.0f),
	  Kcompress(100.0f),
	  damping(0.0f),
	  restLength(0.0f),
	  maxLength(0.0f),
	  pullA(false),
	  physicsA(nullptr),
	  bodyA(0),
	  pointA(vec3_origin),
	  physicsB(nullptr),
	  bodyB(0),
	  pointB(vec3_origin) {}

void kaForce_Spring::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(Kstretch);
	savefile->WriteFloat(Kcompress);
	savefile->WriteFloat(damping);
	savefile->WriteFloat(restLength);
	savefile->WriteFloat(maxLength);
	savefile->WriteBool(pullA);
}

// Reads in the order Save writes. The ends stay as they were, so SetPosition has to follow before
// the spring acts on bodies again.
void kaForce_Spring::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(Kstretch);
	savefile->ReadFloat(Kcompress);
	savefile->ReadFloat(damping);
	savefile->ReadFloat(restLength);
	savefile->ReadFloat(maxLength);
	savefile->ReadBool(pullA);
}

void kaForce_Spring::InitSpring(float newKstretch, float newKcompress, float newDamping, float newRestLength,
	float newMaxLength, bool newPullA) {
	Kstretch = newKstretch;
	Kcompress = newKcompress;
	damping = newDamping;
	restLength = newRestLength;
	maxLength = newMaxLength;
	pullA = newPullA;
}

void kaForce_Spring::SetPosition(kaPhysics *newPhysicsA, int newBodyA, const kaVec3 &newPointA,
	kaPhysics *newPhysicsB, int newBodyB, const kaVec3 &newPointB) {
	physicsA = newPhysicsA;
	bodyA = newBodyA;
	pointA = newPointA;
	physicsB = newPhysicsB;
	bodyB = newBodyB;
	pointB = newPointB;
}

kaVec3 kaForce_Spring::End(const kaPhysics *physics, int body, const kaVec3 &point, bool wantVelocity,
	kaVec3 &velocity) {
	velocity = vec3_origin;
	if (!physics) {
		return point;
	}
	// The axis holds its directions as rows, so the local point stands on the left of the product.
	const kaVec3 world = physics->GetOrigin(body) + point * physics->GetAxis(body);
	if (wantVelocity) {
		impactInfo_s info;
		physics->GetImpactInfo(body, world, &info);
		velocity = info.velocity;
	}
	return world;
}

void kaForce_Spring::Evaluate(int) {
	kaVec3 velA, velB;
	const kaVec3 worldA = End(physicsA, bodyA, pointA, damping > 0.0f, velA);
	const kaVec3 worldB = End(physicsB, bodyB, pointB, damping > 0.0f, velB);

	const kaVec3 s = worldB - worldA;
	const float lengthSqr = s.LengthSqr();
	// ends that meet have no direction to damp along
	const kaVec3 dampingForce =
		lengthSqr > 0.0f ? damping * (((velB - velA) * s) / lengthSqr) * s : kaVec3(vec3_origin);
	kaVec3 n = s;
	float length = n.Normalize();
	// The cap limits the force: with restLength 10, maxLength 11 and Kstretch 100, ends 15 apart
	// count as 11 and give 1 * 1 * 100 = 100. A maxLength below restLength would leave only the
	// compression branch.
	if (length > maxLength) {
		length = maxLength;
	}

	const float d = length - restLength;
	if (length > restLength) {
		if (Kstretch > 0.0f) {
			const kaVec3 force = (d * d * Kstretch) * n - dampingForce;
			if (pullA && physicsA) {
				physicsA->AddForce(bodyA, worldA, force);
			}
			if (physicsB) {
				physicsB->AddForce(bodyB, worldB, -force);
			}
		}
	} else if (Kcompress > 0.0f) {
		// Squaring drops the sign of d, so the branch sets the direction: B is pushed along n,
		// away from A. At length 7 with rest 10 and Kcompress 100, d is -3 and the push 900.
		const kaVec3 force = (d * d * Kcompress) * n - dampingForce;
		if (pullA && physicsA) {
			physicsA->AddForce(bodyA, worldA, -force);
		}
		if (physicsB) {
			physicsB->AddForce(bodyB, worldB, force);
		}
	}
}

void kaForce_Spring::RemovePhysics(const kaPhysics *phys) {
	// Both ends are tested, as a spring may join two bodies of one physics object.
	if (physicsA == phys) {
		physicsA = nullptr;
	}
	if (physicsB == phys) {
		physicsB = nullptr;
	}
}
