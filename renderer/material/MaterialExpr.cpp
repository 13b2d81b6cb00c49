// Material expressions: the register file, the compiler with its constant
// folding and priorities, and the evaluator that runs once per drawn surface.
#include <climits>
#include <cstring>

#include "framework/decl/DeclTable.h"
#include "framework/services/sound.h"
#include "kalib/Lexer.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/Material.h"
#include "renderer/material/MaterialServices.h"

// Indexed by expOpType_t, so the order here must follow the enum. The size is OP_TYPE_SOUND, which
// leaves that last operation without a name: opNames[OP_TYPE_SOUND] would read past the end.
const char *const opNames[OP_TYPE_SOUND] = {
	"OP_TYPE_ADD", "OP_TYPE_SUBTRACT", "OP_TYPE_MULTIPLY", "OP_TYPE_DIVIDE", "OP_TYPE_MOD",
	"OP_TYPE_TABLE", "OP_TYPE_GT", "OP_TYPE_GE", "OP_TYPE_LT", "OP_TYPE_LE",
	"OP_TYPE_EQ", "OP_TYPE_NE", "OP_TYPE_AND", "OP_TYPE_OR",
};

// Only the pointer is kept, so the scratch must outlive every expression call made on this
// material.
void kaMaterial::BeginExpressions(materialParseData_t *scratch) {
	parseData = scratch;
	opCount = 0;
	registerCount = EXP_REG_NUM_PREDEFINED;
	// Registers 0-20 are filled anew at each evaluation. Marking them temporary keeps EmitOp from
	// folding them and GetExpressionConstant from handing one out as a constant.
	for (int i = 0; i < EXP_REG_NUM_PREDEFINED; i++) scratch->isTemporary[i] = true;
	stageCount = 0;
	scratch->allConstant = true;
	scratch->expressionDepth = 0;
}

// Equal constants share one register, so the 2 in two different expressions takes a single slot.
// The search is linear over the registers handed out so far, and temporaries are skipped because
// the 0 stored for them is only a placeholder.
int kaMaterial::GetExpressionConstant(float f) {
	for (int i = EXP_REG_NUM_PREDEFINED; i < registerCount; i++) {
		if (!parseData->isTemporary[i] && parseData->registerValues[i] == f) {
			return i;
		}
	}
	if (registerCount == MAX_EXPRESSION_REGISTERS) {
		common->Warning("GetExpressionConstant: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
		SetDefaulted();
		// Register 0 is a valid index, so callers can go on using the result. Failure shows only
		// in MF_DEFAULTED, never in the returned number.
		return 0;
	}
	parseData->isTemporary[registerCount] = false;
	parseData->registerValues[registerCount] = f;
	return registerCount++;
}

int kaMaterial::GetExpressionTemporary() {
	if (registerCount == MAX_EXPRESSION_REGISTERS) {
		common->Warning("GetExpressionTemporary: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
		SetDefaulted();
		return 0;
	}
	parseData->isTemporary[registerCount] = true;
	parseData->registerValues[registerCount] = 0.0f;
	return registerCount++;
}

expressionOp_t *kaMaterial::GetExpressionOp() {
	if (opCount == MAX_EXPRESSION_OPS) {
		common->Warning("GetExpressionOp: material '%s' hit MAX_EXPRESSION_OPS", GetName());
		SetDefaulted();
		// EmitOp writes through the result without a null test, so a full list still has to yield
		// a real slot. Operation 0 is overwritten, but the material is already defaulted by then.
		return &parseData->ops[0];
	}
	return &parseData->ops[opCount++];
}

// Returns the register that will hold the result. Only multiply and add are folded: 2 * 3 becomes
// the constant 6, parm0 * 1 is just parm0's register, while 8 / 2 still emits an operation.
int kaMaterial::EmitOp(int a, int b, expOpType_t opType) {
	const bool constA = !parseData->isTemporary[a], constB = !parseData->isTemporary[b];
	const float valueA = parseData->registerValues[a], valueB = parseData->registerValues[b];
	if (opType == OP_TYPE_MULTIPLY) {
		if (constA && valueA == 1.0f) return b;
		if (constA && valueA == 0.0f) return a;
		if (constB && valueB == 1.0f) return a;
		if (constB && valueB == 0.0f) return b;
		if (constA && constB) return GetExpressionConstant(valueA * valueB);
	} else if (opType == OP_TYPE_ADD) {
		if (constA && valueA == 0.0f) return b;
		if (constB && valueB == 0.0f) return a;
		if (constA && constB) return GetExpressionConstant(valueA + valueB);
	}
	expressionOp_t *op = GetExpressionOp();
	op->opType = opType;
	op->a = a;
	op->b = b;
	// Each operation writes a fresh register and is appended after those that produced its
	// operands, so one forward pass over the list evaluates everything.
	op->c = GetExpressionTemporary();
	return op->c;
}

// Counts one level of the expression being compiled; false (the material
// defaulted) past the deepest nesting taken.
bool kaMaterial::ExpressionDepthAllowed(kaLexer &src, const kaNestingLevel &level) {
	if (!level.TooDeep()) {
		return true;
	}
	src.Warning("expression nested more than %d deep", LEXER_MAX_NESTING);
	SetDefaulted();
	return false;
}

// An operator's right side recurses: a chain of operators nests like parentheses.
int kaMaterial::ParseEmitOp(kaLexer &src, int a, expOpType_t opType, int priority) {
	// A named local, so the level lasts until this function returns and covers the recursion
	// below.
	const kaNestingLevel level(parseData->expressionDepth);
	if (!ExpressionDepthAllowed(src, level)) {
		return 0;
	}
	// Parsing the right side at the same priority groups equal operators from the right: 8 - 4 - 2
	// compiles as 8 - (4 - 2) and gives 6.
	const int b = ParseExpressionPriority(src, priority);
	if (materialFlags & MF_DEFAULTED) {
		return 0;
	}
	return EmitOp(a, b, opType);
}

int kaMaterial::ParseTerm(kaLexer &src) {
	kaToken token;
	src.ReadToken(&token);
	if (token == "(") {
		const int a = ParseExpression(src);
		if (!(materialFlags & MF_DEFAULTED)) {
			MatchToken(src, ")");
		}
		return a;
	}
	if (!token.Icmp("time")) {
		// Inputs that change between evaluations clear allConstant, which stops
		// CheckForConstantRegisters from storing a fixed result. Folding does not set it again:
		// parm0 * 0 yields a constant register, yet the flag stays false.
		parseData->allConstant = false;
		return EXP_REG_TIME;
	}
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) {
		if (!token.Icmp(kaStr::Format("parm%i", i).c_str())) {
			parseData->allConstant = false;
			// parm3, for example, is register 4, and global2 below is register 15.
			return EXP_REG_PARM0 + i;
		}
	}
	for (int i = 0; i < EXP_REG_NUM_PREDEFINED - EXP_REG_GLOBAL0; i++) {
		if (!token.Icmp(kaStr::Format("global%i", i).c_str())) {
			parseData->allConstant = false;
			return EXP_REG_GLOBAL0 + i;
		}
	}
	if (!token.Icmp("fragmentPrograms")) {
		// Settled while parsing, so it is an ordinary constant and allConstant is left alone.
		return GetExpressionConstant(glConfig.fragmentProgramAvailable ? 1.0f : 0.0f);
	}
	if (!token.Icmp("sound")) {
		parseData->allConstant = false;
		// The operands are placeholders; the evaluator takes the value from the sound emitter.
		return EmitOp(0, 0, OP_TYPE_SOUND);
	}
	// A sign is accepted only before a number. -time is rejected with a warning, and 0 - time
	// expresses the same value.
	if (token == "-") {
		src.ReadToken(&token);
		if (token.type == TT_NUMBER || token == ".") {
			return GetExpressionConstant(-token.GetFloatValue());
		}
		src.Warning("Bad negative number '%s'", token.c_str());
		SetDefaulted();
		return 0;
	}
	if (token.type == TT_NUMBER || token == ".") {
		return GetExpressionConstant(token.GetFloatValue());
	}
	// Any other word must name a table, written name[expression].
	const kaDecl *table = declManager->FindType(DECL_TABLE, token.c_str(), false);
	if (!table) {
		src.Warning("Bad term '%s'", token.c_str());
		SetDefaulted();
		return 0;
	}
	MatchToken(src, "[");
	const int b = ParseExpression(src);
	if (materialFlags & MF_DEFAULTED) {
		return 0;
	}
	MatchToken(src, "]");
	// Here the first operand is the table's declaration index, not a register; the evaluator
	// passes it to DeclByIndex.
	return EmitOp(table->Index(), b, OP_TYPE_TABLE);
}

// Each level parses the tighter one first, then looks for one of its own operators. In 2 + 3 * 4,
// level 1 puts the + back, level 2 takes it, and its right side folds 3 * 4 to 12, giving the
// constant 14 with no operation emitted.
int kaMaterial::ParseExpressionPriority(kaLexer &src, int priority) {
	if (priority == 0) {
		return ParseTerm(src);
	}
	const int a = ParseExpressionPriority(src, priority - 1);
	if (materialFlags & MF_DEFAULTED) {
		return 0;
	}
	kaToken token;
	if (!src.ReadToken(&token)) {
		return a;
	}
	static const struct {
		int priority;
		const char *text;
		expOpType_t op;
	} operators[] = {
		{1, "*", OP_TYPE_MULTIPLY}, {1, "/", OP_TYPE_DIVIDE}, {1, "%", OP_TYPE_MOD},
		{2, "+", OP_TYPE_ADD}, {2, "-", OP_TYPE_SUBTRACT},
		{3, ">", OP_TYPE_GT}, {3, ">=", OP_TYPE_GE}, {3, "<", OP_TYPE_LT}, {3, "<=", OP_TYPE_LE},
		{3, "==", OP_TYPE_EQ}, {3, "!=", OP_TYPE_NE},
		{4, "&&", OP_TYPE_AND}, {4, "||", OP_TYPE_OR},
	};
	for (const auto &o : operators) {
		if (o.priority == priority && token == o.text) {
			return ParseEmitOp(src, a, o.op, priority);
		}
	}
	// The token may belong to a looser level or close a bracket, so it goes back for the caller to
	// read.
	src.UnreadToken(&token);
	return a;
}

int kaMaterial::ParseExpression(kaLexer &src) {
	const kaNestingLevel level(parseData->expressionDepth);
	if (!ExpressionDepthAllowed(src, level)) {
		return 0;
	}
	// Level 4 is the loosest and holds both && and ||, so a && b || c groups as a && (b || c).
	return ParseExpressionPriority(src, 4);
}


// A register value as an int: NaN is 0, values past the int range are held
// at its ends (register values come from material text and the game).
static int ClampedInt(float f) {
	// Only NaN differs from itself. It has to be caught first, since both range tests below are
	// false for it and the cast would be undefined.
	if (!(f == f)) {
		return 0;
	}
	// As a float this literal rounds to 2147483648, so the test catches exactly the values too
	// large for an int.
	if (f >= 2147483647.0f) {
		return INT_MAX;
	}
	if (f <= -2147483648.0f) {
		return INT_MIN;
	}
	return int(f);
}

// The caller's array must hold registerCount floats. The compiled constants and all inputs are
// loaded before the operations run, because any operation may read them.
void kaMaterial::EvaluateRegisters(float *registers, const float shaderParms[MAX_ENTITY_SHADER_PARMS],
	const viewDef_s *view, kaSoundEmitter *soundEmitter) const {
	for (int i = EXP_REG_NUM_PREDEFINED; i < registerCount; i++) registers[i] = registerValues[i];
	registers[EXP_REG_TIME] = view->floatTime;
	for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) registers[EXP_REG_PARM0 + i] = shaderParms[i];
	for (int i = 0; i < EXP_REG_NUM_PREDEFINED - EXP_REG_GLOBAL0; i++) {
		registers[EXP_REG_GLOBAL0 + i] = view->renderView.shaderParms[i];
	}
	for (int i = 0; i < opCount; i++) {
		const expressionOp_t &op = ops[i];
		// Copied by value before c is written, so the result cannot disturb the operands.
		const float a = registers[op.a], b = registers[op.b];
		float &c = registers[op.c];
		switch (op.opType) {
		case OP_TYPE_ADD: c = a + b; break;
		case OP_TYPE_SUBTRACT: c = a - b; break;
		case OP_TYPE_MULTIPLY: c = a * b; break;
		case OP_TYPE_DIVIDE: c = a / b; break;
		case OP_TYPE_MOD: {
			// Both sides are truncated to ints: 7.9 % 3.2 is 7 % 3, or 1. A divisor such as 0.5
			// becomes 0 and takes the branch below, which gives 0.
			int divisor = ClampedInt(b);
			if (divisor == 0 || divisor == -1) {
				// x % -1 is 0, and INT_MIN % -1 traps
				c = divisor ? 0.0f : float(ClampedInt(a) % 1);
				break;
			}
			c = float(ClampedInt(a) % divisor);
			break;
		}
		case OP_TYPE_TABLE: {
			const kaDecl *table = declManager->DeclByIndex(DECL_TABLE, op.a, true);
			c = table ? static_cast<const kaDeclTable *>(table)->TableLookup(b) : 0.0f;
			break;
		}
		case OP_TYPE_SOUND: c = soundEmitter ? soundEmitter->CurrentAmplitude() : 0.0f; break;
		// Comparisons and logic store 1 or 0, so their results can be used in arithmetic: (time >
		// 5) * 2 is 0 or 2.
		case OP_TYPE_GT: c = a > b; break;
		case OP_TYPE_GE: c = a >= b; break;
		case OP_TYPE_LT: c = a < b; break;
		case OP_TYPE_LE: c = a <= b; break;
		case OP_TYPE_EQ: c = a == b; break;
		case OP_TYPE_NE: c = a != b; break;
		case OP_TYPE_AND: c = a != 0.0f && b != 0.0f; break;
		case OP_TYPE_OR: c = a != 0.0f || b != 0.0f; break;
		default: common->FatalError("R_EvaluateExpression: bad opcode");
		}
	}
}

// Precomputes the registers of a material that reads no changing input, including operations
// EmitOp left unfolded, such as 8 / 2. EvaluateRegisters reads the ops and registerValues members
// rather than the parse scratch, so both must be filled in before this runs.
void kaMaterial::CheckForConstantRegisters() {
	if (!parseData->allConstant) {
		return;
	}
	// evaluated once with every parameter, the time and the globals at 0
	float parms[MAX_ENTITY_SHADER_PARMS] = {};
	// The cleared allocation is what supplies the zero time and globals. The view is needed for
	// this one evaluation only, while constantRegisters stays with the material.
	viewDef_s *view = static_cast<viewDef_s *>(R_ClearedStaticAlloc(int(sizeof(viewDef_s))));
	constantRegisters = static_cast<float *>(R_ClearedStaticAlloc(int(sizeof(float)) * registerCount));
	EvaluateRegisters(constantRegisters, parms, view, nullptr);
	R_StaticFree(view);
}
