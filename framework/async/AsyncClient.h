// kaAsyncClient: the engine's multiplayer client, the one static object
// kaAsyncNetwork::client. It owns a UDP port, the message channel to one
// server, the clock and user-command ring of the client's game and the
// server browser's list.
//
// AsyncClient.cpp holds the connection: the handshake, what arrives outside
// the channel from servers and masters, queries, the remote console,
// disconnection and the time-out. AsyncClientGame.cpp holds the game-time
// side: the frame, the game's start from the server's game init, snapshots
// and the clock correction they drive, the upload of user commands,
// prediction, reliable messages and the statistics. AsyncClientPure.cpp
// holds a pure server's archive check, the download of the archives it
// offers and the check for a newer version through the master server.
//
// Everything a server sends is read with bounds: strings with their maximum
// length, lists with a count limit and an end-of-data test, and numbers that
// index a table are checked before use. A message that fails a check is
// dropped with the sender named.
#pragma once

#include "framework/UsercmdGen.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/Port.h"
#include "framework/async/ServerScan.h"
#include "framework/session/Session.h"
#include "kalib/services/FileSystem.h"

class kaUserInterface;

// One archive a server offers for download.
struct pakDlEntry_t {
	kaStr url;       // empty when the server offers none for it
	kaStr fileName;  // relative to the save path
	int size;
	int checksum;    // the checksum asked for
};

// Which question an open yes/no box of the downloads stands for; the answer
// comes a later frame.
enum downloadQuestion_t {
	QUESTION_NONE,
	QUESTION_REDIRECT,  // open the server's download address?
	QUESTION_LEADING,   // download what the server offers, its own archive first?
	QUESTION_ARCHIVES,  // download the archives offered?
	QUESTION_UPDATE,    // take the update master 0 announced?
};

// The version check's progress.
enum updateState_t {
	UPDATE_NONE,
	UPDATE_SENT,         // asked master 0
	UPDATE_READY,        // master 0 announced an update
	UPDATE_DOWNLOADING,
	UPDATE_DONE,
};

enum clientState_t {
	CS_DISCONNECTED,
	CS_RESTARTING,   // the next frame reconnects to the same server
	CS_CHALLENGING,  // asking the server for a challenge
	CS_CONNECTING,   // sending "connect" with the challenge
	CS_CONNECTED,    // the channel is open, the map loads
	CS_INGAME,       // the first snapshot came; user commands flow
};

class kaAsyncClient {
public:
	kaAsyncClient();

	// ---- port and menus (AsyncClient.cpp)
	// Opens the port on any free port when it is not open yet, and finds the
	// network status GUI.
	bool InitPort();
	void ClosePort();
	void ClearPendingPackets();
	// The network status GUI's commands: "abort" and "pure_abort" disconnect.
	static const char *HandleGuiCommand(const char *cmd);
	void Shutdown();

	// ---- connecting
	// A server-list index or an address text (without a port: 27666).
	void ConnectToServer(const char *address);
	void ConnectToServer(const netadr_t adr);
	void Reconnect();
	void DisconnectFromServer();

	// ---- queries and the remote console
	// An empty text asks the server connected to (or the local server).
	void GetServerInfo(const char *address);
	void GetServerInfo(const netadr_t adr);
	void GetLANServers();
	void GetNETServers();
	void ListServers();
	void ClearServers();
	void RemoteConsole(const char *command);

	// ---- pure archives, downloads and the version check (AsyncClientPure.cpp)
	// Asks master 0 for a newer version; only once unless asked from the menu.
	void SendVersionCheck(bool fromMenu = false);
	void SendVersionDLUpdate(int state);
	// Called at the start of every client frame: the version query's
	// time-out, the update's download and the archive downloads.
	void HandleDownloads();

	// One received datagram, read from its start.
	void ProcessMessage(const netadr_t from, kaBitMsg &msg);

	// ---- the game-time side (AsyncClientGame.cpp)
	void RunFrame();
	// Keeps the server hearing from the client while a long load blocks the frames.
	void PacifierUpdate();
	// Sent only in game.
	void SendReliableGameMessage(const kaBitMsg &msg);

	// ---- statistics: -1 (or 0 for ratios) below CS_CONNECTED
	int GetPrediction() const;
	int GetTimeSinceLastPacket() const;
	int GetOutgoingRate() const;
	int GetIncomingRate() const;
	float GetOutgoingCompression() const;
	float GetIncomingCompression() const;
	float GetIncomingPacketLoss() const;

	bool IsActive() const { return active; }
	int GetPort() const { return clientPort.GetPort(); }
	int GetLocalClientNum() const { return clientNum; }
	// Read by tests and the statistics display.
	clientState_t GetState() const { return clientState; }
	int GetGameInitId() const { return gameInitId; }
	int GetGameFrame() const { return gameFrame; }
	int GetGameTime() const { return gameTime; }
	int GetGameTimeResidual() const { return gameTimeResidual; }
	int GetPredictOffset() const { return predictOffset; }
	int GetSnapshotGameFrame() const { return snapshotGameFrame; }
	int GetClientTime() const { return clientTime; }
	netadr_t GetServerAddress() const { return serverAddress; }
	int GetUpdateState() const { return updateState; }
	int GetDownloadRequestId() const { return downloadRequestId; }
	int GetNumDownloads() const { return downloadList.Num(); }
	const usercmd_t &GetUserCmd(int frame, int client) const {
		return userCmds[frame & (USERCMD_BACKUP - 1)][client];
	}

	kaServerScan serverBrowser;

private:
	bool active;
	int realTime;
	int clientTime;
	kaPort clientPort;
	int clientId;
	int dataChecksum;
	int clientNum;
	clientState_t clientState;
	int prediction;
	int predictOffset;
	netadr_t serverAddress;
	int serverId;
	int serverChallenge;
	int lastServerSequence;
	netadr_t rconAddress;
	int rconTime;
	kaMsgChannel channel;
	int lastConnectTime;
	int lastEmptyTime;
	int lastPacketTime;
	int lastSnapshotTime;
	int snapshotSequence;
	int snapshotGameFrame;
	int snapshotGameTime;
	int gameInitId;
	int gameFrame;
	int gameTime;
	int gameTimeResidual;
	usercmd_t userCmds[USERCMD_BACKUP][MAX_ASYNC_CLIENTS];
	kaUserInterface *netMenuGui;
	int updateState;
	int updateRequestTime;
	kaStr updateMessage;
	kaStr updateUrl;
	bool updateDirect;
	kaStr updateFileName;
	int updateMime;
	kaStr updateFallbackUrl;
	bool updateAskedByUser;
	kaFile *updateFile;
	backgroundDownload_t download;
	int downloadRequestId;
	int downloadChecksums[MAX_PURE_PAKS];
	int downloadCount;
	kaList<pakDlEntry_t> downloadList;
	int downloadedBytes;
	int downloadTotalBytes;
	downloadQuestion_t downloadQuestion;
	kaStr downloadRedirect;         // the address QUESTION_REDIRECT asks about
	bool downloadAllAvailable;      // every archive asked for is offered
	kaFile *downloadTemporary;      // the running archive transfer's file, null when none runs
	int downloadNumber;             // the archive of the list being worked off, from 1; 0 when idle
	int downloadListCount;          // the list's entries when it was started
	int downloadPureChecksums[MAX_PURE_PAKS];  // the server's list the downloads complete

	// ---- AsyncClient.cpp
	void Clear();
	void SetupConnection();
	void SendConnectionless(const netadr_t to, const kaBitMsg &msg);
	void SendGetInfo(const netadr_t to);
	void ConnectionlessMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessChallengeResponseMessage(const netadr_t from, const kaBitMsg &msg);
	void ChangeGameDirectories(const char *serverGameBase, const char *serverGame);
	void ProcessConnectResponseMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessDisconnectMessage(const netadr_t from);
	void ProcessPrintMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessInfoResponseMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessServersListMessage(const netadr_t from, const kaBitMsg &msg);
	bool CheckTimeout();
	void SetStatus(const char *text);
	// The text, or its entry in the language table when it is a key.
	static const char *Localized(const char *text);

	// ---- AsyncClientPure.cpp
	void ProcessPureMessage(const netadr_t from, const kaBitMsg &msg);
	void ProcessReliableMessagePure(const kaBitMsg &msg);
	bool ValidatePureServerChecksums(const netadr_t from, const kaBitMsg &msg);
	void MissingArchives(const netadr_t from, const int missing[MAX_PURE_PAKS]);
	int GetDownloadRequest(const int checksums[MAX_PURE_PAKS], int count);
	int ConnectionId(int lastId) const;
	void ProcessDownloadInfoMessage(const netadr_t from, const kaBitMsg &msg);
	bool ReadDownloadList(const kaBitMsg &msg, bool &allAvailable, bool &leadingOffered);
	void DecideDownloads(bool allAvailable, bool leadingOffered);
	void ProcessVersionMessage(const netadr_t from, const kaBitMsg &msg);
	void HandleUpdate();
	void DownloadUpdate();
	void FinishUpdate();
	// Opens a yes/no box for the question; an answer given at once (or a
	// box that cannot open: no) is taken at once, else a later frame.
	void Ask(downloadQuestion_t question, const char *message, const char *title);
	// False while the question's box is open; then takes its answer.
	bool TakeAnswer();
	void Answered(downloadQuestion_t question, bool yes);
	// One step of the list a frame: the transfer that ended is saved, the
	// next one started; a list worked off reconnects with the archives.
	void DownloadArchives();
	bool StartArchive(const pakDlEntry_t &entry);
	// The ended transfer of the list's first entry, saved and checked;
	// false empties the list.
	bool FinishArchive(const pakDlEntry_t &entry);
	bool SaveArchive(const pakDlEntry_t &entry, kaFile *temporary);
	void ArchivesDownloaded();

	// ---- AsyncClientGame.cpp
	int UpdateTime(int clamp);
	void InitGame(int initId, int frame, int time, const kaDict &serverInfo);
	void ProcessUnreliableServerMessage(const kaBitMsg &msg);
	void ProcessReliableServerMessages();
	void ProcessGameInit(int initId, const kaBitMsg &msg);
	void ProcessSnapshot(const kaBitMsg &msg);
	void ReadRelayedUserCmds(const kaBitMsg &msg);
	void ProcessReliableClientInfo(const kaBitMsg &msg);
	void ProcessReliableDisconnect(const kaBitMsg &msg);
	void SendUserInfoToServer();
	void SendUsercmdsToServer();
	void SendPingResponseToServer(int time);
	void SendEmptyToServer(bool force = false, bool mapLoad = false);
	// The unreliable header of every message to the server.
	void BeginUnreliable(kaBitMsg &msg, int initId, int type) const;
	// The message through the channel at clientTime, fragments and all.
	void SendToServer(const kaBitMsg &msg);
	void QueueReliable(const kaBitMsg &msg);
	void DuplicateUsercmds(int frame, int time);
	void Idle();
	void RunPrediction();
	// A message from the server that fails its checks.
	void Malformed(const netadr_t from, const char *what) const;
};
