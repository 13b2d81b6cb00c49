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
		const char *error;
	} answered[] = {
		{"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", "the server answered 404"},
		{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nhello", "the connection closed after 5 of 100 bytes"},
		{"hello\r\n\r\n", "the server's answer is not HTTP"},
		{"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n", "the connection closed before the answer"},
	};
	for (const auto &c : answered) {
		record = backgroundDownload_t();
		{
			OneAnswerServer server(c.answer);
			Download(server.Url("/a.pk4"));
		}
		EXPECT_EQ(record.url.dlstatus, DL_FAILED) << c.error;
		EXPECT_STREQ(record.url.dlerror, c.error);
	}
	// nobody listens on a port the test held and let go
	int deadPort = 0;
	close(tavro_test::BoundOnLoopback(SOCK_STREAM, deadPort));
	const struct {
		std::string url;
		const char *error;
	} refused[] = {
		{"http://127.0.0.1:" + std::to_string(deadPort) + "/a.pk4", "could not connect to 127.0.0.1:"},
		{"ftp://127.0.0.1/a.pk4", "not a download address: ftp://127.0.0.1/a.pk4"},
		{"http://127.0.0.1/a b", "not a download address: http://127.0.0.1/a b"},
	};
	for (const auto &c : refused) {
		record = backgroundDownload_t();
		Download(c.url);
		EXPECT_EQ(record.url.dlstatus, DL_FAILED) << c.url;
		EXPECT_EQ(std::string(record.url.dlerror).rfind(c.error, 0), 0u) << record.url.dlerror;
	}
}

}  // namespace
