// MD5 message digest, and the engine's 32-bit block checksum folded from it.
#pragma once

#include <cstdint>

struct MD5_CTX {
	uint32_t state[4];        // chaining words
	uint32_t count[2];        // message length in bits, low word first
	unsigned char buffer[64]; // the block being filled
};

void MD5_Init(MD5_CTX *context);
void MD5_Update(MD5_CTX *context, const unsigned char *input, unsigned int inputLen);
void MD5_Final(MD5_CTX *context, unsigned char digest[16]);

// The MD5 digest of the length bytes at data, its four little-endian words
// combined by exclusive or.
unsigned int MD5_BlockChecksum(const void *data, int length);
