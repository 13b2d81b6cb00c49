// Window expressions: the recursive-descent compiler into the window's
// register machine (priorities 0 to 4, right-associative chains, the
// conditional, tables before variables, no folding) and the evaluator.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclTable.h"
#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

namespace {

// Gives the warnings a printable string even for a window without a GUI.
const char *GuiName(const kaUserInterfaceLocal *gui) {
	return gui ? gui->Name() : "";
}

}  // namespace

// ------------------------------------------------------------ allocation

int kaWindow::ExpressionConstant(float f) {
	// Equal constants share one register. The search starts at 1 because register 0 is the time,
	// and passes over temporaries because operations overwrite them during evaluation.
	const int n = expressionRegisters.Num();
	for (int i = 1; i < n; i++) {
		if (!registerIsTemporary[i] && expressionRegisters[i] == f) {
			return i;
		}
	}
	// A full register file is no hard failure: the caller gets register 0, so the expression still
	// compiles but reads the time there.
	if (n == MAX_EXPRESSION_REGISTERS) {
		common->Warning("expressionConstant: gui %s hit MAX_EXPRESSION_REGISTERS", GuiName(gui));
		return 0;
	}
	// Fills slot 0 so that the first real register is 1. The filler is not seen in results, since
	// EvaluateRegisters puts the time there.
	if (n == 0) {
		expressionRegisters.Append(-9999999.0f);
	}
	const int i = expressionRegisters.Append(f);
	registerIsTemporary[i] = false;
	return i;
}

int kaWindow::ExpressionTemporary() {
	const int n = expressionRegisters.Num();
	if (n == MAX_EXPRESSION_REGISTERS) {
		common->Warning("expressionTemporary: gui %s hit MAX_EXPRESSION_REGISTERS", GuiName(gui));
		return 0;
	}
	if (n == 0) {
		expressionRegisters.Append(-9999999.0f);
	}
	// Starts at 0, which is also what the register yields if its operation is passed over.
	const int i = expressionRegisters.Append(0.0f);
	registerIsTemporary[i] = true;
	return i;
}

wexpOp_t *kaWindow::ExpressionOp() {
	// A full list hands out the first operation again, cleared, so callers need no null test; what
	// that operation computed before is lost.
	if (ops.Num() == MAX_EXPRESSION_OPS) {
		common->Warning("expressionOp: gui %s hit MAX_EXPRESSION_OPS", GuiName(gui));
		wexpOp_t &first = ops[0];
		if (first.b == -2) {
			delete[] reinterpret_cast<char *>(first.a);  // the name is overwritten with the operation
		}
		first = wexpOp_t();
		return &first;
	}
	wexpOp_t &op = ops.Alloc();
	// Cleared because EmitOp does not set d. The pointer holds only until the next Alloc, which
	// may move the list.
	op = wexpOp_t();
	return &op;
}

int kaWindow::EmitOp(intptr_t a, int b, wexpOpType_t opType, wexpOp_t **opp) {
	// Gives the operation a register of its own and returns its index for use as an operand. In a
	// fresh window "2 + 3" puts the constants in registers 1 and 2 and the sum in 3.
	wexpOp_t *op = ExpressionOp();
	op->opType = opType;
	op->a = a;
	op->b = b;
	op->c = ExpressionTemporary();
	if (opp) {
		*opp = op;
	}
	return op->c;
}

int kaWindow::ParseEmitOp(kaParser *src, intptr_t a, wexpOpType_t opType, int priority, wexpOp_t **opp) {
	kaGuiParseNesting nesting(src);
	if (!nesting.ok) {
		return 0;
	}
	// Parsing the right side at the same priority groups chains from the right: "8 - 3 - 2" is 8 -
	// (3 - 2), so 7. It also comes before EmitOp, so the operand's operations stand earlier in the
	// list than the one that reads them.
	const int b = ParseExpressionPriority(src, priority);
	return EmitOp(a, b, opType, opp);
}

// ------------------------------------------------------------ compiling

int kaWindow::ParseExpression(kaParser *src, kaWinVar *var, int) {
	kaGuiParseNesting nesting(src);
	if (!nesting.ok) {
		return 0;
	}
	return ParseExpressionPriority(src, 4, var);
}

void kaWindow::ParseBracedExpression(kaParser *src) {
	src->ExpectTokenString("{");
	ParseExpression(src);
	src->ExpectTokenString("}");
}

int kaWindow::ParseTerm(kaParser *src, kaWinVar *var, int component) {
	// Returns the index of the register that holds the term's value, not the value itself.
	// Register 0 serves both as "time" and as the result after an error.
	kaToken token;
	if (!src->ReadToken(&token)) {
		src->Error("Unexpected end of file");
		return 0;
	}
	if (token == "(") {
		const int b = ParseExpression(src);
		src->ExpectTokenString(")");
		return b;
	}
	if (!token.Icmp("time")) {
		return 0;
	}
	// A leading minus is folded into the constant, so "-5" needs no operation. It works on numbers
	// only: before a name or a bracket it warns and yields register 0.
	if (token == "-") {
		src->ReadToken(&token);
		if (token.type == TT_NUMBER || token == ".") {
			return ExpressionConstant(-token.GetFloatValue());
		}
		src->Warning("Bad negative number '%s'", token.c_str());
		return 0;
	}
	if (token.type == TT_NUMBER || token == ".") {
		return ExpressionConstant(token.GetFloatValue());
	}

	// tables are tried before variables
	const kaDecl *table = declManager->FindType(DECL_TABLE, token, false);
	if (table) {
		// Keeps the table's index, not its pointer; the evaluator looks the declaration up again
		// by that index.
		const int a = table->Index();
		src->ExpectTokenString("[");
		const int b = ParseExpression(src);
		src->ExpectTokenString("]");
		return EmitOp(a, b, WEXP_TABLE);
	}

	// A caller that already has the variable passes it in, and the name is then not looked up.
	if (!var) {
		var = GetWinVarByName(token, true);
	}
	if (!var) {
		// a forward reference: kept by name until the fix-up
		const size_t n = strlen(token);
		// The operation owns this copy, and the -2 in b marks it: ExpressionOp frees the name when
		// it reuses such an operation, and the evaluator skips it.
		char *copy = new char[n + 1];
		memcpy(copy, token.c_str(), n + 1);
		return EmitOp(reinterpret_cast<intptr_t>(copy), -2, WEXP_VAR);
	}
	// a "gui::" name binds the variable to its state key; any other name is
	// not given to Init, which would make the name the variable's value
	if (!token.Cmpn(VAR_GUIPREFIX, VAR_GUIPREFIX_LEN)) {
		var->Init(token, this);
	}
	const intptr_t a = reinterpret_cast<intptr_t>(var);
	if (dynamic_cast<kaWinVec4 *>(var)) {
		// Here b is the register holding the component number: "[2]" stores the constant 2 and
		// puts its index in b.
		int b = component;
		if (src->ReadToken(&token)) {
			if (token == "[") {
				b = ParseExpression(src);
				src->ExpectTokenString("]");
			} else {
				src->UnreadToken(&token);
			}
		}
		return EmitOp(a, b, WEXP_VAR);
	}
	// The opcode records the variable's type, because the evaluator casts the pointer back without
	// a check. Opcode and type must stay matched; b is unused for these.
	if (dynamic_cast<kaWinFloat *>(var)) {
		return EmitOp(a, 0, WEXP_VARF);
	}
	if (dynamic_cast<kaWinInt *>(var)) {
		return EmitOp(a, 0, WEXP_VARI);
	}
	if (dynamic_cast<kaWinBool *>(var)) {
		return EmitOp(a, 0, WEXP_VARB);
	}
	if (dynamic_cast<kaWinStr *>(var)) {
		return EmitOp(a, 0, WEXP_VARS);
	}
	src->Warning("Var expression not vec4, float or int '%s'", token.c_str());
	return 0;
}

int kaWindow::ParseExpressionPriority(kaParser *src, int priority, kaWinVar *var, int component) {
	if (priority == 0) {
		return ParseTerm(src, var, component);
	}
	// Each level first parses the tighter one, then looks for an operator of its own: in "1 + 2 *
	// 3" the product is complete before the sum is emitted, giving 7. As && and || share level 4
	// and group from the right, "0 && 1 || 1" is 0 && (1 || 1), so 0.
	const int a = ParseExpressionPriority(src, priority - 1, var, component);
	kaToken token;
	if (!src->ReadToken(&token)) {
		return a;
	}
	struct Operator {
		int priority;
		const char *text;
		wexpOpType_t op;
	};
	static const Operator operators[] = {
		{1, "*", WEXP_MULTIPLY}, {1, "/", WEXP_DIVIDE}, {1, "%", WEXP_MOD},
		{2, "+", WEXP_ADD}, {2, "-", WEXP_SUBTRACT},
		{3, ">", WEXP_GT}, {3, ">=", WEXP_GE}, {3, "<", WEXP_LT}, {3, "<=", WEXP_LE}, {3, "==", WEXP_EQ},
		{3, "!=", WEXP_NE},
		{4, "&&", WEXP_AND}, {4, "||", WEXP_OR},
	};
	for (const Operator &o : operators) {
		if (o.priority == priority && token == o.text) {
			return ParseEmitOp(src, a, o.op, priority);
		}
	}
	if (priority == 4 && token == "?") {
		wexpOp_t *oop = nullptr;
		const int o = ParseEmitOp(src, a, WEXP_COND, priority, &oop);
		// Stays null when the nesting guard refused, in which case no conditional was emitted.
		if (!oop) {
			return o;
		}
		// the else-value adds operations and may move the list: the
		// conditional is found again by its position
		const int at = int(oop - ops.Ptr());
		if (!src->ReadToken(&token)) {
			return o;
		}
		if (token == ":") {
			const int d = ParseExpressionPriority(src, priority - 1, var);
			ops[at].d = d;
		} else {
			src->UnreadToken(&token);
		}
		return o;
	}
	// The token belongs to an outer level or to the caller, so it goes back unread.
	src->UnreadToken(&token);
	return a;
}

// ------------------------------------------------------------ evaluating

// The integer remainder of two registers, both truncated toward zero; a
// divisor of 0 counts as 1, and -1 gives 0 (it cannot overflow).
static float RegisterRemainder(float a, float b) {
	const int x = WinVar_FloatToInt(a);
	int y = WinVar_FloatToInt(b);
	if (y == 0) {
		y = 1;
	}
	if (y == -1) {
		return 0.0f;
	}
	// The sign follows the dividend: -7.5 and 3.9 become -7 and 3 and give -1.
	return float(x % y);
}

void kaWindow::EvaluateRegisters(float *registers) {
	const int erc = expressionRegisters.Num();
	// Copies constants and resets temporaries, so no result carries over from the previous run.
	// The caller's array needs room for expressionRegisters.Num() floats.
	for (int i = 1; i < erc; i++) {
		registers[i] = expressionRegisters[i];
	}
	registers[0] = float(gui ? gui->GetTime() : 0);

	const int oc = ops.Num();
	for (int i = 0; i < oc; i++) {
		const wexpOp_t &op = ops[i];
		// A forward reference not yet resolved: op.a points to a name, not to a variable.
		if (op.b == -2) {
			continue;
		}
		float *r = registers;
		// Narrowing is fine for register and table indices; the variable cases read op.a again at
		// full width, since a pointer may not fit an int.
		const int a = int(op.a);
		switch (op.opType) {
		case WEXP_ADD: r[op.c] = r[a] + r[op.b]; break;
		case WEXP_SUBTRACT: r[op.c] = r[a] - r[op.b]; break;
		case WEXP_MULTIPLY: r[op.c] = r[a] * r[op.b]; break;
		case WEXP_DIVIDE:
			// Dividing by zero warns and keeps the dividend, so 5 / 0 gives 5 instead of an
			// infinity.
			if (r[op.b] == 0.0f) {
				common->Warning("Divide by zero in window '%s' in %s", GetName(), GuiName(gui));
				r[op.c] = r[a];
			} else {
				r[op.c] = r[a] / r[op.b];
			}
			break;
		case WEXP_MOD: r[op.c] = RegisterRemainder(r[a], r[op.b]); break;
		case WEXP_TABLE: {
			const kaDeclTable *table =
				static_cast<const kaDeclTable *>(declManager->DeclByIndex(DECL_TABLE, a, true));
			r[op.c] = table ? table->TableLookup(r[op.b]) : 0.0f;
			break;
		}
		case WEXP_GT: r[op.c] = r[a] > r[op.b]; break;
		case WEXP_GE: r[op.c] = r[a] >= r[op.b]; break;
		case WEXP_LT: r[op.c] = r[a] < r[op.b]; break;
		case WEXP_LE: r[op.c] = r[a] <= r[op.b]; break;
		case WEXP_EQ: r[op.c] = r[a] == r[op.b]; break;
		case WEXP_NE: r[op.c] = r[a] != r[op.b]; break;
		// Both operands were computed by earlier operations, so nothing is short-circuited;
		// comparisons and logic yield 1 or 0.
		case WEXP_AND: r[op.c] = r[a] != 0.0f && r[op.b] != 0.0f; break;
		case WEXP_OR: r[op.c] = r[a] != 0.0f || r[op.b] != 0.0f; break;
		case WEXP_VAR: {
			const kaWinVar *var = reinterpret_cast<const kaWinVar *>(op.a);
			if (!var) {
				r[op.c] = 0.0f;
				break;
			}
			const kaWinVec4 *v4 = dynamic_cast<const kaWinVec4 *>(var);
			// Checked as a float before truncation: 2.7 selects component 2, while 4 or a negative
			// number falls back to x(). The test of op.b comes first because a negative value
			// cannot index the registers.
			if (v4 && op.b >= 0 && r[op.b] >= 0.0f && r[op.b] < 4.0f) {
				r[op.c] = v4->Value()[int(r[op.b])];
			} else {
				r[op.c] = var->x();
			}
			break;
		}
		case WEXP_VARS: {
			const kaWinVar *var = reinterpret_cast<const kaWinVar *>(op.a);
			// atof gives 0 for text that does not start with a number.
			r[op.c] = var ? float(atof(var->c_str())) : 0.0f;
			break;
		}
		case WEXP_VARF: {
			const kaWinFloat *var = reinterpret_cast<const kaWinFloat *>(op.a);
			r[op.c] = var ? float(*var) : 0.0f;
			break;
		}
		case WEXP_VARI: {
			const kaWinInt *var = reinterpret_cast<const kaWinInt *>(op.a);
			r[op.c] = var ? float(int(*var)) : 0.0f;
			break;
		}
		case WEXP_VARB: {
			const kaWinBool *var = reinterpret_cast<const kaWinBool *>(op.a);
			r[op.c] = var && bool(*var) ? 1.0f : 0.0f;
			break;
		}
		case WEXP_COND: r[op.c] = r[a] != 0.0f ? r[op.b] : r[op.d]; break;
		default: common->FatalError("R_EvaluateExpression: bad opcode");
		}
	}
}

float kaWindow::EvalRegs(int test, bool force) {
	// A test out of range, such as -1, always evaluates and returns 0; callers use it to refresh
	// everything. A valid index returns the stored result unless force is set or another window
	// was evaluated last.
	const bool inRange = test >= 0 && test < MAX_EXPRESSION_REGISTERS;
	if (!inRange || force || lastEval != this) {
		lastEval = this;
		if (expressionRegisters.Num()) {
			regList.SetToRegs(evalRegisters);
			EvaluateRegisters(evalRegisters);
			// Must follow the evaluation, so that regList takes the new results and not the old
			// ones.
			regList.GetFromRegs(evalRegisters);
		}
	}
	return inRange ? evalRegisters[test] : 0.0f;
}
