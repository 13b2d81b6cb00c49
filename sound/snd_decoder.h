// Sample decoders: any stretch of a sample as floats in the 16-bit range at
// the output rate. PCM is read straight from the sample; compressed Ogg is
// decoded from the file held in memory, converted to the output rate and kept
// open between calls, so that a request starting where the previous one ended
// streams on without seeking. Decoders and their resamplers are pooled.
#pragma once

#include <cstddef>
#include <cstdint>

class kaFile;
class kaSoundSample;

class kaSampleDecoder {
public:
	virtual ~kaSampleDecoder() {}

	// Writes exactly count floats: the sample's values from output-sample
	// offset on (both channels counted, interleaved), zero where there are none.
	virtual void Decode(kaSoundSample *sample, int sampleOffset, int sampleCount, float *dest) = 0;
	// Closes the stream; a pending save-state stays.
	virtual void ClearDecoder() = 0;
	virtual kaSoundSample *GetSample() const = 0;
	// The resampler's state and carried frames, for save states.
	virtual void WriteStreamState(kaFile *f) = 0;
	// Reads what WriteStreamState wrote; it is applied by the next compressed
	// decode whose resampler has the same rates.
	virtual void ArmPendingStreamState(kaFile *f) = 0;
	// The sound system's sample time at the last Decode.
	virtual int GetLastDecodeTime() const = 0;

	static void Init();
	static void Shutdown();
	static kaSampleDecoder *Alloc();
	static void Free(kaSampleDecoder *decoder);
	static int GetNumUsedBlocks();
	static int GetUsedBlockMemory();
};

// Frames a decoder carries from one request to the next: what its resampler
// made beyond the frames asked for.
const int DECODER_CARRY_FRAMES = 64;
// The largest resampler state a save state may hand back.
const int DECODER_MAX_STREAM_STATE = 1 << 20;

class kaSampleDecoderLocal : public kaSampleDecoder {
public:
	kaSampleDecoderLocal();
	~kaSampleDecoderLocal() override;

	void Decode(kaSoundSample *sample, int sampleOffset, int sampleCount, float *dest) override;
	void ClearDecoder() override;
	kaSoundSample *GetSample() const override { return currentSample; }
	void WriteStreamState(kaFile *f) override;
	void ArmPendingStreamState(kaFile *f) override;
	int GetLastDecodeTime() const override { return lastDecodeTime; }

	// The reset part of ClearDecoder, without freeing.
	void Clear();
	void FreePendingStreamState();
	int DecodePCM(kaSoundSample *sample, int sampleOffset, int sampleCount, float *dest);
	int DecodeOGG(kaSoundSample *sample, int sampleOffset, int sampleCount, float *dest);

	bool HasFailed() const { return hasFailed; }
	int CarryCount() const { return carryCount; }
	bool HasPendingStreamState() const { return pendingState != nullptr; }

private:
	// The Vorbis decoder over the sample's file; false (with a warning) when it
	// cannot start.
	bool OpenStream(kaSoundSample *sample);
	// False when the stream does not have the sample's one or two channels.
	bool CheckStream(const kaSoundSample *sample) const;
	// Positions the stream at an output-sample offset, wrapping to the start
	// past the end.
	bool SeekStream(const kaSoundSample *sample, int sampleOffset);
	// Hands the resampler in use back to the pool (or frees it).
	void ParkResampler();
	// A resampler for the sample's rate, from the pool when one has the rates;
	// mono streams run its one-channel form.
	bool TakeResampler(int inRate, int outRate, int channels);
	void ApplyPendingStreamState();
	// The resampler's state in the form of its stream (see resampler_sinc_state).
	size_t ResamplerState(void *buffer, size_t size, int restore);
	// Frames of the current stream at the output rate into the interleaved
	// buffer; 0 when none came (hasFailed tells an error).
	int ReadResampled(int channels, int inRate, int chunk);

	bool hasFailed;
	bool warnedWrap;
	int currentFormat;
	kaSoundSample *currentSample;
	int nextOffset;
	int lastDecodeTime;
	void *atHandle;
	void *resampler;
	int resamplerInRate;
	int resamplerOutRate;
	int resamplerChannels;
	float carryFrames[DECODER_CARRY_FRAMES * 2];
	unsigned char *pendingState;
	int pendingStateSize;
	int pendingInRate;
	int pendingOutRate;
	int pendingCarryCount;
	float pendingCarry[DECODER_CARRY_FRAMES * 2];
	int carryCount;
};
