// The opcode table. Columns: operator text, operation name, binding level,
// right-associative, the kinds of the two operands and of the result.
#include "vesk/script/Compiler.h"

// Defines the operations the script compiler works with, and picks a combined code for short runs
// of them. Operator text alone does not identify a row: "+" has seven, told apart by operand
// kinds, so a float and a string match ADD_FS while two vectors match ADD_V. A row of nulls closes
// the table, and the assertion after it ties the number of rows to NUM_OPCODES. PairedRun works on
// operation numbers, not on these rows: it looks at one operation and up to two that follow, and
// answers with a RUN_ code or the operation itself. It changes no state, so its answer depends on
// its arguments alone.
const opcode_s kaCompiler::opcodes[] = {
	{"<RETURN>", "RETURN", -1, false, &def_void, &def_void, &def_void},
	{"++", "UINC_F", 1, true, &def_float, &def_void, &def_void},
	{"++", "UINCP_F", 1, true, &def_object, &def_field, &def_float},
	{"--", "UDEC_F", 1, true, &def_float, &def_void, &def_void},
	{"--", "UDECP_F", 1, true, &def_object, &def_field, &def_float},
	{"~", "COMP_F", -1, false, &def_float, &def_void, &def_float},
	{"*", "MUL_F", 3, false, &def_float, &def_float, &def_float},
	{"*", "MUL_V", 3, false, &def_vector, &def_vector, &def_float},
	{"*", "MUL_FV", 3, false, &def_float, &def_vector, &def_vector},
	{"*", "MUL_VF", 3, false, &def_vector, &def_float, &def_vector},
	{"/", "DIV", 3, false, &def_float, &def_float, &def_float},
	{"%", "MOD_F", 3, false, &def_float, &def_float, &def_float},
	{"+", "ADD_F", 4, false, &def_float, &def_float, &def_float},
	{"+", "ADD_V", 4, false, &def_vector, &def_vector, &def_vector},
	{"+", "ADD_S", 4, false, &def_string, &def_string, &def_string},
	{"+", "ADD_FS", 4, false, &def_float, &def_string, &def_string},
	{"+", "ADD_SF", 4, false, &def_string, &def_float, &def_string},
	{"+", "ADD_VS", 4, false, &def_vector, &def_string, &def_string},
	{"+", "ADD_SV", 4, false, &def_string, &def_vector, &def_string},
	{"-", "SUB_F", 4, false, &def_float, &def_float, &def_float},
	{"-", "SUB_V", 4, false, &def_vector, &def_vector, &def_vector},
	{"==", "EQ_F", 5, false, &def_float, &def_float, &def_float},
	{"==", "EQ_V", 5, false, &def_vector, &def_vector, &def_float},
	{"==", "EQ_S", 5, false, &def_string, &def_string, &def_float},
	{"==", "EQ_E", 5, false, &def_entity, &def_entity, &def_float},
	{"==", "EQ_EO", 5, false, &def_entity, &def_object, &def_float},
	{"==", "EQ_OE", 5, false, &def_object, &def_entity, &def_float},
	{"==", "EQ_OO", 5, false, &def_object, &def_object, &def_float},
	{"!=", "NE_F", 5, false, &def_float, &def_float, &def_float},
	{"!=", "NE_V", 5, false, &def_vector, &def_vector, &def_float},
	{"!=", "NE_S", 5, false, &def_string, &def_string, &def_float},
	{"!=", "NE_E", 5, false, &def_entity, &def_entity, &def_float},
	{"!=", "NE_EO", 5, false, &def_entity, &def_object, &def_float},
	{"!=", "NE_OE", 5, false, &def_object, &def_entity, &def_float},
	{"!=", "NE_OO", 5, false, &def_object, &def_object, &def_float},
	{"<=", "LE", 5, false, &def_float, &def_float, &def_float},
	{">=", "GE", 5, false, &def_float, &def_float, &def_float},
	{"<", "LT", 5, false, &def_float, &def_float, &def_float},
	{">", "GT", 5, false, &def_float, &def_float, &def_float},
	{".", "INDIRECT_F", 1, false, &def_object, &def_field, &def_float},
	{".", "INDIRECT_V", 1, false, &def_object, &def_field, &def_vector},
	{".", "INDIRECT_S", 1, false, &def_object, &def_field, &def_string},
	{".", "INDIRECT_E", 1, false, &def_object, &def_field, &def_entity},
	{".", "INDIRECT_BOOL", 1, false, &def_object, &def_field, &def_boolean},
	{".", "INDIRECT_OBJ", 1, false, &def_object, &def_field, &def_object},
	{".", "ADDRESS", 1, false, &def_entity, &def_field, &def_pointer},
	{".", "EVENTCALL", 2, false, &def_entity, &def_function, &def_void},
	{".", "OBJECTCALL", 2, false, &def_object, &def_function, &def_void},
	{".", "SYSCALL", 2, false, &def_void, &def_function, &def_void},
	{"=", "STORE_F", 6, true, &def_float, &def_float, &def_float},
	{"=", "STORE_V", 6, true, &def_vector, &def_vector, &def_vector},
	{"=", "STORE_S", 6, true, &def_string, &def_string, &def_string},
	{"=", "STORE_ENT", 6, true, &def_entity, &def_entity, &def_entity},
	{"=", "STORE_BOOL", 6, true, &def_boolean, &def_boolean, &def_boolean},
	{"=", "STORE_OBJENT", 6, true, &def_object, &def_entity, &def_object},
	{"=", "STORE_OBJ", 6, true, &def_object, &def_object, &def_object},
	{"=", "STORE_OBJENT", 6, true, &def_entity, &def_object, &def_object},
	{"=", "STORE_FTOS", 6, true, &def_string, &def_float, &def_string},
	{"=", "STORE_BTOS", 6, true, &def_string, &def_boolean, &def_string},
	{"=", "STORE_VTOS", 6, true, &def_string, &def_vector, &def_string},
	{"=", "STORE_FTOBOOL", 6, true, &def_boolean, &def_float, &def_boolean},
	{"=", "STORE_BOOLTOF", 6, true, &def_float, &def_boolean, &def_float},
	{"=", "STOREP_F", 6, true, &def_pointer, &def_float, &def_float},
	{"=", "STOREP_V", 6, true, &def_pointer, &def_vector, &def_vector},
	{"=", "STOREP_S", 6, true, &def_pointer, &def_string, &def_string},
	{"=", "STOREP_ENT", 6, true, &def_pointer, &def_entity, &def_entity},
	{"=", "STOREP_FLD", 6, true, &def_pointer, &def_field, &def_field},
	{"=", "STOREP_BOOL", 6, true, &def_pointer, &def_boolean, &def_boolean},
	{"=", "STOREP_OBJ", 6, true, &def_pointer, &def_object, &def_object},
	{"=", "STOREP_OBJENT", 6, true, &def_pointer, &def_object, &def_object},
	{"<=>", "STOREP_FTOS", 6, true, &def_pointer, &def_float, &def_string},
	{"<=>", "STOREP_BTOS", 6, true, &def_pointer, &def_boolean, &def_string},
	{"<=>", "STOREP_VTOS", 6, true, &def_pointer, &def_vector, &def_string},
	{"<=>", "STOREP_FTOBOOL", 6, true, &def_pointer, &def_float, &def_boolean},
	{"<=>", "STOREP_BOOLTOF", 6, true, &def_pointer, &def_boolean, &def_float},
	{"*=", "UMUL_F", 6, true, &def_float, &def_float, &def_void},
	{"*=", "UMUL_V", 6, true, &def_vector, &def_float, &def_void},
	{"/=", "UDIV_F", 6, true, &def_float, &def_float, &def_void},
	{"/=", "UDIV_V", 6, true, &def_vector, &def_float, &def_void},
	{"%=", "UMOD_F", 6, true, &def_float, &def_float, &def_void},
	{"+=", "UADD_F", 6, true, &def_float, &def_float, &def_void},
	{"+=", "UADD_V", 6, true, &def_vector, &def_vector, &def_void},
	{"-=", "USUB_F", 6, true, &def_float, &def_float, &def_void},
	{"-=", "USUB_V", 6, true, &def_vector, &def_vector, &def_void},
	{"&=", "UAND_F", 6, true, &def_float, &def_float, &def_void},
	{"|=", "UOR_F", 6, true, &def_float, &def_float, &def_void},
	{"!", "NOT_BOOL", -1, false, &def_boolean, &def_void, &def_float},
	{"!", "NOT_F", -1, false, &def_float, &def_void, &def_float},
	{"!", "NOT_V", -1, false, &def_vector, &def_void, &def_float},
	{"!", "NOT_S", -1, false, &def_string, &def_void, &def_float},
	{"!", "NOT_ENT", -1, false, &def_entity, &def_void, &def_float},
	{"<NEG_F>", "NEG_F", -1, false, &def_float, &def_void, &def_float},
	{"<NEG_V>", "NEG_V", -1, false, &def_vector, &def_void, &def_vector},
	{"int", "INT_F", -1, false, &def_float, &def_void, &def_float},
	{"<IF>", "IF", -1, false, &def_float, &def_jumpoffset, &def_void},
	{"<IFNOT>", "IFNOT", -1, false, &def_float, &def_jumpoffset, &def_void},
	{"<CALL>", "CALL", -1, false, &def_function, &def_argsize, &def_void},
	{"<THREAD>", "THREAD", -1, false, &def_function, &def_argsize, &def_void},
	{"<THREAD>", "OBJTHREAD", -1, false, &def_function, &def_argsize, &def_void},
	{"<PUSH>", "PUSH_F", -1, false, &def_float, &def_float, &def_void},
	{"<PUSH>", "PUSH_V", -1, false, &def_vector, &def_vector, &def_void},
	{"<PUSH>", "PUSH_S", -1, false, &def_string, &def_string, &def_void},
	{"<PUSH>", "PUSH_ENT", -1, false, &def_entity, &def_entity, &def_void},
	{"<PUSH>", "PUSH_OBJ", -1, false, &def_object, &def_object, &def_void},
	{"<PUSH>", "PUSH_OBJENT", -1, false, &def_entity, &def_object, &def_void},
	{"<PUSH>", "PUSH_FTOS", -1, false, &def_string, &def_float, &def_void},
	{"<PUSH>", "PUSH_BTOF", -1, false, &def_float, &def_boolean, &def_void},
	{"<PUSH>", "PUSH_FTOB", -1, false, &def_boolean, &def_float, &def_void},
	{"<PUSH>", "PUSH_VTOS", -1, false, &def_string, &def_vector, &def_void},
	{"<PUSH>", "PUSH_BTOS", -1, false, &def_string, &def_boolean, &def_void},
	{"<GOTO>", "GOTO", -1, false, &def_jumpoffset, &def_void, &def_void},
	{"&&", "AND", 7, false, &def_float, &def_float, &def_float},
	{"&&", "AND_BOOLF", 7, false, &def_boolean, &def_float, &def_float},
	{"&&", "AND_FBOOL", 7, false, &def_float, &def_boolean, &def_float},
	{"&&", "AND_BOOLBOOL", 7, false, &def_boolean, &def_boolean, &def_float},
	{"||", "OR", 7, false, &def_float, &def_float, &def_float},
	{"||", "OR_BOOLF", 7, false, &def_boolean, &def_float, &def_float},
	{"||", "OR_FBOOL", 7, false, &def_float, &def_boolean, &def_float},
	{"||", "OR_BOOLBOOL", 7, false, &def_boolean, &def_boolean, &def_float},
	{"&", "BITAND", 3, false, &def_float, &def_float, &def_float},
	{"|", "BITOR", 3, false, &def_float, &def_float, &def_float},
	{"<BREAK>", "BREAK", -1, false, &def_float, &def_void, &def_void},
	{"<CONTINUE>", "CONTINUE", -1, false, &def_float, &def_void, &def_void},
	{nullptr, nullptr, 0, false, nullptr, nullptr, nullptr},
};

// The extra one is the closing null row. A row added here without a matching change to
// NUM_OPCODES, or the reverse, stops the build. Only the count is checked: two rows swapped by
// mistake would still compile, so keep the order in step by hand.
static_assert(sizeof(kaCompiler::opcodes) / sizeof(kaCompiler::opcodes[0]) == NUM_OPCODES + 1, "opcode rows");

namespace {

// True for the float, entity and object pushes, which may be mixed freely within one run. The
// vector and string pushes are left out, and so are the pushes that convert, such as PUSH_FTOS or
// PUSH_BTOF, so any of these ends a run.
bool PushesWord(int op) {
	return op == OP_PUSH_F || op == OP_PUSH_ENT || op == OP_PUSH_OBJ || op == OP_PUSH_OBJENT;
}

}  // namespace

// Tests op first for a push, then for an increment, then against the table of pairs; the first
// group that fits decides the answer. When nothing fits, op comes back unchanged. The takesResult
// flag matters only for the table pairs, and after matters only once op and next already belong
// together.
int PairedRun(int op, int next, bool takesResult, int after) {
	if (PushesWord(op)) {
		// A single push gains nothing from a run, so it keeps its own code even if the operation
		// in after is a push.
		if (!PushesWord(next)) {
			return op;
		}
		// PUSH_F, PUSH_ENT, PUSH_OBJ gives RUN_PUSH_WORDS_3, while PUSH_F, PUSH_ENT, PUSH_S gives
		// RUN_PUSH_WORDS_2. One call covers three pushes at most, so a fourth in a row has to be
		// handled by another call.
		return PushesWord(after) ? RUN_PUSH_WORDS_3 : RUN_PUSH_WORDS_2;
	}
	// No takesResult test is needed here: the increment has a void result in the opcode table, and
	// GOTO takes just a jump offset.
	if (op == OP_UINC_F) {
		return next == OP_GOTO ? RUN_UINC_F_GOTO : op;
	}
	// the first statements of pairs: a comparison before a conditional jump,
	// or an operation before a store (and, for some, the jump after it)
	struct pairRow_s {
		int op;
		// Selects which kind of follower the row accepts: a conditional jump when true, a store
		// when false.
		bool beforeJump;
		int run;
		// Code used when a GOTO follows the pair, or -1 if there is no such form. The lookup tests
		// for >= 0, so a real run code here must not be negative.
		int runThenGoto;
	};
	// Each op may appear once only, because the search below decides on the first row that matches
	// and never reaches a second.
	static const pairRow_s rows[] = {
		{OP_EQ_F, true, RUN_EQ_F_BRANCH, -1},
		{OP_NE_F, true, RUN_NE_F_BRANCH, -1},
		{OP_LE, true, RUN_LE_BRANCH, -1},
		{OP_GE, true, RUN_GE_BRANCH, -1},
		{OP_LT, true, RUN_LT_BRANCH, -1},
		{OP_GT, true, RUN_GT_BRANCH, -1},
		{OP_ADD_F, false, RUN_ADD_F_STORE, RUN_ADD_F_STORE_GOTO},
		{OP_SUB_F, false, RUN_SUB_F_STORE, RUN_SUB_F_STORE_GOTO},
		{OP_MUL_F, false, RUN_MUL_F_STORE, -1},
		{OP_DIV, false, RUN_DIV_STORE, -1},
	};
	// IF and IFNOT lead to the same run code: LT before either one gives RUN_LT_BRANCH. The sense
	// of the jump therefore has to be taken from the jump operation itself, not from the run code.
	const bool jump = next == OP_IF || next == OP_IFNOT;
	// the stores that copy a 4-byte value
	const bool store = next == OP_STORE_F || next == OP_STORE_ENT || next == OP_STORE_BOOL || next == OP_STORE_OBJ ||
	                   next == OP_STORE_ENTOBJ;
	for (const pairRow_s &row : rows) {
		if (row.op != op) {
			continue;
		}
		// Being neighbours is not enough: next must also use the value op produced. ADD_F followed
		// by a STORE_F of some other value stays OP_ADD_F, since a joined form would store the
		// wrong thing. A follower of the wrong kind, such as LT before STORE_F, is turned down
		// too.
		if (!takesResult || !(row.beforeJump ? jump : store)) {
			return op;
		}
		// ADD_F, STORE_F, GOTO gives RUN_ADD_F_STORE_GOTO. MUL_F, STORE_F, GOTO gives only
		// RUN_MUL_F_STORE, because its row holds -1, and the GOTO stays outside the run.
		return after == OP_GOTO && row.runThenGoto >= 0 ? row.runThenGoto : row.run;
	}
	// Operations without a row, such as MUL_V, end up here and stand alone.
	return op;
}
