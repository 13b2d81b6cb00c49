// Model definitions: the "model" declarations of the .def files.
#include <cctype>
#include <cstring>

#include "framework/decl/DeclSkin.h"
#include "framework/services/ModelManager.h"
#include "kalib/Lexer.h"
#include "kalib/math/Simd.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/GameCore.h"

namespace {

// ParseMesh and ParseAnim read a file name such as models/md5/imp.md5mesh with one ReadToken call,
// so path names have to be allowed as single tokens.
const int MODELDEF_LEXER_FLAGS = LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES |
	LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_MULTICHAR_LITERALS | LEXER_BACKSLASH_STRING_CONCAT;

// An anim name of several numbered variants gives one at random from at most these.
const int MAX_ANIM_VARIANTS = 64;

const char *UNEXPECTED_EOF = "Unexpected end of file";

// The definitions being parsed, outermost first: "inherit" finds its parent
// through the declaration manager while the child is half parsed, so a
// parent already here is a cycle that would copy a half-made definition.
kaList<const kaDeclModelDef *> &ParsingChain() {
	// A function static is built at the first call, so the list exists however early the first
	// definition is parsed.
	static kaList<const kaDeclModelDef *> chain;
	return chain;
}

// Keeps a definition on the chain for as long as its Parse runs. The destructor takes it off on
// every way out, failures included. Nested parses end before the outer one, so the last entry is
// the scope's own.
struct kaParsingScope {
	explicit kaParsingScope(const kaDeclModelDef *def) { ParsingChain().Append(def); }
	~kaParsingScope() { ParsingChain().RemoveIndex(ParsingChain().Num() - 1); }
	// A copy would take a second entry off the chain when it is destroyed.
	kaParsingScope(const kaParsingScope &) = delete;
	kaParsingScope &operator=(const kaParsingScope &) = delete;
};

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return. GetJointList
// splits its names at these and at the space.
bool IsSeparator(char c) {
	return c == ' ' || (c >= 9 && c <= 13);
}

}  // namespace

kaDeclModelDef::kaDeclModelDef() : offset(0.0f, 0.0f, 0.0f), modelHandle(nullptr), skin(nullptr) {}

kaDeclModelDef::~kaDeclModelDef() {
	FreeData();
}

// Parse accepts this text and leaves a definition without mesh, skin or anims.
const char *kaDeclModelDef::DefaultDefinition() const {
	return "{ }";
}

size_t kaDeclModelDef::Size() const {
	return sizeof(kaDeclModelDef);
}

// The definition owns its kaAnim objects, so they are deleted along with the list. The model and
// skin are only pointed at and are just let go.
void kaDeclModelDef::FreeData() {
	anims.DeleteContents(true);
	joints.Clear();
	jointParents.Clear();
	for (kaList<int> &channel : channelJoints) {
		channel.Clear();
	}
	modelHandle = nullptr;
	skin = nullptr;
	offset.Zero();
}

// Turns this definition into a copy of another. FreeData runs first, so decl must be a different
// object: copying itself would read lists that were just emptied.
void kaDeclModelDef::CopyDecl(const kaDeclModelDef *decl) {
	FreeData();
	offset = decl->offset;
	modelHandle = decl->modelHandle;
	skin = decl->skin;
	joints.SetGranularity(1);
	joints = decl->joints;
	jointParents = decl->jointParents;
	for (int i = 0; i < ANIM_NumAnimChannels; i++) {
		channelJoints[i] = decl->channelJoints[i];
	}
	anims.SetNum(decl->anims.Num());
	for (int i = 0; i < decl->anims.Num(); i++) {
		// Each anim is copied into a new object bound to this definition. With shared pointers
		// both definitions would delete the same anims, and an "anim" statement of the child would
		// overwrite the parent's.
		anims[i] = new kaAnim(this, decl->anims[i]);
	}
}

// Gives an empty string without a model, so a caller can print the result with %s unchecked.
const char *kaDeclModelDef::GetModelName() const {
	return modelHandle ? modelHandle->Name() : "";
}

void kaDeclModelDef::Touch() const {
	if (modelHandle) {
		renderModelManager->FindModel(modelHandle->Name());
	}
}

// Builds the joint matrices of the default pose: the parent-relative pose is converted, the root
// is placed, then TransformJoints multiplies each joint by its parent. The list comes from
// Mem_Alloc16 and passes to the caller, to be released with Mem_Free16.
void kaDeclModelDef::SetupJoints(int *numJoints, kaJointMat **jointList, kaBounds &frameBounds,
	bool removeOriginOffset) const {
	if (!modelHandle || modelHandle->IsDefaultModel()) {
		Mem_Free16(*jointList);
		*jointList = nullptr;
		frameBounds.Clear();
		return;
	}
	const int num = modelHandle->NumJoints();
	if (!num) {
		gameCore->Error("model '%s' has no joints", modelHandle->Name());
	}
	const kaJointQuat *pose = GetDefaultPose();
	kaJointMat *list = static_cast<kaJointMat *>(Mem_Alloc16(num * int(sizeof(kaJointMat))));
	SIMDProcessor->ConvertJointQuatsToJointMats(list, pose, num);
	// With a pose root at height 40 and an offset of -8 the root ends at 32, or at -8 when the
	// origin offset is removed. This has to precede TransformJoints, which carries the root's
	// position down to the other joints.
	list[0].SetTranslation(removeOriginOffset ? offset : pose[0].t + offset);
	// Joint 0 has no parent, so the range starts at 1. Parents must come before their children in
	// the list, so that a parent's matrix is finished when a child uses it.
	SIMDProcessor->TransformJoints(list, jointParents.Ptr(), 1, num - 1);
	*numJoints = num;
	*jointList = list;
	frameBounds = modelHandle->Bounds(nullptr);
}

// Derives the joint tables from modelHandle, which must be set. A joint's number is its position
// in the model's joint array, so joints and jointParents share that index and channel 0 lists
// every joint.
void kaDeclModelDef::SetupSkeleton() {
	const int num = modelHandle->NumJoints();
	const kaMD5Joint *modelJoints = modelHandle->GetJoints();
	joints.SetGranularity(1);
	joints.SetNum(num);
	jointParents.SetNum(num);
	channelJoints[0].SetNum(num);
	for (int i = 0; i < num; i++) {
		joints[i].num = i;
		joints[i].channel = ANIMCHANNEL_ALL;
		// The model keeps a pointer to the parent, and its distance from the start of the array is
		// the parent's number: a pointer to modelJoints + 2 gives 2. A root has a null parent and
		// gets -1.
		joints[i].parentNum = modelJoints[i].parent ? int(modelJoints[i].parent - modelJoints) : -1;
		jointParents[i] = joints[i].parentNum;
		channelJoints[0][i] = i;
	}
	// The partial channels stay as they were (a definition that inherits
	// them may name its own mesh), but a joint the new mesh lacks would be
	// posed out of bounds.
	for (int c = 1; c < ANIM_NumAnimChannels; c++) {
		// Runs backwards so that a removal does not shift entries still to be checked. With joints
		// 10, 40 and 41 on the channel and a new mesh of 40 joints, 41 and 40 go and 10 stays.
		for (int i = channelJoints[c].Num() - 1; i >= 0; i--) {
			if (channelJoints[c][i] >= num) {
				gameCore->Warning("Joint %d of channel '%s' is not in model '%s'", channelJoints[c][i],
					channelNames[c], modelHandle->Name());
				channelJoints[c].RemoveIndex(i);
			}
		}
	}
}

// Statements take effect in the order they are read, and a single one that fails gives up the
// whole definition through MakeDefault.
bool kaDeclModelDef::Parse(const char *text, const int textLength) {
	kaLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(MODELDEF_LEXER_FLAGS);
	src.SkipUntilString("{");

	const kaParsingScope scope(this);
	// How many anims at the front of the list were inherited. Those may be replaced or removed by
	// this definition; the ones behind them are its own.
	int numDefaultAnims = 0;
	kaToken token;
	while (src.ReadToken(&token) && token != "}") {
		if (!ParseStatement(src, token, numDefaultAnims)) {
			MakeDefault();
			return false;
		}
	}
	anims.SetGranularity(1);
	anims.Resize(anims.Num());
	return true;
}

// "anim" and "channel" need a model, set by "mesh" or copied by "inherit", because clips are
// checked against it and joints are looked up by its names. Only "inherit" and "remove" change
// numDefaultAnims.
bool kaDeclModelDef::ParseStatement(kaLexer &src, const kaToken &keyword, int &numDefaultAnims) {
	kaToken token;
	if (keyword == "inherit") {
		return ParseInherit(src, numDefaultAnims);
	}
	if (keyword == "skin") {
		if (!src.ReadToken(&token)) {
			src.Warning("%s", UNEXPECTED_EOF);
			return false;
		}
		skin = declManager->FindSkin(token.c_str(), true);
		if (!skin) {
			src.Warning("Skin '%s' not found", token.c_str());
			return false;
		}
		return true;
	}
	if (keyword == "mesh") {
		return ParseMesh(src);
	}
	if (keyword == "remove") {
		return ParseRemove(src, numDefaultAnims);
	}
	if (keyword == "anim") {
		if (!modelHandle) {
			src.Warning("Must specify mesh before defining anims");
			return false;
		}
		return ParseAnim(src, numDefaultAnims);
	}
	if (keyword == "offset") {
		if (!src.Parse1DMatrix(3, offset.ToFloatPtr())) {
			src.Warning("Expected vector following 'offset'");
			return false;
		}
		return true;
	}
	if (keyword == "channel") {
		if (!modelHandle) {
			src.Warning("Must specify mesh before defining channels");
			return false;
		}
		return ParseChannel(src);
	}
	src.Warning("unknown token '%s'", keyword.c_str());
	return false;
}

// A cycle or an unknown parent draws a warning and parsing goes on with nothing inherited. A
// parent that defaulted fails the child as well.
bool kaDeclModelDef::ParseInherit(kaLexer &src, int &numDefaultAnims) {
	kaToken name;
	if (!src.ReadToken(&name)) {
		src.Warning("%s", UNEXPECTED_EOF);
		return false;
	}
	for (int i = 0; i < ParsingChain().Num(); i++) {
		if (!name.Icmp(ParsingChain()[i]->GetName())) {
			common->Warning("model definition '%s' inherits from '%s', which is being parsed: nothing inherited",
				GetName(), name.c_str());
			return true;
		}
	}
	const kaDeclModelDef *parent =
		dynamic_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, name.c_str(), false));
	if (!parent) {
		common->Warning("Unknown model definition '%s'", name.c_str());
		return true;
	}
	if (parent->GetState() == DS_DEFAULTED) {
		common->Warning("inherited model definition '%s' defaulted", name.c_str());
		return false;
	}
	// CopyDecl discards what earlier statements of this definition set, be it mesh, skin, offset
	// or anims, so an "inherit" further down replaces them all.
	CopyDecl(parent);
	numDefaultAnims = anims.Num();
	return true;
}

bool kaDeclModelDef::ParseMesh(kaLexer &src) {
	kaToken token;
	if (!src.ReadToken(&token)) {
		src.Warning("%s", UNEXPECTED_EOF);
		return false;
	}
	kaStr extension;
	token.ExtractFileExtension(extension);
	// Cmp gives 0 for equal strings, so this branch takes every extension other than "md5mesh".
	if (extension.Cmp("md5mesh")) {
		src.Warning("Invalid model for MD5 mesh");
		return false;
	}
	modelHandle = renderModelManager->FindModel(token.c_str());
	if (!modelHandle) {
		src.Warning("Model '%s' not found", token.c_str());
		return false;
	}
	if (modelHandle->IsDefaultModel()) {
		src.Warning("Model '%s' defaulted", token.c_str());
		return false;
	}
	// Only a warning: the definition loads with empty joint tables, and the error comes from
	// SetupJoints once somebody asks for the skeleton.
	if (!modelHandle->NumJoints()) {
		src.Warning("Model '%s' has no joints", token.c_str());
	}
	SetupSkeleton();
	return true;
}

// Reads a full name, one or more clips separated by commas that play in sync, and an optional body
// in braces. The anim is filled in by SetAnim only after all its clips have passed the checks.
bool kaDeclModelDef::ParseAnim(kaLexer &src, int numDefaultAnims) {
	kaToken realname, filename;
	if (!src.ReadToken(&realname)) {
		src.Warning("%s", UNEXPECTED_EOF);
		return false;
	}
	kaAnim *anim = nullptr;
	for (int i = 0; i < anims.Num(); i++) {
		if (!realname.Cmp(anims[i]->FullName())) {
			// With 3 inherited anims, a match at index 2 is replaced, while one at index 3 was
			// defined earlier in this same text and is refused.
			if (i >= numDefaultAnims) {
				src.Warning("Duplicate anim '%s'", realname.c_str());
				return false;
			}
			anim = anims[i];  // an inherited anim: replaced, keeping its number
			break;
		}
	}
	if (!anim) {
		anim = new kaAnim;
		anims.Append(anim);
	}

	// the base name: the full name without its trailing digits
	kaStr alias = realname;
	int len = alias.Length();
	// "pain12" is cut to "pain", the name under which GetAnim collects variants. Two characters
	// must remain, so "a1" and "123" are refused. The cast is needed because isdigit is undefined
	// for negative char values.
	while (len > 0 && isdigit(static_cast<unsigned char>(alias[len - 1]))) {
		len--;
	}
	alias.CapLength(len);
	if (len < 2) {
		src.Warning("Invalid animation name '%s'", realname.c_str());
		return false;
	}

	const kaMD5Anim *md5anims[ANIM_MaxSyncedAnims] = {};
	int numAnims = 0;
	do {
		if (!src.ReadToken(&filename)) {
			src.Warning("%s", UNEXPECTED_EOF);
			return false;
		}
		const kaMD5Anim *md5anim = animationLib.GetAnim(filename.c_str());
		if (!md5anim) {
			src.Warning("Couldn't load anim '%s'", filename.c_str());
			return false;
		}
		md5anim->CheckModelHierarchy(modelHandle);
		// Synced clips are sampled at one common time, so each must last as long as the first.
		if (numAnims > 0 && md5anim->Length() != md5anims[0]->Length()) {
			src.Warning("Anim '%s' does not match length of anim '%s'", md5anim->Name(), md5anims[0]->Name());
			return false;
		}
		// Tested before the store, so one clip too many fails instead of writing past the array.
		if (numAnims >= ANIM_MaxSyncedAnims) {
			src.Warning("Exceeded max synced anims (%d)", ANIM_MaxSyncedAnims);
			return false;
		}
		md5anims[numAnims++] = md5anim;
	} while (src.CheckTokenString(","));

	anim->SetAnim(this, realname.c_str(), alias.c_str(), numAnims, md5anims);
	if (src.CheckTokenString("{")) {
		return ParseAnimBody(src, anim);
	}
	return true;
}

// Flags are gathered in a cleared local and reach the anim at the closing brace, while frame
// commands are added as they are read.
bool kaDeclModelDef::ParseAnimBody(kaLexer &src, kaAnim *anim) {
	animFlags_t flags;
	memset(&flags, 0, sizeof(flags));
	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("%s", UNEXPECTED_EOF);
			return false;
		}
		if (token == "}") {
			break;
		}
		if (token == "prevent_idle_override") {
			flags.prevent_idle_override = true;
		} else if (token == "random_cycle_start") {
			flags.random_cycle_start = true;
		} else if (token == "ai_no_turn") {
			flags.ai_no_turn = true;
		} else if (token == "anim_turn") {
			flags.anim_turn = true;
		} else if (token == "frame") {
			if (!src.ReadTokenOnLine(&token)) {
				src.Warning("Missing frame # after 'frame'");
				return false;
			}
			// The lexer gives a minus sign as a token of its own, so "frame -5" arrives here as
			// "-".
			if (token.type == TT_PUNCTUATION && token == "-") {
				src.Warning("Invalid frame # after 'frame'");
				return false;
			}
			int framenum = 0;
			if (token.type == TT_NUMBER) {
				framenum = token.GetIntValue();
			} else {
				src.Error("expected integer value, found '%s'", token.c_str());
			}
			const char *err = anim->AddFrameCommand(this, framenum, src);
			if (err) {
				src.Warning("%s", err);
				return false;
			}
		} else {
			src.Warning("Unknown command '%s'", token.c_str());
			return false;
		}
	}
	anim->SetAnimFlags(flags);
	return true;
}

// Matches the base name or the full name: "remove pain" takes out pain1 and pain2, "remove pain1"
// just that one. Anims behind a removed one move up, so their numbers drop by one.
bool kaDeclModelDef::ParseRemove(kaLexer &src, int &numDefaultAnims) {
	kaToken name;
	if (!src.ReadToken(&name)) {
		src.Warning("%s", UNEXPECTED_EOF);
		return false;
	}
	bool found = false;
	for (int i = 0; i < anims.Num();) {
		if (name.Cmp(anims[i]->Name()) && name.Cmp(anims[i]->FullName())) {
			i++;
			continue;
		}
		delete anims[i];
		anims.RemoveIndex(i);
		if (i >= numDefaultAnims) {
			src.Warning("Anim '%s' was not inherited.  Anim should be removed from the model def.", name.c_str());
			return false;
		}
		// Three inherited anims less one leave the boundary at 2, still in front of this
		// definition's own anims. The index is not advanced, since the next anim has moved into
		// the freed place.
		numDefaultAnims--;
		found = true;
	}
	if (!found) {
		src.Warning("Couldn't find anim '%s' to remove", name.c_str());
		return false;
	}
	return true;
}

bool kaDeclModelDef::ParseChannel(kaLexer &src) {
	kaToken name, token;
	if (!src.ReadToken(&name)) {
		src.Warning("%s", UNEXPECTED_EOF);
		return false;
	}
	if (!src.CheckTokenString("(")) {
		src.Warning("Expected { after '%s'\n", name.c_str());
		return false;
	}
	int channel = ANIM_NumAnimChannels;
	// The search starts at the torso, so a definition cannot redefine ANIMCHANNEL_ALL, whose list
	// SetupSkeleton fills.
	for (int i = ANIMCHANNEL_TORSO; i < ANIM_NumAnimChannels; i++) {
		if (!name.Icmp(channelNames[i])) {
			channel = i;
			break;
		}
	}
	if (channel == ANIM_NumAnimChannels) {
		src.Warning("Unknown channel '%s'", name.c_str());
		return false;
	}

	// "*" and "-" stick to the name after them
	kaStr jointNames;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("%s", UNEXPECTED_EOF);
			return false;
		}
		if (token == ")") {
			break;
		}
		// The tokens are joined back into the text GetJointList reads: "-", "*" and "head" become
		// "-*head ".
		jointNames += token;
		if (token != "*" && token != "-") {
			jointNames += " ";
		}
	}

	kaList<jointHandle_t> jointList;
	GetJointList(jointNames.c_str(), jointList);
	channelJoints[channel].SetNum(0);
	for (int i = 0; i < jointList.Num(); i++) {
		jointInfo_t &joint = joints[jointList[i]];
		if (joint.channel != ANIMCHANNEL_ALL) {
			src.Warning("Joint '%s' assigned to multiple channels", modelHandle->GetJointName(joint.num));
			continue;
		}
		joint.channel = channel;
		channelJoints[channel].Append(joint.num);
	}
	return true;
}

// Anim numbers start at 1, leaving 0 for "no anim", which is what an empty blend slot holds.
// Number 1 is anims[0].
const kaAnim *kaDeclModelDef::GetAnim(int index) const {
	if (index < 1 || index > anims.Num()) {
		return nullptr;
	}
	return anims[index - 1];
}

int kaDeclModelDef::GetSpecificAnim(const char *name) const {
	for (int i = 0; i < anims.Num(); i++) {
		if (!strcmp(anims[i]->FullName(), name)) {
			return i + 1;
		}
	}
	return 0;
}

// A name ending in a digit, such as "pain2", means that very anim. "pain" picks at random among
// all anims with that base name, so two calls may give different numbers. 0 means there is none.
int kaDeclModelDef::GetAnim(const char *name) const {
	const int len = int(strlen(name));
	if (len && isdigit(static_cast<unsigned char>(name[len - 1]))) {
		return GetSpecificAnim(name);
	}
	int found[MAX_ANIM_VARIANTS];
	int num = 0;
	for (int i = 0; i < anims.Num() && num < MAX_ANIM_VARIANTS; i++) {
		if (!strcmp(anims[i]->Name(), name)) {
			found[num++] = i + 1;
		}
	}
	if (!num) {
		return 0;
	}
	return found[animGame->Random().Next(num)];
}

// Compares base names only, which ParseAnim strips of trailing digits, so asking for "pain" finds
// pain1.
bool kaDeclModelDef::HasAnim(const char *name) const {
	for (int i = 0; i < anims.Num(); i++) {
		if (!strcmp(anims[i]->Name(), name)) {
			return true;
		}
	}
	return false;
}

// The joints list runs parallel to the model's joint array, so an index found in one serves for
// the other. Names are compared without regard to case.
const jointInfo_t *kaDeclModelDef::FindJoint(const char *name) const {
	if (!modelHandle) {
		return nullptr;
	}
	const kaMD5Joint *modelJoints = modelHandle->GetJoints();
	for (int i = 0; i < joints.Num(); i++) {
		if (!modelJoints[i].name.Icmp(name)) {
			return &joints[i];
		}
	}
	return nullptr;
}

const jointInfo_t *kaDeclModelDef::GetJoint(int jointHandle) const {
	if (jointHandle < 0 || jointHandle >= joints.Num()) {
		gameCore->Error("kaDeclModelDef::GetJoint : joint handle out of range");
	}
	return &joints[jointHandle];
}

const char *kaDeclModelDef::GetJointName(int jointHandle) const {
	if (!modelHandle) {
		return nullptr;
	}
	if (jointHandle < 0 || jointHandle >= joints.Num()) {
		gameCore->Error("kaDeclModelDef::GetJointName : joint handle out of range");
	}
	return modelHandle->GetJoints()[jointHandle].name.c_str();
}

int kaDeclModelDef::NumJointsOnChannel(int channel) const {
	if (channel < 0 || channel >= ANIM_NumAnimChannels) {
		gameCore->Error("kaDeclModelDef::NumJointsOnChannel : channel out of range");
	}
	return channelJoints[channel].Num();
}

// Points into the definition's own list, so it is good only until the channel is changed or freed.
// NumJointsOnChannel gives its length.
const int *kaDeclModelDef::GetChannelJoints(int channel) const {
	if (channel < 0 || channel >= ANIM_NumAnimChannels) {
		gameCore->Error("kaDeclModelDef::GetChannelJoints : channel out of range");
	}
	return channelJoints[channel].Ptr();
}

// Evaluates names from left to right: "*hips -*spine" takes the hips with everything below them,
// then drops the spine and its descendants. A name with "-" removes only what is already in the
// list, so a later name can bring a joint back.
void kaDeclModelDef::GetJointList(const char *jointnames, kaList<jointHandle_t> &jointList) const {
	if (!modelHandle) {
		return;
	}
	jointList.Clear();
	const int num = joints.Num();
	const char *pos = jointnames;
	kaStr jointname;
	for (;;) {
		while (*pos && IsSeparator(*pos)) {
			pos++;
		}
		if (!*pos) {
			break;
		}
		jointname = "";
		bool subtract = false;
		bool getChildren = false;
		if (*pos == '-') {
			subtract = true;
			pos++;
		}
		if (*pos == '*') {
			getChildren = true;
			pos++;
		}
		while (*pos && !IsSeparator(*pos)) {
			jointname += *pos++;
		}
		const jointInfo_t *joint = FindJoint(jointname.c_str());
		// An unknown name is passed over and the rest of the list still counts.
		if (!joint) {
			gameCore->Warning("Unknown joint '%s' in '%s' for model '%s'", jointname.c_str(), jointnames, GetName());
			continue;
		}
		auto take = [&](jointHandle_t j) {
			if (subtract) {
				jointList.Remove(j);
			} else {
				jointList.AddUnique(j);
			}
		};
		take(joint->num);
		// The scan ends at the first joint whose parent lies before the ancestor. With parents -1,
		// 0, 1, 2, 0 for joints 0 to 4, "*" on joint 1 takes 2 and 3 and stops at 4, whose parent
		// is 0.
		if (getChildren) {
			// descendants follow their ancestor in an md5mesh
			for (int i = joint->num + 1; i < num && joints[i].parentNum >= joint->num; i++) {
				take(joints[i].num);
			}
		}
	}
}
