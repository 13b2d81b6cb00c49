// Window variables: the typed values a GUI file, an expression, a script or
// the program can read and change. A variable whose text begins "gui::" is
// bound to that key of its GUI's state dictionary: every change is written
// there and Update reads it back; an unbound variable is a plain value. A
// bound name beginning '*' is indirect: the key used is the value stored
// under the rest of the name.
#pragma once

#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"
#include "ui/Rectangle.h"

class kaFile;
class kaMaterial;
class kaWindow;

extern const char *VAR_GUIPREFIX;
extern const int VAR_GUIPREFIX_LEN;

class kaWinVar {
public:
	kaWinVar();
	virtual ~kaWinVar();
	kaWinVar(const kaWinVar &) = delete;
	kaWinVar &operator=(const kaWinVar &) = delete;

	// A "gui::" text binds the variable to that state key of the window's
	// GUI and registers it for updates; any other text is its value.
	virtual void Init(const char *text, kaWindow *win);
	virtual void Set(const char *value) = 0;
	// Re-reads a bound variable from the dictionary.
	virtual void Update() = 0;
	virtual const char *c_str() const = 0;
	virtual int Size() const;
	virtual void WriteToSaveGame(kaFile *f) = 0;
	virtual void ReadFromSaveGame(kaFile *f) = 0;
	// The value as one float, as expressions read it.
	virtual float x() const = 0;

	void SetGuiInfo(kaDict *dict, const char *name);
	void SetName(const char *name);
	// The key the variable uses ("" without a name), "*" resolved when bound.
	const char *GetName() const;
	kaDict *GetDict() const { return guiDict; }
	bool NeedsUpdate() const { return guiDict != nullptr; }
	bool GetEval() const { return eval; }
	void SetEval(bool b) { eval = b; }

protected:
	// Writes the value under the key when the variable is bound.
	void WriteThrough() const;
	// The bound value, or the default text when the key is missing.
	const char *BoundValue(const char *missing) const;
	// Copies the binding of another variable of the same kind.
	void CopyBinding(const kaWinVar &other);

	kaDict *guiDict;
	char *name;
	bool eval;
};

class kaWinBool : public kaWinVar {
public:
	// Takes the other's binding and value, not its evaluation flag.
	void CopyFrom(const kaWinBool &other) {
		CopyBinding(other);
		data = other.data;
	}
	kaWinBool() : data(false) {}
	void Init(const char *text, kaWindow *win) override;
	kaWinBool &operator=(bool other);
	operator bool() const { return data; }
	void Set(const char *value) override;
	void Update() override;
	const char *c_str() const override;
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	float x() const override { return data ? 1.0f : 0.0f; }

protected:
	bool data;
};

class kaWinInt : public kaWinVar {
public:
	// Takes the other's binding and value, not its evaluation flag.
	void CopyFrom(const kaWinInt &other) {
		CopyBinding(other);
		data = other.data;
	}
	kaWinInt() : data(0) {}
	void Init(const char *text, kaWindow *win) override;
	kaWinInt &operator=(int other);
	operator int() const { return data; }
	void Set(const char *value) override;
	void Update() override;
	const char *c_str() const override;
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	// The value as a float: forward references read integers through x().
	float x() const override { return float(data); }

protected:
	int data;
};

class kaWinFloat : public kaWinVar {
public:
	// Takes the other's binding and value, not its evaluation flag.
	void CopyFrom(const kaWinFloat &other) {
		CopyBinding(other);
		data = other.data;
	}
	kaWinFloat() : data(0.0f) {}
	void Init(const char *text, kaWindow *win) override;
	kaWinFloat &operator=(float other);
	operator float() const { return data; }
	void Set(const char *value) override;
	void Update() override;
	const char *c_str() const override;
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	float x() const override { return data; }

protected:
	float data;
};

class kaWinStr : public kaWinVar {
public:
	void Init(const char *text, kaWindow *win) override;
	// Takes the other's binding and value; the evaluation flag stays.
	kaWinStr &operator=(const kaWinStr &other);
	kaWinStr &operator=(const kaStr &other);
	kaWinStr &operator=(const char *other);
	bool operator==(const char *other) const { return data == other; }
	operator const char *() const { return data.c_str(); }
	const kaStr &Str() const { return data; }
	int Length() const { return data.Length(); }
	void Set(const char *value) override;
	void Update() override;
	const char *c_str() const override { return data.c_str(); }
	int Size() const override;
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	float x() const override { return data.Length() ? 1.0f : 0.0f; }

protected:
	kaStr data;
};

// The vector kinds: N floats written as the components with at most two
// decimals, trailing zeros and point removed.
template <class V, int N>
class kaWinVector : public kaWinVar {
public:
	kaWinVector() { data.Zero(); }
	// Takes the other's binding and value, not its evaluation flag.
	void CopyFrom(const kaWinVector &other) {
		CopyBinding(other);
		data = other.data;
	}
	void Init(const char *text, kaWindow *win) override;
	kaWinVector &operator=(const V &other) {
		data = other;
		WriteThrough();
		return *this;
	}
	operator const V &() const { return data; }
	const V &Value() const { return data; }
	void Set(const char *value) override;
	void Update() override;
	const char *c_str() const override { return data.ToString(2); }
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	float x() const override { return data.x; }

protected:
	V data;
};

typedef kaWinVector<kaVec2, 2> kaWinVec2;
// Only assigned to by vec3 registers; no parser or window creates one.
typedef kaWinVector<kaVec3, 3> kaWinVec3;
typedef kaWinVector<kaVec4, 4> kaWinVec4;

class kaWinRectangle : public kaWinVar {
public:
	// Takes the other's binding and value, not its evaluation flag.
	void CopyFrom(const kaWinRectangle &other) {
		CopyBinding(other);
		data = other.data;
	}
	void Init(const char *text, kaWindow *win) override;
	kaWinRectangle &operator=(const kaRectangle &other);
	kaWinRectangle &operator=(const kaVec4 &other);
	operator const kaRectangle &() const { return data; }
	const kaRectangle &Value() const { return data; }
	kaVec4 ToVec4() const { return data.ToVec4(); }
	void Set(const char *value) override;
	void Update() override;
	const char *c_str() const override { return data.ToVec4().ToString(2); }
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	float x() const override { return data.x; }

protected:
	kaRectangle data;
};

// A material name; every change of the name resolves the material into the
// slot the owning window draws with.
class kaWinBackground : public kaWinStr {
public:
	kaWinBackground() : materialSlot(nullptr) {}
	void Init(const char *text, kaWindow *win) override;
	kaWinBackground &operator=(const kaWinBackground &other);
	kaWinBackground &operator=(const kaStr &other);
	void Set(const char *value) override;
	void Update() override;
	void ReadFromSaveGame(kaFile *f) override;
	void SetMaterialPtr(const kaMaterial **slot) { materialSlot = slot; }

private:
	void Resolve();
	const kaMaterial **materialSlot;
};

// Fans operations out to its members.
class kaMultiWinVar : public kaList<kaWinVar *> {
public:
	void Set(const char *value);
	void Update();
	// Binds every member under its own current text.
	void SetGuiInfo(kaDict *dict);
};

// Text and floats to integers clamped to the int range (NaN gives 0), so
// that no number in a GUI file or its state converts with undefined results.
int WinVar_Int(const char *text);
int WinVar_FloatToInt(float f);

// The save-game string record: a 4-byte length, then the characters. A
// length below 1, or one past the end of the file, leaves the text alone.
void WinVar_WriteString(kaFile *f, const kaStr &text);
bool WinVar_ReadString(kaFile *f, kaStr &text);
// Gives up on the rest of a record that cannot be read: the file is left at
// its end after a read that came up short, which the reader of the whole
// record then reports.
void WinVar_AbandonRecord(kaFile *f);
