// kaBase64: a buffer holding a Base64 text (the standard alphabet with '='
// padding) and its conversions from and to bytes, strings and files.
#pragma once

#include "kalib/Lib.h"
#include "kalib/Str.h"

class kaFile;

class kaBase64 {
public:
	kaBase64() : data(nullptr), len(0), capacity(0) {}
	// Holds the given text, to be decoded.
	explicit kaBase64(const kaStr &text) : kaBase64() { *this = text; }
	kaBase64(const kaBase64 &other) : kaBase64() { *this = other; }
	~kaBase64() { Release(); }

	kaBase64 &operator=(const kaBase64 &other);
	kaBase64 &operator=(const kaStr &text);

	void Encode(const byte *from, int count);
	void Encode(const kaStr &src) { Encode((const byte *)src.c_str(), src.Length()); }

	// An upper bound of the decoded size.
	int DecodeLength() const { return len * 3 / 4; }
	// Decodes into at most size bytes and returns the number written; what
	// does not fit is dropped.
	int Decode(byte *to, int size) const;
	// The decoded bytes up to their first 0 byte.
	void Decode(kaStr &dest) const;
	// Writes the decoded bytes to the file.
	void Decode(kaFile *dest) const;

	// The text, "" when there is none.
	const char *c_str() const { return data ? (const char *)data : ""; }
	// Bytes of the text with its terminator; 0 before anything is held.
	int Length() const { return len; }

private:
	byte *data;
	int len;
	int capacity;

	// Makes room for size bytes; the old contents are not kept.
	void EnsureAlloced(int size);
	void Release();
	void SetText(const char *text, int length);
};
