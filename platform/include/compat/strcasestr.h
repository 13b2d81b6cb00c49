/* Substring search with ASCII letters compared without regard to case. */
#ifndef TAVRO_COMPAT_STRCASESTR_H
#define TAVRO_COMPAT_STRCASESTR_H

#ifdef __cplusplus
extern "C" {
#endif

/* The first place in haystack where needle matches; haystack itself for an
 * empty needle, NULL when there is none. */
char *compat_strcasestr(const char *haystack, const char *needle);

#ifdef __cplusplus
}
#endif

#endif
