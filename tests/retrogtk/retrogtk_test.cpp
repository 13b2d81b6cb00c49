// The core in retro-gtk: it boots under a frontend written elsewhere, logs
// through it, and the frame that frontend shows is the one the engine drew.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/PixelProbe.h"
#include "support/TempDir.h"

namespace {

struct HarnessRun {
	int status;
	std::string output;
};

// One harness run under xvfb-run; retro-gtk's EGL set-up now and then fails
// before the core boots, so such a run is tried once more.
HarnessRun RunHarness(const std::string &core, const std::string &content, int frames, int shot, const std::string &out,
	const std::string &script) {
	HarnessRun run{-1, ""};
	for (int attempt = 0; attempt < 2; attempt++) {
		const std::string command = "TAVRO_ENGINE_SCRIPT='" + script + "' timeout 120 " XVFB_RUN " -a " RETROGTK_HARNESS " " +
			core + " " + content + " " + std::to_string(frames) + " " + std::to_string(shot) + " " + out +
			" 2>&1";
		run.output.clear();
		FILE *pipe = popen(command.c_str(), "r");
		if (!pipe) continue;
		char buffer[4096];
		while (fgets(buffer, sizeof(buffer), pipe)) run.output += buffer;
		const int status = pclose(pipe);
		run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		if (run.output.find("booted:") != std::string::npos) break;
	}
	return run;
}

// The game directory with the one material the renderer's start-up needs and
// what the game's start-up needs: its scripts and area-awareness types.
std::string SampleContent(const TempDir &dir) {
	for (const char *folder : {"base", "base/materials", "base/script", "base/def"}) {
		mkdir((dir / folder).c_str(), 0755);
	}
	dir.Write("base/materials/engine.mtr", "_default\n{\n}\n");
	dir.Write("base/script/vorn_defs.script", "");
	dir.Write("base/script/vorn_main.script", "");
	dir.Write("base/def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" }\n");
	return dir.Write("base/pak000.pk4", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

}  // namespace

TEST(RetroGtk, ShowsTheFrameTheEngineDrew) {
	TempDir dir;
	const std::string content = SampleContent(dir);
	const HarnessRun run = RunHarness(TAVRO_TEST_CORE, content, 30, 10, dir.path(),
		"present stepColor startupCalls=3 clearColor=0x0040c0 topColor=0xc08000");
	EXPECT_EQ(run.status, 0) << run.output;
	for (const char *line : {"booted: api 1, 60.0 fps", "[tavro] renderer: ES2",
			"[tavro] game: Vorn 3 (content dir 'base')", "frame 10 saved: 1920x1080", "27 video outputs"}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}

	GError *error = nullptr;
	GdkPixbuf *frame = gdk_pixbuf_new_from_file((dir / "frame.png").c_str(), &error);
	ASSERT_TRUE(frame) << (error ? error->message : "");
	ASSERT_EQ(gdk_pixbuf_get_width(frame), 1920);
	ASSERT_EQ(gdk_pixbuf_get_height(frame), 1080);
	// the tenth presented frame: red 10 below, the top colour above
	ExpectPixels(gdk_pixbuf_get_pixels(frame), static_cast<size_t>(gdk_pixbuf_get_rowstride(frame)),
		gdk_pixbuf_get_n_channels(frame),
		{{5, 5, 0xc0, 0x80, 0x00}, {1900, 500, 0xc0, 0x80, 0x00}, {5, 1075, 10, 0x40, 0xc0},
			{1900, 600, 10, 0x40, 0xc0}});
	g_object_unref(frame);
}

TEST(RetroGtk, LoadsTheShippedCore) {
	TempDir dir;
	const std::string content = SampleContent(dir);
	const HarnessRun run = RunHarness(TAVRO_CORE, content, 20, 0, dir.path(), "");
	EXPECT_EQ(run.status, 0) << run.output;
	for (const char *line : {"booted: api 1, 60.0 fps",
			"[tavro] output path: stock 24-bit, no scene pipeline", "[tavro] audio output format: int16",
			"[tavro] game: Vorn 3 (content dir 'base')", "frames: 20 iterated"}) {
		EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
	}
	// save states come with their own work; the harness reports what happened
	EXPECT_NE(run.output.find("state: "), std::string::npos);
}
