// What the story hands the player and the screen that shows it: mission
// objectives, videos, e-mails, PDAs and security clearances recorded in the
// inventory and announced on the HUD, and the PDA screen that lists the PDAs
// held with their e-mails and audio logs, the personal PDA's videos and the
// open objectives, keeping its selections while it is closed.
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclPDA.h"
#include "framework/services/UserInterface.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"

namespace {

// The screen's rows: its PDA list and each of its other lists.
const int MAX_PDA_ROWS = 64;
const int MAX_LIST_ROWS = 128;
const int MAX_INVENTORY_ROWS = 20;
const char *const WELCOME_PICTURE = "sound/vo/video/welcome.tga";

// Keeps the order in which things were first received. That order matters for the PDAs, whose
// index also picks their bit in pdasViewed.
void AddOnce(kaList<kaStr> &list, const char *name) {
	for (int i = 0; i < list.Num(); i++) {
		if (list[i] == name) {
			return;
		}
	}
	list.Append(name);
}

void RaiseOn(kaUserInterface *gui, const char *event) {
	if (gui) {
		gui->HandleNamedEvent(event);
	}
}

// With makeDefault left on, callers use the result without a null test. UpdatePDAInfo passes false
// and skips a PDA that has no definition.
const kaDeclPDA *FindPDA(const char *name, bool makeDefault = true) {
	return static_cast<const kaDeclPDA *>(declManager->FindType(DECL_PDA, name, makeDefault));
}

bool PDAViewed(const int *bits, int index) {
	// One bit for each PDA, spread over 32-bit words: index 37 is bit 5 of word 1. Indices outside
	// 0 to 127 count as not viewed.
	return index >= 0 && index < 128 && (unsigned(bits[index >> 5]) & (1u << (index & 31))) != 0;
}

}  // namespace

// ---------------------------------------------------------------- objectives

void kaPlayer::GiveObjective(const char *title, const char *text, const char *screenshot) {
	// Appended without a check for duplicates: the same title given twice is listed twice.
	kaObjectiveInfo &info = inventory.objectives.Alloc();
	info.title = title;
	info.text = text;
	info.screenshot = screenshot;
	// the HUD's objective window takes the event twice: once to open, once
	// to play its notice
	ShowObjective("newObjective");
	RaiseOn(hud, "newObjective");
}

void kaPlayer::CompleteObjective(const char *title) {
	for (int i = 0; i < inventory.objectives.Num(); i++) {
		// Icmp gives 0 for equal titles, whatever their case. Only the first match goes, and the
		// loop ends there because the removal shifts the entries behind it.
		if (!inventory.objectives[i].title.Icmp(title)) {
			inventory.objectives.RemoveIndex(i);
			break;
		}
	}
	ShowObjective("newObjectiveComplete");
	RaiseOn(hud, "newObjectiveComplete");
}

void kaPlayer::ShowObjective(const char *hudEvent) {
	RaiseOn(hud, hudEvent);
	objectiveShown = true;
}

void kaPlayer::UpdateObjectiveInfo() {
	if (!pdaGui) {
		return;
	}
	// only the first three are cleared: the screen shows three at a time
	pdaGui->SetStateString("objective1", "");
	pdaGui->SetStateString("objective2", "");
	pdaGui->SetStateString("objective3", "");
	for (int i = 0; i < inventory.objectives.Num(); i++) {
		const kaObjectiveInfo &info = inventory.objectives[i];
		// The screen counts objectives from 1, the list from 0. A slot without an objective keeps
		// its old title and text, but its objective flag stays empty.
		pdaGui->SetStateString(va("objective%i", i + 1), "1");
		pdaGui->SetStateString(va("objectivetitle%i", i + 1), info.title.c_str());
		pdaGui->SetStateString(va("objectivetext%i", i + 1), info.text.c_str());
		pdaGui->SetStateString(va("objectiveshot%i", i + 1), info.screenshot.c_str());
	}
	pdaGui->StateChanged(gameLocal.time);
}

// ---------------------------------------------------------------- videos, security, e-mails, PDAs

void kaPlayer::GiveVideo(const char *videoName, const kaDict *item) {
	if (!videoName || !videoName[0]) {
		return;
	}
	AddOnce(inventory.videos, videoName);
	if (item) {
		// The notice needs the item's name and icon, so a video handed over without an item gets
		// the HUD event alone.
		kaItemInfo &info = inventory.pickupNotices.Alloc();
		info.name = item->GetString("inv_name");
		info.icon = item->GetString("inv_icon");
	}
	RaiseOn(hud, "videoPickup");
}

void kaPlayer::GiveSecurity(const char *securityText) {
	// The clearance is kept on the first PDA held, which the screen treats as the personal one.
	// Without a PDA there is nothing to write it to.
	if (!inventory.pdas.Num()) {
		return;
	}
	FindPDA(inventory.pdas[0].c_str())->SetSecurity(securityText);
	if (hud) {
		hud->SetStateString("pda_security", "1");
		hud->HandleNamedEvent("securityPickup");
	}
}

void kaPlayer::GiveEmail(const char *emailName) {
	if (!emailName || !emailName[0]) {
		return;
	}
	// Recorded in the inventory even when no PDA is held yet; adding it to the PDA and announcing
	// it need one.
	AddOnce(inventory.emails, emailName);
	if (!inventory.pdas.Num()) {
		return;
	}
	FindPDA(inventory.pdas[0].c_str())->AddEmail(emailName);
	RaiseOn(hud, "emailPickup");
}

void kaPlayer::GivePDA(const char *pdaName, const kaDict *item) {
	if (gameLocal.isMultiplayer && spectating) {
		return;
	}
	if (item) {
		AddOnce(inventory.pdaItemNames, item->GetString("inv_name"));
	}
	if (!pdaName || !pdaName[0]) {
		pdaName = "personal";
	}
	const kaDeclPDA *pda = FindPDA(pdaName);
	AddOnce(inventory.pdas, pdaName);
	for (int i = 0; i < pda->GetNumVideos(); i++) {
		if (const kaDeclVideo *video = pda->GetVideoByIndex(i)) {
			// A PDA's videos join the player's own list and are later shown by the personal PDA,
			// not by the one they came with.
			AddOnce(inventory.videos, video->GetName());
		}
	}
	// PDAs handed out while a map starts are silent
	if (gameLocal.framenum <= 10) {
		// The PDA and its videos are already recorded at this point. What is skipped is the
		// announcement and the special handling of a first PDA.
		return;
	}
	if (hud) {
		kaStr text = pda->GetPdaName();
		// The name may carry colour codes, which the pickup text leaves out.
		text.RemoveColors();
		hud->SetStateString("pda", "1");
		hud->SetStateString("pda_text", text.c_str());
		hud->SetStateString("pda_security", pda->GetSecurity()[0] ? "1" : "0");
		hud->HandleNamedEvent("pdaPickup");
	}
	if (inventory.pdas.Num() == 1) {
		// the first PDA of a game starts without what earlier games added
		pda->RemoveAddedEmailsAndVideos();
		// TogglePDA would close a screen that is already open, hence the test.
		if (!pdaOpen) {
			TogglePDA();
		}
		RaiseOn(pdaGui, "showPDATip");
	} else if (pda->GetNumVideos() > 0) {
		RaiseOn(hud, "videoPickup");
	}
}

// ---------------------------------------------------------------- the PDA screen

void kaPlayer::TogglePDA() {
	if (!pdaGui) {
		return;
	}
	if (!inventory.pdas.Num()) {
		ShowTip(spawnArgs.GetString("text_infoTitle"), spawnArgs.GetString("text_noPDA"), true);
		return;
	}
	if (pdaOpen) {
		// The screen holds the selections while it is open. They are copied to the inventory here
		// and written back at the next opening.
		inventory.selPDA = pdaGui->GetStateInt("listPDA_sel_0", "0");
		inventory.selVideo = pdaGui->GetStateInt("listPDAVideo_sel_0", "0");
		inventory.selAudio = pdaGui->GetStateInt("listPDAAudio_sel_0", "0");
		inventory.selEmail = pdaGui->GetStateInt("listPDAEmail_sel_0", "0");
		pdaGui->Activate(false, gameLocal.time);
		pdaOpen = false;
		return;
	}

	pdaGui->SetStateInt("inv_count", inventory.items.Num());
	// Emptied first, so that rows filled at an earlier opening do not stay behind when fewer items
	// are held.
	for (int i = 0; i < MAX_INVENTORY_ROWS; i++) {
		pdaGui->SetStateString(va("inv_name_%i", i), "");
		pdaGui->SetStateString(va("inv_icon_%i", i), "");
		pdaGui->SetStateString(va("inv_text_%i", i), "");
	}
	for (int i = 0; i < inventory.items.Num(); i++) {
		const kaDict *item = inventory.items[i];
		// the PDAs themselves are listed by the PDA list; their row stays empty
		if (item->GetBool("inv_pda")) {
			// Rows keep the item's index: with a PDA at index 1, the items at 0 and 2 still fill
			// rows 0 and 2.
			continue;
		}
		pdaGui->SetStateString(va("inv_name_%i", i), item->GetString("inv_name"));
		pdaGui->SetStateString(va("inv_icon_%i", i), item->GetString("inv_icon"));
		pdaGui->SetStateString(va("inv_text_%i", i), item->GetString("inv_text"));
		if (const kaKeyValue *kv = item->MatchPrefix("inv_id")) {
			pdaGui->SetStateString(va("inv_id_%i", i), kv->GetValue().c_str());
		}
	}
	for (int slot = 0; slot < MAX_WEAPONS; slot++) {
		const bool owned = (unsigned(inventory.weaponBits) & (1u << slot)) != 0;
		// A weapon shows if its bit is set and the player's definition names a weapon for the
		// slot; a bit without a name shows nothing.
		pdaGui->SetStateInt(va("weapon%d", slot), owned && spawnArgs.GetString(va("def_weapon%d", slot))[0]);
	}
	// Must come before UpdatePDAInfo, which reads the selections back from the screen. Passing
	// false there keeps them from being reset.
	pdaGui->SetStateInt("listPDA_sel_0", inventory.selPDA);
	pdaGui->SetStateInt("listPDAVideo_sel_0", inventory.selVideo);
	pdaGui->SetStateInt("listPDAAudio_sel_0", inventory.selAudio);
	pdaGui->SetStateInt("listPDAEmail_sel_0", inventory.selEmail);
	UpdatePDAInfo(false);
	UpdateObjectiveInfo();
	pdaGui->Activate(true, gameLocal.time);
	RaiseOn(hud, "pdaPickupHide");
	RaiseOn(hud, "videoPickupHide");
	pdaOpen = true;
}

// Rebuilds the whole PDA page from the selected row. With updateSelections the video, e-mail and
// audio lists return to their first row, otherwise their selections are kept.
void kaPlayer::UpdatePDAInfo(bool updateSelections) {
	if (!pdaGui) {
		return;
	}
	int sel = pdaGui->GetStateInt("listPDA_sel_0", "0");
	// No row selected counts as the personal PDA.
	if (sel == -1) {
		sel = 0;
	}
	if (updateSelections) {
		pdaGui->SetStateInt("listPDAVideo_sel_0", 0);
		pdaGui->SetStateInt("listPDAEmail_sel_0", 0);
		pdaGui->SetStateInt("listPDAAudio_sel_0", 0);
	}
	// row 0 is the personal PDA, the other rows list the PDAs newest first
	const int numPDAs = inventory.pdas.Num();
	// With four PDAs, row 1 is index 3, the newest, and row 3 is index 1. A row beyond the list
	// gives a negative index, which the test below keeps out of the bits and which matches no PDA
	// in the loop.
	const int currentPDA = sel == 0 ? 0 : numPDAs - sel;
	if (currentPDA >= 0 && currentPDA < 128) {
		inventory.pdasViewed[currentPDA >> 5] =
			int(unsigned(inventory.pdasViewed[currentPDA >> 5]) | (1u << (currentPDA & 31)));
	}

	// Cleared before the panels are filled, so that a PDA without a log or video does not leave
	// the last one's sound or picture set.
	pdaAudioShader.Clear();
	pdaVideoMaterial.Clear();
	pdaVideoSound.Clear();
	for (int i = 0; i < MAX_PDA_ROWS; i++) {
		pdaGui->SetStateString(va("listPDA_item_%i", i), "");
	}
	for (int i = 0; i < MAX_LIST_ROWS; i++) {
		pdaGui->SetStateString(va("listPDAVideo_item_%i", i), "");
		pdaGui->SetStateString(va("listPDAAudio_item_%i", i), "");
		pdaGui->SetStateString(va("listPDAEmail_item_%i", i), "");
		pdaGui->SetStateString(va("listPDASecurity_item_%i", i), "");
	}

	for (int j = 0; j < numPDAs; j++) {
		const kaDeclPDA *pda = FindPDA(inventory.pdas[j].c_str(), false);
		if (!pda) {
			continue;
		}
		// The same mapping turned round: of four PDAs, index 3 goes to row 1 and index 1 to row 3.
		const int row = j == 0 ? 0 : numPDAs - j;
		// The PDA on show was marked as viewed just above, so it is left out here and keeps its
		// normal colour until another is selected.
		const bool grey = j != currentPDA && PDAViewed(inventory.pdasViewed, j);
		pdaGui->SetStateString(va("listPDA_item_%i", row), grey ? va("^8%s", pda->GetPdaName()) : pda->GetPdaName());

		const char *security = pda->GetSecurity();
		// With the personal PDA selected, each later PDA that has a clearance overwrites the
		// field, so the one received last shows. Any other PDA shows its own, or the default text
		// if it has none.
		if (j == currentPDA || (currentPDA == 0 && security[0])) {
			pdaGui->SetStateString("PDASecurityClearance",
				security[0] ? security : common->GetLanguageDict()->GetString("#str_00066"));
		}
		if (j != currentPDA) {
			continue;
		}
		pdaGui->SetStateString("pda_icon", pda->GetIcon());
		pdaGui->SetStateString("pda_id", pda->GetID());
		pdaGui->SetStateString("pda_title", pda->GetTitle());
		if (j == 0) {
			ShowPersonalPDA(updateSelections);
		} else {
			ShowOtherPDA(pda, updateSelections);
		}
		ShowPDAEmails(pda);
	}
	if (pdaGui->GetStateInt("listPDA_sel_0", "-1") == -1) {
		pdaGui->SetStateInt("listPDA_sel_0", 0);
	}
	pdaGui->StateChanged(gameLocal.time);
}

// The personal PDA announces itself the first time it is opened and shows
// the videos held.
void kaPlayer::ShowPersonalPDA(bool updateSelections) {
	if (updateSelections || !inventory.pdaOpened) {
		pdaGui->HandleNamedEvent("playerPDAActive");
		pdaGui->SetStateString("pda_personal", "1");
		inventory.pdaOpened = true;
	}
	// UpdateLocation keeps this state on the HUD; the personal PDA repeats the player's present
	// location from there.
	pdaGui->SetStateString("pda_location", hud ? hud->GetStateString("location", "") : "");
	pdaGui->SetStateString("pda_name", cvarSystem->GetCVarString("ui_name"));
	// Videos come from the inventory and not from a PDA, so no source is passed.
	AddGuiPDAData(DECL_VIDEO, "listPDAVideo", nullptr, pdaGui);
	// A remembered selection may lie outside the list. GetVideo then gives null and the welcome
	// picture is shown.
	const kaDeclVideo *video = GetVideo(pdaGui->GetStateInt("listPDAVideo_sel_0", "0"));
	if (video) {
		pdaVideoMaterial = video->GetRoq();
		pdaVideoSound = video->GetWave();
		pdaGui->SetStateString("PDAVideoTitle", video->GetVideoName());
		pdaGui->SetStateString("PDAVideoVid", video->GetRoq());
		pdaGui->SetStateString("PDAVideoIcon", video->GetPreview());
		pdaGui->SetStateString("PDAVideoInfo", video->GetInfo());
	} else {
		pdaGui->SetStateString("PDAVideoVid", WELCOME_PICTURE);
		pdaGui->SetStateString("PDAVideoIcon", WELCOME_PICTURE);
		pdaGui->SetStateString("PDAVideoTitle", "");
		pdaGui->SetStateString("PDAVideoInfo", "");
	}
}

// Another PDA shows its owner's post and name and its audio logs.
void kaPlayer::ShowOtherPDA(const kaDeclPDA *pda, bool updateSelections) {
	if (updateSelections) {
		pdaGui->HandleNamedEvent("playerPDANotActive");
		pdaGui->SetStateString("pda_personal", "0");
		inventory.pdaOpened = true;
	}
	pdaGui->SetStateString("pda_location", pda->GetPost());
	pdaGui->SetStateString("pda_name", pda->GetFullName());
	pdaGui->SetStateInt("audioLogCount", AddGuiPDAData(DECL_AUDIO, "listPDAAudio", pda, pdaGui));
	const int a = pdaGui->GetStateInt("listPDAAudio_sel_0", "0");
	// The selection may stem from a PDA with more logs, so it is checked against this one's count
	// before use.
	const kaDeclAudio *audio = a >= 0 && a < pda->GetNumAudios() ? pda->GetAudioByIndex(a) : nullptr;
	if (audio) {
		pdaAudioShader = audio->GetWave();
		pdaGui->SetStateString("PDAAudioTitle", audio->GetAudioName());
		pdaGui->SetStateString("PDAAudioIcon", audio->GetPreview());
		pdaGui->SetStateString("PDAAudioInfo", audio->GetInfo());
	} else {
		pdaGui->SetStateString("PDAAudioIcon", WELCOME_PICTURE);
		pdaGui->SetStateString("PDAAudioTitle", "");
		pdaGui->SetStateString("PDAAudioInfo", "");
	}
}

void kaPlayer::ShowPDAEmails(const kaDeclPDA *pda) {
	// The blank texts are written even if nothing is selected or the PDA has no e-mails, which
	// wipes the message of the PDA shown before.
	const char *title = "";
	const char *text = "";
	if (pda->GetNumEmails() > 0) {
		AddGuiPDAData(DECL_EMAIL, "listPDAEmail", pda, pdaGui);
		const int e = pdaGui->GetStateInt("listPDAEmail_sel_0", "-1");
		if (e >= 0 && e < pda->GetNumEmails()) {
			if (const kaDeclEmail *email = pda->GetEmailByIndex(e)) {
				title = email->GetSubject();
				text = email->GetBody();
			}
		}
	}
	pdaGui->SetStateString("PDAEmailTitle", title);
	pdaGui->SetStateString("PDAEmailText", text);
}

// Fills one list of the screen and returns its number of rows. Videos are taken from the
// inventory, logs and e-mails from src, where a null src counts as an empty list.
int kaPlayer::AddGuiPDAData(declType_t dataType, const char *listName, const kaDeclPDA *src, kaUserInterface *gui) {
	switch (dataType) {
	case DECL_VIDEO: {
		const int count = inventory.videos.Num();
		for (int i = 0; i < count; i++) {
			const kaDeclVideo *video = GetVideo(i);
			// A missing definition still takes its row, with a text in place of the name, so that
			// row numbers keep matching the indices which the selections are read as.
			gui->SetStateString(va("%s_item_%i", listName, i),
				video ? video->GetVideoName() : va("Video CD %s not found", inventory.videos[i].c_str()));
		}
		return count;
	}
	case DECL_AUDIO: {
		const int count = src ? src->GetNumAudios() : 0;
		for (int i = 0; i < count; i++) {
			const kaDeclAudio *audio = src->GetAudioByIndex(i);
			gui->SetStateString(va("%s_item_%i", listName, i),
				audio ? audio->GetAudioName() : va("Audio Log %d not found", i));
		}
		return count;
	}
	case DECL_EMAIL: {
		const int count = src ? src->GetNumEmails() : 0;
		for (int i = 0; i < count; i++) {
			const kaDeclEmail *email = src->GetEmailByIndex(i);
			// Tabs part the row into the columns sender, subject and date. The text for a missing
			// e-mail has two tabs as well, to fill the same three columns.
			gui->SetStateString(va("%s_item_%i", listName, i),
				email ? va("%s\t%s\t%s", email->GetFrom(), email->GetSubject(), email->GetDate())
					  : va("-\tEmail %d not found\t-", i));
		}
		return count;
	}
	default:
		return 0;
	}
}

const kaDeclVideo *kaPlayer::GetVideo(int index) {
	if (index < 0 || index >= inventory.videos.Num()) {
		return nullptr;
	}
	// Passing false asks for no default, so a video without a definition comes back as null. The
	// callers here test for that and show a substitute.
	return static_cast<const kaDeclVideo *>(declManager->FindType(DECL_VIDEO, inventory.videos[index].c_str(), false));
}

void kaPlayer::StartAudioLog() {
	RaiseOn(hud, "audioLogUp");
}

void kaPlayer::StopAudioLog() {
	RaiseOn(hud, "audioLogDown");
}

bool kaPlayer::GiveInventoryItem(const char *className) {
	kaDict args;
	args.Set("classname", className);
	// The item is spawned as an entity of its own, with this player's entity name under its owner
	// key to tie the two together.
	args.Set("owner", name.c_str());
	gameLocal.SpawnEntityDef(args);
	return true;
}
