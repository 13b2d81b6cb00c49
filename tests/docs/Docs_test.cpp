// The README and docs/ against the tree: every repository path they name
// exists, and every console command, console variable and core option they
// name is one the core registers. The registrations are read from the
// engine's sources, where each is written as a literal name: a command as
// AddCommand("name", ...) or as a table row { "name", Function_f, ... }, a
// console variable as kaCVar v("name", ...), a core option as "vorn_...".
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path top = TAVRO_SOURCE_DIR;

std::string Read(const fs::path &path) {
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

bool IsNameChar(char c) {
	return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The name in quotes at `at` (which is on the opening quote), or "".
std::string QuotedName(const std::string &text, size_t at) {
	if (at >= text.size() || text[at] != '"') return "";
	size_t end = at + 1;
	while (end < text.size() && IsNameChar(text[end])) end++;
	if (end >= text.size() || text[end] != '"' || end == at + 1) return "";
	return text.substr(at + 1, end - at - 1);
}

size_t SkipSpaces(const std::string &text, size_t at) {
	while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) at++;
	return at;
}

// What the engine's sources register.
struct Registered {
	std::set<std::string> commands, cvars, options;
	std::set<std::string> cvarPrefixes;  // "g" for g_showFPS
	std::set<std::string> fileNames;     // every file name in the tree, for bare names
	std::vector<std::string> paths;      // every file and folder of the tree, relative to its top

	bool Knows(const std::string &name) const { return commands.count(name) || cvars.count(name); }
};

void ScanCommands(const std::string &text, Registered &r) {
	for (size_t at = text.find("AddCommand("); at != std::string::npos; at = text.find("AddCommand(", at + 1)) {
		const std::string name = QuotedName(text, SkipSpaces(text, at + 11));
		if (!name.empty()) r.commands.insert(name);
	}
	// table rows: { "name", Something_f, ...
	for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
		const size_t q = SkipSpaces(text, at + 1);
		const std::string name = QuotedName(text, q);
		if (name.empty()) continue;
		size_t f = SkipSpaces(text, q + name.size() + 2);
		if (f >= text.size() || text[f] != ',') continue;
		f = SkipSpaces(text, f + 1);
		size_t end = f;
		while (end < text.size() && (IsNameChar(text[end]) || text[end] == ':')) end++;
		const std::string function = text.substr(f, end - f);
		if (function.size() > 2 && function.compare(function.size() - 2, 2, "_f") == 0) r.commands.insert(name);
	}
}

void ScanCVars(const std::string &text, Registered &r) {
	for (size_t at = text.find("kaCVar "); at != std::string::npos; at = text.find("kaCVar ", at + 1)) {
		size_t p = SkipSpaces(text, at + 7);
		while (p < text.size() && (IsNameChar(text[p]) || text[p] == ':')) p++;
		p = SkipSpaces(text, p);
		if (p >= text.size() || text[p] != '(') continue;
		const std::string name = QuotedName(text, SkipSpaces(text, p + 1));
		if (name.empty()) continue;
		r.cvars.insert(name);
		const size_t underscore = name.find('_');
		if (underscore != std::string::npos && underscore > 0) r.cvarPrefixes.insert(name.substr(0, underscore));
	}
}

void ScanOptions(const std::string &text, Registered &r) {
	for (size_t at = text.find("\"vorn_"); at != std::string::npos; at = text.find("\"vorn_", at + 1)) {
		const std::string name = QuotedName(text, at);
		if (!name.empty()) r.options.insert(name);
	}
}

bool IsSourceFile(const fs::path &p) {
	const std::string ext = p.extension().string();
	return ext == ".cpp" || ext == ".c" || ext == ".h";
}

// The top folders that are not the tree's own (its git folder, builds, outputs).
bool NotOfTheTree(const std::string &first) {
	return first.empty() || first[0] == '.' || first.compare(0, 5, "build") == 0 || first == "out";
}

// The top folders that are not the core's sources.
bool OutsideTheCore(const std::string &first) {
	static const std::set<std::string> others = {"tests", "bench", "fuzz", "docs", "content", "scripts", "cmake"};
	return NotOfTheTree(first) || others.count(first) > 0;
}

const Registered &Registrations() {
	static const Registered r = [] {
		Registered found;
		for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
			const fs::path rel = fs::relative(it->path(), top);
			const std::string first = rel.begin()->string();
			if (NotOfTheTree(first)) {
				if (it->is_directory()) it.disable_recursion_pending();
				continue;
			}
			found.paths.push_back(rel.generic_string() + (it->is_directory() ? "/" : ""));
			if (!it->is_regular_file()) continue;
			found.fileNames.insert(it->path().filename().string());
			if (OutsideTheCore(first) || !IsSourceFile(it->path())) continue;
			const std::string text = Read(it->path());
			ScanCommands(text, found);
			ScanCVars(text, found);
			ScanOptions(text, found);
		}
		return found;
	}();
	return r;
}

// One span in backticks of a document, with its line and the text around it.
struct Span {
	std::string doc, text, before, after;
	int line;
};

std::vector<Span> Spans(const fs::path &doc) {
	std::vector<Span> spans;
	std::istringstream in(Read(doc));
	std::string line, previous;
	bool fenced = false;
	for (int number = 1; std::getline(in, line); number++) {
		if (line.compare(0, 3, "```") == 0) fenced = !fenced;
		if (fenced) continue;
		for (size_t open = line.find('`'); open != std::string::npos;) {
			const size_t close = line.find('`', open + 1);
			if (close == std::string::npos) break;
			const std::string before = (previous + " " + line.substr(0, open));
			spans.push_back({fs::relative(doc, top).string(), line.substr(open + 1, close - open - 1),
				before.substr(before.size() > 40 ? before.size() - 40 : 0), line.substr(close + 1, 20), number});
			open = line.find('`', close + 1);
		}
		previous = line;
	}
	return spans;
}

std::vector<fs::path> Documents() {
	std::vector<fs::path> docs = {top / "README.md"};
	for (const auto &entry : fs::directory_iterator(top / "docs")) {
		if (entry.path().extension() == ".md") docs.push_back(entry.path());
	}
	return docs;
}

std::string Where(const Span &s) {
	return s.doc + ":" + std::to_string(s.line) + ": `" + s.text + "`";
}

// The first word of a span, without a following "=value" or "(...)".
std::string FirstWord(const std::string &text) {
	size_t end = 0;
	while (end < text.size() && text[end] != ' ' && text[end] != '=' && text[end] != '(') end++;
	return text.substr(0, end);
}

bool Placeholder(const std::string &path) {
	for (const char *mark : {"<", "*", "~", "$", "...", "…", "{", "%"}) {
		if (path.find(mark) != std::string::npos) return true;
	}
	// DIR/save/, N, FILE: names the reader fills in
	// maps/x.room: a name for any
	if (fs::path(path).stem() == "x" || path.find("/x/") != std::string::npos) return true;
	const std::string first = path.substr(0, path.find('/'));
	bool upper = !first.empty();
	for (char c : first) upper = upper && (std::isupper(static_cast<unsigned char>(c)) || c == '_');
	return upper;
}

// Whether a span names a path in the repository (rather than a path of the
// game's files, a benchmark case or a URL), and so must exist.
bool NamesARepositoryPath(const std::string &text) {
	if (text.find(' ') != std::string::npos || text.find("://") != std::string::npos || Placeholder(text)) return false;
	const std::string first = text.substr(0, text.find('/'));
	if (first == "build" || first.compare(0, 6, "build-") == 0 || first == "out" || first.empty()) return false;
	const bool folder = text.back() == '/';
	const bool hasSlash = text.find('/') != std::string::npos;
	const std::string ext = fs::path(text).extension().string();
	static const std::set<std::string> sourceExts = {".cpp", ".c", ".h", ".md", ".cmake", ".py", ".txt", ".sh"};
	static const std::set<std::string> topFolders = {"scripts", "tools", "tests", "fuzz", "docs", "bench", "cmake",
		".ci"};
	// a bare name with .txt is a file the programs write (log.txt); a source has a path
	if (!hasSlash) return !ext.empty() && ext != ".txt" && sourceExts.count(ext) > 0;
	return folder || !ext.empty() || topFolders.count(first) > 0;
}

bool PathExists(const std::string &text, const Registered &r) {
	if (text.find('/') == std::string::npos) return r.fileNames.count(text) > 0;
	std::string path = text;
	const size_t colon = path.find(':');
	if (colon != std::string::npos) path = path.substr(0, colon);  // file.cpp:123
	// a path of the game's files names the sample's sources or what the build makes of them
	for (const fs::path &root : {top, top / "content/src/base", fs::path(TAVRO_CONTENT) / "base",
			 fs::path(TAVRO_CONTENT).parent_path()}) {
		if (fs::exists(root / path)) return true;
	}
	// a path within a folder the text has named before (support/EglContext.h)
	const std::string tail = "/" + path;
	for (const std::string &p : r.paths) {
		if (p.size() > tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0) return true;
	}
	return false;
}

// Whether the words just before the span end with one of the words, or those
// just after it begin with one: "the command `x`", "`x` command".
bool ContextSays(const Span &s, const std::vector<std::string> &words) {
	size_t end = s.before.size();
	while (end > 0 && (s.before[end - 1] == ' ' || s.before[end - 1] == '(')) end--;
	for (const std::string &word : words) {
		if (end >= word.size() && s.before.compare(end - word.size(), word.size(), word) == 0) return true;
		if (s.after.compare(0, word.size() + 1, " " + word) == 0) return true;
	}
	return false;
}

bool CalledACommand(const Span &s) {
	return ContextSays(s, {"command", "commands"});
}

// A console variable is named as one ("the variable `x`"), or set in a console
// line (`si_pure 1`).
bool CalledAVariable(const Span &s) {
	return ContextSays(s, {"variable", "variables", "cvar", "cvars"}) || s.text.find(' ') != std::string::npos;
}

TEST(Docs, NameOnlyRepositoryPathsThatExist) {
	const Registered &r = Registrations();
	std::vector<std::string> missing;
	for (const fs::path &doc : Documents()) {
		for (const Span &s : Spans(doc)) {
			// "`maps/testbox.cm` written on the first load", "go into `savegames/`":
			// what the engine makes
			if (ContextSays(s, {"written", "made", "makes", "into"})) continue;
			if (NamesARepositoryPath(s.text) && !PathExists(s.text, r)) missing.push_back(Where(s));
		}
	}
	EXPECT_TRUE(missing.empty()) << [&] {
		std::string list;
		for (const std::string &m : missing) list += m + "\n";
		return "paths named that do not exist:\n" + list;
	}();
}

TEST(Docs, NameOnlyCommandsVariablesAndOptionsTheCoreRegisters) {
	const Registered &r = Registrations();
	ASSERT_GT(r.commands.size(), 100u);
	ASSERT_GT(r.cvars.size(), 100u);
	ASSERT_GT(r.options.size(), 20u);
	std::vector<std::string> unknown;
	for (const fs::path &doc : Documents()) {
		for (const Span &s : Spans(doc)) {
			const std::string word = FirstWord(s.text);
			if (word.empty() || word.find('/') != std::string::npos || word.find('.') != std::string::npos) continue;
			if (word.compare(0, 5, "vorn_") == 0) {
				if (!r.options.count(word)) unknown.push_back(Where(s) + " (core option)");
				continue;
			}
			const size_t underscore = word.find('_');
			const bool cvarLike = underscore != std::string::npos && underscore > 0 &&
				r.cvarPrefixes.count(word.substr(0, underscore)) > 0;
			if (cvarLike && CalledAVariable(s) && !r.Knows(word)) {
				unknown.push_back(Where(s) + " (console variable)");
			} else if (CalledACommand(s) && !r.Knows(word)) {
				unknown.push_back(Where(s) + " (console command)");
			}
		}
	}
	EXPECT_TRUE(unknown.empty()) << [&] {
		std::string list;
		for (const std::string &u : unknown) list += u + "\n";
		return "names the core does not register:\n" + list;
	}();
}

// The scan itself: names the docs rely on are found where they are registered.
TEST(Docs, TheScanFindsTheRegistrations) {
	const Registered &r = Registrations();
	for (const char *command : {"map", "exec", "listCvars", "spawnServer", "runAAS"}) {
		EXPECT_TRUE(r.commands.count(command)) << command;
	}
	for (const char *cvar : {"si_pure", "net_allowCheats", "developer"}) EXPECT_TRUE(r.cvars.count(cvar)) << cvar;
	EXPECT_TRUE(r.options.count("vorn_invert_y_axis"));
	EXPECT_FALSE(NamesARepositoryPath("cm/translation-box/room"));
	EXPECT_FALSE(NamesARepositoryPath("DIR/save/"));
	EXPECT_TRUE(NamesARepositoryPath("scripts/run"));
	EXPECT_TRUE(NamesARepositoryPath("AI_pending.cpp"));
	EXPECT_FALSE(PathExists("AI_pending.cpp", r));
	EXPECT_TRUE(CalledACommand({"", "gsh", "the console command ", ", which", 1}));
	EXPECT_TRUE(CalledAVariable({"", "g_showFPS 1", "typing ", "", 1}));
	EXPECT_FALSE(CalledAVariable({"", "af_restore", "the target ", "", 1}));
	EXPECT_FALSE(r.Knows("gsh"));
}

}  // namespace
