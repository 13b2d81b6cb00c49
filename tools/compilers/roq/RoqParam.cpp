/*
 * Turns a parameter file into encoder options and a list of input lines, then maps frame numbers
 * to image names. Both Init methods end in Parse, which resets the options, takes keywords in file
 * order and leaves the input block to ReadInputBlock and ReadRange. These give a frame count per
 * line, and their sum drives NumberOfFrames and MoreFrames. GetNextImageFilename then walks the
 * frames through onFrame. Keyword order matters: a later size replaces an earlier one, and
 * timecode affects just the input blocks after it.
 */
#include "tools/compilers/roq/RoqParam.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kalib/Lexer.h"
#include "kalib/Parser.h"
#include "kalib/Token.h"
#include "kalib/services/Common.h"

namespace {

const int PARAM_LEXER_FLAGS = LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES | LEXER_ALLOW_PATH_NAMES;
const int MAX_RANGE_DIGITS = 63;
// Equal to the zero padding in GetNthInputFileName, so a width never reaches back before the start
// of the padded text.
const int MAX_PAD_DIGITS = 32;
const long long MAX_FRAME_NUMBER = 999999999;
// Leaves room for the quarter added for 24 to 30 fps: 1073741824 + 268435456 still fits an int.
const int MAX_TOTAL_FRAMES = 1 << 30;
// The largest byte target of a frame; "fullsearch" may enlarge a target by
// half up to it, so the targets' arithmetic stays in an int.
const int MAX_FRAME_SIZE = 1 << 30;
// Enough for 1073741824, and short enough that strtoll cannot overflow.
const int MAX_SIZE_DIGITS = 10;

// The decimal digits of a frame size token, when they are no more than an
// int can hold; -1 otherwise.
long long SizeDigits(const kaToken &token) {
	if (token.type != TT_NUMBER || token.Length() < 1 || token.Length() > MAX_SIZE_DIGITS) {
		return -1;
	}
	// A number token may hold more than digits; 1.5, for one, is refused here.
	for (int i = 0; i < token.Length(); i++) {
		if (!isdigit(static_cast<unsigned char>(token[i]))) {
			return -1;
		}
	}
	return strtoll(token.c_str(), nullptr, 10);
}

// A range number, held to a size whose sums and products stay in an int.
int RangeNumber(const kaStr &text) {
	// Text without a number gives 0, which ReadRange refuses as a step. Larger values are held at
	// the limit, so 12 nines become 999999999.
	const long long value = strtoll(text.c_str(), nullptr, 10);
	return int(value < -MAX_FRAME_NUMBER ? -MAX_FRAME_NUMBER : value > MAX_FRAME_NUMBER ? MAX_FRAME_NUMBER : value);
}

// The character at *at and the digits after it; advances at past them.
kaStr TakeNumber(const char *&at) {
	kaStr number;
	if (*at) {
		// Taken whatever it is, which lets a leading minus sign through.
		number += *at++;
		while (isdigit(static_cast<unsigned char>(*at))) number += *at++;
	}
	return number;
}

int TimecodeFrame(const kaStr &text) {
	// HHMMSSFF, two digits each
	int fields[4] = {};
	for (int f = 0; f < 4; f++) {
		for (int d = 0; d < 2; d++) {
			const int at = 2 * f + d;
			// Missing characters count as 0, so a short text is filled from the right: 0102 is 1
			// hour and 2 minutes.
			const char c = at < text.Length() ? text[at] : '0';
			fields[f] = fields[f] * 10 + (isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0);
		}
	}
	// At 30 frames a second a minute has 1800 frames and an hour 108000. The text 00010203 gives
	// 1800 + 60 + 3 = 1863.
	return fields[0] * 108000 + fields[1] * 1800 + fields[2] * 30 + fields[3];
}

}  // namespace

void roqParam::SetDefaults() {
	scaleDown = twentyFourToThirty = videoIn = timecode = addPath = screenShots = false;
	startPal = endPal = fixedPal = keyColorSet = justDelta = make3DO = makeVectors = false;
	noAlpha = fullSearch = hasSound = isScaleable = false;
	inputDir = "";
	onFrame = numInputFiles = totalFrames = 0;
	firstFrameSize = 57344;
	normalFrameSize = 20000;
	jpegQuality = 85;
	lines.clear();
}

// On a failed load Parse is not reached, so a fresh object keeps its frame count of 0, which
// callers can test.
void roqParam::InitFromFile(const char *name) {
	fileName = name;
	kaParser src(PARAM_LEXER_FLAGS);
	if (!src.LoadFile(name)) {
		common->Printf("Error: can't open param file %s\n", name);
		return;
	}
	Parse(src, name);
}

void roqParam::InitFromText(const char *text, int length, const char *name) {
	fileName = name;
	kaParser src(PARAM_LEXER_FLAGS);
	if (!src.LoadMemory(text, length, name)) {
		common->Printf("Error: can't open param file %s\n", name);
		return;
	}
	Parse(src, name);
}

// Keywords match in any case, and a token that matches none is passed over without a message.
void roqParam::Parse(kaParser &src, const char *name) {
	SetDefaults();
	common->Printf("initFromFile: %s\n", name);
	kaToken token;
	while (src.ReadToken(&token)) {
		lineNumber = token.line;
		// the lexer splits a word that starts with digits into a number and a name
		kaToken rest;
		if (token == "24" && src.ReadTokenOnLine(&rest)) {
			if (rest.Icmp("_fps_in_30_fps_out") == 0) {
				token = "24_fps_in_30_fps_out";
			} else {
				// Put back so that the main loop still sees it as a keyword of its own.
				src.UnreadToken(&rest);
			}
		}
		if (token.Icmp("input_dir") == 0) {
			src.ReadToken(&token);
			inputDir = token;
			addPath = true;
		} else if (token.Icmp("scale_down") == 0) {
			scaleDown = true;
		} else if (token.Icmp("fullsearch") == 0) {
			fullSearch = true;
			// Compared by subtraction, before the sum, so that the addition cannot overflow.
			if (normalFrameSize > MAX_FRAME_SIZE - normalFrameSize / 2) {
				kaLib::Error(CAUSE_BAD_FORMAT, "Error: fullsearch takes normalframesize past %d in %s line %d\n", MAX_FRAME_SIZE,
					fileName.c_str(), lineNumber);
			}
			// Enlarges the target as it stands now, 20000 to 30000. A normalframesize or timecode
			// further down replaces the result.
			normalFrameSize += normalFrameSize / 2;
		} else if (token.Icmp("scaleable") == 0) {
			isScaleable = true;
		} else if (token.Icmp("no_alpha") == 0) {
			noAlpha = true;
		} else if (token.Icmp("24_fps_in_30_fps_out") == 0) {
			twentyFourToThirty = true;
		} else if (token.Icmp("video_in") == 0) {
			videoIn = true;
		} else if (token.Icmp("timecode") == 0) {
			timecode = true;
			// Brings its own frame targets, which later size keywords can still override.
			firstFrameSize = 12288;
			normalFrameSize = 4500;
		} else if (token.Icmp("sound") == 0) {
			src.ReadToken(&token);
			soundFile = token;
			hasSound = true;
		} else if (token.Icmp("has_sound") == 0) {
			hasSound = true;
		} else if (token.Icmp("filename") == 0) {
			src.ReadToken(&token);
			outputFilename = token;
		} else if (token.Icmp("start_palette") == 0 || token.Icmp("fixed_palette") == 0 ||
				   token.Icmp("end_palette") == 0) {
			// Both tests have to be made before the next ReadToken overwrites the keyword with the
			// palette name. Start and fixed palettes share one name field and differ in their
			// flag.
			const bool end = token.Icmp("end_palette") == 0;
			const bool fixed = token.Icmp("fixed_palette") == 0;
			src.ReadToken(&token);
			(end ? endPalette : startPalette) = kaStr("/LocalLibrary/vdxPalettes/") + token;
			(end ? endPal : fixed ? fixedPal : startPal) = true;
		} else if (token.Icmp("screenshot") == 0) {
			screenShots = true;
		} else if (token.Icmp("key_color") == 0) {
			for (unsigned char &c : keyColor) c = static_cast<unsigned char>(src.ParseInt());
			keyColorSet = true;
		} else if (token.Icmp("just_delta") == 0) {
			justDelta = false;  // accepted without effect
		} else if (token.Icmp("3DO") == 0) {
			make3DO = true;
		} else if (token.Icmp("codebook") == 0) {
			makeVectors = true;
		} else if (token.Icmp("firstframesize") == 0) {
			firstFrameSize = ReadFrameSize(src, "firstframesize");
		} else if (token.Icmp("normalframesize") == 0) {
			normalFrameSize = ReadFrameSize(src, "normalframesize");
		} else if (token.Icmp("stillframequality") == 0) {
			jpegQuality = src.ParseInt();
		} else if (token.Icmp("input") == 0) {
			ReadInputBlock(src);
		}
	}
	if (twentyFourToThirty) {
		// Four source frames become five output frames, rounded down: 100 gives 125 and 10 gives
		// 12. GetNthInputFileName undoes this when it picks the source.
		totalFrames += totalFrames / 4;
	}
	numInputFiles = totalFrames;
	common->Printf("  + reading a total of %d frames in %s\n", totalFrames, inputDir.c_str());
}

int roqParam::ReadFrameSize(kaParser &src, const char *keyword) {
	kaToken token;
	const bool read = src.ReadToken(&token);
	const long long size = read ? SizeDigits(token) : -1;
	if (size < 0 || size > MAX_FRAME_SIZE) {
		// Zero is accepted as a size. At the end of the file there is no token, so the keyword's
		// line is reported.
		kaLib::Error(CAUSE_BAD_FORMAT, "Error: %s '%s' is not a frame size from 0 to %d in %s line %d\n", keyword, read ? token.c_str() : "",
			MAX_FRAME_SIZE, fileName.c_str(), read ? token.line : lineNumber);
	}
	return int(size);
}

void roqParam::ReadInputBlock(kaParser &src) {
	// A second input block replaces the first instead of adding to it.
	lines.clear();
	totalFrames = 0;
	kaToken token;
	while (src.ReadToken(&token)) {
		lineNumber = token.line;
		if (token == "end_input") {
			return;
		}
		// Tested before the line is stored, so 255 lines pass and the next one fails.
		if (int(lines.size()) == MAX_INPUT_LINES) {
			kaLib::Error(CAUSE_BAD_FORMAT, "Error: more than %d input lines in %s line %d\n", MAX_INPUT_LINES, fileName.c_str(),
				lineNumber);
		}
		inputLine_t line;
		kaStr last;
		bool bracket = false;
		do {
			if (token == "[") {
				bracket = true;
				break;
			}
			// Tokens join without the blanks between them; a blank in a file name is written as ^
			// and restored in GetNextImageFilename.
			line.pattern += token;
			last = token;
		} while (src.ReadTokenOnLine(&token));
		// Without a [ token of its own the last token is tried as the range. Unless it begins with
		// [, the line remains a single file with a count of 1.
		kaStr range = last;
		if (bracket) {
			range = token;
			while (src.ReadTokenOnLine(&token)) {
				// A second bracket ends the range, and the rest of the line is ignored.
				if (token == "[") {
					src.SkipRestOfLine();
					break;
				}
				range += token;
			}
		}
		// Stored before the range is read, because ReadRange fills the entry through its index.
		lines.push_back(line);
		const int index = int(lines.size()) - 1;
		if (range[0] == '[') {
			lines[index].lineType = 1;
			lines[index].count = timecode ? parseTimecodeRange(range.c_str(), index) : parseRange(range.c_str(), index);
		}
		// Subtracting keeps the test itself from overflowing, and totalFrames stays within the
		// limit.
		if (lines[index].count > MAX_TOTAL_FRAMES - totalFrames) {
			kaLib::Error(CAUSE_BAD_FORMAT, "Error: too many frames in %s line %d\n", fileName.c_str(), lineNumber);
		}
		totalFrames += lines[index].count;
	}
}

int roqParam::parseRange(const char *text, int line) { return ReadRange(text, line, false); }

int roqParam::parseTimecodeRange(const char *text, int line) { return ReadRange(text, line, true); }

// The text must begin with [, which is skipped unchecked. Fills the step, ends, count and padding
// of the stored line.
int roqParam::ReadRange(const char *text, int index, bool timecodes) {
	inputLine_t &line = lines[size_t(index)];
	const char *at = text + 1;
	const kaStr startText = TakeNumber(at);
	if (*at != '-') {
		kaLib::Error(CAUSE_BAD_FORMAT, "Error: invalid range on middle \n");
	}
	at++;
	const kaStr endText = TakeNumber(at);
	int step = 1;
	if (*at == '+') {
		at++;
		step = RangeNumber(TakeNumber(at));
	} else if (*at != ']') {
		kaLib::Error(CAUSE_BAD_FORMAT, "Error: invalid range on close\n");
	}
	if (startText.Length() > MAX_RANGE_DIGITS || endText.Length() > MAX_RANGE_DIGITS) {
		kaLib::Error(CAUSE_BAD_FORMAT, "Error: range number too long in %s line %d\n", fileName.c_str(), lineNumber);
	}
	if (step < 1) {
		kaLib::Error(CAUSE_BAD_FORMAT, "Error: range step below 1 in %s line %d\n", fileName.c_str(), lineNumber);
	}
	line.step = step;
	line.start = timecodes ? TimecodeFrame(startText) : RangeNumber(startText);
	line.end = timecodes ? TimecodeFrame(endText) : RangeNumber(endText);
	// Both ends count and the direction does not matter. [1-9+2] gives 8 / 2 + 1 = 5 frames;
	// [1-10+4] gives 3, namely 1, 5 and 9.
	const long long count = llabs((long long)line.start - line.end) / step + 1;
	if (count > MAX_TOTAL_FRAMES) {
		kaLib::Error(CAUSE_BAD_FORMAT, "Error: too many frames in %s line %d\n", fileName.c_str(), lineNumber);
	}
	line.count = int(count);
	// A leading zero asks for fixed width: 0001 pads to 4 digits, while a lone 0 does not pad.
	if (startText.Length() >= 2 && startText[0] == '0') {
		line.padded = true;
		line.width = startText.Length() > MAX_PAD_DIGITS ? MAX_PAD_DIGITS : startText.Length();
	}
	return line.count;
}

void roqParam::GetNthInputFileName(kaStr &name, int n) const {
	// Numbers outside the range are held to the first or last frame, so asking past the end
	// repeats the last name.
	if (n >= totalFrames) n = totalFrames - 1;
	if (n < 0) n = 0;
	if (twentyFourToThirty) {
		// Output frames 0 to 5 read sources 0, 1, 2, 3, 3 and 4. The fifth of each group thus
		// repeats a name.
		n = ((n + 1) / 5) * 4 + (n + 1) % 5 - 1;
	}
	size_t i = 0;
	int before = 0;
	// Here before is the number of frames in the lines already passed. With lines of 10 and 5
	// frames, n = 12 stops at the second line with k = 2. The walk never leaves the last line.
	while (i + 1 < lines.size() && before + lines[i].count <= n) {
		before += lines[i].count;
		i++;
	}
	if (lines.empty()) {
		name = "";
		return;
	}
	const inputLine_t &line = lines[i];
	int k = n - before;
	if (k >= line.count) k = line.count - 1;
	if (line.lineType == 0) {
		name = line.pattern;
		return;
	}
	// The number replaces the first star, or follows the pattern if it has none.
	const int star = line.pattern.Find('*');
	const kaStr head = star < 0 ? line.pattern : line.pattern.Left(star);
	const kaStr tail = star < 0 ? kaStr() : line.pattern.Right(line.pattern.Length() - star - 1);
	const long long offset = (long long)line.step * k;
	// A range whose start is above its end counts down: [10-1+3] gives 10, 7, 4, 1.
	const int v = int(line.start <= line.end ? line.start + offset : line.start - offset);
	char digits[80];
	if (timecode) {
		const int hours = v / 108000, minutes = (v / 1800) % 60;
		// A folder of hours and minutes, then the full timecode: frame 1863 becomes 0001/00010203.
		snprintf(digits, sizeof(digits), "%.02d%.02d/%.02d%.02d%.02d%.02d", hours, minutes, hours, minutes,
			(v / 30) % 60, v % 30);
	} else if (line.padded) {
		char wide[48];
		snprintf(wide, sizeof(wide), "%032d", v);
		// Keeps the last width characters of the 32-digit text: 7 at width 4 becomes 0007.
		snprintf(digits, sizeof(digits), "%s", wide + strlen(wide) - size_t(line.width));
	} else {
		snprintf(digits, sizeof(digits), "%d", v);
	}
	name = head + digits + tail;
}

kaStr roqParam::GetNextImageFilename() {
	kaStr name;
	GetNthInputFileName(name, onFrame);
	onFrame++;
	if (addPath) {
		name = inputDir + "/" + name;
	}
	// Done after the folder is added, so ^ stands for a blank in input_dir as well.
	name.Replace("^", " ");
	currentFile = name;
	return name;
}

const char *roqParam::RoqTempFilename() {
	const int slash = outputFilename.Last('/');
	const kaStr base = slash < 0 ? outputFilename : outputFilename.Right(outputFilename.Length() - slash - 1);
	// The member holds the text, so the returned pointer is good until the next call. An output of
	// video/intro.roq gives /intro.roq.temp.
	tempName = kaStr("/") + base + ".temp";
	return tempName.c_str();
}
