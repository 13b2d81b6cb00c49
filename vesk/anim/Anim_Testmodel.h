// The test model's animation control: a development entity shows any model
// definition in front of the player, and console commands step through its
// anims and frames, blend two anims and show the current anim and frame each
// tic. The console variable g_testModelAnimate picks how the anim plays:
//
//   0  played once and replayed when it (or the head's, if longer) ends
//   1  cycled, the origin's movement taken out      2  cycled
//   3  frozen on the frame nextFrame and prevFrame step through
//   4  played once                                 5  as 3, the movement taken out
//
// This is the part of the test model that works on its animators; the entity
// around it (vesk/commands/TestModel.h: spawning in front of the player, turning, the
// head bound to a joint, joint copying, skins and shader parameters) holds
// one and hands its animators to it.
#pragma once

#include "kalib/Str.h"

class kaAnimator;
class kaCmdArgs;

class kaTestModelAnims {
public:
	// The body's animator and the head's, null without head.
	kaTestModelAnims(kaAnimator *body, kaAnimator *head);

	void NextAnim(const kaCmdArgs &args);
	void PrevAnim(const kaCmdArgs &args);
	void NextFrame(const kaCmdArgs &args);
	void PrevFrame(const kaCmdArgs &args);
	void TestAnim(const kaCmdArgs &args);
	void BlendAnim(const kaCmdArgs &args);

	// What UpdateAnimMode did, so that the entity stops the sounds of the
	// anims it cut off.
	enum { MODE_APPLIED = 1, ANIM_REPLAYED = 2 };
	// The think's part for the anims: plays the anim again as the mode
	// asks when the mode changed (for the game's current test model only),
	// or when mode 0's anim has ended. Returns the MODE_ bits of what it did.
	int UpdateAnimMode(int currentTime, bool current);
	// Prints the anim and frame shown when g_showTestModelFrame is set.
	void ShowFrame(int currentTime, bool current) const;

	const kaAnimator *Animator() const { return animator; }
	int AnimNum() const { return animNum; }
	int HeadAnimNum() const { return headAnimNum; }
	int AnimMode() const { return animMode; }
	int FrameNum() const { return frameNum; }
	int AnimLength() const { return animLength; }

private:
	kaAnimator *animator;
	kaAnimator *headAnimator;
	kaStr animName;
	int animNum;
	int headAnimNum;
	int animMode;
	int frameNum;
	int animStartTime;
	int animLength;

	// What every change of anim does: the time and length, the head's anim
	// of the same name (else its idle), the line printed.
	void SelectAnim(int currentTime);
	void PrintAnim() const;
	// Starts the anim on the body (and the head) the way the mode says.
	void ApplyMode(int mode, int currentTime);
};

// The bodies of the test model's console commands; each acts on the game's
// current test model and says "No testModel active.\n" without one.
void TestAnim_f(const kaCmdArgs &args);
void TestModelNextAnim_f(const kaCmdArgs &args);
void TestModelPrevAnim_f(const kaCmdArgs &args);
void TestModelNextFrame_f(const kaCmdArgs &args);
void TestModelPrevFrame_f(const kaCmdArgs &args);
void TestBlend_f(const kaCmdArgs &args);
// "testAnim" completes the current test model's anim names.
void ArgCompletion_TestAnim(const kaCmdArgs &args, void (*callback)(const char *s));
