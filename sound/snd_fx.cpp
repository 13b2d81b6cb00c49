/*
 * Derives the low-pass coefficients that ProcessSample then applies to each sample, and stores the
 * enviro-suit parameters.
 */
#include "sound/snd_fx.h"

#include <cmath>

#include "sound/snd_system.h"

void SoundFX_LowpassFast::SetParms(float f, float r, float) {
	frequency = f;
	resonance = r;
	const float pi = 3.14159265358979323846f;
	// Needs a frequency above 0 and below half the output rate; at a quarter of it k is 1 and a1
	// is 0.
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
	// Run samples in order: each output feeds the next two.
	out[0] = b0 * in[0] + b1 * in[-1] + b2 * in[-2] - a1 * out[-1] - a2 * out[-2];
}

void kaEnviroSuitFX::SetParms(float cutoffFreq, float cutoffQ, float scale, float time, float fb) {
	cutoff = cutoffFreq;
	damping = cutoffQ;
	volumeScale = scale;
	delayTime = time;
	feedback = fb;
}
