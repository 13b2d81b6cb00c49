// Steam pipes and claws on the box figure: the claw's fingers must be hinges
// of its figure, and the steam acts on a named body.
#include "AFFixture.h"
#include "vesk/af/AFEntity.h"

namespace {

using SteamClawTest = AFTest;

TEST_F(SteamClawTest, AClawWithoutItsFingerHingesIsTheGameErrorNamingTheFirstMissing) {
	Start();
	kaDict args;
	args.Set("name", "grabber");
	args.Set("model", "figure_test");
	args.Set("articulatedFigure", "figure_test");
	const std::string error = GameError([&] { Spawn<kaAFEntity_ClawFourFingers>(args); });
	EXPECT_NE(error.find("kaClaw_FourFingers 'grabber': can't find claw constraint 'claw1'"), std::string::npos)
		<< error;
}

TEST_F(SteamClawTest, ASteamPipeActsOnItsNamedBodyAndNeedsOne) {
	Start();
	kaDict args;
	args.Set("model", "figure_test");
	args.Set("articulatedFigure", "figure_test");
	args.Set("steamBody", "chest");
	kaAFEntity_SteamPipe *pipe = Spawn<kaAFEntity_SteamPipe>(args);
	EXPECT_EQ(pipe->GetPhysics(), pipe->GetAFPhysics());
	EXPECT_TRUE(pipe->thinkFlags & TH_THINK);
	EXPECT_TRUE(pipe->fl.takedamage);
	EXPECT_EQ(pipe->GetSteamModelDefHandle(), -1) << "no steam model without \"model_steam\"";

	args.Set("steamBody", "");
	EXPECT_NE(GameError([&] { Spawn<kaAFEntity_SteamPipe>(args); }), "") << "the empty default names no body";
}

}  // namespace
