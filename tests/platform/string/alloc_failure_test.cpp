// The services that return new heap strings, with their allocations failing
// one at a time: each gives NULL and leaves nothing behind (the sanitizer build
// checks leaks), and with nothing failing gives the whole result.
#include <encodings/utf.h>
#include <string/stdstring.h>

#include "support/FailingAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

TEST(StringAllocationFailure, HeapStringsAreNullOrWhole) {
	const char *text = "caf\xc3\xa9 \xe6\xbc\xa2 one,two,,three and one more one";
	struct Case {
		const char *name;
		std::function<char *()> make;
		std::string whole;
	};
	const Case cases[] = {
		{ "replace", [&] { return string_replace_substring(text, strlen(text), "one", 3, "1", 1); },
			"caf\xc3\xa9 \xe6\xbc\xa2 1,two,,three and 1 more 1" },
		{ "tokenize", [&] {
				std::string copy = text;
				char *cursor = &copy[0];
				std::string all;
				while (char *token = string_tokenize(&cursor, ",")) {
					all += std::string(token) + "|";
					std::free(token);
				}
				return cursor ? nullptr : strdup(all.c_str());
			},
			"caf\xc3\xa9 \xe6\xbc\xa2 one|two||three and one more one|" },
		{ "code points and back", [&] {
				uint32_t *points = utf8_to_utf16_string_alloc(text);
				if (!points)
					return static_cast<char *>(nullptr);
				char *back = utf16_to_utf8_string_alloc(points);
				std::free(points);
				return back;
			},
			text },
		{ "local copy", [&] { return utf8_to_local_string_alloc(text); }, text },
	};
	for (const Case &c : cases) {
		EXPECT_GT(failAlloc::EachFailure(
			[&] {
				char *s = c.make();
				if (!failAlloc::failed) {
					ASSERT_NE(s, nullptr) << c.name;
					EXPECT_EQ(std::string(s), c.whole) << c.name;
				} else if (s) {
					// a failure inside that the service got over must not cut the result
					EXPECT_EQ(std::string(s), c.whole) << c.name << " allocation " << failAlloc::failAt;
				}
				std::free(s);
			},
			[](bool) {}), 0) << c.name;
	}
}

}  // namespace
