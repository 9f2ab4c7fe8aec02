#include "core/ui/QtUiPoster.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#if defined(__SANITIZE_THREAD__)
#include <pthread.h>
#include <sanitizer/tsan_interface.h>
#include <sched.h>

#include <memory>
#include <utility>
#endif

namespace lumetra {

#if defined(__SANITIZE_THREAD__)
namespace {

// Qt hands a queued call to the receiving thread through locks ThreadSanitizer does not see (Qt
// is not built with it), so that it would take the task, and the storage Qt makes for the call,
// as shared without a lock. Under ThreadSanitizer the poster therefore marks the hand-off once
// invokeMethod has returned (the storage is made then), and the receiver, before it touches
// anything the poster made, waits for that mark (an instant) and takes the hand-off over. The
// flag and the poster's thread are read where ThreadSanitizer does not watch: only Qt's queue
// orders those reads, and the marked hand-off orders everything after them.
struct THandOff {
  std::function<void()> Task;
  pthread_t Poster = pthread_self();
  int Posted = 0;
};

void Run(THandOff* handOff, bool run) {
  __tsan_acquire(handOff);
  std::unique_ptr<THandOff> own(handOff);
  if (run) own->Task();
}

__attribute__((no_sanitize_thread)) void Take(THandOff* handOff, bool run) {
  // Dropped by invokeMethod on the posting thread itself: nothing to wait for.
  if (!pthread_equal(handOff->Poster, pthread_self()))
    while (__atomic_load_n(&handOff->Posted, __ATOMIC_ACQUIRE) == 0) sched_yield();
  Run(handOff, run);
}

__attribute__((no_sanitize_thread)) void MarkPosted(THandOff* handOff) {
  __atomic_store_n(&handOff->Posted, 1, __ATOMIC_RELEASE);
}

// What Qt stores and calls.
class TDelivery {
 public:
  explicit TDelivery(THandOff* handOff) : handOff_(handOff) {}
  TDelivery(TDelivery&& other) noexcept : handOff_(std::exchange(other.handOff_, nullptr)) {}
  TDelivery(const TDelivery&) = delete;
  TDelivery& operator=(const TDelivery&) = delete;
  TDelivery& operator=(TDelivery&&) = delete;
  __attribute__((no_sanitize_thread)) ~TDelivery() {
    if (handOff_ != nullptr) Take(handOff_, false);
  }
  __attribute__((no_sanitize_thread)) void operator()() {
    THandOff* handOff = handOff_;
    handOff_ = nullptr;
    if (handOff != nullptr) Take(handOff, true);
  }

 private:
  THandOff* handOff_;
};

}  // namespace

void PostToContext(QObject* context, std::function<void()> task) {
  if (context == nullptr) return;
  auto* handOff = new THandOff;
  handOff->Task = std::move(task);
  // A call refused at once was dropped, and its hand-off deleted, here.
  if (!QMetaObject::invokeMethod(context, TDelivery(handOff), Qt::QueuedConnection)) return;
  // Not touched after the mark: the receiver may delete it then.
  __tsan_release(handOff);
  MarkPosted(handOff);
}
#else
void PostToContext(QObject* context, std::function<void()> task) {
  if (context == nullptr) return;
  QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
}
#endif

UiPoster QtUiPoster(QObject* context) {
  return [target = QPointer<QObject>(context)](std::function<void()> task) {
    // QPointer is only read here, never dereferenced off its thread: invokeMethod checks the
    // context again when the queued call is delivered.
    PostToContext(target.data(), std::move(task));
  };
}

}  // namespace lumetra
