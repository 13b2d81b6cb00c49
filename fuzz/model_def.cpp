// Any bytes as a .def file of model definitions over the box figure and its
// anims: every definition parsed (inheritance, removals, channels, frame
// commands), then each one with a mesh played on an animator on every
// channel, its frame commands fired, frames built with joint modifiers and
// bounds taken, so that an anim, joint or channel index outside its list is
// caught.
#include <cstdint>
#include <map>
#include <string>

#include "MemoryFileSystem.h"
#include "QuietCommon.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/CVarSystem.h"
#include "support/FigureModel.h"
#include "support/TestCmdSystem.h"
#include "vesk/anim/Anim_Blend.h"

namespace {

// The input as def/fuzz.def, the figure's anims under their names.
class DefFiles : public MemoryFileSystem {
public:
	int ReadFile(const char *name, void **buffer, fileTime_t *timestamp) override {
		auto it = anims.find(name);
		if (it == anims.end()) {
			return MemoryFileSystem::ReadFile(name, buffer, timestamp);
		}
		if (timestamp) {
			*timestamp = 0;
		}
		if (buffer) {
			char *copy = static_cast<char *>(malloc(it->second.size() + 1));
			memcpy(copy, it->second.data(), it->second.size() + 1);
			*buffer = copy;
		}
		return int(it->second.size());
	}
	kaFileList *ListFiles(const char *, const char *, bool, bool, const char *) override {
		kaFileList *list = new kaFileList;
		list->list.Append("fuzz.def");
		return list;
	}
	std::map<std::string, std::string> anims;
};

// The sample figure with anims of 9 frames (walk, run), 2 (idle) and 5 (pain).
kaMd5Figure Figure() {
	kaMd5Figure figure;
	figure.Parse("figure box\n"
				 "joint origin ( 0 0 0 )\njoint hips parent origin ( 0 0 32 )\n"
				 "joint chest parent hips ( 0 0 48 )\njoint head parent chest ( 0 0 64 )\n"
				 "joint flash parent chest ( 16 0 52 )\n"
				 "box chest ( -10 -6 40 ) ( 10 6 60 )\n"
				 "anim idle frames 2 rate 24\nturn chest ( 0 1 0 ) 0 2\n"
				 "anim walk frames 9 rate 24\nmove origin ( 0 0 0 ) ( 32 0 0 )\nturn hips ( 0 0 1 ) -10 10\n"
				 "anim run frames 9 rate 24\nmove origin ( 0 0 0 ) ( 0 48 0 )\nturn origin ( 0 0 1 ) 0 90\n"
				 "anim pain frames 5 rate 24\nturn head ( 1 0 0 ) 0 -20\n",
		"fuzz.fig");
	return figure;
}

// A name of the entity for frame commands: no entity class knows its events.
int someEntity;

void Play(const kaDeclModelDef *def) {
	for (int i = 1; i < def->NumAnims(); i++) {
		const kaAnim *anim = def->GetAnim(i);
		anim->CallFrameCommands(reinterpret_cast<kaEntity *>(&someEntity), -1, anim->NumFrames() - 1);
		const frameCommand_t *command;
		anim->FindFrameForFrameCommand(FC_SOUND, &command);
	}
	kaAnimator animator;
	if (!animator.SetModel(def->GetName())) {
		return;
	}
	int time = 0;
	for (int i = 1; i < def->NumAnims(); i++) {
		const int channel = i % ANIM_NumAnimChannels;
		animator.CycleAnim(channel, i, time, 50);
		animator.PlayAnim((channel + 1) % ANIM_NumAnimChannels, i, time + 10, 0);
		animator.SetFrame((channel + 2) % ANIM_NumAnimChannels, i, i * 3, time + 20, 30);
		animator.SyncAnimChannels(ANIMCHANNEL_TORSO, channel, time + 30, 20);
		time += 40;
	}
	animator.SetJointPos(def->NumJoints() - 1, JMT_WORLD, kaVec3(1, 2, 3));
	animator.SetJointAxis(0, JMT_LOCAL, mat3_identity);
	for (int t = 0; t <= time + 1000; t += 97) {
		animator.ServiceAnims(t - 97, t);
		animator.CreateFrame(t, true);
		kaBounds bounds;
		animator.GetBounds(t, bounds);
		kaVec3 delta;
		animator.GetDelta(t - 97, t, delta);
	}
	kaList<jointHandle_t> joints;
	animator.GetJointList("*origin -chest head nothing", joints);
	animator.GetAnim("walk");
	animator.GetAnim("idle1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static DefFiles files;
	static TestCmdSystem commands;
	static tavro_test::FigureModels models;
	static const bool started = (kaLib::Init(), true);
	(void)started;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	cmdSystem = &commands;
	renderModelManager = &models;
	if (files.anims.empty()) {
		const kaMd5Figure figure = Figure();
		models.Add("models/box.md5mesh", figure);
		for (const md5FigureAnim_t &anim : figure.anims) {
			files.anims["models/box_" + anim.name + ".md5anim"] = figure.AnimText(anim);
		}
	}
	files.SetFile(data, size);

	declManager->Init();
	declManager->RegisterDeclType("model", DECL_MODELDEF, kaDeclAllocator<kaDeclModelDef>);
	declManager->RegisterDeclFolder("def", ".def", DECL_ENTITYDEF);
	const int num = declManager->GetNumDecls(DECL_MODELDEF);
	for (int i = 0; i < num; i++) {
		try {
			const kaDeclModelDef *def =
				dynamic_cast<const kaDeclModelDef *>(declManager->DeclByIndex(DECL_MODELDEF, i, true));
			if (def) {
				Play(def);
			}
		} catch (const kaException &) {
		}
	}
	declManager->Shutdown();
	animationLib.Shutdown();
	return 0;
}
