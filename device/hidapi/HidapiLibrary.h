// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>

// hidapi's process-wide state, with one owner. hidapi keeps one error text for the whole
// process, which hid_init, hid_exit, hid_enumerate, hid_open_path and hid_error(NULL) all
// replace or read, and wants hid_exit only once nothing uses the library any more. A program
// that serves several devices has a platform per device, each on a thread of its own, and they
// come and go at different times: so the library is counted like libusb's default context.
// Each user holds a HidapiLibrary: the first one in the process calls hid_init, the last one
// to go calls hid_exit, and every call that touches the shared state is made under Lock().
// Any thread may make or drop one.
class HidapiLibrary {
  public:
    HidapiLibrary();
    ~HidapiLibrary();
    HidapiLibrary(const HidapiLibrary&) = delete;
    HidapiLibrary& operator=(const HidapiLibrary&) = delete;

    // False when hid_init failed: then nothing can be found or opened.
    bool Ready() const { return m_ready; }
    // Held while calling into hidapi's process-wide state; never while waiting for a device.
    [[nodiscard]] std::unique_lock<std::mutex> Lock() const;

  private:
    bool m_ready = false;
};
