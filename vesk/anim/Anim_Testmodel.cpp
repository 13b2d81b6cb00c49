/*
 * Plays, steps and blends anims on a test model's body animator and on a head animator that may be
 * null. The console functions at the end look up the game's current test model and run one of its
 * methods on it. Most of those methods choose an anim or frame number and set animMode to -1; the
 * next UpdateAnimMode then finds that animMode differs from g_testModelAnimate and has ApplyMode
 * start the choice. BlendAnim instead starts its two cycles at once. A headAnimNum other than 0
 * implies a head animator, so code tests that number before it uses the head.
 */
#include "vesk/anim/Anim_Testmodel.h"

#include <cstdlib>

#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/CmdArgs.h"
#include "vesk/anim/AnimCVars.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/GameCore.h"

namespace {

const char *NO_TEST_MODEL = "No testModel active.\n";

}  // namespace

kaTestModelAnims::kaTestModelAnims(kaAnimator *body, kaAnimator *head)
	: animator(body), headAnimator(head), animNum(0), headAnimNum(0), animMode(0), frameNum(1), animStartTime(0),
	  animLength(0) {
	animMode = g_testModelAnimate.GetInteger();
	animator->RemoveOriginOffset(animMode == 1);
}

void kaTestModelAnims::PrintAnim() const {
	// Lengths are in ms and split into seconds and a remainder: 2050 prints as 2.050, where the
	// zero padding of %03d keeps it from reading 2.50.
	common->Printf("anim '%s', %d.%03d seconds, %d frames\n", animName.c_str(), animator->AnimLength(animNum) / 1000,
		animator->AnimLength(animNum) % 1000, animator->NumFrames(animNum));
	if (headAnimNum) {
		common->Printf("head '%s', %d.%03d seconds, %d frames\n", headAnimator->AnimFullName(headAnimNum),
			headAnimator->AnimLength(headAnimNum) / 1000, headAnimator->AnimLength(headAnimNum) % 1000,
			headAnimator->NumFrames(headAnimNum));
	}
}

// Callers set animNum first, as all that is stored here derives from it. animName must be filled
// before the head lookup, which searches the head's anims by that name.
void kaTestModelAnims::SelectAnim(int currentTime) {
	animStartTime = currentTime;
	animLength = animator->AnimLength(animNum);
	animName = animator->AnimFullName(animNum);
	headAnimNum = 0;
	if (headAnimator) {
		headAnimator->ClearAllAnims(currentTime, 0);
		headAnimNum = headAnimator->GetAnim(animName.c_str());
		if (!headAnimNum) {
			headAnimNum = headAnimator->GetAnim("idle");
		}
		// animLength becomes the longer of the two, so that mode 0 waits for both: a body anim of
		// 1000 ms with a head anim of 2500 ms is replayed after 2500 ms.
		if (headAnimNum && headAnimator->AnimLength(headAnimNum) > animLength) {
			animLength = headAnimator->AnimLength(headAnimNum);
		}
	}
	PrintAnim();
	// -1 is none of the modes 0 to 5, so the next UpdateAnimMode sees a change and starts the new
	// anim even though the console variable stayed the same.
	animMode = -1;
}

void kaTestModelAnims::NextAnim(const kaCmdArgs &) {
	if (!animator->NumAnims()) {
		return;
	}
	animNum++;
	// Number 0 means no anim, so the wrap goes to 1: with NumAnims at 5 the steps run 3, 4, 1.
	if (animNum >= animator->NumAnims()) {
		animNum = 1;
	}
	SelectAnim(gameCore->GetTime());
	frameNum = 1;
}

void kaTestModelAnims::PrevAnim(const kaCmdArgs &) {
	if (!animator->NumAnims()) {
		return;
	}
	headAnimNum = 0;
	animNum--;
	// With NumAnims at 5, a step back from 0 gives -1, which becomes 4, the highest number.
	if (animNum < 0) {
		animNum = animator->NumAnims() - 1;
	}
	SelectAnim(gameCore->GetTime());
	frameNum = 1;
}

void kaTestModelAnims::NextFrame(const kaCmdArgs &) {
	const int mode = g_testModelAnimate.GetInteger();
	// Only modes 3 and 5 hand frameNum to the animators in ApplyMode, so in the others a step
	// would show nothing.
	if (!animNum || (mode != 3 && mode != 5)) {
		return;
	}
	const int numFrames = animator->NumFrames(animNum);
	// Frames count from 1: with 30 frames, 29 goes to 30 and 30 goes back to 1.
	frameNum = frameNum >= numFrames ? 1 : frameNum + 1;
	common->Printf("^5 Anim: ^7%s\n^5Frame: ^7%d/%d\n\n", animator->AnimFullName(animNum), frameNum, numFrames);
	animMode = -1;
}

void kaTestModelAnims::PrevFrame(const kaCmdArgs &) {
	const int mode = g_testModelAnimate.GetInteger();
	if (!animNum || (mode != 3 && mode != 5)) {
		return;
	}
	const int numFrames = animator->NumFrames(animNum);
	frameNum--;
	// The mirror of NextFrame's wrap: from frame 1 the decrement gives 0, which becomes the last
	// frame.
	if (frameNum < 1) {
		frameNum = numFrames;
	}
	common->Printf("^5 Anim: ^7%s\n^5Frame: ^7%d/%d\n\n", animator->AnimFullName(animNum), frameNum, numFrames);
	animMode = -1;
}

// Does the work of SelectAnim for an anim chosen by name, but keeps the name as typed and reports
// a head without "idle". An unknown name returns before any member is changed, so the anim playing
// goes on.
void kaTestModelAnims::TestAnim(const kaCmdArgs &args) {
	if (args.Argc() < 2) {
		common->Printf("usage: testanim <animname>\n");
		return;
	}
	const char *name = args.Argv(1);
	const int anim = animator->GetAnim(name);
	if (!anim) {
		common->Printf("Animation '%s' not found.\n", name);
		return;
	}
	const int now = gameCore->GetTime();
	animNum = anim;
	animStartTime = now;
	animLength = animator->AnimLength(animNum);
	headAnimNum = 0;
	if (headAnimator) {
		headAnimator->ClearAllAnims(now, 0);
		headAnimNum = headAnimator->GetAnim(name);
		if (!headAnimNum) {
			headAnimNum = headAnimator->GetAnim("idle");
			if (!headAnimNum) {
				common->Printf("Missing 'idle' anim for head.\n");
			}
		}
		if (headAnimNum && headAnimator->AnimLength(headAnimNum) > animLength) {
			animLength = headAnimator->AnimLength(headAnimNum);
		}
	}
	animName = name;
	PrintAnim();
	animMode = -1;
}

void kaTestModelAnims::BlendAnim(const kaCmdArgs &args) {
	if (args.Argc() < 4) {
		common->Printf("usage: testblend <anim1> <anim2> <frames>\n");
		return;
	}
	const int anim1 = animator->GetAnim(args.Argv(1));
	if (!anim1) {
		common->Printf("Animation '%s' not found.\n", args.Argv(1));
		return;
	}
	const int anim2 = animator->GetAnim(args.Argv(2));
	if (!anim2) {
		common->Printf("Animation '%s' not found.\n", args.Argv(2));
		return;
	}
	const int now = gameCore->GetTime();
	animName = args.Argv(2);
	// The order matters: the first anim starts with no blend time, then the second starts at the
	// same moment and blends in over the given number of frames, turned into ms. A frame count
	// that is not a number reads as 0.
	animator->CycleAnim(ANIMCHANNEL_ALL, anim1, now, 0);
	animator->CycleAnim(ANIMCHANNEL_ALL, anim2, now, FRAME2MS(atoi(args.Argv(3))));
	// animMode is left alone, so this command by itself brings no mode change that would make
	// UpdateAnimMode start anim2 over the blend.
	animNum = anim2;
	headAnimNum = 0;
}

void kaTestModelAnims::ApplyMode(int mode, int currentTime) {
	const int blend = FRAME2MS(g_testModelBlend.GetInteger());
	animator->RemoveOriginOffset(mode == 1 || mode == 5);
	// Runs the same start call on the body and, if it has an anim, on the head. The number is
	// passed along because the same anim may have different numbers in the two animators.
	auto both = [&](auto start) {
		start(animator, animNum);
		if (headAnimNum) {
			start(headAnimator, headAnimNum);
		}
	};
	switch (mode) {
	case 1:
	case 2:
		both([&](kaAnimator *a, int num) { a->CycleAnim(ANIMCHANNEL_ALL, num, currentTime, blend); });
		break;
	case 3:
	case 5:
		both([&](kaAnimator *a, int num) { a->SetFrame(ANIMCHANNEL_ALL, num, frameNum, currentTime, blend); });
		break;
	case 4:
		both([&](kaAnimator *a, int num) { a->PlayAnim(ANIMCHANNEL_ALL, num, currentTime, blend); });
		break;
	default:
		// An anim of fewer than 2 frames has no course to play through, so it is cycled as a still
		// pose.
		if (animator->NumFrames(animNum) < 2) {
			both([&](kaAnimator *a, int num) { a->CycleAnim(ANIMCHANNEL_ALL, num, currentTime, blend); });
			break;
		}
		both([&](kaAnimator *a, int num) { a->PlayAnim(ANIMCHANNEL_ALL, num, currentTime, blend); });
		// a longer head anim: the body loops until the head is done
		if (headAnimNum && headAnimator->AnimLength(headAnimNum) > animator->AnimLength(animNum)) {
			// Has to follow the PlayAnim above, because CurrentAnim must give the blend which that
			// call started.
			animator->CurrentAnim(ANIMCHANNEL_ALL)->SetCycleCount(-1);
		}
		break;
	}
}

int kaTestModelAnims::UpdateAnimMode(int currentTime, bool current) {
	int done = 0;
	const int mode = g_testModelAnimate.GetInteger();
	// The parameter current gates only the change of mode; the replay below also runs for a model
	// that is not the current one.
	if (animNum && current && animMode != mode) {
		ApplyMode(mode, currentTime);
		// Remembering the mode keeps the anim from being started again on each think.
		animMode = mode;
		done |= MODE_APPLIED;
	}
	// replayed from the start once it and the head's anim have played
	if (animMode == 0 && currentTime >= animStartTime + animLength) {
		// The start time moves to now, so with a length of 1000 ms a replay at 6000 makes the next
		// one due at 7000. Both bits can be set in one call when the mode has just become 0 and
		// the time is already up.
		animStartTime = currentTime;
		ApplyMode(0, currentTime);
		done |= ANIM_REPLAYED;
	}
	return done;
}

void kaTestModelAnims::ShowFrame(int currentTime, bool current) const {
	if (!current || !g_showTestModelFrame.GetBool() || !animNum) {
		return;
	}
	const kaAnimBlend *body = animator->CurrentAnim(ANIMCHANNEL_ALL);
	common->Printf("^5 Anim: ^7%s  ^5Frame: ^7%d/%d  Time: %.3f\n", animator->AnimFullName(animNum),
		body->GetFrameNumber(currentTime), animator->NumFrames(animNum),
		float(currentTime - body->GetStartTime()) * 0.001f);
	if (headAnimNum) {
		const kaAnimBlend *head = headAnimator->CurrentAnim(ANIMCHANNEL_ALL);
		common->Printf("^5 Head: ^7%s  ^5Frame: ^7%d/%d  Time: %.3f\n\n", headAnimator->AnimFullName(headAnimNum),
			head->GetFrameNumber(currentTime), headAnimator->NumFrames(headAnimNum),
			float(currentTime - head->GetStartTime()) * 0.001f);
	} else {
		common->Printf("\n\n");
	}
}

// ------------------------------------------------------------ console commands

namespace {

// The method is a template argument, so each console function below stays a plain function with
// the signature a command needs. The model is looked up on every call and not kept, as it may be
// gone by the next command.
template <void (kaTestModelAnims::*command)(const kaCmdArgs &)>
void OnTestModel(const kaCmdArgs &args) {
	kaTestModelAnims *model = animGame->CurrentTestModel();
	if (!model) {
		common->Printf("%s", NO_TEST_MODEL);
		return;
	}
	(model->*command)(args);
}

}  // namespace

void TestAnim_f(const kaCmdArgs &args) {
	OnTestModel<&kaTestModelAnims::TestAnim>(args);
}

void TestModelNextAnim_f(const kaCmdArgs &args) {
	OnTestModel<&kaTestModelAnims::NextAnim>(args);
}

void TestModelPrevAnim_f(const kaCmdArgs &args) {
	OnTestModel<&kaTestModelAnims::PrevAnim>(args);
}

void TestModelNextFrame_f(const kaCmdArgs &args) {
	OnTestModel<&kaTestModelAnims::NextFrame>(args);
}

void TestModelPrevFrame_f(const kaCmdArgs &args) {
	OnTestModel<&kaTestModelAnims::PrevFrame>(args);
}

void TestBlend_f(const kaCmdArgs &args) {
	OnTestModel<&kaTestModelAnims::BlendAnim>(args);
}

void ArgCompletion_TestAnim(const kaCmdArgs &args, void (*callback)(const char *s)) {
	const kaTestModelAnims *model = animGame->CurrentTestModel();
	if (!model) {
		return;
	}
	const kaAnimator *animator = model->Animator();
	for (int i = 0; i < animator->NumAnims(); i++) {
		// Each candidate is a whole command line, the command word as typed and then an anim name,
		// such as "testAnim walk".
		callback(va("%s %s", args.Argv(0), animator->AnimFullName(i)));
	}
}
