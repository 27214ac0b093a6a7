/*
 * Runs a job on a pthread with a chosen stack size and blocks the caller until it ends.
 */
#include "platform/thread.h"

#include <pthread.h>

namespace velk::platform {

namespace {

void* thread_main(void* job) {
  (*static_cast<std::function<void()>*>(job))();
  return nullptr;
}

}  // namespace

bool run_on_thread(std::size_t stack_bytes, std::function<void()> job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  pthread_t thread{};
  const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       pthread_create(&thread, &attributes, thread_main, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    return false;
  }
  // The new thread reaches job through a pointer to this call's parameter, so returning before the
  // join would leave it dangling.
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace velk::platform
