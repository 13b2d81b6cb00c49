/*
 * Runs an encoding from the console command to the closed file. The command makes one encoder,
 * which reads the parameter file, then loads the frames in order and hands them to the coder or
 * writes a hang chunk. Output goes through one open file as chunks: a 16-bit id, a 32-bit size and
 * a 16-bit argument, then the payload. A frame's codebook must be stored with WriteCodeBook before
 * WriteFrame, which renumbers the entries in use and writes the book ahead of the cells that refer
 * to it.
 */
#include "tools/compilers/roq/Roq.h"

#include <cstring>

#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "tools/compilers/roq/Codec.h"
#include "tools/compilers/roq/RoqCommands.h"

// Does not own the encoder: RoQFileEncode_f sets it and the destructor clears it, so it is null
// between runs.
roq *theRoQ = nullptr;

namespace {

void RefreshScreen() {
	if (session) session->UpdateScreen(true);
}

// The 2-bit code of a cell type in the frame data.
int CodeOfType(int type) {
	switch (type) {
	case MOT: return 0;
	case FCC: return 1;
	// Both are written as one byte, a 4x4 codebook index, so they share a code.
	case SLD:
	case PAT: return 2;
	default: return 3;  // SPLIT, CCC
	}
}

// Gathers the codes of a frame 8 to a flag word, each word placed before the
// bytes of its group.
class FrameData {
public:
	// Must come before the Byte calls of the same cell. The first code lands in the top two bits:
	// codes 3 and 1 give 0xC000 | 0x1000 = 0xD000. The eighth code fills the word at once, and
	// that cell's bytes still follow it because the next word is reserved by the next Add.
	void Add(int code) {
		if (codes == 0) {
			// An index rather than a pointer, since the vector may move its storage as bytes are
			// added.
			flagAt = bytes.size();
			bytes.push_back(0);
			bytes.push_back(0);
		}
		flags |= uint16_t(code << (14 - 2 * codes));
		if (++codes == 8) Flush();
	}
	void Byte(int value) { bytes.push_back(uint8_t(value)); }
	std::vector<uint8_t> &Finish() {
		if (codes) {
			Flush();
		} else {
			// With no group open, a zero flag word still closes the data, so a frame of exactly 8
			// codes ends in two extra bytes.
			bytes.push_back(0);
			bytes.push_back(0);
		}
		return bytes;
	}

private:
	void Flush() {
		bytes[flagAt] = uint8_t(flags & 0xff);
		bytes[flagAt + 1] = uint8_t(flags >> 8);
		flags = 0;
		codes = 0;
	}
	std::vector<uint8_t> bytes;
	size_t flagAt = 0;
	uint16_t flags = 0;
	int codes = 0;
};

}  // namespace

roq::roq() = default;

roq::~roq() {
	// Still open here if an error unwound before CloseRoQFile.
	if (outFile) fileSystem->CloseFile(outFile);
	if (theRoQ == this) theRoQ = nullptr;
}

// Low byte first whatever the host's byte order: 0x1084 is written as 84 10.
void roq::Write16Word(uint16_t value, kaFile *file) {
	const uint8_t b[2] = {uint8_t(value & 0xff), uint8_t(value >> 8)};
	file->Write(b, 1);
	file->Write(b + 1, 1);
}

void roq::Write32Word(uint32_t value, kaFile *file) {
	for (int i = 0; i < 4; i++) {
		const uint8_t b = uint8_t(value >> (8 * i));
		file->Write(&b, 1);
	}
}

int roq::SizeFile(kaFile *file) { return file->Length(); }

void roq::EncodeStream(const char *paramFile) {
	coder = std::make_unique<codec>();
	params = std::make_unique<roqParam>();
	params->InitFromFile(paramFile);
	// A parameter file that could not be opened also ends here, before an output file is created.
	if (params->NumberOfFrames() == 0) {
		return;
	}
	InitRoQFile(params->RoqFilename());
	numberOfFrames = params->NumberOfFrames();
	if (params->NoAlpha()) {
		common->Printf("encodeStream: eluding alpha\n");
	}
	// Names are read one ahead, because the choice between coding and hanging needs the previous,
	// current and following name.
	kaStr last, current = params->GetNextImageFilename(), next;
	if (params->MoreFrames()) next = params->GetNextImageFilename();
	auto shift = [&]() {
		last = current;
		current = next;
		if (params->MoreFrames()) next = params->GetNextImageFilename();
	};
	LoadAndDisplayImage(current.c_str());
	Encode();
	shift();
	RefreshScreen();
	for (int frame = 1; frame < numberOfFrames; frame++) {
		LoadAndDisplayImage(current.c_str());
		// The last of a run of equal names becomes a hang frame; earlier repeats are coded again.
		// For a, a, a, b the third frame hangs. At the end of the input next stays equal to
		// current, so a repeated final frame is coded.
		if (last == current && current != next) {
			common->Printf("*******************************************************************\n");
			WriteHangFrame();
		} else {
			Encode();
		}
		shift();
		RefreshScreen();
	}
	CloseRoQFile();
}

void roq::Encode() {
	coder->SparseEncode();
	if (frameCoded) frameCoded(*coder);
}

void roq::InitRoQFile(const char *name) {
	common->Printf("initRoQFile: %s\n", name);
	outFile = fileSystem->OpenFileWrite(name, "fs_savepath");
	if (!outFile) {
		common->Error("Unable to open output file %s.\n", name);
	}
	Write16Word(ROQ_FILE, outFile);
	Write32Word(0xFFFFFFFF, outFile);
	Write16Word(30, outFile);
	roqFilename = name;
}

void roq::LoadAndDisplayImage(const char *name) {
	// Frees the old pixels before the new ones load, and leaves no stale image if loading fails.
	image.reset();
	common->Printf("loadAndDisplayImage: %s\n", name);
	currentFile = name;
	image = std::make_unique<NSBitmapImageRep>(name);
	// A 16x16 block has 1 + 4 + 16 = 21 cells of sizes 16, 8 and 4. Pixels past the last multiple
	// of 16 are not counted: 640x480 gives 1200 * 21 = 25200.
	numQuadCels = ((image->pixelsHigh() & ~15) * (image->pixelsWide() & ~15) / 256) * 21;
	if (!quiet) {
		common->Printf("loadAndDisplayImage: %dx%d\n", image->pixelsWide(), image->pixelsHigh());
	}
}

// Needs a loaded image. The payload is four 16-bit words, hence the size of 8.
void roq::InitRoQPatterns() {
	Write16Word(RoQ_INFO, outFile);
	Write32Word(8, outFile);
	Write16Word(0, outFile);
	Write16Word(uint16_t(image->pixelsWide()), outFile);
	Write16Word(uint16_t(image->pixelsHigh()), outFile);
	Write16Word(8, outFile);
	Write16Word(4, outFile);
	common->Printf("initRoQPatterns: outputting %d bytes to RoQ_INFO\n", 8);
}

// Keeps a copy for WriteFrame and writes nothing to the file. The buffer must hold all 4096 bytes,
// more than the 2560 that a full codebook takes.
void roq::WriteCodeBook(const unsigned char *buffer) { memcpy(codebook, buffer, sizeof(codebook)); }

void roq::WriteCodeBookToStream(const unsigned char *data, int size, int argument) {
	if (size == 0) {
		common->Printf("writeCodeBook: false VQ DATA!!!!\n");
		return;
	}
	Write16Word(RoQ_QUAD_CODEBOOK, outFile);
	Write32Word(uint32_t(size), outFile);
	Write16Word(uint16_t(argument), outFile);
	common->Printf("writeCodeBook: outputting %d bytes to RoQ_QUAD_CODEBOOK\n", size);
	outFile->Write(data, size);
}

void roq::WriteFrame(const quadcel *cells) {
	bool used2[256] = {}, used4[256] = {};
	// The 256 entries of 2x2 cells take 6 bytes each; the 4x4 entries after them are four 2x2
	// indices each.
	const unsigned char *entries4 = codebook + 256 * 6;
	for (int i = 0; i < numQuadCels; i++) {
		const quadcel &cell = cells[i];
		if (cell.size == 0 || cell.size >= 16) continue;
		if (cell.type == CCC) {
			for (uint16_t e : cell.index2) used2[e & 0xff] = true;
		} else if (cell.type == SLD || cell.type == PAT) {
			used4[cell.index4 & 0xff] = true;
			// A 4x4 entry needs its four 2x2 entries in the compact book too, even if no cell
			// names them directly.
			for (int q = 0; q < 4; q++) used2[entries4[4 * (cell.index4 & 0xff) + q]] = true;
		}
	}
	uint8_t map2[256], map4[256];
	for (int i = 0; i < 256; i++) map2[i] = map4[i] = uint8_t(i);
	// The first frame gets the size chunk and the full book, so its indices stay as they are.
	if (!codebookWritten) {
		codebookWritten = true;
		InitRoQPatterns();
		WriteCodeBookToStream(codebook, ROQ_CODEBOOK_BYTES, 0);
	} else {
		std::vector<uint8_t> compact;
		int count2 = 0, count4 = 0;
		for (int e = 0; e < 256; e++) {
			if (!used2[e]) continue;
			// Used entries close up in order: 3, 7 and 200 become 0, 1 and 2.
			map2[e] = uint8_t(count2++);
			compact.insert(compact.end(), codebook + 6 * e, codebook + 6 * e + 6);
		}
		common->Printf("writeFrame: really used %d 2x2 cels\n", count2);
		for (int e = 0; e < 256; e++) {
			if (!used4[e]) continue;
			map4[e] = uint8_t(count4++);
			// Relies on map2 being complete, so the 2x2 loop has to run first.
			for (int q = 0; q < 4; q++) compact.push_back(map2[entries4[4 * e + q]]);
		}
		common->Printf("writeFrame: really used %d 4x4 cels\n", count4);
		// A 4x4 count of 256 does not fit the argument's low byte and would carry into the 2x2
		// count. The full book goes out instead, and the maps return to identity to match it.
		if (count2 * 6 + count4 * 4 == ROQ_CODEBOOK_BYTES || count4 == 256) {
			WriteCodeBookToStream(codebook, ROQ_CODEBOOK_BYTES, 0);
			for (int i = 0; i < 256; i++) map2[i] = map4[i] = uint8_t(i);
		} else {
			// Three 2x2 and two 4x4 entries give 26 bytes and the argument 0x0302.
			WriteCodeBookToStream(compact.data(), int(compact.size()), (count2 * 256 + count4) & 0xffff);
		}
	}

	const int meanX = coder->MotMeanX(), meanY = coder->MotMeanY();
	FrameData data;
	for (int i = 0; i < numQuadCels; i++) {
		const quadcel &cell = cells[i];
		if (cell.size == 0 || cell.size >= 16) continue;
		if (cell.type == DEAD) {
			common->Error("dead cels in picture\n");
		}
		if (cell.type > DEAD || cell.type < 0) {
			common->Error("writeFrame: an error occurred writing the frame\n");
		}
		data.Add(CodeOfType(cell.type));
		switch (cell.type) {
		case FCC: {
			// Motion is stored relative to the frame's mean, -8 to +7 shifted to 0 to 15. With dx
			// 5 and mean 2, 133 - 2 - 120 = 11.
			const int dx = (cell.mot >> 8) - meanX - 120, dy = (cell.mot & 0xff) - meanY - 120;
			if (dx < 0 || dx > 15 || dy < 0 || dy > 15) {
				common->Error("writeFrame: FCC error %d,%d mean %d,%d at %d,%d,%d rmse %f\n", dx, dy, meanX, meanY,
					cell.xat, cell.yat, cell.size, cell.fccErr);
			}
			data.Byte(dx << 4 | dy);
			break;
		}
		case CCC:
			for (uint16_t e : cell.index2) data.Byte(map2[e & 0xff]);
			break;
		case SLD:
		case PAT: data.Byte(map4[cell.index4 & 0xff]); break;
		// SPLIT and MOT are complete with their code and add no bytes.
		default: break;
		}
	}
	const std::vector<uint8_t> &bytes = data.Finish();
	Write16Word(RoQ_QUAD_VQ, outFile);
	Write32Word(uint32_t(bytes.size()), outFile);
	Write16Word(uint16_t((meanX & 0xff) << 8 | (meanY & 0xff)), outFile);
	outFile->Write(bytes.data(), int(bytes.size()));
	common->Printf("writeFrame: outputting %d bytes to RoQ_QUAD_VQ\n", int(bytes.size()));
	// Counts the cell data alone, without chunk headers or codebook.
	previousSize = int(bytes.size());
}

void roq::WriteHangFrame() {
	Write16Word(RoQ_QUAD_HANG, outFile);
	Write32Word(0, outFile);
	Write16Word(0, outFile);
}

void roq::CloseRoQFile() {
	common->Printf("closeRoQFile: closing RoQ file\n");
	fileSystem->CloseFile(outFile);
	// Keeps the destructor from closing the file a second time.
	outFile = nullptr;
}

void RoQFileEncode_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("Usage: roq <paramfile>\n");
		return;
	}
	// released however the run ends: errors unwind out of the command
	std::unique_ptr<roq> encoder = std::make_unique<roq>();
	theRoQ = encoder.get();
	const int64_t start = sys->Core_RealMicroseconds();
	encoder->EncodeStream(args.Argv(1));
	const int64_t end = sys->Core_RealMicroseconds();
	common->Printf("total encoding time: %i second\n", int((end / 1000 - start / 1000) / 1000));
}

void RoQ_AddCommands() {
	cmdSystem->AddCommand("roq", RoQFileEncode_f, CMD_FL_TOOL, "encodes a roq file");
}
