#pragma once
// The program's side of the X selections (CLIPBOARD and PRIMARY), on a connection and a thread
// of its own: the thread owns the selections, answers every request for them (large texts in
// INCR pieces) and reads other programs' selections, so that none of it waits for the GTK main
// loop, which is blocked while a capture or paste runs.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/x11/x11_served_connection.hpp"

namespace kestro::x11 {

// A window property as read: its type, its format (8, 16 or 32 bits a unit) and its bytes.
struct Property {
  Atom type = None;
  int format = 0;
  std::string data;
};

enum class Selection { Clipboard, Primary };

struct SelectionContent {
  std::string text;  // UTF-8
  // Served as x-kde-passwordManagerHint = "secret": clipboard managers then keep the text out of
  // their history.
  bool password_hint = false;
};

class SelectionThread {
 public:
  // Opens its own connection to $DISPLAY; nothing when that fails.
  static std::unique_ptr<SelectionThread> start();
  ~SelectionThread();
  SelectionThread(const SelectionThread&) = delete;
  SelectionThread& operator=(const SelectionThread&) = delete;

  // The window that owns the program's selections.
  Window window() const { return window_; }
  // Takes the selection with this content; false when the server did not hand it over.
  bool own(Selection selection, SelectionContent content);
  // The selection's text, from whichever program owns it.
  Result<std::string> read(Selection selection);
  // Goes up by one every time the clipboard changes hands or content.
  std::uint64_t clipboard_changes() const { return clipboard_changes_.load(); }
  // Goes up by one every time a program takes the primary selection, also anew while it holds it
  // (gvim does when its Visual mode ends). Counted as the server reports it: settle() first.
  std::uint64_t primary_changes() const { return primary_changes_.load(); }

  // The windows through which other programs asked for the clipboard content held now (any
  // request: its list of formats, say), and those through which they took its text. Programs ask
  // through windows of their own, not the ones the user sees. Emptied when the content changes.
  struct ClipboardRequests {
    std::vector<Window> asked;
    std::vector<Window> took_text;
  };
  ClipboardRequests clipboard_requests();
  // Waits until a requestor that `is_of_program` accepts has taken the text held now, or the
  // deadline; answers whether one has.
  bool wait_clipboard_taken(const std::function<bool(Window)>& is_of_program,
                            std::chrono::steady_clock::time_point deadline);
  // Handles every request the server had queued for this thread by the time of the call.
  void settle();

 private:
  struct Owned {
    SelectionContent content;
    Time since = CurrentTime;
  };
  // One large answer going out in pieces.
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string data;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point last_activity;
  };

  explicit SelectionThread(std::unique_ptr<ServedConnection> connection);
  // Reads what arrived and ends idle transfers; answers how long the thread may sleep.
  int serve_round();
  // Runs work on the thread and waits for its answer.
  template <class T>
  std::optional<T> on_thread(std::function<T()> work);

  void handle(const XEvent& event);
  void serve(const XSelectionRequestEvent& request);
  void continue_transfer(const XPropertyEvent& event);
  void expire_transfers();
  std::optional<XEvent> wait_for(const std::function<bool(const XEvent&)>& match,
                                 std::chrono::steady_clock::time_point deadline);
  Time server_time();
  bool own_now(Selection selection, SelectionContent content);
  Result<std::string> read_now(Selection selection);
  // An INCR answer's pieces joined, with the type and format of its pieces.
  Result<Property> receive_incremental(Atom property);
  // An answer's bytes as UTF-8 text; nothing when its type is no text this program reads.
  std::optional<std::string> text_of(const Property& answer) const;
  std::optional<Owned>& owned(Atom selection);
  Atom atom_of(Selection selection) const;

  std::unique_ptr<ServedConnection> connection_;
  Display* display_;
  Window window_ = None;
  int xfixes_event_base_ = -1;
  std::size_t incr_threshold_ = 0;
  Atom clipboard_, primary_, targets_, timestamp_, multiple_, incr_, utf8_string_, text_,
      text_plain_utf8_, password_hint_, transfer_property_, spare_transfer_property_,
      time_property_;

  std::atomic<std::uint64_t> clipboard_changes_{0};
  std::atomic<std::uint64_t> primary_changes_{0};

  void note_clipboard_request(Window requestor, bool text);
  std::mutex requests_lock_;
  std::condition_variable text_taken_;
  ClipboardRequests clipboard_requests_;

  // Touched on the thread only.
  std::optional<Owned> owned_clipboard_;
  std::optional<Owned> owned_primary_;
  std::vector<Transfer> transfers_;
  // The last request for another program's selection that was not answered within the limit.
  struct Unanswered {
    Atom selection;
    Window owner;
    Atom property;
    std::chrono::steady_clock::time_point since;
  };
  std::optional<Unanswered> unanswered_;
};

}  // namespace kestro::x11
