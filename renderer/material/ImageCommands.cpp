// The image manager's console commands (reloadImages, listImages,
// combineCubeImages), the compression batch file's command list and the
// image part of the memory report.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/MemInfo.h"
#include "framework/services/Game.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageLocal.h"
#include "renderer/material/ImageProcess.h"

// The end of a content build: the game writes its report of the sounds to
// convert, then the image build's list is written.
void R_FinishBuild_f(const kaCmdArgs &) {
	// A build can end with no game present; the image list is then written on its own.
	if (game) {
		game->CacheDictionaryMedia(nullptr);
	}
	globalImages->FinishBuild();
}

// Without an argument the images are reloaded with both flags false, leaving each image to decide.
// "all" forces every image, and "reload" also asks for the precompressed files to be checked. The
// argument is looked at after the game and the texture filter have been handled, so an unknown
// word skips only the loop over the images.
void R_ReloadImages_f(const kaCmdArgs &args) {
	game->ReloadImages(args);
	globalImages->ChangeTextureFilter();
	bool force = false, checkPrecompressed = false;
	if (args.Argc() == 2) {
		if (!kaStr::Icmp(args.Argv(1), "all")) {
			force = true;
		} else if (!kaStr::Icmp(args.Argv(1), "reload")) {
			force = true;
			checkPrecompressed = true;
		} else {
			common->Printf("USAGE: reloadImages <all>\n");
			return;
		}
	}
	for (int i = 0; i < imageManager.imageList.Num(); i++) {
		imageManager.imageList[i]->Reload(checkPrecompressed, force);
	}
}

namespace {

// A group of images for the classified listing, chosen by the start of the image name. The two
// maxima are the sizes above which an image of the group is reported as oversized.
struct imageClass_t {
	const char *prefix, *name;
	int maxWidth, maxHeight;
};

// The first matching prefix wins, so the order counts: "models/weapons" has to stand before
// "models", or weapon textures would land in the general group. The empty prefix matches any name
// and must stay last.
const imageClass_t imageClasses[] = {
	{"models/characters", "Characters", 512, 512},
	{"models/weapons", "Weapons", 512, 512},
	{"models/monsters", "Monsters", 512, 512},
	{"models/mapobjects", "Model Geometry", 512, 512},
	{"models/items", "Items", 512, 512},
	{"models", "Other model textures", 512, 512},
	{"guis/assets", "Guis", 256, 256},
	{"textures", "World Geometry", 256, 256},
	{"", "Other", 256, 256},
};
const int NUM_IMAGE_CLASSES = int(sizeof(imageClasses) / sizeof(imageClasses[0]));

const char *const listHeader = "       -w-- -h-- filt -fmt-- wrap  size --name-------\n";
const char *const listOptions[] = {"uncompressed", "sorted", "partial", "unloaded", "cached", "uncached", "tagged",
	"duplicated", "touched", "classify", "oversized"};

// Keeps the storage size beside the image, so that sorting and the totals work on one measured
// value.
struct sortedImage_t {
	kaImage *image;
	int size;
};

// Decides whether one image belongs in the listing. The option must already be in lower case, as
// R_ListImages_f passes it. Options that only change the presentation (sorted, classify,
// oversized) match no test and accept every image.
bool ListedBy(const char *option, int index) {
	kaImage *image = imageManager.imageList[index];
	const kaStr o(option);
	if (o == "uncompressed") {
		return image->glInternalFormat != GL_ETC1_RGB8_IMAGE;
	}
	if (o == "partial") {
		return image->isPartialCopy;
	}
	if (o == "unloaded") {
		return image->textureName == -1;
	}
	if (o == "cached" || o == "uncached") {
		// An image without a partial copy is in neither list. For the others the comparison gives
		// "cached" when a texture is loaded and "uncached" when textureName is -1.
		return image->partialCopy && (image->textureName != -1) == (o == "cached");
	}
	if (o == "tagged") {
		return image->classification == 1;
	}
	if (o == "duplicated") {
		// Only later entries are searched, so the last image of a name is not reported: three
		// images sharing a name give two lines. Case is ignored.
		for (int j = index + 1; j < imageManager.imageList.Num(); j++) {
			if (!image->name.Icmp(imageManager.imageList[j]->name.c_str())) {
				return true;
			}
		}
		return false;
	}
	if (o == "touched") {
		if (image->bindCounter == 0) {
			return false;
		}
		// Listing a touched image clears its counter, so the next "touched" listing shows only
		// images whose counter has risen since. This makes the test one that may run only once per
		// image and listing.
		image->bindCounter = 0;
		return true;
	}
	return true;
}

// Takes a double because the callers pass sums over many images. 1048576 is 1024 * 1024, so
// 3145728 bytes give 3.0.
double Megs(double bytes) {
	return bytes / 1048576.0;
}

void PrintClassification(const std::vector<sortedImage_t> &sorted, bool oversized) {
	// Entries start at 0, but each is overwritten, because the empty prefix at the end of the
	// table matches whatever the others did not.
	std::vector<int> classOf(sorted.size());
	for (size_t i = 0; i < sorted.size(); i++) {
		for (int c = 0; c < NUM_IMAGE_CLASSES; c++) {
			if (!sorted[i].image->name.Icmpn(imageClasses[c].prefix, int(strlen(imageClasses[c].prefix)))) {
				classOf[i] = c;
				break;
			}
		}
	}
	for (int c = 0; c < NUM_IMAGE_CLASSES; c++) {
		double total = 0;
		int count = 0;
		std::vector<kaImage *> big;
		for (size_t i = 0; i < sorted.size(); i++) {
			if (classOf[i] != c) {
				continue;
			}
			count++;
			total += sorted[i].size;
			const kaImage *image = sorted[i].image;
			// Both sides must exceed the limit. In a 512 x 512 group a 1024 x 1024 image is
			// reported, while a 1024 x 256 one is not.
			if (oversized && image->uploadedWidth > imageClasses[c].maxWidth &&
				image->uploadedHeight > imageClasses[c].maxHeight) {
				big.push_back(sorted[i].image);
			}
		}
		common->Printf(" Classification %s contains %i images using %5.1f megabytes\n", imageClasses[c].name, count,
			Megs(total));
		if (oversized && !big.empty()) {
			common->Printf("  The following images may be oversized\n");
			for (kaImage *image : big) {
				common->Printf("    ");
				image->Print();
				common->Printf("\n");
			}
		}
	}
}

}  // namespace

void R_ListImages_f(const kaCmdArgs &args) {
	const char *option = "";
	if (args.Argc() > 2 || (args.Argc() == 2 && std::none_of(std::begin(listOptions), std::end(listOptions),
													  [&](const char *o) { return !kaStr::Icmp(o, args.Argv(1)); }))) {
		common->Printf("usage: listImages [ sorted | partial | unloaded | cached | uncached | tagged | duplicated | "
					   "touched | classify | showOverSized ]\n");
		return;
	}
	// The option pointer refers to this string's buffer, so the string has to live, unchanged,
	// until the listing is finished.
	kaStr lowered(args.Argv(1));
	lowered.ToLower();
	option = lowered.c_str();
	const bool classify = lowered == "classify" || lowered == "oversized";
	const bool sorting = classify || lowered == "sorted";

	common->Printf("\n%s", listHeader);
	std::vector<sortedImage_t> sorted;
	int count = 0;
	double total = 0;
	for (int i = 0; i < imageManager.imageList.Num(); i++) {
		if (!ListedBy(option, i)) {
			continue;
		}
		kaImage *image = imageManager.imageList[i];
		const int size = image->StorageSize();
		if (sorting) {
			// Sorted listings are only collected here, since nothing can be printed in order
			// before the last image is known; the others print at once.
			sorted.push_back({image, size});
		} else {
			common->Printf("%4i:", i);
			image->Print();
		}
		count++;
		total += size;
	}
	if (sorting) {
		// Largest first, with equal sizes ordered by name regardless of case. The sort is stable,
		// so images equal in both keep their order from the image list.
		std::stable_sort(sorted.begin(), sorted.end(), [](const sortedImage_t &a, const sortedImage_t &b) {
			if (a.size != b.size) {
				return a.size > b.size;
			}
			return a.image->name.Icmp(b.image->name.c_str()) < 0;
		});
		double running = 0;
		for (size_t i = 0; i < sorted.size(); i++) {
			// This number is the rank in the sorted output, not the index in the image list that
			// the unsorted listing prints.
			common->Printf("%4i:", int(i));
			sorted[i].image->Print();
			running += sorted[i].size;
			// A running subtotal follows every tenth image: 25 images give one after the 10th and
			// one after the 20th.
			if ((i + 1) % 10 == 0) {
				common->Printf("-------- %5.1f of %5.1f megs --------\n", Megs(running), Megs(total));
			}
		}
	}
	common->Printf("%s", listHeader);
	common->Printf(" %i images (%i total)\n", count, imageManager.imageList.Num());
	common->Printf(" %5.1f total megabytes of images\n\n\n", Megs(total));
	if (classify) {
		PrintClassification(sorted, lowered == "oversized");
	}
}

namespace {

// Reads the six sides of one frame; false, with the sides freed, when one is
// missing or the sides are not square images of one size.
bool ReadCubeFrame(const char *baseName, int frame, unsigned char *sides[6], int &size) {
	// The file numbers go round the horizon, while the array is in the face order that
	// R_OrientCameraCubeFace expects. Face 1 of frame 7 with base name "env/sky" is thus read from
	// env/sky30007.tga.
	static const int sideNumbers[6] = {1, 3, 4, 2, 5, 6};  // forward, back, left, right, up, down
	for (int i = 0; i < 6; i++) {
		char name[1024];
		kaStr::snPrintf(name, sizeof(name), "%s%i%04i.tga", baseName, sideNumbers[i], frame);
		common->Printf("reading %s\n", name);
		int width = 0, height = 0;
		// The last argument asks for power-of-two sizes, so the checks below see the scaled size
		// and not that of the file.
		R_LoadImage(name, &sides[i], &width, &height, nullptr, true);
		// The first side has nothing to be compared with and sets the size; the later ones must
		// match it.
		const bool fits = sides[i] && width == height && (i == 0 || width == size);
		if (!fits) {
			if (sides[i]) {
				common->Printf("%s is not square or not the size of the first side.\n", name);
			} else {
				common->Printf("not found.\n");
			}
			// Frees the side that failed as well as those before it, so the caller has nothing to
			// release after false.
			for (int j = 0; j <= i; j++) {
				if (sides[j]) {
					R_StaticFree(sides[j]);
				}
			}
			return false;
		}
		size = width;
	}
	return true;
}

}  // namespace

void R_CombineCubeImages_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("usage: combineCubeImages <baseName>\n");
		common->Printf(" combines basename[1-6][0001-9999].tga to basenameCM[0001-9999].tga\n");
		common->Printf(" 1: forward 2:right 3:back 4:left 5:up 6:down\n");
		return;
	}
	const kaStr baseName(args.Argv(1));
	common->SetRefreshOnPrint(true);
	for (int frame = 1; frame < 10000; frame++) {
		unsigned char *sides[6] = {};
		int size = 0;
		// The first frame that fails ends the whole run, so a gap in the numbering leaves the
		// frames after it unread. Leaving by break still reaches the call that turns refreshing
		// off again.
		if (!ReadCubeFrame(baseName.c_str(), frame, sides, size)) {
			break;
		}
		// Four bytes per pixel: sides of 256 take 262144 bytes each and 1572864 together. The
		// faces lie one below the other, which is why the file is written six times as high as it
		// is wide.
		const int sideBytes = size * size * 4;
		unsigned char *combined = static_cast<unsigned char *>(R_StaticAlloc(sideBytes * 6));
		for (int i = 0; i < 6; i++) {
			R_OrientCameraCubeFace(i, sides[i], size);
			memcpy(combined + sideBytes * i, sides[i], size_t(sideBytes));
			R_StaticFree(sides[i]);
		}
		char name[1024];
		kaStr::snPrintf(name, sizeof(name), "%sCM%04i.tga", baseName.c_str(), frame);
		common->Printf("writing %s\n", name);
		R_WriteTGA(name, combined, size, size * 6, false);
		R_StaticFree(combined);
	}
	common->SetRefreshOnPrint(false);
}

namespace {

// Folds ASCII letters to lower case so that lines AddDDSCommand treats as equal share a key. For
// "ab" the sum is 97 * 119 + 98 * 120 = 23303, and its low ten bits give 775.
int BuildLineHash(const char *line) {
	int hash = 0;
	for (int i = 0; line[i]; i++) {
		int c = (unsigned char)line[i];
		if (c >= 'A' && c <= 'Z') {
			c += 'a' - 'A';
		}
		hash += c * (i + 119);
	}
	return hash & 1023;
}

}  // namespace

// The index stores positions in the command list, so the two are always cleared together.
void kaImageManagerLocal::StartBuild() {
	buildCommands.Clear();
	buildCommandIndex.Clear();
}

void kaImageManagerLocal::AddDDSCommand(const char *line) {
	if (!line || !line[0]) {
		return;
	}
	const int key = BuildLineHash(line);
	// Different lines may share a key, so each candidate is compared in full. A line differing
	// only in case counts as already present.
	for (int i = buildCommandIndex.First(key); i != -1; i = buildCommandIndex.Next(i)) {
		if (!buildCommands[i].Icmp(line)) {
			return;
		}
	}
	buildCommandIndex.Add(key, buildCommands.Append(kaStr(line)));
}

void kaImageManagerLocal::FinishBuild(bool removeDuplicates) {
	const char *output = "makedds.bat";
	if (removeDuplicates) {
		// This mode drops the commands in memory and works from the batch file on disk, writing
		// the result under a second name so that the input stays as it was.
		buildCommands.Clear();
		void *buffer = nullptr;
		fileSystem->ReadFile("makedds.bat", &buffer);
		if (buffer) {
			const char *text = static_cast<const char *>(buffer);
			// Each line is taken with its newline, which the output below relies on. Reading stops
			// at an empty line or where no further newline follows.
			for (const char *nl; text[0] != '\n' && (nl = strchr(text, '\n')); text = nl + 1) {
				const kaStr line(std::string(text, size_t(nl - text) + 1).c_str());
				bool present = false;
				for (int i = 0; i < buildCommands.Num() && !present; i++) {
					present = buildCommands[i] == line;
				}
				if (!present) {
					buildCommands.Append(line);
				}
			}
			fileSystem->FreeFile(buffer);
		}
		output = "makedds2.bat";
	}
	kaFile *f = fileSystem->OpenFileWrite(output, "fs_savepath");
	if (f) {
		const int n = buildCommands.Num();
		for (int i = 0; i < n; i++) {
			f->Printf("%s", buildCommands[i].c_str());
			// With three commands the first message reads "1 of 3" and 33.3 percent. An empty list
			// skips the loop, so the division never sees zero.
			f->Printf("@echo Finished compressing %d of %d.  %.1f percent done.\n", i + 1, n,
				double(float(i + 1) / float(n) * 100.0f));
		}
		fileSystem->CloseFile(f);
	}
	// The list is emptied even when the file could not be opened, so the next build starts fresh.
	buildCommands.Clear();
	buildCommandIndex.Clear();
}

void kaImageManagerLocal::PrintMemInfo(MemInfo_t *mi) {
	kaStr fileName = mi->filebase;
	fileName += "_images.txt";
	kaFile *f = fileSystem->OpenFileWrite(fileName.c_str(), "fs_savepath");
	if (!f) {
		return;
	}
	const int n = imageList.Num();
	std::vector<int> order(static_cast<size_t>(n));
	// Positions are sorted instead of the image list itself, whose order must not change for a
	// report.
	for (int i = 0; i < n; i++) {
		order[size_t(i)] = i;
	}
	std::stable_sort(order.begin(), order.end(),
		[this](int a, int b) { return imageList[a]->StorageSize() > imageList[b]->StorageSize(); });
	int total = 0;
	for (int i : order) {
		const kaImage *image = imageList[i];
		const int size = image->StorageSize();
		total += size;
		f->Printf("%s %3i %s\n", kaStr::FormatNumber(size).c_str(), image->useCount, image->name.c_str());
	}
	// Set only on this path: when the report file cannot be opened, the caller's total keeps its
	// earlier value.
	mi->imageAssetsTotal = total;
	f->Printf("\nTotal image bytes allocated: %s\n", kaStr::FormatNumber(total).c_str());
	fileSystem->CloseFile(f);
}
