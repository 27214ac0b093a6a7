// Prints what the web-engine layer puts into pages, for the script test run by Node on Linux:
//   bridge <server>        the bridge script as registered (top-frame guard included)
//   entry <key>            the command channel's entry script as registered
//   answer <source> <key>  the host's answer to the message read from standard input
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "main/bridge_script.h"
#include "main/navigation_filter.h"
#include "shell/win32/webview2/command_channel.h"
#include "shell/win32/webview2/page_scripts.h"

int main(int argc, char** argv) {
  using namespace velk::shell::win32;
  const std::string_view what = argc > 1 ? argv[1] : "";
  std::string out;
  if (what == "bridge" && argc == 3) {
    // As the Windows program registers it.
    auto script = velk::app::bridge_script(argv[2], velk::app::SENTINEL_HOST,
                                           velk::app::bridge_route::host_message);
    if (!script) {
      return 2;
    }
    out = top_frame_only(*script);
  } else if (what == "press" && argc == 2) {
    out = top_frame_only(press_script());
  } else if (what == "entry" && argc == 3) {
    out = top_frame_only(channel_entry_script(argv[2]));
  } else if (what == "answer" && argc == 4) {
    const std::string message{std::istreambuf_iterator<char>(std::cin), {}};
    out = answer_message(message, argv[2], argv[3]);
  } else {
    (void)std::fputs("usage: webview2_page_tool bridge SERVER | entry KEY | answer SOURCE KEY\n",
                     stderr);
    return 2;
  }
  // A short write would hand the test half a script.
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
