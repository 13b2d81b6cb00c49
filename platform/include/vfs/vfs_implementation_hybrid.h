/* The hybrid VFS: every slot of the VFS interface served from the local file
 * system first and from the frontend's VFS second. The host calls
 * vfs_hybrid_init from retro_set_environment before any other start-up work;
 * when the frontend offers a VFS the hybrid is installed into the file
 * streams, the path queries and the directory listing, otherwise those keep
 * calling the local back end. */
#ifndef TAVRO_VFS_IMPLEMENTATION_HYBRID_H
#define TAVRO_VFS_IMPLEMENTATION_HYBRID_H

#include <stdint.h>

#include <libretro.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Negotiates the frontend's interface (asking versions 7, 6, 5, 4, 3, 1),
 * installs the hybrid and logs one line through log_cb when it is given. */
void vfs_hybrid_init(retro_environment_t environ_cb, retro_log_printf_t log_cb);

/* The frontend's table and the version it reported; NULL and 0 until a
 * frontend offered one. */
extern const struct retro_vfs_interface *hyb_front;
extern uint32_t hyb_front_version;

/* The hybrid's own table: version 7, every slot filled. */
extern const struct retro_vfs_interface hyb_iface;

/* The file streams' hooks: the whole-file image of a hybrid handle (only
 * local frequent-access reads, or mappable frontend files), and read advice. */
const void *hyb_mapped_ptr(struct retro_vfs_file_handle *stream, int64_t *size);
void hyb_prefetch(struct retro_vfs_file_handle *stream, int64_t offset, int64_t len);

#ifdef __cplusplus
}
#endif

#endif
