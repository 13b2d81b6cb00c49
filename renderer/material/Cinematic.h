// Video sources: a time in milliseconds becomes an image. A material stage
// owns its source; the back end uploads the returned pixels each view. The
// RoQ player decodes lazily and synchronously, only as far as the frame due.
#pragma once

#include <cstdint>

#include "framework/VideoFrame.h"
#include "framework/services/sound.h"  // videoFrame_t
#include "kalib/Str.h"

class kaFile;
struct backgroundDownload_t;

// What every source returns for a time: a videoFrame_t with one of these statuses.
enum videoStatus_t {
	VIDEO_STOPPED = 0,  // requests return the empty record
	VIDEO_PLAY = 1,
	VIDEO_EOF = 2,      // a new player, or the end of a file that does not loop
	VIDEO_LOOPED = 5,   // just rewound: the next request restarts the time base
};

class kaCinematic {
public:
	virtual ~kaCinematic() {}

	virtual bool InitFromFile(const char *name, bool looping) {
		(void)name, (void)looping;
		return false;
	}
	// Milliseconds.
	virtual int AnimationLength() { return 0; }
	virtual videoFrame_t ImageForTime(int milliseconds) {
		(void)milliseconds;
		return videoFrame_t{0, 0, nullptr, 0};
	}
	virtual void Close() {}
	virtual void ResetTime(int milliseconds) { (void)milliseconds; }

	// The colour tables and the buffers every player shares; the render system
	// starts them before any video opens and frees them at its shutdown.
	static void InitCinematic();
	static void ShutdownCinematic();
	// A new RoQ player; the caller deletes it.
	static kaCinematic *Alloc();
};

// The sound output shown as an image: an oscilloscope trace for the name
// "waveform", level meters for any other.
class kaSndWindow : public kaCinematic {
public:
	bool InitFromFile(const char *name, bool looping) override;
	int AnimationLength() override { return -1; }
	videoFrame_t ImageForTime(int milliseconds) override;

	bool showWaveform = false;
};

// Chunk ids of a RoQ file.
enum {
	RQ_SIZE = 0x1001,
	RQ_BOOKS = 0x1002,
	RQ_FRAME = 0x1011,
	RQ_JPEG = 0x1012,
	RQ_HOLD = 0x1013,
	RQ_AUDIO_MONO = 0x1020,
	RQ_AUDIO_STEREO = 0x1021,
	RQ_WRAP = 0x1030,
	RQ_HEAD = 0x1084,
};

const int ROQ_READ_BUFFER = 65536;
// A chunk's payload and the next head must fit one read.
const int ROQ_MAX_CHUNK = ROQ_READ_BUFFER - 8;
const int ROQ_TABLE_ENTRIES = 32768;
const int ROQ_REPORTED_LENGTH = 100000;

// The YUV conversion, once per codebook entry.
uint32_t yuv_to_rgb24(int y, int u, int v);
uint16_t yuv_to_rgb(int y, int u, int v);
extern int32_t ROQ_YY_tab[256], ROQ_VR_tab[256], ROQ_UB_tab[256], ROQ_UG_tab[256], ROQ_VG_tab[256];
// The codebooks of the last codebook chunk of any player.
extern unsigned char *vq2, *vq4, *vq8;

// Ignored by the player; prints its warning and returns 1.
int JPEGBlit(unsigned char *frame, const unsigned char *data, int size);

// One RoQ player. The fields are public so that the decoding can be watched.
class kaCinematicLocal : public kaCinematic {
public:
	kaCinematicLocal();
	~kaCinematicLocal() override;
	kaCinematicLocal(const kaCinematicLocal &) = delete;
	kaCinematicLocal &operator=(const kaCinematicLocal &) = delete;

	bool InitFromFile(const char *name, bool looping) override;
	int AnimationLength() override { return animationLength; }
	videoFrame_t ImageForTime(int milliseconds) override;
	void Close() override;
	void ResetTime(int milliseconds) override;

	// The decoding of one chunk's payload of `size` bytes; each reads only
	// inside it. Frame size: false when the size is refused.
	bool readQuadInfo(const unsigned char *payload, int size);
	void setupQuad(int xOffset, int yOffset);
	void recurseQuad(int x, int y, int size, int xOffset, int yOffset);
	// Returns the bytes the codebook took.
	int decodeCodeBook(const unsigned char *payload, int size, int argument);
	void RoQPrepMcomp(int meanX, int meanY);
	// Paints through a block table; stops at the end of the payload.
	void blitVQQuad32fs(unsigned char **table, const unsigned char *payload, int size);

	int motionOffsets[256];
	unsigned char **blockTable[2];
	kaStr fileName;
	int reportedWidth = 0, reportedHeight = 0;
	kaFile *stream = nullptr;
	int status = VIDEO_EOF;
	int dueFrame = 0;
	int bytesPlayed = 0;
	int fileLength = 0;
	int chunkSize = 0;
	int tableFill = 0;
	int framesDecoded = -1;
	int rowBytes = 0;
	int chunkId = 0;
	int frameBytes = 0;
	unsigned char *shownFrame = nullptr;
	int pixelBytes = 4;
	int codedWidth = 0, codedHeight = 0;
	int referenceOffset = 0;
	int chunkArgument = 0;
	int meanX = 0, meanY = 0;
	int bufferOffsets[2] = {};
	int animationLength = ROQ_REPORTED_LENGTH;
	int startTime = 0;
	float frameRate = 0.0f;
	unsigned char *frameStore = nullptr;
	bool looping = false;
	bool decodeNextAtOnce = false;
	backgroundDownload_t *prefetch = nullptr;
	bool prefetchDone = false;
	int memoryReadPosition = 0;
	// Displacements in pixels of each motion byte, for the bounds of a copy.
	int motionDx[256] = {}, motionDy[256] = {};
	int frameStoreBytes = 0;  // what the frame store was allocated for
	int rewinds = 0;          // counts RoQReset, to bound the waits for a frame

	const unsigned char *ReadBytes(int n);
	void RoQ_init();
	void RoQReset();
	void RoQInterrupt();
	void RoQShutdown();
	void StartPrefetch();
	void EndPrefetch();

private:
	// Handles one chunk whose payload starts at data and whose bytes read end
	// at end; false when the chunk is refused (the video then ends).
	bool HandleChunk(int id, int argument, const unsigned char *data, const unsigned char *end);
	void FrameChunk(const unsigned char *data, int size);
	void RefuseChunk();
	// The release steps of Close: the background read, the stream, the name.
	void ReleaseFile();
	void EndOfFile();
	// Chunk steps while no frame is shown and the video plays.
	void StepUntilShown();
};
