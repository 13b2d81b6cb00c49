// kaPlaneSet: a list of planes kept in opposite pairs, so that planes 2k and
// 2k + 1 face each other and two plane numbers that differ only in the lowest
// bit name opposite planes. The even member is the one whose normal does not
// run along a negative axis. A hash on the distance from the origin, one key
// per 8 units (shared by a plane and its opposite), finds equal planes.
#pragma once

#include <cassert>
#include <cstdint>

#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/math/Math.h"
#include "kalib/math/Plane.h"

class kaPlaneSet : public kaList<kaPlane> {
public:
	// The index of a stored plane whose distance is within distEps (at most
	// 0.125) and whose normal components are each within normalEps; otherwise
	// the plane and its opposite are added and the plane's index is returned.
	int FindPlane(const kaPlane &plane, float normalEps, float distEps);
	// Empties the set and its hash.
	void Clear() {
		kaList<kaPlane>::Clear();
		hash.Free();
	}

private:
	kaHashIndex hash;

	// The distance bucket of d; far planes share the last one.
	static int DistanceKey(float d) {
		const float bucket = kaMath::Fabs(d) * 0.125f;
		return bucket < 1073741824.0f ? int(bucket) : 1073741824;
	}
};

inline int kaPlaneSet::FindPlane(const kaPlane &plane, float normalEps, float distEps) {
	assert( distEps <= 0.125f );
	const int key = DistanceKey(plane.d);
	for (int border = -1; border <= 1; border++) {
		for (int i = hash.First(key + border); i >= 0; i = hash.Next(i)) {
			if ((*this)[i].Compare(plane, normalEps, distEps)) {
				return i;
			}
		}
	}
	const int type = plane.Type();
	const bool negativeAxis = type >= PLANETYPE_NEGX && type <= PLANETYPE_NEGZ;
	const kaPlane &even = negativeAxis ? -plane : plane;
	hash.Add(key, Num());
	Append(even);
	hash.Add(key, Num());
	Append(-even);
	return negativeAxis ? Num() - 1 : Num() - 2;
}
