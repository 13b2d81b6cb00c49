// The world entity: the map's gravity and stamina rule, the level script
// beside the map with its "main" and the functions of the "call" keys, and
// its refusal to be removed.
#include <string>

#include "WorldFixture.h"
#include "vesk/SysCvar.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/world/WorldSpawn.h"

namespace {

class WorldSpawn : public WorldTest {
protected:
	std::string MainScript() const override { return "string ran;\nvoid f_main() { ran = ran + \"m\"; }\n"; }
	std::string Ran() {
		const kaVarDef *def = gameLocal.program.GetDef(nullptr, "ran", &def_namespace);
		return def ? std::string(reinterpret_cast<const char *>(def->value.bytePtr)) : std::string("?");
	}
};

TEST_F(WorldSpawn, GravityAndStaminaComeFromTheWorldsKeys) {
	struct Case {
		const char *keys;
		float gravity;
		float stamina;  // pm_stamina before is 24
	} cases[] = {
		{"", 1066.0f, 24.0f},
		{"\"gravity\" \"0\"", 0.0f, 24.0f},
		{"\"gravity\" \"abc\"", 0.0f, 24.0f},
		{"\"gravity\" \"400.5\" \"no_stamina\" \"0\"", 400.5f, 24.0f},
		{"\"no_stamina\" \"1\"", 1066.0f, 0.0f},
	};
	for (const Case &c : cases) {
		g_gravity.SetFloat(-1.0f);
		pm_stamina.SetFloat(24.0f);
		ASSERT_EQ(Load({}, c.keys), "") << c.keys;
		EXPECT_EQ(g_gravity.GetFloat(), c.gravity) << c.keys;
		EXPECT_EQ(pm_stamina.GetFloat(), c.stamina) << c.keys;
		game->MapShutdown();
	}
}

// maps/test.script beside maps/test.map: its main first, then the "call"
// keys' functions in the order the keys stand.
TEST_F(WorldSpawn, TheLevelScriptsMainRunsBeforeTheCalledFunctions) {
	Add("maps/test.script", "void main() { ran = ran + \"M\"; }\n"
							"void f_one() { ran = ran + \"1\"; }\n"
							"void f_two() { ran = ran + \"2\"; }\n");
	LoadWithPlayer({}, "\"call2\" \"f_two\"\n\"call\" \"f_one\"\n\"callm\" \"f_main\"");
	Tics(1);
	EXPECT_EQ(Ran(), "M21m");
}

TEST_F(WorldSpawn, AMapWithoutScriptOrWithAnEmptyOneCompilesNothing) {
	struct Case {
		const char *script;  // null: no file
		bool compiled;
	} cases[] = {{nullptr, false}, {"", false}, {"void main() {}\n", true}};
	for (const Case &c : cases) {
		if (c.script) {
			Add("maps/test.script", c.script);
		}
		ASSERT_EQ(Load({}, "\"call\" \"f_main\""), "");
		bool compiled = false;
		for (int i = 0; i < gameLocal.program.NumFilenames(); i++) {
			compiled |= kaStr::Icmp(gameLocal.program.GetFilename(i), "maps/test.script") == 0;
		}
		EXPECT_EQ(compiled, c.compiled) << (c.script ? c.script : "no file");
		game->MapShutdown();
	}
}

TEST_F(WorldSpawn, AMissingCalledFunctionAndARemovalAreGameErrors) {
	EXPECT_EQ(Load({}, "\"call2\" \"f\""), "Function 'f' not found in script for 'call2' key on worldspawn");
	ASSERT_EQ(Load({}), "");
	for (const kaEventDef *ev : {&EV_Remove, &EV_SafeRemove}) {
		EXPECT_EQ(GameError([ev] { gameLocal.world->ProcessEvent(ev); }), "Tried to remove world");
	}
	EXPECT_EQ(gameLocal.entities[ENTITYNUM_WORLD], gameLocal.world);
}

}  // namespace
