// The encoder with its second index always kept, and every four-byte walk that meets
// a candidate of other bytes handed to the three-byte chain, gives the recorded
// streams.
#include <gtest/gtest.h>

#include "support/DeflateStreams.h"

TEST(DeflateIndexHandover, StreamsStayTheSameBytes)
{
	deflate_streams::ExpectRecordedStreams();
}
