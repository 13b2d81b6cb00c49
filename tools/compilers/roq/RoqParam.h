// The parameter file of a RoQ encoding run: the output name, the frame size
// targets, the options and the input block of image name patterns and ranges,
// and the names of the input images handed out one by one.
#pragma once

#include <string>
#include <vector>

#include "kalib/Str.h"

class roqParam {
public:
	// Reads the file; a file that cannot be opened leaves the reader empty.
	void InitFromFile(const char *name);
	// Text of a parameter file held in memory; name labels the messages.
	void InitFromText(const char *text, int length, const char *name);

	kaStr GetNextImageFilename();
	void GetNthInputFileName(kaStr &name, int n) const;
	bool MoreFrames() const { return onFrame < numInputFiles; }

	int NumberOfFrames() const { return numInputFiles; }
	int FirstFrameSize() const { return firstFrameSize; }
	int NormalFrameSize() const { return normalFrameSize; }
	int JpegQuality() const { return jpegQuality; }
	const char *RoqFilename() const { return outputFilename.c_str(); }
	const char *SoundFilename() const { return soundFile.c_str(); }
	const char *RoqTempFilename();
	bool HasSound() const { return hasSound; }
	bool NoAlpha() const { return noAlpha; }
	bool SearchType() const { return fullSearch; }
	bool IsScaleable() const { return isScaleable; }
	bool Timecode() const { return timecode; }
	bool OutputVectors() const { return makeVectors; }
	bool DeltaFrames() const { return justDelta; }
	bool TwentyFourToThirty() const { return twentyFourToThirty; }
	const char *InputDir() const { return inputDir.c_str(); }

	// One range text ("[0001-0120]", "[1-9+2]") into the line's entries;
	// returns the line's frame count.
	int parseRange(const char *text, int line);
	int parseTimecodeRange(const char *text, int line);

	static const int MAX_INPUT_LINES = 255;

private:
	struct inputLine_t {
		int lineType = 0;  // 0 a single file, 1 a range
		bool padded = false;
		kaStr pattern;
		int step = 1, start = 0, end = 0, width = 0, count = 1;
	};

	void SetDefaults();
	void Parse(class kaParser &src, const char *name);
	void ReadInputBlock(class kaParser &src);
	// A frame size's number after its keyword; a number out of range, or no
	// number, is an error naming the file and line.
	int ReadFrameSize(class kaParser &src, const char *keyword);
	int ReadRange(const char *text, int line, bool timecodes);

	kaStr outputFilename;
	int numInputFiles = 0;
	std::vector<inputLine_t> lines;
	kaStr soundFile;
	kaStr inputDir;
	kaStr tempName;
	kaStr startPalette, endPalette;
	kaStr currentFile;
	unsigned char keyColor[3] = {};
	int totalFrames = 0;
	int onFrame = 0;
	int firstFrameSize = 57344;
	int normalFrameSize = 20000;
	int jpegQuality = 85;
	bool scaleDown = false, twentyFourToThirty = false, videoIn = false, timecode = false, addPath = false,
		 screenShots = false, startPal = false, endPal = false, fixedPal = false, keyColorSet = false,
		 justDelta = false, make3DO = false, makeVectors = false, noAlpha = false, fullSearch = false,
		 hasSound = false, isScaleable = false;
	kaStr fileName;  // the parameter file, for messages
	int lineNumber = 0;
};
