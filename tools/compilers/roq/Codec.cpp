#include "tools/compilers/roq/Codec.h"

#include <algorithm>
#include <array>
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

namespace {

// The length of a pixel difference as the clustering measures it, the squared
// length q times InvSqrt16(q): for the squared lengths below 65536 from a
// table, the few longer ones computed.
class PixelLengths {
public:
	PixelLengths() : table(65536) {
		for (int q = 0; q < 65536; q++) table[size_t(q)] = q > 0 ? Computed(q) : 0.0f;
	}
	float Of(int q) const { return q < 65536 ? table[size_t(q)] : Computed(q); }

private:
	static float Computed(int q) { return float(q) * kaMath::InvSqrt16(float(q)); }
	std::vector<float> table;
};

// The vectors of one clustering and the pairs it merges. Each vector in use
// keeps its nearest later partner inside the window a pass compares it with
// (first index on ties), so that a pass reads the partners in index order
// instead of comparing every pair again, and a merge updates only the
// vectors whose partner or window it touched. Partners are exact distances,
// so a pass finds the pairs a full comparison finds.
class Merger {
public:
	Merger(int numEntries, int dimension, const unsigned char *vectors, const float *weights, bool optimize,
		const PixelLengths &lengths)
		: lengths(lengths), count(numEntries), dim(size_t(dimension)), pixels(dimension / 3), optimize(optimize),
		  inUse(size_t(numEntries), 1), weight(weights, weights + numEntries),
		  vec(vectors, vectors + size_t(numEntries) * size_t(dimension)), partner(size_t(numEntries), -1),
		  partnerDistance(size_t(numEntries), 1e30), colourSums(size_t(numEntries)) {
		live = numEntries;
		for (int v = 0; v < numEntries; v++) SumColours(v);
	}

	int Live() const { return live; }
	const unsigned char *Vector(int v) const { return vec.data() + size_t(v) * dim; }
	bool InUse(int v) const { return inUse[size_t(v)] != 0; }

	// Byte-identical vectors leave use; the first of each kind takes the
	// weights of the others in index order.
	void DropDuplicates() {
		std::vector<int> order(static_cast<size_t>(count));
		for (int v = 0; v < count; v++) order[size_t(v)] = v;
		std::sort(order.begin(), order.end(), [&](int x, int y) {
			const int c = memcmp(Vector(x), Vector(y), dim);
			return c != 0 ? c < 0 : x < y;
		});
		for (size_t k = 0; k < order.size();) {
			const int first = order[k];
			size_t next = k + 1;
			for (; next < order.size() && memcmp(Vector(first), Vector(order[next]), dim) == 0; next++) {
				inUse[size_t(order[next])] = 0;
				weight[size_t(first)] += weight[size_t(order[next])];
				live--;
			}
			k = next;
		}
	}

	// A pass: the running best pair over the vectors in index order, each
	// improvement appended to the candidates. The last candidate is the
	// closest pair of all.
	void Pass() {
		Partners();
		candidates.clear();
		double best = 1e30;
		for (int i = 0; i < count; i++) {
			if (inUse[size_t(i)] && partner[size_t(i)] >= 0 && partnerDistance[size_t(i)] < best) {
				best = partnerDistance[size_t(i)];
				candidates.push_back({i, partner[size_t(i)], best});
			}
		}
	}

	// The closest candidate whose two vectors are still in use.
	bool FromCandidates(int &a, int &b) const {
		double best = 1e300;
		a = b = -1;
		for (const candidate_t &c : candidates) {
			if (inUse[size_t(c.a)] && inUse[size_t(c.b)] && c.distance < best) {
				best = c.distance;
				a = c.a;
				b = c.b;
			}
		}
		return a >= 0;
	}

	bool Closest(int &a, int &b) const {
		if (candidates.empty()) return false;
		a = candidates.back().a;
		b = candidates.back().b;
		return true;
	}

	// b (after a) becomes the weighted mean of the two and a leaves use.
	void Merge(int a, int b) {
		const float wa = weight[size_t(a)], wb = weight[size_t(b)];
		const unsigned char *va = Vector(a);
		unsigned char *vb = vec.data() + size_t(b) * dim;
		for (size_t k = 0; k < dim; k++) vb[k] = static_cast<unsigned char>((wa * va[k] + wb * vb[k]) / (wa + wb) + 0.5f);
		weight[size_t(b)] = wa + wb;
		SumColours(b);
		inUse[size_t(a)] = 0;
		live--;
		if (partnerReach < 0) return;  // no pass yet
		Update(a, b);
		if (Reach() != partnerReach) Widen();
	}

private:
	struct candidate_t {
		int a, b;
		double distance;
	};

	// The partners after a leaves use and b changes. A vector pairs only
	// inside its window, so the vectors paired with a or b, or with b in
	// reach, lie at most one reach before them.
	void Update(int a, int b) {
		const int from = partnerReach >= count ? 0 : std::max(0, a - partnerReach);
		for (int i = from; i < b; i++) {
			if (!inUse[size_t(i)]) continue;
			if (partner[size_t(i)] == a || partner[size_t(i)] == b) {
				Rescan(i);
			} else if (b < Last(i)) {
				const double d = Distance(i, b, partnerDistance[size_t(i)]);
				if (d < partnerDistance[size_t(i)] || (d == partnerDistance[size_t(i)] && b < partner[size_t(i)])) {
					partnerDistance[size_t(i)] = d;
					partner[size_t(i)] = b;
				}
			}
		}
		Rescan(b);
	}

	// The windows have grown: each partner is compared with the vectors the
	// window now adds after the old end, which come later and so replace it
	// only when strictly nearer.
	void Widen() {
		const int oldReach = partnerReach;
		partnerReach = Reach();
		for (int i = 0; i < count; i++) {
			if (!inUse[size_t(i)]) continue;
			const int from = oldReach >= count ? count : std::min(count, i + oldReach + 1);
			Compare(i, from, Last(i));
		}
	}

	// How far after a vector the pass looks: the whole set unless optimized,
	// else a window that widens as the vectors in use thin out.
	int Reach() const {
		if (!optimize) return count;
		return live > 8192 ? 32 : live > 4096 ? 64 : live > 2048 ? 128 : live > 1024 ? 256 : live > 512 ? 512 : count;
	}
	int Last(int i) const { return partnerReach >= count ? count : std::min(count, i + partnerReach + 1); }

	void SumColours(int v) {
		std::array<int, 3> &sums = colourSums[size_t(v)];
		sums = {0, 0, 0};
		for (size_t k = 0; k < dim; k++) sums[k % 3] += Vector(v)[k];
	}

	// Sum of the pixels' distances times both weights; the sum is abandoned,
	// or not started, once it can no longer come under `within`: a value
	// above `within` is returned then.
	double Distance(int i, int j, double within) const {
		const double wij = double(weight[size_t(i)]) * double(weight[size_t(j)]);
		const double limit = within / wij;
		// The pixels' distances add up to at least the length of the
		// difference of the colour sums (the triangle inequality); the
		// lengths measured fall short of true ones by less than 1.1e-5.
		const std::array<int, 3> &si = colourSums[size_t(i)], &sj = colourSums[size_t(j)];
		const double dr = si[0] - sj[0], dg = si[1] - sj[1], db = si[2] - sj[2];
		if ((dr * dr + dg * dg + db * db) * 0.9998 > limit * limit) return 2.0 * within + 1.0;
		const unsigned char *a = Vector(i), *b = Vector(j);
		double sum = 0.0;
		for (int p = 0; p < pixels; p++) {
			int q = 0;
			for (int c = 0; c < 3; c++) {
				const int d = int(a[3 * p + c]) - int(b[3 * p + c]);
				q += d * d;
			}
			sum += double(lengths.Of(q));
			if (sum > limit) break;
		}
		return sum * double(weight[size_t(i)]) * double(weight[size_t(j)]);
	}

	void Rescan(int i) {
		partner[size_t(i)] = -1;
		partnerDistance[size_t(i)] = 1e30;
		Compare(i, i + 1, Last(i));
	}

	// The partner of i replaced by a strictly nearer vector from..last - 1.
	void Compare(int i, int from, int last) {
		for (int j = from; j < last; j++) {
			if (!inUse[size_t(j)]) continue;
			const double d = Distance(i, j, partnerDistance[size_t(i)]);
			if (d < partnerDistance[size_t(i)]) {
				partnerDistance[size_t(i)] = d;
				partner[size_t(i)] = j;
			}
		}
	}

	// Every partner found, at the first pass.
	void Partners() {
		if (partnerReach >= 0) return;
		partnerReach = Reach();
		for (int i = 0; i < count; i++) {
			if (inUse[size_t(i)]) Rescan(i);
		}
	}

	const PixelLengths &lengths;
	const int count;
	const size_t dim;
	const int pixels;
	const bool optimize;
	int live = 0;
	int partnerReach = -1;
	std::vector<uint8_t> inUse;
	std::vector<float> weight;
	std::vector<unsigned char> vec;  // merged pairs become their weighted mean
	std::vector<int> partner;
	std::vector<double> partnerDistance;
	std::vector<candidate_t> candidates;
	std::vector<std::array<int, 3>> colourSums;  // R, G and B over the pixels of each vector
};

}  // namespace

// Weighted pairwise merging until 256 vectors remain. Without optimize every
// merge takes the closest pair of all; with it, merges are taken from the
// candidates of the last pass until none is left whose two vectors are both
// in use.
void codec::VQ(int numEntries, int dimension, const unsigned char *vectors, const float *weights,
	double (*codebook)[64], bool optimize) {
	const int64_t startMs = sys->Core_RealMicroseconds() / 1000;
	if (numEntries <= 256) {
		for (int v = 0; v < numEntries; v++) {
			for (int k = 0; k < dimension; k++) codebook[v][k] = vectors[size_t(v) * size_t(dimension) + size_t(k)];
		}
		return;
	}
	static const PixelLengths lengths;
	Merger merger(numEntries, dimension, vectors, weights, optimize, lengths);
	merger.DropDuplicates();
	common->Printf("VQ: has %d entries to process\n", merger.Live());
	while (merger.Live() > 256) {
		int a = -1, b = -1;
		if (!optimize || !merger.FromCandidates(a, b)) {
			merger.Pass();
			if (!merger.Closest(a, b)) break;
		}
		merger.Merge(a, b);
		if (merger.Live() % 512 == 0) {
			common->Printf("VQ: has %d entries to process\n", merger.Live());
			if (session) session->UpdateScreen(true);
		}
	}
	int row = 0, first = -1, last = -1;
	for (int v = 0; v < numEntries && row < 256; v++) {
		if (!merger.InUse(v)) continue;
		if (first < 0) first = v;
		last = v;
		for (int k = 0; k < dimension; k++) codebook[row][k] = merger.Vector(v)[k];
		row++;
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
	search2.Build(codebook2, 12);
	for (int e = 0; e < 256; e++) {
		for (int q = 0; q < 4; q++) {
			uint8_t quadrant[12];
			const int qx = 2 * (q & 1), qy = 2 * (q >> 1);
			for (int p = 0; p < 4; p++) {
				const int pixel = (qy + (p >> 1)) * 4 + qx + (p & 1);
				for (int c = 0; c < 3; c++) quadrant[3 * p + c] = static_cast<unsigned char>(codebook4[e][3 * pixel + c] + 0.5);
			}
			file[256 * 6 + 4 * e + q] = static_cast<unsigned char>(search2.Nearest(quadrant));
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
	search2.Build(codebook2, 12);
	search4.Build(codebook4, 48);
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
