// Definitions, their name chains and function records.
#include <cstring>

#include "kalib/math/Vector.h"
#include "kalib/services/File.h"
#include "vesk/script/Program.h"

// ---------------------------------------------------------------- kaVarDef

kaVarDef::kaVarDef(kaTypeDef *typeptr) : typeDef(typeptr) {
	// PrintInfo tests this pointer and prints 0 for a constant that has no storage yet.
	value.bytePtr = nullptr;
}

kaVarDef::~kaVarDef() {
	// Unlinks itself from the name's chains; otherwise they would go on pointing at a destroyed
	// definition.
	if (nameList) {
		nameList->RemoveDef(this);
	}
}

const char *kaVarDef::Name() const {
	return nameList ? nameList->Name() : "";
}

// Builds the qualified name by recursion over the enclosing scopes, stopping at a null scope or at
// def_namespace. A variable x inside function f of the global namespace gives "f::x".
const char *kaVarDef::GlobalName() const {
	if (!scope || scope == &def_namespace) {
		return Name();
	}
	return va("%s::%s", scope->GlobalName(), Name());
}

// Gives the same text as GlobalName, outermost scope first, but appends it to the caller's string,
// so what out already holds stays in front.
void kaVarDef::AppendGlobalName(kaStr &out) const {
	if (scope && scope != &def_namespace) {
		scope->AppendGlobalName(out);
		out += "::";
	}
	out += Name();
}

int kaVarDef::DepthOfScope(const kaVarDef *otherScope) const {
	// Walks outward from otherScope until it meets this definition's scope. The scope itself gives
	// 1, a function directly inside it gives 2, and 0 means that otherScope does not lie within
	// it.
	int depth = 1;
	for (const kaVarDef *s = otherScope; s; s = s->scope, depth++) {
		if (s == scope) {
			return depth;
		}
	}
	return 0;
}

void kaVarDef::SetFunction(function_t *func) {
	assert(typeDef && typeDef->Type() == ev_function);
	state = vs_constant;
	// The pointer is stored, not the record, so the record must live as long as the definition
	// uses it.
	value.functionPtr = func;
}

void kaVarDef::SetObject(int reference) {
	assert(typeDef && typeDef->Inherits(&type_object));
	// Writes through bytePtr, which must already point at the variable's storage. The state is
	// left as it was.
	memcpy(value.bytePtr, &reference, sizeof(reference));
}

void kaVarDef::SetValue(const eval_s &eval, bool constant) {
	assert(typeDef);
	state = constant ? vs_constant : vs_variable;
	// Two kinds of destination: functions, virtual functions, jump offsets and argument sizes are
	// kept in value itself, while the other types are written to the memory bytePtr points at,
	// which must exist beforehand.
	switch (typeDef->Type()) {
	case ev_string:
		// The destination needs room for MAX_STRING_LEN bytes, whatever the length of the text.
		kaStr::Copynz(reinterpret_cast<char *>(value.bytePtr), eval.stringPtr, MAX_STRING_LEN);
		break;
	case ev_vector:
		memcpy(value.bytePtr, eval.vector, sizeof(eval.vector));
		break;
	case ev_function:
		value.functionPtr = eval.function;
		break;
	case ev_virtualfunction:
		value.virtualFunction = eval.intValue;
		break;
	case ev_jumpoffset:
		value.jumpOffset = eval.intValue;
		break;
	case ev_argsize:
		value.argSize = eval.intValue;
		break;
	case ev_float:
	case ev_entity:
	case ev_field:
	case ev_pointer:
	case ev_object:
	case ev_boolean:
		// The bits are copied as they stand, so a float arrives without any conversion from
		// integer.
		memcpy(value.bytePtr, &eval.intValue, sizeof(eval.intValue));
		break;
	default:
		throw kaCompileError(va("weird type on '%s'", Name()));
	}
}

void kaVarDef::SetString(const char *string, bool constant) {
	assert(typeDef && typeDef->Type() == ev_string);
	state = constant ? vs_constant : vs_variable;
	kaStr::Copynz(reinterpret_cast<char *>(value.bytePtr), string, MAX_STRING_LEN);
}

namespace {

// A string constant as PrintInfo shows it: printable characters as they
// are, a newline as \n, anything else as \x and two hexadecimal digits.
void PrintStringConstant(kaFile *file, const char *text) {
	file->Printf("\"");
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
		// Reading the bytes as unsigned keeps the high ones above 160 instead of negative. Byte
		// 161 is printed as it is, 160 becomes \xa0 and a tab becomes \x09.
		if ((*p >= 32 && *p <= 126) || *p > 160) {
			file->Printf("%c", *p);
		} else if (*p == '\n') {
			file->Printf("\\n");
		} else {
			file->Printf("\\x%.2x", *p);
		}
	}
	file->Printf("\"");
}

int ReadWord(const byte *p) {
	int word;
	// memcpy reads the word without requiring p to be aligned for an int.
	memcpy(&word, p, sizeof(word));
	return word;
}

}  // namespace

void kaVarDef::PrintInfo(kaFile *file, int instructionPointer) const {
	if (state == vs_constant) {
		file->Printf("const ");
	}
	const etype_t kind = Type();
	// The kinds handled here print the same way whatever the state, so they return before the
	// stack and global cases are looked at.
	switch (kind) {
	case ev_field:
		file->Printf("field %d", value.ptrOffset);
		return;
	case ev_function:
		if (FunctionRecord() && FunctionRecord()->eventdef) {
			file->Printf("event %s", GlobalName());
		} else {
			file->Printf("function %s", GlobalName());
		}
		return;
	case ev_jumpoffset: {
		const kaProgram &program = GameProgram();
		// Jump offsets are relative to the instruction being printed: offset -4 at instruction 100
		// gives address 96.
		const int target = instructionPointer + value.jumpOffset;
		const char *fileName = "";
		int line = 0;
		if (target >= 0 && target < program.NumStatements()) {
			const statement_s &st = program.GetStatement(target);
			fileName = st.file < program.NumFilenames() ? program.GetFilename(st.file) : "";
			line = st.linenumber;
		}
		file->Printf("address %d [%s(%d)]", target, fileName, line);
		return;
	}
	case ev_argsize:
		file->Printf("args %d", value.argSize);
		return;
	default:
		break;
	}
	file->Printf("%s ", typeDef ? typeDef->Name() : "void");
	if (state == vs_stack) {
		file->Printf("stack[%d]", value.stackOffset);
		return;
	}
	if (state != vs_constant) {
		file->Printf("global[%d]", index);
		return;
	}
	// Only constants get this far, so the value itself can be shown in place of a slot number.
	switch (kind) {
	case ev_string:
		PrintStringConstant(file, reinterpret_cast<const char *>(value.bytePtr));
		break;
	case ev_float: {
		float f;
		memcpy(&f, value.bytePtr, sizeof(f));
		file->Printf("%f", f);
		break;
	}
	case ev_vector: {
		kaVec3 v;
		memcpy(&v, value.bytePtr, sizeof(v));
		file->Printf("'%s'", v.ToString(2));
		break;
	}
	case ev_virtualfunction:
		file->Printf("vtable[ %d ]", value.virtualFunction);
		break;
	default:
		file->Printf("%d", value.bytePtr ? ReadWord(value.bytePtr) : 0);
		break;
	}
}

// ---------------------------------------------------------------- kaVarDefName

void kaVarDefName::AddDef(kaVarDef *def) {
	// A definition may be in one name's chain at a time. It goes in at the head, so the newest
	// comes first. Its scope must be set before this call, because the scope decides whether it
	// also joins the namespace chain.
	assert(def->next == nullptr);
	def->nameList = this;
	def->next = defs;
	defs = def;
	if (def->scope && def->scope->Type() == ev_namespace) {
		def->nextInNamespace = namespaceDefs;
		namespaceDefs = def;
	}
}

void kaVarDefName::RemoveDef(kaVarDef *def) {
	// Walking the address of each link lets the head be removed like any other entry. The scope is
	// not consulted, and a definition that is in neither chain changes nothing.
	for (kaVarDef **link = &namespaceDefs; *link; link = &(*link)->nextInNamespace) {
		if (*link == def) {
			*link = def->nextInNamespace;
			def->nextInNamespace = nullptr;
			break;
		}
	}
	for (kaVarDef **link = &defs; *link; link = &(*link)->next) {
		if (*link == def) {
			*link = def->next;
			def->nameList = nullptr;
			def->next = nullptr;
			return;
		}
	}
}

// ---------------------------------------------------------------- function_t

void function_t::Clear() {
	// Forgets the pointers without deleting what they point at.
	eventdef = nullptr;
	def = nullptr;
	type = nullptr;
	firstStatement = 0;
	numStatements = 0;
	parmTotal = 0;
	locals = 0;
	filenum = 0;
	name.Clear();
	parmSize.Clear();
}
