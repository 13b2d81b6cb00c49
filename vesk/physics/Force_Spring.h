// A spring between points of two bodies; an end without physics is a fixed
// point in the world. The force grows with the square of the stretch or the
// compression.
#pragma once

#include "kalib/math/Vector.h"
#include "vesk/physics/Force.h"

class kaForce_Spring : public kaForce {
public:
	KA_GAME_CLASS(kaForce_Spring);

	kaForce_Spring();

	// The bodies are not saved: the owner links them again.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// With pullA the force acts on body A too, else on B only. The length is
	// never taken longer than maxLength.
	void InitSpring(float Kstretch, float Kcompress, float damping, float restLength, float maxLength, bool pullA);
	void SetPosition(kaPhysics *physicsA, int bodyA, const kaVec3 &pointA, kaPhysics *physicsB, int bodyB,
		const kaVec3 &pointB);

	void Evaluate(int time) override;
	void RemovePhysics(const kaPhysics *phys) override;

private:
	float Kstretch;
	float Kcompress;
	float damping;
	float restLength;
	float maxLength;
	bool pullA;
	kaPhysics *physicsA;
	int bodyA;
	kaVec3 pointA;
	kaPhysics *physicsB;
	int bodyB;
	kaVec3 pointB;

	// The end in the world and, when wanted, its velocity.
	static kaVec3 End(const kaPhysics *physics, int body, const kaVec3 &point, bool wantVelocity, kaVec3 &velocity);
};
