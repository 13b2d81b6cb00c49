// The vector kernels of the engine (array arithmetic, comparisons, bounds, matrix
// products and factorisation steps, skinning, culling bits, triangle planes and
// tangent frames, shadow-volume vertices, sound up-sampling and mixing) behind one
// abstract interface. Every caller reaches them through the global SIMDProcessor;
// kaSIMD creates the implementations, picks one from the processor-feature bits the
// host reports and destroys them at shutdown.
//
// Counts are ints; a count of 0 or less reads and writes nothing unless a kernel
// says otherwise. The kernels keep no state of their own.
#pragma once

#include "kalib/Lib.h"  // byte

class kaVec2;
class kaVec3;
class kaVec4;
class kaPlane;
class kaVecX;
class kaMatX;
class kaDrawVert;
class kaJointQuat;
class kaJointMat;
struct dominantTri_s;

// Frames in one mix of the sound system's mix buffer.
const int MIXBUFFER_SAMPLES = 4096;

class kaSIMDProcessor {
public:
	kaSIMDProcessor() : processorId(0) {}
	virtual ~kaSIMDProcessor() {}

	// The processor-feature bits recorded when this processor was chosen.
	int processorId;

	virtual const char *GetName() const = 0;

	// Element-wise arithmetic: dst[i] = constant op src[i], or src0[i] op src1[i].
	virtual void Add(float *dst, const float constant, const float *src, const int count) = 0;
	virtual void Add(float *dst, const float *src0, const float *src1, const int count) = 0;
	virtual void Sub(float *dst, const float constant, const float *src, const int count) = 0;
	virtual void Sub(float *dst, const float *src0, const float *src1, const int count) = 0;
	virtual void Mul(float *dst, const float constant, const float *src, const int count) = 0;
	virtual void Mul(float *dst, const float *src0, const float *src1, const int count) = 0;
	virtual void Div(float *dst, const float constant, const float *src, const int count) = 0;
	virtual void Div(float *dst, const float *src0, const float *src1, const int count) = 0;
	// dst[i] += constant * src[i] in double precision, rounded once when stored.
	virtual void MulAdd(float *dst, const float constant, const float *src, const int count) = 0;
	// dst[i] += src0[i] * src1[i] in single precision.
	virtual void MulAdd(float *dst, const float *src0, const float *src1, const int count) = 0;
	virtual void MulSub(float *dst, const float constant, const float *src, const int count) = 0;
	virtual void MulSub(float *dst, const float *src0, const float *src1, const int count) = 0;

	// Dot products in single precision, x term first; a plane's distance term is added last.
	virtual void Dot(float *dst, const kaVec3 &constant, const kaVec3 *src, const int count) = 0;
	virtual void Dot(float *dst, const kaVec3 &constant, const kaPlane *src, const int count) = 0;
	virtual void Dot(float *dst, const kaVec3 &constant, const kaDrawVert *src, const int count) = 0;
	virtual void Dot(float *dst, const kaPlane &constant, const kaVec3 *src, const int count) = 0;
	virtual void Dot(float *dst, const kaPlane &constant, const kaPlane *src, const int count) = 0;
	virtual void Dot(float *dst, const kaPlane &constant, const kaDrawVert *src, const int count) = 0;
	virtual void Dot(float *dst, const kaVec3 *src0, const kaVec3 *src1, const int count) = 0;
	// The sum of src1[i] * src2[i]; from four terms on it is the four-way double sum.
	virtual void Dot(float &dot, const float *src1, const float *src2, const int count) = 0;

	// dst[i] = 1 or 0; the bitNum forms OR the result into bit bitNum of dst[i].
	virtual void CmpGT(byte *dst, const float *src0, const float constant, const int count) = 0;
	virtual void CmpGT(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) = 0;
	virtual void CmpGE(byte *dst, const float *src0, const float constant, const int count) = 0;
	virtual void CmpGE(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) = 0;
	virtual void CmpLT(byte *dst, const float *src0, const float constant, const int count) = 0;
	virtual void CmpLT(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) = 0;
	virtual void CmpLE(byte *dst, const float *src0, const float constant, const int count) = 0;
	virtual void CmpLE(byte *dst, const byte bitNum, const float *src0, const float constant, const int count) = 0;

	// Bounds start at +/- kaMath::INFINITY, so empty input leaves min 1e30 and max -1e30.
	virtual void MinMax(float &min, float &max, const float *src, const int count) = 0;
	virtual void MinMax(kaVec2 &min, kaVec2 &max, const kaVec2 *src, const int count) = 0;
	virtual void MinMax(kaVec3 &min, kaVec3 &max, const kaVec3 *src, const int count) = 0;
	virtual void MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const int count) = 0;
	virtual void MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const int *indexes, const int count) = 0;
	virtual void MinMax(kaVec3 &min, kaVec3 &max, const kaDrawVert *src, const short *indexes, const int count) = 0;

	virtual void Clamp(float *dst, const float *src, const float min, const float max, const int count) = 0;
	virtual void ClampMin(float *dst, const float *src, const float min, const int count) = 0;
	virtual void ClampMax(float *dst, const float *src, const float max, const int count) = 0;

	// count bytes; the regions of Memcpy must not overlap.
	virtual void Memcpy(void *dst, const void *src, const int count) = 0;
	virtual void Memset(void *dst, const int val, const int count) = 0;

	// For the padded 16-byte aligned storage of kaVecX and kaMatX; exactly count elements.
	virtual void Zero16(float *dst, const int count) = 0;
	virtual void Negate16(float *dst, const int count) = 0;
	virtual void Copy16(float *dst, const float *src, const int count) = 0;
	virtual void Add16(float *dst, const float *src1, const float *src2, const int count) = 0;
	virtual void Sub16(float *dst, const float *src1, const float *src2, const int count) = 0;
	virtual void Mul16(float *dst, const float *src1, const float constant, const int count) = 0;
	virtual void AddAssign16(float *dst, const float *src, const int count) = 0;
	virtual void SubAssign16(float *dst, const float *src, const int count) = 0;
	virtual void MulAssign16(float *dst, const float constant, const int count) = 0;

	// Products of the general matrix and vector; destinations keep their size and
	// only their first numRows (numColumns for the transposed forms) elements change.
	virtual void MatX_MultiplyVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) = 0;
	virtual void MatX_MultiplyAddVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) = 0;
	virtual void MatX_MultiplySubVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) = 0;
	virtual void MatX_TransposeMultiplyVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) = 0;
	virtual void MatX_TransposeMultiplyAddVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) = 0;
	virtual void MatX_TransposeMultiplySubVecX(kaVecX &dst, const kaMatX &mat, const kaVecX &vec) = 0;
	// dst (already m1.rows x m2.columns, or m1.columns x m2.columns) = m1 m2, or m1^T m2.
	virtual void MatX_MultiplyMatX(kaMatX &dst, const kaMatX &m1, const kaMatX &m2) = 0;
	virtual void MatX_TransposeMultiplyMatX(kaMatX &dst, const kaMatX &m1, const kaMatX &m2) = 0;
	// L x = b with the unit lower triangle of L; x[0 .. skip-1] are already solved.
	virtual void MatX_LowerTriangularSolve(const kaMatX &L, float *x, const float *b, const int n, int skip = 0) = 0;
	// L^T x = b with the same triangle.
	virtual void MatX_LowerTriangularSolveTranspose(const kaMatX &L, float *x, const float *b, const int n) = 0;
	// L D L^T of the leading n x n block in place; false at an exactly zero pivot.
	virtual bool MatX_LDLTFactor(kaMatX &mat, kaVecX &invDiag, const int n) = 0;

	// Joints: blending, conversion between the two forms, and moving a range of joints
	// between parent-relative and model space (parents come before their children).
	virtual void BlendJoints(kaJointQuat *joints, const kaJointQuat *blendJoints, const float lerp, const int *index, const int numJoints) = 0;
	virtual void ConvertJointQuatsToJointMats(kaJointMat *jointMats, const kaJointQuat *jointQuats, const int numJoints) = 0;
	virtual void ConvertJointMatsToJointQuats(kaJointQuat *jointQuats, const kaJointMat *jointMats, const int numJoints) = 0;
	virtual void TransformJoints(kaJointMat *jointMats, const int *parents, const int firstJoint, const int lastJoint) = 0;
	virtual void UntransformJoints(kaJointMat *jointMats, const int *parents, const int firstJoint, const int lastJoint) = 0;
	// Skins the positions from the weight stream: per weight a kaVec4 (offset times
	// weight, weight) and an index pair (byte offset of the joint matrix, 1 on the
	// vertex's last weight). numWeights is not needed to walk the stream.
	virtual void TransformVerts(kaDrawVert *verts, const int numVerts, const kaJointMat *joints, const kaVec4 *weights, const int *index, const int numWeights) = 0;
	// Cull bits of the vertices against planes.
	virtual void TracePointCull(byte *cullBits, byte &totalOr, const float radius, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) = 0;
	virtual void DecalPointCull(byte *cullBits, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) = 0;
	virtual void OverlayPointCull(byte *cullBits, kaVec2 *texCoords, const kaPlane *planes, const kaDrawVert *verts, const int numVerts) = 0;
	// Surface derivation from triangle lists.
	virtual void DeriveTriPlanes(kaPlane *planes, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) = 0;
	virtual void DeriveTriPlanes(kaPlane *planes, const kaDrawVert *verts, const int numVerts, const short *indexes, const int numIndexes) = 0;
	virtual void DeriveTangents(kaPlane *planes, kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) = 0;
	virtual void DeriveTangents(kaPlane *planes, kaDrawVert *verts, const int numVerts, const short *indexes, const int numIndexes) = 0;
	virtual void DeriveUnsmoothedTangents(kaDrawVert *verts, const dominantTri_s *dominantTris, const int numVerts) = 0;
	virtual void NormalizeTangents(kaDrawVert *verts, const int numVerts) = 0;
	virtual void CreateTextureSpaceLightVectors(kaVec3 *lightVectors, const kaVec3 &lightOrigin, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) = 0;
	virtual void CreateSpecularTextureCoords(kaVec4 *texCoords, const kaVec3 &lightOrigin, const kaVec3 &viewOrigin, const kaDrawVert *verts, const int numVerts, const int *indexes, const int numIndexes) = 0;
	// Shadow-volume vertices, two kaVec4 per vertex; the result is the number written.
	virtual int CreateShadowCache(kaVec4 *vertexCache, int *vertRemap, const kaVec3 &lightOrigin, const kaDrawVert *verts, const int numVerts) = 0;
	virtual int CreateVertexProgramShadowCache(kaVec4 *vertexCache, const kaDrawVert *verts, const int numVerts) = 0;

	// Sample data to mixer floats (16-bit scale) at 44100 Hz by repeating each frame
	// 4, 2 or 1 times for 11025, 22050 or 44100 Hz; numSamples counts input values.
	// Any other frequency writes nothing and gives false.
	virtual bool UpSamplePCMToOutput(float *dest, const short *pcm, const int numSamples, const int frequency, const int numChannels) = 0;
	virtual bool UpSampleOGGToOutput(float *dest, const float *const *ogg, const int numSamples, const int frequency, const int numChannels) = 0;
	// Add one sound of MIXBUFFER_SAMPLES frames to the mix buffer with each speaker's
	// volume ramped from lastV to currentV.
	virtual void MixSoundTwoSpeakerMono(float *mixBuffer, const float *samples, const int numSamples, const float lastV[2], const float currentV[2]) = 0;
	virtual void MixSoundTwoSpeakerStereo(float *mixBuffer, const float *samples, const int numSamples, const float lastV[2], const float currentV[2]) = 0;
	virtual void MixSoundSixSpeakerMono(float *mixBuffer, const float *samples, const int numSamples, const float lastV[6], const float currentV[6]) = 0;
	virtual void MixSoundSixSpeakerStereo(float *mixBuffer, const float *samples, const int numSamples, const float lastV[6], const float currentV[6]) = 0;
	// Clamped to -32768 .. 32767, truncated toward zero in between.
	virtual void MixedSoundToSamples(short *samples, const float *mixBuffer, const int numSamples) = 0;
};

// The active processor; every kernel call goes through it.
extern kaSIMDProcessor *SIMDProcessor;

class kaSIMD {
public:
	// Creates the generic processor and makes it the active one. Until the next
	// Shutdown a later call changes nothing: the program's benchmarks and tests
	// each start the processors they use, and one started by another keeps the
	// processor chosen for it.
	static void Init();
	// Chooses the processor from the host's feature bits (the generic one when
	// forced) and prints "<module> using <name> for SIMD processing" when the active
	// processor changes. A processor once chosen is kept for later unforced calls.
	static void InitProcessor(const char *module, bool forceGeneric);
	// Destroys the processors; SIMDProcessor is null afterwards.
	static void Shutdown();

	// The always-present generic processor, and the one chosen by the first unforced
	// InitProcessor (null until then; it may be the generic object itself).
	static kaSIMDProcessor *generic;
	static kaSIMDProcessor *processor;
};
