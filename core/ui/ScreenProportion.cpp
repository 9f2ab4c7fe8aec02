/*
 * Takes the primary screen's size in device pixels and passes it to the model's
 * DetectScreenProportion, giving 0 without a GUI application or screen.
 */
#include "core/ui/ScreenProportion.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/model/vx_SlideShow.h"

namespace lumetra {

int DetectScreenProportion() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  const QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return 0;
  const QSize size = s->size() * s->devicePixelRatio();
  return DetectScreenProportion(size.width(), size.height());
}

}  // namespace lumetra
