#include "core/ui/QtUiPoster.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace lumetra {
namespace {

// Qt guards its queue of posted calls with locks of its own that ThreadSanitizer does not see
// (Qt is not built with it): the post and the delivery are marked as the hand-off they are,
// keyed on the receiving object.
void HandedOver(QObject* context) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(context);
#else
  (void)context;
#endif
}

void TakenOver(QObject* context) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(context);
#else
  (void)context;
#endif
}

}  // namespace

void PostToContext(QObject* context, std::function<void()> task) {
  if (context == nullptr) return;
  HandedOver(context);
  QMetaObject::invokeMethod(
      context,
      [context, task = std::move(task)] {
        TakenOver(context);
        task();
      },
      Qt::QueuedConnection);
}

UiPoster QtUiPoster(QObject* context) {
  return [target = QPointer<QObject>(context)](std::function<void()> task) {
    // QPointer is only read here, never dereferenced off its thread: invokeMethod checks the
    // context again when the queued call is delivered.
    PostToContext(target.data(), std::move(task));
  };
}

}  // namespace lumetra
