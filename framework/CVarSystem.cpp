/*
 * Holds the console variables by name and keeps the text, integer and float of each in agreement.
 * Declared kaCVar objects wait on a static chain until Init registers them; from then on their
 * getters read from the kaInternalCVar they are linked to. A change to an existing variable,
 * whether by name, by console command or from a dictionary, goes through kaInternalCVar::Set,
 * which checks the protections, normalizes the text and reports the variable's flags in
 * modifiedFlags. A variable set before its declaration exists at once and takes its type, range
 * and default when the declaration arrives. Shutdown deletes the registered variables and rebuilds
 * the chain, so that Init can run again.
 */
#include "kalib/services/CVarSystem.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "framework/ConfigText.h"
#include "framework/NameHash.h"
#include "kalib/CmdArgs.h"
#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"

namespace {

// Float to int without undefined conversions: NaN is 0, the rest saturates.
int SaturatedInt(double d) {
	// NaN has to be caught first: both comparisons below are false for it, so it would reach the
	// conversion.
	if (std::isnan(d)) {
		return 0;
	}
	if (d >= double(INT_MAX)) {
		return INT_MAX;
	}
	if (d <= double(INT_MIN)) {
		return INT_MIN;
	}
	// In range the fraction is cut off towards zero: 2.9 gives 2 and -2.7 gives -2.
	return int(d);
}

// The leading number of a text as strtol reads it, saturated to int.
int ParseInt(const char *text) {
	errno = 0;
	// Text after the number is ignored and text without one gives 0: "12abc" is 12, "abc" is 0.
	// Where long is no wider than int, the tests below never hold and strtol's own saturation does
	// the work.
	const long l = strtol(text, nullptr, 10);
	if (l > INT_MAX) {
		return INT_MAX;
	}
	if (l < INT_MIN) {
		return INT_MIN;
	}
	return int(l);
}

// The leading number of a text as strtod reads it; beyond float range it is infinite.
float ParseFloat(const char *text) {
	const double d = strtod(text, nullptr);
	// Narrowing a double beyond float range is undefined, so such values become infinite before
	// the cast. strtod also reads "nan"; NaN fails both tests and is returned as NaN, which
	// UpdateValue deals with for ranged variables.
	if (d > FLT_MAX) {
		return HUGE_VALF;
	}
	if (d < -FLT_MAX) {
		return -HUGE_VALF;
	}
	return float(d);
}

// Stricter than ParseInt, because MatchValueString must not take "2x" for position 2: the whole
// text has to be digits after an optional minus. An empty text, a lone "-", "+5" and " 5" are all
// refused.
bool IsIntegerText(const char *text) {
	if (*text == '-') {
		text++;
	}
	if (!*text) {
		return false;
	}
	for (; *text; text++) {
		if (*text < '0' || *text > '9') {
			return false;
		}
	}
	return true;
}

// Outside multiplayer cheats are allowed without a look at the variable. It is read by name, so
// while net_allowCheats does not exist the answer in multiplayer is no.
bool CheatsAllowed() {
	return !Com_IsMultiplayer() || cvarSystem->GetCVarBool("net_allowCheats");
}

// The flags that decide how UpdateValue reads a text. Update treats them as a group, so that a
// second declaration cannot leave a variable with two types.
const int CVAR_TYPE_FLAGS = CVAR_BOOL | CVAR_INTEGER | CVAR_FLOAT;

}  // namespace

// ----------------------------------------------------------- kaInternalCVar

// The registered variable: it owns its texts; the declared kaCVar objects of
// the same name read through it.
class kaInternalCVar : public kaCVar {
public:
	// A variable set by name that no declaration knows yet.
	kaInternalCVar(const char *newName, const char *newValue, int newFlags);
	// The first declaration of a variable.
	explicit kaInternalCVar(const kaCVar *cvar);

	// A declaration of a variable that exists already: a value set by name is
	// kept, under the declaration's type, range and description.
	void Update(const kaCVar *cvar);
	// The value as any change gives it; without force the protections apply.
	void Set(const char *newValue, bool force);
	// Forced, so it also resets read-only, start-up and cheat variables; callers that want the
	// protections pass the default to Set themselves, as Reset_f does.
	void Reset() { Set(resetString.c_str(), true); }
	const char *GetResetString() const { return resetString.c_str(); }

	// The link kaNameHash chains variables with, named in the hash's template arguments.
	kaInternalCVar *hashNext = nullptr;

private:
	void SetStringValue(const char *newValue, bool force) override { Set(newValue, force); }
	void SetBoolValue(bool newValue, bool force) override { Set(newValue ? "1" : "0", force); }
	void SetIntegerValue(int newValue, bool force) override;
	void SetFloatValue(float newValue, bool force) override;

	void TakeDefinition(const kaCVar *cvar);
	bool MayChange() const;
	// Brings the text into the variable's form and derives the numbers from
	// it; false when a variable with a list of values has none of them.
	bool UpdateValue();
	bool MatchValueString();
	void PointAtStrings();

	// These four own the characters that the base class only points at through name, value and
	// description; see PointAtStrings.
	kaStr nameString;
	kaStr resetString;
	kaStr valueString;
	kaStr descriptionString;
};

kaInternalCVar::kaInternalCVar(const char *newName, const char *newValue, int newFlags) {
	nameString = newName;
	resetString = newValue;
	valueString = newValue;
	// CVAR_STATIC is masked out even if the caller passed it, because Update tells by its absence
	// that no declaration has supplied a type and default yet.
	flags = newFlags & ~CVAR_STATIC;
	UpdateValue();
	PointAtStrings();
}

kaInternalCVar::kaInternalCVar(const kaCVar *cvar) {
	nameString = cvar->GetName();
	TakeDefinition(cvar);
	// The flags must be in place before UpdateValue, which picks the form of the text by them.
	flags = cvar->GetFlags() | CVAR_STATIC;
	valueString = resetString;
	// This fails only for a default that is not in the list of values. The first entry is then
	// used, and it exists because TakeDefinition drops empty lists. resetString keeps the declared
	// text.
	if (!UpdateValue()) {
		valueString = valueStrings[0];
		UpdateValue();
	}
	PointAtStrings();
}

// Reads the declaration through its getters, which works because Register links the object to the
// internal variable only afterwards; until then internalVar is the object itself. The name,
// default and description are copied, while the list of values is kept as a pointer and must
// outlive this variable.
void kaInternalCVar::TakeDefinition(const kaCVar *cvar) {
	resetString = cvar->GetString() ? cvar->GetString() : "";
	descriptionString = cvar->GetDescription() ? cvar->GetDescription() : "";
	valueMin = cvar->GetMinValue();
	valueMax = cvar->GetMaxValue();
	valueStrings = cvar->GetValueStrings();
	if (valueStrings && !valueStrings[0]) {
		valueStrings = nullptr;  // an empty list restricts nothing
	}
	valueCompletion = cvar->GetValueCompletion();
	if (!valueCompletion && (cvar->GetFlags() & CVAR_BOOL)) {
		valueCompletion = kaCmdSystem::ArgCompletion_Boolean;
	}
}

void kaInternalCVar::Update(const kaCVar *cvar) {
	// The first declaration after a set by name replaces the type flags and the default but leaves
	// valueString alone. Other flags gathered so far, such as CVAR_ARCHIVE from "seta", are kept.
	if (!(flags & CVAR_STATIC)) {
		TakeDefinition(cvar);
		flags = (flags & ~CVAR_TYPE_FLAGS) | cvar->GetFlags() | CVAR_STATIC;
	} else {
		// a second declaration adds its flags but keeps the first one's type
		flags |= cvar->GetFlags() & ~CVAR_TYPE_FLAGS;
	}
	// The kept value is put into the declared form, which may alter it: "7.5" set by name becomes
	// "7" under CVAR_INTEGER. Comparing with the old text makes such a change count as a
	// modification.
	const kaStr old = valueString;
	if (!UpdateValue()) {
		// The value set by name is not in the declared list, so the default is tried and then the
		// first entry, which always matches itself.
		valueString = resetString;
		if (!UpdateValue()) {
			valueString = valueStrings[0];
			UpdateValue();
		}
	}
	if (valueString != old) {
		flags |= CVAR_MODIFIED;
		cvarSystem->SetModifiedFlags(flags);
	}
	PointAtStrings();
}

// Prints the reason for the first protection that applies. Only unforced changes ask; CVAR_INIT
// blocks just once common reports that it is initialized, so start-up code can still set such
// variables.
bool kaInternalCVar::MayChange() const {
	if (flags & CVAR_ROM) {
		common->Printf("%s is read only.\n", GetName());
		return false;
	}
	if ((flags & CVAR_INIT) && common->IsInitialized()) {
		common->Printf("%s can only be set at start-up.\n", GetName());
		return false;
	}
	if ((flags & CVAR_CHEAT) && !CheatsAllowed()) {
		common->Printf("%s is a cheat and cannot be changed in multiplayer.\n", GetName());
		return false;
	}
	return true;
}

void kaInternalCVar::Set(const char *newValue, bool force) {
	if (!newValue) {
		newValue = "";
	}
	if (!force && !MayChange()) {
		return;
	}
	// Kept for two purposes: to restore the value when the new one is refused, and to see whether
	// anything changed.
	const kaStr old = valueString;
	valueString = newValue;
	if (!UpdateValue()) {
		common->Printf("%s is not a valid value for %s.\n", newValue, GetName());
		valueString = old;
		UpdateValue();
	}
	// Needed on the refused path too, since valueString was assigned there as well.
	PointAtStrings();
	// The normalized texts are compared, so setting a boolean that is "1" to "5" yields "1" again
	// and marks nothing as modified.
	if (valueString != old) {
		flags |= CVAR_MODIFIED;
		cvarSystem->SetModifiedFlags(flags);
	}
}

void kaInternalCVar::SetIntegerValue(int newValue, bool force) {
	// Room enough for the longest int, "-2147483648", which takes 12 bytes with its terminator.
	char text[16];
	snprintf(text, sizeof(text), "%d", newValue);
	Set(text, force);
}

void kaInternalCVar::SetFloatValue(float newValue, bool force) {
	char text[64];
	FloatToText(newValue, text, sizeof(text));
	Set(text, force);
}

// Accepts an entry's text in any case, or its position, and stores the entry as the list spells
// it. With the list "low", "high", both "HIGH" and "1" give the text "high" and the integer 1,
// while "2" is refused. On refusal text and numbers are left untouched.
bool kaInternalCVar::MatchValueString() {
	int count = 0;
	while (valueStrings[count]) {
		count++;
	}
	int index = -1;
	// Texts are tried before positions, so in a list "1", "0" the text "1" means the first entry,
	// with integer value 0.
	for (int i = 0; i < count && index < 0; i++) {
		if (valueString.Icmp(valueStrings[i]) == 0) {
			index = i;
		}
	}
	// a position in the list names its value too
	if (index < 0 && IsIntegerText(valueString.c_str())) {
		const int n = ParseInt(valueString.c_str());
		if (n >= 0 && n < count) {
			index = n;
		}
	}
	if (index < 0) {
		return false;
	}
	valueString = valueStrings[index];
	integerValue = index;
	floatValue = float(index);
	return true;
}

bool kaInternalCVar::UpdateValue() {
	// Declarations without a range carry 1 and -1, which makes this false and leaves the value
	// unclamped.
	const bool ranged = valueMin < valueMax;
	if (valueStrings) {
		// A list of values overrides the type flags: integer and float are then both the position
		// in the list, which Toggle_f depends on.
		return MatchValueString();
	}
	if (flags & CVAR_BOOL) {
		// Only a leading nonzero integer counts as true: "2" becomes "1", while "true" and "0.5"
		// become "0".
		integerValue = ParseInt(valueString.c_str()) != 0 ? 1 : 0;
		floatValue = float(integerValue);
		valueString = integerValue ? "1" : "0";
	} else if (flags & CVAR_INTEGER) {
		integerValue = ParseInt(valueString.c_str());
		if (ranged) {
			if (integerValue < valueMin) {
				// The bounds are floats, so they are rounded inwards to stay within the range:
				// with 0.5 to 3.7, "0" becomes 1 and "9" becomes 3.
				integerValue = SaturatedInt(ceil(valueMin));
			} else if (integerValue > valueMax) {
				integerValue = SaturatedInt(floor(valueMax));
			}
		}
		floatValue = float(integerValue);
		valueString = kaStr(integerValue);
	} else if (flags & CVAR_FLOAT) {
		floatValue = ParseFloat(valueString.c_str());
		if (ranged) {
			// Written as a negated comparison because every comparison with NaN is false; a plain
			// "less than" would let NaN through.
			if (!(floatValue >= valueMin)) {  // NaN included
				floatValue = valueMin;
			} else if (floatValue > valueMax) {
				floatValue = valueMax;
			}
		}
		// Derived after clamping, so that both numbers describe the same value; an unranged
		// infinite or NaN float is handled by SaturatedInt.
		integerValue = SaturatedInt(floatValue);
		char text[64];
		FloatToText(floatValue, text, sizeof(text));
		valueString = text;
	} else {
		// An untyped variable keeps its text exactly as given, and the numbers are just what can
		// be read from its start.
		integerValue = ParseInt(valueString.c_str());
		floatValue = ParseFloat(valueString.c_str());
	}
	return true;
}

// Must follow every assignment to the strings: a kaStr may move its characters when it is
// assigned, which would leave the base class pointers, and so the getters, on old memory.
void kaInternalCVar::PointAtStrings() {
	name = nameString.c_str();
	value = valueString.c_str();
	description = descriptionString.c_str();
}

// -------------------------------------------------------- kaCVarSystemLocal

class kaCVarSystemLocal : public kaCVarSystem {
public:
	void Init() override;
	void Shutdown() override;
	bool IsInitialized() const override { return initialized; }

	void Register(kaCVar *cvar) override;
	kaCVar *Find(const char *name) override { return FindInternal(name); }

	void SetCVarString(const char *name, const char *value, int flags = 0) override;
	void SetCVarBool(const char *name, bool value, int flags = 0) override;
	void SetCVarInteger(const char *name, int value, int flags = 0) override;
	void SetCVarFloat(const char *name, float value, int flags = 0) override;

	const char *GetCVarString(const char *name) const override;
	bool GetCVarBool(const char *name) const override;
	int GetCVarInteger(const char *name) const override;
	float GetCVarFloat(const char *name) const override;

	bool Command(const kaCmdArgs &args) override;
	void CommandCompletion(void (*callback)(const char *s)) override;
	void ArgCompletion(const char *cmdString, void (*callback)(const char *s)) override;

	// Collects the flags of changed variables until they are cleared. A change to an archived
	// variable adds CVAR_ARCHIVE, so one test of this mask tells whether the configuration needs
	// writing, with no scan of the variables.
	void SetModifiedFlags(int flags) override { modifiedFlags |= flags; }
	int GetModifiedFlags() const override { return modifiedFlags; }
	void ClearModifiedFlags(int flags) override { modifiedFlags &= ~flags; }

	void ResetFlaggedVariables(int flags) override;
	void WriteFlaggedVariables(int flags, const char *setCmd, kaFile *f) const override;

	const kaDict *MoveCVarsToDict(int flags) const override;
	void SetCVarsFromDict(const kaDict &dict) override;

	// The console commands.
	static void Set_f(const kaCmdArgs &args) { SetWithFlags(args, 0); }
	static void SetA_f(const kaCmdArgs &args) { SetWithFlags(args, CVAR_ARCHIVE); }
	static void SetS_f(const kaCmdArgs &args) { SetWithFlags(args, CVAR_SERVERINFO); }
	static void SetU_f(const kaCmdArgs &args) { SetWithFlags(args, CVAR_USERINFO); }
	static void Toggle_f(const kaCmdArgs &args);
	static void Reset_f(const kaCmdArgs &args);
	static void List_f(const kaCmdArgs &args);
	static void Restart_f(const kaCmdArgs &args);

private:
	static void SetWithFlags(const kaCmdArgs &args, int flags);

	struct CommandDef {
		const char *name;
		cmdFunction_t function;
		const char *description;
	};
	static const CommandDef commands[8];

	// Accepts null and finds nothing, so the lookups by name need no check of their own.
	kaInternalCVar *FindInternal(const char *name) const;
	void Add(kaInternalCVar *cvar);
	// The variables in name order.
	kaList<kaInternalCVar *> Sorted() const;

	bool initialized = false;
	int modifiedFlags = 0;
	// Owns the variables; the hash only indexes them. Add keeps the two in step.
	kaList<kaInternalCVar *> cvars;
	kaNameHash<kaInternalCVar, &kaInternalCVar::hashNext> hash;
	// every declared object registered so far, in order, for Shutdown
	kaList<kaCVar *> declared;
	// made on first use and freed at Shutdown: a dictionary must not outlive
	// the string pools, which a static object's destructor could
	mutable kaDict *moveCVarsToDict = nullptr;
};

static kaCVarSystemLocal cvarSystemLocal;
kaCVarSystem *cvarSystem = &cvarSystemLocal;

// Init adds and Shutdown removes exactly what this table lists. A new entry also needs the array
// bound raised here and in the class.
const kaCVarSystemLocal::CommandDef kaCVarSystemLocal::commands[8] = {
	{ "set", Set_f, "sets a cvar" },
	{ "seta", SetA_f, "sets a cvar and marks it for the configuration file" },
	{ "sets", SetS_f, "sets a cvar and marks it server info" },
	{ "setu", SetU_f, "sets a cvar and marks it user info" },
	{ "toggle", Toggle_f, "toggles a cvar or cycles it through values" },
	{ "reset", Reset_f, "resets a cvar to its default" },
	{ "listCvars", List_f, "lists cvars, optionally those whose names begin with a prefix" },
	{ "cvar_restart", Restart_f, "resets every cvar to its default" },
};

void kaCVarSystemLocal::Init() {
	if (initialized) {
		return;
	}
	kaCVar *chain = kaCVar::staticVars;
	// Changed before the loop, so that a kaCVar constructed from here on registers itself at once
	// and does not join a chain that is already being walked.
	kaCVar::staticVars = kaCVar::STATIC_VARS_DONE;
	for (kaCVar *cv = chain; cv && cv != kaCVar::STATIC_VARS_DONE; cv = cv->next) {
		Register(cv);
	}
	for (const CommandDef &def : commands) {
		cmdSystem->AddCommand(def.name, def.function, CMD_FL_SYSTEM, def.description);
	}
	initialized = true;
}

void kaCVarSystemLocal::Shutdown() {
	for (const CommandDef &def : commands) {
		cmdSystem->RemoveCommand(def.name);
	}
	// the declared objects read their own defaults again and wait on the chain
	// for the next Init, in the order they had
	kaCVar *chain = kaCVar::staticVars == kaCVar::STATIC_VARS_DONE ? nullptr : kaCVar::staticVars;
	// Walked backwards because each object is put in front: for A, B, C registered in that order
	// the chain becomes A, B, C again. The declared objects are written to here, so they must
	// still exist.
	for (int i = declared.Num() - 1; i >= 0; i--) {
		kaCVar *cv = declared[i];
		// The internal variable is deleted below; without this the object's getters would read
		// freed memory.
		cv->internalVar = cv;
		cv->next = chain;
		chain = cv;
	}
	kaCVar::staticVars = chain;
	declared.Clear();
	for (int i = 0; i < cvars.Num(); i++) {
		delete cvars[i];
	}
	cvars.Clear();
	hash.Clear();
	delete moveCVarsToDict;
	moveCVarsToDict = nullptr;
	modifiedFlags = 0;
	initialized = false;
}

kaInternalCVar *kaCVarSystemLocal::FindInternal(const char *name) const {
	return name ? hash.Find(name) : nullptr;
}

void kaCVarSystemLocal::Add(kaInternalCVar *cvar) {
	cvars.Append(cvar);
	hash.Add(cvar);
}

void kaCVarSystemLocal::Register(kaCVar *cvar) {
	// An object starts out pointing at itself, so any other target means it is linked. This keeps
	// it from entering the declared list twice, which would corrupt the chain Shutdown builds.
	if (cvar->internalVar != cvar) {
		return;  // registered already
	}
	kaInternalCVar *internal = FindInternal(cvar->GetName());
	if (internal) {
		// The object must still point at itself while Update or the constructor reads its
		// definition, hence SetInternalVar comes last.
		internal->Update(cvar);
	} else {
		internal = new kaInternalCVar(cvar);
		Add(internal);
	}
	cvar->SetInternalVar(internal);
	declared.Append(cvar);
}

void kaCVarSystemLocal::SetCVarString(const char *name, const char *value, int flags) {
	if (!name || !name[0]) {
		return;
	}
	kaInternalCVar *cv = FindInternal(name);
	if (!cv) {
		// A new variable counts as modified from the start and takes the given text as its
		// default, until a declaration replaces that.
		cv = new kaInternalCVar(name, value ? value : "", flags | CVAR_MODIFIED);
		Add(cv);
		modifiedFlags |= cv->GetFlags();
		return;
	}
	cv->Set(value, false);
	// Flags are only ever added here. When a new one appears it is reported even if the text
	// stayed the same, so "seta" with the current value still raises CVAR_ARCHIVE in
	// modifiedFlags.
	if ((cv->GetFlags() | flags) != cv->GetFlags()) {
		cv->flags |= flags;
		modifiedFlags |= cv->GetFlags();
	}
}

void kaCVarSystemLocal::SetCVarBool(const char *name, bool value, int flags) {
	SetCVarString(name, value ? "1" : "0", flags);
}

void kaCVarSystemLocal::SetCVarInteger(const char *name, int value, int flags) {
	SetCVarString(name, kaStr(value).c_str(), flags);
}

void kaCVarSystemLocal::SetCVarFloat(const char *name, float value, int flags) {
	char text[64];
	kaCVar::FloatToText(value, text, sizeof(text));
	SetCVarString(name, text, flags);
}

// The pointer leads into the variable's own string, so it should not be kept across a change to
// the variable or Shutdown.
const char *kaCVarSystemLocal::GetCVarString(const char *name) const {
	const kaInternalCVar *cv = FindInternal(name);
	return cv ? cv->GetString() : "";
}

bool kaCVarSystemLocal::GetCVarBool(const char *name) const {
	const kaInternalCVar *cv = FindInternal(name);
	return cv ? cv->GetBool() : false;
}

int kaCVarSystemLocal::GetCVarInteger(const char *name) const {
	const kaInternalCVar *cv = FindInternal(name);
	return cv ? cv->GetInteger() : 0;
}

float kaCVarSystemLocal::GetCVarFloat(const char *name) const {
	const kaInternalCVar *cv = FindInternal(name);
	return cv ? cv->GetFloat() : 0.0f;
}

void kaCVarSystemLocal::ResetFlaggedVariables(int flags) {
	for (int i = 0; i < cvars.Num(); i++) {
		if (cvars[i]->GetFlags() & flags) {
			cvars[i]->Reset();
		}
	}
}

static int CompareByName(kaInternalCVar *const *a, kaInternalCVar *const *b) {
	return kaStr::Icmp((*a)->GetName(), (*b)->GetName());
}

// Sorts a copy of the pointer list; cvars itself stays in order of registration.
kaList<kaInternalCVar *> kaCVarSystemLocal::Sorted() const {
	kaList<kaInternalCVar *> sorted = cvars;
	sorted.Sort(CompareByName);
	return sorted;
}

// Writes one line for each variable that has at least one of the flags, for example: seta name
// "value". Sorting makes the output independent of the order of registration.
void kaCVarSystemLocal::WriteFlaggedVariables(int flags, const char *setCmd, kaFile *f) const {
	const kaList<kaInternalCVar *> sorted = Sorted();
	for (int i = 0; i < sorted.Num(); i++) {
		const kaInternalCVar *cv = sorted[i];
		if (!(cv->GetFlags() & flags)) {
			continue;
		}
		kaStr line = setCmd;
		line += " ";
		line += cv->GetName();
		line += " \"";
		line += Com_QuotableText(cv->GetString());
		line += "\"\n";
		f->Write(line.c_str(), line.Length());
	}
}

// False means only that no variable has this name, upon which the command system reports an
// unknown command. A refused change still returns true, since Set has printed the reason.
bool kaCVarSystemLocal::Command(const kaCmdArgs &args) {
	kaInternalCVar *cv = FindInternal(args.Argv(0));
	if (!cv) {
		return false;
	}
	if (args.Argc() == 1) {
		common->Printf("\"%s\" is \"%s^7\", default \"%s^7\"\n", cv->GetName(), cv->GetString(),
			cv->GetResetString());
		if (cv->GetDescription()[0]) {
			common->Printf("  %s\n", cv->GetDescription());
		}
		return true;
	}
	cv->Set(args.Args(1, -1), false);
	return true;
}

void kaCVarSystemLocal::CommandCompletion(void (*callback)(const char *s)) {
	for (int i = 0; i < cvars.Num(); i++) {
		callback(cvars[i]->GetName());
	}
}

void kaCVarSystemLocal::ArgCompletion(const char *cmdString, void (*callback)(const char *s)) {
	kaCmdArgs args;
	args.TokenizeString(cmdString, false);
	const kaInternalCVar *cv = FindInternal(args.Argv(0));
	// Booleans have a completion even when their declaration gave none, because TakeDefinition
	// supplies it; variables known only by name have none.
	if (cv && cv->GetValueCompletion()) {
		cv->GetValueCompletion()(args, callback);
	}
}

// The dictionary belongs to the system and is refilled by the next call, so callers must copy what
// they want to keep and must not delete it.
const kaDict *kaCVarSystemLocal::MoveCVarsToDict(int flags) const {
	if (!moveCVarsToDict) {
		moveCVarsToDict = new kaDict;
	}
	moveCVarsToDict->Clear();
	for (int i = 0; i < cvars.Num(); i++) {
		if (cvars[i]->GetFlags() & flags) {
			moveCVarsToDict->Set(cvars[i]->GetName(), cvars[i]->GetString());
		}
	}
	return moveCVarsToDict;
}

void kaCVarSystemLocal::SetCVarsFromDict(const kaDict &dict) {
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = dict.GetKeyVal(i);
		// Unforced and without flags: protected variables keep their values, and unknown keys
		// become new variables.
		SetCVarString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

// ----------------------------------------------------------------- commands

void kaCVarSystemLocal::SetWithFlags(const kaCmdArgs &args, int flags) {
	if (args.Argc() < 3) {
		common->Printf("usage: %s <variable> <value>\n", args.Argv(0));
		return;
	}
	// a read-only variable the program archives (an identification, a
	// setting only the menus change) comes back from the configuration file
	kaInternalCVar *cv = cvarSystemLocal.FindInternal(args.Argv(1));
	const int saved = CVAR_ROM | CVAR_ARCHIVE;
	// Both bits are required. A read-only variable that is not archived takes the ordinary way
	// below and is refused by MayChange, as is an archived one given to plain "set".
	if (cv && (flags & CVAR_ARCHIVE) && (cv->GetFlags() & saved) == saved) {
		cv->Set(args.Args(2, -1), true);
		return;
	}
	cvarSystemLocal.SetCVarString(args.Argv(1), args.Args(2, -1), flags);
}

void kaCVarSystemLocal::Toggle_f(const kaCmdArgs &args) {
	if (args.Argc() < 2) {
		common->Printf("usage: toggle <variable> [value1 value2 ...]: flips between 0 and 1, "
			"or moves to the next of the values\n");
		return;
	}
	kaInternalCVar *cv = cvarSystemLocal.FindInternal(args.Argv(1));
	if (!cv) {
		common->Printf("toggle: no cvar named %s\n", args.Argv(1));
		return;
	}
	if (args.Argc() > 2) {
		// the value after the current one, the first when it is none of them
		int next = 2;
		for (int i = 2; i < args.Argc(); i++) {
			if (kaStr::Icmp(cv->GetString(), args.Argv(i)) == 0) {
				// Wraps after the last value: in "toggle x 1 2 3" the values are arguments 2 to 4,
				// so from "3" the next index 5 is out of range and 2 is used, giving "1".
				next = i + 1 < args.Argc() ? i + 1 : 2;
				break;
			}
		}
		cv->Set(args.Argv(next), false);
	} else if (cv->GetValueStrings()) {
		const char **values = cv->GetValueStrings();
		// The integer is the current position in the list, so the next index is at most that of
		// the closing null, which selects the first entry again.
		const int next = cv->GetInteger() + 1;
		cv->Set(values[next] ? values[next] : values[0], false);
	} else {
		cv->Set(cv->GetBool() ? "0" : "1", false);
	}
}

void kaCVarSystemLocal::Reset_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("usage: reset <variable>\n");
		return;
	}
	kaInternalCVar *cv = cvarSystemLocal.FindInternal(args.Argv(1));
	if (!cv) {
		common->Printf("reset: no cvar named %s\n", args.Argv(1));
		return;
	}
	// Goes through the protections, unlike Reset.
	cv->Set(cv->GetResetString(), false);
}

void kaCVarSystemLocal::List_f(const kaCmdArgs &args) {
	const char *prefix = args.Argv(1);
	// With no prefix typed this relies on Argv(1) being an empty text rather than null; a length
	// of 0 then matches every name.
	const int prefixLength = int(strlen(prefix));
	const kaList<kaInternalCVar *> sorted = cvarSystemLocal.Sorted();
	int count = 0;
	for (int i = 0; i < sorted.Num(); i++) {
		if (kaStr::Icmpn(sorted[i]->GetName(), prefix, prefixLength) != 0) {
			continue;
		}
		common->Printf("%-32s \"%s^7\"\n", sorted[i]->GetName(), sorted[i]->GetString());
		count++;
	}
	common->Printf("\n%d cvars listed\n", count);
}

void kaCVarSystemLocal::Restart_f(const kaCmdArgs &) {
	// read-only and start-up values are the engine's own and stay
	const kaList<kaInternalCVar *> &all = cvarSystemLocal.cvars;
	for (int i = 0; i < all.Num(); i++) {
		if (!(all[i]->GetFlags() & (CVAR_ROM | CVAR_INIT))) {
			all[i]->Reset();
		}
	}
}
