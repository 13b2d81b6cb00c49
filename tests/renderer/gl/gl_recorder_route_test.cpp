// Every GL call of the core goes through the recorder: no file of the core
// but the recorder's own calls a GL entry point by its name, through the
// capability table, through the extension table or through a pointer it asked
// the frontend for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path &path) {
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// The text with comments, string and character literals blanked out.
std::string Code(const std::string &text) {
	std::string out = text;
	for (size_t i = 0; i < out.size();) {
		if (out.compare(i, 2, "//") == 0) {
			while (i < out.size() && out[i] != '\n') out[i++] = ' ';
		} else if (out.compare(i, 2, "/*") == 0) {
			const size_t end = out.find("*/", i + 2);
			const size_t stop = end == std::string::npos ? out.size() : end + 2;
			for (; i < stop; i++) out[i] = out[i] == '\n' ? '\n' : ' ';
		} else if (out[i] == '"' || out[i] == '\'') {
			const char quote = out[i++];
			while (i < out.size() && out[i] != quote && out[i] != '\n') {
				if (out[i] == '\\') out[i++] = ' ';
				if (i < out.size()) out[i++] = ' ';
			}
			i++;
		} else {
			i++;
		}
	}
	return out;
}

// The text between the parenthesis at `open` and the one that closes it.
std::string Argument(const std::string &text, size_t open) {
	const size_t close = text.find(')', open);
	return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

// The GL names the installed headers declare, and the capability table's.
std::set<std::string> GlNames() {
	std::set<std::string> names;
	const char *const headers[] = {"/usr/include/GLES2/gl2.h", "/usr/include/GLES2/gl2ext.h",
		"/usr/include/GLES3/gl3.h", "/usr/include/GLES3/gl31.h", "/usr/include/GLES3/gl32.h",
		TAVRO_SOURCE_DIR "/renderer/gl/gl_caps.h"};
	for (const char *header : headers) {
		const std::string text = Read(header);
		for (size_t at = text.find("APIENTRY"); at != std::string::npos; at = text.find("APIENTRY", at + 1)) {
			size_t i = at + 8;
			while (i < text.size() && (text[i] == ' ' || text[i] == '*')) i++;
			size_t end = i;
			while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) end++;
			if (text.compare(i, 2, "gl") == 0) names.insert(text.substr(i, end - i));
		}
	}
	return names;
}

TEST(GlRecorderRoute, NoFileOfTheCoreCallsGlButTheRecorder) {
	const std::set<std::string> names = GlNames();
	ASSERT_GT(names.count("glDrawElements"), 0u);
	ASSERT_GT(names.count("glTextureBarrier"), 0u) << "the capability table's names";
	const fs::path top = TAVRO_SOURCE_DIR;
	const std::set<std::string> outside = {"tests", "bench", "fuzz", ".git", "out", "content", "docs", "scripts"};
	const std::set<std::pair<std::string, std::string>> resolvers = {{"renderer/RenderSystem.cpp", "name"},
		{"renderer/display/scene_target.cpp", "\"glTextureBarrier\""},
		{"renderer/display/scene_target.cpp", "\"glTextureBarrierNV\""}};
	std::vector<std::string> calls;
	int files = 0;
	for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
		const fs::path relative = fs::relative(it->path(), top);
		const std::string first = relative.begin()->string();
		if (it->is_directory()) {
			// the test core is a build of the core; the rest of the tests are not
			const bool skip = (outside.count(first) && relative != "tests" && relative != "tests/frontend" &&
								  relative != "tests/frontend/testcore") ||
				first.compare(0, 5, "build") == 0;
			if (skip) it.disable_recursion_pending();
			continue;
		}
		const std::string ext = relative.extension().string();
		if (ext != ".cpp" && ext != ".c" && ext != ".h" && ext != ".inl") continue;
		if (first == "tests" && relative.parent_path() != "tests/frontend/testcore") continue;
		if (relative == "renderer/gl/gl_recorder.cpp") continue;
		files++;
		const std::string text = Read(it->path());
		const std::string code = Code(text);
		for (size_t i = 0; i < code.size(); i++) {
			if (!(isalpha(static_cast<unsigned char>(code[i])) || code[i] == '_') ||
				(i > 0 && (isalnum(static_cast<unsigned char>(code[i - 1])) || code[i - 1] == '_'))) {
				continue;
			}
			size_t end = i;
			while (end < code.size() && (isalnum(static_cast<unsigned char>(code[end])) || code[end] == '_')) end++;
			std::string word = code.substr(i, end - i);
			size_t next = end;
			while (next < code.size() && isspace(static_cast<unsigned char>(code[next]))) next++;
			const bool called = next < code.size() && code[next] == '(';
			if (word.compare(0, 9, "__rglgen_") == 0) word = word.substr(9);
			// a pointer the frontend hands out is a GL entry point too: only the
			// capability table's loader and the texture barrier's probe (whose
			// entry runs through glrRunExternal) ask for one
			size_t qualified = i;  // before a "kaSysLocal::" of a method's definition
			while (qualified >= 2 && code.compare(qualified - 2, 2, "::") == 0) {
				qualified -= 2;
				while (qualified > 0 && (isalnum(static_cast<unsigned char>(code[qualified - 1])) || code[qualified - 1] == '_')) {
					qualified--;
				}
			}
			const bool defined = code.compare(qualified >= 14 ? qualified - 14 : 0, 14, "GLExtension_t ") == 0;
			const bool resolves = word == "GLimp_ExtensionPointer" && called && !defined &&
				!resolvers.count({relative.string(), Argument(text, next)});
			if (called && (names.count(word) || resolves)) {
				const size_t line = size_t(std::count(code.begin(), code.begin() + long(i), '\n')) + 1;
				calls.push_back(relative.string() + ":" + std::to_string(line) + ": " + word);
			}
			i = end;
		}
	}
	EXPECT_GT(files, 500) << "the walk found the core's sources";
	std::string list;
	for (const std::string &c : calls) list += c + "\n";
	EXPECT_TRUE(calls.empty()) << list;
}

}  // namespace
