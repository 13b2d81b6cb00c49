// The parameter file of a video encoding run on arbitrary text: the keywords
// and the input block read, then the first names and the last handed out.
#include <cstdint>

#include "QuietCommon.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "tools/compilers/roq/RoqParam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	kaLib::common = &quiet;
	common = &quiet;
	static bool started = (kaLib::Init(), true);
	(void)started;
	roqParam param;
	try {
		param.InitFromText(reinterpret_cast<const char *>(data), int(size), "fuzz.param");
		for (int i = 0; i < 64 && param.MoreFrames(); i++) param.GetNextImageFilename();
		kaStr name;
		param.GetNthInputFileName(name, param.NumberOfFrames() - 1);
		param.RoqTempFilename();
	} catch (const kaException &) {
		// a bad range ends the run with an error, as the command does
	}
	return 0;
}
