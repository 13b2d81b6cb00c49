// What the engine's and the game's code name in the sample game, read from
// the sources as they are: every language key a player can be shown has its
// text in the sample's language file, and every sound file the code plays by
// its path is in the game the build made.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace {

// The folders of the core's own code and of the sample's sources.
const char *const CodeFolders[] = {"base", "cm", "framework", "kalib", "renderer", "sound", "sys", "ui", "vesk"};

// Every match of the pattern's first group in the text, outside comment lines.
void Collect(const std::string &text, const std::regex &pattern, std::set<std::string> &into) {
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line)) {
		const size_t start = line.find_first_not_of(" \t");
		if (start != std::string::npos && line.compare(start, 2, "//") == 0) {
			continue;
		}
		for (std::sregex_iterator m(line.begin(), line.end(), pattern), end; m != end; ++m) {
			into.insert((*m)[1].str());
		}
	}
}

// The matches in the files under a folder whose extension is one of these.
std::set<std::string> Named(const std::filesystem::path &folder, const std::set<std::string> &extensions,
	const std::regex &pattern) {
	std::set<std::string> found;
	if (!std::filesystem::is_directory(folder)) {
		return found;
	}
	for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
		if (entry.is_regular_file() && extensions.count(entry.path().extension().string())) {
			Collect(TempDir::Read(entry.path().string()), pattern, found);
		}
	}
	return found;
}

std::set<std::string> NamedInCode(const std::regex &pattern) {
	std::set<std::string> found;
	for (const char *folder : CodeFolders) {
		const std::set<std::string> some =
			Named(std::filesystem::path(TAVRO_SOURCE_DIR) / folder, {".cpp", ".h", ".c"}, pattern);
		found.insert(some.begin(), some.end());
	}
	return found;
}

std::string Listed(const std::set<std::string> &names) {
	std::string text;
	for (const std::string &name : names) text += name + " ";
	return text;
}

}  // namespace

// A key quoted in the code (a message box's text, a refusal's reason, a drop
// reason, a notice) or in the sample's GUIs and declarations is defined in
// the sample's English language file.
TEST(SampleContent, TheLanguageFileHoldsEveryKeyTheCodeAndTheGameUse) {
	const std::regex quotedKey("\"(#str_[0-9]+)\"");
	std::set<std::string> used = NamedInCode(quotedKey);
	const std::set<std::string> inGame =
		Named(std::string(TAVRO_SOURCE_DIR) + "/content/src/base", {".gui", ".def", ".mtr", ".script", ".pda"}, quotedKey);
	used.insert(inGame.begin(), inGame.end());
	ASSERT_GT(used.size(), 100u) << "the sources were read";

	std::set<std::string> defined;
	Collect(TempDir::Read(std::string(TAVRO_CONTENT) + "/base/strings/english.lang"),
		std::regex("^\\s*\"(#str_[0-9]+)\"\\s"), defined);
	std::set<std::string> missing;
	for (const std::string &key : used) {
		if (!defined.count(key)) missing.insert(key);
	}
	EXPECT_TRUE(missing.empty()) << "keys without a text: " << Listed(missing);
}

// The network game's announcements (the countdown, the votes, the match's
// end) and every other sound file the code names are in the game as built.
TEST(SampleContent, EverySoundFileTheCodeNamesIsInTheGame) {
	const std::set<std::string> named = NamedInCode(std::regex("\"(sound/[^\"]+\\.wav)\""));
	ASSERT_TRUE(named.count("sound/feedback/three.wav")) << "the sources were read";
	std::set<std::string> missing;
	for (const std::string &path : named) {
		if (!std::filesystem::is_regular_file(std::string(TAVRO_CONTENT) + "/base/" + path)) missing.insert(path);
	}
	EXPECT_TRUE(missing.empty()) << "sounds the game lacks: " << Listed(missing);
}
