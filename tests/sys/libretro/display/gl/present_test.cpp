// The swap around the composite: supersampling kept in step with its console
// variable and the frontend's option, and silent audio during map changes.
#include "PipelineFixture.h"

#include "support/TestServices.h"

using namespace pipeline_test;

namespace {

// The pipeline with the renderer's GL reported as running and a store of console variables behind
// cvarSystem, the state in which a swap looks at r_multiSamples.
class Swap : public Pipeline {
protected:
	void SetUp() override {
		Pipeline::SetUp();
		if (IsSkipped()) return;
		engine.render.glRunning = true;
		cvarSystem = &services.cvars;
		ssaa_push_cvar = false;
	}
	std::string Samples() { return services.cvars.values["r_multiSamples"]; }
	ScopedServices services;
};

// Frame counts the audio callbacks received. Float adds 100000 to its counts, so a test can tell
// which of the two was called.
std::vector<size_t> sent;
size_t Batch(const int16_t *data, size_t frames) {
	// A frame is a stereo pair, hence two samples to check for each.
	for (size_t i = 0; i < frames * 2; i++) EXPECT_EQ(data[i], 0);
	sent.push_back(frames);
	return frames;
}
size_t Float(const float *data, size_t frames) {
	for (size_t i = 0; i < frames * 2; i++) EXPECT_EQ(data[i], 0.0f);
	sent.push_back(frames + 100000);
	return frames;
}

}  // namespace

TEST_F(Swap, ConsoleVariableAndOptionFollowEachOther) {
	Path(0);
	struct Step {
		const char *console;  // null: leave it
		bool push;
		int factor;
		const char *after;
		const char *told;  // SET_VARIABLE, or null
	};
	// The rows run in order and each starts from the state the last one left. "4" gives factor 2
	// and is written back as "2"; "-3" is written back as "0" but tells the frontend nothing, as
	// the factor was 1 already.
	const Step steps[] = {
		{"4", false, 2, "2", "vorn_hdr_ssaa=2x2"},
		{nullptr, false, 2, "2", nullptr},
		{"1", false, 1, "0", "vorn_hdr_ssaa=disabled"},
		{"-3", false, 1, "0", nullptr},
		{"2", false, 2, "2", "vorn_hdr_ssaa=2x2"},
	};
	for (const Step &s : steps) {
		if (s.console) services.cvars.Set("r_multiSamples", s.console);
		env.setVariables.clear();
		GLimp_SwapBuffers();
		EXPECT_EQ(hdr_ssaa, s.factor) << (s.console ? s.console : "-");
		EXPECT_EQ(Samples(), s.after) << (s.console ? s.console : "-");
		if (s.told) {
			EXPECT_EQ(env.setVariables, std::vector<std::string>{s.told});
		} else {
			EXPECT_TRUE(env.setVariables.empty());
		}
	}
	EXPECT_EQ(engine.render.renderWidth, 2 * W);
	EXPECT_EQ(engine.render.renderHeight, 2 * H);
	// the core option changed it: pushed to the variable, nothing told back
	ssaa_apply(1);
	EXPECT_EQ(engine.render.renderWidth, W);
	ssaa_push_cvar = true;
	env.setVariables.clear();
	GLimp_SwapBuffers();
	EXPECT_EQ(Samples(), "0");
	EXPECT_FALSE(ssaa_push_cvar);
	EXPECT_EQ(hdr_ssaa, 1);
	EXPECT_TRUE(env.setVariables.empty());
	// before the renderer's GL start nothing is read
	engine.render.glRunning = false;
	services.cvars.Set("r_multiSamples", "2");
	GLimp_SwapBuffers();
	EXPECT_EQ(hdr_ssaa, 1);
	// Five steps, the push and the swap with GL down make seven, and each still reached the video
	// callback.
	EXPECT_EQ(env.videoCalls, 7);
}

TEST_F(Swap, SilentAudioOnlyInsideMapChanges) {
	Path(0);
	host.audio_batch_cb = Batch;
	host.audio_float_cb = Float;
	host.sample_rate = 44100;
	host.framerate = 60;
	// Cleared so that the sum below is exact: 44100 / 60 is 735 frames a swap, and 735 = 91 * 8 +
	// 7, so a swap cannot send its share whole in blocks of 8 and carries the rest.
	host.load_rem_acc = host.load_frame_carry = 0;
	// host outlives the test, so first_boot is saved here and put back at the end.
	const bool boot = host.first_boot;
	host.first_boot = false;
	host.audio_output_float = false;
	engine.game.insideMapChange = false;
	sent.clear();
	GLimp_SwapBuffers();
	EXPECT_TRUE(sent.empty());
	engine.game.insideMapChange = true;
	size_t total = 0;
	for (int i = 0; i < 60; i++) GLimp_SwapBuffers();
	for (size_t n : sent) {
		EXPECT_EQ(n % 8, 0u);
		total += n;
	}
	EXPECT_EQ(sent.size(), 60u);
	// a second of frames, less what the last blocks of 8 still carry
	EXPECT_EQ(total + static_cast<size_t>(host.load_frame_carry), 44100u);
	sent.clear();
	host.audio_output_float = true;
	GLimp_SwapBuffers();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_GT(sent[0], 100000u);
	// During the first boot no silence is sent, even inside a map change.
	host.first_boot = true;
	sent.clear();
	GLimp_SwapBuffers();
	EXPECT_TRUE(sent.empty());
	host.first_boot = boot;
	host.audio_output_float = false;
	host.audio_batch_cb = nullptr;
	host.audio_float_cb = nullptr;
}
