/*
 * Helpers for command lines that answer by their return value and leave ending the program to the
 * caller. CoreOptions fetches the option list that KnownKeys then checks the set keys against.
 * LogIntoOutputFolder redirects standard output for the rest of the process, so output meant for
 * the terminal has to come before it.
 */
#include "frontend/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace tavro_test {

std::string ContentPath(const std::string &content) {
	// The error_code overloads keep a missing path from throwing; a path that is no directory
	// comes back unchanged.
	std::error_code error;
	if (!std::filesystem::is_directory(content, error)) return content;
	std::string dir = content;
	while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
	std::vector<std::string> archives;
	for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
		std::string extension = entry.path().extension().string();
		std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
		if (extension == ".pk4" && !entry.is_directory(error)) archives.push_back(entry.path().filename().string());
	}
	std::sort(archives.begin(), archives.end());
	return dir + "/" + (archives.empty() ? std::string("pak000.pk4") : archives.front());
}

bool CoreOptions(const char *program, const std::string &core, std::vector<OptionDefinition> &options) {
	FrontendOptions quiet;
	quiet.logInterface = false;
	// The probe closes the core as it goes out of scope, so the list is copied out first.
	Frontend probe(quiet);
	if (!probe.Open(core)) {
		fprintf(stderr, "%s: %s\n", program, probe.Error().c_str());
		return false;
	}
	options = probe.optionDefinitions;
	return true;
}

bool KnownKeys(const char *program, const FrontendOptions &options, const std::vector<OptionDefinition> &defined) {
	bool known = true;
	for (const auto &set : options.variables) {
		const bool found = std::any_of(defined.begin(), defined.end(),
			[&set](const OptionDefinition &d) { return d.key == set.first; });
		if (!found) {
			fprintf(stderr, "%s: the core has no option '%s'\n", program, set.first.c_str());
			known = false;
		}
	}
	if (!known) {
		fprintf(stderr, "its options are:");
		for (const OptionDefinition &d : defined) fprintf(stderr, " %s", d.key.c_str());
		fprintf(stderr, "\n");
	}
	return known;
}

bool PositiveNumber(const char *text, int &value) {
	char *end = nullptr;
	errno = 0;
	const long n = strtol(text, &end, 10);
	// Rejects an empty text, "12x", "0" and what exceeds an int; value is then left as it was.
	if (errno || end == text || *end != '\0' || n < 1 || n > INT_MAX) return false;
	value = int(n);
	return true;
}

std::string LogIntoOutputFolder(const char *program, const std::string &out, FrontendOptions &options) {
	std::error_code made;
	std::filesystem::create_directories(out, made);
	options.saveDirectory = out + "/save";
	options.systemDirectory = out + "/system";
	std::filesystem::create_directories(options.saveDirectory, made);
	std::filesystem::create_directories(options.systemDirectory, made);
	// the core's standard output and the log lines share one file, in order
	const std::string logPath = out + "/log.txt";
	FILE *logFile = fopen(logPath.c_str(), "w");
	if (!logFile) {
		fprintf(stderr, "%s: cannot write %s\n", program, logPath.c_str());
		return std::string();
	}
	// Text already buffered goes to the old output. After dup2 the standard output descriptor
	// refers to the file by itself, so closing logFile does not end the log.
	fflush(stdout);
	dup2(fileno(logFile), STDOUT_FILENO);
	fclose(logFile);
	setvbuf(stdout, nullptr, _IOLBF, 0);
	options.echoLog = true;
	return logPath;
}

}  // namespace tavro_test
