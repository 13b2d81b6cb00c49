// GUI script statements: parsing a command, binding its parameters after the
// GUI is complete, running a list with if/else, the ten commands, and the
// save-game record of a list.
#include "ui/GuiScript.h"

#include <cstdlib>

#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/LangDict.h"
#include "kalib/Parser.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "renderer/material/Material.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// Turns the text of GUI event blocks into statement objects and runs them. Parse looks a name up
// in the table and keeps each parameter as an owned string; once the windows exist, FixupParms
// swaps some of those strings for window variables, and Execute hands the parameters to the
// handler. Binding has to come before execution, since set and transition write through the
// variable bound to their first parameter. A list runs its statements in order and picks an if or
// else block by a condition register of the window.
const guiCommandDef_t commandList[] = {
	{"set", Script_Set, 2, 999},
	{"setFocus", Script_SetFocus, 1, 1},
	{"endGame", Script_EndGame, 0, 0},
	{"resetTime", Script_ResetTime, 0, 2},
	{"showCursor", Script_ShowCursor, 1, 1},
	{"resetCinematics", Script_ResetCinematics, 0, 2},
	{"transition", Script_Transition, 4, 6},
	{"localSound", Script_LocalSound, 1, 1},
	{"runScript", Script_RunScript, 1, 1},
	{"evalRegs", Script_EvalRegs, 0, 0},
};
const int scriptCommandCount = int(sizeof(commandList) / sizeof(commandList[0]));

namespace {

const char *GuiName(kaWindow *window) {
	return window->GetGui() ? window->GetGui()->Name() : "";
}

// Falls back to the topmost parent when the GUI or its desktop is not there yet, so a search by
// name still has a root to start from. A window without a parent is its own root.
kaWindow *DesktopOf(kaWindow *window) {
	if (window->GetGui() && window->GetGui()->GetDesktop()) {
		return window->GetGui()->GetDesktop();
	}
	kaWindow *root = window;
	while (root->GetParent()) root = root->GetParent();
	return root;
}

// The text of parameter i, "" when the statement has fewer.
const char *ParmText(kaList<kaGSWinVar> *src, int i) {
	return i < src->Num() && (*src)[i].var ? (*src)[i].var->c_str() : "";
}

}  // namespace

kaStr GuiScript_Quoted(const char *text) {
	kaStr out = "\"";
	for (const char *p = text; *p; p++) {
		// Each character gives exactly one character, so the result is two longer than the input:
		// say "hi" (8 characters) becomes "say 'hi'" (10).
		out += *p == '"' ? '\'' : (*p == '\n' || *p == '\r') ? ' ' : *p;
	}
	out += "\"";
	return out;
}

// ------------------------------------------------------------ the commands

void Script_Set(kaWindow *window, kaList<kaGSWinVar> *src) {
	if (src->Num() < 2) {
		return;
	}
	// Only a string can hold the pseudo targets cmd and print. For other kinds of variable the
	// cast gives null and control falls through to the assignment.
	kaWinStr *parm = dynamic_cast<kaWinStr *>((*src)[0].var);
	if (parm && !parm->Str().Icmp("cmd")) {
		// With several texts the first goes in bare and each later one is quoted, so that blanks
		// do not split it: the texts play and a b give play "a b". A single text is passed on
		// unquoted, so it may hold a whole command line with its own arguments.
		if (src->Num() > 2) {
			kaStr line = ParmText(src, 1);
			for (int i = 2; i < src->Num(); i++) {
				line += " ";
				line += GuiScript_Quoted(ParmText(src, i));
			}
			window->AddCommand(line);
		} else {
			window->AddCommand(ParmText(src, 1));
		}
		return;
	}
	if (parm && !parm->Str().Icmp("print")) {
		kaStr line;
		for (int i = 1; i < src->Num(); i++) {
			line += ParmText(src, i);
			line += " ";
		}
		common->Printf("GUI debug: %s\n", line.c_str());
		return;
	}
	kaWinVar *dest = (*src)[0].var;
	// Taken as a copy, so that a statement whose source and destination are the same variable does
	// not hand Set a text it is busy replacing.
	const kaStr value = ParmText(src, 1);
	dest->Set(value);
	dest->SetEval(false);
}

void Script_SetFocus(kaWindow *window, kaList<kaGSWinVar> *src) {
	if (src->Num() < 1) {
		return;
	}
	// The search starts at the desktop, so a script can name windows outside its own subtree. A
	// hit may also be a simple window, which has no full window to focus, hence the second test.
	drawWin_t *dw = DesktopOf(window)->FindChildByName(ParmText(src, 0));
	if (dw && dw->window) {
		window->SetFocus(dw->window);
	}
}

void Script_EndGame(kaWindow *, kaList<kaGSWinVar> *) {
	cvarSystem->SetCVarBool("g_nightmare", true);
	// The command is only appended to the buffer, so this handler returns before the disconnect is
	// carried out.
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
}

void Script_ResetTime(kaWindow *window, kaList<kaGSWinVar> *src) {
	// without a parameter the window's time line starts again from 0
	kaWindow *target = window;
	const char *time = src->Num() > 0 ? ParmText(src, 0) : "0";
	// One parameter is a time for this window, two are a window name and a time. A name that finds
	// no full window leaves the target at the calling window, which then gets the second
	// parameter's time.
	if (src->Num() > 1) {
		drawWin_t *dw = DesktopOf(window)->FindChildByName(ParmText(src, 0));
		if (dw && dw->window) {
			target = dw->window;
		}
		time = ParmText(src, 1);
	}
	target->ResetTime(WinVar_Int(time));
	target->EvalRegs(-1, true);
}

void Script_ShowCursor(kaWindow *window, kaList<kaGSWinVar> *src) {
	if (src->Num() < 1) {
		return;
	}
	kaWindow *desktop = DesktopOf(window);
	// The flag is a negative one, so a nonzero parameter clears it. It is kept on the desktop,
	// whichever window runs the script.
	if (WinVar_Int(ParmText(src, 0))) {
		desktop->ClearFlag(WIN_NOCURSOR);
	} else {
		desktop->SetFlag(WIN_NOCURSOR);
	}
}

void Script_ResetCinematics(kaWindow *window, kaList<kaGSWinVar> *) {
	window->ResetCinematics();
}

void Script_Transition(kaWindow *window, kaList<kaGSWinVar> *src) {
	// five parameters count as four: acceleration and deceleration come as a pair
	if (src->Num() < 4) {
		return;
	}
	kaWinVar *destVar = (*src)[0].var;
	// At most one of these three pointers ends up set. They only check the type of the
	// destination; destVar itself is what goes into the transition.
	kaWinVec4 *vec4 = dynamic_cast<kaWinVec4 *>(destVar);
	kaWinRectangle *rect = vec4 ? nullptr : dynamic_cast<kaWinRectangle *>(destVar);
	kaWinFloat *val = vec4 || rect ? nullptr : dynamic_cast<kaWinFloat *>(destVar);
	// Both end points must be vec4 even when the destination is a single float. FixupParms puts
	// them into that form, so a transition that was never bound stops at the warning below.
	kaWinVec4 *from = dynamic_cast<kaWinVec4 *>((*src)[1].var);
	kaWinVec4 *to = dynamic_cast<kaWinVec4 *>((*src)[2].var);
	kaWinStr *timeStr = dynamic_cast<kaWinStr *>((*src)[3].var);
	if (!(vec4 || rect || val) || !from || !to || !timeStr) {
		common->Warning("Bad transition in gui %s in window %s\n", GuiName(window), window->GetName());
		return;
	}
	const int time = WinVar_Int(*timeStr);
	float ac = 0.0f, dc = 0.0f;
	if (src->Num() > 5) {
		ac = float(atof(ParmText(src, 4)));
		dc = float(atof(ParmText(src, 5)));
	}
	destVar->SetEval(false);
	window->AddTransition(destVar, *from, *to, time, ac, dc);
	window->StartTransition();
}

void Script_LocalSound(kaWindow *, kaList<kaGSWinVar> *src) {
	if (src->Num() < 1) {
		return;
	}
	kaSoundWorld *world = session->SoundWorld();
	if (world) {
		world->PlayShaderDirectly(ParmText(src, 0), -1);
	}
}

void Script_RunScript(kaWindow *window, kaList<kaGSWinVar> *src) {
	if (src->Num() < 1) {
		return;
	}
	// Appended, so that commands already waiting in cmd survive: "a" becomes "a ; runScript foo".
	kaStr line = window->cmd;
	line += " ; runScript ";
	line += ParmText(src, 0);
	window->cmd = line;
}

void Script_EvalRegs(kaWindow *window, kaList<kaGSWinVar> *) {
	window->EvalRegs(-1, true);
}

// ------------------------------------------------------------ statements

kaGuiScript::kaGuiScript()
	: conditionReg(-1), ifList(nullptr), elseList(nullptr), handler(nullptr), fixedUp(false) {
	parms.SetGranularity(2);
}

kaGuiScript::~kaGuiScript() {
	delete ifList;
	delete elseList;
	for (int i = 0; i < parms.Num(); i++) {
		if (parms[i].own) {
			delete parms[i].var;
		}
	}
	parms.Clear();
}

// Returns false only when the text ends inside the statement. An unknown name or a wrong parameter
// count is reported through Error but still returns true, with the tokens of the statement
// consumed, so the caller stands at the next one.
bool kaGuiScript::Parse(kaParser *src) {
	kaToken token;
	if (!src->ReadToken(&token)) {
		src->Error("Unexpected end of file");
		return false;
	}
	handler = nullptr;
	int command = -1;
	for (int i = 0; i < scriptCommandCount; i++) {
		if (!token.Icmp(commandList[i].name)) {
			handler = commandList[i].handler;
			command = i;
			break;
		}
	}
	if (!handler) {
		src->Error("Unknown script call %s", token.c_str());
	}
	for (;;) {
		if (!src->ReadToken(&token)) {
			src->Error("Unexpected end of file");
			return false;
		}
		if (token == ";") {
			break;
		}
		// The brace closes the enclosing block as well as this statement, so it is put back for
		// the code that reads the block.
		if (token == "}") {
			src->UnreadToken(&token);
			break;
		}
		kaWinStr *str = new kaWinStr;
		*str = token;
		kaGSWinVar wv;
		wv.var = str;
		wv.own = true;
		parms.Append(wv);
	}
	// The handler is tested first because command is still -1 for an unknown name and must not
	// index the table.
	if (handler && (parms.Num() < commandList[command].minParms || parms.Num() > commandList[command].maxParms)) {
		src->Error("incorrect number of parameters for script %s", commandList[command].name);
	}
	return true;
}

// Replaces an owned parsed text by a window's variable.
static void ReferTo(kaGSWinVar &parm, kaWinVar *var) {
	// The old string is gone after this call, so callers must not touch it again. Clearing own
	// keeps the destructor from deleting a variable that a window still uses.
	if (parm.own) {
		delete parm.var;
	}
	parm.var = var;
	parm.own = false;
}

// The sound shaders a command text plays are loaded with the GUI.
static void PrecacheSounds(const char *commandText) {
	// errors in a text made of another token's text mean nothing here
	kaParser parser(LEXER_NO_ERRORS | LEXER_NO_STRING_CONCAT | LEXER_ALLOW_MULTICHAR_LITERALS |
		LEXER_BACKSLASH_STRING_CONCAT);
	parser.LoadMemory(commandText, int(strlen(commandText)), "command");
	kaToken token;
	while (parser.ReadToken(&token)) {
		// Only the token right after the word play counts, so "play door ; play" looks up door and
		// nothing else. The result is dropped, since the lookup itself is what is wanted.
		if (!token.Icmp("play") && parser.ReadToken(&token) && token.Length()) {
			declManager->FindSound(token);
		}
	}
}

void kaGuiScript::FixupParms(kaWindow *win) {
	// A second pass would do harm: a bound parameter may be any kind of variable, while the static
	// casts below rely on the strings that Parse made.
	if (fixedUp) {
		return;
	}
	fixedUp = true;
	if (handler == &Script_Set && parms.Num()) {
		bool precacheBackground = false;
		bool precacheSounds = false;
		kaWinStr *first = static_cast<kaWinStr *>(parms[0].var);
		kaWinVar *dest = win->GetWinVarByName(first->c_str(), true);
		// A name that matches no variable keeps its parsed string. That is how cmd and print reach
		// Script_Set, which compares the string when the statement runs.
		if (dest) {
			ReferTo(parms[0], dest);
			precacheBackground = dynamic_cast<kaWinBackground *>(dest) != nullptr;
		} else if (!first->Str().Icmp("cmd")) {
			precacheSounds = true;
		}
		for (int i = 1; i < parms.Num(); i++) {
			kaWinStr *str = static_cast<kaWinStr *>(parms[i].var);
			const kaStr text = str->Str();
			if (!text.Icmpn(VAR_GUIPREFIX, VAR_GUIPREFIX_LEN)) {
				// The new variable is listed in the window's definedVars and the script merely
				// refers to it, so the script's destructor leaves it alone.
				kaWinStr *defvar = new kaWinStr;
				defvar->Init(text, win);
				win->definedVars.AddUnique(defvar);
				ReferTo(parms[i], defvar);
			} else if (text[0] == '$') {
				// When the lookup fails the parameter stays as plain text, dollar sign included.
				dest = DesktopOf(win)->GetWinVarByName(text.c_str() + 1, true);
				if (dest) {
					ReferTo(parms[i], dest);
				}
			} else if (!text.Cmpn("#str_", 5)) {
				// The translated text replaces the key at bind time, and binding happens once, so
				// a later change of language does not reach this parameter.
				const kaLangDict *lang = common->GetLanguageDict();
				if (lang) {
					*str = kaStr(lang->GetString(text));
				}
			} else if (precacheBackground) {
				const kaMaterial *mat = declManager->FindMaterial(text);
				if (mat) {
					const_cast<kaMaterial *>(mat)->sort = SORT_GUI;
				}
			} else if (precacheSounds) {
				PrecacheSounds(text);
			}
		}
		return;
	}
	if (handler == &Script_Transition) {
		if (parms.Num() < 4) {
			common->Warning("Window %s in gui %s has a bad transition definition", win->GetName(), GuiName(win));
		}
		if (!parms.Num()) {
			return;
		}
		kaWinStr *str = static_cast<kaWinStr *>(parms[0].var);
		drawWin_t *destOwner = nullptr;
		kaWinVar *dest = win->GetWinVarByName(str->c_str(), true, &destOwner);
		if (dest) {
			ReferTo(parms[0], dest);
		} else {
			common->Warning("Window %s in gui %s: a transition does not have a valid destination var %s",
				win->GetName(), GuiName(win), str->c_str());
		}
		// Whatever the two end points were, they become owned vec4 variables. The text is copied
		// before the variable holding it is deleted.
		for (int c = 1; c < 3 && c < parms.Num(); c++) {
			const kaStr text = parms[c].var->c_str();
			kaWinVec4 *v4 = new kaWinVec4;
			if (parms[c].own) {
				delete parms[c].var;
			}
			parms[c].var = v4;
			parms[c].own = true;

			drawWin_t *owner = nullptr;
			kaWinVar *found = text[0] == '$' ? win->GetWinVarByName(text.c_str() + 1, true, &owner) : nullptr;
			if (!found) {
				v4->Set(text);
				continue;
			}
			kaWindow *ownerParent = nullptr, *destParent = nullptr;
			kaWinVar *ownerRect = nullptr;
			if (owner && destOwner) {
				ownerParent = owner->simple ? owner->simple->GetParent() : owner->window->GetParent();
				destParent = destOwner->simple ? destOwner->simple->GetParent() : destOwner->window->GetParent();
				ownerRect = owner->simple ? owner->simple->GetWinVarByName("rect")
				                          : owner->window->GetWinVarByName("rect");
			}
			// A window's rect is relative to its parent, so a rect borrowed from another window
			// goes through screen coordinates. With parents at x 100 and x 60, a source x of 10 is
			// 110 on the screen and 50 for the destination.
			if (ownerParent && destParent && found == ownerRect) {
				kaRectangle r = *static_cast<kaWinRectangle *>(found);
				ownerParent->ClientToScreen(&r);
				destParent->ScreenToClient(&r);
				*v4 = r.ToVec4();
			} else {
				// This copies the value the variable has now; later changes to it do not move the
				// end point.
				v4->Set(found->c_str());
			}
		}
		return;
	}
	for (int i = 0; i < parms.Num(); i++) {
		// Copied because Init is about to rewrite the very variable the text comes from.
		const kaStr text = parms[i].var->c_str();
		parms[i].var->Init(text, win);
	}
}

int kaGuiScript::Size() {
	int sz = int(sizeof(*this));
	for (int i = 0; i < parms.Num(); i++) {
		sz += parms[i].var->Size();
	}
	return sz;
}

void kaGuiScript::WriteToSaveGame(kaFile *savefile) {
	if (ifList) ifList->WriteToSaveGame(savefile);
	if (elseList) elseList->WriteToSaveGame(savefile);
	savefile->WriteInt(conditionReg);
	for (int i = 0; i < parms.Num(); i++) {
		// Bound variables are skipped because the script does not own them. The reader applies the
		// same test in the same order, so both sides must agree on which parameters are owned.
		if (parms[i].own) {
			parms[i].var->WriteToSaveGame(savefile);
		}
	}
}

void kaGuiScript::ReadFromSaveGame(kaFile *savefile) {
	if (ifList) ifList->ReadFromSaveGame(savefile);
	if (elseList) elseList->ReadFromSaveGame(savefile);
	savefile->ReadInt(conditionReg);
	for (int i = 0; i < parms.Num(); i++) {
		if (parms[i].own) {
			parms[i].var->ReadFromSaveGame(savefile);
		}
	}
}

// ------------------------------------------------------------ lists

void kaGuiScriptList::Execute(kaWindow *win) {
	const int c = list.Num();
	for (int i = 0; i < c; i++) {
		kaGuiScript *gs = list[i];
		// Any nonzero result, such as 0.5 or -1, selects the if block. With no register, or a
		// window without operations, neither block runs.
		if (gs->conditionReg >= 0 && win->NumOps() > 0) {
			const float f = win->EvalRegs(gs->conditionReg);
			if (f == 0.0f) {
				win->RunScriptList(gs->elseList);
			} else {
				win->RunScriptList(gs->ifList);
			}
		}
		// For a statement without a command the handler is null and this call does nothing.
		gs->Execute(win);
	}
}

int kaGuiScriptList::Size() {
	int sz = int(sizeof(*this));
	for (int i = 0; i < list.Num(); i++) {
		sz += 32 + list[i]->Size();
	}
	return sz;
}

void kaGuiScriptList::FixupParms(kaWindow *win) {
	for (int i = 0; i < list.Num(); i++) {
		kaGuiScript *gs = list[i];
		gs->FixupParms(win);
		if (gs->ifList) gs->ifList->FixupParms(win);
		if (gs->elseList) gs->elseList->FixupParms(win);
	}
}

void kaGuiScriptList::WriteToSaveGame(kaFile *savefile) {
	for (int i = 0; i < list.Num(); i++) {
		list[i]->WriteToSaveGame(savefile);
	}
}

void kaGuiScriptList::ReadFromSaveGame(kaFile *savefile) {
	// No count is stored, so the list must already hold the same statements as when it was saved;
	// only their values are read.
	for (int i = 0; i < list.Num(); i++) {
		list[i]->ReadFromSaveGame(savefile);
	}
}
