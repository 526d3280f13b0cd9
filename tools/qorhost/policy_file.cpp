#include "policy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <system_error>
#include <vector>

namespace {

constexpr size_t chunk_size = size_t{64} << 10;

std::string SystemReason(const char* what, int error) {
  return std::string(what) + ": " + std::error_code(error, std::generic_category()).message();
}

// Counts the elements of the text's arrays until they pass the limit. What is no JSON is
// left to the document storage's strict parser, which says where and why.
class ElementCount final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return Element(); }
  bool boolean(bool) override { return Element(); }
  bool number_integer(number_integer_t) override { return Element(); }
  bool number_unsigned(number_unsigned_t) override { return Element(); }
  bool number_float(number_float_t, const string_t&) override { return Element(); }
  bool string(string_t&) override { return Element(); }
  bool binary(binary_t&) override { return Element(); }
  bool start_object(std::size_t) override {
    const bool more = Element();
    in_array_.push_back(false);
    return more;
  }
  bool key(string_t&) override { return true; }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override {
    const bool more = Element();
    in_array_.push_back(true);
    return more;
  }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool over_limit() const { return count_ > policy_element_limit; }

 private:
  bool Element() {
    if (!in_array_.empty() && in_array_.back()) ++count_;
    return !over_limit();
  }
  bool Close() {
    in_array_.pop_back();
    return true;
  }

  std::size_t count_ = 0;
  std::vector<bool> in_array_;
};

// Closes the descriptor whichever way the read ends.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Appends what the descriptor holds, stopping once the text passes the limit; empty when
// the read succeeded, else why it failed.
std::string ReadBounded(int fd, std::string& text) {
  while (text.size() <= policy_size_limit) {
    const size_t at = text.size();
    text.resize(at + chunk_size);
    const ssize_t got = ::read(fd, text.data() + at, chunk_size);
    if (got < 0) {
      const int error = errno;
      text.resize(at);
      if (error == EINTR) continue;
      return SystemReason("cannot be read", error);
    }
    text.resize(at + static_cast<size_t>(got));
    if (got == 0) break;
  }
  return {};
}

std::string Refusal(int fd, std::string& text) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return SystemReason("cannot be read", errno);
  if (S_ISDIR(status.st_mode)) return "is a directory";
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode))
    return "is neither a regular file nor a stream";
  // A regular file tells its size; a stream is read until it passes the limit.
  if (S_ISREG(status.st_mode) && static_cast<uintmax_t>(status.st_size) > policy_size_limit)
    return std::string("is larger than ") + policy_size_limit_text;
  if (std::string failed = ReadBounded(fd, text); !failed.empty()) return failed;
  if (text.size() > policy_size_limit) return std::string("is larger than ") + policy_size_limit_text;
  if (text.empty()) return "is empty";
  // The JSON reader would stop at the first NUL and take what precedes it for the whole.
  if (const size_t nul = text.find('\0'); nul != std::string::npos)
    return "holds a NUL byte at offset " + std::to_string(nul);
  ElementCount elements;
  nlohmann::json::sax_parse(text, &elements);
  if (elements.over_limit()) return std::string("holds more than ") + policy_element_limit_text + " list elements";
  return {};
}

}  // namespace

PolicyFile ReadPolicyFile(const std::filesystem::path& path) {
  PolicyFile file;
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    file.refusal = SystemReason("cannot be opened", errno);
    return file;
  }
  file.refusal = Refusal(fd.get(), file.text);
  if (!file.refusal.empty()) file.text = std::string();
  return file;
}
