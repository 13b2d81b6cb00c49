// The in-game multiplayer menu and its chat-entry variant: opening and
// closing them, the states they show, the commands they send back, the map
// list and the kick list; the throttles on changing team, readiness and
// spectating; and the precache of the multiplayer media.
#include <cstdlib>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/CmdArgs.h"
#include "kalib/LangDict.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "vesk/Game_local.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/SysCvar.h"
#include "vesk/player/Player.h"

// The null at the end stops the loop in Precache; a new GUI goes before it.
const char *kaMultiplayerGame::MPGuis[] = {
	"guis/mphud.gui", "guis/mpmain.gui", "guis/mpmsgmode.gui", "guis/netmenu.gui", nullptr};
// ThrottleVars, ThrottleVarsInEnglish, ThrottleDelay and the member userInfoThrottle share one
// index, so an added variable needs an entry in all four. The null ends the loop in
// ThrottleUserInfo.
const char *kaMultiplayerGame::ThrottleVars[] = {"ui_spectate", "ui_ready", "ui_team", nullptr};
const char *kaMultiplayerGame::ThrottleVarsInEnglish[] = {"#str_06738", "#str_06737", "#str_01991", nullptr};
// In seconds: 8 for ui_spectate, 5 each for ui_ready and ui_team.
const int kaMultiplayerGame::ThrottleDelay[] = {8, 5, 5};

namespace {

const char *Lang(const char *key) {
	return common->GetLanguageDict()->GetString(key);
}

// The entries of a ";"-separated list, each handed to the function with its
// number from 1; the number of entries.
template <class F>
int ForEachListEntry(const char *list, F &&entry) {
	// An empty list still yields one empty entry and returns 1, and a trailing ";" adds an empty
	// last entry. The text handed to the function lives just for that call, so it must be copied
	// to be kept.
	int number = 0;
	const kaStr text = list;
	int start = 0;
	for (;;) {
		const int end = text.Find(';', start);
		// For "red;blue" the first round takes 3 characters from 0; the second finds no separator
		// and takes the remaining 4 from position 4.
		const kaStr name = text.Mid(start, (end < 0 ? text.Length() : end) - start);
		entry(++number, name.c_str());
		if (end < 0) {
			return number;
		}
		start = end + 1;
	}
}

// Typed chat text made safe for the quoted argument of a command line: a
// double quote would end the argument early (and let what follows it be
// read as further arguments, "$name" ones expanded), a line break would end
// the command.
kaStr QuotableText(const char *text) {
	// Characters are replaced one for one, so the length stays the same and say "hi" becomes say
	// 'hi'.
	kaStr safe = text;
	for (int i = 0; i < safe.Length(); i++) {
		if (safe[i] == '"') {
			safe[i] = '\'';
		} else if (safe[i] == '\n' || safe[i] == '\r') {
			safe[i] = ' ';
		}
	}
	return safe;
}

// A player's name as a kick-list entry: the list quotes each entry and
// separates them with ";", so neither may come from the name.
kaStr KickListName(const char *name) {
	// The two characters are dropped rather than replaced: a;b"c becomes abc.
	kaStr safe;
	for (const char *c = name; *c; c++) {
		if (*c != '"' && *c != ';') {
			safe += *c;
		}
	}
	return safe;
}

}  // namespace

// The map list goes back to the manager that allocated it, while for the GUIs just the pointers
// are dropped. A kick choice of -1 means an empty slot, and a throttle time of 0 lets the next
// change through at once.
void kaMultiplayerGame::ClearMenus() {
	if (mapList) {
		uiManager->FreeListGUI(mapList);
		mapList = nullptr;
	}
	mainGui = messageModeGui = nullptr;
	currentMenu = pendingMenu = 0;
	for (int &client : kickChoiceClients) {
		client = -1;
	}
	for (int &until : userInfoThrottle) {
		until = 0;
	}
}

// Marks one entry of the skin list with 1 and sets the others to 0. If the second of three skins
// is the current one, skin1 to skin4 are cleared and then skin2 is set.
void kaMultiplayerGame::SetMenuSkin() {
	if (!mainGui) {
		return;
	}
	int selected = 0;
	const int count = ForEachListEntry(mod_validSkins.GetString(), [&](int number, const char *skin) {
		// The comparison ignores case and the first match wins; 0 means none was found, and then
		// the first entry is marked.
		if (!selected && !kaStr::Icmp(skin, ui_skin.GetString())) {
			selected = number;
		}
	});
	for (int i = 1; i <= count + 1; i++) {
		mainGui->SetStateInt(va("skin%i", i), 0);
	}
	mainGui->SetStateInt(va("skin%i", selected ? selected : 1), 1);
}

// ---------------------------------------------------------------- opening and closing

kaUserInterface *kaMultiplayerGame::StartMenu() {
	// Works as a toggle: an open menu is closed and null returned, otherwise the menu named by
	// pendingMenu opens, or the main menu if none is pending. The GUI returned is the caller's to
	// show.
	if (!mainGui) {
		return nullptr;
	}
	if (currentMenu) {
		currentMenu = 0;
		ui_chat.InternalSetBool(false);
	} else {
		currentMenu = pendingMenu >= 2 ? pendingMenu : 1;
		ui_chat.InternalSetBool(true);
	}
	// The request is used up here; otherwise the next toggle would open the chat entry again
	// instead of the main menu.
	pendingMenu = 0;
	// MessageMode leaves "game_startmenu" here; it has been served once the menu opens.
	gameLocal.sessionCommand.Clear();
	if (currentMenu == 2 && messageModeGui) {
		messageModeGui->Activate(true, gameLocal.time);
		ui_chat.InternalSetBool(true);
		return messageModeGui;
	}
	if (currentMenu != 1) {
		// a chat entry asked for without its GUI opens nothing
		currentMenu = 0;
		return nullptr;
	}
	// The states, vote choices and kick list are set before Activate, so that the menu opens with
	// current values.
	UpdateMainGui();
	SetVoteStates();
	SetKickChoices();
	mainGui->SetStateString("chattext", "");
	mainGui->Activate(true, gameLocal.time);
	return mainGui;
}

// The "callvote" state is 2 while a vote runs, 1 if at least one kind may be called and 0 if all
// are disabled. With g_voteFlags at 5, bits 0 and 2 are set, so VOTE_RESTART and VOTE_FRAGLIMIT
// are off and the rest are offered.
void kaMultiplayerGame::SetVoteStates() {
	if (VoteRunning()) {
		mainGui->SetStateInt("callvote", 2);
		return;
	}
	const int disabled = g_voteFlags.GetInteger();
	bool any = false;
	for (int kind = 0; kind < VOTE_COUNT; kind++) {
		const bool allowed = !(disabled & (1 << kind));
		mainGui->SetStateInt(va("vote%d", kind), allowed ? 1 : 0);
		any = any || allowed;
	}
	mainGui->SetStateInt("callvote", any ? 1 : 0);
}

// Builds the visible list and, alongside it, kickChoiceClients, which turns a list position back
// into a client number. The two differ when client slots are empty: with clients 0 and 3 present,
// position 1 stands for client 3.
void kaMultiplayerGame::SetKickChoices() {
	kaStr choices;
	int count = 0;
	for (int i = 0; i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
		if (!PlayerOf(i)) {
			continue;
		}
		if (count) {
			choices += ";";
		}
		choices += va("\"%d - %s\"", i, KickListName(NameOf(i)).c_str());
		kickChoiceClients[count++] = i;
	}
	// The rest is set to -1, so that a position past the list's end is recognised by
	// CallVoteFromMenu.
	for (int i = count; i < MAX_CLIENTS; i++) {
		kickChoiceClients[i] = -1;
	}
	mainGui->SetStateString("kickChoices", choices.c_str());
}

// Closes whichever menu is open and also drops a pending request to open one. With no menu open it
// just resets the state, so it can be called at any time.
void kaMultiplayerGame::DisableMenu() {
	gameLocal.sessionCommand.Clear();
	kaUserInterface *open = currentMenu == 1 ? mainGui : currentMenu == 2 ? messageModeGui : nullptr;
	if (open) {
		open->Activate(false, gameLocal.time);
	}
	currentMenu = pendingMenu = 0;
	ui_chat.InternalSetBool(false);
}

// Runs when the menu opens and again on each frame Draw shows it, so the match state stays current
// while the menu is up. Most choices are a pair of opposite on and off states.
void kaMultiplayerGame::UpdateMainGui() {
	if (!mainGui) {
		return;
	}
	mainGui->SetStateInt("readyon", gameState == WARMUP ? 1 : 0);
	mainGui->SetStateInt("readyoff", gameState != WARMUP ? 1 : 0);
	// The comparison ignores case, so the "Ready" that ToggleReady writes matches here.
	mainGui->SetStateString("ui_ready", Lang(!kaStr::Icmp(ui_ready.GetString(), "ready") ? "#str_04248" : "#str_04247"));
	const bool teams = gameLocal.gameType == GAME_TDM;
	mainGui->SetStateInt("teamon", teams ? 1 : 0);
	mainGui->SetStateInt("teamoff", teams ? 0 : 1);
	if (teams) {
		const kaPlayer *local = PlayerOf(gameLocal.localClientNum);
		mainGui->SetStateInt("team", local ? local->team : 0);
	}
	// The yes and no buttons are for a running vote this client has not yet answered.
	const bool canVote = VoteRunning() && !hasVoted;
	mainGui->SetStateInt("voteon", canVote ? 1 : 0);
	mainGui->SetStateInt("voteoff", canVote ? 0 : 1);
	mainGui->SetStateInt("isLastMan", gameLocal.gameType == GAME_LASTMAN ? 1 : 0);
	const kaDict &info = gameLocal.serverInfo;
	// Each server setting is passed on under its own key, so the menu can show, for example,
	// si_map by that name.
	for (int i = 0; i < info.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = info.GetKeyVal(i);
		mainGui->SetStateString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	mainGui->StateChanged(gameLocal.time);
	mainGui->SetStateString("driver_prompt", "0");
}

void kaMultiplayerGame::SetMapShot() {
	if (!mainGui) {
		return;
	}
	// The value is used as a map declaration number, the one ScanMaps adds each entry under.
	// Without a list or a selection the lookup is made with an empty path.
	const int selection = mapList ? mapList->GetSelection(nullptr, 0) : -1;
	const kaDict *decl = selection >= 0 ? fileSystem->GetMapDecl(selection) : nullptr;
	char screenshot[1024];
	fileSystem->FindMapScreenshot(decl ? decl->GetString("path") : "", screenshot, sizeof(screenshot));
	mainGui->SetStateString("current_levelshot", screenshot);
}

// ---------------------------------------------------------------- the menu's commands

const char *kaMultiplayerGame::HandleGuiCommands(const char *menuCommand) {
	// An empty command changes nothing and leaves the menu open.
	if (!menuCommand || !menuCommand[0]) {
		gameLocal.Printf("kaMultiplayerGame::HandleGuiCommands: empty command\n");
		return "continue";
	}
	kaUserInterface *gui = currentMenu == 1 ? mainGui : currentMenu == 2 ? messageModeGui : nullptr;
	// With no menu open there is nothing to act on, and null tells the caller to close.
	if (!gui) {
		return nullptr;
	}
	// One text may hold several commands separated by ";". They run in order, but a command that
	// returns from the loop discards whatever follows it: in "close ; play x" the sound is not
	// played.
	const kaCmdArgs args(menuCommand, false);
	for (int icmd = 0; icmd < args.Argc();) {
		const char *cmd = args.Argv(icmd++);
		// the words that take an argument take the next one unless it is
		// the separator
		const auto argument = [&]() -> const char * {
			// The separator is left in place when the argument is missing, so the next command is
			// still read from its start.
			if (icmd < args.Argc() && strcmp(args.Argv(icmd), ";")) {
				return args.Argv(icmd++);
			}
			return nullptr;
		};
		if (!kaStr::Icmp(cmd, ";")) {
			continue;
		}
		if (!kaStr::Icmp(cmd, "video")) {
			VideoCommand(gui, argument());
		} else if (!kaStr::Icmp(cmd, "play")) {
			const char *sound = argument();
			int channel = 1;
			// A word of one character is taken as the channel and the next as the sound; "play 3
			// name" uses channel 3 and "play name" channel 1.
			if (sound && strlen(sound) == 1) {
				channel = atoi(sound);
				sound = argument();
			}
			if (sound && gameSoundWorld) {
				gameSoundWorld->PlayShaderDirectly(sound, channel);
			}
		} else if (!kaStr::Icmp(cmd, "mpSkin")) {
			if (const char *skin = argument()) {
				ui_skin.SetString(skin);
			}
			SetMenuSkin();
		} else if (!kaStr::Icmp(cmd, "quit") || !kaStr::Icmp(cmd, "disconnect")) {
			// Appended to the command buffer rather than run at once, so the menu is closed before
			// the game quits or disconnects.
			cmdSystem->BufferCommandText(CMD_EXEC_APPEND, !kaStr::Icmp(cmd, "quit") ? "quit\n" : "disconnect\n");
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "close")) {
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "spectate")) {
			ToggleSpectate();
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "chatmessage")) {
			// MessageMode sets this state when it opens the chat entry; a value other than 0 sends
			// to the team.
			const bool team = gui->GetStateInt("messagemode") != 0;
			const kaStr text = QuotableText(gui->GetStateString("chattext"));
			cmdSystem->BufferCommandText(CMD_EXEC_NOW, va(team ? "sayTeam \"%s\"" : "say \"%s\"", text.c_str()));
			gui->SetStateString("chattext", "");
			// Chat sent from the main menu leaves it open for another line, while the separate
			// chat entry closes after one.
			if (currentMenu == 1) {
				return "continue";
			}
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "readytoggle")) {
			ToggleReady();
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "teamtoggle")) {
			ToggleTeam();
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "callVote")) {
			CallVoteFromMenu();
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "voteyes") || !kaStr::Icmp(cmd, "voteno")) {
			CastVote(gameLocal.localClientNum, !kaStr::Icmp(cmd, "voteyes"));
			DisableMenu();
			return nullptr;
		} else if (!kaStr::Icmp(cmd, "bind")) {
			// Needs two more words. With fewer, nothing is bound and the word left over is read as
			// the next command.
			if (icmd + 1 < args.Argc()) {
				const char *key = args.Argv(icmd), *command = args.Argv(icmd + 1);
				icmd += 2;
				cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("bindunbindtwo \"%s\" \"%s\"\n", key, command));
				if (mainGui) {
					// The menu displays key names, so they are refreshed after a binding changes.
					mainGui->SetKeyBindingNames();
				}
			}
		} else if (!kaStr::Icmp(cmd, "clearbind")) {
			if (const char *key = argument()) {
				cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("unbind \"%s\"\n", key));
				if (mainGui) {
					mainGui->SetKeyBindingNames();
				}
			}
		} else if (!kaStr::Icmp(cmd, "MAPScan")) {
			ScanMaps();
			return "continue";
		} else if (!kaStr::Icmp(cmd, "click_maplist")) {
			SetMapShot();
			return "continue";
		} else if (!kaStr::Icmpn(cmd, "sound", 5)) {
			// Hands the whole text back to the caller, including any commands before this word
			// that have already run.
			return menuCommand;
		} else {
			// An unknown word is reported and skipped; the menu stays open.
			gameLocal.Printf("kaMultiplayerGame::HandleGuiCommands: '%s'\tunknown\n", cmd);
		}
	}
	return "continue";
}

// The names map to com_machineSpec 0 to 3 by their position in the table. "recommended" and
// "restart" are separate words, and a null level changes nothing.
void kaMultiplayerGame::VideoCommand(kaUserInterface *gui, const char *level) {
	static const char *levels[4] = {"low", "medium", "high", "ultra"};
	const int before = cvarSystem->GetCVarInteger("com_machineSpec");
	if (level) {
		for (int spec = 0; spec < 4; spec++) {
			if (!kaStr::Icmp(level, levels[spec])) {
				cvarSystem->SetCVarInteger("com_machineSpec", spec);
			}
		}
		if (!kaStr::Icmp(level, "recommended")) {
			// Run at once, because the value is read again just below to find out whether it
			// changed.
			cmdSystem->BufferCommandText(CMD_EXEC_NOW, "setMachineSpec\n");
		}
	}
	const int after = cvarSystem->GetCVarInteger("com_machineSpec");
	// Choosing "high" at spec 1 gives 2, so the menu is updated and the new settings are executed;
	// choosing "medium" there leaves 1 and does neither.
	if (after != before) {
		gui->SetStateInt("com_machineSpec", after);
		gui->StateChanged(gameLocal.realClientTime);
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "execMachineSpec\n");
	}
	if (level && !kaStr::Icmp(level, "restart")) {
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "vid_restart\n");
	}
}

void kaMultiplayerGame::CallVoteFromMenu() {
	if (!mainGui) {
		return;
	}
	// The menu's index uses the same numbers as vote_flags_t, as do the vote states set by
	// SetVoteStates.
	const int kind = mainGui->GetStateInt("voteIndex");
	if (kind < 0 || kind >= VOTE_COUNT) {
		// the menu offers the kinds there are: another calls nothing
		return;
	}
	// The map comes from the list's selection rather than from the typed value; with nothing
	// selected no vote is called.
	if (kind == VOTE_MAP) {
		const int selection = mapList ? mapList->GetSelection(nullptr, 0) : -1;
		const kaDict *decl = selection >= 0 ? fileSystem->GetMapDecl(selection) : nullptr;
		if (decl) {
			ClientCallVote(VOTE_MAP, decl->GetString("path"));
		}
		return;
	}
	kaStr argument = mainGui->GetStateString("str_voteValue");
	if (kind == VOTE_KICK) {
		// The menu gives a position in the kick list, which SetKickChoices recorded together with
		// the client number; the vote itself carries the client number.
		const int index = atoi(argument.c_str());
		// an entry past the list's end names nobody
		if (index < 0 || index >= MAX_CLIENTS || kickChoiceClients[index] < 0) {
			return;
		}
		argument = va("%d", kickChoiceClients[index]);
	}
	ClientCallVote(vote_flags_t(kind), argument.c_str());
}

// Rebuilds the list from the map declarations, keeps those that support a network game type and
// selects the map being played if it is among them.
void kaMultiplayerGame::ScanMaps() {
	if (!mapList) {
		return;
	}
	mapList->Clear();
	mapList->SetSelection(-1);
	const char *current = gameLocal.serverInfo.GetString("si_map");
	const int count = fileSystem->GetNumMaps();
	for (int i = 0; i < count; i++) {
		const kaDict *decl = fileSystem->GetMapDecl(i);
		if (!decl) {
			continue;
		}
		// the network game types follow "singleplayer" in the list
		bool multiplayer = false;
		for (int type = 1; si_gameTypeArgs[type]; type++) {
			multiplayer = multiplayer || decl->GetBool(si_gameTypeArgs[type]);
		}
		if (!multiplayer) {
			continue;
		}
		const char *name = decl->GetString("name");
		// The entry is added under its declaration number, not its row. If the first two maps are
		// skipped, declaration 2 becomes row 0 but keeps the number 2, which GetMapDecl needs.
		mapList->Add(i, Lang(name[0] ? name : decl->GetString("path")));
		if (!kaStr::Icmp(decl->GetString("path"), current)) {
			// The selection is set by row, and the entry just added is the last one.
			mapList->SetSelection(mapList->Num() - 1);
		}
	}
	// Comes last so that the picture follows the selection made above.
	SetMapShot();
}

// ---------------------------------------------------------------- the chat entry

void kaMultiplayerGame::MessageMode(const kaCmdArgs &args) {
	// Prepares the chat entry but does not open it: the session command leads to StartMenu, which
	// finds pendingMenu at 2. Both the message mode and the emptied text must be set before that.
	if (!gameLocal.isMultiplayer) {
		common->Printf("clientMessageMode: only valid in multiplayer\n");
		return;
	}
	if (!mainGui) {
		common->Printf("no local client\n");
		return;
	}
	if (!messageModeGui) {
		return;
	}
	// No argument or "0" means chat to all; any other number means team chat.
	const bool team = args.Argc() > 1 && atoi(args.Argv(1)) != 0;
	messageModeGui->SetStateString("messagemode", team ? "1" : "0");
	messageModeGui->SetStateString("chattext", "");
	pendingMenu = 2;
	gameLocal.sessionCommand = "game_startmenu";
}

void kaMultiplayerGame::MessageMode_f(const kaCmdArgs &args) {
	gameLocal.mpGame.MessageMode(args);
}

// ---------------------------------------------------------------- user info

void kaMultiplayerGame::ThrottleUserInfo() {
	// Without a valid local client there is no stored user info to compare with, and the index
	// below would be out of range.
	if (gameLocal.localClientNum < 0 || gameLocal.localClientNum >= MAX_CLIENTS) {
		return;
	}
	const kaDict &stored = gameLocal.userInfo[gameLocal.localClientNum];
	const int now = gameLocal.time;
	for (int i = 0; ThrottleVars[i]; i++) {
		const char *value = stored.GetString(ThrottleVars[i]);
		// The stored user info holds the last accepted value; an equal console variable means no
		// change and does not restart the delay.
		if (!kaStr::Icmp(cvarSystem->GetCVarString(ThrottleVars[i]), value)) {
			continue;
		}
		// Too soon: the variable is set back to the stored value and the remaining wait is shown.
		// A team change accepted at 10000 blocks until 15000; another at 12500 has 2500 ms left
		// and reports 2500 / 1000 + 1 = 3 seconds.
		if (now < userInfoThrottle[i]) {
			AddChatLine(Lang("#str_04299"), Lang(ThrottleVarsInEnglish[i]), (userInfoThrottle[i] - now) / 1000 + 1);
			cvarSystem->SetCVarString(ThrottleVars[i], value);
		} else {
			// The delay starts with an accepted change, separately for each variable, so switching
			// team does not hold up readiness.
			userInfoThrottle[i] = now + ThrottleDelay[i] * 1000;
		}
	}
}

namespace {

// The local client changes its own user info: a client, or the server's own
// player.
bool LocalUserInfo() {
	return gameLocal.isClient || gameLocal.localClientNum == 0;
}

}  // namespace

// Changes just the console variable; ThrottleUserInfo may still undo it if it comes too soon.
// Returning to play needs no permission, while going to spectate requires si_spectators.
void kaMultiplayerGame::ToggleSpectate() {
	if (!LocalUserInfo()) {
		return;
	}
	if (!kaStr::Icmp(ui_spectate.GetString(), "Spectate")) {
		ui_spectate.SetString("Play");
	} else if (gameLocal.serverInfo.GetBool("si_spectators")) {
		ui_spectate.SetString("Spectate");
	} else {
		AddChatLine("%s", Lang("#str_06747"));
	}
}

void kaMultiplayerGame::ToggleReady() {
	if (LocalUserInfo()) {
		// Any value other than "Ready", in whatever case, turns into "Ready".
		ui_ready.SetString(!kaStr::Icmp(ui_ready.GetString(), "Ready") ? "Not Ready" : "Ready");
	}
}

void kaMultiplayerGame::ToggleTeam() {
	if (LocalUserInfo()) {
		// Any value other than "Red" turns into "Red", so an unset team becomes Red first.
		ui_team.SetString(!kaStr::Icmp(ui_team.GetString(), "Red") ? "Blue" : "Red");
	}
}

// ---------------------------------------------------------------- precache

void kaMultiplayerGame::Precache() {
	// Single player needs none of this media.
	if (!gameLocal.isMultiplayer) {
		return;
	}
	gameLocal.FindEntityDefDict("player_vornmarine", false);
	// The lookups are made for their loading effect, and the results are not kept.
	ForEachListEntry(mod_validSkins.GetString(), [](int, const char *skin) { declManager->FindSkin(skin, false); });
	for (int i = 0; ui_skinArgs[i]; i++) {
		declManager->FindSkin(ui_skinArgs[i], false);
	}
	for (const char *sound : GlobalSoundStrings) {
		// The file is opened and closed again without being read; a sound that cannot be opened is
		// passed over.
		if (kaFile *f = fileSystem->OpenFileRead(sound)) {
			fileSystem->CloseFile(f);
		}
	}
	for (int i = 0; MPGuis[i]; i++) {
		uiManager->FindGui(MPGuis[i], true, false, false);
	}
}
