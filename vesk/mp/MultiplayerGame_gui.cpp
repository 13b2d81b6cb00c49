// What a multiplayer player sees of the rules: the view with its HUD's
// match lines, the open menu, the spectator screen, the scoreboard while its
// key is held or the match is in review, and the chat display.
#include <algorithm>

#include "framework/services/UserInterface.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/player/Player.h"

namespace {

const char *Lang(const char *key) {
	return common->GetLanguageDict()->GetString(key);
}

int Clamp(int value, int low, int high) {
	return std::min(high, std::max(low, value));
}

}  // namespace

// Without a UI manager the pointers stay as they are, which is why the drawing code tests each GUI
// before using it. The map list is allocated here and given back by ClearMenus.
void kaMultiplayerGame::FindGuis() {
	if (!uiManager) {
		return;
	}
	scoreBoard = uiManager->FindGui("guis/scoreboard.gui", true, false, true);
	spectateGui = uiManager->FindGui("guis/spectate.gui", true, false, true);
	guiChat = uiManager->FindGui("guis/chat.gui", true, false, true);
	mainGui = uiManager->FindGui("guis/mpmain.gui", true, false, true);
	mapList = uiManager->AllocListGUI();
	if (mainGui) {
		// Ties the list object to the "mapList" widget of the main menu; ScanMaps fills it later.
		mapList->Config(mainGui, "mapList");
		mainGui->SetStateBool("gameDraw", true);
		mainGui->SetKeyBindingNames();
		mainGui->SetStateInt("com_machineSpec", cvarSystem->GetCVarInteger("com_machineSpec"));
	}
	SetMenuSkin();
	messageModeGui = uiManager->FindGui("guis/mpmsgmode.gui", true, false, true);
	if (messageModeGui) {
		messageModeGui->SetStateBool("gameDraw", true);
	}
}

void kaMultiplayerGame::ClearGuis() {
	for (int line = 1; line <= MAX_CLIENTS; line++) {
		if (scoreBoard) {
			for (const char *key : {"player%i", "player%i_score", "player%i_tdm_tscore", "player%i_tdm_score",
					 "player%i_wins", "player%i_status"}) {
				scoreBoard->SetStateString(va(key, line), "");
			}
			scoreBoard->SetStateInt(va("rank%i", line), 0);
			scoreBoard->SetStateInt("rank_self", 0);
		}
		const kaPlayer *p = PlayerOf(line - 1);
		if (p && p->hud) {
			p->hud->SetStateString(va("player%i", line), "");
			p->hud->SetStateString(va("player%i_score", line), "");
			p->hud->SetStateString(va("player%i_ready", line), "");
			p->hud->SetStateInt("rank_self", 0);
		}
	}
}

void kaMultiplayerGame::UpdateRankColor(kaUserInterface *gui, const char *mask, int line, const kaVec3 &color) {
	for (int i = 0; i < 3; i++) {
		gui->SetStateFloat(va(mask, line, i + 1), color[i]);
	}
}

namespace {

// "text (y: n n: n)" of the vote running, "" without one.
kaStr VoteLine(const kaMultiplayerGame &mp) {
	if (mp.vote == kaMultiplayerGame::VOTE_NONE) {
		return "";
	}
	// The counts are kept as floats and cut to whole numbers for display.
	return kaStr::Format("%s (y: %d n: %d)", mp.voteText.c_str(), int(mp.yesVotes), int(mp.noVotes));
}

}  // namespace

bool kaMultiplayerGame::Draw(int clientNum) {
	// icons nobody needs go before anything is drawn
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		kaPlayer *other = PlayerOf(i);
		if (other && !other->NeedsIcon()) {
			other->HidePlayerIcons();
		}
	}
	kaPlayer *player = PlayerOf(clientNum);
	if (!player) {
		return false;
	}
	// a spectator sees through the eyes of the player it follows
	kaPlayer *viewPlayer = player->spectating ? PlayerOf(player->spectator) : player;
	// The followed client may have no player; then nothing is drawn this frame, not even an open
	// menu.
	if (!viewPlayer) {
		return false;
	}
	// Must come before the HUD and the scoreboard, which both read rankedList and rankedCount.
	UpdatePlayerRanks();
	// The HUD belongs to the local player but is filled for the player being watched, so a
	// spectator sees the rank marker of the one it follows.
	UpdateHud(viewPlayer, player->hud);
	if (!gameLocal.DrawPlayerView(clientNum, viewPlayer->entityNumber)) {
		return false;
	}
	// An open menu takes the place of the spectator screen and the scoreboard. The chat is drawn
	// first so that the menu lies over it.
	if (currentMenu) {
		if (mainGui) {
			mainGui->SetStateString("spectext", Lang(player->spectateRequested ? "#str_04249" : "#str_04250"));
		}
		DrawChat();
		if (currentMenu == 1 && mainGui) {
			UpdateMainGui();
			mainGui->Redraw(gameLocal.time);
		} else if (currentMenu == 2 && messageModeGui) {
			messageModeGui->Redraw(gameLocal.time);
		}
		return true;
	}
	if (player->spectating && spectateGui) {
		DrawSpectatorScreen(player, viewPlayer);
	}
	DrawChat();
	DrawScoreBoard(player);
	return true;
}

void kaMultiplayerGame::DrawSpectatorScreen(const kaPlayer *player, const kaPlayer *viewPlayer) {
	kaStr lines[2];
	int next = 0;
	if (gameLocal.gameType == GAME_TOURNEY && !player->spectateRequested) {
		static const char *places[3] = {"#str_07003", "#str_07004", "#str_07005"};
		const int pos = player->linePosition;
		// Positions 0 to 2 have texts of their own; any other goes through a format, so position 5
		// is printed as a number.
		const kaStr place = pos >= 0 && pos <= 2 ? kaStr(Lang(places[pos])) : kaStr::Format(Lang("#str_07006"), pos);
		lines[0] = kaStr(Lang("#str_04246")) + place;
		next = 1;
	} else if (gameLocal.gameType == GAME_LASTMAN && !player->spectateRequested) {
		lines[0] = Lang("#str_07007");
		next = 1;
	}
	// A spectator whose target is its own entity number follows nobody.
	if (player->spectator != player->entityNumber) {
		lines[next] = kaStr::Format(Lang("#str_07008"), NameOf(viewPlayer->entityNumber));
	} else if (next == 0) {
		lines[0] = Lang("#str_04246");
	}
	spectateGui->SetStateString("spectatetext0", lines[0].c_str());
	// Set even when empty, so that a second line from an earlier frame does not stay on the
	// screen.
	spectateGui->SetStateString("spectatetext1", lines[1].c_str());
	spectateGui->SetStateString("vote", VoteLine(*this).c_str());
	spectateGui->Redraw(gameLocal.time);
}

// Called from Draw for each frame drawn. Outside warm-up and sudden death the timer field holds
// the game time; in those two states it holds a text instead.
void kaMultiplayerGame::UpdateHud(const kaPlayer *player, kaUserInterface *hud) {
	if (!hud) {
		return;
	}
	hud->SetStateBool("warmup", Warmup());
	if (gameState == WARMUP) {
		hud->SetStateString("warmuptext",
			Lang(player->readyToPlay || player->readyForced ? "#str_04251" : "#str_07002"));
		hud->SetStateString("timer", Lang("#str_04251"));
	} else if (gameState == SUDDENDEATH) {
		hud->SetStateString("timer", Lang("#str_04252"));
	} else {
		hud->SetStateString("timer", GameTime());
	}
	hud->SetStateString("vote", VoteLine(*this).c_str());
	hud->SetStateInt("rank_self", 0);
	const bool teams = gameLocal.gameType == GAME_TDM;
	int line = 1;
	// Ranks are shown during GAMEON alone. In the other states line stays 1, and the loop at the
	// end blanks the whole list.
	if (gameState == GAMEON) {
		for (int i = 0; i < rankedCount; i++, line++) {
			const mpClientState &state = clientStates[rankedList[i]->entityNumber];
			hud->SetStateInt(va("player%i_score", line), teams ? state.teamFrags : state.frags);
			hud->SetStateInt(va("rank%i", line), 1);
			UpdateRankColor(hud, "rank%i_color%i", line, rankedList[i]->rankColor);
			if (rankedList[i] == player) {
				hud->SetStateInt("rank_self", line);
			}
		}
	}
	for (; line <= MAX_CLIENTS; line++) {
		hud->SetStateString(va("player%i", line), "");
		hud->SetStateString(va("player%i_score", line), "");
		hud->SetStateInt(va("rank%i", line), 0);
	}
}

// The client's scoreboardShown flag remembers whether the GUI is active, so Activate runs just
// when the board appears or goes away, while the update and redraw run on each frame it is up.
// During GAMEREVIEW the board shows without the key.
void kaMultiplayerGame::DrawScoreBoard(kaPlayer *player) {
	mpClientState &own = clientStates[player->entityNumber];
	if (player->scoreboardShown || gameState == GAMEREVIEW) {
		if (!scoreBoard) {
			return;
		}
		if (!own.scoreboardShown) {
			scoreBoard->Activate(true, gameLocal.time);
			own.scoreboardShown = true;
		}
		UpdateScoreboard(scoreBoard, player);
		scoreBoard->Redraw(gameLocal.time);
	} else if (own.scoreboardShown) {
		if (scoreBoard) {
			scoreBoard->Activate(false, gameLocal.time);
		}
		own.scoreboardShown = false;
	}
}

void kaMultiplayerGame::UpdateScoreboard(kaUserInterface *gui, const kaPlayer *player) {
	const bool teams = gameLocal.gameType == GAME_TDM;
	gui->SetStateString("scoretext", Lang(gameLocal.gameType == GAME_LASTMAN ? "#str_04242" : "#str_04243"));
	gui->SetStateInt("rank_self", 0);
	int line = 0;
	// Indexed by client number, not by line; it keeps a client from being listed twice.
	bool listed[MAX_CLIENTS] = {};
	if (gameState != WARMUP) {
		for (int i = 0; i < rankedCount; i++) {
			const int client = rankedList[i]->entityNumber;
			const mpClientState &state = clientStates[client];
			line++;
			listed[client] = true;
			gui->SetStateString(va("player%i", line), NameOf(client));
			if (teams) {
				// The limits apply to the display alone: 130 frags show as 100 while the client
				// state keeps 130.
				gui->SetStateInt(va("player%i_tdm_score", line), Clamp(state.frags, -100, 100));
				gui->SetStateString(va("player%i_tdm_tscore", line), va("/ %i", Clamp(state.teamFrags, -100, 100)));
				gui->SetStateString(va("player%i_score", line), "");
			} else {
				gui->SetStateInt(va("player%i_score", line), Clamp(state.frags, -100, 100));
				// Each mode blanks the fields of the other, so that a line does not keep values
				// from an earlier game type.
				gui->SetStateString(va("player%i_tdm_tscore", line), "");
				gui->SetStateString(va("player%i_tdm_score", line), "");
			}
			gui->SetStateInt(va("player%i_wins", line), Clamp(state.wins, 0, 100));
			gui->SetStateInt(va("player%i_ping", line), state.ping);
			gui->SetStateInt(va("rank%i", line), 1);
			UpdateRankColor(gui, "rank%i_color%i", line, rankedList[i]->rankColor);
			if (rankedList[i] == player) {
				gui->SetStateInt("rank_self", line);
			}
		}
	}
	// the others: in warm-up the players first, then the spectators
	for (int pass = 0; pass < 2; pass++) {
		for (int client = 0; client < gameLocal.numClients && client < MAX_CLIENTS; client++) {
			const kaPlayer *p = PlayerOf(client);
			if (!p || listed[client] || line >= MAX_CLIENTS) {
				continue;
			}
			// In warm-up, pass 0 skips the spectators and pass 1 the players. In the other states
			// pass 0 takes everyone left, and pass 1 finds them already listed.
			if (gameState == WARMUP && (pass == 0) == p->spectating) {
				continue;
			}
			line++;
			listed[client] = true;
			const mpClientState &state = clientStates[client];
			// A client that is connected but not yet in the game has no useful name or score, so
			// two fixed texts stand in their place.
			if (!state.inGame) {
				gui->SetStateString(va("player%i", line), Lang("#str_04244"));
				gui->SetStateString(va("player%i_score", line), Lang("#str_04245"));
				gui->SetStateInt(va("rank%i", line), 0);
				continue;
			}
			gui->SetStateString(va("player%i", line), NameOf(client));
			const char *status;
			int rank = 0;
			if (gameState == WARMUP) {
				status = p->spectating ? "#str_04246" : (p->readyToPlay || p->readyForced ? "#str_04247" : "#str_04248");
				rank = p->spectating ? 0 : 1;
			} else if (gameLocal.gameType == GAME_LASTMAN && state.frags == LASTMAN_NOLIVES) {
				// Out of lives is recognised by the exact frag value LASTMAN_NOLIVES; such a
				// player still gets a rank mark and colour, unlike a spectator.
				status = "#str_06736";
				rank = 1;
			} else {
				status = "#str_04246";
			}
			gui->SetStateString(va("player%i_score", line), Lang(status));
			gui->SetStateString(va("player%i_tdm_tscore", line), "");
			gui->SetStateString(va("player%i_tdm_score", line), "");
			gui->SetStateString(va("player%i_wins", line), "");
			gui->SetStateInt(va("player%i_ping", line), state.ping);
			gui->SetStateInt(va("rank%i", line), rank);
			if (rank) {
				UpdateRankColor(gui, "rank%i_color%i", line, p->rankColor);
			}
			if (p == player) {
				gui->SetStateInt("rank_self", line);
			}
		}
	}
	// The counter stands on the last line used, so it steps on first; with all 32 lines in use the
	// loop does not run.
	for (line++; line <= MAX_CLIENTS; line++) {
		for (const char *key : {"player%i", "player%i_score", "player%i_tdm_tscore", "player%i_tdm_score",
				 "player%i_wins", "player%i_ping"}) {
			gui->SetStateString(va(key, line), "");
		}
		gui->SetStateInt(va("rank%i", line), 0);
	}
	gui->SetStateString("gameinfo", va("%s: %s", Lang("#str_02376"), gameLocal.serverInfo.GetString("si_gameType")));
	if (gameLocal.gameType != GAME_LASTMAN) {
		gui->SetStateString("livesinfo", va("%s: %i", Lang("#str_01982"), gameLocal.serverInfo.GetInt("si_fragLimit")));
	} else {
		// While a Last Man match runs, the lives come from matchFragLimit, so a change of
		// si_fragLimit in the meantime does not alter the figure on the board.
		const bool running = gameState == GAMEON || gameState == SUDDENDEATH;
		gui->SetStateString("livesinfo", va("%s: %i", Lang("#str_04264"),
			running ? matchFragLimit : gameLocal.serverInfo.GetInt("si_fragLimit")));
	}
	// A time limit below 1 is shown as a text without a number.
	const int timeLimit = gameLocal.serverInfo.GetInt("si_timeLimit");
	gui->SetStateString("timeinfo",
		timeLimit < 1 ? va("%s", Lang("#str_07209")) : va("%s: %i", Lang("#str_01983"), timeLimit));
	gui->StateChanged(gameLocal.time);
}

void kaMultiplayerGame::DrawChat() {
	if (!guiChat) {
		return;
	}
	// One fade step for each line once more than 400 ms have passed. Lowering the count moves the
	// start of the window forward, so lines drop out at the oldest end; first is fixed before the
	// loop, so the shrinking count does not disturb it.
	if (gameLocal.time - lastChatFadeTime > 400) {
		const int first = chatLineIndex - chatLineCount;
		for (int i = first; i < chatLineIndex; i++) {
			chatLine &line = chatLines[i % NUM_CHAT_LINES];
			line.fade--;
			if (line.fade < 0) {
				chatLineCount--;
			}
		}
		chatLineCount = std::max(chatLineCount, 0);
		chatChanged = true;
		lastChatFadeTime = gameLocal.time;
	}
	// The GUI's states are rewritten only after a new line or a fade step; the redraw below
	// happens regardless.
	if (chatChanged) {
		int j = 0;
		const int first = chatLineIndex - chatLineCount;
		for (int i = first; i < chatLineIndex; i++, j++) {
			const chatLine &line = chatLines[i % NUM_CHAT_LINES];
			guiChat->SetStateString(va("chat%i", j), line.text.c_str());
			// Fade values above 4 show at full strength: a line at 6 keeps alpha 4 until its fade
			// falls to 3.
			guiChat->SetStateInt(va("alpha%i", j), std::min(4, int(line.fade)));
		}
		for (; j < NUM_CHAT_LINES; j++) {
			guiChat->SetStateString(va("chat%i", j), "");
		}
		guiChat->Activate(true, gameLocal.time);
		chatChanged = false;
	}
	guiChat->Redraw(gameLocal.time);
}
