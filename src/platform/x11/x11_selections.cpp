#include "platform/x11/x11_selections.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "core/log_line.hpp"
#include "core/text.hpp"
#include "platform/x11/x_error_trap.hpp"

namespace kestro::x11 {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReadTimeout = std::chrono::milliseconds(1000);
// How long an owner that let a request go unanswered is not asked again: about one capture.
constexpr auto kUnansweredHold = std::chrono::milliseconds(2000);
// A large answer comes in pieces: each must come within the read's time limit of the one before
// (a big text from a busy program takes longer than that as a whole), all within this.
constexpr auto kIncrementalWholeLimit = std::chrono::seconds(8);
constexpr auto kTimestampTimeout = std::chrono::milliseconds(500);
// Longer than the longest read (its request, then a large answer's pieces).
constexpr auto kJobTimeout = std::chrono::milliseconds(10000);
constexpr auto kTransferIdleLimit = std::chrono::seconds(5);
constexpr std::size_t kIncrChunk = 64 * 1024;
constexpr std::size_t kIncrThresholdCap = 256 * 1024;

// Latin-1 for the STRING target: what Latin-1 cannot hold becomes '?'.
std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  for (char32_t c : decode_utf8(utf8)) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return out;
}

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  for (char c : latin1) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

// STRING is Latin-1, but programs that keep their text as the locale's bytes (Motif editors in a
// UTF-8 locale) send UTF-8 under that name. Latin-1 text that happens to be valid UTF-8 with
// letters beyond ASCII ("Ã©") is rare enough to read such a text as the UTF-8 it is.
std::string string_target_to_utf8(std::string_view data) {
  if (!find_utf8_problem(data)) return std::string(data);
  return latin1_to_utf8(data);
}

// Reads a whole property of our own window and deletes it (which tells an INCR owner to go on).
std::optional<Property> take_property(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType,
                                  &type, &format, &items, &after, &data);
  if (status != Success) return std::nullopt;
  Property taken;
  taken.type = type;
  taken.format = format;
  if (data != nullptr) {
    std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format) / 8;
    taken.data.assign(reinterpret_cast<char*>(data), items * unit);
    XFree(data);
  }
  return taken;
}

}  // namespace

std::unique_ptr<SelectionThread> SelectionThread::start() {
  auto connection = ServedConnection::open();
  if (connection == nullptr) return nullptr;
  return std::unique_ptr<SelectionThread>(new SelectionThread(std::move(connection)));
}

SelectionThread::SelectionThread(std::unique_ptr<ServedConnection> connection)
    : connection_(std::move(connection)), display_(connection_->display()) {
  install_error_handler();
  Window root = DefaultRootWindow(display_);
  window_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display_, window_, PropertyChangeMask);
  XStoreName(display_, window_, "Kestro selections");

  auto intern = [&](const char* name) { return XInternAtom(display_, name, False); };
  clipboard_ = intern("CLIPBOARD");
  primary_ = XA_PRIMARY;
  targets_ = intern("TARGETS");
  timestamp_ = intern("TIMESTAMP");
  multiple_ = intern("MULTIPLE");
  incr_ = intern("INCR");
  utf8_string_ = intern("UTF8_STRING");
  text_ = intern("TEXT");
  text_plain_utf8_ = intern("text/plain;charset=utf-8");
  password_hint_ = intern("x-kde-passwordManagerHint");
  transfer_property_ = intern("KESTRO_SELECTION");
  spare_transfer_property_ = intern("KESTRO_SELECTION_SPARE");
  time_property_ = intern("KESTRO_TIMESTAMP");

  long pid = static_cast<long>(getpid());
  XChangeProperty(display_, window_, intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);

  // Larger answers go in INCR pieces; the limit stays well inside what one request may carry.
  long max_request = XExtendedMaxRequestSize(display_);
  if (max_request == 0) max_request = XMaxRequestSize(display_);
  incr_threshold_ = std::min(static_cast<std::size_t>(max_request) * 4 - 1024, kIncrThresholdCap);

  int error_base = 0;
  if (XFixesQueryExtension(display_, &xfixes_event_base_, &error_base)) {
    for (Atom watched : {clipboard_, primary_}) {
      XFixesSelectSelectionInput(display_, window_, watched,
                                 XFixesSetSelectionOwnerNotifyMask |
                                     XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
    }
  } else {
    xfixes_event_base_ = -1;
  }
  XFlush(display_);
  // Errors on this connection (a requestor window that went away, say) are expected: the thread
  // traps them for its whole life; narrower traps inside take their own first.
  connection_->start([this] { return serve_round(); }, ServedConnection::Errors::TrappedForLife);
}

SelectionThread::~SelectionThread() {
  connection_->stop();
  XDestroyWindow(display_, window_);
}

template <class T>
std::optional<T> SelectionThread::on_thread(std::function<T()> work) {
  return connection_->call<T>(std::move(work), kJobTimeout);
}

SelectionThread::ClipboardRequests SelectionThread::clipboard_requests() {
  std::lock_guard guard(requests_lock_);
  return clipboard_requests_;
}

bool SelectionThread::wait_clipboard_taken(const std::function<bool(Window)>& is_of_program,
                                           Clock::time_point deadline) {
  std::unique_lock guard(requests_lock_);
  return text_taken_.wait_until(guard, deadline, [&] {
    return std::ranges::any_of(clipboard_requests_.took_text, is_of_program);
  });
}

void SelectionThread::settle() {
  on_thread<bool>([this] {
    XSync(display_, False);
    connection_->read_pending([this](XEvent& event) { handle(event); });
    return true;
  });
}

void SelectionThread::note_clipboard_request(Window requestor, bool text) {
  {
    std::lock_guard guard(requests_lock_);
    auto note = [&](std::vector<Window>& windows) {
      if (std::ranges::find(windows, requestor) == windows.end()) windows.push_back(requestor);
    };
    note(clipboard_requests_.asked);
    if (!text) return;
    note(clipboard_requests_.took_text);
  }
  text_taken_.notify_all();
}

bool SelectionThread::own(Selection selection, SelectionContent content) {
  auto owned = on_thread<bool>([this, selection, content = std::move(content)]() mutable {
    return own_now(selection, std::move(content));
  });
  return owned.value_or(false);
}

Result<std::string> SelectionThread::read(Selection selection) {
  auto text = on_thread<Result<std::string>>([this, selection] { return read_now(selection); });
  if (!text) return make_error("the selection thread did not answer");
  return std::move(*text);
}

int SelectionThread::serve_round() {
  connection_->read_pending([this](XEvent& event) { handle(event); });
  expire_transfers();
  return transfers_.empty() ? -1 : 1000;
}

std::optional<XEvent> SelectionThread::wait_for(const std::function<bool(const XEvent&)>& match,
                                                Clock::time_point deadline) {
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (match(event)) return event;
      handle(event);  // requests for our own selections are answered meanwhile
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
}

void SelectionThread::handle(const XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      serve(event.xselectionrequest);
      return;
    case SelectionClear: {
      auto& held = owned(event.xselectionclear.selection);
      if (held && (held->since == CurrentTime || event.xselectionclear.time >= held->since)) {
        held.reset();
      }
      return;
    }
    case PropertyNotify:
      if (event.xproperty.state == PropertyDelete) continue_transfer(event.xproperty);
      return;
    case SelectionNotify:
      // The owner that did not answer in time has answered now: it is asked again next time.
      if (unanswered_ && event.xselection.selection == unanswered_->selection &&
          (event.xselection.property == unanswered_->property ||
           event.xselection.property == None)) {
        unanswered_.reset();
      }
      return;
    default:
      break;
  }
  if (xfixes_event_base_ >= 0 && event.type == xfixes_event_base_ + XFixesSelectionNotify) {
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    // Our own changes are counted when they are made.
    if (notify.selection == clipboard_ && notify.owner != window_) ++clipboard_changes_;
    if (notify.selection == primary_ && notify.subtype == XFixesSetSelectionOwnerNotify) {
      ++primary_changes_;
    }
    // A program that takes a selection anew (a new copy) is asked anew.
    if (unanswered_ && unanswered_->selection == notify.selection) unanswered_.reset();
  }
}

std::optional<SelectionThread::Owned>& SelectionThread::owned(Atom selection) {
  return selection == clipboard_ ? owned_clipboard_ : owned_primary_;
}

Atom SelectionThread::atom_of(Selection selection) const {
  return selection == Selection::Clipboard ? clipboard_ : primary_;
}

void SelectionThread::serve(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display_;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = None;  // refused unless set below
  reply.xselection.time = request.time;

  bool ours = request.selection == clipboard_ || request.selection == primary_;
  const auto& held = ours ? owned(request.selection) : owned_primary_;
  bool in_time = held && (request.time == CurrentTime || held->since == CurrentTime ||
                          request.time >= held->since);
  // Obsolete clients name no property: the target's name is then the property.
  Atom property = request.property != None ? request.property : request.target;

  if (ours && in_time) {
    const SelectionContent& content = held->content;
    std::optional<std::pair<Atom, std::string>> answer;
    if (request.target == targets_) {
      std::vector<Atom> targets = {targets_,         timestamp_, utf8_string_,
                                   text_plain_utf8_, text_,      XA_STRING};
      if (content.password_hint) targets.push_back(password_hint_);
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets.data()),
                      static_cast<int>(targets.size()));
      reply.xselection.property = property;
    } else if (request.target == timestamp_) {
      long since = static_cast<long>(held->since);
      XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&since), 1);
      reply.xselection.property = property;
    } else if (request.target == utf8_string_ || request.target == text_) {
      answer.emplace(utf8_string_, content.text);
    } else if (request.target == text_plain_utf8_) {
      answer.emplace(text_plain_utf8_, content.text);
    } else if (request.target == XA_STRING) {
      answer.emplace(XA_STRING, utf8_to_latin1(content.text));
    } else if (request.target == password_hint_ && content.password_hint) {
      answer.emplace(password_hint_, "secret");
    }

    // A requestor that asks again into the same property has given up on a transfer there: its
    // rest would go out as pieces of the new answer.
    if (answer) {
      std::erase_if(transfers_, [&](const Transfer& t) {
        return t.requestor == request.requestor && t.property == property;
      });
    }
    if (answer && answer->second.size() > incr_threshold_) {
      long size = static_cast<long>(answer->second.size());
      XSelectInput(display_, request.requestor, PropertyChangeMask);
      XChangeProperty(display_, request.requestor, property, incr_, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      transfers_.push_back(Transfer{request.requestor, property, answer->first,
                                    std::move(answer->second), 0, Clock::now()});
      reply.xselection.property = property;
    } else if (answer) {
      XChangeProperty(display_, request.requestor, property, answer->first, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(answer->second.data()),
                      static_cast<int>(answer->second.size()));
      reply.xselection.property = property;
    }
    if (request.selection == clipboard_) {
      note_clipboard_request(request.requestor, answer && answer->first != password_hint_);
    }
  }
  XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
  XFlush(display_);
}

void SelectionThread::continue_transfer(const XPropertyEvent& event) {
  auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == event.window && t.property == event.atom;
  });
  if (it == transfers_.end()) return;
  // Each deletion asks for the next piece; an empty piece ends the transfer.
  std::size_t length = std::min(kIncrChunk, it->data.size() - it->offset);
  XChangeProperty(display_, it->requestor, it->property, it->type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(it->data.data() + it->offset),
                  static_cast<int>(length));
  it->offset += length;
  it->last_activity = Clock::now();
  if (length == 0) {
    Window requestor = it->requestor;
    transfers_.erase(it);
    bool more = std::any_of(transfers_.begin(), transfers_.end(),
                            [&](const Transfer& t) { return t.requestor == requestor; });
    if (!more) XSelectInput(display_, requestor, NoEventMask);
  }
  XFlush(display_);
}

void SelectionThread::expire_transfers() {
  auto now = Clock::now();
  std::erase_if(transfers_,
                [&](const Transfer& t) { return now - t.last_activity > kTransferIdleLimit; });
}

// A server timestamp for taking ownership: a zero-length append to our own window's property
// comes back as a PropertyNotify that carries the server's time.
Time SelectionThread::server_time() {
  XChangeProperty(display_, window_, time_property_, time_property_, 8, PropModeAppend, nullptr, 0);
  XFlush(display_);
  auto event = wait_for(
      [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window_ &&
               e.xproperty.atom == time_property_;
      },
      Clock::now() + kTimestampTimeout);
  return event ? event->xproperty.time : CurrentTime;
}

bool SelectionThread::own_now(Selection selection, SelectionContent content) {
  Atom atom = atom_of(selection);
  Time since = server_time();
  auto& held = owned(atom);
  held = Owned{std::move(content), since};
  XSetSelectionOwner(display_, atom, window_, since);
  if (XGetSelectionOwner(display_, atom) != window_) {
    held.reset();
    return false;
  }
  if (selection == Selection::Clipboard) {
    ++clipboard_changes_;
    std::lock_guard guard(requests_lock_);
    clipboard_requests_ = {};
  }
  return true;
}

Result<std::string> SelectionThread::read_now(Selection selection) {
  Atom atom = atom_of(selection);
  Window owner = XGetSelectionOwner(display_, atom);
  if (owner == None) return make_error("the selection is empty");
  if (owner == window_) {
    if (const auto& held = owned(atom)) return held->content.text;
    return make_error("the selection is empty");
  }
  // An owner that has not answered the last request yet is not asked again: each request would
  // wait the whole time limit, and a capture asks many times.
  if (unanswered_ && Clock::now() - unanswered_->since > kUnansweredHold) unanswered_.reset();
  if (unanswered_ && unanswered_->selection == atom && unanswered_->owner == owner) {
    return make_error("the selection owner did not answer");
  }
  // A late answer to an earlier request lands in that request's property, never in this one's.
  Atom property = unanswered_ && unanswered_->property == transfer_property_
                      ? spare_transfer_property_
                      : transfer_property_;
  auto deadline = Clock::now() + kReadTimeout;
  for (Atom target : {utf8_string_, static_cast<Atom>(XA_STRING)}) {
    XDeleteProperty(display_, window_, property);
    XConvertSelection(display_, atom, target, property, window_, CurrentTime);
    XFlush(display_);
    auto notify = wait_for(
        [&](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                 e.xselection.selection == atom &&
                 (e.xselection.property == property || e.xselection.property == None);
        },
        deadline);
    if (!notify) {
      unanswered_ = Unanswered{atom, owner, property, Clock::now()};
      log_line("Clipboard", "Window " + std::to_string(owner) +
                                " holds the selection and did not answer within " +
                                std::to_string(kReadTimeout.count()) + " ms");
      return make_error("the selection owner did not answer");
    }
    if (notify->xselection.property == None) continue;  // this target is refused: try the next
    auto taken = take_property(display_, window_, property);
    if (!taken) return make_error("the selection could not be read");
    if (taken->type == incr_) {
      auto pieces = receive_incremental(property);
      if (!pieces) return std::move(pieces).take_error();
      taken = std::move(pieces).value();
    }
    // The answer's own type says what its bytes are, whatever was asked for: an owner may answer
    // with another text type, or with something that is no text at all (try the next target).
    if (auto text = text_of(*taken)) return std::move(*text);
  }
  return make_error("the selection holds no text");
}

std::optional<std::string> SelectionThread::text_of(const Property& answer) const {
  if (answer.format != 8) return std::nullopt;
  if (answer.type == utf8_string_ || answer.type == text_plain_utf8_) return answer.data;
  if (answer.type == XA_STRING) return string_target_to_utf8(answer.data);
  return std::nullopt;
}

Result<Property> SelectionThread::receive_incremental(Atom property) {
  Property whole;
  const auto whole_deadline = Clock::now() + kIncrementalWholeLimit;
  for (;;) {
    auto deadline = std::min(Clock::now() + kReadTimeout, whole_deadline);
    auto piece = wait_for(
        [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window_ &&
                 e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
        },
        deadline);
    if (!piece) return make_error("the selection owner stopped sending");
    auto taken = take_property(display_, window_, property);
    if (!taken) return make_error("the selection could not be read");
    if (taken->data.empty()) return whole;
    if (whole.data.empty()) {
      whole.type = taken->type;
      whole.format = taken->format;
    }
    whole.data += taken->data;
  }
}

}  // namespace kestro::x11
