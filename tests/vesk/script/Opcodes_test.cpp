// The opcode table row by row: operator text, operation name, binding level,
// associativity and the three operand kinds, and the terminating row.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "vesk/script/Compiler.h"

namespace {

// index order; "R" marks a right-associative row; kinds by type name, with
// "jump" and "argsize" for the jump-offset and argument-size kinds
const char *const expectedRows[] = {
	"<RETURN> RETURN -1 L void void void",
	"++ UINC_F 1 R float void void",
	"++ UINCP_F 1 R object field float",
	"-- UDEC_F 1 R float void void",
	"-- UDECP_F 1 R object field float",
	"~ COMP_F -1 L float void float",
	"* MUL_F 3 L float float float",
	"* MUL_V 3 L vector vector float",
	"* MUL_FV 3 L float vector vector",
	"* MUL_VF 3 L vector float vector",
	"/ DIV 3 L float float float",
	"% MOD_F 3 L float float float",
	"+ ADD_F 4 L float float float",
	"+ ADD_V 4 L vector vector vector",
	"+ ADD_S 4 L string string string",
	"+ ADD_FS 4 L float string string",
	"+ ADD_SF 4 L string float string",
	"+ ADD_VS 4 L vector string string",
	"+ ADD_SV 4 L string vector string",
	"- SUB_F 4 L float float float",
	"- SUB_V 4 L vector vector vector",
	"== EQ_F 5 L float float float",
	"== EQ_V 5 L vector vector float",
	"== EQ_S 5 L string string float",
	"== EQ_E 5 L entity entity float",
	"== EQ_EO 5 L entity object float",
	"== EQ_OE 5 L object entity float",
	"== EQ_OO 5 L object object float",
	"!= NE_F 5 L float float float",
	"!= NE_V 5 L vector vector float",
	"!= NE_S 5 L string string float",
	"!= NE_E 5 L entity entity float",
	"!= NE_EO 5 L entity object float",
	"!= NE_OE 5 L object entity float",
	"!= NE_OO 5 L object object float",
	"<= LE 5 L float float float",
	">= GE 5 L float float float",
	"< LT 5 L float float float",
	"> GT 5 L float float float",
	". INDIRECT_F 1 L object field float",
	". INDIRECT_V 1 L object field vector",
	". INDIRECT_S 1 L object field string",
	". INDIRECT_E 1 L object field entity",
	". INDIRECT_BOOL 1 L object field boolean",
	". INDIRECT_OBJ 1 L object field object",
	". ADDRESS 1 L entity field pointer",
	". EVENTCALL 2 L entity function void",
	". OBJECTCALL 2 L object function void",
	". SYSCALL 2 L void function void",
	"= STORE_F 6 R float float float",
	"= STORE_V 6 R vector vector vector",
	"= STORE_S 6 R string string string",
	"= STORE_ENT 6 R entity entity entity",
	"= STORE_BOOL 6 R boolean boolean boolean",
	"= STORE_OBJENT 6 R object entity object",
	"= STORE_OBJ 6 R object object object",
	"= STORE_OBJENT 6 R entity object object",
	"= STORE_FTOS 6 R string float string",
	"= STORE_BTOS 6 R string boolean string",
	"= STORE_VTOS 6 R string vector string",
	"= STORE_FTOBOOL 6 R boolean float boolean",
	"= STORE_BOOLTOF 6 R float boolean float",
	"= STOREP_F 6 R pointer float float",
	"= STOREP_V 6 R pointer vector vector",
	"= STOREP_S 6 R pointer string string",
	"= STOREP_ENT 6 R pointer entity entity",
	"= STOREP_FLD 6 R pointer field field",
	"= STOREP_BOOL 6 R pointer boolean boolean",
	"= STOREP_OBJ 6 R pointer object object",
	"= STOREP_OBJENT 6 R pointer object object",
	"<=> STOREP_FTOS 6 R pointer float string",
	"<=> STOREP_BTOS 6 R pointer boolean string",
	"<=> STOREP_VTOS 6 R pointer vector string",
	"<=> STOREP_FTOBOOL 6 R pointer float boolean",
	"<=> STOREP_BOOLTOF 6 R pointer boolean float",
	"*= UMUL_F 6 R float float void",
	"*= UMUL_V 6 R vector float void",
	"/= UDIV_F 6 R float float void",
	"/= UDIV_V 6 R vector float void",
	"%= UMOD_F 6 R float float void",
	"+= UADD_F 6 R float float void",
	"+= UADD_V 6 R vector vector void",
	"-= USUB_F 6 R float float void",
	"-= USUB_V 6 R vector vector void",
	"&= UAND_F 6 R float float void",
	"|= UOR_F 6 R float float void",
	"! NOT_BOOL -1 L boolean void float",
	"! NOT_F -1 L float void float",
	"! NOT_V -1 L vector void float",
	"! NOT_S -1 L string void float",
	"! NOT_ENT -1 L entity void float",
	"<NEG_F> NEG_F -1 L float void float",
	"<NEG_V> NEG_V -1 L vector void vector",
	"int INT_F -1 L float void float",
	"<IF> IF -1 L float jump void",
	"<IFNOT> IFNOT -1 L float jump void",
	"<CALL> CALL -1 L function argsize void",
	"<THREAD> THREAD -1 L function argsize void",
	"<THREAD> OBJTHREAD -1 L function argsize void",
	"<PUSH> PUSH_F -1 L float float void",
	"<PUSH> PUSH_V -1 L vector vector void",
	"<PUSH> PUSH_S -1 L string string void",
	"<PUSH> PUSH_ENT -1 L entity entity void",
	"<PUSH> PUSH_OBJ -1 L object object void",
	"<PUSH> PUSH_OBJENT -1 L entity object void",
	"<PUSH> PUSH_FTOS -1 L string float void",
	"<PUSH> PUSH_BTOF -1 L float boolean void",
	"<PUSH> PUSH_FTOB -1 L boolean float void",
	"<PUSH> PUSH_VTOS -1 L string vector void",
	"<PUSH> PUSH_BTOS -1 L string boolean void",
	"<GOTO> GOTO -1 L jump void void",
	"&& AND 7 L float float float",
	"&& AND_BOOLF 7 L boolean float float",
	"&& AND_FBOOL 7 L float boolean float",
	"&& AND_BOOLBOOL 7 L boolean boolean float",
	"|| OR 7 L float float float",
	"|| OR_BOOLF 7 L boolean float float",
	"|| OR_FBOOL 7 L float boolean float",
	"|| OR_BOOLBOOL 7 L boolean boolean float",
	"& BITAND 3 L float float float",
	"| BITOR 3 L float float float",
	"<BREAK> BREAK -1 L float void void",
	"<CONTINUE> CONTINUE -1 L float void void",
};

// Turns an operand definition into the word that expectedRows uses for its kind. A type name such
// as "float" or "field" comes back unchanged; the two bracketed names lose their brackets, so
// "<jump>" becomes "jump". The definition is dereferenced at once and must not be null, which is
// why a row without an operand lists "void" instead of nothing.
std::string KindName(const kaVarDef *def) {
	const std::string name = def->TypeDef()->Name();
	if (name == "<jump>") {
		return "jump";
	}
	if (name == "<argsize>") {
		return "argsize";
	}
	return name;
}

// Walks the list and the table in step, so a row's place in expectedRows is its opcode number. An
// opcode put in the middle of the table needs its row at the same place here, or the rows after it
// are compared with the wrong neighbours. The number streamed after the checks tells which row
// differs.
TEST(Opcodes, EveryRowAsListed) {
	const int count = int(sizeof(expectedRows) / sizeof(expectedRows[0]));
	// The length is pinned as a literal because count is taken from the list itself and would
	// follow a row lost from it.
	ASSERT_EQ(count, 123);
	for (int i = 0; i < count; i++) {
		std::istringstream row(expectedRows[i]);
		std::string name, opname, assoc, a, b, c;
		int priority;
		// Extraction splits at white space, so none of the seven fields may contain a blank. "<IF>
		// IF -1 L float jump void" gives name "<IF>", opname "IF", priority -1, assoc "L" and the
		// kinds float, jump and void.
		row >> name >> opname >> priority >> assoc >> a >> b >> c;
		const opcode_s &op = kaCompiler::opcodes[i];
		// A null name marks the end of the table. If the table is shorter than the list, the test
		// has to stop here, before the comparisons below read a null text or a row past the end.
		ASSERT_TRUE(op.name) << i;
		EXPECT_EQ(op.name, name) << i;
		EXPECT_EQ(op.opname, opname) << i;
		EXPECT_EQ(op.priority, priority) << i;
		// Only "R" stands for a right-associative row; the "L" of the other rows makes the right
		// side false.
		EXPECT_EQ(op.rightAssociative, assoc == "R") << i;
		EXPECT_EQ(KindName(op.type_a), a) << i;
		EXPECT_EQ(KindName(op.type_b), b) << i;
		EXPECT_EQ(KindName(op.type_c), c) << i;
		// the operands are the kinds' companion definitions themselves
		EXPECT_EQ(op.type_a->TypeDef()->def, op.type_a) << i;
		// Addresses are compared, not names: another definition of the same type would pass the
		// KindName checks above and still fail here.
		EXPECT_EQ(op.type_c->TypeDef()->def, op.type_c) << i;
	}
	// With rows counted from 0, index 123 is the one just after the last listed row.
	EXPECT_EQ(kaCompiler::opcodes[count].name, nullptr);
	// Two listed rows carry the operation name STORE_OBJENT. They differ in their kinds, object
	// entity object against entity object object, so the operation name alone does not identify an
	// opcode; the index does.
	EXPECT_EQ(kaCompiler::opcodes[OP_STORE_OBJENT].opname, std::string("STORE_OBJENT"));
	EXPECT_EQ(kaCompiler::opcodes[OP_STORE_ENTOBJ].opname, std::string("STORE_OBJENT"));
}

}  // namespace
