// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PlatformHub.h"

#include <algorithm>

class PlatformHub::HubView final : public HidPlatform {
  public:
    HubView(PlatformHub& hub, Dispatcher& dispatcher) : m_hub(hub), m_dispatcher(dispatcher) {
        m_hub.Add({this, &m_dispatcher, &m_guard});
    }
    ~HubView() override { m_hub.Remove(this); }

    std::vector<HidInterfaceInfo> Enumerate() override { return m_hub.m_platform.Enumerate(); }
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override {
        return m_hub.m_platform.Open(path, access, error);
    }
    void Watch(HotplugHandler handler) override { m_handler = std::move(handler); }
    // Each thread pauses on its own; a scenario's virtual clock serves one device, whose
    // one program may then move it.
    PollPause& Pause() override { return m_hub.m_platform.Pause(); }

    // On this view's thread: the handler as it is when the event comes, not as it was when
    // the event was sent (the program may have stopped watching meanwhile).
    void Notify(HotplugKind kind, const std::string& path) {
        if (m_handler) m_handler(kind, path);
    }

  private:
    PlatformHub& m_hub;
    Dispatcher& m_dispatcher;
    HotplugHandler m_handler;
    PostGuard m_guard;  // drops events still on their way when the view goes
};

PlatformHub::PlatformHub(HidPlatform& platform, HotplugHandler handler)
    : m_platform(platform), m_handler(std::move(handler)) {
    m_platform.Watch([this](HotplugKind kind, const std::string& path) { Deliver(kind, path); });
}

PlatformHub::~PlatformHub() {
    m_platform.Watch({});
}

std::unique_ptr<HidPlatform> PlatformHub::View(Dispatcher& dispatcher) {
    return std::make_unique<HubView>(*this, dispatcher);
}

void PlatformHub::Add(const Listener& listener) {
    std::lock_guard lock(m_mutex);
    m_listeners.push_back(listener);
}

void PlatformHub::Remove(const HubView* view) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [view](const Listener& l) { return l.view == view; });
}

void PlatformHub::Deliver(HotplugKind kind, const std::string& path) {
    {
        // Wrapped under the lock: a view that is going away waits here until its event is
        // on its way, guarded, and its guard then drops it.
        std::lock_guard lock(m_mutex);
        for (const Listener& l : m_listeners) {
            HubView* view = l.view;
            l.dispatcher->Post(l.guard->Wrap([view, kind, path] { view->Notify(kind, path); }));
        }
    }
    if (m_handler) m_handler(kind, path);
}
