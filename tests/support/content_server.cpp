/*
 * Answers HTTP requests on a loopback port from tables that a test fills, and keeps each request
 * for the test to inspect. A request is looked up under the mutex and given a short name; the
 * fault and the action set for that name are then applied with the mutex released. resume() clears
 * both and lets stalled answers go on. The wire functions build the binary items of the answers,
 * and helpers here read the same items from queries. UntrustedServer is separate and speaks TLS
 * with a certificate it signed itself.
 */
#include "support/content_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "support/files.h"

namespace support {

// Lowest byte first: 300 in two bytes is 2C 01. Whatever does not fit into the given bytes is
// dropped.
std::string wire::number(std::uint64_t value, int bytes) {
  std::string result;
  for (; bytes > 0; --bytes, value /= 256) result += static_cast<char>(value % 256);
  return result;
}

// One byte of tag, two of length, then the value: tag 3 with "ab" is 03 02 00 61 62. The length
// field limits a value to 65,535 bytes.
std::string wire::item(int tag, const std::string& value) {
  return number(tag, 1) + number(value.size(), 2) + value;
}

// Each UTF-16 unit takes two bytes, low byte first, and a zero unit ends the text: "A" is 41 00 00
// 00.
std::string wire::text(const std::u16string& value) {
  std::string result;
  for (const char16_t unit : value) result += number(unit, 2);
  return result + number(0, 2);
}

// A record without a name has no item 21 at all. Each attribute is an item 83 with its name
// followed by an item 84 with its value, and the empty item 254 closes the record.
std::string wire::record(const Record& value) {
  std::string result = value.name.empty() ? "" : item(21, text(value.name));
  result += item(69, number(value.id)) + item(70, number(value.parent_id));
  for (const auto& [name, content] : value.attributes) {
    // Each char becomes one UTF-16 unit, which is right for ASCII text only.
    result += item(83, text({name.begin(), name.end()})) +
              item(84, text({content.begin(), content.end()}));
  }
  return result + item(254, "");
}

std::string wire::hex(const std::string& bytes) {
  std::string result;
  for (const char byte : bytes) {
    // The mask also removes the sign bits that the shift brings in where char is signed: E9 still
    // gives 14, the digit E.
    result += "0123456789ABCDEF"[byte >> 4 & 15];
    result += "0123456789ABCDEF"[byte & 15];
  }
  return result;
}

namespace {

constexpr char kTlv[] = "application/x-tlv";

/// The values of a query's items, by tag.
std::map<int, std::string> items_of(const std::string& query) {
  std::string bytes;
  // Two hex digits make a byte, and an odd digit at the end is ignored.
  for (std::size_t i = 0; i + 1 < query.size(); i += 2)
    bytes += static_cast<char>(std::stoi(query.substr(i, 2), nullptr, 16));
  std::map<int, std::string> items;
  for (std::size_t i = 0; i + 3 <= bytes.size();) {
    const auto byte = [&](std::size_t offset) {
      return static_cast<unsigned char>(bytes[i + offset]);
    };
    // The inverse of the length in wire::item(): 2C 01 is 44 + 256 = 300. A length past the end
    // takes what is left and ends the loop, and a repeated tag keeps its last value.
    const std::size_t length = byte(1) + 256u * byte(2);
    items[byte(0)] = bytes.substr(i + 3, length);
    i += 3 + length;
  }
  return items;
}

// Undoes wire::number() by starting at the last, highest byte: 2C 01 gives 1, then 1 * 256 + 44 =
// 300. Empty bytes give 0, so an item missing from a query counts as 0.
std::size_t number_of(const std::string& bytes) {
  std::size_t value = 0;
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte)
    value = value * 256 + static_cast<unsigned char>(*byte);
  return value;
}

// The four parts go out under the tags 40 to 43.
std::string version_items(const Version& version) {
  std::string items;
  for (int part = 0; part < 4; ++part) items += wire::item(40 + part, wire::number(version[part]));
  return items;
}

std::string type_by_extension(const std::string& name) {
  if (name.ends_with(".zip")) return "application/zip";
  if (name.ends_with(".xml")) return "application/xml";
  if (name.ends_with(".sis")) return "application/vnd.symbian.install";
  return "application/octet-stream";
}

/// Runs a server on its own thread for as long as it lives.
class Listening {
 public:
  explicit Listening(httplib::Server& server) : server_(server) {
    // With several workers a stalled answer does not hold up the requests beside it. The server
    // deletes the pool itself.
    server.new_task_queue = [] { return new httplib::ThreadPool(4); };
    server.set_tcp_nodelay(true);
    // httplib would share the port, and two servers could then be given the same one.
    server.set_socket_options([](int) {});
    port = server.bind_to_any_port("127.0.0.1");
    // The port is bound before the thread starts, so it is final from here on. The wait that
    // follows makes sure the server runs before anyone can stop it.
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
  ~Listening() {
    // Makes listen_after_bind() return; without it the join would wait for ever.
    server_.stop();
    thread_.join();
  }

  int port;

 private:
  httplib::Server& server_;
  std::thread thread_;
};

struct Answer {
  // Shared, so that a large file is not copied for each request, and an answer on its way keeps
  // its bytes when the test replaces the file.
  std::shared_ptr<const std::string> body;
  std::string content_type;
  int status = 200;
};

Answer answer_with(std::string body, std::string content_type, int status = 200) {
  return {std::make_shared<std::string>(std::move(body)), std::move(content_type), status};
}

}  // namespace

struct ContentServer::State {
  Answer find_answer(const std::string& path, Request& request);
  void handle(const httplib::Request& http_request, httplib::Response& response);
  void send_half(httplib::Response& response, const Answer& answer, bool stall,
                 std::function<void()> action);

  // Guards the tables, the request list and the resume count, which the test and the server's
  // workers both use.
  std::mutex mutex;
  std::condition_variable resumed;
  int resume_count = 0;
  std::map<std::string, std::vector<Record>> packages;
  std::map<std::string, Answer> files;
  Version version{};
  std::vector<Version> features;
  std::function<int(const std::string&)> sensor_status;
  std::map<std::string, Fault> faults;
  std::map<std::string, std::function<void()>> actions;
  std::vector<Request> requests;

  // Members are destroyed in reverse order: first the listening thread ends, then the server goes,
  // and only then the tables that its handlers read.
  httplib::Server server;
  std::optional<Listening> listening;
};

// Runs with the mutex held. It also sets the request's name, the key that requests(), fail() and
// when_asked() go by: a file's or package's own name, or a fixed word for a service.
Answer ContentServer::State::find_answer(const std::string& path, Request& request) {
  request.name = path.substr(path.rfind('/') + 1);
  // Searched for anywhere in the path, because a request sent through a proxy names the whole URL.
  if (path.find("/files/") != std::string::npos) {
    const auto file = files.find(request.name);
    return file == files.end() ? answer_with("no such file", "text/html", 404) : file->second;
  }
  auto items = items_of(request.query);
  std::string body;
  if (request.name == "pg") {
    // Cuts the value at its first zero byte, so the terminator does not become part of the key.
    request.name = items[65].c_str();
    const std::vector<Record>& records = packages[request.name];
    // Item 49 is the first record wanted and item 3 the number of them: 10 and 5 give the records
    // 10 to 14. Past the end the page has only its closing item.
    const std::size_t offset = number_of(items[49]);
    for (std::size_t i = offset; i < std::min(records.size(), offset + number_of(items[3])); ++i)
      body += wire::record(records[i]);
    return answer_with(body + wire::item(0, ""), kTlv);
  }
  if (request.name == "vt") {
    // The same service answers two questions: with item 3 in the query it lists the features,
    // without it the version. Both go out as hex digits.
    request.name = items.contains(3) ? "features" : "version";
    for (const Version& feature : features) body += version_items(feature) + wire::item(254, "");
    return answer_with(wire::hex(items.contains(3) ? body : version_items(version)), kTlv);
  }
  if (request.name == "qb")
    return request.name = "header", answer_with(kHeader, "application/x-hdr");
  if (request.name == "ct") return request.name = "tree", answer_with(kTree, kTlv);
  if (request.name != "tp") return answer_with("no such service", "text/html", 404);
  request.name = "sensor";
  // The text is the same each time, so a test can build it again to compare. The status can depend
  // on the posted body.
  return answer_with(noise(100'000, 1), "text/plain",
                     sensor_status ? sensor_status(request.body) : 200);
}

void ContentServer::State::handle(const httplib::Request& http_request,
                                  httplib::Response& response) {
  const std::string& target = http_request.target;
  // The query starts after the first question mark. Without one, min() gives the last index and
  // the added 1 the end, so the query is empty.
  Request request{.name = "",
                  .target = target,
                  .host = http_request.get_header_value("Host"),
                  .query = target.substr(std::min(target.find('?'), target.size() - 1) + 1),
                  .headers = {http_request.headers.begin(), http_request.headers.end()},
                  .body = http_request.body};
  std::unique_lock lock(mutex);
  Answer answer = find_answer(http_request.path, request);
  // Works on copies, so the checks below need no lock, and a resume() made by the action does not
  // change what this request gets.
  const auto is = [name = request.name, faults = faults](Fault kind) {
    return faults.contains(name) && faults.at(name) == kind;
  };
  const std::function<void()> action = actions[request.name];
  requests.push_back(request);
  // Released before the action runs, since that may call resume() or another method that takes
  // this mutex. The request is already recorded by then.
  lock.unlock();

  // A stalled answer runs its action later, in send_half(), once its first half is out.
  if (action && !is(Fault::Stall)) action();
  if (is(Fault::NotFound)) answer = answer_with("an error page", answer.content_type, 404);
  if (is(Fault::WrongType)) answer.content_type = "text/html";
  if (is(Fault::Corrupt)) {
    std::string body = *answer.body;
    // One flipped bit leaves the length as it was, so only a digest shows the damage. The change
    // is made to a copy, because the stored body is shared.
    body[body.size() / 2] ^= 1;
    answer = answer_with(body, answer.content_type);
  }
  response.status = answer.status;
  if (is(Fault::Cut) || is(Fault::Stall))
    return send_half(response, answer, is(Fault::Stall), action);
  if (answer.body->empty()) return response.set_content("", answer.content_type);
  response.set_content_provider(
      answer.body->size(), answer.content_type,
      [body = answer.body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // At most 1 MiB at a time; httplib calls again with the next offset until the whole body
        // is out.
        return sink.write(body->data() + offset, std::min<std::size_t>(length, 1 << 20));
      });
}

// The provider is called once for each half. The full length has been announced, so a client can
// tell that an answer which ends after the first half is cut short.
void ContentServer::State::send_half(httplib::Response& response, const Answer& answer, bool stall,
                                     std::function<void()> action) {
  const auto provide = [=, this, body = answer.body](std::size_t offset, std::size_t length,
                                                     httplib::DataSink& sink) {
    // Rounded up: 5 bytes are sent as 3 and 2. A body of one byte goes out whole here, so neither
    // fault shows on it.
    if (offset == 0) return sink.write(body->data(), (length + 1) / 2);
    if (!stall) return false;
    std::unique_lock lock(mutex);
    // Read before the action runs. If the action itself calls resume(), the count has moved on and
    // the loop below ends at once.
    const int before = resume_count;
    lock.unlock();
    if (action) action();
    lock.lock();
    // Also ends when the client has gone. Nothing signals that, so the wait wakes up every 20 ms
    // to look.
    while (resume_count == before && sink.is_writable())
      resumed.wait_for(lock, std::chrono::milliseconds(20));
    lock.unlock();
    return sink.write(body->data() + offset, length);
  };
  response.set_content_provider(answer.body->size(), answer.content_type, provide);
}

ContentServer::ContentServer() : state_(std::make_unique<State>()) {
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    state_->handle(request, response);
  };
  state_->server.Get(".*", handler).Post(".*", handler);
  // Comes last, since requests can arrive from here on and need the handlers.
  state_->listening.emplace(state_->server);
}

ContentServer::~ContentServer() {
  // Stalled answers must be let go first, or stopping the server would wait for their workers.
  resume();
  state_->listening.reset();
}

int ContentServer::port() const {
  return state_->listening->port;
}

std::wstring ContentServer::root() const {
  return L"localhost:" + std::to_wstring(port());
}

std::string ContentServer::url_of(const std::string& file_name) const {
  return "http://localhost:" + std::to_string(port()) + "/files/" + file_name;
}

void ContentServer::set_package(const std::string& name, std::vector<Record> records) {
  const std::lock_guard lock(state_->mutex);
  state_->packages[name] = std::move(records);
}

void ContentServer::edit_record(const std::string& package, std::uint32_t id,
                                const Attributes& changes) {
  const std::lock_guard lock(state_->mutex);
  for (Record& record : state_->packages[package]) {
    if (record.id != id) continue;
    // Attributes that are not named in the changes keep their values, and new names are added.
    for (const auto& [name, value] : changes) record.attributes[name] = value;
  }
}

std::string ContentServer::set_file(const std::string& name, std::string bytes,
                                    const std::string& content_type) {
  const std::lock_guard lock(state_->mutex);
  state_->files[name] =
      answer_with(std::move(bytes), content_type.empty() ? type_by_extension(name) : content_type);
  return url_of(name);
}

// Stores the file and returns the attributes that describe it. Size and digest are taken from the
// same bytes, so they match what is served until a fault is set; the content size is the caller's
// word.
Attributes ContentServer::offer(const std::string& type, const std::string& file_name,
                                const std::string& bytes, std::uint64_t content_size) {
  return {{"Type", type},
          {"File", set_file(file_name, bytes)},
          {"MD5", md5_of(bytes)},
          {"ByteSize", std::to_string(bytes.size())},
          {"ContentSize", std::to_string(content_size)}};
}

void ContentServer::set_version(Version version, std::vector<Version> features) {
  const std::lock_guard lock(state_->mutex);
  state_->version = version;
  state_->features = std::move(features);
}

void ContentServer::set_sensor_status(std::function<int(const std::string&)> status) {
  const std::lock_guard lock(state_->mutex);
  state_->sensor_status = std::move(status);
}

void ContentServer::fail(const std::string& name, Fault fault) {
  const std::lock_guard lock(state_->mutex);
  // A name has one fault at a time, which stays for all its requests until resume().
  state_->faults[name] = fault;
}

void ContentServer::when_asked(const std::string& name, std::function<void()> action) {
  const std::lock_guard lock(state_->mutex);
  state_->actions[name] = std::move(action);
}

// Clears the faults and actions of all names, not just the stalled one. The raised count is what
// waiting answers look for; the notification only wakes them sooner.
void ContentServer::resume() {
  const std::lock_guard lock(state_->mutex);
  state_->faults.clear();
  state_->actions.clear();
  ++state_->resume_count;
  state_->resumed.notify_all();
}

std::vector<ContentServer::Request> ContentServer::requests(const std::string& name) const {
  const std::lock_guard lock(state_->mutex);
  // A copy made under the lock, in order of arrival, which the caller can read while the server
  // goes on. Earlier requests stay in the list after resume().
  std::vector<Request> named = state_->requests;
  std::erase_if(named, [&](const Request& request) { return request.name != name; });
  return named;
}

// The order matters: the listening thread is destroyed before the server it refers to.
struct UntrustedServer::State {
  std::unique_ptr<httplib::SSLServer> server;
  std::optional<Listening> listening;
};

UntrustedServer::UntrustedServer() : state_(std::make_unique<State>()) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* certificate = X509_new();
  // Valid from an hour ago until an hour from now, so that the dates give a client no reason to
  // refuse it.
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // The issuer is the certificate's own subject, so no known authority stands behind it.
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());
  state_->server = std::make_unique<httplib::SSLServer>(certificate, key);
  // The server's TLS context holds its own references by now, so these are given up here.
  X509_free(certificate);
  EVP_PKEY_free(key);

  state_->server->Get(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret", "text/plain");
  });
  state_->listening.emplace(*state_->server);
}

UntrustedServer::~UntrustedServer() = default;

std::string UntrustedServer::url() const {
  return "https://localhost:" + std::to_string(state_->listening->port) + "/file";
}

}  // namespace support
