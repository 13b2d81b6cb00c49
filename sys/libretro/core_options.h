// The core options: the "vorn_" table offered in the frontend's menu, its
// registration (version 2 with per-language tables, version 1, or plain
// variables), and the update that turns the chosen values into console
// variables and the host settings below.
#pragma once

#include <libretro.h>

// ------------------------------------------------------------ host settings

extern bool initial_resolution_set;  // the resolution is taken once per content load
extern int invert_y_axis;            // 1 or -1
extern float mouse_sensitivity;
extern int hdr_expand_mode;
extern float hdr_bloom_amount;
extern bool hdr_bloom_select, hdr_hl_desat, hdr_bloom_convolution;
extern int hdr_aces2_surround, hdr_aces2_gamut;
extern float hdr_aces2_peak;  // 0 forces the ACES 2.0 tables to be rebuilt
extern int hdr_ssaa;          // supersampling factor, changed through ssaa_apply
extern bool ssaa_push_cvar;
extern int hdr_chroma_ab, hdr_halation;
extern int hdr_rolloff_mode;
extern int hdr_filmiclog_contrast;
extern float hdr_filmiclog_maxev;
extern unsigned hdr_filmic_lut;  // GL texture; deleted to force a rebuild
extern float hdr_bloom_firefly_knee;
extern float hdr_peak_override;  // 0: none
extern bool hdr_peak_display;
extern float hdr_gt_toe, hdr_gt_shoulder;

// ------------------------------------------------------------ options

// Number of options in the table.
static const int CORE_OPTION_COUNT = 46;

// The English table, ended by an entry with a null key.
const retro_core_option_v2_definition *CoreOptionDefinitions();
// The option set of a frontend language (libretro numbering), null for
// English and for the languages without translations.
const retro_core_options_v2 *CoreOptionsForLanguage(unsigned language);

// Publishes the options by what GET_CORE_OPTIONS_VERSION answers.
void core_options_register(retro_environment_t cb);

// Reads every option and applies it; startup is true only for the call made
// by the content load, which alone takes the restart-only options.
void update_variables(bool startup);
// True when the set of shown options may have changed since the last call.
bool update_option_visibility();
bool option_display_cb();

// Forgets what the visibility update remembered (for a fresh content load
// and for tests).
void core_options_reset_visibility();
// Forgets the refused values already reported: a value an option does not
// offer is reported once for each content load that reads it.
void core_options_reset_refusals();

// ------------------------------------------------------------ display pipeline

// What the options call in the display-output pipeline.
void ssaa_apply(int factor);                    // factor 1 or 2
void ACES2_SetSurround(int index);              // 0 dark, 1 dim, 2 average
int hdr_rolloff_from_string(const char *value);  // the tone curve's number, 0 when unknown
bool hdr_programs_ready();
void ldr_program_ready();
