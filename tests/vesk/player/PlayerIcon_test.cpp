// The icon over a multiplayer player's head, seen by the local client 0 of
// the sample game's deathmatch map: made once when the other player lags
// or chats, moved with the player while the same icon stays, replaced when
// the reason changes (lag before chat) and freed when none is left; never
// over the local client's own player or a spectator. Lag is a client
// silent for longer than net_clientMaxPrediction.
#include <vector>

#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "support/DeathmatchPlayers.h"
#include "support/NullRenderWorld.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/GameNetwork.h"

namespace {

// The network as far as the icons ask it: how long each client was silent.
class SilentClients : public kaGameNetworkNull {
public:
	int ServerGetClientTimeSinceLastPacket(int clientNum) const override { return silent[clientNum]; }
	int silent[MAX_CLIENTS] = {};
};

class ViewsWorld : public NullRenderWorld {
public:
	void RenderScene(const renderView_s *view) override { views.push_back(*view); }
	std::vector<renderView_s> views;
};

class PlayerIcons : public DeathmatchPlayers {
protected:
	void SetUp() override {
		old = gameNetwork;
		gameNetwork = &network;
		DeathmatchPlayers::SetUp();
	}
	void TearDown() override {
		DeathmatchPlayers::TearDown();
		gameNetwork = old;
	}
	// The render entity of the player's icon in the map's world, or null.
	const renderEntity_s *Icon(const kaPlayer *p) const {
		const int handle = p->playerIcon.iconHandle;
		if (handle < 0 || handle >= world->entityDefs.Num() || !world->entityDefs[handle]) {
			return nullptr;
		}
		return &world->entityDefs[handle]->parms;
	}
	const char *IconMaterial(const kaPlayer *p) const {
		const renderEntity_s *icon = Icon(p);
		return icon && icon->customMaterial ? icon->customMaterial->GetName() : "";
	}
	// The icons the world holds.
	int Icons() const {
		int n = 0;
		for (int i = 0; i < world->entityDefs.Num(); i++) {
			n += world->entityDefs[i] && world->entityDefs[i]->parms.hModel &&
				 !kaStr::Icmp(world->entityDefs[i]->parms.hModel->Name(), "_sprite");
		}
		return n;
	}

	// The views the multiplayer view of client 0 renders, the game's
	// render world recording them for the one draw.
	std::vector<renderView_s> ViewsDrawn() {
		ViewsWorld views;
		kaRenderWorld *drawing = gameRenderWorld;
		gameRenderWorld = &views;
		gameLocal.mpGame.Draw(0);
		gameRenderWorld = drawing;
		return views.views;
	}

	SilentClients network;
	kaGameNetwork *old = nullptr;
};

TEST_F(PlayerIcons, AChattingPlayersIconIsMadeOnceFollowsTheHeadAndGoes) {
	kaPlayer *other = players[1];
	ASSERT_EQ(Icons(), 0);
	other->chatting = true;
	Run(1);
	const renderEntity_s *icon = Icon(other);
	ASSERT_NE(icon, nullptr);
	EXPECT_STREQ(IconMaterial(other), "textures/icons/chat");
	EXPECT_EQ(other->playerIcon.iconType, ICON_CHAT);
	EXPECT_EQ(icon->shaderParms[8], 16.0f);
	EXPECT_EQ(icon->shaderParms[3], 1.0f);
	EXPECT_TRUE(icon->noShadow);
	// above the head, facing the local player's view
	kaVec3 head;
	kaMat3 headAxis;
	ASSERT_TRUE(other->GetJointWorldTransform(other->headJointHandle, gameLocal.time, head, headAxis));
	EXPECT_NEAR(icon->origin.z, head.z + 16.0f, 0.01f);
	EXPECT_TRUE(icon->axis.Compare(players[0]->GetRenderView()->viewAxis, 0.001f));

	// moved, not made again, as the player walks
	const int handle = other->playerIcon.iconHandle;
	const kaVec3 before = icon->origin;
	other->SetOrigin(other->GetPhysics()->GetOrigin() + kaVec3(0.0f, 40.0f, 0.0f));
	Run(2);
	EXPECT_EQ(other->playerIcon.iconHandle, handle);
	EXPECT_EQ(Icons(), 1);
	ASSERT_NE(Icon(other), nullptr);
	EXPECT_NEAR(Icon(other)->origin.y, before.y + 40.0f, 0.5f);

	other->chatting = false;
	Run(1);
	EXPECT_EQ(other->playerIcon.iconHandle, -1);
	EXPECT_EQ(other->playerIcon.iconType, ICON_NONE);
	EXPECT_EQ(Icons(), 0);
}

TEST_F(PlayerIcons, LagWinsOverChatAndTheChatIconComesBackWhenTheLagEnds) {
	kaPlayer *other = players[1];
	other->chatting = true;
	network.silent[1] = 5000;
	Run(1);
	EXPECT_TRUE(other->clientLagging);
	EXPECT_STREQ(IconMaterial(other), "textures/icons/lag");
	network.silent[1] = 0;
	Run(1);
	EXPECT_FALSE(other->clientLagging);
	EXPECT_STREQ(IconMaterial(other), "textures/icons/chat");
	EXPECT_EQ(Icons(), 1);
}

TEST_F(PlayerIcons, AClientLagsOnlyWhenSilentForLongerThanItsPrediction) {
	const struct {
		int maxPrediction;
		int silent;
		bool lagging;
	} cases[] = {
		{1000, 1000, false},
		{1000, 1001, true},
		{1000, 0, false},
		{200, 201, true},
		{200, 200, false},
	};
	for (const auto &c : cases) {
		cvarSystem->SetCVarInteger("net_clientMaxPrediction", c.maxPrediction);
		network.silent[1] = c.silent;
		Run(1);
		EXPECT_EQ(players[1]->clientLagging, c.lagging) << c.maxPrediction << " " << c.silent;
		EXPECT_EQ(Icon(players[1]) != nullptr, c.lagging) << c.maxPrediction << " " << c.silent;
	}
	cvarSystem->SetCVarInteger("net_clientMaxPrediction", 1000);
}

// The local client's own player, a spectator and a body without a head
// show nothing, whatever they do.
TEST_F(PlayerIcons, NoIconOverTheOwnPlayerASpectatorOrAHeadlessBody) {
	players[0]->chatting = true;
	network.silent[0] = 5000;
	Run(1);
	EXPECT_TRUE(players[0]->clientLagging);
	EXPECT_FALSE(players[0]->NeedsIcon());
	EXPECT_EQ(Icon(players[0]), nullptr);

	kaPlayer *other = players[1];
	other->chatting = true;
	other->spectating = true;
	other->DrawPlayerIcons();
	EXPECT_TRUE(other->NeedsIcon());
	EXPECT_EQ(Icon(other), nullptr);
	other->spectating = false;

	other->headJointHandle = kaActor::NO_JOINT;
	other->DrawPlayerIcons();
	EXPECT_EQ(Icon(other), nullptr);
	EXPECT_EQ(Icons(), 0);
}

// The multiplayer view hides the icons no one needs before it draws; a
// spectator following a player sees that player's view under its own HUD.
TEST_F(PlayerIcons, TheViewHidesUnneededIconsAndASpectatorSeesTheFollowedPlayer) {
	kaPlayer *other = players[1];
	other->chatting = true;
	Run(1);
	ASSERT_GE(other->playerIcon.iconHandle, 0);
	other->chatting = false;
	ViewsDrawn();
	EXPECT_EQ(other->playerIcon.iconHandle, -1);

	const std::vector<renderView_s> own = ViewsDrawn();
	ASSERT_EQ(own.size(), 1u);
	EXPECT_TRUE(own[0].viewOrigin.Compare(players[0]->GetRenderView()->viewOrigin, 0.01f));
	players[0]->ServerSpectate(true);
	Run(1);
	players[0]->spectator = 1;
	const std::vector<renderView_s> followed = ViewsDrawn();
	ASSERT_EQ(followed.size(), 1u);
	EXPECT_TRUE(followed[0].viewOrigin.Compare(other->GetRenderView()->viewOrigin, 0.01f));
	players[0]->spectator = 7;
	EXPECT_TRUE(ViewsDrawn().empty()) << "nobody to follow";
}

// An icon object takes its render entity with it.
TEST_F(PlayerIcons, AnIconGoesWithItsObject) {
	{
		kaPlayerIcon icon;
		ASSERT_TRUE(icon.CreateIcon(players[1], ICON_CHAT, vec3_origin, mat3_identity));
		EXPECT_FALSE(icon.CreateIcon(players[1], ICON_CHAT, vec3_origin, mat3_identity));
		EXPECT_EQ(Icons(), 1);
	}
	EXPECT_EQ(Icons(), 0);
}

}  // namespace
