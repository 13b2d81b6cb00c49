#ifndef TESTS_SUPPORT_PAGEACCESS_H
#define TESTS_SUPPORT_PAGEACCESS_H

#include <unistd.h>

// Whether the byte at p can be read: the kernel reports EFAULT instead of
// faulting when it copies from an inaccessible page into a pipe.
inline bool Readable(const void *p)
{
	int fds[2];
	if (pipe(fds) != 0)
		return false;
	bool ok = write(fds[1], p, 1) == 1;
	close(fds[0]);
	close(fds[1]);
	return ok;
}

#endif
