// The script compiler's token reader, immediates, name lookup, expressions,
// calls and statement emission with constant folding.
#include "vesk/script/Compiler.h"

#include <cassert>
#include <cstdarg>
#include <cstdint>

#include "vesk/gamesys/Class.h"
#include "vesk/script/Program.h"

namespace {

// The punctuation marks of the language.
const char *const punctuationMarks[] = {
	"+=", "-=", "*=", "/=", "%=", "&=", "|=", "++", "--", "&&", "||", "<=", ">=", "==", "!=", "::", ";", ",",
	"~", "!", "*", "/", "%", "(", ")", "-", "+", "=", "[", "]", ".", "<", ">", "&", "|", ":", nullptr,
};

// Flags by the lexer's punctuation id: true for the marks the language accepts.
const bool *PunctuationValid() {
	// The table is built once, on the first call, and shared by every compiler made afterwards;
	// the empty initializer of "valid" clears it before the marks are set.
	static const struct Table {
		bool valid[256];
		Table() : valid() {
			for (const char *const *mark = punctuationMarks; *mark; mark++) {
				const int id = kaLexer::PunctuationId(nullptr, *mark);
				// NextToken makes the same range test before it indexes the table, so a mark whose
				// id fell outside 1 to 255 would be refused as unknown punctuation.
				if (id > 0 && id < 256) {
					valid[id] = true;
				}
			}
		}
	} table;
	return table.valid;
}

// The operator rows by their text, made once from the instruction set. A
// family is the run of rows sharing one text (the rows of each text are
// contiguous); its head at each binding level is its first row there.
struct OperatorTable {
	// These two sizes are checked by asserts while the table is filled, so growing the instruction
	// set past them means raising them here.
	static constexpr int MAX_ROWS = 256;
	static constexpr int MAX_TEXTS = 64;

	struct Text {
		const char *name;
		int length;
		// Index 0 stays null, since the constructor enters rows of priority 1 to 7 alone.
		const opcode_s *heads[8];  // by binding level; null where the text has none
		int next;                  // the next text of the same first byte, -1 at the end
	};
	Text texts[MAX_TEXTS];
	int numTexts = 0;
	int first[256];                // the first text of each first byte, -1 for none
	// Indexed by a row's position in the instruction set, so the pointer given to FamilyEnd must
	// point into kaCompiler::opcodes.
	const opcode_s *familyEnd[MAX_ROWS];

	OperatorTable() : texts(), familyEnd() {
		for (int &f : first) {
			f = -1;
		}
		int rows = 0;
		while (kaCompiler::opcodes[rows].name) {
			rows++;
		}
		assert(rows < MAX_ROWS);
		// Runs from the last row to the first, so that a row can copy the end its successor has
		// already found. If rows 10 to 12 share a text and row 13 has another, row 12 gets the
		// address of row 13, then 11 and 10 copy it. The row after the last has a null name, which
		// is why the name is tested before strcmp.
		for (int i = rows - 1; i >= 0; i--) {
			const opcode_s *op = &kaCompiler::opcodes[i];
			const opcode_s *after = op + 1;
			familyEnd[i] = after->name && strcmp(after->name, op->name) == 0 ? familyEnd[i + 1] : after;
		}
		// Going forward and filling only empty heads keeps the first row of a text at each level.
		// Rows with a priority outside 1 to 7 get no head, so no operator token leads to them;
		// code reaches them by their index.
		for (const opcode_s *op = kaCompiler::opcodes; op->name; op++) {
			if (op->priority >= 1 && op->priority <= 7) {
				Text &text = TextOf(op->name);
				if (!text.heads[op->priority]) {
					text.heads[op->priority] = op;
				}
			}
		}
	}

	// Finds the entry for the text or adds one at the front of its first byte's chain. The entries
	// sit in a fixed array, so a returned reference stays good while others are added.
	Text &TextOf(const char *name) {
		const unsigned char c = static_cast<unsigned char>(name[0]);
		for (int i = first[c]; i >= 0; i = texts[i].next) {
			if (strcmp(texts[i].name, name) == 0) {
				return texts[i];
			}
		}
		assert(numTexts < MAX_TEXTS);
		Text &text = texts[numTexts];
		text.name = name;
		text.length = int(strlen(name));
		text.next = first[c];
		first[c] = numTexts++;
		return text;
	}

	// The row after the family of the row.
	const opcode_s *FamilyEnd(const opcode_s *op) const { return familyEnd[op - kaCompiler::opcodes]; }
};

const OperatorTable &Operators() {
	static const OperatorTable table;
	return table;
}

// Names the compiler looks up or makes again and again, hashed once.
const kaDefName selfName("self");
// Constants of every type share this one name in the global namespace, so a search by name has to
// compare the type as well as the value.
const kaDefName immediateName("<IMMEDIATE>");

// The definition's name is the bracketed one (the first two bytes decide most).
bool IsNamed(const kaVarDef *def, const char *name) {
	// Unary operators pass null for their second operand, and that counts as not named. The
	// bracketed name must not be empty: its second byte is read as soon as the first one matches.
	if (!def) {
		return false;
	}
	const char *n = def->Name();
	return n[0] == name[0] && n[1] == name[1] && strcmp(n, name) == 0;
}

bool IsMemberOperator(const opcode_s *op) {
	return op->name[0] == '.' && op->name[1] == '\0';
}

float FloatOf(const kaVarDef *def) {
	float f;
	// The value is kept as raw bytes, and copying them reads a float without assuming anything
	// about the type or alignment of the storage.
	memcpy(&f, def->value.bytePtr, sizeof(f));
	return f;
}

int IntOf(const kaVarDef *def) {
	int i;
	memcpy(&i, def->value.bytePtr, sizeof(i));
	return i;
}

void VectorOf(const kaVarDef *def, float v[3]) {
	memcpy(v, def->value.bytePtr, 3 * sizeof(float));
}

// Whether the script thread class answers the event, so that "sys" may call it.
bool ThreadRespondsTo(const kaEventDef *ev) {
	// The class may not be registered or may have no handler map yet. In those cases the answer is
	// false, and ParseSysObjectCall then reports the function as not callable through "sys".
	const kaTypeInfo *threadType = kaClass::GetClass("kaThread");
	return threadType && kaEvent::initialized && threadType->handlerMap && threadType->RespondsTo(*ev);
}

}  // namespace

kaCompiler::kaCompiler(kaProgram &program)
	: program(program), parserPtr(&parser), punctuationValid(PunctuationValid()), scope(&def_namespace) {
	memset(&immediate, 0, sizeof(immediate));
	// Builds the shared operator table now if no compiler has done so before; the result is not
	// needed here.
	Operators();
}

// Does not return: it throws kaCompileError. Callers depend on that, for example the switches in
// GetTerm, whose error cases have no break, and the functions that end in an Error call instead of
// a return.
void kaCompiler::Error(const char *fmt, ...) const {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	throw kaCompileError(text, CAUSE_BAD_FORMAT);  // the source breaks the language
}

void kaCompiler::Warning(const char *fmt, ...) const {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	parserPtr->Warning("%s", text);
}

// ---------------------------------------------------------------- tokens

void kaCompiler::ReadVectorLiteral() {
	// The literal arrives as one token, so its text goes through a lexer of its own. That lexer is
	// told to keep quiet about errors because the failures are reported here, with the whole
	// literal in the message.
	kaLexer lex(token.c_str(), token.Length(), parserPtr->GetFileName(), LEXER_NO_ERRORS);
	kaToken t;
	for (int i = 0; i < 3; i++) {
		if (!lex.ReadToken(&t)) {
			Error("Couldn't read vector. '%s' is not in the form of 'x y z'", token.c_str());
		}
		// The lexer hands out a minus sign as a token apart from its number. For '1 -2 3' the
		// second round reads "-", then 2, and stores -2, giving the vector (1, -2, 3).
		bool negate = false;
		if (t.type == TT_PUNCTUATION && t == "-") {
			if (!lex.ReadToken(&t) || t.type != TT_NUMBER) {
				Error("expected a number following '-' but found '%s' in vector '%s'", t.c_str(), token.c_str());
			}
			negate = true;
		} else if (t.type != TT_NUMBER) {
			Error("vector '%s' is not in the form of 'x y z'.  expected float value, found '%s'", token.c_str(),
				t.c_str());
		}
		immediate.vector[i] = negate ? -t.GetFloatValue() : t.GetFloatValue();
	}
}

// The program's number of the file the parser reads now. The parser's script
// changes only when a file begins or ends, so the number (and the program's
// last file, which function records take) stays until it does.
int kaCompiler::ScriptFileNumber() {
	fileScriptChanges = parserPtr->ScriptChanges();
	return program.GetFilenum(parserPtr->GetFileName());
}

void kaCompiler::NextToken() {
	// A null immediateType is how the expression code tells a name or an operator from a literal,
	// so what the previous token left behind has to go before the next one is read.
	immediateType = nullptr;
	tokenOperators = nullptr;
	memset(&immediate, 0, sizeof(immediate));
	// The current token is one ahead of what has been compiled, so statements are stamped with the
	// line of the token being left. In an expression followed by ";" on the next line, the
	// statement still gets the line of the last operand.
	lineNumber = token.line;
	// the file the current token came from, known since it was read
	fileNumber = tokenFileNumber >= 0 ? tokenFileNumber : program.GetFilenum(parserPtr->GetFileName());

	// At the end of the input the token becomes empty with type 0, so it matches no keyword or
	// mark, and the loops that test eof stop.
	if (!parserPtr->ReadToken(&token)) {
		eof = true;
		token.Empty();
		token.type = 0;
		token.subtype = 0;
		return;
	}

	tokenFileNumber = TokenFileNumber();
	// A section opened in one file has to be closed before the parser moves on to another. The
	// check compares the file of this token with that of the one before; the scope merely selects
	// the wording of the error.
	if (tokenFileNumber != fileNumber && braceDepth > 0 && !TokenIs("}")) {
		if (scope->Type() == ev_function) {
			Error("Unexpected end of file inside function '%s'.  Missing closing braces.", scope->Name());
		} else if (scope->Type() == ev_object) {
			Error("Unexpected end of file inside object '%s'.  Missing closing braces.", scope->Name());
		} else if (scope->Type() == ev_namespace && scope != &def_namespace) {
			Error("Unexpected end of file inside namespace '%s'.  Missing closing braces.", scope->Name());
		}
		Error("Unexpected end of file inside braced section");
	}

	switch (token.type) {
	case TT_STRING:
		immediateType = &type_string;
		// Points into the token's own text, so it is good only until the next token is read.
		// ParseImmediate therefore makes the constant before it advances.
		immediate.stringPtr = token.c_str();
		break;
	case TT_LITERAL:
		ReadVectorLiteral();
		immediateType = &type_vector;
		break;
	case TT_NUMBER:
		immediateType = &type_float;
		immediate.floatValue = token.GetFloatValue();
		break;
	case TT_NAME:
		break;
	case TT_PUNCTUATION:
		if (TokenIs("$")) {
			// the entity's name is the next token, whatever its kind
			immediateType = &type_entity;
			// This replaces the "$" with the token after it while immediateType stays type_entity,
			// which is the sign by which ParseValue knows an entity name.
			if (!parserPtr->ReadToken(&token)) {
				Error("expected an entity name after '$'");
			}
			tokenFileNumber = TokenFileNumber();
		} else if (TokenIs("{")) {
			// The depth serves the end-of-file check above and tells SkipOutOfFunction how many
			// sections are still open.
			braceDepth++;
		} else if (TokenIs("}")) {
			braceDepth--;
		} else if (token.subtype < 0 || token.subtype >= 256 || !punctuationValid[token.subtype]) {
			Error("Unknown punctuation '%s'", token.c_str());
		}
		// The type is tested again because the "$" case has put another token in place of the
		// mark. A plain name after "$" thus gets no operators looked up.
		if (token.type == TT_PUNCTUATION) {
			tokenOperators = OperatorsOfToken();
		}
		break;
	default:
		Error("Unknown token '%s'", token.c_str());
	}
}

void kaCompiler::ExpectFailed(const char *string) const {
	Error("expected '%s', found '%s'", string, token.c_str());
}

void kaCompiler::ParseName(kaStr &name) {
	if (token.type != TT_NAME) {
		Error("'%s' is not a name", token.c_str());
	}
	// The copy comes before NextToken, which overwrites the token.
	name = token;
	NextToken();
}

// Leaves with the semicolon already taken, or at the end of the input, so a last statement without
// one cannot keep the loop running.
void kaCompiler::SkipToSemicolon() {
	while (!eof) {
		if (CheckToken(";")) {
			return;
		}
		NextToken();
	}
}

void kaCompiler::SkipOutOfFunction() {
	// The bodies are skipped by the parser itself, not through NextToken, so nothing inside them
	// is checked and their closing braces are not counted. The depth is lowered by hand for that
	// reason, one step for each section skipped. The final NextToken then reads the first token
	// behind the outermost brace.
	while (braceDepth > 0 && !eof) {
		parserPtr->SkipBracedSection(false);
		braceDepth--;
	}
	NextToken();
}

// ---------------------------------------------------------------- types

kaTypeDef *kaCompiler::CheckType() const {
	// Only looks at the token and leaves it in place; ParseType is the one that moves on. At the
	// end of the input the token is empty and names no type.
	if (token.IsEmpty()) {
		return nullptr;
	}
	// each keyword's test is its own, compared a word at a time
	if (TokenIs("float")) {
		return &type_float;
	}
	if (TokenIs("vector")) {
		return &type_vector;
	}
	if (TokenIs("entity")) {
		return &type_entity;
	}
	if (TokenIs("string")) {
		return &type_string;
	}
	if (TokenIs("void")) {
		return &type_void;
	}
	if (TokenIs("object")) {
		return &type_object;
	}
	if (TokenIs("boolean")) {
		return &type_boolean;
	}
	if (TokenIs("namespace")) {
		return &type_namespace;
	}
	if (TokenIs("scriptEvent")) {
		return &type_scriptevent;
	}
	// Of the types known to the program, just the object types derived from "object" may be
	// written as a type name; any other type found under this name is turned down.
	kaTypeDef *type = program.FindType(token.c_str());
	if (type && type->Type() == ev_object && type->Inherits(&type_object)) {
		return type;
	}
	return nullptr;
}

kaTypeDef *kaCompiler::ParseType() {
	kaTypeDef *type = CheckType();
	if (!type) {
		Error("\"%s\" is not a type", token.c_str());
	}
	if (type == &type_scriptevent && scope != &def_namespace) {
		Error("scriptEvents can only defined in the global namespace");
	}
	if (type == &type_namespace && scope->Type() != ev_namespace) {
		Error("A namespace may only be defined globally, or within another namespace");
	}
	NextToken();
	return type;
}

// ---------------------------------------------------------------- immediates

kaVarDef *kaCompiler::FindImmediate(const kaTypeDef *type, const eval_s *eval, const char *string) const {
	kaVarDef *indexed;
	// When the index can answer, its answer stands, even if that is null for a constant not made
	// yet. The walk over the definitions below is for the cases the index leaves open.
	if (program.LookupImmediate(type, *eval, string, &indexed)) {
		return indexed;
	}
	// The search has to use the same cut form as the stored value. Otherwise a string too long to
	// be kept whole would never match its own constant, and every use of it would make another.
	char cut[MAX_STRING_LEN];
	if (type->Type() == ev_string) {
		// stored strings are cut to 127 characters
		kaStr::Copynz(cut, string, sizeof(cut));
	}
	for (kaVarDef *def = program.GetDefList(immediateName); def; def = def->Next()) {
		// Types are compared by pointer, which keeps apart constants with equal numbers: a jump
		// offset of 3 and an argument size of 3 are two definitions.
		if (def->TypeDef() != type) {
			continue;
		}
		switch (type->Type()) {
		case ev_string:
			if (strcmp(reinterpret_cast<const char *>(def->value.bytePtr), cut) == 0) {
				return def;
			}
			break;
		case ev_float:
			if (FloatOf(def) == eval->floatValue) {
				return def;
			}
			break;
		case ev_vector: {
			float v[3];
			VectorOf(def, v);
			if (v[0] == eval->vector[0] && v[1] == eval->vector[1] && v[2] == eval->vector[2]) {
				return def;
			}
			break;
		}
		case ev_entity:
		case ev_field:
			if (IntOf(def) == eval->intValue) {
				return def;
			}
			break;
		case ev_virtualfunction:
			if (def->value.virtualFunction == eval->intValue) {
				return def;
			}
			break;
		case ev_jumpoffset:
			if (def->value.jumpOffset == eval->intValue) {
				return def;
			}
			break;
		case ev_argsize:
			if (def->value.argSize == eval->intValue) {
				return def;
			}
			break;
		default:
			Error("weird immediate type");
		}
	}
	return nullptr;
}

// Each call stands for one use of the constant, so finding an existing one raises its count.
// OptimizeOpcode takes that use back when the constant is folded away.
kaVarDef *kaCompiler::GetImmediate(kaTypeDef *type, const eval_s *eval, const char *string) {
	kaVarDef *def = FindImmediate(type, eval, string);
	if (def) {
		def->useCount++;
		return def;
	}
	def = program.AllocDef(type, immediateName, &def_namespace, true);
	if (type->Type() == ev_string) {
		def->SetString(string, true);
	} else {
		def->SetValue(*eval, true);
	}
	// Comes after the value is set, since the index is given nothing but the definition to work
	// from.
	program.IndexImmediate(def);
	return def;
}

kaVarDef *kaCompiler::ParseImmediate() {
	// The constant is made first because NextToken clears both the immediate and the text it is
	// built from.
	kaVarDef *def = GetImmediate(immediateType, &immediate, token.c_str());
	NextToken();
	return def;
}

// The operand of an object call is the function's position among the functions of its object type,
// not the function itself. The function must therefore be declared in an object's scope, whose
// type is the one searched.
kaVarDef *kaCompiler::VirtualFunctionConstant(kaVarDef *func) {
	const kaTypeDef *objectType = func->scope->TypeDef();
	const int index = objectType->GetFunctionNumber(func->FunctionRecord());
	if (index < 0) {
		Error("Function '%s' not found in scope '%s'", func->Name(), func->scope->Name());
	}
	eval_s e;
	e.intValue = index;
	return GetImmediate(&type_virtualfunction, &e, "");
}

kaVarDef *kaCompiler::JumpConstant(int distance) {
	eval_s e;
	e.intValue = distance;
	return GetImmediate(&type_jumpoffset, &e, "");
}

kaVarDef *kaCompiler::ArgSizeConstant(int size) {
	eval_s e;
	e.intValue = size;
	return GetImmediate(&type_argsize, &e, "");
}

// ---------------------------------------------------------------- emission

statement_s *kaCompiler::AppendStatement(int op) {
	statement_s *st = program.AllocStatement();
	st->op = static_cast<unsigned short>(op);
	st->linenumber = static_cast<unsigned short>(lineNumber);
	st->file = static_cast<unsigned short>(fileNumber);
	return st;
}

// Computes the operation at once when its operands are constants, and returns null when it has to
// be emitted instead. For "2 * 3" the row is OP_MUL_F with a = 2 and b = 3; both operands lose a
// use and the constant 6 comes back, with no statement written. On success the caller must not use
// the operands again.
kaVarDef *kaCompiler::OptimizeOpcode(const opcode_s *op, kaVarDef *var_a, kaVarDef *var_b) {
	// only immediates of the row's own kinds fold; a function definition is
	// constant too but has no value to compute with
	if (!var_a || var_a->state != vs_constant || var_a->Type() != op->type_a->Type()) {
		return nullptr;
	}
	if (var_b && (var_b->state != vs_constant || var_b->Type() != op->type_b->Type())) {
		return nullptr;
	}
	// The OP_ names are row numbers of the opcodes table, so the order of the table and that of
	// the names have to stay in step.
	const int row = int(op - opcodes);
	const etype_t kindA = op->type_a->Type();
	const etype_t kindB = var_b ? op->type_b->Type() : ev_void;
	float a = 0, b = 0, va[3] = {0, 0, 0}, vb[3] = {0, 0, 0};
	if (kindA == ev_float) {
		a = FloatOf(var_a);
	} else if (kindA == ev_vector) {
		VectorOf(var_a, va);
	}
	if (kindB == ev_float) {
		b = FloatOf(var_b);
	} else if (kindB == ev_vector) {
		VectorOf(var_b, vb);
	}
	// Script numbers are floats, so the bit and remainder operators convert both sides to integers
	// first and turn the result back: 6 & 3 gives 2 and 7 % 3 gives 1.
	auto ints = [](float x, float y, int &ix, int &iy) {
		ix = ScriptFloatToInt(x);
		iy = ScriptFloatToInt(y);
	};
	// an integer remainder whose divisor is 0, or INT_MIN by -1, must not trap
	auto remainder = [this](int x, int y) {
		if (y == 0) {
			Error("Divide by zero");
		}
		// In 64 bits the quotient of INT_MIN by -1 can be represented, so the remainder is simply
		// 0.
		return float(int64_t(x) % int64_t(y));
	};
	eval_s c;
	memset(&c, 0, sizeof(c));
	// Comparisons and the logical operators yield the numbers 1 and 0 as floats. The rows that
	// give a vector, and the negation of a boolean, replace this type.
	kaTypeDef *resultType = &type_float;
	int ix, iy;
	switch (row) {
	case OP_UINC_F: c.floatValue = a + 1; break;
	case OP_UDEC_F: c.floatValue = a - 1; break;
	case OP_COMP_F: c.floatValue = float(~ScriptFloatToInt(a)); break;
	case OP_MUL_F: c.floatValue = a * b; break;
	// Two vectors multiply to their dot product, a number: '1 2 3' * '4 5 6' is 4 + 10 + 18 = 32.
	case OP_MUL_V: c.floatValue = va[0] * vb[0] + va[1] * vb[1] + va[2] * vb[2]; break;
	case OP_MUL_FV:
		for (int i = 0; i < 3; i++) {
			c.vector[i] = a * vb[i];
		}
		resultType = &type_vector;
		break;
	case OP_MUL_VF:
		for (int i = 0; i < 3; i++) {
			c.vector[i] = va[i] * b;
		}
		resultType = &type_vector;
		break;
	case OP_DIV:
		if (b == 0) {
			Error("Divide by zero");
		}
		c.floatValue = a / b;
		break;
	case OP_MOD_F: ints(a, b, ix, iy); c.floatValue = remainder(ix, iy); break;
	case OP_ADD_F: c.floatValue = a + b; break;
	case OP_ADD_V:
		for (int i = 0; i < 3; i++) {
			c.vector[i] = va[i] + vb[i];
		}
		resultType = &type_vector;
		break;
	case OP_SUB_F: c.floatValue = a - b; break;
	case OP_SUB_V:
		for (int i = 0; i < 3; i++) {
			c.vector[i] = va[i] - vb[i];
		}
		resultType = &type_vector;
		break;
	case OP_EQ_F: c.floatValue = a == b; break;
	case OP_EQ_V: c.floatValue = va[0] == vb[0] && va[1] == vb[1] && va[2] == vb[2]; break;
	case OP_EQ_E: c.floatValue = IntOf(var_a) == IntOf(var_b); break;
	case OP_NE_F: c.floatValue = a != b; break;
	case OP_NE_V: c.floatValue = !(va[0] == vb[0] && va[1] == vb[1] && va[2] == vb[2]); break;
	case OP_NE_E: c.floatValue = IntOf(var_a) != IntOf(var_b); break;
	case OP_LE: c.floatValue = a <= b; break;
	case OP_GE: c.floatValue = a >= b; break;
	case OP_LT: c.floatValue = a < b; break;
	case OP_GT: c.floatValue = a > b; break;
	case OP_AND: c.floatValue = a != 0 && b != 0; break;
	case OP_OR: c.floatValue = a != 0 || b != 0; break;
	case OP_BITAND: ints(a, b, ix, iy); c.floatValue = float(ix & iy); break;
	case OP_BITOR: ints(a, b, ix, iy); c.floatValue = float(ix | iy); break;
	// compound assignments: b is the variable, a the value
	case OP_UMUL_F: c.floatValue = b * a; break;
	case OP_UDIV_F:
		// The divisor is a here, because ApplyOperators passes the right-hand value of an
		// assignment as the first operand. The remainder and bit rows below swap their arguments
		// for the same reason.
		if (a == 0) {
			Error("Divide by zero");
		}
		c.floatValue = b / a;
		break;
	case OP_UMOD_F: ints(b, a, ix, iy); c.floatValue = remainder(ix, iy); break;
	case OP_UADD_F: c.floatValue = b + a; break;
	case OP_USUB_F: c.floatValue = b - a; break;
	case OP_UAND_F: ints(b, a, ix, iy); c.floatValue = float(ix & iy); break;
	case OP_UOR_F: ints(b, a, ix, iy); c.floatValue = float(ix | iy); break;
	case OP_NOT_F: c.floatValue = a == 0; break;
	case OP_NOT_V: c.floatValue = va[0] == 0 && va[1] == 0 && va[2] == 0; break;
	case OP_NOT_BOOL:
		// A boolean is held as an integer, so it is read and written as one; going through the
		// float member would store other bits.
		c.intValue = IntOf(var_a) == 0 ? 1 : 0;
		resultType = &type_boolean;
		break;
	case OP_NEG_F: c.floatValue = -a; break;
	case OP_NEG_V:
		for (int i = 0; i < 3; i++) {
			c.vector[i] = -va[i];
		}
		resultType = &type_vector;
		break;
	case OP_INT_F: c.floatValue = float(ScriptFloatToInt(a)); break;
	default:
		// Rows without a case, such as stores, pushes and calls, end up here before any use count
		// has changed, so EmitOpcode can still emit them with their operands untouched.
		return nullptr;
	}

	// the operands' own uses end here; one used nowhere else goes. A statement
	// naming a constant does not count as a use of it ("x = 5 && 0" stores the
	// 5 before it is folded), so one that a statement names stays
	bool freedA = false;
	// The test sees the count as it was before the decrement: with a count of 1 it drops to 0 and
	// the constant may go, with 2 it drops to 1 and stays. The decrement happens whether or not a
	// statement names the constant.
	if (var_a->useCount-- <= 1 && !NamedByStatement(var_a)) {
		program.FreeDef(var_a, nullptr);
		freedA = true;
	}
	// Both operands can be one definition, as in "2 + 2", where the second 2 finds the constant
	// made for the first. If the first step has freed it, the definition must not be touched
	// again.
	if (var_b && !(freedA && var_b == var_a) && var_b->useCount-- <= 1 && !NamedByStatement(var_b)) {
		program.FreeDef(var_b, nullptr);
	}
	// The result was computed into c beforehand, so making its constant reads nothing from the
	// operands just freed.
	return GetImmediate(resultType, &c, "");
}

// A constant with one use was made for the expression being compiled, so only
// statements of this function can name it.
bool kaCompiler::NamedByStatement(const kaVarDef *def) const {
	const function_t *func = scope ? scope->FunctionRecord() : nullptr;
	const int first = func ? func->firstStatement : 0;
	// Goes from the newest statement back, since an operand of the current expression was most
	// likely named a moment ago. Outside a function the walk reaches back to the first statement
	// of the program.
	for (int i = program.NumStatements() - 1; i >= first; i--) {
		const statement_s &st = program.GetStatement(i);
		if (st.a == def || st.b == def || st.c == def) {
			return true;
		}
	}
	return false;
}

// The one way an operation enters the program: it is folded if possible, otherwise appended as a
// statement. The return value is the definition that holds the result, and it may be a constant
// with no statement behind it, so a caller that edits the last statement must know its row does
// not fold.
kaVarDef *kaCompiler::EmitOpcode(const opcode_s *op, kaVarDef *var_a, kaVarDef *var_b) {
	kaVarDef *folded = OptimizeOpcode(op, var_a, var_b);
	if (folded) {
		return folded;
	}
	// Temporaries are counted for every operand place they fill. Definitions with other names are
	// not counted here.
	if (IsNamed(var_a, "<RESULT>")) {
		var_a->useCount++;
	}
	if (IsNamed(var_b, "<RESULT>")) {
		var_b->useCount++;
	}
	statement_s *st = AppendStatement(int(op - opcodes));
	st->a = var_a;
	st->b = var_b;
	// Assignments write into an operand and need no temporary; their value is the first operand,
	// the one assigned. In "a = b = 3" the inner store returns the 3, which the outer one then
	// stores in a.
	if (op->type_c == &def_void || op->rightAssociative) {
		st->c = nullptr;
	} else {
		st->c = program.FindFreeResultDef(op->type_c->TypeDef(), scope, var_a, var_b);
		st->c->useCount = 1;
	}
	return op->rightAssociative ? var_a : st->c;
}

bool kaCompiler::EmitPush(kaVarDef *expression, const kaTypeDef *funcArg) {
	const opcode_s *out = nullptr;
	// The push rows share one text, so the family bounds the search. In these rows type_a is the
	// kind the parameter wants and type_b the kind the expression has, which lets a row stand for
	// a push that converts.
	const opcode_s *end = Operators().FamilyEnd(&opcodes[OP_PUSH_F]);
	for (const opcode_s *op = &opcodes[OP_PUSH_F]; op != end; op++) {
		if (op->type_a->Type() == funcArg->Type() && op->type_b->Type() == expression->Type()) {
			out = op;
			break;
		}
	}
	if (!out) {
		// With no row for the pair of kinds, the value is accepted if its type is the parameter's
		// or derives from it, and is pushed as an entity. Anything else returns false with nothing
		// emitted.
		if (expression->TypeDef() != funcArg && !expression->TypeDef()->Inherits(funcArg)) {
			return false;
		}
		out = &opcodes[OP_PUSH_ENT];
	}
	EmitOpcode(out, expression, nullptr);
	return true;
}

// ---------------------------------------------------------------- calls

kaVarDef *kaCompiler::EmitFunctionParms(int op, kaVarDef *func, int firstParm, int startParmSize, kaVarDef *object) {
	NestingScope nest(*this, "expressions");
	if (func->Type() != ev_function) {
		Error("'%s' is not a function", func->Name());
	}
	const kaTypeDef *type = func->TypeDef();
	int size = startParmSize;
	int parm = firstParm;
	if (!CheckToken(")")) {
		do {
			if (parm >= type->NumParameters()) {
				Error("too many parameters");
			}
			kaVarDef *e = GetExpression(7);
			kaTypeDef *parmType = type->GetParmType(parm);
			if (!EmitPush(e, parmType)) {
				Error("type mismatch on parm %i of call to '%s'", parm + 1, func->Name());
			}
			// Counts the size of the declared parameter, not of the expression, because the push
			// may have converted the value.
			size += ReferenceSize(parmType);
			parm++;
		} while (CheckToken(","));
		ExpectToken(")");
	}
	if (parm < type->NumParameters()) {
		Error("too few parameters for function '%s'", func->Name());
	}

	const function_t *record = func->FunctionRecord();
	if (op == OP_CALL) {
		EmitOpcode(OP_CALL, func, nullptr);
	} else if (op == OP_OBJECTCALL || op == OP_OBJTHREAD) {
		EmitOpcode(op, object, VirtualFunctionConstant(func));
		// The call is still the last statement, and making a constant appends none, so the
		// reference stays on it. The size goes into c, over whatever EmitOpcode put there.
		statement_s &st = program.GetStatement(program.NumStatements() - 1);
		const int parmTotal = record ? record->parmTotal : 0;
		st.c = ArgSizeConstant(parmTotal);
		if (op == OP_OBJECTCALL && record && record->parmTotal > 0 && record->parmSize.Num() == 0) {
			// compiled before the callee's body: the older checksum sees it
			st.flags = 1;
		}
	} else {
		EmitOpcode(op, func, ArgSizeConstant(size));
	}

	kaTypeDef *returnType = type->ReturnType();
	kaVarDef *returnDef;
	int storeOp;
	// Strings come back through a definition of their own. The other types share returnDef, which
	// takes on the type of the call being compiled, so its type says nothing lasting.
	if (returnType->Type() == ev_string) {
		returnDef = program.returnStringDef;
		storeOp = OP_STORE_S;
	} else {
		returnDef = program.returnDef;
		returnDef->SetTypeDef(returnType);
		switch (returnType->Type()) {
		case ev_void:
		case ev_float: storeOp = OP_STORE_F; break;
		case ev_vector: storeOp = OP_STORE_V; break;
		case ev_entity: storeOp = OP_STORE_ENT; break;
		case ev_object: storeOp = OP_STORE_OBJ; break;
		case ev_boolean: storeOp = OP_STORE_BOOL; break;
		default: Error("Invalid return type for function '%s'", func->Name());
		}
	}
	// Nothing to fetch: the shared definition, now typed void, stands for the result, so using it
	// as an operand is settled by the type checks.
	if (returnType->Type() == ev_void) {
		return returnDef;
	}
	// The value is copied to a temporary straight away, because the next call returns through the
	// same shared definition. In "f() + g()" the result of f would otherwise be lost when g runs.
	const statement_s &call = program.GetStatement(program.NumStatements() - 1);
	kaVarDef *resultDef = program.FindFreeResultDef(returnType, scope, call.a, call.b);
	// Starts from zero because EmitOpcode counts the temporary as an operand of the store that
	// follows.
	resultDef->useCount = 0;
	EmitOpcode(storeOp, returnDef, resultDef);
	return resultDef;
}

kaVarDef *kaCompiler::ParseFunctionCall(kaVarDef *func) {
	if (func->Type() != ev_function) {
		Error("'%s' is not a function", func->Name());
	}
	if (func->state == vs_unset) {
		Error("Function '%s' has not been defined yet", func->GlobalName());
	}
	const function_t *record = func->FunctionRecord();
	if (!record || !record->eventdef) {
		if (threadCall) {
			// Cleared before the arguments are compiled, so that calls among them are ordinary
			// calls. The cleared flag also tells GetTerm that "thread" was followed by something
			// that could be started.
			threadCall = false;
			return EmitFunctionParms(OP_THREAD, func, 0, 0, nullptr);
		}
		return EmitFunctionParms(OP_CALL, func, 0, 0, nullptr);
	}
	if (threadCall) {
		Error("Built-in functions cannot be called as threads");
	}
	if (scope->Type() != ev_namespace && scope->scope && scope->scope->Type() == ev_object) {
		// an event called by its bare name in a member function runs on "self"
		kaVarDef *selfDef = program.GetDef(scope->scope->TypeDef(), selfName, scope);
		if (!selfDef) {
			Error("No 'self' within scope");
		}
		return ParseEventCall(selfDef, func);
	}
	Error("Built-in functions cannot be called without an object");
}

const kaEventDef *kaCompiler::CalledEvent(kaVarDef *func) const {
	if (threadCall) {
		Error("Cannot call built-in functions as a thread");
	}
	if (func->Type() != ev_function) {
		Error("'%s' is not a function", func->Name());
	}
	const function_t *record = func->FunctionRecord();
	if (!record || !record->eventdef) {
		Error("\"%s\" cannot be called with object notation", func->Name());
	}
	return record->eventdef;
}

kaVarDef *kaCompiler::ParseEventCall(kaVarDef *object, kaVarDef *func) {
	// Called for its checks alone; the event it returns is not needed here.
	CalledEvent(func);
	if (object->Type() == ev_object) {
		EmitPush(object, &type_entity);
	} else {
		EmitPush(object, object->TypeDef());
	}
	// The receiver is pushed ahead of the arguments but is not in the event's parameter list.
	// Hence the parameters start at 0 while the size already includes one object.
	return EmitFunctionParms(OP_EVENTCALL, func, 0, type_object.Size(), nullptr);
}

kaVarDef *kaCompiler::ParseObjectCall(kaVarDef *object, kaVarDef *func) {
	EmitPush(object, object->TypeDef());
	if (threadCall) {
		threadCall = false;
		return EmitFunctionParms(OP_OBJTHREAD, func, 1, type_object.Size(), object);
	}
	// A script function declares its object as parameter 0, and the push above has filled it, so
	// the written arguments begin at parameter 1.
	return EmitFunctionParms(OP_OBJECTCALL, func, 1, 0, object);
}

kaVarDef *kaCompiler::ParseSysObjectCall(kaVarDef *func) {
	// A "sys" call has no receiver to push, so the event has to be one the thread class answers.
	// CalledEvent has by then refused script functions and "thread".
	if (!ThreadRespondsTo(CalledEvent(func))) {
		Error("\"%s\" is not callable as a 'sys' function", func->Name());
	}
	return EmitFunctionParms(OP_SYSCALL, func, 0, 0, nullptr);
}

// ---------------------------------------------------------------- values

kaVarDef *kaCompiler::ParseValue() {
	if (immediateType == &type_entity) {
		// "$name" is a global the game sets whenever an entity takes or drops the name
		const kaStr name = kaStr::Format("$%s", token.c_str());
		// The definition is made on first mention and found again afterwards, so all mentions of
		// one name share it. Whether such an entity exists is not checked here.
		kaVarDef *def = program.GetDef(&type_entity, name.c_str(), &def_namespace);
		if (!def) {
			def = program.AllocDef(&type_entity, name.c_str(), &def_namespace, true);
		}
		NextToken();
		return def;
	}
	if (immediateType) {
		return ParseImmediate();
	}
	kaStr name;
	ParseName(name);
	// After "." on an object, memberScope limits the search to that object's type; otherwise it is
	// null and the current scope is searched.
	kaVarDef *def = LookupDef(name.c_str(), memberScope);
	if (!def) {
		if (memberScope) {
			Error("%s is not a member of %s", name.c_str(), memberScope->TypeDef()->Name());
		}
		Error("Unknown value \"%s\"", name.c_str());
	}
	// Resolves one "::" per round, looking up the next name inside the namespace found so far. For
	// "a::b::c" with a and b namespaces, the loop runs twice and ends on c.
	while (def->Type() == ev_namespace) {
		ExpectToken("::");
		ParseName(name);
		kaVarDef *namespaceDef = def;
		def = program.GetDef(nullptr, name.c_str(), namespaceDef);
		if (!def) {
			Error("Unknown value \"%s::%s\"", namespaceDef->GlobalName(), name.c_str());
		}
	}
	return def;
}

kaVarDef *kaCompiler::LookupDef(const kaDefName &name, const kaVarDef *baseobj) {
	// Goes from the object's own type up through its superclasses, so a member of a derived type
	// hides one of the same name further up. It stops before the base "object" and does not fall
	// back to the surrounding scopes, so "obj.x" cannot pick up a global x.
	if (baseobj && baseobj->Type() == ev_object) {
		for (const kaVarDef *t = baseobj; t && t != &def_object; t = t->TypeDef()->SuperClass()->def) {
			kaVarDef *def = program.GetDef(nullptr, name, t);
			if (def) {
				return def;
			}
		}
		return nullptr;
	}
	kaVarDef *def = program.GetDef(nullptr, name, scope);
	if (def) {
		return def;
	}
	// Only in a function that belongs to an object can a name not found so far still be a member
	// of "self".
	if (scope->Type() == ev_namespace || !scope->scope || scope->scope->Type() != ev_object) {
		return nullptr;
	}
	return SelfMemberAccess(name);
}

// Compiles a bare member name in a member function as if "self." stood before it.
kaVarDef *kaCompiler::SelfMemberAccess(const kaDefName &name) {
	kaTypeDef *objectType = scope->scope->TypeDef();
	kaVarDef *selfDef = program.GetDef(objectType, selfName, scope);
	if (!selfDef) {
		Error("No 'self' within scope");
	}
	// Given an object, LookupDef stays in its branch for members and returns null on failure, so
	// the two methods do not call each other endlessly.
	kaVarDef *member = LookupDef(name, objectType->def);
	if (!member) {
		Error("Unknown value \"%s\"", name.text);
	}
	const etype_t memberKind = member->Type();
	const etype_t valueKind =
		memberKind == ev_function ? member->TypeDef()->ReturnType()->Type() : member->TypeDef()->FieldType()->Type();

	// The increment is compiled from the object and the member directly. A read would yield a
	// temporary, and changing that would leave the member as it was.
	if (memberKind != ev_function && (TokenIs("++") || TokenIs("--"))) {
		const bool increment = TokenIs("++");
		NextToken();
		if (valueKind != ev_float) {
			Error(increment ? "Invalid type for ++" : "Invalid type for --");
		}
		return EmitOpcode(increment ? OP_UINCP_F : OP_UDECP_F, selfDef, member);
	}

	const opcode_s *op = &opcodes[OP_INDIRECT_F];
	const opcode_s *end = Operators().FamilyEnd(op);
	for (; op != end; op++) {
		if (op->type_a->Type() != ev_object) {
			continue;
		}
		if (op->type_b->Type() == memberKind && op->type_c->Type() == valueKind) {
			break;
		}
		// A call row of priority 2 is declared with a void result but serves functions that return
		// a value too, so it is accepted for other result kinds.
		if (op->priority == 2 && op->type_c->Type() == ev_void && valueKind != ev_void) {
			break;
		}
	}
	if (op == end) {
		Error("member '%s' of type '%s' cannot be used as a value", name.text, member->TypeDef()->Name());
	}

	if (op - opcodes == OP_OBJECTCALL) {
		ExpectToken("(");
		return ParseObjectCall(selfDef, member);
	}
	// This read is the last statement when the method returns. If an assignment follows,
	// ApplyOperators turns it into an address, which is what makes "health = 5" work for a member
	// called health.
	kaVarDef *result = EmitOpcode(op, selfDef, member);
	// The row knows just the kind of the value. The field's exact type is needed as well, for
	// instance to look up members of the object it refers to.
	result->SetTypeDef(member->TypeDef()->FieldType());
	return result;
}

// ---------------------------------------------------------------- expressions

kaVarDef *kaCompiler::GetTerm() {
	NestingScope nest(*this, "expressions");
	// The test of immediateType matters because a string literal may have the very same text as
	// the mark.
	if (!immediateType && TokenIs("~")) {
		NextToken();
		kaVarDef *e = GetExpression(5);
		if (e->Type() != ev_float) {
			Error("type mismatch for ~");
		}
		return EmitOpcode(OP_COMP_F, e, nullptr);
	}
	if (!immediateType && TokenIs("!")) {
		NextToken();
		kaVarDef *e = GetExpression(5);
		switch (e->Type()) {
		case ev_string: return EmitOpcode(OP_NOT_S, e, nullptr);
		case ev_float: return EmitOpcode(OP_NOT_F, e, nullptr);
		case ev_vector: return EmitOpcode(OP_NOT_V, e, nullptr);
		case ev_entity:
		case ev_object: return EmitOpcode(OP_NOT_ENT, e, nullptr);
		case ev_boolean: return EmitOpcode(OP_NOT_BOOL, e, nullptr);
		case ev_function: Error("Invalid type for !");
		default: Error("type mismatch for !");
		}
	}
	if (!immediateType && TokenIs("-")) {
		NextToken();
		// Folds the sign into the literal, so "-5" becomes the constant -5 with no negation
		// emitted. This also covers a space between the sign and the number.
		if (immediateType == &type_float) {
			// a number right after "-" is a negative immediate
			immediate.floatValue = -immediate.floatValue;
			return ParseImmediate();
		}
		if (immediateType == &type_vector) {
			for (float &component : immediate.vector) {
				component = -component;
			}
			return ParseImmediate();
		}
		kaVarDef *e = GetExpression(5);
		switch (e->Type()) {
		case ev_float: return EmitOpcode(OP_NEG_F, e, nullptr);
		case ev_vector: return EmitOpcode(OP_NEG_V, e, nullptr);
		default: Error("type mismatch for -");
		}
	}
	if (TokenIs("int")) {
		NextToken();
		ExpectToken("(");
		kaVarDef *e = GetExpression(2);
		if (e->Type() != ev_float) {
			Error("type mismatch for int()");
		}
		ExpectToken(")");
		return EmitOpcode(OP_INT_F, e, nullptr);
	}
	if (TokenIs("thread")) {
		NextToken();
		// The flag asks the next call to start a thread, and the call clears it. If it is still
		// set after the expression, there was no call to start.
		threadCall = true;
		GetExpression(2);
		if (threadCall) {
			Error("Invalid thread call");
		}
		// a thread start leaves the new thread's number there
		program.returnDef->SetTypeDef(&type_float);
		return program.returnDef;
	}
	if (immediateType) {
		return ParseValue();
	}
	if (TokenIs("(")) {
		NextToken();
		// Parentheses begin again at the widest level, so an assignment may stand inside them
		// whatever level the surrounding expression is at.
		kaVarDef *e = GetExpression(7);
		ExpectToken(")");
		return e;
	}
	return ParseValue();
}

// The operator text the token is, found once per token: an expression asks
// at every binding level.
inline const opcode_s *const *kaCompiler::OperatorsOfToken() const {
	const OperatorTable &table = Operators();
	const unsigned char c = static_cast<unsigned char>(token.c_str()[0]);
	for (int i = table.first[c]; i >= 0; i = table.texts[i].next) {
		const OperatorTable::Text &text = table.texts[i];
		if (TokenIs(text.name, text.length)) {
			return text.heads;
		}
	}
	return nullptr;
}

const opcode_s *kaCompiler::MatchOperands(const opcode_s *op, etype_t a, etype_t b, etype_t c) const {
	const bool member = IsMemberOperator(op);
	const opcode_s *end = Operators().FamilyEnd(op);
	for (const opcode_s *row = op; row != end; row++) {
		if (row->type_a->Type() != a || row->type_b->Type() != b) {
			continue;
		}
		// For ".", several rows can share the operand kinds and differ in the kind of the field
		// read, so the result decides among them. Rows of priority 2 are calls and match whatever
		// the function returns. For other operators the first row with the right operands is
		// taken.
		if (!member || row->type_c->Type() == c || row->priority == 2) {
			return row;
		}
	}
	return nullptr;
}

// The levels from the term up, each taking its operators after the levels
// below it are done: what a descent from the priority to the term and back
// would do, one call deep.
kaVarDef *kaCompiler::GetExpression(int priority) {
	kaVarDef *e = GetTerm();
	for (int level = 1; level <= priority; level++) {
		// No operator can follow the end of the statement, so the remaining levels are not tried.
		if (TokenIs(";")) {
			return e;
		}
		// a level with no call and no operator of its own leaves e as it is
		const bool call = level == 2 && TokenIs("(");
		if (!call && (immediateType || !FindOperatorRow(level))) {
			continue;
		}
		e = ApplyOperators(level, e);
	}
	return e;
}

kaVarDef *kaCompiler::ApplyOperators(int priority, kaVarDef *e) {
	for (;;) {
		if (priority == 2 && CheckToken("(")) {
			// The callee has to be a function; ParseFunctionCall checks that. The result goes back
			// to GetExpression, which carries on with the wider levels.
			return ParseFunctionCall(e);
		}
		if (immediateType) {
			return e;
		}
		const opcode_s *op = FindOperatorRow(priority);
		if (!op) {
			return e;
		}
		// The row is kept in op, because reading on replaces the token it was found from.
		NextToken();

		if (op->rightAssociative && op->type_b == &def_void) {
			// postfix "++" and "--" change a float in place
			if (e->Type() != ev_float) {
				Error(op - opcodes == OP_UINC_F ? "Invalid type for ++" : "Invalid type for --");
			}
			return EmitOpcode(op, e, nullptr);
		}

		const bool member = IsMemberOperator(op);
		const kaVarDef *oldMemberScope = memberScope;
		if (member && e->Type() == ev_object) {
			// Set only for the time the right side is compiled, so that its name is searched among
			// the members of this object. With an entity on the left the name is looked up in the
			// normal way.
			memberScope = e->TypeDef()->def;
		}
		kaTypeDef *pointerTarget = nullptr;
		kaVarDef *right;
		if (op->rightAssociative) {
			// an assignment to a member read just compiled goes through its address
			statement_s *st = program.NumStatements() ? &program.GetStatement(program.NumStatements() - 1) : nullptr;
			// The read must be the last statement and must have produced e, which is why this
			// happens before the right side is compiled. For "obj.x = 5" the read of x becomes an
			// OP_ADDRESS, e becomes a pointer, and the store below writes through it. The test
			// relies on the OP_INDIRECT_ rows lying side by side.
			if (st && st->op >= OP_INDIRECT_F && st->op <= OP_INDIRECT_OBJ && st->c == e) {
				st->op = OP_ADDRESS;
				pointerTarget = e->TypeDef();
				type_pointer.SetPointerType(pointerTarget);
				e->SetTypeDef(&type_pointer);
			}
			NestingScope nest(*this, "expressions");
			// Staying at the same level lets the right side take a further assignment, so "a = b =
			// c" stores c in b first.
			right = GetExpression(priority);
		} else {
			// Stopping one level lower leaves an equal operator to the loop here, which groups to
			// the left: 10 - 4 - 3 is (10 - 4) - 3 = 3, not 9.
			right = GetExpression(priority - 1);
		}
		memberScope = oldMemberScope;

		const etype_t typeA = e->Type();
		const etype_t typeB = right->Type();
		etype_t typeC = ev_void;
		if (member) {
			typeC = typeB == ev_function ? right->TypeDef()->ReturnType()->Type()
			                             : right->TypeDef()->FieldType()->Type();
		}
		const opcode_s *found = MatchOperands(op, typeA, typeB, typeC);
		if (!found) {
			Error("type mismatch for '%s'", op->name);
		}
		op = found;
		int row = int(op - opcodes);

		if (row == OP_EVENTCALL || row == OP_OBJECTCALL) {
			ExpectToken("(");
			const function_t *record = right->FunctionRecord();
			// The function decides between the two kinds of call, whichever row matched: one with
			// an event definition is an event call. Looping on allows a chain in which the result
			// is used as the next left side.
			e = record && record->eventdef ? ParseEventCall(e, right) : ParseObjectCall(e, right);
			continue;
		}
		if (row == OP_SYSCALL) {
			ExpectToken("(");
			e = ParseSysObjectCall(right);
			continue;
		}
		if (threadCall) {
			Error("Expecting function call after 'thread'");
		}

		kaTypeDef *target = nullptr;
		if (typeA == ev_pointer) {
			// the target of this pointer, not of one made inside the right side
			target = pointerTarget ? pointerTarget : type_pointer.PointerType();
			if (!target) {
				Error("type mismatch for '%s'", op->name);
			}
			// The row was matched with nothing but "pointer" on the left, so the member's type is
			// compared here. If they differ, the store is exchanged for one that converts: a float
			// assigned to a string member goes from OP_STOREP_F to OP_STOREP_FTOS. Pairs not
			// listed are errors.
			if (typeB != target->Type()) {
				const etype_t to = target->Type();
				if (row == OP_STOREP_F && to == ev_boolean) {
					row = OP_STOREP_FTOBOOL;
				} else if (row == OP_STOREP_F && to == ev_string) {
					row = OP_STOREP_FTOS;
				} else if (row == OP_STOREP_V && to == ev_string) {
					row = OP_STOREP_VTOS;
				} else if (row == OP_STOREP_ENT && to == ev_object) {
					row = OP_STOREP_OBJENT;
				} else if (row == OP_STOREP_BOOL && to == ev_float) {
					row = OP_STOREP_BOOLTOF;
				} else if (row == OP_STOREP_BOOL && to == ev_string) {
					row = OP_STOREP_BTOS;
				} else {
					Error("type mismatch for '%s'", op->name);
				}
				// EmitOpcode derives the statement's number from op, so op has to follow the
				// changed row.
				op = &opcodes[row];
			}
		}

		// Assignments take the value first and the destination second, the order OptimizeOpcode
		// counts on for its compound rows.
		e = op->rightAssociative ? EmitOpcode(op, right, e) : EmitOpcode(op, e, right);
		if (row == OP_STOREP_OBJENT) {
			// Assignments leave the third operand empty; this store uses it for the object type
			// the member is declared with, since the value itself is typed as a mere entity.
			program.GetStatement(program.NumStatements() - 1).c = target->def;
		}
		if (member) {
			e->SetTypeDef(right->TypeDef()->FieldType());
		}
	}
}
