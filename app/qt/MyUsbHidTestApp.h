// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QtDispatcher;
class HidPlatform;

// The application object: runs the main dialog modally on the given platform; when the
// dialog ends, the application ends. The update attempts go to the user's history in the name
// of `program`.
class CMyUsbHidTestApp {
  public:
    CMyUsbHidTestApp(HidPlatform& platform, QtDispatcher& dispatcher, std::string program)
        : m_platform(platform), m_dispatcher(dispatcher), m_program(std::move(program)) {}
    // Runs the dialog; returns when it has ended.
    int InitInstance();

  private:
    HidPlatform& m_platform;
    QtDispatcher& m_dispatcher;
    std::string m_program;
};
