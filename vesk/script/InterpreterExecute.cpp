// The statement loop: each statement names a row of the opcode table and up
// to three operands; the loop runs statements until the thread yields, ends
// or is killed.
#include <cstdio>

#include "framework/CVarSystem.h"
#include "kalib/math/Math.h"
#include "kalib/math/Vector.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/Interpreter.h"
#include "vesk/script/Opcodes.h"
#include "vesk/script/ScriptGame.h"
#include "vesk/script/ScriptObject.h"
#include "vesk/script/Thread.h"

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

}  // namespace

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
		Error("object '%s' has no function %d taking %d argument bytes", obj->GetTypeName(), index, argumentBytes);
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
			Error("object '%s' has no function %d taking %d argument bytes", obj->GetTypeName(), index,
				argumentBytes);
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

	kaProgram &program = GameProgram();
	const statement_s *statements = program.Statements();
	const bool debugScript = cvarSystem->GetCVarBool("g_debugScript");
	char text[FLOAT_TEXT_SIZE];
	char buffer[MAX_STRING_LEN];
	int started = 0;
	for (;;) {
		currentStatement++;
		if (++started >= RUNAWAY_STATEMENTS) {
			Error("runaway loop error");
		}
		if (unsigned(currentStatement) >= unsigned(program.NumStatements())) {
			Error("statement %d is outside the program", currentStatement);
		}
		const statement_s &st = statements[currentStatement];
		if (!scriptGame->UpdateGameDebugger(this, &program, currentStatement) && debugScript) {
			TraceStatement(program, st);
		}

		switch (st.op) {
		// ---------------------------------------------------- calls and returns
		case OP_RETURN:
			LeaveFunction(st.a);
			break;
		case OP_CALL:
			EnterFunction(st.a->value.functionPtr, false);
			break;
		case OP_EVENTCALL:
			CallEvent(st.a->value.functionPtr, st.b->value.argSize);
			break;
		case OP_SYSCALL:
			CallSysEvent(st.a->value.functionPtr, st.b->value.argSize);
			break;
		case OP_OBJECTCALL:
			ObjectCall(st);
			break;
		case OP_THREAD:
			StartThread(st.a->value.functionPtr, st.b->value.argSize, nullptr);
			PopParms(st.b->value.argSize);
			break;
		case OP_OBJTHREAD:
			ObjectThread(st);
			break;

		// ---------------------------------------------------- jumps
		case OP_GOTO:
			currentStatement += st.a->value.jumpOffset - 1;
			break;
		case OP_IF:
			// the stored pattern decides: -0.0 is true
			if (Int(st.a) != 0) {
				currentStatement += st.b->value.jumpOffset - 1;
			}
			break;
		case OP_IFNOT:
			if (Int(st.a) == 0) {
				currentStatement += st.b->value.jumpOffset - 1;
			}
			break;

		// ---------------------------------------------------- pushes
		case OP_PUSH_F:
		case OP_PUSH_ENT:
		case OP_PUSH_OBJ:
		case OP_PUSH_OBJENT:
			PushInt(Int(st.a));
			break;
		case OP_PUSH_V:
			PushBytes(Address(st.a), 12);
			break;
		case OP_PUSH_S:
			PushString(String(st.a));
			break;
		case OP_PUSH_FTOS:
			PushString(FloatToString(Float(st.a), text));
			break;
		case OP_PUSH_VTOS: {
			kaVec3 v;
			memcpy(&v, Address(st.a), 12);
			PushString(v.ToString(2));
			break;
		}
		case OP_PUSH_BTOS:
			PushString(BoolToString(Int(st.a)));
			break;
		case OP_PUSH_BTOF: {
			const float f = float(Int(st.a));
			int bits;
			memcpy(&bits, &f, sizeof(bits));
			PushInt(bits);
			break;
		}
		case OP_PUSH_FTOB:
			PushInt(Float(st.a) != 0.0f ? 1 : 0);
			break;

		// ---------------------------------------------------- float and vector arithmetic
		case OP_ADD_F:
			SetFloat(st.c, Float(st.a) + Float(st.b));
			break;
		case OP_SUB_F:
			SetFloat(st.c, Float(st.a) - Float(st.b));
			break;
		case OP_MUL_F:
			SetFloat(st.c, Float(st.a) * Float(st.b));
			break;
		case OP_ADD_V:
		case OP_SUB_V: {
			float a[3], b[3];
			memcpy(a, Address(st.a), 12);
			memcpy(b, Address(st.b), 12);
			for (int i = 0; i < 3; i++) {
				a[i] = st.op == OP_ADD_V ? a[i] + b[i] : a[i] - b[i];
			}
			memcpy(Address(st.c), a, 12);
			break;
		}
		case OP_MUL_V: {
			float a[3], b[3];
			memcpy(a, Address(st.a), 12);
			memcpy(b, Address(st.b), 12);
			SetFloat(st.c, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
			break;
		}
		case OP_MUL_FV:
		case OP_MUL_VF: {
			const bool floatFirst = st.op == OP_MUL_FV;
			const float scale = Float(floatFirst ? st.a : st.b);
			float v[3];
			memcpy(v, Address(floatFirst ? st.b : st.a), 12);
			for (float &x : v) {
				x *= scale;
			}
			memcpy(Address(st.c), v, 12);
			break;
		}
		case OP_DIV: {
			const float b = Float(st.b);
			if (b == 0.0f) {
				Warning("Divide by zero");
				SetFloat(st.c, kaMath::INFINITY);
			} else {
				SetFloat(st.c, Float(st.a) / b);
			}
			break;
		}
		case OP_MOD_F: {
			// a divisor between -1 and 1 cuts to the integer 0 and is a
			// division by zero too; the result is then the dividend
			const float a = Float(st.a);
			float result;
			if (!IntegerRemainder(a, Float(st.b), result)) {
				Warning("Divide by zero");
				result = a;
			}
			SetFloat(st.c, result);
			break;
		}
		case OP_NEG_F:
			SetFloat(st.c, -Float(st.a));
			break;
		case OP_NEG_V: {
			float v[3];
			memcpy(v, Address(st.a), 12);
			for (float &x : v) {
				x = -x;
			}
			memcpy(Address(st.c), v, 12);
			break;
		}
		case OP_INT_F:
			SetFloat(st.c, float(ScriptFloatToInt(Float(st.a))));
			break;
		case OP_COMP_F:
			SetFloat(st.c, float(~ScriptFloatToInt(Float(st.a))));
			break;
		case OP_BITAND:
			SetFloat(st.c, float(ScriptFloatToInt(Float(st.a)) & ScriptFloatToInt(Float(st.b))));
			break;
		case OP_BITOR:
			SetFloat(st.c, float(ScriptFloatToInt(Float(st.a)) | ScriptFloatToInt(Float(st.b))));
			break;

		// ---------------------------------------------------- compound assignments: b is changed by a
		case OP_UADD_F:
			SetFloat(st.b, Float(st.b) + Float(st.a));
			break;
		case OP_USUB_F:
			SetFloat(st.b, Float(st.b) - Float(st.a));
			break;
		case OP_UMUL_F:
			SetFloat(st.b, Float(st.b) * Float(st.a));
			break;
		case OP_UADD_V:
		case OP_USUB_V: {
			float a[3], b[3];
			memcpy(a, Address(st.a), 12);
			memcpy(b, Address(st.b), 12);
			for (int i = 0; i < 3; i++) {
				b[i] = st.op == OP_UADD_V ? b[i] + a[i] : b[i] - a[i];
			}
			memcpy(Address(st.b), b, 12);
			break;
		}
		case OP_UMUL_V: {
			const float scale = Float(st.a);
			float b[3];
			memcpy(b, Address(st.b), 12);
			for (float &x : b) {
				x *= scale;
			}
			memcpy(Address(st.b), b, 12);
			break;
		}
		case OP_UDIV_F: {
			const float a = Float(st.a);
			if (a == 0.0f) {
				Warning("Divide by zero");
				SetFloat(st.b, kaMath::INFINITY);
			} else {
				SetFloat(st.b, Float(st.b) / a);
			}
			break;
		}
		case OP_UDIV_V: {
			const float a = Float(st.a);
			float b[3];
			memcpy(b, Address(st.b), 12);
			if (a == 0.0f) {
				Warning("Divide by zero");
				b[0] = b[1] = b[2] = kaMath::INFINITY;
			} else {
				const float inverse = 1.0f / a;
				for (float &x : b) {
					x *= inverse;
				}
			}
			memcpy(Address(st.b), b, 12);
			break;
		}
		case OP_UMOD_F: {
			// unlike MOD_F a zero divisor leaves zero, also one that cuts to 0
			const float a = Float(st.a);
			float result;
			if (!IntegerRemainder(Float(st.b), a, result)) {
				Warning("Divide by zero");
				result = a == 0.0f ? a : 0.0f;
			}
			SetFloat(st.b, result);
			break;
		}
		case OP_UAND_F:
			SetFloat(st.b, float(ScriptFloatToInt(Float(st.b)) & ScriptFloatToInt(Float(st.a))));
			break;
		case OP_UOR_F:
			SetFloat(st.b, float(ScriptFloatToInt(Float(st.b)) | ScriptFloatToInt(Float(st.a))));
			break;
		case OP_UINC_F:
			SetFloat(st.a, Float(st.a) + 1.0f);
			break;
		case OP_UDEC_F:
			SetFloat(st.a, Float(st.a) - 1.0f);
			break;
		case OP_UINCP_F:
		case OP_UDECP_F: {
			byte *member = MemberAddress(Int(st.a), st.b->value.ptrOffset, 4);
			if (member) {
				float f;
				memcpy(&f, member, sizeof(f));
				f += st.op == OP_UINCP_F ? 1.0f : -1.0f;
				memcpy(member, &f, sizeof(f));
			}
			break;
		}

		// ---------------------------------------------------- comparisons and logic
		case OP_EQ_F:
			SetFloat(st.c, Bool(Float(st.a) == Float(st.b)));
			break;
		case OP_NE_F:
			SetFloat(st.c, Bool(Float(st.a) != Float(st.b)));
			break;
		case OP_LE:
			SetFloat(st.c, Bool(Float(st.a) <= Float(st.b)));
			break;
		case OP_GE:
			SetFloat(st.c, Bool(Float(st.a) >= Float(st.b)));
			break;
		case OP_LT:
			SetFloat(st.c, Bool(Float(st.a) < Float(st.b)));
			break;
		case OP_GT:
			SetFloat(st.c, Bool(Float(st.a) > Float(st.b)));
			break;
		case OP_EQ_V:
		case OP_NE_V: {
			float a[3], b[3];
			memcpy(a, Address(st.a), 12);
			memcpy(b, Address(st.b), 12);
			const bool equal = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
			SetFloat(st.c, Bool(st.op == OP_EQ_V ? equal : !equal));
			break;
		}
		case OP_EQ_S:
		case OP_NE_S: {
			const bool equal = strncmp(String(st.a), String(st.b), MAX_STRING_LEN - 1) == 0;
			SetFloat(st.c, Bool(st.op == OP_EQ_S ? equal : !equal));
			break;
		}
		case OP_EQ_E:
		case OP_EQ_EO:
		case OP_EQ_OE:
		case OP_EQ_OO:
			SetFloat(st.c, Bool(Int(st.a) == Int(st.b)));
			break;
		case OP_NE_E:
		case OP_NE_EO:
		case OP_NE_OE:
		case OP_NE_OO:
			SetFloat(st.c, Bool(Int(st.a) != Int(st.b)));
			break;
		case OP_AND:
			SetFloat(st.c, Bool(Float(st.a) != 0.0f && Float(st.b) != 0.0f));
			break;
		case OP_OR:
			SetFloat(st.c, Bool(Float(st.a) != 0.0f || Float(st.b) != 0.0f));
			break;
		case OP_AND_BOOLF:
			SetFloat(st.c, Bool(Int(st.a) != 0 && Float(st.b) != 0.0f));
			break;
		case OP_OR_BOOLF:
			SetFloat(st.c, Bool(Int(st.a) != 0 || Float(st.b) != 0.0f));
			break;
		case OP_AND_FBOOL:
			SetFloat(st.c, Bool(Float(st.a) != 0.0f && Int(st.b) != 0));
			break;
		case OP_OR_FBOOL:
			SetFloat(st.c, Bool(Float(st.a) != 0.0f || Int(st.b) != 0));
			break;
		case OP_AND_BOOLBOOL:
			SetFloat(st.c, Bool(Int(st.a) != 0 && Int(st.b) != 0));
			break;
		case OP_OR_BOOLBOOL:
			SetFloat(st.c, Bool(Int(st.a) != 0 || Int(st.b) != 0));
			break;
		case OP_NOT_BOOL:
			SetFloat(st.c, Bool(Int(st.a) == 0));
			break;
		case OP_NOT_F:
			SetFloat(st.c, Bool(Float(st.a) == 0.0f));
			break;
		case OP_NOT_V: {
			float a[3];
			memcpy(a, Address(st.a), 12);
			SetFloat(st.c, Bool(a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f));
			break;
		}
		case OP_NOT_S:
			SetFloat(st.c, Bool(String(st.a)[0] == '\0'));
			break;
		case OP_NOT_ENT:
			SetFloat(st.c, Bool(GetEntity(Int(st.a)) == nullptr));
			break;

		// ---------------------------------------------------- strings
		case OP_ADD_S:
			CopyScriptString(buffer, String(st.a));
			AppendScriptString(buffer, String(st.b));
			CopyScriptString(String(st.c), buffer);
			break;
		case OP_ADD_FS:
			CopyScriptString(buffer, FloatToString(Float(st.a), text));
			AppendScriptString(buffer, String(st.b));
			CopyScriptString(String(st.c), buffer);
			break;
		case OP_ADD_SF:
			CopyScriptString(buffer, String(st.a));
			AppendScriptString(buffer, FloatToString(Float(st.b), text));
			CopyScriptString(String(st.c), buffer);
			break;
		case OP_ADD_VS:
		case OP_ADD_SV: {
			const bool vectorFirst = st.op == OP_ADD_VS;
			kaVec3 v;
			memcpy(&v, Address(vectorFirst ? st.a : st.b), 12);
			CopyScriptString(buffer, vectorFirst ? v.ToString(2) : String(st.a));
			AppendScriptString(buffer, vectorFirst ? String(st.b) : v.ToString(2));
			CopyScriptString(String(st.c), buffer);
			break;
		}

		// ---------------------------------------------------- stores: a into b
		case OP_STORE_F:
		case OP_STORE_ENT:
		case OP_STORE_BOOL:
		case OP_STORE_OBJ:
		case OP_STORE_ENTOBJ:
			SetInt(st.b, Int(st.a));
			break;
		case OP_STORE_V:
			memmove(Address(st.b), Address(st.a), 12);
			break;
		case OP_STORE_S:
			CopyScriptString(String(st.b), String(st.a));
			break;
		case OP_STORE_OBJENT:
			StoreObjectReference(Address(st.b), Int(st.a), st.b->TypeDef());
			break;
		case OP_STORE_FTOS:
			CopyScriptString(String(st.b), FloatToString(Float(st.a), text));
			break;
		case OP_STORE_VTOS: {
			kaVec3 v;
			memcpy(&v, Address(st.a), 12);
			CopyScriptString(String(st.b), v.ToString(2));
			break;
		}
		case OP_STORE_BTOS:
			CopyScriptString(String(st.b), BoolToString(Int(st.a)));
			break;
		case OP_STORE_FTOBOOL:
			SetInt(st.b, Float(st.a) != 0.0f ? 1 : 0);
			break;
		case OP_STORE_BOOLTOF:
			SetFloat(st.b, float(Int(st.a)));
			break;

		// ---------------------------------------------------- stores through a pointer in b
		case OP_STOREP_F:
		case OP_STOREP_ENT:
		case OP_STOREP_FLD:
		case OP_STOREP_BOOL:
		case OP_STOREP_OBJ:
			if (byte *target = PointerTarget(Int(st.b), 4)) {
				const int value = Int(st.a);
				memcpy(target, &value, sizeof(value));
			}
			break;
		case OP_STOREP_V:
			if (byte *target = PointerTarget(Int(st.b), 12)) {
				memmove(target, Address(st.a), 12);
			}
			break;
		case OP_STOREP_S:
			if (byte *target = PointerTarget(Int(st.b), MAX_STRING_LEN)) {
				CopyScriptString(reinterpret_cast<char *>(target), String(st.a));
			}
			break;
		case OP_STOREP_OBJENT:
			if (byte *target = PointerTarget(Int(st.b), 4)) {
				StoreObjectReference(target, Int(st.a), st.c ? st.c->TypeDef() : nullptr);
			}
			break;
		case OP_STOREP_FTOS:
			if (byte *target = PointerTarget(Int(st.b), MAX_STRING_LEN)) {
				CopyScriptString(reinterpret_cast<char *>(target), FloatToString(Float(st.a), text));
			}
			break;
		case OP_STOREP_VTOS:
			if (byte *target = PointerTarget(Int(st.b), MAX_STRING_LEN)) {
				kaVec3 v;
				memcpy(&v, Address(st.a), 12);
				CopyScriptString(reinterpret_cast<char *>(target), v.ToString(2));
			}
			break;
		case OP_STOREP_BTOS:
			if (byte *target = PointerTarget(Int(st.b), MAX_STRING_LEN)) {
				CopyScriptString(reinterpret_cast<char *>(target), BoolToString(Int(st.a)));
			}
			break;
		case OP_STOREP_FTOBOOL:
			if (byte *target = PointerTarget(Int(st.b), 4)) {
				const int value = Float(st.a) != 0.0f ? 1 : 0;
				memcpy(target, &value, sizeof(value));
			}
			break;
		case OP_STOREP_BOOLTOF:
			if (byte *target = PointerTarget(Int(st.b), 4)) {
				const float value = float(Int(st.a));
				memcpy(target, &value, sizeof(value));
			}
			break;

		// ---------------------------------------------------- members: entity a, field b
		case OP_INDIRECT_F:
		case OP_INDIRECT_E:
		case OP_INDIRECT_BOOL:
		case OP_INDIRECT_OBJ: {
			const byte *member = MemberAddress(Int(st.a), st.b->value.ptrOffset, 4);
			int value = 0;
			if (member) {
				memcpy(&value, member, sizeof(value));
			}
			SetInt(st.c, value);
			break;
		}
		case OP_INDIRECT_V: {
			const byte *member = MemberAddress(Int(st.a), st.b->value.ptrOffset, 12);
			if (member) {
				memmove(Address(st.c), member, 12);
			} else {
				memset(Address(st.c), 0, 12);
			}
			break;
		}
		case OP_INDIRECT_S: {
			const byte *member = MemberAddress(Int(st.a), st.b->value.ptrOffset, MAX_STRING_LEN);
			CopyScriptString(String(st.c), member ? reinterpret_cast<const char *>(member) : "");
			break;
		}
		case OP_ADDRESS: {
			const int entnum = Int(st.a);
			const int offset = st.b->value.ptrOffset;
			SetInt(st.c, MemberAddress(entnum, offset, 1) ? MakePointer(entnum, offset) : 0);
			break;
		}

		default:
			Error("Bad opcode %i", st.op);
		}

		if (doneProcessing || dying) {
			return dying;
		}
	}
}
