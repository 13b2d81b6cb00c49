#include "sound/snd_fx.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "sound/snd_system.h"

void SoundFX_LowpassFast::SetParms(float f, float r, float) {
	frequency = f;
	resonance = r;
	const float pi = 3.14159265358979323846f;
	const float k = 1.0f / tanf(pi * frequency / float(snd_sampleRate));
	const double c = double(k) * double(resonance);
	const double d = double(k) * double(k);
	b0 = float(1.0 / (1.0 + c + d));
	b1 = 2.0f * b0;
	b2 = b0;
	a1 = float(2.0 * (1.0 - d) * double(b0));
	a2 = float((1.0 - c + d) * double(b0));
}

void SoundFX_LowpassFast::ProcessSample(float *in, float *out) {
	out[0] = b0 * in[0] + b1 * in[-1] + b2 * in[-2] - a1 * out[-1] - a2 * out[-2];
}

// ---------------------------------------------------------------- fixed point

int16_t Snd_CoefQ15(float v) {
	if (v <= -0.999969f) {
		return -32767;
	}
	if (v >= 0.999969f) {
		return 32767;
	}
	if (!(v == v)) {
		return 0;
	}
	const double scaled = double(v) * 32767.0;
	const int q = int(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
	return int16_t(q < -32767 ? -32767 : (q > 32767 ? 32767 : q));
}

int16_t Snd_CoefQ15Positive(float v) {
	if (!(v > 0.0f)) {
		return 0;
	}
	if (v >= 0.999969f) {
		return 32767;
	}
	const int q = int(v * 32767.0f + 0.5f);
	return int16_t(q > 32767 ? 32767 : q);
}

namespace {

int32_t CoefQ13(float v) {
	const double scaled = double(v) * 8192.0;
	return int32_t(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
}

bool Finite(float v, float limit) {
	return v >= -limit && v <= limit;
}

}  // namespace

// ---------------------------------------------------------------- the enviro suit

kaEnviroSuitFX::kaEnviroSuitFX() {
	memset(static_cast<void *>(this), 0, sizeof(*this));
	for (int32_t &length : delayLength) {
		length = MIN_DELAY;
	}
}

void kaEnviroSuitFX::SetParms(float cutoffFreq, float cutoffQ, float scale, float time, float fb) {
	if (cutoffFreq == lastCutoff && cutoffQ == lastDamping && scale == lastVolumeScale && time == lastDelayTime &&
		fb == lastFeedback && snd_sampleRate == lastRate) {
		return;
	}
	lastCutoff = cutoffFreq;
	lastDamping = cutoffQ;
	lastVolumeScale = scale;
	lastDelayTime = time;
	lastFeedback = fb;
	lastRate = snd_sampleRate;
	const float rate = float(snd_sampleRate);

	// the low-pass, d multiplying k: 2 gives two coincident poles
	const float fc = Snd_Clamp(cutoffFreq, 100.0f, 0.45f * rate);
	const float d = Snd_Clamp(cutoffQ, 0.3f, 8.0f);
	const float k = 1.0f / tanf(3.14159265358979323846f * fc / rate);
	const float a0 = 1.0f + d * k + k * k;
	b0 = 1.0f / a0;
	b1 = 2.0f / a0;
	b2 = 1.0f / a0;
	a1 = 2.0f * (1.0f - k * k) / a0;
	a2 = (1.0f - d * k + k * k) / a0;
	b0Q = CoefQ13(b0);
	b1Q = CoefQ13(b1);
	b2Q = CoefQ13(b2);
	a1Q = CoefQ13(a1);
	a2Q = CoefQ13(a2);

	volume = Snd_Clamp(scale, 0.0f, 1.0f);
	feedback = Snd_Clamp(fb, 0.0f, 0.98f);
	volumeQ = Snd_CoefQ15Positive(volume);
	feedbackQ = Snd_CoefQ15Positive(feedback);

	// the delay time counts samples at 44100 Hz
	const float t = Snd_Clamp(time, -1e6f, 1e6f);
	const float offsets[4] = {0.0f, 5.0f, 100.0f, 105.0f};
	for (int i = 0; i < 4; i++) {
		const float length = Snd_Clamp((t + offsets[i]) * rate / 44100.0f, float(MIN_DELAY), float(MAX_DELAY));
		delayLength[i] = int32_t(length);
	}
}

void kaEnviroSuitFX::ProcessFloat(float *buf, int numFrames) {
	for (int ch = 0; ch < 2; ch++) {
		float *x = &historyF[2 * ch], *y = &historyF[4 + 2 * ch];
		float *first = delayF[2 * ch], *second = delayF[2 * ch + 1];
		uint32_t &c1 = delayCounter[2 * ch], &c2 = delayCounter[2 * ch + 1];
		const uint32_t l1 = uint32_t(delayLength[2 * ch]), l2 = uint32_t(delayLength[2 * ch + 1]);
		for (int i = 0; i < numFrames; i++) {
			float &sample = buf[2 * i + ch];
			const float in = sample * volume;
			const float out = b0 * in + b1 * x[0] + b2 * x[1] - a1 * y[0] - a2 * y[1];
			x[1] = x[0];
			x[0] = in;
			y[1] = y[0];
			y[0] = out;
			float &cell1 = first[c1 % l1];
			const float t = cell1;
			cell1 = t * feedback + out * volume;
			c1++;
			float &cell2 = second[c2 % l2];
			const float u = cell2;
			cell2 = u * feedback + t * volume;
			c2++;
			sample = u;  // only the filtered, delayed signal is heard
		}
	}
	FlushDenormalsF();
}

void kaEnviroSuitFX::ProcessS16(int32_t *buf, int numFrames) {
	for (int ch = 0; ch < 2; ch++) {
		int32_t *x = &historyI[2 * ch], *y = &historyI[4 + 2 * ch];
		int32_t *first = delayI[2 * ch], *second = delayI[2 * ch + 1];
		uint32_t &c1 = delayCounter[2 * ch], &c2 = delayCounter[2 * ch + 1];
		const uint32_t l1 = uint32_t(delayLength[2 * ch]), l2 = uint32_t(delayLength[2 * ch + 1]);
		for (int i = 0; i < numFrames; i++) {
			int32_t &sample = buf[2 * i + ch];
			const int32_t in = Snd_Saturate(Snd_MulShift(volumeQ, sample, 15), CELL_LIMIT);
			const int64_t acc = int64_t(b0Q) * in + int64_t(b1Q) * x[0] + int64_t(b2Q) * x[1] -
				int64_t(a1Q) * y[0] - int64_t(a2Q) * y[1];
			const int64_t magnitude = (acc < 0 ? -acc : acc) >> 13;
			const int32_t out = Snd_Saturate(acc < 0 ? -magnitude : magnitude, FILTER_LIMIT);
			x[1] = x[0];
			x[0] = in;
			y[1] = y[0];
			y[0] = out;
			int32_t &cell1 = first[c1 % l1];
			const int32_t t = cell1;
			cell1 = Snd_Saturate(int64_t(Snd_MulQ15(feedbackQ, t)) + Snd_MulQ15(volumeQ, out), CELL_LIMIT);
			c1++;
			int32_t &cell2 = second[c2 % l2];
			const int32_t u = cell2;
			cell2 = Snd_Saturate(int64_t(Snd_MulQ15(feedbackQ, u)) + Snd_MulQ15(volumeQ, t), CELL_LIMIT);
			c2++;
			sample = u;
		}
	}
}

void kaEnviroSuitFX::FlushDenormalsF() {
	for (float &v : historyF) {
		if (fabsf(v) < 1e-20f) {
			v = 0;
		}
	}
	for (auto &line : delayF) {
		for (float &v : line) {
			if (fabsf(v) < 1e-20f) {
				v = 0;
			}
		}
	}
}

void kaEnviroSuitFX::ClearState() {
	memset(historyF, 0, sizeof(historyF));
	memset(delayF, 0, sizeof(delayF));
	memset(historyI, 0, sizeof(historyI));
	memset(delayI, 0, sizeof(delayI));
	memset(delayCounter, 0, sizeof(delayCounter));
}

bool kaEnviroSuitFX::IsValid() const {
	for (int32_t length : delayLength) {
		if (length < MIN_DELAY || length > MAX_DELAY) {
			return false;
		}
	}
	const float cellLimit = float(CELL_LIMIT);
	for (float c : {b0, b1, b2, a1, a2}) {
		if (!Finite(c, 1e6f)) {
			return false;
		}
	}
	if (!(volume >= 0.0f && volume <= 1.0f) || !(feedback >= 0.0f && feedback <= 0.98f) || volumeQ < 0 ||
		feedbackQ < 0) {
		return false;
	}
	for (int i = 0; i < 8; i++) {
		const int32_t limit = i < 4 ? CELL_LIMIT : FILTER_LIMIT;
		if (!Finite(historyF[i], cellLimit) || historyI[i] < -limit || historyI[i] > limit) {
			return false;
		}
	}
	for (int line = 0; line < 4; line++) {
		for (int i = 0; i < DELAY_SAMPLES; i++) {
			if (!Finite(delayF[line][i], cellLimit) || delayI[line][i] < -CELL_LIMIT || delayI[line][i] > CELL_LIMIT) {
				return false;
			}
		}
	}
	for (float p : {lastCutoff, lastDamping, lastVolumeScale, lastDelayTime, lastFeedback}) {
		if (!(p == p)) {
			return false;
		}
	}
	return true;
}
