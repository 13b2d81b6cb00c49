/*
 * Collects archive members in memory and lays them out as a ZIP file. Add checks the name and
 * passes on to AddUncheckedName, which takes the checksum, settles the compression and stores the
 * member ready to be written. Finish only joins these parts and changes nothing, so it can be
 * called again or followed by further members. WriteTo builds the whole archive through Finish
 * before it touches the disk.
 */
#include "tools/mkpk4/Pk4Writer.h"

#include "tools/toolservices/ByteWriter.h"
#include "tools/toolservices/GamePath.h"

#include <encodings/crc32.h>
#include <streams/file_stream.h>
#include <streams/rdeflate.h>

namespace {

// 1980-01-01 00:00:00, the first day a ZIP date can name.
const uint16_t DOS_TIME = 0;
// Years since 1980, month and day, packed in 7, 4 and 5 bits. Month and day count from 1, so an
// all-zero field would not be a date.
const uint16_t DOS_DATE = (0 << 9) | (1 << 5) | 1;

}  // namespace

std::string kaPk4Writer::Deflate(const std::string &bytes, int level) {
	// Negative window bits ask for a raw stream without zlib's header and checksum, the form ZIP
	// members hold; 15 means a 32 KB window.
	rdeflate_state *s = rdeflate_new(level, -15);
	std::string out;
	if (!s) {
		return out;
	}
	rdeflate_set_in(s, bytes.data(), uint32_t(bytes.size()));
	// The whole input is handed over and closed before the loop, which then only drains the output
	// piece by piece.
	rdeflate_finish(s);
	char piece[65536];
	for (;;) {
		uint32_t produced = 0;
		rdeflate_set_out(s, piece, sizeof(piece));
		const int r = rdeflate_process(s, nullptr, &produced);
		out.append(piece, produced);
		if (r == 1) {
			break;
		}
	}
	rdeflate_free(s);
	return out;
}

// The size limit comes from the 16-bit length field that Finish writes for a name.
bool kaPk4Writer::IsSafeName(const std::string &name) {
	// a NUL inside the name would hide the rest of it from the check
	return name.size() <= 0xFFFF && name.find('\0') == std::string::npos && IsGamePath(name.c_str());
}

bool kaPk4Writer::Add(const std::string &name, const std::string &bytes, Method method) {
	return IsSafeName(name) && AddUncheckedName(name, bytes, method);
}

bool kaPk4Writer::AddUncheckedName(const std::string &name, const std::string &bytes, Method method) {
	for (const Member &other : members) {
		// Names are compared byte by byte, so two that differ only in case are both accepted.
		if (other.name == name) {
			return false;
		}
	}
	Member m;
	m.name = name;
	m.size = uint32_t(bytes.size());
	// Checksum and size describe the unpacked bytes, as ZIP requires, and stay the same when the
	// packed data replaces them below.
	m.crc = encoding_crc32(0, bytes.data(), uint32_t(bytes.size()));
	m.method = STORED;
	m.data = bytes;
	if (method != STORED) {
		std::string packed = Deflate(bytes);
		// DEFLATED keeps the packed form even when it is larger; SMALLEST stays with STORED on a
		// tie.
		if (method == DEFLATED || packed.size() < bytes.size()) {
			m.data.swap(packed);
			m.method = DEFLATED;
		}
	}
	members.push_back(std::move(m));
	return true;
}

std::string kaPk4Writer::Finish() const {
	std::string out, directory;
	for (const Member &m : members) {
		// Taken before the local header is written, as the directory must point at that header. A
		// first member "a" with 3 bytes of data takes 30 + 1 + 3 bytes, so the second starts at
		// 34.
		const uint32_t offset = uint32_t(out.size());
		PutLittle32(out, 0x04034B50);
		PutLittle16(out, 20);  // version needed: 2.0
		PutLittle16(out, 0);   // flags
		PutLittle16(out, m.method);
		PutLittle16(out, DOS_TIME);
		PutLittle16(out, DOS_DATE);
		PutLittle32(out, m.crc);
		PutLittle32(out, uint32_t(m.data.size()));
		PutLittle32(out, m.size);
		PutLittle16(out, uint32_t(m.name.size()));
		PutLittle16(out, 0);   // extra field
		out += m.name;
		out += m.data;

		// The directory entry repeats the local header's values, and readers find the member
		// through it, so both must agree.
		PutLittle32(directory, 0x02014B50);
		PutLittle16(directory, 20);  // made by: 2.0
		PutLittle16(directory, 20);
		PutLittle16(directory, 0);
		PutLittle16(directory, m.method);
		PutLittle16(directory, DOS_TIME);
		PutLittle16(directory, DOS_DATE);
		PutLittle32(directory, m.crc);
		PutLittle32(directory, uint32_t(m.data.size()));
		PutLittle32(directory, m.size);
		PutLittle16(directory, uint32_t(m.name.size()));
		PutLittle16(directory, 0);   // extra field
		PutLittle16(directory, 0);   // comment
		PutLittle16(directory, 0);   // disk
		PutLittle16(directory, 0);   // internal attributes
		PutLittle32(directory, 0);   // external attributes
		PutLittle32(directory, offset);
		directory += m.name;
	}
	const uint32_t directoryOffset = uint32_t(out.size());
	out += directory;
	PutLittle32(out, 0x06054B50);
	PutLittle16(out, 0);
	PutLittle16(out, 0);
	// Members on this disk, then members in total: equal, as the archive is a single piece.
	PutLittle16(out, uint32_t(members.size()));
	PutLittle16(out, uint32_t(members.size()));
	PutLittle32(out, uint32_t(directory.size()));
	PutLittle32(out, directoryOffset);
	PutLittle16(out, 0);  // comment
	return out;
}

bool kaPk4Writer::WriteTo(const std::string &path) const {
	const std::string bytes = Finish();
	return filestream_write_file_atomic(path.c_str(), bytes.data(), int64_t(bytes.size())) == 1;
}
