// The RoQ encoder: the `roq` console command, the run over the frames of a
// parameter file and the writer of every chunk of the output file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "kalib/Str.h"
#include "tools/compilers/roq/NSBitmapImageRep.h"
#include "tools/compilers/roq/RoqParam.h"

class kaCmdArgs;
class kaFile;
class codec;

enum quadcelType_t { SPLIT = 0, FCC = 1, CCC = 2, SLD = 3, PAT = 4, MOT = 5, DEAD = 6 };

// One cell of the quad tree over a frame.
struct quadcel {
	uint8_t size = 0;  // 16, 8 or 4; 0: not coded in this frame
	uint16_t xat = 0;
	uint16_t yat = 0;
	float rmse = 0.0f;
	uint16_t mot = 0x8080;  // (dx + 128) << 8 | (dy + 128)
	uint16_t index4 = 0;
	uint16_t index2[4] = {};
	int type = SPLIT;
	uint8_t unchanged = 0;
	float fccErr = 0.0f, cccErr = 0.0f, sldErr = 0.0f, patErr = 0.0f, motErr = 0.0f;
};

// Chunk ids of the file.
enum {
	ROQ_FILE = 0x1084,
	RoQ_INFO = 0x1001,
	RoQ_QUAD_CODEBOOK = 0x1002,
	RoQ_QUAD_VQ = 0x1011,
	RoQ_QUAD_HANG = 0x1013,
};

const int ROQ_CODEBOOK_BYTES = 256 * 6 + 256 * 4;

class roq {
public:
	roq();
	~roq();
	roq(const roq &) = delete;
	roq &operator=(const roq &) = delete;

	void EncodeStream(const char *paramFile);
	void EncodeQuietly(bool which) { quiet = which; }

	void InitRoQFile(const char *name);
	void LoadAndDisplayImage(const char *name);
	void InitRoQPatterns();
	void WriteCodeBook(const unsigned char *buffer);
	void WriteCodeBookToStream(const unsigned char *data, int size, int argument);
	void WriteFrame(const quadcel *cells);
	void WriteHangFrame();
	void CloseRoQFile();

	NSBitmapImageRep *CurrentImage() { return image.get(); }
	const char *CurrentFilename() const { return currentFile.c_str(); }
	int NumberOfFrames() const { return numberOfFrames; }
	int NumQuadCels() const { return numQuadCels; }
	bool IsQuiet() const { return quiet; }
	bool IsLastFrame() const { return lastFrame; }
	int PreviousFrameSize() const { return previousSize; }
	bool Scaleable() const { return params->IsScaleable(); }
	bool ParamNoAlpha() const { return params->NoAlpha(); }
	bool SearchType() const { return params->SearchType(); }
	bool HasSound() const { return params->HasSound(); }
	int FirstFrameSize() const { return params->FirstFrameSize(); }
	int NormalFrameSize() const { return params->NormalFrameSize(); }
	bool MakingVideo() const { return true; }
	void MarkQuadx(int, int, int, float, int) {}
	codec *Coder() { return coder.get(); }
	// Called after every coded frame has been written and reconstructed.
	std::function<void(const codec &)> frameCoded;

	static void Write16Word(uint16_t value, kaFile *file);
	static void Write32Word(uint32_t value, kaFile *file);
	static int SizeFile(kaFile *file);

private:
	void Encode();

	std::unique_ptr<codec> coder;
	std::unique_ptr<roqParam> params;
	kaFile *outFile = nullptr;
	std::unique_ptr<NSBitmapImageRep> image;
	int numQuadCels = 0;
	bool quiet = false;
	bool lastFrame = false;
	kaStr roqFilename;
	kaStr currentFile;
	int numberOfFrames = 0;
	int previousSize = 0;
	unsigned char codebook[4096] = {};
	bool codebookWritten = false;
};

// The encoder of the running `roq` command.
extern roq *theRoQ;

void RoQFileEncode_f(const kaCmdArgs &args);
