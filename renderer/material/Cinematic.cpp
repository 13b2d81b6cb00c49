// The RoQ player: the file and its optional whole-file background read, the
// chunk stream, the time base, looping and the status; and the sound output
// shown as a video source. Frame decoding is in RoqDecode.cpp.
#include <cstring>

#include "framework/services/sound.h"
#include "kalib/Heap.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/material/Cinematic.h"

// The read buffer every player shares; what ReadBytes returns stays valid
// until the next ReadBytes of any player.
static unsigned char *file = nullptr;

static const char JPEG_WARNING[] =
	"Contrary to Torvel's assumption, JPEGBlit() is actually called! Please report that as a skarn3 bug!\n";

// Assembles the number low byte first whatever the machine's own byte order: the bytes 0x84 0x10
// give 0x1084, which is RQ_HEAD.
static int Get16(const unsigned char *p) {
	return p[0] | p[1] << 8;
}

static int Get24(const unsigned char *p) {
	return p[0] | p[1] << 8 | p[2] << 16;
}

int JPEGBlit(unsigned char *, const unsigned char *, int) {
	common->Warning("%s", JPEG_WARNING);
	return 1;
}

void kaCinematic::ShutdownCinematic() {
	Mem_Free(file);
	Mem_Free(vq2);
	Mem_Free(vq4);
	Mem_Free(vq8);
	// InitFromFile tests file and vq2 for null, so a video opened after this shutdown sets the
	// shared buffers up again instead of using freed ones.
	file = vq2 = vq4 = vq8 = nullptr;
}

kaCinematic *kaCinematic::Alloc() {
	return new kaCinematicLocal;
}

// ------------------------------------------------------------ sound window

bool kaSndWindow::InitFromFile(const char *name, bool) {
	showWaveform = kaStr::Icmp(name ? name : "", "waveform") == 0;
	return true;
}

videoFrame_t kaSndWindow::ImageForTime(int milliseconds) {
	return soundSystem->ImageForTime(milliseconds, showWaveform);
}

// ------------------------------------------------------------ the player

kaCinematicLocal::kaCinematicLocal() {
	// The two tables belong to the player, not to one video: Close leaves them alone and only the
	// destructor frees them. They start out as null pointers.
	const int tableBytes = int(ROQ_TABLE_ENTRIES * sizeof(unsigned char *));
	for (unsigned char **&table : blockTable) {
		table = static_cast<unsigned char **>(Mem_Alloc(tableBytes));
		memset(table, 0, size_t(tableBytes));
	}
	memset(motionOffsets, 0, sizeof(motionOffsets));
}

kaCinematicLocal::~kaCinematicLocal() {
	kaCinematicLocal::Close();
	Mem_Free(blockTable[0]);
	Mem_Free(blockTable[1]);
}

bool kaCinematicLocal::InitFromFile(const char *name, bool loop) {
	Close();
	if (!file) {
		// a player opened before the render system started its buffers
		file = static_cast<unsigned char *>(Mem_Alloc(ROQ_READ_BUFFER));
	}
	if (!vq2) {
		InitCinematic();
	}
	animationLength = ROQ_REPORTED_LENGTH;
	decodeNextAtOnce = false;
	const char *text = name ? name : "";
	// A bare name is looked up under video/, so "intro.roq" opens "video/intro.roq", while a name
	// with either kind of slash is taken as it stands.
	kaStr path = (strchr(text, '/') || strchr(text, '\\')) ? kaStr(text) : kaStr::Format("video/%s", text);
	kaFile *opened = fileSystem->OpenFileRead(path.c_str(), true, nullptr);
	if (!opened) {
		return false;
	}
	fileName = path;
	stream = opened;
	fileLength = stream->Length();
	looping = loop;
	startTime = 0;
	reportedWidth = reportedHeight = 512;
	memoryReadPosition = 0;
	shownFrame = nullptr;
	pixelBytes = 4;
	StartPrefetch();

	// ReadBytes may return file itself or an address in the prefetched copy; memmove is right for
	// both, even where source and destination are the same bytes.
	memmove(file, ReadBytes(16), 16);
	frameRate = file[6] == 32 ? 31.25f : float(file[6]);
	if (Get16(file) == RQ_HEAD) {
		RoQ_init();
		// ImageForTime gives nothing for a stopped video, so the status must be VIDEO_PLAY while
		// the first frame is decoded here. Afterwards a video that does not loop is stopped and
		// stays blank until ResetTime starts it.
		status = VIDEO_PLAY;
		ImageForTime(0);
		status = looping ? VIDEO_PLAY : VIDEO_STOPPED;
		return true;
	}
	status = VIDEO_STOPPED;
	EndPrefetch();
	fileSystem->CloseFile(stream);
	stream = nullptr;
	fileName = "";
	return false;
}

void kaCinematicLocal::StartPrefetch() {
	if (fileLength < 1 || !fileSystem->BackgroundDownloadAvailable()) {
		return;
	}
	// The background read gets a file handle of its own, so that stream can go on serving
	// ReadBytes at its own position until the copy is complete.
	kaFile *second = fileSystem->OpenFileRead(fileName.c_str(), true, nullptr);
	if (!second) {
		return;
	}
	prefetch = new backgroundDownload_t;
	prefetch->opcode = DLTYPE_FILE;
	prefetch->f = second;
	prefetch->file.position = 0;
	prefetch->file.length = fileLength;
	prefetch->file.buffer = Mem_Alloc(fileLength);
	prefetch->completed = false;
	prefetchDone = false;
	fileSystem->BackgroundDownload(prefetch);
}

void kaCinematicLocal::EndPrefetch() {
	// The record and its buffer are not freed here, since the read may still be running; the
	// player hands them to the file system and must not touch them afterwards.
	if (prefetch) {
		fileSystem->OrphanBackgroundDownload(prefetch);
	}
	prefetchDone = false;
	prefetch = nullptr;
}

// Serves bytes from the finished copy, else from the stream, else as zeros, and advances
// memoryReadPosition by the full n in each case, so the copy can take over mid-file. Bytes past
// the end read as zero: in a 100-byte copy at position 96, a request for 16 yields 4 file bytes
// and 12 zeros.
const unsigned char *kaCinematicLocal::ReadBytes(int n) {
	n = n < 0 ? 0 : (n > ROQ_READ_BUFFER ? ROQ_READ_BUFFER : n);
	if (prefetch && !prefetchDone) {
		fileSystem->CompleteBackgroundDownloads();
		if (prefetch->completed) {
			// the copy takes over at the same byte position
			prefetchDone = true;
			fileSystem->CloseFile(prefetch->f);
			prefetch->f = nullptr;
			if (stream) {
				fileSystem->CloseFile(stream);
				stream = nullptr;
			}
		}
	}
	const unsigned char *result = file;
	if (prefetchDone) {
		const unsigned char *copy = static_cast<const unsigned char *>(prefetch->file.buffer);
		if (memoryReadPosition >= 0 && memoryReadPosition <= fileLength - n) {
			result = copy + memoryReadPosition;
		} else {
			memset(file, 0, size_t(n));
			const int left = fileLength - memoryReadPosition;
			if (left > 0) {
				memcpy(file, copy + memoryReadPosition, size_t(left));
			}
		}
	} else if (stream) {
		int got = stream->Read(file, n);
		got = got < 0 ? 0 : got;
		if (got < n) {
			memset(file + got, 0, size_t(n - got));
		}
	} else {
		memset(file, 0, size_t(n));
	}
	memoryReadPosition += n;
	return result;
}

void kaCinematicLocal::RoQ_init() {
	bytesPlayed = 24;
	// With -1, the next RQ_SIZE chunk is taken as the frame size; later ones are ignored until the
	// next rewind.
	framesDecoded = -1;
	chunkId = Get16(file + 8);
	chunkSize = Get24(file + 10);
	chunkArgument = Get16(file + 14);
}

void kaCinematicLocal::RoQReset() {
	if (stream) {
		stream->Seek(0, FS_SEEK_SET);
	}
	// Once the copy has replaced the stream, this position alone rewinds the video.
	memoryReadPosition = 0;
	memmove(file, ReadBytes(16), 16);
	RoQ_init();
	status = VIDEO_LOOPED;
	rewinds++;
}

void kaCinematicLocal::RefuseChunk() {
	status = VIDEO_EOF;
	if (looping) {
		RoQReset();
	}
}

void kaCinematicLocal::EndOfFile() {
	if (looping) {
		RoQReset();
	} else {
		status = VIDEO_EOF;
	}
}

// The frame store holds two pictures. Even frames are painted into the first half and odd ones
// into the second, and referenceOffset leads from the half being painted to the other, which holds
// the frame before.
void kaCinematicLocal::FrameChunk(const unsigned char *data, int size) {
	unsigned char *target;
	unsigned char **table;
	if (framesDecoded & 1) {
		table = blockTable[1];
		referenceOffset = -frameBytes;
		target = frameStore + frameBytes;
	} else {
		table = blockTable[0];
		referenceOffset = frameBytes;
		target = frameStore;
	}
	RoQPrepMcomp(meanX, meanY);
	blitVQQuad32fs(table, data, size);
	shownFrame = target;
	if (framesDecoded == 0) {
		// The second half has no picture yet, so after frame 0 both halves are made equal before
		// frame 1 is painted over it.
		memcpy(frameStore + frameBytes, frameStore, size_t(frameBytes));
	}
	framesDecoded++;
}

bool kaCinematicLocal::HandleChunk(int id, int argument, const unsigned char *data, const unsigned char *end) {
	// The last 8 bytes before end are the head of the following chunk, not payload.
	const int size = int(end - data) - 8;
	switch (id) {
	case RQ_SIZE:
		if (framesDecoded == -1) {
			if (!readQuadInfo(data, size)) {
				return false;
			}
			framesDecoded = 0;
		}
		return true;
	case RQ_BOOKS:
		decodeCodeBook(data, size, argument);
		return true;
	case RQ_FRAME:
		// a frame before the frame size has nowhere to go
		if (framesDecoded < 0) {
			return false;
		}
		FrameChunk(data, size);
		return true;
	case RQ_JPEG:
		if (framesDecoded == 0) {
			common->Warning("%s", JPEG_WARNING);
			memcpy(frameStore + frameBytes, frameStore, size_t(rowBytes) * size_t(codedHeight));
			framesDecoded = 1;
		}
		return true;
	case RQ_HOLD:
		chunkSize = 0;
		return true;
	case RQ_AUDIO_MONO:
	case RQ_AUDIO_STEREO:
		return true;
	case RQ_WRAP:
		// A wrapper's payload is itself a run of chunks. Size 0 makes RoQInterrupt read the next
		// head from the start of that payload rather than from behind it.
		chunkSize = 0;
		decodeNextAtOnce = argument != 0;
		return true;
	default:
		status = VIDEO_EOF;
		return true;
	}
}

// One chunk step: the payload of the chunk announced last and the head of the
// chunk after it, read together.
void kaCinematicLocal::RoQInterrupt() {
	if (chunkSize > ROQ_MAX_CHUNK) {
		// only the first head, from the start of the file, comes here unchecked
		common->DPrintf("roq_size>65536||roq_id==0x1084\n");
		RefuseChunk();
		return;
	}
	const int readLength = chunkSize + 8;
	const unsigned char *data = ReadBytes(readLength);
	const unsigned char *const end = data + readLength;
	if (bytesPlayed >= fileLength) {
		EndOfFile();
		return;
	}
	for (;;) {
		// a chunk decoded at once from a wrapper must lie inside the bytes read
		if (chunkSize > int(end - data) - 8) {
			RefuseChunk();
			return;
		}
		// The handler may set chunkSize to 0, so the next head has to be located after this call.
		// Inside a wrapper with 100 payload bytes, 108 were read, and the first inner chunk may
		// hold at most 92 after its own head.
		if (!HandleChunk(chunkId, chunkArgument, data, data + chunkSize + 8)) {
			RefuseChunk();
			return;
		}
		if (bytesPlayed >= fileLength) {
			EndOfFile();
			return;
		}
		const unsigned char *head = data + chunkSize;
		chunkId = Get16(head);
		chunkSize = Get24(head + 2);
		chunkArgument = Get16(head + 6);
		// The argument of a frame chunk doubles as two signed bytes: 0xFE02 gives meanX -2 and
		// meanY 2.
		meanX = int8_t(head[7]);
		meanY = int8_t(head[6]);
		if (chunkSize > ROQ_MAX_CHUNK || chunkId == RQ_HEAD) {
			common->DPrintf("roq_size>65536||roq_id==0x1084\n");
			RefuseChunk();
			return;
		}
		if (decodeNextAtOnce && status != VIDEO_EOF) {
			decodeNextAtOnce = false;
			data += 8;
			continue;
		}
		bytesPlayed += chunkSize + 8;
		return;
	}
}

// A file without a frame chunk never shows one: the steps stop at its end
// (a rewind, or the end of a video that does not loop).
void kaCinematicLocal::StepUntilShown() {
	const int start = rewinds;
	while (!shownFrame && status != VIDEO_EOF && status != VIDEO_STOPPED && rewinds == start) RoQInterrupt();
}

videoFrame_t kaCinematicLocal::ImageForTime(int milliseconds) {
	videoFrame_t result = {0, 0, nullptr, 0};
	if (r_skipROQ.GetBool() || status == VIDEO_STOPPED || status == VIDEO_EOF) {
		return result;
	}
	const int t = milliseconds < 0 ? 0 : milliseconds;
	if (!shownFrame || startTime == -1) {
		if (startTime == -1) {
			RoQReset();
		}
		startTime = t;
	}
	// At 30 frames a second, 500 ms after startTime makes frame 15 due. Decoding only runs
	// forward, so a due frame below framesDecoded means a rewind, and a later one means decoding
	// each frame in between.
	dueFrame = int(frameRate * float(t - startTime) / 1000.0f);
	dueFrame = dueFrame < 0 ? 0 : dueFrame;
	if (dueFrame < framesDecoded) {
		RoQReset();
		// Replaces the VIDEO_LOOPED that RoQReset set; otherwise the test below would move
		// startTime, though the request only went back in time.
		status = VIDEO_PLAY;
		shownFrame = nullptr;
		StepUntilShown();
	} else if (!shownFrame) {
		StepUntilShown();
	} else if (dueFrame != framesDecoded) {
		while (status == VIDEO_PLAY && framesDecoded != dueFrame) RoQInterrupt();
	}
	if (status == VIDEO_LOOPED) {
		status = VIDEO_PLAY;
		if (!shownFrame) {
			StepUntilShown();
		}
		startTime = t;
	}
	if (status == VIDEO_EOF) {
		// A looping video arrives here through an unknown chunk id, because EndOfFile and
		// RefuseChunk rewind at once. One that does not loop still returns its last frame this
		// time, and the empty record from the next request on.
		if (looping) {
			RoQReset();
			status = VIDEO_PLAY;
			shownFrame = nullptr;
			StepUntilShown();
			startTime = t;
		} else {
			status = VIDEO_STOPPED;
		}
	}
	result.imageWidth = reportedWidth;
	result.imageHeight = reportedHeight;
	// The image is not copied: it points into the frame store, so later decoding overwrites it and
	// Close frees it.
	result.image = shownFrame;
	result.status = status;
	return result;
}

void kaCinematicLocal::ResetTime(int) {
	// The argument is ignored in favour of the current view's time, in seconds: 2.5 becomes 2500.
	// Without a view, -1 makes the next ImageForTime rewind and start from its own time.
	startTime = backEnd.viewDef ? int(backEnd.viewDef->floatTime * 1000.0f) : -1;
	status = VIDEO_PLAY;
}

void kaCinematicLocal::ReleaseFile() {
	status = VIDEO_STOPPED;
	EndPrefetch();
	if (stream) {
		fileSystem->CloseFile(stream);
		stream = nullptr;
	}
	fileName = "";
}

void kaCinematicLocal::RoQShutdown() {
	if (status != VIDEO_STOPPED) {
		ReleaseFile();
	}
}

void kaCinematicLocal::Close() {
	if (frameStore) {
		Mem_Free(frameStore);
		frameStore = nullptr;
		// shownFrame points into the store just freed, so it must be cleared along with it.
		shownFrame = nullptr;
		frameStoreBytes = 0;
	} else if (status == VIDEO_STOPPED && !stream && !prefetch) {
		// (a video stopped without ever showing a frame still holds its file)
		return;
	}
	ReleaseFile();
}
