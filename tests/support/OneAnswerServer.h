// An HTTP server of one answer on 127.0.0.1, for the tests of downloads:
// it takes one request, answers it with the canned bytes and closes. A
// server nobody asked lets go of its port when it goes.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/LoopbackPort.h"

namespace tavro_test {

class OneAnswerServer {
public:
	explicit OneAnswerServer(const std::string &answer) {
		listener = BoundOnLoopback(SOCK_STREAM, port);
		listen(listener, 1);
		thread = std::thread([this, answer] {
			const int s = accept(listener, nullptr, nullptr);
			if (s < 0) {
				return;
			}
			char buffer[1024];
			for (ssize_t n; request.find("\r\n\r\n") == std::string::npos &&
				 (n = recv(s, buffer, sizeof(buffer), 0)) > 0;) {
				request.append(buffer, size_t(n));
			}
			send(s, answer.data(), answer.size(), MSG_NOSIGNAL);
			close(s);
		});
	}
	~OneAnswerServer() {
		// wakes an accept still waiting: nobody came
		shutdown(listener, SHUT_RDWR);
		thread.join();
		close(listener);
	}
	OneAnswerServer(const OneAnswerServer &) = delete;
	OneAnswerServer &operator=(const OneAnswerServer &) = delete;

	std::string Url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

	int port = 0;
	std::string request;  // the thread's until it is joined

private:
	int listener = -1;
	std::thread thread;
};

}  // namespace tavro_test
