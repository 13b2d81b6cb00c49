// The streams with their allocations failing one at a time: a compressor or
// decompressor that cannot be made is null, a file stream that cannot open or
// read reports it, and nothing taken is left behind (the sanitizer build checks
// leaks); with nothing failing the data comes back whole.
#include <streams/file_stream.h>
#include <streams/rdeflate.h>
#include <streams/rinflate.h>

#include "support/FailingAlloc.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Text(size_t n) {
	std::vector<uint8_t> t(n);
	for (size_t i = 0; i < n; i++)
		t[i] = i % 10 == 6 ? '\n' : uint8_t("abcabdXxyz"[i % 10] + (i / 997) % 3);
	return t;
}

// Deflates and inflates data in one go; empty when a state could not be made.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t> &data) {
	rdeflate_state *d = rdeflate_new(6, 15);
	if (!d)
		return {};
	std::vector<uint8_t> packed(data.size() + 1024);
	rdeflate_set_in(d, data.data(), uint32_t(data.size()));
	rdeflate_set_out(d, packed.data(), uint32_t(packed.size()));
	rdeflate_finish(d);
	uint32_t used = 0, made = 0;
	int r = rdeflate_process(d, &used, &made);
	rdeflate_free(d);
	EXPECT_EQ(r, 1);
	rinflate_state *i = rinflate_new(15);
	if (!i)
		return {};
	std::vector<uint8_t> out(data.size());
	rinflate_set_in(i, packed.data(), made);
	rinflate_set_out(i, out.data(), uint32_t(out.size()));
	r = rinflate_process(i, &used, &made);
	rinflate_free(i);
	EXPECT_EQ(r, 1);
	out.resize(made);
	return out;
}

TEST(StreamAllocationFailure, DeflateAndInflate) {
	const std::vector<uint8_t> data = Text(50000);
	EXPECT_GT(failAlloc::EachFailure(
		[&] {
			const std::vector<uint8_t> back = RoundTrip(data);
			if (!failAlloc::failed) {
				EXPECT_EQ(back, data);
			} else {
				EXPECT_TRUE(back.empty());
			}
		},
		[](bool) {}), 0);
}

TEST(StreamAllocationFailure, FileStreams) {
	TempDir dir;
	const std::vector<uint8_t> data = Text(70000), small = Text(300);
	const std::string path = dir.Write("big.txt", std::string(data.begin(), data.end()));
	const std::string lined = dir.Write("lines.txt", std::string(small.begin(), small.end()));
	const std::string out = dir / "out.txt";
	EXPECT_GT(failAlloc::EachFailure(
		[&] {
			// the whole file
			void *buf = nullptr;
			int64_t len = 0;
			if (filestream_read_file(path.c_str(), &buf, &len)) {
				EXPECT_EQ(len, int64_t(data.size()));
				EXPECT_EQ(std::memcmp(buf, data.data(), data.size()), 0);
			} else {
				EXPECT_TRUE(failAlloc::failed);
				EXPECT_EQ(buf, nullptr);
			}
			std::free(buf);
			// line by line, and a formatted write
			size_t lines = 0;
			if (filestream_handle *s = filestream_open(lined.c_str(), RETRO_VFS_FILE_ACCESS_READ, 0)) {
				while (char *line = filestream_getline(s)) {
					lines++;
					std::free(line);
				}
				filestream_close(s);
			}
			if (filestream_handle *s = filestream_open(out.c_str(), RETRO_VFS_FILE_ACCESS_WRITE, 0)) {
				const int n = filestream_printf(s, "%s %d %0600d\n", "values", 42, 7);
				EXPECT_TRUE(n == 611 || (n < 0 && failAlloc::failed)) << n;
				filestream_close(s);
			}
			if (!failAlloc::failed) {
				EXPECT_EQ(lines, size_t(std::count(small.begin(), small.end(), '\n')) + 1);  // "xyz" ends it
			}
		},
		[](bool) {}), 0);
}

}  // namespace
