// The display the frame is made for: paper white, peak, primaries and the
// gamut-expansion mode, asked of the frontend every HDR frame through its
// extension calls, with the values derived from them (headroom, the gamut
// matrix into the output container) and the output encoding's uniforms.
#pragma once

#include <cstdint>

// Frontend extension calls: a retro_hdr_display_info (160 bytes) holding a
// retro_hdr_output_info (88 bytes) at offset 32, or the output info alone.
#define RETRO_ENVIRONMENT_GET_HDR_OUTPUT_INFO 0x10065
#define RETRO_ENVIRONMENT_GET_HDR_DISPLAY_INFO 0x10066

enum {
	HDR_OUTPUT_INFO_SIZE = 88,
	HDR_DISPLAY_INFO_SIZE = 160,
	HDR_DISPLAY_INFO_OUTPUT = 32,  // offset of the embedded output info
};

// The description as last read.
struct hdrFrontend_t {
	float paper_white;  // nits
	float peak;         // nits
	int gamut_mode;     // as the frontend reports it
	bool prims_valid;
	double prims[8];    // x, y of red, green, blue, white
	float display_max;  // nits, 0 when unknown
};
extern hdrFrontend_t hdr_fe;

// Primaries sets, x and y of red, green, blue and white.
extern const double hdr_prims_rec709[8];
extern const double hdr_prims_p3[8];
extern const double hdr_prims_rec2020[8];

// The display primaries ACES 2.0 may use as its limiting gamut.
extern bool hdr_aces2_display_valid;
extern double hdr_aces2_display_prims[8];
extern float hdr_aces2_wanted_peak;

// What the frame is encoded with, derived by hdr_present.
struct hdrDisplay_t {
	float paperWhite, peak;
	float headroom;   // peak over paper white, at least 1
	float gamut[9];   // Rec.709-based scene to the output container, column by column
};

// Reads the description, updates hdr_fe and the ACES 2.0 display primaries,
// rebuilds the gamut matrix when the mode changed, logs changes and warns.
hdrDisplay_t hdr_present();

// The gamut matrix for a gamut-expansion mode into Rec.2020 (HDR10) or
// Rec.709, column by column; the identity when it cannot be formed.
void hdr_gamut_matrix(int gamutMode, bool rec2020Container, float out[9]);

// Encoding uniforms of the composite.
struct hdrEncoding_t {
	float outEnc[2];  // uOutEnc: 0 SDR, 1 HDR10, 2 scRGB; dither amplitude
	float scale;      // uParms.x: pipeline unit (1.0 = paper white) to output unit
	float encScale;   // uEncScale
	float frame;      // uFrame
};
// paperWhite is the frame's, or 100 while the full ACES 2.0 transform runs.
hdrEncoding_t hdr_encoding(float paperWhite, int frameCounter);

// Forgets what was logged and warned, for a fresh content.
void hdr_present_reset();
