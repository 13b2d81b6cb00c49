/*
 * Parses e-mail, audio, video and PDA declarations into strings and lists of names. Each Parse
 * builds a table of keywords that point at the object's own members and hands it to ParseTexts,
 * which fills them in place or makes the declaration default. A PDA holds its e-mails, audio logs
 * and videos by name only: the index getters ask declManager for the object at each call, so
 * nothing here owns another declaration. E-mails added at run time live in a separate list that
 * Parse and FreeData leave alone.
 */
#include "framework/decl/DeclPDA.h"

#include "framework/decl/DeclParse.h"

namespace {

// Parses a body of keyword texts; a failure makes the declaration default.
bool ParseTexts(kaDecl &decl, const char *text, int length, const declKeyText_t *keys, int numKeys,
	bool (*other)(kaLexer &, const kaToken &, void *) = nullptr, void *data = nullptr) {
	kaLexer src;
	if (!Decl_OpenBody(src, decl, text, length) || !Decl_ParseKeyTexts(src, keys, numKeys, other, data)) {
		// Values are written to the members as they are read, so a failure halfway leaves some of
		// them filled; MakeDefault then replaces the declaration's text with the default.
		decl.MakeDefault();
		return false;
	}
	return true;
}

// Takes the size from the array's type, so a keyword added to a table is counted without a second
// edit.
template <int N>
constexpr int Count(const declKeyText_t (&)[N]) {
	return N;
}

}  // namespace

// ---------------------------------------------------------------- e-mail

const char *kaDeclEmail::DefaultDefinition() const {
	return "{ from \"\" subject \"\" date \"\" text \"\" }";
}

void kaDeclEmail::FreeData() {
	from = subject = date = text = "";
}

// The parameter is named source because text is a member here, and the table needs that member's
// address.
bool kaDeclEmail::Parse(const char *source, const int length) {
	const declKeyText_t keys[] = {{"from", &from}, {"subject", &subject}, {"date", &date}, {"text", &text}};
	return ParseTexts(*this, source, length, keys, Count(keys));
}

// ---------------------------------------------------------------- audio

const char *kaDeclAudio::DefaultDefinition() const {
	return "{ name \"\" audio \"\" info \"\" preview \"\" }";
}

void kaDeclAudio::FreeData() {
	audioName = audio = info = preview = "";
}

bool kaDeclAudio::Parse(const char *source, const int length) {
	const declKeyText_t keys[] = {{"name", &audioName}, {"audio", &audio}, {"info", &info}, {"preview", &preview}};
	return ParseTexts(*this, source, length, keys, Count(keys));
}

// ---------------------------------------------------------------- video

const char *kaDeclVideo::DefaultDefinition() const {
	return "{ name \"\" video \"\" audio \"\" info \"\" preview \"\" }";
}

void kaDeclVideo::FreeData() {
	videoName = video = audio = info = preview = "";
}

bool kaDeclVideo::Parse(const char *source, const int length) {
	const declKeyText_t keys[] = {
		{"name", &videoName}, {"video", &video}, {"audio", &audio}, {"info", &info}, {"preview", &preview}};
	return ParseTexts(*this, source, length, keys, Count(keys));
}

// ---------------------------------------------------------------- PDA

namespace {

struct pdaLists_t {
	kaStrList *emails, *audios, *videos;
};

// The list keywords: one name each time.
bool ParsePDAList(kaLexer &src, const kaToken &keyword, void *data) {
	pdaLists_t *lists = static_cast<pdaLists_t *>(data);
	// Icmp answers 0 on a match, hence the negations. Values are appended in the order of the
	// text, so the first "email" of a PDA gets index 0 and the second index 1.
	kaStrList *list = !keyword.Icmp("email") ? lists->emails
		: !keyword.Icmp("audio")             ? lists->audios
		: !keyword.Icmp("video")             ? lists->videos
											 : nullptr;
	if (!list) {
		src.Warning("unknown keyword '%s'", keyword.c_str());
		return false;
	}
	kaToken value;
	if (!Decl_ReadValue(src, keyword, value)) {
		return false;
	}
	list->Append(value);
	return true;
}

}  // namespace

const char *kaDeclPDA::DefaultDefinition() const {
	return "{ name \"default pda\" }";
}

size_t kaDeclPDA::Size() const {
	return sizeof(*this) + size_t(emails.Allocated() + audios.Allocated() + videos.Allocated() +
		addedEmails.Allocated());
}

void kaDeclPDA::FreeData() {
	pdaName = fullName = icon = id = post = title = security = "";
	emails.Clear();
	audios.Clear();
	videos.Clear();
}

bool kaDeclPDA::Parse(const char *source, const int length) {
	const declKeyText_t keys[] = {{"name", &pdaName}, {"fullname", &fullName}, {"icon", &icon}, {"id", &id},
		{"post", &post}, {"title", &title}, {"security", &security}};
	// A local is enough, as ParsePDAList uses it only while ParseTexts runs.
	pdaLists_t lists = {&emails, &audios, &videos};
	return ParseTexts(*this, source, length, keys, Count(keys), ParsePDAList, &lists);
}

int kaDeclPDA::GetNumEmails() const {
	return emails.Num() + addedEmails.Num();
}

// With 2 declared and 3 added e-mails, index 3 reads addedEmails[1]. A name without a declaration
// does not give null, as FindType makes a default one; null means an index out of range or an
// object of another class.
const kaDeclEmail *kaDeclPDA::GetEmailByIndex(int index) const {
	if (index < 0 || index >= GetNumEmails()) {
		return nullptr;
	}
	const char *name = index < emails.Num() ? emails[index].c_str() : addedEmails[index - emails.Num()].c_str();
	return dynamic_cast<const kaDeclEmail *>(declManager->FindType(DECL_EMAIL, name));
}

const kaDeclAudio *kaDeclPDA::GetAudioByIndex(int index) const {
	if (index < 0 || index >= audios.Num()) {
		return nullptr;
	}
	return dynamic_cast<const kaDeclAudio *>(declManager->FindType(DECL_AUDIO, audios[index]));
}

const kaDeclVideo *kaDeclPDA::GetVideoByIndex(int index) const {
	if (index < 0 || index >= videos.Num()) {
		return nullptr;
	}
	return dynamic_cast<const kaDeclVideo *>(declManager->FindType(DECL_VIDEO, videos[index]));
}

// The check for duplicates ignores case and covers both lists. The name is not looked up here,
// only when the e-mail is fetched.
void kaDeclPDA::AddEmail(const char *name, bool unique) const {
	if (unique) {
		for (int i = 0; i < GetNumEmails(); i++) {
			const kaStr &listed = i < emails.Num() ? emails[i] : addedEmails[i - emails.Num()];
			if (!listed.Icmp(name)) {
				return;
			}
		}
	}
	addedEmails.Append(name);
}

void kaDeclPDA::RemoveAddedEmailsAndVideos() const {
	addedEmails.Clear();
}
