#pragma once
// The accessibility port: what the desktop's accessibility service says about the widget that
// has the keyboard focus inside a program's windows. A terminal widget says it is a terminal and
// an editor's text view that it is text, whatever program they sit in, so this is how an editor
// with a terminal panel is told from a terminal. Every question is bounded in time: a program
// that does not answer costs a short wait and no answer, never a hung caller.

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "platform/desktop.hpp"

namespace kestro {

// The kind of widget that has the keyboard focus.
enum class FocusedRole {
  Terminal,  // a terminal widget: keys go to the program running in it
  Text,      // a text field or text view, editable or not
  Other,     // anything else: a button, a list, a drawing area
};

// An object of the accessibility service, kept to ask it for its text later.
struct AccessibleObject {
  std::string bus_name;
  std::string path;
  bool operator==(const AccessibleObject&) const = default;
};

struct FocusedWidget {
  FocusedRole role = FocusedRole::Other;
  std::string role_name;  // the service's own word for the role, for the log ("push button")
  AccessibleObject object;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // The widget that has the keyboard focus in the windows of the process, or why there is none
  // to tell: no accessibility service runs, the process does not publish itself there, none of
  // its windows is active (nothing in it has the focus), or it did not answer in time.
  virtual Result<FocusedWidget> focused_widget(ProcessId process) = 0;

  // The text right before the object's caret, at most `count` characters (fewer where the text
  // begins sooner), or why it cannot be read.
  virtual Result<std::string> text_before_caret(const AccessibleObject& object,
                                                std::uint32_t count) = 0;
  // Whether an earlier question is still out: its answer was not given in time and the program
  // is still working on it (a program just started builds its accessible objects first). Asked
  // again once this is false, the program answers at once.
  virtual bool still_answering() { return false; }
};

}  // namespace kestro
