// Script objects: an object type of the game's program and its data block.
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/ScriptObject.h"

// Ties a script object to an object type and owns the raw block of its members. type_object marks
// the empty state, which Free restores. SetType allocates the block, and GetVariable finds members
// in it by adding up sizes.
kaScriptObject::kaScriptObject() : type(&type_object), data(nullptr) {
}

kaScriptObject::~kaScriptObject() {
	Free();
}

void kaScriptObject::Free() {
	if (data) {
		Mem_Free(data);
	}
	data = nullptr;
	type = &type_object;
}

bool kaScriptObject::SetType(const char *typeName) {
	kaTypeDef *newtype = GameProgram().FindType(typeName);
	if (newtype != type) {
		// Runs before the checks, so a rejected name leaves the object empty, without its former
		// type.
		Free();
		if (!newtype) {
			gameCore->Warning("kaScriptObject::SetType: Unknown type '%s'", typeName);
			return false;
		}
		if (newtype->Type() != ev_object || !newtype->Inherits(&type_object)) {
			gameCore->Warning("kaScriptObject::SetType: Can't create object of type '%s'.  Must be an object type.",
				typeName);
			return false;
		}
		type = newtype;
		data = static_cast<byte *>(Mem_Alloc(type->Size()));
	}
	// An unchanged type keeps its block, so pointers from GetVariable stay valid while the values
	// return to zero.
	ClearObject();
	return true;
}

void kaScriptObject::ClearObject() {
	if (type != &type_object && data) {
		memset(data, 0, size_t(type->Size()));
	}
}

const function_t *kaScriptObject::GetFunction(const char *name) const {
	if (type == &type_object) {
		return nullptr;
	}
	return GameProgram().FindFunction(name, type);
}

byte *kaScriptObject::GetVariable(const char *name, etype_t etype) const {
	for (const kaTypeDef *t = type; t && t != &type_object; t = t->SuperClass()) {
		const kaTypeDef *parent = t->SuperClass();
		// Own members follow the parent's: after an 8-byte parent and a 4-byte first member, the
		// second is at data + 12.
		int pos = parent == &type_object ? 0 : parent->Size();
		for (int i = 0; i < t->NumParameters(); i++) {
			const kaTypeDef *valueType = t->GetParmType(i)->FieldType();
			if (strcmp(t->GetParmName(i), name) == 0) {
				// A name match of another kind ends the search without trying superclasses.
				return valueType->Type() == etype ? data + pos : nullptr;
			}
			pos += valueType->Inherits(&type_object) ? type_object.Size() : valueType->Size();
		}
	}
	return nullptr;
}
