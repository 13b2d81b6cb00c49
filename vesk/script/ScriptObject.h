// The script object every entity carries: its object type in the program and
// the data block of the type's members.
#pragma once

#include "kalib/Heap.h"
#include "vesk/script/Program.h"

class kaScriptObject {
public:
	kaScriptObject();
	~kaScriptObject();
	kaScriptObject(const kaScriptObject &) = delete;
	kaScriptObject &operator=(const kaScriptObject &) = delete;

	// Releases the data block; the object has no type afterwards.
	void Free();
	// Takes the object type of that name with a zero-filled block (also when
	// it is the current type); an unknown or non-object type is a warning.
	bool SetType(const char *typeName);
	void ClearObject();
	bool HasObject() const { return type != &type_object; }
	kaTypeDef *GetTypeDef() const { return type; }
	const char *GetTypeName() const { return type->Name(); }

	const function_t *GetConstructor() const { return GetFunction("init"); }
	const function_t *GetDestructor() const { return GetFunction("destroy"); }
	// The object type's function of that name, inherited ones included.
	const function_t *GetFunction(const char *name) const;
	// The member of that name when its value is of that kind, else null.
	byte *GetVariable(const char *name, etype_t etype) const;

	// The type name, then (unless empty) the size and the raw data block.
	template <class SaveGame>
	void Save(SaveGame *savefile) const;
	template <class RestoreGame>
	bool Restore(RestoreGame *savefile);

	kaTypeDef *type;
	byte *data;
};

template <class SaveGame>
void kaScriptObject::Save(SaveGame *savefile) const {
	if (type == &type_object && data == nullptr) {
		savefile->WriteString("");
		return;
	}
	savefile->WriteString(type->Name());
	savefile->WriteInt(type->Size());
	savefile->Write(data, type->Size());
}

template <class RestoreGame>
bool kaScriptObject::Restore(RestoreGame *savefile) {
	kaStr typeName;
	savefile->ReadString(typeName);
	if (typeName.IsEmpty()) {
		return true;
	}
	if (!SetType(typeName.c_str())) {
		savefile->Error("kaScriptObject::Restore: failed to restore object of type '%s'.", typeName.c_str());
		return false;
	}
	int size = 0;
	savefile->ReadInt(size);
	if (size != type->Size()) {
		savefile->Error("kaScriptObject::Restore: size of object '%s' doesn't match size in save game.",
			typeName.c_str());
		return false;
	}
	savefile->Read(data, size);
	return true;
}
