// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class Dispatcher;
class HidPlatform;
class Win32DialogWindow;
class Win32HidPlatform;

#include <functional>
#include <string>

// The application object: runs the main dialog modally on the given platform; when the
// dialog ends, the application ends.
class CMyUsbHidTestApp {
  public:
    // `hid` is the real platform when `platform` is one (see Win32DialogWindow). The update
    // attempts go to the user's history in the name of `program`.
    CMyUsbHidTestApp(HidPlatform& platform, Dispatcher& dispatcher, Win32HidPlatform* hid,
                     std::string program)
        : m_platform(platform),
          m_dispatcher(dispatcher),
          m_hid(hid),
          m_program(std::move(program)) {}

    // Called with the window before it runs (the demo chooses its file dialog's folder and
    // its automatic run there).
    void SetPrepare(std::function<void(Win32DialogWindow&)> prepare) {
        m_prepare = std::move(prepare);
    }

    // Runs the dialog; returns when it has ended.
    int InitInstance();

  private:
    HidPlatform& m_platform;
    Dispatcher& m_dispatcher;
    Win32HidPlatform* m_hid;
    std::string m_program;
    std::function<void(Win32DialogWindow&)> m_prepare;
};
