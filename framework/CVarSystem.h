// Console variables. A kaCVar is declared as a static object in the file that
// uses it; reads and writes go through the variable registered with cvarSystem.
#pragma once

#include "framework/CmdSystem.h"
#include "kalib/Lib.h"

enum cvarFlags_t {
	CVAR_ALL = -1,
	CVAR_BOOL = 0x1,
	CVAR_INTEGER = 0x2,
	CVAR_FLOAT = 0x4,
	CVAR_SYSTEM = 0x8,
	CVAR_RENDERER = 0x10,
	CVAR_SOUND = 0x20,
	CVAR_GUI = 0x40,
	CVAR_GAME = 0x80,
	CVAR_TOOL = 0x100,
	CVAR_USERINFO = 0x200,
	CVAR_SERVERINFO = 0x400,
	CVAR_NETWORKSYNC = 0x800,
	CVAR_STATIC = 0x1000,     // declared as a static object in the source
	CVAR_CHEAT = 0x2000,
	CVAR_NOCHEAT = 0x4000,
	CVAR_INIT = 0x8000,       // set only from the command line
	CVAR_ROM = 0x10000,       // read-only
	CVAR_ARCHIVE = 0x20000,   // written to the configuration file
	CVAR_MODIFIED = 0x40000,  // set on every change
};

class kaCVar {
public:
	kaCVar(const char *name, const char *value, int flags, const char *description,
		argCompletion_t valueCompletion = nullptr) {
		Init(name, value, flags, description, 1, -1, nullptr, valueCompletion);
	}
	kaCVar(const char *name, const char *value, int flags, const char *description,
		float valueMin, float valueMax, argCompletion_t valueCompletion = nullptr) {
		Init(name, value, flags, description, valueMin, valueMax, nullptr, valueCompletion);
	}
	kaCVar(const char *name, const char *value, int flags, const char *description,
		const char **valueStrings, argCompletion_t valueCompletion = nullptr) {
		Init(name, value, flags, description, 1, -1, valueStrings, valueCompletion);
	}
	virtual ~kaCVar() {}

	const char *GetName() const { return internalVar->name; }
	int GetFlags() const { return internalVar->flags; }
	const char *GetDescription() const { return internalVar->description; }
	float GetMinValue() const { return internalVar->valueMin; }
	float GetMaxValue() const { return internalVar->valueMax; }
	const char **GetValueStrings() const { return internalVar->valueStrings; }
	argCompletion_t GetValueCompletion() const { return internalVar->valueCompletion; }

	bool IsModified() const { return (internalVar->flags & CVAR_MODIFIED) != 0; }
	void SetModified() { internalVar->flags |= CVAR_MODIFIED; }
	void ClearModified() { internalVar->flags &= ~CVAR_MODIFIED; }

	const char *GetString() const { return internalVar->value; }
	bool GetBool() const { return internalVar->integerValue != 0; }
	int GetInteger() const { return internalVar->integerValue; }
	float GetFloat() const { return internalVar->floatValue; }

	// Changes through the registered variable, with its checks and modified flags.
	void SetString(const char *value) { internalVar->InternalSetString(value); }
	void SetBool(bool value) { internalVar->InternalSetBool(value); }
	void SetInteger(int value) { internalVar->InternalSetInteger(value); }
	void SetFloat(float value) { internalVar->InternalSetFloat(value); }

	void SetInternalVar(kaCVar *cvar) { internalVar = cvar; }

	// The chain of statically declared variables, registered at start-up. Once
	// registered it holds STATIC_VARS_DONE and later constructions register at once.
	static kaCVar *staticVars;
	static kaCVar *const STATIC_VARS_DONE;

protected:
	kaCVar() {}

	const char *name = nullptr;
	const char *value = nullptr;
	const char *description = nullptr;
	int flags = 0;
	float valueMin = 1;  // no range unless valueMin < valueMax
	float valueMax = -1;
	const char **valueStrings = nullptr;
	argCompletion_t valueCompletion = nullptr;
	int integerValue = 0;
	float floatValue = 0;
	kaCVar *internalVar = this;
	kaCVar *next = nullptr;

private:
	void Init(const char *name, const char *value, int flags, const char *description,
		float valueMin, float valueMax, const char **valueStrings, argCompletion_t valueCompletion);

	virtual void InternalSetString(const char *) {}
	virtual void InternalSetBool(bool) {}
	virtual void InternalSetInteger(int) {}
	virtual void InternalSetFloat(float) {}

	friend class kaCVarSystemLocal;
};

class kaCVarSystem {
public:
	virtual ~kaCVarSystem() {}

	// Registers a variable declared after static registration was over.
	virtual void Register(kaCVar *cvar) = 0;
	// The registered variable of that name, or null.
	virtual kaCVar *Find(const char *name) = 0;
	// The variable's current text, or "" when there is none; owned by the variable.
	virtual const char *GetCVarString(const char *name) const = 0;
};

extern kaCVarSystem *cvarSystem;

inline void kaCVar::Init(const char *name_, const char *value_, int flags_, const char *description_,
	float valueMin_, float valueMax_, const char **valueStrings_, argCompletion_t valueCompletion_) {
	name = name_;
	value = value_;
	flags = flags_ | CVAR_STATIC;
	description = description_;
	valueMin = valueMin_;
	valueMax = valueMax_;
	valueStrings = valueStrings_;
	valueCompletion = valueCompletion_;
	integerValue = 0;
	floatValue = 0;
	internalVar = this;
	if (staticVars != STATIC_VARS_DONE) {
		next = staticVars;
		staticVars = this;
	} else {
		kaLib::cvarSystem->Register(this);
	}
}
