// The engine's owned, growable, NUL-terminated byte string, with its static helpers
// on plain C strings: comparison, search, wildcard filters, colour escapes, hashes,
// bounded copies, printf-style formatting, path editing and text encodings.
//
// Text is bytes: comparisons work on unsigned byte values and case folding touches
// ASCII 'A'-'Z' only unless a function says otherwise.
#pragma once

#include <cassert>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "kalib/Lib.h"  // KA_PRINTF_LIKE

class kaCmdArgs;

// A '^' followed by any byte but NUL and space starts a two-byte colour escape.
const char C_COLOR_ESCAPE = '^';

// Which row of unit names BestUnit and SetUnit use.
enum Measure_t {
	MEASURE_SIZE = 0,       // B, KB, MB, GB
	MEASURE_BANDWIDTH = 1,  // B/s, KB/s, MB/s, GB/s
};

class kaVec4;

// The sixteen colours a colour escape selects by the low four bits of its second byte.
extern const kaVec4 g_color_table[16];

class kaStr {
public:
	kaStr() { Init(); }
	kaStr(const kaStr &text);
	kaStr(const char *text);
	explicit kaStr(int i);
	explicit kaStr(float f);
	~kaStr() { FreeData(); }

	// Frees a heap buffer; the string is empty on its inline buffer afterwards.
	void FreeData();
	// Grows the buffer to at least amount bytes, rounded up to a multiple of 32;
	// a heap buffer keeps its text, an inline one moves when keepold is set.
	void ReAllocate(int amount, bool keepold);

	int Length() const { return len; }
	const char *c_str() const { return data; }
	operator const char *() const { return data; }
	// Bytes of the heap buffer (0 while the text lives inline).
	int Allocated() const { return data != inlineBuffer ? capacity : 0; }
	int Size() const { return int(sizeof(*this)) + Allocated(); }
	bool IsEmpty() const { return len == 0; }

	// Length 0, buffer kept.
	void Empty() {
		len = 0;
		data[0] = '\0';
	}
	// Buffer released, back to the new state.
	void Clear() {
		FreeData();
		Init();
	}

	// The terminator at index len is addressable.
	char operator[](int index) const {
		assert(index >= 0 && index <= len);
		return data[index];
	}
	char &operator[](int index) {
		assert(index >= 0 && index <= len);
		return data[index];
	}

	kaStr &operator=(const kaStr &text);
	kaStr &operator=(const char *text);
	kaStr &operator+=(const kaStr &text);
	kaStr &operator+=(const char *text) { Append(text); return *this; }
	kaStr &operator+=(char c) { Append(c); return *this; }
	void Append(const char *text);
	void Append(char c);
	// Inserts at index, clamped to 0..Length().
	void Insert(const char *text, int index);

	friend kaStr operator+(const kaStr &a, const kaStr &b);
	friend kaStr operator+(const kaStr &a, const char *b);
	friend kaStr operator+(const char *a, const kaStr &b);

	// Equality is the C library's byte comparison, inline: registries compare
	// every name on a hash chain, and the library's scans whole words.
	friend bool operator==(const kaStr &a, const kaStr &b) { return strcmp(a.data, b.data) == 0; }
	friend bool operator==(const kaStr &a, const char *b) {
		assert(b);
		return strcmp(a.data, b) == 0;
	}
	friend bool operator==(const char *a, const kaStr &b) {
		assert(a);
		return strcmp(a, b.data) == 0;
	}
	friend bool operator!=(const kaStr &a, const kaStr &b) { return !(a == b); }
	friend bool operator!=(const kaStr &a, const char *b) { return !(a == b); }
	friend bool operator!=(const char *a, const kaStr &b) { return !(a == b); }

	// Comparisons of the string with a text that must not be null; -1, 0 or +1.
	int Cmp(const char *text) const { assert(text); return Cmp(data, text); }
	int Cmpn(const char *text, int n) const { assert(text); return Cmpn(data, text, n); }
	int Icmp(const char *text) const { assert(text); return Icmp(data, text); }
	int Icmpn(const char *text, int n) const { assert(text); return Icmpn(data, text, n); }
	int IcmpNoColor(const char *text) const { assert(text); return IcmpNoColor(data, text); }
	int IcmpPath(const char *text) const { assert(text); return IcmpPath(data, text); }
	int IcmpPrefixPath(const char *text) const {
		assert(text);
		return IcmpnPath(data, text, int(strlen(text)));
	}

	// Index of the character or text, -1 when it is not there; end -1 is the end.
	int Find(char c, int start = 0, int end = -1) const;
	int Find(const char *text, bool casesensitive = true, int start = 0, int end = -1) const;
	// Index of the last occurrence of the character, or -1.
	int Last(char c) const;
	bool Filter(const char *filter, bool casesensitive) const {
		return Filter(filter, data, casesensitive);
	}

	// Substrings, clipped to the text; start must not be negative.
	kaStr Mid(int start, int count) const;
	const char *Mid(int start, int count, kaStr &result) const;
	kaStr Left(int count) const { return Mid(0, count); }
	kaStr Right(int count) const;
	// Cuts the text to at most n bytes.
	void CapLength(int n);
	// The text becomes n copies of the character.
	void Fill(char c, int n);

	// Adds 32 to 'A'-'Z' and to the bytes 192-223.
	void ToLower();
	void RemoveColors() { RemoveColors(data); len = int(strlen(data)); }
	int LengthWithoutColors() const { return LengthWithoutColors(data); }

	void StripLeading(char c);
	void StripLeading(const char *text);
	bool StripLeadingOnce(const char *text);
	// Removes one copy of the text from the front.
	bool Strip(const char *text) { return StripLeadingOnce(text); }
	void StripTrailing(char c);
	void StripTrailing(const char *text);
	bool StripTrailingOnce(const char *text);
	// Removes trailing bytes of value 32 or less.
	void StripTrailingWhitespace();
	// Removes a leading double quote and the matching one at the end.
	void StripQuotes();
	// Replaces every non-overlapping occurrence of old, from left to right.
	void Replace(const char *old, const char *nw);

	// Hash of the name up to its first '.', ASCII case and slashes folded; 0..1023.
	int FileNameHash() const;

	// Paths: '/' separates components; the last component is the text after the last '/'.
	void DefaultPath(const char *basepath);
	void AppendPath(const char *text);
	void StripFilename();
	void StripPath();
	void StripFileExtension();
	void StripAbsoluteFileExtension();
	void SetFileExtension(const char *extension);
	void DefaultFileExtension(const char *extension);
	void ExtractFilePath(kaStr &dest) const;
	void ExtractFileName(kaStr &dest) const;
	void ExtractFileBase(kaStr &dest) const;
	void ExtractFileExtension(kaStr &dest) const;
	void BackSlashesToSlashes();
	// dest = name up to its first '.', 'A'-'Z' lowered and '\' turned into '/'.
	static void StripMediaName(const char *name, kaStr &mediaName);
	// Whether name ends with extension, ignoring ASCII case.
	static bool CheckExtension(const char *name, const char *extension);

	// Units: the value in bytes (or bytes per second) printed with format and the
	// unit's name; BestUnit picks the largest unit the value exceeds and returns it.
	int BestUnit(const char *format, float value, Measure_t measure);
	void SetUnit(const char *format, float value, int unit, Measure_t measure);

	// The comparison family on C strings; each returns -1, 0 or +1.
	static int Cmp(const char *s1, const char *s2);
	static int Cmpn(const char *s1, const char *s2, int n);
	static int Icmp(const char *s1, const char *s2);
	static int Icmpn(const char *s1, const char *s2, int n);
	// Icmp with colour escapes skipped in both strings.
	static int IcmpNoColor(const char *s1, const char *s2);
	// Path order: '\' equals '/', and a path that goes on into a folder sorts
	// before a file name at the same level.
	static int IcmpPath(const char *s1, const char *s2);
	static int IcmpnPath(const char *s1, const char *s2, int n);

	// First index in start..end (inclusive) holding c; end -1 is the last byte.
	static int FindChar(const char *str, char c, int start = 0, int end = -1);
	// First index from start where the whole pattern matches, ending at or before
	// end; end -1 is the text's length; an empty pattern matches at start.
	static int FindText(const char *str, const char *text, bool casesensitive = true,
		int start = 0, int end = -1);
	// Wildcard match of a prefix of name: '*', '?', sets "[a-z]", "[[" for '['.
	static bool Filter(const char *filter, const char *name, bool casesensitive);

	static bool IsColor(const char *s) {
		return s[0] == C_COLOR_ESCAPE && (s[1] & 0xDF) != 0;
	}
	// The entry of g_color_table at the value's low four bits.
	static const kaVec4 &ColorForIndex(int i);
	static int LengthWithoutColors(const char *s);
	static char *RemoveColors(char *s);

	// Sum of byte i times (i + 119); IHash folds 'A'-'Z' first.
	static int Hash(const char *string);
	static int IHash(const char *string);
	// The same hash, and in check a byte (0..255) of a second hash of the text
	// (IHash's folded the same way) that differs for most texts the first one
	// does not tell apart; it depends on the byte order, so it stays in memory.
	static int Hash(const char *string, int &check);
	static int IHash(const char *string, int &check);

	// An optional '-', then only digits and at most one '.'.
	static bool IsNumeric(const char *s);
	static bool HasLower(const char *s);
	static bool HasUpper(const char *s);

	// Copies at most destsize - 1 bytes, NUL-fills the rest and terminates.
	static void Copynz(char *dest, const char *src, int destsize);
	// Copynz to the end of dest, within size bytes in all.
	static void Append(char *dest, int size, const char *src);

	// Bounded formatting into dest. snPrintf returns the length, or size with a
	// warning when the output was cut, and raises an error when the whole output
	// would reach 32000 bytes. vsnPrintf returns the length, or -1 when cut.
	static int snPrintf(char *dest, int size, const char *fmt, ...) KA_PRINTF_LIKE(3, 4);
	static int vsnPrintf(char *dest, int size, const char *fmt, va_list argptr);
	static kaStr Format(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
	static kaStr VFormat(const char *fmt, va_list argptr);
	// The number right-aligned in 11 columns with ',' between thousands.
	static kaStr FormatNumber(int number);
	// The values with the given decimals, trailing zeros and point removed, in one
	// of four rotating buffers.
	static const char *FloatArrayToString(const float *array, int length, int precision);

	// Strings keep no memory pool: these do nothing.
	static void InitMemory() {}
	static void ShutdownMemory() {}
	static void PurgeMemory() {}
	// The "showStringMemory" console command.
	static void ShowMemoryUsage_f(const kaCmdArgs &) {}

	static constexpr int STR_ALLOC_BASE = 20;
	static constexpr int STR_ALLOC_GRAN = 32;

protected:
	int len;
	char *data;
	int capacity;
	char inlineBuffer[STR_ALLOC_BASE];

	void Init() {
		len = 0;
		capacity = STR_ALLOC_BASE;
		data = inlineBuffer;
		data[0] = '\0';
	}
	void EnsureAlloced(int amount, bool keepold = true) {
		if (amount > capacity) {
			ReAllocate(amount, keepold);
		}
	}
	// Whether text points into this string's own buffer.
	bool Aliases(const char *text) const {
		return text >= data && text < data + capacity;
	}
};

// Formats into the string (at most 31998 bytes); the length, or -1 when cut.
int sprintf(kaStr &string, const char *fmt, ...) KA_PRINTF_LIKE(2, 3);
int vsprintf(kaStr &string, const char *fmt, va_list argptr);

// Formats into the next of four rotating 16384-byte buffers; the result stays
// valid for three further calls.
char *va(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);

// The C library's bounded formatter unchanged: the length the whole output needs.
int V3_vsnprintfC99(char *dest, size_t size, const char *fmt, va_list argptr);
int V3_snprintfC99(char *dest, size_t size, const char *fmt, ...) KA_PRINTF_LIKE(3, 4);

// Text encodings; each returns out, or NULL on malformed input or a full buffer
// (out may then hold a partial, unterminated text). Code points that ISO 8859-1
// cannot hold become replacement, or are dropped when replacement is 0.
char *V3_UTF8toISO8859_1(const char *in, char *out, size_t outSize, char replacement);
char *V3_ISO8859_1toUTF8(const char *in, char *out, size_t outSize);
// Code points that lie wholly within the first maxBytes bytes; (size_t)-1 is the
// whole text.
int V3_UTF8CountCodepoints(const char *text, size_t maxBytes);
// Terminates the text after n code points (0: nowhere); returns the bytes kept.
int V3_UTF8CutOffAfterNCodepoints(char *text, int n);
