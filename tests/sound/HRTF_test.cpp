// Head-related filtering: the ring tables of the built-in directions, the
// filters at each output rate, the blend of four directions, and mono sounds
// mixed through the filters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "WorldFixture.h"
#include "sound/snd_hrtf.h"

namespace {

std::unique_ptr<kaSoundHRTF> Filters(int rate) {
	auto h = std::make_unique<kaSoundHRTF>();
	h->Init(rate);
	return h;
}

// The tap of an ear's largest magnitude in a direction's filter.
int PeakTap(const kaSoundHRTF &h, int direction, int ear, int16_t *value = nullptr) {
	int best = 0;
	const int16_t *f = h.filtersQ + direction * HRTF_MAX_TAPS * 2 + ear;
	for (int k = 0; k < h.taps; k++) {
		if (std::abs(f[2 * k]) > std::abs(f[2 * best])) best = k;
	}
	if (value) *value = f[2 * best];
	return best;
}

TEST(HRTFTable, RingsFollowTheirRule) {
	const int bases[HRIR_RINGS] = {0, 29, 60, 97, 134, 171, 208, 245, 276, 305, 328, 347, 360, 367};
	int entries = 0;
	for (int r = 0; r < HRIR_RINGS; r++) {
		const int n = sndHrirRingLen[r];
		entries += n;
		for (int k = 0; k < n; k++) {
			const int16_t *e = sndHrirRings[r] + 3 * k;
			const int az = int(std::floor(double(k) * 360.0 / n + 0.5));
			EXPECT_EQ(e[0], az) << r << "/" << k;
			if (az <= 180) {
				EXPECT_EQ(e[1], bases[r] + k);
				EXPECT_EQ(e[2], 0);
			} else {
				EXPECT_EQ(e[1], bases[r] + n - k) << "the mirror image of the right half";
				EXPECT_EQ(e[2], 1);
			}
		}
	}
	EXPECT_EQ(entries, 710);
	EXPECT_EQ(sndHrirRings[13][1], HRIR_DIRECTIONS - 1);

	// the spherical head: on the right the right ear hears first and louder,
	// straight ahead both ears alike
	const auto filters = Filters(44100);
	const kaSoundHRTF &h = *filters;
	int16_t nearPeak, farPeak;
	const int right = PeakTap(h, 152, 1, &nearPeak), left = PeakTap(h, 152, 0, &farPeak);
	EXPECT_LT(right, left);
	EXPECT_GT(std::abs(nearPeak), 2 * std::abs(farPeak));
	EXPECT_EQ(PeakTap(h, 134, 0), PeakTap(h, 134, 1));
}

TEST(HRTFTable, FiltersAreResampledOnceToTheOutputRate) {
	const auto at44 = Filters(44100);
	ASSERT_TRUE(at44->loaded);
	EXPECT_EQ(at44->taps, 128);
	for (int i = 0; i < 2 * HRIR_TAPS; i++) {
		ASSERT_EQ(at44->filtersQ[152 * HRTF_MAX_TAPS * 2 + i], sndHrirData[152 * HRIR_TAPS * 2 + i])
			<< "at 44100 Hz the filters are the stored data";
	}
	EXPECT_EQ(at44->filtersF[152 * HRTF_MAX_TAPS * 2 + 30], float(sndHrirData[152 * HRIR_TAPS * 2 + 30]) / 32768.0f);

	// a direction's gain at low frequencies: the sum of its taps
	auto dcGain = [](const kaSoundHRTF &h, int direction, int ear) {
		double sum = 0;
		for (int k = 0; k < h.taps; k++) sum += h.filtersQ[(direction * HRTF_MAX_TAPS + k) * 2 + ear];
		return sum;
	};
	const int tap44 = PeakTap(*at44, 152, 1);
	struct Case {
		int rate, taps;
	} cases[] = {{32000, 93}, {48000, 140}, {96000, 279}};
	for (const Case &c : cases) {
		const auto h = Filters(c.rate);
		EXPECT_EQ(h->taps, c.taps) << c.rate;
		// the response keeps its time and its gain: a sound is as loud at
		// every output rate
		EXPECT_NEAR(PeakTap(*h, 152, 1), tap44 * c.rate / 44100.0, 1.5) << c.rate;
		for (int ear = 0; ear < 2; ear++) {
			EXPECT_NEAR(dcGain(*h, 152, ear), dcGain(*at44, 152, ear), 0.04 * dcGain(*at44, 152, ear)) << c.rate;
		}
		for (int k = h->taps; k < HRTF_MAX_TAPS; k++) {
			ASSERT_EQ(h->filtersQ[(152 * HRTF_MAX_TAPS + k) * 2], 0) << "taps beyond the length are zero";
		}
	}
}

class HRTFBlend : public ::testing::Test {
protected:
	// Filters whose first tap tells the direction: left d, right 1000 + d.
	void SetUp() override {
		h = std::make_unique<kaSoundHRTF>();
		h->Init(44100);
		for (int d = 0; d < HRIR_DIRECTIONS; d++) {
			h->filtersQ[d * HRTF_MAX_TAPS * 2] = int16_t(d);
			h->filtersQ[d * HRTF_MAX_TAPS * 2 + 1] = int16_t(1000 + d);
			h->filtersF[d * HRTF_MAX_TAPS * 2] = float(d);
			h->filtersF[d * HRTF_MAX_TAPS * 2 + 1] = float(1000 + d);
		}
	}
	// The first taps of the blend: left and right, Q15 and float.
	std::vector<double> Blend(float azimuth, float elevation) {
		int16_t lq[HRTF_MAX_TAPS], rq[HRTF_MAX_TAPS];
		float lf[HRTF_MAX_TAPS], rf[HRTF_MAX_TAPS];
		EXPECT_EQ(h->BlendDirection(azimuth, elevation, lq, rq, lf, rf), 128);
		return {double(lq[0]), double(rq[0]), lf[0], rf[0]};
	}
	std::unique_ptr<kaSoundHRTF> h;
};

TEST_F(HRTFBlend, FourDirectionsAroundTheRequestedOne) {
	struct Case {
		const char *what;
		float azimuth, elevation;
		double left, right;  // the first taps of the Q15 blend
	} cases[] = {
		{"straight ahead on the horizon", 0, 0, 134, 1134},
		{"elevation 90 is ring 13 alone", 123, 90, 367, 1367},
		{"and beyond 90 too", 10, 120, 367, 1367},
		{"elevation -50 behaves as -40", 32, -50, 5, 1005},
		{"halfway between two entries of ring 0", 3, -40, 0.5, 1000.5},
		{"between 354 and 360 on ring 0: entry 55 (mirrored) and entry 0", 357, -40, 500.5, 500.5},
		{"-90 is 270, the mirror of 90: the left ear near", -90, 0, 1152, 152},
		{"halfway between two rings", 0, -35, 14.5, 1014.5},
	};
	for (const Case &c : cases) {
		const std::vector<double> b = Blend(c.azimuth, c.elevation);
		// Q15 rounds halves up; the float blend is exact
		EXPECT_EQ(b[0], std::floor(c.left + 0.5)) << c.what;
		EXPECT_EQ(b[1], std::floor(c.right + 0.5)) << c.what;
		EXPECT_NEAR(b[2], c.left, 0.01) << c.what;
		EXPECT_NEAR(b[3], c.right, 0.01) << c.what;
	}
	EXPECT_EQ(Blend(-90, 0), Blend(270, 0));
	EXPECT_EQ(Blend(90, 0), Blend(450, 0));
}

// With every direction alike the blend is that direction exactly, whatever
// the weights: they sum to one.
TEST_F(HRTFBlend, TheWeightsSumToOne) {
	for (int16_t value : {int16_t(32767), int16_t(-32768)}) {
		for (int d = 0; d < HRIR_DIRECTIONS; d++) {
			h->filtersQ[d * HRTF_MAX_TAPS * 2] = value;
			h->filtersQ[d * HRTF_MAX_TAPS * 2 + 1] = value;
		}
		for (float el = -45; el <= 95; el += 2.5f) {
			for (float az = -10; az < 370; az += 1.37f) {
				const std::vector<double> b = Blend(az, el);
				ASSERT_EQ(b[0], value) << az << " " << el;
				ASSERT_EQ(b[1], value) << az << " " << el;
			}
		}
		EXPECT_EQ(Blend(NAN, NAN)[0], value) << "no direction blends as straight ahead at -40";
	}
}

class HRTFMix : public sound_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		// a click train, so that onsets show
		std::vector<int16_t> clicks(4410, 0);
		for (size_t i = 0; i < clicks.size(); i += 441) clicks[i] = 20000;
		Wav("sound/clicks.wav", clicks);
		Shaders("sound clicks { minDistance 1 maxDistance 40 looping \"sound/clicks.wav\" }\n");
		cvarSystem->SetCVarBool("s_HRTF", true);
	}
	void TearDown() override {
		cvarSystem->SetCVarBool("s_HRTF", false);
		WorldTest::TearDown();
	}
	// The first frame at which a channel's magnitude passes a level.
	static int Onset(const std::vector<int16_t> &out, int channel, int level = 200) {
		for (size_t i = size_t(channel); i < out.size(); i += 2) {
			if (std::abs(out[i]) > level) return int(i / 2);
		}
		return -1;
	}
};

TEST_F(HRTFMix, AMonoSoundIsHeardThroughTheFiltersOfItsDirection) {
	// the listener faces +X with +Y on its left: the sound is on the right
	kaSoundEmitterLocal *e = NewEmitter(kaVec3(50, -80, 0));
	Listen(kaVec3(50, 0, 0));
	soundSystemLocal.soundTime = 0;
	e->StartSound(Shader("clicks"), 1);
	const std::vector<int16_t> whole = MixS16(800);
	const int nearOnset = Onset(whole, 1), farOnset = Onset(whole, 0);
	ASSERT_GE(nearOnset, 0);
	EXPECT_LT(nearOnset, farOnset == -1 ? 800 : farOnset) << "the near ear hears first";
	EXPECT_TRUE(e->channels[0].hrtfHistoryValid);

	// the history carries the convolution across blocks: the same in pieces
	e->StopSound(0);
	soundSystemLocal.soundTime = 0;
	e->StartSound(Shader("clicks"), 1);
	std::vector<int16_t> pieces;
	for (int n : {100, 37, 263, 400}) {
		const std::vector<int16_t> part = MixS16(n);
		pieces.insert(pieces.end(), part.begin(), part.end());
	}
	EXPECT_EQ(pieces, whole);

	// the float path filters alike
	e->StopSound(0);
	soundSystemLocal.soundTime = 0;
	e->StartSound(Shader("clicks"), 1);
	const std::vector<float> f = MixFloat(800);
	double worst = 0;
	for (size_t i = 0; i < f.size(); i++) worst = std::max(worst, std::fabs(f[i] * 32768.0 - whole[i]));
	EXPECT_LE(worst, 3.0);

	// panned again, the history starts from silence next time
	cvarSystem->SetCVarBool("s_HRTF", false);
	MixS16(16);
	EXPECT_FALSE(e->channels[0].hrtfHistoryValid);
}

TEST_F(HRTFMix, GlobalAndNearSoundsArePanned) {
	kaSoundEmitterLocal *e = NewEmitter(kaVec3(50, -20, 0));  // 0.5 m: inside minDistance
	Listen(kaVec3(50, 0, 0));
	e->StartSound(Shader("clicks"), 1);
	MixS16(64);
	EXPECT_FALSE(e->channels[0].hrtfHistoryValid) << "inside the minimum distance";
	world->PlayShaderDirectly("clicks", 2);
	MixS16(64);
	EXPECT_FALSE(world->localSound->channels[0].hrtfHistoryValid) << "a global sound";
}

}  // namespace
