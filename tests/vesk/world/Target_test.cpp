// The targets: shader parameters and their toggle, colour fades and shader
// times, spawn keys written into other entities, object functions run at
// once and their errors, the end of the level, the session command, the
// wait for the attack button, the stamina rule, the field-of-view change,
// the remove and show targets, the door locks, and what the targets give
// or take from the player: tips, e-mails, the objective, weapons and the
// triggers of other levels.
#include <cstring>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "support/RecordingGui.h"
#include "vesk/SysCvar.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/world/Mover.h"
#include "vesk/world/Target.h"
#include "vesk/world/WorldSpawn.h"

namespace {

class Targets : public WorldTest {
protected:
	// go() adds the name of its entity to the global string order, so the string tells which
	// objects were called and in what sequence. two() takes a parameter that the target does not
	// pass, which makes the call with the wrong count.
	std::string MainScript() const override {
		return "scriptEvent string getName();\n"
			   "string order;\n"
			   "object thing { void go(); void two(float x); };\n"
			   "void thing::go() { order = order + self.getName(); }\n"
			   "void thing::two(float x) {}\n";
	}
	// Maps name these classes by "classname", so each needs a definition that leads to its spawn
	// class. The weapons are empty definitions, since the tests need little more than their names.
	std::string OwnDefs() const override {
		return "entityDef target_lock_door { \"spawnclass\" \"kaTarget_LockDoor\" }\n"
			   "entityDef target_give_email { \"spawnclass\" \"kaTarget_GiveEmail\" }\n"
			   "entityDef target_setprimaryobjective { \"spawnclass\" \"kaTarget_SetPrimaryObjective\" }\n"
			   "entityDef target_tip { \"spawnclass\" \"kaTarget_Tip\" }\n"
			   "entityDef target_give_security { \"spawnclass\" \"kaTarget_GiveSecurity\" }\n"
			   "entityDef target_enablelevelweapons { \"spawnclass\" \"kaTarget_EnableLevelWeapons\" }\n"
			   "entityDef target_removeweapons { \"spawnclass\" \"kaTarget_RemoveWeapons\" }\n"
			   "entityDef target_levelTrigger { \"spawnclass\" \"kaTarget_LevelTrigger\" }\n"
			   "entityDef weapon_fists { }\nentityDef weapon_pistol { }\nentityDef weapon_shotgun { }\n";
	}
	// Reads the script's global string straight from the program's memory. The "?" for a missing
	// variable keeps a failed lookup apart from an empty string, which means that nothing was
	// called.
	std::string Order() {
		const kaVarDef *def = gameLocal.program.GetDef(nullptr, "order", &def_namespace);
		return def ? std::string(reinterpret_cast<const char *>(def->value.bytePtr)) : std::string("?");
	}
};

// The target writes the value of its key and then turns a 1 in that key into a 0 or the reverse,
// so the next activation writes the opposite. shaderParm3 goes 1, 0 on the entity while the key
// reads "0.000000", then "1.000000".
TEST_F(Targets, AToggledShaderParameterStoresTheOtherValueForNextTime) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"a\" \"_color\" \"0.5 0.5 0.5\"",
				"\"classname\" \"target_setshaderparm\" \"name\" \"t\" \"target\" \"a\" \"shaderParm3\" \"1\" "
				"\"shaderParm5\" \"0.25\" \"toggle\" \"1\"",
				"\"classname\" \"target_setshaderparm\" \"name\" \"black\" \"target\" \"a\" \"_color\" \"0 0 0\""}),
		"");
	kaEntity *a = Named("a");
	Activate("t", nullptr);
	EXPECT_EQ(a->renderEntity.shaderParms[3], 1.0f);
	EXPECT_EQ(a->renderEntity.shaderParms[5], 0.25f);
	EXPECT_STREQ(Named("t")->spawnArgs.GetString("shaderParm3"), "0.000000");
	EXPECT_STREQ(Named("t")->spawnArgs.GetString("shaderParm5"), "0.25") << "only 0 and 1 toggle";
	EXPECT_EQ(a->renderEntity.shaderParms[0], 0.5f) << "no \"_color\": the colour stays";
	Activate("t", nullptr);
	EXPECT_EQ(a->renderEntity.shaderParms[3], 0.0f);
	EXPECT_STREQ(Named("t")->spawnArgs.GetString("shaderParm3"), "1.000000");
	// What counts is that the "_color" key is there and not that it is above zero: black is
	// written to the colour slots too.
	Activate("black", nullptr);
	EXPECT_EQ(a->renderEntity.shaderParms[0], 0.0f);
	EXPECT_EQ(a->renderEntity.shaderParms[2], 0.0f);
}

// One fade without a duration and two global shader times, one with an index in range and one just
// past the end.
TEST_F(Targets, ColourFadesAndShaderTimesStartNow) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"a\" \"_color\" \"1 1 1\"",
				"\"classname\" \"target_fadeentity\" \"name\" \"fade\" \"target\" \"a\" \"_color\" \"0 0.5 0\"",
				"\"classname\" \"target_setglobalshadertime\" \"name\" \"g3\" \"globalParm\" \"3\"",
				"\"classname\" \"target_setglobalshadertime\" \"name\" \"g12\" \"globalParm\" \"12\""}),
		"");
	Tics(3);
	Activate("fade", nullptr);
	// The fade is applied when the target thinks and not in the activation, so one tic has to run
	// first.
	Tics(1);
	kaVec4 color;
	Named("a")->GetColor(color);
	EXPECT_EQ(color.ToVec3(), kaVec3(0.0f, 0.5f, 0.0f)) << "\"fadetime\" 0: the end colour at the first think";
	EXPECT_FALSE(Named("fade")->thinkFlags & TH_THINK);

	// A copy of all twelve slots, 0 to 11, so that a write to the wrong one can be found.
	float parms[12];
	memcpy(parms, gameLocal.globalShaderParms, sizeof(parms));
	Activate("g3", nullptr);
	Activate("g12", nullptr);
	// The parameter holds the negative of the time in seconds, so time plus parameter counts up
	// from 0 at the activation. The same float expression is used here, which allows an exact
	// comparison.
	EXPECT_EQ(gameLocal.globalShaderParms[3], -(0.001f * float(gameLocal.time)));
	// Slot 3 is the one change allowed; with it carried over, the two arrays must match byte for
	// byte.
	parms[3] = gameLocal.globalShaderParms[3];
	EXPECT_EQ(memcmp(parms, gameLocal.globalShaderParms, sizeof(parms)), 0) << "index 12 sets nothing";
}

// The text is split at the first semicolon: "gui_x;hi" sets gui_x to "hi" and "n;a;b" sets n to
// "a;b". Text without a semicolon, or with nothing before it, is skipped.
TEST_F(Targets, KeyValuesAreWrittenWhenTheTextHasAKeyBeforeItsSemicolon) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"a\" \"k\" \"old\" \"gui_x\" \"old\"",
				"\"classname\" \"target_setkeyval\" \"name\" \"t\" \"target\" \"a\" \"keyval\" \"gui_x;hi\" "
				"\"keyval1\" \";lost\" \"keyval2\" \"nosemicolon\" \"keyval3\" \"k;\" \"keyval4\" \"n;a;b\""}),
		"");
	Activate("t", nullptr);
	const kaDict &args = Named("a")->spawnArgs;
	EXPECT_STREQ(args.GetString("gui_x"), "hi");
	// "k;" replaces "old" with an empty value. The default "missing" tells that apart from a key
	// that was removed.
	EXPECT_STREQ(args.GetString("k", "missing"), "");
	EXPECT_STREQ(args.GetString("n"), "a;b");
	EXPECT_EQ(args.FindKey(""), nullptr);
	EXPECT_EQ(args.FindKey("nosemicolon"), nullptr);
}

// The entities are listed as b, plain, a but targeted as a, plain, b, so "ab" shows that the order
// of the target keys decides and not that of the map.
TEST_F(Targets, ObjectFunctionsRunAtOnceInTargetOrderOrStopTheMap) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"b\" \"scriptobject\" \"thing\"",
				"\"classname\" \"thing\" \"name\" \"plain\"",
				"\"classname\" \"thing\" \"name\" \"a\" \"scriptobject\" \"thing\"",
				"\"classname\" \"target_callobjectfunction\" \"name\" \"t\" \"call\" \"go\" \"target\" \"a\" "
				"\"target1\" \"plain\" \"target2\" \"b\"",
				"\"classname\" \"target_callobjectfunction\" \"name\" \"missing\" \"call\" \"gone\" \"target\" \"a\"",
				"\"classname\" \"target_callobjectfunction\" \"name\" \"wrong\" \"call\" \"two\" \"target\" \"a\""}),
		"");
	Activate("t", nullptr);
	// No tic has run since the activation, so calls left for a later frame would give an empty
	// string here.
	EXPECT_EQ(Order(), "ab") << "each before the next target, the one without a script object skipped";
	// Both mistakes end in a game error, which GameError() catches and returns as text. The
	// message names the function, the entity and the calling target.
	EXPECT_EQ(GameError([] { Activate("missing", nullptr); }),
		"Function 'gone' not found on entity 'a' for function call from 'missing'");
	EXPECT_EQ(GameError([] { Activate("wrong", nullptr); }),
		"Function 'two' on entity 'a' has the wrong number of parameters for function call from 'wrong'");
}

// "nextMap" becomes a map or devmap command. "endOfGame" takes precedence over it: the session
// disconnects and g_nightmare is switched on. Without either key there is no command, just a
// message in the log.
TEST_F(Targets, TheEndOfTheLevelIsTheSessionsCommand) {
	struct Case {
		const char *keys;
		const char *command;
		bool nightmare;
	} cases[] = {
		{"\"nextMap\" \"m2\"", "map m2", false},
		{"\"nextMap\" \"m2\" \"devmap\" \"1\"", "devmap m2", false},
		{"\"nextMap\" \"m2\" \"endOfGame\" \"1\"", "disconnect", true},
		{"", "", false},
	};
	for (const Case &c : cases) {
		// A cvar keeps its value from one map to the next, so the case that switches it on would
		// otherwise colour the one after it.
		g_nightmare.SetBool(false);
		ASSERT_EQ(Load({std::string("\"classname\" \"target_endlevel\" \"name\" \"t\" ") + c.keys}), "");
		// Cleared after the load, so the search below sees what the activation itself logged.
		logged.clear();
		Activate("t", nullptr);
		EXPECT_STREQ(gameLocal.sessionCommand.c_str(), c.command) << c.keys;
		EXPECT_EQ(g_nightmare.GetBool(), c.nightmare) << c.keys;
		if (!c.command[0]) {
			EXPECT_NE(logged.find("no nextMap key"), std::string::npos) << logged;
		}
		// Ends this map before the next pass loads its own.
		game->MapShutdown();
	}
	// This target hands its "command" to the session word for word.
	ASSERT_EQ(Load({"\"classname\" \"target_sessioncommand\" \"name\" \"t\" \"command\" \"died\""}), "");
	Activate("t", nullptr);
	EXPECT_STREQ(gameLocal.sessionCommand.c_str(), "died");
}

// A button already down does not count: attack must be seen released and then pressed while the
// target waits. A press ends the wait, and so does a second activation.
TEST_F(Targets, TheButtonWaitNeedsAFreshPressOfAttack) {
	LoadWithPlayer({"\"classname\" \"recorder\" \"name\" \"r\"",
		"\"classname\" \"target_waitforbutton\" \"name\" \"t\" \"target\" \"r\""});
	usercmd_t held = {};
	held.buttons = BUTTON_ATTACK;
	// The button goes down before the wait starts and stays down through the five tics after it.
	Tics(2, held);
	Activate("t", nullptr);
	Tics(5, held);
	EXPECT_TRUE(Recorder::shots.empty()) << "held since before the wait";
	// a press lasts two tics, whichever of the target and the player thinks first
	Tics(2);
	// The two tics without the button before this line were the release, so this is the fresh
	// press.
	Tics(2, held);
	ASSERT_EQ(Recorder::shots.size(), 1u);
	// The target was activated with a null activator, so the name shows that it passes the player
	// on as the one who fired it.
	EXPECT_EQ(Recorder::shots[0].activator, Player()->GetName());
	Tics(2);
	Tics(2, held);
	EXPECT_EQ(Recorder::shots.size(), 1u) << "the wait ended with the press";

	Activate("t", nullptr);
	Activate("t", nullptr);  // cancelled
	Tics(2);
	// A full release and press, the same that fired the recorder before, now has no effect because
	// the second activation ended the wait.
	Tics(2, held);
	EXPECT_EQ(Recorder::shots.size(), 1u);
}

// With "enable" the stamina cvar takes the player's own "pm_stamina" key; without it the cvar
// becomes 0.
TEST_F(Targets, TheStaminaRuleAndTheFieldOfViewFollowThePlayer) {
	LoadWithPlayer({"\"classname\" \"target_enablestamina\" \"name\" \"on\" \"enable\" \"1\"",
		"\"classname\" \"target_enablestamina\" \"name\" \"off\"",
		"\"classname\" \"target_setfov\" \"name\" \"jump\" \"fov\" \"50\"",
		"\"classname\" \"target_setfov\" \"name\" \"slow\" \"fov\" \"50\" \"time\" \"1\""});
	// 12 is set here so that the value can be traced to the player's key.
	Player()->spawnArgs.Set("pm_stamina", "12");
	Activate("on", nullptr);
	EXPECT_EQ(pm_stamina.GetFloat(), 12.0f);
	Activate("off", nullptr);
	EXPECT_EQ(pm_stamina.GetFloat(), 0.0f);

	// Without "time" the change has no length: the first think reaches 50 and gives the view back
	// in one go, so 0 is what can be seen after the tic.
	Activate("jump", nullptr);
	Tics(1);
	EXPECT_EQ(Player()->influenceFov, 0.0f) << "the end value at the first think, then the normal view back";
	EXPECT_FALSE(Named("jump")->thinkFlags & TH_THINK);

	kaTarget_SetFov *slow = static_cast<kaTarget_SetFov *>(Named("slow"));
	Activate("slow", nullptr);
	// Taken right after the activation with no tic between, so it is also the time at which the
	// change starts.
	const int start = gameLocal.time;
	const int from = int(Player()->DefaultFov());
	EXPECT_EQ(slow->Evaluate(float(start)), from);
	// The distance covered is cut to a whole number before it is added: from 90 degrees, halfway
	// is 90 + int(-40 * 0.5) = 70.
	EXPECT_EQ(slow->Evaluate(float(start + 500)), from + int(float(50 - from) * 0.5f));
	EXPECT_EQ(slow->Evaluate(float(start + 1000)), 50);
	// Thirty tics are about half of the second, so the view lies strictly between its two ends.
	Tics(30);
	EXPECT_GT(Player()->influenceFov, 50.0f);
	EXPECT_LT(Player()->influenceFov, float(from));
	// Seventy tics in all take the time past the second, after which the override is gone.
	Tics(40);
	EXPECT_EQ(Player()->influenceFov, 0.0f);
}

// Without a local player (a dedicated server) the field-of-view change still
// ends on time and the target stops thinking.
TEST_F(Targets, TheFieldOfViewTargetStopsWithoutALocalPlayer) {
	// "time" is 0.1 s, which the ten tics below outlast.
	ASSERT_EQ(Load({"\"classname\" \"target_setfov\" \"name\" \"fov\" \"fov\" \"50\" \"time\" \"0.1\""}), "");
	ASSERT_EQ(gameLocal.GetLocalPlayer(), nullptr);
	Activate("fov", nullptr);
	// Thinking starts with the activation even when there is no player whose view could change.
	EXPECT_TRUE(Named("fov")->thinkFlags & TH_THINK);
	Tics(10);
	EXPECT_FALSE(Named("fov")->thinkFlags & TH_THINK);
}

// Both targets work on their entity and then remove themselves, so neither can be used twice.
TEST_F(Targets, RemoveAndShowTargetsGoAfterOneActivation) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"a\" \"hide\" \"1\"", "\"classname\" \"thing\" \"name\" \"b\"",
				"\"classname\" \"target_show\" \"name\" \"show\" \"target\" \"a\"",
				"\"classname\" \"target_remove\" \"name\" \"remove\" \"target\" \"b\""}),
		"");
	// Hidden by a direct call, so the test does not depend on how the class "thing" treats its
	// "hide" key.
	Named("a")->Hide();
	Activate("show", nullptr);
	Activate("remove", nullptr);
	EXPECT_FALSE(Named("a")->IsHidden());
	// The removal is posted as an event, so the entity can still be found by name until the queue
	// runs in the next tic.
	EXPECT_NE(Named("b"), nullptr) << "removed by the event queue";
	Tics(1);
	EXPECT_EQ(Named("b"), nullptr);
	EXPECT_EQ(Named("remove"), nullptr);
	EXPECT_EQ(Named("show"), nullptr);
	// The shown entity stays: what goes is the target that showed it.
	EXPECT_NE(Named("a"), nullptr);
}

// A door with any lock value becomes 0 and an unlocked one takes the target's "locked" value.
// "shut" starts at 1 and goes 0, 2, 0, so its first value does not come back.
TEST_F(Targets, ALockTargetUnlocksLockedDoorsAndLocksTheOthers) {
	ASSERT_EQ(Load({"\"classname\" \"func_door\" " +
						BrushEntity("open", "\"angle\" \"90\"", kaVec3(546, -32, 0), kaVec3(548, 32, 64)),
				"\"classname\" \"func_door\" " + BrushEntity("shut", "\"angle\" \"90\" \"locked\" \"1\"",
														   kaVec3(646, -32, 0), kaVec3(648, 32, 64)),
				"\"classname\" \"thing\" \"name\" \"a\"",
				"\"classname\" \"target_lock_door\" \"name\" \"t\" \"locked\" \"2\" \"target\" \"open\" "
				"\"target1\" \"shut\" \"target2\" \"a\""}),
		"");
	kaDoor *open = static_cast<kaDoor *>(Named("open"));
	kaDoor *shut = static_cast<kaDoor *>(Named("shut"));
	const struct {
		int open, shut;
	} after[] = {{2, 0}, {0, 2}, {2, 0}};
	for (const auto &want : after) {
		Activate("t", nullptr);
		EXPECT_EQ(open->IsLocked(), want.open);
		EXPECT_EQ(shut->IsLocked(), want.shut);
	}
	EXPECT_EQ(Named("a")->spawnArgs.FindKey("locked"), nullptr) << "not a door";
}

// The player with a HUD and a PDA screen that record what is written, and
// no clipping, so that he stays where a test puts him.
class PlayerTargets : public Targets {
protected:
	// Loads the map and lets the player settle for two tics before his GUIs are replaced. He holds
	// plain pointers to hud and pda, which belong to the fixture and outlast the test's body.
	void Spawn(const std::vector<std::string> &entities) {
		LoadWithPlayer(entities);
		Tics(2);
		ASSERT_NE(Player(), nullptr);
		Player()->hud = &hud;
		Player()->pdaGui = &pda;
		Player()->noclip = true;
	}
	// Tics enough for the game time to pass `ms`.
	void For(int ms) {
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tics(1);
		}
	}
	tavro_test::RecordingGui hud{"guis/hud.gui"};
	tavro_test::RecordingGui pda{"guis/pda.gui"};
};

// From the activation: at 2 s the tip notes where the player stands, and from then on it hides
// once he is more than 96 units away. The second tip finds the HUD taken at 0 s and tries again at
// 5.1 s.
TEST_F(PlayerTargets, ATipStaysUntilThePlayerWalksAwayAndTheNextWaitsForIt) {
	Spawn({"\"classname\" \"target_tip\" \"name\" \"tip\" \"text_title\" \"T\" \"text_tip\" \"walk on\"",
		"\"classname\" \"target_tip\" \"name\" \"next\" \"text_tip\" \"second\""});
	kaPlayer *player = Player();
	player->SetOrigin(kaVec3(0, 0, 0));
	Activate("tip", nullptr);
	EXPECT_TRUE(player->tipShown);
	EXPECT_STREQ(hud.state.GetString("tip"), "walk on");
	EXPECT_STREQ(hud.state.GetString("tiptitle"), "T");
	// Activated while the first tip is up, so its text must wait.
	Activate("next", nullptr);
	EXPECT_STREQ(hud.state.GetString("tip"), "walk on") << "the HUD is taken";

	// Stops short of 2 s to take the player's position; the next 150 ms carry the time past the
	// moment when the tip notes it.
	For(1900);
	const kaVec3 stood = player->GetPhysics()->GetOrigin();
	For(150);
	const kaVec3 tipOrigin = static_cast<kaTarget_Tip *>(Named("tip"))->TipOrigin();
	EXPECT_LT((tipOrigin - stood).Length(), 1.0f) << "where he stood at 2 s";
	// 60 units off is inside the limit, so a whole second passes without the tip going.
	player->SetOrigin(tipOrigin + kaVec3(60, 0, 0));
	For(1000);
	EXPECT_TRUE(player->tipShown) << "within 96 units";
	// 140 units from the noted place is outside the limit, and the tip hides within 150 ms.
	player->SetOrigin(tipOrigin + kaVec3(0, 140, 0));
	For(150);
	EXPECT_FALSE(player->tipShown);
	// the second tip tries again 5.1 s after its activation
	For(5100 - 3200 + 50);
	// About 3200 ms had gone by before the last wait (1900 + 150 + 1000 + 150), which brings the
	// time to 5150 ms, just after the retry.
	EXPECT_TRUE(player->tipShown);
	EXPECT_STREQ(hud.state.GetString("tip"), "second");
}

// "back" is a second tip that is not activated, so a position found in it can come from nowhere
// but the restore.
TEST_F(PlayerTargets, ATipKeepsWhereThePlayerStoodInASave) {
	Spawn({"\"classname\" \"target_tip\" \"name\" \"tip\"", "\"classname\" \"target_tip\" \"name\" \"back\""});
	Player()->SetOrigin(kaVec3(16, -8, 4));
	Activate("tip", nullptr);
	// The position is noted 2 s after the activation, so the save has to come later than that.
	For(2050);
	kaTarget_Tip *tip = static_cast<kaTarget_Tip *>(Named("tip"));
	kaFile_Memory out("tip.sav");
	{
		// The block ends the save object before its bytes are read back from the file in memory.
		kaSaveGame save(&out);
		tip->Save(&save);
	}
	kaFile_Memory in("tip.sav", out.GetDataPtr(), out.Length());
	kaRestoreGame restore(&in);
	kaTarget_Tip *back = static_cast<kaTarget_Tip *>(Named("back"));
	back->Restore(&restore);
	EXPECT_EQ(back->TipOrigin(), tip->TipOrigin());
	// Without this check two origins left at the same default value would also pass as equal.
	EXPECT_EQ(back->TipOrigin().x, 16.0f);
}

// An e-mail for a player without a PDA turns into a tip made of "text_infoTitle" and
// "text_PDANeeded". The objective goes to the PDA screen, and the level trigger is stored with the
// player until its event is processed.
TEST_F(PlayerTargets, TheEmailWithoutAPdaTheObjectiveAndTheOtherLevelsTrigger) {
	Spawn({"\"classname\" \"target_give_email\" \"name\" \"mail\" \"email\" \"mail_x\" \"text_infoTitle\" "
		   "\"No PDA\" \"text_PDANeeded\" \"find one\"",
		"\"classname\" \"target_setprimaryobjective\" \"name\" \"goal\" \"text\" \"reach the lab\"",
		"\"classname\" \"target_setprimaryobjective\" \"name\" \"plain\"",
		"\"classname\" \"target_levelTrigger\" \"name\" \"arm\" \"levelName\" \"test\" \"triggerName\" \"r\"",
		"\"classname\" \"target_give_security\" \"name\" \"sec\" \"text_security\" \"red\"",
		"\"classname\" \"recorder\" \"name\" \"r\""});
	kaPlayer *player = Player();
	// The rest relies on this: the tip appears because there is no PDA to take the e-mail.
	ASSERT_EQ(player->GetPDA(), nullptr);
	Activate("mail", nullptr);
	EXPECT_TRUE(player->tipShown);
	EXPECT_STREQ(hud.state.GetString("tip"), "find one");
	EXPECT_STREQ(hud.state.GetString("tiptitle"), "No PDA");
	// The player has not moved, so the tip goes by time and not by distance.
	For(5100);
	EXPECT_FALSE(player->tipShown) << "hides itself";
	Activate("sec", nullptr);  // nowhere to write it: nothing happens

	Activate("goal", nullptr);
	EXPECT_STREQ(pda.state.GetString("missionobjective"), "reach the lab");
	Activate("plain", nullptr);
	// "plain" has no "text" key and falls back to a text of the language dictionary, which also
	// replaces the objective written before.
	EXPECT_STREQ(pda.state.GetString("missionobjective"), common->GetLanguageDict()->GetString("#str_04253"));

	Activate("arm", nullptr);
	// The activation just stores the pair of level and trigger names; the recorder is fired later
	// by the player's event.
	ASSERT_EQ(player->inventory.levelTriggers.Num(), 1);
	EXPECT_STREQ(player->inventory.levelTriggers[0].levelName.c_str(), "test");
	player->ProcessEvent(&EV_Player_LevelTrigger);
	Tics(1);
	ASSERT_EQ(Recorder::shots.size(), 1u) << "fired on the map of that name";
	EXPECT_EQ(Recorder::shots[0].activator, player->GetName());
}

// Bit n of weaponBits stands for the weapon in the player's key "def_weapon" plus n. The first
// target clears bits, the other two switch the use of weapons off and on.
TEST_F(PlayerTargets, WeaponsAreTakenAwayAndGivenBack) {
	// The values of "weapon" and "weapon_2" name keys of the player, not weapons: "def_weapon2"
	// leads to slot 2.
	Spawn({"\"classname\" \"target_removeweapons\" \"name\" \"strip\" \"weapon\" \"def_weapon2\" "
		   "\"weapon_2\" \"def_weapon3\"",
		"\"classname\" \"target_enablelevelweapons\" \"name\" \"off\" \"disable\" \"1\"",
		"\"classname\" \"target_enablelevelweapons\" \"name\" \"on\" \"weapon\" \"weapon_pistol\""});
	kaPlayer *player = Player();
	player->spawnArgs.Set("def_weapon0", "weapon_fists");
	player->spawnArgs.Set("def_weapon2", "weapon_pistol");
	player->spawnArgs.Set("def_weapon3", "weapon_shotgun");
	player->fistsSlot = 0;
	// 1, 4 and 8 are slots 0, 2 and 3: fists, pistol and shotgun. Taking away slots 2 and 3 leaves
	// 13 - 4 - 8 = 1.
	player->inventory.weaponBits = 1 | 4 | 8;
	player->idealWeapon = 2;
	Activate("strip", nullptr);
	EXPECT_EQ(player->inventory.weaponBits, 1);
	// The weapon in use, slot 2, was among those taken, so the choice falls back to fistsSlot.
	EXPECT_EQ(player->idealWeapon, 0) << "the fists";

	Activate("off", nullptr);
	EXPECT_FALSE(player->weaponsEnabled);
	// The switch is also kept as a key of the world entity, apart from the player's own flag, and
	// both have to change together.
	EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "1");
	// Bit 4 is slot 2, the pistol, handed back so that the "weapon" named by "on" is one the
	// player has.
	player->inventory.weaponBits |= 4;
	Activate("on", nullptr);
	EXPECT_TRUE(player->weaponsEnabled);
	EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "0");
	EXPECT_EQ(player->idealWeapon, 0) << "the weapon is chosen half a second later";
	// only the event queue runs on: the test weapons have no scripts to raise
	gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = gameLocal.time + 550;
	// The clocks now stand 550 ms later, past the half second of the posted choice. Both queues
	// are served, the normal and the fast one, and slot 2 is chosen.
	kaEvent::ServiceEvents();
	kaEvent::ServiceFastEvents();
	EXPECT_EQ(player->idealWeapon, 2) << logged;
}

}  // namespace
