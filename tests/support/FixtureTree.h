#ifndef TESTS_SUPPORT_FIXTURETREE_H
#define TESTS_SUPPORT_FIXTURETREE_H

#include <initializer_list>
#include <string>
#include <utility>

// A temporary directory of small files written by the test itself, removed
// again when the tree goes out of scope. Paths are relative to the root.
class FixtureTree
{
public:
	FixtureTree();
	FixtureTree(std::initializer_list<std::pair<std::string, std::string>> files);
	~FixtureTree();
	FixtureTree(const FixtureTree &) = delete;
	FixtureTree &operator=(const FixtureTree &) = delete;

	void Write(const std::string &rel, const std::string &content);
	void MakeDir(const std::string &rel);
	std::string Path(const std::string &rel = "") const;

private:
	std::string root;
};

#endif
