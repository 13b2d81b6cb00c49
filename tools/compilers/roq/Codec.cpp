#include "tools/compilers/roq/Codec.h"

#include <cmath>
#include <cstring>

#include "framework/session/Session.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Cinematic.h"

namespace {

const float NOT_EVALUATED = 9999.0f;
const float TRAINING_FLOOR = 12.0f;
const int MAX_TRAINING_VECTORS = 262143;

double Clamp255(double x) { return x < 0.0 ? 0.0 : x > 255.0 ? 255.0 : x; }
unsigned char ClampByte(double x) { return static_cast<unsigned char>(Clamp255(x)); }

}  // namespace

codec::codec() { common->Printf("init: initing.....\n"); }

codec::~codec() { common->Printf("codec: resetting\n"); }

unsigned char codec::glimit(double x) { return ClampByte(x); }

int codec::BestCodeword(const double *vector, int dimension, const double (*codebook)[64]) {
	int best = 0;
	double bestDistance = 1e300;
	for (int row = 0; row < 256; row++) {
		// a row is abandoned once it can no longer be strictly nearer
		double d = 0.0;
		for (int k = 0; k < dimension && d < bestDistance; k++) {
			const double diff = vector[k] - codebook[row][k];
			d += diff * diff;
		}
		if (d < bestDistance) {
			bestDistance = d;
			best = row;
		}
	}
	return best;
}

// Weighted pairwise merging: the closest pair, its distance scaled by both
// weights, is merged into one of its two vectors until 256 remain.
void codec::VQ(int numEntries, int dimension, const unsigned char *vectors, const float *weights,
	double (*codebook)[64], bool optimize) {
	const int64_t startMs = sys->Core_RealMicroseconds() / 1000;
	if (numEntries <= 256) {
		for (int v = 0; v < numEntries; v++) {
			for (int k = 0; k < dimension; k++) codebook[v][k] = vectors[size_t(v) * size_t(dimension) + size_t(k)];
		}
		return;
	}
	std::vector<uint8_t> inUse(size_t(numEntries), 1);
	std::vector<float> weight(weights, weights + numEntries);
	const size_t dim = size_t(dimension);
	// merged pairs become their weighted mean, so the vectors are a copy
	std::vector<unsigned char> work(vectors, vectors + size_t(numEntries) * dim);
	unsigned char *vec = work.data();
	int live = numEntries;
	for (int i = 0; i < numEntries; i++) {
		if (!inUse[size_t(i)]) continue;
		for (int j = i + 1; j < numEntries; j++) {
			if (inUse[size_t(j)] && memcmp(vec + size_t(i) * dim, vec + size_t(j) * dim, dim) == 0) {
				inUse[size_t(j)] = 0;
				weight[size_t(i)] += weight[size_t(j)];
				live--;
			}
		}
	}
	common->Printf("VQ: has %d entries to process\n", live);

	struct candidate_t {
		int a, b;
		double distance;
	};
	std::vector<candidate_t> candidates;
	candidates.reserve(size_t(numEntries));
	const int pixels = dimension / 3;
	// Distance with the sum abandoned once it passes limit.
	auto distance = [&](int i, int j, double limit) {
		const unsigned char *a = vec + size_t(i) * dim, *b = vec + size_t(j) * dim;
		double sum = 0.0;
		for (int p = 0; p < pixels; p++) {
			float q = 0.0f;
			for (int c = 0; c < 3; c++) {
				const float d = float(a[3 * p + c]) - float(b[3 * p + c]);
				q += d * d;
			}
			if (q > 0.0f) sum += double(q * kaMath::InvSqrt16(q));
			if (sum > limit) break;
		}
		return sum * double(weight[size_t(i)]) * double(weight[size_t(j)]);
	};
	auto window = [&](int i) {
		if (!optimize) return numEntries;
		const int reach = live > 8192 ? 32 : live > 4096 ? 64 : live > 2048 ? 128 : live > 1024 ? 256 : live > 512 ? 512 : numEntries;
		return reach >= numEntries ? numEntries : std::min(numEntries, i + reach + 1);
	};
	auto merge = [&](int a, int b) {
		const float wa = weight[size_t(a)], wb = weight[size_t(b)];
		unsigned char *va = vec + size_t(a) * dim, *vb = vec + size_t(b) * dim;
		for (size_t k = 0; k < dim; k++) vb[k] = static_cast<unsigned char>((wa * va[k] + wb * vb[k]) / (wa + wb) + 0.5f);
		weight[size_t(b)] = wa + wb;
		inUse[size_t(a)] = 0;
		live--;
	};
	bool firstPass = true;
	auto pass = [&](int &bestA, int &bestB) {
		candidates.clear();
		double best = 1e30;
		bestA = bestB = -1;
		for (int i = 0; i < numEntries; i++) {
			if (!inUse[size_t(i)]) continue;
			const int last = window(i);
			for (int j = i + 1; j < last; j++) {
				if (!inUse[size_t(j)]) continue;
				const double limit = firstPass ? 1e300 : best / (double(weight[size_t(i)]) * double(weight[size_t(j)]));
				const double d = distance(i, j, limit);
				if (d < best) {
					best = d;
					bestA = i;
					bestB = j;
				}
			}
			if (bestA >= 0) candidates.push_back({bestA, bestB, best});
		}
		firstPass = false;
	};
	// Without optimize every merge takes the closest pair of all. Each vector
	// keeps its closest later partner, so a merge only rescans the vectors
	// whose partner it touched; the pair chosen is the one a full scan finds.
	std::vector<int> partner;
	std::vector<double> partnerDistance;
	auto rescan = [&](int i) {
		partner[size_t(i)] = -1;
		partnerDistance[size_t(i)] = 1e30;
		for (int j = i + 1; j < numEntries; j++) {
			if (!inUse[size_t(j)]) continue;
			const double limit = partnerDistance[size_t(i)] / (double(weight[size_t(i)]) * double(weight[size_t(j)]));
			const double d = distance(i, j, limit);
			if (d < partnerDistance[size_t(i)]) {
				partnerDistance[size_t(i)] = d;
				partner[size_t(i)] = j;
			}
		}
	};
	if (!optimize) {
		partner.assign(size_t(numEntries), -1);
		partnerDistance.assign(size_t(numEntries), 1e30);
		for (int i = 0; i < numEntries; i++) {
			if (inUse[size_t(i)]) rescan(i);
		}
	}
	while (live > 256 && !optimize) {
		int a = -1;
		double best = 1e30;
		for (int i = 0; i < numEntries; i++) {
			if (inUse[size_t(i)] && partner[size_t(i)] >= 0 && partnerDistance[size_t(i)] < best) {
				best = partnerDistance[size_t(i)];
				a = i;
			}
		}
		if (a < 0) break;
		const int b = partner[size_t(a)];
		merge(a, b);
		// b moved: vectors that paired with a or b look again, the others
		// only compare their partner with the new b
		for (int i = 0; i < numEntries; i++) {
			if (!inUse[size_t(i)]) continue;
			if (i == b || partner[size_t(i)] == a || partner[size_t(i)] == b) {
				rescan(i);
			} else if (i < b) {
				const double d = distance(i, b, 1e300);
				if (d < partnerDistance[size_t(i)] || (d == partnerDistance[size_t(i)] && b < partner[size_t(i)])) {
					partnerDistance[size_t(i)] = d;
					partner[size_t(i)] = b;
				}
			}
		}
		if (live % 512 == 0) {
			common->Printf("VQ: has %d entries to process\n", live);
			if (session) session->UpdateScreen(true);
		}
	}
	while (live > 256) {
		int a = -1, b = -1;
		if (optimize) {
			double best = 1e300;
			for (const candidate_t &c : candidates) {
				if (inUse[size_t(c.a)] && inUse[size_t(c.b)] && c.distance < best) {
					best = c.distance;
					a = c.a;
					b = c.b;
				}
			}
		}
		if (a < 0) pass(a, b);
		if (a < 0) break;
		merge(a, b);
		if (live % 512 == 0) {
			common->Printf("VQ: has %d entries to process\n", live);
			if (session) session->UpdateScreen(true);
		}
	}
	auto copyRow = [&](int row, int v) {
		for (int k = 0; k < dimension; k++) codebook[row][k] = vec[size_t(v) * dim + size_t(k)];
	};
	int row = 0, first = -1, last = -1;
	for (int v = 0; v < numEntries && row < 256; v++) {
		if (!inUse[size_t(v)]) continue;
		if (first < 0) first = v;
		last = v;
		copyRow(row++, v);
	}
	common->Printf("First vq = %d\n ", first);
	common->Printf("last vq = %d\n", last);
	common->Printf("VQ took %i msec\n", int(sys->Core_RealMicroseconds() / 1000 - startMs));
}

void codec::FileFormFromCodebooks(unsigned char *file) {
	for (int e = 0; e < 256; e++) {
		const double *row = codebook2[e];
		float u = 0.0f, v = 0.0f;
		for (int p = 0; p < 4; p++) {
			const float r = float(row[3 * p]), g = float(row[3 * p + 1]), b = float(row[3 * p + 2]);
			file[6 * e + p] = ClampByte(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
			u += float(-0.16874 * r - 0.33126 * g + 0.5 * b);
			v += float(0.5 * r - 0.41869 * g - 0.08131 * b);
		}
		file[6 * e + 4] = ClampByte(0.25 * u + 128.5);
		file[6 * e + 5] = ClampByte(0.25 * v + 128.5);
	}
	for (int e = 0; e < 256; e++) {
		for (int q = 0; q < 4; q++) {
			double quadrant[12];
			const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
			for (int p = 0; p < 4; p++) {
				const int pixel = (qy + (p >> 1)) * 4 + qx + (p & 1);
				for (int c = 0; c < 3; c++) quadrant[3 * p + c] = double(static_cast<unsigned char>(codebook4[e][3 * pixel + c] + 0.5));
			}
			file[256 * 6 + 4 * e + q] = static_cast<unsigned char>(BestCodeword(quadrant, 12, codebook2));
		}
	}
}

// The coder works with the colours a player shows: the entries go back to
// RGB through the player's own conversion.
void codec::CodebooksFromFileForm(const unsigned char *file) {
	if (ROQ_YY_tab[255] == 0) {
		kaCinematic::InitCinematic();
	}
	for (int e = 0; e < 256; e++) {
		for (int p = 0; p < 4; p++) {
			const uint32_t rgb = yuv_to_rgb24(file[6 * e + p], file[6 * e + 4], file[6 * e + 5]);
			for (int c = 0; c < 3; c++) codebook2[e][3 * p + c] = double((rgb >> (8 * c)) & 0xff);
		}
	}
	for (int e = 0; e < 256; e++) {
		for (int q = 0; q < 4; q++) {
			const double *entry = codebook2[file[256 * 6 + 4 * e + q]];
			const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
			for (int p = 0; p < 4; p++) {
				const int pixel = (qy + (p >> 1)) * 4 + qx + (p & 1);
				for (int c = 0; c < 3; c++) codebook4[e][3 * pixel + c] = entry[3 * p + c];
			}
		}
	}
}

bool codec::ReadCache(const char *name, unsigned char *file) {
	common->Printf("trying %s\n", name);
	kaFile *f = fileSystem->OpenFileRead(name);
	const bool whole = f && f->Length() == ROQ_CODEBOOK_BYTES && f->Read(file, ROQ_CODEBOOK_BYTES) == ROQ_CODEBOOK_BYTES;
	if (f) fileSystem->CloseFile(f);
	if (!whole) {
		common->Printf("failed....\n");
		common->Printf("segment: making %s\n", name);
	}
	return whole;
}

void codec::WriteCache(const char *name, const unsigned char *file) {
	kaFile *f = fileSystem->OpenFileWrite(name, "fs_savepath");
	if (!f) {
		// the cache only saves time; the video does not need it
		common->Warning("segment: cannot write %s", name);
		return;
	}
	common->Printf("made up %d entries\n", ROQ_CODEBOOK_BYTES);
	f->Write(file, ROQ_CODEBOOK_BYTES);
	fileSystem->CloseFile(f);
	common->Printf("finished write\n");
}

void codec::Segment() {
	unsigned char file[4096] = {};
	const kaStr cacheName = kaStr(theRoQ->CurrentFilename()) + ".cb";
	if (!ReadCache(cacheName.c_str(), file)) {
		memset(codebook2, 0, sizeof(codebook2));
		memset(codebook4, 0, sizeof(codebook4));
		std::vector<unsigned char> training;
		std::vector<float> weights;
		unsigned char block[16 * 4];
		for (int i = 0; i < numQuadCels; i++) {
			const quadcel &cell = qStatus[size_t(i)];
			if (cell.size != 8 || cell.rmse < TRAINING_FLOOR) continue;
			if (int(weights.size()) + 4 > MAX_TRAINING_VECTORS) {
				common->Error("segment: frame too large for the codebook training\n");
			}
			for (int q = 0; q < 4; q++) {
				GetData(block, 4, cell.xat + 4 * (q & 1), cell.yat + 4 * (q >> 1), *image);
				for (int p = 0; p < 16; p++) training.insert(training.end(), block + 4 * p, block + 4 * p + 3);
				weights.push_back(cell.rmse == NOT_EVALUATED ? 1.0f : cell.rmse);
			}
		}
		common->Printf("segment: %d 4x4 cels to vq\n", int(weights.size()));
		VQ(int(weights.size()), dimension4, training.data(), weights.data(), codebook4, true);

		training.clear();
		for (int e = 0; e < 256; e++) {
			for (int q = 0; q < 4; q++) {
				const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
				for (int p = 0; p < 4; p++) {
					const int pixel = (qy + (p >> 1)) * 4 + qx + (p & 1);
					for (int c = 0; c < 3; c++) training.push_back(static_cast<unsigned char>(codebook4[e][3 * pixel + c]));
				}
			}
		}
		weights.assign(1024, 1.0f);
		common->Printf("segment: %d 2x2 cels to vq\n", 1024);
		VQ(1024, dimension2, training.data(), weights.data(), codebook2, false);
		FileFormFromCodebooks(file);
		WriteCache(cacheName.c_str(), file);
	}
	CodebooksFromFileForm(file);
	theRoQ->WriteCodeBook(file);
}
