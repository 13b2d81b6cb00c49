// What the object reader and the surface, envelope and clip readers share
// beyond the public records: chunk codes, sub-chunk walking and guarded
// allocation.
#pragma once

#include <cstring>

#include "kalib/Heap.h"
#include "kalib/services/File.h"
#include "renderer/models/lwo/Model_lwo.h"

namespace lw {

const unsigned int ID_FORM = lwId('F', 'O', 'R', 'M');
const unsigned int ID_LWO2 = lwId('L', 'W', 'O', '2');
const unsigned int ID_LWOB = lwId('L', 'W', 'O', 'B');
const unsigned int ID_SURF = lwId('S', 'U', 'R', 'F');
const unsigned int ID_FACE = lwId('F', 'A', 'C', 'E');
const unsigned int ID_IMAP = lwId('I', 'M', 'A', 'P');
const unsigned int ID_PROC = lwId('P', 'R', 'O', 'C');
const unsigned int ID_GRAD = lwId('G', 'R', 'A', 'D');
const unsigned int ID_SHDR = lwId('S', 'H', 'D', 'R');
const unsigned int ID_TMAP = lwId('T', 'M', 'A', 'P');
const unsigned int ID_AXIS = lwId('A', 'X', 'I', 'S');
const unsigned int ID_FUNC = lwId('F', 'U', 'N', 'C');
const unsigned int ID_ENAB = lwId('E', 'N', 'A', 'B');
const unsigned int ID_NEGA = lwId('N', 'E', 'G', 'A');

// A cleared block of count records of `size` bytes; null when the count is
// negative, the total does not fit an int or the heap fails. A count of 0
// gives null too, which callers treat as an empty array.
void *ClearedArray(long long count, size_t size);

// A heap copy of a string or null for null.
char *CopyString(const char *text);

// A heap copy of a byte range as a terminated string.
char *CopyText(const void *bytes, int length);

// Whether two tag or surface names are the same; a null name matches nothing.
bool SameName(const char *a, const char *b);

// The bytes left in a file from its current position.
int BytesLeft(kaFile *file);

// Replaces an owned string or block, freeing the one it held (a sub-chunk
// may come twice).
void Replace(char *&field, char *value);
void Replace(void *&field, void *value);

// The header of the next sub-chunk: a 4-byte code and a 2-byte size, padded
// to even. False unless exactly 6 bytes were read.
bool SubChunkHeader(kaFile *file, unsigned int *id, int *size);

// After a sub-chunk's known fields: fails when the count is the error value
// or larger than the sub-chunk, else skips what was left unread.
bool SubChunkEnd(kaFile *file, int size);

// The rest of a sub-chunk whose count so far is get_flen(), as a block; none
// and no failure when nothing is left.
void *RestOfSubChunk(kaFile *file, int size);

// A sub-chunk's bytes as a terminated text (up to the first NUL).
char *SubChunkText(kaFile *file, int size);

// Reads the fields of one sub-chunk; false fails the record.
template <class T>
using SubChunkReader = bool (*)(kaFile *file, unsigned int id, int size, T *record);

// Walks sub-chunks from the current position until the position minus start
// reaches size; the first header is read whatever the size. With exactEnd
// (envelopes and clips) a walk that passes size fails.
template <class T>
bool ReadSubChunks(kaFile *file, int start, int size, T *record, SubChunkReader<T> read, bool exactEnd = false) {
	for (;;) {
		unsigned int id;
		int bytes;
		if (!SubChunkHeader(file, &id, &bytes)) {
			return false;
		}
		set_flen(0);
		if (!read(file, id, bytes, record) || !SubChunkEnd(file, bytes)) {
			return false;
		}
		const int used = file->Tell() - start;
		if (used >= size) {
			return !exactEnd || used == size;
		}
	}
}

}  // namespace lw
