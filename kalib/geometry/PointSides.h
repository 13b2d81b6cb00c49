// The plane tests shared by the point sets of the geometry library (windings, 2D
// windings, triangle surfaces), over the signed distances of their points. Sign
// tests are on the IEEE sign bit, so -0 counts as behind.
#pragma once

#include "kalib/math/Plane.h"

// The smallest distance of points wholly in front, the largest (nearest) of points
// wholly behind, 0 as soon as both signs are seen; kaMath::INFINITY for no points.
// distance(i) is the signed distance of point i.
template <class DistanceOf>
float PlaneDistanceOfPoints(int numPoints, DistanceOf distance) {
	float min = kaMath::INFINITY;
	float max = -kaMath::INFINITY;
	for (int i = 0; i < numPoints; i++) {
		const float d = distance(i);
		if (d < min) {
			if (!kaMath::SignBitSet(max) && kaMath::SignBitSet(d)) {
				return 0.0f;
			}
			min = d;
		}
		if (d > max) {
			if (!kaMath::SignBitSet(d) && kaMath::SignBitSet(min)) {
				return 0.0f;
			}
			max = d;
		}
	}
	if (!kaMath::SignBitSet(min)) {
		return min;
	}
	if (kaMath::SignBitSet(max)) {
		return max;
	}
	return 0.0f;
}

// SIDE_CROSS as soon as points beyond epsilon on both sides are seen; otherwise
// SIDE_BACK, SIDE_FRONT or, with every point within epsilon (or none), SIDE_ON.
template <class DistanceOf>
int PlaneSideOfPoints(int numPoints, float epsilon, DistanceOf distance) {
	bool front = false;
	bool back = false;
	for (int i = 0; i < numPoints; i++) {
		const float d = distance(i);
		if (d < -epsilon) {
			if (front) {
				return SIDE_CROSS;
			}
			back = true;
		} else if (d > epsilon) {
			if (back) {
				return SIDE_CROSS;
			}
			front = true;
		}
	}
	if (back) {
		return SIDE_BACK;
	}
	if (front) {
		return SIDE_FRONT;
	}
	return SIDE_ON;
}
