// A build without a web engine SDK: there is never a runtime, so window creation takes the
// missing-runtime path.
#include "shell/win32/web_engine.h"

namespace velk::shell::win32 {
namespace {

class no_engine final : public web_engine {
 public:
  std::optional<std::string> runtime_version() override { return std::nullopt; }

  result<std::unique_ptr<web_view>> create_view(HWND /*parent*/, view_options /*options*/,
                                                view_callbacks /*callbacks*/) override {
    return error{"this build has no web engine"};
  }
};

}  // namespace

std::unique_ptr<web_engine> make_web_engine() {
  return std::make_unique<no_engine>();
}

}  // namespace velk::shell::win32
