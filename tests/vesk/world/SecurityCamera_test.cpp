// The security camera: its sweep, the cone it sees players in, the alarm
// cycle, the spotlight that turns with it and its fall when destroyed.
#include <cmath>
#include <string>

#include "WorldFixture.h"
#include "vesk/entities/Light.h"
#include "vesk/world/SecurityCamera.h"

namespace {

// Puts a camera made of map text into a small world, steps the clock and compares its yaw, its
// sweep state and the mode in its shader parameter with what its keys ask for. Tests of the sweep
// alone use Load without a player, so no sighting interrupts them. The others load a player at the
// origin, and LoadCamera also runs one tic, so a camera that can see the player is already on
// alert when the test goes on. Time is measured from gameLocal.time after the load.
const int SHADERPARM_MODE = 7;

class SecurityCamera : public WorldTest {
protected:
	void BeforeStart() override {
		// a solid, opaque material for the floor and the wall
		Add("materials/wall.mtr", "textures/wall\n{\n\t{\n\t\tmap _white\n\t}\n}\n");
		UseOneAreaWorld();
	}
	// A floor for the player at the origin and a wall on its +x side. (The
	// world's collision stays that of the first load: every map has both.)
	static std::string Floor() {
		// The wall is a slab from x 56 to 60, so a camera at x 50 is on the player's side of it
		// and one at x 100 is behind it.
		return Solid(kaVec3(-512, -512, -16), kaVec3(512, 512, 0)) + "\n" +
			   Solid(kaVec3(56, -64, 0), kaVec3(60, 64, 128));
	}
	static std::string Solid(const kaVec3 &mins, const kaVec3 &maxs) {
		std::string text = BoxBrushText(mins, maxs);
		// BoxBrushText writes the trigger material on its faces; each is swapped for the wall's.
		// The loop ends because the new name does not contain the old one, whose length is the 16
		// below.
		for (size_t at; (at = text.find("textures/trigger")) != std::string::npos;) {
			text.replace(at, 16, "textures/wall");
		}
		return text;
	}
	// A camera "cam" at `origin` looking along +x, its keys added.
	static std::string Camera(const kaVec3 &origin, const std::string &keys) {
		// The model key repeats the entity's name, which makes the brush after the newline the
		// camera's own model.
		return std::string("\"classname\" \"func_securitycamera\" \"name\" \"cam\" \"model\" \"cam\" \"origin\" \"") +
			   origin.ToString(0) + "\" " + keys + "\n" + Solid(kaVec3(-2, -2, -2), kaVec3(2, 2, 2));
	}
	void LoadCamera(const kaVec3 &origin, const std::string &keys) {
		// The recorder is in the map for each camera, but hears only from one whose target key
		// names it.
		LoadWithPlayer({Camera(origin, keys), "\"classname\" \"recorder\" \"name\" \"rec\""}, Floor());
		ASSERT_TRUE(Named("cam")->IsType(kaSecurityCamera::Type));
		Tics(1);
	}
	kaSecurityCamera *Cam() { return static_cast<kaSecurityCamera *>(Named("cam")); }
	float Yaw() { return Cam()->GetPhysics()->GetAxis().ToAngles().yaw; }
	float Mode() { return Cam()->GetRenderEntity()->shaderParms[SHADERPARM_MODE]; }
	void RunUntil(int time) {
		while (gameLocal.time < time) {
			Tics(1);
		}
	}
	void RunFor(int ms) { RunUntil(gameLocal.time + ms); }
};

TEST_F(SecurityCamera, ANegativeSweepAngleSweepsItsSizeTheOtherWay) {
	ASSERT_EQ(Load({Camera(kaVec3(0, 0, 100), "\"sweepAngle\" \"-60\" \"sweepSpeed\" \"2\"")}, Floor()), "");
	const int start = gameLocal.time;
	// The size is kept positive and the sign moves to NegativeSweep(), which flips at each end of
	// the sweep.
	EXPECT_EQ(Cam()->GetSweepAngle(), 60.0f);
	EXPECT_TRUE(Cam()->NegativeSweep());
	// sweepSpeed is the seconds one sweep takes: 60 degrees in 2 seconds make 30 after the first.
	RunUntil(start + 1000);
	EXPECT_NEAR(Yaw(), 30.0f, 1.0f) << "half way, turning positive";
	RunUntil(start + 2100);
	EXPECT_FALSE(Cam()->IsSweeping()) << "paused at the end";
	EXPECT_NEAR(Yaw(), 60.0f, 1.0f);
	// The sweep ended at about 2000 and rests for half a second, with 20 ms added for the tic. At
	// 3500 it is then one second into the way back, at 30 degrees again.
	RunUntil(start + 2520);
	EXPECT_TRUE(Cam()->IsSweeping()) << "back after sweepWait";
	EXPECT_FALSE(Cam()->NegativeSweep());
	RunUntil(start + 3500);
	EXPECT_NEAR(Yaw(), 30.0f, 1.0f);
}

TEST_F(SecurityCamera, ASweepOfNoDurationTurnsAtOnce) {
	// With a duration of 0, the elapsed share of the sweep would be a division by zero, so the yaw
	// is checked in each tic to be a number and within the 40 degrees.
	ASSERT_EQ(Load({Camera(kaVec3(0, 0, 100), "\"sweepAngle\" \"40\" \"sweepSpeed\" \"0\"")}, Floor()), "");
	for (int i = 0; i < 40; i++) {
		Tics(1);
		ASSERT_FALSE(std::isnan(Yaw()));
		EXPECT_LE(std::fabs(Yaw()), 40.5f);
	}
}

TEST_F(SecurityCamera, TheLensRowFollowsModelAxisAndFlip) {
	struct Case {
		const char *keys;
		kaVec3 lens;
	};
	// Without flipAxis the lens points along the chosen axis, and with it the opposite way:
	// modelAxis 1 is +y, flipped to -y. A sweep angle of 0 keeps the camera's own turn out of the
	// result.
	const Case cases[] = {
		{"\"modelAxis\" \"5\"", kaVec3(1, 0, 0)},
		{"\"modelAxis\" \"2\"", kaVec3(0, 0, 1)},
		{"\"modelAxis\" \"1\" \"flipAxis\" \"1\"", kaVec3(0, -1, 0)},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Load({Camera(kaVec3(0, 0, 100), std::string("\"sweepAngle\" \"0\" ") + c.keys)}), "");
		EXPECT_TRUE(Cam()->GetAxis().Compare(c.lens, 0.001f)) << c.keys << ": " << Cam()->GetAxis().ToString();
	}
}

TEST_F(SecurityCamera, ItSeesAPlayerInItsConeInRangeAndInClearView) {
	struct Case {
		const char *what;
		kaVec3 origin;
		const char *keys;
		bool notarget;
		bool seen;
	};
	// The first two cases fix the range: 200 units still count and 201 do not. The last turns the
	// camera 30 degrees away from the player, well outside a cone 10 degrees wide.
	const Case cases[] = {
		{"at exactly the scan distance", kaVec3(-200, 0, 0), "", false, true},
		{"one unit too far", kaVec3(-201, 0, 0), "", false, false},
		{"in front of the wall", kaVec3(50, 0, 0), "\"angle\" \"180\"", false, true},
		{"behind the opaque wall", kaVec3(100, 0, 0), "\"angle\" \"180\"", false, false},
		{"with notarget", kaVec3(-100, 0, 0), "", true, false},
		{"outside the cone", kaVec3(-100, 0, 0), "\"scanFov\" \"10\" \"angle\" \"30\"", false, false},
	};
	for (const Case &c : cases) {
		LoadCamera(c.origin, std::string("\"sweepAngle\" \"0\" ") + c.keys);
		// Placed again relative to where the player really stands, since a small shift of the
		// player would upset the cases one unit apart.
		Cam()->SetOrigin(Player()->GetPhysics()->GetOrigin() + c.origin);
		// CanSeePlayer() is asked directly, so the mode left by the tic in LoadCamera does not
		// matter.
		Player()->fl.notarget = c.notarget;
		EXPECT_EQ(Cam()->CanSeePlayer(), c.seen) << c.what;
	}
}

TEST_F(SecurityCamera, ASightingAlertsThenActivatesThenResumes) {
	LoadCamera(kaVec3(-100, 0, 0), "\"target\" \"rec\" \"sweepAngle\" \"0\"");
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_ALERT);
	EXPECT_FALSE(Cam()->IsSweeping());
	const int seen = gameLocal.time;
	// No tic has run since `seen`, so this aims 16 ms short of the 5000 ms alert; the 32 ms after
	// it carry the camera over the edge.
	RunFor(5000 - (gameLocal.time - seen) - 16);
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_ALERT);
	RunFor(32);
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_ACTIVATED);
	ASSERT_EQ(Recorder::shots.size(), 1u);
	EXPECT_EQ(Recorder::shots[0].activator, "cam");
	const int alarm = gameLocal.time;
	RunFor(19900);
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_ACTIVATED) << "a sighting during the alarm changes nothing";
	EXPECT_EQ(Recorder::shots.size(), 1u);
	// Hidden before the alarm runs out, or the camera would find the player again instead of going
	// back to scanning.
	Player()->fl.notarget = true;
	RunUntil(alarm + 20000);
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_SCANNING);
	EXPECT_TRUE(Cam()->IsSweeping());
}

TEST_F(SecurityCamera, ALostSightingResumesTheSweepWhereItStopped) {
	// unseen for the first second of the sweep, turning towards -90
	LoadWithPlayer({Camera(kaVec3(-100, 0, 0), "\"sweepAngle\" \"90\" \"scanFov\" \"120\" \"sweepSpeed\" \"4\"")},
		Floor());
	// Set before this test runs a tic. LoadCamera is avoided above because its own tic could
	// already sight the player.
	Player()->fl.notarget = true;
	RunFor(1000);
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_SCANNING);
	Player()->fl.notarget = false;
	Tics(1);
	ASSERT_EQ(Mode(), kaSecurityCamera::CAMERA_ALERT);
	const float stopped = Yaw();
	// 90 degrees in 4 seconds are 22.5 a second, and a positive sweepAngle turns towards negative
	// yaw. The cone of 120 degrees still holds the player at that angle.
	EXPECT_NEAR(stopped, -22.5f, 1.0f);
	Player()->fl.notarget = true;
	Tics(1);
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_LOSING_INTEREST);
	const int lost = gameLocal.time;
	RunUntil(lost + 1400);
	EXPECT_FALSE(Cam()->IsSweeping());
	EXPECT_FLOAT_EQ(Yaw(), stopped);
	// Single tics catch the moment the sweep resumes; the limit of 2000 ms makes a camera that
	// stays still fail the check below instead of hanging the test.
	while (!Cam()->IsSweeping() && gameLocal.time < lost + 2000) {
		Tics(1);
	}
	EXPECT_NEAR(gameLocal.time - lost, 1500, 16);
	EXPECT_EQ(Mode(), kaSecurityCamera::CAMERA_SCANNING);
	Tics(1);
	EXPECT_NEAR(Yaw(), stopped, 1.0f) << "from the angle where it stopped";
	RunFor(1000);
	EXPECT_NEAR(Yaw(), stopped - 22.5f, 1.0f) << "a quarter of the sweep later";
}

TEST_F(SecurityCamera, ItsSpotlightTurnsWithIt) {
	ASSERT_EQ(Load({Camera(kaVec3(0, 0, 100), "\"spotLight\" \"1\" \"sweepSpeed\" \"1\"")}, Floor()), "");
	Tics(1);
	kaEntity *light = nullptr;
	int lights = 0;
	// The test has no name to look the light up by, so it searches the entity table and also
	// counts, to be sure there is just one.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (ent && ent->IsType(kaLight::Type)) {
			light = ent;
			lights++;
		}
	}
	ASSERT_EQ(lights, 1);
	EXPECT_EQ(light->GetBindMaster(), Cam());
	RunFor(500);
	// the light follows its master in the frame after the master's move
	EXPECT_NEAR(light->GetPhysics()->GetAxis().ToAngles().yaw, Yaw(), 2.0f);
	// The camera must really have turned, or two yaws of 0 would agree without showing anything.
	EXPECT_LT(Yaw(), -10.0f);
}

TEST_F(SecurityCamera, ADestroyedCameraFallsAndStopsWatching) {
	ASSERT_EQ(Load({Camera(kaVec3(0, 0, 100), "\"health\" \"5\"")}, Floor()), "");
	Tics(1);
	Cam()->Damage(nullptr, nullptr, kaVec3(1, 0, 0), "damage_painTrigger", 1.0f, 0);
	EXPECT_FALSE(Cam()->IsSweeping());
	// Destruction swaps the physics for a rigid body, which is what lets the camera fall from z
	// 100.
	EXPECT_TRUE(Cam()->GetPhysics()->IsType(kaPhysics_RigidBody::Type));
	RunFor(2000);
	EXPECT_FALSE(Cam()->thinkFlags & TH_THINK);
	EXPECT_LT(Cam()->GetPhysics()->GetOrigin().z, 10.0f) << "on the floor";
}

TEST_F(SecurityCamera, AMissingCollisionModelIsAnError) {
	// Load returns the error's text, and an empty string when the map loads, as the other tests
	// expect.
	EXPECT_EQ(Load({"\"classname\" \"func_securitycamera\" \"name\" \"cam\" \"model\" \"models/none.lwo\""}),
		"kaSecurityCamera 'cam': cannot load collision model models/none.lwo");
}

}  // namespace
