#include "platform/linux/atspi_accessibility.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/accessible_walk.hpp"

namespace kestro {
namespace {

// How long a caller waits for an answer. A program answers from its main loop, and the first
// question after its start has it build its accessible objects (0.1 to 0.3 s for an editor):
// the worker goes on waiting for that answer after the caller has gone, and keeps it for the next
// question (the paste's, seconds after the hotkey's), which meanwhile is told at once that nothing
// can be said yet.
constexpr auto kAnswerLimit = std::chrono::milliseconds(300);
constexpr int kCallTimeoutMs = 3000;
// A program that left a call unanswered for the whole timeout has hung: it is not asked again
// for this long, so that it costs a hotkey press the caller's wait only now and then.
constexpr auto kSilentFor = std::chrono::seconds(30);
// Objects looked at, at most, where the tree has to be searched one object at a time.
constexpr std::size_t kWalkBudget = 400;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kAccessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* kCollectionInterface = "org.a11y.atspi.Collection";
constexpr const char* kTextInterface = "org.a11y.atspi.Text";

// AT-SPI's numbers for the roles and states looked at here.
constexpr guint32 kRoleTerminal = 60;
struct RoleName {
  guint32 role;
  const char* name;
  bool text;  // a role of text that the user edits or reads
};
// clang-format off
constexpr std::array<RoleName, 25> kRoleNames = {{
    {60, "terminal", false},
    {61, "text", true},
    {79, "entry", true},
    {40, "password text", true},
    {73, "paragraph", true},
    {94, "document text", true},
    {77, "editbar", true},
    {82, "document frame", false},
    {95, "document web", false},
    {85, "section", false},
    {23, "frame", false},
    {39, "panel", false},
    {20, "filler", false},
    {18, "drawing area", false},
    {49, "scroll pane", false},
    {29, "label", false},
    {43, "push button", false},
    {62, "toggle button", false},
    {37, "page tab", false},
    {31, "list", false},
    {32, "list item", false},
    {65, "tree", false},
    {66, "tree table", false},
    {55, "table", false},
    {56, "table cell", false},
}};
// clang-format on
constexpr int kStateEditable = 7;
constexpr int kStateFocused = 12;
constexpr int kStateShowing = 25;
constexpr int kStateManagesDescendants = 31;
constexpr gint32 kMatchAll = 1;
constexpr guint32 kSortCanonical = 1;

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

std::string message_of(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// One method call, bounded by the call timeout and the question's cancellable. `unanswered` is
// set when the call failed for want of an answer (time out, cancelled) rather than by a refusal.
Result<Variant> call(GDBusConnection* bus, const char* destination, const char* path,
                     const char* interface, const char* method, GVariant* parameters,
                     const char* reply_type, GCancellable* cancellable, bool* unanswered = nullptr,
                     GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NONE) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, destination, path, interface, method, parameters,
                                  reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr,
                                  flags, kCallTimeoutMs, cancellable, &error);
  if (reply == nullptr) {
    if (unanswered != nullptr) {
      *unanswered = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                    g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    }
    return make_error(message_of(error));
  }
  return Variant(reply);
}

std::vector<AccessibleObject> objects_of(GVariant* reply) {
  std::vector<AccessibleObject> objects;
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(a(so))", &iter);
  const char* name = nullptr;
  const char* path = nullptr;
  while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) {
    objects.push_back(AccessibleObject{name, path});
  }
  g_variant_iter_free(iter);
  return objects;
}

// The states are a bit set in two 32-bit words.
bool has_state(GVariant* reply, int state) {
  GVariantIter* iter = nullptr;
  g_variant_get(reply, "(au)", &iter);
  guint32 word = 0;
  int index = 0;
  bool found = false;
  while (g_variant_iter_next(iter, "u", &word)) {
    if (index == state / 32) found = (word >> (state % 32) & 1U) != 0;
    ++index;
  }
  g_variant_iter_free(iter);
  return found;
}

// The rule that matches every object with the focused state.
GVariant* focused_match_parameters() {
  GVariantBuilder states;
  g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
  g_variant_builder_add(&states, "i", static_cast<gint32>(1U << kStateFocused));
  g_variant_builder_add(&states, "i", 0);
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  GVariantBuilder roles;
  g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
  for (int word = 0; word < 4; ++word) g_variant_builder_add(&roles, "i", 0);
  GVariantBuilder interfaces;
  g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
  return g_variant_new("((aiia{ss}iaiiasib)uib)", &states, kMatchAll, &attributes, kMatchAll,
                       &roles, kMatchAll, &interfaces, kMatchAll, FALSE, kSortCanonical, 1, TRUE);
}

class AtspiAccessibility final : public Accessibility {
 public:
  AtspiAccessibility() : stopping_calls_(g_cancellable_new()) {}
  AtspiAccessibility(const AtspiAccessibility&) = delete;
  AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

  ~AtspiAccessibility() override {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    g_cancellable_cancel(stopping_calls_);  // a call still waiting ends at once
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    g_object_unref(stopping_calls_);
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  Result<FocusedWidget> focused_widget(ProcessId process) override {
    auto now = std::chrono::steady_clock::now();
    {
      std::lock_guard guard(lock_);
      auto silent = silent_until_.find(process);
      if (silent != silent_until_.end() && now < silent->second) {
        return make_error("process " + std::to_string(process) +
                          " did not answer the accessibility bus a moment ago");
      }
      silent_until_.erase(process);
    }
    return ask<FocusedWidget>([this, process](GCancellable* cancellable) {
      timed_out_ = false;
      auto found = find_focus(process, cancellable);
      if (timed_out_) {
        std::lock_guard guard(lock_);
        silent_until_[process] = std::chrono::steady_clock::now() + kSilentFor;
      }
      return found;
    });
  }

  bool still_answering() override {
    std::lock_guard guard(lock_);
    return job_ != nullptr || running_;
  }

  Result<std::string> text_before_caret(const AccessibleObject& object,
                                        std::uint32_t count) override {
    return ask<std::string>([this, object, count](GCancellable* cancellable) {
      return read_before_caret(object, count, cancellable);
    });
  }

 private:
  struct Application {
    ProcessId process = 0;
    std::string root;
  };

  // Hands the question to the worker and waits for its answer within the limit; the worker may
  // go on after the caller has gone (see kAnswerLimit). Only one question is out at a time:
  // while one is, the next is answered at once that nothing can be told.
  template <class T>
  Result<T> ask(std::function<Result<T>(GCancellable*)> question) {
    struct Pending {
      std::mutex lock;
      std::condition_variable done;
      std::optional<Result<T>> answer;
    };
    auto pending = std::make_shared<Pending>();
    {
      std::lock_guard guard(lock_);
      if (stopping_ || job_ || running_) {
        return make_error("the accessibility bus has not answered an earlier question yet");
      }
      if (!worker_.joinable()) worker_ = std::thread([this] { serve(); });
      job_ = [pending, question = std::move(question)](GCancellable* stopping) {
        Result<T> answer = question(stopping);
        std::lock_guard done_guard(pending->lock);
        pending->answer.emplace(std::move(answer));
        pending->done.notify_all();
      };
    }
    wake_.notify_all();
    std::optional<Result<T>> answer;
    {
      std::unique_lock wait(pending->lock);
      pending->done.wait_for(wait, kAnswerLimit, [&] { return pending->answer.has_value(); });
      answer = std::move(pending->answer);
    }
    if (!answer) {
      return make_error("no answer on the accessibility bus within " +
                        std::to_string(kAnswerLimit.count()) + " ms");
    }
    return std::move(*answer);
  }

  void serve() {
    std::unique_lock guard(lock_);
    while (true) {
      wake_.wait(guard, [&] { return stopping_ || job_; });
      if (stopping_) return;
      auto job = std::move(job_);
      job_ = nullptr;
      running_ = true;
      guard.unlock();
      job(stopping_calls_);
      guard.lock();
      running_ = false;
    }
  }

  // --- on the worker thread ------------------------------------------------------------------

  // A call on the accessibility bus; one that times out marks the question's program as hung.
  Result<Variant> ask_bus(const std::string& destination, const std::string& path,
                          const char* interface, const char* method, GVariant* parameters,
                          const char* reply_type, GCancellable* cancellable) {
    if (timed_out_) {
      if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
      return make_error("it did not answer");
    }
    bool unanswered = false;
    auto reply = call(bus_, destination.c_str(), path.c_str(), interface, method, parameters,
                      reply_type, cancellable, &unanswered);
    if (unanswered && !g_cancellable_is_cancelled(cancellable)) timed_out_ = true;
    return reply;
  }

  Result<std::string> bus_address(GCancellable* cancellable) {
    const char* named = std::getenv("AT_SPI_BUS_ADDRESS");
    if (named != nullptr && *named != '\0') return std::string(named);
    const char* session_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (session_address == nullptr || *session_address == '\0') {
      return make_error("no session bus to find the accessibility bus on");
    }
    GError* error = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
    if (session == nullptr) return make_error("no session bus: " + message_of(error));
    // The shared connection: losing the session bus must not end the program.
    g_dbus_connection_set_exit_on_close(session, FALSE);
    auto reply = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                      nullptr, "(s)", cancellable, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START);
    g_object_unref(session);
    if (!reply) return make_error("no accessibility bus runs (" + reply.error() + ")");
    const char* address = nullptr;
    g_variant_get(reply.value().get(), "(&s)", &address);
    return std::string(address);
  }

  Result<GDBusConnection*> connect(GCancellable* cancellable) {
    if (bus_ != nullptr && !g_dbus_connection_is_closed(bus_)) return bus_;
    if (bus_ != nullptr) {
      g_object_unref(bus_);
      bus_ = nullptr;
      applications_.clear();
      last_focus_.clear();
    }
    auto address = bus_address(cancellable);
    if (!address) return make_error(address.error());
    GError* error = nullptr;
    GDBusConnection* made = g_dbus_connection_new_for_address_sync(
        address.value().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    if (made == nullptr) {
      return make_error("cannot reach the accessibility bus: " + message_of(error));
    }
    bus_ = made;
    return bus_;
  }

  std::optional<std::pair<std::string, Application>> known_application(ProcessId process) const {
    for (const auto& [name, application] : applications_) {
      if (application.process == process) return std::make_pair(name, application);
    }
    return std::nullopt;
  }

  // The bus name and root object under which the process published its widgets. The programs
  // on the bus are listed by the registry; each one's process is asked of the bus once.
  Result<std::pair<std::string, Application>> application_of(ProcessId process,
                                                             GCancellable* cancellable) {
    if (auto known = known_application(process)) return *known;
    auto listed = ask_bus(kRegistry, kRootPath, kAccessibleInterface, "GetChildren", nullptr,
                          "(a(so))", cancellable);
    if (!listed) return make_error("the accessibility registry did not answer: " + listed.error());
    std::map<std::string, Application> fresh;
    for (AccessibleObject& listed_app : objects_of(listed.value().get())) {
      auto before = applications_.find(listed_app.bus_name);
      if (before != applications_.end()) {
        fresh.emplace(listed_app.bus_name, before->second);
        continue;
      }
      Application application{0, std::move(listed_app.path)};
      auto owner = ask_bus("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID",
                           g_variant_new("(s)", listed_app.bus_name.c_str()), "(u)", cancellable);
      if (owner) g_variant_get(owner.value().get(), "(u)", &application.process);
      fresh.emplace(std::move(listed_app.bus_name), std::move(application));
    }
    applications_ = std::move(fresh);
    if (auto known = known_application(process)) return *known;
    return make_error("process " + std::to_string(process) +
                      " has not published its widgets on the accessibility bus");
  }

  Result<AccessibleObject> walk_to_focus(const AccessibleObject& root, GCancellable* cancellable) {
    AccessibleTreeQuestions<AccessibleObject> questions;
    questions.children =
        [&](const AccessibleObject& node) -> Result<std::vector<AccessibleObject>> {
      auto reply = ask_bus(node.bus_name, node.path, kAccessibleInterface, "GetChildren", nullptr,
                           "(a(so))", cancellable);
      if (!reply) return make_error(reply.error());
      return objects_of(reply.value().get());
    };
    questions.states = [&](const AccessibleObject& node) -> Result<WalkedStates> {
      auto reply = ask_bus(node.bus_name, node.path, kAccessibleInterface, "GetState", nullptr,
                           "(au)", cancellable);
      if (!reply) return make_error(reply.error());
      GVariant* states = reply.value().get();
      return WalkedStates{has_state(states, kStateFocused), has_state(states, kStateShowing),
                          has_state(states, kStateManagesDescendants)};
    };
    auto found = find_focused_descendant(root, questions, kWalkBudget);
    if (timed_out_ || g_cancellable_is_cancelled(cancellable)) {
      return make_error("it did not answer");
    }
    return found;
  }

  // The focused object below the application's root: asked for in one question where the
  // program offers the Collection interface (GTK 3), else searched for object by object.
  Result<AccessibleObject> focused_object(const std::string& name, const std::string& root,
                                          GCancellable* cancellable) {
    auto matches = ask_bus(name, root, kCollectionInterface, "GetMatches",
                           focused_match_parameters(), "(a(so))", cancellable);
    if (matches) {
      auto objects = objects_of(matches.value().get());
      if (objects.empty()) return make_error("nothing in its windows has the keyboard focus");
      return objects.front();
    }
    if (timed_out_ || g_cancellable_is_cancelled(cancellable)) {
      return make_error("it did not answer (" + matches.error() + ")");
    }
    return walk_to_focus(AccessibleObject{name, root}, cancellable);
  }

  Result<FocusedWidget> find_focus(ProcessId process, GCancellable* cancellable) {
    auto bus = connect(cancellable);
    if (!bus) return make_error(bus.error());
    auto application = application_of(process, cancellable);
    if (!application) return make_error(application.error());
    // The widget found last time, while it still has the focus: one question in place of a
    // search through the program's whole tree.
    if (auto last = last_focus_.find(process); last != last_focus_.end()) {
      const AccessibleObject& object = last->second.object;
      auto states = ask_bus(object.bus_name, object.path, kAccessibleInterface, "GetState", nullptr,
                            "(au)", cancellable);
      if (states && has_state(states.value().get(), kStateFocused)) return last->second;
      last_focus_.erase(last);
    }
    const auto& [name, known] = application.value();
    auto object = focused_object(name, known.root, cancellable);
    if (!object) {
      // The program may have ended and another taken its process id: ask the registry again.
      applications_.erase(name);
      return make_error(object.error());
    }
    FocusedWidget widget;
    widget.object = std::move(object).value();
    const std::string& path = widget.object.path;
    const std::string& owner = widget.object.bus_name;
    auto role = ask_bus(owner, path, kAccessibleInterface, "GetRole", nullptr, "(u)", cancellable);
    if (!role) return make_error("the focused object's role could not be read: " + role.error());
    guint32 number = 0;
    g_variant_get(role.value().get(), "(u)", &number);
    const auto* named =
        std::find_if(kRoleNames.begin(), kRoleNames.end(),
                     [&](const RoleName& known_role) { return known_role.role == number; });
    widget.role_name = named != kRoleNames.end() ? named->name : "role " + std::to_string(number);
    if (number == kRoleTerminal) {
      widget.role = FocusedRole::Terminal;
    } else if (named != kRoleNames.end() && named->text) {
      widget.role = FocusedRole::Text;
    } else {
      // An editable object of another role (a rich text area in a web view) is text as well.
      auto states =
          ask_bus(owner, path, kAccessibleInterface, "GetState", nullptr, "(au)", cancellable);
      bool editable = states && has_state(states.value().get(), kStateEditable);
      widget.role = editable ? FocusedRole::Text : FocusedRole::Other;
    }
    last_focus_[process] = widget;
    return widget;
  }

  Result<std::string> read_before_caret(const AccessibleObject& object, std::uint32_t count,
                                        GCancellable* cancellable) {
    auto bus = connect(cancellable);
    if (!bus) return make_error(bus.error());
    timed_out_ = false;
    const std::string& owner = object.bus_name;
    const std::string& path = object.path;
    auto caret = ask_bus(owner, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kTextInterface, "CaretOffset"), "(v)", cancellable);
    if (!caret) return make_error("its caret could not be read: " + caret.error());
    GVariant* boxed = nullptr;
    g_variant_get(caret.value().get(), "(v)", &boxed);
    gint32 offset =
        g_variant_is_of_type(boxed, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(boxed) : -1;
    g_variant_unref(boxed);
    if (offset < 0) return make_error("it has no caret");
    gint64 wanted = static_cast<gint64>(offset) - static_cast<gint64>(count);
    auto start = static_cast<gint32>(std::max<gint64>(wanted, 0));
    auto text = ask_bus(owner, path, kTextInterface, "GetText",
                        g_variant_new("(ii)", start, offset), "(s)", cancellable);
    if (!text) return make_error("its text could not be read: " + text.error());
    const char* read = nullptr;
    g_variant_get(text.value().get(), "(&s)", &read);
    return std::string(read);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::function<void(GCancellable*)> job_;
  std::map<ProcessId, std::chrono::steady_clock::time_point> silent_until_;
  bool running_ = false;
  bool stopping_ = false;
  GCancellable* stopping_calls_;
  std::thread worker_;

  // Touched by the worker thread only.
  GDBusConnection* bus_ = nullptr;
  std::map<std::string, Application> applications_;  // by bus name
  std::map<ProcessId, FocusedWidget> last_focus_;
  bool timed_out_ = false;  // a call of the question at hand timed out
};

}  // namespace

std::unique_ptr<Accessibility> make_atspi_accessibility() {
  return std::make_unique<AtspiAccessibility>();
}

}  // namespace kestro
