// Bounded copy and append never write past the size and report the full length.
#include <compat/strl.h>

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

TEST(Strl, Copy)
{
	struct Case
	{
		const char *src;
		size_t size;
		const char *out;
	};
	const Case cases[] = {
		{"hello", 4, "hel"}, {"hello", 5, "hell"}, {"hello", 6, "hello"}, {"hello", 1, ""}, {"", 3, ""},
	};
	for (const Case &c : cases)
	{
		// Eight bytes hold the largest size used, 6, and the byte just past it, so the check of
		// buf[c.size] stays inside the array.
		char buf[8];
		memset(buf, '#', sizeof(buf));
		// The return value is the source length whatever the size: "hello" with size 4 stores
		// "hel" and returns 5.
		EXPECT_EQ(strlen(c.src), strlcpy_retro__(buf, c.src, c.size)) << c.src << "/" << c.size;
		EXPECT_STREQ(c.out, buf);
		EXPECT_EQ('#', buf[c.size]) << "wrote past the size";
	}
	char untouched = '#';
	EXPECT_EQ(5u, strlcpy_retro__(&untouched, "hello", 0));
	EXPECT_EQ('#', untouched);
}

TEST(Strl, Append)
{
	struct Case
	{
		const char *dst, *src;
		// The result is the length an unbounded append would reach: "ab" plus "cdefgh" gives 8
		// although size 6 keeps five characters.
		size_t size, result;
		const char *out;
	};
	const Case cases[] = {
		{"ab", "cd", 8, 4, "abcd"},
		{"ab", "cdefgh", 6, 8, "abcde"},
		{"abcde", "x", 6, 6, "abcde"},
		{"", "xyz", 3, 3, "xy"},
	};
	for (const Case &c : cases)
	{
		char buf[10];
		memset(buf, '#', sizeof(buf));
		strcpy(buf, c.dst);
		EXPECT_EQ(c.result, strlcat_retro__(buf, c.src, c.size)) << c.dst << "+" << c.src;
		EXPECT_STREQ(c.out, buf);
		EXPECT_EQ('#', buf[c.size]) << "wrote past the size";
	}
	// no terminator within the size: nothing written
	char full[4] = {'a', 'b', 'c', 'd'};
	// Without a terminator the size itself stands for the destination length.
	EXPECT_EQ(4u + 3u, strlcat_retro__(full, "xyz", 4));
	EXPECT_EQ(0, memcmp(full, "abcd", 4));
	EXPECT_EQ(3u, strlcat_retro__(nullptr, "xyz", 0));
}

} // namespace
