// The resident memory one piece of work adds at its peak, measured in a
// child process that does it once, so that what the other benchmarks of the
// program have already taken does not hide it.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

inline long MaxRssKiB() {
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss;
}

// KiB, or -1 when the child could not report.
inline long ChildPeakKiB(const std::function<void()> &work) {
	int fds[2];
	if (pipe(fds) != 0) {
		return -1;
	}
	const pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		const long before = MaxRssKiB();
		work();
		const long peak = MaxRssKiB() - before;
		ssize_t written = write(fds[1], &peak, sizeof(peak));
		_exit(written == sizeof(peak) ? 0 : 1);
	}
	close(fds[1]);
	long peak = -1;
	if (pid < 0 || read(fds[0], &peak, sizeof(peak)) != sizeof(peak)) {
		peak = -1;
	}
	close(fds[0]);
	if (pid > 0) {
		waitpid(pid, nullptr, 0);
	}
	return peak;
}
