// A typed link to a member of an entity's script object, bound by name when
// the object is built: reads and writes go straight to the object's data.
#pragma once

#include <cassert>
#include <type_traits>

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

	// A boolean is stored as 0 or 1; other kinds keep their value.
	kaScriptVariable &operator=(const returnType &value) {
		assert(data);
		if constexpr (std::is_same<returnType, bool>::value) {
			*data = value ? type(1) : type(0);
		} else {
			*data = type(value);
		}
		return *this;
	}
	operator returnType() const {
		assert(data);
		if constexpr (std::is_same<returnType, bool>::value) {
			return *data != type(0);
		} else {
			return returnType(*data);
		}
	}

private:
	type *data;
};

// Script booleans are ints in the object's data: 0 or 1.
typedef kaScriptVariable<int, ev_boolean, bool> kaScriptBool;
