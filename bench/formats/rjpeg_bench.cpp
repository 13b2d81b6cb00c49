// JPEG decode speed against libjpeg-turbo (accurate integer IDCT, fancy
// upsampling, RGBA output) on a 1024 x 768 picture encoded at quality 85, 4:2:0,
// baseline and progressive. Both sides run twice: as linked (vector kernels on),
// and in child processes with them off (ours built without them, the yardstick
// with JSIMD_FORCENONE=1 for its plain C path), timed there.
#include <formats/rjpeg.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Waves of a different pitch in each channel plus a little noise, the same on every call because
// the generator starts from 1.
std::vector<uint8_t> Picture() {
	std::vector<uint8_t> px(size_t(kWidth) * kHeight * 3);
	uint32_t rng = 1;
	for (int y = 0; y < kHeight; y++)
		for (int x = 0; x < kWidth; x++)
			for (int c = 0; c < 3; c++) {
				// The product wraps at 32 bits. Only the top four bits are used, as the low bits
				// of such a generator repeat quickly; they give 0 to 15, so the noise is -8 to 7.
				rng = rng * 1664525u + 1013904223u;
				double v = 128 + 80 * std::sin((x * (c + 1) + y * 0.7) * 0.02 + c) +
					30 * std::cos(y * 0.05 * (c + 1)) + int(rng >> 28) - 8;
				px[(size_t(y) * kWidth + x) * 3 + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
			}
	return px;
}

std::vector<uint8_t> Encode(bool progressive) {
	std::vector<uint8_t> px = Picture();
	jpeg_compress_struct cinfo;
	jpeg_error_mgr err;
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_compress(&cinfo);
	unsigned char *mem = nullptr;
	unsigned long size = 0;
	// The library allocates the output and grows it as needed, updating mem and size; the buffer
	// is the caller's to free once it is copied out below.
	jpeg_mem_dest(&cinfo, &mem, &size);
	cinfo.image_width = kWidth;
	cinfo.image_height = kHeight;
	cinfo.input_components = 3;
	cinfo.in_color_space = JCS_RGB;
	// The defaults depend on in_color_space, so that is set first. They also choose 4:2:0 for RGB
	// input, and they would overwrite the quality and progression if called after them.
	jpeg_set_defaults(&cinfo);
	jpeg_set_quality(&cinfo, 85, TRUE);
	if (progressive)
		jpeg_simple_progression(&cinfo);
	jpeg_start_compress(&cinfo, TRUE);
	while (cinfo.next_scanline < cinfo.image_height) {
		JSAMPROW row = &px[size_t(cinfo.next_scanline) * kWidth * 3];
		jpeg_write_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_compress(&cinfo);
	jpeg_destroy_compress(&cinfo);
	std::vector<uint8_t> out(mem, mem + size);
	std::free(mem);
	return out;
}

// The first call encodes both pictures, whichever is asked for; callers fetch the file before
// their loops, so encoding isn't timed.
const std::vector<uint8_t> &File(bool progressive) {
	static const std::vector<uint8_t> baseline = Encode(false), prog = Encode(true);
	return progressive ? prog : baseline;
}

// out must already hold 1024 x 768 x 4 = 3145728 bytes: rows are placed by kWidth, not by the
// width in the file, so only pictures of this size fit.
void PeerDecode(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> &out) {
	jpeg_decompress_struct cinfo;
	jpeg_error_mgr err;
	cinfo.err = jpeg_std_error(&err);
	jpeg_create_decompress(&cinfo);
	jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
	jpeg_read_header(&cinfo, TRUE);
	// Reading the header sets the decoding defaults, so these choices must come after it and
	// before the start.
	cinfo.dct_method = JDCT_ISLOW;
	cinfo.do_fancy_upsampling = TRUE;
	cinfo.out_color_space = JCS_EXT_RGBA;
	jpeg_start_decompress(&cinfo);
	while (cinfo.output_scanline < cinfo.output_height) {
		JSAMPROW row = &out[size_t(cinfo.output_scanline) * kWidth * 4];
		jpeg_read_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
}

// The child side of the SIMD-off yardstick: decodes N times and prints the mean
// seconds per decode, before the benchmark library starts.
struct PeerChild {
	// Runs while peer_child is constructed, before main. Without the variable it does nothing;
	// with it the process never reaches main. The first letter picks the file and the rest is the
	// count: "p10" is ten progressive decodes, "b10" ten baseline ones.
	PeerChild() {
		const char *job = std::getenv("TAVRO_JPEG_PEER_CHILD");
		if (!job)
			return;
		bool progressive = job[0] == 'p';
		int n = std::atoi(job + 1);
		std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
		const std::vector<uint8_t> &file = File(progressive);
		// One decode outside the clock, so that first-use costs stay out of the mean.
		PeerDecode(file, out);
		auto t0 = std::chrono::steady_clock::now();
		for (int i = 0; i < n; i++)
			PeerDecode(file, out);
		double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
		std::printf("%.9f\n", s / n);
		// _exit doesn't flush stdio, so without this the parent could read nothing from the pipe.
		std::fflush(stdout);
		_exit(0);
	}
} peer_child;

void Ours(benchmark::State &state, bool progressive) {
	const std::vector<uint8_t> &file = File(progressive);
	std::vector<uint32_t> px(size_t(kWidth) * kHeight);
	image_row_sink sink = {};
	// The decoder asks for the address of row y; u is the sink's user pointer, here the start of
	// px, and a row is kWidth pixels of 32 bits.
	sink.get_row = [](void *u, unsigned y) { return static_cast<uint32_t *>(u) + size_t(y) * kWidth; };
	sink.user = px.data();
	rjpeg_handle *h = rjpeg_alloc();
	for (auto _ : state) {
		int w, hh;
		if (rjpeg_decode_rows(h, file.data(), unsigned(file.size()), 1, &sink, &w, &hh) != IMAGE_DECODE_OK)
			state.SkipWithError("decode failed");
		benchmark::DoNotOptimize(px.data());
	}
	rjpeg_free(h);
	state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

// Ours without the vector kernels, as the ARM build without NEON decodes: the
// decoder built apart with them off (tavro_rjpeg_scalar, beside this program),
// run as a child on the same file and timed there like the yardstick's C path.
void OursScalar(benchmark::State &state, bool progressive) {
	// readlink writes no terminating zero; the zeroed array and the byte held back supply it.
	char self[4096] = {};
	if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
		state.SkipWithError("no path to this program");
		return;
	}
	std::string child(self);
	child = child.substr(0, child.rfind('/')) + "/tavro_rjpeg_scalar";
	// mkstemp overwrites the X's in place, so path must be a writable array and afterwards names
	// the real file.
	char path[] = "/tmp/tavro-bench-jpeg-XXXXXX";
	const int fd = mkstemp(path);
	const std::vector<uint8_t> &file = File(progressive);
	if (fd < 0 || write(fd, file.data(), file.size()) != ssize_t(file.size())) {
		state.SkipWithError("cannot write the picture for the child");
		return;
	}
	close(fd);
	// The quotes keep a program path with spaces as one word for the shell.
	const std::string cmd = "'" + child + "' " + path + " 10";
	for (auto _ : state) {
		FILE *p = popen(cmd.c_str(), "r");
		double s = 0;
		if (!p || std::fscanf(p, "%lf", &s) != 1 || s <= 0) {
			if (p)
				pclose(p);
			state.SkipWithError("the kernels-off child run failed");
			break;
		}
		pclose(p);
		// The child's own figure becomes the iteration's time, so starting the process and reading
		// the pipe don't count.
		state.SetIterationTime(s);
	}
	// A failed child leaves the loop by break rather than return, so the file is removed then too.
	unlink(path);
	state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

void Peer(benchmark::State &state, bool progressive) {
	const std::vector<uint8_t> &file = File(progressive);
	std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
	for (auto _ : state) {
		PeerDecode(file, out);
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

// Starts this same program again with the variable PeerChild looks for, and reads the one number
// it prints.
void PeerNoSimd(benchmark::State &state, bool progressive) {
	char self[4096] = {};
	if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) {
		state.SkipWithError("no path to this program");
		return;
	}
	// Assignments before the command hold for the child alone. The progressive case runs
	// JSIMD_FORCENONE=1 TAVRO_JPEG_PEER_CHILD=p10 and the quoted program path.
	std::string cmd = std::string("JSIMD_FORCENONE=1 TAVRO_JPEG_PEER_CHILD=") + (progressive ? "p" : "b") +
		"10 '" + self + "'";
	for (auto _ : state) {
		FILE *p = popen(cmd.c_str(), "r");
		double s = 0;
		if (!p || std::fscanf(p, "%lf", &s) != 1 || s <= 0) {
			if (p)
				pclose(p);
			state.SkipWithError("the yardstick's child run failed");
			break;
		}
		pclose(p);
		state.SetIterationTime(s);
	}
	// The child decodes ten times but reports the mean, so an iteration counts as one picture:
	// 786432 pixels in 0.005 s would show as about 157 Mpixel/s.
	state.counters["Mpixel/s"] = benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6,
		benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Ours, baseline, false)->Name("ours/jpeg/simd/baseline_420");
BENCHMARK_CAPTURE(Peer, baseline, false)->Name("peer/jpeg/simd/baseline_420");
BENCHMARK_CAPTURE(Ours, progressive, true)->Name("ours/jpeg/simd/progressive_420");
BENCHMARK_CAPTURE(Peer, progressive, true)->Name("peer/jpeg/simd/progressive_420");
// Manual time makes the library use SetIterationTime. The fixed count means eight child runs; left
// to itself the library would pick the count from the short reported times and could start many
// more processes.
BENCHMARK_CAPTURE(OursScalar, baseline, false)->Name("ours/jpeg/nosimd/baseline_420")
	->UseManualTime()->Iterations(8);
BENCHMARK_CAPTURE(PeerNoSimd, baseline, false)->Name("peer/jpeg/nosimd/baseline_420")
	->UseManualTime()->Iterations(8);
BENCHMARK_CAPTURE(OursScalar, progressive, true)->Name("ours/jpeg/nosimd/progressive_420")
	->UseManualTime()->Iterations(8);
BENCHMARK_CAPTURE(PeerNoSimd, progressive, true)->Name("peer/jpeg/nosimd/progressive_420")
	->UseManualTime()->Iterations(8);

}  // namespace
