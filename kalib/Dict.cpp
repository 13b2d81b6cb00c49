/*
 * Keeps string pairs in an ordered list, with a hash index from each key to its position in that
 * list. Keys and values are pointers into two global pools, so code that stores a pointer takes a
 * user count and code that drops one gives it back; a transfer moves both at once. Lookups go
 * through the hash, while prefix searches walk the list in order. Typed reads, parsing and the
 * file image are built on the same lookup and Set. Init must set the pools' case rules before
 * dictionaries are filled, and Shutdown comes after their last use.
 */
#include "kalib/Dict.h"

#include <cstdio>
#include <vector>

#include <encodings/crc32.h>

#include "kalib/Lib.h"
#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"

// Built before start-up, both matching case; Init sets the key pool to ignore it.
kaStrPool kaDict::globalKeys;
kaStrPool kaDict::globalValues;

// Texts of the file image are read into a buffer of this size, NUL included.
static const int MAX_FILE_STRING = 1024;

kaDict::kaDict() : keyHash(128, 16) {
	args.SetGranularity(16);
	keyHash.SetGranularity(16);
}

kaDict::kaDict(const kaDict &other) : kaDict() {
	*this = other;
}

// The list copy brings over bare pointers, and CopyString then registers this dictionary as a user
// of each text. Without that, the Clear of one dictionary would release texts the other still
// shows. Positions are unchanged, so the copied hash fits as it is.
kaDict &kaDict::operator=(const kaDict &other) {
	if (&other == this) {
		return *this;
	}
	Clear();
	args = other.args;
	keyHash = other.keyHash;
	for (int i = 0; i < args.Num(); i++) {
		args[i].key = globalKeys.CopyString(args[i].key);
		args[i].value = globalValues.CopyString(args[i].value);
	}
	return *this;
}

// Merging only replaces values in place or appends at the end, so the positions gathered up front
// stay right throughout. If this dictionary starts empty the lookups are skipped and every pair is
// appended.
void kaDict::Copy(const kaDict &other) {
	if (&other == this) {
		return;
	}
	// where each of other's keys sits here, found before anything changes
	std::vector<int> found;
	if (args.Num()) {
		assert((other.args.Num() * sizeof(int)) < KA_MAX_ALLOCA_SIZE);
		found.resize(size_t(other.args.Num()));
		for (int i = 0; i < other.args.Num(); i++) {
			found[size_t(i)] = FindKeyIndex(other.args[i].key->c_str());
		}
	}
	for (int i = 0; i < other.args.Num(); i++) {
		const kaKeyValue &kv = other.args[i];
		const int index = found.empty() ? -1 : found[size_t(i)];
		if (index != -1) {
			ReplaceValue(args[index], kv.value);
		} else {
			AppendPooled(globalKeys.CopyString(kv.key), globalValues.CopyString(kv.value));
		}
	}
}

void kaDict::TransferKeyValues(kaDict &other) {
	if (&other == this) {
		return;
	}
	// Only the first key is checked, as a sample for the whole dictionary. The pointers are taken
	// over unchanged, so they must come from the pools that this dictionary will later release
	// them to.
	if (other.args.Num() && other.args[0].key->GetPool() != &globalKeys) {
		kaLib::common->FatalError("kaDict::TransferKeyValues: can't transfer values across a DLL boundary");
	}
	Clear();
	args = other.args;
	keyHash = other.keyHash;
	// the pairs changed hands: nobody's user count moves
	other.args.Clear();
	other.keyHash.Free();
}

// Existing values are left alone, even empty ones, because only the presence of the key is tested.
void kaDict::SetDefaults(const kaDict *dict) {
	for (int i = 0; i < dict->args.Num(); i++) {
		const kaKeyValue &def = dict->args[i];
		if (FindKeyIndex(def.key->c_str()) == -1) {
			AppendPooled(globalKeys.CopyString(def.key), globalValues.CopyString(def.value));
		}
	}
}

// The pairs have no destructor that releases their texts, so the counts must be given back before
// the list is emptied.
void kaDict::Clear() {
	for (int i = 0; i < args.Num(); i++) {
		globalKeys.FreeString(args[i].key);
		globalValues.FreeString(args[i].value);
	}
	args.Clear();
	keyHash.Free();
}

// The hash is cleared without being rebuilt, so pairs already stored could no longer be found;
// hence the assertion.
void kaDict::SetHashSize(int hashSize) {
	assert(args.Num() == 0);
	keyHash.Clear(hashSize, 16);
}

// Pairs are added to what the dictionary already holds, so a key set before the call also counts
// as repeated. The text { "a" "1" "A" "2" } leaves the single pair a = 2 and returns false.
bool kaDict::Parse(kaParser &parser) {
	bool unique = true;
	kaToken token, value;
	parser.ExpectTokenString("{");
	// where the parser's errors do not stop the parse, the end of the text does
	if (!parser.ReadToken(&token)) {
		parser.Error("Unexpected end of file");
		return unique;
	}
	// The type is compared as well as the text, so a quoted "}" is read as a key and does not end
	// the block.
	while (token.type != TT_PUNCTUATION || token != "}") {
		if (token.type != TT_STRING) {
			parser.Error("Expected quoted string, but found '%s'", token.c_str());
		}
		if (!parser.ReadToken(&value)) {
			parser.Error("Unexpected end of file");
			break;
		}
		// The length test keeps an empty key from raising FindKey's warning; Set then ignores that
		// key.
		if (token.Length() && FindKey(token)) {
			parser.Warning("'%s' already defined", token.c_str());
			unique = false;
		}
		Set(token, value);
		if (!parser.ReadToken(&token)) {
			parser.Error("Unexpected end of file");
			break;
		}
	}
	return unique;
}

void kaDict::Print() const {
	for (int i = 0; i < args.Num(); i++) {
		kaLib::common->Printf("%s = %s\n", args[i].key->c_str(), args[i].value->c_str());
	}
}

// A pooled text counts in full here even when other dictionaries share it, so sums over several
// dictionaries exceed the memory really held.
int kaDict::Allocated() const {
	int size = args.Allocated() + keyHash.Allocated();
	for (int i = 0; i < args.Num(); i++) {
		size += int(sizeof(kaKeyValue)) + args[i].Size();
	}
	return size;
}

static int KeyTextOrder(const kaKeyValue *a, const kaKeyValue *b) {
	return kaStr::Cmp(a->GetKey(), b->GetKey());
}

int kaDict::Checksum() const {
	// Sorting a copy makes the result independent of insertion order and leaves the positions in
	// the hash valid. The copy borrows the pointers for the length of the call, so no counts
	// change.
	kaList<kaKeyValue> sorted = args;
	sorted.Sort(KeyTextOrder);
	uint32_t crc = 0;
	for (int i = 0; i < sorted.Num(); i++) {
		const kaStr &key = sorted[i].GetKey();
		const kaStr &value = sorted[i].GetValue();
		crc = encoding_crc32(crc, key.c_str(), uint32_t(key.Length()));
		crc = encoding_crc32(crc, value.c_str(), uint32_t(value.Length()));
	}
	return int(crc);
}

// The caller has already taken the user counts, which pass to the new pair. The key must not be
// present yet, since nothing here looks for a duplicate.
void kaDict::AppendPooled(const kaPoolStr *key, const kaPoolStr *value) {
	kaKeyValue kv;
	kv.key = key;
	kv.value = value;
	int check;
	const int hash = KeyHash(key->c_str(), check);
	keyHash.Add(hash, args.Append(kv), check);
}

void kaDict::ReplaceValue(kaKeyValue &kv, const kaPoolStr *value) {
	// pooled first, so a value set to itself keeps its string alive
	const kaPoolStr *old = kv.value;
	kv.value = globalValues.CopyString(value);
	globalValues.FreeString(old);
}

// Setting an existing key changes only its value: the pair keeps its position and the spelling of
// its key.
void kaDict::Set(const char *key, const char *value) {
	if (key == nullptr || key[0] == '\0') {
		return;
	}
	assert(value);
	const int i = FindKeyIndex(key);
	if (i != -1) {
		// The argument may point into the old text, as when a value just read is set again, so the
		// new string is pooled before the old one is released.
		const kaPoolStr *old = args[i].value;
		args[i].value = globalValues.AllocString(value);
		globalValues.FreeString(old);
		return;
	}
	AppendPooled(globalKeys.AllocString(key), globalValues.AllocString(value));
}

void kaDict::Delete(const char *key) {
	assert(key);
	int check;
	const int hash = KeyHash(key, check);
	for (int i = keyHash.First(hash, check); i != -1; i = keyHash.Next(i, check)) {
		if (args[i].key->Icmp(key) == 0) {
			// The texts are released while args[i] still names this pair. The list and the hash
			// must then drop the same index, or later links would lead to the wrong pairs. The
			// hash was computed beforehand, so key is not read again even if it was the pair's own
			// text.
			globalKeys.FreeString(args[i].key);
			globalValues.FreeString(args[i].value);
			args.RemoveIndex(i);
			keyHash.RemoveIndex(hash, i);
			return;
		}
	}
}

int kaDict::FindKeyIndex(const char *key) const {
	if (key == nullptr || key[0] == '\0') {
		kaLib::common->DWarning("kaDict::FindKeyIndex: empty key");
		return -1;
	}
	int check;
	const int hash = KeyHash(key, check);
	// The hash and check byte only narrow the candidates; different keys can share both, so the
	// text comparison decides.
	for (int i = keyHash.First(hash, check); i != -1; i = keyHash.Next(i, check)) {
		if (args[i].key->Icmp(key) == 0) {
			return i;
		}
	}
	return -1;
}

// The result points into args, so adding or deleting pairs can leave it stale.
const kaKeyValue *kaDict::FindKey(const char *key) const {
	if (key == nullptr || key[0] == '\0') {
		kaLib::common->DWarning("kaDict::FindKey: empty key");
		return nullptr;
	}
	int check;
	const int hash = KeyHash(key, check);
	for (int i = keyHash.First(hash, check); i != -1; i = keyHash.Next(i, check)) {
		if (args[i].key->Icmp(key) == 0) {
			return &args[i];
		}
	}
	return nullptr;
}

// The previous match is located by its pooled pointers rather than its address, so a copy of the
// pair serves too, but the pair must still be in this dictionary. With keys target0, name and
// target1, the prefix "target" gives target0 and then target1.
const kaKeyValue *kaDict::MatchPrefix(const char *prefix, const kaKeyValue *lastMatch) const {
	assert(prefix);
	const int length = int(strlen(prefix));
	int start = -1;
	if (lastMatch) {
		for (int i = 0; i < args.Num(); i++) {
			if (args[i].key == lastMatch->key && args[i].value == lastMatch->value) {
				start = i;
				break;
			}
		}
		assert(start >= 0);
	}
	for (int i = start + 1; i < args.Num(); i++) {
		if (args[i].key->Icmpn(prefix, length) == 0) {
			return &args[i];
		}
	}
	return nullptr;
}

// Only the first 2048 matches take part in the draw. Without a match the generator is not called,
// so its sequence does not advance.
const char *kaDict::RandomPrefix(const char *prefix, kaRandom &random) const {
	const int MAX_RANDOM_KEYS = 2048;
	const char *list[MAX_RANDOM_KEYS];
	int count = 0;
	for (const kaKeyValue *kv = MatchPrefix(prefix); kv && count < MAX_RANDOM_KEYS; kv = MatchPrefix(prefix, kv)) {
		list[count++] = kv->GetValue().c_str();
	}
	if (count == 0) {
		return "";
	}
	return list[random.RandomInt(count)];
}

// ---------------------------------------------------------------- typed reads

bool kaDict::GetString(const char *key, const char *defaultString, const char **out) const {
	const kaKeyValue *kv = FindKey(key);
	*out = kv ? kv->GetValue().c_str() : defaultString;
	return kv != nullptr;
}

// Copies the text into out, so the result does not depend on the pair staying unchanged, unlike
// the pointer form.
bool kaDict::GetString(const char *key, const char *defaultString, kaStr &out) const {
	const char *text;
	const bool found = GetString(key, defaultString, &text);
	out = text;
	return found;
}

bool kaDict::GetFloat(const char *key, const char *defaultString, float &out) const {
	const char *text;
	const bool found = GetString(key, defaultString, &text);
	assert(text);
	out = float(atof(text));
	return found;
}

// Conversion stops at the first character that does not fit: "12abc" gives 12, "3.7" gives 3, and
// a text without a leading number gives 0.
bool kaDict::GetInt(const char *key, const char *defaultString, int &out) const {
	const char *text;
	const bool found = GetString(key, defaultString, &text);
	assert(text);
	out = atoi(text);
	return found;
}

// The text is read as an integer, so "1" and "-2" are true, while "true" and "0.5" are false.
bool kaDict::GetBool(const char *key, const char *defaultString, bool &out) const {
	const char *text;
	const bool found = GetString(key, defaultString, &text);
	assert(text);
	out = atoi(text) != 0;
	return found;
}

// The key's value or the default (fallback when null) scanned with format into
// the floats; the ones the text does not supply keep what they hold.
template <class... Floats>
static bool ScanFloats(const kaDict &dict, const char *key, const char *defaultString,
	const char *fallback, const char *format, Floats *...out) {
	const char *text;
	const bool found = dict.GetString(key, defaultString ? defaultString : fallback, &text);
	sscanf(text, format, out...);
	return found;
}

// Zeroing first matters because the scan writes only the numbers it finds: "1 2" gives (1, 2, 0).
bool kaDict::GetVector(const char *key, const char *defaultString, kaVec3 &out) const {
	out.Zero();
	return ScanFloats(*this, key, defaultString, "0 0 0", "%f %f %f", &out.x, &out.y, &out.z);
}

bool kaDict::GetVec2(const char *key, const char *defaultString, kaVec2 &out) const {
	out.Zero();
	return ScanFloats(*this, key, defaultString, "0 0", "%f %f", &out.x, &out.y);
}

bool kaDict::GetVec4(const char *key, const char *defaultString, kaVec4 &out) const {
	out.Zero();
	return ScanFloats(*this, key, defaultString, "0 0 0 0", "%f %f %f %f", &out.x, &out.y, &out.z, &out.w);
}

bool kaDict::GetAngles(const char *key, const char *defaultString, kaAngles &out) const {
	out.Zero();
	return ScanFloats(*this, key, defaultString, "0 0 0", "%f %f %f", &out.pitch, &out.yaw, &out.roll);
}

// The numbers fill the matrix in its storage order. A short text such as "0 1" replaces the first
// two elements and leaves the other seven as in the identity.
bool kaDict::GetMatrix(const char *key, const char *defaultString, kaMat3 &out) const {
	out.Identity();
	float *m = out.ToFloatPtr();
	return ScanFloats(*this, key, defaultString, "1 0 0 0 1 0 0 0 1", "%f %f %f %f %f %f %f %f %f",
		&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8]);
}

// ----------------------------------------------------------------- file image

static void WriteFileString(kaFile *f, const kaStr &text) {
	// The longest text accepted has 1022 characters, 1023 bytes with its NUL, which fits the
	// reader's 1024-byte buffer.
	if (text.Length() >= MAX_FILE_STRING - 1) {
		kaLib::common->Error("kaDict::WriteToFileHandle: bad string");
	}
	f->Write(text.c_str(), text.Length() + 1);
}

void kaDict::WriteToFileHandle(kaFile *f) const {
	const int count = LittleInt(args.Num());
	f->Write(&count, sizeof(count));
	for (int i = 0; i < args.Num(); i++) {
		WriteFileString(f, *args[i].key);
		WriteFileString(f, *args[i].value);
	}
}

// One NUL-terminated text of the image; the end of the file inside it is as
// bad as a text without its NUL, so a cut image with a huge count stops at once.
static void ReadFileString(kaFile *f, char (&text)[MAX_FILE_STRING]) {
	// Reading byte by byte stops right after the NUL, which leaves the file at the start of the
	// next text.
	for (int i = 0; i < MAX_FILE_STRING; i++) {
		if (f->Read(&text[i], 1) != 1) {
			break;
		}
		if (text[i] == '\0') {
			return;
		}
	}
	kaLib::common->Error("kaDict::ReadFromFileHandle: bad string");
}

// Existing pairs are dropped first. Each pair goes through Set, so a repeated key keeps its last
// value and an empty key is skipped; a count of zero or less reads no pairs.
void kaDict::ReadFromFileHandle(kaFile *f) {
	Clear();
	int count = 0;
	if (f->Read(&count, sizeof(count)) != int(sizeof(count))) {
		kaLib::common->Error("kaDict::ReadFromFileHandle: bad string");
	}
	count = LittleInt(count);
	char key[MAX_FILE_STRING];
	char value[MAX_FILE_STRING];
	for (int i = 0; i < count; i++) {
		ReadFileString(f, key);
		ReadFileString(f, value);
		Set(key, value);
	}
}

// ------------------------------------------------------------ pools and commands

void kaDict::Init() {
	globalKeys.SetCaseSensitive(false);
	globalValues.SetCaseSensitive(true);
}

// Dictionaries that still hold pairs must be cleared before this, because their destructors hand
// the pointers back to the pools.
void kaDict::Shutdown() {
	globalKeys.Clear();
	globalValues.Clear();
}

void kaDict::ShowMemoryUsage_f(const kaCmdArgs &) {
	// The shift by 10 turns bytes into whole kilobytes, rounding down: 2047 bytes show as 1.
	kaLib::common->Printf("%5i KB in %d keys\n", globalKeys.Size() >> 10, globalKeys.Num());
	kaLib::common->Printf("%5i KB in %d values\n", globalValues.Size() >> 10, globalValues.Num());
}

// Every text of the pool in case-insensitive order, then the count.
static void ListPool(const kaStrPool &pool, const char *what) {
	// Pointers are gathered into a separate list, so sorting does not disturb the pool's own
	// order.
	kaList<const kaPoolStr *> sorted;
	sorted.SetGranularity(16);
	for (int i = 0; i < pool.Num(); i++) {
		sorted.Append(pool[i]);
	}
	sorted.Sort();
	for (int i = 0; i < sorted.Num(); i++) {
		kaLib::common->Printf("%s\n", sorted[i]->c_str());
	}
	kaLib::common->Printf("%5d %s\n", sorted.Num(), what);
}

void kaDict::ListKeys_f(const kaCmdArgs &) {
	ListPool(globalKeys, "keys");
}

void kaDict::ListValues_f(const kaCmdArgs &) {
	ListPool(globalValues, "values");
}
