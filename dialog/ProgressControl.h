// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The progress bar's operations that the dialog uses. The windows' CTextProgressCtrl
// implements them; a window that shows nothing keeps them in a HeadlessProgress.
// Dialog thread only.
class ProgressControl {
  public:
    virtual ~ProgressControl() = default;

    virtual void SetRange(int nLower, int nUpper) = 0;
    // Returns the step in force before.
    virtual int SetStep(int nStep) = 0;
    // Returns the previous position, or -1 while the control has no window (nothing stored).
    // Repaints before it returns when the bar's width in pixels changes.
    virtual int SetPos(int nPos) = 0;
    virtual int GetPos() const = 0;
    // The text drawn over the bar (UTF-8); paints nothing by itself.
    virtual void SetText(std::string text) = 0;
    virtual std::string GetText() const = 0;
    virtual void ShowWindow(bool show) = 0;
    virtual bool IsWindowVisible() const = 0;
};

// A progress control without a window: keeps what it is told, paints nothing.
class HeadlessProgress final : public ProgressControl {
  public:
    void SetRange(int nLower, int nUpper) override {
        m_lower = nLower;
        m_upper = nUpper;
    }
    int SetStep(int nStep) override {
        const int old = m_step;
        m_step = nStep;
        return old;
    }
    int SetPos(int nPos) override {
        const int old = m_pos;
        m_pos = nPos;
        return old;
    }
    int GetPos() const override { return m_pos; }
    void SetText(std::string text) override { m_text = std::move(text); }
    std::string GetText() const override { return m_text; }
    void ShowWindow(bool show) override { m_visible = show; }
    bool IsWindowVisible() const override { return m_visible; }
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }

  private:
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 1;
    int m_pos = 0;
    std::string m_text;
    bool m_visible = true;
};
