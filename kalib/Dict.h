// kaDict: the ordered key/value dictionary of strings (spawn arguments, user and
// server info, console-variable snapshots, GUI state). Keys match ignoring ASCII
// case; values are text, converted on reading. A dictionary owns no text: every
// key and value lives once in one of two global reference-counted pools, so
// copying a dictionary copies pointers and counts users.
#pragma once

#include <cassert>
#include <cstdlib>

#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/containers/StrPool.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Math.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaFile;
class kaParser;
class kaCmdArgs;

// One pair; key and value are pooled in kaDict::globalKeys and kaDict::globalValues.
class kaKeyValue {
	friend class kaDict;

public:
	const kaStr &GetKey() const { return *key; }
	const kaStr &GetValue() const { return *value; }
	// Bytes of both pooled strings.
	int Size() const { return key->Size() + value->Size(); }

	bool operator==(const kaKeyValue &kv) const { return key == kv.key && value == kv.value; }

private:
	const kaPoolStr *key = nullptr;
	const kaPoolStr *value = nullptr;
};

class kaDict {
public:
	kaDict();
	kaDict(const kaDict &other);
	~kaDict() { Clear(); }

	// Every pair of other, sharing its pooled texts.
	kaDict &operator=(const kaDict &other);
	// Merges other in: its values win for keys both hold, its new keys are appended.
	void Copy(const kaDict &other);
	// Takes other's pairs without counting users and leaves other empty.
	void TransferKeyValues(kaDict &other);
	// Appends, in dict's order, the pairs whose keys are missing here.
	void SetDefaults(const kaDict *dict);
	// Releases every key and value and the storage of the pairs and the hash.
	void Clear();

	// The hash size of a dictionary that is still empty; a power of two.
	void SetHashSize(int hashSize);
	void SetGranularity(int granularity) {
		args.SetGranularity(granularity);
		keyHash.SetGranularity(granularity);
	}

	// Reads "{", then quoted keys each followed by a value, up to "}"; false when
	// a key was repeated (the later value is kept in the first one's place).
	bool Parse(kaParser &parser);
	// One line "%s = %s\n" per pair through common's Printf.
	void Print() const;
	// An estimate of the bytes held: arrays, pair records and the pooled strings.
	int Allocated() const;
	int Size() const { return int(sizeof(*this)) + Allocated(); }
	// CRC-32 of the pairs' key and value bytes in the byte order of their keys.
	int Checksum() const;

	// An empty or null key is ignored; the value must not be null.
	void Set(const char *key, const char *value);
	void Delete(const char *key);

	int GetNumKeyVals() const { return args.Num(); }
	const kaKeyValue *GetKeyVal(int index) const {
		return index >= 0 && index < args.Num() ? &args[index] : nullptr;
	}
	// The pair whose key equals key ignoring ASCII case, or null.
	const kaKeyValue *FindKey(const char *key) const;
	int FindKeyIndex(const char *key) const;
	// The first pair after lastMatch (from the start when null) whose key begins
	// with prefix, ignoring case; null when none is left.
	const kaKeyValue *MatchPrefix(const char *prefix, const kaKeyValue *lastMatch = nullptr) const;
	// The value of one of the pairs whose keys begin with prefix; "" when none.
	const char *RandomPrefix(const char *prefix, kaRandom &random) const;

	// Typed reads: the key's value, or the default text when the key is missing,
	// converted; the forms with an out value tell whether the key was present.
	bool GetString(const char *key, const char *defaultString, const char **out) const;
	bool GetString(const char *key, const char *defaultString, kaStr &out) const;
	bool GetFloat(const char *key, const char *defaultString, float &out) const;
	bool GetInt(const char *key, const char *defaultString, int &out) const;
	bool GetBool(const char *key, const char *defaultString, bool &out) const;
	// A null default reads as zeros (the identity for the matrix); numbers the
	// text does not hold keep that value.
	bool GetVector(const char *key, const char *defaultString, kaVec3 &out) const;
	bool GetVec2(const char *key, const char *defaultString, kaVec2 &out) const;
	bool GetVec4(const char *key, const char *defaultString, kaVec4 &out) const;
	bool GetAngles(const char *key, const char *defaultString, kaAngles &out) const;
	bool GetMatrix(const char *key, const char *defaultString, kaMat3 &out) const;

	const char *GetString(const char *key, const char *defaultString = "") const {
		const kaKeyValue *kv = FindKey(key);
		return kv ? kv->GetValue().c_str() : defaultString;
	}
	float GetFloat(const char *key, const char *defaultString = "0") const {
		float out;
		GetFloat(key, defaultString, out);
		return out;
	}
	int GetInt(const char *key, const char *defaultString = "0") const {
		int out;
		GetInt(key, defaultString, out);
		return out;
	}
	bool GetBool(const char *key, const char *defaultString = "0") const {
		bool out;
		GetBool(key, defaultString, out);
		return out;
	}
	kaVec3 GetVector(const char *key, const char *defaultString = nullptr) const {
		kaVec3 out;
		GetVector(key, defaultString, out);
		return out;
	}
	kaVec2 GetVec2(const char *key, const char *defaultString = nullptr) const {
		kaVec2 out;
		GetVec2(key, defaultString, out);
		return out;
	}
	kaVec4 GetVec4(const char *key, const char *defaultString = nullptr) const {
		kaVec4 out;
		GetVec4(key, defaultString, out);
		return out;
	}
	kaAngles GetAngles(const char *key, const char *defaultString = nullptr) const {
		kaAngles out;
		GetAngles(key, defaultString, out);
		return out;
	}
	kaMat3 GetMatrix(const char *key, const char *defaultString = nullptr) const {
		kaMat3 out;
		GetMatrix(key, defaultString, out);
		return out;
	}

	// The file image: a little-endian int32 count, then each key and value
	// with its NUL. Texts of 1023 bytes or more cannot be written.
	void WriteToFileHandle(kaFile *f) const;
	void ReadFromFileHandle(kaFile *f);

	// Sets the pools' case rules: keys ignore case, values keep it.
	static void Init();
	// Destroys every pooled string; no dictionary may be used afterwards.
	static void Shutdown();

	// Console command handlers, registered by the engine core.
	static void ShowMemoryUsage_f(const kaCmdArgs &args);
	static void ListKeys_f(const kaCmdArgs &args);
	static void ListValues_f(const kaCmdArgs &args);

	static kaStrPool globalKeys;
	static kaStrPool globalValues;

private:
	kaList<kaKeyValue> args;  // the pairs in insertion order
	kaHashIndex keyHash;      // IHash of a key to its index in args

	// The key's hash, and in check its check byte beside the link.
	int KeyHash(const char *key, int &check) const { return keyHash.MakeKey(key, check, false); }
	// Appends a pair of already pooled texts and hashes its key.
	void AppendPooled(const kaPoolStr *key, const kaPoolStr *value);
	// The pair's value becomes a pooled copy of value; the old one is released after.
	void ReplaceValue(kaKeyValue &kv, const kaPoolStr *value);
};
