// The GUI file grammar: a window block with its child windows, event blocks,
// time-line and named events, variable definitions, internal keywords and
// register entries; script blocks with their if/else structure; and the
// fix-up that binds names after the whole tree is parsed.
#include <cstring>

#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "ui/BindWindow.h"
#include "ui/ChoiceWindow.h"
#include "ui/DeviceContext.h"
#include "ui/EditWindow.h"
#include "ui/FieldWindow.h"
#include "ui/GuiScript.h"
#include "ui/ListWindow.h"
#include "ui/MarkerWindow.h"
#include "ui/RenderWindow.h"
#include "ui/SimpleWindow.h"
#include "ui/SliderWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"
#include "ui/games/GameBearShootWindow.h"
#include "ui/games/GameBustOutWindow.h"
#include "ui/games/GameSSDWindow.h"

// Turns GUI text into a tree of windows with their variables, expressions and scripts, and later
// binds the names inside it. Parse reads one block and offers each entry to one parser after
// another, with ParseRegEntry taking whatever is left. Child blocks recurse through
// ParseChildWindow and script blocks through ParseScript; both count against one shared depth,
// raised by a guard object on entry and lowered when it goes out of scope. Expression operands can
// stay names until FixupParms walks the tree. UpdateFromDictionary sends key/value pairs through
// the same entry parsers as a file block.
kaGuiParseNesting::kaGuiParseNesting(kaParser *src) : ok(++kaWindow::parseDepth <= MAX_GUI_PARSE_DEPTH) {
	if (!ok) {
		src->Error("blocks, parentheses or conditions nested deeper than %d", MAX_GUI_PARSE_DEPTH);
	}
}

// Runs for a refused block too: the constructor raises the depth before it compares, so each guard
// must lower it exactly once.
kaGuiParseNesting::~kaGuiParseNesting() {
	kaWindow::parseDepth--;
}

// The class a window keyword creates; "windowDef" and "animationDef" are
// handled by the caller.
static kaWindow *NewWindowOfKind(const char *keyword, kaDeviceContext *dc, kaUserInterfaceLocal *gui) {
	if (!strcmp(keyword, "editDef")) return new kaEditWindow(dc, gui);
	if (!strcmp(keyword, "choiceDef")) return new kaChoiceWindow(dc, gui);
	if (!strcmp(keyword, "sliderDef")) return new kaSliderWindow(dc, gui);
	if (!strcmp(keyword, "bindDef")) return new kaBindWindow(dc, gui);
	if (!strcmp(keyword, "fieldDef")) return new kaFieldWindow(dc, gui);
	if (!strcmp(keyword, "listDef")) return new kaListWindow(dc, gui);
	if (!strcmp(keyword, "markerDef")) return new kaMarkerWindow(dc, gui);
	if (!strcmp(keyword, "gameBearShootDef")) return new kaGameBearShootWindow(dc, gui);
	if (!strcmp(keyword, "gameBustOutDef")) return new kaGameBustOutWindow(dc, gui);
	if (!strcmp(keyword, "gameSSDDef")) return new kaGameSSDWindow(dc, gui);
	if (!strcmp(keyword, "renderDef")) return new kaRenderWindow(dc, gui);
	return nullptr;
}

// The match is case-sensitive. ParseChildWindow calls Parse on the new window straight away, so
// each keyword here other than windowDef and animationDef needs its own case in NewWindowOfKind.
static bool IsWindowKeyword(const char *token) {
	static const char *const keywords[] = {"windowDef", "animationDef", "editDef", "choiceDef", "sliderDef",
		"markerDef", "bindDef", "listDef", "fieldDef", "renderDef", "gameSSDDef", "gameBearShootDef",
		"gameBustOutDef"};
	for (const char *k : keywords) {
		if (!strcmp(token, k)) return true;
	}
	return false;
}

// ------------------------------------------------------------ the block

void kaWindow::SetInitialState(const char *n) {
	name = n;
	forceAspectWidth = 640.0f;
	forceAspectHeight = 480.0f;
	matScaleX = 1.0f;
	matScaleY = 1.0f;
	noTime = false;
	visible = true;
	flags = 0;
}

// Returns false for a refused block, a bad header, a failed onNamedEvent or onTime entry, or a
// file that ends early. ParseChildWindow ignores the result and keeps the child as far as it was
// read.
bool kaWindow::Parse(kaParser *src, bool rebuild) {
	kaGuiParseNesting nesting(src);
	if (!nesting.ok) {
		// the refused block is passed over whole: its name, then its braces
		kaToken skipped;
		src->ReadToken(&skipped);
		src->SkipBracedSection(true);
		return false;
	}
	if (rebuild) {
		CleanUp();
	}
	// These lists are emptied even when rebuild is false, so a block that reopens a window
	// replaces its earlier time-line events, named events and transitions.
	timeLineEvents.DeleteContents(true);
	transitions.Clear();
	namedEvents.DeleteContents(true);

	kaToken token;
	if (!src->ExpectTokenType(TT_NAME, 0, &token)) {
		SetupFromState();
		PostParse();
		return false;
	}
	// Must come before the body is read, so that entries in the block override these defaults. It
	// also zeroes the flags, which the keywords then only add to.
	SetInitialState(token);
	// The first body token is read here and the following ones at the foot of the loop, so an
	// empty block "{ }" runs the loop zero times.
	if (!src->ExpectTokenString("{") || !src->ExpectAnyToken(&token)) {
		SetupFromState();
		PostParse();
		return false;
	}

	bool ret = true;
	while (token != "}") {
		src->SetMarker();
		if (IsWindowKeyword(token)) {
			ParseChildWindow(token, src, rebuild);
		} else if (token == "onNamedEvent") {
			if (!ParseNamedEvent(src)) {
				return false;
			}
		} else if (token == "onTime") {
			if (!ParseTimeLineEvent(src)) {
				return false;
			}
		} else if (token == "definefloat" || token == "float" || token == "definevec4") {
			// Remembered now because the next read overwrites token with the variable's name.
			const bool vec4 = token == "definevec4";
			if (!src->ReadToken(&token)) {
				src->Error("Unexpected end of file");
				ret = false;
				break;
			}
			kaStr work = token;
			work.ToLower();
			src->SetMarker();
			if (vec4) {
				kaWinVec4 *var = new kaWinVec4;
				var->SetName(work);
				// A definevec4 variable and its register go to the desktop, whichever window
				// declares it; a definefloat or float stays with this window.
				kaWindow *desktop = Desktop();
				desktop->definedVars.Append(var);
				desktop->regList.AddReg(work, kaRegister::VEC4, src, desktop, var);
			} else {
				kaWinFloat *var = new kaWinFloat;
				var->SetName(work);
				definedVars.Append(var);
				regList.AddReg(work, kaRegister::FLOAT, src, this, var);
			}
		} else if (ParseScriptEntry(token, src)) {
			// the event's block is read (errors were reported where they stood)
		} else if (!ParseInternalVar(token, src)) {
			// Has to stay last: it accepts any word and makes a new variable of an unknown one, so
			// a keyword tried after it would never be reached.
			ParseRegEntry(token, src);
		}
		if (!src->ReadToken(&token)) {
			src->Error("Unexpected end of file");
			ret = false;
			break;
		}
	}

	if (ret) {
		// Runs the expressions once, so that computed values are in place before SetupFromState. A
		// block cut off by the end of the file skips this but is still set up.
		lastEval = this;
		if (expressionRegisters.Num()) {
			regList.SetToRegs(evalRegisters);
			EvaluateRegisters(evalRegisters);
			regList.GetFromRegs(evalRegisters);
		}
	}
	SetupFromState();
	PostParse();
	return ret;
}

bool kaWindow::ParseChildWindow(const char *keyword, kaParser *src, bool rebuild) {
	const bool plain = !strcmp(keyword, "windowDef") || !strcmp(keyword, "animationDef");
	if (!strcmp(keyword, "animationDef")) {
		// These are the enclosing window's own fields; the window that the block describes has not
		// been created yet.
		visible = false;
		rect = kaRectangle(0, 0, 0, 0);
	}
	kaWindow *win = nullptr;
	if (plain) {
		kaToken token;
		if (!src->ExpectTokenType(TT_NAME, 0, &token)) {
			return false;
		}
		// The name is only peeked at, since the child's Parse expects to read it itself.
		src->UnreadToken(&token);
		drawWin_t *dw = FindChildByName(token);
		if (dw && dw->window) {
			// the block is added to the window it names: other windows'
			// expressions and scripts may already point into that window,
			// so it is not cleared first
			kaWindow *again = dw->window;
			SaveExpressionParseState();
			again->Parse(src, false);
			RestoreExpressionParseState();
			return true;
		}
		win = new kaWindow(dc, gui);
	} else {
		win = NewWindowOfKind(keyword, dc, gui);
	}

	// Parsing the child may change the flags for temporary registers, so this window's are set
	// aside and put back before the rest of its block is read.
	SaveExpressionParseState();
	win->Parse(src, rebuild);
	RestoreExpressionParseState();
	win->SetParent(this);

	drawWin_t dwt = {nullptr, nullptr};
	// A simple window lives on only as the smaller copy: it joins drawWindows but not children,
	// and the full window is deleted once the copy is built. Each drawWindows entry therefore has
	// either simple or window set, which the save record relies on.
	if (plain && win->IsSimple()) {
		dwt.simple = new kaSimpleWindow(win);
		drawWindows.Append(dwt);
		delete win;
		return true;
	}
	AddChild(win);
	if (plain && (win->flags & WIN_CANFOCUS)) {
		SetFocus(win, false);
	}
	dwt.window = win;
	drawWindows.Append(dwt);
	return true;
}

// The script block of an event; a block that fails leaves the window set up
// as far as it was read, and the window's block ends there.
bool kaWindow::ParseEventBlock(kaParser *src, kaGuiScriptList &list) {
	src->SetMarker();
	if (!ParseScript(src, list)) {
		// Parse returns at once when an event fails, so the setup it normally does at its end has
		// to happen here.
		SetupFromState();
		PostParse();
		return false;
	}
	return true;
}

bool kaWindow::ParseNamedEvent(kaParser *src) {
	kaToken token;
	if (!src->ReadToken(&token)) {
		src->Error("Expected event name");
		return false;
	}
	luNamedEvent *ev = new luNamedEvent(token);
	if (!ParseEventBlock(src, *ev->eventScripts)) {
		delete ev;
		return false;
	}
	// The list takes the event only after its block has parsed; until then this method owns it and
	// deletes it on failure.
	namedEvents.Append(ev);
	return true;
}

bool kaWindow::ParseTimeLineEvent(kaParser *src) {
	kaToken token;
	if (!src->ReadToken(&token)) {
		src->Error("Unexpected end of file");
		return false;
	}
	kaTimeLineEvent *ev = new kaTimeLineEvent;
	ev->time = WinVar_Int(token);
	if (!ParseEventBlock(src, *ev->eventScripts)) {
		delete ev;
		return false;
	}
	ev->pending = true;
	timeLineEvents.Append(ev);
	return true;
}

void kaWindow::SaveExpressionParseState() {
	// There is room for one snapshot: a second save before a restore replaces the first.
	delete[] savedTemporaries;
	savedTemporaries = new bool[MAX_EXPRESSION_REGISTERS];
	memcpy(savedTemporaries, registerIsTemporary, sizeof(registerIsTemporary));
}

void kaWindow::RestoreExpressionParseState() {
	if (savedTemporaries) {
		memcpy(registerIsTemporary, savedTemporaries, sizeof(registerIsTemporary));
		delete[] savedTemporaries;
		savedTemporaries = nullptr;
	}
}

// ------------------------------------------------------------ keywords and registers

void kaWindow::ParseString(kaParser *src, kaStr &out) {
	kaToken tok;
	if (src->ReadToken(&tok)) {
		out = tok;
	}
}

// Reads four numbers with a comma before all but the first, as in "1, 0.5, 0, 1". A missing comma
// does not stop the loop.
void kaWindow::ParseVec4(kaParser *src, kaVec4 &out) {
	kaToken tok;
	for (int i = 0; i < 4; i++) {
		if (i > 0) {
			src->ExpectTokenString(",");
		}
		src->ReadToken(&tok);
		out[i] = float(atof(tok));
	}
}

// True means the keyword and its value were consumed; false lets the caller try ParseRegEntry.
// Names are compared without regard to case.
bool kaWindow::ParseInternalVar(const char *varName, kaParser *src) {
	struct FlagKeyword {
		const char *name;
		unsigned int flag;
	};
	static const FlagKeyword flagKeywords[] = {
		{"showtime", WIN_SHOWTIME}, {"showcoords", WIN_SHOWCOORDS}, {"nowrap", WIN_NOWRAP},
		{"wantenter", WIN_WANTENTER}, {"naturalmatscale", WIN_NATURALMAT}, {"noclip", WIN_NOCLIP},
		{"nocursor", WIN_NOCURSOR}, {"menugui", WIN_MENUGUI}, {"modal", WIN_MODAL}, {"invertrect", WIN_INVERTRECT},
	};
	for (const FlagKeyword &k : flagKeywords) {
		if (!kaStr::Icmp(varName, k.name)) {
			// A false value is read but clears nothing, so "modal 1" followed by "modal 0" leaves
			// the flag set.
			if (src->ParseBool()) {
				flags |= k.flag;
			}
			return true;
		}
	}
	struct FloatKeyword {
		const char *name;
		float kaWindow::*field;
	};
	static const FloatKeyword floatKeywords[] = {
		{"forceaspectwidth", &kaWindow::forceAspectWidth}, {"forceaspectheight", &kaWindow::forceAspectHeight},
		{"matscalex", &kaWindow::matScaleX}, {"matscaley", &kaWindow::matScaleY},
		{"bordersize", &kaWindow::borderSize}, {"textalignx", &kaWindow::textAlignX},
		{"textaligny", &kaWindow::textAlignY},
	};
	for (const FloatKeyword &k : floatKeywords) {
		if (!kaStr::Icmp(varName, k.name)) {
			this->*k.field = src->ParseFloat();
			return true;
		}
	}
	if (!kaStr::Icmp(varName, "scaleto43")) {
		// Three outcomes: 1 or more asks for scaling, 0 refuses it, and a negative value such as
		// -1 sets neither flag.
		const int v = src->ParseInt();
		if (v >= 1) {
			flags |= WIN_SCALETO43;
		} else if (v == 0) {
			flags |= WIN_NOSCALETO43;
		}
		return true;
	}
	if (!kaStr::Icmp(varName, "shadow")) {
		textShadow = static_cast<signed char>(src->ParseInt());
		return true;
	}
	if (!kaStr::Icmp(varName, "textalign")) {
		textAlign = static_cast<signed char>(src->ParseInt());
		return true;
	}
	if (!kaStr::Icmp(varName, "shear")) {
		shear.x = src->ParseFloat();
		kaToken tok;
		src->ReadToken(&tok);
		if (tok.Icmp(",")) {
			src->Error("Expected comma in shear definiation");
			return false;
		}
		shear.y = src->ParseFloat();
		return true;
	}
	if (!kaStr::Icmp(varName, "name")) {
		ParseString(src, name);
		return true;
	}
	if (!kaStr::Icmp(varName, "play")) {
		common->Warning("play encountered during gui parse..\n");
		// The value still has to be read, or it would be taken for the next keyword.
		kaStr dropped;
		ParseString(src, dropped);
		return true;
	}
	if (!kaStr::Icmp(varName, "comment")) {
		ParseString(src, comment);
		return true;
	}
	if (!kaStr::Icmp(varName, "font")) {
		kaStr fontName;
		ParseString(src, fontName);
		// Without a device context the index is -1, which the unsigned char stores as 255.
		fontIndex = static_cast<unsigned char>(dc ? dc->FindFont(fontName) : -1);
		return true;
	}
	if (!kaStr::Icmp(varName, "cstNoClipBackground")) {
		cstNoClipBackground = src->ParseBool();
		return true;
	}
	return false;
}

// Takes one of three routes: a known variable listed in RegisterVars gets a register that reads
// its expression from the source, any other known variable is set from a single token, and an
// unknown name becomes a new variable.
bool kaWindow::ParseRegEntry(const char *keyword, kaParser *src) {
	kaStr work = keyword;
	work.ToLower();
	kaWinVar *var = GetWinVarByName(work, false);
	if (var) {
		for (int i = 0; i < NumRegisterVars; i++) {
			if (!work.Icmp(RegisterVars[i].name)) {
				regList.AddReg(work, RegisterVars[i].type, src, this, var);
				return true;
			}
		}
	}
	kaToken tok;
	if (!src->ReadToken(&tok)) {
		return true;
	}
	if (var) {
		var->Set(tok);
		return true;
	}
	kaWinVar *made;
	// The first value fixes the new variable's type: 5 makes an integer, 2.5 a float, and anything
	// else a string.
	if (tok.type == TT_NUMBER && (tok.subtype & TT_INTEGER)) {
		kaWinInt *v = new kaWinInt;
		*v = WinVar_Int(tok);
		made = v;
	} else if (tok.type == TT_NUMBER && (tok.subtype & TT_FLOAT)) {
		kaWinFloat *v = new kaWinFloat;
		*v = float(atof(tok));
		made = v;
	} else {
		kaWinStr *v = new kaWinStr;
		*v = tok;
		made = v;
	}
	made->SetName(work);
	// The save record walks definedVars by position, so the order of appending must be the same
	// each time the GUI is built.
	definedVars.Append(made);
	return true;
}

void kaWindow::DisableRegister(const char *varName) {
	kaRegister *reg = regList.FindReg(varName);
	if (reg) {
		reg->enabled = false;
	}
}

// ------------------------------------------------------------ scripts

bool kaWindow::ParseScriptEntry(const char *entry, kaParser *src) {
	// The result says only whether the word names an event, not whether its block parsed. A second
	// block for the same event replaces the first.
	for (int i = 0; i < SCRIPT_COUNT; i++) {
		if (!kaStr::Icmp(entry, ScriptNames[i])) {
			delete scripts[i];
			scripts[i] = new kaGuiScriptList;
			ParseScript(src, *scripts[i]);
			return true;
		}
	}
	return false;
}

// Reads statements up to and including the closing brace. With elseBlock set, the text after
// "else" may instead be a lone "if" without a brace of its own.
bool kaWindow::ParseScript(kaParser *src, kaGuiScriptList &list, int *, bool elseBlock) {
	kaGuiParseNesting nesting(src);
	if (!nesting.ok) {
		if (src->PeekTokenString("{")) {
			src->SkipBracedSection(true);
		}
		return false;
	}
	kaToken token;
	bool ifOnly = false;
	if (elseBlock) {
		if (src->ReadToken(&token)) {
			// For "if (a) {1} else if (b) {2} else {3}", the outer else list gets one script,
			// whose own if list is {2} and else list {3}. Each further "else if" goes one level
			// deeper and counts towards the nesting limit.
			ifOnly = token.Icmp("if") == 0;
			src->UnreadToken(&token);
		}
	}
	if (!ifOnly && !src->ExpectTokenString("{")) {
		return false;
	}
	for (;;) {
		if (!src->ReadToken(&token)) {
			src->Error("Unexpected end of file");
			return false;
		}
		if (token == "}") {
			return true;
		}
		kaGuiScript *gs = new kaGuiScript;
		if (token.Icmp("if") == 0) {
			gs->conditionReg = ParseExpression(src);
			gs->ifList = new kaGuiScriptList;
			ParseScript(src, *gs->ifList, nullptr, false);
			if (src->ReadToken(&token)) {
				if (token == "else") {
					gs->elseList = new kaGuiScriptList;
					ParseScript(src, *gs->elseList, nullptr, true);
				} else {
					// The token belongs to the next statement or closes the enclosing block, so it
					// goes back.
					src->UnreadToken(&token);
				}
			}
			list.Append(gs);
			if (ifOnly) {
				return true;
			}
			continue;
		}
		if (token == "{") {
			src->Error("Unexpected {");
			// Not yet in the list, so nothing else would free it.
			delete gs;
			return false;
		}
		// The script's Parse is given only the parser, so it needs the command word back.
		src->UnreadToken(&token);
		gs->Parse(src);
		list.Append(gs);
	}
}

// ------------------------------------------------------------ after the file

void kaWindow::FixupOps() {
	for (int i = 0; i < ops.Num(); i++) {
		wexpOp_t &op = ops[i];
		// While b is -2, a holds an allocated name that the operation owns. Afterwards a holds the
		// variable's pointer and b is -1, so a second pass skips it.
		if (op.b != -2) {
			continue;
		}
		char *varName = reinterpret_cast<char *>(op.a);
		kaWinVar *var = GetWinVarByName(varName, true);
		delete[] varName;
		op.a = reinterpret_cast<intptr_t>(var);
		op.b = -1;
	}
}

// Runs on children first, so the desktop computes its rectangles only after the windows below it
// are bound.
void kaWindow::FixupParms() {
	for (int i = 0; i < children.Num(); i++) {
		children[i]->FixupParms();
	}
	for (kaGuiScriptList *s : scripts) {
		if (s) s->FixupParms(this);
	}
	for (int i = 0; i < timeLineEvents.Num(); i++) {
		timeLineEvents[i]->eventScripts->FixupParms(this);
	}
	for (int i = 0; i < namedEvents.Num(); i++) {
		namedEvents[i]->eventScripts->FixupParms(this);
	}
	FixupOps();
	if (flags & WIN_DESKTOP) {
		CalcRects(0, 0);
	}
}

bool kaWindow::UpdateFromDictionary(kaDict &dict) {
	SetDefaults();
	regList.Reset();
	expressionRegisters.Clear();
	for (int i = 0; i < ops.Num(); i++) {
		// Only unresolved operations own their name; in a resolved one a points to a variable and
		// must not be freed. This has to precede Clear, which would lose the pointers.
		if (ops[i].b == -2) {
			delete[] reinterpret_cast<char *>(ops[i].a);
		}
	}
	ops.Clear();
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = dict.GetKeyVal(i);
		if (!kv->GetKey().Icmp("name")) {
			// Takes the whole value, whereas ParseString would keep only its first token.
			name = kv->GetValue();
			continue;
		}
		// Each value gets its own parser, so an expression cannot run on into the next key.
		kaParser src(kv->GetValue().c_str(), kv->GetValue().Length(), "", GUI_LEXER_FLAGS);
		if (!ParseInternalVar(kv->GetKey(), &src)) {
			ParseRegEntry(kv->GetKey(), &src);
		}
	}
	if (expressionRegisters.Num()) {
		EvalRegs(-1, true);
	}
	SetupFromState();
	PostParse();
	return true;
}
