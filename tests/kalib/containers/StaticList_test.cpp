/*
 * Checks that kaStaticList stores its elements inside the object, that changing the count leaves
 * them untouched, and that exceeding the fixed capacity aborts.
 */
#include "kalib/containers/StaticList.h"

#include <gtest/gtest.h>

#include "kalib/Str.h"

TEST(StaticList, AppendAndSetNumWithinTheCapacity) {
	kaStaticList<kaStr, 4> list;
	EXPECT_EQ(list.Num(), 0);
	EXPECT_EQ(list.Append("zero"), 0);
	EXPECT_EQ(list.Append("a text longer than the inline buffer"), 1);
	EXPECT_STREQ(list[1].c_str(), "a text longer than the inline buffer");
	list.Append("two");
	list.Append("three");
	EXPECT_EQ(list.Num(), 4);
	// the elements beyond num are neither built again nor cleared
	list.SetNum(1);
	list.SetNum(4);
	EXPECT_STREQ(list[3].c_str(), "three");
	list.SetNum(0);
	EXPECT_EQ(list.Num(), 0);
	// the elements live inside the object
	const char *self = reinterpret_cast<const char *>(&list);
	const char *elements = reinterpret_cast<const char *>(list.Ptr());
	// The elements begin after the object's own start and all four must end within it, so no heap
	// array is involved.
	EXPECT_GT(elements, self);
	EXPECT_LE(elements + 4 * sizeof(kaStr), self + sizeof(list));
}

TEST(StaticListDeathTest, BrokenContractsAbort) {
	kaStaticList<int, 2> list;
	list.Append(1);
	list.Append(2);
	EXPECT_DEATH(list.Append(3), "num < size");
	EXPECT_DEATH((void)list[2], "index < num");
	EXPECT_DEATH((void)list[-1], "index >= 0");
	// A count equal to the capacity, here 2, is still allowed; 3 is the first one refused.
	EXPECT_DEATH(list.SetNum(3), "newnum <= size");
	EXPECT_DEATH(list.SetNum(-1), "newnum >= 0");
}
