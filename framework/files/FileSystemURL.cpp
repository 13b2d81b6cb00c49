// Downloads from URLs: a plain HTTP/1.0 GET over a TCP connection, its body
// written to the caller's file. The connection is opened when the transfer
// is handed over; the main thread then moves what has arrived each frame
// (CompleteBackgroundDownloads), keeping the record's byte counts, and ends
// the transfer done, failed with its reason in the record's error text, or
// aborted when the caller set the aborting status.
#include "framework/files/FileSystemLocal.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/async/TCP.h"
#include "kalib/services/Common.h"

namespace {

const int HTTP_PORT = 80;
const int MAX_HEADER_BYTES = 16384;
const int READ_CHUNK = 16384;

// "http://host[:port]/path" split; false for any other form.
bool SplitURL(const kaStr &url, kaStr &host, kaStr &path) {
	if (kaStr::Icmpn(url.c_str(), "http://", 7) != 0) {
		return false;
	}
	const char *rest = url.c_str() + 7;
	const char *slash = strchr(rest, '/');
	host = slash ? kaStr(rest).Left(int(slash - rest)) : kaStr(rest);
	path = slash ? kaStr(slash) : kaStr("/");
	// no spaces or line breaks may reach the request line
	for (const char *c = url.c_str(); *c; c++) {
		if (*c == ' ' || *c == '\r' || *c == '\n') {
			return false;
		}
	}
	return !host.IsEmpty() && host[0] != ':';
}

}  // namespace

struct fsUrlTransfer {
	backgroundDownload_t *request = nullptr;
	kaTCP tcp;
	std::string header;  // until its blank line
	bool body = false;
	int expected = -1;  // Content-Length, -1 when not given
};

void kaFileSystemLocal::StartURLDownload(backgroundDownload_t *bgl) {
	urlDownload_t &url = bgl->url;
	url.dlnow = 0;
	url.dlerror[0] = '\0';
	url.dlcause = CAUSE_UNSPECIFIED;
	kaStr host, path;
	if (!bgl->f || !SplitURL(url.url, host, path)) {
		EndURLDownload(bgl, DL_FAILED, va("not a download address: %s", url.url.c_str()), CAUSE_UNSUPPORTED);
		return;
	}
	fsUrlTransfer *transfer = new fsUrlTransfer;
	transfer->request = bgl;
	if (!transfer->tcp.Init(host.c_str(), HTTP_PORT)) {
		delete transfer;
		EndURLDownload(bgl, DL_FAILED, va("could not connect to %s", host.c_str()), CAUSE_REFUSED);
		return;
	}
	const kaStr request = kaStr("GET ") + path + " HTTP/1.0\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
	if (transfer->tcp.Write(request.c_str(), request.Length()) != request.Length()) {
		delete transfer;
		EndURLDownload(bgl, DL_FAILED, va("could not send the request to %s", host.c_str()), CAUSE_IO);
		return;
	}
	url.dlstatus = DL_INPROGRESS;
	urlTransfers.push_back(transfer);
}

void kaFileSystemLocal::EndURLDownload(backgroundDownload_t *bgl, int status, const char *error, errorCause_t cause) {
	bgl->url.dlstatus = status;
	if (error) {
		kaStr::Copynz(bgl->url.dlerror, error, sizeof(bgl->url.dlerror));
		bgl->url.dlcause = cause;
		common->Warning("download of %s: %s", bgl->url.url.c_str(), error);
	}
	bgl->completed = true;
}

// The status line and the length; false (with the reason and what failed)
// for an answer that is not the file.
bool kaFileSystemLocal::ReadURLHeader(fsUrlTransfer &transfer, kaStr &error, errorCause_t &cause) {
	const std::string &h = transfer.header;
	int code = 0;
	if (h.compare(0, 5, "HTTP/") != 0 || h.find(' ') == std::string::npos) {
		error = "the server's answer is not HTTP";
		cause = CAUSE_BAD_FORMAT;
		return false;
	}
	code = atoi(h.c_str() + h.find(' ') + 1);
	if (code != 200) {
		error = va("the server answered %d", code);
		cause = code == 404 ? CAUSE_NOT_FOUND : CAUSE_REFUSED;
		return false;
	}
	for (size_t at = h.find("\r\n"); at != std::string::npos; at = h.find("\r\n", at + 2)) {
		if (kaStr::Icmpn(h.c_str() + at + 2, "Content-Length:", 15) == 0) {
			transfer.expected = atoi(h.c_str() + at + 17);
			transfer.request->url.dltotal = transfer.expected;
		}
	}
	return true;
}

// False once the transfer has ended.
bool kaFileSystemLocal::PumpURLDownload(fsUrlTransfer &transfer) {
	backgroundDownload_t *bgl = transfer.request;
	urlDownload_t &url = bgl->url;
	if (url.dlstatus == DL_ABORTING) {
		EndURLDownload(bgl, DL_ABORTING, "aborted");
		return false;
	}
	char buffer[READ_CHUNK];
	for (;;) {
		const int got = transfer.tcp.Read(buffer, sizeof(buffer));
		if (got == 0) {
			return true;
		}
		if (got < 0) {
			break;
		}
		int at = 0;
		if (!transfer.body) {
			transfer.header.append(buffer, size_t(got));
			const size_t end = transfer.header.find("\r\n\r\n");
			if (end == std::string::npos) {
				if (transfer.header.size() > size_t(MAX_HEADER_BYTES)) {
					EndURLDownload(bgl, DL_FAILED, "the server's answer has no end to its header", CAUSE_BAD_FORMAT);
					return false;
				}
				continue;
			}
			at = got - int(transfer.header.size() - (end + 4));
			transfer.header.resize(end + 2);
			kaStr error;
			errorCause_t cause = CAUSE_UNSPECIFIED;
			if (!ReadURLHeader(transfer, error, cause)) {
				EndURLDownload(bgl, DL_FAILED, error.c_str(), cause);
				return false;
			}
			transfer.body = true;
		}
		const int bytes = got - at;
		if (bytes > 0 && bgl->f->Write(buffer + at, bytes) != bytes) {
			EndURLDownload(bgl, DL_FAILED, "could not write the file", CAUSE_IO);
			return false;
		}
		url.dlnow += bytes;
	}
	// the server closed the connection: the file is whole when its length is
	if (!transfer.body) {
		EndURLDownload(bgl, DL_FAILED, "the connection closed before the answer", CAUSE_IO);
	} else if (transfer.expected >= 0 && url.dlnow != transfer.expected) {
		EndURLDownload(bgl, DL_FAILED, va("the connection closed after %d of %d bytes", url.dlnow, transfer.expected),
			CAUSE_IO);
	} else {
		url.dltotal = url.dlnow;
		EndURLDownload(bgl, DL_DONE, nullptr);
	}
	return false;
}

void kaFileSystemLocal::PumpURLDownloads() {
	for (size_t i = 0; i < urlTransfers.size();) {
		if (PumpURLDownload(*urlTransfers[i])) {
			i++;
			continue;
		}
		delete urlTransfers[i];
		urlTransfers.erase(urlTransfers.begin() + long(i));
	}
}

void kaFileSystemLocal::StopURLDownloads() {
	for (fsUrlTransfer *transfer : urlTransfers) {
		EndURLDownload(transfer->request, DL_ABORTING, "aborted");
		delete transfer;
	}
	urlTransfers.clear();
}
