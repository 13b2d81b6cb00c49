// The script compiler's driver, declarations (variables, functions, objects,
// namespaces, script events) and statements (blocks, conditionals, loops,
// returns).
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "vesk/gamesys/Event.h"
#include "vesk/script/Compiler.h"
#include "vesk/script/Program.h"

#include <utility>

namespace {

// Every source starts with the common declarations.
const char *const COMMON_DECLARATIONS = "script/vorn_defs.script";

// Builds a token by hand so that it can be pushed back into the parser as if it had been read from
// the source. For the string and the name pushed by CompileFile the subtype is the text's length,
// 7 for "include"; for punctuation it is the lexer's id of the mark.
kaToken MadeToken(const char *text, int type, int subtype) {
	kaToken t;
	t = text;
	t.type = type;
	t.subtype = subtype;
	t.line = 1;
	t.linesCrossed = 0;
	return t;
}

// Whether a constant's first value word is non-zero.
bool ConstantIsTrue(const kaVarDef *def) {
	// A function constant holds a pointer, which can be wider than an int, so it is compared
	// whole: its first word alone could be zero in a valid pointer.
	if (def->Type() == ev_function) {
		return def->value.functionPtr != nullptr;
	}
	// The word is taken as raw bits whatever the type, so a float 1.0 counts as true by its
	// non-zero bit pattern and 0.0 as false.
	int word;
	memcpy(&word, def->value.bytePtr, sizeof(word));
	return word != 0;
}

}  // namespace

// ---------------------------------------------------------------- the driver

void kaCompiler::CompileFile(const char *text, int length, const char *filename, bool toConsole) {
	// only a file's compilation reports its time
	const int start = toConsole ? 0 : sys->GetMilliseconds();
	scope = &def_namespace;
	memberScope = nullptr;
	threadCall = false;
	eof = false;
	braceDepth = 0;
	loopDepth = 0;
	lineNumber = 0;
	// A negative number makes the first TokenFileNumber() ask ScriptFileNumber() instead of
	// answering from the cached value.
	tokenFileNumber = -1;
	nesting = 0;
	console = toConsole;
	immediateType = nullptr;
	memset(&immediate, 0, sizeof(immediate));

	// Errors at any depth leave by exception straight to the handler below. The parsing methods
	// therefore restore scope and loopDepth on their normal path only, while nesting is lowered by
	// the destructors of NestingScope.
	try {
		parser.SetFlags(LEXER_ALLOW_MULTICHAR_LITERALS);
		parser.LoadMemory(text, length, filename);
		parserPtr = &parser;

		// the parser reads these first and includes the common declarations
		kaToken includeName = MadeToken(COMMON_DECLARATIONS, TT_STRING, int(strlen(COMMON_DECLARATIONS)));
		kaToken include = MadeToken("include", TT_NAME, 7);
		kaToken hash = MadeToken("#", TT_PUNCTUATION, PUNC_PRECOMP);
		// Tokens pushed back are read in reverse order, so the file name goes in first and the '#'
		// last; the parser then sees # include "name".
		parser.UnreadToken(&includeName);
		parser.UnreadToken(&include);
		parser.UnreadToken(&hash);

		token.line = 1;
		// The parser works with one token of look-ahead: each parsing method starts on a current
		// token that is already read and leaves the first one it does not use. This call supplies
		// the first.
		NextToken();
		while (!eof) {
			threadCall = false;
			scope = &def_namespace;
			ParseDefs();
		}
		parser.FreeSource();
		if (!console) {
			common->Printf("Compiled '%s': %u ms\n", fileSystem->OSPathToRelativePath(filename),
				unsigned(sys->GetMilliseconds() - start));
		}
	} catch (kaCompileError &err) {
		// The message is built anew with its prefix and location, then thrown on to the caller.
		// Console text gets neither file nor line.
		kaStr message;
		if (console) {
			message = kaStr::Format("Error: %s\n", err.error);
		} else {
			const char *name = fileNumber >= 0 && fileNumber < program.NumFilenames() ? program.GetFilename(fileNumber) : "";
			message = kaStr::Format("Error: file %s, line %d: %s\n", name, lineNumber, err.error);
		}
		parser.FreeSource();
		throw kaCompileError(message.c_str());
	}
}

// ---------------------------------------------------------------- declarations

void kaCompiler::ParseDefs() {
	// A declaration is recognised by its type first and then by the token after the name: "::" or
	// "(" starts a function, anything else a variable. A lone semicolon is an empty declaration.
	if (CheckToken(";")) {
		return;
	}
	kaTypeDef *type = ParseType();
	kaStr name;
	if (type == &type_scriptevent) {
		kaTypeDef *returnType = ParseType();
		ParseName(name);
		ParseEventDef(returnType, name.c_str());
		return;
	}
	ParseName(name);
	if (type == &type_namespace) {
		// A namespace may be opened more than once; a later block finds the existing definition
		// and adds to it.
		kaVarDef *def = program.GetDef(type, name.c_str(), scope);
		if (!def) {
			def = program.AllocDef(type, name.c_str(), scope, true);
		}
		ParseNamespace(def);
	} else if (CheckToken("::")) {
		// a member function defined outside its object
		kaVarDef *def = program.GetDef(nullptr, name.c_str(), scope);
		if (!def) {
			Error("Unknown object name '%s'", name.c_str());
		}
		kaStr funcName;
		ParseName(funcName);
		kaVarDef *oldScope = scope;
		// With the object as scope, ParseFunctionDef treats the function as a member: it gets the
		// object as its first parameter, and "init" and "destroy" get their ancestor calls.
		scope = def;
		ExpectToken("(");
		ParseFunctionDef(type, funcName.c_str());
		scope = oldScope;
	} else if (type == &type_object) {
		ParseObjectDef(name.c_str());
	} else if (CheckToken("(")) {
		ParseFunctionDef(type, name.c_str());
	} else {
		ParseVariableDef(type, name.c_str());
		// In "float a, b;" each name becomes a definition of its own with the same type, and each
		// may have its own initializer.
		while (CheckToken(",")) {
			ParseName(name);
			ParseVariableDef(type, name.c_str());
		}
		ExpectToken(";");
	}
}

void kaCompiler::ParseNamespace(kaVarDef *newScope) {
	NestingScope nest(*this, "namespaces");
	// The global namespace has no braces and ends with the source; a named one runs from '{' to
	// its matching '}'.
	if (newScope != &def_namespace) {
		ExpectToken("{");
	}
	kaVarDef *oldScope = scope;
	while (!eof) {
		scope = newScope;
		threadCall = false;
		if (newScope != &def_namespace && CheckToken("}")) {
			break;
		}
		ParseDefs();
	}
	scope = oldScope;
}

// Makes a new object type, copies the parent's function table into it, then reads the members with
// the object's definition as scope, so that fields and functions are allocated under it.
void kaCompiler::ParseObjectDef(const char *objname) {
	if (scope->Type() != ev_namespace) {
		Error("Objects cannot be defined within functions or other objects");
	}
	if (program.FindType(objname)) {
		Error("'%s' : redefinition; different basic types", objname);
	}
	kaTypeDef *parentType = &type_object;
	if (CheckToken(":")) {
		parentType = ParseType();
		if (!parentType->Inherits(&type_object)) {
			Error("Objects may only inherit from objects.");
		}
	}
	// The object starts out with its parent's size, so a child of a 12-byte object starts at 12.
	// One derived straight from type_object starts at 0.
	kaTypeDef *objtype = program.AllocType(ev_object, nullptr, objname,
		parentType == &type_object ? 0 : parentType->Size(), parentType);
	objtype->def = program.AllocDef(objtype, objname, scope, true);
	kaVarDef *oldScope = scope;
	scope = objtype->def;

	// the inherited functions keep their places in the function table
	for (int i = 0; i < parentType->NumFunctions(); i++) {
		// This must be done before the body is read, because ParseFunctionDef adds the object's
		// own functions to the same table.
		objtype->AddFunction(parentType->GetFunction(i));
	}

	ExpectToken("{");
	while (!CheckToken("}")) {
		if (CheckToken(";")) {
			continue;
		}
		kaTypeDef *valueType = ParseType();
		kaStr name;
		ParseName(name);
		if (CheckToken("(")) {
			ParseFunctionDef(valueType, name.c_str());
		} else {
			// A field's type wraps the type of its value, and its name is made from it: float
			// gives "float field". The local record serves to look up the program's shared one.
			kaStr fieldName(valueType->Name());
			fieldName += " field";
			const kaTypeDef newtype(ev_field, nullptr, fieldName.c_str(), type_field.Size(), valueType);
			kaTypeDef *fieldType = program.GetType(newtype, true);
			program.AllocDef(fieldType, name.c_str(), scope, true);
			objtype->AddField(fieldType, name.c_str());
			// A field declaration holds a single name; a comma after it is an error here, unlike
			// for variables.
			ExpectToken(";");
		}
	}
	scope = oldScope;
	ExpectToken(";");
}

// Reads the parameter list, the '(' being consumed already, and returns the function type for it.
// An immediate ')' means no declared parameters.
kaTypeDef *kaCompiler::ParseFunction(kaTypeDef *returnType, const char *name) {
	parmTypesRead.SetNum(0, false);
	parmNamesRead.SetNum(0, false);
	if (!CheckToken(")")) {
		do {
			parmTypesRead.Append(ParseType());
			ParseName(parmNamesRead.Alloc());
		} while (CheckToken(","));
		ExpectToken(")");
	}
	// a member function receives its object first; a declaration matching
	// an existing record builds none
	kaTypeDef *self = scope->Type() != ev_namespace ? scope->TypeDef() : nullptr;
	return program.GetFunctionType(name, returnType, self, parmTypesRead, parmNamesRead);
}

// Walks up from the direct parent and calls the first ancestor that has the function, then stops.
// If C derives from B and B from A, and only A has an init, C's init calls A::init. Nothing is
// emitted when no ancestor has one; type_object itself is not searched.
void kaCompiler::EmitAncestorCall(kaVarDef *func, kaTypeDef *objectType, const char *functionName) {
	for (kaTypeDef *ancestor = objectType->SuperClass(); ancestor && ancestor != &type_object;
	     ancestor = ancestor->SuperClass()) {
		const function_t *ancestorFunc = program.FindFunction(va("%s::%s", ancestor->Name(), functionName));
		if (!ancestorFunc) {
			continue;
		}
		// The object is found as the parameter "self" of func, so the parameters must have been
		// allocated before this is called.
		kaVarDef *selfDef = program.GetDef(objectType, "self", func);
		if (!selfDef) {
			Error("No 'self' within scope");
		}
		EmitPush(selfDef, selfDef->TypeDef());
		EmitOpcode(OP_CALL, ancestorFunc->def, nullptr);
		return;
	}
}

// Handles both a prototype and a full definition, entered with the '(' consumed. A prototype
// leaves a record without statements, which a later definition with the same type, name and scope
// fills in.
void kaCompiler::ParseFunctionDef(kaTypeDef *returnType, const char *name) {
	if (scope->Type() != ev_namespace && !scope->TypeDef()->Inherits(&type_object)) {
		Error("Functions may not be defined within other functions");
	}
	kaTypeDef *type = ParseFunction(returnType, name);
	const kaDefName funcName(name);  // hashed once for the look-up and the new definition
	kaVarDef *def = program.GetDef(type, funcName, scope);
	function_t *func;
	if (def) {
		func = def->FunctionRecord();
		// A non-zero firstStatement marks a function that already has its body, so neither a
		// second body nor a further prototype is accepted after it.
		if (!func || func->firstStatement) {
			Error("%s redeclared", def->GlobalName());
		}
		// BeforeChange has to come ahead of the first write to a record that already exists; the
		// same order is kept for the type and the object's type below.
		program.BeforeChange(func);
	} else {
		// functions of one name and signature share their type record
		program.BeforeChange(type);
		def = program.AllocDef(type, funcName, scope, true);
		type->def = def;
		func = &program.AllocFunction(def);
		if (scope->TypeDef()->Inherits(&type_object)) {
			program.BeforeChange(scope->TypeDef());
			scope->TypeDef()->AddFunction(func);
		}
	}

	if (!TokenIs("{")) {
		// a prototype
		ExpectToken(";");
		// The total is kept so that the definition can be checked against it; the separate sizes
		// are filled in with the body.
		func->parmTotal = 0;
		for (int i = 0; i < type->NumParameters(); i++) {
			func->parmTotal += ReferenceSize(type->GetParmType(i));
		}
		return;
	}
	NextToken();

	int parmTotal = 0;
	func->parmSize.SetNum(type->NumParameters());
	for (int i = 0; i < type->NumParameters(); i++) {
		func->parmSize[i] = ReferenceSize(type->GetParmType(i));
		parmTotal += func->parmSize[i];
	}
	// A total of zero means that no prototype came before or that it had no parameters, so there
	// is nothing to compare.
	assert((func->parmTotal == 0 || func->parmTotal == parmTotal) &&
		"function parameter sizes differ between protype vs implementation?!");
	func->parmTotal = parmTotal;

	// parameters occupy the start of the frame, in order
	for (int i = 0; i < type->NumParameters(); i++) {
		const kaDefName parmName(type->GetParmName(i));
		if (program.GetDef(type->GetParmType(i), parmName, def)) {
			Error("'%s' defined more than once in function parameters", parmName.text);
		}
		program.AllocDef(type->GetParmType(i), parmName, def, false);
	}

	kaVarDef *oldScope = scope;
	scope = def;
	// Set just before the first statement of the body is emitted, so it also covers the ancestor
	// call placed at the front of an init.
	func->firstStatement = program.NumStatements();

	kaTypeDef *objectType = oldScope->TypeDef()->Inherits(&type_object) ? oldScope->TypeDef() : nullptr;
	if (objectType && !kaStr::Icmp(name, "init")) {
		// a constructor runs the nearest ancestor's first
		EmitAncestorCall(def, objectType, "init");
	}

	while (!CheckToken("}")) {
		ParseStatement();
	}

	// This waits until the whole body is compiled, when its returns have all been emitted, and
	// runs before the closing return is added, which must stay a return.
	if (objectType && !kaStr::Icmp(name, "destroy")) {
		// a destructor ends with the nearest ancestor's, even after an early return
		for (kaTypeDef *ancestor = objectType->SuperClass(); ancestor && ancestor != &type_object;
		     ancestor = ancestor->SuperClass()) {
			if (!program.FindFunction(va("%s::destroy", ancestor->Name()))) {
				continue;
			}
			// The ancestor's call will start at this index, so each return becomes a jump to it.
			// With end at 110, a return at 104 becomes a goto of 6. The other operands are cleared
			// because a goto takes its distance from a.
			const int end = program.NumStatements();
			for (int pos = func->firstStatement; pos < end; pos++) {
				statement_s &st = program.GetStatement(pos);
				if (st.op == OP_RETURN) {
					st.op = OP_GOTO;
					st.a = JumpConstant(end - pos);
					st.b = nullptr;
					st.c = nullptr;
				}
			}
			EmitAncestorCall(def, objectType, "destroy");
			break;
		}
	}

	// Added even when the source ends with a return, so that control cannot run on into the next
	// function's statements. The count below includes it: a body starting at 100 with this return
	// at 112 has 13 statements.
	AppendStatement(OP_RETURN);
	func->numStatements = program.NumStatements() - func->firstStatement;
	scope = oldScope;
}

// A local's initializer is an expression, compiled into a store at this point in the function.
// Outside a function there is no code to run, so the value is written into the definition during
// compilation.
void kaCompiler::ParseVariableDef(kaTypeDef *type, const char *name) {
	const kaDefName defName(name);  // hashed once for the look-up and the new definition
	if (program.GetDef(type, defName, scope)) {
		Error("%s redeclared", name);
	}
	kaVarDef *def = program.AllocDef(type, defName, scope, false);

	if (scope->Type() == ev_function) {
		if (!CheckToken("=")) {
			return;
		}
		// the store row is chosen by the very type records
		kaVarDef *e = GetExpression(7);
		const kaTypeDef *from = e->TypeDef();
		int op = -1;
		// Each pair of types needs its own store. "string s = 1.5;" takes OP_STORE_FTOS. An object
		// variable accepts a value of its own type or a derived one, or an entity; a pair not
		// listed is an error.
		if (type == &type_float && from == &type_float) {
			op = OP_STORE_F;
		} else if (type == &type_vector && from == &type_vector) {
			op = OP_STORE_V;
		} else if (type == &type_string && from == &type_string) {
			op = OP_STORE_S;
		} else if (type == &type_entity && (from == &type_entity || from->Inherits(&type_object))) {
			op = OP_STORE_ENT;
		} else if (type->Inherits(&type_object) && from == &type_entity) {
			op = OP_STORE_OBJENT;
		} else if (type->Inherits(&type_object) && from->Inherits(type)) {
			op = OP_STORE_OBJ;
		} else if (type == &type_boolean && from == &type_boolean) {
			op = OP_STORE_BOOL;
		} else if (type == &type_string && from == &type_float) {
			op = OP_STORE_FTOS;
		} else if (type == &type_string && from == &type_boolean) {
			op = OP_STORE_BTOS;
		} else if (type == &type_string && from == &type_vector) {
			op = OP_STORE_VTOS;
		} else if (type == &type_boolean && from == &type_float) {
			op = OP_STORE_FTOBOOL;
		} else if (type == &type_float && from == &type_boolean) {
			op = OP_STORE_BOOLTOF;
		} else {
			Error("bad initialization for '%s'", name);
		}
		EmitOpcode(op, e, def);
		return;
	}

	if (CheckToken("=")) {
		// a global starts with one immediate of its own type
		bool negate = false;
		// The minus is a token of its own, so the number is the current token only after it has
		// been consumed. It is allowed for float alone.
		if (CheckToken("-")) {
			if (type != &type_float || immediateType != &type_float) {
				Error("wrong immediate type for '-' on variable '%s'", name);
			}
			negate = true;
		}
		if (immediateType != type) {
			Error("wrong immediate type for '%s'", name);
		}
		if (type == &type_string) {
			// A string's text is taken from the token, while the other types take their value from
			// immediate.
			def->SetString(token.c_str(), false);
		} else {
			if (negate) {
				immediate.floatValue = -immediate.floatValue;
			}
			def->SetValue(immediate, false);
		}
		// Just one literal is consumed. In "float x = 2 * 3;" the 2 is stored, and ParseDefs then
		// fails on '*' where it expects ';'.
		NextToken();
	} else if (type == &type_string) {
		def->SetString("", false);
	} else if (type->Inherits(&type_object)) {
		def->SetObject(0);
	}
}

// Several letters share a script type: an event with the format "dfv" must be declared with float,
// float and vector, since 'd' and 'f' both stand for float here.
kaTypeDef *kaCompiler::GetTypeForEventArg(char argType) {
	switch (argType) {
	case 0: return &type_void;
	case 'E':
	case 'e': return &type_entity;
	case 'd':
	case 'f': return &type_float;
	case 's': return &type_string;
	case 'v': return &type_vector;
	default: return nullptr;
	}
}

// Checks a script's declaration of an event against the engine's own definition, letter by letter,
// and creates a function record tied to that event.
void kaCompiler::ParseEventDef(kaTypeDef *returnType, const char *name) {
	const kaEventDef *ev = kaEventDef::FindEvent(name);
	if (!ev) {
		Error("Unknown event '%s'", name);
	}
	const int returnLetter = ev->GetReturnLetter();
	// The range is tested before the cast, because narrowing could turn a bad value into a valid
	// letter: 358 would become 102, which is 'f'.
	kaTypeDef *expectedType = returnLetter >= 0 && returnLetter < 256 ? GetTypeForEventArg(char(returnLetter)) : nullptr;
	if (!expectedType) {
		Error("Invalid return type '%c' in definition of '%s' event.", returnLetter, name);
	}
	if (returnType != expectedType) {
		Error("Return type doesn't match internal return type '%s'", expectedType->Name());
	}

	kaTypeDef newtype(ev_function, nullptr, name, type_function.Size(), returnType);
	ExpectToken("(");
	const char *format = ev->GetFormatspec();
	const int num = int(strlen(format));
	for (int i = 0; i < num; i++) {
		kaTypeDef *argType = GetTypeForEventArg(format[i]);
		if (!argType) {
			Error("Invalid parameter '%c' in definition of '%s' event.", format[i], name);
		}
		kaTypeDef *type = ParseType();
		kaStr parmName;
		ParseName(parmName);
		if (type != argType) {
			Error("The type of parm %d ('%s') does not match the internal type '%s' in definition of '%s' event.",
				i + 1, parmName.c_str(), argType->Name(), name);
		}
		newtype.AddFunctionParm(type, "");
		// A comma must follow each parameter but the last. For two letters, "(float a)" meets ')'
		// where the comma should be and gets the more helpful message. With no letters the loop is
		// skipped and ')' must come at once.
		if (i < num - 1) {
			if (TokenIs(")")) {
				Error("Too few parameters for event definition.  Internal definition has %d parameters.", num);
			}
			ExpectToken(",");
		}
	}
	if (!CheckToken(")")) {
		Error("Too many parameters for event definition.  Internal definition has %d parameters.", num);
	}
	ExpectToken(";");

	kaTypeDef *type = program.FindType(name);
	// Every source includes the common declarations, so an event declared there comes up again
	// with each further source. Such a repeat is accepted without a new record if the signature
	// and the event are the same.
	if (type) {
		// a repeated declaration must be the same event
		const function_t *func = type->MatchesType(newtype) && type->def ? type->def->FunctionRecord() : nullptr;
		if (!func || func->eventdef != ev) {
			Error("Type mismatch on redefinition of '%s'", name);
		}
		return;
	}
	type = program.AllocType(newtype);
	// Events are placed in the global namespace whatever the current scope is.
	type->def = program.AllocDef(type, name, &def_namespace, true);
	function_t &func = program.AllocFunction(type->def);
	func.eventdef = ev;
	func.parmSize.SetNum(type->NumParameters());
	func.parmTotal = 0;
	for (int i = 0; i < type->NumParameters(); i++) {
		func.parmSize[i] = type->GetParmType(i)->Size();
		func.parmTotal += func.parmSize[i];
	}
	// An event has no script body, so its frame holds nothing beyond the parameters.
	func.locals = func.parmTotal;
}

// ---------------------------------------------------------------- statements

void kaCompiler::ParseStatement() {
	// The count is shared with namespaces and the other nested steps. With 128 levels open, the
	// next one is refused.
	NestingScope nest(*this, "statements");
	if (CheckToken(";")) {
		return;
	}
	if (CheckToken("{")) {
		do {
			ParseStatement();
		} while (!CheckToken("}"));
		return;
	}
	if (CheckToken("return")) {
		ParseReturnStatement();
		return;
	}
	if (CheckToken("while")) {
		ParseWhileStatement();
		return;
	}
	if (CheckToken("for")) {
		ParseForStatement();
		return;
	}
	if (CheckToken("do")) {
		ParseDoWhileStatement();
		return;
	}
	if (CheckToken("break")) {
		ExpectToken(";");
		if (!loopDepth) {
			Error("cannot break outside of a loop");
		}
		// The end of the loop is not known yet, so break and continue are emitted as markers,
		// which PatchLoop turns into jumps once the loop is complete.
		AppendStatement(OP_BREAK);
		return;
	}
	if (CheckToken("continue")) {
		ExpectToken(";");
		if (!loopDepth) {
			Error("cannot contine outside of a loop");
		}
		EmitOpcode(OP_CONTINUE, nullptr, nullptr);
		return;
	}
	// A statement that begins with a type is a local declaration; the scope is the function by
	// now, so ParseDefs allocates it there.
	if (CheckType()) {
		ParseDefs();
		return;
	}
	if (CheckToken("if")) {
		ParseIfStatement();
		return;
	}
	GetExpression(7);
	ExpectToken(";");
}

void kaCompiler::ParseReturnStatement() {
	kaTypeDef *returnType = scope->TypeDef()->ReturnType();
	if (CheckToken(";")) {
		if (returnType->Type() != ev_void) {
			Error("expecting return value");
		}
		AppendStatement(OP_RETURN);
		return;
	}
	kaVarDef *e = GetExpression(7);
	ExpectToken(";");
	// A value of the declared kind travels as the operand of the return itself and needs no store.
	if (e->Type() == returnType->Type()) {
		EmitOpcode(OP_RETURN, e, nullptr);
		return;
	}
	// a value of another kind is converted into the return definition: the row
	// stores e's kind into the return kind
	const opcode_s *op = nullptr;
	// These rows name the destination kind in type_a and the value's kind in type_b, while the
	// emitted statement has the value first. A string function returning a float picks the row of
	// string and float. The scan ends at the first row not named "=", so the store rows must stay
	// together from OP_STORE_F on.
	for (const opcode_s *row = &opcodes[OP_STORE_F]; row->name && strcmp(row->name, "=") == 0; row++) {
		if (row->type_a->Type() == returnType->Type() && row->type_b->Type() == e->Type()) {
			op = row;
			break;
		}
	}
	if (!op) {
		Error("type mismatch for return value");
	}
	kaVarDef *returnDef;
	if (returnType->Type() == ev_string) {
		returnDef = program.returnStringDef;
	} else {
		returnDef = program.returnDef;
		// One definition serves the returns of every kind but string, so it is given this
		// function's return type before the store is emitted.
		returnDef->SetTypeDef(returnType);
	}
	EmitOpcode(op, e, returnDef);
	AppendStatement(OP_RETURN);
}

// Jump distances count from the jump's own index. With end at 30, a break at 24 becomes a goto of
// 6; with continuePos at 10, a continue there becomes -14. An inner loop has patched its own
// markers before the outer one gets here, so each marker belongs to its nearest loop.
void kaCompiler::PatchLoop(int start, int continuePos) {
	const int end = program.NumStatements();
	for (int i = start; i < end; i++) {
		statement_s &st = program.GetStatement(i);
		if (st.op == OP_BREAK) {
			st.op = OP_GOTO;
			st.a = JumpConstant(end - i);
		} else if (st.op == OP_CONTINUE) {
			st.op = OP_GOTO;
			st.a = JumpConstant(continuePos - i);
		}
	}
}

void kaCompiler::ParseWhileStatement() {
	loopDepth++;
	ExpectToken("(");
	// Taken before the condition is compiled, so that every pass evaluates it again.
	const int start = program.NumStatements();
	kaVarDef *e = GetExpression(7);
	ExpectToken(")");
	if (e->state == vs_constant && ConstantIsTrue(e)) {
		// an endless loop needs no test
		ParseStatement();
		EmitOpcode(OP_GOTO, JumpConstant(start - program.NumStatements()), nullptr);
	} else {
		const int patch = program.NumStatements();
		EmitOpcode(OP_IFNOT, e, nullptr);
		ParseStatement();
		// The distance is computed before the goto is appended, when NumStatements() is still the
		// goto's own index. With start 10, the test at 12 and this goto at 20, it is -10, and the
		// test's exit below is 21 - 12 = 9.
		EmitOpcode(OP_GOTO, JumpConstant(start - program.NumStatements()), nullptr);
		program.GetStatement(patch).b = JumpConstant(program.NumStatements() - patch);
	}
	PatchLoop(start, start);
	loopDepth--;
}

// The code is laid out as start, condition, exit test, body test, step, jump to the condition,
// body, jump to the step. With the condition at 10 the tests are at 11 and 12, the step at 13 and
// its goto at 14 (-4). A body at 15 to 17 ends in a goto at 18 (-5); the body test jumps 3 and the
// exit test 8.
void kaCompiler::ParseForStatement() {
	loopDepth++;
	const int start = program.NumStatements();
	ExpectToken("(");
	if (!TokenIs(";")) {
		do {
			GetExpression(7);
		} while (CheckToken(","));
	}
	ExpectToken(";");

	const int condStart = program.NumStatements();
	kaVarDef *e = GetExpression(7);
	ExpectToken(";");
	const int exitJump = program.NumStatements();
	EmitOpcode(OP_IFNOT, e, nullptr);

	int continuePos;
	if (!TokenIs(")")) {
		// the step comes first in the code: the test jumps over it into the body
		const int bodyJump = program.NumStatements();
		EmitOpcode(OP_IF, e, nullptr);
		continuePos = program.NumStatements();
		do {
			GetExpression(7);
		} while (CheckToken(","));
		ExpectToken(")");
		EmitOpcode(OP_GOTO, JumpConstant(condStart - program.NumStatements()), nullptr);
		program.GetStatement(bodyJump).b = JumpConstant(program.NumStatements() - bodyJump);
	} else {
		NextToken();
		// Without a step the body follows the exit test directly, so no second test is needed and
		// a continue goes back to the condition.
		continuePos = condStart;
	}

	ParseStatement();
	EmitOpcode(OP_GOTO, JumpConstant(continuePos - program.NumStatements()), nullptr);
	program.GetStatement(exitJump).b = JumpConstant(program.NumStatements() - exitJump);
	PatchLoop(start, continuePos);
	loopDepth--;
}

void kaCompiler::ParseDoWhileStatement() {
	loopDepth++;
	const int start = program.NumStatements();
	ParseStatement();
	ExpectToken("while");
	ExpectToken("(");
	kaVarDef *e = GetExpression(7);
	ExpectToken(")");
	ExpectToken(";");
	// The distance is worked out before the test is appended: with the body at 10 and the test at
	// 16 it is -6.
	EmitOpcode(OP_IF, e, JumpConstant(start - program.NumStatements()));
	PatchLoop(start, start);
	loopDepth--;
}

void kaCompiler::ParseIfStatement() {
	ExpectToken("(");
	kaVarDef *e = GetExpression(7);
	ExpectToken(")");
	const int ifNot = program.NumStatements();
	EmitOpcode(OP_IFNOT, e, nullptr);
	ParseStatement();
	if (CheckToken("else")) {
		const int jumpOver = program.NumStatements();
		AppendStatement(OP_GOTO);
		// Set after the goto is appended, so that a false condition lands behind it, on the else
		// branch. With the test at 10 and the goto at 14, the test jumps 5 to 15; an else branch
		// at 15 to 17 then gives the goto 18 - 14 = 4.
		program.GetStatement(ifNot).b = JumpConstant(program.NumStatements() - ifNot);
		ParseStatement();
		program.GetStatement(jumpOver).a = JumpConstant(program.NumStatements() - jumpOver);
	} else {
		program.GetStatement(ifNot).b = JumpConstant(program.NumStatements() - ifNot);
	}
}
