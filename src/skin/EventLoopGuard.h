#pragma once

// An exception that a handler of the event loop lets through (a file that could not be read,
// memory that ran out while reading one) ends that handler, not the program: the application
// object catches it where Qt delivers the event (SkinQtApplication), logs it, hands it to the
// program's reaction on the UI thread, and the loop carries on with the next event.

#include <functional>
#include <string>

namespace zorv {

// What the program does with such an exception, on the UI thread, after the event loop took it
// (the main window tells the user in a box). Empty: the log line alone.
using EventExceptionHandler = std::function<void(const std::string& what)>;
// Sets the reaction; gives back the one it replaces.
EventExceptionHandler SetEventExceptionHandler(EventExceptionHandler handler);

}  // namespace zorv
