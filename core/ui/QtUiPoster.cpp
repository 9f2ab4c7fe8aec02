#include "core/ui/QtUiPoster.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace lumetra {

UiPoster QtUiPoster(QObject* context) {
  return [target = QPointer<QObject>(context)](std::function<void()> task) {
    // QPointer is only read here, never dereferenced off its thread: invokeMethod checks the
    // context again when the queued call is delivered.
    QObject* obj = target.data();
    if (obj == nullptr) return;
    QMetaObject::invokeMethod(obj, std::move(task), Qt::QueuedConnection);
  };
}

}  // namespace lumetra
