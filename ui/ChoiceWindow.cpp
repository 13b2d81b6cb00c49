// The choice window: its lists from the ";"-separated texts, the console
// variable and GUI key it keeps in step, stepping and type-ahead, and the
// grouped "cvar read" and "cvar write" events.
#include "ui/ChoiceWindow.h"

#include <cstring>

#include "framework/KeyInput.h"
#include "kalib/Color.h"
#include "kalib/LangDict.h"
#include "kalib/Lexer.h"
#include "kalib/Parser.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "renderer/VidModes.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

// Shows one entry of choiceList and carries its index or value to a console variable and a GUI
// state key. PostParse fills the lists, links the variables and takes the starting choice from
// them, in that order, since each step uses the one before. Afterwards Draw looks for changed
// texts and linked values, while HandleEvent moves currentChoice and sends the result out through
// cvarVar and UpdateVars. With choiceType zero the linked text is the index; otherwise it is
// matched against valueList, or choiceList when there are no values.
kaChoiceWindow::kaChoiceWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaChoiceWindow::kaChoiceWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

void kaChoiceWindow::CommonInit() {
	currentChoice = 0;
	choiceType = 0;
	linkedCvar = nullptr;
	liveUpdateVar = true;
	choiceList.Clear();
}

bool kaChoiceWindow::ParseInternalVar(const char *varName, kaParser *src) {
	if (!kaStr::Icmp(varName, "choicetype")) {
		choiceType = src->ParseInt();
		return true;
	}
	if (!kaStr::Icmp(varName, "currentchoice")) {
		currentChoice = src->ParseInt();
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

kaWinVar *kaChoiceWindow::GetWinVarByName(const char *varName, bool fixup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "choices")) return &choicesVar;
	if (!kaStr::Icmp(varName, "values")) return &valuesVar;
	if (!kaStr::Icmp(varName, "cvar")) return &cvarVar;
	if (!kaStr::Icmp(varName, "gui")) return &guiVar;
	if (!kaStr::Icmp(varName, "liveUpdate")) return &liveUpdateVar;
	if (!kaStr::Icmp(varName, "updateGroup")) return &updateGroupVar;
	return kaWindow::GetWinVarByName(varName, fixup, owner);
}

// One list from a ";"-separated text: the tokens of an entry joined with
// single blanks; a "-" is kept in front of the token after it.
static void ParseEntries(const char *text, int flags, const char *sourceName, bool translate, kaList<kaStr> &out) {
	kaLexer src(flags);
	src.LoadMemory(text, int(strlen(text)), sourceName);
	if (!src.IsLoaded()) {
		return;
	}
	// Values stay untranslated because they are compared with the console variable and written to
	// it.
	const kaLangDict *lang = translate ? common->GetLanguageDict() : nullptr;
	kaStr entry;
	bool negative = false;
	auto finish = [&]() {
		// Empty entries are dropped: "a; ; b" gives two entries, not three, which can shift a list
		// against its partner.
		if (entry.Length()) {
			// The blank added after the last token has to go before the lookup, or the text would
			// not equal the language key.
			entry.StripTrailingWhitespace();
			out.Append(lang ? kaStr(lang->GetString(entry)) : entry);
			entry = "";
		}
	};
	kaToken token;
	while (src.ReadToken(&token)) {
		// In a values text "-1" may be read as "-" and "1"; holding the sign back gives "-1"
		// instead of "- 1". In a choices text the sign is an ordinary token.
		if (!translate && token == "-") {
			negative = true;
			continue;
		}
		if (token == ";") {
			finish();
			continue;
		}
		if (negative) {
			entry += "-";
			negative = false;
		}
		entry += token;
		// a language key reads as "#" and its name: they stay one word
		if (token != "#") {
			entry += " ";
		}
	}
	// The last entry needs no closing ";".
	finish();
}

void kaChoiceWindow::UpdateChoicesAndVals() {
	// Icmp answers nonzero when the texts differ, so the list is parsed again only after a change.
	// Letter case does not count as one.
	if (latchedChoices.Icmp(choicesVar)) {
		choiceList.Clear();
		choicesVar.Update();
		ParseEntries(choicesVar, LEXER_ERRORS_AS_WARNINGS | LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_MULTICHAR_LITERALS |
			LEXER_BACKSLASH_STRING_CONCAT, "<ChoiceList>", true, choiceList);
		latchedChoices = choicesVar.c_str();
	}
	if (valuesVar.Length() && latchedValues.Icmp(valuesVar)) {
		valueList.Clear();
		valuesVar.Update();
		// errors are warnings here too: the text is read again on every draw
		// while it differs, and a drop error every frame would end the run
		ParseEntries(valuesVar, LEXER_ERRORS_AS_WARNINGS | LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_MULTICHAR_LITERALS |
			LEXER_BACKSLASH_STRING_CONCAT, "<ChoiceVals>", false, valueList);
		if (choiceList.Num() != valueList.Num()) {
			common->Warning("kaChoiceWindow:: gui '%s' window '%s' has value count unequal to choices count",
				gui ? gui->Name() : "", GetName());
		}
		latchedValues = valuesVar.c_str();
	}
}

// The order of the appends matters: the console variable takes slot 0 when there is one, otherwise
// the GUI key does, and UpdateChoice reads the index from slot 0. An unknown console variable
// leaves nothing linked, and UpdateChoice then returns at once.
void kaChoiceWindow::InitVars() {
	cvarVar.Update();
	if (cvarVar.Length()) {
		linkedCvar = cvarSystem->Find(cvarVar);
		if (!linkedCvar) {
			return;
		}
		linkedVars.Append(&cvarVar);
	}
	guiVar.Update();
	if (guiVar.Length()) {
		linkedVars.Append(&guiVar);
	}
	linkedVars.SetGuiInfo(gui->GetStateDict());
	linkedVars.Update();
}

// An index outside the list falls back to 0, so 5 among three entries becomes 0. The placeholder
// entry makes 0 a usable index for an empty list too.
void kaChoiceWindow::ValidateChoice() {
	if (currentChoice < 0 || currentChoice >= choiceList.Num()) {
		currentChoice = 0;
	}
	if (choiceList.Num() == 0) {
		choiceList.Append("No Choices Defined");
	}
}

void kaChoiceWindow::UpdateChoice() {
	if (!linkedVars.Num()) {
		return;
	}
	if (liveUpdateVar && linkedCvar && cvarVar.NeedsUpdate()) {
		cvarVar = kaStr(linkedCvar->GetString());
	}
	linkedVars.Update();
	if (choiceType) {
		const kaList<kaStr> &list = valueList.Num() ? valueList : choiceList;
		// Text that matches no entry selects the first one. With the values "0;2;4", "4" gives
		// index 2 and "3" gives 0.
		currentChoice = 0;
		for (int i = 0; i < list.Num(); i++) {
			if (!cvarVar.Str().Icmp(list[i])) {
				currentChoice = i;
				break;
			}
		}
	} else if (linkedVars[0]->NeedsUpdate()) {
		currentChoice = WinVar_Int(linkedVars[0]->c_str());
	}
	ValidateChoice();
}

// Reading copies the console variable into cvarVar and stops there; writing sends cvarVar to the
// console variable and the index to the GUI key. With live updates off nothing moves unless force
// is set, as the grouped write event does.
void kaChoiceWindow::UpdateVars(bool read, bool force) {
	if (!force && !liveUpdateVar) {
		return;
	}
	if (linkedCvar && cvarVar.NeedsUpdate()) {
		if (read) {
			cvarVar = kaStr(linkedCvar->GetString());
			return;
		}
		linkedCvar->SetString(cvarVar);
	} else if (read) {
		return;
	}
	// The GUI key gets the index even when choiceType makes the console variable take a value.
	if (!read && guiVar.NeedsUpdate()) {
		guiVar = kaStr(va("%i", currentChoice));
	}
}

void kaChoiceWindow::PostParse() {
	kaWindow::PostParse();
	bool inject = false;
	bool custom = true;
	kaWinVar *injectVar = GetWinVarByName("injectResolutions");
	if (injectVar) {
		const char *t = injectVar->c_str();
		inject = t[0] && strcmp(t, "0");
		// Custom modes stay in the list unless this variable is exactly "0"; a missing or empty
		// one keeps them.
		kaWinVar *customVar = GetWinVarByName("injectCustomResolutionMode");
		if (customVar && customVar->c_str()[0] && !strcmp(customVar->c_str(), "0")) {
			custom = false;
		}
	} else {
		const char *source = gui ? gui->Name() : "";
		inject = name == "OS2Primary" && cvarVar.Str() == "r_mode" &&
			(!kaStr::Icmp(source, "guis/demo_mainmenu.gui") || !kaStr::Icmp(source, "guis/mainmenu.gui"));
	}
	// The texts must be replaced before the lists are parsed from them. Both calls take the same
	// flag so that names and values pair up.
	if (inject) {
		choicesVar.Set(R_GetVidModeListString(custom));
		valuesVar.Set(R_GetVidModeValsString(custom));
	}
	UpdateChoicesAndVals();
	InitVars();
	UpdateChoice();
	UpdateVars(false);
	flags |= WIN_CANFOCUS;
}

// For index 1 and the values "0;2;4" this answers "1" when choiceType is zero and "2" otherwise.
// An index outside the list in use gives an empty text.
const char *kaChoiceWindow::CurrentValue() const {
	if (currentChoice < 0 || currentChoice >= choiceList.Num()) {
		return "";
	}
	if (!choiceType) {
		return va("%i", currentChoice);
	}
	if (valueList.Num()) {
		return currentChoice < valueList.Num() ? valueList[currentChoice].c_str() : "";
	}
	return choiceList[currentChoice].c_str();
}

// The first letter of a to z raised to A to Z.
static int UpperAscii(int c) {
	return c >= 'a' && c <= 'z' ? c - 32 : c;
}

const char *kaChoiceWindow::HandleEvent(const sysEvent_t *event, bool *) {
	bool runAction = false;
	bool runActionRelease = false;
	if (event->evType == SE_KEY) {
		const int key = event->evValue;
		const bool press = event->evValue2 != 0;
		if (key == K_RIGHTARROW || key == K_KP_RIGHTARROW || key == K_MOUSE1) {
			// The step was made on the press, so the release only runs its script.
			if (!press) {
				RunScript(ON_ACTIONRELEASE);
				return cmd;
			}
			currentChoice++;
			if (currentChoice >= choiceList.Num()) {
				currentChoice = 0;
			}
			runAction = true;
		} else if (key == K_LEFTARROW || key == K_KP_LEFTARROW || key == K_MOUSE2) {
			if (!press) {
				RunScript(ON_ACTIONRELEASE);
				return cmd;
			}
			currentChoice--;
			if (currentChoice < 0) {
				// Stepping back from the first of four entries gives 3. An empty list gives -1,
				// which CurrentValue and Draw both check for.
				currentChoice = choiceList.Num() - 1;
			}
			runAction = true;
		}
		if (!press) {
			return "";
		}
	} else if (event->evType == SE_CHAR) {
		const int typed = UpperAscii(event->evValue);
		// The next match after the current entry wins; failing that, the first one before it. In
		// "Low, Medium, High, Max", typing "m" at Medium goes to Max, and typing it again goes
		// back to Medium.
		int earlier = -1;
		for (int i = 0; i < choiceList.Num(); i++) {
			if (typed != UpperAscii(static_cast<unsigned char>(choiceList[i][0]))) {
				continue;
			}
			if (i < currentChoice && earlier < 0) {
				earlier = i;
			} else if (i > currentChoice) {
				earlier = -1;
				currentChoice = i;
				break;
			}
		}
		if (earlier >= 0) {
			currentChoice = earlier;
		}
		// A typed character has no release of its own, so both scripts run for it.
		runAction = true;
		runActionRelease = true;
	} else {
		return "";
	}
	// The action script runs before the new value is written out, the release script after it.
	if (runAction) {
		RunScript(ON_ACTION);
	}
	// Copied because the value may lie in the temporary buffer of va, which UpdateVars uses again.
	const kaStr value = CurrentValue();
	cvarVar.Set(value);
	UpdateVars(false);
	if (runActionRelease) {
		RunScript(ON_ACTIONRELEASE);
	}
	return cmd;
}

void kaChoiceWindow::RunNamedEvent(const char *eventName) {
	bool read;
	if (!GuiCvarGroupEvent(eventName, updateGroupVar, read)) {
		return;
	}
	if (!read) {
		UpdateVars(false, true);
	} else if (linkedCvar && cvarVar.NeedsUpdate()) {
		// Only the text is refreshed here; the shown entry follows when UpdateChoice next runs, as
		// it does on each draw.
		cvarVar = kaStr(linkedCvar->GetString());
	}
}

void kaChoiceWindow::Activate(bool activate, kaStr &act) {
	kaWindow::Activate(activate, act);
	if (activate) {
		UpdateChoice();
	}
}

void kaChoiceWindow::Draw(int, float, float) {
	kaVec4 color = foreColor;
	UpdateChoicesAndVals();
	UpdateChoice();
	textAlign = 0;
	// a window linked to nothing never validated its choice
	if (currentChoice < 0 || currentChoice >= choiceList.Num()) {
		return;
	}
	if (textShadow) {
		kaStr shadowText = choiceList[currentChoice];
		// Colour codes in the text would override the black of the shadow.
		shadowText.RemoveColors();
		kaRectangle shadowRect = textRect;
		shadowRect.Offset(textShadow, textShadow);
		dc->DrawText(shadowText, textScale, textAlign, colorBlack, shadowRect, false, -1);
	}
	if (hover && !noEvents && Contains(gui->CursorX(), gui->CursorY())) {
		color = hoverColor;
	} else {
		hover = false;
	}
	// The focused window is highlighted wherever the cursor is, for use with the keyboard.
	if (flags & WIN_FOCUS) {
		color = hoverColor;
	}
	dc->DrawText(choiceList[currentChoice], textScale, textAlign, color, textRect, false, -1);
}
