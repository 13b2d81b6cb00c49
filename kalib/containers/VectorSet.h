// Welding of near-equal vectors through a hash over a grid of boxes spanning
// the bounds given to Init. kaVectorSet is a list of vectors that returns the
// index of a stored vector within epsilon of the one sought, or appends it;
// kaVectorSubset does the same over an array that the caller owns, yielding a
// remap table. A lookup reads the box of the position shifted down by half a
// box and its upper neighbours on every axis: with epsilon at most half a box,
// these cover every vector that can match.
//
// Vectors outside the bounds are filed in the nearest border box; they are
// still found, only their boxes grow crowded.
#pragma once

#include <cassert>

#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/math/Math.h"

// The grid and hash shared by both forms.
template <class type, int dimension>
class kaVectorGrid {
public:
	kaVectorGrid() : hash(Power(16), 128), gridSize(16) {
		for (int i = 0; i < dimension; i++) {
			gridInvCell[i] = 0.0f;
			boxHalfSize[i] = 0.0f;
		}
	}

	// gridSize is a power of two.
	void InitGrid(const type &mins, const type &maxs, int gridSize, int initialSize);

	// The index of the first candidate within epsilon of v, or -1. candidate(i)
	// gives the vector filed as index i.
	template <class Candidate>
	int Find(const type &v, float epsilon, Candidate candidate) const;
	// Files index as the vector v.
	void File(const type &v, int index) {
		int boxes[dimension];
		Boxes(v, false, boxes);
		hash.Add(Key(boxes, 0), index);
	}

private:
	kaHashIndex hash;
	type mins;
	type maxs;
	int gridSize;
	float gridInvCell[dimension];
	float boxHalfSize[dimension];

	int Power(int n) const {
		int p = 1;
		for (int i = 0; i < dimension; i++) {
			p *= n;
		}
		return p;
	}
	// The boxes of v on every axis, or of v shifted down by half a box.
	void Boxes(const type &v, bool halfBoxDown, int *boxes) const;
	// The hash key of the boxes, moved up by one on the axes whose bit is set in corner.
	int Key(const int *boxes, int corner) const {
		int key = 0;
		for (int i = 0; i < dimension; i++) {
			key = key * gridSize + boxes[i] + ((corner >> i) & 1);
		}
		return key;
	}
	static int BoxCoordinate(float cells, int gridSize);
};

template <class type, int dimension>
void kaVectorGrid<type, dimension>::InitGrid(const type &mins, const type &maxs, int gridSize, int initialSize) {
	hash.Clear(Power(gridSize), initialSize);
	this->mins = mins;
	this->maxs = maxs;
	this->gridSize = gridSize;
	for (int i = 0; i < dimension; i++) {
		const float boxSize = (maxs[i] - mins[i]) / gridSize;
		gridInvCell[i] = 1.0f / boxSize;
		boxHalfSize[i] = boxSize * 0.5f;
	}
}

// Truncated toward zero and held to the grid, which keeps the keys of
// neighbouring positions at most one box apart also outside the bounds.
template <class type, int dimension>
int kaVectorGrid<type, dimension>::BoxCoordinate(float cells, int gridSize) {
	if (!(cells >= 0.0f)) {
		return 0;
	}
	if (cells >= float(gridSize - 1)) {
		return gridSize - 1;
	}
	return int(cells);
}

template <class type, int dimension>
void kaVectorGrid<type, dimension>::Boxes(const type &v, bool halfBoxDown, int *boxes) const {
	for (int i = 0; i < dimension; i++) {
		const float halfBox = halfBoxDown ? boxHalfSize[i] : 0.0f;
		boxes[i] = BoxCoordinate((v[i] - mins[i] - halfBox) * gridInvCell[i], gridSize);
	}
}

template <class type, int dimension>
template <class Candidate>
int kaVectorGrid<type, dimension>::Find(const type &v, float epsilon, Candidate candidate) const {
	for (int i = 0; i < dimension; i++) {
		assert( epsilon <= boxHalfSize[i] );
	}
	int boxes[dimension];
	Boxes(v, true, boxes);
	for (int corner = 0; corner < (1 << dimension); corner++) {
		const int key = Key(boxes, corner);
		for (int j = hash.First(key); j >= 0; j = hash.Next(j)) {
			const type &stored = candidate(j);
			int i = 0;
			while (i < dimension && kaMath::Fabs(stored[i] - v[i]) <= epsilon) {
				i++;
			}
			if (i == dimension) {
				return j;
			}
		}
	}
	return -1;
}

template <class type, int dimension>
class kaVectorSet : public kaList<type> {
public:
	// Empties the set and sets its grid: gridSize boxes per axis between mins
	// and maxs (a power of two), room for initialSize vectors.
	void Init(const type &mins, const type &maxs, int gridSize, int initialSize) {
		kaList<type>::AssureSize(initialSize);
		kaList<type>::SetNum(0, false);
		grid.InitGrid(mins, maxs, gridSize, initialSize);
	}
	// The index of a stored vector within epsilon of v in every component, or
	// of v after appending it. epsilon is at most half a box.
	int FindVector(const type &v, float epsilon) {
		const int found = grid.Find(v, epsilon, [this](int i) -> const type & { return (*this)[i]; });
		if (found >= 0) {
			return found;
		}
		grid.File(v, kaList<type>::Num());
		return kaList<type>::Append(v);
	}

private:
	kaVectorGrid<type, dimension> grid;
};

template <class type, int dimension>
class kaVectorSubset {
public:
	void Init(const type &mins, const type &maxs, int gridSize, int initialSize) {
		grid.InitGrid(mins, maxs, gridSize, initialSize);
	}
	// The index of an earlier vector of vectorList within epsilon of
	// vectorList[vectorNum], or vectorNum after filing it. Call it for the
	// array's vectors in order, from index 0.
	int FindVector(const type *vectorList, int vectorNum, float epsilon) {
		const int found = grid.Find(vectorList[vectorNum], epsilon,
			[vectorList](int i) -> const type & { return vectorList[i]; });
		if (found >= 0) {
			return found;
		}
		grid.File(vectorList[vectorNum], vectorNum);
		return vectorNum;
	}

private:
	kaVectorGrid<type, dimension> grid;
};
