/* Path strings: pure string operations on file paths in caller buffers.
 * Nothing here touches the file system.
 *
 * The only separator produced is '/'. An archive path names a file inside an
 * archive, as in dir/pack.zip#inner/file.png: a '#' right after an archive
 * extension delimits it, and the part after it counts as the file name. The
 * file-name part of a path is the text after that delimiter, else after the
 * last '/', else the whole path.
 *
 * Fill functions never write past size; unless said otherwise they return the
 * length the complete output would have, so a result >= size means it was cut.
 * Output buffers must not overlap the inputs unless a function says so. */
#ifndef TAVRO_FILE_PATH_H
#define TAVRO_FILE_PATH_H

#include <stdbool.h>
#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The '#' that delimits an archive path, or NULL. */
const char *path_get_archive_delim(const char *path);

/* The extension of the file-name part without its dot, or "" (also for NULL). */
const char *path_get_extension(const char *path);

/* The last '.' of the file-name part, or NULL (also for NULL or ""). */
char *path_get_extension_mutable(const char *path);

/* Cuts the path at the last '.' of its file-name part and returns it; NULL
 * (path unchanged) when there is none. */
char *path_remove_extension(char *path);

/* True for the extensions 7z, zip, apk, rar, bz2 and zst in any letter case. */
bool path_is_compressed_file(const char *path);

/* The file-name part. */
const char *path_basename(const char *path);

/* The text after the last '/', or the path. */
const char *path_basename_nocompression(const char *path);

/* The last '/', or NULL. */
char *find_last_slash(const char *str);

/* Cuts the path after its last '/' ("./" without one); paths of 0 or 1
 * characters stay as they are. Returns the new length. */
size_t path_basedir(char *path);
void path_basedir_wrapper(char *path);

/* Cuts the path to its parent: a/b/ and a/b give a/, a lone / gives "",
 * ftp://host/dir/ gives ftp://host/. len is the path's length. */
size_t path_parent_dir(char *path, size_t len);

/* Non-empty and beginning with '/' or holding "://" after its first character. */
bool path_is_absolute(const char *path);

/* path written relative to the directory of base ("../" per level). */
size_t path_relative_to(char *out, const char *path, const char *base, size_t size);

/* Not available here: always NULL, buf unchanged. */
char *path_resolve_realpath(char *buf, size_t size, bool resolve_symlinks);

/* in_path with its extension replaced by replace (which normally begins with '.'). */
size_t fill_pathname(char *out, const char *in_path, const char *replace, size_t size);

/* Appends '/' unless the path already ends with one. Returns the new length. */
size_t fill_pathname_slash(char *path, size_t size);

/* in_dir + '/' + file-name part of in_basename + replace, in place in in_dir. */
size_t fill_pathname_dir(char *in_dir, const char *in_basename, const char *replace, size_t size);

/* The file-name part of in_path. */
size_t fill_pathname_base(char *out, const char *in_path, size_t size);

/* in_path cut to its directory (out may be in_path). */
size_t fill_pathname_basedir(char *out, const char *in_path, size_t size);

/* The name of the directory holding the last component: /a/b/c/ gives b.
 * False (out "") when there is none. '/' and '\' both separate here. */
bool fill_pathname_parent_dir_name(char *out, const char *in_dir, size_t size);

/* in_dir cut to its parent (out may be in_dir). */
size_t fill_pathname_parent_dir(char *out, const char *in_dir, size_t size);

/* in_path unchanged when absolute, else resolved against in_refpath's directory
 * (out may be in_refpath). */
size_t fill_pathname_resolve_relative(char *out, const char *in_refpath, const char *in_path, size_t size);

/* dir + '/' (unless dir is empty or ends in '/') + path (out may be dir). */
size_t fill_pathname_join(char *out, const char *dir, const char *path, size_t size);

/* dir/path/ + last + ext. */
size_t fill_pathname_join_special_ext(char *out, const char *dir, const char *path, const char *last,
	const char *ext, size_t size);

/* dir + delim + path (out may be dir). */
size_t fill_pathname_join_delim(char *out, const char *dir, const char *path, const char delim, size_t size);

/* Plain copies: this platform has no special directories. */
size_t fill_pathname_expand_special(char *out, const char *in_path, size_t size);
size_t fill_pathname_abbreviate_special(char *out, const char *in_path, size_t size);

/* in_path as an absolute path or relative to in_refpath, whichever has fewer
 * separators; backslashes become '/'. */
size_t fill_pathname_abbreviated_or_relative(char *out, const char *in_refpath, const char *in_path, size_t size);

/* "tolvinest-yymmdd-HHMMSS" + ext, in local time. */
size_t fill_dated_filename(char *out, const char *ext, size_t size);

/* in_str + "-yymmdd-HHMMSS" (+ "." + ext when ext is given). */
size_t fill_str_dated_filename(char *out, const char *in_str, const char *ext, size_t size);

/* A heap copy of the first size bytes of path_part without " * / : < > ? \ |;
 * NULL for NULL or "" or when out of memory. The caller frees it. */
char *sanitize_path_part(const char *path_part, size_t size);

/* Every '\' becomes '/'. */
void pathname_conform_slashes_to_os(char *path);
void pathname_make_slashes_portable(char *path);

/* Always true here. */
bool is_path_accessible_using_standard_io(const char *path);

/* strftime in the environment's time locale (set process-wide). */
size_t strftime_am_pm(char *s, size_t len, const char *format, const struct tm *timeptr);

/* A singly linked list of owned path strings; the head of an empty list has
 * a NULL path. */
struct path_linked_list
{
	char *path;
	struct path_linked_list *next;
};

struct path_linked_list *path_linked_list_new(void);
void path_linked_list_free(struct path_linked_list *list);
void path_linked_list_add_path(struct path_linked_list *list, const char *path);

#ifdef __cplusplus
}
#endif

#endif
