// The records of a compiled script program: the value kinds with their fifteen
// built-in type records, type records of functions, objects, fields and
// pointers, definitions (every named or anonymous thing the compiler makes),
// name entries, compiled functions, statements and immediate values.
//
// Sizes are those of script values in the script's own data areas (global
// data, object data blocks, the locals stack, call arguments); the language
// fixes them, not the host machine.
#pragma once

#include <cstdint>

#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaEventDef;
class kaFile;
class kaVarDef;
class kaVarDefName;
struct function_t;

// The kinds of script values.
enum etype_t {
	ev_void = 0,
	ev_scriptevent,
	ev_namespace,
	ev_string,
	ev_float,
	ev_vector,
	ev_entity,
	ev_field,
	ev_function,
	ev_virtualfunction,
	ev_pointer,
	ev_object,
	ev_jumpoffset,
	ev_argsize,
	ev_boolean,
};

// A string value: at most 127 characters and the terminator.
const int MAX_STRING_LEN = 128;

// What a definition holds.
enum {
	vs_unset = 0,     // nothing assigned yet
	vs_variable = 1,  // a global given an initial value
	vs_constant = 2,  // immediates and functions
	vs_stack = 3,     // a parameter, local or temporary on the locals stack
};

// The compiler's only exception; it ends a compilation at once.
class kaCompileError : public kaException {
public:
	explicit kaCompileError(const char *text, errorCause_t cause = CAUSE_UNSPECIFIED)
		: kaException(text, ERR_COMPILE, cause) {}
};

// An immediate value: three 32-bit words.
union eval_s {
	const char *stringPtr;  // the characters of a string
	float floatValue;
	float vector[3];
	function_t *function;
	int intValue;           // entity number plus one, boolean, table index, jump, argument bytes
};

// What a definition's value is, by where it lives (see kaVarDef).
union varValue_s {
	byte *bytePtr;           // a global: its slice of the global data area
	function_t *functionPtr; // a function definition: its record
	int stackOffset;         // vs_stack: the offset in the function's frame
	int ptrOffset;           // a member: the offset in the object's data block
	int virtualFunction;     // a virtual-function immediate: the table index
	int jumpOffset;          // a jump-offset immediate: the statement distance
	int argSize;             // an argsize immediate: the argument bytes
};

class kaTypeDef {
public:
	kaTypeDef(etype_t etype, kaVarDef *edef, const char *ename, int esize, kaTypeDef *related);
	kaTypeDef(const kaTypeDef &other);
	// Takes other's lists as they are (same contents and room); other keeps
	// its name and scalars and is left with empty lists.
	kaTypeDef(kaTypeDef &&other);
	kaTypeDef &operator=(const kaTypeDef &other);

	etype_t Type() const { return type; }
	const char *Name() const { return name.c_str(); }
	int Size() const { return size; }
	void SetName(const char *newName) { name = newName; }

	// The kind-restricted accessors throw kaCompileError on a wrong kind.
	kaTypeDef *SuperClass() const;
	kaTypeDef *ReturnType() const;
	void SetReturnType(kaTypeDef *returnType);
	kaTypeDef *FieldType() const;
	void SetFieldType(kaTypeDef *fieldType);
	kaTypeDef *PointerType() const;
	void SetPointerType(kaTypeDef *pointerType);
	// The related type whatever the kind (null for most kinds).
	kaTypeDef *RelatedType() const { return relatedType; }

	// A parameter of a function type.
	void AddFunctionParm(kaTypeDef *parmType, const char *parmName);
	// Room for count parameters in all, so that adding them reallocates nothing.
	void ReserveParameters(int count);
	// A member of an object type; its value takes the size of the field's
	// value type (4 for object references).
	void AddField(kaTypeDef *fieldType, const char *fieldName);

	int NumParameters() const { return parmTypes.Num(); }
	kaTypeDef *GetParmType(int parmNumber) const { return parmTypes[parmNumber]; }
	const char *GetParmName(int parmNumber) const { return parmNames[parmNumber].c_str(); }

	// The function table of an object type, used by virtual calls.
	int NumFunctions() const { return functions.Num(); }
	const function_t *GetFunction(int funcNumber) const { return functions[funcNumber]; }
	int GetFunctionNumber(const function_t *func) const;
	// Replaces the inherited entry the function overrides, else appends it.
	void AddFunction(const function_t *func);

	// An object type that is base or reaches it through its superclasses.
	bool Inherits(const kaTypeDef *base) const;
	// The same record, or the same kind, related type and parameter types.
	bool MatchesType(const kaTypeDef &other) const;
	// Whether MatchesType would hold against the function type of the return
	// type, "self" (null for none) and parameters, without building it.
	bool MatchesFunction(const kaTypeDef *returnType, const kaTypeDef *self, const kaList<kaTypeDef *> &parms) const;
	// MatchesType, except that the first parameter ("self") may be a subclass.
	bool MatchesVirtualFunction(const kaTypeDef &other) const;

	// Heap bytes held by the record.
	int Allocated() const;

	kaVarDef *def;  // the definition naming the type; null for anonymous types

private:
	etype_t type;
	kaStr name;
	int size;
	kaTypeDef *relatedType;  // return, field value, superclass or pointer target type
	kaList<kaTypeDef *> parmTypes;
	kaList<kaStr> parmNames;
	kaList<const function_t *> functions;
};

class kaVarDef {
	friend class kaVarDefName;

public:
	explicit kaVarDef(kaTypeDef *typeptr = nullptr);
	~kaVarDef();
	kaVarDef(const kaVarDef &) = delete;
	kaVarDef &operator=(const kaVarDef &) = delete;

	const char *Name() const;
	// The name qualified by the enclosing scopes ("a::b::name"); lives in va's buffers.
	const char *GlobalName() const;
	// The same text appended to out, without the formatter (and not cut at
	// va's buffer size).
	void AppendGlobalName(kaStr &out) const;

	void SetTypeDef(kaTypeDef *type) { typeDef = type; }
	kaTypeDef *TypeDef() const { return typeDef; }
	etype_t Type() const { return typeDef ? typeDef->Type() : ev_void; }

	// 0 when otherScope is null or this definition's scope is not on its
	// chain, else 1 plus the steps up from otherScope to that scope.
	int DepthOfScope(const kaVarDef *otherScope) const;

	void SetFunction(function_t *func);
	// Writes an object reference (entity number plus one, 0 for none).
	void SetObject(int reference);
	void SetValue(const eval_s &eval, bool constant);
	void SetString(const char *string, bool constant);

	kaVarDef *Next() const { return next; }
	// The next older definition of the same name made in a namespace.
	kaVarDef *NextInNamespace() const { return nextInNamespace; }
	// The record of a function definition; null for any other definition
	// and for one whose record was never made.
	function_t *FunctionRecord() const {
		return Type() == ev_function && state == vs_constant ? value.functionPtr : nullptr;
	}

	// A one-line description: its kind, where it lives, a constant's value.
	void PrintInfo(kaFile *file, int instructionPointer) const;

	int index = 0;                 // position in the program's definition list
	varValue_s value;
	kaVarDef *scope = nullptr;     // namespace, object type or function enclosing it
	int useCount = 0;
	int state = vs_unset;

private:
	kaTypeDef *typeDef;
	kaVarDefName *nameList = nullptr;
	kaVarDef *next = nullptr;      // the next older definition of the same name
	kaVarDef *nextInNamespace = nullptr;
};

// The chain of every definition of one name, newest first, and the shorter
// chain of those among them made in a namespace (the globals), which a
// lookup from any scope may see.
class kaVarDefName {
public:
	explicit kaVarDefName(const char *n) : name(n) {}

	const char *Name() const { return name.c_str(); }
	kaVarDef *GetDefs() const { return defs; }
	kaVarDef *GetNamespaceDefs() const { return namespaceDefs; }

	void AddDef(kaVarDef *def);
	void RemoveDef(kaVarDef *def);

private:
	kaStr name;
	kaVarDef *defs = nullptr;
	kaVarDef *namespaceDefs = nullptr;
};

// A compiled function, or the stub of a script event.
struct function_t {
	function_t() { Clear(); }

	void Clear();
	int Allocated() const { return name.Allocated() + parmSize.Allocated(); }
	void SetName(const char *text) { name = text; }
	const char *Name() const { return name.c_str(); }

	kaStr name;                       // the definition's global name
	const kaEventDef *eventdef;       // the engine event of a stub, else null
	kaVarDef *def;
	const kaTypeDef *type;
	int firstStatement;               // 0 while no body is compiled
	int numStatements;                // the body with its closing RETURN
	int parmTotal;                    // parameter bytes (objects count 4)
	int locals;                       // frame bytes: parameters, locals, temporaries
	int filenum;
	kaList<int> parmSize;             // bytes of each parameter
};

struct statement_s {
	unsigned short op;          // index into the opcode table
	unsigned short flags;       // 1: an object call compiled before its callee's body
	unsigned short linenumber;
	unsigned short file;        // index into the program's file list
	kaVarDef *a;
	kaVarDef *b;
	kaVarDef *c;
};

// A statement as the interpreter runs it: its operands' values copied from
// their definitions, with a bit for each operand that lives on the locals
// stack (then the value is its frame offset), so that reading an operand
// does not go through its definition.
struct resolvedStatement_s {
	enum { A_ON_STACK = 1, B_ON_STACK = 2, C_ON_STACK = 4 };
	varValue_s a;
	varValue_s b;
	varValue_s c;
	unsigned short op;
	unsigned short onStack;
	// What the interpreter runs when nothing watches the statements: op, or
	// a pair of this statement and the next one in one step (RUN_ in
	// Opcodes.h). The next record holds the second statement's operands.
	unsigned short run;
};

// The built-in type records and their companion definitions, shared by every
// program. Only type_pointer changes: the compiler retargets it for each
// assignment through a member.
extern kaTypeDef type_void;
extern kaTypeDef type_scriptevent;
extern kaTypeDef type_namespace;
extern kaTypeDef type_string;
extern kaTypeDef type_float;
extern kaTypeDef type_vector;
extern kaTypeDef type_entity;
extern kaTypeDef type_field;
extern kaTypeDef type_function;
extern kaTypeDef type_virtualfunction;
extern kaTypeDef type_pointer;
extern kaTypeDef type_object;
extern kaTypeDef type_jumpoffset;
extern kaTypeDef type_argsize;
extern kaTypeDef type_boolean;

extern kaVarDef def_void;
extern kaVarDef def_scriptevent;
extern kaVarDef def_namespace;
extern kaVarDef def_string;
extern kaVarDef def_float;
extern kaVarDef def_vector;
extern kaVarDef def_entity;
extern kaVarDef def_field;
extern kaVarDef def_function;
extern kaVarDef def_virtualfunction;
extern kaVarDef def_pointer;
extern kaVarDef def_object;
extern kaVarDef def_jumpoffset;
extern kaVarDef def_argsize;
extern kaVarDef def_boolean;

// Bytes a value of the type takes as a parameter, local or member: object
// references take 4 whatever the size of their type's data block.
int ReferenceSize(const kaTypeDef *type);

// Float to integer toward zero as the script does it: NaN gives 0 and values
// past the range the nearest end, so no conversion can trap.
int ScriptFloatToInt(float f);
