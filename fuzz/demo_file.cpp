// A demo file's reading on any bytes: the magic and scheme are checked, then
// the typed values, hash strings and dictionaries of a demo's records are read
// in the order the first bytes of the stream's script give, until the demo is
// exhausted. A bad string index is a drop error; nothing else may go wrong.
//
// Input: byte 0 is the length n of the script (up to 31), bytes 1 to n the
// script, one read per byte; the rest is the demo file.
#include <cstdint>
#include <cstdlib>

#include "FuzzServices.h"
#include "framework/files/DemoFile.h"
#include "kalib/Dict.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

namespace {

// One typed read; false once the demo is exhausted.
template <typename T>
bool Typed(kaDemoFile &demo, int (kaFile::*read)(T &)) {
	T value;
	return (demo.*read)(value) == int(sizeof(T));
}

// One read of the script's kind; false once the demo is exhausted.
bool ReadOne(kaDemoFile &demo, uint8_t kind) {
	switch (kind % 8) {
	case 0: {
		int v = 7;
		if (demo.ReadInt(v) == 4) return true;
		if (v != 0) abort();  // an exhausted demo reads as 0
		return false;
	}
	case 1: return Typed<float>(demo, &kaFile::ReadFloat);
	case 2: return Typed<kaVec3>(demo, &kaFile::ReadVec3);
	case 3: return Typed<kaMat3>(demo, &kaFile::ReadMat3);
	case 4: return Typed<bool>(demo, &kaFile::ReadBool);
	case 5:
		return demo.ReadHashString() != nullptr;
	case 6: {
		kaDict dict;
		demo.ReadDict(dict);
		return true;
	}
	default: {
		char bytes[37];
		return demo.Read(bytes, 1 + kind % 37) > 0;
	}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	if (size < 1) return 0;
	const size_t n = data[0] % 32;
	if (size < 1 + n) return 0;
	const uint8_t *script = data + 1;
	FuzzFileServices(data + 1 + n, size - 1 - n, true);
	for (const char *preload : {"0", "1"}) {
		cvarSystem->SetCVarString("com_preloadDemos", preload);
		kaDemoFile demo;
		if (!demo.OpenForReading("demos/fuzz.demo")) {
			return 0;
		}
		try {
			bool more = true;
			// a demo holds at most what its bytes can expand to: the rounds are bounded
			for (int round = 0; more && round < 256; round++) {
				for (size_t i = 0; more && i < (n ? n : 1); i++) {
					more = ReadOne(demo, n ? script[i] : 0);
				}
			}
		} catch (const kaException &) {
		}
	}
	return 0;
}
