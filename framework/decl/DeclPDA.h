// PDAs and what they hold: e-mails, audio logs and videos.
//
//   pda pda_test {
//       name "#str_1" fullname "#str_2" icon "guis/assets/pda/icon" id "A-1"
//       post "#str_3" title "#str_4" security "#str_5"
//       email "email_test"  audio "audio_test"  video "video_test"
//   }
//   email email_test { from "a" subject "b" date "c" text "d" }
//   audio audio_test { name "a" audio "sound/log1" info "b" preview "guis/log1" }
//   video video_test { name "a" video "video/v1" audio "sound/v1" info "b" preview "guis/v1" }
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaDeclEmail : public kaDecl {
public:
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	size_t Size() const override { return sizeof(*this); }

	const char *GetFrom() const { return from; }
	const char *GetSubject() const { return subject; }
	const char *GetDate() const { return date; }
	const char *GetBody() const { return text; }

private:
	kaStr from, subject, date, text;
};

class kaDeclAudio : public kaDecl {
public:
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	size_t Size() const override { return sizeof(*this); }

	const char *GetAudioName() const { return audioName; }
	const char *GetWave() const { return audio; }  // the sound shader's name
	const char *GetInfo() const { return info; }
	const char *GetPreview() const { return preview; }

private:
	kaStr audioName, audio, info, preview;
};

class kaDeclVideo : public kaDecl {
public:
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	size_t Size() const override { return sizeof(*this); }

	const char *GetVideoName() const { return videoName; }
	const char *GetRoq() const { return video; }   // the material's name
	const char *GetWave() const { return audio; }  // the sound shader's name
	const char *GetInfo() const { return info; }
	const char *GetPreview() const { return preview; }

private:
	kaStr videoName, video, audio, info, preview;
};

class kaDeclPDA : public kaDecl {
public:
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	size_t Size() const override;

	const char *GetPdaName() const { return pdaName; }
	const char *GetFullName() const { return fullName; }
	const char *GetIcon() const { return icon; }
	const char *GetID() const { return id; }
	const char *GetPost() const { return post; }
	const char *GetTitle() const { return title; }
	const char *GetSecurity() const { return security; }
	void SetSecurity(const char *text) const { security = text; }

	// The declared e-mails and those added at run time, in that order.
	int GetNumEmails() const;
	const kaDeclEmail *GetEmailByIndex(int index) const;
	int GetNumAudios() const { return audios.Num(); }
	const kaDeclAudio *GetAudioByIndex(int index) const;
	int GetNumVideos() const { return videos.Num(); }
	const kaDeclVideo *GetVideoByIndex(int index) const;

	// Adds an e-mail by name at run time; with unique not when it is listed
	// already. Additions outlive a new parse of the declaration.
	void AddEmail(const char *name, bool unique = true) const;
	// Drops what was added at run time.
	void RemoveAddedEmailsAndVideos() const;

private:
	kaStr pdaName, fullName, icon, id, post, title;
	mutable kaStr security;
	kaStrList emails, audios, videos;
	mutable kaStrList addedEmails;
};
