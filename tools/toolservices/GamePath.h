// Whether a path names a file inside a game directory, the same for what the
// tools make and what the packer stores: relative, non-empty components
// separated by "/", none of them "." or "..", and no backslash, ':' (drive
// letters) or control character anywhere. Such a name cannot reach outside
// the folder it is unpacked or written into.
#pragma once

#include <cstring>

inline bool IsGamePath(const char *path) {
	if (!path[0] || path[0] == '/') {
		return false;
	}
	const char *component = path;
	for (const char *p = path;; p++) {
		if (*p == '/' || *p == '\0') {
			const size_t n = size_t(p - component);
			if (n == 0 || (n == 1 && component[0] == '.') || (n == 2 && !strncmp(component, "..", 2))) {
				return false;
			}
			if (*p == '\0') {
				return true;
			}
			component = p + 1;
		} else if (*p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 32 || *p == 127) {
			return false;
		}
	}
}
