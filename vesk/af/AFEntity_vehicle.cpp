// Drivable figures: the shared driver, steering and dust, and the three
// kinds of wheels (suspensions only, four wheel bodies, six wheel bodies).
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"

#include <cmath>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/af/AFCVars.h"
#include "vesk/physics/Clip.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

// Side input of 64 asks for 15 degrees and 127 for just under 30.
const float STEER_PER_INPUT = 30.0f / 128.0f;  // degrees of steering per unit of side input
const float HINGE_STEER_SPEED = 3.0f;
// ThrowDust emits only on frames whose number divides by this: 0, 8, 16 and so on.
const int DUST_FRAME_INTERVAL = 8;
const jointHandle_t NO_JOINT = -1;
// The size of the contact array in ThrowDust, and so the most smoke puffs one wheel gives at a
// time.
const int MAX_DUST_CONTACTS = 2;

// The rotation about the axis by the angle in degrees.
kaMat3 Rotation(const kaVec3 &axis, float degrees) {
	return kaRotation(vec3_origin, axis, degrees).ToMat3();
}

}  // namespace

//===============================================================
// kaAFEntity_Vehicle
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_Vehicle, kaAFEntity_Base)
KA_GAME_CLASS_END

kaAFEntity_Vehicle::kaAFEntity_Vehicle()
	: driver(nullptr), eyesJoint(-1), steeringWheelJoint(-1), wheelRadius(0.0f),
	  steerAngle(0.0f), steerSpeed(0.0f), dustSmoke(nullptr) {}

void kaAFEntity_Vehicle::Spawn() {
	LoadAF();
	SetCombatModel();
	SetPhysics(af.GetPhysics());
	fl.takedamage = true;
	ReadVehicleKeys();
}

// Only the driver and the steering angle are saved; joints, wheel radius, steering speed and dust
// come from the spawn keys again.
void kaAFEntity_Vehicle::Save(kaSaveGame *savefile) const {
	savefile->WriteObject(driver);
	savefile->WriteFloat(steerAngle);
}

void kaAFEntity_Vehicle::Restore(kaRestoreGame *savefile) {
	// Must come before the reads below, because it clears driver and steerAngle.
	ReadVehicleKeys();
	// the driver stays bound to the vehicle across the save: it drives on
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	kaEntity *ent = gameLocal.AsEntity(object);
	// Anything but a player is dropped, since the driver is later used to fetch a player's input.
	driver = gameLocal.IsPlayer(ent) ? ent : nullptr;
	savefile->ReadFloat(steerAngle);
}

// Reads what the keys decide and resets driver and steering. Spawn, Restore and the simple
// vehicle's AddCodeConstraints share it, so values that must outlive it have to be set afterwards.
void kaAFEntity_Vehicle::ReadVehicleKeys() {
	const char *eyesJointName = spawnArgs.GetString("eyesJoint", "eyes");
	const char *steeringWheelJointName = spawnArgs.GetString("steeringWheelJoint", "steeringWheel");
	// A missing key falls back to the default joint name, so this error is raised only for a key
	// that is present but empty. The same holds for the steering wheel.
	if (!eyesJointName[0]) {
		gameLocal.Error(CAUSE_NOT_FOUND, "kaAFEntity_Vehicle '%s' no eyes joint specified", name.c_str());
	}
	eyesJoint = animator.GetJointHandle(eyesJointName);
	if (!steeringWheelJointName[0]) {
		gameLocal.Error(CAUSE_NOT_FOUND, "kaAFEntity_Vehicle '%s' no steering wheel joint specified", name.c_str());
	}
	steeringWheelJoint = animator.GetJointHandle(steeringWheelJointName);

	wheelRadius = spawnArgs.GetFloat("wheelRadius", "20");
	steerSpeed = spawnArgs.GetFloat("steerSpeed", "5");
	steerAngle = 0.0f;
	driver = nullptr;

	const char *smokeName = nullptr;
	// GetString also tells whether the key was there. A missing key gives the default smoke, while
	// a key set to an empty string leaves the vehicle without dust.
	if (!spawnArgs.GetString("smoke_vehicle_dust", "muzzlesmoke", &smokeName) || smokeName[0]) {
		dustSmoke = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, smokeName));
	}
}

// Works as a toggle: the first player to use the vehicle becomes its driver, and the same player
// using it again gets out. While it is driven, use by others does nothing.
void kaAFEntity_Vehicle::Use(kaEntity *player) {
	if (driver) {
		if (player == driver) {
			player->Unbind();
			// With nobody driving, the figure may come to rest again; getting in turned that off,
			// so that a standing vehicle still answers its driver.
			af.GetPhysics()->SetComeToRest(true);
			driver = nullptr;
		}
		return;
	}
	driver = player;
	kaVec3 origin;
	kaMat3 axis;
	animator.GetJointTransform(eyesJoint, gameLocal.time, origin, axis);
	// The joint's position is relative to the model, so it is turned by the entity's axis and
	// moved by its origin to put the player at the eyes in the world.
	origin = renderEntity.origin + origin * renderEntity.axis;
	player->GetPhysics()->SetOrigin(origin);
	player->BindToBody(this, 0, true);
	af.GetPhysics()->SetComeToRest(false);
	af.GetPhysics()->Activate();
}

// Gives only direction and full speed. With forwardmove at 0 it still returns the forward
// velocity; the vehicle does not drive off because DriveForce is 0 then.
float kaAFEntity_Vehicle::DriveVelocity(int forwardmove) {
	const float velocity = g_vehicleVelocity.GetFloat();
	return forwardmove < 0 ? -velocity : velocity;
}

// The force has no sign, as the direction lies in the velocity. It grows with the input: a
// forwardmove of 64 or -64 gives half of g_vehicleForce.
float kaAFEntity_Vehicle::DriveForce(int forwardmove) {
	return std::fabs(g_vehicleForce.GetFloat() * float(forwardmove)) / 128.0f;
}

// Moves the kept angle toward the wanted one by at most steerSpeed per call. With a speed of 5 and
// an input of 127, the angle goes 5, 10, 15, 20, 25 and then 29.77, where it stays.
float kaAFEntity_Vehicle::StepSteering(int rightmove) {
	const float ideal = float(rightmove) * STEER_PER_INPUT;
	const float delta = ideal - steerAngle;
	if (delta > steerSpeed) {
		steerAngle += steerSpeed;
	} else if (delta < -steerSpeed) {
		steerAngle -= steerSpeed;
	} else {
		steerAngle = ideal;
	}
	return steerAngle;
}

// Advances the steering by one step as well as returning it, so calling it twice in a think would
// turn the wheels twice as fast. It needs a driver.
float kaAFEntity_Vehicle::GetSteerAngle() {
	return StepSteering(gameLocal.PlayerCmd(driver).rightmove);
}

// Collects the three drive values for a think. Without a driver they are all 0 and the result is
// false, and steerAngle keeps its value. The simple and four-wheeled kinds use the zeros; the
// six-wheeled kind uses the result to keep its own drive instead.
bool kaAFEntity_Vehicle::DriverInput(float &velocity, float &force, float &steering) {
	if (!driver) {
		velocity = force = steering = 0.0f;
		return false;
	}
	const usercmd_t &cmd = gameLocal.PlayerCmd(driver);
	velocity = DriveVelocity(cmd.forwardmove);
	force = DriveForce(cmd.forwardmove);
	steering = GetSteerAngle();
	return true;
}

// Turns a speed in units per second into radians rolled in one frame. With frames of 16 ms and a
// radius of 20 it is 0.0008, so a speed of 150 rolls a wheel by 0.12 radians. wheelRadius must not
// be 0.
float kaAFEntity_Vehicle::RollScale() const {
	return 0.001f * float(gameLocal.msec) / wheelRadius;
}

// Turns the steering wheel joint about its own third axis, read from the current pose, so a tilted
// column works without a key of its own.
void kaAFEntity_Vehicle::TurnSteeringWheel(float steering) {
	kaVec3 origin;
	kaMat3 axis;
	animator.GetJointTransform(steeringWheelJoint, gameLocal.time, origin, axis);
	animator.SetJointAxis(steeringWheelJoint, JMT_WORLD, Rotation(axis[2], -steering));
}

// Shows a wheel body's roll on its joint. The wheel's second axis, about which it spins, is
// projected onto the three chassis axes to bring it from world to model space. Because it is taken
// from the body, a steered wheel still rolls about its turned axle. The angle comes in radians.
void kaAFEntity_Vehicle::RollWheelJoint(jointHandle_t joint, const kaAFBody *wheel, float angle) {
	const kaMat3 &chassis = af.GetPhysics()->GetAxis(0);
	const kaVec3 &spin = wheel->GetWorldAxis()[1];
	const kaVec3 local(spin * chassis[0], spin * chassis[1], spin * chassis[2]);
	animator.SetJointAxis(joint, JMT_WORLD, Rotation(local, angle * kaMath::M_RAD2DEG));
}

void kaAFEntity_Vehicle::ThrowDust(kaAFBody *const *wheels, int numWheels) {
	if (!dustSmoke || !gameLocal.smokeParticles || gameLocal.framenum % DUST_FRAME_INTERVAL) {
		return;
	}
	for (int i = 0; i < numWheels; i++) {
		kaAFConstraint *contacts[MAX_DUST_CONTACTS];
		// Contacts are looked up by body id, which the wheel's clip model carries.
		const int id = wheels[i]->GetClipModel()->GetId();
		const int numContacts = af.GetPhysics()->GetBodyContactConstraints(id, contacts, MAX_DUST_CONTACTS);
		for (int j = 0; j < numContacts; j++) {
			const contactInfo_t &contact = static_cast<kaAFConstraint_Contact *>(contacts[j])->GetContact();
			gameLocal.smokeParticles->EmitSmoke(dustSmoke, gameLocal.time, gameLocal.random.RandomFloat(),
				contact.point, contact.normal.ToMat3(), timeGroup);
		}
	}
}

// The last step of the Think of all three kinds, run even when TH_THINK is off. It follows the
// joint changes, so the animation update already includes them.
void kaAFEntity_Vehicle::FinishThink() {
	UpdateAnimation();
	if (thinkFlags & TH_UPDATEVISUALS) {
		Present();
		LinkCombat();
	}
}

//===============================================================
// kaAFEntity_VehicleSimple
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_VehicleSimple, kaAFEntity_Vehicle)
KA_GAME_CLASS_END

static const char *const simpleWheelJointKeys[4] = {
	"wheelJointFrontLeft", "wheelJointFrontRight", "wheelJointRearLeft", "wheelJointRearRight"};

kaAFEntity_VehicleSimple::kaAFEntity_VehicleSimple() : wheelModel(nullptr), suspension(), wheelJoints(), wheelAngles() {
	for (jointHandle_t &joint : wheelJoints) {
		// Zero would pass for a joint that was found, as the lookups test only for NO_JOINT.
		joint = NO_JOINT;
	}
}

kaAFEntity_VehicleSimple::~kaAFEntity_VehicleSimple() {
	// The one wheel shape shared by all four suspensions belongs to the vehicle.
	delete wheelModel;
	wheelModel = nullptr;
}

// Called for each suspension in every active think, so a changed console variable acts on a
// vehicle already in the game.
static void SetSuspensionFromCVars(kaAFConstraint_Suspension *suspension) {
	suspension->SetSuspension(g_vehicleSuspensionUp.GetFloat(), g_vehicleSuspensionDown.GetFloat(),
		g_vehicleSuspensionKCompress.GetFloat(), g_vehicleSuspensionDamping.GetFloat(),
		g_vehicleTireFriction.GetFloat());
}

void kaAFEntity_VehicleSimple::Spawn() {
	AddSuspensions();
	for (float &angle : wheelAngles) {
		angle = 0.0f;
	}
	BecomeActive(TH_THINK);
}

void kaAFEntity_VehicleSimple::Save(kaSaveGame *savefile) const {
	for (float angle : wheelAngles) {
		savefile->WriteFloat(angle);
	}
}

void kaAFEntity_VehicleSimple::Restore(kaRestoreGame *savefile) {
	// Only the roll of the wheels is read here; the suspensions come from AddCodeConstraints.
	for (float &angle : wheelAngles) {
		savefile->ReadFloat(angle);
	}
}

void kaAFEntity_VehicleSimple::AddCodeConstraints() {
	// the figure is built again from its declaration, without the
	// suspensions, before the vehicle reads its keys: the wheel model needs
	// the radius now
	ReadVehicleKeys();
	// AddSuspensions overwrites the pointer without freeing it, so the old shape has to go first.
	// On the first call it is null, and deleting null does nothing.
	delete wheelModel;
	AddSuspensions();
}

// Gives each wheel joint a suspension on body 0. The order of the keys matters: indices 0 and 1
// are the front left and right wheels, which Think drives and steers. The figure must be loaded
// and wheelRadius read beforehand.
void kaAFEntity_VehicleSimple::AddSuspensions() {
	static const kaVec3 wheelPoly[4] = {kaVec3(2, 2, 0), kaVec3(2, -2, 0), kaVec3(-2, -2, 0), kaVec3(-2, 2, 0)};
	kaTraceModel trm;
	trm.SetupPolygon(wheelPoly, 4);
	// The wheel is a flat square, 4 units on a side, set one radius below the wheel's origin: at a
	// height of -20 for a radius of 20.
	trm.Translate(kaVec3(0, 0, -wheelRadius));
	wheelModel = new kaClipModel(trm);

	for (int i = 0; i < 4; i++) {
		const char *jointName = spawnArgs.GetString(simpleWheelJointKeys[i], "");
		if (!jointName[0]) {
			gameLocal.Error(CAUSE_NOT_FOUND, "kaAFEntity_VehicleSimple '%s' no '%s' specified", name.c_str(),
				simpleWheelJointKeys[i]);
		}
		wheelJoints[i] = animator.GetJointHandle(jointName);
		if (wheelJoints[i] == NO_JOINT) {
			gameLocal.Error(CAUSE_NOT_FOUND, "kaAFEntity_VehicleSimple '%s' can't find wheel joint '%s'", name.c_str(),
				jointName);
		}
		kaVec3 origin;
		kaMat3 axis;
		// Time 0 is used for the pose, so the mounting points do not depend on when the
		// suspensions are built.
		animator.GetJointTransform(wheelJoints[i], 0, origin, axis);
		origin = renderEntity.origin + origin * renderEntity.axis;

		suspension[i] = new kaAFConstraint_Suspension();
		suspension[i]->Setup(va("suspension%d", i), af.GetPhysics()->GetBody(0), origin,
			af.GetPhysics()->GetAxis(0), wheelModel);
		SetSuspensionFromCVars(suspension[i]);
		af.GetPhysics()->AddConstraint(suspension[i]);
	}
}

void kaAFEntity_VehicleSimple::Think() {
	if (thinkFlags & TH_THINK) {
		float velocity, force, steering;
		DriverInput(velocity, force, steering);
		const bool motor = driver && velocity != 0.0f;

		// Only the front wheels are driven and steered; the rear ones just carry the vehicle.
		for (int i = 0; i < 2; i++) {
			suspension[i]->EnableMotor(motor);
			suspension[i]->SetMotorForce(force);
			suspension[i]->SetSteerAngle(steering);
			// the inner wheel of a turn turns slower
			const bool inner = (i == 0 && steering < 0.0f) || (i == 1 && steering > 0.0f);
			suspension[i]->SetMotorVelocity(inner ? velocity * 0.5f : velocity);
		}
		for (kaAFConstraint_Suspension *s : suspension) {
			SetSuspensionFromCVars(s);
		}

		// Needs the motor and steering values set above, and has to come before the wheel
		// positions are read, which would otherwise lag a step behind.
		RunPhysics();

		const kaAFBody *chassis = af.GetPhysics()->GetBody(0);
		const kaVec3 &forward = chassis->GetWorldAxis()[0];
		for (int i = 0; i < 4; i++) {
			const kaVec3 origin = suspension[i]->GetWheelOrigin();
			// The roll follows the chassis's real forward speed at the wheel, not the motor's, so
			// a pushed or coasting vehicle turns its wheels too, and backward motion turns them
			// back.
			wheelAngles[i] += (chassis->GetPointVelocity(origin) * forward) * RollScale();
			kaMat3 axis = Rotation(kaVec3(0, -1, 0), wheelAngles[i] * kaMath::M_RAD2DEG);
			if (i < 2) {
				// The roll comes first and the steering second, so that the axle turns with the
				// wheel.
				axis = axis * Rotation(kaVec3(0, 0, 1), steering);
			}
			animator.SetJointAxis(wheelJoints[i], JMT_WORLD, axis);
			// The suspension gives a world position. Taking off the entity's origin and turning by
			// the transposed axis, which is the inverse of a rotation, brings it into model space.
			animator.SetJointPos(wheelJoints[i], JMT_WORLD_OVERRIDE,
				(origin - renderEntity.origin) * renderEntity.axis.Transpose());
		}
	}
	FinishThink();
}

//===============================================================
// kaAFEntity_VehicleFourWheels and kaAFEntity_VehicleSixWheels
//===============================================================

// The wheel bodies and joints the keys name, in the keys' order; the class
// name leads the error messages.
static void FindWheels(kaAFEntity_Base *ent, const char *className, const char *const (*keys)[2], int numWheels,
	kaAFBody **wheels, jointHandle_t *joints) {
	for (int i = 0; i < numWheels; i++) {
		const char *bodyName = ent->spawnArgs.GetString(keys[i][0], "");
		if (!bodyName[0]) {
			gameLocal.Error(CAUSE_NOT_FOUND, "%s '%s' no '%s' specified", className, ent->name.c_str(), keys[i][0]);
		}
		// The body moves the wheel and the joint shows it; both are stored under the same index,
		// which the Think functions rely on to pair them.
		wheels[i] = ent->GetAFPhysics()->GetBody(bodyName);
		if (!wheels[i]) {
			gameLocal.Error(CAUSE_NOT_FOUND, "%s '%s' can't find wheel body '%s'", className, ent->name.c_str(), bodyName);
		}
		const char *jointName = ent->spawnArgs.GetString(keys[i][1], "");
		if (!jointName[0]) {
			gameLocal.Error(CAUSE_NOT_FOUND, "%s '%s' no '%s' specified", className, ent->name.c_str(), keys[i][1]);
		}
		joints[i] = ent->GetAnimator()->GetJointHandle(jointName);
		if (joints[i] == NO_JOINT) {
			gameLocal.Error(CAUSE_NOT_FOUND, "%s '%s' can't find wheel joint '%s'", className, ent->name.c_str(), jointName);
		}
	}
}

// The steering hinges the keys name.
static void FindSteering(kaAFEntity_Base *ent, const char *className, const char *const *keys, int numHinges,
	kaAFConstraint_Hinge **hinges) {
	for (int i = 0; i < numHinges; i++) {
		const char *hingeName = ent->spawnArgs.GetString(keys[i], "");
		if (!hingeName[0]) {
			gameLocal.Error(CAUSE_NOT_FOUND, "%s '%s' no '%s' specified", className, ent->name.c_str(), keys[i]);
		}
		kaAFConstraint *constraint = ent->GetAFPhysics()->GetConstraint(hingeName);
		// The cast below is unchecked, so a constraint of another type has to be refused here.
		if (!constraint || constraint->GetType() != CONSTRAINT_HINGE) {
			gameLocal.Error(CAUSE_NOT_FOUND, "%s '%s': can't find steering hinge '%s'", className, ent->name.c_str(), hingeName);
		}
		hinges[i] = static_cast<kaAFConstraint_Hinge *>(constraint);
	}
}

// The rear wheels push through motors at their ground contacts, while hinges turn the front ones.
KA_GAME_CLASS_DEFINE(kaAFEntity_VehicleFourWheels, kaAFEntity_Vehicle)
KA_GAME_CLASS_END

kaAFEntity_VehicleFourWheels::kaAFEntity_VehicleFourWheels() : wheels(), steering(), wheelJoints(), wheelAngles() {
	for (jointHandle_t &joint : wheelJoints) {
		joint = NO_JOINT;
	}
}

void kaAFEntity_VehicleFourWheels::Spawn() {
	// Needs the figure that the shared vehicle's Spawn loads.
	FindParts();
	for (float &angle : wheelAngles) {
		angle = 0.0f;
	}
	BecomeActive(TH_THINK);
}

// The wheels are drawn turned by how far they have rolled: a restored
// vehicle's wheels go on from there.
void kaAFEntity_VehicleFourWheels::Save(kaSaveGame *savefile) const {
	for (float angle : wheelAngles) {
		savefile->WriteFloat(angle);
	}
}

void kaAFEntity_VehicleFourWheels::Restore(kaRestoreGame *savefile) {
	// Pointers to bodies and hinges are not saved, so they are looked up again by name.
	FindParts();
	for (float &angle : wheelAngles) {
		savefile->ReadFloat(angle);
	}
}

// The order of the keys is used by Think: wheels 2 and 3 are the rear pair that drives, each left
// wheel before its right one.
void kaAFEntity_VehicleFourWheels::FindParts() {
	static const char *const wheelKeys[4][2] = {
		{"wheelBodyFrontLeft", "wheelJointFrontLeft"},
		{"wheelBodyFrontRight", "wheelJointFrontRight"},
		{"wheelBodyRearLeft", "wheelJointRearLeft"},
		{"wheelBodyRearRight", "wheelJointRearRight"},
	};
	static const char *const hingeKeys[2] = {"steeringHingeFrontLeft", "steeringHingeFrontRight"};
	FindWheels(this, "kaAFEntity_VehicleFourWheels", wheelKeys, 4, wheels, wheelJoints);
	FindSteering(this, "kaAFEntity_VehicleFourWheels", hingeKeys, 2, steering);
}

void kaAFEntity_VehicleFourWheels::Think() {
	if (thinkFlags & TH_THINK) {
		float velocity, force, steerAngleNow;
		DriverInput(velocity, force, steerAngleNow);

		for (int i = 2; i < 4; i++) {
			// The wheel on the inside of the turn gets half the velocity: steering at -10 with a
			// velocity of 1000 gives the rear left 500 and the rear right 1000.
			const bool inner = (i == 2 && steerAngleNow < 0.0f) || (i == 3 && steerAngleNow > 0.0f);
			wheels[i]->SetContactMotorVelocity(inner ? velocity * 0.5f : velocity);
			wheels[i]->SetContactMotorForce(force);
		}
		for (kaAFConstraint_Hinge *hinge : steering) {
			hinge->SetSteerAngle(steerAngleNow);
			hinge->SetSteerSpeed(HINGE_STEER_SPEED);
		}
		TurnSteeringWheel(steerAngleNow);

		RunPhysics();

		for (int i = 0; i < 4; i++) {
			// Under power the wheels are drawn rolling at the motor's velocity, even if the
			// vehicle is held still. Without power they follow the wheel body's own speed along
			// its forward axis.
			const float speed =
				force != 0.0f ? velocity : wheels[i]->GetLinearVelocity() * wheels[i]->GetWorldAxis()[0];
			wheelAngles[i] += speed * RollScale();
			RollWheelJoint(wheelJoints[i], wheels[i], wheelAngles[i]);
		}
		// Dust comes only under power; a coasting vehicle raises none.
		if (force != 0.0f) {
			ThrowDust(wheels, 4);
		}
	}
	FinishThink();
}

// All six wheels drive and four hinges steer. The drive is held in fields rather than read afresh
// each think, so a derived class can set it without a driver.
KA_GAME_CLASS_DEFINE(kaAFEntity_VehicleSixWheels, kaAFEntity_Vehicle)
KA_GAME_CLASS_END

kaAFEntity_VehicleSixWheels::kaAFEntity_VehicleSixWheels()
	: motorForce(0.0f), motorVelocity(0.0f), wheelSteerAngle(0.0f), wheels(), steering(), wheelJoints(),
	  wheelAngles() {
	for (jointHandle_t &joint : wheelJoints) {
		joint = NO_JOINT;
	}
}

void kaAFEntity_VehicleSixWheels::Spawn() {
	FindParts();
	for (float &angle : wheelAngles) {
		angle = 0.0f;
	}
	BecomeActive(TH_THINK);
}

// The wheels are drawn turned by how far they have rolled: a restored
// vehicle's wheels go on from there. The drive (a driver's last, or what the
// self-driving kind set) is kept between thinks, so it is saved too.
void kaAFEntity_VehicleSixWheels::Save(kaSaveGame *savefile) const {
	for (float angle : wheelAngles) {
		savefile->WriteFloat(angle);
	}
	savefile->WriteFloat(motorForce);
	savefile->WriteFloat(motorVelocity);
	savefile->WriteFloat(wheelSteerAngle);
}

void kaAFEntity_VehicleSixWheels::Restore(kaRestoreGame *savefile) {
	// Finds the parts first; the reads then follow the order of Save, with the six angles before
	// the three drive values.
	FindParts();
	for (float &angle : wheelAngles) {
		savefile->ReadFloat(angle);
	}
	savefile->ReadFloat(motorForce);
	savefile->ReadFloat(motorVelocity);
	savefile->ReadFloat(wheelSteerAngle);
}

// Left and right alternate, so an even index means a left wheel, and the front hinges come before
// the rear ones. Think depends on both.
void kaAFEntity_VehicleSixWheels::FindParts() {
	static const char *const wheelKeys[6][2] = {
		{"wheelBodyFrontLeft", "wheelJointFrontLeft"},
		{"wheelBodyFrontRight", "wheelJointFrontRight"},
		{"wheelBodyMiddleLeft", "wheelJointMiddleLeft"},
		{"wheelBodyMiddleRight", "wheelJointMiddleRight"},
		{"wheelBodyRearLeft", "wheelJointRearLeft"},
		{"wheelBodyRearRight", "wheelJointRearRight"},
	};
	static const char *const hingeKeys[4] = {
		"steeringHingeFrontLeft", "steeringHingeFrontRight", "steeringHingeRearLeft", "steeringHingeRearRight"};
	FindWheels(this, "kaAFEntity_VehicleSixWheels", wheelKeys, 6, wheels, wheelJoints);
	FindSteering(this, "kaAFEntity_VehicleSixWheels", hingeKeys, 4, steering);
}

void kaAFEntity_VehicleSixWheels::Think() {
	if (thinkFlags & TH_THINK) {
		float velocity, force, steerAngleNow;
		// Only a driver overwrites the fields. Otherwise they keep their last values, which is how
		// kaAFEntity_VehicleAutomated drives through this function.
		if (DriverInput(velocity, force, steerAngleNow)) {
			motorVelocity = velocity;
			motorForce = force;
			wheelSteerAngle = steerAngleNow;
		}

		for (int i = 0; i < 6; i++) {
			// left wheels are the even ones
			const bool inner = (wheelSteerAngle < 0.0f && i % 2 == 0) || (wheelSteerAngle > 0.0f && i % 2 == 1);
			// Steering at -10 with a velocity of 150 gives wheels 0, 2 and 4 a velocity of 75 and
			// the others 150.
			wheels[i]->SetContactMotorVelocity(inner ? motorVelocity * 0.5f : motorVelocity);
			wheels[i]->SetContactMotorForce(motorForce);
		}
		for (int i = 0; i < 4; i++) {
			// The rear hinges turn against the front ones, which tightens the turn: at 20 degrees
			// the front pair gets 20 and the rear pair -20.
			steering[i]->SetSteerAngle(i < 2 ? wheelSteerAngle : -wheelSteerAngle);
			steering[i]->SetSteerSpeed(HINGE_STEER_SPEED);
		}
		TurnSteeringWheel(wheelSteerAngle);

		RunPhysics();

		// a stopped vehicle's wheels roll as they move; the motor keeps the
		// velocity it was given for when its force comes back
		for (int i = 0; i < 6; i++) {
			const float speed = motorForce != 0.0f
				? motorVelocity
				: wheels[i]->GetLinearVelocity() * wheels[i]->GetWorldAxis()[0];
			wheelAngles[i] += speed * RollScale();
			RollWheelJoint(wheelJoints[i], wheels[i], wheelAngles[i]);
		}
		// The force decides this, not the velocity, which may still be set on a vehicle that has
		// no power.
		if (motorForce != 0.0f) {
			ThrowDust(wheels, 6);
		}
	}
	FinishThink();
}
