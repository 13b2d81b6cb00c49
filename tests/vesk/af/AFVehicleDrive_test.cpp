// A self-driving six-wheeled vehicle on a box car figure (a chassis on the
// origin joint, six wheel bodies steered by four hinges) over an empty
// world: it takes its first waypoint after spawning, steers toward it at
// its steering speed, passes on at a reached waypoint, and stops without one;
// and the simple vehicle's suspensions on the same figure.
#include "AFFixture.h"
#include "vesk/af/AFEntity.h"
#include "vesk/gamesys/Event.h"
#include "vesk/player/Player.h"

namespace {

const char *const CAR =
	"figure car\n"
	"joint origin ( 0 0 0 )\n"
	"joint eyes parent origin ( 0 0 40 )\n"
	"joint steeringWheel parent origin ( 10 0 36 )\n"
	"joint fl parent origin ( 30 20 8 )\n"
	"joint fr parent origin ( 30 -20 8 )\n"
	"joint ml parent origin ( 0 20 8 )\n"
	"joint mr parent origin ( 0 -20 8 )\n"
	"joint rl parent origin ( -30 20 8 )\n"
	"joint rr parent origin ( -30 -20 8 )\n"
	"box origin ( -40 -16 12 ) ( 40 16 28 )\n"
	"anim pose frames 2 rate 24\n";

std::string CarFigure() {
	std::string text =
		"articulatedFigure car_test {\n"
		"  settings { model \"car_test\" contents corpse clipMask solid, corpse }\n"
		"  body \"chassis\" { joint \"origin\" mod orientation model box( ( -40, -16, -8 ), ( 40, 16, 8 ) )\n"
		"    origin ( 0, 0, 20 ) density 0.1 }\n";
	const char *const wheels[6] = {"fl", "fr", "ml", "mr", "rl", "rr"};
	for (const char *w : wheels) {
		text += std::string("  body \"wheel_") + w + "\" { joint \"" + w +
				"\" mod orientation model box( ( -6, -3, -6 ), ( 6, 3, 6 ) )\n    origin joint( \"" + w +
				"\" ) density 0.1 }\n";
		text += std::string("  hinge \"hinge_") + w + "\" { body1 \"wheel_" + w +
				"\" body2 \"chassis\" anchor joint( \"" + w + "\" ) axis ( 0, 1, 0 ) }\n";
	}
	return text + "}\n";
}

class VehicleDrive : public AFTest {
protected:
	void SetUp() override {
		AFTest::SetUp();
		kaMd5Figure car;
		car.Parse(CAR, "car.fig");
		figures.Add("models/car.md5mesh", car);
		for (const md5FigureAnim_t &anim : car.anims) {
			Add("models/car_" + anim.name + ".md5anim", car.AnimText(anim));
		}
		Add("def/car.def", "model car_test { mesh models/car.md5mesh anim af_pose models/car_pose.md5anim }\n");
		Add("af/car.af", CarFigure());
	}
	kaAFEntity_VehicleAutomated *Car(const char *target) {
		kaDict args = SixWheelArgs("car");
		args.Set("target", target);
		return Spawn<kaAFEntity_VehicleAutomated>(args);
	}
	// The keys of a six-wheeled vehicle on the car figure.
	static kaDict SixWheelArgs(const char *name) {
		kaDict args;
		args.Set("name", name);
		args.Set("model", "car_test");
		args.Set("articulatedFigure", "car_test");
		static const char *const positions[6] = {"FrontLeft", "FrontRight", "MiddleLeft", "MiddleRight", "RearLeft",
			"RearRight"};
		static const char *const wheels[6] = {"fl", "fr", "ml", "mr", "rl", "rr"};
		for (int i = 0; i < 6; i++) {
			args.Set(va("wheelBody%s", positions[i]), va("wheel_%s", wheels[i]));
			args.Set(va("wheelJoint%s", positions[i]), wheels[i]);
		}
		static const char *const hinges[4][2] = {
			{"FrontLeft", "fl"}, {"FrontRight", "fr"}, {"RearLeft", "rl"}, {"RearRight", "rr"}};
		for (const auto &hinge : hinges) {
			args.Set(va("steeringHinge%s", hinge[0]), va("hinge_%s", hinge[1]));
		}
		return args;
	}
	// The first client's player, on a body with the joints it turns beside
	// the car's; null when its spawn failed.
	kaPlayer *Player() {
		kaMd5Figure body;
		body.Parse("joint origin ( 0 0 0 )\njoint hips parent origin ( 0 0 32 )\n"
				   "joint chest parent hips ( 0 0 48 )\njoint head parent chest ( 0 0 64 )\n",
			"player_body.fig");
		figures.Add("models/player_body.md5mesh", body);
		kaPlayer *player = nullptr;
		EXPECT_EQ(GameError([&] { player = SpawnPlayer<kaPlayer>(0); }), "");
		return player;
	}
	kaEntity *Waypoint(const char *name, const char *origin, const char *target = nullptr) {
		kaDict args;
		args.Set("name", name);
		args.Set("origin", origin);
		if (target) {
			args.Set("target", target);
		}
		args.Set("call", "no_such_function");
		return Spawn<TestEntity>(args);
	}
};

TEST_F(VehicleDrive, TheVehicleSteersTowardItsWaypointsAndStopsAtTheEnd) {
	Start();
	kaEntity *second = Waypoint("second", "40 0 0");
	kaEntity *first = Waypoint("first", "0 -400 0", "second");
	kaAFEntity_VehicleAutomated *car = Car("first");
	ASSERT_NE(car, nullptr);
	for (kaEntity *ent : {first, second, static_cast<kaEntity *>(car)}) {
		ent->FindTargets();
	}
	EXPECT_EQ(car->GetWaypoint(), nullptr) << "not before the map's entities exist";
	EXPECT_FLOAT_EQ(car->GetMotorVelocity(), 150.0f);
	EXPECT_FLOAT_EQ(car->GetMotorForce(), 200000.0f);
	kaEvent::ServiceEvents();
	ASSERT_EQ(car->GetWaypoint(), first);

	// the first waypoint lies 90 degrees to the right: a full turn right,
	// one degree a think
	for (int i = 1; i <= 3; i++) {
		car->Think();
		EXPECT_FLOAT_EQ(car->GetCurrentSteering(), float(i));
		EXPECT_FLOAT_EQ(car->GetWheelSteerAngle(), float(i));
	}
	// turning right, the three right wheels are the inner ones and roll at half speed
	const struct {
		const char *body;
		float velocity;
	} wheels[] = {{"wheel_fl", 150}, {"wheel_fr", 75}, {"wheel_ml", 150}, {"wheel_mr", 75}, {"wheel_rl", 150},
		{"wheel_rr", 75}};
	for (const auto &w : wheels) {
		EXPECT_FLOAT_EQ(car->GetAFPhysics()->GetBody(w.body)->GetContactMotorVelocity(), w.velocity) << w.body;
	}
	// exactly 80 away is still ahead: the steering goes on
	const kaVec3 at = car->GetPhysics()->GetOrigin(0);
	first->GetPhysics()->SetOrigin(at + kaVec3(0, -80, 0));
	ASSERT_EQ((first->GetPhysics()->GetOrigin(0) - at).Length(), 80.0f);
	car->Think();
	EXPECT_EQ(car->GetWaypoint(), first);
	EXPECT_FLOAT_EQ(car->GetCurrentSteering(), 4.0f);

	// reached (nearer than 80): on to the next, its missing script ignored
	first->GetPhysics()->SetOrigin(car->GetPhysics()->GetOrigin() + kaVec3(79, 0, 0));
	const float steering = car->GetCurrentSteering();
	car->Think();
	EXPECT_EQ(car->GetWaypoint(), second);
	EXPECT_FLOAT_EQ(car->GetCurrentSteering(), steering) << "no steering in the think that reaches it";

	// the last waypoint has no target: the drive stops and stays stopped
	second->GetPhysics()->SetOrigin(car->GetPhysics()->GetOrigin());
	car->Think();
	EXPECT_EQ(car->GetWaypoint(), nullptr);
	car->Think();
	EXPECT_EQ(car->GetMotorForce(), 0.0f);
	EXPECT_EQ(car->GetWheelSteerAngle(), 0.0f);
	car->ProcessEvent(kaEventDef::FindEvent("setWaypoint"), first);
	car->Think();
	EXPECT_EQ(car->GetMotorForce(), 0.0f) << "the torque is forgotten until set again";
}

// The restored vehicle finds its wheels in its restored figure and drives
// them.
TEST_F(VehicleDrive, ARestoredVehicleDrivesTheWheelsOfItsRestoredFigure) {
	Start();
	kaEntity *point = Waypoint("point", "400 0 0");
	kaAFEntity_VehicleAutomated *car = Car("point");
	car->FindTargets();
	kaEvent::ServiceEvents();
	kaAFEntity_VehicleAutomated *copy = RestoreEntity<kaAFEntity_VehicleAutomated>(SaveEntity(car), car);
	ASSERT_NE(copy, nullptr);
	copy->ProcessEvent(kaEventDef::FindEvent("setWaypoint"), point);
	copy->ProcessEvent(kaEventDef::FindEvent("setTorque"), 1234.0f);
	copy->Think();
	for (const char *wheel : {"wheel_fl", "wheel_mr", "wheel_rr"}) {
		EXPECT_FLOAT_EQ(copy->GetAFPhysics()->GetBody(wheel)->GetContactMotorForce(), 1234.0f) << wheel;
	}
	DeleteRestored(copy);
}

// The four- and six-wheeled vehicles saved after rolling come back with their
// wheels turned as far as they had rolled; a driven one left by its driver
// comes back with the drive and steering he last gave.
TEST_F(VehicleDrive, ARestoredVehicleKeepsHowFarItsWheelsRolled) {
	Start();
	Waypoint("point", "400 0 0");
	kaAFEntity_VehicleAutomated *six = Car("point");
	ASSERT_NE(six, nullptr);
	six->FindTargets();
	kaEvent::ServiceEvents();
	kaDict args;
	args.Set("name", "four");
	args.Set("model", "car_test");
	args.Set("articulatedFigure", "car_test");
	const char *const keys[4][2] = {{"FrontLeft", "fl"}, {"FrontRight", "fr"}, {"RearLeft", "rl"}, {"RearRight", "rr"}};
	for (const auto &k : keys) {
		args.Set(va("wheelBody%s", k[0]), va("wheel_%s", k[1]));
		args.Set(va("wheelJoint%s", k[0]), k[1]);
	}
	args.Set("steeringHingeFrontLeft", "hinge_fl");
	args.Set("steeringHingeFrontRight", "hinge_fr");
	kaAFEntity_VehicleFourWheels *four = Spawn<kaAFEntity_VehicleFourWheels>(args);
	ASSERT_NE(four, nullptr);
	kaPlayer *driver = Player();
	ASSERT_NE(driver, nullptr);
	four->Use(driver);
	driver->usercmd.forwardmove = 127;
	driver->usercmd.rightmove = 127;
	for (int i = 0; i < 3; i++) {
		six->Think();
		four->Think();
	}
	four->Use(driver);  // out again: the save holds the vehicle alone
	ASSERT_NE(six->GetWheelAngle(0), 0.0f);
	ASSERT_NE(four->GetWheelAngle(2), 0.0f) << "the driven rear wheel";
	ASSERT_NE(four->CurrentSteerAngle(), 0.0f);

	kaAFEntity_VehicleSixWheels *plain = Spawn<kaAFEntity_VehicleSixWheels>(SixWheelArgs("plain"));
	ASSERT_NE(plain, nullptr);
	plain->Use(driver);
	driver->usercmd.forwardmove = -100;
	driver->usercmd.rightmove = -127;
	for (int i = 0; i < 3; i++) {
		plain->Think();
	}
	plain->Use(driver);
	plain->Think();  // driverless: the motor keeps the drive it was given
	ASSERT_NE(plain->GetMotorForce(), 0.0f);
	ASSERT_NE(plain->GetMotorVelocity(), 0.0f);
	ASSERT_NE(plain->GetWheelSteerAngle(), 0.0f);
	auto *plainCopy = RestoreEntity<kaAFEntity_VehicleSixWheels>(SaveEntity(plain), plain);
	ASSERT_NE(plainCopy, nullptr);
	EXPECT_EQ(plainCopy->GetMotorForce(), plain->GetMotorForce());
	EXPECT_EQ(plainCopy->GetMotorVelocity(), plain->GetMotorVelocity());
	EXPECT_EQ(plainCopy->GetWheelSteerAngle(), plain->GetWheelSteerAngle());
	EXPECT_EQ(plainCopy->CurrentSteerAngle(), plain->CurrentSteerAngle());
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(plainCopy->GetWheelAngle(i), plain->GetWheelAngle(i)) << i;
	}

	auto *sixCopy = RestoreEntity<kaAFEntity_VehicleAutomated>(SaveEntity(six), six);
	ASSERT_NE(sixCopy, nullptr);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(sixCopy->GetWheelAngle(i), six->GetWheelAngle(i)) << i;
	}
	auto *fourCopy = RestoreEntity<kaAFEntity_VehicleFourWheels>(SaveEntity(four), four);
	ASSERT_NE(fourCopy, nullptr);
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(fourCopy->GetWheelAngle(i), four->GetWheelAngle(i)) << i;
	}
	EXPECT_EQ(fourCopy->CurrentSteerAngle(), four->CurrentSteerAngle());
	DeleteRestored(sixCopy);
	DeleteRestored(fourCopy);
	DeleteRestored(plainCopy);
}

// A script that stops the motor and starts it again drives on at the
// velocity it gave: the wheels' rolling while stopped does not take its place.
TEST_F(VehicleDrive, AStoppedMotorKeepsTheVelocityItWasGiven) {
	Start();
	kaEntity *point = Waypoint("point", "400 0 0");
	kaAFEntity_VehicleAutomated *car = Car("point");
	car->FindTargets();
	kaEvent::ServiceEvents();
	ASSERT_EQ(car->GetWaypoint(), point);
	car->ProcessEvent(kaEventDef::FindEvent("setVelocity"), 120.0f);
	car->ProcessEvent(kaEventDef::FindEvent("setTorque"), 0.0f);
	for (int i = 0; i < 5; i++) {
		car->Think();
	}
	EXPECT_FLOAT_EQ(car->GetMotorVelocity(), 120.0f);
	car->ProcessEvent(kaEventDef::FindEvent("setTorque"), 1000.0f);
	car->Think();
	EXPECT_FLOAT_EQ(car->GetAFPhysics()->GetBody("wheel_fl")->GetContactMotorVelocity(), 120.0f);
}

// Saved in the middle of its route, after a script changed its speed, the
// vehicle comes back heading for the waypoint it was heading for, with that
// speed, its torque and its steering, and steers on from there.
TEST_F(VehicleDrive, ARestoredVehicleDrivesOnAlongItsRoute) {
	Start();
	kaEntity *second = Waypoint("second", "0 -400 0");
	kaEntity *first = Waypoint("first", "400 0 0", "second");
	kaAFEntity_VehicleAutomated *car = Car("first");
	for (kaEntity *ent : {first, second, static_cast<kaEntity *>(car)}) {
		ent->FindTargets();
	}
	kaEvent::ServiceEvents();
	first->GetPhysics()->SetOrigin(car->GetPhysics()->GetOrigin());
	car->Think();
	ASSERT_EQ(car->GetWaypoint(), second);
	car->ProcessEvent(kaEventDef::FindEvent("setVelocity"), 55.0f);
	car->ProcessEvent(kaEventDef::FindEvent("setSteeringSpeed"), 2.0f);
	car->Think();
	car->Think();
	ASSERT_FLOAT_EQ(car->GetCurrentSteering(), 4.0f);

	kaAFEntity_VehicleAutomated *copy = RestoreEntity<kaAFEntity_VehicleAutomated>(SaveEntity(car), car);
	ASSERT_NE(copy, nullptr);
	kaEvent::ServiceEvents();
	EXPECT_EQ(copy->GetWaypoint(), second);
	EXPECT_FLOAT_EQ(copy->GetMotorVelocity(), 55.0f);
	EXPECT_FLOAT_EQ(copy->GetMotorForce(), 200000.0f);
	EXPECT_FLOAT_EQ(copy->GetCurrentSteering(), 4.0f);
	copy->Think();
	EXPECT_FLOAT_EQ(copy->GetCurrentSteering(), 6.0f) << "at the steering speed the script set";
	EXPECT_FLOAT_EQ(copy->GetAFPhysics()->GetBody("wheel_fl")->GetContactMotorVelocity(), 55.0f);

	// a vehicle a script stopped stays stopped
	copy->ProcessEvent(kaEventDef::FindEvent("setWaypoint"), static_cast<kaEntity *>(nullptr));
	kaAFEntity_VehicleAutomated *again = RestoreEntity<kaAFEntity_VehicleAutomated>(SaveEntity(copy), copy);
	ASSERT_NE(again, nullptr);
	kaEvent::ServiceEvents();
	EXPECT_EQ(again->GetWaypoint(), nullptr);
	DeleteRestored(copy);
	DeleteRestored(again);
}

// A driven vehicle saved with its driver keeps the driver: the player's
// forward input drives its wheels and its steering goes on from where it was.
TEST_F(VehicleDrive, ARestoredVehicleKeepsItsDriver) {
	Start();
	kaAFEntity_VehicleAutomated *car = Car("nowhere");
	ASSERT_NE(car, nullptr);
	kaPlayer *driver = Player();
	ASSERT_NE(driver, nullptr);
	car->Use(driver);
	ASSERT_EQ(car->GetDriver(), driver);
	driver->usercmd.forwardmove = 127;
	driver->usercmd.rightmove = 127;
	car->Think();
	const float steered = car->CurrentSteerAngle();
	ASSERT_GT(steered, 0.0f);

	kaFile_Memory file("vehicle.sav");
	kaSaveGame save(&file);
	save.AddObject(car);
	save.AddObject(driver);
	save.WriteObjectList();
	save.Close();
	kaFile_Memory in("vehicle.sav", file.GetDataPtr(), file.Length());
	kaRestoreGame restore(&in);
	restore.CreateObjects();
	car->SetName("");
	driver->SetName("");
	restore.RestoreObjects();
	ASSERT_EQ(restore.GetRestoredEntities().Num(), 2);
	auto *copy = static_cast<kaAFEntity_VehicleAutomated *>(restore.GetRestoredEntities()[0]);
	auto *player = static_cast<kaPlayer *>(restore.GetRestoredEntities()[1]);
	EXPECT_EQ(copy->GetDriver(), player);
	EXPECT_FLOAT_EQ(copy->CurrentSteerAngle(), steered);
	player->usercmd.forwardmove = 127;
	player->usercmd.rightmove = 127;
	copy->Think();
	EXPECT_FLOAT_EQ(copy->CurrentSteerAngle(), 2 * steered);
	EXPECT_GT(copy->GetMotorForce(), 0.0f);
	driver->Unbind();
	DeleteRestored(copy);
	DeleteRestored(player);
}

// The simple vehicle hangs its chassis on a suspension at each wheel joint
// the keys name.
TEST_F(VehicleDrive, TheSimpleVehicleHasASuspensionAtEachWheelJoint) {
	Start();
	const char *const keys[4][2] = {
		{"wheelJointFrontLeft", "fl"}, {"wheelJointFrontRight", "fr"}, {"wheelJointRearLeft", "rl"},
		{"wheelJointRearRight", "rr"}};
	const auto args = [&](const char *key, const char *value) {
		kaDict d;
		d.Set("name", "cart");
		d.Set("model", "car_test");
		d.Set("articulatedFigure", "car_test");
		for (const auto &k : keys) {
			d.Set(k[0], k[1]);
		}
		if (key) {
			d.Set(key, value);
		}
		return d;
	};
	kaAFEntity_VehicleSimple *cart = Spawn<kaAFEntity_VehicleSimple>(args(nullptr, nullptr));
	ASSERT_NE(cart, nullptr);
	EXPECT_TRUE(cart->thinkFlags & TH_THINK);
	for (int i = 0; i < 4; i++) {
		const kaAFConstraint *suspension = cart->GetAFPhysics()->GetConstraint(va("suspension%d", i));
		ASSERT_NE(suspension, nullptr) << i;
		EXPECT_EQ(suspension->GetType(), CONSTRAINT_SUSPENSION) << i;
	}
	cart->Think();  // no driver: nothing drives, nothing breaks
	cart->SetName("");

	const struct {
		const char *key, *value, *error;
	} broken[] = {
		{"wheelJointRearLeft", "", "kaAFEntity_VehicleSimple 'cart' no 'wheelJointRearLeft' specified"},
		{"wheelJointFrontRight", "axle", "kaAFEntity_VehicleSimple 'cart' can't find wheel joint 'axle'"},
	};
	for (const auto &b : broken) {
		const std::string error = GameError([&] { Spawn<kaAFEntity_VehicleSimple>(args(b.key, b.value)); });
		EXPECT_NE(error.find(b.error), std::string::npos) << error;
	}
}

// A simple vehicle saved after some thinks comes back with its four
// suspensions (which it adds to the declared figure in code, so a figure
// built again from the declaration lacks them) in the frames they had.
TEST_F(VehicleDrive, ARestoredSimpleVehicleKeepsItsSuspensions) {
	Start();
	kaDict args;
	args.Set("name", "cart");
	args.Set("model", "car_test");
	args.Set("articulatedFigure", "car_test");
	const char *const keys[4][2] = {
		{"wheelJointFrontLeft", "fl"}, {"wheelJointFrontRight", "fr"}, {"wheelJointRearLeft", "rl"},
		{"wheelJointRearRight", "rr"}};
	for (const auto &k : keys) {
		args.Set(k[0], k[1]);
	}
	kaAFEntity_VehicleSimple *cart = Spawn<kaAFEntity_VehicleSimple>(args);
	ASSERT_NE(cart, nullptr);
	for (int i = 0; i < 5; i++) {
		cart->Think();
	}
	const std::string saved = SaveEntity(cart);
	kaAFEntity_VehicleSimple *copy = nullptr;
	EXPECT_EQ(GameError([&] { copy = RestoreEntity<kaAFEntity_VehicleSimple>(saved, cart); }), "");
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetAFPhysics()->GetNumConstraints(), cart->GetAFPhysics()->GetNumConstraints());
	for (int i = 0; i < 4; i++) {
		const auto *was = static_cast<const kaAFConstraint_Suspension *>(
			cart->GetAFPhysics()->GetConstraint(va("suspension%d", i)));
		const kaAFConstraint *now = copy->GetAFPhysics()->GetConstraint(va("suspension%d", i));
		ASSERT_NE(now, nullptr) << i;
		ASSERT_EQ(now->GetType(), CONSTRAINT_SUSPENSION) << i;
		const auto *suspension = static_cast<const kaAFConstraint_Suspension *>(now);
		EXPECT_EQ(suspension->GetWheelOffset(), was->GetWheelOffset()) << i;
		EXPECT_EQ(suspension->GetWheelOrigin(), was->GetWheelOrigin()) << i;
	}
	DeleteRestored(copy);
}

// A player bound to a vehicle, its driver, lowers its eye to the vehicle's
// own eye height, easing down as it does when crouching.
TEST_F(VehicleDrive, ADriversEyeSinksToTheVehicles) {
	Start();
	kaAFEntity_VehicleAutomated *car = Car("nowhere");
	ASSERT_NE(car, nullptr);
	kaPlayer *driver = Player();
	ASSERT_NE(driver, nullptr);
	const float standing = driver->EyeHeight();
	driver->Move();
	EXPECT_EQ(driver->EyeHeight(), standing);
	driver->Bind(car, true);
	float last = standing;
	for (int i = 0; i < 3; i++) {
		driver->Move();
		EXPECT_LT(driver->EyeHeight(), last) << i;
		last = driver->EyeHeight();
	}
	driver->Unbind();
}

}  // namespace
