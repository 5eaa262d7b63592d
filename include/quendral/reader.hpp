// libquendral: reading QUENDRAL help files, the C++ interface.
//
// A thin layer over quendral/reader.h, all of it in this header: the library
// exports only the C functions, whose ABI does not depend on the compiler or
// its standard library, and this layer adds value types, RAII and callables.
// No function throws but those of the standard library (std::bad_alloc);
// exceptions that a caller's function throws stop the reading and are
// thrown again from the call that ran it.
//
// Example: print the block "intro" of topics.hlp.
//
//   quendral::reader::Error error;
//   auto help = quendral::reader::HelpFile::open("topics.hlp", &error);
//   if (!help) return std::cerr << error.message << '\n', 1;
//   if (auto block = help.find("intro"))
//     help.read_lines(*block, [](std::string_view line) { std::cout << line << '\n'; });
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quendral/reader.h"

namespace quendral::reader {

// Why a call failed; `status` is QUENDRAL_OK when it did not.
struct Error {
  quendral_status status = QUENDRAL_OK;
  std::int64_t line = 0;  // the help file line at fault, 0 for none
  std::string message;
  explicit operator bool() const { return status != QUENDRAL_OK; }
};

struct Block {
  std::size_t number = 0;  // in index order, from 0
  std::string_view name;   // valid while its HelpFile is open
  std::int64_t start = 0;  // help file line of its first line
  std::int64_t lines = 0;  // line pieces, as the index counts them
};

struct Finding {
  std::int64_t line = 0;
  quendral_severity severity = QUENDRAL_ERROR;
  std::string text;
};

namespace detail {

inline Error take(quendral_status status, quendral_error* error) {
  Error taken;
  taken.status = status;
  if (error != nullptr) {
    taken.line = quendral_error_line(error);
    taken.message = quendral_error_message(error);
    quendral_error_free(error);
  } else if (status != QUENDRAL_OK) {
    taken.message = quendral_status_text(status);
  }
  return taken;
}

// Calls a C++ callable from C, keeping any exception it throws for later.
template <typename Function>
struct Trampoline {
  Function& function;
  std::exception_ptr thrown;

  static int text(void* self, const char* bytes, std::size_t size) {
    auto& me = *static_cast<Trampoline*>(self);
    try {
      using Result = decltype(me.function(std::string_view()));
      if constexpr (std::is_void_v<Result>) {
        me.function(std::string_view(bytes, size));
        return 0;
      } else {
        return me.function(std::string_view(bytes, size)) ? 0 : 1;
      }
    } catch (...) {
      me.thrown = std::current_exception();
      return 1;
    }
  }

  void rethrow() const {
    if (thrown) std::rethrow_exception(thrown);
  }
};

}  // namespace detail

inline std::string_view version() { return quendral_version(); }

// Text with its control bytes as \xHH escapes, safe to show on a terminal.
inline std::string shown(std::string_view text) {
  std::string out(text.size() + 1, '\0');
  std::size_t size = quendral_shown(text.data(), text.size(), out.data(), out.size());
  if (size >= out.size()) {
    out.assign(size + 1, '\0');
    quendral_shown(text.data(), text.size(), out.data(), out.size());
  }
  out.resize(size);
  return out;
}

// The same between single quotes, as messages quote names.
inline std::string quoted(std::string_view text) { return '\'' + shown(text) + '\''; }

// An open help file; move-only, closed with its last owner.
class HelpFile {
 public:
  HelpFile() = default;
  HelpFile(HelpFile&& other) noexcept : help_(std::exchange(other.help_, nullptr)) {}
  HelpFile& operator=(HelpFile&& other) noexcept {
    std::swap(help_, other.help_);
    return *this;
  }
  HelpFile(const HelpFile&) = delete;
  HelpFile& operator=(const HelpFile&) = delete;
  ~HelpFile() { quendral_close(help_); }

  // Empty (false) when the file does not open; `error`, if given, says why.
  static HelpFile open(const std::string& path, Error* error = nullptr) {
    return opened(
        [&](auto help, auto why) { return quendral_open(path.c_str(), help, why); },
        error);
  }
  static HelpFile open_fd(int fd, Error* error = nullptr) {
    return opened([&](auto help, auto why) { return quendral_open_fd(fd, help, why); },
                  error);
  }
  static HelpFile open_memory(std::string_view bytes, Error* error = nullptr) {
    return opened(
        [&](auto help, auto why) {
          return quendral_open_memory(bytes.data(), bytes.size(), help, why);
        },
        error);
  }

  explicit operator bool() const { return help_ != nullptr; }

  std::size_t size() const { return quendral_block_count(help_); }
  Block block(std::size_t number) const {
    std::size_t length = 0;
    const char* name = quendral_block_name(help_, number, &length);
    return {number, name ? std::string_view(name, length) : std::string_view(),
            quendral_block_start(help_, number), quendral_block_lines(help_, number)};
  }
  std::vector<Block> blocks() const {
    std::vector<Block> all;
    for (std::size_t i = 0; i < size(); ++i) all.push_back(block(i));
    return all;
  }

  // The line an editor shows for a help file line, -1 when there is none.
  std::int64_t editor_line(std::int64_t line) const {
    return quendral_editor_line(help_, line);
  }

  // The first block with exactly this name.
  std::optional<Block> find(const std::string& name) const {
    std::size_t number = 0;
    if (quendral_find(help_, name.c_str(), &number) != QUENDRAL_OK) return std::nullopt;
    return block(number);
  }
  // Blocks with names close to `name`, best first.
  std::vector<Block> close_names(const std::string& name) const {
    std::size_t numbers[QUENDRAL_CLOSE_NAMES_MAX];
    std::size_t found =
        quendral_close_names(help_, name.c_str(), numbers, QUENDRAL_CLOSE_NAMES_MAX);
    std::vector<Block> close;
    for (std::size_t i = 0; i < found; ++i) close.push_back(block(numbers[i]));
    return close;
  }

  // Each line of the block without its line end, to `line`, which takes a
  // std::string_view and returns nothing, or false to stop.
  template <typename Function>
  Error read_lines(const Block& block, Function&& line, unsigned flags = 0) const {
    detail::Trampoline<Function> trampoline{line, nullptr};
    quendral_error* error = nullptr;
    quendral_status status =
        quendral_read_block(help_, block.number, flags,
                            &detail::Trampoline<Function>::text, &trampoline, &error);
    // The error object freed first: the exception leaves nothing behind.
    Error taken = detail::take(status, error);
    trampoline.rethrow();
    return taken;
  }

  // The findings of the check, in line order; `status` (when given) gets
  // QUENDRAL_OK when none is an error.
  std::vector<Finding> check(quendral_status* status = nullptr) const {
    std::vector<Finding> findings;
    quendral_status checked = quendral_check(
        help_,
        [](void* out, std::int64_t line, quendral_severity severity, const char* text,
           std::size_t size) {
          try {
            static_cast<std::vector<Finding>*>(out)->push_back(
                {line, severity, std::string(text, size)});
            return 0;
          } catch (...) {
            return 1;
          }
        },
        &findings);
    if (status != nullptr) *status = checked;
    return findings;
  }

 private:
  template <typename Open>
  static HelpFile opened(Open open, Error* error) {
    HelpFile file;
    quendral_error* why = nullptr;
    quendral_status status = open(&file.help_, error ? &why : nullptr);
    if (error != nullptr) *error = detail::take(status, why);
    return file;
  }

  quendral_help_file* help_ = nullptr;
};

// The help source that builds the help file at `path` again, in pieces to
// `write` (a callable as for read_lines). QUENDRAL_NO_SOURCE when none does:
// `write` then had the body as it stands.
template <typename Function>
Error source(const std::string& path, Function&& write) {
  detail::Trampoline<Function> trampoline{write, nullptr};
  quendral_error* error = nullptr;
  quendral_status status = quendral_source(
      path.c_str(), &detail::Trampoline<Function>::text, &trampoline, &error);
  // The error object freed first: the exception leaves nothing behind.
  Error taken = detail::take(status, error);
  trampoline.rethrow();
  return taken;
}

template <typename Function>
Error source_of_memory(std::string_view bytes, Function&& write) {
  detail::Trampoline<Function> trampoline{write, nullptr};
  quendral_error* error = nullptr;
  quendral_status status =
      quendral_source_memory(bytes.data(), bytes.size(),
                             &detail::Trampoline<Function>::text, &trampoline, &error);
  // The error object freed first: the exception leaves nothing behind.
  Error taken = detail::take(status, error);
  trampoline.rethrow();
  return taken;
}

}  // namespace quendral::reader
