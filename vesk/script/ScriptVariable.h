// A typed link to a member of an entity's script object, bound by name when
// the object is built: reads and writes go straight to the object's data.
#pragma once

#include <cassert>

#include "vesk/script/ScriptObject.h"

template <class type, etype_t etype, class returnType>
class kaScriptVariable {
public:
	kaScriptVariable() : data(nullptr) {}
	// A link is made by name only; assigning one variable to another copies
	// its value.
	kaScriptVariable(const kaScriptVariable &) = delete;
	kaScriptVariable &operator=(const kaScriptVariable &other) { return *this = returnType(other); }

	bool IsLinked() const { return data != nullptr; }
	void Unlink() { data = nullptr; }
	// False (and unlinked) when the object has no member of that name and kind.
	bool LinkTo(const kaScriptObject &obj, const char *name) {
		data = reinterpret_cast<type *>(obj.GetVariable(name, etype));
		return data != nullptr;
	}

	kaScriptVariable &operator=(const returnType &value) {
		assert(data);
		*data = value ? type(1) : type(0);
		return *this;
	}
	operator returnType() const {
		assert(data);
		return *data != type(0);
	}

private:
	type *data;
};

// Script booleans are ints in the object's data: 0 or 1.
typedef kaScriptVariable<int, ev_boolean, bool> kaScriptBool;
