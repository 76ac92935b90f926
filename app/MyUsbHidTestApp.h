#pragma once

#include <memory>

class HidPlatform;

// The application object: runs the main dialog modally on the given platform; when the
// dialog ends, the application ends.
class CMyUsbHidTestApp {
  public:
    explicit CMyUsbHidTestApp(HidPlatform& platform) : m_platform(platform) {}
    // Runs the dialog; returns when it has ended.
    int InitInstance();

  private:
    HidPlatform& m_platform;
};
