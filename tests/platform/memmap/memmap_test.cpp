/*
 * Checks the page-level memory calls against what the kernel really does. Readable tells whether
 * an address can be read, and Perms takes the access letters from /proc/self/maps. The tests cover
 * reserved and committed pages, code pages that switch between writing and running, shared memory
 * files, and an area that places such files at chosen addresses. Sizes are built from
 * mempagesize(), so no single page size is assumed.
 */
#include <memmap/memmap.h>

#include "support/PageAccess.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The access letters ("rw-", "r-x", ...) of the mapping holding p.
std::string Perms(const void *p)
{
	std::ifstream maps("/proc/self/maps");
	std::string line;
	uintptr_t a = (uintptr_t)p;
	while (std::getline(maps, line))
	{
		std::istringstream in(line);
		uintptr_t lo, hi;
		char dash;
		std::string perms;
		in >> std::hex >> lo >> dash >> hi >> perms;
		// The kernel lists each range with its end excluded. The fourth letter, private or shared,
		// is cut off.
		if (a >= lo && a < hi)
			return perms.substr(0, 3);
	}
	// An address in no mapping gives an empty string, which equals none of the expected letters.
	return "";
}

TEST(MemMap, ReserveCommitRearmDecommit)
{
	const size_t page = mempagesize();
	ASSERT_GT(page, 0u);
	EXPECT_EQ(memreserve(0), nullptr);
	// The odd byte rounds up to a third page, which the commits and the release below count on.
	uint8_t *p = (uint8_t *)memreserve(2 * page + 1);
	ASSERT_NE(p, nullptr);
	EXPECT_FALSE(Readable(p));
	ASSERT_TRUE(memcommit(p, 3 * page));
	memset(p, 0x5A, 3 * page);
	ASSERT_TRUE(memrearm(p + page, page));
	EXPECT_FALSE(Readable(p + page));
	ASSERT_TRUE(memcommit(p + page, page));
	EXPECT_EQ(p[page], 0x5A) << "rearmed pages keep their contents";
	// The last argument decides about access: false leaves the page readable as zeros, true closes
	// it.
	ASSERT_TRUE(memdecommit(p, page, false));
	EXPECT_TRUE(Readable(p));
	EXPECT_EQ(p[0], 0) << "given-back pages read as zeros";
	ASSERT_TRUE(memdecommit(p + page, page, true));
	EXPECT_FALSE(Readable(p + page));
	EXPECT_TRUE(memzero_pages(p + 2 * page, page));
	EXPECT_EQ(p[2 * page], 0);
	// A null pointer or a zero length counts as success with nothing done.
	EXPECT_TRUE(memcommit(nullptr, 5));
	EXPECT_TRUE(memrearm(p, 0));
	EXPECT_TRUE(memdecommit(nullptr, 1, true));
	memrelease(p, 3 * page);
	memrelease(nullptr, page);
}

TEST(MemMap, CodePagesAreNeverWritableAndExecutable)
{
	const size_t page = mempagesize();
	uint8_t *code = (uint8_t *)memjit_alloc(page);
	ASSERT_NE(code, nullptr);
	EXPECT_EQ(Perms(code), "rw-");
#if defined(__x86_64__) || defined(__i386__)
	const uint8_t ret[] = {0xB8, 42, 0, 0, 0, 0xC3}; // mov eax, 42; ret
	// Index of the byte that holds 42, so the test can patch the returned value without rewriting
	// the code.
	const size_t imm = 1;
#elif defined(__arm__)
	const uint8_t ret[] = {0x2A, 0x00, 0xA0, 0xE3, 0x1E, 0xFF, 0x2F, 0xE1}; // mov r0, #42; bx lr
	const size_t imm = 0;
#else
	// Nothing here is run, but the lines after the skip still have to compile.
	const uint8_t ret[1] = {};
	const size_t imm = 0;
	GTEST_SKIP() << "no code sample for this processor";
#endif
	memcpy(code, ret, sizeof ret);
	// Code may be called only between memjit_write_end and the next memjit_write_begin; outside
	// that span the page is writable and cannot run.
	ASSERT_TRUE(memjit_write_end(code, page));
	EXPECT_EQ(Perms(code), "r-x");
	EXPECT_EQ(((int (*)(void))(void *)code)(), 42);
	ASSERT_TRUE(memjit_write_begin(code, page));
	EXPECT_EQ(Perms(code), "rw-");
	code[imm] = 7;
	ASSERT_TRUE(memjit_write_end(code, page));
	// Getting 7 instead of 42 shows that the patched bytes are run and not a stale copy of the old
	// instructions.
	EXPECT_EQ(((int (*)(void))(void *)code)(), 7);
	memjit_free(code, page);
	memjit_free(nullptr, page);

	uint8_t *p = (uint8_t *)memreserve(page);
	ASSERT_TRUE(memcommit(p, page));
	ASSERT_TRUE(memprotect(p, page));
	EXPECT_EQ(Perms(p), "r-x");
	memrelease(p, page);
	EXPECT_EQ(memsync(nullptr, nullptr), 0);
}

TEST(MemShm, FilesMapSharedAndNeverUseDescriptorZero)
{
	const size_t page = mempagesize();
	int fd = memshm_create("tavro-test", 2 * page);
	ASSERT_GT(fd, 0);
	struct stat st;
	ASSERT_EQ(fstat(fd, &st), 0);
	EXPECT_EQ((size_t)st.st_size, 2 * page);
	EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
	uint8_t *a = (uint8_t *)memshm_map(fd, 0, nullptr, 2 * page, MEMSHM_PROT_READ | MEMSHM_PROT_WRITE);
	// This view starts one page into the file, so b[3] and a[page + 3] are the same byte at two
	// addresses.
	uint8_t *b = (uint8_t *)memshm_map(fd, page, nullptr, page, MEMSHM_PROT_READ);
	ASSERT_TRUE(a && b);
	a[page + 3] = 'q';
	EXPECT_EQ(b[3], 'q');
	EXPECT_EQ(Perms(b), "r--");
	memshm_unmap(a, 2 * page);
	memshm_unmap(b, page);
	memshm_unmap(nullptr, page);
	memshm_destroy(fd);
	// Descriptor 0 stands for no file here, which is why memshm_create must not return it.
	EXPECT_EQ(memshm_map(0, 0, nullptr, page, MEMSHM_PROT_READ), nullptr);
	memshm_destroy(0);

	// with descriptor 0 free, the file still gets another one
	int saved = dup(0);
	ASSERT_GE(saved, 0);
	// The kernel hands out the lowest free descriptor, so the next file opened would get 0.
	close(0);
	fd = memshm_create("tavro-test", page);
	EXPECT_GT(fd, 0);
	EXPECT_EQ(fcntl(0, F_GETFD), -1) << "descriptor 0 left free";
	EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
	memshm_destroy(fd);
	// Puts the original descriptor 0 back for the tests that follow.
	dup2(saved, 0);
	close(saved);
}

TEST(MemShm, AreaMapsAndUnmapsWholeMappingsOnly)
{
	const size_t page = mempagesize();
	memshm_area *area = memshm_area_create(4 * page);
	ASSERT_NE(area, nullptr);
	uint8_t *base = (uint8_t *)memshm_area_base(area);
	EXPECT_EQ(memshm_area_size(area), 4 * page);
	EXPECT_FALSE(Readable(base));
	int fd = memshm_create("tavro-area", 2 * page);
	ASSERT_GT(fd, 0);
	const int rw = MEMSHM_PROT_READ | MEMSHM_PROT_WRITE;
	ASSERT_EQ(memshm_area_map(area, fd, 0, base, 2 * page, rw), base);
	ASSERT_EQ(memshm_area_map(area, fd, 0, base + 2 * page, 2 * page, rw), base + 2 * page);
	base[0] = 'x';
	EXPECT_EQ(base[2 * page], 'x') << "both mappings show the same file";
	EXPECT_EQ(memshm_area_map(area, fd, 0, base + page, page, rw), nullptr) << "pages already mapped";
	EXPECT_EQ(memshm_area_map(area, fd, 0, base + 1, page, rw), nullptr) << "unaligned";
	EXPECT_EQ(memshm_area_map(area, fd, 0, base + 3 * page, 2 * page, rw), nullptr) << "beyond the area";
	EXPECT_EQ(memshm_area_map(area, fd, 0, base - page, page, rw), nullptr);
	// An unmap must name exactly one earlier mapping, by both start and length.
	EXPECT_FALSE(memshm_area_unmap(area, base + page, page)) << "second half of a mapping";
	EXPECT_FALSE(memshm_area_unmap(area, base, page)) << "first half of a mapping";
	EXPECT_FALSE(memshm_area_unmap(area, base, 4 * page)) << "two mappings at once";
	EXPECT_TRUE(memshm_area_unmap(area, base, 2 * page));
	EXPECT_FALSE(Readable(base));
	EXPECT_FALSE(memshm_area_unmap(area, base, 2 * page)) << "already unmapped";
	// The new mapping covers only the second of the two freed pages, so it need not line up with
	// the old one.
	EXPECT_EQ(memshm_area_map(area, fd, page, base + page, page, rw), base + page) << "freed pages map again";
	// The file goes first while mappings of it remain, since a mapping stays valid after its
	// descriptor is closed.
	memshm_destroy(fd);
	memshm_area_free(area);
	memshm_area_free(nullptr);
	EXPECT_EQ(memshm_area_base(nullptr), nullptr);
	EXPECT_EQ(memshm_area_size(nullptr), 0u);
	EXPECT_EQ(memshm_area_create(0), nullptr);
}

} // namespace
