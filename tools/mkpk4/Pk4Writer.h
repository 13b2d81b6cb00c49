// Writes pk4 (ZIP) archives: stored and deflated members, a central directory
// and its end record. Members keep the order they were added in and carry a
// fixed date, so the same input always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class kaPk4Writer {
public:
	enum Method { STORED = 0, DEFLATED = 8, SMALLEST = -1 };

	// SMALLEST deflates and keeps the result only when it is smaller. A name
	// that could escape the archive's root when unpacked (see IsSafeName), or
	// one already added, is refused: false, and nothing is added.
	bool Add(const std::string &name, const std::string &bytes, Method method = SMALLEST);
	// Add without the safety check of the name, for the damaged archives that
	// test how readers refuse such names; the packer never calls it.
	bool AddUncheckedName(const std::string &name, const std::string &bytes, Method method = SMALLEST);
	// The whole archive.
	std::string Finish() const;
	// Writes the archive so that a failure leaves any previous file as it was.
	bool WriteTo(const std::string &path) const;

	// True for a relative name of non-empty components separated by "/", none
	// of them "." or "..", without a backslash, a ':' (drive letters) or a
	// control character, and at most 65535 bytes long.
	static bool IsSafeName(const std::string &name);

	// Raw DEFLATE of the bytes with the project's encoder.
	static std::string Deflate(const std::string &bytes, int level = 6);

private:
	struct Member {
		std::string name;
		std::string data;  // as stored in the archive
		uint32_t crc;
		uint32_t size;
		uint16_t method;
	};
	std::vector<Member> members;
};
