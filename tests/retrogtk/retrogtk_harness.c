/* Runs a libretro core in retro-gtk, a frontend built by others, through its
 * public API only:
 *
 *   retrogtk_harness CORE CONTENT FRAMES SHOT_FRAME OUT_DIR
 *
 * boots the core with the content, iterates FRAMES frames, saves the video
 * output of frame SHOT_FRAME (from 1; 0 for none) as OUT_DIR/frame.png, tries
 * a save state into OUT_DIR/state, and prints the core's log and one line per
 * event. Exits 0 when the frame was saved (or none was asked for), 1 when the
 * core did not boot, 4 when the frame never came. */
#define RETRO_GTK_USE_UNSTABLE_API
#include <retro-gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int frames_seen;
static int shot_frame;
static const char *out_dir;
static gboolean shot_saved;
static gboolean shut_down;

static void on_log(RetroCore *core, const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data)
{
	(void)core;
	(void)data;
	printf("log %s %d: %s", domain ? domain : "-", (int)level, message);
	if (!*message || message[strlen(message) - 1] != '\n')
		printf("\n");
	fflush(stdout);
}

static void on_video(RetroCore *core, RetroPixdata *pixdata, gpointer data)
{
	(void)core;
	(void)data;
	frames_seen++;
	if (frames_seen == shot_frame && !shot_saved) {
		GdkPixbuf *pixbuf = retro_pixdata_to_pixbuf(pixdata);
		gchar *path = g_build_filename(out_dir, "frame.png", NULL);
		GError *error = NULL;
		if (pixbuf && gdk_pixbuf_save(pixbuf, path, "png", &error, NULL)) {
			shot_saved = TRUE;
			printf("frame %d saved: %dx%d\n", frames_seen, gdk_pixbuf_get_width(pixbuf),
				gdk_pixbuf_get_height(pixbuf));
		} else {
			printf("frame %d not saved: %s\n", frames_seen, error ? error->message : "no pixels");
		}
		g_clear_error(&error);
		g_free(path);
		if (pixbuf)
			g_object_unref(pixbuf);
	}
}

static void on_shutdown(RetroCore *core, gpointer data)
{
	(void)core;
	(void)data;
	shut_down = TRUE;
	printf("shutdown requested\n");
}

static gboolean on_crashed(RetroCore *core, const gchar *message, gpointer data)
{
	(void)core;
	(void)data;
	printf("crashed: %s\n", message);
	exit(3);
	return FALSE;
}

int main(int argc, char **argv)
{
	if (argc != 6) {
		fprintf(stderr, "usage: retrogtk_harness CORE CONTENT FRAMES SHOT_FRAME OUT_DIR\n");
		return 2;
	}
	const int frames = atoi(argv[3]);
	shot_frame = atoi(argv[4]);
	out_dir = argv[5];
	gtk_init(&argc, &argv);

	RetroCore *core = retro_core_new(argv[1]);
	if (!core) {
		printf("cannot load %s\n", argv[1]);
		return 1;
	}
	gchar *save_dir = g_build_filename(out_dir, "save", NULL);
	gchar *system_dir = g_build_filename(out_dir, "system", NULL);
	g_mkdir_with_parents(save_dir, 0755);
	g_mkdir_with_parents(system_dir, 0755);
	retro_core_set_save_directory(core, save_dir);
	retro_core_set_system_directory(core, system_dir);
	g_signal_connect(core, "log", G_CALLBACK(on_log), NULL);
	g_signal_connect(core, "video-output", G_CALLBACK(on_video), NULL);
	g_signal_connect(core, "shutdown", G_CALLBACK(on_shutdown), NULL);
	g_signal_connect(core, "crashed", G_CALLBACK(on_crashed), NULL);

	gchar *uri = g_filename_to_uri(argv[2], NULL, NULL);
	const gchar *uris[] = {uri, NULL};
	retro_core_set_medias(core, uris);
	GError *error = NULL;
	retro_core_boot(core, &error);
	if (error) {
		printf("boot failed: %s\n", error->message);
		return 1;
	}
	printf("booted: api %u, %.1f fps\n", retro_core_get_api_version(core), retro_core_get_frames_per_second(core));

	for (int i = 0; i < frames && !shut_down; i++) {
		retro_core_iteration(core);
		while (g_main_context_iteration(NULL, FALSE))
			;
	}
	/* video output may trail the last iteration */
	for (int i = 0; i < 50; i++) {
		while (g_main_context_iteration(NULL, FALSE))
			;
		g_usleep(2000);
	}
	printf("frames: %d iterated, %d video outputs\n", frames, frames_seen);

	gchar *state = g_build_filename(out_dir, "state", NULL);
	retro_core_save_state(core, state, &error);
	if (error) {
		printf("state: not saved: %s\n", error->message);
		g_clear_error(&error);
	} else {
		printf("state: saved\n");
	}
	g_object_unref(core);
	g_free(state);
	g_free(uri);
	g_free(save_dir);
	g_free(system_dir);
	return shot_saved || !shot_frame ? 0 : 4;
}
