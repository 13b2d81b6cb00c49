// What an external script debugger may ask of the running scripts: the
// loaded files and the lines that carry code, where a thread is and what
// its call stack holds, the text of a variable's value, and which threads
// exist. Some queries answer directly; the message writers put records into
// a bit message for the debugger's link. The game's tool interface offers
// these operations; nothing in the game calls them.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaBitMsg;
class kaInterpreter;
class kaProgram;
class kaThread;
struct function_t;
struct prstack_s;

class kaScriptDebugger {
public:
	virtual ~kaScriptDebugger() {}

	// Empties the caller's list and fills it with the program's file names.
	virtual void GetLoadedScripts(kaList<kaStr> **result);
	// Whether a statement has the line in the file (stored names compared
	// with backslashes turned to slashes).
	virtual bool IsLineCode(const char *filename, int linenumber);
	virtual const char *GetFilenameForStatement(kaProgram *program, int index);
	virtual int GetLineNumberForStatement(kaProgram *program, int index);

	virtual bool CheckForBreakPointHit(const kaInterpreter *interpreter, const function_t *function1,
		const function_t *function2, int depth);
	// Whether the statement is a return that ends the thread.
	virtual bool ReturnedFromFunction(kaProgram *program, kaInterpreter *interpreter, int index);
	virtual bool GetRegisterValue(kaInterpreter *interpreter, const char *name, kaStr &out, int scopeDepth);

	virtual const kaThread *GetThread(const kaInterpreter *interpreter);
	virtual int GetInterpreterCallStackDepth(const kaInterpreter *interpreter);
	// The function at that scope depth; a negative depth is the running one.
	virtual const function_t *GetInterpreterCallStackFunction(const kaInterpreter *interpreter, int depth);

	virtual const char *ThreadGetName(const kaThread *thread);
	virtual int ThreadGetNum(const kaThread *thread);
	virtual bool ThreadIsDoneProcessing(const kaThread *thread);
	virtual bool ThreadIsWaiting(const kaThread *thread);
	virtual bool ThreadIsDying(const kaThread *thread);
	virtual int GetTotalScriptThreads();
	virtual const kaThread *GetThreadByIndex(int index);

	virtual void MSG_WriteThreadInfo(kaBitMsg *msg, const kaThread *thread, const kaInterpreter *interpreter);
	virtual void MSG_WriteCallstackFunc(kaBitMsg *msg, const prstack_s *stack, const kaProgram *program,
		int instructionPtr);
	// The depth, the running function's record, then one per live frame
	// from the top down to frame 1.
	virtual void MSG_WriteInterpreterInfo(kaBitMsg *msg, const kaInterpreter *interpreter, const kaProgram *program,
		int instructionPtr);
	virtual void MSG_WriteScriptList(kaBitMsg *msg);
};
