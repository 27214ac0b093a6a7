/*
 * Runs a job on a new thread with a stack of the requested size and blocks until it ends, so the
 * caller waits while it works. False means no thread started and the job never ran.
 */
#include "main/context_thread.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cstdint>
#include <utility>

namespace velk::app {

namespace {

#if defined(_WIN32)
unsigned __stdcall thread_main(void* job) {
  (*static_cast<std::function<void()>*>(job))();
  return 0;
}
#else
void* thread_main(void* job) {
  (*static_cast<std::function<void()>*>(job))();
  return nullptr;
}
#endif

}  // namespace

bool run_on_thread(std::size_t stack_bytes, std::function<void()> job) {
  // Points at this call's own parameter, which stays alive because both platforms wait for the
  // thread before returning true.
  void* argument = &job;
#if defined(_WIN32)
  // The size is the stack's reserve, not just its first commit.
  const std::uintptr_t handle =
      _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_main, argument,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    return false;
  }
  auto* thread = reinterpret_cast<HANDLE>(handle);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
#else
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  pthread_t thread{};
  // A stack size the system refuses, such as one below its minimum, short-circuits here, so no
  // thread is created.
  const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       pthread_create(&thread, &attributes, thread_main, argument) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
#endif
}

}  // namespace velk::app
