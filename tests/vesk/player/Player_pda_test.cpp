// The story's notices and the PDA screen in the sample game's box room, on
// GUIs that record what the player writes: objectives announced and listed,
// videos and e-mails recorded once but announced each time, security and
// e-mails that need a PDA, PDAs silent while the map starts and the first
// one opening the screen; the screen's rows newest first, read PDAs grey,
// selections out of range, item rows, and the minigame's high-score e-mail.
#include <cstring>
#include <string>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPDA.h"
#include "kalib/Lexer.h"
#include "support/RecordingGui.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/world/Misc.h"

using tavro_test::RecordingGui;

namespace {

const char *const TEST_PDAS = R"(
pda pda_alpha { name "^1Alpha" fullname "Ann Alpha" post "Hangar" audio "log_alpha" email "mail_alpha" }
pda pda_beta { name "Beta" security "Red clearance" video "video_beta" }
pda pda_gamma { name "Gamma" }
email mail_alpha { from "Ann" subject "Hello" date "Today" text "Body text" }
email mail_extra { from "Bob" subject "Late" date "Later" text "More" }
audio log_alpha { name "First log" audio "sound/log_alpha" info "Log info" preview "guis/log.tga" }
video video_beta { name "Beta film" video "video/beta" audio "sound/beta" info "Film" preview "guis/beta.tga" }
)";

class PlayerPda : public SampleMap {
protected:
	void AddFiles() override {
		Add("newpdas/test.pda", TEST_PDAS);
		Add("def/test_card.def", R"(entityDef item_test_card { "spawnclass" "kaItem" "inv_carry" "1" "inv_name" "Access card" })");
	}
	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < 12; i++) {
			game->RunFrame(cmds);
		}
		kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
		if (player) {
			player->hud = &hud;
			player->pdaGui = &pda;
			player->pdaOpen = false;
		}
		return player;
	}
	static int Raised(const RecordingGui &gui, const char *event) {
		int n = 0;
		for (const std::string &e : gui.namedEvents) n += e == event;
		return n;
	}
	std::string Pda(const char *name) const { return pda.state.GetString(name, "(unset)"); }
	std::string Hud(const char *name) const { return hud.state.GetString(name, "(unset)"); }

	RecordingGui hud{"guis/hud.gui"};
	RecordingGui pda{"guis/pda.gui"};
};

TEST_F(PlayerPda, ObjectivesAreAnnouncedTwiceAndListedWithStaleRowsLeft) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	for (const char *title : {"One", "Two", "Three", "Four"}) {
		player->GiveObjective(title, va("%s text", title), va("shots/%s", title));
	}
	EXPECT_EQ(Raised(hud, "newObjective"), 8);
	EXPECT_TRUE(player->objectiveShown);

	player->objectiveShown = false;
	player->CompleteObjective("nothing open");
	EXPECT_EQ(Raised(hud, "newObjectiveComplete"), 2) << "announced even when nothing matched";
	EXPECT_TRUE(player->objectiveShown);
	EXPECT_EQ(player->inventory.objectives.Num(), 4);

	player->UpdateObjectiveInfo();
	EXPECT_EQ(Pda("objective4"), "1");
	EXPECT_EQ(Pda("objectivetitle4"), "Four");
	EXPECT_EQ(Pda("objectivetext4"), "Four text");
	EXPECT_EQ(Pda("objectiveshot4"), "shots/Four");
	const int changes = pda.stateChanges;

	player->CompleteObjective("two");  // any case
	ASSERT_EQ(player->inventory.objectives.Num(), 3);
	EXPECT_EQ(player->inventory.objectives[1].title, "Three") << "the others keep their order";
	player->UpdateObjectiveInfo();
	EXPECT_EQ(Pda("objectivetitle2"), "Three");
	EXPECT_EQ(Pda("objectivetitle3"), "Four");
	// only the first three rows are cleared: the old fourth stays
	EXPECT_EQ(Pda("objective4"), "1");
	EXPECT_EQ(Pda("objectivetitle4"), "Four");
	EXPECT_EQ(pda.stateChanges, changes + 1);
}

TEST_F(PlayerPda, VideosAndEmailsAreKeptOnceAndAnnouncedEachTime) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	kaDict disc;
	disc.Set("inv_name", "Disc");
	disc.Set("inv_icon", "guis/disc.tga");
	const int notices = player->inventory.pickupNotices.Num();
	player->GiveVideo("video_beta", &disc);
	player->GiveVideo("video_beta", nullptr);
	player->GiveVideo("", &disc);
	EXPECT_EQ(player->inventory.videos.Num(), 1);
	EXPECT_EQ(Raised(hud, "videoPickup"), 2);
	ASSERT_EQ(player->inventory.pickupNotices.Num(), notices + 1);
	EXPECT_EQ(player->inventory.pickupNotices[notices].name, "Disc");

	// without a PDA the e-mail is only recorded and security does nothing
	player->GiveEmail("mail_extra");
	player->GiveSecurity("Blue clearance");
	EXPECT_EQ(player->inventory.emails.Num(), 1);
	EXPECT_EQ(Raised(hud, "emailPickup"), 0);
	EXPECT_EQ(Raised(hud, "securityPickup"), 0);
	EXPECT_EQ(Hud("pda_security"), "(unset)");

	player->GivePDA("pda_gamma", nullptr);
	const kaDeclPDA *gamma = static_cast<const kaDeclPDA *>(declManager->FindType(DECL_PDA, "pda_gamma"));
	const int before = gamma->GetNumEmails();
	player->GiveEmail("mail_extra");
	player->GiveEmail("mail_extra");
	EXPECT_EQ(player->inventory.emails.Num(), 1);
	EXPECT_EQ(gamma->GetNumEmails(), before + 1) << "added to the first PDA once";
	EXPECT_EQ(Raised(hud, "emailPickup"), 2);
	player->GiveSecurity("Blue clearance");
	EXPECT_STREQ(gamma->GetSecurity(), "Blue clearance");
	EXPECT_EQ(Hud("pda_security"), "1");
	EXPECT_EQ(Raised(hud, "securityPickup"), 1);
	// the first PDA of a game drops what earlier ones added to it
	gamma->RemoveAddedEmailsAndVideos();
	gamma->SetSecurity("");
}

TEST_F(PlayerPda, PdasAreSilentWhileTheMapStartsAndTheFirstOpensTheScreen) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const int frame = gameLocal.framenum;
	gameLocal.framenum = 10;
	kaDict item;
	item.Set("inv_name", "Pocket PDA");
	player->GivePDA(nullptr, &item);
	gameLocal.framenum = frame;
	ASSERT_EQ(player->inventory.pdas.Num(), 1);
	EXPECT_EQ(player->inventory.pdas[0], "personal");
	EXPECT_EQ(player->inventory.pdaItemNames[0], "Pocket PDA");
	EXPECT_TRUE(hud.namedEvents.empty());
	EXPECT_FALSE(player->pdaOpen);

	// a fresh game: the first PDA after the start opens the screen
	player->inventory.pdas.Clear();
	player->GivePDA("pda_alpha", nullptr);
	EXPECT_EQ(Hud("pda"), "1");
	EXPECT_EQ(Hud("pda_text"), "Alpha") << "without its colour";
	EXPECT_EQ(Hud("pda_security"), "0");
	EXPECT_EQ(Raised(hud, "pdaPickup"), 1);
	EXPECT_TRUE(player->pdaOpen);
	EXPECT_EQ(pda.activations, 1);
	EXPECT_EQ(Raised(pda, "showPDATip"), 1);

	// a second PDA with a video announces the video
	player->GivePDA("pda_beta", nullptr);
	EXPECT_EQ(Hud("pda_security"), "1");
	EXPECT_EQ(Raised(hud, "videoPickup"), 1);
	EXPECT_EQ(Raised(pda, "showPDATip"), 1);
	EXPECT_EQ(player->inventory.videos.Num(), 1);
	EXPECT_EQ(player->inventory.videos[0], "video_beta");
}

TEST_F(PlayerPda, WithoutAPdaTheScreenShowsTheTipAndStaysClosed) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->tipShown = false;
	player->TogglePDA();
	EXPECT_FALSE(player->pdaOpen);
	EXPECT_EQ(pda.activations, 0);
	EXPECT_EQ(Raised(hud, "tipWindowUp"), 1);
	EXPECT_EQ(Hud("tiptitle"), player->spawnArgs.GetString("text_infoTitle"));
}

// Three PDAs: row 0 the first (personal), rows 1 and 2 the others newest
// first; a PDA read before is grey unless it is the one open.
TEST_F(PlayerPda, TheScreenListsPdasNewestFirstAndGreysTheOnesRead) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	for (const char *name : {"pda_gamma", "pda_beta", "pda_alpha"}) {
		player->inventory.pdas.Append(name);
	}
	kaDict *keycard = new kaDict;
	keycard->Set("inv_name", "Keycard");
	keycard->Set("inv_id_card", "card7");
	kaDict *pdaItem = new kaDict;
	pdaItem->Set("inv_name", "PDA item");
	pdaItem->Set("inv_pda", "1");
	kaDict *battery = new kaDict;
	battery->Set("inv_name", "Battery");
	player->inventory.items.Append(pdaItem);
	player->inventory.items.Append(keycard);
	player->inventory.items.Append(battery);

	player->inventory.selPDA = 1;
	player->inventory.selAudio = 5;
	player->inventory.selEmail = -1;
	player->TogglePDA();
	ASSERT_TRUE(player->pdaOpen);
	EXPECT_EQ(Pda("inv_count"), "3");
	EXPECT_EQ(Pda("inv_name_0"), "") << "the PDA item leaves its row empty";
	EXPECT_EQ(Pda("inv_name_1"), "Keycard");
	EXPECT_EQ(Pda("inv_id_1"), "card7");
	EXPECT_EQ(Pda("inv_name_2"), "Battery");
	EXPECT_EQ(Pda("weapon1"), "1");
	EXPECT_EQ(Pda("weapon3"), "0");

	// row 1 is the third PDA received
	EXPECT_EQ(Pda("listPDA_item_0"), "Gamma");
	EXPECT_EQ(Pda("listPDA_item_1"), "^1Alpha");
	EXPECT_EQ(Pda("listPDA_item_2"), "Beta");
	EXPECT_EQ(Pda("pda_name"), "Ann Alpha");
	EXPECT_EQ(Pda("pda_location"), "Hangar");
	EXPECT_EQ(Pda("audioLogCount"), "1");
	EXPECT_EQ(Pda("listPDAAudio_item_0"), "First log");
	// an audio selection beyond the logs shows the welcome picture
	EXPECT_EQ(Pda("PDAAudioIcon"), "sound/vo/video/welcome.tga");
	EXPECT_EQ(Pda("PDAAudioTitle"), "");
	EXPECT_TRUE(player->pdaAudioShader.IsEmpty());
	EXPECT_EQ(Pda("listPDAEmail_item_0"), "Ann\tHello\tToday");
	EXPECT_EQ(Pda("PDAEmailTitle"), "") << "no e-mail selected";
	EXPECT_EQ(Pda("PDASecurityClearance"), common->GetLanguageDict()->GetString("#str_00066"));

	// the next selection: the first audio log and e-mail, row 2
	pda.SetStateInt("listPDAAudio_sel_0", 0);
	pda.SetStateInt("listPDAEmail_sel_0", 0);
	player->UpdatePDAInfo(false);
	EXPECT_EQ(player->pdaAudioShader, "sound/log_alpha");
	EXPECT_EQ(Pda("PDAAudioTitle"), "First log");
	EXPECT_EQ(Pda("PDAEmailTitle"), "Hello");
	EXPECT_EQ(Pda("PDAEmailText"), "Body text");
	pda.SetStateInt("listPDA_sel_0", 2);
	player->UpdatePDAInfo(true);
	EXPECT_EQ(Pda("listPDA_item_1"), "^8^1Alpha") << "read before";
	EXPECT_EQ(Pda("listPDA_item_2"), "Beta") << "the one open now";
	EXPECT_EQ(Pda("PDASecurityClearance"), "Red clearance");
	EXPECT_EQ(Pda("pda_personal"), "0");

	// closing keeps the selections for the next opening
	player->TogglePDA();
	EXPECT_FALSE(player->pdaOpen);
	EXPECT_EQ(player->inventory.selPDA, 2);
	EXPECT_EQ(player->inventory.selAudio, 0);
	EXPECT_EQ(pda.deactivations, 1);
}

// The personal PDA shows the videos held; one that no longer resolves is
// listed as missing and the welcome picture is shown for it.
// The script's "openPDA" and impulse 19 open the screen and close it again
// in a single-player game; in multiplayer neither does anything.
TEST_F(PlayerPda, TheScriptAndTheImpulseToggleTheScreenInSinglePlayer) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.pdas.Append("pda_alpha");
	player->ProcessEvent(&EV_Player_OpenPDA);
	EXPECT_TRUE(player->pdaOpen);
	player->PerformImpulse(19);
	EXPECT_FALSE(player->pdaOpen) << "the impulse closes the open screen";
	gameLocal.isMultiplayer = true;
	player->ProcessEvent(&EV_Player_OpenPDA);
	gameLocal.isMultiplayer = false;
	EXPECT_FALSE(player->pdaOpen);
}

TEST_F(PlayerPda, ThePersonalPdaListsTheVideosHeld) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.pdas.Append("pda_gamma");
	player->inventory.videos.Append("video_beta");
	player->inventory.videos.Append("video_gone");
	player->inventory.pdaOpened = false;
	player->TogglePDA();
	EXPECT_EQ(Raised(pda, "playerPDAActive"), 1);
	EXPECT_EQ(Pda("pda_personal"), "1");
	EXPECT_EQ(Pda("listPDAVideo_item_0"), "Beta film");
	EXPECT_EQ(Pda("listPDAVideo_item_1"), "Video CD video_gone not found");
	EXPECT_EQ(Pda("PDAVideoTitle"), "Beta film");
	EXPECT_EQ(player->pdaVideoMaterial, "video/beta");
	EXPECT_EQ(player->pdaVideoSound, "sound/beta");
	player->UpdatePDAInfo(false);
	EXPECT_EQ(Raised(pda, "playerPDAActive"), 1) << "announced the first time only";
	pda.SetStateInt("listPDAVideo_sel_0", 1);
	player->UpdatePDAInfo(false);
	EXPECT_EQ(Pda("PDAVideoVid"), "sound/vo/video/welcome.tga");
	EXPECT_TRUE(player->pdaVideoMaterial.IsEmpty());
}

// The sample game's PDA lists its e-mail and its audio log on the screen.
TEST_F(PlayerPda, TheSamplePdaShowsItsEmailAndAudioLog) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.pdas.Append("personal");
	player->inventory.pdas.Append("pda_sample");
	player->inventory.selPDA = 1;
	player->inventory.selEmail = 0;
	player->inventory.selAudio = 0;
	player->TogglePDA();
	EXPECT_EQ(Pda("listPDA_item_1"), "Sample PDA");
	EXPECT_EQ(Pda("audioLogCount"), "1");
	EXPECT_EQ(Pda("listPDAAudio_item_0"), "First log");
	EXPECT_EQ(player->pdaAudioShader, "test/tone");
	EXPECT_EQ(Pda("listPDAEmail_item_0"), "Control\tWelcome\t12/29/2026");
	EXPECT_EQ(Pda("PDAEmailTitle"), "Welcome");
	EXPECT_EQ(Pda("listPDAEmail_item_1"), "") << "one e-mail";
}

// The arcade's score command gives the high-score e-mail once, at 25000.
TEST_F(PlayerPda, TheMinigameScoreGivesItsEmailOnce) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.turkeyScore = false;
	RecordingGui arcade{"guis/arcade.gui"};
	kaDict args;
	kaEntity *cabinet = gameLocal.SpawnEntityType(TestEntity::Type, &args);
	ASSERT_NE(cabinet, nullptr);
	cabinet->renderEntity.guis[0] = &arcade;
	for (const char *command : {"vattlescore 20000", "vattlescore 6000", "vattlescore 100", "zibberloncomplete"}) {
		cabinet->HandleGuiCommands(cabinet, command);
	}
	cabinet->renderEntity.guis[0] = nullptr;
	EXPECT_EQ(arcade.state.GetInt("score"), 26100);
	ASSERT_EQ(player->inventory.emails.Num(), 2);
	EXPECT_EQ(player->inventory.emails[0], "highScore");
	EXPECT_EQ(player->inventory.emails[1], "ZibberLonGameComplete");
	EXPECT_TRUE(player->inventory.turkeyScore);
}

// An item given by its class is spawned for the player, who carries it from
// the next tic on and finds it on the screen's item rows.
TEST_F(PlayerPda, AnItemGivenByClassIsCarriedAndListed) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.pdas.Append("pda_gamma");
	EXPECT_TRUE(player->GiveInventoryItem("item_test_card"));
	usercmd_t cmds[MAX_CLIENTS] = {};
	game->RunFrame(cmds);
	game->RunFrame(cmds);
	ASSERT_NE(player->FindInventoryItem("Access card"), nullptr) << logged;
	player->TogglePDA();
	EXPECT_EQ(Pda("inv_count"), "1");
	EXPECT_EQ(Pda("inv_name_0"), "Access card");
}

// Escape closes the open screen and is used up; with the screen closed it is
// not. Pain closes the open screen on the next tic.
TEST_F(PlayerPda, EscapeAndPainCloseTheScreen) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.pdas.Append("pda_gamma");
	player->TogglePDA();
	ASSERT_TRUE(player->pdaOpen);
	EXPECT_TRUE(player->HandleESC());
	EXPECT_FALSE(player->pdaOpen);
	EXPECT_FALSE(player->HandleESC());

	player->TogglePDA();
	ASSERT_TRUE(player->pdaOpen);
	usercmd_t cmds[MAX_CLIENTS] = {};
	game->RunFrame(cmds);
	EXPECT_TRUE(player->pdaOpen) << "no pain, the screen stays";
	player->AI_PAIN = true;
	game->RunFrame(cmds);
	EXPECT_FALSE(player->pdaOpen);
}

// The open screen's words: "close" closes it and still passes the word on;
// an audio log started twice ends once, a moment after the later start.
TEST_F(PlayerPda, TheScreensWordsCloseItAndPlayTheAudioLog) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const auto command = [player](const char *text, std::string &next) {
		kaLexer src(text, int(strlen(text)), "gui");
		const bool handled = player->HandleSingleGuiCommand(nullptr, &src);
		kaToken token;
		next = src.ReadToken(&token) ? token.c_str() : "";
		return handled;
	};
	std::string next;
	player->inventory.pdas.Append("pda_gamma");
	player->TogglePDA();
	ASSERT_TRUE(player->pdaOpen);
	EXPECT_EQ(player->ActiveGui(), &pda) << "the open screen takes the clicks";
	EXPECT_FALSE(command("close", next));
	EXPECT_EQ(next, "close");
	EXPECT_FALSE(player->pdaOpen);
	EXPECT_TRUE(command("playpdaaudio", next)) << "closed: nothing plays, the word is still the player's";
	EXPECT_EQ(Raised(hud, "audioLogUp"), 0);

	player->TogglePDA();
	player->pdaAudioShader = "sound/log_alpha";
	EXPECT_TRUE(command("playpdaaudio", next));
	usercmd_t cmds[MAX_CLIENTS] = {};
	for (int i = 0; i < 3; i++) {
		game->RunFrame(cmds);
	}
	EXPECT_TRUE(command("playpdaaudio", next));
	EXPECT_EQ(Raised(hud, "audioLogUp"), 2);
	for (int i = 0; i < 60; i++) {
		game->RunFrame(cmds);
	}
	EXPECT_EQ(Raised(hud, "audioLogDown"), 1) << "the first log's end was moved on";
	EXPECT_TRUE(command("stoppdaaudio", next));
	EXPECT_EQ(Raised(hud, "audioLogDown"), 2);
}

}  // namespace

// The open screen's cursor follows the mouse: each tic's motion in the user
// command (the generator's delta for that tic) reaches the screen as one
// motion event, a steady motion as one each tic, and a still mouse as none.
TEST_F(PlayerPda, TheOpenScreenTakesEachTicsMouseMotion) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.pdas.Append("pda_gamma");
	player->TogglePDA();
	ASSERT_TRUE(player->pdaOpen);
	pda.events.clear();
	usercmd_t cmds[MAX_CLIENTS] = {};
	cmds[0].mx = 7;
	cmds[0].my = -3;
	for (int i = 0; i < 3; i++) game->RunFrame(cmds);
	cmds[0].mx = cmds[0].my = 0;
	game->RunFrame(cmds);
	int moves = 0, dx = 0, dy = 0;
	for (const sysEvent_t &ev : pda.events) {
		if (ev.evType != SE_MOUSE) continue;
		moves++;
		dx += ev.evValue;
		dy += ev.evValue2;
	}
	EXPECT_EQ(moves, 3);
	EXPECT_EQ(dx, 21);
	EXPECT_EQ(dy, -9);
}

// A click on the open screen's close button: the screen answers "close",
// which the commands' generic handling takes, and the PDA closes.
TEST_F(PlayerPda, TheScreensCloseButtonClosesThePda) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->inventory.pdas.Append("pda_gamma");
	player->TogglePDA();
	ASSERT_TRUE(player->pdaOpen);
	pda.answers = {"close"};
	usercmd_t cmds[MAX_CLIENTS] = {};
	cmds[0].buttons = BUTTON_ATTACK;
	game->RunFrame(cmds);
	cmds[0].buttons = 0;
	game->RunFrame(cmds);
	EXPECT_FALSE(player->pdaOpen);
}
