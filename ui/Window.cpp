// The window tree: construction and defaults, the tree operations, variable
// lookup by name and the flattening rule. Events and focus are in
// WindowEvents.cpp, the time line and transitions in WindowTime.cpp, drawing
// in WindowDraw.cpp.
#include "ui/Window.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "kalib/Parser.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/GuiScript.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"

kaCVar kaWindow::gui_debug("gui_debug", "0", CVAR_GUI | CVAR_BOOL, "");
kaCVar kaWindow::gui_edit("gui_edit", "0", CVAR_GUI | CVAR_BOOL, "");
kaCVar cst_hudAdjustAspect("cst_hudAdjustAspect", "1", CVAR_GUI | CVAR_BOOL | CVAR_ARCHIVE,
	"adjust the HUD's aspect when the screen aspect ratio isn't 4:3");

// The order must match the slot enum, because an entry's position is its slot number. The words
// need not agree: slot 6 is ON_FRAME, and its name here is "onEvent".
const char *kaWindow::ScriptNames[SCRIPT_COUNT] = {
	"onMouseEnter", "onMouseExit", "onAction", "onActivate", "onDeactivate", "onESC",
	"onEvent", "onTrigger", "onActionRelease", "onEnter", "onEnterRelease",
};

// Not each of these names is a built-in variable. "scale" or "modelOrigin", for example, is
// unknown to the chain in GetWinVarByName, which can find it only among definedVars.
const kaRegEntry kaWindow::RegisterVars[] = {
	{"forecolor", kaRegister::VEC4, 0},
	{"hovercolor", kaRegister::VEC4, 0},
	{"backcolor", kaRegister::VEC4, 0},
	{"bordercolor", kaRegister::VEC4, 0},
	{"rect", kaRegister::RECTANGLE, 0},
	{"matcolor", kaRegister::VEC4, 0},
	{"scale", kaRegister::VEC2, 0},
	{"translate", kaRegister::VEC2, 0},
	{"rotate", kaRegister::FLOAT, 0},
	{"textscale", kaRegister::FLOAT, 0},
	{"visible", kaRegister::BOOL, 0},
	{"noevents", kaRegister::BOOL, 0},
	{"text", kaRegister::STRING, 0},
	{"background", kaRegister::STRING, 0},
	{"runscript", kaRegister::STRING, 0},
	{"varbackground", kaRegister::STRING, 0},
	{"cvar", kaRegister::STRING, 0},
	{"choices", kaRegister::STRING, 0},
	{"choiceVar", kaRegister::STRING, 0},
	{"bind", kaRegister::STRING, 0},
	{"cstLayer", kaRegister::INT, 0},
	{"cstPseudoBit", kaRegister::INT, 0},
	{"cstResetScrollbar", kaRegister::BOOL, 0},
	{"cstWriteTop", kaRegister::BOOL, 0},
	{"cstAnchor", kaRegister::INT, 0},
	{"cstAnchorTo", kaRegister::INT, 0},
	{"cstAnchorFactor", kaRegister::FLOAT, 0},
	{"modelRotate", kaRegister::VEC4, 0},
	{"modelOrigin", kaRegister::VEC4, 0},
	{"lightOrigin", kaRegister::VEC4, 0},
	{"lightColor", kaRegister::VEC4, 0},
	{"viewOffset", kaRegister::VEC4, 0},
	{"hideCursor", kaRegister::BOOL, 0},
};
// Counted here because the header declares the table without a bound, so other sources cannot take
// its size themselves.
const int kaWindow::NumRegisterVars = int(sizeof(RegisterVars) / sizeof(RegisterVars[0]));

bool kaWindow::registerIsTemporary[MAX_EXPRESSION_REGISTERS];
kaWindow *kaWindow::lastEval = nullptr;
float kaWindow::evalRegisters[MAX_EXPRESSION_REGISTERS];
int kaWindow::parseDepth = 0;

// The list is allocated at once and freed in the destructor, so eventScripts can be used without a
// null test, as Allocated does.
kaTimeLineEvent::kaTimeLineEvent() : time(0), eventScripts(new kaGuiScriptList), pending(true) {}

kaTimeLineEvent::~kaTimeLineEvent() {
	delete eventScripts;
}

luNamedEvent::luNamedEvent(const char *n) : name(n), eventScripts(new kaGuiScriptList) {}

luNamedEvent::~luNamedEvent() {
	delete eventScripts;
}

// ------------------------------------------------------------ construction

kaWindow::kaWindow(kaUserInterfaceLocal *ui) : kaWindow(nullptr, ui) {}

// A window made from the GUI alone arrives here with a null device context and needs SetDC before
// anything that measures or draws. CommonInit fills the fields missing from the initializer list,
// such as flags and timeLine.
kaWindow::kaWindow(kaDeviceContext *d, kaUserInterfaceLocal *ui)
	: actualX(0.0f),
	  actualY(0.0f),
	  transformOrigin(0.0f, 0.0f),
	  shear(0.0f, 0.0f),
	  backgroundMaterial(nullptr),
	  parent(nullptr),
	  focusedChild(nullptr),
	  captureChild(nullptr),
	  overChild(nullptr),
	  hover(false),
	  dc(d),
	  gui(ui),
	  savedTemporaries(nullptr),
	  cstNoClipBackground(false) {
	for (kaGuiScriptList *&s : scripts) s = nullptr;
	definedVars.SetGranularity(16);
	updateVars.SetGranularity(16);
	children.SetGranularity(16);
	drawWindows.SetGranularity(16);
	timeLineEvents.SetGranularity(16);
	transitions.SetGranularity(16);
	ops.SetGranularity(16);
	expressionRegisters.SetGranularity(16);
	namedEvents.SetGranularity(16);
	CommonInit();
}

kaWindow::~kaWindow() {
	// nothing the GUI keeps may point at a window that is gone
	if (gui) {
		kaWindow *desktop = gui->GetDesktop();
		if (desktop && desktop != this) {
			if (desktop->focusedChild == this) desktop->focusedChild = nullptr;
			if (desktop->captureChild == this) desktop->captureChild = nullptr;
		}
		if (gui->GetBindHandler() == this) gui->SetBindHandler(nullptr);
	}
	// This has to come before CleanUp, which ends in CommonInit and so sets parent to null.
	if (parent && parent->overChild == this) {
		parent->overChild = nullptr;
	}
	CleanUp();
	delete[] savedTemporaries;
	if (lastEval == this) {
		lastEval = nullptr;  // the next window at this address must evaluate afresh
	}
}

// The defaults both construction and re-initialising from a dictionary
// set; CommonInit keeps the text, SetDefaults empties it.
static void ResetDrawingDefaults(kaWindow &w) {
	w.forceAspectWidth = 640.0f;
	w.forceAspectHeight = 480.0f;
	w.matScaleX = w.matScaleY = 1.0f;
	w.borderSize = 0.0f;
	w.noTime = false;
	w.visible = true;
	w.noEvents = false;
	w.textAlignX = w.textAlignY = 0.0f;
	w.textAlign = 0;
	w.rotate = 0.0f;
	w.textScale = 0.35f;
	w.shear.Set(0.0f, 0.0f);
	w.backColor = kaVec4(0, 0, 0, 0);
	w.borderColor = kaVec4(0, 0, 0, 0);
	w.foreColor = kaVec4(1, 1, 1, 1);
	w.hoverColor = kaVec4(1, 1, 1, 1);
	w.matColor = kaVec4(1, 1, 1, 1);
	w.backgroundMaterial = nullptr;
	w.backGroundName = kaStr("");
}

// This overwrites pointers and frees nothing, so on a window in use the scripts must be deleted
// first, as CleanUp does. It also drops the parent link and all flags, which a caller that reuses
// the window has to set again.
void kaWindow::CommonInit() {
	timeLine = -1;
	childIndex = 0;
	flags = 0;
	lastTimeRun = 0;
	fontIndex = 0;
	cursorKind = 0;
	textShadow = 0;
	transformOrigin.Set(0.0f, 0.0f);
	offsetX = offsetY = 0.0f;
	ResetDrawingDefaults(*this);
	for (kaGuiScriptList *&s : scripts) s = nullptr;
	parent = nullptr;
	focusedChild = captureChild = overChild = nullptr;
	hover = false;
	hideCursor = false;
	cstNoClipBackground = false;
	// -1 stands for no anchoring; SetDC and FindChildByPoint test for it.
	cstAnchor = -1;
	cstAnchorTo = -1;
	cstAnchorFactor = 0.0f;
}

// Flags, scripts, anchoring and the tree links stay as they are, so this can run on a window that
// is already part of a tree.
void kaWindow::SetDefaults() {
	ResetDrawingDefaults(*this);
	text = "";
}

// Releases what the window owns and returns it to its initial state, ready to be parsed again. The
// name, the text, the device context and the GUI pointer survive.
void kaWindow::CleanUp() {
	for (int i = 0; i < drawWindows.Num(); i++) {
		// An entry for a full window has a null simple pointer, so the delete does nothing there.
		// The full window itself is owned by children and freed below; deleting it here too would
		// free it twice.
		delete drawWindows[i].simple;
	}
	regList.Reset();
	namedEvents.DeleteContents(true);
	for (int i = 0; i < ops.Num(); i++) {
		// A b of -2 marks an operation whose a holds the address of a heap character array instead
		// of a number. It must be freed before the list is cleared, since nothing else here refers
		// to it.
		if (ops[i].b == -2) {
			delete[] reinterpret_cast<char *>(ops[i].a);
		}
	}
	ops.Clear();
	// the constants and temporaries go with their operations, so a window
	// parsed again does not run out of registers
	expressionRegisters.Clear();
	updateVars.Clear();
	drawWindows.Clear();
	// The children's destructors read their parent's overChild, so they have to run while this
	// window is still intact.
	children.DeleteContents(true);
	definedVars.DeleteContents(true);
	timeLineEvents.DeleteContents(true);
	transitions.Clear();
	for (kaGuiScriptList *&s : scripts) {
		delete s;
		s = nullptr;
	}
	CommonInit();
}

// Full children are added here and simple windows in Allocated, so an entry of the draw list is
// not counted twice.
int kaWindow::Size() {
	int sz = int(sizeof(*this));
	for (int i = 0; i < children.Num(); i++) {
		sz += children[i]->Size();
	}
	return sz + Allocated();
}

int kaWindow::Allocated() {
	int sz = name.Allocated() + text.Size() + backGroundName.Size();
	for (int i = 0; i < definedVars.Num(); i++) {
		sz += definedVars[i]->Size();
	}
	for (kaGuiScriptList *s : scripts) {
		if (s) sz += 16 + s->Size();
	}
	for (int i = 0; i < timeLineEvents.Num(); i++) {
		sz += 28 + timeLineEvents[i]->eventScripts->Size();
	}
	for (int i = 0; i < namedEvents.Num(); i++) {
		sz += 52 + namedEvents[i]->eventScripts->Size();
	}
	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].simple) sz += drawWindows[i].simple->Size();
	}
	return sz;
}

// Needs a non-null context. The anchoring is copied from the parent before the recursion, so a
// child already holds it when its own children ask, and one anchored window passes it to its whole
// subtree.
void kaWindow::SetDC(kaDeviceContext *d) {
	dc = d;
	dc->SetSize(forceAspectWidth, forceAspectHeight);
	if (parent && parent->cstAnchor != -1) {
		cstAnchor.CopyFrom(parent->cstAnchor);
		cstAnchorTo.CopyFrom(parent->cstAnchorTo);
		cstAnchorFactor.CopyFrom(parent->cstAnchorFactor);
	}
	for (int i = 0; i < children.Num(); i++) {
		children[i]->SetDC(d);
	}
}

void kaWindow::SetFont() {
	dc->SetFont(fontIndex);
}

// The font is selected first because the measuring call receives only the scale, not the font.
float kaWindow::GetMaxCharHeight() {
	SetFont();
	return float(dc->MaxCharHeight(textScale));
}

float kaWindow::GetMaxCharWidth() {
	SetFont();
	return float(dc->MaxCharWidth(textScale));
}

// The register is disabled first, or an expression bound to rect could overwrite the new position.
// The size is kept, and drawRect and clientRect do not follow until they are calculated again.
void kaWindow::Move(float x, float y) {
	DisableRegister("rect");
	const kaRectangle r = rect;
	rect = kaRectangle(x, y, r.w, r.h);
}

void kaWindow::SetupBackground() {
	if (backGroundName.NeedsUpdate()) {
		// The cast selects the plain string assignment of the base class instead of that of
		// kaWinBackground; the material is looked up just below.
		static_cast<kaWinStr &>(backGroundName) = kaStr(backGroundName.GetDict()->GetString(backGroundName.GetName(), ""));
	}
	if (backGroundName.Length()) {
		backgroundMaterial = declManager->FindMaterial(backGroundName);
		if (backgroundMaterial) {
			backgroundMaterial->SetImageClassifications(1);
			// A defaulted material keeps its own sort. The const_cast changes the material object
			// itself, not a copy belonging to this window.
			if (!(backgroundMaterial->materialFlags & MF_DEFAULTED)) {
				const_cast<kaMaterial *>(backgroundMaterial)->sort = SORT_GUI;
			}
		}
	}
	// The address of the member is handed over, not its value, and this happens even for an empty
	// name. It relies on the window staying at one address, which the deleted copy operations
	// support.
	backGroundName.SetMaterialPtr(&backgroundMaterial);
}

// Derives the flags from what has been parsed, so registers, scripts and border size must be in
// place before the call. It only adds flags. The material is cleared first because SetupBackground
// leaves the pointer alone when the name is empty.
void kaWindow::SetupFromState() {
	backgroundMaterial = nullptr;
	SetupBackground();
	if (borderSize) {
		flags |= WIN_BORDER;
	}
	if (regList.FindReg("rotate") || regList.FindReg("shear")) {
		flags |= WIN_TRANSFORM;
	}
	CalcClientRect(0, 0);
	if (scripts[ON_ACTION]) {
		cursorKind = 1;
		flags |= WIN_CANFOCUS;
	}
}

// ------------------------------------------------------------ the tree

int kaWindow::AddChild(kaWindow *win) {
	// Touches only the children list. The parent link and the draw list entry are the caller's
	// task, which InsertChild does in full.
	win->childIndex = children.Append(win);
	return win->childIndex;
}

// The window goes to the end of children, but in the draw list it goes in front of before. With a
// draw list of A, B and before set to B, the index is 1 and the result is A, win, B. A null or
// unknown before appends.
bool kaWindow::InsertChild(kaWindow *win, kaWindow *before) {
	AddChild(win);
	win->parent = this;
	drawWin_t dwt = {win, nullptr};
	const int index = before ? GetChildIndex(before) : -1;
	if (index >= 0) {
		drawWindows.Insert(dwt, index);
	} else {
		drawWindows.Append(dwt);
	}
	return true;
}

// Only unlinks: the window is not deleted and its parent pointer is kept, so the caller becomes
// responsible for it.
void kaWindow::RemoveChild(kaWindow *win) {
	const int c = children.FindIndex(win);
	if (c >= 0) {
		children.RemoveIndex(c);
	}
	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].window == win) {
			drawWindows.RemoveIndex(i);
			break;
		}
	}
}

// The index counts draw list entries, simple windows included, so it fits GetChild but not the
// children list.
int kaWindow::GetChildIndex(kaWindow *window) const {
	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].window == window) {
			return i;
		}
	}
	return -1;
}

// Searches depth first, ignoring case. A match on the window itself is returned in one static
// entry shared by all windows, which the next such match overwrites. Other results point into a
// draw list and last only until that list changes.
drawWin_t *kaWindow::FindChildByName(const char *n) {
	static drawWin_t self;
	if (name.Icmp(n) == 0) {
		self.window = this;
		self.simple = nullptr;
		return &self;
	}
	for (int i = 0; i < drawWindows.Num(); i++) {
		drawWin_t &dw = drawWindows[i];
		if (dw.window) {
			// Testing the child's name before descending yields its real draw list entry; the
			// recursive call would answer with the shared static one.
			if (dw.window->name.Icmp(n) == 0) {
				return &dw;
			}
			drawWin_t *found = dw.window->FindChildByName(n);
			if (found) {
				return found;
			}
		} else if (dw.simple && dw.simple->name.Icmp(n) == 0) {
			return &dw;
		}
	}
	return nullptr;
}

kaSimpleWindow *kaWindow::FindSimpleWinByName(const char *n) {
	for (int i = 0; i < drawWindows.Num(); i++) {
		kaSimpleWindow *s = drawWindows[i].simple;
		if (s && s->name.Icmp(n) == 0) {
			return s;
		}
	}
	return nullptr;
}

// Finds the window under a point, or the next one beneath *below. Hits are discarded until the
// search meets *below, which it then clears. With overlapping children A, B and *below set to B, B
// is visited first, clears the marker and returns null, and A is then accepted.
kaWindow *kaWindow::FindChildByPoint(float x, float y, kaWindow **below) {
	if (this == *below) {
		*below = nullptr;
		return nullptr;
	}
	kaRectangle r(actualX, actualY, drawRect.w, drawRect.h);
	kaVec2 scale, offset;
	// An anchored window is tested where its anchoring places it. With an offset of 80 and a scale
	// of 0.75, an x of 100 becomes 155 and a width of 200 becomes 150.
	if (cstAnchor != -1 && kaDeviceContext::CstGetParams(cstAnchor, cstAnchorTo, cstAnchorFactor, scale, offset)) {
		r = kaRectangle(offset.x + r.x * scale.x, offset.y + r.y * scale.y, r.w * scale.x, r.h * scale.y);
	}
	if (!r.Contains(x, y)) {
		return nullptr;
	}
	// Going backwards lets the last child in the list win where children overlap.
	for (int i = children.Num() - 1; i >= 0; i--) {
		kaWindow *found = children[i]->FindChildByPoint(x, y, below);
		if (found && !*below) {
			return found;
		}
	}
	return this;
}

// The marker is cleared in this function's own copy, so the caller's pointer is unchanged.
kaWindow *kaWindow::FindChildByPoint(float x, float y, kaWindow *below) {
	return FindChildByPoint(x, y, &below);
}

// The integer running sum of the rect positions of the window and its ancestors.
static void ClientOrigin(const kaWindow *w, int &x, int &y) {
	x = y = 0;
	for (const kaWindow *p = w; p; p = p->parent) {
		const kaRectangle &r = p->rect;
		// The sum becomes an integer again at each level, so fractions do not build up: three
		// levels of 10.25 give 10, 20 and 30, not 30.75.
		x = WinVar_FloatToInt(float(x) + r.x);
		y = WinVar_FloatToInt(float(y) + r.y);
	}
}

// Both conversions use the same integer origin, which includes this window's own position, so one
// undoes the other. Width and height are untouched.
void kaWindow::ScreenToClient(kaRectangle *r) const {
	int x, y;
	ClientOrigin(this, x, y);
	r->x -= float(x);
	r->y -= float(y);
}

void kaWindow::ClientToScreen(kaRectangle *r) const {
	int x, y;
	ClientOrigin(this, x, y);
	r->x += float(x);
	r->y += float(y);
}

// The draw list is tested as well as children because simple windows appear only there.
bool kaWindow::IsSimple() const {
	if (com_editors & 4) {
		return false;
	}
	if (ops.Num() || children.Num() || drawWindows.Num() || timeLineEvents.Num() || namedEvents.Num()) {
		return false;
	}
	for (const kaGuiScriptList *s : scripts) {
		if (s) return false;
	}
	return true;
}

bool kaWindow::Interactive() const {
	if (scripts[ON_ACTION]) {
		return true;
	}
	for (int i = 0; i < children.Num(); i++) {
		if (children[i]->Interactive()) return true;
	}
	return false;
}

bool kaWindow::ContainsStateVars() const {
	if (updateVars.Num()) {
		return true;
	}
	for (int i = 0; i < children.Num(); i++) {
		if (children[i]->ContainsStateVars()) return true;
	}
	return false;
}

int kaWindow::NumTransitions() const {
	int c = transitions.Num();
	for (int i = 0; i < children.Num(); i++) {
		c += children[i]->NumTransitions();
	}
	return c;
}

// An unknown window or variable is ignored. Evaluation is switched off after the write so that the
// value set here is meant to stay.
void kaWindow::SetChildWinVarVal(const char *n, const char *var, const char *val) {
	drawWin_t *dw = FindChildByName(n);
	kaWinVar *wv = nullptr;
	if (dw && dw->simple) {
		wv = dw->simple->GetWinVarByName(var);
	} else if (dw && dw->window) {
		wv = dw->window->GetWinVarByName(var);
	}
	if (wv) {
		wv->Set(val);
		wv->SetEval(false);
	}
}

// Climbing the parent links covers the time when the GUI has no desktop set.
kaWindow *kaWindow::Desktop() const {
	if (gui && gui->GetDesktop()) {
		return gui->GetDesktop();
	}
	const kaWindow *root = this;
	while (root->parent) root = root->parent;
	return const_cast<kaWindow *>(root);
}

// ------------------------------------------------------------ variables by name

kaWinVar *kaWindow::GetWinVarByName(const char *varName, bool fixup, drawWin_t **owner) {
	// Looks in this order: built-in variables, defined variables, creation of a "gui::" variable,
	// then another window's variable. The owner is cleared first, so a failed lookup never leaves
	// an old one behind.
	if (owner) {
		*owner = nullptr;
	}
	kaWinVar *retVar = nullptr;
	if (!kaStr::Icmp(varName, "notime")) retVar = &noTime;
	else if (!kaStr::Icmp(varName, "visible")) retVar = &visible;
	else if (!kaStr::Icmp(varName, "noEvents")) retVar = &noEvents;
	else if (!kaStr::Icmp(varName, "rect")) retVar = &rect;
	else if (!kaStr::Icmp(varName, "backColor")) retVar = &backColor;
	else if (!kaStr::Icmp(varName, "matColor")) retVar = &matColor;
	else if (!kaStr::Icmp(varName, "foreColor")) retVar = &foreColor;
	else if (!kaStr::Icmp(varName, "hoverColor")) retVar = &hoverColor;
	else if (!kaStr::Icmp(varName, "borderColor")) retVar = &borderColor;
	else if (!kaStr::Icmp(varName, "textScale")) retVar = &textScale;
	else if (!kaStr::Icmp(varName, "rotate")) retVar = &rotate;
	else if (!kaStr::Icmp(varName, "text")) retVar = &text;
	else if (!kaStr::Icmp(varName, "backGroundName") || !kaStr::Icmp(varName, "background")) retVar = &backGroundName;
	else if (!kaStr::Icmp(varName, "hidecursor")) retVar = &hideCursor;
	else if (!kaStr::Icmp(varName, "cstAnchor")) retVar = &cstAnchor;
	else if (!kaStr::Icmp(varName, "cstAnchorTo")) retVar = &cstAnchorTo;
	else if (!kaStr::Icmp(varName, "cstAnchorFactor")) retVar = &cstAnchorFactor;

	const bool guiName = strstr(varName, VAR_GUIPREFIX) != nullptr;
	// This runs even after a built-in match and does not stop at a hit, so a defined variable
	// hides a built-in of the same name, and the last match wins.
	for (int i = 0; i < definedVars.Num(); i++) {
		kaWinVar *v = definedVars[i];
		if (!kaStr::Icmp(v->GetName(), varName)) {
			retVar = v;
		} else if (guiName && !kaStr::Icmp(va("%s%s", VAR_GUIPREFIX, v->GetName()), varName)) {
			retVar = v;
		}
	}

	if (retVar) {
		// A name beginning with $ leaves its register running.
		if (fixup && varName[0] != '$') {
			DisableRegister(varName);
		}
		// The owner is the parent's draw list entry, found by name, so a window without a parent
		// reports none.
		if (owner && parent) {
			*owner = parent->FindChildByName(name);
		}
		return retVar;
	}

	// The first use of a "gui::" name creates the variable, which this window then owns; later
	// lookups find it in definedVars. Six characters means at least one after the prefix. This
	// must precede the split below, which would take "gui" for a window name.
	if (guiName && strlen(varName) >= 6) {
		kaWinStr *var = new kaWinStr;
		var->Init(varName, this);
		definedVars.Append(var);
		return var;
	}

	if (fixup) {
		const char *sep = strstr(varName, "::");
		// "menu::visible" splits into the window "menu" and the variable "visible"; a name
		// starting with "::" is rejected. The search starts at the desktop, so it reaches the
		// whole GUI. The second lookup runs without winLookup, so it makes no further hop and
		// disables no register there.
		if (sep && sep > varName) {
			const kaStr winName(kaStr(varName).Left(int(sep - varName)));
			const char *var = sep + 2;
			drawWin_t *dw = Desktop()->FindChildByName(winName);
			if (!dw) {
				return nullptr;
			}
			if (dw->window) {
				return dw->window->GetWinVarByName(var, false, owner);
			}
			if (owner) {
				*owner = dw;
			}
			return dw->simple->GetWinVarByName(var);
		}
	}
	return nullptr;
}

// The results are fixed codes, not offsets computed from this class, and saved transitions carry
// them, so they must not change with the field layout. For &rect the answer is 260. Only
// owner->window is set here, so owner must be non-null and should arrive cleared.
int kaWindow::GetWinVarOffset(kaWinVar *wv, drawWin_t *owner) {
	int ret = -1;
	if (wv == &rect) ret = 260;
	else if (wv == &backColor) ret = 292;
	else if (wv == &matColor) ret = 324;
	else if (wv == &foreColor) ret = 356;
	else if (wv == &hoverColor) ret = 388;
	else if (wv == &borderColor) ret = 420;
	else if (wv == &textScale) ret = 452;
	else if (wv == &rotate) ret = 472;
	else if (wv == &cstAnchorFactor) ret = 972;
	if (ret != -1) {
		owner->window = this;
		return ret;
	}
	// Relies on each entry having exactly one pointer set. The search ends at the first variable
	// found and otherwise leaves -1.
	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].window) {
			ret = drawWindows[i].window->GetWinVarOffset(wv, owner);
		} else {
			ret = drawWindows[i].simple->GetWinVarOffset(wv, owner);
		}
		if (ret != -1) {
			break;
		}
	}
	return ret;
}

// The window stores nothing of its own; it only passes the call down, with true whatever the
// caller gave.
void kaWindow::ArchiveToDictionary(kaDict *dict, bool) {
	for (int i = 0; i < children.Num(); i++) {
		children[i]->ArchiveToDictionary(dict, true);
	}
}

void kaWindow::InitFromDictionary(kaDict *dict, bool) {
	for (int i = 0; i < children.Num(); i++) {
		children[i]->InitFromDictionary(dict, true);
	}
}

void kaWindow::PostParse() {}
void kaWindow::GainFocus() {}
void kaWindow::LoseFocus() {}
void kaWindow::GainCapture() {}
// An override has to call this or clear the flag itself, or the window keeps WIN_CAPTURE after
// losing the capture.
void kaWindow::LoseCapture() {
	flags &= ~WIN_CAPTURE;
}
void kaWindow::Sized() {}
void kaWindow::Moved() {}
