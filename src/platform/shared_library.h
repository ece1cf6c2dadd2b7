#pragma once
// A shared library loaded by path (dlopen) for the life of the object, with typed look-ups of
// its exports. Qt-free.

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace pelorin {

class SharedLibrary {
 public:
  // Loads the library; check loaded() (error() says why not).
  explicit SharedLibrary(const std::filesystem::path& path)
      : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      const char* why = dlerror();
      error_ = why != nullptr ? why : "dlopen failed";
    }
  }
  ~SharedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  [[nodiscard]] bool loaded() const { return handle_ != nullptr; }
  [[nodiscard]] const std::string& error() const { return error_; }

  // The export `name` as a function pointer of type F, or nullptr.
  template <typename F>
  [[nodiscard]] F symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    void* p = dlsym(handle_, name);
    // POSIX guarantees a data pointer from dlsym converts to a function pointer.
    return reinterpret_cast<F>(p);
  }

 private:
  void* handle_;
  std::string error_;
};

}  // namespace pelorin
