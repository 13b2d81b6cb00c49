// The area-awareness file: its lists, the text form it is read from and
// written to, the checks of a file read from disk, and the data derived from
// the lists after loading.
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kalib/Lexer.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "vesk/ai/AASFile.h"

namespace {

// Each section keyword, in the order the writer puts them; its bit in
// kaAASFileLocal::sectionsRead is its place here.
const char *const sectionNames[] = { "settings", "planes", "vertices", "edges", "edgeIndex", "faces",
	"faceIndex", "areas", "nodes", "portals", "portalIndex", "clusters" };

// The most times through areas the routing may have to keep (two bytes each):
// every pair of a link entering and a link leaving an area counts one.
const int64_t MAX_AREA_TRAVEL_TIMES = 1 << 24;

// |n| for a signed index entry; the smallest int has no magnitude and counts
// as past every list.
int IndexMagnitude(int n) {
	// abs of the smallest int overflows. INT32_MAX stands in for it, and since no list count is
	// above that, the callers' "magnitude >= Num()" tests refuse the entry.
	return n == INT32_MIN ? INT32_MAX : abs(n);
}

// Whether first .. first + count - 1 lies inside a list of num elements.
bool RangeInside(int first, int count, int num) {
	// Written as a subtraction because first + count could overflow with numbers from a file. With
	// num 10, first 8 and count 3 the test is 8 <= 7 and fails; first 10 with count 0 passes as an
	// empty range at the end.
	return first >= 0 && count >= 0 && first <= num - count;
}

}  // namespace

// ---------------------------------------------------------------- links

void kaReachability::CopyBase(const kaReachability &reach) {
	// Copies just the fields that Reachability_Read fills. The source area, the list pointers and
	// the routing's fields stay as they are in the target, so the caller sets fromAreaNum and
	// links it in.
	travelType = reach.travelType;
	toAreaNum = reach.toAreaNum;
	start = reach.start;
	end = reach.end;
	edgeNum = reach.edgeNum;
	travelTime = reach.travelTime;
}

// Gives every base field a value, the list pointers above all, so that a link can be walked or
// deleted before the rest of it is filled in.
static void ZeroReachability(kaReachability *reach) {
	reach->travelType = 0;
	reach->toAreaNum = 0;
	reach->fromAreaNum = 0;
	reach->start.Zero();
	reach->end.Zero();
	reach->edgeNum = 0;
	reach->travelTime = 0;
	reach->number = 0;
	reach->disableCount = 0;
	reach->next = nullptr;
	reach->rev_next = nullptr;
	reach->areaTravelTimes = nullptr;
}

static bool IsSpecialType(int travelType) {
	return (travelType & ~TRAVEL_INVALID) == TRAVEL_SPECIAL;
}

kaReachability *AAS_NewReachability(int travelType) {
	// The travel type picks the class, and AAS_DeleteReachability picks it again from the same
	// field. A link's type must therefore not change between special and other kinds during its
	// life, or it would be deleted as the wrong class.
	kaReachability *reach = IsSpecialType(travelType) ? new kaReachability_Special : new kaReachability;
	ZeroReachability(reach);
	reach->travelType = travelType;
	return reach;
}

void AAS_DeleteReachability(kaReachability *reach) {
	// the routing's invalid mark comes and goes: the kind is the type without it
	if (IsSpecialType(reach->travelType)) {
		delete static_cast<kaReachability_Special *>(reach);
	} else {
		delete reach;
	}
}

bool Reachability_Write(kaFile *fp, const kaReachability *reach) {
	// Leaves the line open: the caller adds either the block of a special link or the newline. The
	// order of the fields is the one Reachability_Read expects.
	fp->WriteFloatString("\t\t%d %d (%f %f %f) (%f %f %f) %d %d", reach->travelType, reach->toAreaNum,
		reach->start.x, reach->start.y, reach->start.z, reach->end.x, reach->end.y, reach->end.z, reach->edgeNum,
		reach->travelTime);
	return true;
}

bool Reachability_Read(kaLexer &src, kaReachability *reach) {
	reach->travelType = src.ParseInt();
	reach->toAreaNum = short(src.ParseInt());
	if (!src.Parse1DMatrix(3, reach->start.ToFloatPtr())) {
		return false;
	}
	if (!src.Parse1DMatrix(3, reach->end.ToFloatPtr())) {
		return false;
	}
	reach->edgeNum = src.ParseInt();
	reach->travelTime = uint16_t(src.ParseInt());
	return true;
}

bool Reachability_Special_Write(kaFile *fp, const kaReachability_Special *reach) {
	// Starts with a newline to end the line that Reachability_Write left open.
	fp->WriteFloatString("\n\t\t{\n");
	for (int i = 0; i < reach->dict.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = reach->dict.GetKeyVal(i);
		fp->WriteFloatString("\t\t\t\"%s\" \"%s\"\n", kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	fp->WriteFloatString("\t\t}\n");
	return true;
}

bool Reachability_Special_Read(kaLexer &src, kaReachability_Special *reach) {
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	kaToken key, value;
	// Takes key and value pairs up to the closing brace. Text that ends before the brace fails the
	// read.
	while (src.ReadToken(&key)) {
		if (key == "}") {
			return true;
		}
		src.ExpectTokenType(TT_STRING, 0, &value);
		reach->dict.Set(key.c_str(), value.c_str());
	}
	return false;
}

// ---------------------------------------------------------------- the object

kaAASFile::kaAASFile() : crc(0) {
	planeList.SetGranularity(16);
	vertices.SetGranularity(16);
	edges.SetGranularity(16);
	edgeIndex.SetGranularity(16);
	faces.SetGranularity(16);
	faceIndex.SetGranularity(16);
	areas.SetGranularity(16);
	nodes.SetGranularity(16);
	portals.SetGranularity(16);
	portalIndex.SetGranularity(16);
	clusters.SetGranularity(16);
}

kaAASFile::~kaAASFile() {}

kaAASFileLocal::kaAASFileLocal() : sectionsRead(0), textLength(0) {
	// The base constructor has already run and set steps of 16. Steps of 4096 take their place, so
	// lists filled element by element from a large file are moved less often while they grow.
	planeList.SetGranularity(4096);
	vertices.SetGranularity(4096);
	edges.SetGranularity(4096);
	edgeIndex.SetGranularity(4096);
	faces.SetGranularity(4096);
	faceIndex.SetGranularity(4096);
	areas.SetGranularity(4096);
	nodes.SetGranularity(4096);
	portals.SetGranularity(4096);
	portalIndex.SetGranularity(4096);
	clusters.SetGranularity(4096);
}

kaAASFileLocal::~kaAASFileLocal() {
	// The links are allocated one by one and the areas hold bare pointers to them, so the lists'
	// own destructors would not free them.
	DeleteReachabilities();
}

void kaAASFileLocal::Clear() {
	// First, because clearing the areas would lose the list heads through which the links are
	// found.
	DeleteReachabilities();
	planeList.Clear();
	vertices.Clear();
	edges.Clear();
	edgeIndex.Clear();
	faces.Clear();
	faceIndex.Clear();
	areas.Clear();
	nodes.Clear();
	portals.Clear();
	portalIndex.Clear();
	clusters.Clear();
}

void kaAASFileLocal::DeleteReachabilities() {
	for (int i = 0; i < areas.Num(); i++) {
		kaReachability *next;
		for (kaReachability *reach = areas[i].reach; reach; reach = next) {
			// Read before the link is deleted, as it lies inside the link. The reversed lists run
			// through the same objects, so their heads are set to null and nothing is deleted
			// through them.
			next = reach->next;
			AAS_DeleteReachability(reach);
		}
		areas[i].reach = nullptr;
		areas[i].rev_reach = nullptr;
	}
}

void kaAASFileLocal::DeleteClusters() {
	portals.Clear();
	portalIndex.Clear();
	clusters.Clear();
	// Entry 0 of both lists is a filler. An area names its portal by the negated number in its
	// cluster field, where portal 0 could not be told from cluster 0. The areas' own cluster
	// fields are not changed here.
	aasPortal_s portal = {};
	portals.Append(portal);
	aasCluster_s cluster = {};
	clusters.Append(cluster);
}

void kaAASFileLocal::LinkReversedReachability() {
	for (int i = 0; i < areas.Num(); i++) {
		// All heads are emptied in a pass of their own, because the next pass adds to the list of
		// whatever area a link leads to, earlier or later. This also lets the function run again
		// on lists already linked.
		areas[i].rev_reach = nullptr;
	}
	for (int i = 0; i < areas.Num(); i++) {
		for (kaReachability *reach = areas[i].reach; reach; reach = reach->next) {
			// The destination is used as an index unchecked; ParseAreas tests all of them before
			// it calls this. Each link goes in at the head: if areas 1 and 2 both lead to 3, the
			// reversed list of 3 holds the link from 2, then the one from 1.
			aasArea_s &to = areas[reach->toAreaNum];
			reach->rev_next = to.rev_reach;
			to.rev_reach = reach;
		}
	}
}

int kaAASFileLocal::NumReachabilities() const {
	int num = 0;
	for (int i = 0; i < areas.Num(); i++) {
		for (const kaReachability *reach = areas[i].reach; reach; reach = reach->next) {
			num++;
		}
	}
	return num;
}

void kaAASFileLocal::MaxTreeDepth_r(int nodeNum, int &depth, int &maxDepth) const {
	// A positive child is a node, a negative one an area, and 0 neither, so the walk ends at 0 and
	// below.
	if (nodeNum <= 0) {
		return;
	}
	depth++;
	if (depth > maxDepth) {
		maxDepth = depth;
	}
	MaxTreeDepth_r(nodes[nodeNum].children[0], depth, maxDepth);
	MaxTreeDepth_r(nodes[nodeNum].children[1], depth, maxDepth);
	// depth is shared by the whole walk through the reference, so each call takes back the level
	// it added before its parent goes on to the other child.
	depth--;
}

int kaAASFileLocal::MaxTreeDepth() const {
	int depth = 0, maxDepth = 0;
	// The root is node 1 and node 0 is a filler, so a list of one node or none has depth 0. A root
	// with one child node that has no child nodes gives 2.
	if (nodes.Num() > 1) {
		MaxTreeDepth_r(1, depth, maxDepth);
	}
	return maxDepth;
}

int kaAASFileLocal::MemorySize() const {
	int size = planeList.Allocated() + vertices.Allocated() + edges.Allocated() + edgeIndex.Allocated() +
		faces.Allocated() + faceIndex.Allocated() + areas.Allocated() + nodes.Allocated() +
		portals.Allocated() + portalIndex.Allocated() + clusters.Allocated();
	// The links live outside the lists, so they are added here, each at the size of a plain one.
	size += NumReachabilities() * int(sizeof(kaReachability));
	size += int(sizeof(*this));
	return size;
}

void kaAASFileLocal::PrintInfo() const {
	// The figure is the memory the object holds, not the length of its text on disk.
	common->Printf("%6d KB file size\n", MemorySize() >> 10);
	common->Printf("%6d areas\n", areas.Num());
	common->Printf("%6d max tree depth\n", MaxTreeDepth());
	ReportRoutingEfficiency();
}

void kaAASFileLocal::ReportRoutingEfficiency() const {
	long long numReachableAreas = 0, total = 0;
	for (int i = 0; i < clusters.Num(); i++) {
		const long long n = clusters[i].numReachableAreas;
		numReachableAreas += n;
		// An upper estimate: each cluster may need a time for every pair of its reachable areas,
		// and below, every reachable area one for each portal. Clusters of 10 and 20 areas with 3
		// portals give 100 + 400 + 30 * 3 = 590 entries, at 3 bytes 1770 bytes, printed as 1 KB.
		// The squares are summed in 64 bits.
		total += n * n;
	}
	total += numReachableAreas * portals.Num();
	common->Printf("%6lld reachable areas\n", numReachableAreas);
	common->Printf("%6d reachabilities\n", NumReachabilities());
	common->Printf("%6lld KB max routing cache\n", (total * 3) >> 10);
}

kaVec3 kaAASFileLocal::AreaReachableGoal(int areaNum) const {
	const aasArea_s &area = areas[areaNum];
	// Areas that can be neither walked nor flown to, and those flagged to use their centre, skip
	// the search for a floor point.
	if (!(area.flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY)) || (area.flags & AREA_CENTER_GOAL)) {
		return AreaCenter(areaNum);
	}
	kaVec3 center(0.0f, 0.0f, 0.0f);
	int numFloorFaces = 0;
	for (int i = 0; i < area.numFaces; i++) {
		// Entries of the face index are signed; the magnitude is the face's number.
		const int faceNum = abs(faceIndex[area.firstFace + i]);
		if (faces[faceNum].flags & FACE_FLOOR) {
			center += FaceCenter(faceNum);
			numFloorFaces++;
		}
	}
	// Guards the division when no face of the area is a floor. Otherwise the result is the plain
	// mean of the floor faces' centres, large and small faces counting alike.
	if (numFloorFaces > 0) {
		center /= float(numFloorFaces);
	}
	// the goal is where a fall from just above that point lands
	const kaVec3 start = center + kaVec3(0.0f, 0.0f, 1.0f);
	// The start lies 1 unit above the mean point, so the fall does not begin on or just under the
	// floor. It ends 1024 units below the start.
	const kaVec3 end = start - kaVec3(0.0f, 0.0f, 1024.0f);
	aasTrace_s trace;
	Trace(trace, start, end);
	return trace.endpos;
}

void kaAASFileLocal::FinishAreas() {
	// Centre and bounds are not in the text: ParseAreas leaves them zero and they are worked out
	// here. The centre may need a trace through the tree, so planes, faces, nodes and areas must
	// all be loaded and checked by then.
	for (int i = 0; i < areas.Num(); i++) {
		areas[i].center = AreaReachableGoal(i);
		areas[i].bounds = AreaBounds(i);
	}
}

// ---------------------------------------------------------------- writing

bool kaAASFileLocal::Write(const kaStr &fileName, unsigned int mapFileCRC) {
	common->Printf("[Write AAS]\n");
	common->Printf("writing %s\n", fileName.c_str());
	name = fileName;
	crc = mapFileCRC;

	kaFile *fp = fileSystem->OpenFileWrite(fileName.c_str(), "fs_devpath");
	if (!fp) {
		common->Error("Error opening %s", fileName.c_str());
	}
	fp->WriteFloatString("%s \"%s\"\n\n", AAS_FILEID, AAS_FILEVERSION);
	fp->WriteFloatString("%u\n\n", mapFileCRC);
	fp->WriteFloatString("settings\n");
	settings.WriteToFile(fp);

	fp->WriteFloatString("planes %d {\n", planeList.Num());
	for (int i = 0; i < planeList.Num(); i++) {
		const kaPlane &p = planeList[i];
		// The distance is written as such, while the four-number constructor of a plane takes it
		// negated. The plane z = 64 is written as ( 0 0 1 64 ), and ParsePlanes turns it back into
		// 0, 0, 1, -64.
		fp->WriteFloatString("\t%d ( %f %f %f %f )\n", i, p.Normal().x, p.Normal().y, p.Normal().z, p.Dist());
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("vertices %d {\n", vertices.Num());
	for (int i = 0; i < vertices.Num(); i++) {
		fp->WriteFloatString("\t%d ( %f %f %f )\n", i, vertices[i].x, vertices[i].y, vertices[i].z);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("edges %d {\n", edges.Num());
	for (int i = 0; i < edges.Num(); i++) {
		fp->WriteFloatString("\t%d ( %d %d )\n", i, edges[i].vertexNum[0], edges[i].vertexNum[1]);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("edgeIndex %d {\n", edgeIndex.Num());
	for (int i = 0; i < edgeIndex.Num(); i++) {
		fp->WriteFloatString("\t%d ( %d )\n", i, edgeIndex[i]);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("faces %d {\n", faces.Num());
	for (int i = 0; i < faces.Num(); i++) {
		const aasFace_s &f = faces[i];
		fp->WriteFloatString("\t%d ( %d %d %d %d %d %d )\n", i, f.planeNum, f.flags, f.areas[0], f.areas[1],
			f.firstEdge, f.numEdges);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("faceIndex %d {\n", faceIndex.Num());
	for (int i = 0; i < faceIndex.Num(); i++) {
		fp->WriteFloatString("\t%d ( %d )\n", i, faceIndex[i]);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("areas %d {\n", areas.Num());
	for (int i = 0; i < areas.Num(); i++) {
		const aasArea_s &a = areas[i];
		// The number of links stands before their block, and an area stores no count, so the list
		// is walked once just to count them.
		int numReach = 0;
		for (const kaReachability *reach = a.reach; reach; reach = reach->next) {
			numReach++;
		}
		fp->WriteFloatString("\t%d ( %d %d %d %d %d %d ) %d {\n", i, a.flags, a.contents, a.firstFace,
			a.numFaces, a.cluster, a.clusterAreaNum, numReach);
		// Written in list order, which reading reverses: a file loaded, written and loaded again
		// has the links in the order of the first file once more.
		for (const kaReachability *reach = a.reach; reach; reach = reach->next) {
			Reachability_Write(fp, reach);
			if (reach->travelType == TRAVEL_SPECIAL) {
				Reachability_Special_Write(fp, static_cast<const kaReachability_Special *>(reach));
			}
			fp->WriteFloatString("\n");
		}
		fp->WriteFloatString("\t}\n");
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("nodes %d {\n", nodes.Num());
	for (int i = 0; i < nodes.Num(); i++) {
		const aasNode_s &n = nodes[i];
		fp->WriteFloatString("\t%d ( %d %d %d )\n", i, n.planeNum, n.children[0], n.children[1]);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("portals %d {\n", portals.Num());
	for (int i = 0; i < portals.Num(); i++) {
		const aasPortal_s &p = portals[i];
		fp->WriteFloatString("\t%d ( %d %d %d %d %d )\n", i, p.areaNum, p.clusters[0], p.clusters[1],
			p.clusterAreaNum[0], p.clusterAreaNum[1]);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("portalIndex %d {\n", portalIndex.Num());
	for (int i = 0; i < portalIndex.Num(); i++) {
		fp->WriteFloatString("\t%d ( %d )\n", i, portalIndex[i]);
	}
	fp->WriteFloatString("}\n");

	fp->WriteFloatString("clusters %d {\n", clusters.Num());
	for (int i = 0; i < clusters.Num(); i++) {
		const aasCluster_s &c = clusters[i];
		fp->WriteFloatString("\t%d ( %d %d %d %d )\n", i, c.numAreas, c.numReachableAreas, c.firstPortal,
			c.numPortals);
	}
	fp->WriteFloatString("}\n");

	fileSystem->CloseFile(fp);
	common->Printf("done.\n");
	return true;
}

// ---------------------------------------------------------------- reading

namespace {

// The element count of a section; a negative one is refused. The room made
// for the elements is no more than the rest of the text could hold, so that
// a count of two billion in a short file allocates nothing much.
bool ParseCount(kaLexer &src, const char *section, int textLength, int &count, int &room) {
	count = src.ParseInt();
	if (count < 0) {
		src.Error("%s has a negative count %d", section, count);
		return false;
	}
	const int left = textLength - src.GetFileOffset();
	// An element takes at least two characters, so the rest of the text limits how many there can
	// be. A count of 2000000000 with 100 characters left makes room for 51. The count itself is
	// not lowered.
	room = count < left / 2 + 1 ? count : left / 2 + 1;
	return true;
}

// The index every element line starts with; the end of the text inside a
// section ends the reading.
bool ParseElementIndex(kaLexer &src, const char *section) {
	kaToken token;
	// The index read is dropped: an element's number is its place in the section. Failing here at
	// the end of the text also stops a loop whose count is far larger than the elements present.
	if (!src.ReadToken(&token)) {
		src.Error("%s ends before its last element", section);
		return false;
	}
	return true;
}

// "( n1 n2 ... )": a missing parenthesis is reported and reading goes on.
void ParseInts(kaLexer &src, int *values, int count) {
	src.ExpectTokenString("(");
	for (int i = 0; i < count; i++) {
		values[i] = src.ParseInt();
	}
	src.ExpectTokenString(")");
}

}  // namespace

bool kaAASFileLocal::ParsePlanes(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "planes", textLength, count, room)) {
		return false;
	}
	// This makes room and adds nothing; the elements come in through Append, so Num() is the
	// number read so far.
	planeList.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		float v[4];
		if (!ParseElementIndex(src, "planes") || !src.Parse1DMatrix(4, v)) {
			return false;
		}
		// The text holds the distance, the constructor wants it negated; see the planes in Write.
		planeList.Append(kaPlane(v[0], v[1], v[2], -v[3]));
	}
	return src.ExpectTokenString("}") != 0;
}

bool kaAASFileLocal::ParseVertices(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "vertices", textLength, count, room)) {
		return false;
	}
	vertices.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		kaVec3 v;
		if (!ParseElementIndex(src, "vertices") || !src.Parse1DMatrix(3, v.ToFloatPtr())) {
			return false;
		}
		vertices.Append(v);
	}
	return src.ExpectTokenString("}") != 0;
}

bool kaAASFileLocal::ParseEdges(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "edges", textLength, count, room)) {
		return false;
	}
	edges.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!ParseElementIndex(src, "edges")) {
			return false;
		}
		aasEdge_s edge;
		ParseInts(src, edge.vertexNum, 2);
		edges.Append(edge);
	}
	return src.ExpectTokenString("}") != 0;
}

bool kaAASFileLocal::ParseIndex(kaLexer &src, kaList<int> &list) {
	// One reader serves three lists. Which one it was given is told by its address, and matters
	// just for the name in the messages.
	const char *section = &list == &edgeIndex ? "edgeIndex" : &list == &faceIndex ? "faceIndex" : "portalIndex";
	int count, room;
	if (!ParseCount(src, section, textLength, count, room)) {
		return false;
	}
	list.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!ParseElementIndex(src, section)) {
			return false;
		}
		int n;
		ParseInts(src, &n, 1);
		list.Append(n);
	}
	return src.ExpectTokenString("}") != 0;
}

bool kaAASFileLocal::ParseFaces(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "faces", textLength, count, room)) {
		return false;
	}
	faces.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!ParseElementIndex(src, "faces")) {
			return false;
		}
		int v[6];
		ParseInts(src, v, 6);
		aasFace_s face;
		face.planeNum = uint16_t(v[0]);
		face.flags = uint16_t(v[1]);
		face.areas[0] = short(v[2]);
		face.areas[1] = short(v[3]);
		face.firstEdge = v[4];
		face.numEdges = v[5];
		faces.Append(face);
	}
	return src.ExpectTokenString("}") != 0;
}

// Reads the links of an area that must already be in the list, as both the links and the travel
// flags are stored through its number. No area is appended meanwhile, so the reference to it stays
// valid.
bool kaAASFileLocal::ParseReachabilities(kaLexer &src, int areaNum) {
	const int count = src.ParseInt();
	if (count < 0 || count > MAX_REACH_PER_AREA) {
		src.Error("area %d has %d reachabilities, not 0 to %d", areaNum, count, MAX_REACH_PER_AREA);
		return false;
	}
	src.ExpectTokenString("{");
	aasArea_s &area = areas[areaNum];
	area.reach = nullptr;
	area.rev_reach = nullptr;
	area.travelFlags = AreaContentsTravelFlags(areaNum);
	for (int i = 0; i < count; i++) {
		// Read into a temporary first, because the travel type decides which class has to be
		// allocated.
		kaReachability read;
		ZeroReachability(&read);
		if (!Reachability_Read(src, &read)) {
			return false;
		}
		kaReachability *reach = AAS_NewReachability(read.travelType);
		reach->CopyBase(read);
		reach->fromAreaNum = short(areaNum);
		// linked first: a loaded area's links are in the reverse of their file order
		reach->next = area.reach;
		// In the list before its block of keys is read: if that read fails, the link is still
		// found and freed by DeleteReachabilities.
		area.reach = reach;
		// The same test as in Write, so a block is expected for just those links that were written
		// with one.
		if (read.travelType == TRAVEL_SPECIAL &&
			!Reachability_Special_Read(src, static_cast<kaReachability_Special *>(reach))) {
			return false;
		}
	}
	src.ExpectTokenString("}");
	return true;
}

bool kaAASFileLocal::ParseAreas(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "areas", textLength, count, room)) {
		return false;
	}
	areas.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!ParseElementIndex(src, "areas")) {
			return false;
		}
		int v[6];
		ParseInts(src, v, 6);
		aasArea_s area = {};
		area.flags = uint16_t(v[0]);
		area.contents = uint16_t(v[1]);
		area.firstFace = v[2];
		area.numFaces = v[3];
		area.cluster = short(v[4]);
		area.clusterAreaNum = short(v[5]);
		area.bounds.Zero();
		area.center.Zero();
		// Appended before its links are read, since ParseReachabilities reaches the area through
		// its number, the last in the list.
		areas.Append(area);
		if (!ParseReachabilities(src, areas.Num() - 1)) {
			return false;
		}
	}
	if (!src.ExpectTokenString("}")) {
		return false;
	}
	// the reversed lists index the areas by the links' destinations
	for (int i = 0; i < areas.Num(); i++) {
		for (const kaReachability *reach = areas[i].reach; reach; reach = reach->next) {
			if (reach->toAreaNum <= 0 || reach->toAreaNum >= areas.Num()) {
				src.Error("a reachability of area %d leads to area %d, outside the %d areas", i, reach->toAreaNum,
					areas.Num());
				return false;
			}
		}
	}
	LinkReversedReachability();
	return true;
}

bool kaAASFileLocal::ParseNodes(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "nodes", textLength, count, room)) {
		return false;
	}
	nodes.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!ParseElementIndex(src, "nodes")) {
			return false;
		}
		int v[3];
		ParseInts(src, v, 3);
		aasNode_s node;
		node.planeNum = uint16_t(v[0]);
		node.children[0] = v[1];
		node.children[1] = v[2];
		nodes.Append(node);
	}
	return src.ExpectTokenString("}") != 0;
}

bool kaAASFileLocal::ParsePortals(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "portals", textLength, count, room)) {
		return false;
	}
	portals.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!ParseElementIndex(src, "portals")) {
			return false;
		}
		int v[5];
		ParseInts(src, v, 5);
		aasPortal_s portal;
		portal.areaNum = short(v[0]);
		portal.clusters[0] = short(v[1]);
		portal.clusters[1] = short(v[2]);
		portal.clusterAreaNum[0] = short(v[3]);
		portal.clusterAreaNum[1] = short(v[4]);
		// Not part of the text; it starts at 0.
		portal.largestAreaTravelTime = 0;
		portals.Append(portal);
	}
	return src.ExpectTokenString("}") != 0;
}

bool kaAASFileLocal::ParseClusters(kaLexer &src) {
	int count, room;
	if (!ParseCount(src, "clusters", textLength, count, room)) {
		return false;
	}
	clusters.Resize(room);
	if (!src.ExpectTokenString("{")) {
		return false;
	}
	for (int i = 0; i < count; i++) {
		if (!ParseElementIndex(src, "clusters")) {
			return false;
		}
		int v[4];
		ParseInts(src, v, 4);
		aasCluster_s cluster;
		cluster.numAreas = v[0];
		cluster.numReachableAreas = v[1];
		cluster.firstPortal = v[2];
		cluster.numPortals = v[3];
		clusters.Append(cluster);
	}
	return src.ExpectTokenString("}") != 0;
}

// Fails for two reasons that the caller must tell apart: known is false for a keyword that is no
// section, and true when the section itself could not be read and has been reported on the way.
bool kaAASFileLocal::ParseSection(kaLexer &src, const kaStr &keyword, bool &known) {
	int section = -1;
	for (int i = 0; i < int(sizeof(sectionNames) / sizeof(sectionNames[0])); i++) {
		if (keyword == sectionNames[i]) {
			section = i;
		}
	}
	known = section >= 0;
	if (!known) {
		return false;
	}
	// a section read twice would mix two lists' numbering
	if (sectionsRead & (1 << section)) {
		src.Error("kaAASFileLocal::Load: section \"%s\" given twice", keyword.c_str());
		return false;
	}
	// One bit for each section: "faces" stands at place 5, so it sets 32. ParseFile clears the
	// bits before every load.
	sectionsRead |= 1 << section;
	// The numbers are places in sectionNames, so the table and this switch have to change
	// together. The default is place 11, the clusters; a keyword added to the table without its
	// own case would be read as clusters.
	switch (section) {
		case 0: return settings.FromParser(src);
		case 1: return ParsePlanes(src);
		case 2: return ParseVertices(src);
		case 3: return ParseEdges(src);
		case 4: return ParseIndex(src, edgeIndex);
		case 5: return ParseFaces(src);
		case 6: return ParseIndex(src, faceIndex);
		case 7: return ParseAreas(src);
		case 8: return ParseNodes(src);
		case 9: return ParsePortals(src);
		case 10: return ParseIndex(src, portalIndex);
		default: return ParseClusters(src);
	}
}

bool kaAASFileLocal::Load(const kaStr &fileName, unsigned int mapFileCRC) {
	// Set before anything is read, because the messages use the name. The crc kept is the one
	// asked for, which is 0 when the caller does not want the check.
	name = fileName;
	crc = mapFileCRC;
	common->Printf("[Load AAS]\n");
	common->Printf("loading %s\n", name.c_str());

	void *buffer = nullptr;
	const int length = fileSystem->ReadFile(name.c_str(), &buffer, nullptr);
	// No message here for a file that cannot be read; the false result is left to the caller to
	// report.
	if (length < 0 || !buffer) {
		return false;
	}
	// Errors are turned into warnings, so src.Error reports and comes back. That is why the
	// parsing functions return false themselves after calling it.
	kaLexer src(LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES |
		LEXER_ALLOW_PATH_NAMES);
	src.LoadMemory(static_cast<const char *>(buffer), length, name.c_str());
	// ParseCount measures the rest of the text with this, so it must be set before the first
	// section is read.
	textLength = length;
	const bool loaded = ParseFile(src, mapFileCRC);
	// The lexer lets go of its source before the buffer under it is freed, and both happen whether
	// or not the parsing worked.
	src.FreeSource();
	fileSystem->FreeFile(buffer);
	if (!loaded) {
		return false;
	}
	common->Printf("done.\n");
	return true;
}

bool kaAASFileLocal::ParseFile(kaLexer &src, unsigned int mapFileCRC) {
	kaToken token;
	if (!src.ReadToken(&token) || token != AAS_FILEID) {
		common->Warning("Not an AAS file: '%s'", name.c_str());
		return false;
	}
	kaToken version;
	if (!src.ReadToken(&version) || version != AAS_FILEVERSION) {
		common->Warning("AAS file '%s' has version %s instead of %s", name.c_str(), version.c_str(), AAS_FILEVERSION);
		return false;
	}
	// The CRC is written unsigned, so it is taken as an unsigned value too: one above 2147483647
	// still compares equal to the map's.
	if (!src.ReadToken(&token) || token.type != TT_NUMBER || !(token.subtype & TT_INTEGER)) {
		common->Warning("AAS file '%s' has no map file CRC", name.c_str());
		return false;
	}
	const unsigned int fileCRC = token.GetUnsignedIntValue();
	// A map CRC of 0 turns the comparison off and accepts a file made for any state of the map.
	if (mapFileCRC && fileCRC != mapFileCRC) {
		common->Warning("AAS file '%s' is out of date", name.c_str());
		return false;
	}

	// The old contents go only after the header has been accepted. From here on a failed load
	// leaves the lists partly filled.
	Clear();
	sectionsRead = 0;
	// Sections may come in any order, so a list can be read before the one its numbers point into.
	// Apart from the links' destinations, such numbers are therefore checked together in Validate,
	// after the last section.
	while (src.ReadToken(&token)) {
		bool known;
		const bool read = ParseSection(src, token, known);
		if (!known) {
			src.Error("kaAASFileLocal::Load: bad token \"%s\"", token.c_str());
			return false;
		}
		if (!read) {
			return false;
		}
	}
	// Before FinishAreas, which follows face, edge, plane and node numbers without testing them.
	if (!Validate()) {
		return false;
	}
	FinishAreas();
	const int depth = MaxTreeDepth();
	// A tree this deep is reported and still loaded; the depth that refuses a file is tested in
	// ValidateTree.
	if (depth >= AAS_TREE_DEPTH_WARNING) {
		src.Error("kaAASFileLocal::Load: tree depth = %d", depth);
	}
	return true;
}

// ---------------------------------------------------------------- checks

namespace {

bool Refuse(const kaStr &name, const char *fmt, ...) KA_PRINTF_LIKE(2, 3);

// Warns that the file is refused and why; always false.
bool Refuse(const kaStr &name, const char *fmt, ...) {
	char text[512];
	va_list args;
	va_start(args, fmt);
	// A message longer than 511 characters is cut to fit. The false result lets a check report and
	// fail in a single return.
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Warning("AAS file '%s' is damaged: %s", name.c_str(), text);
	return false;
}

}  // namespace

bool kaAASFileLocal::ValidateTree() const {
	const int numPlanes = planeList.Num();
	// A depth of 0 means that the walk from the root has not reached the node. The root is node 1,
	// at depth 1.
	std::vector<int> depth(size_t(nodes.Num()), 0);
	if (nodes.Num() > 1) {
		depth[1] = 1;
	}
	// children come after their parent, so the walk from the root is one pass
	// in node order, and no node has two parents: the tree has no cycle
	std::vector<bool> hasParent(size_t(nodes.Num()), false);
	for (int i = 1; i < nodes.Num(); i++) {
		const aasNode_s &node = nodes[i];
		// Planes are used in pairs of an even number and the odd one after it, and "| 1" gives the
		// higher of the two. Of 7 planes, number 6 is refused because its partner 7 is missing.
		if ((node.planeNum | 1) >= numPlanes) {
			return Refuse(name, "node %d uses plane %d of %d", i, node.planeNum, numPlanes);
		}
		for (int side = 0; side < 2; side++) {
			const int child = node.children[side];
			if (child > 0) {
				// A child must have a higher number than its parent. The parent has then been
				// visited earlier, and the depth of a node is final by the time the loop comes to
				// it. Node 1 can be no one's child.
				if (child <= i || child >= nodes.Num()) {
					return Refuse(name, "node %d has child node %d (nodes %d to %d may follow it)", i, child, i + 1,
						nodes.Num() - 1);
				}
				if (hasParent[size_t(child)]) {
					return Refuse(name, "node %d is the child of more than one node", child);
				}
				hasParent[size_t(child)] = true;
				// A node that the root does not lead to has no depth to pass on, but its plane and
				// children are checked like the others.
				if (depth[size_t(i)]) {
					depth[size_t(child)] = depth[size_t(i)] + 1;
					// This limit also bounds how deep MaxTreeDepth_r recurses.
					if (depth[size_t(child)] > AAS_MAX_TREE_DEPTH) {
						return Refuse(name, "the area tree is deeper than %d levels", AAS_MAX_TREE_DEPTH);
					}
				}
			} else if (child < 0 && IndexMagnitude(child) >= areas.Num()) {
				return Refuse(name, "node %d leads to area %d of %d", i, IndexMagnitude(child), areas.Num());
			}
		}
	}
	return true;
}

bool kaAASFileLocal::Validate() const {
	const int numPlanes = planeList.Num();
	// Edge 0 is skipped, as is face 0 below: the index lists give direction by sign, and 0 has
	// none, so no entry may name them.
	for (int i = 1; i < edges.Num(); i++) {
		for (int k = 0; k < 2; k++) {
			if (edges[i].vertexNum[k] < 0 || edges[i].vertexNum[k] >= vertices.Num()) {
				return Refuse(name, "edge %d uses vertex %d of %d", i, edges[i].vertexNum[k], vertices.Num());
			}
		}
	}
	for (int i = 0; i < edgeIndex.Num(); i++) {
		if (edgeIndex[i] == 0 || IndexMagnitude(edgeIndex[i]) >= edges.Num()) {
			return Refuse(name, "edge index %d names edge %d of %d", i, edgeIndex[i], edges.Num());
		}
	}
	for (int i = 1; i < faces.Num(); i++) {
		const aasFace_s &face = faces[i];
		if ((face.planeNum | 1) >= numPlanes) {
			return Refuse(name, "face %d uses plane %d of %d", i, face.planeNum, numPlanes);
		}
		// An edge range may be empty, and may then start right at the end of the index.
		if (!RangeInside(face.firstEdge, face.numEdges, edgeIndex.Num())) {
			return Refuse(name, "face %d uses edge index %d to %d of %d", i, face.firstEdge,
				face.firstEdge + face.numEdges - 1, edgeIndex.Num());
		}
		// Area 0 is accepted on either side of a face.
		for (int k = 0; k < 2; k++) {
			if (face.areas[k] < 0 || face.areas[k] >= areas.Num()) {
				return Refuse(name, "face %d borders area %d of %d", i, face.areas[k], areas.Num());
			}
		}
	}
	for (int i = 0; i < faceIndex.Num(); i++) {
		if (faceIndex[i] == 0 || IndexMagnitude(faceIndex[i]) >= faces.Num()) {
			return Refuse(name, "face index %d names face %d of %d", i, faceIndex[i], faces.Num());
		}
	}

	int64_t numAreaTravelTimes = 0;
	for (int i = 0; i < areas.Num(); i++) {
		const aasArea_s &area = areas[i];
		if (!RangeInside(area.firstFace, area.numFaces, faceIndex.Num())) {
			return Refuse(name, "area %d uses face index %d to %d of %d", i, area.firstFace,
				area.firstFace + area.numFaces - 1, faceIndex.Num());
		}
		// The field has two meanings: 0 and up is the number of a cluster, below 0 the negated
		// number of a portal. An area with -3 is portal 3, so it is tested against the portals
		// instead.
		if (area.cluster >= 0 && area.cluster >= clusters.Num()) {
			return Refuse(name, "area %d lies in cluster %d of %d", i, area.cluster, clusters.Num());
		}
		if (area.cluster < 0 && -area.cluster >= portals.Num()) {
			return Refuse(name, "area %d is portal %d of %d", i, -area.cluster, portals.Num());
		}
		if (area.clusterAreaNum < 0) {
			return Refuse(name, "area %d has the cluster area number %d", i, area.clusterAreaNum);
		}
		int numReach = 0, numRevReach = 0;
		for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
			// A link with edge 0 crosses no edge and passes; the sign of other numbers is ignored.
			if (reach->edgeNum != 0 && IndexMagnitude(reach->edgeNum) >= edges.Num()) {
				return Refuse(name, "a reachability of area %d crosses edge %d of %d", i, reach->edgeNum, edges.Num());
			}
			numReach++;
		}
		for (const kaReachability *reach = area.rev_reach; reach; reach = reach->rev_next) {
			numRevReach++;
		}
		if (area.flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY)) {
			// Each way in paired with each way out needs one time: 4 links entering and 3 leaving
			// make 12. Widened before the multiplication, and summed in 64 bits, so the total
			// cannot wrap round and slip under the limit.
			numAreaTravelTimes += int64_t(numReach) * numRevReach;
		}
	}
	if (numAreaTravelTimes > MAX_AREA_TRAVEL_TIMES) {
		return Refuse(name, "its links need %lld times through areas, more than %lld", (long long)numAreaTravelTimes,
			(long long)MAX_AREA_TRAVEL_TIMES);
	}

	// After the lists above, although it needs just the counts of planes, nodes and areas.
	if (!ValidateTree()) {
		return false;
	}

	// Portal 0 is the filler entry and is not checked. For the rest, area 0 is refused, while
	// cluster 0 is accepted on either side.
	for (int i = 1; i < portals.Num(); i++) {
		const aasPortal_s &portal = portals[i];
		if (portal.areaNum <= 0 || portal.areaNum >= areas.Num()) {
			return Refuse(name, "portal %d is area %d of %d", i, portal.areaNum, areas.Num());
		}
		for (int k = 0; k < 2; k++) {
			if (portal.clusters[k] < 0 || portal.clusters[k] >= clusters.Num()) {
				return Refuse(name, "portal %d joins cluster %d of %d", i, portal.clusters[k], clusters.Num());
			}
			if (portal.clusterAreaNum[k] < 0) {
				return Refuse(name, "portal %d has the cluster area number %d", i, portal.clusterAreaNum[k]);
			}
		}
	}
	for (int i = 0; i < portalIndex.Num(); i++) {
		// Unlike the edge and face indexes this one has no signs, so negative entries are refused
		// along with 0.
		if (portalIndex[i] <= 0 || portalIndex[i] >= portals.Num()) {
			return Refuse(name, "portal index %d names portal %d of %d", i, portalIndex[i], portals.Num());
		}
	}
	int64_t numReachableAreas = 0;
	for (int i = 0; i < clusters.Num(); i++) {
		const aasCluster_s &cluster = clusters[i];
		// No cluster can have more reachable areas than the file has areas. This keeps the square
		// of that number, which ReportRoutingEfficiency takes, well inside 64 bits.
		if (cluster.numAreas < 0 || cluster.numReachableAreas < 0 || cluster.numReachableAreas > areas.Num()) {
			return Refuse(name, "cluster %d has %d areas, %d of them reachable, in a file of %d", i,
				cluster.numAreas, cluster.numReachableAreas, areas.Num());
		}
		if (!RangeInside(cluster.firstPortal, cluster.numPortals, portalIndex.Num())) {
			return Refuse(name, "cluster %d uses portal index %d to %d of %d", i, cluster.firstPortal,
				cluster.firstPortal + cluster.numPortals - 1, portalIndex.Num());
		}
		numReachableAreas += cluster.numReachableAreas;
	}
	// a portal area counts in both of its clusters, no area in more
	if (numReachableAreas > 2 * int64_t(areas.Num())) {
		return Refuse(name, "its clusters hold %lld reachable areas, more than twice its %d areas",
			(long long)numReachableAreas, areas.Num());
	}
	return true;
}
