// kaBase64::Decode of arbitrary text into outputs of exactly the size it is
// given (a write past one is caught), into a string and at the size its own
// bound promises; and the round trip of the same bytes through Encode.
//
// Input: byte 0 chooses the small output size (0 to 63), the rest up to its
// first NUL is the text; the whole rest is also encoded and decoded back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuietCommon.h"
#include "kalib/Base64.h"
#include "kalib/Lib.h"
#include "kalib/Str.h"

namespace {

void DecodeInto(const kaBase64 &b64, int size) {
	byte *out = (byte *)malloc(size_t(size ? size : 1));
	const int written = b64.Decode(out, size);
	if (written < 0 || written > size) {
		abort();
	}
	free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	kaLib::common = &common;
	if (size < 1 || size > 65536) {
		return 0;
	}
	const std::string rest((const char *)data + 1, size - 1);

	const kaBase64 text{ kaStr(rest.c_str()) };
	DecodeInto(text, data[0] % 64);
	DecodeInto(text, text.DecodeLength());
	kaStr decoded;
	text.Decode(decoded);

	kaBase64 coded;
	coded.Encode((const byte *)rest.data(), int(rest.size()));
	const int bound = coded.DecodeLength();
	byte *back = (byte *)malloc(size_t(bound ? bound : 1));
	const int n = coded.Decode(back, bound);
	if (n != int(rest.size()) || memcmp(back, rest.data(), rest.size()) != 0) {
		abort();
	}
	free(back);
	return 0;
}
