// The RoQ coder: the codebooks built for every frame, the choice of a coding
// for every block of the frame and the reconstruction of the frame as a
// player will decode it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/compilers/roq/CodecSearch.h"
#include "tools/compilers/roq/NSBitmapImageRep.h"
#include "tools/compilers/roq/Roq.h"

class codec {
public:
	codec();
	~codec();
	codec(const codec &) = delete;
	codec &operator=(const codec &) = delete;

	// codebook generation
	void Segment();
	void VQ(int numEntries, int dimension, const unsigned char *vectors, const float *weights,
		double (*codebook)[64], bool optimize);
	static int BestCodeword(const double *vector, int dimension, const double (*codebook)[64]);

	// the frame coder
	void SparseEncode();
	void EncodeNothing();
	void InitImages();
	void InitQStatus();
	int MotMeanX() const { return dxMean; }
	int MotMeanY() const { return dyMean; }
	int GetCurrentQuadOutputSize() const;
	float GetCurrentRMSE() const;

	// the reconstruction
	void MakePreviousImage(const quadcel *cells);
	void SetPreviousImage(const char *name, const NSBitmapImageRep &picture);
	// The buffer the last coded frame was drawn into.
	const NSBitmapImageRep *LastReconstruction() const;

	int WhichFrame() const { return whichFrame; }
	const std::vector<quadcel> &Cells() const { return qStatus; }

private:
	void QuadX(int x, int y, int size);
	void GetData(unsigned char *block, int size, int x, int y, const NSBitmapImageRep &from) const;
	void VqData8(const unsigned char *block, quadcel &cell);
	void VqData4(const unsigned char *block, quadcel &cell);
	void VqData2(const unsigned char *block, quadcel &cell);
	// probe: a displacement, in the form of `mot`, likely to match well
	void FvqData(const unsigned char *block, int size, int x, int y, quadcel &cell, uint16_t probe);
	void MotionData(const unsigned char *block, quadcel &cell, bool mayMarkUnchanged);
	void LowestQuad(quadcel &cell);
	void AddQuad(int i);
	static float Snr(const unsigned char *a, const unsigned char *b, int size);
	static bool ComputeMotionBlock(const unsigned char *a, const unsigned char *b, int size);
	static void Sort(std::vector<float> &values, std::vector<int> &indices);
	static unsigned char glimit(double x);
	// The bit costs of the cells first .. first + count - 1.
	int QuadBits(int first, int count) const;
	int FrameTarget() const;
	int FrameSize() const;
	void FileFormFromCodebooks(unsigned char *file);
	void CodebooksFromFileForm(const unsigned char *file);
	bool ReadCache(const char *name, unsigned char *file);
	void WriteCache(const char *name, const unsigned char *file);
	void PrintTypeCounts() const;

	const NSBitmapImageRep *image = nullptr;
	std::unique_ptr<NSBitmapImageRep> previous[2];
	int numQuadCels = 0;
	int whichFrame = 0;
	int slop = 0;
	bool detail = false;
	int onQuad = 0;
	std::vector<quadcel> qStatus;
	int dxMean = 0, dyMean = 0;
	int pixelsWide = 0, pixelsHigh = 0;
	bool used2[256] = {}, used4[256] = {};
	int dimension2 = 12;
	int dimension4 = 48;
	double codebook2[256][64] = {};
	double codebook4[256][64] = {};
	// the two codebooks for the nearest-row searches
	roqCodebookSearch search2, search4;
};
