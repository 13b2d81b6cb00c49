// The generic joint, skinning, culling and surface-derivation kernels.
//
// Products and sums are in single precision and dot products add the x, y and z
// terms in that order; the bit-trick inverse square root normalises the derived
// frames, so a zero-length vector comes out as zero, never NaN.
#include "kalib/math/Simd_Generic.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kalib/geometry/DominantTri.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Lanes.h"
#include "kalib/math/MatX.h"
#include "kalib/math/Plane.h"

// ---------------------------------------------------------------------------
// Joints

namespace {

// Four joints blended together in the compiler's generic vectors: one lane a
// joint, lane by lane on a target without a vector unit, the same operations
// either way. Every step is the one kaQuat::Slerp, kaMath and kaVec3::Lerp
// take, in the same order; where they branch, both sides are computed and the
// lane takes the one they would, so each lane comes out to the bit as the
// scalar forms give it.
const int BLEND_LANES = 4;

struct BlendLanes {
	laneFloat_t from[4], to[4];  // quaternion components x, y, z, w
	laneFloat_t t0[3], t1[3];    // translations
};

using kaLanes::Splat;

laneInt_t Bits(laneFloat_t f) {
	return (laneInt_t)f;
}

laneFloat_t Floats(laneInt_t i) {
	return (laneFloat_t)i;
}

// a where the mask is set, else b
laneFloat_t Select(laneInt_t mask, laneFloat_t a, laneFloat_t b) {
	return Floats((mask & Bits(a)) | (~mask & Bits(b)));
}

laneFloat_t Abs(laneFloat_t f) {
	return Floats(Bits(f) & 0x7FFFFFFF);
}

// kaMath::SinApprox
laneFloat_t LaneSin(laneFloat_t a) {
	// kaMath's floor of a / TWO_PI: beyond 2^23 every float is whole
	const laneFloat_t q = a / kaMath::TWO_PI;
	const laneInt_t whole = ~(Abs(q) < 8388608.0f);
	const laneFloat_t inRange = Select(whole, Splat(0.0f), q);
	const laneFloat_t t = __builtin_convertvector(__builtin_convertvector(inRange, laneInt_t), laneFloat_t);
	const laneFloat_t floor = Select(whole, q, t - Floats((t > inRange) & Bits(Splat(1.0f))));
	a -= floor * kaMath::TWO_PI;
	const laneInt_t pastHalf = a > kaMath::HALF_PI;
	const laneInt_t lastQuarter = a > kaMath::PI + kaMath::HALF_PI;
	a = Select(lastQuarter, a - kaMath::TWO_PI, Select(pastHalf, kaMath::PI - a, a));
	const laneFloat_t s = a * a;
	return a * (1.0f + s * (-0.16666667f + s * (0.008333332f + s * (-1.98409e-4f + s * (2.7526e-6f + s * -2.39e-8f)))));
}

// kaMath::ATanApprox
laneFloat_t LaneATan(laneFloat_t y, laneFloat_t x) {
	const laneInt_t steep = Abs(y) > Abs(x);
	const laneFloat_t a = Select(steep, x, y) / Select(steep, y, x);
	const laneFloat_t s = a * a;
	const laneFloat_t p = 1.0f + s * (-0.33333147f + s * (0.19993551f + s * (-0.142089f + s * (0.10656264f +
		s * (-0.07528964f + s * (0.042909615f + s * (-0.016165737f + s * 0.0028662258f)))))));
	const laneFloat_t r = a * p;
	// r - HALF_PI where a's sign bit is set is r + (-HALF_PI)
	const laneFloat_t halfPi = Floats(Bits(Splat(kaMath::HALF_PI)) | (Bits(a) & int32_t(0x80000000u)));
	return Select(steep, -r + halfPi, r);
}

// Slerp and Lerp for 0 < lerp < 1; the results replace to and t1.
void BlendLaneSet(BlendLanes &b, const float lerp) {
	laneFloat_t *to = b.to;
	const laneFloat_t *from = b.from;
	const laneInt_t same = (from[0] == to[0]) & (from[1] == to[1]) & (from[2] == to[2]) & (from[3] == to[3]);
	laneFloat_t cosom = from[0] * to[0] + from[1] * to[1] + from[2] * to[2] + from[3] * to[3];
	// the shorter of the two arcs between the orientations
	const laneInt_t flip = cosom < 0.0f;
	cosom = Select(flip, -cosom, cosom);
	laneFloat_t target[4];
	for (int c = 0; c < 4; c++) {
		target[c] = Select(flip, -to[c], to[c]);
	}
	const laneInt_t far = (1.0f - cosom) > 1e-6f;
	const laneFloat_t square = 1.0f - cosom * cosom;
	laneFloat_t sinom;
	for (int k = 0; k < BLEND_LANES; k++) {
		sinom[k] = kaMath::InvSqrt(square[k]);
	}
	const laneFloat_t omega = LaneATan(square * sinom, cosom);
	const laneFloat_t scale0 = Select(far, LaneSin((1.0f - lerp) * omega) * sinom, Splat(1.0f - lerp));
	const laneFloat_t scale1 = Select(far, LaneSin(lerp * omega) * sinom, Splat(lerp));
	for (int c = 0; c < 4; c++) {
		// equal quaternions give the target as it is
		to[c] = Select(same, to[c], scale0 * from[c] + scale1 * target[c]);
	}
	for (int c = 0; c < 3; c++) {
		b.t1[c] = b.t0[c] + lerp * (b.t1[c] - b.t0[c]);
	}
}

}  // namespace

void kaSIMD_Generic::BlendJoints(kaJointQuat *joints, const kaJointQuat *blendJoints, const float lerp, const int *index, const int numJoints) {
	if (!(lerp > 0.0f && lerp < 1.0f)) {
		// the ends (and a NaN) as Slerp and Lerp give them
		for (int i = 0; i < numJoints; i++) {
			const int j = index[i];
			joints[j].q.Slerp(joints[j].q, blendJoints[j].q, lerp);
			joints[j].t.Lerp(joints[j].t, blendJoints[j].t, lerp);
		}
		return;
	}
	BlendLanes b;
	for (int first = 0; first < numJoints; first += BLEND_LANES) {
		const int count = numJoints - first < BLEND_LANES ? numJoints - first : BLEND_LANES;
		for (int k = 0; k < BLEND_LANES; k++) {
			// unused lanes repeat the last joint; they are not written back
			const int j = index[first + (k < count ? k : count - 1)];
			for (int c = 0; c < 4; c++) {
				b.from[c][k] = joints[j].q[c];
				b.to[c][k] = blendJoints[j].q[c];
			}
			for (int c = 0; c < 3; c++) {
				b.t0[c][k] = joints[j].t[c];
				b.t1[c][k] = blendJoints[j].t[c];
			}
		}
		BlendLaneSet(b, lerp);
		for (int k = 0; k < count; k++) {
			const int j = index[first + k];
			for (int c = 0; c < 4; c++) {
				joints[j].q[c] = b.to[c][k];
			}
			for (int c = 0; c < 3; c++) {
				joints[j].t[c] = b.t1[c][k];
			}
		}
	}
}

void kaSIMD_Generic::ConvertJointQuatsToJointMats(kaJointMat *jointMats, const kaJointQuat *jointQuats, const int numJoints) {
	for (int i = 0; i < numJoints; i++) {
		const kaMat3 m = jointQuats[i].q.ToMat3();
		float *jm = jointMats[i].ToFloatPtr();
		// the joint matrix holds the rotation transposed, the translation in column 3
		for (int r = 0; r < 3; r++) {
			jm[r * 4 + 0] = m[0][r];
			jm[r * 4 + 1] = m[1][r];
			jm[r * 4 + 2] = m[2][r];
			jm[r * 4 + 3] = jointQuats[i].t[r];
		}
	}
}

void kaSIMD_Generic::ConvertJointMatsToJointQuats(kaJointQuat *jointQuats, const kaJointMat *jointMats, const int numJoints) {
	for (int i = 0; i < numJoints; i++) {
		jointQuats[i] = jointMats[i].ToJointQuat();
	}
}

void kaSIMD_Generic::TransformJoints(kaJointMat *jointMats, const int *parents, const int firstJoint, const int lastJoint) {
	for (int i = firstJoint; i <= lastJoint; i++) {
		assert( parents[i] < i );
		jointMats[i] *= jointMats[parents[i]];
	}
}

void kaSIMD_Generic::UntransformJoints(kaJointMat *jointMats, const int *parents, const int firstJoint, const int lastJoint) {
	for (int i = lastJoint; i >= firstJoint; i--) {
		assert( parents[i] < i );
		jointMats[i] /= jointMats[parents[i]];
	}
}

// ---------------------------------------------------------------------------
// Skinning

// Row r of the joint matrix times the weight, x term first.
static inline float WeightedRow(const float *m, const kaVec4 &w) {
	return m[0] * w.x + m[1] * w.y + m[2] * w.z + m[3] * w.w;
}

void kaSIMD_Generic::TransformVerts(kaDrawVert *verts, const int numVerts, const kaJointMat *joints, const kaVec4 *weights, const int *index, const int) {
	const byte *jointBytes = reinterpret_cast<const byte *>(joints);
	int j = 0;
	for (int v = 0; v < numVerts; v++) {
		const float *m = reinterpret_cast<const float *>(jointBytes + index[j * 2]);
		float x = WeightedRow(m, weights[j]);
		float y = WeightedRow(m + 4, weights[j]);
		float z = WeightedRow(m + 8, weights[j]);
		while (index[j * 2 + 1] == 0) {
			j++;
			m = reinterpret_cast<const float *>(jointBytes + index[j * 2]);
			x += WeightedRow(m, weights[j]);
			y += WeightedRow(m + 4, weights[j]);
			z += WeightedRow(m + 8, weights[j]);
		}
		j++;
		verts[v].xyz.Set(x, y, z);
	}
}

// ---------------------------------------------------------------------------
// Cull bits

static inline float PlaneDistance(const kaPlane &p, const kaVec3 &v) {
	return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}

static inline byte SignBit(float f) {
	return byte(kaMath::FloatBits(f) >> 31);
}

void kaSIMD_Generic::TracePointCull(byte *cullBits, byte &totalOr, const float radius, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) {
	byte any = 0;
	for (int i = 0; i < numVerts; i++) {
		byte bits = 0;
		for (int k = 0; k < 4; k++) {
			const float d = PlaneDistance(planes[k], verts[i].xyz);
			bits |= byte((SignBit(d + radius) ^ 1) << k);
			bits |= byte(SignBit(d - radius) << (4 + k));
		}
		cullBits[i] = bits;
		any |= bits;
	}
	totalOr = any;
}

void kaSIMD_Generic::DecalPointCull(byte *cullBits, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) {
	for (int i = 0; i < numVerts; i++) {
		byte bits = 0;
		for (int k = 0; k < 6; k++) {
			bits |= byte((SignBit(PlaneDistance(planes[k], verts[i].xyz)) ^ 1) << k);
		}
		cullBits[i] = bits;
	}
}

void kaSIMD_Generic::OverlayPointCull(byte *cullBits, kaVec2 *texCoords, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) {
	for (int i = 0; i < numVerts; i++) {
		const float d0 = PlaneDistance(planes[0], verts[i].xyz);
		const float d1 = PlaneDistance(planes[1], verts[i].xyz);
		texCoords[i].Set(d0, d1);
		cullBits[i] = byte(SignBit(d0) | (SignBit(d1) << 1) | (SignBit(1.0f - d0) << 2) | (SignBit(1.0f - d1) << 3));
	}
}

// ---------------------------------------------------------------------------
// Triangle planes and tangent frames

// Cleared flags of numVerts bytes on the stack; numVerts is above 0.
#define KA_VERTEX_FLAGS( used, numVerts ) \
	byte *used = nullptr; \
	assert( (numVerts * sizeof( used[0] ))<KA_MAX_ALLOCA_SIZE ); \
	used = static_cast<byte *>( alloca( size_t( numVerts ) ) ); \
	memset( used, 0, size_t( numVerts ) )

namespace {

// The unit normal (d1 x d0 scaled by the bit-trick inverse square root) and the
// plane through a with it.
inline kaPlane TrianglePlane(const kaVec3 &a, const kaVec3 &d0, const kaVec3 &d1) {
	float nx = d1.y * d0.z - d1.z * d0.y;
	float ny = d1.z * d0.x - d1.x * d0.z;
	float nz = d1.x * d0.y - d1.y * d0.x;
	const float f = kaMath::InvSqrtFast(nx * nx + ny * ny + nz * nz);
	nx *= f;
	ny *= f;
	nz *= f;
	return kaPlane(nx, ny, nz, -(nx * a.x + ny * a.y + nz * a.z));
}

template <class Index>
void DeriveTriPlanesFrom(kaPlane *planes, const kaDrawVert *verts, const Index *indexes, const int numIndexes) {
	for (int i = 0; i + 2 < numIndexes; i += 3) {
		const kaVec3 &a = verts[indexes[i]].xyz;
		const kaVec3 &b = verts[indexes[i + 1]].xyz;
		const kaVec3 &c = verts[indexes[i + 2]].xyz;
		*planes++ = TrianglePlane(a, b - a, c - a);
	}
}

// A corner's first triangle sets its frame, the later ones add to it.
inline void AccumulateFrame(kaDrawVert &v, bool first, const kaVec3 &n, const kaVec3 &t0, const kaVec3 &t1) {
	if (first) {
		v.normal = n;
		v.tangents[0] = t0;
		v.tangents[1] = t1;
	} else {
		v.normal += n;
		v.tangents[0] += t0;
		v.tangents[1] += t1;
	}
}

template <class Index>
void DeriveTangentsFrom(kaPlane *planes, kaDrawVert *verts, const int numVerts, const Index *indexes, const int numIndexes) {
	if (numVerts <= 0) {
		return;
	}
	KA_VERTEX_FLAGS( used, numVerts );
	for (int i = 0; i + 2 < numIndexes; i += 3) {
		const Index corner[3] = { indexes[i], indexes[i + 1], indexes[i + 2] };
		const kaDrawVert &a = verts[corner[0]], &b = verts[corner[1]], &c = verts[corner[2]];
		const kaVec3 d0 = b.xyz - a.xyz, d1 = c.xyz - a.xyz;
		const float d0s = b.st.x - a.st.x, d0t = b.st.y - a.st.y;
		const float d1s = c.st.x - a.st.x, d1t = c.st.y - a.st.y;

		const kaPlane plane = TrianglePlane(a.xyz, d0, d1);
		*planes++ = plane;

		const float area = d0s * d1t - d0t * d1s;
		kaVec3 t0(d0.x * d1t - d0t * d1.x, d0.y * d1t - d0t * d1.y, d0.z * d1t - d0t * d1.z);
		kaVec3 t1(d0s * d1.x - d0.x * d1s, d0s * d1.y - d0.y * d1s, d0s * d1.z - d0.z * d1s);
		float f0 = kaMath::InvSqrtFast(t0.x * t0.x + t0.y * t0.y + t0.z * t0.z);
		float f1 = kaMath::InvSqrtFast(t1.x * t1.x + t1.y * t1.y + t1.z * t1.z);
		// a mirrored texture mapping turns both tangents round
		if (kaMath::SignBitSet(area)) {
			f0 = -f0;
			f1 = -f1;
		}
		t0 *= f0;
		t1 *= f1;

		for (int k = 0; k < 3; k++) {
			const int v = corner[k];
			AccumulateFrame(verts[v], !used[v], plane.Normal(), t0, t1);
			used[v] = 1;
		}
	}
}

inline float Dot3(const kaVec3 &a, const kaVec3 &b) {
	return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Calls f(i) for every vertex that the indexes name, once each, in vertex order.
template <class F>
void ForUsedVertices(const int numVerts, const int *indexes, const int numIndexes, F f) {
	if (numVerts <= 0) {
		return;
	}
	KA_VERTEX_FLAGS( used, numVerts );
	for (int i = 0; i < numIndexes; i++) {
		used[indexes[i]] = 1;
	}
	for (int i = 0; i < numVerts; i++) {
		if (used[i]) {
			f(i);
		}
	}
}

}  // namespace

void kaSIMD_Generic::DeriveTriPlanes(kaPlane *planes, const kaDrawVert *verts, const int, const int *indexes, const int numIndexes) {
	DeriveTriPlanesFrom(planes, verts, indexes, numIndexes);
}

void kaSIMD_Generic::DeriveTriPlanes(kaPlane *planes, const kaDrawVert *verts, const int, const short *indexes, const int numIndexes) {
	DeriveTriPlanesFrom(planes, verts, indexes, numIndexes);
}

void kaSIMD_Generic::DeriveTangents(kaPlane *planes, kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) {
	DeriveTangentsFrom(planes, verts, numVerts, indexes, numIndexes);
}

void kaSIMD_Generic::DeriveTangents(kaPlane *planes, kaDrawVert *verts, const int numVerts, const short *indexes, const int numIndexes) {
	DeriveTangentsFrom(planes, verts, numVerts, indexes, numIndexes);
}

void kaSIMD_Generic::DeriveUnsmoothedTangents(kaDrawVert *verts, const dominantTri_s *dominantTris, const int numVerts) {
	for (int i = 0; i < numVerts; i++) {
		kaDrawVert &a = verts[i];
		const kaDrawVert &b = verts[dominantTris[i].vert2];
		const kaDrawVert &c = verts[dominantTris[i].vert3];
		const float *s = dominantTris[i].normalizationScale;
		const kaVec3 d0 = b.xyz - a.xyz, d1 = c.xyz - a.xyz;
		const float d0t = b.st.y - a.st.y, d1t = c.st.y - a.st.y;

		const kaVec3 n(s[2] * (d1.y * d0.z - d1.z * d0.y), s[2] * (d1.z * d0.x - d1.x * d0.z),
			s[2] * (d1.x * d0.y - d1.y * d0.x));
		const kaVec3 t0(s[0] * (d0.x * d1t - d1.x * d0t), s[0] * (d0.y * d1t - d1.y * d0t),
			s[0] * (d0.z * d1t - d1.z * d0t));
		const kaVec3 t1(s[1] * (t0.y * n.z - t0.z * n.y), s[1] * (t0.z * n.x - t0.x * n.z),
			s[1] * (t0.x * n.y - t0.y * n.x));
		a.normal = n;
		a.tangents[0] = t0;
		a.tangents[1] = t1;
	}
}

void kaSIMD_Generic::NormalizeTangents(kaDrawVert *verts, const int numVerts) {
	for (int i = 0; i < numVerts; i++) {
		kaVec3 &n = verts[i].normal;
		n *= kaMath::InvSqrtFast(Dot3(n, n));
		for (int k = 0; k < 2; k++) {
			kaVec3 &t = verts[i].tangents[k];
			const float d = Dot3(t, n);
			t.Set(t.x - d * n.x, t.y - d * n.y, t.z - d * n.z);
			t *= kaMath::InvSqrtFast(Dot3(t, t));
		}
	}
}

void kaSIMD_Generic::CreateTextureSpaceLightVectors(kaVec3 *lightVectors, const kaVec3 &lightOrigin, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) {
	ForUsedVertices(numVerts, indexes, numIndexes, [&](int i) {
		const kaDrawVert &v = verts[i];
		const kaVec3 l = lightOrigin - v.xyz;
		lightVectors[i].Set(Dot3(l, v.tangents[0]), Dot3(l, v.tangents[1]), Dot3(l, v.normal));
	});
}

void kaSIMD_Generic::CreateSpecularTextureCoords(kaVec4 *texCoords, const kaVec3 &lightOrigin, const kaVec3 &viewOrigin, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) {
	ForUsedVertices(numVerts, indexes, numIndexes, [&](int i) {
		const kaDrawVert &v = verts[i];
		kaVec3 l = lightOrigin - v.xyz, e = viewOrigin - v.xyz;
		l *= kaMath::InvSqrtFast(Dot3(l, l));
		e *= kaMath::InvSqrtFast(Dot3(e, e));
		const kaVec3 h = e + l;
		texCoords[i].Set(Dot3(h, v.tangents[0]), Dot3(h, v.tangents[1]), Dot3(h, v.normal), 1.0f);
	});
}

// ---------------------------------------------------------------------------
// Shadow volumes

int kaSIMD_Generic::CreateShadowCache(kaVec4 *vertexCache, int *vertRemap, const kaVec3 &lightOrigin, const kaDrawVert *verts, const int numVerts) {
	int out = 0;
	for (int i = 0; i < numVerts; i++) {
		if (vertRemap[i] != 0) {
			continue;
		}
		const kaVec3 &p = verts[i].xyz;
		vertexCache[out].Set(p.x, p.y, p.z, 1.0f);
		vertexCache[out + 1].Set(p.x - lightOrigin.x, p.y - lightOrigin.y, p.z - lightOrigin.z, 0.0f);
		vertRemap[i] = out;
		out += 2;
	}
	return out;
}

int kaSIMD_Generic::CreateVertexProgramShadowCache(kaVec4 *vertexCache, const kaDrawVert *verts, const int numVerts) {
	for (int i = 0; i < numVerts; i++) {
		const kaVec3 &p = verts[i].xyz;
		vertexCache[i * 2].Set(p.x, p.y, p.z, 1.0f);
		vertexCache[i * 2 + 1].Set(p.x, p.y, p.z, 0.0f);
	}
	return numVerts > 0 ? numVerts * 2 : 0;
}
