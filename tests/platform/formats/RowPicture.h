// A row sink for the image decoders' tests: keeps the picture, counts the calls,
// and checks that every row comes exactly once.
#pragma once

#include <formats/image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

struct RowPicture {
	unsigned width = 0, height = 0;
	std::vector<uint32_t> px;
	std::vector<int> done;
	int begins = 0, getRows = 0, rowsDone = 0;
	bool refuse = false;    // begin answers 0
	bool nullRows = false;  // get_row answers null: rows arrive through row_done only

	image_row_sink Sink() {
		image_row_sink s;
		s.begin = [](void *u, unsigned w, unsigned h) {
			RowPicture *p = static_cast<RowPicture *>(u);
			p->begins++;
			p->width = w;
			p->height = h;
			p->px.assign(size_t(w) * h, 0xDEADBEEFu);
			p->done.assign(h, 0);
			return p->refuse ? 0 : 1;
		};
		s.get_row = [](void *u, unsigned y) -> uint32_t * {
			RowPicture *p = static_cast<RowPicture *>(u);
			p->getRows++;
			return p->nullRows ? nullptr : &p->px[size_t(y) * p->width];
		};
		s.row_done = [](void *u, unsigned y, const uint32_t *row) {
			RowPicture *p = static_cast<RowPicture *>(u);
			EXPECT_LT(y, p->height);
			if (y >= p->height)
				return;
			p->done[y]++;
			p->rowsDone++;
			if (p->nullRows)
				std::memcpy(&p->px[size_t(y) * p->width], row, p->width * 4u);
		};
		s.user = this;
		return s;
	}
	bool AllRowsOnce() const {
		for (int d : done)
			if (d != 1)
				return false;
		return true;
	}
};
