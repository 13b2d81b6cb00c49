/*
 * Makes a uniquely named directory under the system's temporary one, resolves relative names
 * against it and deletes it recursively on destruction.
 */
#include "FixtureTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

FixtureTree::FixtureTree()
{
	std::string pattern = (std::filesystem::temp_directory_path() / "tavro-fixture-XXXXXX").string();
	// mkdtemp replaces the X's in place, so pattern then holds the real path.
	if (mkdtemp(pattern.data()) == nullptr)
		ADD_FAILURE() << "cannot make a fixture directory";
	root = pattern;
}

FixtureTree::FixtureTree(std::initializer_list<std::pair<std::string, std::string>> files) : FixtureTree()
{
	// The delegated constructor has finished, so a throw here still runs the destructor.
	for (const auto &f : files)
		Write(f.first, f.second);
}

FixtureTree::~FixtureTree()
{
	// With an error code, remove_all reports failure without throwing from the destructor.
	std::error_code ec;
	std::filesystem::remove_all(root, ec);
}

void FixtureTree::Write(const std::string &rel, const std::string &content)
{
	std::filesystem::path p = std::filesystem::path(root) / rel;
	// ofstream creates no directories; "a/b.txt" needs "a" first.
	std::filesystem::create_directories(p.parent_path());
	std::ofstream(p, std::ios::binary) << content;
}

void FixtureTree::MakeDir(const std::string &rel)
{
	std::filesystem::create_directories(std::filesystem::path(root) / rel);
}

std::string FixtureTree::Path(const std::string &rel) const
{
	// Joining an empty rel would append a trailing slash.
	return rel.empty() ? root : (std::filesystem::path(root) / rel).string();
}
