// The mixer's memory of the playing world for the host's save states: the
// world's random seed, the reverb and enviro-suit objects as whole images,
// and per channel the filter states, the head-related history and the
// decoder's stream state. The save game does not carry these, so without
// them a restored state would lose its reverb tails and click at its filters.
//
// A section read back comes from outside: it is read and checked whole into
// staging copies first, and applied only when every length, count and value
// in it is one the mixer can run with. A section refused at any point leaves
// the world as it was.
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "kalib/Heap.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "sound/snd_decoder.h"
#include "sound/snd_emitter.h"
#include "sound/snd_world.h"

namespace {

const int DSP_STATE_VERSION = 5;
// The longest decoder stream state a section may hold.
const int DSP_MAX_STREAM_STATE = 0xFFFFF;
// The channels' filter memories hold values of the 16-bit scale; anything
// beyond this is no state a mix left behind.
const float DSP_FILTER_LIMIT = 16777216.0f;
// The fewest bytes an emitter record takes: its index and eight channels of
// four scalars, the history flag and the stream length.
const int DSP_MIN_EMITTER_RECORD = 4 + SOUND_MAX_CHANNELS * 6 * 4;

static_assert(std::is_trivially_copyable<kaSoundReverb>::value, "the reverb is saved as one block");
static_assert(std::is_trivially_copyable<kaEnviroSuitFX>::value, "the enviro suit is saved as one block");

struct dspChannelState_t {
	float occlusionLowpassF;
	float sendLowpassF;
	int32_t sendLowpassQ;
	int32_t occlusionLowpassQ;
	int hasHistory;
	float hrtfHistoryF[SOUND_HRTF_HISTORY];
	int16_t hrtfHistoryQ[SOUND_HRTF_HISTORY];
	std::vector<unsigned char> stream;
};

struct dspEmitterState_t {
	int index;
	dspChannelState_t channels[SOUND_MAX_CHANNELS];
};

bool Bounded(float v, float limit) {
	return v >= -limit && v <= limit;  // false for NaN
}

// Reads of a section that stop at the first short one: after it, ok is
// false and nothing more is read.
class SectionReader {
public:
	explicit SectionReader(kaFile *f) : file(f) {}
	bool Int(int &v) { return ok = ok && file->ReadInt(v) == 4; }
	bool Float(float &v) { return ok = ok && file->ReadFloat(v) == 4; }
	bool Bytes(void *dest, int len) { return ok = ok && file->Read(dest, len) == len; }
	// Bytes left in the section, for bounding counts before anything is made.
	int Left() { return file->Length() - file->Tell(); }

	kaFile *file;
	bool ok = true;
};

// An object's image: its size, which must be this build's, then its bytes
// over the staging object.
template <typename T>
bool ReadImage(SectionReader &in, T &staged, const char *wrongSize, const char *&why) {
	int size = 0;
	if (!in.Int(size)) {
		return false;
	}
	if (size != int(sizeof(T))) {
		why = wrongSize;
		return false;
	}
	return in.Bytes(&staged, size);
}

bool ReadChannel(SectionReader &in, dspChannelState_t &c, const char *&why) {
	in.Float(c.occlusionLowpassF);
	in.Float(c.sendLowpassF);
	in.Int(c.sendLowpassQ);
	in.Int(c.occlusionLowpassQ);
	in.Int(c.hasHistory);
	if (!in.ok) {
		return false;
	}
	const float limit = DSP_FILTER_LIMIT;
	if (!Bounded(c.occlusionLowpassF, limit) || !Bounded(c.sendLowpassF, limit) ||
		!Bounded(float(c.sendLowpassQ), limit) || !Bounded(float(c.occlusionLowpassQ), limit)) {
		why = "a channel's filter state is out of range";
		return false;
	}
	if (c.hasHistory != 0 && c.hasHistory != 1) {
		why = "a channel's history flag is neither 0 nor 1";
		return false;
	}
	if (c.hasHistory) {
		in.Bytes(c.hrtfHistoryF, int(sizeof(c.hrtfHistoryF)));
		in.Bytes(c.hrtfHistoryQ, int(sizeof(c.hrtfHistoryQ)));
		if (!in.ok) {
			return false;
		}
		for (float v : c.hrtfHistoryF) {
			if (!Bounded(v, limit)) {
				why = "a channel's head-related history is out of range";
				return false;
			}
		}
	}
	int length = 0;
	if (!in.Int(length)) {
		return false;
	}
	if (length < 0 || length > DSP_MAX_STREAM_STATE || length > in.Left()) {
		why = "a stream state's length is out of range";
		return false;
	}
	c.stream.resize(size_t(length));
	return length == 0 || in.Bytes(c.stream.data(), length);
}

void WriteDSPChannel(kaFile *f, kaSoundChannel &chan) {
	f->WriteFloat(chan.occlusionLowpassF);
	f->WriteFloat(chan.sendLowpassF);
	f->WriteInt(chan.sendLowpassQ);
	f->WriteInt(chan.occlusionLowpassQ);
	const bool history = chan.triggerState && chan.hrtfHistoryValid;
	f->WriteInt(history ? 1 : 0);
	if (history) {
		f->Write(chan.hrtfHistoryF, int(sizeof(chan.hrtfHistoryF)));
		f->Write(chan.hrtfHistoryQ, int(sizeof(chan.hrtfHistoryQ)));
	}
	kaFile_Memory stream("strm");
	if (chan.triggerState && chan.decoder) {
		chan.decoder->WriteStreamState(&stream);
	}
	// a state too long for a reader to take is not written at all
	const int length = stream.Length() <= DSP_MAX_STREAM_STATE ? stream.Length() : 0;
	f->WriteInt(length);
	if (length > 0) {
		f->Write(stream.GetDataPtr(), length);
	}
}

void ApplyDSPChannel(kaSoundChannel &chan, const dspChannelState_t &state) {
	chan.occlusionLowpassF = state.occlusionLowpassF;
	chan.sendLowpassF = state.sendLowpassF;
	chan.sendLowpassQ = state.sendLowpassQ;
	chan.occlusionLowpassQ = state.occlusionLowpassQ;
	chan.hrtfHistoryValid = state.hasHistory;
	if (state.hasHistory) {
		memcpy(chan.hrtfHistoryF, state.hrtfHistoryF, sizeof(chan.hrtfHistoryF));
		memcpy(chan.hrtfHistoryQ, state.hrtfHistoryQ, sizeof(chan.hrtfHistoryQ));
	}
	if (state.stream.empty()) {
		return;
	}
	// handed to the channel's decoder by its next gather
	Mem_Free(chan.pendingStreamState);
	const int length = int(state.stream.size());
	chan.pendingStreamState = static_cast<unsigned char *>(Mem_Alloc(length));
	memcpy(chan.pendingStreamState, state.stream.data(), size_t(length));
	chan.pendingStreamStateSize = length;
}

}  // namespace

void kaSoundWorldLocal::WriteDSPState(kaFile *f) {
	f->WriteInt(DSP_STATE_VERSION);
	f->WriteInt(randomSeed);
	f->WriteInt(int(sizeof(reverb)));
	f->Write(&reverb, int(sizeof(reverb)));
	f->WriteInt(int(sizeof(enviroSuitFX)));
	f->Write(&enviroSuitFX, int(sizeof(enviroSuitFX)));
	int count = 0;
	for (int i = 0; i < emitters.Num(); i++) {
		count += emitters[i] ? 1 : 0;
	}
	f->WriteInt(count);
	for (int i = 0; i < emitters.Num(); i++) {
		if (!emitters[i]) {
			continue;
		}
		f->WriteInt(i);
		for (kaSoundChannel &chan : emitters[i]->channels) {
			WriteDSPChannel(f, chan);
		}
	}
}

void kaSoundWorldLocal::ReadDSPState(kaFile *f) {
	const char *why = nullptr;
	if (!RestoreDSPState(f, why)) {
		common->Warning("kaSoundWorldLocal::ReadDSPState: %s; the mixer's state is not restored",
			why ? why : "the section ends early");
	}
}

bool kaSoundWorldLocal::RestoreDSPState(kaFile *f, const char *&why) {
	SectionReader in(f);
	int version = 0, seed = 0;
	if (!in.Int(version)) {
		return false;
	}
	if (version != DSP_STATE_VERSION) {
		why = "not a state of this version";
		return false;
	}
	in.Int(seed);

	// the reverb's image, its flags checked before it is taken as an object
	std::unique_ptr<kaSoundReverb> stagedReverb(new kaSoundReverb);
	if (!ReadImage(in, *stagedReverb, "the reverb block has another size", why)) {
		return false;
	}
	if (!kaSoundReverb::FlagsAreValid(reinterpret_cast<const unsigned char *>(stagedReverb.get())) ||
		!stagedReverb->IsValid()) {
		why = "the reverb block holds values the reverb cannot run with";
		return false;
	}

	std::unique_ptr<kaEnviroSuitFX> stagedSuit(new kaEnviroSuitFX);
	if (!ReadImage(in, *stagedSuit, "the enviro-suit block has another size", why)) {
		return false;
	}
	if (!stagedSuit->IsValid()) {
		why = "the enviro-suit block holds values the effect cannot run with";
		return false;
	}

	int count = 0;
	if (!in.Int(count)) {
		return false;
	}
	if (count < 0 || count > in.Left() / DSP_MIN_EMITTER_RECORD) {
		why = "the emitter count does not fit the section";
		return false;
	}
	std::vector<dspEmitterState_t> records(static_cast<size_t>(count));
	for (dspEmitterState_t &record : records) {
		if (!in.Int(record.index)) {
			return false;
		}
		for (dspChannelState_t &chan : record.channels) {
			if (!ReadChannel(in, chan, why)) {
				return false;
			}
		}
	}
	if (in.Left() != 0) {
		why = "the section holds more than its records";
		return false;
	}

	// all of it checked: now it replaces the world's
	randomSeed = seed;
	reverb = *stagedReverb;
	reverb.settled = false;  // the next block recomputes its coefficients
	enviroSuitFX = *stagedSuit;
	for (const dspEmitterState_t &record : records) {
		// a slot that no longer exists takes nothing
		if (record.index < 0 || record.index >= emitters.Num() || !emitters[record.index]) {
			continue;
		}
		for (int c = 0; c < SOUND_MAX_CHANNELS; c++) {
			ApplyDSPChannel(emitters[record.index]->channels[c], record.channels[c]);
		}
	}
	return true;
}

