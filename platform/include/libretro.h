/* The libretro API as this core uses it, declared here by the core itself.
 *
 * Sections:
 *   - Environment and logging: the environment calls, the callback types a
 *     frontend hands the core, the log and performance interfaces.
 *   - Content and system information: the records of the load and of the
 *     system and audio-video queries.
 *   - Video and hardware rendering: pixel formats, the video callback and the
 *     hardware-render request.
 *   - Audio and input: the audio callbacks, devices and their button ids,
 *     controller info, input descriptors and the keyboard callback.
 *   - Core options: variables, the version 1 and version 2 definitions and
 *     their per-language forms, and option visibility.
 *   - Entry points: what the core exports.
 *   - VFS: the frontend's file-system interface table, the values and records
 *     that pass through it, and the request record of its environment call.
 */
#ifndef TAVRO_LIBRETRO_H
#define TAVRO_LIBRETRO_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------- */
/* Environment and logging                                                 */

#define RETRO_API_VERSION 1

/* Environment calls numbered from here on are extensions a frontend may lack. */
#define RETRO_ENVIRONMENT_EXPERIMENTAL 0x10000

/* Environment calls; the comment names the data passed. */
#define RETRO_ENVIRONMENT_GET_CAN_DUPE 3               /* bool * out: video_cb(NULL, ...) repeats the last frame */
#define RETRO_ENVIRONMENT_SHUTDOWN 7                   /* none: close the content */
#define RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY 9       /* const char ** out */
#define RETRO_ENVIRONMENT_SET_PIXEL_FORMAT 10          /* const enum retro_pixel_format * */
#define RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS 11     /* const struct retro_input_descriptor *, ended by a null description */
#define RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK 12     /* const struct retro_keyboard_callback * */
#define RETRO_ENVIRONMENT_SET_HW_RENDER 14             /* struct retro_hw_render_callback *: the frontend fills two members */
#define RETRO_ENVIRONMENT_GET_VARIABLE 15              /* struct retro_variable *: value out, NULL when unset */
#define RETRO_ENVIRONMENT_SET_VARIABLES 16             /* const struct retro_variable *, ended by a null key */
#define RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE 17       /* bool * out: an option changed since the last GET_VARIABLE */
#define RETRO_ENVIRONMENT_GET_LOG_INTERFACE 27         /* struct retro_log_callback * out */
#define RETRO_ENVIRONMENT_GET_PERF_INTERFACE 28        /* struct retro_perf_callback * out */
#define RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY 31        /* const char ** out */
#define RETRO_ENVIRONMENT_SET_CONTROLLER_INFO 35       /* const struct retro_controller_info *, ended by an entry with no types */
#define RETRO_ENVIRONMENT_GET_LANGUAGE 39              /* unsigned * out */
#define RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS 44  /* uint64_t *: RETRO_SERIALIZATION_QUIRK_* */
#define RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION 52  /* unsigned * out: 0 plain variables, 1, 2 */
#define RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL 54     /* const struct retro_core_options_intl * */
#define RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY 55  /* const struct retro_core_option_display * */
#define RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL 68  /* const struct retro_core_options_v2_intl * */
#define RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK 69 /* const struct retro_core_options_update_display_callback * */
#define RETRO_ENVIRONMENT_SET_VARIABLE 70              /* const struct retro_variable * */
#define RETRO_ENVIRONMENT_SET_HW_SHARED_CONTEXT (44 | RETRO_ENVIRONMENT_EXPERIMENTAL)   /* none */
#define RETRO_ENVIRONMENT_GET_TARGET_REFRESH_RATE (50 | RETRO_ENVIRONMENT_EXPERIMENTAL) /* float * out, Hz */
#define RETRO_ENVIRONMENT_GET_INPUT_BITMASKS (51 | RETRO_ENVIRONMENT_EXPERIMENTAL)      /* none: true when RETRO_DEVICE_ID_JOYPAD_MASK works */

/* Extensions of this core's frontends, beyond the published calls. */
/* unsigned * out: the audio device's rate in Hz, 0 when unknown. */
#define RETRO_ENVIRONMENT_GET_AUDIO_DEVICE_RATE 0x10051
/* retro_audio_sample_batch_float_t * out: a callback taking stereo floats. */
#define RETRO_ENVIRONMENT_GET_AUDIO_FLOAT_CALLBACK 0x10055

/* Asks the frontend for its VFS interface; data is a retro_vfs_interface_info. */
#define RETRO_ENVIRONMENT_GET_VFS_INTERFACE (45 | RETRO_ENVIRONMENT_EXPERIMENTAL)

/* Returns true when the frontend understood and served the call. */
typedef bool (*retro_environment_t)(unsigned cmd, void *data);

enum retro_log_level
{
	RETRO_LOG_DEBUG = 0,
	RETRO_LOG_INFO,
	RETRO_LOG_WARN,
	RETRO_LOG_ERROR
};

typedef void (*retro_log_printf_t)(enum retro_log_level level, const char *fmt, ...);

struct retro_log_callback
{
	retro_log_printf_t log;
};

/* Serialization quirks the core declares. */
#define RETRO_SERIALIZATION_QUIRK_INCOMPLETE (1 << 0)
#define RETRO_SERIALIZATION_QUIRK_MUST_INITIALIZE (1 << 1)
#define RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE (1 << 2)
#define RETRO_SERIALIZATION_QUIRK_FRONT_VARIABLE_SIZE (1 << 3)
#define RETRO_SERIALIZATION_QUIRK_SINGLE_SESSION (1 << 4)
#define RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT (1 << 5)
#define RETRO_SERIALIZATION_QUIRK_PLATFORM_DEPENDENT (1 << 6)

/* The performance interface; the core reads only get_time_usec. */
typedef int64_t retro_time_t;
typedef uint64_t retro_perf_tick_t;

struct retro_perf_counter
{
	const char *ident;
	retro_perf_tick_t start;
	retro_perf_tick_t total;
	retro_perf_tick_t call_cnt;
	bool registered;
};

typedef retro_time_t (*retro_perf_get_time_usec_t)(void);
typedef retro_perf_tick_t (*retro_perf_get_counter_t)(void);
typedef uint64_t (*retro_get_cpu_features_t)(void);
typedef void (*retro_perf_log_t)(void);
typedef void (*retro_perf_register_t)(struct retro_perf_counter *counter);
typedef void (*retro_perf_start_t)(struct retro_perf_counter *counter);
typedef void (*retro_perf_stop_t)(struct retro_perf_counter *counter);

struct retro_perf_callback
{
	retro_perf_get_time_usec_t get_time_usec;
	retro_get_cpu_features_t get_cpu_features;
	retro_perf_get_counter_t get_perf_counter;
	retro_perf_register_t perf_register;
	retro_perf_start_t perf_start;
	retro_perf_stop_t perf_stop;
	retro_perf_log_t perf_log;
};

/* ---------------------------------------------------------------------- */
/* Content and system information                                          */

struct retro_game_info
{
	const char *path; /* full path of the content; the core asks for a path */
	const void *data; /* the content's bytes when the frontend loaded them */
	size_t size;
	const char *meta;
};

struct retro_system_info
{
	const char *library_name;
	const char *library_version;
	const char *valid_extensions; /* separated by '|' */
	bool need_fullpath;
	bool block_extract;
};

struct retro_game_geometry
{
	unsigned base_width;
	unsigned base_height;
	unsigned max_width;
	unsigned max_height;
	float aspect_ratio;
};

struct retro_system_timing
{
	double fps;
	double sample_rate;
};

struct retro_system_av_info
{
	struct retro_game_geometry geometry;
	struct retro_system_timing timing;
};

#define RETRO_REGION_NTSC 0
#define RETRO_REGION_PAL 1

/* ---------------------------------------------------------------------- */
/* Video and hardware rendering                                            */

enum retro_pixel_format
{
	RETRO_PIXEL_FORMAT_0RGB1555 = 0,
	RETRO_PIXEL_FORMAT_XRGB8888 = 1,
	RETRO_PIXEL_FORMAT_RGB565 = 2,
	/* Extensions: a 30-bit HDR10 surface and a 16-bit float linear scRGB one. */
	RETRO_PIXEL_FORMAT_HDR10 = 4,
	RETRO_PIXEL_FORMAT_SCRGB_FP16 = 5,
	RETRO_PIXEL_FORMAT_UNKNOWN = 0x7fffffff
};

/* Data of the video callback for a frame drawn into the frontend's framebuffer;
 * a NULL data pointer repeats the previous frame. */
#define RETRO_HW_FRAME_BUFFER_VALID ((void *)-1)

typedef void (*retro_video_refresh_t)(const void *data, unsigned width, unsigned height, size_t pitch);

enum retro_hw_context_type
{
	RETRO_HW_CONTEXT_NONE = 0,
	RETRO_HW_CONTEXT_OPENGL = 1,
	RETRO_HW_CONTEXT_OPENGLES2 = 2,
	RETRO_HW_CONTEXT_OPENGL_CORE = 3,
	RETRO_HW_CONTEXT_OPENGLES3 = 4,
	RETRO_HW_CONTEXT_OPENGLES_VERSION = 5,
	RETRO_HW_CONTEXT_DUMMY = 0x7fffffff
};

typedef void (*retro_hw_context_reset_t)(void);
typedef uintptr_t (*retro_hw_get_current_framebuffer_t)(void);
typedef void (*retro_proc_address_t)(void);
typedef retro_proc_address_t (*retro_hw_get_proc_address_t)(const char *sym);

/* The core fills every member but get_current_framebuffer and
 * get_proc_address, which the frontend fills when it accepts the request. */
struct retro_hw_render_callback
{
	enum retro_hw_context_type context_type;
	retro_hw_context_reset_t context_reset;
	retro_hw_get_current_framebuffer_t get_current_framebuffer;
	retro_hw_get_proc_address_t get_proc_address;
	bool depth;
	bool stencil;
	bool bottom_left_origin;
	unsigned version_major;
	unsigned version_minor;
	bool cache_context;
	retro_hw_context_reset_t context_destroy;
	bool debug_context;
};

/* ---------------------------------------------------------------------- */
/* Audio and input                                                         */

typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
/* Interleaved stereo frames; returns the frames taken. */
typedef size_t (*retro_audio_sample_batch_t)(const int16_t *data, size_t frames);
/* The extension's float form: interleaved stereo in [-1, 1]. */
typedef size_t (*retro_audio_sample_batch_float_t)(const float *data, size_t frames);

typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

#define RETRO_DEVICE_TYPE_SHIFT 8
#define RETRO_DEVICE_MASK ((1 << RETRO_DEVICE_TYPE_SHIFT) - 1)
#define RETRO_DEVICE_SUBCLASS(base, id) ((((id) + 1) << RETRO_DEVICE_TYPE_SHIFT) | (base))

#define RETRO_DEVICE_NONE 0
#define RETRO_DEVICE_JOYPAD 1
#define RETRO_DEVICE_MOUSE 2
#define RETRO_DEVICE_KEYBOARD 3
#define RETRO_DEVICE_LIGHTGUN 4
#define RETRO_DEVICE_ANALOG 5
#define RETRO_DEVICE_POINTER 6

#define RETRO_DEVICE_ID_JOYPAD_B 0
#define RETRO_DEVICE_ID_JOYPAD_Y 1
#define RETRO_DEVICE_ID_JOYPAD_SELECT 2
#define RETRO_DEVICE_ID_JOYPAD_START 3
#define RETRO_DEVICE_ID_JOYPAD_UP 4
#define RETRO_DEVICE_ID_JOYPAD_DOWN 5
#define RETRO_DEVICE_ID_JOYPAD_LEFT 6
#define RETRO_DEVICE_ID_JOYPAD_RIGHT 7
#define RETRO_DEVICE_ID_JOYPAD_A 8
#define RETRO_DEVICE_ID_JOYPAD_X 9
#define RETRO_DEVICE_ID_JOYPAD_L 10
#define RETRO_DEVICE_ID_JOYPAD_R 11
#define RETRO_DEVICE_ID_JOYPAD_L2 12
#define RETRO_DEVICE_ID_JOYPAD_R2 13
#define RETRO_DEVICE_ID_JOYPAD_L3 14
#define RETRO_DEVICE_ID_JOYPAD_R3 15
/* Every joypad button at once, bit n for id n, when GET_INPUT_BITMASKS held. */
#define RETRO_DEVICE_ID_JOYPAD_MASK 256

#define RETRO_DEVICE_INDEX_ANALOG_LEFT 0
#define RETRO_DEVICE_INDEX_ANALOG_RIGHT 1
#define RETRO_DEVICE_INDEX_ANALOG_BUTTON 2
#define RETRO_DEVICE_ID_ANALOG_X 0
#define RETRO_DEVICE_ID_ANALOG_Y 1

#define RETRO_DEVICE_ID_MOUSE_X 0
#define RETRO_DEVICE_ID_MOUSE_Y 1
#define RETRO_DEVICE_ID_MOUSE_LEFT 2
#define RETRO_DEVICE_ID_MOUSE_RIGHT 3
#define RETRO_DEVICE_ID_MOUSE_WHEELUP 4
#define RETRO_DEVICE_ID_MOUSE_WHEELDOWN 5
#define RETRO_DEVICE_ID_MOUSE_MIDDLE 6
#define RETRO_DEVICE_ID_MOUSE_HORIZ_WHEELUP 7
#define RETRO_DEVICE_ID_MOUSE_HORIZ_WHEELDOWN 8
#define RETRO_DEVICE_ID_MOUSE_BUTTON_4 9
#define RETRO_DEVICE_ID_MOUSE_BUTTON_5 10

struct retro_controller_description
{
	const char *desc;
	unsigned id; /* a RETRO_DEVICE_* value or a subclass of one */
};

struct retro_controller_info
{
	const struct retro_controller_description *types;
	unsigned num_types;
};

struct retro_input_descriptor
{
	unsigned port;
	unsigned device;
	unsigned index;
	unsigned id;
	const char *description;
};

/* Modifier bits of a keyboard event. */
#define RETROKMOD_NONE 0x0000
#define RETROKMOD_SHIFT 0x01
#define RETROKMOD_CTRL 0x02
#define RETROKMOD_ALT 0x04
#define RETROKMOD_META 0x08
#define RETROKMOD_NUMLOCK 0x10
#define RETROKMOD_CAPSLOCK 0x20
#define RETROKMOD_SCROLLOCK 0x40

/* One keyboard event as the frontend saw it: the key going down or up, its
 * keyboard code (0 for a character that comes without a key), the character
 * it typed (UTF-32, 0 for none) and the modifiers held. A frontend may call
 * it from a thread of its own. */
typedef void (*retro_keyboard_event_t)(bool down, unsigned keycode, uint32_t character, uint16_t key_modifiers);

struct retro_keyboard_callback
{
	retro_keyboard_event_t callback;
};

/* ---------------------------------------------------------------------- */
/* Core options                                                            */

struct retro_variable
{
	const char *key;
	const char *value;
};

#define RETRO_NUM_CORE_OPTION_VALUES_MAX 128

struct retro_core_option_value
{
	const char *value;
	const char *label; /* NULL: the value is shown */
};

/* Version 1: an array ended by an entry with a null key. */
struct retro_core_option_definition
{
	const char *key;
	const char *desc;
	const char *info;
	struct retro_core_option_value values[RETRO_NUM_CORE_OPTION_VALUES_MAX]; /* ended by a null value */
	const char *default_value;
};

struct retro_core_options_intl
{
	struct retro_core_option_definition *us;
	struct retro_core_option_definition *local; /* the frontend's language, or NULL */
};

/* Version 2: categories and definitions, each array ended by a null key. */
struct retro_core_option_v2_category
{
	const char *key;
	const char *desc;
	const char *info;
};

struct retro_core_option_v2_definition
{
	const char *key;
	const char *desc;
	const char *desc_categorized;
	const char *info;
	const char *info_categorized;
	const char *category_key;
	struct retro_core_option_value values[RETRO_NUM_CORE_OPTION_VALUES_MAX];
	const char *default_value;
};

struct retro_core_options_v2
{
	struct retro_core_option_v2_category *categories;
	struct retro_core_option_v2_definition *definitions;
};

struct retro_core_options_v2_intl
{
	struct retro_core_options_v2 *us;
	struct retro_core_options_v2 *local;
};

struct retro_core_option_display
{
	const char *key;
	bool visible;
};

/* Returns true when option visibility changed and the menu must be rebuilt. */
typedef bool (*retro_core_options_update_display_callback_t)(void);

struct retro_core_options_update_display_callback
{
	retro_core_options_update_display_callback_t callback;
};

/* ---------------------------------------------------------------------- */
/* Entry points                                                            */

/* Visibility of the entry points; the core's link exports exactly these and
 * the C services it names. */
#if defined(__GNUC__)
#define RETRO_API __attribute__((visibility("default")))
#else
#define RETRO_API
#endif

RETRO_API void retro_set_environment(retro_environment_t cb);
RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb);
RETRO_API void retro_set_audio_sample(retro_audio_sample_t cb);
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb);
RETRO_API void retro_set_input_poll(retro_input_poll_t cb);
RETRO_API void retro_set_input_state(retro_input_state_t cb);
RETRO_API void retro_init(void);
RETRO_API void retro_deinit(void);
RETRO_API unsigned retro_api_version(void);
RETRO_API void retro_get_system_info(struct retro_system_info *info);
RETRO_API void retro_get_system_av_info(struct retro_system_av_info *info);
RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device);
RETRO_API void retro_reset(void);
RETRO_API void retro_run(void);
RETRO_API size_t retro_serialize_size(void);
RETRO_API bool retro_serialize(void *data, size_t size);
RETRO_API bool retro_unserialize(const void *data, size_t size);
RETRO_API void retro_cheat_reset(void);
RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char *code);
RETRO_API bool retro_load_game(const struct retro_game_info *game);
RETRO_API bool retro_load_game_special(unsigned game_type, const struct retro_game_info *info, size_t num_info);
RETRO_API void retro_unload_game(void);
RETRO_API unsigned retro_get_region(void);
RETRO_API void *retro_get_memory_data(unsigned id);
RETRO_API size_t retro_get_memory_size(unsigned id);

/* ---------------------------------------------------------------------- */
/* VFS                                                                     */

/* Versions 1 to 3 are the published interface; 4 to 7 are this core's
 * extensions, each appending slots to the table. */
#define RETRO_VFS_INTERFACE_VERSION 7

/* Open modes. UPDATE added to WRITE or READ_WRITE opens an existing file
 * without truncating it; UPDATE alone (4) or with READ (5) is invalid. */
#define RETRO_VFS_FILE_ACCESS_READ        (1 << 0)
#define RETRO_VFS_FILE_ACCESS_WRITE       (1 << 1)
#define RETRO_VFS_FILE_ACCESS_READ_WRITE  (RETRO_VFS_FILE_ACCESS_READ | RETRO_VFS_FILE_ACCESS_WRITE)
#define RETRO_VFS_FILE_ACCESS_UPDATE_EXISTING (1 << 2)

/* Open hints. */
#define RETRO_VFS_FILE_ACCESS_HINT_NONE            0
#define RETRO_VFS_FILE_ACCESS_HINT_FREQUENT_ACCESS (1 << 0)
#define RETRO_VFS_FILE_ACCESS_HINT_UNBUFFERED      (1 << 1)
/* Only the local back end's own stable open uses this one. */
#define RETRO_VFS_FILE_ACCESS_HINT_STABLE          (1 << 16)

/* Seek origins. */
#define RETRO_VFS_SEEK_POSITION_START   0
#define RETRO_VFS_SEEK_POSITION_CURRENT 1
#define RETRO_VFS_SEEK_POSITION_END     2

/* Stat flags; 0 means the path does not exist or cannot be examined. */
#define RETRO_VFS_STAT_IS_VALID             (1 << 0)
#define RETRO_VFS_STAT_IS_DIRECTORY         (1 << 1)
#define RETRO_VFS_STAT_IS_CHARACTER_SPECIAL (1 << 2)
#define RETRO_VFS_STAT_IS_READONLY          (1 << 3)

/* Copy flags. */
#define RETRO_VFS_COPY_REPLACE (1 << 0)

/* Volume request bits and record flags. */
#define RETRO_VFS_VOLUME_REQUEST_FLAGS    (1 << 0)
#define RETRO_VFS_VOLUME_REQUEST_MOUNT_ID (1 << 1)
#define RETRO_VFS_VOLUME_READONLY       (1 << 0)
#define RETRO_VFS_VOLUME_LOCAL_FS       (1 << 1)
#define RETRO_VFS_VOLUME_MOUNT_ID_VALID (1 << 2)

/* Identity record kinds. */
#define RETRO_VFS_KIND_REGULAR   1
#define RETRO_VFS_KIND_DIRECTORY 2
#define RETRO_VFS_KIND_OTHER     3

/* Who a file is and when it changed; all zero when not available. 72 bytes. */
struct vfs_identity_record
{
	uint64_t device;
	int64_t size;
	int64_t mtime_sec;
	int64_t ctime_sec;
	int32_t mtime_nsec;
	int32_t ctime_nsec;
	/* bytes 0-7 zero, bytes 8-15 the 64-bit inode number, most significant first */
	uint8_t file_id[16];
	uint32_t uid;
	uint32_t gid;
	uint16_t mode;
	uint8_t kind;
	uint8_t valid;
	uint32_t reserved;
};

/* The mount that holds a file; all zero when not available. 16 bytes. */
struct vfs_volume_record
{
	uint64_t mount_id;
	uint8_t reserved0;
	uint8_t flags;
	uint8_t reserved1[6];
};

/* Opaque handles; each is released only by the table that made it. */
struct retro_vfs_file_handle;
struct retro_vfs_dir_handle;
struct retro_vfs_copy_handle;

/* Version 1 */
typedef const char *(*retro_vfs_get_path_t)(struct retro_vfs_file_handle *stream);
typedef struct retro_vfs_file_handle *(*retro_vfs_open_t)(const char *path, unsigned mode, unsigned hints);
typedef int (*retro_vfs_close_t)(struct retro_vfs_file_handle *stream);
typedef int64_t (*retro_vfs_size_t)(struct retro_vfs_file_handle *stream);
typedef int64_t (*retro_vfs_tell_t)(struct retro_vfs_file_handle *stream);
typedef int64_t (*retro_vfs_seek_t)(struct retro_vfs_file_handle *stream, int64_t offset, int seek_position);
typedef int64_t (*retro_vfs_read_t)(struct retro_vfs_file_handle *stream, void *s, uint64_t len);
typedef int64_t (*retro_vfs_write_t)(struct retro_vfs_file_handle *stream, const void *s, uint64_t len);
typedef int (*retro_vfs_flush_t)(struct retro_vfs_file_handle *stream);
typedef int (*retro_vfs_remove_t)(const char *path);
typedef int (*retro_vfs_rename_t)(const char *old_path, const char *new_path);
/* Version 2 */
typedef int64_t (*retro_vfs_truncate_t)(struct retro_vfs_file_handle *stream, int64_t length);
/* Version 3 */
typedef int (*retro_vfs_stat_t)(const char *path, int32_t *size);
typedef int (*retro_vfs_mkdir_t)(const char *dir);
typedef struct retro_vfs_dir_handle *(*retro_vfs_opendir_t)(const char *dir, bool include_hidden);
typedef bool (*retro_vfs_readdir_t)(struct retro_vfs_dir_handle *dirstream);
typedef const char *(*retro_vfs_dirent_get_name_t)(struct retro_vfs_dir_handle *dirstream);
typedef bool (*retro_vfs_dirent_is_dir_t)(struct retro_vfs_dir_handle *dirstream);
typedef int (*retro_vfs_closedir_t)(struct retro_vfs_dir_handle *dirstream);
/* Version 4 */
typedef int (*retro_vfs_stat_64_t)(const char *path, int64_t *size);
/* Version 5 */
typedef int (*retro_vfs_set_readonly_t)(const char *path, bool readonly);
typedef int (*retro_vfs_get_mtime_t)(const char *path, int64_t *mtime);
typedef int (*retro_vfs_set_mtime_t)(const char *path, int64_t mtime);
typedef struct retro_vfs_copy_handle *(*retro_vfs_copy_begin_t)(const char *src, const char *dst, uint32_t flags);
typedef int (*retro_vfs_copy_step_t)(struct retro_vfs_copy_handle *copy, int64_t budget,
	int64_t *copied, int64_t *total);
typedef int (*retro_vfs_copy_close_t)(struct retro_vfs_copy_handle *copy);
typedef int (*retro_vfs_dirent_stat_t)(struct retro_vfs_dir_handle *dirstream, int64_t *size, int64_t *mtime);
/* Version 6: positional transfers; the position is untouched, a negative
 * write offset appends. */
typedef int64_t (*retro_vfs_read_at_t)(struct retro_vfs_file_handle *stream, void *s, uint64_t len, int64_t offset);
typedef int64_t (*retro_vfs_write_at_t)(struct retro_vfs_file_handle *stream, const void *s, uint64_t len,
	int64_t offset);
/* Version 7 */
typedef int64_t (*retro_vfs_view_t)(struct retro_vfs_file_handle *stream, int64_t len, const void **out);
typedef const void *(*retro_vfs_map_t)(struct retro_vfs_file_handle *stream, int64_t *size);
typedef int (*retro_vfs_identity_t)(struct retro_vfs_file_handle *stream, struct vfs_identity_record *record);
typedef int (*retro_vfs_stat_identity_t)(const char *path, struct vfs_identity_record *record);
typedef int (*retro_vfs_volume_t)(struct retro_vfs_file_handle *stream, uint32_t request,
	struct vfs_volume_record *record);
typedef int (*retro_vfs_stat_volume_t)(const char *path, uint32_t request, struct vfs_volume_record *record);
typedef uint32_t (*retro_vfs_verity_measure_t)(struct retro_vfs_file_handle *stream, void *digest, uint32_t size);
typedef int (*retro_vfs_verity_enable_t)(struct retro_vfs_file_handle *stream);

/* The table, slot by slot. A table of version N fills the slots of every
 * version up to N; a caller reads no slot beyond the version it negotiated,
 * and a NULL slot means the operation is not offered. */
struct retro_vfs_interface
{
	/* Version 1: slots 0 to 10 */
	retro_vfs_get_path_t get_path;
	retro_vfs_open_t open;
	retro_vfs_close_t close;
	retro_vfs_size_t size;
	retro_vfs_tell_t tell;
	retro_vfs_seek_t seek;
	retro_vfs_read_t read;
	retro_vfs_write_t write;
	retro_vfs_flush_t flush;
	retro_vfs_remove_t remove;
	retro_vfs_rename_t rename;
	/* Version 2: slot 11 */
	retro_vfs_truncate_t truncate;
	/* Version 3: slots 12 to 18 */
	retro_vfs_stat_t stat;
	retro_vfs_mkdir_t mkdir;
	retro_vfs_opendir_t opendir;
	retro_vfs_readdir_t readdir;
	retro_vfs_dirent_get_name_t dirent_get_name;
	retro_vfs_dirent_is_dir_t dirent_is_dir;
	retro_vfs_closedir_t closedir;
	/* Version 4: slot 19 */
	retro_vfs_stat_64_t stat_64;
	/* Version 5: slots 20 to 26 */
	retro_vfs_set_readonly_t set_readonly;
	retro_vfs_get_mtime_t get_mtime;
	retro_vfs_set_mtime_t set_mtime;
	retro_vfs_copy_begin_t copy_begin;
	retro_vfs_copy_step_t copy_step;
	retro_vfs_copy_close_t copy_close;
	retro_vfs_dirent_stat_t dirent_stat;
	/* Version 6: slots 27 and 28 */
	retro_vfs_read_at_t read_at;
	retro_vfs_write_at_t write_at;
	/* Version 7: slots 29 to 36 */
	retro_vfs_view_t view;
	retro_vfs_map_t map;
	retro_vfs_identity_t identity;
	retro_vfs_stat_identity_t stat_identity;
	retro_vfs_volume_t volume;
	retro_vfs_stat_volume_t stat_volume;
	retro_vfs_verity_measure_t verity_measure;
	retro_vfs_verity_enable_t verity_enable;
};

/* The record of RETRO_ENVIRONMENT_GET_VFS_INTERFACE: the core writes the
 * version it asks for and a NULL table; the frontend writes its table and may
 * write back the version it actually provides. */
struct retro_vfs_interface_info
{
	uint32_t required_interface_version;
	struct retro_vfs_interface *iface;
};

#ifdef __cplusplus
}
#endif

#endif
