/* Path strings: extensions, base names, directories, joins, parents,
 * relative forms, dated names and a small list of paths. */
#define _POSIX_C_SOURCE 200809L

#include <file/file_path.h>

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include <compat/strl.h>
#include <time/rtime.h>

/* Paths built here for the abbreviated form are cut to this many characters. */
#define PATH_WORK_MAX 2048

static size_t min_size(size_t a, size_t b)
{
	return a < b ? a : b;
}

static char lower_ascii(char c)
{
	return (char)(c | 0x20);
}

const char *path_get_archive_delim(const char *path)
{
	const char *hash;
	if (!path)
		return NULL;
	for (hash = strchr(path, '#'); hash; hash = strchr(hash + 1, '#'))
	{
		size_t k = (size_t)(hash - path);
		const char *e;
		if (k < 4)
			continue;
		if (path[k - 3] == '.' && path[k - 2] == '7' && lower_ascii(path[k - 1]) == 'z')
			return hash;
		if (k <= 4 || path[k - 4] != '.')
			continue;
		e = path + k - 3;
		{
			char a = lower_ascii(e[0]), b = lower_ascii(e[1]), c = lower_ascii(e[2]);
			if ((a == 'z' && b == 'i' && c == 'p') || (a == 'z' && b == 's' && c == 't') ||
				(a == 'a' && b == 'p' && c == 'k') || (a == 'r' && b == 'a' && c == 'r') ||
				(a == 'b' && b == 'z' && e[2] == '2'))
				return hash;
		}
	}
	return NULL;
}

const char *path_basename(const char *path)
{
	const char *delim, *slash;
	if (!path)
		return NULL;
	if ((delim = path_get_archive_delim(path)))
		return delim + 1;
	slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

const char *path_basename_nocompression(const char *path)
{
	const char *slash;
	if (!path)
		return NULL;
	slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

char *find_last_slash(const char *str)
{
	return str ? (char *)strrchr(str, '/') : NULL;
}

char *path_get_extension_mutable(const char *path)
{
	if (!path || !*path)
		return NULL;
	return (char *)strrchr(path_basename(path), '.');
}

const char *path_get_extension(const char *path)
{
	const char *dot = path_get_extension_mutable(path);
	return dot && dot[1] ? dot + 1 : "";
}

char *path_remove_extension(char *path)
{
	char *dot = path_get_extension_mutable(path);
	if (!dot)
		return NULL;
	*dot = '\0';
	return path;
}

bool path_is_compressed_file(const char *path)
{
	static const char *const kinds[] = {"7z", "zip", "apk", "rar", "bz2", "zst"};
	const char *ext = path_get_extension(path);
	size_t i, j;
	for (i = 0; i < sizeof(kinds) / sizeof(kinds[0]); i++)
	{
		for (j = 0; kinds[i][j] && ext[j]; j++)
		{
			char c = kinds[i][j] >= 'a' ? lower_ascii(ext[j]) : ext[j];
			if (c != kinds[i][j])
				break;
		}
		if (!kinds[i][j] && !ext[j])
			return true;
	}
	return false;
}

size_t path_basedir(char *path)
{
	size_t len;
	char *slash;
	if (!path)
		return 0;
	len = strlen(path);
	if (len < 2)
		return len;
	if ((slash = strrchr(path, '/')))
	{
		slash[1] = '\0';
		return (size_t)(slash + 1 - path);
	}
	memcpy(path, "./", 3);
	return 2;
}

void path_basedir_wrapper(char *path)
{
	path_basedir(path);
}

/* The index of the ':' of a "://" that comes before any '/', or -1. */
static long scheme_colon(const char *path)
{
	const char *first = strchr(path, '/');
	if (!first || first - path < 2 || first[-1] != ':' || first[1] != '/')
		return -1;
	return (long)(first - path) - 1;
}

size_t path_parent_dir(char *path, size_t len)
{
	if (!path)
		return 0;
	len = min_size(len, strlen(path));
	if (len > 0 && path[len - 1] == '/')
	{
		bool absolute = path_is_absolute(path);
		long colon = scheme_colon(path);
		char *last;
		path[len - 1] = '\0';
		if (absolute)
		{
			last = strrchr(path, '/');
			if (!last || (colon >= 0 && last - path <= colon + 2))
			{
				path[0] = '\0';
				return 0;
			}
		}
	}
	return path_basedir(path);
}

bool path_is_absolute(const char *path)
{
	if (!path || !*path)
		return false;
	return path[0] == '/' || strstr(path + 1, "://") != NULL;
}

/* Index of the first character where a and b differ. */
static size_t common_prefix(const char *a, const char *b)
{
	size_t i = 0;
	while (a[i] && a[i] == b[i])
		i++;
	return i;
}

/* Index just after the last '/' before end, 0 without one. */
static size_t after_last_slash(const char *s, size_t end)
{
	size_t pos = 0, i;
	for (i = 0; i < end; i++)
		if (s[i] == '/')
			pos = i + 1;
	return pos;
}

static size_t count_slashes(const char *s)
{
	size_t n = 0;
	for (; *s; s++)
		n += *s == '/';
	return n;
}

size_t path_relative_to(char *out, const char *path, const char *base, size_t size)
{
	size_t differ = common_prefix(path, base);
	size_t pos = after_last_slash(path, differ);
	size_t len = 0;
	const char *b;

	if (size)
		out[0] = '\0';
	for (b = base + differ; *b; b++)
	{
		if (*b == '/' && len + 3 < size)
		{
			memcpy(out + len, "../", 4);
			len += 3;
		}
	}
	return strlcat_retro__(out, path + pos, size);
}

char *path_resolve_realpath(char *buf, size_t size, bool resolve_symlinks)
{
	(void)buf;
	(void)size;
	(void)resolve_symlinks;
	return NULL;
}

size_t fill_pathname(char *out, const char *in_path, const char *replace, size_t size)
{
	char *dot;
	if (!size)
		return 0;
	strlcpy_retro__(out, in_path, size);
	if ((dot = path_get_extension_mutable(out)))
		*dot = '\0';
	/* a copy that was cut leaves no room, and replace is not appended */
	return strlcat_retro__(out, replace, size);
}

size_t fill_pathname_slash(char *path, size_t size)
{
	size_t len;
	if (!path)
		return 0;
	len = strlen(path);
	if (len && path[len - 1] == '/')
		return len;
	if (size < len + 2)
		return len;
	path[len] = '/';
	path[len + 1] = '\0';
	return len + 1;
}

/* Appends src and clamps the result to what the buffer holds. */
static size_t append_clamped(char *dst, const char *src, size_t size)
{
	return min_size(strlcat_retro__(dst, src, size), size - 1);
}

size_t fill_pathname_dir(char *in_dir, const char *in_basename, const char *replace, size_t size)
{
	if (!size)
		return 0;
	fill_pathname_slash(in_dir, size);
	append_clamped(in_dir, path_basename(in_basename), size);
	return append_clamped(in_dir, replace, size);
}

size_t fill_pathname_base(char *out, const char *in_path, size_t size)
{
	return strlcpy_retro__(out, path_basename(in_path), size);
}

size_t fill_pathname_basedir(char *out, const char *in_path, size_t size)
{
	if (!size)
		return 0;
	if (out != in_path)
		strlcpy_retro__(out, in_path, size);
	return path_basedir(out);
}

static bool is_any_separator(char c)
{
	return c == '/' || c == '\\';
}

bool fill_pathname_parent_dir_name(char *out, const char *in_dir, size_t size)
{
	size_t end, sep, start;
	if (size)
		out[0] = '\0';
	if (!in_dir)
		return false;
	end = strlen(in_dir);
	if (end && is_any_separator(in_dir[end - 1]))
		end--;
	for (sep = end; sep > 0 && !is_any_separator(in_dir[sep - 1]); sep--)
		;
	if (sep == 0)
		return false;
	sep--; /* index of the separator before the last component */
	for (start = sep; start > 0 && !is_any_separator(in_dir[start - 1]); start--)
		;
	if (start == sep || !size)
		return false;
	{
		size_t n = min_size(sep - start, size - 1);
		memcpy(out, in_dir + start, n);
		out[n] = '\0';
	}
	return true;
}

size_t fill_pathname_parent_dir(char *out, const char *in_dir, size_t size)
{
	if (out == in_dir)
		return path_parent_dir(out, strlen(out));
	if (!size)
		return 0;
	return path_parent_dir(out, min_size(strlcpy_retro__(out, in_dir, size), size - 1));
}

size_t fill_pathname_resolve_relative(char *out, const char *in_refpath, const char *in_path, size_t size)
{
	if (path_is_absolute(in_path))
		return strlcpy_retro__(out, in_path, size);
	if (!size)
		return 0;
	if (out != in_refpath)
		strlcpy_retro__(out, in_refpath, size);
	path_basedir(out);
	return strlcat_retro__(out, in_path, size);
}

size_t fill_pathname_join(char *out, const char *dir, const char *path, size_t size)
{
	if (!size)
		return 0;
	if (out != dir)
		strlcpy_retro__(out, dir, size);
	if (*out)
		fill_pathname_slash(out, size);
	return strlcat_retro__(out, path, size);
}

size_t fill_pathname_join_special_ext(char *out, const char *dir, const char *path, const char *last,
	const char *ext, size_t size)
{
	if (!size)
		return 0;
	fill_pathname_join(out, dir, path, size);
	if (*out)
		fill_pathname_slash(out, size);
	append_clamped(out, last, size);
	return append_clamped(out, ext, size);
}

size_t fill_pathname_join_delim(char *out, const char *dir, const char *path, const char delim, size_t size)
{
	size_t len;
	if (out != dir)
		len = strlcpy_retro__(out, dir, size);
	else
		len = strlen(out);
	if (size < len + 2)
		return size ? size - 1 : 0;
	out[len] = delim;
	out[len + 1] = '\0';
	if (!path)
		return len + 1;
	return append_clamped(out, path, size);
}

size_t fill_pathname_expand_special(char *out, const char *in_path, size_t size)
{
	return strlcpy_retro__(out, in_path, size);
}

size_t fill_pathname_abbreviate_special(char *out, const char *in_path, size_t size)
{
	return strlcpy_retro__(out, in_path, size);
}

size_t fill_pathname_abbreviated_or_relative(char *out, const char *in_refpath, const char *in_path, size_t size)
{
	/* the absolute path, the reference, and room to resolve a relative path */
	char *work = (char *)malloc(3 * PATH_WORK_MAX);
	char *abs_path, *ref, *scratch;
	size_t differ, pos, up, down, result;

	if (!work)
	{
		if (size)
			out[0] = '\0';
		return 0;
	}
	abs_path = work;
	ref = work + PATH_WORK_MAX;
	scratch = work + 2 * PATH_WORK_MAX;
	strlcpy_retro__(abs_path, in_path, PATH_WORK_MAX);
	strlcpy_retro__(ref, in_refpath, PATH_WORK_MAX);
	pathname_conform_slashes_to_os(abs_path);
	pathname_conform_slashes_to_os(ref);

	if (!path_is_absolute(abs_path))
	{
		fill_pathname_resolve_relative(scratch, ref, abs_path, PATH_WORK_MAX);
		strlcpy_retro__(abs_path, scratch, PATH_WORK_MAX);
		pathname_conform_slashes_to_os(abs_path);
	}

	differ = common_prefix(abs_path, ref);
	pos = after_last_slash(abs_path, differ);
	up = count_slashes(ref + differ);
	down = count_slashes(abs_path + pos);

	result = strlcpy_retro__(out, abs_path, size);
	if (up + down <= count_slashes(abs_path))
		result = path_relative_to(out, abs_path, ref, size);
	free(work);
	return result;
}

static void local_now(struct tm *tm)
{
	time_t now = time(NULL);
	memset(tm, 0, sizeof(*tm));
	rtime_localtime(&now, tm);
}

/* strftime that leaves a terminated string even when nothing fitted. */
static size_t format_time(char *out, size_t size, const char *format, const struct tm *tm)
{
	size_t n;
	if (!size)
		return 0;
	n = strftime(out, size, format, tm);
	if (!n)
		out[0] = '\0';
	return n;
}

size_t fill_dated_filename(char *out, const char *ext, size_t size)
{
	struct tm tm;
	size_t n;
	local_now(&tm);
	n = format_time(out, size, "tolvinest-%y%m%d-%H%M%S", &tm);
	if (size)
		strlcat_retro__(out, ext, size);
	return n + strlen(ext);
}

size_t fill_str_dated_filename(char *out, const char *in_str, const char *ext, size_t size)
{
	struct tm tm;
	size_t len, n;
	if (!size)
		return 0;
	local_now(&tm);
	len = min_size(strlcpy_retro__(out, in_str, size), size - 1);
	if (!ext || !*ext)
		return len + format_time(out + len, size - len, "-%y%m%d-%H%M%S", &tm);
	n = format_time(out + len, size - len, "-%y%m%d-%H%M%S.", &tm);
	strlcat_retro__(out, ext, size);
	return len + n + strlen(ext);
}

char *sanitize_path_part(const char *path_part, size_t size)
{
	char *out;
	size_t i, j = 0;
	if (!path_part || !*path_part)
		return NULL;
	if (!(out = (char *)malloc(size + 1)))
		return NULL;
	for (i = 0; i < size && path_part[i]; i++)
	{
		if (!strchr("\"*/:<>?\\|", path_part[i]))
			out[j++] = path_part[i];
	}
	out[j] = '\0';
	return out;
}

void pathname_conform_slashes_to_os(char *path)
{
	for (; path && *path; path++)
		if (*path == '\\')
			*path = '/';
}

void pathname_make_slashes_portable(char *path)
{
	pathname_conform_slashes_to_os(path);
}

bool is_path_accessible_using_standard_io(const char *path)
{
	(void)path;
	return true;
}

size_t strftime_am_pm(char *s, size_t len, const char *format, const struct tm *timeptr)
{
	setlocale(LC_TIME, "");
	return format_time(s, len, format, timeptr);
}

struct path_linked_list *path_linked_list_new(void)
{
	return (struct path_linked_list *)calloc(1, sizeof(struct path_linked_list));
}

void path_linked_list_free(struct path_linked_list *list)
{
	while (list)
	{
		struct path_linked_list *next = list->next;
		free(list->path);
		free(list);
		list = next;
	}
}

void path_linked_list_add_path(struct path_linked_list *list, const char *path)
{
	struct path_linked_list *node;
	if (!list || !path)
		return;
	if (!list->path)
	{
		list->path = strdup(path);
		return;
	}
	if (!(node = path_linked_list_new()))
		return;
	if (!(node->path = strdup(path)))
	{
		free(node);
		return;
	}
	while (list->next)
		list = list->next;
	list->next = node;
}
