// Steps the end-to-end tests take on the sample game that report their
// failures through the test framework: a state taken with the host's clocks,
// and frames run with a script's input. Apart from SampleGameRun.h, which
// programs without the framework (the fuzz targets) share too.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/InputScript.h"
#include "frontend/SampleGameRun.h"

namespace tavro_test {

// The state now, with the host's clocks.
inline Taken TakeState(Frontend &fe) {
	Taken t;
	t.bytes.resize(fe.Core().serialize_size());
	EXPECT_TRUE(fe.Core().serialize(t.bytes.data(), t.bytes.size()));
	t.runs = fe.runs;
	t.audioFrames = long(fe.audio.size() / 2);
	t.frame = fe.frame;
	return t;
}

// Runs the frames with the input of the script's lines, whose frame 1 is the
// next run; a frame's motion is reported to its first poll.
inline void RunWith(Frontend &fe, const std::vector<std::string> &lines, int frames) {
	InputScript script;
	std::string error;
	for (const std::string &line : lines) {
		if (!script.Add(line, error)) ADD_FAILURE() << line << ": " << error;
	}
	const int start = fe.runs;
	DeviceState state;
	int polled = -1;
	fe.poll = [&] {
		if (fe.runs != polled) {
			state = script.Frame(fe.runs - start);
			polled = fe.runs;
		} else {
			state.mouseX = state.mouseY = 0;
		}
	};
	fe.input = [&state](unsigned port, unsigned device, unsigned index, unsigned id) {
		return state.Query(port, device, index, id);
	};
	fe.Run(frames);
	fe.poll = nullptr;
	fe.input = nullptr;
}

}  // namespace tavro_test
