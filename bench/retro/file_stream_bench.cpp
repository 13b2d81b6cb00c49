// File streams against the C library on the same 64 MiB text file (made in a
// scratch directory when the first case runs, removed at exit): bulk reads in
// 4 KiB and 1 MiB requests against read(2), and line input against fgets.
// Streams are opened as the engine opens them, with mode 1 and no hints. The file
// is on disk and in the page cache before the first case, so the run order of the
// cases does not matter.
#include <streams/file_stream.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t kFileSize = (int64_t)64 << 20;
constexpr size_t kLineBuffer = 1024;

struct BenchFile
{
	std::string dir, path;
	int64_t lines = 0;
	bool written = false; // the whole file is on disk (a full disk leaves it short)

	BenchFile()
	{
		const char *base = getenv("TMPDIR");
		std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavro-bench-XXXXXX";
		if (!mkdtemp(&pattern[0]))
			return;
		dir = pattern;
		path = dir + "/lines.txt";
		FILE *f = fopen(path.c_str(), "wb");
		if (!f)
			return;
		// lines of varied length, like configuration and description files
		std::string line;
		int64_t size = 0;
		bool complete = true;
		for (uint32_t i = 0; size < kFileSize; i++)
		{
			line = "entry " + std::to_string(i) + " \"" + std::string(8 + (i * 37) % 90, (char)('a' + i % 26)) + "\"\n";
			if (size + (int64_t)line.size() > kFileSize)
				line.resize((size_t)(kFileSize - size));
			complete = complete && fwrite(line.data(), 1, line.size(), f) == line.size();
			size += (int64_t)line.size();
			lines++;
		}
		// Written back and read once before any case is timed: the first case
		// would otherwise run while the kernel writes the new pages out.
		complete = fflush(f) == 0 && complete;
		complete = fsync(fileno(f)) == 0 && complete;
		written = fclose(f) == 0 && complete;
		int fd = open(path.c_str(), O_RDONLY);
		if (fd >= 0)
		{
			std::vector<char> buf(1 << 20);
			while (read(fd, buf.data(), buf.size()) > 0)
			{
			}
			close(fd);
		}
	}
	~BenchFile()
	{
		if (!path.empty())
			unlink(path.c_str());
		if (!dir.empty())
			rmdir(dir.c_str());
	}
};

// The file, or null when it could not be made, which fails the case.
const BenchFile *File(benchmark::State &state)
{
	static BenchFile file;
	if (!file.written)
	{
		state.SkipWithError("cannot write the 64 MiB scratch file");
		return nullptr;
	}
	return &file;
}

void OursRead(benchmark::State &state, size_t request)
{
	const BenchFile *file = File(state);
	if (!file)
		return;
	const BenchFile &f = *file;
	std::vector<char> buf(request);
	for (auto _ : state)
	{
		filestream_handle *s = filestream_open(f.path.c_str(), 1, 0);
		int64_t total = 0, n;
		while ((n = filestream_read(s, buf.data(), (int64_t)request)) > 0)
			total += n;
		filestream_close(s);
		if (total != kFileSize)
			state.SkipWithError("short read");
	}
	state.SetBytesProcessed((int64_t)state.iterations() * kFileSize);
}

void PeerRead(benchmark::State &state, size_t request)
{
	const BenchFile *file = File(state);
	if (!file)
		return;
	const BenchFile &f = *file;
	std::vector<char> buf(request);
	for (auto _ : state)
	{
		int fd = open(f.path.c_str(), O_RDONLY);
		int64_t total = 0;
		ssize_t n;
		while ((n = read(fd, buf.data(), request)) > 0)
			total += n;
		close(fd);
		if (total != kFileSize)
			state.SkipWithError("short read");
	}
	state.SetBytesProcessed((int64_t)state.iterations() * kFileSize);
}

void OursLines(benchmark::State &state)
{
	const BenchFile *file = File(state);
	if (!file)
		return;
	const BenchFile &f = *file;
	char line[kLineBuffer];
	for (auto _ : state)
	{
		filestream_handle *s = filestream_open(f.path.c_str(), 1, 0);
		int64_t lines = 0;
		while (filestream_gets(s, line, sizeof(line)))
			lines++;
		filestream_close(s);
		if (lines != f.lines)
			state.SkipWithError("line count differs");
	}
	state.SetItemsProcessed((int64_t)state.iterations() * f.lines);
	state.SetBytesProcessed((int64_t)state.iterations() * kFileSize);
}

void PeerLines(benchmark::State &state)
{
	const BenchFile *file = File(state);
	if (!file)
		return;
	const BenchFile &f = *file;
	char line[kLineBuffer];
	for (auto _ : state)
	{
		FILE *s = fopen(f.path.c_str(), "rb");
		int64_t lines = 0;
		while (fgets(line, sizeof(line), s))
			lines++;
		fclose(s);
		if (lines != f.lines)
			state.SkipWithError("line count differs");
	}
	state.SetItemsProcessed((int64_t)state.iterations() * f.lines);
	state.SetBytesProcessed((int64_t)state.iterations() * kFileSize);
}

BENCHMARK_CAPTURE(OursRead, 4k, 4096)->Name("ours/filestream/read-4KiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRead, 4k, 4096)->Name("peer/filestream/read-4KiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursRead, 1m, 1 << 20)->Name("ours/filestream/read-1MiB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerRead, 1m, 1 << 20)->Name("peer/filestream/read-1MiB")->Unit(benchmark::kMillisecond);
BENCHMARK(OursLines)->Name("ours/filestream/gets")->Unit(benchmark::kMillisecond);
BENCHMARK(PeerLines)->Name("peer/filestream/gets")->Unit(benchmark::kMillisecond);

} // namespace
