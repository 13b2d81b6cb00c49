// kaLangDict: the table of localized strings, "#str_" followed by digits to the
// display text. Keys are found through a hash index on the number after the
// prefix; the localization tools add texts, number them and save the table.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"

class kaLangKeyValue {
public:
	kaStr key;
	kaStr value;
};

class kaLangDict {
public:
	kaLangDict();
	~kaLangDict();
	kaLangDict(const kaLangDict &) = delete;
	kaLangDict &operator=(const kaLangDict &) = delete;

	// Removes every entry; the base number stays.
	void Clear();
	// Reads a table file: "{", key and value tokens, "}". With clear the table
	// is emptied first; otherwise the new entries shadow equal old keys. False
	// when the file is missing or empty.
	bool Load(const char *fileName, bool clear = true);
	// Writes the table under the save path, tabs and line breaks escaped.
	void Save(const char *fileName);

	// The text of a "#str_" key; any other text, and a key the table lacks
	// (reported once), comes back as it is; null or empty gives "".
	const char *GetString(const char *str) const;
	// The key under which the text is stored, adding it under the next free
	// number; a text not worth translating comes back itself.
	const char *AddString(const char *str);
	// Appends an entry; the key must begin with "#str_".
	void AddKeyVal(const char *key, const char *val);

	int GetNumKeyVals() const { return args.Num(); }
	const kaLangKeyValue *GetKeyVal(int i) const { return &args[i]; }
	// The first number AddString hands out in an empty table.
	void SetBaseNumber(int id) { baseNumber = id; }

private:
	kaList<kaLangKeyValue> args;  // in the order they were added
	kaHashIndex hash;             // the number after the prefix to positions in args
	int baseNumber;

	// Appends and hashes the entry; its position.
	int Add(const char *key, const char *value);
	int GetHashKey(const char *str) const;
	bool ExcludeString(const char *str) const;
	int GetNextId() const;
};
