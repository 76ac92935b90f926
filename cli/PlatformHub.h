// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/Dispatcher.h"
#include "device/HidPlatform.h"

// One platform, made and watched on one thread, lent to programs of other threads: the
// simulated bench of a station run, whose devices all threads must see as one world (a
// device that restarts is gone for every thread, and back for every thread). Each thread gets
// a view: enumeration and opens go to the platform (which takes them from any thread), and
// every hot-plug event the platform reports reaches each view on its own thread.
class PlatformHub {
  public:
    // On the platform's thread: from now on its events go to every view and to `handler`.
    PlatformHub(HidPlatform& platform, HotplugHandler handler);
    ~PlatformHub();
    PlatformHub(const PlatformHub&) = delete;
    PlatformHub& operator=(const PlatformHub&) = delete;

    // Any thread: a view for a program whose loop is `dispatcher`. Created, used and
    // destroyed on that loop's thread, within the hub's life.
    std::unique_ptr<HidPlatform> View(Dispatcher& dispatcher);

  private:
    class HubView;
    struct Listener {
        HubView* view;
        Dispatcher* dispatcher;
        const PostGuard* guard;
    };
    void Add(const Listener& listener);
    void Remove(const HubView* view);
    void Deliver(HotplugKind kind, const std::string& path);

    HidPlatform& m_platform;
    HotplugHandler m_handler;
    std::mutex m_mutex;
    std::vector<Listener> m_listeners;
};
