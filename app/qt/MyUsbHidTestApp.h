// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QtDispatcher;
class HidPlatform;

// The application object: runs the main dialog modally on the given platform; when the
// dialog ends, the application ends.
class CMyUsbHidTestApp {
  public:
    CMyUsbHidTestApp(HidPlatform& platform, QtDispatcher& dispatcher)
        : m_platform(platform), m_dispatcher(dispatcher) {}
    // Runs the dialog; returns when it has ended.
    int InitInstance();

  private:
    HidPlatform& m_platform;
    QtDispatcher& m_dispatcher;
};
