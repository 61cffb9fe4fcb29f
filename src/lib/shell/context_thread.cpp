/*
 * Uses pthreads directly because std::thread has no way to set a stack size. The caller blocks
 * until the work is done, so the work may use the caller's locals.
 */
#include "lib/shell/context_thread.h"

#include <pthread.h>

#include <memory>

#include "platform/system/os_error.h"

namespace qiro::shell {

namespace {

void* context_thread_main(void* work) {
  // Linux allows 15 characters in a thread name; this one has 13.
  pthread_setname_np(pthread_self(), "build-context");
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

Result<void> run_on_context_thread(std::function<void()> work) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return make_error(os_error_text(error));
  // Destroys the attributes on every return from here on, including the failures.
  std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)> attributes_guard(&attributes, pthread_attr_destroy);
  if (int error = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes); error != 0) {
    return make_error(os_error_text(error));
  }
  pthread_t thread;
  // Passing the address of the local work is enough, since the join below keeps this frame alive
  // until the thread ends.
  if (int error = pthread_create(&thread, &attributes, context_thread_main, &work); error != 0) {
    return make_error(os_error_text(error));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace qiro::shell
