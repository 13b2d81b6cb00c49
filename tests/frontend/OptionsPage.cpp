// The options page: every option a core publishes, in its order, with its
// label, help text, default and values. docs/options.md is this page for the
// shipped core; the main command prints it for --help.
#include <string>

#include "frontend/Frontend.h"

namespace tavro_test {

static std::string Values(const OptionDefinition &option) {
	std::string text;
	for (const auto &value : option.values) {
		if (!text.empty()) text += ", ";
		text += "`" + value.first + "`";
		if (!value.second.empty() && value.second != value.first) text += " \"" + value.second + "\"";
	}
	return text;
}

std::string OptionsPage(const std::vector<OptionDefinition> &options) {
	std::string page =
		"# Core options\n"
		"\n"
		"The core's " + std::to_string(options.size()) + " options in its own order, as a frontend offers them in its\n"
		"menu. The main command takes one as `--set KEY=VALUE`, for example\n"
		"`scripts/run --set vorn_hdr_bloom=intense`, and refuses a key the core does not\n"
		"have. A value that is not in an option's list is logged as refused, and the\n"
		"option's default is used instead. Options marked \"Restart Required\" take\n"
		"effect when content is loaded.\n"
		"\n"
		"This page is made from the core's own option table:\n"
		"`build/tavro_frontend --core build/tavro_libretro.so --list-options > docs/options.md`;\n"
		"a test of the frontend suite fails when the two differ.\n"
		"\n";
	for (const OptionDefinition &option : options) {
		page += "- `" + option.key + "`: " + option.label + "\n";
		if (!option.info.empty()) page += "  " + option.info + "\n";
		page += "  Default `" + option.defaultValue + "`; values " + Values(option) + ".\n";
	}
	return page;
}

}  // namespace tavro_test
