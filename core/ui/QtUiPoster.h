// The GUI programs' way of handing audio events to the UI thread: a poster that queues tasks
// into the Qt event loop of a context object.
#pragma once

#include "platform/audio/UiEventQueue.h"

class QObject;

namespace lumetra {

// Tasks run in the thread of `context` (the main window, or the application); a task still
// queued when the context is destroyed is dropped.
UiPoster QtUiPoster(QObject* context);

}  // namespace lumetra
