// kaDict::ReadFromFileHandle on arbitrary bytes as a dictionary's file image;
// what it reads is written back, read again and must come out equal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuietCommon.h"
#include "kalib/Dict.h"
#include "kalib/services/File.h"

namespace {

// A file over the input's bytes, or collecting what is written.
class MemoryFile : public kaFile {
public:
	MemoryFile(const uint8_t *data, size_t size) : bytes(reinterpret_cast<const char *>(data), size) {}

	const char *GetName() override { return "image"; }
	const char *GetFullPath() override { return "image"; }
	int Read(void *buffer, int len) override {
		const size_t n = std::min(size_t(len), bytes.size() - pos);
		memcpy(buffer, bytes.data() + pos, n);
		pos += n;
		return int(n);
	}
	int Write(const void *buffer, int len) override {
		bytes.append(static_cast<const char *>(buffer), size_t(len));
		return len;
	}
	int Length() override { return int(bytes.size()); }
	fileTime_t Timestamp() override { return 0; }
	int WriteFloatString(const char *, ...) override { return 0; }

	std::string bytes;
	size_t pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	static bool started = false;
	kaLib::common = &common;
	if (!started) {
		kaDict::Init();
		started = true;
	}
	kaDict dict;
	MemoryFile in(data, size);
	try {
		dict.ReadFromFileHandle(&in);
	} catch (const kaException &) {
		return 0;
	}
	dict.Checksum();
	MemoryFile out(nullptr, 0);
	try {
		dict.WriteToFileHandle(&out);
	} catch (const kaException &) {
		// a text of 1023 bytes reads but cannot be written
		return 0;
	}
	kaDict back;
	back.ReadFromFileHandle(&out);
	if (back.GetNumKeyVals() != dict.GetNumKeyVals() || back.Checksum() != dict.Checksum()) {
		abort();
	}
	return 0;
}
