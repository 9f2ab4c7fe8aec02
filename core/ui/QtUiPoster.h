// The GUI programs' way of handing audio events to the UI thread: a poster that queues tasks
// into the Qt event loop of a context object.
#pragma once

#include <functional>

#include "platform/audio/UiEventQueue.h"

class QObject;

namespace lumetra {

// Tasks run in the thread of `context` (the main window, or the application); a task still
// queued when the context is destroyed is dropped.
UiPoster QtUiPoster(QObject* context);

// Queues task to run in the thread of context, from any thread (dropped when context goes
// first). Everything the posting thread did before is visible to the task: Qt's queue hands it
// over, and under ThreadSanitizer, which cannot see the locks inside Qt, the hand-off is also
// made visible to it.
void PostToContext(QObject* context, std::function<void()> task);

}  // namespace lumetra
