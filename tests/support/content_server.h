#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace support {

using Version = std::array<std::uint32_t, 4>;
using Attributes = std::map<std::string, std::string>;

struct Record {
  std::uint32_t id = 0;
  std::uint32_t parent_id = 0;
  std::u16string name = {};  ///< A record without one is sent incomplete.
  Attributes attributes = {};
};

/// The servers' wire format, written apart from the library's codec so that a fault in one shows.
namespace wire {
std::string item(int tag, const std::string& value);
std::string number(std::uint64_t value, int bytes = 4);
std::string text(const std::u16string& value);
std::string record(const Record& value);
std::string hex(const std::string& bytes);
}  // namespace wire

/// The content server, the version service and the sensor service, on a free loopback port. It also
/// answers as a proxy for any host. Any thread may call.
///
/// Each request has a name: that of its package or file, or "version", "features", "header", "tree"
/// or "sensor".
class ContentServer {
 public:
  static constexpr char kHeader[] = "HDRheader";
  static constexpr char kTree[] = "category tree";

  enum class Fault {
    NotFound,   ///< Status 404, with the right content type and an error page.
    WrongType,  ///< The right body as "text/html".
    Cut,        ///< The connection closes after half of the body.
    Stall,      ///< Half of the body, then nothing until resume() or the client gives up.
    Corrupt,    ///< One byte in the middle is changed.
  };

  struct Request {
    std::string name;
    std::string target;  ///< Path and query as they came, before decoding.
    std::string host;
    std::string query;
    std::map<std::string, std::string> headers;
    std::string body;
  };

  ContentServer();
  ~ContentServer();

  /// For set_server_root.
  std::wstring root() const;
  std::string url_of(const std::string& file_name) const;
  int port() const;

  void set_package(const std::string& name, std::vector<Record> records);
  /// Changes the record with this id.
  void edit_record(const std::string& package, std::uint32_t id, const Attributes& changes);
  /// The content type goes by the extension unless one is given. Answers the URL.
  std::string set_file(const std::string& name, std::string bytes,
                       const std::string& content_type = "");
  /// Serves the file and gives the attributes that describe it in a catalog.
  Attributes offer(const std::string& type, const std::string& file_name, const std::string& bytes,
                   std::uint64_t content_size = 0);
  void set_version(Version version, std::vector<Version> features = {});
  /// The status with which the sensor service answers a body; 200 unless this is set.
  void set_sensor_status(std::function<int(const std::string&)> status);

  void fail(const std::string& name, Fault fault);
  /// Runs on the server's thread before the answer, or when a stall begins.
  void when_asked(const std::string& name, std::function<void()> action);
  /// Ends every stall, and forgets the faults and actions.
  void resume();

  std::vector<Request> requests(const std::string& name) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// An HTTPS server whose certificate nobody vouches for.
class UntrustedServer {
 public:
  UntrustedServer();
  ~UntrustedServer();

  std::string url() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace support
