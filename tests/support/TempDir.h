// A scratch directory for tests that touch real files; removed with everything
// in it when the object goes.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// Makes a uniquely named directory on construction and deletes its tree on destruction; copying is
// disabled so that two objects never delete the same one. If creation fails, path_ stays empty and
// the destructor removes nothing.
class TempDir
{
public:
	TempDir()
	{
		const char *base = getenv("TMPDIR");
		std::string pattern = std::string(base && *base ? base : "/tmp") + "/tavro-XXXXXX";
		std::string buf = pattern;
		if (mkdtemp(&buf[0]))
			path_ = buf;
	}
	~TempDir()
	{
		if (!path_.empty())
			RemoveTree(path_);
	}
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	std::string operator/(const std::string &name) const { return path_ + "/" + name; }

	// Writes a whole file and returns its path.
	std::string Write(const std::string &name, const std::string &contents) const
	{
		std::string p = *this / name;
		// The temporary stream is destroyed at the end of this statement, so the file is flushed
		// and closed before its path is returned.
		std::ofstream(p, std::ios::binary) << contents;
		return p;
	}

	static std::string Read(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	static bool Exists(const std::string &path)
	{
		struct stat st;
		return lstat(path.c_str(), &st) == 0;
	}

	static void RemoveTree(const std::string &path)
	{
		struct stat st;
		// lstat does not follow links, so a symbolic link is itself unlinked and its target left
		// alone.
		if (lstat(path.c_str(), &st) != 0)
			return;
		if (S_ISDIR(st.st_mode))
		{
			chmod(path.c_str(), 0700);
			if (DIR *d = opendir(path.c_str()))
			{
				while (struct dirent *e = readdir(d))
				{
					// Without this the recursion would re-enter the same directory or climb to its
					// parent.
					if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
						RemoveTree(path + "/" + e->d_name);
				}
				closedir(d);
			}
			rmdir(path.c_str());
		}
		else
			unlink(path.c_str());
	}

private:
	std::string path_;
};
