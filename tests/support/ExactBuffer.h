// A text in a heap block of exactly its size, with no NUL after it, so that a
// reader that goes past the end is caught by the sanitizers.
#pragma once

#include <cstring>
#include <memory>
#include <string>

class ExactBuffer {
public:
	explicit ExactBuffer(const std::string &text) : size(text.size()), bytes(new char[text.size()]) {
		memcpy(bytes.get(), text.data(), text.size());
	}
	const char *data() const { return bytes.get(); }
	int length() const { return int(size); }

private:
	size_t size;
	std::unique_ptr<char[]> bytes;
};
