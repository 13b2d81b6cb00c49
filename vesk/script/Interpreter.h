// The interpreter of one script thread: its call stack of frames, its
// byte-addressed locals stack, entering and leaving script functions, calls
// of engine events on entities and on the thread, multi-frame events, the
// statement loop, the error and trace output and its save-game record.
//
// Operands are addressed one way everywhere: a definition on the stack
// (vs_stack) lives at localsBase plus its frame offset, every other one at
// its storage in the program's global data; jump offsets, argument sizes,
// function-table indexes and function records are held in the definition.
// The statement loop reads the copies the program keeps beside its
// statements (resolvedStatement_s) rather than the definitions themselves.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "vesk/script/Program.h"

class kaEntity;
class kaEventDef;
class kaRestoreGame;
class kaSaveGame;
class kaScriptObject;
class kaThread;

// Script string values hold at most 127 characters and the terminator;
// texts are measured only within those bytes, so a value restored without
// its terminator is still read safely. Source and destination may overlap.
inline void CopyScriptString(char *dest, const char *src) {
	const size_t length = strnlen(src, MAX_STRING_LEN - 1);
	memmove(dest, src, length);
	dest[length] = '\0';
}
inline void AppendScriptString(char *dest, const char *src) {
	const size_t used = strnlen(dest, MAX_STRING_LEN - 1);
	const size_t length = strnlen(src, MAX_STRING_LEN - 1 - used);
	memmove(dest + used, src, length);
	dest[used + length] = '\0';
}

const int MAX_STACK_DEPTH = 64;
const int LOCALSTACK_SIZE = 12288;

// One call-stack frame: where the caller resumes.
struct prstack_s {
	int returnStatement;  // the calling statement's index plus one
	const function_t *callerFunction;  // null for the outermost frame
	int callerLocalsBase;
};

class kaInterpreter {
public:
	// Statements one call of Execute may start; the last one is an error.
	static constexpr int RUNAWAY_STATEMENTS = 5000000;

	kaInterpreter();

	// Empty stacks and no function; the owner's flags stay.
	void Reset();

	void EnterFunction(const function_t *func, bool clearStack);
	// Pushes self (its entity value) as the function's first parameter.
	void EnterObjectFunction(kaEntity *self, const function_t *func, bool clearStack);
	// Leaves the running function; a return definition's value goes to the
	// program's return definitions. At depth 0 the thread is finished.
	void LeaveFunction(const kaVarDef *returnDef);
	// Starts this stack from the last argumentBytes of the source's stack.
	void ThreadCall(kaInterpreter *source, const function_t *func, int argumentBytes);

	// The engine event a script-event stub wraps, on the entity that is its
	// first argument, or on the owning thread.
	void CallEvent(const function_t *func, int argumentBytes);
	void CallSysEvent(const function_t *func, int argumentBytes);

	// An event that takes several game frames: Begin answers true when it
	// starts now and false while it is in progress.
	bool BeginMultiFrameEvent(kaEntity *ent, const kaEventDef *event);
	void EndMultiFrameEvent(kaEntity *ent, const kaEventDef *event);
	bool MultiFrameEventInProgress() const { return multiFrameEvent != nullptr; }

	// Runs statements until the thread yields (false) or is finished (true).
	bool Execute();

	// Prints the stack trace, then raises the engine's error with the
	// script position.
	[[noreturn]] void Error(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void StackTrace() const;
	void DisplayInfo() const;

	int CurrentLine() const;
	const char *CurrentFile() const;

	int GetCallstackDepth() const { return callStackDepth; }
	const prstack_s *GetCallstack() const { return callStack; }
	const function_t *GetCurrentFunction() const { return currentFunction; }
	int GetCurrentStatement() const { return currentStatement; }
	kaThread *GetThread() const { return thread; }
	void SetThread(kaThread *owner) { thread = owner; }
	int GetLocalsUsed() const { return localsUsed; }

	// The text of a variable's value as the debugger shows it.
	bool GetRegisterValue(const char *name, kaStr &out, int scopeDepth);

	// The entity of a script entity value (its number plus one); null for 0
	// or less and for an empty slot.
	kaEntity *GetEntity(int entnum) const;
	// That entity's script object when the object has data.
	kaScriptObject *GetScriptObject(int entnum) const;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	bool doneProcessing;  // the thread yields at the end of the current statement
	bool dying;           // the thread is finished or killed
	bool deleteWhenDone;  // the owning thread removes itself when its script ends
	bool traceCalls;      // print every function entry and exit

private:
	prstack_s callStack[MAX_STACK_DEPTH];
	int callStackDepth;
	int callDepthHighWater;

	alignas(16) byte localsStack[LOCALSTACK_SIZE];
	int localsUsed;
	int localsBase;
	int localsHighWater;

	const function_t *currentFunction;
	int currentStatement;
	int pendingPop;  // event argument bytes still to discard

	const kaEventDef *multiFrameEvent;
	kaEntity *eventReceiver;
	kaThread *thread;

	// The source line last printed by the statement trace.
	static int lastLineNumber;

	// ------------------------------------------------------------ operands

	byte *Address(const kaVarDef *def) {
		return def->state == vs_stack ? &localsStack[localsBase + def->value.stackOffset] : def->value.bytePtr;
	}
	float Float(const kaVarDef *def) {
		float f;
		memcpy(&f, Address(def), sizeof(f));
		return f;
	}
	int Int(const kaVarDef *def) {
		int i;
		memcpy(&i, Address(def), sizeof(i));
		return i;
	}
	void SetFloat(const kaVarDef *def, float f) { memcpy(Address(def), &f, sizeof(f)); }
	void SetInt(const kaVarDef *def, int i) { memcpy(Address(def), &i, sizeof(i)); }
	char *String(const kaVarDef *def) { return reinterpret_cast<char *>(Address(def)); }

	void PopParms(int numParms);
	void PushInt(int value);
	void PushBytes(const void *data, int size);
	void PushString(const char *text);

	// The member of an entity's script-object data, or null when the entity
	// or its data is missing or the member lies outside the data.
	byte *MemberAddress(int entnum, int offset, int size) const;
	// Pointer values name an entity and an offset in its data, so that they
	// fit the script's 4-byte values on every machine and stay valid in a
	// save game; 0 is null.
	int MakePointer(int entnum, int offset) const;
	byte *PointerTarget(int pointer, int size) const;

	// The event's argument words from the locals stack; false when an
	// entity argument that must exist is missing (the thread then ends).
	bool MarshalEventArgs(const function_t *func, int start, int first, int argumentBytes, intptr_t *data);
	void ReturnNothing(const kaEventDef *evdef);

	void Format(char *text, int size, const char *fmt, va_list args) const;
	void StartThread(const function_t *func, int argumentBytes, kaEntity *self);
	void ObjectCall(const statement_s &st);
	void ObjectThread(const statement_s &st);
	void StoreObjectReference(byte *dest, int entnum, const kaTypeDef *type);
	void TraceStatement(const kaProgram &program, const statement_s &st);
	// The float quotient; a zero divisor warns and gives infinity.
	float Quotient(float dividend, float divisor) const;
	// The statement loop of Execute; watched: a debugger or the statement
	// trace sees every statement, and statements run one at a time.
	template <bool watched>
	bool RunStatements(bool debugger, bool debugScript);
};
