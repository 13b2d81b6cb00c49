// The statement loop: each statement names a row of the opcode table and up
// to three operands; the loop runs statements until the thread yields, ends
// or is killed.
#include <algorithm>
#include <cstdio>

#include "kalib/math/Math.h"
#include "kalib/math/Vector.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/Interpreter.h"
#include "vesk/script/Opcodes.h"
#include "vesk/script/ScriptCVars.h"
#include "vesk/script/ScriptGame.h"
#include "vesk/script/ScriptObject.h"
#include "vesk/script/Thread.h"

// The statement loop's small helpers are inlined into each statement's code
// (the compiler weighs them against the size of the whole loop otherwise),
// and its rare paths are laid out apart: the loop's time follows its taken
// branches more than its instructions.
#if defined(__GNUC__)
#define KA_ALWAYS_INLINE inline __attribute__((always_inline))
#define KA_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define KA_ALWAYS_INLINE inline
#define KA_UNLIKELY(x) (x)
#endif

namespace {

// Holds the "%f" text of every float, the largest ones included.
const int FLOAT_TEXT_SIZE = 64;

// Whole values print as integers, others with six decimals.
const char *FloatToString(float f, char (&text)[FLOAT_TEXT_SIZE]) {
	const int i = ScriptFloatToInt(f);
	if (f == float(i)) {
		snprintf(text, sizeof(text), "%d", i);
	} else {
		snprintf(text, sizeof(text), "%f", f);
	}
	return text;
}

const char *BoolToString(int value) {
	return value ? "true" : "false";
}

// The integer remainder of two floats cut to integers, the sign of the
// dividend's; false when the divisor cuts to zero. INT_MIN by -1 gives 0.
bool IntegerRemainder(float dividend, float divisor, float &result) {
	const int b = ScriptFloatToInt(divisor);
	if (b == 0) {
		return false;
	}
	result = float(int64_t(ScriptFloatToInt(dividend)) % int64_t(b));
	return true;
}

float Bool(bool b) {
	return b ? 1.0f : 0.0f;
}

float LoadFloat(const byte *place) {
	float f;
	memcpy(&f, place, sizeof(f));
	return f;
}

int LoadInt(const byte *place) {
	int i;
	memcpy(&i, place, sizeof(i));
	return i;
}

void StoreFloat(byte *place, float f) {
	memcpy(place, &f, sizeof(f));
}

void StoreInt(byte *place, int i) {
	memcpy(place, &i, sizeof(i));
}

char *Text(byte *place) {
	return reinterpret_cast<char *>(place);
}

byte *Place(const varValue_s &value, unsigned int onStack, byte *frame) {
	return onStack ? frame + value.stackOffset : value.bytePtr;
}

// The places of a record's three operands.
struct operandPlaces_s {
	byte *a;
	byte *b;
	byte *c;
};

// The stack bits of the usual binary operation: its result is a temporary
// of the frame; the operands are a local and a constant, or two locals.
const unsigned int LOCAL_CONSTANT = resolvedStatement_s::A_ON_STACK | resolvedStatement_s::C_ON_STACK;
const unsigned int LOCAL_LOCAL =
	resolvedStatement_s::A_ON_STACK | resolvedStatement_s::B_ON_STACK | resolvedStatement_s::C_ON_STACK;

// The places of a binary operation's operands: one test of the record's
// stack bits for the usual homes of its operands, each bit on its own for
// the others. Every path gives the same places.
KA_ALWAYS_INLINE operandPlaces_s BinaryPlaces(const resolvedStatement_s &r, byte *frame) {
	switch (r.onStack) {
	case LOCAL_CONSTANT:
		return {frame + r.a.stackOffset, r.b.bytePtr, frame + r.c.stackOffset};
	case LOCAL_LOCAL:
		return {frame + r.a.stackOffset, frame + r.b.stackOffset, frame + r.c.stackOffset};
	default:
		return {Place(r.a, r.onStack & resolvedStatement_s::A_ON_STACK, frame),
			Place(r.b, r.onStack & resolvedStatement_s::B_ON_STACK, frame),
			Place(r.c, r.onStack & resolvedStatement_s::C_ON_STACK, frame)};
	}
}

}  // namespace

float kaInterpreter::Quotient(float dividend, float divisor) const {
	if (divisor == 0.0f) {
		Warning("Divide by zero");
		return kaMath::INFINITY;
	}
	return dividend / divisor;
}

void kaInterpreter::TraceStatement(const kaProgram &program, const statement_s &st) {
	if (st.linenumber != lastLineNumber) {
		const char *file = st.file < program.NumFilenames() ? program.GetFilename(st.file) : "";
		common->Printf("%s (%d)\n", file, st.linenumber);
		lastLineNumber = st.linenumber;
	}
}

void kaInterpreter::StoreObjectReference(byte *dest, int entnum, const kaTypeDef *type) {
	const kaScriptObject *obj = GetScriptObject(entnum);
	const int value = obj && type && obj->type->Inherits(type) ? entnum : 0;
	memcpy(dest, &value, sizeof(value));
}

void kaInterpreter::StartThread(const function_t *func, int argumentBytes, kaEntity *self) {
	kaThread *newThread = self ? new kaThread(this, self, func, argumentBytes)
	                           : new kaThread(this, func, argumentBytes);
	// the new thread runs first; the number is this call's result
	const float number = float(newThread->GetThreadNum());
	newThread->Start();
	memcpy(GameProgram().returnDef->value.bytePtr, &number, sizeof(number));
}

void kaInterpreter::ObjectCall(const statement_s &st) {
	const kaScriptObject *obj = GetScriptObject(Int(st.a));
	const int argumentBytes = st.c->value.argSize;
	if (!obj) {
		kaProgram &program = GameProgram();
		memset(program.returnDef->value.bytePtr, 0, 12);
		program.returnStringDef->value.bytePtr[0] = '\0';
		PopParms(argumentBytes);
		return;
	}
	const int index = st.b->value.virtualFunction;
	if (index < 0 || index >= obj->type->NumFunctions() ||
		obj->type->GetFunction(index)->parmTotal != argumentBytes) {
		RaiseWithCause(CAUSE_NOT_FOUND, [&] {
			Error("object '%s' has no function %d taking %d argument bytes", obj->GetTypeName(), index, argumentBytes);
		});
	}
	EnterFunction(obj->type->GetFunction(index), false);
}

void kaInterpreter::ObjectThread(const statement_s &st) {
	const int entnum = Int(st.a);
	const kaScriptObject *obj = GetScriptObject(entnum);
	const int argumentBytes = st.c->value.argSize;
	if (obj) {
		const int index = st.b->value.virtualFunction;
		if (index < 0 || index >= obj->type->NumFunctions() ||
			obj->type->GetFunction(index)->parmTotal != argumentBytes) {
			RaiseWithCause(CAUSE_NOT_FOUND, [&] {
				Error("object '%s' has no function %d taking %d argument bytes", obj->GetTypeName(), index,
					argumentBytes);
			});
		}
		StartThread(obj->type->GetFunction(index), argumentBytes, GetEntity(entnum));
	} else {
		memset(GameProgram().returnDef->value.bytePtr, 0, 4);
	}
	PopParms(argumentBytes);
}

bool kaInterpreter::Execute() {
	if (dying || !currentFunction) {
		return true;
	}
	// a multi-frame event runs its call statement again
	if (multiFrameEvent) {
		currentStatement--;
	}
	doneProcessing = false;

	const bool debugScript = ScriptDebugOn();
	const bool debugger = scriptGame->DebuggerAttached();
	return debugger || debugScript ? RunStatements<true>(debugger, debugScript) : RunStatements<false>(false, false);
}

template <bool watched>
bool kaInterpreter::RunStatements(bool debugger, bool debugScript) {
	kaProgram &program = GameProgram();
	const statement_s *statements = program.Statements();
	char text[FLOAT_TEXT_SIZE];
	char buffer[MAX_STRING_LEN];
	// the statement index lives in a register; the member is kept current
	// for everything that reads it (the hook, errors, warnings, calls)
	int statement = currentStatement;
	// The runaway bound as the statement whose start reaches it were the
	// statements from here to run in order: every move of the statement
	// other than to the next one moves it as far, so that it stays the
	// statements left to start ahead. Only the loop's check below meets it.
	int bound = statement + RUNAWAY_STATEMENTS;
	// moves on to the next statement
	const auto count = [this, &statement] { currentStatement = ++statement; };
	// The statements below limit have current records, run in frame, and
	// are far enough from the bound that a run of statements ends before
	// it. A call, the debugger's hook and a jump out of them set it to 0:
	// the next statement then sees whether the thread yields and looks
	// again.
	int limit = 0;
	const auto jump = [&statement, &bound, &limit](int offset) {
		statement += offset - 1;
		bound += offset - 1;
		limit = std::min(limit, bound - RUN_REACH);
	};
	const resolvedStatement_s *records = nullptr;
	byte *frame = nullptr;
	for (;;) {
		int run;
		if (KA_UNLIKELY(unsigned(statement + 1) >= unsigned(limit))) {
			if (doneProcessing || dying) {
				currentStatement = statement;
				return dying;
			}
			count();
			if (statement >= bound) {
				Error("runaway loop error");
			}
			const resolvedStatement_s *found = program.ResolvedStatement(statement);
			if (!found) {
				Error("statement %d is outside the program", statement);
			}
			records = found - statement;
			limit = std::min(program.NumResolvedStatements(), bound - RUN_REACH);
			frame = &localsStack[localsBase];
			// near the bound the statements run one at a time
			run = watched || statement + RUN_REACH >= bound ? found->op : found->run;
		} else {
			count();
			run = records[statement].run;
		}
		const resolvedStatement_s &r = records[statement];
		// the statement itself, for the few that read their definitions
		const int index = statement;
		const auto stmt = [statements, index]() -> const statement_s & { return statements[index]; };
		if (watched) {
			// the debugger may move the statement; a trace stays quiet while it has one
			if (!(debugger && scriptGame->UpdateGameDebugger(this, &program, statement)) && debugScript) {
				TraceStatement(program, stmt());
			}
			bound += currentStatement - statement;
			statement = currentStatement;
			limit = 0;
		}

		// the operands' places in this frame or the global data
		const auto opA = [&r, frame] { return Place(r.a, r.onStack & resolvedStatement_s::A_ON_STACK, frame); };
		const auto opB = [&r, frame] { return Place(r.b, r.onStack & resolvedStatement_s::B_ON_STACK, frame); };
		const auto opC = [&r, frame] { return Place(r.c, r.onStack & resolvedStatement_s::C_ON_STACK, frame); };
		// a call changes the running function, and with it the statement and
		// the frame, and may end the thread or make it yield
		const auto called = [this, &statement, &bound, &limit] {
			bound += currentStatement - statement;
			statement = currentStatement;
			limit = 0;
		};
		// the second statement of a pair: its operands are the next record's
		const resolvedStatement_s *const next = &r + 1;
		const auto nextB = [next, frame] {
			return Place(next->b, next->onStack & resolvedStatement_s::B_ON_STACK, frame);
		};
		// A pair's second statement on the first one's result, which it
		// takes as its first operand: the conditional jump of OP_IF and
		// OP_IFNOT (1.0 or 0.0: the stored pattern is true when the result
		// is), a store.
		const auto branch = [next, &jump](bool result) {
			if (result == (next->op == OP_IF)) {
				jump(next->b.jumpOffset);
			}
		};
		const auto store = [&nextB](float result) { StoreFloat(nextB(), result); };
		const auto compare = [&count, &branch](bool result, byte *c) {
			StoreFloat(c, Bool(result));
			count();
			branch(result);
		};
		const auto storeTwice = [&count, &store](float result, byte *c) {
			StoreFloat(c, result);
			count();
			store(result);
		};
		// the float operations and comparisons, on the places of the record's operands
#define KA_BINARY(body) \
	do { \
		const operandPlaces_s p = BinaryPlaces(r, frame); \
		body; \
	} while (false)

		switch (run) {
		// ---------------------------------------------------- pairs
		case RUN_EQ_F_BRANCH:
			KA_BINARY(compare(LoadFloat(p.a) == LoadFloat(p.b), p.c));
			break;
		case RUN_NE_F_BRANCH:
			KA_BINARY(compare(LoadFloat(p.a) != LoadFloat(p.b), p.c));
			break;
		case RUN_LE_BRANCH:
			KA_BINARY(compare(LoadFloat(p.a) <= LoadFloat(p.b), p.c));
			break;
		case RUN_GE_BRANCH:
			KA_BINARY(compare(LoadFloat(p.a) >= LoadFloat(p.b), p.c));
			break;
		case RUN_LT_BRANCH:
			KA_BINARY(compare(LoadFloat(p.a) < LoadFloat(p.b), p.c));
			break;
		case RUN_GT_BRANCH:
			KA_BINARY(compare(LoadFloat(p.a) > LoadFloat(p.b), p.c));
			break;
		case RUN_ADD_F_STORE:
			KA_BINARY(storeTwice(LoadFloat(p.a) + LoadFloat(p.b), p.c));
			break;
		case RUN_SUB_F_STORE:
			KA_BINARY(storeTwice(LoadFloat(p.a) - LoadFloat(p.b), p.c));
			break;
		case RUN_MUL_F_STORE:
			KA_BINARY(storeTwice(LoadFloat(p.a) * LoadFloat(p.b), p.c));
			break;
		case RUN_DIV_STORE:
			storeTwice(Quotient(LoadFloat(opA()), LoadFloat(opB())), opC());
			break;
		case RUN_ADD_F_STORE_GOTO:
			KA_BINARY(storeTwice(LoadFloat(p.a) + LoadFloat(p.b), p.c));
			count();
			jump(next[1].a.jumpOffset);
			break;
		case RUN_SUB_F_STORE_GOTO:
			KA_BINARY(storeTwice(LoadFloat(p.a) - LoadFloat(p.b), p.c));
			count();
			jump(next[1].a.jumpOffset);
			break;
		case RUN_UINC_F_GOTO:
			StoreFloat(opA(), LoadFloat(opA()) + 1.0f);
			count();
			jump(next->a.jumpOffset);
			break;

		case RUN_PUSH_WORDS_2:
		case RUN_PUSH_WORDS_3: {
			// where the stack cannot take them all, the first push runs
			// alone, so that an overflow stops the same push
			const int words = run == RUN_PUSH_WORDS_3 ? 3 : 2;
			if (localsUsed + 4 * words > LOCALSTACK_SIZE) {
				PushInt(LoadInt(opA()));
				break;
			}
			const auto pushWord = [this](const byte *place) {
				StoreInt(&localsStack[localsUsed], LoadInt(place));
				localsUsed += 4;
			};
			pushWord(opA());
			for (int k = 0; k < words - 1; k++) {
				count();
				pushWord(Place(next[k].a, next[k].onStack & resolvedStatement_s::A_ON_STACK, frame));
			}
			break;
		}

		// ---------------------------------------------------- calls and returns
		// these change the running function and with it the statement
		case OP_RETURN:
			LeaveFunction(stmt().a);
			called();
			break;
		case OP_CALL:
			EnterFunction(stmt().a->value.functionPtr, false);
			called();
			break;
		case OP_EVENTCALL:
			CallEvent(stmt().a->value.functionPtr, stmt().b->value.argSize);
			called();
			break;
		case OP_SYSCALL:
			CallSysEvent(stmt().a->value.functionPtr, stmt().b->value.argSize);
			called();
			break;
		case OP_OBJECTCALL:
			ObjectCall(stmt());
			called();
			break;
		case OP_THREAD:
			StartThread(stmt().a->value.functionPtr, stmt().b->value.argSize, nullptr);
			PopParms(stmt().b->value.argSize);
			called();
			break;
		case OP_OBJTHREAD:
			ObjectThread(stmt());
			called();
			break;

		// ---------------------------------------------------- jumps
		case OP_GOTO:
			jump(r.a.jumpOffset);
			break;
		case OP_IF:
			// the stored pattern decides: -0.0 is true
			if (LoadInt(opA()) != 0) {
				jump(r.b.jumpOffset);
			}
			break;
		case OP_IFNOT:
			if (LoadInt(opA()) == 0) {
				jump(r.b.jumpOffset);
			}
			break;

		// ---------------------------------------------------- pushes
		case OP_PUSH_F:
		case OP_PUSH_ENT:
		case OP_PUSH_OBJ:
		case OP_PUSH_OBJENT:
			PushInt(LoadInt(opA()));
			break;
		case OP_PUSH_V:
			PushBytes(opA(), 12);
			break;
		case OP_PUSH_S:
			PushString(Text(opA()));
			break;
		case OP_PUSH_FTOS:
			PushString(FloatToString(LoadFloat(opA()), text));
			break;
		case OP_PUSH_VTOS: {
			kaVec3 v;
			memcpy(&v, opA(), 12);
			PushString(v.ToString(2));
			break;
		}
		case OP_PUSH_BTOS:
			PushString(BoolToString(LoadInt(opA())));
			break;
		case OP_PUSH_BTOF: {
			const float f = float(LoadInt(opA()));
			int bits;
			memcpy(&bits, &f, sizeof(bits));
			PushInt(bits);
			break;
		}
		case OP_PUSH_FTOB:
			PushInt(LoadFloat(opA()) != 0.0f ? 1 : 0);
			break;

		// ---------------------------------------------------- float and vector arithmetic
		case OP_ADD_F:
			KA_BINARY(StoreFloat(p.c, LoadFloat(p.a) + LoadFloat(p.b)));
			break;
		case OP_SUB_F:
			KA_BINARY(StoreFloat(p.c, LoadFloat(p.a) - LoadFloat(p.b)));
			break;
		case OP_MUL_F:
			KA_BINARY(StoreFloat(p.c, LoadFloat(p.a) * LoadFloat(p.b)));
			break;
		case OP_ADD_V:
		case OP_SUB_V: {
			float a[3], b[3];
			memcpy(a, opA(), 12);
			memcpy(b, opB(), 12);
			for (int i = 0; i < 3; i++) {
				a[i] = r.op == OP_ADD_V ? a[i] + b[i] : a[i] - b[i];
			}
			memcpy(opC(), a, 12);
			break;
		}
		case OP_MUL_V: {
			float a[3], b[3];
			memcpy(a, opA(), 12);
			memcpy(b, opB(), 12);
			StoreFloat(opC(), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
			break;
		}
		case OP_MUL_FV:
		case OP_MUL_VF: {
			const bool floatFirst = r.op == OP_MUL_FV;
			const float scale = LoadFloat(floatFirst ? opA() : opB());
			float v[3];
			memcpy(v, floatFirst ? opB() : opA(), 12);
			for (float &x : v) {
				x *= scale;
			}
			memcpy(opC(), v, 12);
			break;
		}
		case OP_DIV:
			StoreFloat(opC(), Quotient(LoadFloat(opA()), LoadFloat(opB())));
			break;
		case OP_MOD_F: {
			// a divisor between -1 and 1 cuts to the integer 0 and is a
			// division by zero too; the result is then the dividend
			const float a = LoadFloat(opA());
			float result;
			if (!IntegerRemainder(a, LoadFloat(opB()), result)) {
				Warning("Divide by zero");
				result = a;
			}
			StoreFloat(opC(), result);
			break;
		}
		case OP_NEG_F:
			StoreFloat(opC(), -LoadFloat(opA()));
			break;
		case OP_NEG_V: {
			float v[3];
			memcpy(v, opA(), 12);
			for (float &x : v) {
				x = -x;
			}
			memcpy(opC(), v, 12);
			break;
		}
		case OP_INT_F:
			StoreFloat(opC(), float(ScriptFloatToInt(LoadFloat(opA()))));
			break;
		case OP_COMP_F:
			StoreFloat(opC(), float(~ScriptFloatToInt(LoadFloat(opA()))));
			break;
		case OP_BITAND:
			StoreFloat(opC(), float(ScriptFloatToInt(LoadFloat(opA())) & ScriptFloatToInt(LoadFloat(opB()))));
			break;
		case OP_BITOR:
			StoreFloat(opC(), float(ScriptFloatToInt(LoadFloat(opA())) | ScriptFloatToInt(LoadFloat(opB()))));
			break;

		// ---------------------------------------------------- compound assignments: b is changed by a
		case OP_UADD_F:
			StoreFloat(opB(), LoadFloat(opB()) + LoadFloat(opA()));
			break;
		case OP_USUB_F:
			StoreFloat(opB(), LoadFloat(opB()) - LoadFloat(opA()));
			break;
		case OP_UMUL_F:
			StoreFloat(opB(), LoadFloat(opB()) * LoadFloat(opA()));
			break;
		case OP_UADD_V:
		case OP_USUB_V: {
			float a[3], b[3];
			memcpy(a, opA(), 12);
			memcpy(b, opB(), 12);
			for (int i = 0; i < 3; i++) {
				b[i] = r.op == OP_UADD_V ? b[i] + a[i] : b[i] - a[i];
			}
			memcpy(opB(), b, 12);
			break;
		}
		case OP_UMUL_V: {
			const float scale = LoadFloat(opA());
			float b[3];
			memcpy(b, opB(), 12);
			for (float &x : b) {
				x *= scale;
			}
			memcpy(opB(), b, 12);
			break;
		}
		case OP_UDIV_F: {
			const float a = LoadFloat(opA());
			if (a == 0.0f) {
				Warning("Divide by zero");
				StoreFloat(opB(), kaMath::INFINITY);
			} else {
				StoreFloat(opB(), LoadFloat(opB()) / a);
			}
			break;
		}
		case OP_UDIV_V: {
			const float a = LoadFloat(opA());
			float b[3];
			memcpy(b, opB(), 12);
			if (a == 0.0f) {
				Warning("Divide by zero");
				b[0] = b[1] = b[2] = kaMath::INFINITY;
			} else {
				const float inverse = 1.0f / a;
				for (float &x : b) {
					x *= inverse;
				}
			}
			memcpy(opB(), b, 12);
			break;
		}
		case OP_UMOD_F: {
			// unlike MOD_F a zero divisor leaves zero, also one that cuts to 0
			const float a = LoadFloat(opA());
			float result;
			if (!IntegerRemainder(LoadFloat(opB()), a, result)) {
				Warning("Divide by zero");
				result = a == 0.0f ? a : 0.0f;
			}
			StoreFloat(opB(), result);
			break;
		}
		case OP_UAND_F:
			StoreFloat(opB(), float(ScriptFloatToInt(LoadFloat(opB())) & ScriptFloatToInt(LoadFloat(opA()))));
			break;
		case OP_UOR_F:
			StoreFloat(opB(), float(ScriptFloatToInt(LoadFloat(opB())) | ScriptFloatToInt(LoadFloat(opA()))));
			break;
		case OP_UINC_F:
			StoreFloat(opA(), LoadFloat(opA()) + 1.0f);
			break;
		case OP_UDEC_F:
			StoreFloat(opA(), LoadFloat(opA()) - 1.0f);
			break;
		case OP_UINCP_F:
		case OP_UDECP_F: {
			byte *member = MemberAddress(LoadInt(opA()), stmt().b->value.ptrOffset, 4);
			if (member) {
				float f;
				memcpy(&f, member, sizeof(f));
				f += r.op == OP_UINCP_F ? 1.0f : -1.0f;
				memcpy(member, &f, sizeof(f));
			}
			break;
		}

		// ---------------------------------------------------- comparisons and logic
		case OP_EQ_F:
			StoreFloat(opC(), Bool(LoadFloat(opA()) == LoadFloat(opB())));
			break;
		case OP_NE_F:
			StoreFloat(opC(), Bool(LoadFloat(opA()) != LoadFloat(opB())));
			break;
		case OP_LE:
			StoreFloat(opC(), Bool(LoadFloat(opA()) <= LoadFloat(opB())));
			break;
		case OP_GE:
			StoreFloat(opC(), Bool(LoadFloat(opA()) >= LoadFloat(opB())));
			break;
		case OP_LT:
			StoreFloat(opC(), Bool(LoadFloat(opA()) < LoadFloat(opB())));
			break;
		case OP_GT:
			StoreFloat(opC(), Bool(LoadFloat(opA()) > LoadFloat(opB())));
			break;
		case OP_EQ_V:
		case OP_NE_V: {
			float a[3], b[3];
			memcpy(a, opA(), 12);
			memcpy(b, opB(), 12);
			const bool equal = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
			StoreFloat(opC(), Bool(r.op == OP_EQ_V ? equal : !equal));
			break;
		}
		case OP_EQ_S:
		case OP_NE_S: {
			const bool equal = strncmp(Text(opA()), Text(opB()), MAX_STRING_LEN - 1) == 0;
			StoreFloat(opC(), Bool(r.op == OP_EQ_S ? equal : !equal));
			break;
		}
		case OP_EQ_E:
		case OP_EQ_EO:
		case OP_EQ_OE:
		case OP_EQ_OO:
			StoreFloat(opC(), Bool(LoadInt(opA()) == LoadInt(opB())));
			break;
		case OP_NE_E:
		case OP_NE_EO:
		case OP_NE_OE:
		case OP_NE_OO:
			StoreFloat(opC(), Bool(LoadInt(opA()) != LoadInt(opB())));
			break;
		case OP_AND:
			StoreFloat(opC(), Bool(LoadFloat(opA()) != 0.0f && LoadFloat(opB()) != 0.0f));
			break;
		case OP_OR:
			StoreFloat(opC(), Bool(LoadFloat(opA()) != 0.0f || LoadFloat(opB()) != 0.0f));
			break;
		case OP_AND_BOOLF:
			StoreFloat(opC(), Bool(LoadInt(opA()) != 0 && LoadFloat(opB()) != 0.0f));
			break;
		case OP_OR_BOOLF:
			StoreFloat(opC(), Bool(LoadInt(opA()) != 0 || LoadFloat(opB()) != 0.0f));
			break;
		case OP_AND_FBOOL:
			StoreFloat(opC(), Bool(LoadFloat(opA()) != 0.0f && LoadInt(opB()) != 0));
			break;
		case OP_OR_FBOOL:
			StoreFloat(opC(), Bool(LoadFloat(opA()) != 0.0f || LoadInt(opB()) != 0));
			break;
		case OP_AND_BOOLBOOL:
			StoreFloat(opC(), Bool(LoadInt(opA()) != 0 && LoadInt(opB()) != 0));
			break;
		case OP_OR_BOOLBOOL:
			StoreFloat(opC(), Bool(LoadInt(opA()) != 0 || LoadInt(opB()) != 0));
			break;
		case OP_NOT_BOOL:
			StoreFloat(opC(), Bool(LoadInt(opA()) == 0));
			break;
		case OP_NOT_F:
			StoreFloat(opC(), Bool(LoadFloat(opA()) == 0.0f));
			break;
		case OP_NOT_V: {
			float a[3];
			memcpy(a, opA(), 12);
			StoreFloat(opC(), Bool(a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f));
			break;
		}
		case OP_NOT_S:
			StoreFloat(opC(), Bool(Text(opA())[0] == '\0'));
			break;
		case OP_NOT_ENT:
			StoreFloat(opC(), Bool(GetEntity(LoadInt(opA())) == nullptr));
			break;

		// ---------------------------------------------------- strings
		case OP_ADD_S:
			CopyScriptString(buffer, Text(opA()));
			AppendScriptString(buffer, Text(opB()));
			CopyScriptString(Text(opC()), buffer);
			break;
		case OP_ADD_FS:
			CopyScriptString(buffer, FloatToString(LoadFloat(opA()), text));
			AppendScriptString(buffer, Text(opB()));
			CopyScriptString(Text(opC()), buffer);
			break;
		case OP_ADD_SF:
			CopyScriptString(buffer, Text(opA()));
			AppendScriptString(buffer, FloatToString(LoadFloat(opB()), text));
			CopyScriptString(Text(opC()), buffer);
			break;
		case OP_ADD_VS:
		case OP_ADD_SV: {
			const bool vectorFirst = r.op == OP_ADD_VS;
			kaVec3 v;
			memcpy(&v, vectorFirst ? opA() : opB(), 12);
			CopyScriptString(buffer, vectorFirst ? v.ToString(2) : Text(opA()));
			AppendScriptString(buffer, vectorFirst ? Text(opB()) : v.ToString(2));
			CopyScriptString(Text(opC()), buffer);
			break;
		}

		// ---------------------------------------------------- stores: a into b
		case OP_STORE_F:
		case OP_STORE_ENT:
		case OP_STORE_BOOL:
		case OP_STORE_OBJ:
		case OP_STORE_ENTOBJ:
			StoreInt(opB(), LoadInt(opA()));
			break;
		case OP_STORE_V:
			memmove(opB(), opA(), 12);
			break;
		case OP_STORE_S:
			CopyScriptString(Text(opB()), Text(opA()));
			break;
		case OP_STORE_OBJENT:
			StoreObjectReference(opB(), LoadInt(opA()), stmt().b->TypeDef());
			break;
		case OP_STORE_FTOS:
			CopyScriptString(Text(opB()), FloatToString(LoadFloat(opA()), text));
			break;
		case OP_STORE_VTOS: {
			kaVec3 v;
			memcpy(&v, opA(), 12);
			CopyScriptString(Text(opB()), v.ToString(2));
			break;
		}
		case OP_STORE_BTOS:
			CopyScriptString(Text(opB()), BoolToString(LoadInt(opA())));
			break;
		case OP_STORE_FTOBOOL:
			StoreInt(opB(), LoadFloat(opA()) != 0.0f ? 1 : 0);
			break;
		case OP_STORE_BOOLTOF:
			StoreFloat(opB(), float(LoadInt(opA())));
			break;

		// ---------------------------------------------------- stores through a pointer in b
		case OP_STOREP_F:
		case OP_STOREP_ENT:
		case OP_STOREP_FLD:
		case OP_STOREP_BOOL:
		case OP_STOREP_OBJ:
			if (byte *target = PointerTarget(LoadInt(opB()), 4)) {
				const int value = LoadInt(opA());
				memcpy(target, &value, sizeof(value));
			}
			break;
		case OP_STOREP_V:
			if (byte *target = PointerTarget(LoadInt(opB()), 12)) {
				memmove(target, opA(), 12);
			}
			break;
		case OP_STOREP_S:
			if (byte *target = PointerTarget(LoadInt(opB()), MAX_STRING_LEN)) {
				CopyScriptString(reinterpret_cast<char *>(target), Text(opA()));
			}
			break;
		case OP_STOREP_OBJENT:
			if (byte *target = PointerTarget(LoadInt(opB()), 4)) {
				StoreObjectReference(target, LoadInt(opA()), stmt().c ? stmt().c->TypeDef() : nullptr);
			}
			break;
		case OP_STOREP_FTOS:
			if (byte *target = PointerTarget(LoadInt(opB()), MAX_STRING_LEN)) {
				CopyScriptString(reinterpret_cast<char *>(target), FloatToString(LoadFloat(opA()), text));
			}
			break;
		case OP_STOREP_VTOS:
			if (byte *target = PointerTarget(LoadInt(opB()), MAX_STRING_LEN)) {
				kaVec3 v;
				memcpy(&v, opA(), 12);
				CopyScriptString(reinterpret_cast<char *>(target), v.ToString(2));
			}
			break;
		case OP_STOREP_BTOS:
			if (byte *target = PointerTarget(LoadInt(opB()), MAX_STRING_LEN)) {
				CopyScriptString(reinterpret_cast<char *>(target), BoolToString(LoadInt(opA())));
			}
			break;
		case OP_STOREP_FTOBOOL:
			if (byte *target = PointerTarget(LoadInt(opB()), 4)) {
				const int value = LoadFloat(opA()) != 0.0f ? 1 : 0;
				memcpy(target, &value, sizeof(value));
			}
			break;
		case OP_STOREP_BOOLTOF:
			if (byte *target = PointerTarget(LoadInt(opB()), 4)) {
				const float value = float(LoadInt(opA()));
				memcpy(target, &value, sizeof(value));
			}
			break;

		// ---------------------------------------------------- members: entity a, field b
		case OP_INDIRECT_F:
		case OP_INDIRECT_E:
		case OP_INDIRECT_BOOL:
		case OP_INDIRECT_OBJ: {
			const byte *member = MemberAddress(LoadInt(opA()), stmt().b->value.ptrOffset, 4);
			int value = 0;
			if (member) {
				memcpy(&value, member, sizeof(value));
			}
			StoreInt(opC(), value);
			break;
		}
		case OP_INDIRECT_V: {
			const byte *member = MemberAddress(LoadInt(opA()), stmt().b->value.ptrOffset, 12);
			if (member) {
				memmove(opC(), member, 12);
			} else {
				memset(opC(), 0, 12);
			}
			break;
		}
		case OP_INDIRECT_S: {
			const byte *member = MemberAddress(LoadInt(opA()), stmt().b->value.ptrOffset, MAX_STRING_LEN);
			CopyScriptString(Text(opC()), member ? reinterpret_cast<const char *>(member) : "");
			break;
		}
		case OP_ADDRESS: {
			const int entnum = LoadInt(opA());
			const int offset = stmt().b->value.ptrOffset;
			StoreInt(opC(), MemberAddress(entnum, offset, 1) ? MakePointer(entnum, offset) : 0);
			break;
		}

		default:
			Error("Bad opcode %i", r.op);
		}
#undef KA_BINARY
	}
}
