// The test model: a development entity that "testModel" spawns 100 units in
// front of the player from any model, model definition or entity
// definition. It turns slowly about the vertical axis on its own parametric
// physics, may carry a head entity bound to one of its joints (with body
// joints copied onto the head's every tic), and lets the console step
// through its anims and frames (kaTestModelAnims), switch skins and shader
// parms. The game keeps at most one current test model, which the commands
// act on; test models do not survive a save game.
#pragma once

#include "vesk/anim/Anim_Testmodel.h"
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/physics/Physics_Parametric.h"

class kaTestModel : public kaAnimatedEntity {
public:
	KA_GAME_CLASS(kaTestModel);

	kaTestModel();
	~kaTestModel() override;

	void Spawn();
	// Writes nothing: a restored test model removes itself.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	bool ShouldConstructScriptObjectAtSpawn() const override { return false; }

	void NextAnim(const kaCmdArgs &args) { anims.NextAnim(args); }
	void PrevAnim(const kaCmdArgs &args) { anims.PrevAnim(args); }
	void NextFrame(const kaCmdArgs &args) { anims.NextFrame(args); }
	void PrevFrame(const kaCmdArgs &args) { anims.PrevFrame(args); }
	void TestAnim(const kaCmdArgs &args) { anims.TestAnim(args); }
	void BlendAnim(const kaCmdArgs &args) { anims.BlendAnim(args); }

	kaTestModelAnims &Anims() { return anims; }
	kaEntity *Head() const { return head.GetEntity(); }
	int NumCopyJoints() const { return copyJoints.Num(); }

private:
	kaEntityPtr<kaEntity> head;
	kaAnimator *headAnimator;  // the head's, not owned; null without head
	kaPhysics_Parametric parametricPhysics;
	kaTestModelAnims anims;
	kaList<copyJoints_t> copyJoints;

	// The clip box of "mins" and "maxs" or "size", when the keys give one.
	void SetupClipModel();
	// The "def_head" entity bound to the "head_joint", and its copied joints.
	void SpawnHead(const kaVec3 &offsetModel);
	void ReadCopyJoints();
	// The clip box follows the model's "origin" joint.
	void LinkClipToOriginJoint();

	void Event_Footstep();
};

// The test model's console commands: "testModel [name]" replaces the game's
// current test model (no name only removes it); the others act on it.
void TestModel_f(const kaCmdArgs &args);
void TestSkin_f(const kaCmdArgs &args);
void TestShaderParm_f(const kaCmdArgs &args);
void KeepTestModel_f(const kaCmdArgs &args);
void TestParticleStopTime_f(const kaCmdArgs &args);
// "testModel" completes entity definitions, model definitions and model files.
void ArgCompletion_TestModel(const kaCmdArgs &args, void (*callback)(const char *s));
