// Vehicles: the drive and steering a driver's input asks for, the spawn's
// checks of the wheels and hinges the keys name, and the self-driving
// vehicle's steering toward its waypoint.
#include "AFFixture.h"
#include "vesk/af/AFCVars.h"
#include "vesk/af/AFEntity.h"

namespace {

// A vehicle never spawned, for its steering step alone.
class SteeringOnly : public kaAFEntity_Vehicle {
public:
	explicit SteeringOnly(float speed) { steerSpeed = speed; }
};

using VehicleTest = AFTest;

TEST_F(VehicleTest, TheForwardInputGivesTheMotorsVelocityAndForce) {
	const struct {
		int forward;
		float velocity, force;
	} cases[] = {
		{127, 1000.0f, 49609.375f},
		{-128, -1000.0f, 50000.0f},
		{0, 1000.0f, 0.0f},  // no input: the velocity stays positive, with no force
		{-1, -1000.0f, 390.625f},
		{64, 1000.0f, 25000.0f},
	};
	for (const auto &c : cases) {
		EXPECT_FLOAT_EQ(kaAFEntity_Vehicle::DriveVelocity(c.forward), c.velocity) << c.forward;
		EXPECT_FLOAT_EQ(kaAFEntity_Vehicle::DriveForce(c.forward), c.force) << c.forward;
	}
	g_vehicleForce.SetFloat(1000.0f);
	EXPECT_FLOAT_EQ(kaAFEntity_Vehicle::DriveForce(-128), 1000.0f);
	g_vehicleForce.SetString("50000");
}

TEST_F(VehicleTest, TheSteeringFollowsTheSideInputAtItsSpeed) {
	ASSERT_EQ(StartGame(), "");
	SteeringOnly vehicle(5.0f);
	std::vector<float> angles;
	for (int i = 0; i < 7; i++) {
		angles.push_back(vehicle.StepSteering(127));
	}
	EXPECT_EQ(angles, (std::vector<float>{5, 10, 15, 20, 25, 29.765625f, 29.765625f}));
	// back the other way, and a small input reached at once
	EXPECT_FLOAT_EQ(vehicle.StepSteering(-128), 24.765625f);
	SteeringOnly slow(1.0f);
	EXPECT_FLOAT_EQ(slow.StepSteering(4), 0.9375f);
	EXPECT_FLOAT_EQ(slow.StepSteering(-4), -0.0625f);
}

TEST_F(VehicleTest, SpawningNamesTheMissingKeyWheelOrHinge) {
	Start();
	const char *const wheels[4][3] = {
		{"wheelBodyFrontLeft", "wheelJointFrontLeft", "hips"},
		{"wheelBodyFrontRight", "wheelJointFrontRight", "chest"},
		{"wheelBodyRearLeft", "wheelJointRearLeft", "head"},
		{"wheelBodyRearRight", "wheelJointRearRight", "hips"},
	};
	const auto spawn = [&](std::initializer_list<std::pair<const char *, const char *>> keys) {
		kaDict args;
		args.Set("name", "car");
		args.Set("model", "figure_test");
		args.Set("articulatedFigure", "figure_test");
		for (const auto &w : wheels) {
			args.Set(w[0], w[2]);
			args.Set(w[1], w[2]);
		}
		args.Set("steeringHingeFrontLeft", "nohinge");
		args.Set("steeringHingeFrontRight", "nohinge");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return GameFailure([&] { Spawn<kaAFEntity_VehicleFourWheels>(args); });
	};
	const struct {
		std::initializer_list<std::pair<const char *, const char *>> keys;
		const char *error;
	} cases[] = {
		{{{"wheelBodyRearLeft", ""}}, "kaAFEntity_VehicleFourWheels 'car' no 'wheelBodyRearLeft' specified"},
		{{{"wheelBodyFrontRight", "axle"}}, "kaAFEntity_VehicleFourWheels 'car' can't find wheel body 'axle'"},
		{{{"wheelJointRearRight", "axle"}}, "kaAFEntity_VehicleFourWheels 'car' can't find wheel joint 'axle'"},
		{{}, "kaAFEntity_VehicleFourWheels 'car': can't find steering hinge 'nohinge'"},
		{{{"eyesJoint", ""}}, "kaAFEntity_Vehicle 'car' no eyes joint specified"},
	};
	for (const auto &c : cases) {
		// each a key, body, joint or hinge that is not there
		EXPECT_EQ(spawn(c.keys), tavro_test::Failure(ERR_GAME, CAUSE_NOT_FOUND, c.error));
	}
}

TEST_F(VehicleTest, TheSelfDrivingVehicleSteersTowardItsWaypointWithin35Degrees) {
	const struct {
		float own, target, steering;
	} cases[] = {
		{90, 90, 0},
		{90, 80, 10},    // a waypoint on the right has the smaller yaw: steer right
		{80, 90, -10},
		{350, 10, -20},  // across north: 340 becomes -20
		{10, 350, 20},
		{0, 180, -35},   // straight behind saturates
		{180, 0, 35},
		{90, 30, 35},
	};
	for (const auto &c : cases) {
		EXPECT_FLOAT_EQ(kaAFEntity_VehicleAutomated::IdealSteering(c.own, c.target), c.steering)
			<< c.own << " toward " << c.target;
	}
	EXPECT_EQ(kaAFEntity_VehicleAutomated::WAYPOINT_REACHED, 80.0f);
}

}  // namespace
