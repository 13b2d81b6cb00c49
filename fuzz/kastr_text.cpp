// kaStr's text helpers on arbitrary bytes: wildcard filters, searches, path
// comparisons, replacement, colour escapes and the UTF-8 / ISO 8859-1
// conversions into heap buffers of exactly the size they are given.
//
// Input: byte 0 chooses the output size for the conversions (0 to 63), the
// rest is split at the first NUL into a first text (filter, pattern, old) and a
// second one (name, text, new).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuietCommon.h"
#include "kalib/Lib.h"
#include "kalib/Str.h"

namespace {

// A conversion writes into exactly size bytes, so a write past them is caught.
void Convert(const char *text, size_t size) {
	char *out = (char *)malloc(size ? size : 1);
	V3_UTF8toISO8859_1(text, out, size, '?');
	V3_UTF8toISO8859_1(text, out, size, 0);
	V3_ISO8859_1toUTF8(text, out, size);
	free(out);
	V3_UTF8CountCodepoints(text, size);
	std::string copy(text);
	V3_UTF8CutOffAfterNCodepoints(&copy[0], int(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	kaLib::common = &common;
	if (size < 1) {
		return 0;
	}
	const size_t outSize = data[0] % 64;
	const std::string rest((const char *)data + 1, size - 1);
	const size_t split = rest.find('\0');
	const std::string first = rest.substr(0, split);
	const std::string second = split == std::string::npos ? std::string() : rest.substr(split + 1);
	const char *a = first.c_str();
	const char *b = second.c_str();

	kaStr::Filter(a, b, true);
	kaStr::Filter(a, b, false);
	kaStr::FindText(b, a, true);
	kaStr::FindText(b, a, false, int(outSize), int(outSize) * 2);
	kaStr::FindChar(b, first.empty() ? 'x' : a[0], int(outSize), 100);
	kaStr::IcmpPath(a, b);
	kaStr::IcmpnPath(a, b, int(outSize));
	kaStr::IcmpNoColor(a, b);
	kaStr::LengthWithoutColors(b);

	kaStr s(b);
	s.Replace(a, b);
	s.StripLeading(a);
	s.StripTrailing(a);
	s.RemoveColors();
	s.AppendPath(a);
	kaStr out;
	s.ExtractFileBase(out);
	s.ExtractFileExtension(out);
	s.ExtractFileName(out);
	s.StripFilename();
	s.SetFileExtension(a);
	s.StripQuotes();

	Convert(a, outSize);
	Convert(b, outSize);
	return 0;
}
