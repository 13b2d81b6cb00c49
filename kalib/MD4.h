// MD4 message digest, and the engine's 32-bit block checksum folded from it.
#pragma once

#include <cstdint>

struct MD4_CTX {
	uint32_t state[4];        // chaining words
	uint32_t count[2];        // message length in bits, low word first
	unsigned char buffer[64]; // the block being filled
};

void MD4_Init(MD4_CTX *context);
void MD4_Update(MD4_CTX *context, const unsigned char *input, unsigned int inputLen);
void MD4_Final(MD4_CTX *context, unsigned char digest[16]);

// The MD4 digest of the length bytes at data, its four little-endian words
// combined by exclusive or.
unsigned int MD4_BlockChecksum(const void *data, int length);
