// The foundation library's entry: start-up and shutdown, the four interface
// pointers through which it reaches the engine, the exception of the engine's
// error path, and the small byte-level helpers every subsystem uses.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define KA_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KA_PRINTF_LIKE(fmt, args)
#endif

class kaCommon;
class kaSys;
class kaCVarSystem;
class kaFileSystem;

typedef unsigned char byte;

// The kinds of the engine's errors. A kaException carries the kind of the
// error that raised it, so that a catcher tells them apart without reading
// the text.
enum errorKind_t {
	ERR_DROP,     // common's Error: ends the frame, or the command running
	ERR_GAME,     // the game's Error, also when a script thread raised it
	ERR_COMPILE,  // the script compiler's: ends the compilation
	// common's FatalError: it ends the run, so no kaException carries it; the
	// test doubles record it and unwind with an exception of their own
	ERR_FATAL,
};

// What failed, an axis apart from the kind (which says what happens to the
// frame): a catcher or a test tells a missing file from a broken one without
// reading the text. A raise that names none leaves it unspecified.
enum errorCause_t {
	CAUSE_UNSPECIFIED,
	CAUSE_NOT_FOUND,     // a file, declaration, entity, name or entry that is not there
	CAUSE_BAD_FORMAT,    // input that breaks its format: bad syntax, a truncated or damaged record
	CAUSE_OUT_OF_RANGE,  // a number, index, handle or count outside its bounds or a fixed table's room
	CAUSE_REFUSED,       // the peer or the content refused: a version, checksum or state that does not match
	CAUSE_IO,            // reading or writing a file or device failed
	CAUSE_UNSUPPORTED,   // a valid input this build does not handle
	CAUSE_INTERNAL,      // a call out of order or a broken invariant of the engine's own
};

// Seconds since the epoch of a file's last change.
typedef int64_t fileTime_t;

class kaLib {
public:
	// Set by the engine before Init; the library's only road to the engine.
	static kaSys *sys;
	static kaCommon *common;
	static kaCVarSystem *cvarSystem;
	static kaFileSystem *fileSystem;

	// Starts the library's services in their fixed order; runs once.
	static void Init();
	// Stops them in reverse order; later Mem_* calls use the C heap.
	static void ShutDown();

	// Formats into 1024 bytes (longer text is cut) and raises common's Error.
	[[noreturn]] static void Error(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
	// Raises common's Error with the formatted text (cut where common's
	// Error cuts it, at RAISED_TEXT_LEN - 1 characters) for a caller that owns
	// the error: the exception that unwinds carries that kind (the game's
	// errors are ERR_GAME).
	static const int RAISED_TEXT_LEN = 4096;
	[[noreturn]] static void RaiseError(errorKind_t kind, const char *fmt, ...) KA_PRINTF_LIKE(2, 3);
	// The same, the exception carrying what failed.
	[[noreturn]] static void RaiseError(errorKind_t kind, errorCause_t cause, const char *fmt, ...)
		KA_PRINTF_LIKE(3, 4);
	// common's Error (ERR_DROP) that says what failed; the text is cut as
	// RaiseError cuts it.
	[[noreturn]] static void Error(errorCause_t cause, const char *fmt, ...) KA_PRINTF_LIKE(2, 3);
	// Formats into 1024 bytes (longer text is cut) and prints common's Warning.
	static void Warning(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);

	// sys's LockMemory and UnlockMemory for the foundation's templates; true
	// while no system object is set.
	static bool LockMemory(void *ptr, int bytes);
	static bool UnlockMemory(void *ptr, int bytes);
};

// The exception that common's Error throws for a drop error; the frame catches it.
class kaException {
public:
	static const int MAX_ERROR_LEN = 1024;

	// Copies the text, cut to MAX_ERROR_LEN - 1 characters; null gives "".
	kaException(const char *text = "", errorKind_t kind = ERR_DROP, errorCause_t cause = CAUSE_UNSPECIFIED);

	errorKind_t kind;
	errorCause_t cause;
	char error[MAX_ERROR_LEN];
};

// Runs raise, a call that raises a kaException naming no cause (an
// interface's Error), and lets that exception unwind on carrying cause.
template <class F>
[[noreturn]] void RaiseWithCause(errorCause_t cause, F &&raise) {
	try {
		raise();
	} catch (kaException &e) {
		e.cause = cause;
		throw;
	}
	// raise returned, which an Error never does
	throw kaException("", ERR_DROP, cause);
}

// Prints "ASSERTION FAILED" with the place and expression through sys's
// DebugPrintf, then raises the trap signal.
void AssertFailed(const char *file, int line, const char *expression);

// The 24-bit value's low three bytes as four 6-bit values, first byte first.
void SixtetsForInt(byte *out, int src);
// The inverse of SixtetsForInt; the top byte of the result is 0.
int IntForSixtets(byte *in);

// Starts the load of the memory at p, which a walk may read next; a hint only.
inline void Prefetch(const void *p) {
#if defined(__GNUC__)
	__builtin_prefetch(p);
#else
	(void)p;
#endif
}

// The processor is little-endian: the Little helpers return their argument and
// the Big helpers reverse the bytes.
short LittleShort(short l);
int LittleInt(int l);
float LittleFloat(float l);
int BigInt(int l);
float FloatSwap(float f);
// Reverses the bytes of each of elcount consecutive elements of elsize bytes.
void BigRevBytes(void *bp, int elsize, int elcount);
void RevBytesSwap(void *bp, int elsize, int elcount);
