// Case-insensitive substring search.
#include <compat/strcasestr.h>

#include <gtest/gtest.h>

namespace {

TEST(CompatStrcasestr, FindsTheFirstMatchInEitherCase)
{
	struct Case { const char *hay, *needle; int at; };
	// The table covers an empty needle, which matches at offset 0 even in an empty haystack.
	const Case cases[] = {
		{"Hello WORLD", "World", 6}, {"aaab", "AAB", 1}, {"wW", "w", 0}, {"Ww", "w", 0}, {"x1y", "1Y", 1},
		{"abc", "", 0}, {"", "", 0}, {"ab", "abc", -1}, {"abc", "d", -1}, {"abcab", "CAB", 2}, {"ab_AB", "_a", 2},
	};
	for (const Case &c : cases)
	{
		const char *found = compat_strcasestr(c.hay, c.needle);
		// A null result becomes -1, which no offset can equal, so a miss differs from a match at
		// 0.
		EXPECT_EQ(c.at, found ? (int)(found - c.hay) : -1) << c.hay << " / " << c.needle;
	}
}

} // namespace
