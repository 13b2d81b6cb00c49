// An Ogg file in memory read through the yardstick decoders' callbacks;
// include after the decoder's own header, which defines ogg_int64_t.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Memory
{
	const std::vector<uint8_t> *data;
	size_t pos;
};

size_t MemRead(void *ptr, size_t size, size_t nmemb, void *src)
{
	Memory *m = static_cast<Memory *>(src);
	size_t want = size * nmemb, left = m->data->size() - m->pos;
	size_t n = want < left ? want : left;
	std::memcpy(ptr, m->data->data() + m->pos, n);
	m->pos += n;
	return size ? n / size : 0;
}

int MemSeek(void *src, ogg_int64_t off, int whence)
{
	Memory *m = static_cast<Memory *>(src);
	ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m->pos) : ogg_int64_t(m->data->size());
	if (base + off < 0 || base + off > ogg_int64_t(m->data->size()))
		return -1;
	m->pos = size_t(base + off);
	return 0;
}

long MemTell(void *src) { return long(static_cast<Memory *>(src)->pos); }

} // namespace
