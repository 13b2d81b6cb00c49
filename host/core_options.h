// The core options: the "vorn_" table offered in the frontend's menu, its
// registration (version 2 with per-language tables, version 1, or plain
// variables), and the update that turns the chosen values into console
// variables, the host settings below and the display record (host.display).
#pragma once

#include <libretro.h>

// ------------------------------------------------------------ host settings

extern bool initial_resolution_set;  // the resolution is taken once per content load
extern int invert_y_axis;            // 1 or -1
extern float mouse_sensitivity;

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
// The frontend's value of an option, null when it has none; a value the
// option does not offer reads as its default, and the log says so.
const char *core_option_value(const char *key);
// Forgets the refused values already reported: a value an option does not
// offer is reported once for each content load that reads it.
void core_options_reset_refusals();
