// The generic processor: plain single-threaded code that defines the results of
// every kernel, and the named kinds of processor that the host's feature bits can
// select. Those add no operation of their own and so run the generic code.
//
// The inner loops run over contiguous arrays and keep each accumulation order as
// separate partial sums, so that the compiler can vectorise them without changing a
// result.
#pragma once

#include "kalib/math/Simd.h"

// Declares one override for each kernel: array arithmetic, comparisons, matrix work, animation and
// surface derivation, shadow vertices and sound. The kernels whose bodies appear here keep no
// state between calls; data passes only through the caller's arrays, and several update them in
// place. Some calls build on others: joints are blended, turned into matrices and multiplied down
// the hierarchy before they skin vertices, and the sums left by DeriveTangents are made unit
// length by NormalizeTangents. In sound, up-sampled floats are mixed additively and clamped to
// shorts last.
class kaSIMD_Generic : public kaSIMDProcessor {
public:
	const char *GetName() const override;

	void Add(float *dst, const float constant, const float *src, const int count) override;
	void Add(float *dst, const float *src0, const float *src1, const int count) override;
	void Sub(float *dst, const float constant, const float *src, const int count) override;
	void Sub(float *dst, const float *src0, const float *src1, const int count) override;
	void Mul(float *dst, const float constant, const float *src, const int count) override;
	void Mul(float *dst, const float *src0, const float *src1, const int count) override;
	void Div(float *dst, const float constant, const float *src, const int count) override;
	void Div(float *dst, const float *src0, const float *src1, const int count) override;
	void MulAdd(float *dst, const float constant, const float *src, const int count) override;
	void MulAdd(float *dst, const float *src0, const float *src1, const int count) override;
	void MulSub(float *dst, const float constant, const float *src, const int count) override;
	void MulSub(float *dst, const float *src0, const float *src1, const int count) override;

	void Dot(float *dst, const kaVec3 &constant, const kaVec3 *src, const int count) override;
	void Dot(float *dst, const kaVec3 &constant, const kaPlane *src, const int count) override;
	void Dot(float *dst, const kaVec3 &constant, const kaDrawVert *src, const int count) override;
	void Dot(float *dst, const kaPlane &constant, const kaVec3 *src, const int count) override;
	void Dot(float *dst, const kaPlane &constant, const kaPlane *src, const int count) override;
	void Dot(float *dst, const kaPlane &constant, const kaDrawVert *src, const int count) override;
	void Dot(float *dst, const kaVec3 *src0, const kaVec3 *src1, const int count) override;
	void Dot(float &dot, const float *src1, const float *src2, const int count) override;

	void CmpGT(byte *dst, const float *src0, const float constant, const int count) override;
	void CmpGT(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) override;
	void CmpGE(byte *dst, const float *src0, const float constant, const int count) override;
	void CmpGE(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) override;
	void CmpLT(byte *dst, const float *src0, const float constant, const int count) override;
	void CmpLT(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) override;
	void CmpLE(byte *dst, const float *src0, const float constant, const int count) override;
	void CmpLE(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) override;

	void MinMax(float &min, float &max, const float *src, const int count) override;
	void MinMax(kaVec2 &min, kaVec2 &max, const kaVec2 *src, const int count) override;
	void MinMax(kaVec3 &min, kaVec3 &max, const kaVec3 *src, const int count) override;
	void MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const int count) override;
	void MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const int *indexes, const int count) override;
	void MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const short *indexes, const int count) override;

	void Clamp(float *dst, const float *src, const float min, const float max, const int count) override;
	void ClampMin(float *dst, const float *src, const float min, const int count) override;
	void ClampMax(float *dst, const float *src, const float max, const int count) override;

	void Memcpy(void *dst, const void *src, const int count) override;
	void Memset(void *dst, const int val, const int count) override;

	void Zero16(float *dst, const int count) override;
	void Negate16(float *dst, const int count) override;
	void Copy16(float *dst, const float *src, const int count) override;
	void Add16(float *dst, const float *src1, const float *src2, const int count) override;
	void Sub16(float *dst, const float *src1, const float *src2, const int count) override;
	void Mul16(float *dst, const float *src1, const float constant, const int count) override;
	void AddAssign16(float *dst, const float *src, const int count) override;
	void SubAssign16(float *dst, const float *src, const int count) override;
	void MulAssign16(float *dst, const float constant, const int count) override;

	void MatX_MultiplyVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) override;
	void MatX_MultiplyAddVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) override;
	void MatX_MultiplySubVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) override;
	void MatX_TransposeMultiplyVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) override;
	void MatX_TransposeMultiplyAddVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) override;
	void MatX_TransposeMultiplySubVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) override;
	void MatX_MultiplyMatX(kaMatX &dst, const kaMatX &m1, const kaMatX &m2) override;
	void MatX_TransposeMultiplyMatX(kaMatX &dst, const kaMatX &m1, const kaMatX &m2) override;
	void MatX_LowerTriangularSolve(const kaMatX &L, float *x, const float *b, const int n, int skip) override;
	void MatX_LowerTriangularSolveTranspose(const kaMatX &L, float *x, const float *b, const int n) override;
	bool MatX_LDLTFactor(kaMatX &mat, kaVecX &invDiag, const int n) override;

	// Updates joints in place, only at the entries that index names. Four joints are read before
	// any is written back, so a joint named twice is blended once if both fall in the same group
	// of four and twice if they don't; keep the entries distinct.
	void BlendJoints(kaJointQuat *joints, const kaJointQuat *blendJoints, const float lerp, const int *index, const int numJoints) override;
	void ConvertJointQuatsToJointMats(kaJointMat *jointMats, const kaJointQuat *jointQuats, const int numJoints) override;
	void ConvertJointMatsToJointQuats(kaJointQuat *jointQuats, const kaJointMat *jointMats, const int numJoints) override;
	// Both ends of the range are included. Going upward means the parent is already final when a
	// child is multiplied by it. Each parents[i] is used directly as a subscript, so a root with a
	// negative parent must stay outside the range.
	void TransformJoints(kaJointMat *jointMats, const int *parents, const int firstJoint, const int lastJoint) override;
	// Runs from lastJoint down, so that each child is divided by its parent while the parent still
	// holds its full transform; upward order would divide by an already reduced matrix.
	void UntransformJoints(kaJointMat *jointMats, const int *parents, const int firstJoint, const int lastJoint) override;
	// index holds pairs: a byte offset into joints, not a joint number, then a flag that is
	// nonzero on a vertex's last weight. Flags 0, 1, 1 give the first vertex two weights and the
	// second one. The flags alone end the inner loop, as numWeights is not read. Only xyz is
	// written.
	void TransformVerts(kaDrawVert *verts, const int numVerts, const kaJointMat *joints, const kaVec4 *weights, const int *index, const int numWeights) override;
	// For plane k, bit k is set when distance + radius has a clear sign bit, and bit 4 + k when
	// distance - radius is negative. With radius 1, a distance of 0.5 sets both and 3 sets only
	// bit k. totalOr is overwritten, and is 0 for no vertices.
	void TracePointCull(byte *cullBits, byte &totalOr, const float radius, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) override;
	void DecalPointCull(byte *cullBits, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) override;
	// A set bit means outside here, the opposite sense to DecalPointCull. Distances 1.25 and 0.5
	// become the texture coordinates and give 4, since only 1 - 1.25 is negative.
	void OverlayPointCull(byte *cullBits, kaVec2 *texCoords, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) override;
	void DeriveTriPlanes(kaPlane *planes, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) override;
	void DeriveTriPlanes(kaPlane *planes, const kaDrawVert *verts, const int numVerts, const short *indexes, const int numIndexes) override;
	// A vertex's first triangle overwrites its old frame, so nothing need be cleared beforehand;
	// vertices that no triangle names keep theirs. The per-vertex flags live on the stack, which
	// bounds numVerts.
	void DeriveTangents(kaPlane *planes, kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) override;
	void DeriveTangents(kaPlane *planes, kaDrawVert *verts, const int numVerts, const short *indexes, const int numIndexes) override;
	void DeriveUnsmoothedTangents(kaDrawVert *verts, const dominantTri_s *dominantTris, const int numVerts) override;
	// The normal must be scaled first, because removing its component from each tangent relies on
	// unit length. The two tangents are not made perpendicular to each other.
	void NormalizeTangents(kaDrawVert *verts, const int numVerts) override;
	void CreateTextureSpaceLightVectors(kaVec3 *lightVectors, const kaVec3 &lightOrigin, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) override;
	void CreateSpecularTextureCoords(kaVec4 *texCoords, const kaVec3 &lightOrigin, const kaVec3 &viewOrigin, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) override;
	// Only vertices whose vertRemap entry is 0 on entry are emitted, as a point and its offset
	// from the light. Entries 0, 1, 0 become 0, 1, 2 and the result is 4, the number of vectors
	// written.
	int CreateShadowCache(kaVec4 *vertexCache, int *vertRemap, const kaVec3 &lightOrigin, const kaDrawVert *verts, const int numVerts) override;
	int CreateVertexProgramShadowCache(kaVec4 *vertexCache, const kaDrawVert *verts, const int numVerts) override;

	// numSamples counts values over all channels. Stereo at 22050 turns L0 R0 L1 R1 into L0 R0 L0
	// R0 L1 R1 L1 R1, so dest needs room for twice the input, and four times at 11025. An
	// unsupported rate returns false with dest untouched.
	bool UpSamplePCMToOutput(float *dest, const short *pcm, const int numSamples, const int frequency, const int numChannels) override;
	bool UpSampleOGGToOutput(float *dest, const float *const *ogg, const int numSamples, const int frequency, const int numChannels) override;
	// Adds to mixBuffer, so the caller sets its starting contents. The first frame uses lastV and
	// the last stops one step short of currentV, which lets the next call start from there without
	// a jump.
	void MixSoundTwoSpeakerMono(float *mixBuffer, const float *samples, const int numSamples, const float lastV[2], const float currentV[2]) override;
	void MixSoundTwoSpeakerStereo(float *mixBuffer, const float *samples, const int numSamples, const float lastV[2], const float currentV[2]) override;
	void MixSoundSixSpeakerMono(float *mixBuffer, const float *samples, const int numSamples, const float lastV[6], const float currentV[6]) override;
	void MixSoundSixSpeakerStereo(float *mixBuffer, const float *samples, const int numSamples, const float lastV[6], const float currentV[6]) override;
	// Clamping comes before the conversion because a float beyond the integer range has no defined
	// result: 40000 gives 32767, and -1.7 gives -1.
	void MixedSoundToSamples(short *samples, const float *mixBuffer, const int numSamples) override;
};

// The empty bodies inherit GetName as well, so these kinds report the generic name.
class kaSIMD_SSE : public kaSIMD_Generic {};
class kaSIMD_SSE2 : public kaSIMD_SSE {};
class kaSIMD_AltiVec : public kaSIMD_Generic {};
