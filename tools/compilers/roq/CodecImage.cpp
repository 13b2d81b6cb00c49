/*
 * Redraws each coded frame from its cells, so that the next frames are compared with decoded
 * pictures and not with the source images. Two buffers take turns: the one chosen by the parity of
 * whichFrame is drawn over while the other, holding the last frame, supplies the FCC blocks.
 * SetPreviousImage fills both from a given picture instead, and coding then goes on as if a frame
 * had come before.
 */
#include <cstring>

#include "kalib/services/Common.h"
#include "tools/compilers/roq/Codec.h"

const NSBitmapImageRep *codec::LastReconstruction() const {
	// The counter has moved on since the drawing: after frame 0 it is 1, and (1 + 1) % 2 gives
	// buffer 0.
	return previous[0] ? previous[(whichFrame + 1) % 2].get() : nullptr;
}

void codec::MakePreviousImage(const quadcel *cells) {
	memset(used2, 0, sizeof(used2));
	memset(used4, 0, sizeof(used4));
	const int wide = pixelsWide & ~15, high = pixelsHigh & ~15;
	if (!previous[0]) {
		previous[0] = std::make_unique<NSBitmapImageRep>(wide, high);
		previous[1] = std::make_unique<NSBitmapImageRep>(wide, high);
	}
	NSBitmapImageRep &target = *previous[whichFrame % 2];
	const NSBitmapImageRep &source = *previous[1 - whichFrame % 2];
	const int rowPixels = target.pixelsWide();
	// Serves both buffers with the row length of the target, so the two must have the same width.
	auto at = [rowPixels](unsigned char *base, int x, int y) { return base + 4 * (size_t(y) * size_t(rowPixels) + size_t(x)); };
	const bool wideImage = image && image->pixelsWide() == 4 * image->pixelsHigh();
	const bool scaled = theRoQ->Scaleable();
	for (int i = 0; i < numQuadCels; i++) {
		const quadcel &cell = cells[i];
		if (cell.size == 0) continue;
		const int x = cell.xat, y = cell.yat, size = cell.size;
		switch (cell.type) {
		case SPLIT:
		// MOT keeps what the buffer holds from two frames back; the children of a SPLIT cell come
		// later in the array and draw themselves.
		case MOT: break;
		case FCC: {
			int dx = (cell.mot >> 8) - 128, dy = (cell.mot & 0xff) - 128;
			if (wideImage) dx *= 2;
			if (scaled) {
				dx *= 2;
				dy *= 2;
			}
			// a doubled displacement may reach past the buffer: those rows and
			// columns keep what the buffer holds
			for (int v = 0; v < size; v++) {
				const int sy = y - dy + v;
				if (sy < 0 || sy >= source.pixelsHigh()) continue;
				for (int u = 0; u < size; u++) {
					const int sx = x - dx + u;
					if (sx < 0 || sx >= source.pixelsWide()) continue;
					memcpy(at(target.bitmapData(), x + u, y + v),
						at(const_cast<unsigned char *>(source.bitmapData()), sx, sy), 4);
				}
			}
			break;
		}
		case CCC:
			for (int q = 0; q < 4; q++) {
				const int e = cell.index2[q] & 0xff;
				used2[e] = true;
				for (int p = 0; p < 4; p++) {
					unsigned char *out = at(target.bitmapData(), x + 2 * (q & 1) + (p & 1), y + 2 * (q >> 1) + (p >> 1));
					for (int c = 0; c < 3; c++) out[c] = static_cast<unsigned char>(codebook2[e][3 * p + c]);
					out[3] = 255;
				}
			}
			break;
		case SLD:
		case PAT: {
			const int e = cell.index4 & 0xff;
			used4[e] = true;
			const int scale = cell.type == SLD ? 2 : 1;
			bool changed = false;
			for (int v = 0; v < size; v++) {
				for (int u = 0; u < size; u++) {
					unsigned char *out = at(target.bitmapData(), x + u, y + v);
					for (int c = 0; c < 3; c++) {
						// SLD doubles the entry: row 5, column 2 reads entry row 2, column 1, at
						// offset 3 * (4 * 2 + 1) = 27.
						const unsigned char value = static_cast<unsigned char>(codebook4[e][3 * (4 * (v / scale) + u / scale) + c]);
						changed = changed || out[c] != value;
						out[c] = value;
					}
					out[3] = 255;
				}
			}
			if (!changed && whichFrame != 0) {
				common->Printf(cell.type == SLD ? "drawImage: SLD just changed the same thing\n"
												: "drawImage: PAT just changed the same thing\n");
			}
			break;
		}
		default: common->Error("bad code!!\n");
		}
	}
	// Frame 1 draws into buffer 1, so without this copy its MOT blocks would not show frame 0.
	if (whichFrame == 0) {
		*previous[1] = *previous[0];
	}
	if (!theRoQ->IsQuiet()) {
		int count4 = 0, count2 = 0;
		for (int e = 0; e < 256; e++) {
			count4 += used4[e];
			count2 += used2[e];
		}
		common->Printf("drawImage: used %d 4x4 and %d 2x2 VQ cels\n", count4, count2);
	}
}

void codec::SetPreviousImage(const char *name, const NSBitmapImageRep &picture) {
	common->Printf("setPreviousImage:%s\n", name);
	previous[0] = std::make_unique<NSBitmapImageRep>(picture);
	previous[1] = std::make_unique<NSBitmapImageRep>(picture);
	// The next frame draws into buffer 1 and takes FCC blocks from buffer 0.
	whichFrame = 1;
	pixelsWide = picture.pixelsWide();
	pixelsHigh = picture.pixelsHigh();
	common->Printf("setPreviousImage: %dx%d\n", pixelsWide, pixelsHigh);
}
