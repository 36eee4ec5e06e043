#include "skin/EventLoopGuard.h"

#include <exception>
#include <utility>

#include "platform/Log.h"
#include "skin/SkinQtApplication.h"
#include "skin/WindowImplBase.h"

namespace zorv {
namespace {

EventExceptionHandler& EventExceptionReaction() {
  static EventExceptionHandler handler;
  return handler;
}

void TakeEventException(const std::string& what) {
  LogError("an event handler ended with an exception (" + what + "); the program goes on");
  // Later, from the loop itself: the handler may open a box, and the event that threw may have
  // been delivered on another thread or inside a half-finished step of this one.
  PostToUiThread([what] {
    if (const EventExceptionHandler handler = EventExceptionReaction()) handler(what);
  });
}

}  // namespace

EventExceptionHandler SetEventExceptionHandler(EventExceptionHandler handler) {
  return std::exchange(EventExceptionReaction(), std::move(handler));
}

bool SkinQtApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    TakeEventException(e.what());
  } catch (...) {
    TakeEventException("an exception of unknown type");
  }
  return false;
}

}  // namespace zorv
