// A VFS table that passes every slot through to the local back end, for tests
// that install a table into the file streams (offered at a chosen version,
// with chosen holes or with slots replaced by failing doubles).
#pragma once

#include <libretro.h>
#include <vfs/vfs_implementation.h>

#define PASS(slot, impl) reinterpret_cast<decltype(retro_vfs_interface::slot)>(impl)
inline retro_vfs_interface PassThrough()
{
	retro_vfs_interface t = {};
	t.get_path = PASS(get_path, retro_vfs_file_get_path_impl);
	t.open = PASS(open, retro_vfs_file_open_impl);
	t.close = PASS(close, retro_vfs_file_close_impl);
	t.size = PASS(size, retro_vfs_file_size_impl);
	t.tell = PASS(tell, retro_vfs_file_tell_impl);
	t.seek = PASS(seek, retro_vfs_file_seek_impl);
	t.read = PASS(read, retro_vfs_file_read_impl);
	t.write = PASS(write, retro_vfs_file_write_impl);
	t.flush = PASS(flush, retro_vfs_file_flush_impl);
	t.remove = retro_vfs_file_remove_impl;
	t.rename = retro_vfs_file_rename_impl;
	t.truncate = PASS(truncate, retro_vfs_file_truncate_impl);
	t.copy_begin = PASS(copy_begin, retro_vfs_copy_begin_impl);
	t.copy_step = PASS(copy_step, retro_vfs_copy_step_impl);
	t.copy_close = PASS(copy_close, retro_vfs_copy_close_impl);
	t.read_at = PASS(read_at, retro_vfs_file_read_at_impl);
	t.write_at = PASS(write_at, retro_vfs_file_write_at_impl);
	t.view = PASS(view, retro_vfs_file_view_impl);
	t.map = PASS(map, retro_vfs_file_map_impl);
	t.identity = PASS(identity, retro_vfs_file_identity_impl);
	t.stat_identity = retro_vfs_stat_identity_impl;
	t.volume = PASS(volume, retro_vfs_file_volume_impl);
	t.stat_volume = retro_vfs_stat_volume_impl;
	t.verity_measure = PASS(verity_measure, retro_vfs_file_verity_measure_impl);
	t.verity_enable = PASS(verity_enable, retro_vfs_file_verity_enable_impl);
	return t;
}

