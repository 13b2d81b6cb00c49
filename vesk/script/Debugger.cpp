// The script debugger's queries and message records.
#include "vesk/script/Debugger.h"

#include "kalib/BitMsg.h"
#include "kalib/services/FileSystem.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/Interpreter.h"
#include "vesk/script/Opcodes.h"
#include "vesk/script/Program.h"
#include "vesk/script/Thread.h"

namespace {

// Works on a copy, so the program's stored name keeps its backslashes. IsLineCode and
// MSG_WriteScriptList both convert through here, so a name taken from the written list matches in
// the line query.
kaStr WithSlashes(const char *name) {
	kaStr text = name;
	text.BackSlashesToSlashes();
	return text;
}

// The caller's index is tested before the fetch, so one bad index from the debugger ends in an
// error message and not in a read past the statements. This counts on Error not coming back.
const statement_s &CheckedStatement(const kaProgram *program, int index) {
	if (index < 0 || index >= program->NumStatements()) {
		gameCore->Error("script debugger: statement %d is outside the program's %d", index, program->NumStatements());
	}
	return program->GetStatement(index);
}

}  // namespace

void kaScriptDebugger::GetLoadedScripts(kaList<kaStr> **result) {
	const kaProgram &program = GameProgram();
	(*result)->Clear();
	// AddUnique keeps a name that is stored twice from appearing twice. The names go out as
	// stored, without the slash conversion that MSG_WriteScriptList applies.
	for (int i = 0; i < program.NumFilenames(); i++) {
		(*result)->AddUnique(kaStr(program.GetFilename(i)));
	}
}

// Scans the statements from the first until one matches. Just the stored name is converted, so the
// caller must pass forward slashes: "script/a.script" finds a stored "script\a.script", but not
// the other way round.
bool kaScriptDebugger::IsLineCode(const char *filename, int linenumber) {
	const kaProgram &program = GameProgram();
	for (int i = 0; i < program.NumStatements(); i++) {
		const statement_s &st = program.GetStatement(i);
		// The line number is compared first, so a string is built just for statements on that
		// line, and the file index is checked before it is used to fetch a name.
		if (st.linenumber == linenumber && st.file < program.NumFilenames() &&
			WithSlashes(program.GetFilename(st.file)) == filename) {
			return true;
		}
	}
	return false;
}

const char *kaScriptDebugger::GetFilenameForStatement(kaProgram *program, int index) {
	return program->GetFilename(CheckedStatement(program, index).file);
}

int kaScriptDebugger::GetLineNumberForStatement(kaProgram *program, int index) {
	return CheckedStatement(program, index).linenumber;
}

// A hit needs one of the two functions to be running, at the given depth or nearer the outermost
// call. With depth 3, a recursive call at depth 4 is passed over, while depths 3 and 2 count.
bool kaScriptDebugger::CheckForBreakPointHit(const kaInterpreter *interpreter, const function_t *function1,
	const function_t *function2, int depth) {
	const function_t *current = interpreter->GetCurrentFunction();
	return (current == function1 || current == function2) && interpreter->GetCallstackDepth() <= depth;
}

bool kaScriptDebugger::ReturnedFromFunction(kaProgram *program, kaInterpreter *interpreter, int index) {
	// At depth 1 the return leaves the outermost frame, which is where LeaveFunction marks the
	// interpreter as done.
	return CheckedStatement(program, index).op == OP_RETURN && interpreter->GetCallstackDepth() < 2;
}

bool kaScriptDebugger::GetRegisterValue(kaInterpreter *interpreter, const char *name, kaStr &out, int scopeDepth) {
	return interpreter->GetRegisterValue(name, out, scopeDepth);
}

const kaThread *kaScriptDebugger::GetThread(const kaInterpreter *interpreter) {
	return interpreter->GetThread();
}

int kaScriptDebugger::GetInterpreterCallStackDepth(const kaInterpreter *interpreter) {
	return interpreter->GetCallstackDepth();
}

// A frame stores the function that made the call, so entry d names the function that ran at depth
// d. If main calls A and A calls B, the depth is 3: 3 gives B, 2 gives A, 1 gives main and 0 gives
// null.
const function_t *kaScriptDebugger::GetInterpreterCallStackFunction(const kaInterpreter *interpreter, int depth) {
	const int current = interpreter->GetCallstackDepth();
	if (depth < 0 || depth == current) {
		return interpreter->GetCurrentFunction();
	}
	if (depth > current) {
		gameCore->Error("script debugger: scope depth %d is below the call stack's %d", depth, current);
	}
	return interpreter->GetCallstack()[depth].callerFunction;
}

const char *kaScriptDebugger::ThreadGetName(const kaThread *thread) {
	return thread->GetThreadName();
}

int kaScriptDebugger::ThreadGetNum(const kaThread *thread) {
	return thread->GetThreadNum();
}

bool kaScriptDebugger::ThreadIsDoneProcessing(const kaThread *thread) {
	return thread->IsDoneProcessing();
}

bool kaScriptDebugger::ThreadIsWaiting(const kaThread *thread) {
	return thread->IsWaiting();
}

bool kaScriptDebugger::ThreadIsDying(const kaThread *thread) {
	return thread->IsDying();
}

int kaScriptDebugger::GetTotalScriptThreads() {
	return kaThread::NumThreads();
}

const kaThread *kaScriptDebugger::GetThreadByIndex(int index) {
	if (index < 0 || index >= kaThread::NumThreads()) {
		gameCore->Error("script debugger: thread %d is outside the list of %d", index, kaThread::NumThreads());
	}
	return kaThread::GetThreadByIndex(index);
}

// The order and widths are the record's format: a string, an int, then four single bits. A reader
// must take them in the same order.
void kaScriptDebugger::MSG_WriteThreadInfo(kaBitMsg *msg, const kaThread *thread, const kaInterpreter *interpreter) {
	msg->WriteString(thread->GetThreadName());
	msg->WriteInt(thread->GetThreadNum());
	msg->WriteBits(thread == interpreter->GetThread(), 1);
	msg->WriteBits(thread->IsDoneProcessing(), 1);
	msg->WriteBits(thread->IsWaiting(), 1);
	msg->WriteBits(thread->IsDying(), 1);
}

void kaScriptDebugger::MSG_WriteCallstackFunc(kaBitMsg *msg, const prstack_s *stack, const kaProgram *program,
	int instructionPtr) {
	const function_t *func = stack->callerFunction;
	// The placeholder record has the same two strings and one int as a full one, so the reader
	// stays in step.
	if (!func) {
		msg->WriteString("<UNKNOWN>");
		msg->WriteString("<UNKNOWN>");
		msg->WriteInt(0);
		return;
	}
	msg->WriteString(va("%s(  )", func->Name()));
	// A returnStatement of -1 marks the running function, whose position is instructionPtr. Frames
	// made by EnterFunction hold 0 or more, so the two cannot be confused.
	const statement_s &st =
		CheckedStatement(program, stack->returnStatement == -1 ? instructionPtr : stack->returnStatement);
	kaStr filename = program->GetFilename(st.file);
	if (filename.Find(':') >= 0) {
		filename = fileSystem->OSPathToRelativePath(filename.c_str());
	}
	filename.BackSlashesToSlashes();
	msg->WriteString(filename.c_str());
	msg->WriteInt(st.linenumber);
}

void kaScriptDebugger::MSG_WriteInterpreterInfo(kaBitMsg *msg, const kaInterpreter *interpreter,
	const kaProgram *program, int instructionPtr) {
	// At depth 3 the records are the running function, frame 2 and frame 1, so the count written
	// first equals the number of records. At depth 0 one placeholder record still follows. Frame 0
	// is left out because the outermost call has no caller.
	const int depth = interpreter->GetCallstackDepth();
	msg->WriteShort(depth);
	const prstack_s running = {-1, interpreter->GetCurrentFunction(), 0};
	MSG_WriteCallstackFunc(msg, &running, program, instructionPtr);
	for (int i = depth - 1; i > 0; i--) {
		MSG_WriteCallstackFunc(msg, &interpreter->GetCallstack()[i], program, instructionPtr);
	}
}

void kaScriptDebugger::MSG_WriteScriptList(kaBitMsg *msg) {
	const kaProgram &program = GameProgram();
	msg->WriteInt(program.NumFilenames());
	for (int i = 0; i < program.NumFilenames(); i++) {
		msg->WriteString(WithSlashes(program.GetFilename(i)).c_str());
	}
}
