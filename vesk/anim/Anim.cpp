/*
 * Loads skeletal clips from md5anim text, poses joints from them and keeps the clips in a table by
 * file name. Loading runs header, hierarchy, frames in that order, because the header's counts
 * size and check all that follows; the root is then moved to the origin. Time queries first turn a
 * time into two frames, a weight and a cycle count, then read packed components over the base
 * frame. Joint names are held once in the global manager, and clips keep only indices into it,
 * which is also how a clip is matched to a model.
 */
#include "vesk/anim/Anim.h"

#include <climits>
#include <cstdarg>
#include <cstdint>

#include "kalib/services/FileSystem.h"
#include "kalib/Lexer.h"
#include "kalib/math/Simd.h"
#include "kalib/CmdArgs.h"
#include "renderer/models/Model.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/gamesys/GameCore.h"

kaAnimManager animationLib;
bool kaAnimManager::forceExport = false;

namespace {

// A clip that could match no mesh: the mesh reader refuses more joints.
const int ANIM_MAX_JOINTS = 21845;
// The fewest bytes a frame (its "frame n { }" and its bounds), a joint (its
// hierarchy line and base frame) and an animated component take in a file:
// counts that would need more than the file holds are refused before
// anything is sized by them.
const int MIN_FRAME_BYTES = 16;
const int MIN_JOINT_BYTES = 16;
const int MIN_COMPONENT_BYTES = 2;

const int TRANSLATION_BITS = ANIM_TX | ANIM_TY | ANIM_TZ;
const int ROTATION_BITS = ANIM_QX | ANIM_QY | ANIM_QZ;

// Each pass clears the lowest set bit, so the loop runs once per set bit: binary 101001 takes
// three passes.
int CountBits(int bits) {
	int n = 0;
	for (; bits; bits &= bits - 1) {
		n++;
	}
	return n;
}

// The lexer's error, which with the reader's flags ends the load by
// exception; the throw keeps a reader from going on should it return.
[[noreturn]] void LoadError(kaLexer &parser, const char *fmt, ...) KA_PRINTF_LIKE(2, 3);
void LoadError(kaLexer &parser, const char *fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	// The finished text goes through "%s" because it may hold names from the file, and a percent
	// sign in them must not be read as a format.
	parser.Error("%s", text);
	throw kaException(text);
}

// A count read from the header: refused unless within [min, max].
int ParseCount(kaLexer &parser, const char *keyword, int min, int64_t max, const char *message) {
	// The message is itself a format string and must take the refused value as its one %d.
	parser.ExpectTokenString(keyword);
	const int value = parser.ParseInt();
	if (value < min || value > max) {
		LoadError(parser, message, value);
	}
	return value;
}

// The file's whole text, freed when the load ends however it ends.
class kaFileText {
public:
	explicit kaFileText(const char *name) { length = fileSystem->ReadFile(name, &buffer); }
	~kaFileText() {
		if (buffer) {
			fileSystem->FreeFile(buffer);
		}
	}
	// A copy would free the same buffer a second time.
	kaFileText(const kaFileText &) = delete;
	kaFileText &operator=(const kaFileText &) = delete;
	bool Loaded() const { return buffer && length >= 0; }

	void *buffer = nullptr;
	int length = -1;
};

}  // namespace

// ------------------------------------------------------------ kaMD5Anim

kaMD5Anim::kaMD5Anim()
	: numFrames(0), frameRate(24), lengthMs(0), numJoints(0), numAnimatedComponents(0),
	  totalMovementDelta(0.0f, 0.0f, 0.0f), refCount(0) {}

kaMD5Anim::~kaMD5Anim() {
	Free();
}

// The reference count is left alone, since anims may still hold this clip. The name is cleared
// too, so callers that need it must put it back.
void kaMD5Anim::Free() {
	numFrames = 0;
	numJoints = 0;
	numAnimatedComponents = 0;
	frameRate = 24;
	lengthMs = 0;
	name = "";
	totalMovementDelta.Zero();
	hierarchy.Clear();
	bounds.Clear();
	baseFrame.Clear();
	frameComponents.Clear();
}

int kaMD5Anim::Allocated() const {
	return bounds.Allocated() + hierarchy.Allocated() + baseFrame.Allocated() + frameComponents.Allocated() +
		name.Allocated();
}

bool kaMD5Anim::Reload() {
	// The copy is needed twice over: Free clears the name here, and LoadAnim clears it again
	// before assigning from the pointer it was given, which therefore must not point into the
	// member.
	const kaStr filename = name;
	Free();
	// the manager finds the clip by its name, also when the file went away
	name = filename;
	return LoadAnim(filename.c_str());
}

bool kaMD5Anim::LoadAnim(const char *filename) {
	kaFileText file(filename);
	if (!file.Loaded()) {
		return false;
	}
	// Nothing is cleared until the file has been read, so a direct call for a missing file returns
	// false and leaves the clip as it was.
	Free();
	name = filename;
	kaLexer parser(LEXER_ALLOW_PATH_NAMES | LEXER_NO_STRING_ESCAPES | LEXER_NO_STRING_CONCAT);
	parser.LoadMemory(static_cast<const char *>(file.buffer), file.length, filename);
	try {
		ParseHeader(parser, file.length);
		ParseHierarchy(parser);
		ParseFrames(parser);
	} catch (...) {
		// an empty clip is safe for the anims that already hold this one,
		// and its name still finds it in the manager's table
		Free();
		name = filename;
		throw;
	}
	MoveRootToOrigin();
	// Length covers the steps between frames, rounded up to a whole millisecond: 11 frames at 24 a
	// second give 10 steps, or 417 ms. A single frame gives 0.
	const int64_t length = (int64_t(numFrames - 1) * 1000 + frameRate - 1) / frameRate;
	lengthMs = length > INT_MAX ? INT_MAX : int(length);
	return true;
}

void kaMD5Anim::ParseHeader(kaLexer &parser, int fileLength) {
	kaToken token;
	parser.ExpectTokenString("MD5Version");
	const int version = parser.ParseInt();
	if (version != MD5ANIM_VERSION) {
		LoadError(parser, "Invalid version %d.  Should be version %d\n", version, MD5ANIM_VERSION);
	}
	parser.ExpectTokenString("commandline");
	parser.ReadToken(&token);

	numFrames = ParseCount(parser, "numFrames", 1, fileLength / MIN_FRAME_BYTES, "Invalid number of frames: %d");
	const int64_t maxJoints = fileLength / MIN_JOINT_BYTES < ANIM_MAX_JOINTS ? fileLength / MIN_JOINT_BYTES
																			   : ANIM_MAX_JOINTS;
	numJoints = ParseCount(parser, "numJoints", 1, maxJoints, "Invalid number of joints: %d");
	// a rate of 0 would make every time the same frame and the length a
	// division by zero
	frameRate = ParseCount(parser, "frameRate", 1, INT_MAX, "Invalid frame rate: %d");
	// This bound also keeps frames times components within half the file's length, so the int
	// product that sizes the frame data cannot overflow. A joint has at most six components, three
	// of translation and three of rotation. For 6000 bytes, 10 frames and 20 joints, 300 would fit
	// but 120 is the limit.
	const int64_t fitting = int64_t(fileLength) / MIN_COMPONENT_BYTES / numFrames;
	const int64_t maxComponents = fitting < int64_t(numJoints) * 6 ? fitting : int64_t(numJoints) * 6;
	numAnimatedComponents = ParseCount(parser, "numAnimatedComponents", 0, maxComponents,
		"Invalid number of animated components: %d");
}

void kaMD5Anim::ParseHierarchy(kaLexer &parser) {
	kaToken token;
	hierarchy.SetGranularity(1);
	hierarchy.SetNum(numJoints);
	parser.ExpectTokenString("hierarchy");
	parser.ExpectTokenString("{");
	for (int i = 0; i < numJoints; i++) {
		parser.ReadToken(&token);
		jointAnimInfo_t &joint = hierarchy[i];
		joint.nameIndex = animationLib.JointIndex(token.c_str());

		joint.parentNum = parser.ParseInt();
		if (i > 0 && joint.parentNum < 0) {
			LoadError(parser, "Animations may have only one root joint");
		}
		// A parent must come before its child, so joint 3 may name only 0 to 2. That rules out
		// cycles and lets a single pass in order find each parent done.
		if (joint.parentNum >= i || (i == 0 && joint.parentNum >= 0)) {
			LoadError(parser, "Invalid parent num: %d", joint.parentNum);
		}

		joint.animBits = parser.ParseInt();
		// The unsigned cast makes negative values huge, so one test refuses them along with
		// anything beyond the six component bits.
		if (unsigned(joint.animBits) > 63u) {
			LoadError(parser, "Invalid anim bits: %d", joint.animBits);
		}
		joint.firstComponent = parser.ParseInt();
		// Without animated components the first component goes unchecked, so code that reads frame
		// data must test for a count of zero beforehand, as the methods below do.
		if (numAnimatedComponents > 0) {
			if (joint.firstComponent < 0 || joint.firstComponent >= numAnimatedComponents) {
				LoadError(parser, "Invalid first component: %d", joint.firstComponent);
			}
			// every component the bits select must lie within the frame
			const int count = CountBits(joint.animBits);
			// Four bits starting at component 8, for example, need a frame of at least 12
			// components.
			if (joint.firstComponent + count > numAnimatedComponents) {
				LoadError(parser, "Joint '%s' animates %d components from %d, past the %d of a frame", token.c_str(),
					count, joint.firstComponent, numAnimatedComponents);
			}
		}
	}
	parser.ExpectTokenString("}");
}

void kaMD5Anim::ParseFrames(kaLexer &parser) {
	bounds.SetGranularity(1);
	bounds.SetNum(numFrames);
	parser.ExpectTokenString("bounds");
	parser.ExpectTokenString("{");
	for (int i = 0; i < numFrames; i++) {
		parser.Parse1DMatrix(3, bounds[i][0].ToFloatPtr());
		parser.Parse1DMatrix(3, bounds[i][1].ToFloatPtr());
	}
	parser.ExpectTokenString("}");

	baseFrame.SetGranularity(1);
	baseFrame.SetNum(numJoints);
	parser.ExpectTokenString("baseframe");
	parser.ExpectTokenString("{");
	for (int i = 0; i < numJoints; i++) {
		kaJointQuat &joint = baseFrame[i];
		parser.Parse1DMatrix(3, joint.t.ToFloatPtr());
		parser.Parse1DMatrix(3, joint.q.ToFloatPtr());
		// The file stores only x, y and z of the rotation; w follows from unit length.
		joint.q.w = joint.q.CalcW();
	}
	parser.ExpectTokenString("}");

	frameComponents.SetGranularity(1);
	// All frames share one flat array, with component c of frame f at f * numAnimatedComponents +
	// c. With 50 a frame, component 3 of frame 2 is at 103.
	frameComponents.SetNum(numFrames * numAnimatedComponents);
	float *component = frameComponents.Ptr();
	for (int i = 0; i < numFrames; i++) {
		parser.ExpectTokenString("frame");
		const int num = parser.ParseInt();
		// Values are written through one running pointer, so frames must come in order from 0 with
		// none left out.
		if (num != i) {
			LoadError(parser, "Expected frame number %d", i);
		}
		parser.ExpectTokenString("{");
		for (int j = 0; j < numAnimatedComponents; j++) {
			*component++ = parser.ParseFloat();
		}
		parser.ExpectTokenString("}");
	}
}

// Makes the root's movement relative to its base position and keeps the last frame's offset as the
// movement of one cycle. A base x of 10 with frames at 10, 14 and 18 becomes 0, 4 and 8, with a
// delta of 8.
void kaMD5Anim::MoveRootToOrigin() {
	totalMovementDelta.Zero();
	if (numAnimatedComponents > 0) {
		const jointAnimInfo_t &root = hierarchy[0];
		int component = root.firstComponent;
		for (int axis = 0; axis < 3; axis++) {
			if (!(root.animBits & (ANIM_TX << axis))) {
				continue;
			}
			const float base = baseFrame[0].t[axis];
			for (int f = 0; f < numFrames; f++) {
				frameComponents[f * numAnimatedComponents + component] -= base;
			}
			totalMovementDelta[axis] = frameComponents[(numFrames - 1) * numAnimatedComponents + component];
			// Only animated axes have a component in the frame, so the position moves on for those
			// alone.
			component++;
		}
	}
	// Zeroed last, because the loop above still subtracts the old base.
	baseFrame[0].t.Zero();
}

// Frame numbers count from 1 here: 1 gives index 0, and numbers past the end give the last frame.
// The lower clamp comes second so that an empty clip, whose last index would be -1, still ends at
// 0.
void kaMD5Anim::GetFrameBlend(int framenum, frameBlend_t &frame) const {
	frame.cycleCount = 0;
	frame.weightA = 1.0f;
	frame.weightB = 0.0f;
	int index = framenum - 1;
	if (index >= numFrames) {
		index = numFrames - 1;
	}
	if (index < 0) {
		index = 0;
	}
	frame.frameA = index;
	frame.frameB = index;
}

void kaMD5Anim::ConvertTimeToFrame(int time, int cycleLimit, frameBlend_t &frame) const {
	auto still = [&frame](int cycleCount, int frameA, int frameB) {
		frame.cycleCount = cycleCount;
		frame.frameA = frameA;
		frame.frameB = frameB;
		frame.weightA = 1.0f;
		frame.weightB = 0.0f;
	};
	// This also keeps numFrames - 1, the divisor below, from being zero.
	if (numFrames <= 1) {
		still(0, 0, 0);
		return;
	}
	if (time <= 0) {
		still(0, 0, 1);
		return;
	}
	// in 64 bits: a day of game time at a high rate passes 2^31
	const int64_t t = int64_t(time) * frameRate;
	// t counts thousandths of a frame. With 25 frames at 24 a second, time 2520 gives t 60480 and
	// frame 60: two whole cycles of 24 steps, then frames 12 and 13 with weightB 0.48. A cycle has
	// one step fewer than frames, as the last frame stands where the next cycle begins.
	const int64_t frameNum = t / 1000;
	const int64_t cycles = frameNum / (numFrames - 1);
	const int cycleCount = cycles > INT_MAX ? INT_MAX : int(cycles);
	// A limit of 0 or less loops without end.
	if (cycleLimit > 0 && cycleCount >= cycleLimit) {
		// played out: held on the last frame
		still(cycleLimit - 1, numFrames - 1, numFrames - 1);
		return;
	}
	frame.cycleCount = cycleCount;
	frame.frameA = int(frameNum % (numFrames - 1));
	frame.frameB = frame.frameA + 1;
	if (frame.frameB >= numFrames) {
		frame.frameB = 0;
	}
	frame.weightB = float(t - frameNum * 1000) * 0.001f;
	frame.weightA = 1.0f - frame.weightB;
}

// The joint must arrive holding its base frame values, because only components whose bits are set
// are overwritten. They are packed without gaps, translation before rotation, so the read pointer
// moves only on a set bit.
void kaMD5Anim::ReadJoint(const jointAnimInfo_t &info, const float *components, kaJointQuat &joint) const {
	const float *c = components + info.firstComponent;
	const int bits = info.animBits;
	for (int axis = 0; axis < 3; axis++) {
		if (bits & (ANIM_TX << axis)) {
			joint.t[axis] = *c++;
		}
	}
	if (bits & ROTATION_BITS) {
		for (int axis = 0; axis < 3; axis++) {
			if (bits & (ANIM_QX << axis)) {
				joint.q[axis] = *c++;
			}
		}
		// kaQuat::CalcW, with kaMath::Sqrt's product taken here so that the
		// square root's steps are inline
		const kaQuat &q = joint.q;
		// Rounding can push the sum slightly above 1; the absolute value keeps the root real. For
		// x 0, y 0.6, z 0 the square is 0.64 and w becomes 0.8.
		const float square = kaMath::Fabs(1.0f - (q.x * q.x + q.y * q.y + q.z * q.z));
		joint.q.w = square * kaMath::InvSqrt(square);
	}
}

// Poses the joints listed in index at a blend of two frames. The output needs room for all
// numJoints, since each joint first gets its base pose, and unlisted ones keep it.
void kaMD5Anim::GetInterpolatedFrame(const frameBlend_t &frame, kaJointQuat *joints, const int *index,
	int numIndexes) const {
	if (numJoints <= 0) {
		return;
	}
	SIMDProcessor->Memcpy(joints, baseFrame.Ptr(), numJoints * int(sizeof(kaJointQuat)));
	if (numAnimatedComponents == 0) {
		return;
	}
	kaJointScratch<kaJointQuat> second(numJoints);
	kaJointScratch<int> lerpIndex(numIndexes);
	int numLerp = 0;
	// a synced clip is posed at the frames of the first one, which may have more
	const float *frameA = FrameComponents(ClampFrame(frame.frameA));
	const float *frameB = FrameComponents(ClampFrame(frame.frameB));
	for (int i = 0; i < numIndexes; i++) {
		const int j = index[i];
		if (j < 0 || j >= numJoints || !hierarchy[j].animBits) {
			continue;
		}
		lerpIndex[numLerp++] = j;
		// The second pose needs the base values as well, or its unanimated components would be
		// blended in unset.
		second[j] = baseFrame[j];
		ReadJoint(hierarchy[j], frameA, joints[j]);
		ReadJoint(hierarchy[j], frameB, second[j]);
	}
	SIMDProcessor->BlendJoints(joints, second.Ptr(), frame.weightB, lerpIndex.Ptr(), numLerp);
	// Each finished cycle moves the root on by one full delta, so a looping walk does not snap
	// back: a delta of 8 after two cycles adds 16.
	if (frame.cycleCount) {
		joints[0].t += totalMovementDelta * float(frame.cycleCount);
	}
}

void kaMD5Anim::GetSingleFrame(int framenum, kaJointQuat *joints, const int *index, int numIndexes) const {
	if (numJoints <= 0) {
		return;
	}
	SIMDProcessor->Memcpy(joints, baseFrame.Ptr(), numJoints * int(sizeof(kaJointQuat)));
	// A number of 0 or less gives the base pose; higher ones index the stored frames directly,
	// unlike GetFrameBlend, which counts from 1.
	if (framenum <= 0 || numAnimatedComponents == 0) {
		return;
	}
	if (framenum >= numFrames) {
		framenum = numFrames - 1;
	}
	const float *components = FrameComponents(framenum);
	for (int i = 0; i < numIndexes; i++) {
		const int j = index[i];
		if (j >= 0 && j < numJoints && hierarchy[j].animBits) {
			ReadJoint(hierarchy[j], components, joints[j]);
		}
	}
}

// Callers make sure there are joints and animated components, and pass frames from
// ConvertTimeToFrame, as nothing is clamped here. Movement from finished cycles is not included.
kaVec3 kaMD5Anim::RootTranslation(const frameBlend_t &frame) const {
	kaVec3 offset = baseFrame[0].t;
	const jointAnimInfo_t &root = hierarchy[0];
	const float *a = FrameComponents(frame.frameA) + root.firstComponent;
	const float *b = FrameComponents(frame.frameB) + root.firstComponent;
	for (int axis = 0; axis < 3; axis++) {
		if (root.animBits & (ANIM_TX << axis)) {
			offset[axis] = *a++ * frame.weightA + *b++ * frame.weightB;
		}
	}
	return offset;
}

void kaMD5Anim::GetOrigin(kaVec3 &offset, int time, int cycleLimit) const {
	if (numJoints <= 0) {
		offset.Zero();
		return;
	}
	offset = baseFrame[0].t;
	if (!(hierarchy[0].animBits & TRANSLATION_BITS) || numAnimatedComponents == 0) {
		return;
	}
	frameBlend_t frame;
	ConvertTimeToFrame(time, cycleLimit, frame);
	offset = RootTranslation(frame);
	if (frame.cycleCount) {
		offset += totalMovementDelta * float(frame.cycleCount);
	}
}

void kaMD5Anim::GetOriginRotation(kaQuat &rotation, int time, int cycleLimit) const {
	if (numJoints <= 0) {
		rotation.Set(0.0f, 0.0f, 0.0f, 1.0f);
		return;
	}
	const jointAnimInfo_t &root = hierarchy[0];
	if (!(root.animBits & ROTATION_BITS) || numAnimatedComponents == 0) {
		rotation = baseFrame[0].q;
		return;
	}
	frameBlend_t frame;
	ConvertTimeToFrame(time, cycleLimit, frame);
	// Both start from the base frame so that rotation components the clip does not animate are
	// filled in. The cycle count is not used: turning does not build up over cycles as movement
	// does.
	kaJointQuat a = baseFrame[0];
	kaJointQuat b = baseFrame[0];
	ReadJoint(root, FrameComponents(frame.frameA), a);
	ReadJoint(root, FrameComponents(frame.frameB), b);
	rotation.Slerp(a.q, b.q, frame.weightB);
}

void kaMD5Anim::GetBounds(kaBounds &result, int time, int cycleLimit) const {
	if (numFrames <= 0) {
		result.Zero();
		return;
	}
	frameBlend_t frame;
	ConvertTimeToFrame(time, cycleLimit, frame);
	// The boxes of both frames are joined rather than blended, so the result encloses either pose.
	// Taking off the root's offset within the cycle makes the box relative to the root.
	result = bounds[frame.frameA];
	result.AddBounds(bounds[frame.frameB]);
	kaVec3 offset = baseFrame[0].t;
	if ((hierarchy[0].animBits & TRANSLATION_BITS) && numAnimatedComponents > 0) {
		offset = RootTranslation(frame);
	}
	result[0] -= offset;
	result[1] -= offset;
}

// The joint count is compared first because the loop indexes the model's joints by the clip's
// count.
void kaMD5Anim::CheckModelHierarchy(const kaRenderModel *model) const {
	if (hierarchy.Num() != model->NumJoints()) {
		gameCore->Error(CAUSE_REFUSED, "Model '%s' has different # of joints than anim '%s'", model->Name(),
			name.c_str());
	}
	const kaMD5Joint *modelJoints = model->GetJoints();
	for (int i = 0; i < hierarchy.Num(); i++) {
		const kaMD5Joint &joint = modelJoints[i];
		if (joint.name.Cmp(animationLib.JointName(hierarchy[i].nameIndex))) {
			gameCore->Error(CAUSE_REFUSED, "Model '%s''s joint names don't match anim '%s''s", model->Name(),
				name.c_str());
		}
		// The model links parents by pointer, so the difference from the array's start gives the
		// index; a null parent becomes -1 for the root.
		const int parent = joint.parent ? int(joint.parent - modelJoints) : -1;
		if (parent != hierarchy[i].parentNum) {
			gameCore->Error(CAUSE_REFUSED, "Model '%s' has different joint hierarchy than anim '%s'", model->Name(),
				name.c_str());
		}
	}
}

// ------------------------------------------------------------ kaAnimManager

kaAnimManager::kaAnimManager() : animations(256), jointNameHash(1024, 1024) {
	jointNames.SetGranularity(16);
}

kaAnimManager::~kaAnimManager() {
	Shutdown();
}

// Deletes clips whatever their reference count, so no clip pointer or joint index obtained earlier
// may be used afterwards. Null entries for missing files need no test, as deleting null does
// nothing.
void kaAnimManager::Shutdown() {
	for (int i = 0; i < animations.Num(); i++) {
		kaMD5Anim **anim;
		if (animations.GetIndex(i, &anim)) {
			delete *anim;
		}
	}
	animations.Clear();
	jointNames.Clear();
	jointNameHash.Free();
}

kaMD5Anim *kaAnimManager::GetAnim(const char *name) {
	kaMD5Anim **cached;
	if (animations.Get(name, &cached)) {
		// This may be null: a file that was not found is remembered, so the warning and the disk
		// search happen once per name.
		return *cached;
	}
	kaStr extension;
	kaStr(name).ExtractFileExtension(extension);
	if (extension.Cmp("md5anim")) {
		return nullptr;
	}
	kaMD5Anim *anim = new kaMD5Anim;
	try {
		if (!anim->LoadAnim(name)) {
			gameCore->Warning("Couldn't load anim: '%s'", name);
			delete anim;
			anim = nullptr;
		}
	} catch (...) {
		// Nothing has been entered in the table yet, so a later call for this name tries the load
		// again.
		delete anim;
		throw;
	}
	animations.Set(name, anim);
	return anim;
}

// Gives each distinct name one index, adding it on first use. Different names can share a hash,
// hence the string compare. Names are only ever appended until Shutdown, so indices kept in clips
// stay valid.
int kaAnimManager::JointIndex(const char *name) {
	const int hash = kaStr::Hash(name);
	for (int i = jointNameHash.First(hash); i != -1; i = jointNameHash.Next(i)) {
		if (!jointNames[i].Cmp(name)) {
			return i;
		}
	}
	const int index = jointNames.Append(name);
	jointNameHash.Add(hash, index);
	return index;
}

const char *kaAnimManager::JointName(int index) const {
	return jointNames[index].c_str();
}

void kaAnimManager::ReloadAnims() {
	for (int i = 0; i < animations.Num(); i++) {
		kaMD5Anim **anim;
		// Clips are reloaded in place, so pointers held by anims stay good. One whose file is gone
		// stays in the table, empty.
		if (animations.GetIndex(i, &anim) && *anim) {
			(*anim)->Reload();
		}
	}
}

void kaAnimManager::ListAnims() const {
	int total = 0;
	int num = 0;
	for (int i = 0; i < animations.Num(); i++) {
		kaMD5Anim **anim;
		if (!animations.GetIndex(i, &anim) || !*anim) {
			continue;
		}
		const int size = int((*anim)->Size());
		total += size;
		num++;
		common->Printf("%8i bytes : %2d refs : %s\n", size, (*anim)->NumRefs(), (*anim)->Name());
	}
	// Counts the list and hash storage first, then the text each name holds on its own.
	int namesSize = jointNames.Allocated() + jointNameHash.Allocated();
	for (int i = 0; i < jointNames.Num(); i++) {
		namesSize += jointNames[i].Allocated();
	}
	common->Printf("\n%i memory used in %d anims\n", total, num);
	common->Printf("%i memory used in %d joint names\n", namesSize, jointNames.Num());
}

void kaAnimManager::FlushUnusedAnims() {
	// Clips are gathered first because removing entries during the walk would change the table
	// being indexed.
	kaList<kaMD5Anim *> removable;
	for (int i = 0; i < animations.Num(); i++) {
		kaMD5Anim **anim;
		if (animations.GetIndex(i, &anim) && *anim && (*anim)->NumRefs() <= 0) {
			removable.Append(*anim);
		}
	}
	for (int i = 0; i < removable.Num(); i++) {
		// The name belongs to the clip, so the entry must be removed before the clip is deleted.
		animations.Remove(removable[i]->Name());
		delete removable[i];
	}
}

// ------------------------------------------------------------ console commands

void Cmd_ReloadAnims_f(const kaCmdArgs &) {
	// Cheats are asked for only when there is a local player; without one the reload always runs.
	if (animGame->HasLocalPlayer() && !animGame->CheatsOk(false)) {
		return;
	}
	animationLib.ReloadAnims();
}

void Cmd_ListAnims_f(const kaCmdArgs &args) {
	if (args.Argc() < 2) {
		animationLib.ListAnims();
	}
}
