// The interpreter's stacks, function entry and exit, event calls, messages
// and save-game record. The statement loop is in InterpreterExecute.cpp.
#include "vesk/script/Interpreter.h"

#include <cstdio>

#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/ScriptGame.h"
#include "vesk/script/ScriptObject.h"
#include "vesk/script/Thread.h"

namespace {

// Entity values are entity numbers plus one; slots run 0 to 4095.
const int MAX_ENTITY_VALUE = 4096;
// Twelve bits hold the slots 0 to 4095, which leaves 20 bits of a 32-bit pointer value for the
// member offset.
const int POINTER_ENTITY_BITS = 12;
// The largest offset is 1048574, one less than 20 bits can hold. With all 32 bits set, the one
// that MakePointer adds would wrap the value to 0, which means null.
const unsigned int POINTER_MAX_OFFSET = (1u << (32 - POINTER_ENTITY_BITS)) - 2;

}  // namespace

int kaInterpreter::lastLineNumber = -1;

kaInterpreter::kaInterpreter() {
	// The stacks are zeroed once, here. Reset sets back just the counters and state, and it leaves
	// thread, deleteWhenDone and traceCalls as they are.
	memset(callStack, 0, sizeof(callStack));
	memset(localsStack, 0, sizeof(localsStack));
	thread = nullptr;
	deleteWhenDone = true;
	traceCalls = false;
	Reset();
}

void kaInterpreter::Reset() {
	callStackDepth = 0;
	callDepthHighWater = 0;
	localsUsed = 0;
	localsBase = 0;
	localsHighWater = 0;
	currentFunction = nullptr;
	// With -1 here, the first EnterFunction stores a return statement of 0, the lowest that
	// Restore accepts.
	currentStatement = -1;
	pendingPop = 0;
	multiFrameEvent = nullptr;
	eventReceiver = nullptr;
	doneProcessing = true;
	dying = false;
}

// ---------------------------------------------------------------- the locals stack

void kaInterpreter::PopParms(int numParms) {
	if (localsUsed < numParms) {
		Error("locals stack underflow\n");
	}
	localsUsed -= numParms;
}

void kaInterpreter::PushInt(int value) {
	// The value is copied as bytes, so localsUsed need not be aligned. With 8 bytes used, the int
	// fills bytes 8 to 11 and localsUsed becomes 12.
	if (localsUsed + int(sizeof(value)) > LOCALSTACK_SIZE) {
		Error("Push: locals stack overflow\n");
	}
	memcpy(&localsStack[localsUsed], &value, sizeof(value));
	localsUsed += int(sizeof(value));
}

void kaInterpreter::PushBytes(const void *data, int size) {
	if (localsUsed + size > LOCALSTACK_SIZE) {
		Error("Push: locals stack overflow\n");
	}
	// memmove allows the source to overlap the target, as it may when the data already lies on
	// this stack.
	memmove(&localsStack[localsUsed], data, size_t(size));
	localsUsed += size;
}

// A string takes a full MAX_STRING_LEN slot whatever its length, so the offsets of what follows do
// not depend on the text.
void kaInterpreter::PushString(const char *text) {
	if (localsUsed > LOCALSTACK_SIZE - MAX_STRING_LEN) {
		Error("PushString: locals stack overflow\n");
	}
	CopyScriptString(reinterpret_cast<char *>(&localsStack[localsUsed]), text);
	localsUsed += MAX_STRING_LEN;
}

// ---------------------------------------------------------------- entities

kaEntity *kaInterpreter::GetEntity(int entnum) const {
	// Value 1 is slot 0 and 4096 is slot 4095. Zero and negative values mean no entity and give
	// null, while 4097 and up raise an error, so a caller that must not fail has to test the value
	// first.
	if (entnum > MAX_ENTITY_VALUE) {
		RaiseWithCause(CAUSE_OUT_OF_RANGE, [&] { Error("entity value %d is out of range", entnum); });
	}
	if (entnum <= 0) {
		return nullptr;
	}
	return gameCore->GetEntity(entnum - 1);
}

kaScriptObject *kaInterpreter::GetScriptObject(int entnum) const {
	kaEntity *ent = GetEntity(entnum);
	if (!ent) {
		return nullptr;
	}
	kaScriptObject *obj = scriptGame->GetScriptObject(ent);
	// A script object without data counts as none, so callers may use the data pointer once the
	// result is not null.
	return obj && obj->data ? obj : nullptr;
}

// The limit is found by subtraction, which cannot overflow as offset + size could. In a 12-byte
// object a 4-byte member may start at 8 at the latest, and in an object smaller than the member no
// offset passes.
byte *kaInterpreter::MemberAddress(int entnum, int offset, int size) const {
	const kaScriptObject *obj = GetScriptObject(entnum);
	// an object value may outlive its entity: the slot's new entity can
	// carry a smaller object type
	if (!obj || offset < 0 || offset > obj->type->Size() - size) {
		return nullptr;
	}
	return obj->data + offset;
}

int kaInterpreter::MakePointer(int entnum, int offset) const {
	// The cast turns a negative offset into a huge number, so one comparison covers both ends. The
	// entity value is not tested: it must be 1 to 4096, or its bits would spill into the offset.
	if (unsigned(offset) > POINTER_MAX_OFFSET) {
		Error("member offset %d is too large for a pointer", offset);
	}
	// Entity value 5 and offset 8 give ((8 << 12) | 4) + 1 = 32773. The final one keeps slot 0
	// with offset 0 apart from the null pointer. The bits are then copied into an int, since large
	// offsets set the top bit.
	const unsigned int pointer = ((unsigned(offset) << POINTER_ENTITY_BITS) | unsigned(entnum - 1)) + 1;
	int value;
	memcpy(&value, &pointer, sizeof(value));
	return value;
}

byte *kaInterpreter::PointerTarget(int pointer, int size) const {
	if (pointer == 0) {
		return nullptr;
	}
	// Undoes MakePointer: 32773 becomes 32772, whose low 12 bits are 4, so entity value 5, and
	// whose upper bits are 8, the offset. The unsigned type makes the shift bring in zeros.
	// MemberAddress then checks that the member still exists.
	const unsigned int bits = unsigned(pointer) - 1;
	const int entnum = int(bits & ((1u << POINTER_ENTITY_BITS) - 1)) + 1;
	return MemberAddress(entnum, int(bits >> POINTER_ENTITY_BITS), size);
}

// ---------------------------------------------------------------- functions

void kaInterpreter::EnterFunction(const function_t *func, bool clearStack) {
	// An event may enter a function while its own arguments are still on the stack. They come off
	// before the new frame is laid, and the zeroed pendingPop tells CallEvent and CallSysEvent not
	// to pop them again.
	if (clearStack) {
		Reset();
	} else if (pendingPop) {
		PopParms(pendingPop);
		pendingPop = 0;
	}
	if (callStackDepth >= MAX_STACK_DEPTH) {
		Error("call stack overflow");
	}
	prstack_s &frame = callStack[callStackDepth];
	// LeaveFunction takes this one off again. A call at statement 40 stores 41, and after the
	// return currentStatement is back at 40.
	frame.returnStatement = currentStatement + 1;
	frame.callerFunction = currentFunction;
	frame.callerLocalsBase = localsBase;
	callStackDepth++;
	if (callStackDepth > callDepthHighWater) {
		callDepthHighWater = callStackDepth;
	}
	if (!func) {
		Error("NULL function");
	}
	// An event has no script statements to run; it goes through CallEvent or CallSysEvent.
	if (func->eventdef) {
		Error("'%s' is an event and cannot be entered", func->Name());
	}
	if (traceCalls) {
		const char *suffix = clearStack ? " clear stack" : "";
		if (currentFunction) {
			common->Printf("%d: call '%s' from '%s'(line %d)%s\n", gameCore->GetTime(), func->Name(),
				currentFunction->Name(), CurrentLine(), suffix);
		} else {
			common->Printf("%d: call '%s'%s\n", gameCore->GetTime(), func->Name(), suffix);
		}
	}
	currentFunction = func;
	currentStatement = func->firstStatement - 1;

	// the parameters pushed by the caller become the first bytes of the frame
	const int c = func->locals - func->parmTotal;
	// With 20 bytes of locals, 8 of them parameters, and 30 bytes in use, c is 12. Bytes 30 to 41
	// are added, localsUsed becomes 42 and localsBase 22, which is where the caller's parameters
	// begin.
	if (c < 0 || localsUsed - func->parmTotal < 0) {
		Error("'%s' has a frame that does not hold its parameters", func->Name());
	}
	if (localsUsed + c > LOCALSTACK_SIZE) {
		Error("EnterFuncton: locals stack overflow\n");
	}
	// Pops leave old bytes behind, so the part beyond the parameters must be cleared for the
	// locals to start at zero.
	memset(&localsStack[localsUsed], 0, size_t(c));
	localsUsed += c;
	if (localsUsed > localsHighWater) {
		localsHighWater = localsUsed;
	}
	localsBase = localsUsed - func->locals;
}

void kaInterpreter::EnterObjectFunction(kaEntity *self, const function_t *func, bool clearStack) {
	if (clearStack) {
		// The stack is settled here, before self is pushed. EnterFunction is then called with
		// false and no pending pop, because a reset or pop there would remove the value just
		// pushed.
		Reset();
	} else if (pendingPop) {
		PopParms(pendingPop);
		pendingPop = 0;
	}
	// The object becomes the first parameter, so it lies at localsBase while the function runs;
	// GetRegisterValue reads it there to find member variables. A null entity is passed as 0.
	PushInt(self ? gameCore->GetEntityNumber(self) + 1 : 0);
	EnterFunction(func, false);
}

void kaInterpreter::LeaveFunction(const kaVarDef *returnDef) {
	if (callStackDepth <= 0) {
		Error("prog stack underflow");
	}
	if (!currentFunction) {
		Error("return without a running function");
	}
	kaProgram &program = GameProgram();
	// The result must be copied out before the frame is popped and localsBase changes, since
	// returnDef may be a variable of this frame. Strings go to their own return slot. Without a
	// returnDef the earlier return value stays.
	if (returnDef) {
		switch (returnDef->Type()) {
		case ev_vector:
			memmove(program.returnDef->value.bytePtr, Address(returnDef), 12);
			break;
		case ev_string:
			CopyScriptString(reinterpret_cast<char *>(program.returnStringDef->value.bytePtr), String(returnDef));
			break;
		default:
			memmove(program.returnDef->value.bytePtr, Address(returnDef), 4);
			break;
		}
	}
	PopParms(currentFunction->locals);
	// Once the locals are gone, the stack must end where this frame began. With localsBase 22 and
	// 20 bytes of locals, localsUsed has to fall from 42 to 22; more means that something pushed
	// was not popped.
	if (localsUsed != localsBase) {
		Error("'%s' left %d bytes on the locals stack", currentFunction->Name(), localsUsed - localsBase);
	}
	if (traceCalls) {
		common->Printf("%d: %s(%d): exit %s", gameCore->GetTime(), CurrentFile(), CurrentLine(),
			currentFunction->Name());
		if (callStackDepth >= 2) {
			const prstack_s &frame = callStack[callStackDepth - 1];
			// The return statement can be one past the last when the call was the program's final
			// statement, so it is tested before its line is read.
			const int line = frame.returnStatement < program.NumStatements()
				? program.Statements()[frame.returnStatement].linenumber
				: 0;
			common->Printf(" return to %s(line %d)\n",
				frame.callerFunction ? frame.callerFunction->Name() : "<NO FUNCTION>", line);
		} else {
			common->Printf(" done\n");
		}
	}
	callStackDepth--;
	// The frame just released still holds the caller's state, which is read back from it.
	const prstack_s &frame = callStack[callStackDepth];
	currentFunction = frame.callerFunction;
	localsBase = frame.callerLocalsBase;
	currentStatement = frame.returnStatement - 1;
	// The outermost function has returned: doneProcessing and dying are both set, as there is no
	// caller to go on with.
	if (callStackDepth == 0) {
		currentFunction = nullptr;
		doneProcessing = true;
		dying = true;
	}
}

void kaInterpreter::ThreadCall(kaInterpreter *source, const function_t *func, int argumentBytes) {
	// The source must be another interpreter. This reset empties the own stack, so passing itself
	// with arguments would fail the next test.
	Reset();
	if (argumentBytes < 0 || argumentBytes > source->localsUsed) {
		Error("thread call with %d argument bytes from a stack of %d", argumentBytes, source->localsUsed);
	}
	// The topmost argumentBytes of the source become the bottom of this stack, where EnterFunction
	// takes them as parameters. The source's stack is left as it was, so taking them off there is
	// up to the caller.
	memcpy(localsStack, &source->localsStack[source->localsUsed - argumentBytes], size_t(argumentBytes));
	localsBase = 0;
	localsUsed = argumentBytes;
	localsHighWater = argumentBytes;
	EnterFunction(func, false);
	if (thread) {
		thread->SetThreadName(currentFunction->Name());
	}
}

// ---------------------------------------------------------------- event calls

void kaInterpreter::ReturnNothing(const kaEventDef *evdef) {
	// Clears the return slot that fits the event's return type, so a script that uses the result
	// of a call that did not happen doesn't see the value of an earlier one. Other return letters
	// leave the slots alone.
	kaProgram &program = GameProgram();
	switch (evdef->GetReturnLetter()) {
	case 'e':
	case 'E':
		program.ReturnEntity(-1);
		break;
	case 'd':
	case 'f':
		memset(program.returnDef->value.bytePtr, 0, 4);
		break;
	case 'v':
		memset(program.returnDef->value.bytePtr, 0, 12);
		break;
	case 's':
		program.returnStringDef->value.bytePtr[0] = '\0';
		break;
	default:
		break;
	}
}

bool kaInterpreter::MarshalEventArgs(const function_t *func, int start, int first, int argumentBytes,
	intptr_t *data) {
	// Fills one data slot per format letter from the bytes at start, skipping the first ones.
	// Strings and vectors are passed as pointers into the stack, so the arguments must stay there
	// until the event has run. On false the arguments are already popped and the thread is dying,
	// so callers just return.
	const kaEventDef *evdef = func->eventdef;
	const char *format = evdef->GetFormatspec();
	const int numLetters = evdef->GetNumArgs();
	// read once: the stores below are bytes, which the compiler takes to
	// reach any of these
	const int numParms = std::min(func->parmSize.Num(), D_EVENT_MAXARGS);
	const int *parmSize = func->parmSize.Ptr();
	byte *const args = &localsStack[start];
	int pos = first;
	// Runs until both the bytes and the letters are used up, so a mismatch either way is caught: a
	// spare argument has letter 0 and ends in the default case, and a letter without enough bytes
	// fails the size test.
	for (int i = 0; pos < argumentBytes || i < numLetters; i++) {
		// numParms is capped at D_EVENT_MAXARGS, so this test bounds the index into parmSize and
		// into the caller's data array.
		if (i >= numParms) {
			Error("Invalid arg format string for '%s' event.", evdef->GetName());
		}
		const int size = parmSize[i];
		if (size < 0 || pos + size > argumentBytes) {
			Error("'%s' event has %d argument bytes, fewer than its parameters take", evdef->GetName(),
				argumentBytes);
		}
		const int letter = i < numLetters ? format[i] : 0;
		byte *value = args + pos;
		int word = 0;
		if (size >= 4) {
			memcpy(&word, value, sizeof(word));
		}
		// the float, the most common argument, before the table of letters
		if (letter == 'f') {
			// The float travels as its bit pattern: 1.0 is passed as 0x3F800000. Going through
			// uint32_t keeps the upper half of a 64-bit slot zero.
			data[i] = intptr_t(uint32_t(word));
			pos += size;
			continue;
		}
		switch (letter) {
		// The script side holds the number as a float, so its bits are read as one and then
		// converted: 3.0 arrives as the integer 3.
		case 'd': {
			float f;
			memcpy(&f, &word, sizeof(f));
			data[i] = ScriptFloatToInt(f);
			break;
		}
		case 's':
			// the callee reads the text in place; a stack restored from a save
			// game may hold one without its terminator
			if (size >= MAX_STRING_LEN) {
				value[MAX_STRING_LEN - 1] = '\0';
			}
			data[i] = reinterpret_cast<intptr_t>(value);
			break;
		case 'v':
			data[i] = reinterpret_cast<intptr_t>(value);
			break;
		// This letter accepts a missing entity and passes null; the lower-case one ends the thread
		// instead.
		case 'E':
			data[i] = reinterpret_cast<intptr_t>(GetEntity(word));
			break;
		case 'e': {
			kaEntity *ent = GetEntity(word);
			if (!ent) {
				Warning("Entity not found for event '%s'. Terminating thread.", evdef->GetName());
				dying = true;
				PopParms(argumentBytes);
				eventReceiver = nullptr;
				return false;
			}
			data[i] = reinterpret_cast<intptr_t>(ent);
			break;
		}
		case 't':
			Error("trace type not supported from script for '%s' event.", evdef->GetName());
		default:
			Error("Invalid arg format string for '%s' event.", evdef->GetName());
		}
		pos += size;
	}
	return true;
}

void kaInterpreter::CallEvent(const function_t *func, int argumentBytes) {
	if (!func) {
		Error("NULL function");
	}
	const kaEventDef *evdef = func->eventdef;
	if (!evdef) {
		Error("'%s' is not an event", func->Name());
	}
	// The receiver is the first argument and is counted in argumentBytes, so there must be room
	// for at least that.
	if (argumentBytes < type_object.Size() || argumentBytes > localsUsed) {
		Error("'%s' event called with %d argument bytes", evdef->GetName(), argumentBytes);
	}
	// The receiver lies deepest among the arguments. With 40 bytes used and 12 argument bytes,
	// start is 28 and the receiver's value is read from there.
	const int start = localsUsed - argumentBytes;
	int receiverValue;
	memcpy(&receiverValue, &localsStack[start], sizeof(receiverValue));
	eventReceiver = GetEntity(receiverValue);
	kaClass *receiver = scriptGame->EntityObject(eventReceiver);
	// A missing receiver or an unsupported event is no script error: the result is cleared, the
	// arguments are popped and the thread runs on. The warning needs both a live entity and the
	// developer cvar.
	if (!receiver || !receiver->RespondsTo(*evdef)) {
		if (eventReceiver && cvarSystem->GetCVarBool("developer")) {
			Warning("Function '%s' not supported on entity '%s'", evdef->GetName(),
				gameCore->GetEntityName(eventReceiver));
		}
		ReturnNothing(evdef);
		PopParms(argumentBytes);
		eventReceiver = nullptr;
		return;
	}
	intptr_t data[D_EVENT_MAXARGS] = {};
	if (!MarshalEventArgs(func, start, type_object.Size(), argumentBytes, data)) {
		return;
	}
	// Set before the event runs, so that a function entered by the event's handler finds the
	// arguments and pops them first.
	pendingPop = argumentBytes;
	receiver->ProcessEventArgPtr(evdef, data);
	// An unfinished multi-frame event stops the interpreter for now and also keeps eventReceiver,
	// which BeginMultiFrameEvent checks.
	if (multiFrameEvent) {
		// the arguments stay for the next run of this statement
		doneProcessing = true;
	} else {
		// Zero here means that EnterFunction, EnterObjectFunction or Reset has already dealt with
		// the arguments.
		if (pendingPop) {
			PopParms(pendingPop);
		}
		eventReceiver = nullptr;
	}
	// Cleared in the multi-frame case too, or the next function entered would pop the arguments
	// that were kept.
	pendingPop = 0;
}

void kaInterpreter::CallSysEvent(const function_t *func, int argumentBytes) {
	if (!func) {
		Error("NULL function");
	}
	const kaEventDef *evdef = func->eventdef;
	if (!evdef) {
		Error("'%s' is not an event", func->Name());
	}
	if (!thread) {
		Error("'%s' called outside a script thread", evdef->GetName());
	}
	if (argumentBytes < 0 || argumentBytes > localsUsed) {
		Error("'%s' event called with %d argument bytes", evdef->GetName(), argumentBytes);
	}
	intptr_t data[D_EVENT_MAXARGS] = {};
	// The thread itself is the receiver, so no object lies before the arguments and marshalling
	// starts at offset 0.
	if (!MarshalEventArgs(func, localsUsed - argumentBytes, 0, argumentBytes, data)) {
		return;
	}
	pendingPop = argumentBytes;
	thread->ProcessEventArgPtr(evdef, data);
	if (pendingPop) {
		PopParms(pendingPop);
	}
	pendingPop = 0;
}

bool kaInterpreter::BeginMultiFrameEvent(kaEntity *ent, const kaEventDef *event) {
	// True tells the event that it is starting, false that it is being continued. An event lasting
	// three runs gets true, false, false and calls EndMultiFrameEvent in the third, after which
	// CallEvent pops the arguments.
	if (eventReceiver != ent) {
		Error("kaInterpreter::BeginMultiFrameEvent called with wrong entity");
	}
	if (!multiFrameEvent) {
		multiFrameEvent = event;
		return true;
	}
	if (multiFrameEvent != event) {
		Error("kaInterpreter::BeginMultiFrameEvent called with wrong event");
	}
	return false;
}

void kaInterpreter::EndMultiFrameEvent(kaEntity *, const kaEventDef *event) {
	if (multiFrameEvent != event) {
		Error("kaInterpreter::EndMultiFrameEvent called with wrong event");
	}
	multiFrameEvent = nullptr;
}

// ---------------------------------------------------------------- messages

int kaInterpreter::CurrentLine() const {
	const kaProgram &program = GameProgram();
	// Before the first function is entered currentStatement is -1, so messages raised then must
	// not look up a statement.
	if (currentStatement < 0 || currentStatement >= program.NumStatements()) {
		return 0;
	}
	return program.GetStatement(currentStatement).linenumber;
}

const char *kaInterpreter::CurrentFile() const {
	const kaProgram &program = GameProgram();
	if (currentStatement < 0 || currentStatement >= program.NumStatements()) {
		return "";
	}
	const int file = program.GetStatement(currentStatement).file;
	return file < program.NumFilenames() ? program.GetFilename(file) : "";
}

void kaInterpreter::Format(char *text, int size, const char *fmt, va_list args) const {
	kaStr::vsnPrintf(text, size, fmt, args);
}

// The checks in this class rely on this call not returning: the code after them goes on as if the
// condition held. The call stack is printed before the error is raised, while it is still intact.
void kaInterpreter::Error(const char *fmt, ...) const {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	Format(text, sizeof(text), fmt, args);
	va_end(args);

	StackTrace();
	const char *threadName = thread ? thread->GetThreadName() : "";
	const kaProgram &program = GameProgram();
	if (currentStatement >= 0 && currentStatement < program.NumStatements()) {
		kaLib::RaiseError(ERR_GAME, "%s(%d): Thread '%s': %s\n", CurrentFile(), CurrentLine(), threadName, text);
	}
	kaLib::RaiseError(ERR_GAME, "Thread '%s': %s\n", threadName, text);
}

// Unlike Error, this prints no stack trace and returns, so the caller has to leave the interpreter
// in a usable state itself.
void kaInterpreter::Warning(const char *fmt, ...) const {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	Format(text, sizeof(text), fmt, args);
	va_end(args);

	const char *threadName = thread ? thread->GetThreadName() : "";
	const kaProgram &program = GameProgram();
	if (currentStatement >= 0 && currentStatement < program.NumStatements()) {
		common->Warning("%s(%d): Thread '%s': %s", CurrentFile(), CurrentLine(), threadName, text);
	} else {
		common->Warning("Thread '%s' : %s", threadName, text);
	}
}

namespace {

void PrintFunction(const function_t *func) {
	if (!func) {
		common->Printf("<NO FUNCTION>\n");
		return;
	}
	const kaProgram &program = GameProgram();
	const char *file = func->filenum >= 0 && func->filenum < program.NumFilenames()
		? program.GetFilename(func->filenum)
		: "";
	common->Printf("%12s : %s\n", file, func->Name());
}

}  // namespace

void kaInterpreter::StackTrace() const {
	if (callStackDepth == 0) {
		common->Printf("<NO STACK>\n");
		return;
	}
	PrintFunction(currentFunction);
	// Goes down to frame 0, whose caller is null, so a trace ends with "<NO FUNCTION>".
	// DisplayInfo stops at frame 1 and leaves that line out.
	for (int i = callStackDepth - 1; i >= 0; i--) {
		PrintFunction(callStack[i].callerFunction);
	}
}

void kaInterpreter::DisplayInfo() const {
	common->Printf(" Stack depth: %d bytes, %d max\n", localsUsed, localsHighWater);
	common->Printf("  Call depth: %d, %d max\n", callStackDepth, callDepthHighWater);
	common->Printf("  Call Stack: ");
	if (callStackDepth == 0) {
		common->Printf("<NO STACK>\n");
		return;
	}
	PrintFunction(currentFunction);
	for (int i = callStackDepth - 1; i > 0; i--) {
		common->Printf("              ");
		PrintFunction(callStack[i].callerFunction);
	}
}

// ---------------------------------------------------------------- the debugger's variable query

namespace {

// The definition of a function by its qualified name: "object::function"
// (or "namespace::function") looked up in the object's scope.
const kaVarDef *FunctionDef(const kaProgram &program, const char *qualifiedName) {
	// The name is split in a local copy, because the separator is overwritten with a terminator.
	// "door::Open" becomes "door", looked up in the namespace, and "Open", looked up in what that
	// gave. A name without a separator is looked up in the namespace directly.
	char name[1024];
	kaStr::Copynz(name, qualifiedName, sizeof(name));
	char *separator = strstr(name, "::");
	if (!separator) {
		return program.GetDef(nullptr, name, &def_namespace);
	}
	*separator = '\0';
	const kaVarDef *objectDef = program.GetDef(nullptr, name, &def_namespace);
	if (!objectDef) {
		return nullptr;
	}
	return program.GetDef(nullptr, separator + 2, objectDef);
}

bool IsObjectScope(const kaVarDef *scope) {
	// The plain object type is excluded, so the walk up the superclasses in GetRegisterValue stops
	// there, and a namespace scope does not start it.
	return scope && scope->TypeDef() && scope->TypeDef()->Inherits(&type_object) && scope->TypeDef() != &type_object;
}

void FloatText(kaStr &out, const byte *value) {
	float f = 0.0f;
	// A null value, as MemberAddress gives for a member that is gone, is shown as 0.
	if (value) {
		memcpy(&f, value, sizeof(f));
	}
	out = value ? kaStr::Format("%g", f).c_str() : "0";
}

void BoolText(kaStr &out, const byte *value) {
	int i = 0;
	if (value) {
		memcpy(&i, value, sizeof(i));
	}
	out = value ? kaStr::Format("%d", i).c_str() : "0";
}

void StringText(kaStr &out, const byte *value) {
	char text[MAX_STRING_LEN] = "";
	if (value) {
		CopyScriptString(text, reinterpret_cast<const char *>(value));
	}
	out = kaStr::Format("\"%s\"", text);
}

}  // namespace

bool kaInterpreter::GetRegisterValue(const char *name, kaStr &out, int scopeDepth) {
	out = "";
	if (scopeDepth == -1) {
		scopeDepth = callStackDepth;
	}
	// each scope's variables are read in its own frame
	const function_t *func = nullptr;
	int base = localsBase;
	if (scopeDepth == callStackDepth) {
		func = currentFunction;
	} else if (scopeDepth >= 0 && scopeDepth < callStackDepth) {
		// A frame saves its caller's function and locals base together. At depth 3, scope 2
		// therefore reads callStack[2], which describes the function that called the running one.
		func = callStack[scopeDepth].callerFunction;
		base = callStack[scopeDepth].callerLocalsBase;
	}
	if (!func) {
		return false;
	}
	const kaProgram &program = GameProgram();
	const kaVarDef *funcDef = FunctionDef(program, func->Name());
	if (!funcDef) {
		return false;
	}
	const kaVarDef *def = program.GetDef(nullptr, name, funcDef);
	for (const kaVarDef *scope = funcDef->scope; !def && IsObjectScope(scope);) {
		def = program.GetDef(nullptr, name, scope);
		const kaTypeDef *super = scope->TypeDef()->SuperClass();
		scope = super ? super->def : nullptr;
	}
	if (!def) {
		out = "???";
		return false;
	}
	if (!def->TypeDef()) {
		return false;
	}
	const int size = def->Type() == ev_string ? MAX_STRING_LEN : def->Type() == ev_vector ? 12 : 4;
	const byte *value = nullptr;
	// Stack variables are stored as offsets from their frame's base, so each call has its own
	// copy; other definitions are read from a fixed address.
	if (def->state == vs_stack) {
		const int at = base + def->value.stackOffset;
		// The whole value must lie on the stack, so the limit depends on the size: a vector may
		// start at LOCALSTACK_SIZE - 12 at the latest.
		if (at < 0 || at > LOCALSTACK_SIZE - size) {
			return false;
		}
		value = &localsStack[at];
	} else {
		value = def->value.bytePtr;
	}

	switch (def->Type()) {
	case ev_string:
		StringText(out, value);
		return true;
	case ev_float:
		FloatText(out, value);
		return true;
	case ev_vector: {
		float v[3] = {0.0f, 0.0f, 0.0f};
		if (value) {
			memcpy(v, value, sizeof(v));
			out = kaStr::Format("%g,%g,%g", v[0], v[1], v[2]);
		} else {
			out = "0,0,0";
		}
		return true;
	}
	case ev_boolean:
		BoolText(out, value);
		return true;
	case ev_field: {
		const kaTypeDef *fieldType = def->TypeDef()->FieldType();
		// A member's definition holds just an offset. The object comes from the first four bytes
		// of the frame, where EnterObjectFunction puts self.
		if (base < 0 || base > LOCALSTACK_SIZE - 4 || !fieldType) {
			return false;
		}
		int self;
		memcpy(&self, &localsStack[base], sizeof(self));
		// The upper limit is tested before the call because GetEntity raises an error above 4096,
		// while this query should just return false.
		if (self <= 0 || self > 4096 || !GetEntity(self)) {
			return false;
		}
		const int offset = def->value.ptrOffset;
		switch (fieldType->Type()) {
		case ev_string:
			StringText(out, MemberAddress(self, offset, MAX_STRING_LEN));
			return true;
		case ev_float:
			FloatText(out, MemberAddress(self, offset, 4));
			return true;
		case ev_boolean:
			BoolText(out, MemberAddress(self, offset, 4));
			return true;
		default:
			return false;
		}
	}
	default:
		return false;
	}
}

// ---------------------------------------------------------------- save games

namespace {

int FunctionIndex(const function_t *func) {
	// Functions are saved as indices, since pointers mean nothing in a later run; -1 stands for
	// null, and RestoredFunction reads it the same way.
	return func ? GameProgram().GetFunctionIndex(func) : -1;
}

const function_t *RestoredFunction(kaRestoreGame *savefile, int index) {
	kaProgram &program = GameProgram();
	if (index == -1) {
		return nullptr;
	}
	// Event definitions are refused as well, because a frame needs a function with script
	// statements.
	if (index < 0 || index >= program.NumFunctions() || program.GetFunction(index)->eventdef) {
		savefile->Error("kaInterpreter::Restore: function index %d is not a script function", index);
	}
	return program.GetFunction(index);
}

}  // namespace

void kaInterpreter::Save(kaSaveGame *savefile) const {
	// Restore reads these fields in the same order, so a change here needs the same change there.
	// Just the frames and the stack bytes in use are written, each after its count.
	savefile->WriteInt(callStackDepth);
	for (int i = 0; i < callStackDepth; i++) {
		savefile->WriteInt(callStack[i].returnStatement);
		savefile->WriteInt(FunctionIndex(callStack[i].callerFunction));
		savefile->WriteInt(callStack[i].callerLocalsBase);
	}
	savefile->WriteInt(callDepthHighWater);
	savefile->WriteInt(localsUsed);
	savefile->Write(localsStack, localsUsed);
	savefile->WriteInt(localsBase);
	savefile->WriteInt(localsHighWater);
	savefile->WriteInt(FunctionIndex(currentFunction));
	savefile->WriteInt(currentStatement);
	savefile->WriteInt(pendingPop);
	// The event is stored by name and found again with FindEvent; an empty name means that none
	// was in progress.
	savefile->WriteString(multiFrameEvent ? multiFrameEvent->GetName() : "");
	savefile->WriteObject(scriptGame->EntityObject(eventReceiver));
	savefile->WriteObject(thread);
	savefile->WriteBool(doneProcessing);
	savefile->WriteBool(dying);
	savefile->WriteBool(deleteWhenDone);
	savefile->WriteBool(traceCalls);
}

void kaInterpreter::Restore(kaRestoreGame *savefile) {
	const kaProgram &program = GameProgram();
	// every index and offset below comes from the file: each is checked
	// against the program and the stacks before anything uses it
	savefile->ReadInt(callStackDepth);
	// The depth must be checked before the loop, which uses it to index callStack.
	if (callStackDepth < 0 || callStackDepth > MAX_STACK_DEPTH) {
		savefile->Error("kaInterpreter::Restore: call stack depth %d is outside 0 to %d", callStackDepth,
			MAX_STACK_DEPTH);
	}
	for (int i = 0; i < callStackDepth; i++) {
		int index;
		savefile->ReadInt(callStack[i].returnStatement);
		savefile->ReadInt(index);
		savefile->ReadInt(callStack[i].callerLocalsBase);
		callStack[i].callerFunction = RestoredFunction(savefile, index);
	}
	savefile->ReadInt(callDepthHighWater);
	savefile->ReadInt(localsUsed);
	if (localsUsed < 0 || localsUsed > LOCALSTACK_SIZE) {
		savefile->Error("kaInterpreter::Restore: %d bytes of locals do not fit the %d-byte stack", localsUsed,
			LOCALSTACK_SIZE);
	}
	savefile->Read(localsStack, localsUsed);
	savefile->ReadInt(localsBase);
	savefile->ReadInt(localsHighWater);
	int index;
	savefile->ReadInt(index);
	currentFunction = RestoredFunction(savefile, index);
	savefile->ReadInt(currentStatement);
	savefile->ReadInt(pendingPop);

	auto frameFits = [this](const function_t *func, int base) {
		// The locals must lie between the base and the end of the used bytes. With 42 bytes used
		// and base 22, a function with 20 bytes of locals fits and one with 24 does not. A null
		// function needs just a valid base.
		return base >= 0 && base <= localsUsed && (!func || func->locals <= localsUsed - base);
	};
	for (int i = 0; i < callStackDepth; i++) {
		const prstack_s &frame = callStack[i];
		// A return statement equal to the number of statements is valid: a call made by the last
		// statement stores one past it.
		if (frame.returnStatement < 0 || frame.returnStatement > program.NumStatements() ||
			!frameFits(frame.callerFunction, frame.callerLocalsBase)) {
			savefile->Error("kaInterpreter::Restore: call frame %d does not fit the program and the stack", i);
		}
	}
	if (!frameFits(currentFunction, localsBase)) {
		savefile->Error("kaInterpreter::Restore: locals base %d does not fit the %d bytes of locals", localsBase,
			localsUsed);
	}
	// Here -1 is valid, as Reset leaves it, but one past the end is not.
	if (currentStatement < -1 || currentStatement >= program.NumStatements()) {
		savefile->Error("kaInterpreter::Restore: statement %d is outside the program's %d", currentStatement,
			program.NumStatements());
	}
	if (pendingPop < 0 || pendingPop > localsUsed) {
		savefile->Error("kaInterpreter::Restore: %d pending bytes exceed the %d bytes of locals", pendingPop,
			localsUsed);
	}

	kaStr eventName;
	savefile->ReadString(eventName);
	multiFrameEvent = nullptr;
	if (!eventName.IsEmpty()) {
		multiFrameEvent = kaEventDef::FindEvent(eventName.c_str());
		if (!multiFrameEvent) {
			savefile->Error("kaInterpreter::Restore: unknown event '%s'", eventName.c_str());
		}
	}

	kaClass *object;
	savefile->ReadObject(object);
	eventReceiver = object ? gameCore->AsEntity(object) : nullptr;
	if (object && !eventReceiver) {
		savefile->Error("kaInterpreter::Restore: the event receiver is a '%s', not an entity",
			object->GetClassname());
	}
	savefile->ReadObject(object);
	// The saved thread is used as a check and is not assigned, so the interpreter's thread must be
	// set before Restore is called.
	if (object != thread) {
		savefile->Error("kaInterpreter::Restore: the interpreter belongs to another thread");
	}
	savefile->ReadBool(doneProcessing);
	savefile->ReadBool(dying);
	savefile->ReadBool(deleteWhenDone);
	savefile->ReadBool(traceCalls);
}
