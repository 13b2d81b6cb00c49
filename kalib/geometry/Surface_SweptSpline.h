// kaSurface_SweptSpline: a triangle surface made by sweeping a cross-section curve
// along a path curve. Both are four-component splines: x, y and z give the
// position and w goes into the texture coordinates. The cross-section lies in the
// plane of a frame that follows the path with the least rotation.
//
// Tessellate(ns, nw) makes ns path samples times nw cross-section samples: vertex
// i * nw + j is cross-section sample j placed at path sample i. Sample counts are
// expected to be at least 2 along an open curve and at least 1 along a closed one.
#pragma once

#include "kalib/geometry/Surface.h"
#include "kalib/math/Curve.h"
#include "kalib/math/Matrix.h"

class kaSurface_SweptSpline : public kaSurface {
public:
	kaSurface_SweptSpline() : spline(nullptr), sweptSpline(nullptr) {}
	~kaSurface_SweptSpline();
	// The curves are owned, so the surface is not copied.
	kaSurface_SweptSpline(const kaSurface_SweptSpline &) = delete;
	kaSurface_SweptSpline &operator=(const kaSurface_SweptSpline &) = delete;

	// Take ownership of the path and of the cross-section, deleting the curve replaced.
	void SetSpline(kaCurve_Spline<kaVec4> *spline);
	void SetSweptSpline(kaCurve_Spline<kaVec4> *sweptSpline);
	// The cross-section becomes a closed loop inside the square of half-size
	// radius, its w running from 0 towards 1 along the loop.
	void SetSweptCircle(const float radius);

	// Rebuilds vertices, indexes and edges; without both curves the surface is emptied.
	void Tessellate(const int splineSubdivisions, const int sweptSplineSubdivisions);

	// Moves a frame along dir with the least rotation: its third row becomes dir
	// normalised and the first row follows the turn of the third. The frames may be
	// the same matrix.
	void GetFrame(const kaMat3 &previousFrame, const kaVec3 dir, kaMat3 &newFrame);

protected:
	kaCurve_Spline<kaVec4> *spline;
	kaCurve_Spline<kaVec4> *sweptSpline;
};
