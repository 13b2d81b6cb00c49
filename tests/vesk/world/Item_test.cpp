// Items: pickup by touch and by trigger, what becomes of a picked-up item
// (removed, kept hidden, respawned), the spin, the drop to the floor, the
// attributes, power-ups, moveable items and what entities drop, objectives,
// videos, PDAs and item removers.
#include <algorithm>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "support/NullRenderSystem.h"
#include "support/NullRenderWorld.h"
#include "support/RecordingGui.h"
#include "kalib/BitMsg.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/world/Item.h"
#include "vesk/world/Shaking.h"
#include "vesk/world/Target.h"
#include "vesk/world/WorldCVars.h"

namespace {

// Puts items into a small map with a player, drives them by touch, activation and the passing of
// time, and reads the outcome from the inventory, the HUD and the item itself. An item on offer is
// visible with trigger contents; a taken one is hidden. Start loads the map and then lowers the
// player's health, so changes to health belong after it. Timed tests note gameLocal.time at the
// event and pass absolute times to RunTo. The derived fixtures add a crate for moveable items and
// recording renderers for objective screenshots.
class Items : public WorldTest {
protected:
	// The tests name these definitions as class names. The moveable item's clipmodel refers to an
	// entity called "crate", so maps that spawn one need that entity. ObjectiveShots appends a
	// definition to this text.
	std::string OwnDefs() const override {
		return "entityDef item_health { \"spawnclass\" \"kaItem\" \"size\" \"16 16 16\" \"inv_health\" \"25\" \"inv_name\" \"Medkit\" }\n"
			"entityDef item_key { \"spawnclass\" \"kaItem\" \"inv_carry\" \"1\" \"inv_name\" \"Red key\" }\n"
			"entityDef item_powerup { \"spawnclass\" \"kaItemPowerup\" \"type\" \"4\" \"time\" \"10\" }\n"
			"entityDef item_objective { \"spawnclass\" \"kaObjective\" }\n"
			"entityDef item_objectivecomplete { \"spawnclass\" \"kaObjectiveComplete\" }\n"
			"entityDef item_videocd { \"spawnclass\" \"kaVideoCDItem\" \"inv_name\" \"Disc\" }\n"
			"entityDef item_pda { \"spawnclass\" \"kaPDAItem\" \"inv_name\" \"PDA of a\" }\n"
			"entityDef item_remover { \"spawnclass\" \"kaItemRemover\" }\n"
			"entityDef target_give { \"spawnclass\" \"kaTarget_Give\" }\n"
			"entityDef moveable_item_health { \"spawnclass\" \"kaMoveableItem\" \"inv_health\" \"25\" "
			"\"clipmodel\" \"crate\" }\n";
	}
	void TearDown() override {
		// Both settings are global and outlive the map. Resetting them here covers a test that
		// stops early on a failed assertion.
		g_dropItemRotation.SetString("");
		gameLocal.isMultiplayer = false;
		WorldTest::TearDown();
	}
	// The player in the map with the entities, hurt so that health is taken.
	kaPlayer *Start(const std::vector<std::string> &entities) {
		LoadWithPlayer(entities);
		kaPlayer *player = Player();
		// Room for the medkit's 25 points: a pickup shows as 75.
		player->health = 50;
		return player;
	}
	static kaItem *ItemNamed(const char *name) {
		kaEntity *ent = Named(name);
		// Null stands both for a missing entity and for one that is no item, so tests for removal
		// ask Named instead.
		return ent && ent->IsType(kaItem::Type) ? static_cast<kaItem *>(ent) : nullptr;
	}
	void RunTo(int ms) {
		// Runs whole frames, so the clock may end slightly past ms, and does nothing if that time
		// has already passed. Checks around a deadline therefore keep a margin, mostly 20 ms, on
		// either side.
		while (gameLocal.time < ms) {
			Tics(1);
		}
	}
	static std::string Item(const std::string &classname, const std::string &keys = "") {
		// The extra keys come last, so a key repeated there replaces the one given here; the drop
		// test moves the item that way. The name is fixed, which limits a map to one item made by
		// this helper.
		return "\"classname\" \"" + classname + "\" \"name\" \"i\" \"origin\" \"0 200 -3990\" " + keys;
	}
};

TEST_F(Items, ATouchGivesTheItemAndTakesItOutOfTheWorld) {
	kaPlayer *player = Start({Item("item_health", "\"target\" \"rec\""), "\"classname\" \"recorder\" \"name\" \"rec\""});
	kaItem *item = ItemNamed("i");
	ASSERT_TRUE(item);
	EXPECT_EQ(item->GetPhysics()->GetContents(), CONTENTS_TRIGGER);
	Touch("i", player);
	EXPECT_EQ(player->health, 75);
	EXPECT_TRUE(item->IsHidden());
	// Without trigger contents the hidden item offers nothing more to touch.
	EXPECT_EQ(item->GetPhysics()->GetContents(), 0);
	ASSERT_EQ(Recorder::shots.size(), 1u);
	EXPECT_EQ(Recorder::shots[0].activator, player->GetName()) << "the targets fire for the player";
	ASSERT_EQ(player->inventory.pickupNotices.Num(), 1);
	EXPECT_STREQ(player->inventory.pickupNotices[0].name.c_str(), "Medkit");
}

TEST_F(Items, AnItemThePlayerCannotTakeStaysUntouched) {
	kaPlayer *player = Start({Item("item_health")});
	// Set after Start, which would otherwise leave the player hurt and the medkit welcome.
	player->health = player->inventory.maxHealth;
	Touch("i", player);
	EXPECT_FALSE(ItemNamed("i")->IsHidden());
	EXPECT_EQ(ItemNamed("i")->GetPhysics()->GetContents(), CONTENTS_TRIGGER);
}

// The rows show which key wins. A plain single-player item is removed, while in multiplayer it
// returns after 20 seconds without any respawn key. "dropped" beats "respawn" and has the item
// removed; "no_respawn" beats it too but leaves the item hidden in the map, as "inv_objective"
// does.
TEST_F(Items, APickedUpItemGoesStaysOrComesBackByItsKeys) {
	struct Case {
		std::string keys;
		bool multiplayer;
		int backAt;    // ms after the pickup it shows again; 0 never
		bool removed;  // gone from the entities 5 s after the pickup
	} cases[] = {
		{"", false, 0, true},
		{"", true, 20000, false},
		{"\"respawn\" \"10\" \"fxRespawn\" \"fx/sparkle\"", false, 10000, false},
		{"\"respawn\" \"10\" \"dropped\" \"1\"", true, 0, true},
		{"\"respawn\" \"10\" \"no_respawn\" \"1\"", false, 0, false},
		{"\"inv_objective\" \"1\"", false, 0, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys + (c.multiplayer ? " multiplayer" : ""));
		kaPlayer *player = Start({Item("item_health", c.keys)});
		// The flag is set only around the touch, so the pickup itself has to settle whether and
		// when the item returns; the frames after it run as single player.
		gameLocal.isMultiplayer = c.multiplayer;
		const int picked = gameLocal.time;
		Touch("i", player);
		gameLocal.isMultiplayer = false;
		ASSERT_TRUE(ItemNamed("i")->IsHidden());
		// Just past the five seconds at which an item that is not kept has gone.
		RunTo(picked + 5020);
		EXPECT_EQ(Named("i") == nullptr, c.removed);
		if (!Named("i")) {
			// The checks below dereference the item, which no longer exists.
			continue;
		}
		// For a return at 10000 this stops at 9980, with the item still hidden. An item that never
		// returns is watched for 25 seconds, longer than the longest delay in the table.
		RunTo(picked + (c.backAt ? c.backAt - 20 : 25000));
		EXPECT_TRUE(ItemNamed("i")->IsHidden());
		if (c.backAt) {
			RunTo(picked + c.backAt + 20);
			EXPECT_FALSE(ItemNamed("i")->IsHidden());
			EXPECT_EQ(ItemNamed("i")->GetPhysics()->GetContents(), CONTENTS_TRIGGER);
			// It comes back exactly where it spawned.
			EXPECT_EQ(ItemNamed("i")->GetPhysics()->GetOrigin(), ItemNamed("i")->SpawnOrigin());
		}
	}
}

TEST_F(Items, TouchesAndTriggersPickUpAsTheKeysSay) {
	// steps: t a touch by the player, r a trigger by another entity, p a
	// trigger by the player; taken: the step after which the item is gone
	struct Case {
		std::string keys;
		std::string steps;
		int taken;  // -1 never
	} cases[] = {
		{"", "t", 0},
		{"", "rp", 1},
		{"\"no_touch\" \"1\"", "trtp", 3},
		{"\"triggerFirst\" \"1\"", "tpt", 2},
		{"\"triggerFirst\" \"1\"", "trt", 2},
		{"\"triggerFirst\" \"1\" \"no_touch\" \"1\"", "trt", 2},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys + " " + c.steps);
		kaPlayer *player = Start({Item("item_health", c.keys), "\"classname\" \"recorder\" \"name\" \"rec\""});
		// No frames run between the steps, so an item taken early is still there to be asked at
		// the later ones.
		for (int i = 0; i < int(c.steps.size()); i++) {
			switch (c.steps[i]) {
			case 't': Touch("i", player); break;
			case 'r': Activate("i", Named("rec")); break;
			default: Activate("i", player); break;
			}
			// The triggerFirst rows show that a trigger, even the player's own, only arms the
			// item: in "tpt" the p at step 1 leaves it visible and the touch at step 2 takes it.
			// Once armed, the touch works despite no_touch, as the last row shows.
			EXPECT_EQ(ItemNamed("i")->IsHidden(), c.taken != -1 && i >= c.taken) << "step " << i;
		}
	}
}

TEST_F(Items, DropToFloorFallsAtMostSixtyFourUnits) {
	Start({Item("item_health", "\"dropToFloor\" \"1\" \"origin\" \"0 200 -3900\"")});
	Tics(1);
	// The drop ends at its limit, -3900 - 64 = -3964, so an item placed higher above the floor
	// stays in the air.
	EXPECT_FLOAT_EQ(Named("i")->GetPhysics()->GetOrigin().z, -3964.0f);
}

TEST_F(Items, ASpinningItemTurnsOnceEvery4096MsAndBobsAroundWhereItStood) {
	Start({Item("item_health", "\"spin\" \"1\"")});
	kaItem *item = ItemNamed("i");
	ASSERT_TRUE(item->Spinning());
	// The clock is set by hand and Think called directly, so that the angle is known exactly: 1024
	// of 4096 ms is a quarter turn, which reads as a yaw of -90.
	gameLocal.time = 1024;
	item->Think();
	EXPECT_NEAR(item->GetPhysics()->GetAxis().ToAngles().yaw, -90.0f, 0.01f);
	const float bob = item->GetPhysics()->GetOrigin().z - item->SpawnOrigin().z;
	// The bob only lifts the item, by up to 8 units, and never sinks it below its spawn origin.
	EXPECT_GE(bob, 0.0f);
	EXPECT_LE(bob, 8.0f);
}

TEST_F(Items, AttributesAreTheInvKeysWithoutTheirPrefix) {
	// Neither key may count: the prefix is matched with its case, which rules out "Inv_other", and
	// with its underscore, which rules out "invisible". The two attributes left come from the
	// definition.
	Start({Item("item_health", "\"Inv_other\" \"3\" \"invisible\" \"1\"")});
	kaDict attributes;
	ItemNamed("i")->GetAttributes(attributes);
	EXPECT_EQ(attributes.GetNumKeyVals(), 2);
	EXPECT_STREQ(attributes.GetString("health"), "25");
	EXPECT_STREQ(attributes.GetString("name"), "Medkit");
}

TEST_F(Items, ACarriedItemIsStoredAndStaysHidden) {
	kaPlayer *player = Start({Item("item_key")});
	Touch("i", player);
	ASSERT_EQ(player->inventory.items.Num(), 1);
	// The lookup by name ignores case.
	EXPECT_TRUE(player->FindInventoryItem("red KEY"));
	// Longer than the five seconds after which an item that is not carried would be gone.
	RunTo(gameLocal.time + 6000);
	ASSERT_TRUE(Named("i")) << "carried inventory items are not removed";
	EXPECT_TRUE(Named("i")->IsHidden());
}

TEST_F(Items, APowerUpGoesToPlayersButNotToSpectators) {
	kaPlayer *player = Start({Item("item_powerup")});
	player->spectating = true;
	Touch("i", player);
	// A refused touch must not use the power-up up, since the same item is touched again below.
	EXPECT_FALSE(ItemNamed("i")->IsHidden());
	EXPECT_FALSE(player->PowerUpActive(4));
	player->spectating = false;
	Touch("i", player);
	EXPECT_TRUE(ItemNamed("i")->IsHidden());
	EXPECT_TRUE(player->PowerUpActive(4));
	// The definition's type 4 is the index, and its time of 10 seconds is stored as the moment of
	// expiry in milliseconds, not as a duration.
	EXPECT_EQ(player->inventory.powerupExpiry[4], gameLocal.time + 10000);
}

TEST_F(Items, AnOwnerThatIsNoEntityIsAnError) {
	LoadWithPlayer({});
	// Load returns the error's text, or an empty string on success; the owner is looked up while
	// the map loads.
	EXPECT_EQ(Load({Item("item_health", "\"owner\" \"nobody\"")}), "Item couldn't find owner 'nobody'");
}

TEST_F(Items, ClientsFollowTheHiddenBitOfTheSnapshot) {
	kaPlayer *player = Start({Item("item_health"), "\"classname\" \"item_health\" \"name\" \"j\" \"origin\" \"0 0 -3990\""});
	Touch("i", player);
	byte buffer[16] = {};
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta delta;
	delta.Init(nullptr, nullptr, &msg);
	ItemNamed("i")->WriteToSnapshot(delta);
	kaBitMsgDelta read;
	read.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	// Nobody touched "j", so it can only have been hidden by the message.
	ItemNamed("j")->ReadFromSnapshot(read);
	EXPECT_TRUE(ItemNamed("j")->IsHidden());
}

// ---------------------------------------------------------------- moveable items and drops

class Drops : public Items {
protected:
	// The player, and a box whose model the moveable items take as their shape.
	kaPlayer *StartWithCrate() {
		return Start({BrushEntity("crate", "\"classname\" \"thing\"", kaVec3(-8, -8, -4100), kaVec3(8, 8, -4084))});
	}
};

// The kind is matched without regard to case, so both "Death" and "DEATH" keys drop an item for
// "death". Keys ending in Joint or Offset name no item; they only place the one whose key they
// extend.
TEST_F(Drops, AnEntityDropsTheItemsOfItsKindAtTheirJoints) {
	kaPlayer *player = StartWithCrate();
	player->spawnArgs.Set("def_dropDeathItem", "moveable_item_health");
	player->spawnArgs.Set("def_dropDeathItemJoint", "chest");
	player->spawnArgs.Set("def_dropDEATHItem2", "moveable_item_health");
	player->spawnArgs.Set("def_dropDEATHItem2Offset", "0 0 10");
	player->spawnArgs.Set("def_dropGibItem", "moveable_item_health");
	kaVec3 chest;
	kaMat3 chestAxis;
	// The joint's place is taken before the drop, at the same game time, so the first item can be
	// compared with it.
	ASSERT_TRUE(player->GetJointWorldTransform(player->GetAnimator()->GetJointHandle("chest"), gameLocal.time, chest,
		chestAxis));
	// Empties the log, so that the warning found below must come from DropItems.
	logged.clear();
	kaList<kaEntity *> dropped;
	kaMoveableItem::DropItems(player, "death", &dropped);
	ASSERT_EQ(dropped.Num(), 2) << "the companion keys and the other kind drop nothing";
	EXPECT_TRUE(dropped[0]->GetPhysics()->GetOrigin().Compare(chest, 0.01f));
	// The second item has no joint key. That draws the warning about the joint '' but does not
	// stop the drop: the item appears at the entity's origin plus its offset.
	EXPECT_TRUE(dropped[1]->GetPhysics()->GetOrigin().Compare(player->GetPhysics()->GetOrigin() + kaVec3(0, 0, 10), 0.01f));
	EXPECT_NE(logged.find("def_dropDEATHItem2Joint refers to invalid joint '' on entity '" +
						  std::string(player->GetName()) + "'"),
		std::string::npos)
		<< logged;
	for (int i = 0; i < dropped.Num(); i++) {
		kaEntity *item = dropped[i];
		ASSERT_TRUE(item->IsType(kaMoveableItem::Type));
		EXPECT_TRUE(item->spawnArgs.GetBool("dropped"));
		EXPECT_TRUE(static_cast<kaItem *>(item)->TouchPickup()) << "touchable at once";
	}
}

TEST_F(Drops, TheRotationTuningTurnsEveryDrop) {
	kaPlayer *player = StartWithCrate();
	player->spawnArgs.Set("def_dropDeathItem", "moveable_item_health");
	player->spawnArgs.Set("def_dropDeathItemRotation", "0 45 0");
	// Set while the entity has a rotation key of its own: the expected yaw is 90, not 45 and not
	// the sum of both.
	g_dropItemRotation.SetString("0 90 0");
	kaList<kaEntity *> dropped;
	kaMoveableItem::DropItems(player, "death", &dropped);
	ASSERT_EQ(dropped.Num(), 1);
	// The order matters once the dropper is turned: the rotation applies within the dropper's own
	// axes.
	const kaMat3 expected = kaAngles(0, 90, 0).ToMat3() * player->GetPhysics()->GetAxis();
	EXPECT_TRUE(dropped[0]->GetPhysics()->GetAxis().Compare(expected, 1e-4f));
}

TEST_F(Drops, ADroppedItemArmsAfterItsDelayAndGoesAfterItsTime) {
	StartWithCrate();
	const int dropped = gameLocal.time;
	// The last two arguments are milliseconds: touchable after 500, removed after 2000. Zeros
	// below mean touchable at once and the default lifetime.
	kaEntity *late = kaMoveableItem::DropItem("moveable_item_health", kaVec3(0, 0, -4092), mat3_identity,
		vec3_origin, 500, 2000);
	kaEntity *lasting = kaMoveableItem::DropItem("moveable_item_health", kaVec3(3000, 3000, -4092), mat3_identity,
		vec3_origin, 0, 0);
	ASSERT_TRUE(late && lasting);
	// With names the later checks can look the items up, instead of using pointers to entities
	// that may have been removed by then.
	late->SetName("late");
	lasting->SetName("lasting");
	EXPECT_FALSE(static_cast<kaItem *>(late)->TouchPickup());
	EXPECT_TRUE(static_cast<kaItem *>(lasting)->TouchPickup());
	RunTo(dropped + 520);
	EXPECT_TRUE(ItemNamed("late")->TouchPickup()) << "its own activation arms it";
	RunTo(dropped + 2020);
	EXPECT_FALSE(Named("late"));
	// Five minutes are 300000 ms, so this is 20 ms before the end.
	RunTo(dropped + 299980);
	ASSERT_TRUE(Named("lasting")) << "nobody touched it: its trigger went where it was dropped";
	RunTo(dropped + 300020);
	EXPECT_FALSE(Named("lasting")) << "five minutes when the dropper gives no time";
	// An unknown definition gives null and leaves the map running.
	EXPECT_FALSE(kaMoveableItem::DropItem("no_such_item", vec3_origin, mat3_identity, vec3_origin, 0, 0));
}

TEST_F(Drops, APickedUpMoveableItemIsNoLongerTouchable) {
	kaPlayer *player = StartWithCrate();
	kaEntity *item = kaMoveableItem::DropItem("moveable_item_health", kaVec3(0, 0, -4092), mat3_identity,
		vec3_origin, 0, 0);
	ASSERT_TRUE(item);
	kaMoveableItem *moveable = static_cast<kaMoveableItem *>(item);
	// A moveable item has two clip models: the trigger that players touch and the solid body its
	// physics moves. A pickup has to disarm the trigger, which the item's own contents would not
	// show.
	EXPECT_EQ(moveable->PickupTrigger()->GetContents(), CONTENTS_TRIGGER);
	EXPECT_EQ(moveable->GetPhysics()->GetContents(), CONTENTS_RENDERMODEL);
	// The cast gives the null argument the trace pointer type that the touch event is passed
	// elsewhere.
	item->ProcessEvent(&EV_Touch, player, static_cast<trace_t *>(nullptr));
	EXPECT_EQ(player->health, 75);
	EXPECT_EQ(moveable->PickupTrigger()->GetContents(), 0);
	EXPECT_TRUE(item->IsHidden());
}

// ---------------------------------------------------------------- objectives, videos, PDAs, removers

TEST_F(Items, AnObjectiveEnablesTheFirstCompletionOfItsTitleAndClosesOnceThePlayerWalksAway) {
	kaPlayer *player = Start({
		"\"classname\" \"item_objective\" \"name\" \"o\" \"inv_objective\" \"1\" \"objectivetitle\" \"Find it\" "
		"\"objectivetext\" \"Somewhere\" \"screenshot\" \"shot.jpg\" \"origin\" \"0 0 0\"",
		"\"classname\" \"item_objectivecomplete\" \"name\" \"c1\" \"inv_objective\" \"1\" \"objectivetitle\" \"FIND it\" "
		"\"origin\" \"0 0 0\"",
		"\"classname\" \"item_objectivecomplete\" \"name\" \"c2\" \"inv_objective\" \"1\" \"objectivetitle\" \"Find it\" "
		"\"origin\" \"0 0 0\""});
	ASSERT_TRUE(Named("o") && Named("o")->IsType(kaObjective::Type));
	ASSERT_TRUE(Named("c1") && Named("c1")->IsType(kaObjectiveComplete::Type));
	EXPECT_TRUE(Named("o")->IsHidden());
	// Completions start disabled; activating their objective is what enables one.
	EXPECT_STREQ(Named("c1")->spawnArgs.GetString("objEnabled"), "0");
	Activate("c1", player);
	Activate("c2", player);
	EXPECT_EQ(player->inventory.objectives.Num(), 0) << "a completion before its objective does nothing";
	// Without a HUD the activation has no effect and does not use the objective up: the same
	// entity is activated again below.
	Activate("o", nullptr);
	EXPECT_EQ(player->inventory.objectives.Num(), 0) << "an objective needs the HUD to show on";

	// outlives the player, who keeps the pointer to the map's end
	static tavro_test::RecordingGui hud("guis/hud.gui");
	player->hud = &hud;
	Activate("o", nullptr);
	ASSERT_EQ(player->inventory.objectives.Num(), 1);
	EXPECT_STREQ(hud.state.GetString("objective"), "1");
	// The key said "shot.jpg"; the path is built from the map's name, and the extension becomes
	// tga.
	EXPECT_STREQ(hud.state.GetString("screenshot"), "maps/test/shot.tga");
	EXPECT_STREQ(hud.state.GetString("objectivetitle"), "Find it");
	EXPECT_STREQ(hud.state.GetString("objectivetext"), "Somewhere");
	EXPECT_STREQ(player->inventory.objectives[0].screenshot.c_str(), "maps/test/shot.tga");
	// The titles differ only in case, so the match ignores it.
	EXPECT_STREQ(Named("c1")->spawnArgs.GetString("objEnabled"), "1");
	EXPECT_STREQ(Named("c2")->spawnArgs.GetString("objEnabled"), "0") << "only the first of the title";
	EXPECT_TRUE(player->objectiveShown);

	// the player stands still at the two-second sample, then walks off
	const int shown = gameLocal.time;
	// With noclip and the velocity zeroed the player stays where the test puts him; any drift
	// would count towards the distance.
	player->noclip = true;
	RunTo(shown + 2050);
	const kaVec3 stood = player->GetPhysics()->GetOrigin();
	// Exactly at the limit, which does not yet count as away; the 64.1 further down does. Both are
	// measured from the place sampled two seconds after the objective was shown, not from the last
	// position.
	player->GetPhysics()->SetOrigin(stood + kaVec3(64, 0, 0));
	player->GetPhysics()->SetLinearVelocity(vec3_origin);
	RunTo(shown + 2400);
	EXPECT_TRUE(Named("o")) << "64 units away is not away";
	player->GetPhysics()->SetOrigin(stood + kaVec3(64.1f, 0, 0));
	player->GetPhysics()->SetLinearVelocity(vec3_origin);
	RunTo(shown + 2600);
	EXPECT_FALSE(Named("o"));
	EXPECT_FALSE(player->objectiveShown);
	// Counting the events shows that the notice was closed once and not again on the following
	// frames.
	EXPECT_EQ(std::count(hud.namedEvents.begin(), hud.namedEvents.end(), "closeObjective"), 1);

	Activate("c1", player);
	EXPECT_EQ(player->inventory.objectives.Num(), 0) << "completed";
	// The HUD's "objective" reads 1 while an objective is shown and 2 for its completion.
	EXPECT_STREQ(hud.state.GetString("objective"), "2");
	EXPECT_STREQ(hud.state.GetString("objectivecompletetitle"), "FIND it");

	// the completion's notice closes on the HUD alone once the player walks off
	const int completed = gameLocal.time;
	RunTo(completed + 2050);
	player->GetPhysics()->SetOrigin(player->GetPhysics()->GetOrigin() + kaVec3(65, 0, 0));
	player->GetPhysics()->SetLinearVelocity(vec3_origin);
	RunTo(completed + 2300);
	EXPECT_FALSE(Named("c1"));
	EXPECT_EQ(std::count(hud.namedEvents.begin(), hud.namedEvents.end(), "closeObjective"), 2);
}

// What an objective's screenshot asks of the renderer, in order, and the
// views it renders.
class ShotRenderer : public NullRenderSystem {
public:
	// Sky capture, crop, file capture and uncrop go into one list, so that the test can compare
	// their order as well as their arguments.
	std::vector<std::string> calls;
	int width = 0, height = 0;
	void GetGLSettings(int &w, int &h) override {
		w = width;
		h = height;
	}
	void CropRenderSize(int w, int h, bool, bool) override {
		calls.push_back("crop " + std::to_string(w) + " " + std::to_string(h));
	}
	void CaptureRenderToImage(const char *name) override { calls.push_back(std::string("image ") + name); }
	void CaptureRenderToFile(const char *name, bool) override { calls.push_back(std::string("file ") + name); }
	void UnCrop() override { calls.push_back("uncrop"); }
};

class SceneRecorder : public NullRenderWorld {
public:
	std::vector<renderView_s> views;
	// Stores a copy, as the view belongs to the caller and may be gone when the test reads it.
	void RenderScene(const renderView_s *view) override { views.push_back(*view); }
};

class ObjectiveShots : public Items {
protected:
	void BeforeStart() override { renderWorld = &scenes; }
	void TearDown() override {
		// The test switches this global setting off for one case, so it is put back on for the
		// tests that follow.
		g_enablePortalSky.SetBool(true);
		Items::TearDown();
	}
	std::string OwnDefs() const override {
		return Items::OwnDefs() + "entityDef info_portalsky { \"spawnclass\" \"kaPortalSky\" }\n";
	}
	SceneRecorder scenes;
};

// The screenshot an objective renders a moment after the map starts, from
// its camera's target. With a portal sky in the map (and the sky on) the
// sky is drawn first from the sky's place and captured for the sky's
// surfaces, the screen's share of its power-of-two image in shader
// parameters 4 and 5 of both views; a screen of no size counts as filling
// its image.
TEST_F(ObjectiveShots, TheShotDrawsThePortalSkyFirstWhenTheMapHasOne) {
	const std::vector<std::string> plain = {"crop 256 256", "file maps/test/shot.tga", "uncrop"};
	// The sky adds a single call ahead of the plain sequence: its image is captured before the
	// crop begins.
	std::vector<std::string> withSky = {"image _currentRender"};
	withSky.insert(withSky.end(), plain.begin(), plain.end());
	struct Case {
		bool sky, enabled;
		int width, height;
		std::vector<std::string> calls;
		float parm4, parm5;
	};
	// The two fractions are the screen's size over the next power of two: 640 / 1024 = 0.625 and
	// 480 / 512 = 0.9375. A 1024 by 512 screen fills its image, so both are 1. Without a sky, or
	// with it switched off, the parameters stay 0.
	const Case cases[] = {
		{true, true, 640, 480, withSky, 0.625f, 0.9375f},
		{true, true, 1024, 512, withSky, 1.0f, 1.0f},
		{true, true, 0, 0, withSky, 1.0f, 1.0f},
		{true, false, 640, 480, plain, 0.0f, 0.0f},
		{false, true, 640, 480, plain, 0.0f, 0.0f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.sky) + " " + std::to_string(c.enabled) + " " + std::to_string(c.width));
		g_enablePortalSky.SetBool(c.enabled);
		std::vector<std::string> map = {
			"\"classname\" \"item_objective\" \"name\" \"o\" \"inv_objective\" \"1\" \"screenshot\" \"shot\" "
			"\"camShot\" \"cam\" \"origin\" \"0 0 0\"",
			"\"classname\" \"thing\" \"name\" \"cam\" \"cameraTarget\" \"eye\" \"origin\" \"0 0 0\"",
			"\"classname\" \"thing\" \"name\" \"eye\" \"origin\" \"10 20 30\""};
		if (c.sky) map.push_back("\"classname\" \"info_portalsky\" \"name\" \"sky\" \"origin\" \"500 600 700\"");
		ASSERT_EQ(Load(map), "");
		ASSERT_EQ(c.sky, Named("sky") && Named("sky")->IsType(kaPortalSky::Type));
		ShotRenderer shots;
		shots.width = c.width;
		shots.height = c.height;
		kaRenderSystem *const engine = renderSystem;
		renderSystem = &shots;
		scenes.views.clear();
		// The shot is taken by itself shortly after the map starts, with no activation, and 400 ms
		// are enough for it.
		RunTo(gameLocal.time + 400);
		// Put back before the assertions: a failed ASSERT leaves the test at once, and
		// renderSystem would then point at a renderer that no longer exists.
		renderSystem = engine;

		EXPECT_EQ(shots.calls, c.calls);
		// The three plain calls go with one view and the four with a sky with two, hence the calls
		// less 2.
		ASSERT_EQ(scenes.views.size(), c.calls.size() - 2);
		// The sky is drawn first, so the last view is the shot itself with or without one.
		const renderView_s &shot = scenes.views.back();
		EXPECT_EQ(shot.viewOrigin, kaVec3(10, 20, 30)) << "from the camera's target";
		EXPECT_EQ(shot.width, 640);
		EXPECT_EQ(shot.height, 480);
		EXPECT_FLOAT_EQ(shot.shaderParms[4], c.parm4);
		EXPECT_FLOAT_EQ(shot.shaderParms[5], c.parm5);
		if (scenes.views.size() == 2) {
			EXPECT_EQ(scenes.views[0].viewOrigin, kaVec3(500, 600, 700)) << "from the sky's place";
			EXPECT_FLOAT_EQ(scenes.views[0].shaderParms[4], c.parm4);
			EXPECT_FLOAT_EQ(scenes.views[0].shaderParms[5], c.parm5);
		}
	}
}

TEST_F(Items, VideosAndPDAsAreAlwaysTakenAndRemoversTakeItemsFromPlayersOnly) {
	kaPlayer *player = Start({Item("item_videocd"),
		"\"classname\" \"item_videocd\" \"name\" \"v\" \"video\" \"video/intro\" \"origin\" \"0 300 -3990\"",
		"\"classname\" \"item_pda\" \"name\" \"p\" \"origin\" \"0 400 -3990\"",
		"\"classname\" \"item_key\" \"name\" \"k\" \"origin\" \"0 500 -3990\"",
		"\"classname\" \"item_remover\" \"name\" \"r\" \"remove\" \"Red key\"",
		"\"classname\" \"recorder\" \"name\" \"rec\""});
	ASSERT_TRUE(Named("i")->IsType(kaVideoCDItem::Type));
	Touch("i", player);
	EXPECT_TRUE(Named("i")->IsHidden()) << "an empty video is taken all the same";
	EXPECT_EQ(player->inventory.videos.Num(), 0);
	Touch("v", player);
	ASSERT_EQ(player->inventory.videos.Num(), 1);
	EXPECT_STREQ(player->inventory.videos[0].c_str(), "video/intro");
	Touch("p", player);
	ASSERT_EQ(player->inventory.pdas.Num(), 1);
	// The item has no key naming a PDA, and "personal" is what the player receives.
	EXPECT_STREQ(player->inventory.pdas[0].c_str(), "personal");
	ASSERT_EQ(player->inventory.pdaItemNames.Num(), 1);
	EXPECT_STREQ(player->inventory.pdaItemNames[0].c_str(), "PDA of a");

	Touch("k", player);
	ASSERT_EQ(player->inventory.items.Num(), 1);
	// An activation by an entity that is not a player has no player to take from and must leave
	// the inventory alone.
	Activate("r", Named("rec"));
	EXPECT_EQ(player->inventory.items.Num(), 1) << "another entity's trigger removes nothing";
	Activate("r", player);
	EXPECT_EQ(player->inventory.items.Num(), 0);
}

TEST_F(Items, AGiveTargetSpawnsItsItemsAndGivesThemToThePlayer) {
	// "Item2" shows that the key prefix ignores case, and "no_such_item" that an unknown
	// definition is passed over without spoiling the others.
	kaPlayer *player = Start({"\"classname\" \"target_give\" \"name\" \"g\" \"item1\" \"item_health\" "
							  "\"Item2\" \"item_key\" \"item3\" \"no_such_item\" \"onSpawn\" \"1\""});
	ASSERT_TRUE(Named("g") && Named("g")->IsType(kaTarget_Give::Type));
	// away from the map's origin, where the given items stand
	player->GetPhysics()->SetOrigin(kaVec3(0, 1000, 0));
	Tics(4);
	// Start set the health to 50 after the map had loaded, so the 25 points arrive during these
	// frames and not while loading.
	EXPECT_EQ(player->health, 75);
	// Only the key is stored; the medkit is used up as health.
	EXPECT_EQ(player->inventory.items.Num(), 1);
	kaEntity *first = nullptr;
	for (int i = 0; i < MAX_GENTITIES && !first; i++) {
		kaEntity *ent = gameLocal.entities[i];
		// Slots may be empty, so the pointer is tested first. Ten characters cover the whole
		// prefix, and whatever count follows it is ignored.
		first = ent && !kaStr::Cmpn(ent->GetName(), "givenitem_", 10) ? ent : nullptr;
	}
	EXPECT_TRUE(first) << "the items are named by the targets' shared count";
}

}  // namespace
