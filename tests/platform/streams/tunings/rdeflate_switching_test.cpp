// The encoder with its second index built and dropped at every block gives the
// recorded streams: each build starts from the chains as they stand.
#include <gtest/gtest.h>

#include "support/DeflateStreams.h"

TEST(DeflateSwitchingIndex, StreamsStayTheSameBytes)
{
	deflate_streams::ExpectRecordedStreams();
}
