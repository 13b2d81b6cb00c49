// The encoder with its second index always kept, and every four-byte walk that meets
// a candidate of other bytes handed to the three-byte chain, gives the recorded
// streams.
#include <gtest/gtest.h>

#include "support/DeflateStreams.h"

namespace {

TEST(DeflateIndexHandover, StreamsStayTheSameBytes)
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
