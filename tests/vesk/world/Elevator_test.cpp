// The elevator: its first frames shut the doors, carry the car and open the
// doors at the floor; GUI commands while locked, at the floor and with the
// inner door open; touches a little apart; activation of a car that has a
// trigger floor; a pause on a floor; the timed return home; a blocked car
// backing off and a blocked inner door. Its save image is in the movers'
// save test.
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/Lexer.h"
#include "support/NullUserInterface.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/world/Elevator.h"

namespace {

class Elevators : public WorldTest {
protected:
	void TearDown() override {
		for (const char *name : {"car", "panel"}) {
			if (kaEntity *ent = gameLocal.GameState() != GAMESTATE_NOMAP ? Named(name) : nullptr) {
				ent->GetRenderEntity()->guis[0] = nullptr;
			}
		}
		WorldTest::TearDown();
	}
	// A car "car" with three floors 128 apart, its inner door "inner" and a
	// door "door2" at floor 2 (both opening sideways), a GUI panel "panel"
	// showing the floor, and the keys. The brushes lie 512 units along x,
	// clear of where a player starts; the car's origin is the world's.
	void LoadElevator(const std::string &keys, bool withPlayer = false) {
		const std::string car = "\"classname\" \"func_elevator\" " +
								BrushEntity("car",
									"\"floorPos_1\" \"0 0 0\" \"floorPos_2\" \"0 0 128\" \"floorPos_3\" \"0 0 256\" "
									"\"floorDoor_2\" \"door2\" \"innerdoor\" \"inner\" \"statusGui\" \"panel\" " +
										keys,
									kaVec3(480, -32, 0), kaVec3(544, 32, 8));
		const std::vector<std::string> ents = {
			"\"classname\" \"func_door\" " +
				BrushEntity("inner", "\"angle\" \"90\"", kaVec3(546, -32, 0), kaVec3(548, 32, 64)),
			"\"classname\" \"func_door\" " +
				BrushEntity("door2", "\"angle\" \"90\"", kaVec3(552, -32, 128), kaVec3(554, 32, 192)),
			"\"classname\" \"thing\" \"name\" \"panel\"",
			"\"classname\" \"thing\" \"name\" \"other\"",
			car,
		};
		if (withPlayer) {
			LoadWithPlayer(ents);
		} else {
			ASSERT_EQ(Load(ents), "");
		}
		Named("car")->GetRenderEntity()->guis[0] = &carGui;
		Named("panel")->GetRenderEntity()->guis[0] = &panelGui;
	}
	static kaElevator *Car() { return static_cast<kaElevator *>(Named("car")); }
	static kaDoor *Door(const char *name) { return static_cast<kaDoor *>(Named(name)); }
	static float Z(const char *name) { return Named(name)->GetPhysics()->GetOrigin().z; }
	void RunFor(int ms) {
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tics(1);
		}
	}
	// Whether the car took the GUI's command text.
	static bool Command(const char *text) {
		kaLexer src(text, int(strlen(text)), "gui");
		return Car()->HandleSingleGuiCommand(Car(), &src);
	}
	static void GotoFloor(int floor) { Car()->ProcessEvent(kaEventDef::FindEvent("gotoFloor"), floor); }

	StateGui carGui;
	StateGui panelGui;
};

TEST_F(Elevators, ItsFirstFramesShutTheDoorsCarryTheCarAndOpenTheDoorsAtItsFloor) {
	LoadElevator("\"floor\" \"2\"");
	EXPECT_EQ(Car()->NumFloors(), 3);
	ASSERT_NE(Car()->GetFloorInfo(2), nullptr);
	EXPECT_EQ(Car()->GetFloorInfo(2)->doorName, "door2");
	EXPECT_EQ(Car()->GetFloorInfo(2)->origin, kaVec3(0, 0, 128));
	EXPECT_EQ(Car()->GetFloorInfo(4), nullptr);
	EXPECT_EQ(Car()->GetState(), ELEV_STARTING);
	Tics(1);
	EXPECT_EQ(Car()->GetState(), ELEV_AWAIT_DOORS);
	EXPECT_EQ(Named("inner")->GetBindMaster(), Car()) << "the inner door rides with the car";
	EXPECT_STREQ(Door("inner")->spawnArgs.GetString("snd_open", "(unset)"), "") << "and moves silently";
	Tics(1);
	EXPECT_EQ(Car()->GetState(), ELEV_READY);
	EXPECT_EQ(Car()->AtFloor(), 2);
	EXPECT_EQ(Car()->PreviousFloor(), 0);
	EXPECT_TRUE(Car()->ControlsLocked());
	EXPECT_STREQ(carGui.Get("movestate"), "3");
	EXPECT_STREQ(panelGui.Get("floor"), "");
	EXPECT_FALSE(Command("changefloor 1")) << "locked while moving";
	RunFor(500);
	EXPECT_GT(Z("car"), 10.0f);
	EXPECT_LT(Z("car"), 120.0f);
	EXPECT_EQ(Door("door2")->GetMoverState(), BIN_POS1);

	RunFor(700);
	EXPECT_FLOAT_EQ(Z("car"), 128.0f);
	EXPECT_FLOAT_EQ(Z("inner"), 128.0f);
	EXPECT_STREQ(panelGui.Get("floor"), "2");
	EXPECT_STREQ(carGui.Get("movestate"), "2");
	EXPECT_FALSE(Car()->ControlsLocked());
	EXPECT_NE(Door("inner")->GetMoverState(), BIN_POS1);
	EXPECT_NE(Door("door2")->GetMoverState(), BIN_POS1);
}

TEST_F(Elevators, GuiCommandsReopenAtTheFloorAndWaitForTheInnerDoorToShut) {
	LoadElevator("");
	RunFor(300);
	ASSERT_EQ(Car()->AtFloor(), 1);
	ASSERT_NE(Door("inner")->GetMoverState(), BIN_POS1) << "open on arrival";
	struct Case {
		const char *text;
		bool handled;
		const char *left;  // the next token the caller reads, "" for none
	};
	const Case cases[] = {
		{"; changefloor 2", false, ";"},
		{"somethingelse 2", false, "somethingelse"},
		{"changefloor", false, ""},
		{"changefloor open", false, "open"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.text);
		kaLexer src(c.text, int(strlen(c.text)), "gui");
		EXPECT_EQ(Car()->HandleSingleGuiCommand(Car(), &src), c.handled);
		kaToken token;
		EXPECT_STREQ(src.ReadToken(&token) ? token.c_str() : "", c.left);
	}
	EXPECT_EQ(Car()->TargetFloor(), 1);

	// the doors shut of themselves after their wait; the floor's command opens them again
	RunFor(3600);
	ASSERT_EQ(Door("inner")->GetMoverState(), BIN_POS1);
	EXPECT_TRUE(Command("CHANGEFLOOR 1"));
	EXPECT_EQ(Door("inner")->GetMoverState(), BIN_1TO2);
	EXPECT_EQ(Car()->GetState(), ELEV_READY) << "only reopens";

	// another floor while the inner door is open waits until it shuts
	RunFor(300);
	EXPECT_TRUE(Command("changefloor 3"));
	RunFor(2000);
	EXPECT_EQ(Car()->AtFloor(), 1);
	EXPECT_FLOAT_EQ(Z("car"), 0.0f);
	RunFor(2500);
	EXPECT_EQ(Car()->AtFloor(), 3) << "on its way once the door shut";
	EXPECT_GT(Z("car"), 0.0f);

	GotoFloor(9);
	EXPECT_EQ(Car()->TargetFloor(), 3) << "no such floor";
}

TEST_F(Elevators, ATouchWithinTwoSecondsOfTheLastIsIgnored) {
	LoadElevator("\"trigger\" \"1\" \"triggerFloor\" \"2\" \"returnTime\" \"0\"", true);
	RunFor(3600);
	ASSERT_EQ(Car()->AtFloor(), 1);
	ASSERT_EQ(Door("inner")->GetMoverState(), BIN_POS1);
	trace_t trace = {};
	Car()->ProcessEvent(&EV_Touch, Named("other"), &trace);
	EXPECT_EQ(Car()->LastTouch(), 0) << "only players";
	const int first = gameLocal.slow.time;
	Car()->ProcessEvent(&EV_Touch, Player(), &trace);
	EXPECT_EQ(Car()->LastTouch(), first);
	RunFor(300);
	EXPECT_EQ(Car()->TargetFloor(), 2) << "sent to its trigger floor";
	RunFor(700);
	Car()->ProcessEvent(&EV_Touch, Player(), &trace);
	EXPECT_EQ(Car()->LastTouch(), first) << "one second later";
	RunFor(1000);
	Car()->ProcessEvent(&EV_Touch, Player(), &trace);
	EXPECT_EQ(Car()->LastTouch(), gameLocal.slow.time) << "two seconds later";
}

TEST_F(Elevators, AnActivationSendsATriggerCarToItsTriggerFloor) {
	for (const bool trigger : {true, false}) {
		SCOPED_TRACE(trigger);
		LoadElevator(std::string("\"triggerFloor\" \"3\" \"trigger\" \"") + (trigger ? "1" : "0") + "\"");
		RunFor(3600);
		ASSERT_EQ(Door("inner")->GetMoverState(), BIN_POS1);
		Activate("car", Named("other"));
		EXPECT_EQ(Car()->TargetFloor(), trigger ? 3 : 1);
		RunFor(2000);
		EXPECT_FLOAT_EQ(Z("car"), trigger ? 256.0f : 0.0f);
		Named("car")->GetRenderEntity()->guis[0] = nullptr;
		Named("panel")->GetRenderEntity()->guis[0] = nullptr;
		game->MapShutdown();
	}
}

TEST_F(Elevators, APauseOnAFloorKeepsTheDoorsShutAndTheControlsLocked) {
	LoadElevator("\"floor\" \"3\" \"pauseOnFloor\" \"3\" \"pauseTime\" \"2\"");
	RunFor(2200);
	ASSERT_FLOAT_EQ(Z("car"), 256.0f);
	EXPECT_STREQ(panelGui.Get("floor"), "3");
	EXPECT_EQ(Door("inner")->GetMoverState(), BIN_POS1);
	EXPECT_TRUE(Car()->ControlsLocked());
	EXPECT_FALSE(Command("changefloor 1"));
	RunFor(1000);
	EXPECT_NE(Door("inner")->GetMoverState(), BIN_POS1) << "two seconds after the arrival";
	EXPECT_FALSE(Car()->ControlsLocked());
	EXPECT_STREQ(carGui.Get("movestate"), "2");
}

TEST_F(Elevators, ItReturnsHomeAfterItsReturnTime) {
	LoadElevator("\"floor\" \"2\" \"returnTime\" \"5\" \"returnFloor\" \"1\"");
	RunFor(1200);
	ASSERT_FLOAT_EQ(Z("car"), 128.0f);
	RunFor(4700);
	EXPECT_EQ(Car()->TargetFloor(), 2) << "not yet five seconds";
	RunFor(500);
	EXPECT_EQ(Car()->TargetFloor(), 1);
	RunFor(4000);
	EXPECT_FLOAT_EQ(Z("car"), 0.0f);
	EXPECT_EQ(Car()->AtFloor(), 1);
	RunFor(6000);
	EXPECT_FLOAT_EQ(Z("car"), 0.0f) << "home: no further return";
}

TEST_F(Elevators, ABlockedCarBacksOffToTheFloorItCameFrom) {
	LoadElevator("\"floor\" \"1\"");
	RunFor(3600);
	GotoFloor(3);
	RunFor(600);
	ASSERT_EQ(Car()->AtFloor(), 3);
	ASSERT_GT(Z("car"), 1.0f);
	Car()->ProcessEvent(&EV_TeamBlocked, Car(), Named("other"));
	Tics(1);
	EXPECT_EQ(Car()->AtFloor(), 1);
	EXPECT_EQ(Car()->PreviousFloor(), 3);
	RunFor(1500);
	EXPECT_FLOAT_EQ(Z("car"), 0.0f);
}

TEST_F(Elevators, ABlockedInnerDoorIsMarkedAndOpens) {
	LoadElevator("\"floor\" \"2\"");
	RunFor(1200);
	RunFor(3600);
	ASSERT_EQ(Door("inner")->GetMoverState(), BIN_POS1);
	Car()->ProcessEvent(&EV_TeamBlocked, Door("inner"), Named("other"));
	EXPECT_TRUE(Door("inner")->IsBlocked());
	EXPECT_EQ(Door("inner")->GetMoverState(), BIN_1TO2);
	EXPECT_EQ(Door("door2")->GetMoverState(), BIN_1TO2);
	GotoFloor(1);
	RunFor(600);
	EXPECT_EQ(Car()->AtFloor(), 2) << "requests wait while the door is blocked";
}

}  // namespace
