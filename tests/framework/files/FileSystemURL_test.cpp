// Downloads from URLs against a one-answer HTTP server the test runs on
// loopback: the file is written whole with its byte counts, and a refused,
// wrong or cut answer, a dead port and an address of another kind fail with
// their reason.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "framework/files/FileSystemFixture.h"
#include "support/Caught.h"
#include "support/LoopbackPort.h"
#include "support/OneAnswerServer.h"

namespace {

using tavro_test::OneAnswerServer;

class URLDownload : public FileSystemFixture {
protected:
	void SetUp() override {
		FileSystemFixture::SetUp();
		fileSystem->Init();
		file = fileSystem->MakeTemporaryFile();
		ASSERT_NE(file, nullptr);
	}
	void TearDown() override {
		fileSystem->CloseFile(file);
		FileSystemFixture::TearDown();
	}
	// Hands the download over and runs frames until it ends.
	void Download(const std::string &url) {
		record.opcode = DLTYPE_URL;
		record.f = file;
		record.url.url = url.c_str();
		fileSystem->BackgroundDownload(&record);
		for (int i = 0; i < 5000 && !record.completed; i++) {
			fileSystem->CompleteBackgroundDownloads();
			usleep(1000);
		}
		ASSERT_TRUE(record.completed);
	}
	std::string Written() {
		std::string bytes(size_t(file->Length()), '\0');
		file->Seek(0, FS_SEEK_SET);
		file->Read(&bytes[0], file->Length());
		return bytes;
	}

	kaFile *file = nullptr;
	backgroundDownload_t record;
};

TEST_F(URLDownload, TheBodyIsWrittenWithItsByteCounts) {
	const std::string body(40000, 'x');
	{
		OneAnswerServer server("HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 40000\r\n\r\n" + body);
		Download(server.Url("/paks/pak001.pk4"));
		EXPECT_EQ(record.url.dlstatus, DL_DONE) << record.url.dlerror;
		EXPECT_EQ(record.url.dlnow, 40000);
		EXPECT_EQ(record.url.dltotal, 40000);
		EXPECT_EQ(Written(), body);
		ASSERT_TRUE(server.request.rfind("GET /paks/pak001.pk4 HTTP/1.0\r\nHost: 127.0.0.1:", 0) == 0)
			<< server.request;
	}
}

TEST_F(URLDownload, FailuresEndTheTransferWithTheirReason) {
	const struct {
		const char *answer;
		errorCause_t cause;
	} answered[] = {
		{"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", CAUSE_NOT_FOUND},
		{"HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n", CAUSE_REFUSED},
		{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nhello", CAUSE_IO},
		{"hello\r\n\r\n", CAUSE_BAD_FORMAT},
		{"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", CAUSE_IO},
	};
	for (const auto &c : answered) {
		record = backgroundDownload_t();
		{
			OneAnswerServer server(c.answer);
			Download(server.Url("/a.pk4"));
		}
		EXPECT_EQ(record.url.dlstatus, DL_FAILED) << c.answer;
		EXPECT_EQ(record.url.dlcause, c.cause) << record.url.dlerror;
		EXPECT_NE(record.url.dlerror[0], '\0') << c.answer;  // the reason in words
	}
	// nobody listens on a port the test held and let go
	int deadPort = 0;
	close(tavro_test::BoundOnLoopback(SOCK_STREAM, deadPort));
	const struct {
		std::string url;
		errorCause_t cause;
	} refused[] = {
		{"http://127.0.0.1:" + std::to_string(deadPort) + "/a.pk4", CAUSE_REFUSED},
		{"ftp://127.0.0.1/a.pk4", CAUSE_UNSUPPORTED},
		{"http://127.0.0.1/a b", CAUSE_UNSUPPORTED},
	};
	for (const auto &c : refused) {
		record = backgroundDownload_t();
		Download(c.url);
		EXPECT_EQ(record.url.dlstatus, DL_FAILED) << c.url;
		EXPECT_EQ(record.url.dlcause, c.cause) << record.url.dlerror;
		// the reason names the address it could not fetch
		EXPECT_NE(std::string(record.url.dlerror).find("127.0.0.1"), std::string::npos) << record.url.dlerror;
	}
}

}  // namespace
