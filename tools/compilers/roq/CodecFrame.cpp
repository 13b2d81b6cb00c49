/*
 * Codes a frame as a tree of square cells: 16x16 cells split into 8x8 cells, and those into 4x4
 * cells where that lowers the error. SparseEncode tries motion on the 8x8 cells, has the codebooks
 * made, adds codebook matches and then spends the rest of the byte target on splitting the worst
 * cells. The array qStatus carries errors, choices and sizes from step to step. The parity of
 * whichFrame tells which of two buffers holds the last frame and which the one before it, so the
 * counter moves on after the frame is written and redrawn. EncodeNothing is the short path that
 * leaves the 8x8 cells as MOT.
 */
#include <cmath>
#include <cstring>

#include "kalib/services/Common.h"
#include "tools/compilers/roq/Codec.h"

namespace {

// Above any measured error, since Snr cannot exceed sqrt(4 * 255²) = 510, yet below the 99999 that
// LowestQuad starts from. A coding that was not tried thus loses to one that was.
const float NOT_EVALUATED = 9999.0f;
const int DEFAULT_FRAME_TARGET = 57344;
const int SOUND_FRAME_TARGET = 6000;
const int MAX_FRAME_TARGET = 64000;

// Two bits for the type plus eight for each byte of argument: CCC names four 2x2 entries, 2 + 4 *
// 8 = 34, while FCC, SLD and PAT take one byte, 2 + 8 = 10.
int BitCost(int type) {
	switch (type) {
	case SPLIT: return 2;
	case FCC: return 10;
	case CCC: return 34;
	case SLD: return 10;
	case PAT: return 10;
	case MOT: return 2;
	default: return 0;
	}
}

// Sum of dR² + dG² + dB² + dA² over the pixels of two blocks.
int SquaredSum(const unsigned char *a, const unsigned char *b, int pixels) {
	int sum = 0;
	for (int k = 0; k < 4 * pixels; k++) {
		const int d = int(a[k]) - int(b[k]);
		sum += d * d;
	}
	return sum;
}

}  // namespace

// Lays the cells out parent first. From a 16x16 cell at index i the 8x8 cells are at i + 1, i + 6,
// i + 11 and i + 16, each followed directly by its four 4x4 cells. AddQuad and the size estimate
// rely on that layout when they address the children of i as i + 1 to i + 4.
void codec::QuadX(int x, int y, int size) {
	const int wide = pixelsWide & ~15, high = pixelsHigh & ~15;
	if (x >= 0 && y >= 0 && x + size <= wide && y + size <= high && size <= 16 && onQuad < numQuadCels) {
		quadcel &cell = qStatus[size_t(onQuad++)];
		cell = quadcel();
		cell.size = uint8_t(size);
		cell.xat = uint16_t(x);
		cell.yat = uint16_t(y);
		cell.rmse = 999999.0f;
	}
	if (size != 4) {
		const int half = size / 2;
		QuadX(x, y, half);
		QuadX(x + half, y, half);
		QuadX(x, y + half, half);
		QuadX(x + half, y + half, half);
	}
}

void codec::InitQStatus() {
	for (quadcel &cell : qStatus) cell = quadcel();
	onQuad = 0;
	for (int y = 0; y + 16 <= (pixelsHigh & ~15); y += 16) {
		for (int x = 0; x + 16 <= (pixelsWide & ~15); x += 16) QuadX(x, y, 16);
	}
}

void codec::InitImages() {
	// A 16x16 block needs 1 + 4 + 16 = 21 cells, so 320x240 gives 300 * 21 = 6300. QuadX stops
	// storing at this count, so it must be set before InitQStatus runs.
	numQuadCels = ((pixelsHigh & ~15) * (pixelsWide & ~15) / 256) * 21;
	// Once buffers exist their size replaces that of the current image, which keeps the cells
	// inside the buffers they are compared with and drawn into.
	if (previous[0]) {
		pixelsWide = previous[0]->pixelsWide();
		pixelsHigh = previous[0]->pixelsHigh();
		numQuadCels = ((pixelsHigh & ~15) * (pixelsWide & ~15) / 256) * 21;
		if (!theRoQ->IsQuiet()) {
			common->Printf("initImage: remaking lut image using buffer %d\n", 1 - whichFrame % 2);
		}
	}
	qStatus.assign(size_t(numQuadCels), quadcel());
	InitQStatus();
}

void codec::GetData(unsigned char *block, int size, int x, int y, const NSBitmapImageRep &from) const {
	const int wide = from.pixelsWide(), high = from.pixelsHigh();
	const unsigned char *pixels = from.bitmapData();
	// Pixels beyond the picture stay zero, alpha included, while those inside get alpha 255; Snr
	// skips a pixel when both blocks have alpha 0.
	memset(block, 0, size_t(size) * size_t(size) * 4);
	for (int v = 0; v < size; v++) {
		if (y + v >= high) break;
		for (int u = 0; u < size && x + u < wide; u++) {
			const unsigned char *p = pixels + 4 * (size_t(y + v) * size_t(wide) + size_t(x + u));
			unsigned char *out = block + 4 * (v * size + u);
			out[0] = p[0];
			out[1] = p[1];
			out[2] = p[2];
			out[3] = 255;
		}
	}
}

// Root of the squared error per pixel, summed over the four channels, so lower is better. If every
// pixel is off by 3 in one channel and 4 in another, the result is 5. Skipped pixels still count
// in the divisor.
float codec::Snr(const unsigned char *a, const unsigned char *b, int size) {
	double sum = 0.0;
	for (int k = 0; k < size * size; k++) {
		const unsigned char *p = a + 4 * k, *q = b + 4 * k;
		if (p[3] == 0 && q[3] == 0) continue;
		for (int c = 0; c < 4; c++) {
			const double d = double(p[c]) - double(q[c]);
			sum += d * d;
		}
	}
	return float(std::sqrt(sum / double(size * size)));
}

bool codec::ComputeMotionBlock(const unsigned char *a, const unsigned char *b, int size) {
	return SquaredSum(a, b, size * size) / (size * size) < 2;
}

// MOT error against the frame two steps back and, when allowed, the test that
// forces the block to MOT.
void codec::MotionData(const unsigned char *block, quadcel &cell, bool mayMarkUnchanged) {
	unsigned char kept[16 * 16 * 4];
	// This is the buffer MakePreviousImage will draw the current frame into. A MOT block is left
	// untouched there, so its error is the difference from what the buffer already holds.
	GetData(kept, cell.size, cell.xat, cell.yat, *previous[whichFrame % 2]);
	cell.motErr = Snr(block, kept, cell.size);
	const int pixels = cell.size * cell.size;
	// The division drops the remainder: an 8x8 block passes with a sum of 127 (127 / 64 = 1) and
	// fails with 128.
	if (mayMarkUnchanged && SquaredSum(block, kept, pixels) / pixels <= 1 && !theRoQ->IsLastFrame()) {
		cell.unchanged = 1;
	}
}

// Looks for the block in the last reconstruction, within a window from 7 pixels before to 8 after
// the position shifted by the means. If no candidate fits in the picture, mot and fccErr keep
// their old values, so callers set fccErr to NOT_EVALUATED beforehand.
void codec::FvqData(const unsigned char *block, int size, int x, int y, quadcel &cell, uint16_t probe) {
	if (!previous[0]) return;
	const NSBitmapImageRep &source = *previous[1 - whichFrame % 2];
	const int wide = source.pixelsWide(), high = source.pixelsHigh();
	const int sx0 = x - dxMean, sy0 = y - dyMean;
	// Even the candidate nearest the picture would lie outside it here. At sx0 = -8 the window
	// still reaches column 0, which is why -8 passes.
	if (sx0 < -8 || sx0 - 7 + size > wide || sy0 < -8 || sy0 - 7 + size > high) {
		cell.fccErr = NOT_EVALUATED;
		return;
	}
	const int probeX = x - ((probe >> 8) - 128), probeY = y - ((probe & 0xff) - 128);
	int bx = -1, by = -1;
	const int best = RoqMotionSearch(block, size, source.bitmapData(), wide, high, sx0, sy0, probeX, probeY, bx, by);
	if (best < 0) return;
	// Displacement is block minus source, biased by 128 per byte: a block at x = 40 found at 37
	// gives 3, stored as 131. MakePreviousImage subtracts it again to reach 37.
	cell.mot = uint16_t(((x - bx + 128) << 8) | (y - by + 128));
	cell.fccErr = float(std::sqrt(double(best) / double(size * size)));
}

// Halves the 8x8 block by averaging 2x2 pixels, finds the nearest 4x4 entry, then measures the
// error at full size with the entry doubled, as the reconstruction draws it.
void codec::VqData8(const unsigned char *block, quadcel &cell) {
	uint8_t vector[48];
	for (int v = 0; v < 4; v++) {
		for (int u = 0; u < 4; u++) {
			for (int c = 0; c < 3; c++) {
				const int sum = block[4 * ((2 * v) * 8 + 2 * u) + c] + block[4 * ((2 * v) * 8 + 2 * u + 1) + c] +
								block[4 * ((2 * v + 1) * 8 + 2 * u) + c] + block[4 * ((2 * v + 1) * 8 + 2 * u + 1) + c];
				vector[3 * (4 * v + u) + c] = uint8_t(sum >> 2);
			}
		}
	}
	cell.index4 = uint16_t(search4.Nearest(vector));
	unsigned char drawn[8 * 8 * 4];
	const double *entry = codebook4[cell.index4];
	for (int v = 0; v < 8; v++) {
		for (int u = 0; u < 8; u++) {
			unsigned char *p = drawn + 4 * (8 * v + u);
			for (int c = 0; c < 3; c++) p[c] = static_cast<unsigned char>(entry[3 * (4 * (v / 2) + u / 2) + c]);
			p[3] = 255;
		}
	}
	// The added 1 is a handicap: SLD must beat another coding by more than that to be chosen.
	cell.sldErr = Snr(block, drawn, 8) + 1.0f;
}

void codec::VqData4(const unsigned char *block, quadcel &cell) {
	uint8_t vector[48];
	for (int p = 0; p < 16; p++) {
		for (int c = 0; c < 3; c++) vector[3 * p + c] = block[4 * p + c];
	}
	cell.index4 = uint16_t(search4.Nearest(vector));
	unsigned char drawn[4 * 4 * 4];
	for (int p = 0; p < 16; p++) {
		for (int c = 0; c < 3; c++) drawn[4 * p + c] = static_cast<unsigned char>(codebook4[cell.index4][3 * p + c]);
		drawn[4 * p + 3] = 255;
	}
	cell.patErr = Snr(block, drawn, 4);
}

void codec::VqData2(const unsigned char *block, quadcel &cell) {
	unsigned char drawn[4 * 4 * 4];
	for (int q = 0; q < 4; q++) {
		// Quadrants run left to right, then down, as do the pixels within them: q = 3, p = 2 is
		// pixel (2 + 1) * 4 + 2 = 14 of the block. The reconstruction uses the same order.
		const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
		uint8_t vector[12];
		for (int p = 0; p < 4; p++) {
			const int pixel = (qy + (p >> 1)) * 4 + qx + (p & 1);
			for (int c = 0; c < 3; c++) vector[3 * p + c] = block[4 * pixel + c];
		}
		cell.index2[q] = uint16_t(search2.Nearest(vector));
		for (int p = 0; p < 4; p++) {
			const int pixel = (qy + (p >> 1)) * 4 + qx + (p & 1);
			for (int c = 0; c < 3; c++) drawn[4 * pixel + c] = static_cast<unsigned char>(codebook2[cell.index2[q]][3 * p + c]);
			drawn[4 * pixel + 3] = 255;
		}
	}
	cell.cccErr = Snr(block, drawn, 4);
}

// The comparison is strict, so on a tie the earlier candidate wins, MOT first. With nothing
// evaluated the result is MOT with an error of 9999. An unchanged cell is forced to MOT, but its
// rmse remains the lowest error found.
void codec::LowestQuad(quadcel &cell) {
	float best = 99999.0f;
	int type = MOT;
	const struct {
		float error;
		int type;
	} candidates[] = {{cell.motErr, MOT}, {cell.patErr, PAT}, {cell.sldErr, SLD}, {cell.cccErr, CCC}, {cell.fccErr, FCC}};
	for (const auto &c : candidates) {
		if (c.error < best) {
			best = c.error;
			type = c.type;
		}
	}
	cell.rmse = best;
	cell.type = cell.unchanged ? int(MOT) : type;
	theRoQ->MarkQuadx(cell.xat, cell.yat, cell.size, cell.rmse, cell.type);
}

// Tries the 8x8 cell i as four 4x4 cells and keeps the better form. The parent's stored errors
// must still be valid, because LowestQuad picks its best coding from them again; that also makes a
// second call on a cell already split work.
void codec::AddQuad(int i) {
	unsigned char block[4 * 4 * 4];
	float sum = 0.0f;
	bool allMot = true;
	for (int c = i + 1; c <= i + 4; c++) {
		quadcel &child = qStatus[size_t(c)];
		child.size = 4;
		child.unchanged = 0;
		child.fccErr = child.cccErr = child.sldErr = child.patErr = child.motErr = NOT_EVALUATED;
		GetData(block, 4, child.xat, child.yat, *image);
		VqData4(block, child);
		VqData2(block, child);
		if (previous[0]) {
			// The parent's displacement is a good first guess for its children and lets the search
			// discard poor candidates early.
			FvqData(block, 4, child.xat, child.yat, child, qStatus[size_t(i)].mot);
			MotionData(block, child, !detail);
		}
		LowestQuad(child);
		sum += child.rmse;
		allMot = allMot && child.type == MOT;
	}
	quadcel &parent = qStatus[size_t(i)];
	LowestQuad(parent);
	float avg = sum / 4.0f;
	// Four MOT children draw the same as one MOT parent but cost 2 + 4 * 2 = 10 bits instead of 2,
	// so they are folded into the parent.
	if (allMot) {
		parent.type = MOT;
		avg = NOT_EVALUATED;
	}
	// With children at 2, 3, 4 and 5 the average is 3.5, so a parent at 6 is split. Otherwise size
	// 0 takes the children out of the estimate and the drawing.
	if (parent.rmse > avg) {
		parent.rmse = 0.0f;
		parent.type = SPLIT;
	} else {
		for (int c = i + 1; c <= i + 4; c++) {
			qStatus[size_t(c)].type = SPLIT;
			qStatus[size_t(c)].size = 0;
		}
	}
}

int codec::QuadBits(int first, int count) const {
	int bits = 0;
	for (int i = first; i < first + count; i++) {
		const quadcel &cell = qStatus[size_t(i)];
		if (cell.size > 0 && cell.size < 16) bits += BitCost(cell.type);
	}
	return bits;
}

int codec::GetCurrentQuadOutputSize() const { return QuadBits(0, numQuadCels) / 8 + 2; }

// An 8x8 cell weighs as much as the four 4x4 cells it covers: one at 2.0 beside four at 4.0 gives
// (8 + 16) / 8 = 3.
float codec::GetCurrentRMSE() const {
	double sum = 0.0;
	int weight = 0;
	for (const quadcel &cell : qStatus) {
		if ((cell.size != 4 && cell.size != 8) || cell.type == SPLIT || cell.type == DEAD) continue;
		const int w = cell.size == 8 ? 4 : 1;
		sum += double(cell.rmse) * w;
		weight += w;
	}
	return weight ? float(sum / weight) : 0.0f;
}

// Shell sort, largest value first, with the indices moved along so that pairs stay together. For
// 100 values the gaps are 40, 13, 4 and 1.
void codec::Sort(std::vector<float> &values, std::vector<int> &indices) {
	const int count = int(values.size());
	int gap = 1;
	while (3 * gap + 1 < count) gap = 3 * gap + 1;
	for (; gap > 0; gap = (gap - 1) / 3) {
		for (int i = gap; i < count; i++) {
			for (int j = i; j >= gap && values[size_t(j - gap)] < values[size_t(j)]; j -= gap) {
				std::swap(values[size_t(j - gap)], values[size_t(j)]);
				std::swap(indices[size_t(j - gap)], indices[size_t(j)]);
			}
		}
	}
}

int codec::FrameSize() const {
	return previous[0] ? theRoQ->NormalFrameSize() : theRoQ->FirstFrameSize();
}

int codec::FrameTarget() const {
	int target = DEFAULT_FRAME_TARGET;
	if (theRoQ->NumberOfFrames() >= 3) {
		target = FrameSize();
		if (theRoQ->HasSound() && previous[0] && target > SOUND_FRAME_TARGET) target = SOUND_FRAME_TARGET;
	}
	// Bytes saved or overspent by earlier frames return slowly: a slop of 5000 adds 100, a
	// negative one lowers the target. The caps follow so that a large surplus cannot lift the
	// target past them.
	target += slop / 50;
	if (target > MAX_FRAME_TARGET) target = MAX_FRAME_TARGET;
	if (previous[0] && target > 2 * theRoQ->NormalFrameSize()) target = 2 * theRoQ->NormalFrameSize();
	return target;
}

void codec::PrintTypeCounts() const {
	for (int size : {8, 4}) {
		int counts[7] = {};
		for (const quadcel &cell : qStatus) {
			if (cell.size == size && cell.type >= 0 && cell.type <= DEAD) counts[cell.type]++;
		}
		common->Printf("sparseEncode: for %02dx%02d CCC = %d, FCC = %d, MOT = %d, SLD = %d, PAT = %d\n", size, size,
			counts[CCC], counts[FCC], counts[MOT], counts[SLD], counts[PAT]);
	}
}

void codec::SparseEncode() {
	image = theRoQ->CurrentImage();
	pixelsWide = image->pixelsWide();
	pixelsHigh = image->pixelsHigh();
	dimension2 = 12;
	dimension4 = 48;
	const bool buffers = previous[0] != nullptr;
	if (!buffers) {
		common->Printf("sparseEncode: sparsely encoding a %d,%d image\n", pixelsWide, pixelsHigh);
	}
	InitImages();
	const int target = FrameTarget();
	dxMean = dyMean = 0;
	const bool quiet = theRoQ->IsQuiet();

	unsigned char block[16 * 16 * 4];
	for (quadcel &cell : qStatus) {
		cell.fccErr = cell.cccErr = cell.sldErr = cell.patErr = cell.motErr = NOT_EVALUATED;
		cell.unchanged = 0;
		if (cell.size == 8) {
			if (buffers) {
				GetData(block, 8, cell.xat, cell.yat, *image);
				MotionData(block, cell, true);
				if (!cell.unchanged) FvqData(block, 8, cell.xat, cell.yat, cell, cell.mot);
			}
			LowestQuad(cell);
		} else if (cell.size == 16) {
			cell.type = SPLIT;
			cell.rmse = 0.0f;
		} else if (cell.size == 4) {
			// Takes the 4x4 cells out of play; AddQuad gives them their size back when it tries a
			// split.
			cell.type = SPLIT;
			cell.size = 0;
		}
	}
	if (!quiet) {
		common->Printf("sparseEncode: rmse of quad0 is %f, size is %d (meant to be %d)\n", GetCurrentRMSE(),
			GetCurrentQuadOutputSize(), target);
	}

	// VqData8 and the splits below search the codebooks, so these have to be made first.
	Segment();
	dxMean = dyMean = 0;
	common->Printf("sparseEncode: dx/dy mean is %d,%d\n", dxMean, dyMean);

	detail = false;
	int outside = 0;
	for (quadcel &cell : qStatus) {
		// A cell that MOT already reproduces exactly, or that is marked unchanged, cannot gain
		// from a codebook match.
		if (cell.size != 8 || cell.unchanged || !(cell.motErr > 0.0f)) continue;
		GetData(block, 8, cell.xat, cell.yat, *image);
		VqData8(block, cell);
		if (buffers) {
			auto nibblesOutside = [&]() {
				// Displacements from -8 to 7 map to 0 to 15 with zero means: 3 is stored as 131,
				// and 131 - 120 = 11.
				const int dx = (cell.mot >> 8) - dxMean - 120, dy = (cell.mot & 0xff) - dyMean - 120;
				return dx < 0 || dx > 15 || dy < 0 || dy > 15;
			};
			if (nibblesOutside()) {
				// Cleared first, since a search without a candidate would leave the old error
				// standing for a displacement that does not fit.
				cell.fccErr = NOT_EVALUATED;
				FvqData(block, 8, cell.xat, cell.yat, cell, cell.mot);
				outside++;
				if (nibblesOutside() && cell.fccErr != NOT_EVALUATED && cell.type == FCC) {
					common->Printf("sparseEncode: something is wrong here, dx/dy is %d,%d after being clamped\n",
						(cell.mot >> 8) - dxMean - 120, (cell.mot & 0xff) - dyMean - 120);
					common->Printf("xat:    %d\n", cell.xat);
					common->Printf("yat:    %d\n", cell.yat);
					common->Printf("size    %d\n", cell.size);
					common->Printf("type:   %d\n", cell.type);
					common->Printf("mot:    %04x\n", cell.mot);
					common->Printf("motsnr: %0f\n", double(cell.fccErr));
					common->Printf("rmse:   %0f\n", double(cell.rmse));
					common->Error("need to go away now\n");
				}
			}
		}
		LowestQuad(cell);
	}
	if (!quiet) {
		common->Printf("sparseEncode: rmse of quad0 is %f, size is %d (meant to be %d)\n", GetCurrentRMSE(),
			GetCurrentQuadOutputSize(), target);
		common->Printf("sparseEncode: %d outside fcc limits\n", outside);
	}

	std::vector<float> values;
	std::vector<int> order;
	for (int i = 0; i < numQuadCels; i++) {
		const quadcel &cell = qStatus[size_t(i)];
		// At this point these are the 8x8 cells. Their errors are copied, so the order holds while
		// the splits below change the cells.
		if (cell.size != 0 && cell.type != SPLIT) {
			values.push_back(cell.rmse);
			order.push_back(i);
		}
	}
	Sort(values, order);

	// The estimated size follows the cells each step changes: a split the cell
	// and its four children, a release the cell alone.
	int bits = QuadBits(0, numQuadCels);
	auto below = [&]() { return bits / 8 + 2 < target; };
	auto split = [&](int i) {
		// Old costs come off before AddQuad rewrites the five cells, which keeps the running total
		// right even for a cell that was split before.
		bits -= QuadBits(i, 5);
		AddQuad(i);
		bits += QuadBits(i, 5);
	};
	const size_t listed = order.size();
	// Worst cells first. The target is tested before a split, not after it, so the last one may go
	// slightly over. Unchanged cells have errors below sqrt(2) and so come near the end of the
	// list.
	for (size_t k = 0; k < listed && below(); k++) {
		if (values[k] <= 0.0f || qStatus[size_t(order[k])].unchanged) break;
		split(order[k]);
	}
	if (below()) {
		for (size_t k = 0; k < listed && below(); k++) {
			quadcel &cell = qStatus[size_t(order[k])];
			if (!cell.unchanged) continue;
			bits -= QuadBits(order[k], 1);
			detail = false;
			// With the mark gone, LowestQuad may choose a codebook entry or a displacement over
			// MOT.
			cell.unchanged = 0;
			GetData(block, cell.size, cell.xat, cell.yat, *image);
			if (cell.size == 8) {
				VqData8(block, cell);
			} else {
				VqData4(block, cell);
				VqData2(block, cell);
			}
			if (buffers) FvqData(block, cell.size, cell.xat, cell.yat, cell, cell.mot);
			LowestQuad(cell);
			bits += QuadBits(order[k], 1);
			if (cell.rmse <= 3.0f) break;
		}
		// The second pass starts again at the worst cell, and AddQuad no longer lets children be
		// forced to MOT, so cells already split can gain finer codings.
		detail = true;
		for (size_t k = 0; k < listed && below(); k++) {
			if (values[k] <= 0.0f) break;
			split(order[k]);
		}
	}

	const int estimated = GetCurrentQuadOutputSize();
	common->Printf("sparseEncode: rmse of frame %d is %f, size is %d\n", whichFrame, double(GetCurrentRMSE()), estimated);
	// Must precede MakePreviousImage: that call creates the buffers on the first frame, and
	// FrameSize would then return the normal budget instead of the first frame's.
	slop += FrameSize() - estimated;
	if (!quiet) {
		PrintTypeCounts();
		int active = 0;
		for (const quadcel &cell : qStatus) {
			if ((cell.size == 4 || cell.size == 8) && cell.type != SPLIT) active++;
		}
		common->Printf("sparseEncode: average RMSE = %f, numActiveQuadCels = %d, estSize = %d, slop = %d \n",
			double(GetCurrentRMSE()), active, estimated, slop);
	}
	theRoQ->WriteFrame(qStatus.data());
	MakePreviousImage(qStatus.data());
	whichFrame++;
}

// MotionData fills in the sole error here, so the 8x8 cells come out as MOT at 2 bits each:
// 320x240 has 1200 of them, estimated at 2400 / 8 + 2 = 302 bytes. The slop is left alone.
void codec::EncodeNothing() {
	image = theRoQ->CurrentImage();
	pixelsWide = image->pixelsWide();
	pixelsHigh = image->pixelsHigh();
	InitImages();
	dxMean = dyMean = 0;
	unsigned char block[16 * 16 * 4];
	for (quadcel &cell : qStatus) {
		cell.fccErr = cell.cccErr = cell.sldErr = cell.patErr = cell.motErr = NOT_EVALUATED;
		cell.unchanged = 0;
		if (cell.size == 8) {
			if (previous[0]) {
				GetData(block, 8, cell.xat, cell.yat, *image);
				MotionData(block, cell, true);
			}
			LowestQuad(cell);
		} else if (cell.size == 16) {
			cell.type = SPLIT;
			cell.rmse = 0.0f;
		} else if (cell.size == 4) {
			cell.type = SPLIT;
			cell.size = 0;
		}
	}
	common->Printf("sparseEncode: rmse of frame %d is %f, size is %d\n", whichFrame, double(GetCurrentRMSE()),
		GetCurrentQuadOutputSize());
	if (!theRoQ->IsQuiet()) PrintTypeCounts();
	theRoQ->WriteFrame(qStatus.data());
	MakePreviousImage(qStatus.data());
	whichFrame++;
}
