// The encoder with its second index built and dropped at every block gives the
// recorded streams: each build starts from the chains as they stand.
#include <gtest/gtest.h>

#include "support/DeflateStreams.h"

namespace {

TEST(DeflateSwitchingIndex, StreamsStayTheSameBytes)
{
	for (const deflate_streams::Case &c : deflate_streams::Recorded())
		EXPECT_EQ(deflate_streams::Digest(c.data), c.digest) << c.name;
	uint64_t h = 0xCBF29CE484222325ull;
	const deflate_streams::Bytes data = deflate_streams::PieceEndData();
	for (int level : {4, 6, 9})
		h = deflate_streams::Fnv(h, deflate_streams::PieceEndStream(data, level));
	EXPECT_EQ(h, deflate_streams::kPieceEndDigest);
}

} // namespace
