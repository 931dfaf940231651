/*
 * Runs the HTTP client against servers on this machine: ContentServer for ordinary answers and
 * chosen faults, RawPeer for answers written out by hand, UntrustedServer for a certificate nobody
 * vouches for. The fixture is itself the Downloader that file transfers report to, so their
 * progress lands in notices, while memory transfers fill body. Tests that need their own hvapi.ini
 * or proxy setting call IN_FRESH_PROCESS() before they write it.
 */
#include "http/http_client.h"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "frame/text.h"
#include "http/downloader.h"
#include "support/harness.h"

namespace Halvane {
namespace {

using namespace support;
using namespace std::chrono_literals;

/// A peer on loopback that reads the head of each request and gives the same answer to all, then
/// closes. Without an answer it resets the connection at once.
class RawPeer {
 public:
  explicit RawPeer(std::string answer) : answer_(std::move(answer)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* any_address = reinterpret_cast<sockaddr*>(&address);
    // The port was left at 0, so bind() takes any free one and getsockname() tells which.
    if (bind(listener_, any_address, length) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, any_address, &length) != 0) {
      throw std::runtime_error("no loopback port");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and the port is known.
    thread_ = std::thread([this] { serve(); });
  }
  ~RawPeer() {
    shutdown(listener_, SHUT_RDWR);  // Ends the accept().
    // Joined before the close, or the thread could call accept() on a descriptor number that by
    // then belongs to something else.
    thread_.join();
    close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/a"; }

 private:
  void serve() const {
    // The loop's step closes the connection, after a continue as well.
    for (int connection; (connection = accept(listener_, nullptr, nullptr)) >= 0;
         close(connection)) {
      if (answer_.empty()) {
        // With a linger time of zero, close() resets the connection instead of ending it in order.
        const linger reset{.l_onoff = 1, .l_linger = 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        continue;
      }
      std::string head;
      char buffer[4096];
      // Reads until the blank line that ends the head, or until the client stops sending. The head
      // may come in several pieces, so the search covers all that has arrived.
      for (ssize_t got; head.find("\r\n\r\n") == std::string::npos &&
                        (got = recv(connection, buffer, sizeof buffer, 0)) > 0;) {
        head.append(buffer, got);
      }
      send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      shutdown(connection, SHUT_WR);
      // Waits for the client to close its side. Closing with unread bytes would reset the
      // connection, and the client could lose the answer.
      while (recv(connection, buffer, sizeof buffer, 0) > 0) {
      }
    }
  }

  const std::string answer_;
  const int listener_ = socket(AF_INET, SOCK_STREAM, 0);
  int port_ = 0;
  std::thread thread_;
};

class HttpClient : public testing::Test, public Downloader {
 protected:
  using Fault = ContentServer::Fault;

  void on_download_progress(std::uint64_t bytes) override { notices.push_back(bytes); }
  bool is_online() const override { return true; }

  // Nothing here empties body, so the answers of several fetches in one test stand one after
  // another.
  int fetch(const std::string& url, const std::wstring& type = L"") {
    return create_memory_downloader(to_wstring(url))->Download(body, type);
  }
  int fetch_file(const std::string& url, const std::wstring& folder = L".") {
    return create_file_downloader(to_wstring(url), *this)->Download(folder, L"", nullptr);
  }

  ContentServer server;
  std::vector<char> body;
  std::vector<std::uint64_t> notices;
};

TEST_F(HttpClient, AFileStreamsToItsFolderWithDigestAndPacedNotices) {
  const std::string bytes = noise(200'000, 1);
  fs::create_directories("földer/sub");
  const auto downloader =
      create_file_downloader(to_wstring(server.set_file("a.zip", bytes)), *this);
  std::wstring path;
  // The expected type differs from the server's application/zip in case only, and the backslash in
  // the folder comes back as a slash.
  ASSERT_EQ(downloader->Download(L"földer\\sub", L"Application/ZIP", &path), RC_OK);
  EXPECT_EQ(path, L"földer/sub/a.zip");
  EXPECT_TRUE(read_file("földer/sub/a.zip") == bytes);
  EXPECT_EQ(downloader->md5_hex(), md5_of(bytes));
  // 200,000 bytes hold three full steps of 51,200, and the end adds a fourth notice. Reads that
  // overshoot a step can cost one of them.
  ASSERT_THAT(notices, testing::SizeIs(testing::AnyOf(3, 4)));
  EXPECT_GE(notices.front(), 51200u);
  EXPECT_EQ(notices.back(), bytes.size());
  EXPECT_EQ(server.requests("a.zip").at(0).headers["User-Agent"], "Gridhaven/3.0");
}

TEST_F(HttpClient, AFileIsReportedAtEachFullStepAndAtItsEnd) {
  // One byte short of a step gives only the notice at the end. Exactly one step gives two equal
  // notices, one for the step and one for the end.
  const std::pair<std::size_t, std::vector<std::uint64_t>> cases[] = {{51'199, {51'199}},
                                                                      {51'200, {51'200, 51'200}}};
  for (const auto& [size, expected] : cases) {
    notices.clear();
    ASSERT_EQ(fetch_file(server.set_file("a.bin", noise(size, 1))), RC_OK);
    EXPECT_EQ(notices, expected) << size;
  }
}

TEST_F(HttpClient, ALongFileHasTheRightDigestEachTime) {
  const std::string bytes = noise(7'000'003, 2);
  const auto downloader =
      create_file_downloader(to_wstring(server.set_file("long.zip", bytes)), *this);
  // The second round uses the same downloader, so its digest must start afresh.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(downloader->Download(L".", L"", nullptr), RC_OK);
    EXPECT_EQ(downloader->md5_hex(), md5_of(bytes));
  }
}

TEST_F(HttpClient, ABlankInAFileNameIsSentEscapedAndKeptInTheLocalName) {
  const std::string bytes = noise(1000, 3);
  std::wstring path;
  ASSERT_EQ(create_file_downloader(to_wstring(server.set_file("two words.zip", bytes)), *this)
                ->Download(L".", L"", &path),
            RC_OK);
  EXPECT_EQ(path, L"./two words.zip");
  EXPECT_TRUE(read_file("two words.zip") == bytes);
  EXPECT_EQ(server.requests("two words.zip").at(0).target, "/files/two%20words.zip");

  // Nothing else of the URL changes.
  server.set_file("a bA+c", "abc");
  // The server decodes %41 to A and so finds the file, but the target shows that the client sent
  // %41 and the plus sign untouched. Only the blanks were escaped, in the query too.
  ASSERT_EQ(fetch(server.url_of("a b%41+c") + "?x y"), RC_OK);
  EXPECT_EQ(server.requests("a bA+c").at(0).target, "/files/a%20b%41+c?x%20y");
}

TEST_F(HttpClient, TheContentTypeMustMatchExactlyWhenOneIsExpected) {
  const std::string url = server.set_file("a", "body", "application/xml; charset=utf-8");
  // A byte that is already there shows that the answer is appended.
  body = {'>'};
  EXPECT_EQ(fetch(url), RC_OK);
  EXPECT_EQ(as_text(body), ">body");
  // The parameter after the semicolon counts as part of the type, so the bare type does not match.
  EXPECT_EQ(fetch(url, L"application/xml"), RC_SERVER_FAILED);
}

TEST_F(HttpClient, AnErrorPageIsAFailureAndIsNotKept) {
  const std::string url = server.set_file("a.zip", "bytes");
  // The error page keeps the file's own content type, so only the status can give it away.
  server.fail("a.zip", Fault::NotFound);
  EXPECT_EQ(fetch(url, L"application/zip"), RC_SERVER_FAILED);
  EXPECT_EQ(as_text(body), "");
  // A file of that name from before stays as it was, and nothing else is left beside it.
  write_file("got/a.zip", "older");
  EXPECT_EQ(fetch_file(url, L"got"), RC_SERVER_FAILED);
  // This answer breaks off half-way, after some bytes have arrived. They must not end up in the
  // older file.
  server.fail("a.zip", Fault::Cut);
  EXPECT_EQ(fetch_file(url, L"got"), RC_SERVER_FAILED);
  EXPECT_EQ(read_files("got"), Files({{"a.zip", "older"}}));
  EXPECT_TRUE(notices.empty());
}

TEST_F(HttpClient, OnlyAPlainAnswerOfTheExpectedTypeCounts) {
  const std::string elsewhere = server.set_file("a", "elsewhere");
  const std::tuple<std::string, std::wstring, int> cases[] = {
      {"200 OK\r\nContent-Length: 4", L"", RC_OK},
      {"200 OK\r\nContent-Length: 4", L"application/x-tlv", RC_SERVER_FAILED},
      {"302 Found\r\nLocation: " + elsewhere + "\r\nContent-Length: 4", L"", RC_SERVER_FAILED}};
  // None of these heads names a content type, which matters only when one is expected. The
  // redirect is a failure and is not followed: its target sees no request.
  for (const auto& [head, type, result] : cases) {
    const RawPeer peer("HTTP/1.1 " + head + "\r\n\r\nbody");
    EXPECT_EQ(fetch(peer.url(), type), result) << head;
  }
  EXPECT_TRUE(server.requests("a").empty());
}

TEST_F(HttpClient, APeerThatHangsUpEarlyFailsTheTransferAndNothingElse) {
  // An empty answer makes the peer reset each connection.
  const RawPeer peer("");
  EXPECT_EQ(fetch_file(peer.url()), RC_SERVER_FAILED);
  long code = 0;
  std::string text;
  // So large a body is likely still being sent when the reset comes. Writing to such a connection
  // can raise SIGPIPE, which by default would end the whole test process. The code stays 0 because
  // no status line arrived.
  EXPECT_EQ(create_memory_uploader(to_wstring(peer.url()))->Upload(noise(2'000'000, 1), code, text),
            RC_SERVER_FAILED);
  EXPECT_EQ(code, 0);
}

TEST_F(HttpClient, AFileThatCannotBeWrittenIsALocalFailure) {
  const std::string url = server.set_file("a.zip", noise(100'000, 1));
  EXPECT_EQ(fetch_file(url, L"missing"), RC_CREATE_FAILED);

  // Writes past 50,000 bytes fail, as they would on a full disk.
  fs::create_directories("got");
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Only the soft limit is lowered; the hard one is kept, so that the old value can be set again
  // without privileges.
  const rlimit small{50'000, limit.rlim_max};
  // Going over the limit raises SIGXFSZ, which ends the process by default. While it is ignored,
  // the write fails with an error instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = fetch_file(url, L"got");
  // Put back before the result is checked, since the limit holds for all files this process
  // writes, a test log included.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, RC_CREATE_FAILED);
  EXPECT_EQ(read_files("got"), Files());
}

TEST_F(HttpClient, LocalFilesAndUntrustedServersAreRefused) {
  write_file("secret", "secret");
  EXPECT_EQ(fetch("file://" + fs::absolute("secret").string()), RC_SERVER_FAILED);
  const UntrustedServer untrusted;
  // Shows that the server is up and answers a client that skips the certificate check, so the
  // failure below comes from the certificate.
  ASSERT_EQ(output_of("curl -sk " + untrusted.url()), "secret");
  EXPECT_EQ(fetch(untrusted.url()), RC_SERVER_FAILED);
  EXPECT_TRUE(body.empty());
}

TEST_F(HttpClient, AQueryThatStallsEndsAtItsTimeOut) {
  IN_FRESH_PROCESS();
  write_file("hvapi.ini", "timeout_pkg=1");
  // Nobody calls resume(), so the fetch can only end by the client giving up.
  server.fail("a", Fault::Stall);
  EXPECT_EQ(fetch(server.set_file("a", "body")), RC_SERVER_FAILED);
}

TEST_F(HttpClient, WorksAgainAfterItsCleanUp) {
  const std::string url = server.set_file("a", "x");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(fetch(url), RC_OK);
    // Cleaning up twice in a row must do no harm, and the next round must be able to start the
    // library again.
    cleanup_http_library();
    cleanup_http_library();
  }
}

TEST_F(HttpClient, AnUploadPostsItsBytesAndHandsBackAnyAnswerWhole) {
  server.set_sensor_status([](const std::string& posted) { return posted.empty() ? 404 : 200; });
  // The answer comes in two pieces, some time apart.
  server.fail("sensor", Fault::Stall);
  // For a stalled answer this runs after the first half has been sent, so the pause falls between
  // the two pieces.
  server.when_asked("sensor", [&] {
    std::this_thread::sleep_for(100ms);
    server.resume();
  });
  const std::wstring url = L"http://" + server.root() + L"/tp?00";
  // The length is given because the text holds a zero byte, where the literal would otherwise end.
  // The body must be sent by its size.
  const std::string bytes = std::string("a\0b", 3) + noise(2'000'000, 2);
  long code = 0;
  std::string text;
  ASSERT_EQ(create_memory_uploader(url)->Upload(bytes, code, text), RC_OK);
  EXPECT_EQ(code, 200);
  EXPECT_TRUE(text == noise(100'000, 1));
  auto request = server.requests("sensor").at(0);
  EXPECT_TRUE(request.body == bytes);
  EXPECT_EQ(request.headers["content-type"], "application/octet-stream");
  // With that header a client waits for the server's go-ahead before it sends the body.
  EXPECT_FALSE(request.headers.contains("Expect"));

  // An error status is still a completed upload: the result tells about the transfer, the code
  // about the answer.
  EXPECT_EQ(create_memory_uploader(url)->Upload({}, code, text), RC_OK);
  EXPECT_EQ(code, 404);
}

TEST_F(HttpClient, GoesWhereTheConfigurationScriptSendsItAndRunsThatOncePerHost) {
  IN_FRESH_PROCESS();
  ContentServer proxy;
  proxy.set_file("a", "by proxy;");
  const std::string script = server.set_file("proxy.pac",
                                             "function FindProxyForURL(url, host) { return host == "
                                             "'localhost' ? 'DIRECT' : 'PROXY 127.0.0.1:" +
                                                 std::to_string(proxy.port()) + "'; }",
                                             "application/x-ns-proxy-autoconfig");
  setenv("http_proxy", ("pac+" + script).c_str(), 1);

  server.fail("proxy.pac", Fault::NotFound);
  // Without its script the client fails and does not go direct. Nothing is expected to listen on
  // port 1, so only the proxy can give the answers that follow.
  EXPECT_EQ(fetch("http://maps.localhost:1/files/a"), RC_SERVER_FAILED);
  server.resume();
  EXPECT_EQ(fetch("http://maps.localhost:1/files/a"), RC_OK);
  EXPECT_EQ(fetch("http://maps.localhost:1/files/a"), RC_OK);
  EXPECT_EQ(fetch(server.set_file("a", "direct")), RC_OK);
  EXPECT_EQ(as_text(body), "by proxy;by proxy;direct");
  // One for the failed try, one for maps.localhost, whose second fetch reuses the script, and one
  // for localhost.
  EXPECT_EQ(server.requests("proxy.pac").size(), 3u);
}

TEST_F(HttpClient, AConfigurationScriptThatNeverComesHoldsATransferOnlyTillItsTimeOutOrACancel) {
  IN_FRESH_PROCESS();
  write_file("hvapi.ini", "timeout_pkg=1");
  const std::string script =
      server.set_file("proxy.pac", "function FindProxyForURL(url, host) { return 'DIRECT'; }",
                      "application/x-ns-proxy-autoconfig");
  setenv("http_proxy", ("pac+" + script).c_str(), 1);
  server.fail("proxy.pac", Fault::Stall);
  // Past the time-out the query goes direct.
  const std::string url = server.set_file("a", "body");
  EXPECT_EQ(fetch(url), RC_OK);
  EXPECT_EQ(as_text(body), "body");
  // A file download has no time-out, but a cancel ends it.
  set_transfer_check([](int) { return RC_CANCELLED; });
  EXPECT_EQ(fetch_file(url), RC_CANCELLED);
  // The check was not set on a single downloader, so it is taken away again before anything else
  // is transferred.
  set_transfer_check(nullptr);
  // That one is the query's. The cancelled download was still waiting for the script and never
  // asked for the file.
  EXPECT_EQ(server.requests("a").size(), 1u);
}

TEST(OfflineSwitch, IsReadFromTheUsersSettings) {
  // Without the settings file the system counts as online.
  EXPECT_EQ(check_IE(), RC_OK);
  write_file("config/halvane/internet.conf", "GlobalUserOffline=1\n");
  EXPECT_EQ(check_IE(), RC_SYSTEM_OFFLINE);
  write_file("config/halvane/internet.conf", "GlobalUserOffline=0\n");
  EXPECT_EQ(check_IE(), RC_OK);
}

}  // namespace
}  // namespace Halvane
