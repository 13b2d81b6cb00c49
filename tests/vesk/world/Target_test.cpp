// The targets: shader parameters and their toggle, colour fades and shader
// times, spawn keys written into other entities, object functions run at
// once and their errors, the end of the level, the session command, the
// wait for the attack button, the stamina rule, the field-of-view change,
// and the remove and show targets.
#include <cstring>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "vesk/SysCvar.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/world/Target.h"

namespace {

class Targets : public WorldTest {
protected:
	std::string MainScript() const override {
		return "scriptEvent string getName();\n"
			   "string order;\n"
			   "object thing { void go(); void two(float x); };\n"
			   "void thing::go() { order = order + self.getName(); }\n"
			   "void thing::two(float x) {}\n";
	}
	std::string Order() {
		const kaVarDef *def = gameLocal.program.GetDef(nullptr, "order", &def_namespace);
		return def ? std::string(reinterpret_cast<const char *>(def->value.bytePtr)) : std::string("?");
	}
};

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
	Activate("black", nullptr);
	EXPECT_EQ(a->renderEntity.shaderParms[0], 0.0f);
	EXPECT_EQ(a->renderEntity.shaderParms[2], 0.0f);
}

TEST_F(Targets, ColourFadesAndShaderTimesStartNow) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"a\" \"_color\" \"1 1 1\"",
				"\"classname\" \"target_fadeentity\" \"name\" \"fade\" \"target\" \"a\" \"_color\" \"0 0.5 0\"",
				"\"classname\" \"target_setglobalshadertime\" \"name\" \"g3\" \"globalParm\" \"3\"",
				"\"classname\" \"target_setglobalshadertime\" \"name\" \"g12\" \"globalParm\" \"12\""}),
		"");
	Tics(3);
	Activate("fade", nullptr);
	Tics(1);
	kaVec4 color;
	Named("a")->GetColor(color);
	EXPECT_EQ(color.ToVec3(), kaVec3(0.0f, 0.5f, 0.0f)) << "\"fadetime\" 0: the end colour at the first think";
	EXPECT_FALSE(Named("fade")->thinkFlags & TH_THINK);

	float parms[12];
	memcpy(parms, gameLocal.globalShaderParms, sizeof(parms));
	Activate("g3", nullptr);
	Activate("g12", nullptr);
	EXPECT_EQ(gameLocal.globalShaderParms[3], -(0.001f * float(gameLocal.time)));
	parms[3] = gameLocal.globalShaderParms[3];
	EXPECT_EQ(memcmp(parms, gameLocal.globalShaderParms, sizeof(parms)), 0) << "index 12 sets nothing";
}

TEST_F(Targets, KeyValuesAreWrittenWhenTheTextHasAKeyBeforeItsSemicolon) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"a\" \"k\" \"old\" \"gui_x\" \"old\"",
				"\"classname\" \"target_setkeyval\" \"name\" \"t\" \"target\" \"a\" \"keyval\" \"gui_x;hi\" "
				"\"keyval1\" \";lost\" \"keyval2\" \"nosemicolon\" \"keyval3\" \"k;\" \"keyval4\" \"n;a;b\""}),
		"");
	Activate("t", nullptr);
	const kaDict &args = Named("a")->spawnArgs;
	EXPECT_STREQ(args.GetString("gui_x"), "hi");
	EXPECT_STREQ(args.GetString("k", "missing"), "");
	EXPECT_STREQ(args.GetString("n"), "a;b");
	EXPECT_EQ(args.FindKey(""), nullptr);
	EXPECT_EQ(args.FindKey("nosemicolon"), nullptr);
}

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
	EXPECT_EQ(Order(), "ab") << "each before the next target, the one without a script object skipped";
	EXPECT_EQ(GameError([] { Activate("missing", nullptr); }),
		"Function 'gone' not found on entity 'a' for function call from 'missing'");
	EXPECT_EQ(GameError([] { Activate("wrong", nullptr); }),
		"Function 'two' on entity 'a' has the wrong number of parameters for function call from 'wrong'");
}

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
		g_nightmare.SetBool(false);
		ASSERT_EQ(Load({std::string("\"classname\" \"target_endlevel\" \"name\" \"t\" ") + c.keys}), "");
		logged.clear();
		Activate("t", nullptr);
		EXPECT_STREQ(gameLocal.sessionCommand.c_str(), c.command) << c.keys;
		EXPECT_EQ(g_nightmare.GetBool(), c.nightmare) << c.keys;
		if (!c.command[0]) {
			EXPECT_NE(logged.find("no nextMap key"), std::string::npos) << logged;
		}
		game->MapShutdown();
	}
	ASSERT_EQ(Load({"\"classname\" \"target_sessioncommand\" \"name\" \"t\" \"command\" \"died\""}), "");
	Activate("t", nullptr);
	EXPECT_STREQ(gameLocal.sessionCommand.c_str(), "died");
}

TEST_F(Targets, TheButtonWaitNeedsAFreshPressOfAttack) {
	LoadWithPlayer({"\"classname\" \"recorder\" \"name\" \"r\"",
		"\"classname\" \"target_waitforbutton\" \"name\" \"t\" \"target\" \"r\""});
	usercmd_t held = {};
	held.buttons = BUTTON_ATTACK;
	Tics(2, held);
	Activate("t", nullptr);
	Tics(5, held);
	EXPECT_TRUE(Recorder::shots.empty()) << "held since before the wait";
	// a press lasts two tics, whichever of the target and the player thinks first
	Tics(2);
	Tics(2, held);
	ASSERT_EQ(Recorder::shots.size(), 1u);
	EXPECT_EQ(Recorder::shots[0].activator, Player()->GetName());
	Tics(2);
	Tics(2, held);
	EXPECT_EQ(Recorder::shots.size(), 1u) << "the wait ended with the press";

	Activate("t", nullptr);
	Activate("t", nullptr);  // cancelled
	Tics(2);
	Tics(2, held);
	EXPECT_EQ(Recorder::shots.size(), 1u);
}

TEST_F(Targets, TheStaminaRuleAndTheFieldOfViewFollowThePlayer) {
	LoadWithPlayer({"\"classname\" \"target_enablestamina\" \"name\" \"on\" \"enable\" \"1\"",
		"\"classname\" \"target_enablestamina\" \"name\" \"off\"",
		"\"classname\" \"target_setfov\" \"name\" \"jump\" \"fov\" \"50\"",
		"\"classname\" \"target_setfov\" \"name\" \"slow\" \"fov\" \"50\" \"time\" \"1\""});
	Player()->spawnArgs.Set("pm_stamina", "12");
	Activate("on", nullptr);
	EXPECT_EQ(pm_stamina.GetFloat(), 12.0f);
	Activate("off", nullptr);
	EXPECT_EQ(pm_stamina.GetFloat(), 0.0f);

	Activate("jump", nullptr);
	Tics(1);
	EXPECT_EQ(Player()->influenceFov, 0.0f) << "the end value at the first think, then the normal view back";
	EXPECT_FALSE(Named("jump")->thinkFlags & TH_THINK);

	kaTarget_SetFov *slow = static_cast<kaTarget_SetFov *>(Named("slow"));
	Activate("slow", nullptr);
	const int start = gameLocal.time;
	const int from = int(Player()->DefaultFov());
	EXPECT_EQ(slow->Evaluate(float(start)), from);
	EXPECT_EQ(slow->Evaluate(float(start + 500)), from + int(float(50 - from) * 0.5f));
	EXPECT_EQ(slow->Evaluate(float(start + 1000)), 50);
	Tics(30);
	EXPECT_GT(Player()->influenceFov, 50.0f);
	EXPECT_LT(Player()->influenceFov, float(from));
	Tics(40);
	EXPECT_EQ(Player()->influenceFov, 0.0f);
}

TEST_F(Targets, RemoveAndShowTargetsGoAfterOneActivation) {
	ASSERT_EQ(Load({"\"classname\" \"thing\" \"name\" \"a\" \"hide\" \"1\"", "\"classname\" \"thing\" \"name\" \"b\"",
				"\"classname\" \"target_show\" \"name\" \"show\" \"target\" \"a\"",
				"\"classname\" \"target_remove\" \"name\" \"remove\" \"target\" \"b\""}),
		"");
	Named("a")->Hide();
	Activate("show", nullptr);
	Activate("remove", nullptr);
	EXPECT_FALSE(Named("a")->IsHidden());
	EXPECT_NE(Named("b"), nullptr) << "removed by the event queue";
	Tics(1);
	EXPECT_EQ(Named("b"), nullptr);
	EXPECT_EQ(Named("remove"), nullptr);
	EXPECT_EQ(Named("show"), nullptr);
	EXPECT_NE(Named("a"), nullptr);
}

}  // namespace
