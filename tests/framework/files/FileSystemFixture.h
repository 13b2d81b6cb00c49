// The real file system over a fixture tree: the base path is the tree's root,
// the save path its "save" folder. Tests start the file system themselves once
// their files are in place.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/files/FileSystemLocal.h"
#include "kalib/services/CVarSystem.h"
#include "support/FixtureTree.h"
#include "support/TestServices.h"
#include "tools/mkpk4/Pk4Writer.h"

class FileSystemFixture : public ::testing::Test {
protected:
	void SetUp() override {
		oldCommon = common;
		common = &services.common;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		Set("fs_basepath", tree.Path());
		Set("fs_savepath", tree.Path("save"));
	}
	void TearDown() override {
		fileSystemLocal.Shutdown(false);
		for (const char *name : { "fs_basepath", "fs_savepath", "fs_configpath", "fs_devpath", "fs_cdpath",
				"fs_game", "fs_game_base", "fs_gamedirname", "fs_restrict" }) {
			Set(name, "");
		}
		cvarSystem->Shutdown();
		common = oldCommon;
	}
	void Set(const char *name, const std::string &value) { cvarSystem->SetCVarString(name, value.c_str()); }
	// An archive of the files, written into the tree.
	void Pack(const std::string &rel, const std::vector<std::pair<std::string, std::string>> &files,
		kaPk4Writer::Method method = kaPk4Writer::SMALLEST) {
		kaPk4Writer w;
		for (const auto &f : files) w.Add(f.first, f.second, method);
		tree.MakeDir(rel.substr(0, rel.rfind('/')));
		ASSERT_TRUE(w.WriteTo(tree.Path(rel)));
	}

	ScopedServices services;
	FixtureTree tree;
	kaCommon *oldCommon = nullptr;
};

// Text of n bytes that differs with the seed.
inline std::string FixtureText(size_t n, unsigned seed = 1) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++) {
		seed = seed * 1103515245u + 12345u;
		s[i] = "abcdefghijklmnopqrstuvwxyz \n"[(seed >> 16) % 28];
	}
	return s;
}
