#include "global_hook/x11/record_hook.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "global_hook/key_table.h"
#include "global_hook/x11/xlib.h"
#include "global_hook/x11_keysym_vk.h"

namespace nibblet::x11 {
namespace {

constexpr unsigned kLeftButton = 1;

// The keyboard layout as the control connection knows it, reloaded when the server says it changed.
class KeyboardLayout {
 public:
  explicit KeyboardLayout(Display* display) : display_(display) {
    int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    has_xkb_ = XkbQueryExtension(display_, &opcode, &xkb_event_base_, &error_base, &major, &minor);
    if (has_xkb_) {
      constexpr unsigned long kChanges = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(display_, XkbUseCoreKbd, kChanges, kChanges);
      load();
    }
  }
  ~KeyboardLayout() { release(); }
  KeyboardLayout(const KeyboardLayout&) = delete;
  KeyboardLayout& operator=(const KeyboardLayout&) = delete;

  // Reads what the control connection has pending without waiting: layout changes, and the
  // events of the root window that it selects (see open()).
  void drain_events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      stale_ |= has_xkb_ && event.type == xkb_event_base_;
    }
  }

  uint16_t virtual_key(unsigned keycode, unsigned state) {
    if (stale_) load();
    if (!desc_ || keycode < desc_->min_key_code || keycode > desc_->max_key_code) return 0;

    KeySym in_state = NoSymbol;
    unsigned consumed = 0;
    XkbTranslateKeyCode(desc_, static_cast<KeyCode>(keycode), state, &consumed, &in_state);

    std::vector<uint32_t> active = levels(keycode, effective_group(keycode, state));
    std::vector<uint32_t> first = levels(keycode, 0);
    std::string position;
    if (desc_->names && desc_->names->keys) {
      const char* name = desc_->names->keys[keycode].name;
      position.assign(name, strnlen(name, XkbKeyNameLength));
    }
    return virtual_key_for_press({static_cast<uint32_t>(in_state), active, first, position});
  }

 private:
  void load() {
    release();
    stale_ = false;
    desc_ = XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (desc_) XkbGetNames(display_, XkbKeyNamesMask, desc_);
  }
  void release() {
    if (desc_) XkbFreeKeyboard(desc_, XkbAllComponentsMask, True);
    desc_ = nullptr;
  }

  int effective_group(unsigned keycode, unsigned state) const {
    const int groups = XkbKeyNumGroups(desc_, keycode);
    if (groups == 0) return 0;
    int group = XkbGroupForCoreState(state);
    if (group < groups) return group;
    const unsigned char info = XkbKeyGroupInfo(desc_, keycode);
    switch (XkbOutOfRangeGroupAction(info)) {
      case XkbClampIntoRange:
        return groups - 1;
      case XkbRedirectIntoRange: {
        int redirect = XkbOutOfRangeGroupNumber(info);
        return redirect < groups ? redirect : 0;
      }
      default:
        return group % groups;
    }
  }

  std::vector<uint32_t> levels(unsigned keycode, int group) const {
    std::vector<uint32_t> symbols;
    if (group >= XkbKeyNumGroups(desc_, keycode)) return symbols;
    const int width = XkbKeyGroupWidth(desc_, keycode, group);
    for (int level = 0; level < width; ++level) {
      symbols.push_back(static_cast<uint32_t>(XkbKeySymEntry(desc_, keycode, level, group)));
    }
    return symbols;
  }

  Display* display_;
  bool has_xkb_ = false;
  int xkb_event_base_ = 0;
  XkbDescPtr desc_ = nullptr;
  bool stale_ = false;
};

}  // namespace

struct RecordHook::State {
  std::string display_name;
  Display* control = nullptr;
  Display* data = nullptr;
  XRecordContext context = 0;
  std::unique_ptr<KeyboardLayout> layout;
  const HookEventSink* sink = nullptr;

  ~State() {
    layout.reset();
    if (context) XRecordFreeContext(control, context);
    if (data) XCloseDisplay(data);
    if (control) XCloseDisplay(control);
  }
};

namespace {

HookListenError failure(RecordFailure code) {
  return {HookListenError::Kind::KeyHookError, code};
}

void on_recorded(XPointer closure, XRecordInterceptData* recorded) {
  auto* state = reinterpret_cast<RecordHook::State*>(closure);
  if (recorded->category == XRecordFromServer && recorded->data_len > 0 && state->sink) {
    state->layout->drain_events();
    const auto* event = reinterpret_cast<const xEvent*>(recorded->data);
    const int type = event->u.u.type & 0x7f;
    const unsigned detail = event->u.u.detail;
    if (type == KeyPress) {
      const uint16_t vk = state->layout->virtual_key(detail, event->u.keyButtonPointer.state);
      (*state->sink)({HookEvent::KeyDown{vk_to_key(vk)}});
    } else if (type == ButtonPress && detail == kLeftButton) {
      (*state->sink)({HookEvent::ButtonDown{}});
    } else if (type == MotionNotify) {
      (*state->sink)(
          {HookEvent::PointerMove{static_cast<double>(event->u.keyButtonPointer.rootX),
                                  static_cast<double>(event->u.keyButtonPointer.rootY)}});
    }
  }
  XRecordFreeData(recorded);
}

}  // namespace

RecordHook::RecordHook(std::unique_ptr<State> state) : state_(std::move(state)) {}
RecordHook::~RecordHook() = default;

std::variant<std::unique_ptr<RecordHook>, HookListenError> RecordHook::open(
    const char* display_name) {
  auto state = std::make_unique<State>();
  state->control = XOpenDisplay(display_name);
  if (!state->control) return failure(kNoDisplay);
  state->display_name = DisplayString(state->control);
  state->data = XOpenDisplay(state->display_name.c_str());
  if (!state->data) return failure(kNoDisplay);

  int major = 0, minor = 0;
  if (!XRecordQueryVersion(state->control, &major, &minor)) return failure(kNoRecordExtension);

  // Only what becomes a hook event: key releases, button releases and the rest stay unrecorded.
  std::array<XRecordRange*, 3> ranges{};
  const std::array<unsigned char, 3> types{KeyPress, ButtonPress, MotionNotify};
  bool allocated = true;
  for (size_t i = 0; i < ranges.size(); ++i) {
    ranges[i] = XRecordAllocRange();
    if (!ranges[i]) {
      allocated = false;
      continue;
    }
    ranges[i]->device_events.first = types[i];
    ranges[i]->device_events.last = types[i];
  }
  XRecordClientSpec clients = XRecordAllClients;
  if (allocated) {
    state->context =
        XRecordCreateContext(state->control, 0, &clients, 1, ranges.data(), ranges.size());
  }
  for (XRecordRange* range : ranges) XFree(range);
  if (!state->context) return failure(kContextNotCreated);
  // The data connection must see the context before it enables it.
  XSync(state->control, False);

  state->layout = std::make_unique<KeyboardLayout>(state->control);
  // The server sends recorded data when it flushes client output, which it does only when some
  // client has output pending. A key press or move that no window wants would otherwise wait for
  // the next one that is wanted. Wanting them on the root window makes every one flush at once.
  XSelectInput(state->control, DefaultRootWindow(state->control), KeyPressMask | PointerMotionMask);
  XSync(state->control, False);
  return std::unique_ptr<RecordHook>(new RecordHook(std::move(state)));
}

std::variant<std::monostate, HookListenError> RecordHook::run(const HookEventSink& sink) {
  state_->sink = &sink;
  const XStatus enabled = XRecordEnableContext(state_->data, state_->context, on_recorded,
                                               reinterpret_cast<XPointer>(state_.get()));
  state_->sink = nullptr;
  if (!enabled) return failure(kContextNotEnabled);
  return std::monostate{};
}

void RecordHook::stop() {
  // A connection of its own: the control connection belongs to the hook thread.
  Display* display = XOpenDisplay(state_->display_name.c_str());
  if (!display) return;
  XRecordDisableContext(display, state_->context);
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace nibblet::x11
