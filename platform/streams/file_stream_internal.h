/* The stream record and the installed operations, shared by the sources that
 * build on file streams. Everything else should use file_stream.h. */
#ifndef TAVRO_STREAMS_FILE_STREAM_INTERNAL_H
#define TAVRO_STREAMS_FILE_STREAM_INTERNAL_H

#include <streams/file_stream.h>

#ifdef __cplusplus
extern "C" {
#endif

enum filestream_last_op
{
	FILESTREAM_OP_NONE = 0, /* nothing yet, or a seek, flush or rewind came last */
	FILESTREAM_OP_READ = 1,
	FILESTREAM_OP_WRITE = 2
};

/* While rbuf_fill is nonzero the file's own position is rbuf_base + rbuf_fill
 * and the logical position rbuf_base + rbuf_pos; a buffer consumed to its end
 * is emptied (fill and position 0). */
struct filestream_handle
{
	struct retro_vfs_file_handle *handle; /* the installed VFS's handle, or a vfs_local_file */
	uint8_t error;                        /* sticky; cleared only by filestream_rewind */
	uint8_t mappable;                     /* opened with mode 1 and the frequent-access hint */
	uint8_t rbuf_off;                     /* read-ahead unavailable (asking the position failed) */
	uint8_t last_op;
	uint8_t *rbuf;
	uint32_t rbuf_cap;
	uint32_t rbuf_fill;
	uint32_t rbuf_pos;
	int64_t rbuf_base;
	char *fmt_buf;
	uint32_t fmt_cap;
};

/* The installed operations: NULL means the local back end serves slots 0 to
 * 11 and the copies; the later slots are served locally only while no VFS is
 * installed (filestream_read_cb NULL). */
extern retro_vfs_get_path_t filestream_get_path_cb;
extern retro_vfs_open_t filestream_open_cb;
extern retro_vfs_close_t filestream_close_cb;
extern retro_vfs_tell_t filestream_tell_cb;
extern retro_vfs_size_t filestream_size_cb;
extern retro_vfs_truncate_t filestream_truncate_cb;
extern retro_vfs_seek_t filestream_seek_cb;
extern retro_vfs_read_t filestream_read_cb;
extern retro_vfs_write_t filestream_write_cb;
extern retro_vfs_flush_t filestream_flush_cb;
extern retro_vfs_remove_t filestream_remove_cb;
extern retro_vfs_rename_t filestream_rename_cb;
extern retro_vfs_copy_begin_t filestream_copy_begin_cb;
extern retro_vfs_copy_step_t filestream_copy_step_cb;
extern retro_vfs_copy_close_t filestream_copy_close_cb;
extern retro_vfs_read_at_t filestream_read_at_cb;
extern retro_vfs_write_at_t filestream_write_at_cb;
extern retro_vfs_view_t filestream_view_cb;
extern retro_vfs_map_t filestream_map_cb;
extern retro_vfs_identity_t filestream_identity_cb;
extern retro_vfs_stat_identity_t filestream_stat_identity_cb;
extern retro_vfs_volume_t filestream_volume_cb;
extern retro_vfs_stat_volume_t filestream_stat_volume_cb;
extern retro_vfs_verity_measure_t filestream_verity_measure_cb;
extern retro_vfs_verity_enable_t filestream_verity_enable_cb;
/* Set when a VFS is installed whose table offers no copy operations. */
extern int filestream_copy_unavailable;
extern filestream_mapped_ptr_t filestream_mapped_ptr_cb;
extern filestream_prefetch_t filestream_prefetch_cb;

#ifdef __cplusplus
}
#endif

#endif
