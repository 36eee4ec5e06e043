#pragma once

// What an apply run could not do, as data: the page that shows the run's end chooses the words
// from its language texts. Both device kinds report it the same way.

#include <string>
#include <string_view>

#include "platform/TextHelpers.h"

namespace zorv {

struct ApplyShortfall {
  // A setting did not reach the device: the device keeps its old stamp, so the next full apply
  // writes the slot again.
  bool notArrived = false;
  // The device does not take macros bound to its keys (too long for its bytes); their keys go
  // without a function.
  bool macrosNotTaken = false;
  std::string macroNames;  // the macros' names as the macro store lists them; may be empty

  bool Any() const { return notArrived || macrosNotTaken; }
  // The user's box text from the page's sentences: the macros' sentence ("%s": their names)
  // first, then the not-arrived one, a line each; empty when nothing fell short.
  std::u16string Words(std::u16string_view notArrivedText, std::u16string_view macrosNotTakenText) const {
    std::u16string text;
    if (macrosNotTaken) {
      text = macrosNotTakenText;
      if (const size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, Utf8ToUtf16(macroNames));
    }
    if (notArrived) text += (text.empty() ? u"" : u"\n") + std::u16string(notArrivedText);
    return text;
  }
  // One line for the log; empty when nothing fell short.
  std::string LogText() const {
    std::string text;
    if (macrosNotTaken) text = "macros not taken by the device: " + macroNames;
    if (notArrived) text += std::string(text.empty() ? "" : "; ") + "a setting did not reach the device";
    return text;
  }
};

}  // namespace zorv
