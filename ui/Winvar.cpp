// Window variables: binding, text forms, save-game records.
#include "ui/Winvar.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "kalib/services/File.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// Gives each kind of window variable its parsing, printing and save record on top of the binding
// held in the base class. Init picks between a state key and literal text. Later changes store the
// typed value first and then call WriteThrough, which prints that stored value, so the order
// matters. Update goes the other way and does not write back. Save records hold the evaluation
// flag and the value but not the binding, so a restored variable keeps the binding it already has.
const char *VAR_GUIPREFIX = "gui::";
const int VAR_GUIPREFIX_LEN = int(strlen(VAR_GUIPREFIX));

kaWinVar::kaWinVar() : guiDict(nullptr), name(nullptr), eval(true) {}

kaWinVar::~kaWinVar() {
	delete[] name;
}

static char *CopyName(const char *text) {
	if (!text) {
		return nullptr;
	}
	const size_t n = strlen(text);
	char *copy = new char[n + 1];
	memcpy(copy, text, n + 1);
	return copy;
}

void kaWinVar::SetName(const char *newName) {
	// Copied before the old name is freed, because newName may point into it, as when a variable
	// is assigned to itself.
	char *copy = CopyName(newName);
	delete[] name;
	name = copy;
}

// Changes the binding alone: the value is neither read from the dictionary nor written to it here.
// The dictionary is not owned.
void kaWinVar::SetGuiInfo(kaDict *dict, const char *newName) {
	guiDict = dict;
	SetName(newName);
}

const char *kaWinVar::GetName() const {
	if (!name) {
		return "";
	}
	// With the name "*slot" and "health" stored under "slot", the key is "health". It is looked up
	// on each call, so the variable follows a change of "slot".
	if (guiDict && name[0] == '*') {
		return guiDict->GetString(name + 1, "");
	}
	return name;
}

void kaWinVar::Init(const char *text, kaWindow *win) {
	// An earlier binding is dropped first, so that Set below cannot write plain text under the old
	// key.
	guiDict = nullptr;
	// Six characters are the prefix plus at least one of the key: "gui::a" binds to "a", while a
	// bare "gui::" is taken as a value.
	if (strlen(text) >= 6 && strncmp(text, VAR_GUIPREFIX, size_t(VAR_GUIPREFIX_LEN)) == 0) {
		SetGuiInfo(win->GetGui()->GetStateDict(), text + VAR_GUIPREFIX_LEN);
		win->AddUpdateVar(this);
	} else {
		Set(text);
	}
}

int kaWinVar::Size() const {
	return 16 + (name ? int(strlen(name)) : 0);
}

void kaWinVar::WriteThrough() const {
	if (guiDict) {
		// The dictionary receives the printed form, so precision can be lost: a vector component
		// of 0.123 is stored as 0.12 and comes back as that on the next Update.
		guiDict->Set(GetName(), c_str());
	}
}

// Needs a bound variable; callers test guiDict first.
const char *kaWinVar::BoundValue(const char *missing) const {
	return guiDict->GetString(GetName(), missing);
}

void kaWinVar::CopyBinding(const kaWinVar &other) {
	guiDict = other.guiDict;
	SetName(other.name);
}

int WinVar_Int(const char *text) {
	const long v = strtol(text, nullptr, 10);
	// strtol stops at its own limits, but where long has 64 bits a text such as "3000000000" still
	// exceeds int and is clamped here. Text without a leading number gives 0.
	return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

int WinVar_FloatToInt(float f) {
	// NaN is the one value that does not equal itself.
	if (!(f == f)) {
		return 0;
	}
	// INT_MAX has no exact float form, so the test uses 2 to the power 31. The next float below
	// it, 2147483520, converts without trouble.
	if (f >= 2147483648.0f) {
		return INT_MAX;
	}
	if (f <= -2147483648.0f) {
		return INT_MIN;
	}
	return int(f);
}

// ------------------------------------------------------------ bool

void kaWinBool::Init(const char *text, kaWindow *win) {
	kaWinVar::Init(text, win);
	// A bound variable takes the stored value at once, so it is usable before the first Update.
	if (guiDict) {
		data = WinVar_Int(BoundValue("0")) != 0;
	}
}

kaWinBool &kaWinBool::operator=(bool other) {
	data = other;
	WriteThrough();
	return *this;
}

void kaWinBool::Set(const char *value) {
	// Truth comes from the leading number: "2" is true, but the word "true" parses as 0 and is
	// false.
	data = WinVar_Int(value) != 0;
	WriteThrough();
}

void kaWinBool::Update() {
	// An empty key, as from a "*" name with nothing stored behind it, leaves the value alone
	// instead of replacing it with the default.
	if (guiDict && GetName()[0]) {
		data = WinVar_Int(BoundValue("0")) != 0;
	}
}

const char *kaWinBool::c_str() const {
	return va("%i", int(data));
}

void kaWinBool::WriteToSaveGame(kaFile *f) {
	f->WriteBool(eval);
	f->WriteBool(data);
}

void kaWinBool::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(eval);
	f->ReadBool(data);
}

// ------------------------------------------------------------ int

void kaWinInt::Init(const char *text, kaWindow *win) {
	kaWinVar::Init(text, win);
	if (guiDict) {
		data = WinVar_Int(BoundValue("0"));
	}
}

kaWinInt &kaWinInt::operator=(int other) {
	data = other;
	WriteThrough();
	return *this;
}

void kaWinInt::Set(const char *value) {
	data = WinVar_Int(value);
	WriteThrough();
}

void kaWinInt::Update() {
	if (guiDict && GetName()[0]) {
		data = WinVar_Int(BoundValue("0"));
	}
}

const char *kaWinInt::c_str() const {
	return va("%i", data);
}

void kaWinInt::WriteToSaveGame(kaFile *f) {
	f->WriteBool(eval);
	f->WriteInt(data);
}

void kaWinInt::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(eval);
	f->ReadInt(data);
}

// ------------------------------------------------------------ float

void kaWinFloat::Init(const char *text, kaWindow *win) {
	kaWinVar::Init(text, win);
	if (guiDict) {
		data = float(atof(BoundValue("0")));
	}
}

kaWinFloat &kaWinFloat::operator=(float other) {
	data = other;
	WriteThrough();
	return *this;
}

void kaWinFloat::Set(const char *value) {
	data = float(atof(value));
	WriteThrough();
}

void kaWinFloat::Update() {
	if (guiDict && GetName()[0]) {
		data = float(atof(BoundValue("0")));
	}
}

const char *kaWinFloat::c_str() const {
	return va("%f", data);
}

void kaWinFloat::WriteToSaveGame(kaFile *f) {
	f->WriteBool(eval);
	f->WriteFloat(data);
}

void kaWinFloat::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(eval);
	f->ReadFloat(data);
}

// ------------------------------------------------------------ string

void WinVar_WriteString(kaFile *f, const kaStr &text) {
	f->WriteInt(text.Length());
	if (text.Length()) {
		f->Write(text.c_str(), text.Length());
	}
}

void WinVar_AbandonRecord(kaFile *f) {
	f->Seek(0, FS_SEEK_END);
	char past;
	f->Read(&past, 1);
}

bool WinVar_ReadString(kaFile *f, kaStr &text) {
	int length = 0;
	if (f->ReadInt(length) != 4 || length < 1) {
		return false;
	}
	// a length is trusted no further than the bytes the file still holds
	const int left = f->Length() - f->Tell();
	if (length > left) {
		WinVar_AbandonRecord(f);
		return false;
	}
	// The string gets its final length first, so the characters can be read straight into its
	// buffer.
	text.Fill(' ', length);
	f->Read(&text[0], length);
	return true;
}

void kaWinStr::Init(const char *text, kaWindow *win) {
	kaWinVar::Init(text, win);
	if (guiDict) {
		data = BoundValue("");
	}
}

// Unlike the two assignments below, this one does not write through: it takes over the key along
// with the value.
kaWinStr &kaWinStr::operator=(const kaWinStr &other) {
	CopyBinding(other);
	data = other.data;
	return *this;
}

kaWinStr &kaWinStr::operator=(const kaStr &other) {
	data = other;
	WriteThrough();
	return *this;
}

kaWinStr &kaWinStr::operator=(const char *other) {
	data = other;
	WriteThrough();
	return *this;
}

void kaWinStr::Set(const char *value) {
	data = value;
	WriteThrough();
}

void kaWinStr::Update() {
	if (guiDict && GetName()[0]) {
		data = BoundValue("");
	}
}

int kaWinStr::Size() const {
	return kaWinVar::Size() + data.Allocated();
}

void kaWinStr::WriteToSaveGame(kaFile *f) {
	f->WriteBool(eval);
	WinVar_WriteString(f, data);
}

void kaWinStr::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(eval);
	WinVar_ReadString(f, data);
}

// ------------------------------------------------------------ vectors

// Components read with commas when the text holds one, else with blanks;
// those the text does not supply keep their values.
template <int count>
static void ScanFloats(const char *text, float (&out)[count]) {
	const bool commas = strchr(text, ',') != nullptr;
	// Four slots whatever the count, since all three sscanf branches are compiled for each size.
	// Seeding them with the old values turns (1, 2, 3, 4) and the text "5,6" into (5, 6, 3, 4).
	float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	for (int i = 0; i < count; i++) v[i] = out[i];
	if (count == 2) {
		sscanf(text, commas ? "%f,%f" : "%f %f", &v[0], &v[1]);
	} else if (count == 3) {
		sscanf(text, commas ? "%f,%f,%f" : "%f %f %f", &v[0], &v[1], &v[2]);
	} else {
		sscanf(text, commas ? "%f,%f,%f,%f" : "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
	}
	for (int i = 0; i < count; i++) out[i] = v[i];
}

// The components of a vector as the array the scanner fills.
template <int count, class V>
static float (&Components(V &v))[count] {
	// Relies on the vector keeping its count floats next to each other in memory.
	return *reinterpret_cast<float(*)[count]>(v.ToFloatPtr());
}

// The dictionary's readers of each vector kind, with their defaults.
static void ReadVector(const kaDict *dict, const char *key, kaVec2 &v) { v = dict->GetVec2(key, "0 0"); }
static void ReadVector(const kaDict *dict, const char *key, kaVec3 &v) { v = dict->GetVector(key, "0 0 0"); }
static void ReadVector(const kaDict *dict, const char *key, kaVec4 &v) { v = dict->GetVec4(key, "0 0 0 0"); }

template <class V, int N>
void kaWinVector<V, N>::Init(const char *text, kaWindow *win) {
	kaWinVar::Init(text, win);
	if (guiDict) {
		ReadVector(guiDict, GetName(), data);
	}
}

template <class V, int N>
void kaWinVector<V, N>::Set(const char *value) {
	ScanFloats(value, Components<N>(data));
	// The whole vector is written, including components the text did not supply.
	WriteThrough();
}

template <class V, int N>
void kaWinVector<V, N>::Update() {
	if (guiDict && GetName()[0]) {
		ReadVector(guiDict, GetName(), data);
	}
}

template <class V, int N>
void kaWinVector<V, N>::WriteToSaveGame(kaFile *f) {
	f->WriteBool(eval);
	f->Write(data.ToFloatPtr(), N * int(sizeof(float)));
}

template <class V, int N>
void kaWinVector<V, N>::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(eval);
	// Read into a copy, so that a short read cannot leave a half-changed vector.
	V v = data;
	if (f->Read(v.ToFloatPtr(), N * int(sizeof(float))) == N * int(sizeof(float))) {
		data = v;
	}
}

// The member bodies above are visible in this file alone, so a further vector kind needs its own
// instantiation here.
template class kaWinVector<kaVec2, 2>;
template class kaWinVector<kaVec3, 3>;
template class kaWinVector<kaVec4, 4>;

void kaWinRectangle::Init(const char *text, kaWindow *win) {
	kaWinVar::Init(text, win);
	if (guiDict) {
		data.FromVec4(guiDict->GetVec4(GetName(), "0 0 0 0"));
	}
}

kaWinRectangle &kaWinRectangle::operator=(const kaRectangle &other) {
	data = other;
	WriteThrough();
	return *this;
}

kaWinRectangle &kaWinRectangle::operator=(const kaVec4 &other) {
	data.FromVec4(other);
	WriteThrough();
	return *this;
}

void kaWinRectangle::Set(const char *value) {
	// Starts from the current rectangle, so a short text changes just the leading components.
	kaVec4 v = data.ToVec4();
	ScanFloats(value, Components<4>(v));
	data.FromVec4(v);
	WriteThrough();
}

void kaWinRectangle::Update() {
	if (guiDict && GetName()[0]) {
		data.FromVec4(guiDict->GetVec4(GetName(), "0 0 0 0"));
	}
}

void kaWinRectangle::WriteToSaveGame(kaFile *f) {
	f->WriteBool(eval);
	f->WriteVec4(data.ToVec4());
}

void kaWinRectangle::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(eval);
	kaVec4 v = data.ToVec4();
	f->ReadVec4(v);
	data.FromVec4(v);
}

// ------------------------------------------------------------ background

void kaWinBackground::Resolve() {
	// The slot is a pointer belonging to the window; until SetMaterialPtr supplies one, only the
	// name is kept.
	if (materialSlot) {
		*materialSlot = data.Length() ? declManager->FindMaterial(data) : nullptr;
	}
}

void kaWinBackground::Init(const char *text, kaWindow *win) {
	// Plain text arrives through the virtual Set and is resolved there; a bound name is resolved
	// by Update.
	kaWinStr::Init(text, win);
}

kaWinBackground &kaWinBackground::operator=(const kaWinBackground &other) {
	kaWinStr::operator=(other);
	// The slot is shared after this: until SetMaterialPtr is called again, both variables resolve
	// into the same pointer.
	materialSlot = other.materialSlot;
	Resolve();
	return *this;
}

kaWinBackground &kaWinBackground::operator=(const kaStr &other) {
	kaWinStr::operator=(other);
	Resolve();
	return *this;
}

void kaWinBackground::Set(const char *value) {
	kaWinStr::Set(value);
	Resolve();
}

void kaWinBackground::Update() {
	if (guiDict && GetName()[0]) {
		data = BoundValue("");
		Resolve();
	}
}

void kaWinBackground::ReadFromSaveGame(kaFile *f) {
	f->ReadBool(eval);
	// An empty name is saved as length 0, which reads back as false, so the slot is cleared
	// instead of resolved.
	if (WinVar_ReadString(f, data)) {
		Resolve();
	} else if (materialSlot) {
		*materialSlot = nullptr;
	}
}

// ------------------------------------------------------------ multiple

void kaMultiWinVar::Set(const char *value) {
	for (int i = 0; i < Num(); i++) {
		(*this)[i]->Set(value);
	}
}

void kaMultiWinVar::Update() {
	for (int i = 0; i < Num(); i++) {
		(*this)[i]->Update();
	}
}

void kaMultiWinVar::SetGuiInfo(kaDict *dict) {
	for (int i = 0; i < Num(); i++) {
		kaWinVar *v = (*this)[i];
		// A member holding "volume" becomes bound to the key "volume", and its value stays that
		// text until Update reads the key.
		v->SetGuiInfo(dict, v->c_str());
	}
}
