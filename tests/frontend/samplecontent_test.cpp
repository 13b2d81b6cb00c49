// What the engine's and the game's code name in the sample game, read from
// the sources as they are: every language key a player can be shown has its
// text in the sample's language file, and every sound file the code plays by
// its path is in the game the build made; and what the sample's menus offer
// its maps allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// The folders of the core's own code and of the sample's sources.
const char *const CodeFolders[] = {"cm", "framework", "host", "kalib", "platform", "renderer", "sound", "ui", "vesk"};

// What a line names: each finder adds the names it finds in one line.
using Finder = void (*)(const std::string &line, std::set<std::string> &into);

// The length of the language key "#str_<digits>" at `at`, or 0.
size_t KeyLength(const std::string &line, size_t at) {
	if (line.compare(at, 5, "#str_") != 0) return 0;
	size_t end = at + 5;
	while (end < line.size() && line[end] >= '0' && line[end] <= '9') end++;
	return end > at + 5 ? end - at : 0;
}

// "#str_01234" in quotes, anywhere in the line.
void QuotedKeys(const std::string &line, std::set<std::string> &into) {
	for (size_t at = line.find("\"#str_"); at != std::string::npos; at = line.find("\"#str_", at + 1)) {
		const size_t n = KeyLength(line, at + 1);
		if (n && at + 1 + n < line.size() && line[at + 1 + n] == '"') into.insert(line.substr(at + 1, n));
	}
}

// A language file's entry: the key in quotes first on the line, then blanks.
void DefinedKey(const std::string &line, std::set<std::string> &into) {
	const size_t at = line.find_first_not_of(" \t");
	if (at == std::string::npos || line[at] != '"') return;
	const size_t n = KeyLength(line, at + 1), close = at + 1 + n;
	if (n && close + 1 < line.size() && line[close] == '"' && (line[close + 1] == ' ' || line[close + 1] == '\t')) {
		into.insert(line.substr(at + 1, n));
	}
}

// "sound/....wav" in quotes.
void QuotedSounds(const std::string &line, std::set<std::string> &into) {
	for (size_t at = line.find("\"sound/"); at != std::string::npos; at = line.find("\"sound/", at + 1)) {
		const size_t close = line.find('"', at + 1);
		if (close == std::string::npos) return;
		const std::string path = line.substr(at + 1, close - at - 1);
		if (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0) into.insert(path);
	}
}

// Every name the finder finds in the text, outside comment lines.
void Collect(const std::string &text, Finder find, std::set<std::string> &into) {
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line)) {
		const size_t start = line.find_first_not_of(" \t");
		if (start != std::string::npos && line.compare(start, 2, "//") == 0) {
			continue;
		}
		find(line, into);
	}
}

// The matches in the files under a folder whose extension is one of these.
std::set<std::string> Named(const std::filesystem::path &folder, const std::set<std::string> &extensions,
	Finder pattern) {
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

std::set<std::string> NamedInCode(Finder pattern) {
	std::set<std::string> found;
	for (const char *folder : CodeFolders) {
		const std::set<std::string> some =
			Named(std::filesystem::path(TAVRO_SOURCE_DIR) / folder, {".cpp", ".h", ".c"}, pattern);
		found.insert(some.begin(), some.end());
	}
	return found;
}

std::string Lower(std::string text) {
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	return text;
}

// The quoted words of a line, in order.
std::vector<std::string> Quoted(const std::string &line) {
	std::vector<std::string> words;
	for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
		const size_t close = line.find('"', open + 1);
		if (close == std::string::npos) break;
		words.push_back(line.substr(open + 1, close - open - 1));
		open = close;
	}
	return words;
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
	std::set<std::string> used = NamedInCode(QuotedKeys);
	const std::set<std::string> inGame =
		Named(std::string(TAVRO_SOURCE_DIR) + "/content/src/base", {".gui", ".def", ".mtr", ".script", ".pda"}, QuotedKeys);
	used.insert(inGame.begin(), inGame.end());
	ASSERT_GT(used.size(), 100u) << "the sources were read";

	std::set<std::string> defined;
	Collect(TempDir::Read(std::string(TAVRO_CONTENT) + "/base/strings/english.lang"),
		DefinedKey, defined);
	std::set<std::string> missing;
	for (const std::string &key : used) {
		if (!defined.count(key)) missing.insert(key);
	}
	EXPECT_TRUE(missing.empty()) << "keys without a text: " << Listed(missing);
}

// The network game's announcements (the countdown, the votes, the match's
// end) and every other sound file the code names are in the game as built.
TEST(SampleContent, EverySoundFileTheCodeNamesIsInTheGame) {
	const std::set<std::string> named = NamedInCode(QuotedSounds);
	ASSERT_TRUE(named.count("sound/feedback/three.wav")) << "the sources were read";
	std::set<std::string> missing;
	for (const std::string &path : named) {
		if (!std::filesystem::is_regular_file(std::string(TAVRO_CONTENT) + "/base/" + path)) missing.insert(path);
	}
	EXPECT_TRUE(missing.empty()) << "sounds the game lacks: " << Listed(missing);
}

// The host menu's game types are those a sample map is made for (a mapDef's
// key set to 1): the type chosen fills the map list with its maps, and a
// type no map allows would leave the list empty, or the map's own type would
// replace it when the server starts.
TEST(SampleContent, TheHostMenuOffersOnlyTheGameTypesOfTheSamplesMaps) {
	std::set<std::string> allowed;
	std::istringstream defs(TempDir::Read(std::string(TAVRO_CONTENT) + "/base/def/maps.def"));
	for (std::string line; std::getline(defs, line);) {
		const std::vector<std::string> words = Quoted(line);
		if (words.size() == 2 && words[1] == "1") allowed.insert(Lower(words[0]));
	}
	ASSERT_TRUE(allowed.count("deathmatch")) << "the maps were read";

	const std::string menu = TempDir::Read(std::string(TAVRO_CONTENT) + "/base/guis/mainmenu.gui");
	const size_t choice = menu.find("choiceDef gameType");
	ASSERT_NE(choice, std::string::npos);
	const size_t line = menu.find("values", choice);
	const std::vector<std::string> values = Quoted(menu.substr(line, menu.find('\n', line) - line));
	ASSERT_EQ(values.size(), 1u);
	std::set<std::string> offered;
	std::istringstream types(values[0]);
	for (std::string type; std::getline(types, type, ';');) {
		offered.insert(type);
		EXPECT_TRUE(allowed.count(Lower(type))) << type << " is offered, but no sample map allows it";
	}
	EXPECT_FALSE(offered.empty());
}
