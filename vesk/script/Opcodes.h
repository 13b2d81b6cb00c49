// The script's instruction set: one row per operation, found by the
// expression compiler through its operator text and operand kinds and run by
// the interpreter. Statements store the row's index, so the order of the rows
// is part of a compiled program's format (it enters the program checksum).
#pragma once

class kaVarDef;

struct opcode_s {
	const char *name;       // operator text, or a bracketed name no token matches
	const char *opname;
	int priority;           // binding level; -1 for rows the compiler picks itself
	bool rightAssociative;  // assignments and postfix steps: no result temporary
	kaVarDef *type_a;       // companion definitions of the operand and result kinds
	kaVarDef *type_b;
	kaVarDef *type_c;       // def_void: the statement has no result
};

// The rows by index. Rows 54 and 56 both carry the name STORE_OBJENT (an
// entity into an object variable, and an object into an entity variable).
enum {
	OP_RETURN,
	OP_UINC_F,
	OP_UINCP_F,
	OP_UDEC_F,
	OP_UDECP_F,
	OP_COMP_F,
	OP_MUL_F,
	OP_MUL_V,
	OP_MUL_FV,
	OP_MUL_VF,
	OP_DIV,
	OP_MOD_F,
	OP_ADD_F,
	OP_ADD_V,
	OP_ADD_S,
	OP_ADD_FS,
	OP_ADD_SF,
	OP_ADD_VS,
	OP_ADD_SV,
	OP_SUB_F,
	OP_SUB_V,
	OP_EQ_F,
	OP_EQ_V,
	OP_EQ_S,
	OP_EQ_E,
	OP_EQ_EO,
	OP_EQ_OE,
	OP_EQ_OO,
	OP_NE_F,
	OP_NE_V,
	OP_NE_S,
	OP_NE_E,
	OP_NE_EO,
	OP_NE_OE,
	OP_NE_OO,
	OP_LE,
	OP_GE,
	OP_LT,
	OP_GT,
	OP_INDIRECT_F,
	OP_INDIRECT_V,
	OP_INDIRECT_S,
	OP_INDIRECT_E,
	OP_INDIRECT_BOOL,
	OP_INDIRECT_OBJ,
	OP_ADDRESS,
	OP_EVENTCALL,
	OP_OBJECTCALL,
	OP_SYSCALL,
	OP_STORE_F,
	OP_STORE_V,
	OP_STORE_S,
	OP_STORE_ENT,
	OP_STORE_BOOL,
	OP_STORE_OBJENT,
	OP_STORE_OBJ,
	OP_STORE_ENTOBJ,
	OP_STORE_FTOS,
	OP_STORE_BTOS,
	OP_STORE_VTOS,
	OP_STORE_FTOBOOL,
	OP_STORE_BOOLTOF,
	OP_STOREP_F,
	OP_STOREP_V,
	OP_STOREP_S,
	OP_STOREP_ENT,
	OP_STOREP_FLD,
	OP_STOREP_BOOL,
	OP_STOREP_OBJ,
	OP_STOREP_OBJENT,
	OP_STOREP_FTOS,
	OP_STOREP_BTOS,
	OP_STOREP_VTOS,
	OP_STOREP_FTOBOOL,
	OP_STOREP_BOOLTOF,
	OP_UMUL_F,
	OP_UMUL_V,
	OP_UDIV_F,
	OP_UDIV_V,
	OP_UMOD_F,
	OP_UADD_F,
	OP_UADD_V,
	OP_USUB_F,
	OP_USUB_V,
	OP_UAND_F,
	OP_UOR_F,
	OP_NOT_BOOL,
	OP_NOT_F,
	OP_NOT_V,
	OP_NOT_S,
	OP_NOT_ENT,
	OP_NEG_F,
	OP_NEG_V,
	OP_INT_F,
	OP_IF,
	OP_IFNOT,
	OP_CALL,
	OP_THREAD,
	OP_OBJTHREAD,
	OP_PUSH_F,
	OP_PUSH_V,
	OP_PUSH_S,
	OP_PUSH_ENT,
	OP_PUSH_OBJ,
	OP_PUSH_OBJENT,
	OP_PUSH_FTOS,
	OP_PUSH_BTOF,
	OP_PUSH_FTOB,
	OP_PUSH_VTOS,
	OP_PUSH_BTOS,
	OP_GOTO,
	OP_AND,
	OP_AND_BOOLF,
	OP_AND_FBOOL,
	OP_AND_BOOLBOOL,
	OP_OR,
	OP_OR_BOOLF,
	OP_OR_FBOOL,
	OP_OR_BOOLBOOL,
	OP_BITAND,
	OP_BITOR,
	OP_BREAK,
	OP_CONTINUE,
	NUM_OPCODES,
};

// Pairs of neighbouring statements the interpreter runs as one step when no
// debugger or trace watches the statements: a float comparison and the
// conditional jump on its result, a float operation and the store of its
// result, an increment and the jump back to its loop's test; a sum or a
// difference stored and the jump after it make a run of three; two or three
// pushes of 4-byte values in a row (a call's arguments) are one step. The pair
// hands the result on in a register, and still stores it where the first
// statement puts it. They exist only in the interpreter's records; the
// program keeps its statements as compiled.
enum {
	RUN_EQ_F_BRANCH = NUM_OPCODES,
	RUN_NE_F_BRANCH,
	RUN_LE_BRANCH,
	RUN_GE_BRANCH,
	RUN_LT_BRANCH,
	RUN_GT_BRANCH,
	RUN_ADD_F_STORE,
	RUN_SUB_F_STORE,
	RUN_MUL_F_STORE,
	RUN_DIV_STORE,
	RUN_UINC_F_GOTO,
	RUN_ADD_F_STORE_GOTO,
	RUN_SUB_F_STORE_GOTO,
	RUN_PUSH_WORDS_2,
	RUN_PUSH_WORDS_3,
};

// The statements after the first one that a run may take.
const int RUN_REACH = 2;

// What the interpreter runs for a statement of the operation followed by
// one of the next operation, whose first operand is the first statement's
// result when takesResult, and one of the operation after (-1 for none): a
// RUN_ pair or three, or the operation alone.
int PairedRun(int op, int next, bool takesResult, int after);

static_assert(OP_STORE_OBJENT == 54 && OP_STORE_ENTOBJ == 56, "opcode rows");
static_assert(OP_GOTO == 110 && NUM_OPCODES == 123, "opcode rows");
