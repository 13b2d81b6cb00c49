/* Runs a libretro core in retro-gtk, a frontend built by others, through its
 * public API only:
 *
 *   retrogtk_harness CORE CONTENT FRAMES SHOT_FRAME OUT_DIR [CLICK_FRAME [WAIT_TEXT [WALK_FROM WALK_TO]]]
 *
 * boots the core with the content, iterates FRAMES frames, saves the video
 * output of frame SHOT_FRAME (from 1; 0 for none) as OUT_DIR/frame.png, tries
 * a save state into OUT_DIR/state, and prints the core's log and one line per
 * event. Exits 0 when the frame was saved (or none was asked for), 1 when the
 * core did not boot, 4 when the frame never came.
 *
 * With CLICK_FRAME (from 1; 0 for none) the harness's mouse, handed to
 * retro-gtk as the controller of port 0, holds its left button down over
 * that frame and the two after it; a negative CLICK_FRAME counts (as its
 * magnitude) like SHOT_FRAME from the awaited line. With WAIT_TEXT, SHOT_FRAME counts the frames
 * iterated from the one in which a log line containing the text arrived, the
 * picture saved is the last video output by then (a core that hands retro-gtk
 * duplicates of an unchanged frame outputs nothing new), and FRAMES is only the
 * bound: the run ends once the frame is saved.
 *
 * With WALK_FROM and WALK_TO (counted like SHOT_FRAME from the awaited line)
 * the controller is a joypad with a mouse's buttons, and its D-pad up (the
 * core's forward) is held over those frames.
 *
 * With the environment variable RETROGTK_TYPE set to "FRAME:TEXT", a window
 * of the harness's, handed to retro-gtk as the core's keyboard, types a line
 * at the console within frame FRAME (from 1): the back-quote, each
 * character's key pressed and let go (Shift around those the keyboard types
 * with it), Return and the back-quote again.
 *
 * With the environment variable RETROGTK_SCRIPT naming a file, its lines
 * "FRAME type TEXT", "FRAME walk FRAMES", "FRAME key NAME FRAMES" and
 * "FRAME shot NAME" (FRAME from 1) type a line at the console within that
 * frame as above, hold the joypad's D-pad up over that many frames from it,
 * hold the keyboard's key of that name (as GDK names it) over that many
 * frames from it, or save the last video output by the end of that frame as
 * OUT_DIR/NAME. */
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
static const char *wait_text;
static gboolean wait_seen;
static int iterated;
static int wait_iteration;
static GdkPixbuf *last_output;
static int walk_from, walk_to;

/* The lines of RETROGTK_SCRIPT, and the last video output while one runs. */
typedef struct {
	int frame;
	char action[8];
	char text[256];
} ScriptLine;
static ScriptLine script[128];
static int script_lines;
static GdkPixbuf *latest;
static int script_walk_until;

static int load_script(const char *path)
{
	FILE *f = fopen(path, "r");
	if (!f) {
		printf("cannot read script %s\n", path);
		return 0;
	}
	char line[300];
	while (script_lines < 128 && fgets(line, sizeof(line), f)) {
		ScriptLine *l = &script[script_lines];
		int used = 0;
		if (sscanf(line, "%d %7s %n", &l->frame, l->action, &used) < 2)
			continue;
		snprintf(l->text, sizeof(l->text), "%s", line + used);
		l->text[strcspn(l->text, "\r\n")] = 0;
		script_lines++;
	}
	fclose(f);
	return 1;
}

static void save_named(const char *name)
{
	gchar *path = g_build_filename(out_dir, name, NULL);
	GError *error = NULL;
	if (latest && gdk_pixbuf_save(latest, path, "png", &error, NULL))
		printf("shot %s saved\n", name);
	else
		printf("shot %s not saved: %s\n", name, error ? error->message : "no pixels");
	g_clear_error(&error);
	g_free(path);
}

/* A mouse that never moves; the main loop sets its left button, and, when
 * the run walks, the D-pad of the joypad it is then as well. */
typedef struct {
	GObject parent;
	gboolean left;
	gboolean pad;
	gboolean up;
} HarnessMouse;
typedef struct {
	GObjectClass parent;
} HarnessMouseClass;

static void harness_mouse_controller_init(RetroControllerInterface *iface);
G_DEFINE_TYPE_WITH_CODE(HarnessMouse, harness_mouse, G_TYPE_OBJECT,
	G_IMPLEMENT_INTERFACE(RETRO_TYPE_CONTROLLER, harness_mouse_controller_init))

static void harness_mouse_class_init(HarnessMouseClass *klass)
{
	(void)klass;
}

static void harness_mouse_init(HarnessMouse *self)
{
	self->left = FALSE;
	self->pad = FALSE;
	self->up = FALSE;
}

static gint16 harness_mouse_get_input_state(RetroController *controller, RetroInput *input)
{
	HarnessMouse *mouse = (HarnessMouse *)controller;
	RetroJoypadId pad_id;
	if (mouse->pad && retro_input_get_joypad(input, &pad_id))
		return pad_id == RETRO_JOYPAD_ID_UP && mouse->up;
	RetroMouseId id;
	if (!retro_input_get_mouse(input, &id))
		return 0;
	return id == RETRO_MOUSE_ID_LEFT && mouse->left;
}

static RetroControllerType harness_mouse_get_controller_type(RetroController *controller)
{
	return ((HarnessMouse *)controller)->pad ? RETRO_CONTROLLER_TYPE_JOYPAD : RETRO_CONTROLLER_TYPE_MOUSE;
}

static guint64 harness_mouse_get_capabilities(RetroController *controller)
{
	const guint64 mouse = (guint64)1 << RETRO_CONTROLLER_TYPE_MOUSE;
	return ((HarnessMouse *)controller)->pad ? mouse | (guint64)1 << RETRO_CONTROLLER_TYPE_JOYPAD : mouse;
}

static gboolean harness_mouse_get_supports_rumble(RetroController *controller)
{
	(void)controller;
	return FALSE;
}

static void harness_mouse_controller_init(RetroControllerInterface *iface)
{
	iface->get_input_state = harness_mouse_get_input_state;
	iface->get_controller_type = harness_mouse_get_controller_type;
	iface->get_capabilities = harness_mouse_get_capabilities;
	iface->get_supports_rumble = harness_mouse_get_supports_rumble;
}

/* One of the controller's buttons: the change is told to retro-gtk and printed. */
static void set_button(HarnessMouse *mouse, gboolean *button, gboolean down, const char *name)
{
	if (*button == down)
		return;
	*button = down;
	retro_controller_emit_state_changed(RETRO_CONTROLLER(mouse));
	printf("%s %s\n", name, down ? "down" : "up");
}

static GtkWidget *keyboard;

/* One key event on the keyboard window, as the X server would send it. */
static void send_key(guint keyval, gboolean press, GdkModifierType state)
{
	GdkDisplay *display = gdk_display_get_default();
	GdkEvent *event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
	event->key.window = g_object_ref(gtk_widget_get_window(keyboard));
	event->key.send_event = TRUE;
	event->key.time = GDK_CURRENT_TIME;
	event->key.state = state;
	event->key.keyval = keyval;
	GdkKeymapKey *keys = NULL;
	gint n = 0;
	if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
		event->key.hardware_keycode = (guint16)keys[0].keycode;
		event->key.group = (guint8)keys[0].group;
	}
	g_free(keys);
	char text[8] = {0};
	const gunichar c = gdk_keyval_to_unicode(keyval);
	if (c >= 32)
		g_unichar_to_utf8(c, text);
	event->key.string = g_strdup(text);
	event->key.length = (gint)strlen(text);
	gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
	gtk_widget_event(keyboard, event);
	gdk_event_free(event);
}

/* A key pressed and let go; Shift around it where the keyboard types the
 * key's symbol with Shift. */
static void tap_key(guint keyval)
{
	GdkKeymapKey *keys = NULL;
	gint n = 0;
	gboolean shift = FALSE;
	if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
		n > 0)
		shift = keys[0].level == 1;
	g_free(keys);
	if (shift)
		send_key(GDK_KEY_Shift_L, TRUE, 0);
	send_key(keyval, TRUE, shift ? GDK_SHIFT_MASK : 0);
	send_key(keyval, FALSE, shift ? GDK_SHIFT_MASK : 0);
	if (shift)
		send_key(GDK_KEY_Shift_L, FALSE, GDK_SHIFT_MASK);
}

/* The keys a script holds, and the frame after which each is let go. */
static struct {
	guint keyval;
	int until;
} held[8];

/* A script's "key NAME FRAMES": the key pressed now and held, let go by
 * release_keys once its frames have run. */
static void hold_key(const char *text)
{
	char name[32];
	int frames = 0;
	guint keyval = 0;
	if (sscanf(text, "%31s %d", name, &frames) == 2)
		keyval = gdk_keyval_from_name(name);
	if (!keyval || keyval == GDK_KEY_VoidSymbol || frames <= 0) {
		printf("bad key line: %s\n", text);
		return;
	}
	for (size_t i = 0; i < sizeof(held) / sizeof(held[0]); i++) {
		if (held[i].keyval && held[i].keyval != keyval)
			continue;
		if (!held[i].keyval)
			send_key(keyval, TRUE, 0);
		held[i].keyval = keyval;
		held[i].until = iterated + frames;
		printf("key %s held %d frames\n", name, frames);
		return;
	}
	printf("too many keys held: %s\n", text);
}

static void release_keys(void)
{
	for (size_t i = 0; i < sizeof(held) / sizeof(held[0]); i++) {
		if (held[i].keyval && iterated >= held[i].until) {
			send_key(held[i].keyval, FALSE, 0);
			held[i].keyval = 0;
		}
	}
}

static void type_line(const char *text)
{
	tap_key(GDK_KEY_grave);
	for (const char *c = text; *c; c++)
		tap_key(gdk_unicode_to_keyval((guint32)(unsigned char)*c));
	tap_key(GDK_KEY_Return);
	tap_key(GDK_KEY_grave);
	printf("typed: %s\n", text);
}

static void on_log(RetroCore *core, const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer data)
{
	(void)core;
	(void)data;
	printf("log %s %d: %s", domain ? domain : "-", (int)level, message);
	if (!*message || message[strlen(message) - 1] != '\n')
		printf("\n");
	if (wait_text && !wait_seen && strstr(message, wait_text)) {
		wait_seen = TRUE;
		wait_iteration = iterated;
		printf("waited text at video output %d, frame %d\n", frames_seen, iterated + 1);
	}
	fflush(stdout);
}

static void save_shot(GdkPixbuf *pixbuf, int frame)
{
	gchar *path = g_build_filename(out_dir, "frame.png", NULL);
	GError *error = NULL;
	if (pixbuf && gdk_pixbuf_save(pixbuf, path, "png", &error, NULL)) {
		shot_saved = TRUE;
		printf("frame %d saved: %dx%d\n", frame, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
	} else {
		printf("frame %d not saved: %s\n", frame, error ? error->message : "no pixels");
	}
	g_clear_error(&error);
	g_free(path);
}

static void on_video(RetroCore *core, RetroPixdata *pixdata, gpointer data)
{
	(void)core;
	(void)data;
	frames_seen++;
	if (script_lines) {
		if (latest)
			g_object_unref(latest);
		latest = retro_pixdata_to_pixbuf(pixdata);
	}
	if (wait_text) {
		if (wait_seen && !shot_saved) {
			if (last_output)
				g_object_unref(last_output);
			last_output = retro_pixdata_to_pixbuf(pixdata);
		}
	} else if (frames_seen == shot_frame && !shot_saved) {
		GdkPixbuf *pixbuf = retro_pixdata_to_pixbuf(pixdata);
		save_shot(pixbuf, frames_seen);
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
	if (argc < 6 || argc == 9 || argc > 10) {
		fprintf(stderr, "usage: retrogtk_harness CORE CONTENT FRAMES SHOT_FRAME OUT_DIR [CLICK_FRAME [WAIT_TEXT "
			"[WALK_FROM WALK_TO]]]\n");
		return 2;
	}
	const int frames = atoi(argv[3]);
	shot_frame = atoi(argv[4]);
	out_dir = argv[5];
	const int click_frame = argc > 6 ? atoi(argv[6]) : 0;
	wait_text = argc > 7 ? argv[7] : NULL;
	walk_from = argc > 9 ? atoi(argv[8]) : 0;
	walk_to = argc > 9 ? atoi(argv[9]) : 0;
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
	const char *script_path = getenv("RETROGTK_SCRIPT");
	if (script_path && !load_script(script_path))
		return 2;
	gboolean script_walks = FALSE;
	for (int i = 0; i < script_lines; i++)
		script_walks = script_walks || !strcmp(script[i].action, "walk");
	HarnessMouse *mouse = g_object_new(harness_mouse_get_type(), NULL);
	mouse->pad = walk_to > 0 || script_walks;
	retro_core_set_controller(core, 0, RETRO_CONTROLLER(mouse));
	const char *type = getenv("RETROGTK_TYPE");
	const int type_frame = type ? atoi(type) : 0;
	const char *type_text = type && strchr(type, ':') ? strchr(type, ':') + 1 : NULL;
	if (type_text || script_lines) {
		keyboard = gtk_window_new(GTK_WINDOW_TOPLEVEL);
		gtk_widget_show(keyboard);
		retro_core_set_keyboard(core, keyboard);
	}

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

	for (; iterated < frames && !shut_down && !(wait_text && shot_saved); iterated++) {
		if (click_frame > 0)
			set_button(mouse, &mouse->left, iterated + 1 >= click_frame && iterated + 1 <= click_frame + 2, "mouse left");
		if (click_frame < 0) {
			const int after = iterated + 1 - wait_iteration;
			set_button(mouse, &mouse->left, wait_seen && after >= -click_frame && after <= -click_frame + 2,
				"mouse left");
		}
		if (mouse->pad && !script_walks) {
			const int after = iterated + 1 - wait_iteration;
			set_button(mouse, &mouse->up, wait_seen && after >= walk_from && after <= walk_to, "pad up");
		}
		for (int i = 0; i < script_lines; i++) {
			if (script[i].frame != iterated + 1)
				continue;
			if (!strcmp(script[i].action, "type"))
				type_line(script[i].text);
			else if (!strcmp(script[i].action, "walk"))
				script_walk_until = iterated + atoi(script[i].text);
			else if (!strcmp(script[i].action, "key"))
				hold_key(script[i].text);
		}
		release_keys();
		if (script_walks)
			set_button(mouse, &mouse->up, iterated < script_walk_until, "pad up");
		if (type_text && iterated + 1 == type_frame)
			type_line(type_text);
		retro_core_iteration(core);
		while (g_main_context_iteration(NULL, FALSE))
			;
		if (wait_seen && !shot_saved && iterated + 1 - wait_iteration >= shot_frame && last_output)
			save_shot(last_output, iterated + 1);
		for (int i = 0; i < script_lines; i++) {
			if (script[i].frame == iterated + 1 && !strcmp(script[i].action, "shot"))
				save_named(script[i].text);
		}
	}
	if (last_output)
		g_object_unref(last_output);
	if (latest)
		g_object_unref(latest);
	/* video output may trail the last iteration */
	for (int i = 0; i < 50; i++) {
		while (g_main_context_iteration(NULL, FALSE))
			;
		g_usleep(2000);
	}
	printf("frames: %d iterated, %d video outputs\n", iterated, frames_seen);

	gchar *state = g_build_filename(out_dir, "state", NULL);
	retro_core_save_state(core, state, &error);
	if (error) {
		printf("state: not saved: %s\n", error->message);
		g_clear_error(&error);
	} else {
		printf("state: saved\n");
	}
	g_object_unref(core);
	g_object_unref(mouse);
	if (keyboard)
		gtk_widget_destroy(keyboard);
	g_free(state);
	g_free(uri);
	g_free(save_dir);
	g_free(system_dir);
	return shot_saved || !shot_frame ? 0 : 4;
}
