// The display-output pipeline's settings: what the core options choose for the
// scene pipeline (tone curve, bloom, finishing effects, ACES 2.0 set-up) and
// the values the render back end reads while it draws into the scene target.
// All of them live in static objects touched only by the frontend's thread;
// the core-option update writes them (and defines those it sets), the
// presentation reads them every frame.
#pragma once

// ------------------------------------------------------------ tone curve
extern int hdr_rolloff_mode;         // 0..23, see hdr_rolloff_from_string
extern float hdr_gt_toe;             // GT toe length m
extern float hdr_gt_shoulder;        // GT linear-section length l
extern float hdr_gt_s0_last;         // the GT shoulder start of the last frame
extern int hdr_expand_mode;          // 0 none, 1 per channel, 2 hue-preserving
extern bool hdr_hl_desat;            // highlight hue preservation
extern int hdr_filmiclog_contrast;   // 0 verylow .. 3 base .. 6 veryhigh
extern float hdr_filmiclog_maxev;    // stops above scene 1.0 at the top of the encoding
extern unsigned hdr_filmic_lut;      // GL texture of the contrast table; 0 rebuilds it
extern unsigned hdr_filmic_desat;    // GL texture of the desaturation table

// ------------------------------------------------------------ display
extern float hdr_peak_override;  // nits, 0 = ask the frontend
extern bool hdr_peak_display;    // take the display's own maximum as the peak

// ------------------------------------------------------------ bloom and finishing
extern float hdr_bloom_amount;
extern bool hdr_bloom_select;       // threshold at the curve's knee
extern bool hdr_bloom_convolution;  // the pyramid instead of the classic blur
extern float hdr_bloom_firefly_knee;
extern int hdr_chroma_ab;  // 0 off, 1 subtle, 2 strong, 3 heavy, 4 debug
extern int hdr_halation;   // 0 off, 1 subtle, 2 strong

// ------------------------------------------------------------ supersampling
extern int hdr_ssaa;          // 1 or 2
extern bool ssaa_push_cvar;   // push hdr_ssaa to r_multiSamples at the next swap

// ------------------------------------------------------------ ACES 2.0
extern int hdr_aces2_surround;  // 0 dark, 1 dim, 2 average
extern int hdr_aces2_gamut;     // 0 Rec.709, 1 P3, 2 Rec.2020, 3 the display's
extern float hdr_aces2_peak;    // peak the tables were built for; 0 rebuilds them

