// What marks a multiplayer player out on the sample game's deathmatch map:
// the colour bar its skin's name picks, the effect of its arrival, its
// weapon hidden with it while it spectates, and an FX started on one of its
// joints from the console.
#include <string>

#include "kalib/services/CmdSystem.h"
#include "support/DeathmatchPlayers.h"
#include "vesk/entities/Fx.h"
#include "vesk/weapons/Weapon.h"

namespace {

class MultiplayerIdentity : public DeathmatchPlayers {
protected:
	void AddFiles() override { Add("fx/arrival.fx", "fx fx/arrival { { duration 1 } }\n"); }
	// The FX entities bound to the player.
	static int FxOn(const kaPlayer *p) {
		int n = 0;
		for (const kaEntityFx *fx : EntitiesOf<kaEntityFx>()) {
			n += fx->GetBindMaster() == p;
		}
		return n;
	}
};

// The first colour word of the skin's name, as written, picks the row; a
// team game's skins are always red or blue.
TEST_F(MultiplayerIdentity, TheSkinsNamePicksTheColourBar) {
	kaPlayer *p = players[1];
	const struct {
		const char *skin;
		gameType_t gameType;
		int team;
		int colorIndex;
	} cases[] = {
		{"skins/characters/player/marine_mp_purple", GAME_DM, 0, 6},
		{"skins/characters/player/marine_mp_Red", GAME_DM, 0, 0},
		{"skins/greenred", GAME_DM, 0, 1},
		{"skins/orange", GAME_DM, 0, 7},
		{"", GAME_DM, 0, 0},
		{"skins/characters/player/marine_mp_purple", GAME_TDM, 0, 1},
		{"skins/characters/player/marine_mp_purple", GAME_TDM, 1, 3},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.skin);
		gameLocal.gameType = c.gameType;
		gameLocal.userInfo[1].Set("ui_skin", c.skin);
		p->team = c.team;
		p->UpdateSkinSetup(false);
		EXPECT_EQ(p->colorIndex, c.colorIndex);
		EXPECT_EQ(p->barColor, kaPlayer::colorBarTable[c.colorIndex]);
	}
	gameLocal.gameType = GAME_DM;
	EXPECT_EQ(kaPlayer::colorBarTable[3], kaVec3(0.2f, 0.5f, 0.8f));
}

// A player placed in play arrives with the definition's spawn effect bound
// to it; a spectator arrives unseen.
TEST_F(MultiplayerIdentity, APlayerArrivesWithTheSpawnEffectASpectatorWithout) {
	kaPlayer *p = players[1];
	p->spawnArgs.Set("fx_spawn", "fx/arrival");
	ASSERT_EQ(FxOn(p), 0);
	p->SpawnToPoint(p->GetPhysics()->GetOrigin(), p->viewAngles);
	EXPECT_EQ(FxOn(p), 1);
	EXPECT_EQ(p->lastTeleFxTime, gameLocal.time);
	EXPECT_TRUE(p->AI_TELEPORT);
	p->ServerSpectate(true);
	const int arrivals = FxOn(p);
	p->SpawnToPoint(p->GetPhysics()->GetOrigin(), p->viewAngles);
	EXPECT_EQ(FxOn(p), arrivals);
}

// A spectator's weapon is not seen in the world; back in play it is.
TEST_F(MultiplayerIdentity, TheWeaponInTheWorldHidesAndShowsWithItsBearer) {
	kaPlayer *p = players[1];
	const kaEntity *carried = p->weapon.GetEntity() ? p->weapon.GetEntity()->GetWorldModel() : nullptr;
	ASSERT_NE(carried, nullptr);
	ASSERT_FALSE(carried->IsHidden());
	p->ServerSpectate(true);
	EXPECT_TRUE(p->IsHidden());
	EXPECT_TRUE(carried->IsHidden());
	p->ServerSpectate(false);
	EXPECT_FALSE(p->IsHidden());
	EXPECT_FALSE(carried->IsHidden());
}

// The console's bone FX names its usage, a joint the body lacks, or starts
// the FX at the joint, bound to the player.
TEST_F(MultiplayerIdentity, TheBoneFxCommandStartsTheFxOnAJointOfTheBody) {
	cvarSystem->SetCVarBool("net_allowCheats", true);
	kaPlayer *p = players[0];
	logged.clear();
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "testBoneFx fx/arrival");
	EXPECT_NE(logged.find("usage: testBoneFx <fxName> <boneName>\n"), std::string::npos) << logged;
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "testBoneFx fx/arrival nosuchbone");
	EXPECT_NE(logged.find("Cannot find bone nosuchbone\n"), std::string::npos) << logged;
	EXPECT_EQ(FxOn(p), 0);
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "testBoneFx fx/arrival head");
	ASSERT_EQ(FxOn(p), 1);
	kaVec3 head;
	kaMat3 axis;
	ASSERT_TRUE(p->GetJointWorldTransform(p->headJointHandle, gameLocal.time, head, axis));
	EXPECT_TRUE(EntitiesOf<kaEntityFx>().back()->GetPhysics()->GetOrigin().Compare(head, 0.5f));
	cvarSystem->SetCVarBool("net_allowCheats", false);
}

}  // namespace
