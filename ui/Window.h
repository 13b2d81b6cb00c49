// kaWindow: one node of a GUI's window tree and the base of every widget. A
// window is a rectangle with colours, text, a background material, event
// scripts, a time line, expression registers and child windows; the GUI file
// grammar builds the tree (WindowParse.cpp), expressions compile into the
// window's register machine (WindowExpr.cpp), and plain windows that only
// draw are flattened into simple windows.
#pragma once

#include <cstdint>

#include "kalib/Lexer.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Interpolate.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "ui/Rectangle.h"
#include "ui/RegExp.h"
#include "ui/Winvar.h"

class kaCVar;
class kaDeviceContext;
class kaDemoFile;
class kaDict;
class kaFile;
class kaGuiScriptList;
class kaMaterial;
class kaParser;
class kaSimpleWindow;
class kaUserInterfaceLocal;
class kaWindow;
struct sysEvent_t;

enum {
	WIN_CHILD = 0x00000001,
	WIN_CAPTION = 0x00000002,
	WIN_BORDER = 0x00000004,
	WIN_SIZABLE = 0x00000008,
	WIN_MOVABLE = 0x00000010,
	WIN_FOCUS = 0x00000020,
	WIN_CAPTURE = 0x00000040,
	WIN_HCENTER = 0x00000080,
	WIN_VCENTER = 0x00000100,
	WIN_MODAL = 0x00000200,
	WIN_INTRANSITION = 0x00000400,
	WIN_CANFOCUS = 0x00000800,
	WIN_SELECTED = 0x00001000,
	WIN_TRANSFORM = 0x00002000,
	WIN_CAPTUREONCLICK = 0x00004000,
	WIN_NOWRAP = 0x00008000,
	WIN_NOCLIP = 0x00010000,
	WIN_INVERTRECT = 0x00020000,
	WIN_NATURALMAT = 0x00040000,
	WIN_NOCURSOR = 0x00080000,
	WIN_MENUGUI = 0x00100000,
	WIN_ACTIVE = 0x00200000,
	WIN_SHOWCOORDS = 0x00400000,
	WIN_SHOWTIME = 0x00800000,
	WIN_WANTENTER = 0x01000000,
	WIN_DESKTOP = 0x10000000,
	WIN_SCALETO43 = 0x20000000,
	WIN_NOSCALETO43 = 0x40000000,
};

// The lexer flags of GUI files and of GUI texts read from dictionaries:
// errors are warnings, no string concatenation but across a backslash,
// multi-character literals without a warning.
const int GUI_LEXER_FLAGS =
	LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_ALLOW_MULTICHAR_LITERALS | LEXER_BACKSLASH_STRING_CONCAT;

// Nested blocks, parentheses and if/else chains of a GUI file deeper than
// this are refused with an error, so no file can exhaust the stack.
const int MAX_GUI_PARSE_DEPTH = 128;

// Counts one level of nesting (a block, a parenthesis, a condition) for its
// scope in kaWindow::parseDepth; past MAX_GUI_PARSE_DEPTH the level is
// refused (ok is false) with an error naming the file and line.
class kaGuiParseNesting {
public:
	explicit kaGuiParseNesting(kaParser *src);
	~kaGuiParseNesting();
	kaGuiParseNesting(const kaGuiParseNesting &) = delete;
	kaGuiParseNesting &operator=(const kaGuiParseNesting &) = delete;
	const bool ok;
};

// One entry of a window's draw list: exactly one of the two is set.
struct drawWin_t {
	kaWindow *window;
	kaSimpleWindow *simple;
};

class kaTimeLineEvent {
public:
	kaTimeLineEvent();
	~kaTimeLineEvent();
	kaTimeLineEvent(const kaTimeLineEvent &) = delete;
	kaTimeLineEvent &operator=(const kaTimeLineEvent &) = delete;
	int time;
	kaGuiScriptList *eventScripts;
	bool pending;
};

struct kaTransitionData {
	kaWinVar *data;
	int offset;
	kaInterpolateAccelDecelLinear<kaVec4> interp;
};

class luNamedEvent {
public:
	explicit luNamedEvent(const char *name);
	~luNamedEvent();
	luNamedEvent(const luNamedEvent &) = delete;
	luNamedEvent &operator=(const luNamedEvent &) = delete;
	kaStr name;
	kaGuiScriptList *eventScripts;
};

// A row of the built-in register table: keyword and register type.
struct kaRegEntry {
	const char *name;
	kaRegister::REGTYPE type;
	int index;
};

class kaWindow {
public:
	// Event-script slots, indexed into scripts.
	enum {
		ON_MOUSEENTER = 0,
		ON_MOUSEEXIT,
		ON_ACTION,
		ON_ACTIVATE,
		ON_DEACTIVATE,
		ON_ESC,
		ON_FRAME,
		ON_TRIGGER,
		ON_ACTIONRELEASE,
		ON_ENTER,
		ON_ENTERRELEASE,
		SCRIPT_COUNT
	};
	static const char *ScriptNames[SCRIPT_COUNT];
	static const kaRegEntry RegisterVars[];
	static const int NumRegisterVars;
	static kaCVar gui_debug;
	static kaCVar gui_edit;

	explicit kaWindow(kaUserInterfaceLocal *gui);
	kaWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	virtual ~kaWindow();
	kaWindow(const kaWindow &) = delete;
	kaWindow &operator=(const kaWindow &) = delete;

	// ---- virtual operations, in slot order
	// Heap bytes of the window beyond its object, for the memory listing.
	virtual int Allocated();
	// The built-in, defined or "gui::" variable of that name; with winLookup
	// a "window::variable" name reaches another window of the GUI and a
	// variable driven by an expression has that register disabled.
	virtual kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr);
	// Reads one window block; true when it ended at its "}".
	virtual bool Parse(kaParser *src, bool rebuild = true);
	// Routes an event down the tree from the desktop and answers the command
	// text it produced (the GUI's return text, valid until its next event).
	virtual const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals);
	// Draws the window and its draw list at the parent's client position.
	virtual void Redraw(float x, float y);
	virtual void ArchiveToDictionary(kaDict *dict, bool useNames = true);
	virtual void InitFromDictionary(kaDict *dict, bool byName = true);
	virtual void PostParse();
	// Refreshes bound variables, runs "onActivate" or "onDeactivate" here and
	// below, and appends " ; " to a non-empty act.
	virtual void Activate(bool activate, kaStr &act);
	// Runs "onTrigger" here and below, then applies the state with a redraw.
	virtual void Trigger();
	virtual void GainFocus();
	virtual void LoseFocus();
	virtual void GainCapture();
	virtual void LoseCapture();
	virtual void Sized();
	virtual void Moved();
	// The window's own text in its text rectangle.
	virtual void Draw(int time, float x, float y);
	virtual void MouseExit();
	virtual void MouseEnter();
	virtual void DrawBackground(const kaRectangle &drawRect);
	// Tells the children the cursor entered or left them.
	virtual const char *RouteMouseCoords(float xd, float yd);
	virtual void SetBuddy(kaWindow *buddy) { (void)buddy; }
	virtual void HandleBuddyUpdate(kaWindow *buddy) { (void)buddy; }
	// Refreshes the bound variables and registers here and below.
	virtual void StateChanged(bool redraw);
	// A window has no demo record: both do nothing (WindowSave.cpp).
	virtual void ReadFromDemoFile(kaDemoFile *f, bool rebuild = true);
	virtual void WriteToDemoFile(kaDemoFile *f);
	// The window's record, then those of its draw list, depth first.
	virtual void WriteToSaveGame(kaFile *savefile);
	// Reads the record over the tree the GUI file built; the desktop then
	// resolves the transitions read anywhere in the tree. A record cut short
	// or claiming more than the file holds leaves the file after a short read.
	virtual void ReadFromSaveGame(kaFile *savefile);
	virtual bool HasAction() { return false; }
	virtual bool HasScripts() { return false; }
	// Runs the named event here (when the window has it) and in every child.
	virtual void RunNamedEvent(const char *eventName);
	// The window class's own GUI-file keywords; false for one it does not know.
	virtual bool ParseInternalVar(const char *name, kaParser *src);

	// ---- construction and the tree
	void CommonInit();
	void SetDefaults();
	void CleanUp();
	int Size();
	void SetDC(kaDeviceContext *dc);
	kaDeviceContext *GetDC() const { return dc; }
	kaUserInterfaceLocal *GetGui() const { return gui; }
	const char *GetName() const { return name.c_str(); }
	const char *GetComment() const { return comment.c_str(); }
	kaWindow *GetParent() const { return parent; }
	void SetParent(kaWindow *w) { parent = w; }
	unsigned int GetFlags() const { return flags; }
	void SetFlag(unsigned int f) { flags |= f; }
	void ClearFlag(unsigned int f) { flags &= ~f; }
	void SetFont();
	float GetMaxCharHeight();
	float GetMaxCharWidth();
	void Move(float x, float y);
	void SetupBackground();
	void SetupFromState();
	bool UpdateFromDictionary(kaDict &dict);
	int AddChild(kaWindow *win);
	bool InsertChild(kaWindow *win, kaWindow *before);
	void RemoveChild(kaWindow *win);
	int GetChildCount() const { return drawWindows.Num(); }
	kaWindow *GetChild(int index) const { return drawWindows[index].window; }
	int GetChildIndex(kaWindow *window) const;
	drawWin_t *FindChildByName(const char *name);
	kaSimpleWindow *FindSimpleWinByName(const char *name);
	kaWindow *FindChildByPoint(float x, float y, kaWindow **below);
	kaWindow *FindChildByPoint(float x, float y, kaWindow *below = nullptr);
	void ScreenToClient(kaRectangle *r) const;
	void ClientToScreen(kaRectangle *r) const;
	bool IsSimple() const;
	bool Interactive() const;
	bool ContainsStateVars() const;
	int NumTransitions() const;
	void SetChildWinVarVal(const char *name, const char *var, const char *val);
	const char *GetStrPtrByName(const char *name) { (void)name; return nullptr; }
	// The transition code of a built-in variable of this window or its draw
	// list, -1 when none; owner receives the window that holds it.
	int GetWinVarOffset(kaWinVar *wv, drawWin_t *owner);
	void CalcClientRect(float xofs, float yofs);
	// Places the window and its full children on the screen (actualX, actualY).
	void CalcRects(float x, float y);
	// Sets rect and the rectangles derived from it.
	void Size(float x, float y, float w, float h);
	// Hands the device context the rotation and shear about the window's
	// centre, when they are not the identity.
	void SetupTransforms(float x, float y);
	void DebugDraw(int time, float x, float y);
	void DrawBorderAndCaption(const kaRectangle &drawRect);
	// The overlays "showtime" and "showcoords", drawn even while hidden.
	void DrawTimeAndCoords(int time);
	// Copies an anchored parent's anchoring and sets the device context's
	// scaling for the window.
	void SetupScaling();

	// ---- events, focus and scripts used by the windows themselves
	bool RunScript(int n);
	bool RunScriptList(kaGuiScriptList *src);
	void AddCommand(const char *command);
	// Moves the GUI's focus to w when it may take it; the previous holder.
	kaWindow *SetFocus(kaWindow *w, bool scripts = true);
	kaWindow *GetFocusedChild();
	// Gives w the mouse capture; the child of this window that held it.
	kaWindow *SetCapture(kaWindow *w);
	kaWindow *GetCaptureChild();
	void BringToTop(kaWindow *w);
	// Whether a screen point lies inside the window (anchored like its drawing).
	bool Contains(float x, float y);
	bool Contains(const kaRectangle &sr, float x, float y);
	void AddUpdateVar(kaWinVar *var);
	void UpdateWinVars();

	// ---- save-game records
	// A length, then the characters without a terminator.
	static void WriteSaveGameString(const char *string, kaFile *savefile);
	// A negative length warns and reads as empty; false, with the record
	// abandoned, for a length past the end of the file.
	static bool ReadSaveGameString(kaStr &string, kaFile *savefile);
	// The variable's code, its owner's name and the interpolator; only -1
	// when the variable has no code or its owner is not found by name.
	void WriteSaveGameTransition(kaTransitionData &trans, kaFile *savefile);
	// Leaves trans without a variable for a -1 record; otherwise its data is
	// a stand-in holding the owner's name until FixupTransitions.
	void ReadSaveGameTransition(kaTransitionData &trans, kaFile *savefile);

	// ---- transitions and the time line
	// One pass of the time events here and below, at most one per game tic;
	// false when the tic has not passed yet.
	bool RunTimeEvents(int time);
	// Fires the time-line events whose time has come.
	void Time();
	// Moves the variables under transition to their values at the GUI time.
	void Transition();
	// After a save game is read: each transition's stand-in (the owner's
	// name with the variable's code) becomes the variable it names.
	void FixupTransitions();
	void AddTransition(kaWinVar *dest, kaVec4 from, kaVec4 to, int time, float accelTime, float decelTime);
	void StartTransition();
	void ResetTime(int time);
	void ResetCinematics();

	// ---- the grammar
	void SetInitialState(const char *name);
	bool ParseRegEntry(const char *name, kaParser *src);
	bool ParseScriptEntry(const char *name, kaParser *src);
	bool ParseScript(kaParser *src, kaGuiScriptList &list, int *timeParm = nullptr, bool elseBlock = false);
	void ParseString(kaParser *src, kaStr &out);
	void ParseVec4(kaParser *src, kaVec4 &out);
	int ParseExpression(kaParser *src, kaWinVar *var = nullptr, int component = 0);
	void ParseBracedExpression(kaParser *src);
	void SaveExpressionParseState();
	void RestoreExpressionParseState();
	void DisableRegister(const char *name);
	void FixupParms();
	// How deeply blocks, parentheses and if/else chains nest at the point
	// being parsed; shared by the whole tree being read.
	static int parseDepth;

	// ---- expressions and registers
	int ExpressionConstant(float f);
	int ExpressionTemporary();
	wexpOp_t *ExpressionOp();
	int EmitOp(intptr_t a, int b, wexpOpType_t opType, wexpOp_t **opp = nullptr);
	int ParseEmitOp(kaParser *src, intptr_t a, wexpOpType_t opType, int priority, wexpOp_t **opp = nullptr);
	int ParseExpressionPriority(kaParser *src, int priority, kaWinVar *var = nullptr, int component = 0);
	int ParseTerm(kaParser *src, kaWinVar *var = nullptr, int component = 0);
	void EvaluateRegisters(float *registers);
	// Brings the shared scratch registers up to date for this window and
	// answers register test (0 outside 0..4095).
	float EvalRegs(int test = -1, bool force = false);
	int NumOps() const { return ops.Num(); }
	const wexpOp_t &Op(int i) const { return ops[i]; }
	int NumExpressionRegisters() const { return expressionRegisters.Num(); }
	float ExpressionRegister(int i) const { return expressionRegisters[i]; }
	kaRegisterList &RegList() { return regList; }

	static bool registerIsTemporary[MAX_EXPRESSION_REGISTERS];

	// ---- fields, in the order of the record
	kaStr cmd;
	float actualX, actualY;
	int childIndex;
	unsigned int flags;
	int lastTimeRun;
	kaRectangle drawRect;
	kaRectangle clientRect;
	kaVec2 transformOrigin;
	int timeLine;
	float offsetX, offsetY;
	float forceAspectWidth, forceAspectHeight;
	float matScaleX, matScaleY;
	float borderSize;
	float textAlignX, textAlignY;
	kaStr name;
	kaStr comment;
	kaVec2 shear;
	signed char textShadow;
	unsigned char fontIndex;
	unsigned char cursorKind;
	signed char textAlign;
	kaWinBool noTime;
	kaWinBool visible;
	kaWinBool noEvents;
	kaWinRectangle rect;
	kaWinVec4 backColor;
	kaWinVec4 matColor;
	kaWinVec4 foreColor;
	kaWinVec4 hoverColor;
	kaWinVec4 borderColor;
	kaWinFloat textScale;
	kaWinFloat rotate;
	kaWinStr text;
	kaWinBackground backGroundName;
	kaList<kaWinVar *> definedVars;
	kaList<kaWinVar *> updateVars;
	kaRectangle textRect;
	const kaMaterial *backgroundMaterial;
	kaWindow *parent;
	kaList<kaWindow *> children;
	kaList<drawWin_t> drawWindows;
	kaWindow *focusedChild;
	kaWindow *captureChild;
	kaWindow *overChild;
	bool hover;
	kaDeviceContext *dc;
	kaUserInterfaceLocal *gui;
	kaGuiScriptList *scripts[SCRIPT_COUNT];
	bool *savedTemporaries;
	kaList<kaTimeLineEvent *> timeLineEvents;
	kaList<kaTransitionData> transitions;
	kaList<wexpOp_t> ops;
	kaList<float> expressionRegisters;
	kaList<luNamedEvent *> namedEvents;
	kaRegisterList regList;
	kaWinBool hideCursor;
	kaWinInt cstAnchor;
	kaWinInt cstAnchorTo;
	kaWinFloat cstAnchorFactor;
	bool cstNoClipBackground;

protected:
	// Creates the child of a window keyword and parses its block into it.
	bool ParseChildWindow(const char *keyword, kaParser *src, bool rebuild);
	bool ParseNamedEvent(kaParser *src);
	bool ParseTimeLineEvent(kaParser *src);
	bool ParseEventBlock(kaParser *src, kaGuiScriptList &list);
	// Whether a window has run its action script during the event.
	static bool actionDownRun;
	static bool actionUpRun;
	// The window whose results the shared scratch registers hold.
	static kaWindow *lastEval;
	static float evalRegisters[MAX_EXPRESSION_REGISTERS];

private:
	void ReadTransitions(kaFile *savefile);
	void FixupOps();
	// The common end of an event: the window's command text, with what the
	// time line left pending, as the GUI's return text.
	const char *FinishEvent();
	const char *PassToFocused(const sysEvent_t *event, bool *updateVisuals);
	void CycleFocus();
	const char *HandleKey(const sysEvent_t *event, bool *updateVisuals);
	const char *HandleMouse1(const sysEvent_t *event, bool *updateVisuals);
	const char *HandleMouse2(const sysEvent_t *event, bool *updateVisuals);
	const char *HandleMouse3(const sysEvent_t *event);
	bool EndCapture(bool down);
	void RunMouseScript(kaWindow *w, bool enter);
	bool IsDesktop() const { return (flags & WIN_DESKTOP) != 0; }
	kaWindow *Desktop() const;
};

extern kaCVar cst_hudAdjustAspect;

// The named events through which widgets on a console variable exchange
// their value with it: "cvar read <group>" (read true) and "cvar write
// <group>" (read false), both in exact case. Whether the event is one of
// them for that group.
bool GuiCvarGroupEvent(const char *eventName, const char *group, bool &read);

// What full and simple windows draw alike. The draw, client and text
// rectangles and the transform origin of a window's rect: inverted with
// WIN_INVERTRECT, moved by the offsets, less the border when it has area.
void GuiCalcRects(const kaRectangle &rect, unsigned int flags, float borderSize, float textAlignX, float textAlignY,
	float xofs, float yofs, kaRectangle &drawRect, kaRectangle &clientRect, kaRectangle &textRect,
	kaVec2 &transformOrigin);
// The rotation by degrees about the z axis followed by the shear.
kaMat3 GuiTransform(float rotate, const kaVec2 &shear);
// The fill and the background material of a window's rectangle; with
// drawNegativeAlpha a colour is drawn whenever its alpha is not 0, else only
// when it is above 0.
void GuiDrawBackground(kaDeviceContext *dc, const kaRectangle &r, const kaVec4 &backColor, const kaVec4 &matColor,
	const kaMaterial *material, float matScaleX, float matScaleY, unsigned int flags, bool drawNegativeAlpha);
// A text in its rectangle, after a black copy without colour escapes moved
// by the shadow when there is one.
void GuiDrawText(kaDeviceContext *dc, const kaWinStr &text, float scale, int align, const kaVec4 &color,
	const kaRectangle &rect, int shadow, bool wrap);
