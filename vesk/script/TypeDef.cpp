// Type records and the fifteen built-in kinds with their companion definitions.
#include "vesk/script/ScriptTypes.h"

#include <climits>
#include <cmath>

// The type records first, then the definitions, each in kind order: a record
// names its companion by address only, so the order of construction is free
// but fixed.
kaTypeDef type_void(ev_void, &def_void, "void", 0, nullptr);
kaTypeDef type_scriptevent(ev_scriptevent, &def_scriptevent, "scriptevent", 4, nullptr);
kaTypeDef type_namespace(ev_namespace, &def_namespace, "namespace", 4, nullptr);
// Sizes are bytes in script memory, not C++ sizes. A string takes its full buffer of
// MAX_STRING_LEN bytes, whatever the length of its text.
kaTypeDef type_string(ev_string, &def_string, "string", MAX_STRING_LEN, nullptr);
kaTypeDef type_float(ev_float, &def_float, "float", 4, nullptr);
// Three floats of 4 bytes each.
kaTypeDef type_vector(ev_vector, &def_vector, "vector", 12, nullptr);
kaTypeDef type_entity(ev_entity, &def_entity, "entity", 4, nullptr);
kaTypeDef type_field(ev_field, &def_field, "field", 4, nullptr);
// The one built-in record with a related type: for a function that is the return type, so
// ReturnType on it gives void and not null.
kaTypeDef type_function(ev_function, &def_function, "function", 4, &type_void);
kaTypeDef type_virtualfunction(ev_virtualfunction, &def_virtualfunction, "virtual function", 4, nullptr);
kaTypeDef type_pointer(ev_pointer, &def_pointer, "pointer", 4, nullptr);
// The 4 bytes are those of a reference to an object, which ReferenceSize and AddField use for all
// object types.
kaTypeDef type_object(ev_object, &def_object, "object", 4, nullptr);
kaTypeDef type_jumpoffset(ev_jumpoffset, &def_jumpoffset, "<jump>", 4, nullptr);
kaTypeDef type_argsize(ev_argsize, &def_argsize, "<argsize>", 4, nullptr);
kaTypeDef type_boolean(ev_boolean, &def_boolean, "boolean", 4, nullptr);

// Each definition points back at its type record, which closes the link in both directions.
kaVarDef def_void(&type_void);
kaVarDef def_scriptevent(&type_scriptevent);
kaVarDef def_namespace(&type_namespace);
kaVarDef def_string(&type_string);
kaVarDef def_float(&type_float);
kaVarDef def_vector(&type_vector);
kaVarDef def_entity(&type_entity);
kaVarDef def_field(&type_field);
kaVarDef def_function(&type_function);
kaVarDef def_virtualfunction(&type_virtualfunction);
kaVarDef def_pointer(&type_pointer);
kaVarDef def_object(&type_object);
kaVarDef def_jumpoffset(&type_jumpoffset);
kaVarDef def_argsize(&type_argsize);
kaVarDef def_boolean(&type_boolean);


// A variable of an object type holds a reference, so it takes the size of type_object however many
// fields the object has. Types that are not objects fail the Inherits test and give their own
// size.
int ReferenceSize(const kaTypeDef *type) {
	return type->Inherits(&type_object) ? type_object.Size() : type->Size();
}

// Converting NaN or an out-of-range float to int is undefined in C++, so those cases are settled
// before the cast.
int ScriptFloatToInt(float f) {
	if (std::isnan(f)) {
		return 0;
	}
	// The limit is 2 to the power 31, which a float holds exactly, whereas INT_MAX has no exact
	// float. The largest float below it is 2147483520, which still fits an int.
	if (f >= 2147483648.0f) {
		return INT_MAX;
	}
	if (f <= -2147483648.0f) {
		return INT_MIN;
	}
	// The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
	return int(f);
}

// ---------------------------------------------------------------- kaTypeDef

kaTypeDef::kaTypeDef(etype_t etype, kaVarDef *edef, const char *ename, int esize, kaTypeDef *related)
	: def(edef), type(etype), name(ename), size(esize), relatedType(related) {
	// The lists grow one entry at a time, which keeps the many small records from holding unused
	// room.
	parmTypes.SetGranularity(1);
	parmNames.SetGranularity(1);
	functions.SetGranularity(1);
}

// The members get plain starting values only so that the assignment in the body has a valid object
// to write to; it then copies everything.
kaTypeDef::kaTypeDef(const kaTypeDef &other) : def(nullptr), type(ev_void), size(0), relatedType(nullptr) {
	*this = other;
}

kaTypeDef::kaTypeDef(kaTypeDef &&other)
	: def(other.def), type(other.type), name(other.name), size(other.size), relatedType(other.relatedType) {
	// The new lists are empty, so swapping takes over the other record's lists without copying and
	// leaves it with empty ones. Its kind, name and size remain.
	parmTypes.Swap(other.parmTypes);
	parmNames.Swap(other.parmNames);
	functions.Swap(other.functions);
}

kaTypeDef &kaTypeDef::operator=(const kaTypeDef &other) {
	if (this == &other) {
		return *this;
	}
	type = other.type;
	def = other.def;
	name = other.name;
	size = other.size;
	relatedType = other.relatedType;
	// The lists hold pointers to types and functions, so the copy refers to the same records as
	// the original; only the names are duplicated.
	parmTypes = other.parmTypes;
	parmNames = other.parmNames;
	functions = other.functions;
	return *this;
}

// relatedType has a different meaning for each kind: superclass, return type, field type or
// pointed-to type. The accessors check the kind first, so that one meaning is not read as another.
// The root object type has no superclass and gives null.
kaTypeDef *kaTypeDef::SuperClass() const {
	if (type != ev_object) {
		throw kaCompileError("kaTypeDef::SuperClass : tried to get superclass of a non-object type");
	}
	return relatedType;
}

kaTypeDef *kaTypeDef::ReturnType() const {
	if (type != ev_function) {
		throw kaCompileError("kaTypeDef::ReturnType: tried to get return type on non-function type");
	}
	return relatedType;
}

void kaTypeDef::SetReturnType(kaTypeDef *returnType) {
	if (type != ev_function) {
		throw kaCompileError("kaTypeDef::SetReturnType: tried to set return type on non-function type");
	}
	relatedType = returnType;
}

kaTypeDef *kaTypeDef::FieldType() const {
	if (type != ev_field) {
		throw kaCompileError("kaTypeDef::FieldType: tried to get field type on non-field type");
	}
	return relatedType;
}

void kaTypeDef::SetFieldType(kaTypeDef *fieldType) {
	if (type != ev_field) {
		throw kaCompileError("kaTypeDef::SetFieldType: tried to set return type on non-function type");
	}
	relatedType = fieldType;
}

kaTypeDef *kaTypeDef::PointerType() const {
	if (type != ev_pointer) {
		throw kaCompileError("kaTypeDef::PointerType: tried to get pointer type on non-pointer");
	}
	return relatedType;
}

void kaTypeDef::SetPointerType(kaTypeDef *pointerType) {
	if (type != ev_pointer) {
		throw kaCompileError("kaTypeDef::SetPointerType: tried to set type on non-pointer");
	}
	relatedType = pointerType;
}

// Types and names are parallel lists, so entry i of one belongs to entry i of the other, and both
// must be appended together.
void kaTypeDef::AddFunctionParm(kaTypeDef *parmType, const char *parmName) {
	if (type != ev_function) {
		throw kaCompileError("kaTypeDef::AddFunctionParm : tried to add parameter on non-function type");
	}
	parmTypes.Append(parmType);
	parmNames.Append(kaStr(parmName));
}

// Only ever enlarges the lists, so a count below the present allocation can't cut off parameters
// already added.
void kaTypeDef::ReserveParameters(int count) {
	if (count > parmTypes.NumAllocated()) {
		parmTypes.Resize(count);
	}
	if (count > parmNames.NumAllocated()) {
		parmNames.Resize(count);
	}
}

void kaTypeDef::AddField(kaTypeDef *fieldType, const char *fieldName) {
	if (type != ev_object) {
		throw kaCompileError("kaTypeDef::AddField : tried to add field to non-object type");
	}
	// Read before anything is appended: FieldType throws if the type given is not a field, and the
	// record is then still unchanged.
	kaTypeDef *valueType = fieldType->FieldType();
	parmTypes.Append(fieldType);
	parmNames.Append(kaStr(fieldName));
	// The same rule as in ReferenceSize. Adding a float, a vector and an object field enlarges the
	// object by 4 + 12 + 4 = 20 bytes.
	size += valueType->Inherits(&type_object) ? type_object.Size() : valueType->Size();
}

// Compares addresses, not names, so an overridden function is no longer found once AddFunction has
// replaced it. Returns -1 if there is no match.
int kaTypeDef::GetFunctionNumber(const function_t *func) const {
	for (int i = 0; i < functions.Num(); i++) {
		if (functions[i] == func) {
			return i;
		}
	}
	return -1;
}

// An override takes over the slot of the function it replaces, so the number stays the same across
// subclasses. If the table holds init and think, a subclass's own think goes into slot 1. A
// function with the same name but other parameters gets a new slot.
void kaTypeDef::AddFunction(const function_t *func) {
	for (int i = 0; i < functions.Num(); i++) {
		const function_t *entry = functions[i];
		if (strcmp(entry->def->Name(), func->def->Name()) != 0) {
			continue;
		}
		if (entry->type == func->type || func->type->MatchesVirtualFunction(*entry->type)) {
			functions[i] = func;
			return;
		}
	}
	functions.Append(func);
}

// A type inherits from itself too. The walk follows the superclass links until they end in null,
// and kinds other than objects give false even for themselves.
bool kaTypeDef::Inherits(const kaTypeDef *base) const {
	if (type != ev_object) {
		return false;
	}
	for (const kaTypeDef *t = this; t; t = t->relatedType) {
		if (t == base) {
			return true;
		}
	}
	return false;
}

// Two separate records match if kind, related type and parameter types agree. The parts are
// compared by address, and names and sizes play no part.
bool kaTypeDef::MatchesType(const kaTypeDef &other) const {
	if (this == &other) {
		return true;
	}
	if (type != other.type || relatedType != other.relatedType || parmTypes.Num() != other.parmTypes.Num()) {
		return false;
	}
	for (int i = 0; i < parmTypes.Num(); i++) {
		if (parmTypes[i] != other.parmTypes[i]) {
			return false;
		}
	}
	return true;
}

bool kaTypeDef::MatchesFunction(const kaTypeDef *returnType, const kaTypeDef *self,
	const kaList<kaTypeDef *> &parms) const {
	// With self given, the declared parameters start one place later: self and two parms need
	// three entries, and parms[0] is compared with parmTypes[1].
	const int first = int(self != nullptr);
	if (type != ev_function || relatedType != returnType || parmTypes.Num() != first + parms.Num()) {
		return false;
	}
	if (self && parmTypes[0] != self) {
		return false;
	}
	for (int i = 0; i < parms.Num(); i++) {
		if (parmTypes[first + i] != parms[i]) {
			return false;
		}
	}
	return true;
}

// Like MatchesType except for the first parameter, and not symmetric: the subclass's function
// matches that of its base, but not the other way round. AddFunction therefore asks the new
// function about the existing entry.
bool kaTypeDef::MatchesVirtualFunction(const kaTypeDef &other) const {
	if (this == &other) {
		return true;
	}
	if (type != other.type || relatedType != other.relatedType || parmTypes.Num() != other.parmTypes.Num()) {
		return false;
	}
	for (int i = 0; i < parmTypes.Num(); i++) {
		if (i == 0) {
			// "self" of an overriding member function is the subclass
			if (parmTypes[0]->Type() != ev_object || !parmTypes[0]->Inherits(other.parmTypes[0])) {
				return false;
			}
		} else if (parmTypes[i] != other.parmTypes[i]) {
			return false;
		}
	}
	return true;
}

int kaTypeDef::Allocated() const {
	int bytes = name.Allocated() + parmTypes.Allocated() + parmNames.Allocated() + functions.Allocated();
	// The list's own figure covers the array of strings, so the text that each name holds is added
	// separately. The types and functions pointed to are not counted, as they are records of their
	// own.
	for (int i = 0; i < parmNames.Num(); i++) {
		bytes += parmNames[i].Allocated();
	}
	return bytes;
}
