/* Helpers shared by the sources of the local VFS back end. */
#ifndef TAVRO_VFS_LOCAL_INTERNAL_H
#define TAVRO_VFS_LOCAL_INTERNAL_H

#include <stdbool.h>
#include <stdint.h>

#include <vfs/vfs_implementation.h>

#ifdef __cplusplus
extern "C" {
#endif

struct stat;

/* The descriptor behind a handle's I/O path (its own or its C stream's), -1 when none. */
int vfs_local_descriptor(const vfs_local_file *stream);

/* Fills an identity record from a file status. */
void vfs_fill_identity(struct vfs_identity_record *record, const struct stat *st);

/* Finds the "mnt_id:" line of an fdinfo text: spaces or tabs, then a decimal
 * number that ends at a newline or the end of the text. */
bool vfs_parse_fdinfo_mount_id(const char *text, uint64_t *mount_id);

#ifdef __cplusplus
}
#endif

#endif
