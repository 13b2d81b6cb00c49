// The files of a game a fuzz target starts: texts in memory under their
// names, which the declaration manager finds by listing their folder.
#pragma once

#include <string>
#include <vector>

#include "ScriptFiles.h"

class GameFiles : public ScriptFiles {
public:
	void Add(const std::string &name, const std::string &text) {
		Set(name.c_str(), text);
		names.push_back(name);
	}
	kaFileList *ListFiles(const char *relativePath, const char *extension, bool, bool fullRelativePath,
		const char *) override {
		kaFileList *list = new kaFileList;
		std::string prefix = relativePath;
		while (!prefix.empty() && prefix.back() == '/') {
			prefix.pop_back();
		}
		prefix += "/";
		const std::string ext = extension;
		for (const std::string &name : names) {
			const std::string rest = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : "";
			if (!rest.empty() && rest.find('/') == std::string::npos && rest.size() >= ext.size() &&
				rest.compare(rest.size() - ext.size(), ext.size(), ext) == 0) {
				list->list.Append(fullRelativePath ? name.c_str() : rest.c_str());
			}
		}
		return list;
	}

private:
	std::vector<std::string> names;
};
