// kaStr: storage, editing, comparison, search, filters, colour escapes and hashes.
#include "kalib/Str.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kalib/Lib.h"
#include "kalib/services/Common.h"

namespace {

inline unsigned char Byte(const char *s) { return (unsigned char)*s; }

inline int FoldAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

inline int FoldPath(int c) { return c == '\\' ? '/' : FoldAscii(c); }

inline int Sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

inline bool HasSlash(const char *s) {
	for (; *s; s++) {
		if (*s == '/' || *s == '\\') {
			return true;
		}
	}
	return false;
}

// Text that may point into the string being changed is copied aside first.
const char *Unalias(const kaStr &str, const char *text, kaStr &copy) {
	if (text >= str.c_str() && text <= str.c_str() + str.Length()) {
		copy = kaStr(text);
		return copy.c_str();
	}
	return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Storage

kaStr::kaStr(const kaStr &text) {
	Init();
	EnsureAlloced(text.len + 1);
	memcpy(data, text.data, size_t(text.len) + 1);
	len = text.len;
}

kaStr::kaStr(const char *text) {
	Init();
	if (text) {
		int l = int(strlen(text));
		EnsureAlloced(l + 1);
		memcpy(data, text, size_t(l) + 1);
		len = l;
	}
}

kaStr::kaStr(int i) {
	Init();
	char text[64];
	int l = ::snprintf(text, sizeof(text), "%d", i);
	EnsureAlloced(l + 1);
	memcpy(data, text, size_t(l) + 1);
	len = l;
}

kaStr::kaStr(float f) {
	Init();
	char text[64];
	::snprintf(text, sizeof(text), "%f", f);
	int l = int(strlen(text));
	while (l > 0 && text[l - 1] == '0') {
		text[--l] = '\0';
	}
	while (l > 0 && text[l - 1] == '.') {
		text[--l] = '\0';
	}
	EnsureAlloced(l + 1);
	memcpy(data, text, size_t(l) + 1);
	len = l;
}

void kaStr::FreeData() {
	if (data != inlineBuffer) {
		free(data);
	}
	Init();
}

void kaStr::ReAllocate(int amount, bool keepold) {
	assert(amount > 0);
	if (amount > INT_MAX - STR_ALLOC_GRAN) {
		kaLib::common->FatalError("kaStr::ReAllocate: out of memory allocating %d bytes", amount);
	}
	int newsize = amount;
	int mod = amount % STR_ALLOC_GRAN;
	if (mod) {
		newsize = amount + STR_ALLOC_GRAN - mod;
	}
	// the buffer never shrinks: only FreeData gives it back
	if (newsize <= capacity) {
		return;
	}
	if (data == inlineBuffer) {
		char *newbuffer = (char *)malloc(size_t(newsize));
		if (!newbuffer) {
			kaLib::common->FatalError("kaStr::ReAllocate: out of memory allocating %d bytes", newsize);
		}
		if (keepold) {
			memcpy(newbuffer, inlineBuffer, size_t(len));
			newbuffer[len] = '\0';
		} else {
			newbuffer[0] = '\0';
			len = 0;
		}
		data = newbuffer;
	} else {
		char *newbuffer = (char *)realloc(data, size_t(newsize));
		if (!newbuffer) {
			kaLib::common->FatalError("kaStr::ReAllocate: out of memory allocating %d bytes", newsize);
		}
		data = newbuffer;
	}
	capacity = newsize;
}

kaStr &kaStr::operator=(const kaStr &text) {
	if (&text == this) {
		return *this;
	}
	EnsureAlloced(text.len + 1, false);
	memcpy(data, text.data, size_t(text.len));
	data[text.len] = '\0';
	len = text.len;
	return *this;
}

kaStr &kaStr::operator=(const char *text) {
	if (!text) {
		Empty();
		return *this;
	}
	if (text == data) {
		return *this;
	}
	if (text > data && text <= data + len) {
		// a tail of the own text moves to the front
		assert(strlen(text) < (unsigned)len);
		int diff = int(text - data);
		int i;
		for (i = 0; text[i]; i++) {
			data[i] = text[i];
		}
		data[i] = '\0';
		len -= diff;
		return *this;
	}
	int l = int(strlen(text));
	EnsureAlloced(l + 1, false);
	memcpy(data, text, size_t(l) + 1);
	len = l;
	return *this;
}

kaStr &kaStr::operator+=(const kaStr &text) {
	int l = text.len;
	EnsureAlloced(len + l + 1);
	// text may be this string: its data is read after the growth
	memcpy(data + len, text.data, size_t(l));
	len += l;
	data[len] = '\0';
	return *this;
}

void kaStr::Append(const char *text) {
	if (!text) {
		return;
	}
	int l = int(strlen(text));
	// a text inside the own buffer is found again at the same offset after growing
	ptrdiff_t offset = Aliases(text) ? text - data : -1;
	EnsureAlloced(len + l + 1);
	if (offset >= 0) {
		text = data + offset;
	}
	memmove(data + len, text, size_t(l));
	len += l;
	data[len] = '\0';
}

void kaStr::Append(char c) {
	EnsureAlloced(len + 2);
	data[len++] = c;
	data[len] = '\0';
}

void kaStr::Insert(const char *text, int index) {
	if (!text) {
		return;
	}
	kaStr copy;
	text = Unalias(*this, text, copy);
	if (index < 0) {
		index = 0;
	} else if (index > len) {
		index = len;
	}
	int l = int(strlen(text));
	EnsureAlloced(len + l + 1);
	memmove(data + index + l, data + index, size_t(len - index) + 1);
	memcpy(data + index, text, size_t(l));
	len += l;
}

kaStr operator+(const kaStr &a, const kaStr &b) {
	kaStr result(a);
	result += b;
	return result;
}

kaStr operator+(const kaStr &a, const char *b) {
	kaStr result(a);
	result.Append(b);
	return result;
}

kaStr operator+(const char *a, const kaStr &b) {
	kaStr result(a);
	result += b;
	return result;
}

// ---------------------------------------------------------------------------
// Substrings and edits

int kaStr::Last(char c) const {
	for (int i = len - 1; i >= 0; i--) {
		if (data[i] == c) {
			return i;
		}
	}
	return -1;
}

const char *kaStr::Mid(int start, int count, kaStr &result) const {
	assert(start >= 0);
	if (&result == this) {
		kaStr copy(*this);
		copy.Mid(start, count, result);
		return result.c_str();
	}
	result.Empty();
	if (start >= len || count <= 0 || len == 0) {
		return result.c_str();
	}
	if (count > len - start) {
		count = len - start;
	}
	result.EnsureAlloced(count + 1, false);
	memcpy(result.data, data + start, size_t(count));
	result.data[count] = '\0';
	result.len = count;
	return result.c_str();
}

kaStr kaStr::Mid(int start, int count) const {
	kaStr result;
	Mid(start, count, result);
	return result;
}

kaStr kaStr::Right(int count) const {
	if (count >= len) {
		return *this;
	}
	return Mid(len - count, count);
}

void kaStr::CapLength(int n) {
	if (n >= 0 && n < len) {
		data[n] = '\0';
		len = n;
	}
}

void kaStr::Fill(char c, int n) {
	assert(n >= 0);
	EnsureAlloced(n + 1, false);
	memset(data, c, size_t(n));
	data[n] = '\0';
	len = n;
}

void kaStr::ToLower() {
	for (int i = 0; i < len; i++) {
		unsigned char c = (unsigned char)data[i];
		if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 223)) {
			data[i] = char(c + 32);
		}
	}
}

void kaStr::StripLeading(char c) {
	int n = 0;
	while (n < len && data[n] == c) {
		n++;
	}
	if (n) {
		memmove(data, data + n, size_t(len - n) + 1);
		len -= n;
	}
}

void kaStr::StripLeading(const char *text) {
	kaStr copy;
	text = Unalias(*this, text, copy);
	int l = int(strlen(text));
	if (l == 0) {
		return;
	}
	int n = 0;
	while (len - n >= l && memcmp(data + n, text, size_t(l)) == 0) {
		n += l;
	}
	if (n) {
		memmove(data, data + n, size_t(len - n) + 1);
		len -= n;
	}
}

bool kaStr::StripLeadingOnce(const char *text) {
	kaStr copy;
	text = Unalias(*this, text, copy);
	int l = int(strlen(text));
	if (l == 0 || len < l || memcmp(data, text, size_t(l)) != 0) {
		return false;
	}
	memmove(data, data + l, size_t(len - l) + 1);
	len -= l;
	return true;
}

void kaStr::StripTrailing(char c) {
	while (len > 0 && data[len - 1] == c) {
		data[--len] = '\0';
	}
}

void kaStr::StripTrailing(const char *text) {
	kaStr copy;
	text = Unalias(*this, text, copy);
	int l = int(strlen(text));
	if (l == 0) {
		return;
	}
	while (len >= l && memcmp(data + len - l, text, size_t(l)) == 0) {
		len -= l;
		data[len] = '\0';
	}
}

bool kaStr::StripTrailingOnce(const char *text) {
	kaStr copy;
	text = Unalias(*this, text, copy);
	int l = int(strlen(text));
	if (l == 0 || len < l || memcmp(data + len - l, text, size_t(l)) != 0) {
		return false;
	}
	len -= l;
	data[len] = '\0';
	return true;
}

void kaStr::StripTrailingWhitespace() {
	while (len > 0 && (unsigned char)data[len - 1] <= ' ') {
		data[--len] = '\0';
	}
}

void kaStr::StripQuotes() {
	if (data[0] != '\"') {
		return;
	}
	if (data[len - 1] == '\"') {
		data[--len] = '\0';
	}
	if (len > 0) {
		memmove(data, data + 1, size_t(len));
		len--;
	}
}

void kaStr::Replace(const char *old, const char *nw) {
	kaStr oldCopy, newCopy;
	old = Unalias(*this, old, oldCopy);
	nw = Unalias(*this, nw, newCopy);
	int oldLen = int(strlen(old));
	if (oldLen == 0) {
		return;
	}
	int count = 0;
	for (int i = 0; i + oldLen <= len;) {
		if (memcmp(data + i, old, size_t(oldLen)) == 0) {
			count++;
			i += oldLen;
		} else {
			i++;
		}
	}
	if (count == 0) {
		return;
	}
	int newLen = int(strlen(nw));
	kaStr source(*this);
	EnsureAlloced(len + count * (newLen - oldLen) + 2, false);
	int j = 0;
	for (int i = 0; i < source.len;) {
		if (i + oldLen <= source.len && memcmp(source.data + i, old, size_t(oldLen)) == 0) {
			memcpy(data + j, nw, size_t(newLen));
			j += newLen;
			i += oldLen;
		} else {
			data[j++] = source.data[i++];
		}
	}
	data[j] = '\0';
	len = j;
}

// ---------------------------------------------------------------------------
// Comparisons

namespace {

// Compares at most n bytes, each folded first.
template <int Fold(int)>
int CompareFolded(const char *s1, const char *s2, int n) {
	for (; n > 0; n--) {
		int c1 = Fold(Byte(s1++));
		int c2 = Fold(Byte(s2++));
		if (c1 != c2) {
			return Sign(c1 - c2);
		}
		if (!c1) {
			break;
		}
	}
	return 0;
}

// At the first difference, a string that goes on into a folder sorts first.
int PathDifference(const char *s1, const char *s2, int c1, int c2) {
	bool folder1 = HasSlash(s1);
	bool folder2 = HasSlash(s2);
	if (folder1 && !folder2) {
		return -1;
	}
	if (folder2 && !folder1) {
		return 1;
	}
	return Sign(c1 - c2);
}

int ComparePaths(const char *s1, const char *s2, int n) {
	for (; n > 0; n--, s1++, s2++) {
		int c1 = FoldPath(Byte(s1));
		int c2 = FoldPath(Byte(s2));
		if (c1 != c2) {
			return PathDifference(s1, s2, c1, c2);
		}
		if (!c1) {
			break;
		}
	}
	return 0;
}

}  // namespace

// The C library compares the bytes as unsigned char, as the folded forms do,
// a word or more at a time.
int kaStr::Cmp(const char *s1, const char *s2) {
	return Sign(strcmp(s1, s2));
}

int kaStr::Cmpn(const char *s1, const char *s2, int n) {
	assert(n >= 0);
	return Sign(strncmp(s1, s2, size_t(n)));
}

int kaStr::Icmp(const char *s1, const char *s2) {
	return CompareFolded<FoldAscii>(s1, s2, INT_MAX);
}

int kaStr::Icmpn(const char *s1, const char *s2, int n) {
	assert(n >= 0);
	return CompareFolded<FoldAscii>(s1, s2, n);
}

int kaStr::IcmpPath(const char *s1, const char *s2) {
	return ComparePaths(s1, s2, INT_MAX);
}

int kaStr::IcmpnPath(const char *s1, const char *s2, int n) {
	assert(n >= 0);
	return ComparePaths(s1, s2, n);
}

int kaStr::IcmpNoColor(const char *s1, const char *s2) {
	int c1, c2;
	do {
		while (IsColor(s1)) {
			s1 += 2;
		}
		while (IsColor(s2)) {
			s2 += 2;
		}
		c1 = FoldAscii(Byte(s1++));
		c2 = FoldAscii(Byte(s2++));
		if (c1 != c2) {
			return Sign(c1 - c2);
		}
	} while (c1);
	return 0;
}

// ---------------------------------------------------------------------------
// Search and filter

namespace {

// The scans never leave the text, whatever range is asked for.
int SearchChar(const char *str, int length, char c, int start, int end) {
	if (end == -1 || end > length - 1) {
		end = length - 1;
	}
	if (start < 0) {
		start = 0;
	}
	if (start > end) {
		return -1;
	}
	const char *hit = (const char *)memchr(str + start, c, size_t(end - start + 1));
	return hit ? int(hit - str) : -1;
}

inline int FoldUpper(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

int SearchText(const char *str, int length, const char *text, bool casesensitive, int start, int end) {
	if (end == -1 || end > length) {
		end = length;
	}
	if (start < 0) {
		start = 0;
	}
	int l = int(strlen(text));
	int last = end - l;
	if (l == 0) {
		return start <= last ? start : -1;
	}
	if (casesensitive) {
		for (int i = start; i <= last;) {
			const char *hit = (const char *)memchr(str + i, text[0], size_t(last - i + 1));
			if (!hit) {
				return -1;
			}
			i = int(hit - str);
			// the second byte turns most candidates away without a call; a
			// candidate is at most last, so with two or more bytes it is in
			// the text
			if (l == 1 || (hit[1] == text[1] && memcmp(hit + 2, text + 2, size_t(l - 2)) == 0)) {
				return i;
			}
			i++;
		}
		return -1;
	}
	for (int i = start; i <= last; i++) {
		int j = 0;
		while (j < l && FoldUpper(Byte(str + i + j)) == FoldUpper(Byte(text + j))) {
			j++;
		}
		if (j == l) {
			return i;
		}
	}
	return -1;
}

}  // namespace

int kaStr::FindChar(const char *str, char c, int start, int end) {
	return SearchChar(str, int(strlen(str)), c, start, end);
}

int kaStr::FindText(const char *str, const char *text, bool casesensitive, int start, int end) {
	return SearchText(str, int(strlen(str)), text, casesensitive, start, end);
}

int kaStr::Find(char c, int start, int end) const {
	return SearchChar(data, len, c, start, end);
}

int kaStr::Find(const char *text, bool casesensitive, int start, int end) const {
	return SearchText(data, len, text, casesensitive, start, end);
}

namespace {

inline int FoldFilter(int c, bool casesensitive) { return casesensitive ? c : FoldUpper(c); }

// A ']' that is not the first of a "]]" pair closes a set.
inline bool ClosesSet(const char *f) { return f[0] == ']' && f[1] != ']'; }

// Matches one set item by item; f points past the opening '['. Sets f past the
// closing ']' (or at the end of the filter) and returns whether c was in the set.
bool MatchSet(const char *&f, int c, bool casesensitive) {
	bool found = false;
	while (*f && !found) {
		if (ClosesSet(f)) {
			break;
		}
		if (f[0] == ']') {
			// "]]" is the item ']'
			found = c == ']';
			f += 2;
		} else if (f[1] == '-' && f[2] && !ClosesSet(f + 2)) {
			int lo = FoldFilter(Byte(f), casesensitive);
			int hi = FoldFilter(Byte(f + 2), casesensitive);
			int x = FoldFilter(c, casesensitive);
			found = x >= lo && x <= hi;
			f += 3;
		} else {
			found = FoldFilter(Byte(f), casesensitive) == FoldFilter(c, casesensitive);
			f++;
		}
	}
	if (!found) {
		return false;
	}
	while (*f && !ClosesSet(f)) {
		f += f[0] == ']' ? 2 : 1;
	}
	if (*f) {
		f++;
	}
	return true;
}

}  // namespace

bool kaStr::Filter(const char *filter, const char *name, bool casesensitive) {
	kaStr run;
	while (*filter) {
		if (*filter == '*') {
			// the literal run after the star must occur somewhere in the rest
			filter++;
			run.Empty();
			while (*filter && *filter != '*' && *filter != '?' &&
				!(filter[0] == '[' && filter[1] != '[')) {
				run.Append(*filter);
				filter += filter[0] == '[' ? 2 : 1;
			}
			if (run.Length()) {
				int index = FindText(name, run.c_str(), casesensitive);
				if (index == -1) {
					return false;
				}
				name += index + run.Length();
			}
		} else if (*filter == '?') {
			if (!*name) {
				return false;
			}
			filter++;
			name++;
		} else if (filter[0] == '[' && filter[1] == '[') {
			if (*name != '[') {
				return false;
			}
			filter += 2;
			name++;
		} else if (*filter == '[') {
			filter++;
			if (!MatchSet(filter, Byte(name), casesensitive)) {
				return false;
			}
			name++;
		} else {
			if (FoldFilter(Byte(filter), casesensitive) != FoldFilter(Byte(name), casesensitive)) {
				return false;
			}
			filter++;
			name++;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// Colour escapes, hashes and character classes

int kaStr::LengthWithoutColors(const char *s) {
	if (!s) {
		return 0;
	}
	int l = 0;
	while (*s) {
		if (IsColor(s)) {
			s += 2;
			continue;
		}
		s++;
		l++;
	}
	return l;
}

char *kaStr::RemoveColors(char *string) {
	char *d = string;
	for (const char *s = string; *s;) {
		if (IsColor(s)) {
			s += 2;
		} else {
			*d++ = *s++;
		}
	}
	*d = '\0';
	return string;
}

namespace {

// Eight bytes as they are.
inline uint64_t SameWord(uint64_t w) { return w; }

// Eight bytes with 'A'-'Z' folded to lower case, as FoldAscii folds each:
// a byte below 0x80 whose low seven bits reach 'A' and do not pass 'Z' gains
// 0x20. No sum carries into the next byte.
inline uint64_t FoldedWord(uint64_t w) {
	const uint64_t low7 = w & 0x7F7F7F7F7F7F7F7Full;
	const uint64_t fromA = low7 + 0x3F3F3F3F3F3F3F3Full;  // 0x80 - 'A'
	const uint64_t pastZ = low7 + 0x2525252525252525ull;  // 0x80 - ('Z' + 1)
	const uint64_t upper = fromA & ~pastZ & ~w & 0x8080808080808080ull;
	return w + (upper >> 2);
}

// The sum over the bytes of byte i times (i + 119), in 32-bit wrap-around: 119
// times the bytes' sum plus the sum of i times byte i, eight bytes a step.
// In a step's word the bytes are 16-bit lanes of even and of odd positions;
// a product with a constant of lanes adds them up in its top lane, exactly,
// since no lane's sum reaches 2^16. The lanes follow the bytes' order in
// memory on a little-endian processor; elsewhere every byte takes the loop.
// Adds a word's bytes to both sums, its first byte at position i; bytes of 0
// above the text's add nothing.
inline void AddWordSums(uint64_t w, uint32_t i, uint32_t &sum, uint32_t &weighted) {
	const uint64_t evenBytes = 0x00FF00FF00FF00FFull;
	const uint64_t odd = (w >> 8) & evenBytes;
	const uint64_t pairs = (w & evenBytes) + odd;  // bytes 2j and 2j + 1 in lane j
	const uint32_t bytes = uint32_t((pairs * 0x0001000100010001ull) >> 48);
	const uint32_t laneWeighted = uint32_t((pairs * 0x0000000100020003ull) >> 48);  // sum of j x lane j
	const uint32_t oddBytes = uint32_t((odd * 0x0001000100010001ull) >> 48);
	sum += bytes;
	// byte k of the word weighs k: 2j for both of lane j, and 1 more for the odd one
	weighted += i * bytes + 2 * laneWeighted + oddBytes;
}

// Steps the second hash of a text by a word or a byte: a product's top bits
// depend on every bit below them, so two texts that differ anywhere mostly
// differ in the top byte.
inline uint64_t MixStep(uint64_t mix, uint64_t w) { return (mix + w) * 0x9E3779B97F4A7C15ull; }

struct TextHashes {
	int hash;   // the weighted byte sum
	int check;  // 0..255
};

// The weighted byte sum and, from the same words, a byte of the second hash;
// callers of the sum alone let the compiler drop the second.
template <uint64_t Word(uint64_t), int Fold(int)>
TextHashes WeightedByteSum(const char *string) {
	const unsigned char *s = reinterpret_cast<const unsigned char *>(string);
	const size_t length = strlen(string);
	uint32_t sum = 0, weighted = 0;
	uint64_t mix = length;
	size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	for (; i + 8 <= length; i += 8) {
		uint64_t w;
		memcpy(&w, s + i, sizeof(w));
		AddWordSums(Word(w), uint32_t(i), sum, weighted);
		mix = MixStep(mix, Word(w));
	}
	// the last 0 to 7 bytes of a text of 8 or more: the word that ends with
	// them, the bytes already summed shifted out (in two shifts, so that none
	// reaches 64), in place of a loop whose count varies from name to name
	if (length >= 8) {
		uint64_t w;
		memcpy(&w, s + length - 8, sizeof(w));
		const uint64_t tail = Word((w >> (8 * (7 - (length - i)))) >> 8);
		AddWordSums(tail, uint32_t(i), sum, weighted);
		mix = MixStep(mix, tail);
		i = length;
	}
#endif
	for (; i < length; i++) {
		const uint32_t b = uint32_t(Fold(s[i]));
		sum += b;
		weighted += uint32_t(i) * b;
		mix = MixStep(mix, b);
	}
	return { int(sum * 119u + weighted), int(mix >> 56) };
}

inline int Identity(int c) { return c; }

}  // namespace

// Registries hash every name they file and look up, so both hashes take the
// text eight bytes a step (the same sums as a byte at a time).
int kaStr::Hash(const char *string) {
	return WeightedByteSum<SameWord, Identity>(string).hash;
}

int kaStr::IHash(const char *string) {
	return WeightedByteSum<FoldedWord, FoldAscii>(string).hash;
}

int kaStr::Hash(const char *string, int &check) {
	const TextHashes h = WeightedByteSum<SameWord, Identity>(string);
	check = h.check;
	return h.hash;
}

int kaStr::IHash(const char *string, int &check) {
	const TextHashes h = WeightedByteSum<FoldedWord, FoldAscii>(string);
	check = h.check;
	return h.hash;
}

int kaStr::FileNameHash() const {
	unsigned int hash = 0;
	for (unsigned int i = 0; data[i] && data[i] != '.'; i++) {
		hash += unsigned(FoldPath((unsigned char)data[i])) * (i + 119);
	}
	return int(hash & 1023);
}

bool kaStr::IsNumeric(const char *s) {
	if (*s == '-') {
		s++;
	}
	bool dot = false;
	for (; *s; s++) {
		if (*s >= '0' && *s <= '9') {
			continue;
		}
		if (*s == '.' && !dot) {
			dot = true;
			continue;
		}
		return false;
	}
	return true;
}

bool kaStr::HasLower(const char *s) {
	if (!s) {
		return false;
	}
	for (; *s; s++) {
		unsigned char c = (unsigned char)*s;
		if ((c >= 'a' && c <= 'z') || c >= 224) {
			return true;
		}
	}
	return false;
}

bool kaStr::HasUpper(const char *s) {
	if (!s) {
		return false;
	}
	for (; *s; s++) {
		unsigned char c = (unsigned char)*s;
		if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 223)) {
			return true;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------
// Fixed buffers

void kaStr::Copynz(char *dest, const char *src, int destsize) {
	if (!src) {
		kaLib::common->Warning("kaStr::Copynz: NULL src");
		return;
	}
	if (destsize < 1) {
		kaLib::common->Warning("kaStr::Copynz: destsize < 1");
		return;
	}
	strncpy(dest, src, size_t(destsize) - 1);
	dest[destsize - 1] = '\0';
}

void kaStr::Append(char *dest, int size, const char *src) {
	// the length is looked for only within the buffer, which may be unterminated
	int l1 = 0;
	while (l1 < size && dest[l1]) {
		l1++;
	}
	if (l1 >= size) {
		kaLib::common->Error("kaStr::Append: already overflowed");
	}
	Copynz(dest + l1, src, size - l1);
}
