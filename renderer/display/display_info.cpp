/*
 * Turns what the frontend reports about its HDR output into the numbers a frame is made and
 * encoded with. hdr_present starts from defaults, asks the frontend, lets usable values and then
 * the output options replace them, passes primaries and peak on through the hdr_aces2_ globals,
 * and returns the levels with a cached gamut matrix. hdr_encoding is separate: it reads the same
 * output flags and turns a paper white into shader uniforms. The cache keys, logged levels and
 * warning flags live in file statics between frames, until hdr_present_reset clears them.
 */
#include "renderer/display/display_info.h"

#include <cmath>
#include <cstring>

#include "renderer/display/aces2.h"
#include "renderer/display/display.h"

hdrFrontend_t hdr_fe;

const double hdr_prims_rec709[8] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.329};
const double hdr_prims_p3[8] = {0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329};
const double hdr_prims_rec2020[8] = {0.708, 0.292, 0.17, 0.797, 0.131, 0.046, 0.3127, 0.329};

bool hdr_aces2_display_valid;
double hdr_aces2_display_prims[8];
float hdr_aces2_wanted_peak = 1000.0f;

static float gamutMatrix[9];
static int gamutMatrixMode = -1;
static bool gamutMatrixRec2020;
// hdr_present only produces positive levels, so -1 matches none of them and the first frame after
// a reset is logged.
static float loggedPaperWhite = -1, loggedPeak = -1;
static bool hdr_warned_sdr, hdr_warned_narrow;

void hdr_present_reset() {
	gamutMatrixMode = -1;
	loggedPaperWhite = loggedPeak = -1;
	hdr_warned_sdr = hdr_warned_narrow = false;
	// With the flag down, the next valid primaries count as changed in UpdateAcesPrimaries even if
	// they are the same as before.
	hdr_aces2_display_valid = false;
	memset(hdr_aces2_display_prims, 0, sizeof(hdr_aces2_display_prims));
	hdr_aces2_wanted_peak = 1000.0f;
}

// ------------------------------------------------------------ records

static uint32_t ReadU32(const uint8_t *p) {
	// Least significant byte first, with no alignment needed: 58 02 00 00 in hex reads as 600. The
	// casts come before the shifts because a byte promotes to a signed int, which a top byte of
	// 0x80 or more would overflow at << 24.
	return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
		static_cast<uint32_t>(p[3]) << 24;
}

static float ReadF32(const uint8_t *p) {
	const uint32_t bits = ReadU32(p);
	float f;
	memcpy(&f, &bits, sizeof(f));
	return f;
}

static void WriteU32(uint8_t *p, uint32_t v) {
	for (int i = 0; i < 4; i++) {
		p[i] = static_cast<uint8_t>(v >> (8 * i));
	}
}

// A luminance the frontend reports is used only when it is a real positive number.
static bool UsableNits(float v) {
	// The comparison alone already drops NaN; isfinite is there for infinity, which would pass it
	// and make the headroom infinite.
	return std::isfinite(v) && v > 0.0f;
}

// One answer of the frontend, zeroed before the query. ReadOutputInfo fills the levels and flags
// even when the fallback call fails, so they count only while obtained is set.
struct description_t {
	bool obtained;
	bool enabled;
	uint32_t flags;
	float paperWhite, peak;
	int gamutMode;
	bool passThrough;
	bool primsValid;
	double prims[8];
	float displayMax;
};

// Offsets count from the start of the output info, so the same reader serves the record embedded
// at offset 32 and the one fetched alone.
static void ReadOutputInfo(const uint8_t *info, description_t &d) {
	d.enabled = static_cast<int32_t>(ReadU32(info + 8)) != 0;
	d.flags = ReadU32(info + 12);
	d.paperWhite = ReadF32(info + 16);
	d.peak = ReadF32(info + 20);
	d.gamutMode = static_cast<int32_t>(ReadU32(info + 28));
	d.passThrough = info[48] != 0;
}

static description_t AskFrontend() {
	description_t d = {};
	bool (*environment)(unsigned, void *) = hdr_display().environment;
	if (!environment) {
		return d;
	}
	uint8_t display[HDR_DISPLAY_INFO_SIZE] = {};
	WriteU32(display, 1);
	WriteU32(display + 4, HDR_DISPLAY_INFO_SIZE);
	uint8_t *output = display + HDR_DISPLAY_INFO_OUTPUT;
	// The embedded record carries its own leading 1 and size, besides those of the record around
	// it.
	WriteU32(output, 1);
	WriteU32(output + 4, HDR_OUTPUT_INFO_SIZE);
	if (environment(RETRO_ENVIRONMENT_GET_HDR_DISPLAY_INFO, display)) {
		d.obtained = true;
		ReadOutputInfo(output, d);
		// The display's own peak is read only together with its primaries; without them displayMax
		// stays 0, which means unknown.
		if (static_cast<int32_t>(ReadU32(display + 156)) != 0) {
			d.primsValid = true;
			for (int i = 0; i < 8; i++) {
				const unsigned v = static_cast<unsigned>(display[132 + 2 * i]) | display[133 + 2 * i] << 8;
				// Coordinates arrive as 16-bit integers in steps of 0.0001, so 3127 becomes
				// 0.3127. A zero in any of the eight rejects the whole set.
				d.prims[i] = v / 10000.0;
				if (v == 0) {
					d.primsValid = false;
				}
			}
			d.displayMax = ReadF32(display + 120);
			if (!UsableNits(d.displayMax)) {
				d.displayMax = 0;
			}
		}
		return d;
	}
	// Reached only when the larger query is refused. This record brings no primaries and no
	// display peak, so hdr_peak_display has nothing to act on.
	uint8_t info[HDR_OUTPUT_INFO_SIZE] = {};
	WriteU32(info, 1);
	WriteU32(info + 4, HDR_OUTPUT_INFO_SIZE);
	d.obtained = environment(RETRO_ENVIRONMENT_GET_HDR_OUTPUT_INFO, info);
	ReadOutputInfo(info, d);
	return d;
}

// ------------------------------------------------------------ gamut

static void Identity(float out[9]) {
	for (int i = 0; i < 9; i++) {
		out[i] = (i % 4 == 0) ? 1.0f : 0.0f;
	}
}

static bool Matrix(const double *src, const double *dst, double out[9]) {
	return ACES2_PrimariesMatrix(src, dst, out);
}

void hdr_gamut_matrix(int gamutMode, bool rec2020Container, float out[9]) {
	const double *container = rec2020Container ? hdr_prims_rec2020 : hdr_prims_rec709;
	double m[9];
	bool ok;
	// Mode 1 lies halfway between reading the scene's numbers as Rec.709 and as P3. If either
	// matrix fails, m stays unset and the identity is returned before anything reads it.
	if (gamutMode == 1) {
		double a[9], b[9];
		ok = Matrix(hdr_prims_rec709, container, a) && Matrix(hdr_prims_p3, container, b);
		for (int i = 0; ok && i < 9; i++) {
			m[i] = (a[i] + b[i]) * 0.5;
		}
	} else {
		// The wider the primaries the scene's numbers are taken to mean, the more saturated the
		// result. Mode 0 and unknown modes read them as Rec.709, which adds no expansion.
		const double *source = gamutMode == 2 ? hdr_prims_p3 : (gamutMode == 3 ? hdr_prims_rec2020 : hdr_prims_rec709);
		ok = Matrix(source, container, m);
	}
	if (!ok) {
		Identity(out);
		return;
	}
	for (int i = 0; i < 9; i++) {
		out[i] = static_cast<float>(m[i]);
	}
}

// ------------------------------------------------------------ the description

static void UpdateAcesPrimaries(const description_t &d) {
	if (d.primsValid) {
		bool differ = !hdr_aces2_display_valid;
		for (int i = 0; i < 8 && !differ; i++) {
			// The tolerance is a hundredth of the 0.0001 step the coordinates arrive in, so a
			// change of a single step is noticed while rounding is not.
			differ = std::fabs(d.prims[i] - hdr_aces2_display_prims[i]) > 0.000001;
		}
		if (!differ) {
			return;
		}
		double probe[9];
		// The probe matrix is thrown away; it only shows whether these primaries can form one
		// before they are published.
		if (ACES2_PrimariesMatrix(d.prims, hdr_prims_rec2020, probe)) {
			memcpy(hdr_aces2_display_prims, d.prims, sizeof(hdr_aces2_display_prims));
			hdr_aces2_display_valid = true;
		} else {
			hdr_aces2_display_valid = false;
		}
		// hdr_present never stores 0 as the wanted peak, so after a change of primaries the two
		// peaks cannot agree.
		hdr_aces2_peak = 0;
	} else if (hdr_aces2_display_valid) {
		hdr_aces2_display_valid = false;
		hdr_aces2_peak = 0;
	}
}

// Each warning is given once until the next reset. With HDR output off the pass-through state is
// not looked at.
static void WarnAboutFrontend(const description_t &d) {
	if (!d.enabled) {
		if (!hdr_warned_sdr) {
			hdr_warned_sdr = true;
			hdr_log(DISPLAY_LOG_WARN, "[tavro] Color Format is 30-bit HDR but frontend HDR output is off; "
				"switch the core option to 24-bit for correct SDR colors\n");
		}
	} else if (!d.passThrough && !hdr_warned_narrow) {
		hdr_warned_narrow = true;
		hdr_log(DISPLAY_LOG_WARN, "[tavro] frontend does not pass the HDR10 frame through as is (%s); "
			"30-bit mode gains nothing here\n", (d.flags & 1) ? "it re-processes it" : "it narrows 10-bit to 8-bit");
	}
}

hdrDisplay_t hdr_present() {
	// Defaults are written first on each call, so a failed query falls back to them and not to the
	// previous frame's values.
	hdr_fe.paper_white = 200;
	hdr_fe.peak = 1000;
	hdr_fe.gamut_mode = 0;
	hdr_fe.prims_valid = false;
	hdr_fe.display_max = 0;
	const description_t d = AskFrontend();
	if (d.obtained) {
		hdr_fe.prims_valid = d.primsValid;
		memcpy(hdr_fe.prims, d.prims, sizeof(hdr_fe.prims));
		hdr_fe.display_max = d.displayMax;
	}

	const displayOutput_t &output = hdr_display();
	// scRGB can be set along with hdr_pq_output, and it then gets the HDR levels but the Rec.709
	// container and no HDR10 warnings.
	const bool hdr10 = output.hdr_pq_output && !output.hdr_scrgb_output;
	if (output.hdr_pq_output) {
		if (d.obtained && UsableNits(d.paperWhite)) {
			hdr_fe.paper_white = d.paperWhite;
		}
		if (d.obtained && UsableNits(d.peak)) {
			hdr_fe.peak = d.peak;
		}
		// The override wins over the display's peak, and that over the frontend's. With 1000 from
		// the frontend and 600 from the display, hdr_peak_display gives 600, and an override of
		// 800 gives 800.
		if (UsableNits(output.hdr_peak_override)) {
			hdr_fe.peak = output.hdr_peak_override;
		} else if (output.hdr_peak_display && hdr_fe.display_max > 0) {
			hdr_fe.peak = hdr_fe.display_max;
		}
	} else {
		hdr_fe.paper_white = 100;
		hdr_fe.peak = 100;
	}

	UpdateAcesPrimaries(d);
	if (d.obtained) {
		hdr_fe.gamut_mode = d.gamutMode;
		if (hdr10) {
			WarnAboutFrontend(d);
		}
	}
	hdr_aces2_wanted_peak = hdr_fe.peak;

	// The container is part of the key because the same mode needs another matrix when the output
	// switches between HDR10 and the Rec.709 outputs.
	if (hdr_fe.gamut_mode != gamutMatrixMode || hdr10 != gamutMatrixRec2020) {
		hdr_gamut_matrix(hdr_fe.gamut_mode, hdr10, gamutMatrix);
		gamutMatrixMode = hdr_fe.gamut_mode;
		gamutMatrixRec2020 = hdr10;
	}

	hdrDisplay_t out;
	out.paperWhite = hdr_fe.paper_white;
	out.peak = hdr_fe.peak;
	// 1000 over 200 nits gives 5. A peak of 150 under the same paper white would give 0.75 and is
	// held at 1, so the headroom never drops below paper white.
	out.headroom = std::fmax(hdr_fe.peak / std::fmax(hdr_fe.paper_white, 1.0f), 1.0f);
	memcpy(out.gamut, gamutMatrix, sizeof(out.gamut));
	if (hdr_fe.paper_white != loggedPaperWhite || hdr_fe.peak != loggedPeak) {
		loggedPaperWhite = hdr_fe.paper_white;
		loggedPeak = hdr_fe.peak;
		hdr_log(DISPLAY_LOG_INFO, "[tavro] HDR: paper white %.0f nits, peak %.0f nits, headroom %.2fx\n",
			static_cast<double>(hdr_fe.paper_white), static_cast<double>(hdr_fe.peak),
			static_cast<double>(out.headroom));
		if (output.hdr_pq_output && out.headroom < 1.0001f) {
			hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: no headroom above paper white, so the display transform is "
				"bypassed and every curve looks the same - raise the peak luminance above the paper white in the "
				"frontend's HDR settings, or set HDR: Display Peak Luminance\n");
		}
	}
	return out;
}

hdrEncoding_t hdr_encoding(float paperWhite, int frameCounter) {
	const displayOutput_t &output = hdr_display();
	hdrEncoding_t e;
	// Tested before hdr_pq_output because both flags can be set, and scRGB has to win.
	if (output.hdr_scrgb_output) {
		e.outEnc[0] = 2;
		e.outEnc[1] = 0;
		// In scRGB 1.0 stands for 80 nits, so a paper white of 200 becomes 2.5. Its dither
		// amplitude is 0, as there is no integer code step to hide.
		e.scale = paperWhite / 80.0f;
	} else if (output.hdr_pq_output) {
		e.outEnc[0] = 1;
		e.outEnc[1] = 1.0f / 1023.0f;
		// PQ is defined up to 10000 nits, so 200 nits becomes 0.02. The dither amplitude is one
		// 10-bit code step.
		e.scale = paperWhite / 10000.0f;
	} else {
		e.outEnc[0] = 0;
		e.outEnc[1] = 1.0f / 255.0f;
		e.scale = 1;
	}
	e.encScale = output.hdr_scene_encode_scale > 0 ? 1.0f / output.hdr_scene_encode_scale : 1.0f;
	// The remainder of a negative number is negative in C++, so 64 is added and the remainder
	// taken again: -1 gives 63. Staying within 0 to 63 keeps the shader's fract of the frame
	// number precise however long the game runs.
	e.frame = static_cast<float>(((frameCounter % 64) + 64) % 64);
	return e;
}
