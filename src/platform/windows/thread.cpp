#include "platform/thread.h"

#include <process.h>
#include <windows.h>

#include <cstdint>

namespace velk::platform {

namespace {

unsigned __stdcall thread_main(void* job) {
  (*static_cast<std::function<void()>*>(job))();
  return 0;
}

}  // namespace

bool run_on_thread(std::size_t stack_bytes, std::function<void()> job) {
  // The size is the stack's reserve, not just its first commit.
  const std::uintptr_t handle =
      _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_main, &job,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    return false;
  }
  auto* thread = reinterpret_cast<HANDLE>(handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

}  // namespace velk::platform
