// kaStr formatting, path and file-name editing, units and text encodings.
#include <cstdio>

#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"

namespace {

// The most a single formatted text may need; larger output is a broken caller.
const int FORMAT_LIMIT = 32000;

// Rows follow the values of Measure_t and columns the unit index, so unit k stands for a factor of
// 1024 to the power k; SetUnit depends on both orders.
const char *const units[2][4] = {
	{"B", "KB", "MB", "GB"},
	{"B/s", "KB/s", "MB/s", "GB/s"},
};

// Index of the first byte of the last component: just past the last '/'.
int LastComponent(const char *s, int len) {
	for (int i = len - 1; i >= 0; i--) {
		if (s[i] == '/') {
			return i + 1;
		}
	}
	return 0;
}

// Index of the last '.' of the last component, or -1.
int ExtensionDot(const char *s, int len) {
	// Stopping at '/' keeps a dot in a folder name from counting: "maps.v2/e1" has no extension.
	for (int i = len - 1; i >= 0 && s[i] != '/'; i--) {
		if (s[i] == '.') {
			return i;
		}
	}
	return -1;
}

// Start of the file name: after the last '/' that is not the final byte.
int FileNameStart(const char *s, int len) {
	// The scan looks at the byte before pos, so a slash at the very end is stepped over:
	// "maps/e1/" gives 5, the start of "e1/".
	int pos = len - 1;
	while (pos > 0 && s[pos - 1] != '/') {
		pos--;
	}
	return pos < 0 ? 0 : pos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Formatting

int kaStr::vsnPrintf(char *dest, int size, const char *fmt, va_list argptr) {
	// A negative size becomes 0 here; converted directly to size_t it would turn into a huge
	// bound.
	int ret = ::vsnprintf(dest, size_t(size > 0 ? size : 0), fmt, argptr);
	if (ret < 0 || ret >= size) {
		return -1;
	}
	return ret;
}

int kaStr::snPrintf(char *dest, int size, const char *fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	int len = ::vsnprintf(dest, size_t(size > 0 ? size : 0), fmt, argptr);
	va_end(argptr);
	if (len >= FORMAT_LIMIT) {
		kaLib::common->Error("kaStr::snPrintf: overflowed buffer");
	}
	// A length equal to size is already a cut, because the terminator needs a byte too: with size
	// 8, seven characters fit and return 7, while eight leave seven in dest and return 8.
	if (len < size) {
		return len;
	}
	kaLib::common->Warning("kaStr::snPrintf: overflow of %i in %i\n", len, size);
	return size;
}

int V3_vsnprintfC99(char *dest, size_t size, const char *fmt, va_list argptr) {
	return ::vsnprintf(dest, size, fmt, argptr);
}

int V3_snprintfC99(char *dest, size_t size, const char *fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	int len = ::vsnprintf(dest, size, fmt, argptr);
	va_end(argptr);
	return len;
}

int vsprintf(kaStr &string, const char *fmt, va_list argptr) {
	// The output is built in a local buffer, so the arguments may point into the text of the
	// string being assigned.
	char buffer[FORMAT_LIMIT];
	int l = kaStr::vsnPrintf(buffer, FORMAT_LIMIT - 1, fmt, argptr);
	buffer[FORMAT_LIMIT - 1] = '\0';
	string = buffer;
	return l;
}

int sprintf(kaStr &string, const char *fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	int l = vsprintf(string, fmt, argptr);
	va_end(argptr);
	return l;
}

char *va(const char *fmt, ...) {
	static char string[4][16384];
	static int index = 0;
	// The mask wraps the index from 3 to 0, which works because the number of buffers is a power
	// of two.
	index = (index + 1) & 3;
	char *buf = string[index];
	va_list argptr;
	va_start(argptr, fmt);
	::vsnprintf(buf, sizeof(string[0]), fmt, argptr);
	va_end(argptr);
	buf[sizeof(string[0]) - 1] = '\0';
	return buf;
}

kaStr kaStr::VFormat(const char *fmt, va_list argptr) {
	char buffer[16000];
	va_list second;
	// The first formatting pass uses up argptr, so the second pass for long output needs its own
	// copy, taken beforehand.
	va_copy(second, argptr);
	int l = ::vsnprintf(buffer, sizeof(buffer), fmt, argptr);
	kaStr result;
	if (l < 0) {
		va_end(second);
		return result;
	}
	// The first pass returns the full length even when its output was cut, so one allocation of l
	// + 1 bytes fits text and terminator. The new string has no text worth keeping.
	result.EnsureAlloced(l + 1, false);
	if (l < int(sizeof(buffer))) {
		memcpy(result.data, buffer, size_t(l) + 1);
	} else {
		::vsnprintf(result.data, size_t(l) + 1, fmt, second);
	}
	va_end(second);
	result.len = l;
	return result;
}

kaStr kaStr::Format(const char *fmt, ...) {
	va_list argptr;
	va_start(argptr, fmt);
	kaStr result = VFormat(fmt, argptr);
	va_end(argptr);
	return result;
}

kaStr kaStr::FormatNumber(int number) {
	static const int groups[3] = {1000000000, 1000000, 1000};
	// Holds the billions, millions and thousands groups; what is left in number is the last group.
	// 1234567 gives 0, 1, 234 and the rest 567, printed as "1,234,567" with two spaces in front.
	int counts[3];
	for (int i = 0; i < 3; i++) {
		counts[i] = 0;
		while (number >= groups[i]) {
			number -= groups[i];
			counts[i]++;
		}
	}
	// formatted locally so that the caller's va buffers survive
	char text[64];
	int n = 0;
	bool hit = false;
	for (int i = 0; i < 3; i++) {
		// Only groups before the first nonzero one are skipped. Later zero groups are printed as
		// three digits, so 1000005 becomes "1,000,005".
		if (!hit && counts[i] == 0) {
			continue;
		}
		n += ::snprintf(text + n, sizeof(text) - size_t(n), hit ? "%3.3i," : "%i,", counts[i]);
		hit = true;
	}
	n += ::snprintf(text + n, sizeof(text) - size_t(n), hit ? "%3.3i" : "%i", number);
	// right-aligned in 11 columns
	kaStr result;
	// Ten-digit numbers take 13 characters with their separators and get no padding.
	if (n < 11) {
		result.Fill(' ', 11 - n);
	}
	result += text;
	return result;
}

void kaStr::SetUnit(const char *format, float value, int unit, Measure_t measure) {
	assert(unit >= 0 && unit < 4);
	assert(measure == MEASURE_SIZE || measure == MEASURE_BANDWIDTH);
	// Each unit step divides by 1024: 1536 with unit 1 and "%.1f" gives "1.5 KB".
	value /= float(1 << (unit * 10));
	sprintf(*this, format, double(value));
	*this += " ";
	*this += units[measure][unit];
}

int kaStr::BestUnit(const char *format, float value, Measure_t measure) {
	int unit = 0;
	// The tests are strict and run from the largest unit down, so exactly 1024 is still shown in
	// B.
	if (value > 1073741824.0f) {
		unit = 3;
	} else if (value > 1048576.0f) {
		unit = 2;
	} else if (value > 1024.0f) {
		unit = 1;
	}
	SetUnit(format, value, unit, measure);
	return unit;
}

const char *kaStr::FloatArrayToString(const float *array, int length, int precision) {
	static char str[4][16384];
	static int index = 0;
	index = (index + 1) & 3;
	char *s = str[index];
	const int room = int(sizeof(str[0]));
	s[0] = '\0';

	char format[16], nextFormat[16];
	::snprintf(format, sizeof(format), "%%.%df", precision);
	::snprintf(nextFormat, sizeof(nextFormat), " %%.%df", precision);
	int n = 0;
	for (int i = 0; i < length && n < room - 1; i++) {
		int w = ::snprintf(s + n, size_t(room - n), i ? nextFormat : format, double(array[i]));
		if (w < 0) {
			s[n] = '\0';
			break;
		}
		// When the output was cut, n is set to the terminator's index, which also ends the loop.
		n = w < room - n ? n + w : room - 1;
		// Without decimals there is no point to stop at, and stripping zeros would turn 100 into
		// 1. With precision 3, the values 1.5 and 2 give "1.5 2"; the next value is written over
		// the stripped tail.
		if (precision > 0) {
			while (n > 0 && s[n - 1] == '0') {
				s[--n] = '\0';
			}
			while (n > 0 && s[n - 1] == '.') {
				s[--n] = '\0';
			}
		}
	}
	return s;
}

// ---------------------------------------------------------------------------
// Paths and file names

void kaStr::DefaultPath(const char *basepath) {
	if (data[0] == '/') {
		return;
	}
	*this = basepath + *this;
}

void kaStr::AppendPath(const char *text) {
	if (!text || !text[0]) {
		return;
	}
	// The text may lie in this string's own buffer, which the appends below can change or replace.
	kaStr copy(text);
	const char *s = copy.c_str();
	if (len > 0 && data[len - 1] != '/') {
		Append('/');
	}
	// One leading slash is dropped because the separator is already there: "maps" and "/e1" give
	// "maps/e1".
	if (*s == '/') {
		s++;
	}
	EnsureAlloced(len + int(strlen(s)) + 1);
	for (; *s; s++) {
		data[len++] = *s == '\\' ? '/' : *s;
	}
	data[len] = '\0';
}

void kaStr::StripFilename() {
	int pos = len - 1;
	// The slash goes too, so "base/maps/e1" becomes "base/maps", whereas ExtractFilePath keeps it.
	// A name without a slash becomes empty.
	while (pos > 0 && data[pos] != '/') {
		pos--;
	}
	if (pos < 0) {
		pos = 0;
	}
	CapLength(pos);
}

void kaStr::StripPath() {
	int start = LastComponent(data, len);
	if (start > 0) {
		*this = data + start;
	}
}

void kaStr::StripFileExtension() {
	int dot = ExtensionDot(data, len);
	if (dot >= 0) {
		CapLength(dot);
	}
}

void kaStr::StripAbsoluteFileExtension() {
	// This searches the whole path for its first dot, folders included: "maps.v2/e1.map" is cut to
	// "maps".
	const char *dot = strchr(data, '.');
	if (dot) {
		CapLength(int(dot - data));
	}
}

void kaStr::SetFileExtension(const char *extension) {
	// Copied before stripping, since the extension may point into the very text that is about to
	// be cut.
	kaStr copy(extension);
	StripFileExtension();
	if (copy[0] != '.') {
		Append('.');
	}
	*this += copy;
}

void kaStr::DefaultFileExtension(const char *extension) {
	if (ExtensionDot(data, len) >= 0) {
		return;
	}
	kaStr copy(extension);
	if (copy[0] != '.') {
		Append('.');
	}
	*this += copy;
}

void kaStr::ExtractFilePath(kaStr &dest) const {
	Mid(0, LastComponent(data, len), dest);
}

void kaStr::ExtractFileName(kaStr &dest) const {
	int start = FileNameStart(data, len);
	Mid(start, len - start, dest);
}

void kaStr::ExtractFileBase(kaStr &dest) const {
	if (len == 0) {
		dest.Empty();
		return;
	}
	int start = FileNameStart(data, len);
	int end = start;
	// The base ends at the first dot but the extension starts after the last one: "a/b.c.tga" has
	// base "b" and extension "tga".
	while (end < len && data[end] != '.') {
		end++;
	}
	Mid(start, end - start, dest);
}

void kaStr::ExtractFileExtension(kaStr &dest) const {
	int dot = len < 2 ? -1 : ExtensionDot(data, len);
	if (dot < 0) {
		dest.Empty();
		return;
	}
	Mid(dot + 1, len - dot - 1, dest);
}

void kaStr::BackSlashesToSlashes() {
	for (int i = 0; i < len; i++) {
		if (data[i] == '\\') {
			data[i] = '/';
		}
	}
}

void kaStr::StripMediaName(const char *name, kaStr &mediaName) {
	// The copy lets name point into mediaName, which is emptied before the loop reads.
	kaStr copy(name);
	mediaName.Empty();
	for (const char *s = copy.c_str(); *s && *s != '.'; s++) {
		char c = *s;
		if (c >= 'A' && c <= 'Z') {
			c += 'a' - 'A';
		} else if (c == '\\') {
			c = '/';
		}
		mediaName.Append(c);
	}
}

bool kaStr::CheckExtension(const char *name, const char *extension) {
	size_t n = strlen(name);
	size_t e = strlen(extension);
	// The length test comes first so that the pointer never falls before name. The dot is not
	// implied: "tga" also matches "footga".
	return e <= n && Icmp(name + n - e, extension) == 0;
}

// ---------------------------------------------------------------------------
// Text encodings

namespace {

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes in the sequence a lead byte starts, judged by the lead byte alone.
inline int SequenceLength(unsigned char c) {
	// Continuation bytes and invalid lead bytes fall through to 1, so the loops that use this
	// length always advance.
	if ((c & 0xF8) == 0xF0) {
		return 4;
	}
	if ((c & 0xF0) == 0xE0) {
		return 3;
	}
	if ((c & 0xE0) == 0xC0) {
		return 2;
	}
	return 1;
}

}  // namespace

char *V3_UTF8toISO8859_1(const char *in, char *out, size_t outSize, char replacement) {
	if (outSize < 1) {
		return NULL;
	}
	const unsigned char *s = (const unsigned char *)in;
	size_t n = 0;
	while (*s) {
		// One byte stays reserved for the terminator. The test runs before the code point is
		// decoded, so a full buffer fails even if the next one would be dropped.
		if (n >= outSize - 1) {
			return NULL;
		}
		unsigned char c = s[0];
		bool representable = false;
		unsigned value = 0;
		if (c < 0x80) {
			representable = true;
			value = c;
			s += 1;
		} else if (c >= 0xC2 && c <= 0xDF) {
			// The terminator is not a continuation byte, so a sequence cut short at the end of the
			// text fails here instead of being read past.
			if (!IsContinuation(s[1])) {
				return NULL;
			}
			// Joins five bits of the lead byte with six of the next: C3 A9 gives 0xE9.
			value = ((c & 31u) << 6) | (s[1] & 63u);
			representable = value <= 254;
			s += 2;
		} else if (c >= 0xE0 && c <= 0xEF) {
			// The extra limits on the second byte refuse overlong forms after E0 and surrogates
			// after ED. Testing the bytes in order means none beyond the terminator is read.
			if (!IsContinuation(s[1]) || (c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] > 0x9F) ||
				!IsContinuation(s[2])) {
				return NULL;
			}
			s += 3;
		} else if (c >= 0xF0 && c <= 0xF4) {
			// After F0 the limit refuses overlong forms, after F4 code points above U+10FFFF.
			if (!IsContinuation(s[1]) || (c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] > 0x8F) ||
				!IsContinuation(s[2]) || !IsContinuation(s[3])) {
				return NULL;
			}
			s += 4;
		} else {
			return NULL;
		}
		if (representable) {
			out[n++] = char(value);
		} else if (replacement) {
			out[n++] = replacement;
		}
	}
	out[n] = '\0';
	return out;
}

char *V3_ISO8859_1toUTF8(const char *in, char *out, size_t outSize) {
	size_t n = 0;
	for (const unsigned char *s = (const unsigned char *)in; *s; s++) {
		size_t need = *s < 0x80 ? 1 : 2;
		if (n + need + 1 > outSize) {
			return NULL;
		}
		if (need == 1) {
			out[n++] = char(*s);
		} else {
			// The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
			// C3 A9.
			out[n++] = char(0xC0 | (*s >> 6));
			out[n++] = char(0x80 | (*s & 63));
		}
	}
	// Matters only for an empty input with outSize 0; otherwise the loop has already kept room for
	// the terminator.
	if (n + 1 > outSize) {
		return NULL;
	}
	out[n] = '\0';
	return out;
}

int V3_UTF8CountCodepoints(const char *text, size_t maxBytes) {
	const unsigned char *s = (const unsigned char *)text;
	int count = 0;
	size_t i = 0;
	while (i < maxBytes && s[i]) {
		size_t l = size_t(SequenceLength(s[i]));
		// Comparing with the bytes left avoids the sum i + l, which could wrap when maxBytes is
		// (size_t)-1.
		if (l > maxBytes - i) {
			break;
		}
		// a sequence cut short by the terminator is not counted
		size_t k = 1;
		while (k < l && s[i + k]) {
			k++;
		}
		if (k < l) {
			break;
		}
		count++;
		i += l;
	}
	return count;
}

int V3_UTF8CutOffAfterNCodepoints(char *text, int n) {
	unsigned char *s = (unsigned char *)text;
	int i = 0;
	int count = 0;
	while (s[i]) {
		// Tested at the start of a sequence, so the cut never splits one: 'a', C3 A9, 'b' with n =
		// 2 keeps 3 bytes.
		if (n > 0 && count == n) {
			s[i] = '\0';
			return i;
		}
		int l = SequenceLength(s[i]);
		int k = 1;
		while (k < l && s[i + k]) {
			k++;
		}
		// Moves by the bytes actually present, so i cannot pass the terminator. A truncated last
		// sequence counts as a code point here, unlike in V3_UTF8CountCodepoints.
		i += k;
		count++;
	}
	return i;
}
