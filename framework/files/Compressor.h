// Stream compressors: a kaFile that compresses what is written to it into
// another file, or decompresses from it what is read. The formats are this
// engine's own; a reader asks for exactly the bytes that were written (the
// length is stored beside the stream by its user) and gets at most those.
#pragma once

#include "kalib/services/File.h"

class kaCompressor : public kaFile {
public:
	// Stored as it is.
	static kaCompressor *AllocNoCompression();
	// Runs of zero bytes as a count of wordLength bits.
	static kaCompressor *AllocRunLength_ZeroBased();
	// Dictionary codes of 9 to 12 bits.
	static kaCompressor *AllocLZW();
	// Matches of 3 to 18 bytes within the last 4096.
	static kaCompressor *AllocLZSS();
	// Blocks of up to 16 KiB, each with its own canonical code.
	static kaCompressor *AllocHuffman();

	// Starts compressing into f (compress) or decompressing from it; the
	// compressor does not own f. wordLength is the run-length count's width.
	virtual void Init(kaFile *f, bool compress, int wordLength) = 0;
	// Writes out everything still held; needed once at the end of compressing.
	virtual void FinishCompress() = 0;
	// The share saved, in percent of the uncompressed bytes (0 before any).
	virtual float GetCompressionRatio() const = 0;
};
