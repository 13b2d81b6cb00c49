// The resamplers' clock as plainly written, for the tests' transcriptions of
// their kernels: input frames enter a history (newest first, silent before the
// start) while the clock is at or past one input period d, and each output
// frame at clock t < d comes from frame(t, left history, right history) before
// the clock moves on by step.
#ifndef TAVRO_TESTS_RESAMPLER_KERNEL_CLOCK_H
#define TAVRO_TESTS_RESAMPLER_KERNEL_CLOCK_H

#include <cstdint>
#include <utility>
#include <vector>

template <typename H, typename S, typename Frame>
std::vector<S> RunKernelClock(const std::vector<S> &in, uint32_t taps, uint32_t d, uint32_t step, Frame frame)
{
	std::vector<H> hl(taps, H(0)), hr(taps, H(0));
	std::vector<S> out;
	uint32_t time = 0;
	size_t pos = 0, frames = in.size() / 2;
	while (pos < frames)
	{
		while (pos < frames && time >= d)
		{
			hl.insert(hl.begin(), H(in[2 * pos]));
			hr.insert(hr.begin(), H(in[2 * pos + 1]));
			hl.pop_back();
			hr.pop_back();
			time -= d;
			pos++;
		}
		while (time < d)
		{
			std::pair<S, S> f = frame(time, hl, hr);
			out.push_back(f.first);
			out.push_back(f.second);
			time += step;
		}
	}
	return out;
}

#endif
