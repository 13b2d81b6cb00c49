/*
 * Keeps localized strings in a list, in the order they were added, with a hash index from the
 * number in each key to its position. Load and AddKeyVal fill the table, GetString looks keys up,
 * and AddString goes the other way, from text to key, making a new key when needed. Save writes
 * the list in the form Load reads. The record of warnings already given is shared by all tables,
 * so a key reported through one is not reported again through another.
 */
#include "kalib/LangDict.h"

#include <cstdlib>

#include "kalib/Lexer.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

static const char STRTABLE_ID[] = "#str_";
static const int STRTABLE_ID_LENGTH = 5;
static const char FONT_ID[] = "#font_";
// Missing keys remembered so each is reported once.
static const int MAX_REPORTED_IDS = 512;

// Shared by every table for the whole run.
static bool warnedAboutInvalidKey = false;
// Grows to MAX_REPORTED_IDS entries at most and is not emptied by Clear.
static kaList<kaStr> warnedIds;

kaLangDict::kaLangDict() : hash(4096, 8192), baseNumber(0) {
	args.SetGranularity(256);
	hash.SetGranularity(256);
}

kaLangDict::~kaLangDict() {
	Clear();
}

// Both go together: the index holds positions in args, which would point past the end of an
// emptied list.
void kaLangDict::Clear() {
	args.Clear();
	hash.Free();
}

// Skips five characters unseen, so the caller must have checked the prefix. Different keys can
// share a number: "#str_01234" and "#str_1234" both give 1234, and "#str_1a" gives 10 + 49 = 59,
// like "#str_59".
int kaLangDict::GetHashKey(const char *str) const {
	// unsigned, so that a long run of digits wraps instead of overflowing
	unsigned int hashKey = 0;
	for (const char *p = str + STRTABLE_ID_LENGTH; *p; p++) {
		if ((*p < '0' || *p > '9') && !warnedAboutInvalidKey) {
			kaLib::common->Warning("We have at least one invalid key in a language dict: %s\n"
				" (might still work, but Vorn3 really wants #str_01234, i.e. only a number after '#str_')\n",
				str);
			warnedAboutInvalidKey = true;
		}
		hashKey = hashKey * 10 + unsigned(*p - '0');
	}
	return int(hashKey);
}

// Does not look for an equal key, so a repeated one adds a second entry.
int kaLangDict::Add(const char *key, const char *value) {
	kaLangKeyValue kv;
	kv.key = key;
	kv.value = value;
	const int index = args.Append(kv);
	hash.Add(GetHashKey(key), index);
	return index;
}

void kaLangDict::AddKeyVal(const char *key, const char *val) {
	assert(kaStr::Cmpn(key, STRTABLE_ID, STRTABLE_ID_LENGTH) == 0);
	Add(key, val);
}

const char *kaLangDict::GetString(const char *str) const {
	if (str == nullptr || str[0] == '\0') {
		return "";
	}
	if (kaStr::Cmpn(str, STRTABLE_ID, STRTABLE_ID_LENGTH) != 0) {
		return str;
	}
	for (int i = hash.First(GetHashKey(str)); i != -1; i = hash.Next(i)) {
		// The whole key is compared because the hash is only its number.
		if (args[i].key.Cmp(str) == 0) {
			return args[i].value.c_str();
		}
	}
	if (warnedIds.FindIndex(str) != -1) {
		return str;
	}
	// The introductory line appears once, ahead of the first missing id; the test must precede the
	// Append.
	if (warnedIds.Num() == 0) {
		kaLib::common->Warning("language file is missing string ids (below); the official Vorn 3 1.3.1 patch data provides them");
	}
	if (warnedIds.Num() < MAX_REPORTED_IDS) {
		warnedIds.Append(str);
	}
	kaLib::common->Warning("Unknown string id %s", str);
	return str;
}

// True for text that gets no key: null, a single character, an existing key, gui:: and $
// references, and text without an ASCII letter, such as "100%".
bool kaLangDict::ExcludeString(const char *str) const {
	if (str == nullptr) {
		return true;
	}
	const int c = int(strlen(str));
	if (c <= 1) {
		return true;
	}
	if (kaStr::Cmpn(str, STRTABLE_ID, STRTABLE_ID_LENGTH) == 0 || kaStr::Icmpn(str, "gui::", 5) == 0 ||
		str[0] == '$') {
		return true;
	}
	for (int i = 0; i < c; i++) {
		if ((str[i] >= 'a' && str[i] <= 'z') || (str[i] >= 'A' && str[i] <= 'Z')) {
			return false;
		}
	}
	return true;
}

// One above the highest number in use, counting baseNumber too: keys 7 and 12 give 13 with base 0,
// but 20001 with base 20000. Only an empty table returns the base itself.
int kaLangDict::GetNextId() const {
	if (args.Num() == 0) {
		return baseNumber;
	}
	int id = baseNumber;
	for (int i = 0; i < args.Num(); i++) {
		kaStr work = args[i].key;
		work.StripLeading(STRTABLE_ID);
		const int n = atoi(work);
		if (n > id) {
			id = n;
		}
	}
	return id + 1;
}

const char *kaLangDict::AddString(const char *str) {
	if (ExcludeString(str)) {
		return str;
	}
	// Searches by text, one entry after another, so equal texts share the first key found.
	for (int i = 0; i < args.Num(); i++) {
		if (args[i].value.Cmp(str) == 0) {
			return args[i].key.c_str();
		}
	}
	// Number 13 becomes "#str_00000013". The returned pointer belongs to the table's entry and
	// must not be used after Clear.
	return args[Add(va("#str_%08i", GetNextId()), str)].key.c_str();
}

bool kaLangDict::Load(const char *fileName, bool clear) {
	// Happens before the file is read, so a failed load with clear set leaves the table empty.
	if (clear) {
		Clear();
	}
	void *buffer = nullptr;
	const int length = kaLib::fileSystem->ReadFile(fileName, &buffer);
	if (length <= 0) {
		if (buffer) {
			kaLib::fileSystem->FreeFile(buffer);
		}
		return false;
	}
	kaLexer src(LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_ALLOW_MULTICHAR_LITERALS |
		LEXER_BACKSLASH_STRING_CONCAT);
	src.LoadMemory(static_cast<const char *>(buffer), length, fileName, 1);
	if (!src.IsLoaded()) {
		kaLib::fileSystem->FreeFile(buffer);
		return false;
	}
	kaToken tok, tok2;
	src.ExpectTokenString("{");
	// Reads tokens in pairs; a closing brace or the end of the input stops it, and a key left
	// without a value is dropped. The entries read so far stay, and the result is still true.
	while (src.ReadToken(&tok)) {
		if (tok == "}") {
			break;
		}
		if (!src.ReadToken(&tok2) || tok2 == "}") {
			break;
		}
		// The value has been read by now, so skipping the pair keeps the next key in step.
		if (tok.Cmpn(FONT_ID, int(strlen(FONT_ID))) == 0) {
			continue;
		}
		// a table file is outside input: a stray key is reported, not trusted
		if (tok.Cmpn(STRTABLE_ID, STRTABLE_ID_LENGTH) != 0) {
			src.Warning("key '%s' does not begin with %s", tok.c_str(), STRTABLE_ID);
			continue;
		}
		Add(tok, tok2);
	}
	// Counts the whole table, including older entries when clear is false.
	kaLib::common->Printf("%i strings read from %s\n", args.Num(), fileName);
	kaLib::fileSystem->FreeFile(buffer);
	return true;
}

void kaLangDict::Save(const char *fileName) {
	kaFile *out = kaLib::fileSystem->OpenFileWrite(fileName);
	if (!out) {
		return;
	}
	out->WriteFloatString("// string table\n// english\n//\n\n{\n");
	for (int j = 0; j < args.Num(); j++) {
		out->WriteFloatString("\t\"%s\"\t\"", args[j].key.c_str());
		const kaStr &value = args[j].value;
		for (int k = 0; k < value.Length(); k++) {
			const char ch = value[k];
			// the reader takes backslash sequences as escapes: quotes and
			// backslashes are escaped too, so every value reads back as it was
			if (ch == '\t') {
				out->Write("\\t", 2);
			} else if (ch == '\n' || ch == '\r') {
				out->Write("\\n", 2);
			} else if (ch == '"' || ch == '\\') {
				const char escaped[2] = { '\\', ch };
				out->Write(escaped, 2);
			} else {
				// Written as a raw byte rather than through the formatting call, so a percent sign
				// in a text stays plain.
				out->Write(&ch, 1);
			}
		}
		out->WriteFloatString("\"\n");
	}
	out->WriteFloatString("\n}\n");
	kaLib::fileSystem->CloseFile(out);
}
