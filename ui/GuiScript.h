// GUI scripts: the statements of a window's event, time-line and named-event
// blocks. A statement is a command (a name, parameters, ";") or an "if" with
// a condition register and a block, optionally with an else block. The
// parameters are parsed as texts and bound to window variables once the
// whole GUI exists (FixupParms).
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaFile;
class kaParser;
class kaWinVar;
class kaWindow;

class kaGSWinVar {
public:
	kaGSWinVar() : var(nullptr), own(false) {}
	kaWinVar *var;
	bool own;  // made by the script, deleted with it
};

class kaGuiScriptList;

class kaGuiScript {
public:
	typedef void (*handler_t)(kaWindow *window, kaList<kaGSWinVar> *src);

	kaGuiScript();
	~kaGuiScript();
	kaGuiScript(const kaGuiScript &) = delete;
	kaGuiScript &operator=(const kaGuiScript &) = delete;

	// Reads one command statement (its name is the next token).
	bool Parse(kaParser *src);
	void Execute(kaWindow *win) {
		if (handler) {
			handler(win, &parms);
		}
	}
	void FixupParms(kaWindow *win);
	int Size();
	void WriteToSaveGame(kaFile *savefile);
	void ReadFromSaveGame(kaFile *savefile);
	int NumParms() const { return parms.Num(); }
	kaWinVar *Parm(int i) const { return parms[i].var; }
	handler_t Handler() const { return handler; }

	int conditionReg;
	kaGuiScriptList *ifList;
	kaGuiScriptList *elseList;

private:
	kaList<kaGSWinVar> parms;
	handler_t handler;
	// A file's several window blocks fix the same tree up more than once;
	// parameters are bound only the first time.
	bool fixedUp;
};

// An owned list of statements.
class kaGuiScriptList {
public:
	kaGuiScriptList() { list.SetGranularity(4); }
	~kaGuiScriptList() { list.DeleteContents(true); }
	kaGuiScriptList(const kaGuiScriptList &) = delete;
	kaGuiScriptList &operator=(const kaGuiScriptList &) = delete;

	void Execute(kaWindow *win);
	void Append(kaGuiScript *gs) { list.Append(gs); }
	int Num() const { return list.Num(); }
	kaGuiScript *operator[](int i) const { return list[i]; }
	int Size();
	void FixupParms(kaWindow *win);
	void WriteToSaveGame(kaFile *savefile);
	void ReadFromSaveGame(kaFile *savefile);

private:
	kaList<kaGuiScript *> list;
};

// A text placed inside double quotes of a command line: a quote or a line
// break in it would end the quoted word or the command early, so quotes
// become apostrophes and line breaks blanks.
kaStr GuiScript_Quoted(const char *text);

// The command table: name, handler and parameter counts.
struct guiCommandDef_t {
	const char *name;
	kaGuiScript::handler_t handler;
	int minParms;
	int maxParms;
};
extern const guiCommandDef_t commandList[];
extern const int scriptCommandCount;

void Script_Set(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_SetFocus(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_EndGame(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_ResetTime(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_ShowCursor(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_ResetCinematics(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_Transition(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_LocalSound(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_RunScript(kaWindow *window, kaList<kaGSWinVar> *src);
void Script_EvalRegs(kaWindow *window, kaList<kaGSWinVar> *src);
