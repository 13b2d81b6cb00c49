#include "kalib/geometry/Surface_SweptSpline.h"

namespace {

// The time of sample k of a curve with that many segments between its samples: a
// closed curve's samples share its whole period, an open curve's reach its last key.
// A lone sample of an open curve sits at time 0.
float SampleTime(const kaCurve_Spline<kaVec4> &curve, int k, int segments) {
	const float period =
		curve.GetTime(curve.GetNumValues() - 1) - curve.GetTime(0) + curve.GetCloseTime();
	return segments > 0 ? period * float(k) / float(segments) : 0.0f;
}

// An open curve has one segment fewer than samples, a closed one as many.
// The position part of a curve value (a copy: the value is a kaVec4, not a kaVec3).
kaVec3 Position(const kaVec4 &v) {
	return kaVec3(v.x, v.y, v.z);
}

int Segments(const kaCurve_Spline<kaVec4> &curve, int samples) {
	return curve.GetBoundaryType() == kaCurve_Spline<kaVec4>::BT_CLOSED ? samples : samples - 1;
}

}  // namespace

kaSurface_SweptSpline::~kaSurface_SweptSpline() {
	delete spline;
	delete sweptSpline;
}

void kaSurface_SweptSpline::SetSpline(kaCurve_Spline<kaVec4> *splineIn) {
	if (spline != splineIn) {
		delete spline;
	}
	spline = splineIn;
}

void kaSurface_SweptSpline::SetSweptSpline(kaCurve_Spline<kaVec4> *sweptSplineIn) {
	if (sweptSpline != sweptSplineIn) {
		delete sweptSpline;
	}
	sweptSpline = sweptSplineIn;
}

void kaSurface_SweptSpline::SetSweptCircle(const float radius) {
	// control points on the corners of the square: a smooth loop inside it
	kaCurve_NURBS<kaVec4> *nurbs = new kaCurve_NURBS<kaVec4>();
	nurbs->Clear();
	nurbs->AddValue(0.0f, kaVec4(radius, radius, 0.0f, 0.00f));
	nurbs->AddValue(100.0f, kaVec4(-radius, radius, 0.0f, 0.25f));
	nurbs->AddValue(200.0f, kaVec4(-radius, -radius, 0.0f, 0.50f));
	nurbs->AddValue(300.0f, kaVec4(radius, -radius, 0.0f, 0.75f));
	nurbs->SetBoundaryType(kaCurve_Spline<kaVec4>::BT_CLOSED);
	nurbs->SetCloseTime(100.0f);
	SetSweptSpline(nurbs);
}

void kaSurface_SweptSpline::GetFrame(const kaMat3 &previousFrame, const kaVec3 dir, kaMat3 &newFrame) {
	kaVec3 d = dir;
	d.Normalize();
	kaVec3 axis = d.Cross(previousFrame[2]);
	axis.Normalize();
	const float cosine = previousFrame[2] * d;
	const float angle = kaMath::ACos(cosine);

	// the rotation that turns the previous third row onto d, applied to the first row
	const float c = cosf(angle * 0.5f);
	const float s = kaMath::Sqrt(1.0f - c * c);
	const float x = axis.x * s, y = axis.y * s, z = axis.z * s, w = c;
	kaMat3 rotation;
	rotation[0].Set(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y));
	rotation[1].Set(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x));
	rotation[2].Set(2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y));
	const kaVec3 turned = previousFrame[0] * rotation;

	newFrame[2] = d;
	newFrame[1] = d.Cross(turned);
	newFrame[1].Normalize();
	newFrame[0] = newFrame[1].Cross(d);
	newFrame[0].Normalize();
}

void kaSurface_SweptSpline::Tessellate(const int splineSubdivisions, const int sweptSplineSubdivisions) {
	if (!spline || !sweptSpline) {
		FreeAll();
		return;
	}
	const int ns = splineSubdivisions, nw = sweptSplineSubdivisions;
	assert( ns >= 0 && nw >= 0 );
	verts.SetNum(ns * nw, false);

	// the cross-section samples wait in the last path row, which is written last
	kaDrawVert *samples = ns > 0 ? verts.Ptr() + (ns - 1) * nw : nullptr;
	const int q = Segments(*sweptSpline, nw);
	for (int j = 0; samples && j < nw; j++) {
		const float t = SampleTime(*sweptSpline, j, q);
		const kaVec4 value = sweptSpline->GetCurrentValue(t);
		samples[j].xyz = Position(value);
		samples[j].st[0] = value.w;
		samples[j].tangents[0] = Position(sweptSpline->GetCurrentFirstDerivative(t));
	}

	const int p = Segments(*spline, ns);
	kaMat3 frame = mat3_identity;
	for (int i = 0; i < ns; i++) {
		const float t = SampleTime(*spline, i, p);
		const kaVec4 position = spline->GetCurrentValue(t);
		const kaVec3 dir = Position(spline->GetCurrentFirstDerivative(t));
		GetFrame(frame, dir, frame);
		for (int j = 0; j < nw; j++) {
			const kaVec3 local = samples[j].xyz;
			const float s = samples[j].st[0];
			const kaVec3 tangent = samples[j].tangents[0];
			kaDrawVert &v = verts[i * nw + j];
			v.xyz = Position(position) + local * frame;
			v.st[0] = s;
			v.st[1] = position.w;
			v.tangents[0] = tangent * frame;
			v.tangents[1] = dir;
			v.normal = v.tangents[1].Cross(v.tangents[0]);
			v.normal.Normalize();
			v.color[0] = v.color[1] = v.color[2] = v.color[3] = 0;
		}
	}

	// two triangles per quad; closed curves join their last samples to their first
	indexes.SetNum(p > 0 && q > 0 ? 6 * p * q : 0, false);
	int *index = indexes.Ptr();
	for (int e = 0; e < p; e++) {
		const int e1 = (e + 1) % ns;
		for (int h = 0; h < q; h++) {
			const int h1 = (h + 1) % nw;
			*index++ = e * nw + h;
			*index++ = e * nw + h1;
			*index++ = e1 * nw + h1;
			*index++ = e1 * nw + h1;
			*index++ = e1 * nw + h;
			*index++ = e * nw + h;
		}
	}
	GenerateEdgeIndexes();
}
