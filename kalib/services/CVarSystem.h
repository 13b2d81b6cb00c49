// Console variables. A kaCVar is declared as a static object in the file that
// uses it; reads and writes go through the variable registered with cvarSystem.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "kalib/Lib.h"
#include "kalib/services/CmdSystem.h"

class kaDict;
class kaFile;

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

	// Whether a console-variable system holds this variable. Until then it
	// reads its own default, and a change made by name is not seen through it.
	bool IsRegistered() const { return internalVar != this; }

	const char *GetString() const { return internalVar->value; }
	bool GetBool() const { return internalVar->integerValue != 0; }
	// For a variable with a list of value texts: the position of its value.
	int GetInteger() const { return internalVar->integerValue; }
	float GetFloat() const { return internalVar->floatValue; }

	// Changes through the registered variable: a read-only, init-only or
	// protected cheat variable refuses them with a message; every change sets
	// the modified flags.
	void SetString(const char *value) { internalVar->SetStringValue(value, false); }
	void SetBool(bool value) { internalVar->SetBoolValue(value, false); }
	void SetInteger(int value) { internalVar->SetIntegerValue(value, false); }
	void SetFloat(float value) { internalVar->SetFloatValue(value, false); }

	// The same without any protection, for the engine's own forced values.
	void InternalSetString(const char *value) { internalVar->SetStringValue(value, true); }
	void InternalSetBool(bool value) { internalVar->SetBoolValue(value, true); }
	void InternalSetInteger(int value) { internalVar->SetIntegerValue(value, true); }
	void InternalSetFloat(float value) { internalVar->SetFloatValue(value, true); }

	void SetInternalVar(kaCVar *cvar) { internalVar = cvar; }

	// A float as the text a variable holds for it.
	static void FloatToText(float f, char *text, int size);

	// The chain of statically declared variables, registered at start-up. Once
	// registered it holds STATIC_VARS_DONE and later constructions register at once.
	// Both are constant-initialised, so static variables of any file may link
	// themselves in before dynamic initialisation runs.
	static inline kaCVar *staticVars = nullptr;
	static inline kaCVar *const STATIC_VARS_DONE = reinterpret_cast<kaCVar *>(static_cast<intptr_t>(-1));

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

	// A declared variable that is not registered yet hands a change to the
	// console-variable system by name, where its registration finds it.
	virtual void SetStringValue(const char *newValue, bool force);
	virtual void SetBoolValue(bool newValue, bool force) { SetStringValue(newValue ? "1" : "0", force); }
	virtual void SetIntegerValue(int newValue, bool force);
	virtual void SetFloatValue(float newValue, bool force);

	friend class kaCVarSystemLocal;
};

class kaCVarSystem {
public:
	virtual ~kaCVarSystem() {}

	// Registers the static chain and the commands; values set by name before
	// stay, and the declared variables of the same names take them over.
	virtual void Init() = 0;
	// Forgets every variable; the declared ones go back on the static chain.
	virtual void Shutdown() = 0;
	virtual bool IsInitialized() const = 0;

	// Registers a variable declared after static registration was over.
	virtual void Register(kaCVar *cvar) = 0;
	// The registered variable of that name (any case), or null.
	virtual kaCVar *Find(const char *name) = 0;

	// Sets a variable by name, creating it when there is none; the flags are
	// added to the variable's own.
	virtual void SetCVarString(const char *name, const char *value, int flags = 0) = 0;
	virtual void SetCVarBool(const char *name, bool value, int flags = 0) = 0;
	virtual void SetCVarInteger(const char *name, int value, int flags = 0) = 0;
	virtual void SetCVarFloat(const char *name, float value, int flags = 0) = 0;

	// The variable's current text, or "" when there is none; owned by the variable.
	virtual const char *GetCVarString(const char *name) const = 0;
	// The variable's value; false and 0 when there is none.
	virtual bool GetCVarBool(const char *name) const = 0;
	virtual int GetCVarInteger(const char *name) const = 0;
	virtual float GetCVarFloat(const char *name) const = 0;

	// A console line that names a variable: prints it, or sets it to the rest
	// of the line. False when no variable has the name.
	virtual bool Command(const kaCmdArgs &args) = 0;
	// Offers every variable name.
	virtual void CommandCompletion(void (*callback)(const char *s)) = 0;
	// Offers the completions of a variable's value for a partial console line.
	virtual void ArgCompletion(const char *cmdString, void (*callback)(const char *s)) = 0;

	// The flags of all variables changed since the flags were last cleared.
	virtual void SetModifiedFlags(int flags) = 0;
	virtual int GetModifiedFlags() const = 0;
	virtual void ClearModifiedFlags(int flags) = 0;

	// Every variable with one of the flags back to its default.
	virtual void ResetFlaggedVariables(int flags) = 0;
	// One "<setCmd> <name> "<value>"" line per variable with one of the flags,
	// sorted by name.
	virtual void WriteFlaggedVariables(int flags, const char *setCmd, kaFile *f) const = 0;

	// The names and values of every variable with one of the flags; the
	// dictionary stays the system's and changes with the next call.
	virtual const kaDict *MoveCVarsToDict(int flags) const = 0;
	// Sets the variable of each key (created when missing) to its value, with
	// the usual protections.
	virtual void SetCVarsFromDict(const kaDict &dict) = 0;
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
	// until registration the default is the value read
	integerValue = value_ ? atoi(value_) : 0;
	floatValue = value_ ? float(atof(value_)) : 0;
	internalVar = this;
	if (staticVars != STATIC_VARS_DONE) {
		next = staticVars;
		staticVars = this;
	} else {
		kaLib::cvarSystem->Register(this);
	}
}

inline void kaCVar::SetStringValue(const char *newValue, bool) {
	if (kaLib::cvarSystem) {
		kaLib::cvarSystem->SetCVarString(name, newValue);
	}
}

inline void kaCVar::SetIntegerValue(int newValue, bool force) {
	char text[16];
	snprintf(text, sizeof(text), "%d", newValue);
	SetStringValue(text, force);
}

inline void kaCVar::FloatToText(float f, char *text, int size) {
	// the shortest of the two forms that reads back as the same float
	snprintf(text, size_t(size), "%g", double(f));
	if (float(atof(text)) != f) {
		snprintf(text, size_t(size), "%.9g", double(f));
	}
}

inline void kaCVar::SetFloatValue(float newValue, bool force) {
	char text[64];
	FloatToText(newValue, text, sizeof(text));
	SetStringValue(text, force);
}
