// What the test frontend's programs share of their command lines: the
// content's path, the core's options and the --set keys checked against
// them, numbers.
#pragma once

#include <string>
#include <vector>

#include "frontend/Frontend.h"

namespace tavro_test {

// A game directory stands for its first archive by name; one holding only
// loose files for its "pak000.pk4", which the core reports missing and
// boots from the directory all the same.
std::string ContentPath(const std::string &content);

// The core's options as it publishes them, from a copy of it opened for that
// alone; false when it cannot be opened, said on standard error after the
// program's name.
bool CoreOptions(const char *program, const std::string &core, std::vector<OptionDefinition> &options);

// Every --set key must be one of the core's options; each that is not is
// named on standard error, with the list of the keys.
bool KnownKeys(const char *program, const FrontendOptions &options, const std::vector<OptionDefinition> &defined);

// The output folder made, with the frontend's save and system folders in it
// (set in the options), and the program's standard output, where the core's
// log lines and its own output go, sent to its log.txt, whose path is
// returned; empty, said on standard error, when it cannot be written.
std::string LogIntoOutputFolder(const char *program, const std::string &out, FrontendOptions &options);

// A whole positive decimal number.
bool PositiveNumber(const char *text, int &value);

}  // namespace tavro_test
