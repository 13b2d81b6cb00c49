/* Float resampler state restore from arbitrary bytes: a refused state changes
 * nothing, an accepted one must process blocks safely at any ratio.
 * Layout of the input: quality, bandwidth index (bit 2: the mono form), three
 * ratio indices, then the state bytes (padded with zeros to the state size). */
#include <audio/audio_resampler.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static const double bandwidths[4] = {1.0, 0.5, 48000.0 / 44100.0, 0.1};
static const double ratios[8] = {1.0, 0.5, 0.3, 0.05, 2.0, 48000.0 / 44100.0, 0.97, 0.01};

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	void *re;
	size_t need;
	uint8_t *state;
	float in[2 * 300], out[2 * 700];
	int mono;

	if (size < 5)
		return 0;
	mono = data[1] & 4;
	re = resampler_sinc_new(NULL, bandwidths[data[1] & 3], data[0] % 6, 0);
	if (!re)
		return 0;
	need = resampler_sinc_state(re, NULL, 0, 0);
	state = calloc(1, need);
	if (state)
	{
		memcpy(state, data + 5, size - 5 < need ? size - 5 : need);
		(mono ? resampler_sinc_state_mono : resampler_sinc_state)(re, state, need, 1);
		for (int i = 0; i < 300; i++)
			in[2 * i] = in[2 * i + 1] = (float)((i * 37) % 200 - 100) / 100.0f;
		for (int k = 0; k < 3; k++)
		{
			resampler_block_t b = {in, out, 300, 0, ratios[data[2 + k] & 7]};
			(mono ? resampler_sinc_process_mono : resampler_sinc_process)(re, &b);
		}
		free(state);
	}
	resampler_sinc_free(re);
	return 0;
}
