// The shared test double of the common object, set for fuzz targets: it
// records nothing, a drop error throws kaException as the engine's does, a
// fatal error aborts (a finding), and its language has no strings (the
// engine always has one, so game code asks for strings without a check).
#pragma once

#include "kalib/LangDict.h"
#include "support/TestCommon.h"

class QuietCommon : public TestCommon {
public:
	QuietCommon() {
		quiet = true;
		abortOnFatal = true;
	}
	const kaLangDict *GetLanguageDict() override { return &strings; }

private:
	kaLangDict strings;
};
