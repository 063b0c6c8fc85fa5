#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace velmora::FirstFrame {

// Work that the window's first frame need not wait for. Only a cold start holds it back; anywhere
// else, tests and tools included, it runs at once.

// From now on afterwards() queues its work: called before the window's contents are made.
void hold();
// Ends the hold once `window` has painted and shown its first frame. A window destroyed before that
// ends it without running the queued work.
void releaseAfterFirstFrame(QWidget& window);
// True while a hold is in force.
bool pending();
// Runs `work` now, or, during a hold, on the event-loop turn after the first frame (in the order
// queued); dropped when `context` is gone by then.
void afterwards(QObject* context, std::function<void()> work);

} // namespace velmora::FirstFrame
