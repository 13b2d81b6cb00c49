// The script program: its records, storage, lookups, compilation, restart
// and checksum.
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/Program.h"

#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "kalib/MD4.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "vesk/script/Compiler.h"
#include "vesk/script/Opcodes.h"
#include "vesk/script/Thread.h"

// A game's scripts declare thousands of names and types; 1024 buckets gave
// chains of several names, each compared by text on every lookup.
const int NAME_BUCKETS = 16384;

namespace {
// The temporaries' name, hashed once.
const kaDefName resultDefName("<RESULT>");
}  // namespace

kaProgram::kaProgram()
	: typeNameHash(NAME_BUCKETS, 1024), typeSignatureHash(NAME_BUCKETS, 1024), varDefNameHash(NAME_BUCKETS, 1024) {
	types.SetGranularity(16);
	varDefNames.SetGranularity(16);
	varDefs.SetGranularity(16);
	varDefNameHash.SetGranularity(1024);
	// Nothing is allocated yet, so this call just gives the counts, the marks and the cached
	// definition pointers their empty values and zeroes the global memory.
	FreeData();
}

kaProgram::~kaProgram() {
	FreeData();
}

// ---------------------------------------------------------------- types

namespace {

// What a type keeps for life: its name, kind and related type, and a
// function type's first parameter ("self" of a member function; null for
// none).
int SignatureKeyOf(const char *name, etype_t type, const kaTypeDef *related, const kaTypeDef *firstParm) {
	// Addresses go into the key, so it means something only within one run of the program. A
	// type's name, kind, related type and first parameter must not change once it is in the index:
	// CutBack works the key out again to remove the entry, and would look in another bucket.
	uint64_t key = uint64_t(unsigned(kaStr::Hash(name))) * 31u + uint64_t(type);
	key = key * 31u + uint64_t(reinterpret_cast<uintptr_t>(related));
	if (firstParm) {
		key = key * 31u + uint64_t(reinterpret_cast<uintptr_t>(firstParm));
	}
	// The upper half is folded in so that the high bits of the addresses count too, and the mask
	// keeps the key from being negative.
	return int((key ^ (key >> 32)) & 0x7fffffff);
}

}  // namespace

// The result must equal the key GetFunctionType works out from its separate arguments, or a
// function type added through one path would not be found through the other.
int kaProgram::SignatureKey(const kaTypeDef &type) const {
	const bool hasFirst = type.Type() == ev_function && type.NumParameters() > 0;
	return SignatureKeyOf(type.Name(), type.Type(), type.RelatedType(), hasFirst ? type.GetParmType(0) : nullptr);
}

kaTypeDef *kaProgram::AddType(kaTypeDef *type) {
	return AddType(type, SignatureKey(*type));
}

// Takes ownership: the type is deleted by FreeData or CutBack. Both hash indexes store the type's
// position in the list, which stays valid because types leave only from the end. While a
// compilation runs the type is also noted as new, so that BeforeChange need not save a copy of it.
kaTypeDef *kaProgram::AddType(kaTypeDef *type, int signatureKey) {
	Reserve(types);
	const int index = types.Append(type);
	typeNameHash.Add(typeNameHash.MakeKey(type->Name(), true), index);
	typeSignatureHash.Add(typeSignatureHash.MakeKey(signatureKey, 0), index);
	if (compiling) {
		newTypes.insert(type);
	}
	return type;
}

// Adds a copy without looking for an equal type first, so two equal types can stand side by side;
// GetType is the way to share one.
kaTypeDef *kaProgram::AllocType(const kaTypeDef &type) {
	return AddType(new kaTypeDef(type));
}

kaTypeDef *kaProgram::AllocType(etype_t etype, kaVarDef *edef, const char *ename, int esize, kaTypeDef *related) {
	return AddType(new kaTypeDef(etype, edef, ename, esize, related));
}

// Different signatures can share a key, so the key merely picks the candidates. The name is
// compared as well as the structure, which keeps apart types built alike, such as a plain float
// type and the "vector float" of vector components.
kaTypeDef *kaProgram::FindMatchingType(const kaTypeDef &type, int signatureKey) const {
	const int key = typeSignatureHash.MakeKey(signatureKey, 0);
	for (int i = typeSignatureHash.First(key); i != -1; i = typeSignatureHash.Next(i)) {
		kaTypeDef *t = types[i];
		if ((t == &type || t->MatchesType(type)) && strcmp(t->Name(), type.Name()) == 0) {
			return t;
		}
	}
	return nullptr;
}

// The key is worked out once and serves both the search and the insertion. Without allocate, null
// means there is no such type.
kaTypeDef *kaProgram::GetType(const kaTypeDef &type, bool allocate) {
	const int signatureKey = SignatureKey(type);
	kaTypeDef *found = FindMatchingType(type, signatureKey);
	if (found || !allocate) {
		return found;
	}
	return AddType(new kaTypeDef(type), signatureKey);
}

// Searches by the parts of the signature, so that no temporary type is built when the function
// type exists already. With a self of some object type and one float parameter, the first
// parameter is self and the count is 2; without self, the float comes first and the count is 1.
// Parameter names take no part in the match, so a type found keeps the names it was made with.
kaTypeDef *kaProgram::GetFunctionType(const char *name, kaTypeDef *returnType, kaTypeDef *self,
	const kaList<kaTypeDef *> &parmTypes, const kaList<kaStr> &parmNames) {
	const int numParms = int(self != nullptr) + parmTypes.Num();
	const kaTypeDef *first = self ? self : (parmTypes.Num() ? parmTypes[0] : nullptr);
	const int signatureKey = SignatureKeyOf(name, ev_function, returnType, first);
	const int key = typeSignatureHash.MakeKey(signatureKey, 0);
	for (int i = typeSignatureHash.First(key); i != -1; i = typeSignatureHash.Next(i)) {
		kaTypeDef *t = types[i];
		if (t->MatchesFunction(returnType, self, parmTypes) && strcmp(t->Name(), name) == 0) {
			return t;
		}
	}
	// the lists sized once, as large as appending one by one leaves them
	kaTypeDef *type = new kaTypeDef(ev_function, nullptr, name, type_function.Size(), returnType);
	type->ReserveParameters(numParms);
	if (self) {
		type->AddFunctionParm(self, "self");
	}
	// parmNames must hold a name for each entry of parmTypes, in the same order.
	for (int i = 0; i < parmTypes.Num(); i++) {
		type->AddFunctionParm(parmTypes[i], parmNames[i].c_str());
	}
	return AddType(type, signatureKey);
}

// Goes by name alone: where several types share a name, the first one in the hash chain is
// returned, whatever its kind.
kaTypeDef *kaProgram::FindType(const char *name) const {
	const int key = typeNameHash.MakeKey(name, true);
	for (int i = typeNameHash.First(key); i != -1; i = typeNameHash.Next(i)) {
		if (strcmp(types[i]->Name(), name) == 0) {
			return types[i];
		}
	}
	return nullptr;
}

// ---------------------------------------------------------------- definitions

inline kaVarDefName *kaProgram::NameEntry(const kaDefName &name) const {
	// the bucket of the name's hash, as MakeKey of the text gives
	const int key = varDefNameHash.MakeKey(name.hash, 0);
	for (int i = varDefNameHash.First(key); i != -1; i = varDefNameHash.Next(i)) {
		if (strcmp(varDefNames[i]->Name(), name.text) == 0) {
			return varDefNames[i];
		}
	}
	return nullptr;
}

kaVarDef *kaProgram::GetDefList(const kaDefName &name) const {
	const kaVarDefName *entry = NameEntry(name);
	return entry ? entry->GetDefs() : nullptr;
}

// FindFreeResultDef hands resultDefName itself down to here, so comparing the text pointers is
// enough to recognise a temporary and skip the hash lookup. The same text at another address takes
// the longer way and ends in the same entry.
void kaProgram::AddDefToNameList(kaVarDef *def, const kaDefName &name) {
	if (resultNames && name.text == resultDefName.text) {
		resultNames->AddDef(def);
		return;
	}
	if (kaVarDefName *entry = NameEntry(name)) {
		entry->AddDef(def);
		return;
	}
	kaVarDefName *entry = new kaVarDefName(name.text);
	Reserve(varDefNames);
	const int index = varDefNames.Append(entry);
	varDefNameHash.Add(varDefNameHash.MakeKey(name.hash, 0), index);
	entry->AddDef(def);
}

// Makes a definition without storage; the caller must set its value and, for a local, its state.
// The index is the definition's place in varDefs, which GetDef's early stop, FreeDef and the
// checksum depend on.
kaVarDef *kaProgram::AllocVarDef(kaTypeDef *type, const kaDefName &name, kaVarDef *scope) {
	Reserve(varDefs);
	kaVarDef *def = new (varDefPool.Alloc()) kaVarDef(type);
	def->scope = scope;
	def->useCount = 1;
	def->index = varDefs.Append(def);
	AddDefToNameList(def, name);
	return def;
}

// Hands out global memory by moving a counter up; a request that ends exactly at MAX_GLOBALS still
// fits. Single slices are not given back: Undo, Restart and FreeData set the whole counter. Undo
// leaves the old bytes in place, so the slice must be zeroed here.
byte *kaProgram::ReserveMem(int size) {
	if (size < 0 || numVariables + size > MAX_GLOBALS) {
		throw kaCompileError(va("Exceeded global memory size (%i bytes)", MAX_GLOBALS));
	}
	byte *res = &variables[numVariables];
	numVariables += size;
	memset(res, 0, size_t(size));
	return res;
}

void kaProgram::TakeGlobalSlice(kaVarDef *def, int size) {
	def->value.bytePtr = ReserveMem(size);
}

namespace {

bool IsFunctionScope(const kaVarDef *scope) {
	return scope->Type() == ev_function;
}

bool IsObjectScope(const kaVarDef *scope) {
	return scope->TypeDef()->Inherits(&type_object);
}

}  // namespace

// With storage, the component goes through AllocDef and gets a place of its own. Without it, the
// caller must point the component into its vector's memory.
kaVarDef *kaProgram::ComponentDef(const char *name, char axis, kaTypeDef *type, kaVarDef *scope, bool constant,
	bool withStorage) {
	// "name_x": put together directly, a formatted print costs more than the definition
	kaStr element(name);
	element += '_';
	element += axis;
	return withStorage ? AllocDef(type, element.c_str(), scope, constant) : AllocVarDef(type, element.c_str(), scope);
}

// Finishes a vector definition that AllocDef has already registered. Besides the vector itself it
// defines name_x, name_y and name_z, which share the vector's bytes, so a write through either is
// seen by the other.
kaVarDef *kaProgram::AllocVectorDef(kaVarDef *def, kaTypeDef *type, const char *name, kaVarDef *scope,
	bool constant) {
	// A temporary gets stack room but no named components, which is why FreeDef must cope with a
	// vector whose components are not found.
	if (strcmp(name, "<RESULT>") == 0) {
		assert(IsFunctionScope(scope));
		def->state = vs_stack;
		def->value.stackOffset = scope->value.functionPtr->locals;
		scope->value.functionPtr->locals += type->Size();
		return def;
	}
	const char *axes = "xyz";
	if (IsObjectScope(scope)) {
		// the member and its three float aliases at +0, +4 and +8
		kaTypeDef *floatField = GetType(kaTypeDef(ev_field, nullptr, "float field", type_field.Size(), &type_float), true);
		// The object type does not grow here. Its size is the offset of the next member, so the
		// type must have taken in this field before another member is defined, or both would get
		// the same offset.
		def->value.ptrOffset = scope->TypeDef()->Size();
		kaVarDef *prev = nullptr;
		for (int i = 0; i < 3; i++) {
			kaVarDef *component = ComponentDef(name, axes[i], floatField, scope, constant, true);
			if (prev) {
				// AllocDef gave this component the object's present size, which is right for x
				// alone. For a member at offset 12, x keeps 12, y becomes 12 + 4 = 16 and z 16 + 4
				// = 20.
				component->value.ptrOffset = prev->value.ptrOffset + type_float.Size();
			}
			prev = component;
		}
		return def;
	}
	// The type has size 0 because the components own no memory. A local vector at stack offset 8
	// has its components at 8, 12 and 16, and the function's locals grow once, by the vector's
	// size.
	kaTypeDef *vectorFloat = GetType(kaTypeDef(ev_float, &def_float, "vector float", 0, nullptr), true);
	kaVarDef *components[3];
	for (int i = 0; i < 3; i++) {
		components[i] = ComponentDef(name, axes[i], vectorFloat, scope, constant, false);
	}
	if (IsFunctionScope(scope)) {
		def->state = vs_stack;
		def->value.stackOffset = scope->value.functionPtr->locals;
		scope->value.functionPtr->locals += type->Size();
		for (int i = 0; i < 3; i++) {
			components[i]->value.stackOffset = def->value.stackOffset + i * type_float.Size();
		}
	} else {
		TakeGlobalSlice(def, type_vector.Size());
		for (int i = 0; i < 3; i++) {
			components[i]->value.bytePtr = def->value.bytePtr + i * type_float.Size();
		}
	}
	// The state tells whether the value is a stack offset or an address. ResolveStatement reads it
	// for each operand, so a component must agree with its vector.
	for (int i = 0; i < 3; i++) {
		components[i]->state = def->state;
	}
	return def;
}

// The scope decides where the definition lives: on the stack of a function, at an offset inside an
// object, or in global memory for other scopes. For a function scope the function record must be
// attached already, since its locals count is the next free offset.
kaVarDef *kaProgram::AllocDef(kaTypeDef *type, const kaDefName &name, kaVarDef *scope, bool constant) {
	kaVarDef *def = AllocVarDef(type, name, scope);
	if (type->Type() == ev_vector || (type->Type() == ev_field && type->FieldType()->Type() == ev_vector)) {
		return AllocVectorDef(def, type, name.text, scope, constant);
	}
	if (IsFunctionScope(scope)) {
		def->state = vs_stack;
		def->value.stackOffset = scope->value.functionPtr->locals;
		scope->value.functionPtr->locals += ReferenceSize(type);
	} else if (IsObjectScope(scope)) {
		def->value.ptrOffset = scope->TypeDef()->Size();
	} else {
		TakeGlobalSlice(def, type->Size());
	}
	return def;
}

// A null type accepts whatever is found. With a type given, a definition of another type throws
// kaCompileError, so a caller outside the compiler must be ready for that too. An unknown name or
// a null scope gives null.
kaVarDef *kaProgram::GetDef(const kaTypeDef *type, const kaDefName &name, const kaVarDef *scope) const {
	if (!scope) {
		return nullptr;
	}
	const kaVarDefName *entry = NameEntry(name);
	if (!entry) {
		return nullptr;
	}
	kaVarDef *bestDef = nullptr;
	if (scope->Type() != ev_namespace) {
		// a definition in the scope itself is nearest; it is younger than the
		// scope, so the walk ends at the older ones
		for (kaVarDef *def = entry->GetDefs(); def && def->index > scope->index; def = def->Next()) {
			if (def->scope == scope) {
				bestDef = def;
				break;
			}
		}
	}
	if (!bestDef) {
		// globals of the enclosing namespaces: the nearest, the newest of equals
		int bestDepth = 0;
		for (kaVarDef *def = entry->GetNamespaceDefs(); def; def = def->NextInNamespace()) {
			// A depth of 0 means the definition's scope does not enclose the one asked about.
			// Depths of 3, 1 and 1 in walking order select the second: 1 is below 3, but the third
			// is not below 1.
			const int depth = def->DepthOfScope(scope);
			if (depth && (!bestDef || depth < bestDepth)) {
				bestDef = def;
				bestDepth = depth;
			}
		}
	}
	if (type && bestDef && bestDef->TypeDef() != type) {
		throw kaCompileError(va("Type mismatch on redeclaration of %s", name.text));
	}
	return bestDef;
}

// A vector's components are freed first, looked up by their built names. Statements that still
// name the definition would be left with a dangling pointer, so the caller must know that nothing
// uses it any more.
void kaProgram::FreeDef(kaVarDef *def, const kaVarDef *scope) {
	if (def->Type() == ev_vector) {
		const char *axes = "xyz";
		for (int i = 0; i < 3; i++) {
			const kaStr element = kaStr::Format("%s_%c", def->Name(), axes[i]);
			kaVarDef *component = GetDef(nullptr, element.c_str(), scope);
			if (component) {
				FreeDef(component, scope);
			}
		}
	}
	const int index = def->index;
	assert(index >= 0 && index < varDefs.Num() && varDefs[index] == def);
	varDefs.RemoveIndex(index);
	// The definitions above have moved down by one and their indexes must follow. Of ten
	// definitions, freeing number 7 turns 8 and 9 into 7 and 8.
	for (int i = index; i < varDefs.Num(); i++) {
		varDefs[i]->index = i;
	}
	DeleteDef(def);
}

// Picks a temporary of the wanted type in the same scope for a statement's result, or makes a new
// one. The operands a and b are passed over so that the result never shares a place with them.
// Types are compared by address, so the type has to be the program's shared one.
kaVarDef *kaProgram::FindFreeResultDef(kaTypeDef *type, kaVarDef *scope, const kaVarDef *a, const kaVarDef *b) {
	// the chain's entry, once made, lives until FreeData
	if (!resultNames) {
		resultNames = NameEntry(resultDefName);
	}
	for (kaVarDef *def = resultNames ? resultNames->GetDefs() : nullptr; def; def = def->Next()) {
		if (def->scope != scope) {
			// temporaries are made only while a function body is compiled, so
			// those of the current function lead the chain
			if (def->scope->Type() == ev_function && scope->Type() == ev_function) {
				break;
			}
			continue;
		}
		if (def == a || def == b || def->TypeDef() != type) {
			continue;
		}
		// AllocVarDef starts the count at 1, so a temporary whose count has not risen since it was
		// made is left alone; one counted above 1 may be taken again.
		if (def->useCount <= 1) {
			continue;
		}
		return def;
	}
	return AllocDef(type, resultDefName, scope, false);
}

namespace {

// The index key of an immediate's value; false for a value that compares
// unequal to everything (a NaN) or a kind without a value to compare.
template <class Key>
bool MakeImmediateKey(const kaTypeDef *type, etype_t kind, const void *value, Key &key) {
	// Every part of the key is set anew, because the callers reuse one key object. Without this a
	// float's key could carry words or text left by an earlier vector or string.
	key.type = type;
	key.words[0] = key.words[1] = key.words[2] = 0;
	key.text.clear();
	switch (kind) {
	case ev_string: {
		// as stored: cut to MAX_STRING_LEN - 1 characters
		const char *text = static_cast<const char *>(value);
		// Two texts that differ only beyond the cut give the same key and so share a definition.
		key.text.assign(text, strnlen(text, MAX_STRING_LEN - 1));
		return true;
	}
	case ev_float:
	case ev_vector: {
		float v[3];
		const int n = kind == ev_vector ? 3 : 1;
		memcpy(v, value, sizeof(float) * size_t(n));
		for (int i = 0; i < n; i++) {
			// A NaN is the one float value that differs from itself.
			if (v[i] != v[i]) {
				return false;
			}
			// -0 equals 0
			if (v[i] == 0) {
				v[i] = 0;
			}
		}
		memcpy(key.words, v, sizeof(float) * size_t(n));
		return true;
	}
	case ev_entity:
	case ev_field:
	case ev_virtualfunction:
	case ev_jumpoffset:
	case ev_argsize:
		memcpy(key.words, value, sizeof(int));
		return true;
	default:
		return false;
	}
}

// Where an immediate definition keeps its value.
const void *ImmediateValue(const kaVarDef *def) {
	switch (def->Type()) {
	case ev_virtualfunction: return &def->value.virtualFunction;
	case ev_jumpoffset: return &def->value.jumpOffset;
	case ev_argsize: return &def->value.argSize;
	default: return def->value.bytePtr;
	}
}

bool IsImmediate(const kaVarDef *def) {
	return strcmp(def->Name(), "<IMMEDIATE>") == 0;
}

}  // namespace

// A false result means the value cannot be indexed at all. True says only that the search was
// made; its outcome is in found. A string is looked up by text, other kinds by the contents of
// eval.
bool kaProgram::LookupImmediate(const kaTypeDef *type, const eval_s &eval, const char *text, kaVarDef **found) const {
	kaImmediateIndex::Key &key = immediateKey;
	if (!MakeImmediateKey(type, type->Type(), type->Type() == ev_string ? static_cast<const void *>(text) : &eval, key)) {
		return false;
	}
	*found = immediateIndex.Find(key);
	return true;
}

// Reads the value back through the definition, so the value must be stored before this is called.
// Kinds and values without a key are left out of the index silently.
void kaProgram::IndexImmediate(kaVarDef *def) {
	kaImmediateIndex::Key &key = immediateKey;
	if (MakeImmediateKey(def->TypeDef(), def->Type(), ImmediateValue(def), key)) {
		immediateIndex.Set(key, def);
	}
}

// The key is rebuilt from the stored value, so the index entry has to go while the definition
// still exists.
void kaProgram::DeleteDef(kaVarDef *def) {
	kaImmediateIndex::Key &key = immediateKey;
	if (IsImmediate(def) && MakeImmediateKey(def->TypeDef(), def->Type(), ImmediateValue(def), key)) {
		immediateIndex.Remove(key, def);
	}
	DestroyDef(def);
}

// The definition was built in pool memory by placement new, so its destructor is called by hand
// and the memory goes back to the pool; a plain delete would hand it to the wrong allocator.
void kaProgram::DestroyDef(kaVarDef *def) {
	def->~kaVarDef();
	varDefPool.Free(reinterpret_cast<VarDefMemory *>(def));
}

// Writes the global named "$" plus the name, and does nothing when the scripts declare no such
// global. Entity references are stored one higher than the entity number so that 0 can mean none:
// entity 0 is stored as 1, entity 5 as 6, and a negative number as 0.
void kaProgram::SetEntity(const char *name, int entityNumber) {
	const kaStr defName = kaStr::Format("$%s", name);
	kaVarDef *def = GetDef(&type_entity, defName.c_str(), &def_namespace);
	if (def && def->state != vs_stack) {
		const int reference = entityNumber < 0 ? 0 : entityNumber + 1;
		memcpy(def->value.bytePtr, &reference, sizeof(reference));
	}
}

// Uses the same coding as SetEntity. BeginCompilation must have made returnDef before this is
// called.
void kaProgram::ReturnEntity(int entityNumber) {
	const int reference = entityNumber < 0 ? 0 : entityNumber + 1;
	memcpy(returnDef->value.bytePtr, &reference, sizeof(reference));
}

// ---------------------------------------------------------------- functions and statements

namespace {

// The longest text va's buffers hold; a longer global name is cut there.
const int VA_TEXT_MAX = 16383;

// The function's name is its definition's global name, built without the
// formatter (a tenth of a declaration's cost); a name too long for va's
// buffer takes va's cut text, as it always did.
void SetGlobalName(function_t &func, const kaVarDef &def) {
	kaStr name;
	def.AppendGlobalName(name);
	if (name.Length() > VA_TEXT_MAX) {
		func.name = def.GlobalName();
	} else {
		func.name = name;
	}
}

}  // namespace

// Each field is set here, because the slot may have been used by a function that was cut back. The
// definition keeps the record's address, and the record takes the current file number, so
// GetFilenum must have been called for the source first.
function_t &kaProgram::AllocFunction(kaVarDef *def) {
	if (functions.Num() >= MAX_FUNCS) {
		throw kaCompileError(va("Exceeded maximum allowed number of functions (%d)", MAX_FUNCS));
	}
	const int index = functions.Num();
	functions.SetNum(index + 1);
	function_t &func = functions[index];
	SetGlobalName(func, *def);
	func.eventdef = nullptr;
	func.def = def;
	func.type = def->TypeDef();
	func.firstStatement = 0;
	func.numStatements = 0;
	func.parmTotal = 0;
	func.locals = 0;
	func.filenum = filenum;
	func.parmSize.Clear();
	func.parmSize.SetGranularity(1);
	def->SetFunction(&func);
	return func;
}

statement_s *kaProgram::AllocStatement() {
	if (statements.Num() >= MAX_STATEMENTS) {
		throw kaCompileError(va("Exceeded maximum allowed number of statements (%d)", MAX_STATEMENTS));
	}
	const int index = statements.Num();
	statements.SetNum(index + 1);
	statement_s *st = &statements[index];
	// A slot freed by CutBack still holds its old statement, so it is cleared before reuse.
	memset(st, 0, sizeof(*st));
	return st;
}

namespace {

// For a stack definition the copied value is an offset into the frame, and the bit tells the
// interpreter so; otherwise the value can be used as it stands. A missing operand becomes a null
// pointer with no bit set.
void ResolveOperand(const kaVarDef *def, int bit, varValue_s &value, unsigned short &onStack) {
	if (!def) {
		value.bytePtr = nullptr;
		return;
	}
	value = def->value;
	if (def->state == vs_stack) {
		onStack |= bit;
	}
}

}  // namespace

// Turns the compiled statements into the interpreter's records on demand, catching up to the last
// statement in one go. The array is made once at full size, so pointers to its records stay valid
// when more statements are compiled. The unsigned comparison turns away negative indexes as well
// as those past the end.
const resolvedStatement_s *kaProgram::ResolveStatement(int index) {
	if (unsigned(index) >= unsigned(statements.Num())) {
		return nullptr;
	}
	if (!resolved) {
		resolved.reset(new resolvedStatement_s[MAX_STATEMENTS]);
	}
	// definitions keep their place for as long as the statements naming them
	for (; numResolved < statements.Num(); numResolved++) {
		const statement_s &st = statements[numResolved];
		resolvedStatement_s &rs = resolved[numResolved];
		rs.op = st.op;
		if (numResolved + 1 < statements.Num()) {
			const statement_s &next = statements[numResolved + 1];
			const int after = numResolved + 2 < statements.Num() ? statements[numResolved + 2].op : -1;
			// The test of st.c keeps two missing operands from counting as a result handed on:
			// without it a null c would equal a null a.
			rs.run = (unsigned short)PairedRun(st.op, next.op, st.c && next.a == st.c, after);
		} else {
			// The last statement has nothing to pair with yet. If more are compiled later it keeps
			// running alone, which gives the same result.
			rs.run = st.op;
		}
		rs.onStack = 0;
		ResolveOperand(st.a, resolvedStatement_s::A_ON_STACK, rs.a, rs.onStack);
		ResolveOperand(st.b, resolvedStatement_s::B_ON_STACK, rs.b, rs.onStack);
		ResolveOperand(st.c, resolvedStatement_s::C_ON_STACK, rs.c, rs.onStack);
	}
	return &resolved[index];
}

// Resolves a name such as "ns::sub::f" step by step: "ns" is found in the global namespace, "sub"
// inside it, and "f" is what remains from position 9. Returns null for an unknown qualifier or
// name, for something that is not a function, and for a function bound to an event.
const function_t *kaProgram::FindFunction(const char *name) const {
	assert(name);
	const kaVarDef *namespaceDef = &def_namespace;
	kaStr fullname = name;
	int start = 0;
	for (int pos = fullname.Find("::", true, start); pos >= 0; pos = fullname.Find("::", true, start)) {
		const kaStr qualifier = fullname.Mid(start, pos - start);
		const kaVarDef *def = GetDef(nullptr, qualifier.c_str(), namespaceDef);
		if (!def) {
			return nullptr;
		}
		start = pos + 2;
		namespaceDef = def;
		if (def->Type() != ev_namespace) {
			// an object type: the rest of the text is its member's name
			break;
		}
	}
	const kaStr funcName = fullname.Mid(start, fullname.Length() - start);
	const kaVarDef *def = GetDef(nullptr, funcName.c_str(), namespaceDef);
	const function_t *func = def ? def->FunctionRecord() : nullptr;
	return func && !func->eventdef ? func : nullptr;
}

// Walks from the given type up through its superclasses, so an override in a derived type is found
// before the version it replaces. The search stops short of def_object. Unlike the lookup by full
// name, this one also returns functions bound to events.
const function_t *kaProgram::FindFunction(const char *name, const kaTypeDef *type) const {
	for (const kaTypeDef *t = type; t && t->def && t->def != &def_object; t = t->SuperClass()) {
		const kaVarDef *def = GetDef(nullptr, name, t->def);
		if (def) {
			return def->FunctionRecord();
		}
	}
	return nullptr;
}

// ---------------------------------------------------------------- files

int kaProgram::GetFilenum(const char *name) {
	// asked for every token the compiler reads, nearly always of the file
	// asked for last: the C library's comparison is the quickest equality
	if (strcmp(filename.c_str(), name) == 0) {
		return filenum;
	}
	// A path that has no relative form is listed just as it was given.
	kaStr strippedName = fileSystem->OSPathToRelativePath(name);
	if (strippedName.IsEmpty()) {
		strippedName = name;
	}
	int index = -1;
	for (int i = 0; i < fileList.Num(); i++) {
		if (fileList[i] == strippedName) {
			index = i;
			break;
		}
	}
	if (index < 0) {
		index = fileList.Append(strippedName);
	}
	// The number stays current after the call: AllocFunction stamps it on new functions, and the
	// raw name is kept so that the next request for the same file ends at the comparison above.
	filenum = index;
	filename = name;
	return filenum;
}

const char *kaProgram::GetFilename(int num) const {
	assert(num >= 0 && num < fileList.Num());
	return fileList[num].c_str();
}

// ---------------------------------------------------------------- life cycle

void kaProgram::FreeData() {
	// newest first: each definition then leads its name's chain as it leaves
	for (int i = varDefs.Num() - 1; i >= 0; i--) {
		DestroyDef(varDefs[i]);
	}
	varDefs.Clear();
	// The index is emptied as a whole, which is why the loop above uses DestroyDef and builds no
	// key for each immediate.
	immediateIndex.Clear();
	for (int i = 0; i < varDefNames.Num(); i++) {
		delete varDefNames[i];
	}
	varDefNames.Clear();
	varDefNameHash.Clear();
	// These pointed at entries and definitions that have just been destroyed.
	resultNames = nullptr;
	returnDef = nullptr;
	returnStringDef = nullptr;
	sysDef = nullptr;
	for (int i = 0; i < types.Num(); i++) {
		delete types[i];
	}
	types.Clear();
	typeNameHash.Clear();
	typeSignatureHash.Clear();
	filenum = 0;
	numVariables = 0;
	memset(variables, 0, sizeof(variables));
	for (int i = 0; i < functions.Num(); i++) {
		functions[i].Clear();
	}
	functions.SetNum(0);
	statements.SetNum(0);
	// The array of resolved records is kept for the next program; resetting the count makes
	// ResolveStatement fill it again from the start.
	numResolved = 0;
	fileList.Clear();
	filename.Clear();
	markFunctions = 0;
	markStatements = 0;
	markTypes = 0;
	markDefs = 0;
	markFiles = 0;
}

void kaProgram::BeginCompilation() {
	FreeData();
	try {
		// statement 0 never begins a function, so a firstStatement of 0 means "no body"
		statement_s *st = AllocStatement();
		st->op = OP_RETURN;
		returnDef = AllocDef(&type_vector, "<RETURN>", &def_namespace, false);
		returnStringDef = AllocDef(&type_string, "<RETURN>", &def_namespace, false);
		sysDef = AllocDef(&type_void, "sys", &def_namespace, true);
	} catch (kaCompileError &err) {
		gameCore->Error("%s", err.error);
	}
}

// Sets the state that Restart goes back to: the sizes of the lists and a copy of the global
// memory. Whatever is compiled later lies above these marks and lasts until the next Restart.
void kaProgram::FinishCompilation() {
	markFunctions = functions.Num();
	markStatements = statements.Num();
	markTypes = types.Num();
	markDefs = varDefs.Num();
	markFiles = fileList.Num();
	variableDefaults.SetNum(numVariables);
	memcpy(variableDefaults.Ptr(), variables, size_t(numVariables));
}

// The threads are restarted before the program they run is freed. The default script is compiled
// before the marks are set, so it survives a Restart; a null or empty name leaves just the
// built-in definitions.
void kaProgram::Startup(const char *defaultScript) {
	common->Printf("Initializing scripts\n");
	kaThread::Restart();
	BeginCompilation();
	if (defaultScript && defaultScript[0]) {
		CompileFile(defaultScript);
	}
	FinishCompilation();
}

// Shortens the program to the given list sizes. Both Restart and Undo use it, and each sets
// numVariables itself afterwards.
void kaProgram::CutBack(int numTypes, int numDefs, int numFunctions, int numStatements, int numFiles) {
	if (types.Num() > numTypes) {
		for (int i = types.Num() - 1; i >= numTypes; i--) {
			// The name and the signature are read from the type, so both index entries must be
			// removed before it is deleted.
			typeNameHash.Remove(typeNameHash.MakeKey(types[i]->Name(), true), i);
			typeSignatureHash.Remove(typeSignatureHash.MakeKey(SignatureKey(*types[i]), 0), i);
			delete types[i];
		}
		types.SetNum(numTypes);
	}
	// folding frees only definitions made after the marks, so every older
	// one stands below them
	if (varDefs.Num() > numDefs) {
		for (int i = varDefs.Num() - 1; i >= numDefs; i--) {
			// a compilation that failed before its marks cuts the built-ins too
			for (kaVarDef **builtIn : {&returnDef, &returnStringDef, &sysDef}) {
				if (*builtIn == varDefs[i]) {
					*builtIn = nullptr;
				}
			}
			DeleteDef(varDefs[i]);
		}
		varDefs.SetNum(numDefs);
	}
	for (int i = numFunctions; i < functions.Num(); i++) {
		functions[i].Clear();
	}
	functions.SetNum(numFunctions);
	statements.SetNum(numStatements);
	// the last statements kept may have run together with ones cut
	if (numResolved > numStatements - RUN_REACH) {
		numResolved = numStatements > RUN_REACH ? numStatements - RUN_REACH : 0;
	}
	if (fileList.Num() > numFiles) {
		fileList.SetNum(numFiles);
	}
	// The remembered file may be one just cut from the list; forgetting it makes GetFilenum search
	// again instead of handing out its old number.
	filename.Clear();
	filenum = 0;
	// the compiler retypes the return value for every call; a type made after
	// the marks is gone now
	if (returnDef) {
		returnDef->SetTypeDef(&type_vector);
	}
}

void kaProgram::Restart() {
	kaThread::Restart();
	CutBack(markTypes, markDefs, markFunctions, markStatements, markFiles);
	// Globals made after FinishCompilation are dropped, and the older ones get back the values
	// they had at that point.
	numVariables = variableDefaults.Num();
	memcpy(variables, variableDefaults.Ptr(), size_t(numVariables));
}

// Throws for the first function declared in a namespace or an object type that has neither a body
// nor an event. It runs at the end of a compilation, so a body may come anywhere after its
// declaration in the same compilation.
void kaProgram::CheckUndefinedFunctions() const {
	for (int i = 0; i < varDefs.Num(); i++) {
		const kaVarDef *def = varDefs[i];
		if (def->Type() != ev_function || !def->scope) {
			continue;
		}
		if (def->scope->Type() != ev_namespace && !def->scope->TypeDef()->Inherits(&type_object)) {
			continue;
		}
		const function_t *func = def->FunctionRecord();
		if (func && !func->eventdef && func->firstStatement == 0) {
			throw kaCompileError(va("function %s was not defined\n", def->GlobalName()));
		}
	}
}

// Notes where each list ends before a compilation, so that Undo can drop what it adds. There is a
// single set of marks, so one compilation must end before the next begins.
void kaProgram::BeginUndo() {
	compileMark.functions = functions.Num();
	compileMark.statements = statements.Num();
	compileMark.types = types.Num();
	compileMark.defs = varDefs.Num();
	compileMark.files = fileList.Num();
	compileMark.variables = numVariables;
	changedTypes.clear();
	changedFunctions.clear();
	newTypes.clear();
	compiling = true;
}

void kaProgram::EndUndo() {
	compiling = false;
	changedTypes.clear();
	changedFunctions.clear();
	newTypes.clear();
}

// Must be called before an older type is altered. Only the first call in a compilation saves a
// copy, so Undo restores the state from before the compilation and not one from halfway through.
void kaProgram::BeforeChange(kaTypeDef *type) {
	if (!compiling) {
		return;
	}
	// a type made by this compilation goes as a whole
	if (newTypes.count(type)) {
		return;
	}
	for (const auto &saved : changedTypes) {
		if (saved.first == type) {
			return;
		}
	}
	changedTypes.emplace_back(type, *type);
}

void kaProgram::BeforeChange(function_t *func) {
	// A function at or above the mark was made by this compilation, and CutBack drops it entirely.
	if (!compiling || GetFunctionIndex(func) >= compileMark.functions) {
		return;
	}
	for (const auto &saved : changedFunctions) {
		if (saved.first == func) {
			return;
		}
	}
	changedFunctions.emplace_back(func, *func);
}

// The older records are restored before the cut, so that they no longer refer to types or
// definitions about to be deleted.
void kaProgram::Undo() {
	for (auto &saved : changedTypes) {
		*saved.first = saved.second;
	}
	for (auto &saved : changedFunctions) {
		*saved.first = saved.second;
	}
	CutBack(compileMark.types, compileMark.defs, compileMark.functions, compileMark.statements, compileMark.files);
	numVariables = compileMark.variables;
	// The shared pointer type may still refer to a type that was just deleted.
	type_pointer.SetPointerType(nullptr);
	// newTypes still holds the addresses of deleted types; a later type could be given one of them
	// and be mistaken for new, so the set must be emptied.
	EndUndo();
}

bool kaProgram::CompileText(const char *source, const char *text, int length, bool console) {
	kaCompiler compiler(*this);
	BeginUndo();
	// This comes after BeginUndo so that a file name added here is taken out again if the
	// compilation fails.
	GetFilenum(fileSystem->RelativePathToOSPath(source, "fs_devpath"));
	// the compiler changes the cached name as it meets included files
	const kaStr sourceName = filename;
	try {
		compiler.CompileFile(text, length, sourceName.c_str(), console);
		// The check stands inside the try and before EndUndo, so an undefined function undoes the
		// whole compilation like any other error.
		CheckUndefinedFunctions();
		EndUndo();
	} catch (kaCompileError &err) {
		// The program is put back in order before the error is reported. A console compilation
		// prints the message and returns false; any other passes it to gameCore->Error.
		Undo();
		if (console) {
			common->Printf("%s\n", err.error);
			return false;
		}
		gameCore->Error("%s\n", err.error);
	} catch (...) {
		// a parser error (an include that is missing, for one) fails it too
		Undo();
		throw;
	}
	if (!console) {
		CompileStats();
	}
	return true;
}

bool kaProgram::CompileText(const char *source, const char *text, bool console) {
	return CompileText(source, text, int(strlen(text)), console);
}

// The name serves both as the source name and as the function to look up, so the result is null if
// the text compiles but defines no function of that name.
const function_t *kaProgram::CompileFunction(const char *functionName, const char *text) {
	if (!CompileText(functionName, text, false)) {
		gameCore->Error("Compile failed.");
	}
	return FindFunction(functionName);
}

// Tries a view of the file first and falls back to reading it into a buffer. The length goes along
// with the text, so the compiler does not have to find the end by a terminating zero. Either form
// is released on success and on failure.
void kaProgram::CompileFile(const char *name) {
	// the name may be a file-list entry that compiling changes
	const kaStr fileName = name;
	int length = -1;
	bool result = false;
	// Keeps a file that could not be read apart from one that was read but did not compile; the
	// two are reported as different errors. An empty file with a valid view counts as loaded.
	bool loaded = false;
	const void *view = fileSystem->GetFileView(fileName.c_str(), &length, nullptr);
	if (view && length >= 0) {
		loaded = true;
		try {
			result = CompileText(fileName.c_str(), static_cast<const char *>(view), length, false);
		} catch (...) {
			// Compile errors can leave as exceptions, so the view is released before the exception
			// goes on.
			fileSystem->ReleaseFileView(view);
			throw;
		}
		fileSystem->ReleaseFileView(view);
	} else {
		if (view) {
			fileSystem->ReleaseFileView(view);
		}
		void *buffer = nullptr;
		length = fileSystem->ReadFile(fileName.c_str(), &buffer);
		if (length >= 0 && buffer) {
			loaded = true;
			try {
				result = CompileText(fileName.c_str(), static_cast<const char *>(buffer), length, false);
			} catch (...) {
				fileSystem->FreeFile(buffer);
				throw;
			}
			fileSystem->FreeFile(buffer);
		} else if (buffer) {
			fileSystem->FreeFile(buffer);
		}
	}
	if (!loaded) {
		gameCore->Error(CAUSE_NOT_FOUND, "Couldn't load %s\n", fileName.c_str());
	}
	if (!result) {
		gameCore->Error("Compile failed in file %s.", fileName.c_str());
	}
}

// ---------------------------------------------------------------- statistics and checksum

void kaProgram::CompileStats() {
	common->Printf("----- Compile stats -----\n");
	common->DPrintf("Files loaded:\n");
	int stringspace = fileList.Allocated();
	for (int i = 0; i < fileList.Num(); i++) {
		common->DPrintf("   %s\n", fileList[i].c_str());
		stringspace += fileList[i].Allocated();
	}
	int funcMem = 0;
	for (int i = 0; i < functions.Num(); i++) {
		funcMem += int(sizeof(function_t)) + functions[i].Allocated();
	}
	int defMem = int(sizeof(kaVarDef)) * varDefs.Num() + varDefs.Allocated();
	int typeMem = types.Allocated();
	for (int i = 0; i < types.Num(); i++) {
		typeMem += int(sizeof(kaTypeDef)) + types[i]->Allocated();
	}
	const int statementMem = int(sizeof(statement_s)) * statements.Num();
	// Global memory counts in full here, however little of it is in use, because its array has a
	// fixed size; the line for variables shows the part in use.
	const int memused = stringspace + defMem + typeMem + funcMem + statementMem + MAX_GLOBALS;
	const int memallocated = stringspace + defMem + typeMem + funcMem + int(sizeof(kaProgram));
	common->Printf("Memory usage:\n");
	common->Printf("     Strings: %d, %d bytes\n", fileList.Num(), stringspace);
	common->Printf("  Statements: %d, %i bytes\n", statements.Num(), statementMem);
	common->Printf("   Functions: %d, %d bytes\n", functions.Num(), funcMem);
	common->Printf("   Variables: %d bytes\n", numVariables);
	common->Printf("    Mem used: %d bytes\n", memused);
	common->Printf(" Static data: %i bytes\n", int(sizeof(kaProgram)));
	common->Printf("   Allocated: %d bytes\n", memallocated);
	common->Printf(" Thread size: %i bytes\n", int(sizeof(kaThread)));
}

// Returns null if the program has no such immediate, which IndexOf then records as -1.
kaVarDef *kaProgram::ArgSizeZeroImmediate() const {
	for (kaVarDef *def = GetDefList("<IMMEDIATE>"); def; def = def->Next()) {
		if (def->Type() == ev_argsize && def->value.argSize == 0) {
			return def;
		}
	}
	return nullptr;
}

namespace {

// The bytes are written one by one so that the checksum does not depend on the machine's byte
// order: 0x1234 becomes 34 12.
void PutLittle16(byte *p, unsigned int v) {
	p[0] = byte(v);
	p[1] = byte(v >> 8);
}

void PutLittle32(byte *p, int v) {
	// Shifting the unsigned form gives the same bytes for negative numbers everywhere; -1 becomes
	// four bytes of FF.
	const unsigned int u = unsigned(v);
	p[0] = byte(u);
	p[1] = byte(u >> 8);
	p[2] = byte(u >> 16);
	p[3] = byte(u >> 24);
}

int IndexOf(const kaVarDef *def) {
	return def ? def->index : -1;
}

}  // namespace

// Hashes one 20-byte record per statement: operation, two zero bytes, three operand indexes, line
// and file number. Operands count by their place in varDefs and not by value, so a change in the
// order in which definitions are made alters the checksum, as does moving a statement to another
// line.
unsigned int kaProgram::CalculateChecksum(bool oldVersion) const {
	const int recordSize = 20;
	std::vector<byte> records(size_t(statements.Num()) * recordSize);
	const kaVarDef *zeroArgs = oldVersion ? ArgSizeZeroImmediate() : nullptr;
	for (int i = 0; i < statements.Num(); i++) {
		const statement_s &st = statements[i];
		byte *r = records.data() + size_t(i) * recordSize;
		PutLittle16(r, st.op);
		PutLittle16(r + 2, 0);
		PutLittle32(r + 4, IndexOf(st.a));
		PutLittle32(r + 8, IndexOf(st.b));
		int c = IndexOf(st.c);
		// The old form replaces the third operand of these object calls with the immediate for an
		// argument size of 0. Other statements are written alike in both forms.
		if (oldVersion && st.op == OP_OBJECTCALL && st.flags == 1 && st.c) {
			c = IndexOf(zeroArgs);
		}
		PutLittle32(r + 12, c);
		PutLittle16(r + 16, st.linenumber);
		PutLittle16(r + 18, st.file);
	}
	return MD4_BlockChecksum(records.data(), int(records.size()));
}
