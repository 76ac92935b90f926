// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// The properties the fuzzers hold the tool to. Each returns normally when they hold and
// aborts with a message when one is broken; the fuzzers and the regression tests share them.

// Any update file text: the image never outgrows its capacity; an image that verifies is a
// walk of whole records, each at least 4 bytes, that ends exactly at the image's end.
void CheckUpdateText(const std::uint8_t* data, std::size_t size);

// Any sequence of device answers (a byte count 0..65, then that many bytes, repeated) to a
// whole update: the run ends unless it awaits a restart the device never made, every restart
// the device made is resumed, the device is closed afterwards, and the progress bar never
// shows anything but 0..100 and a percentage text. Beyond these, the log is line for line the
// one a model of the procedure's rules gives for the same answers, and the bar ends where
// that model puts it.
void CheckDeviceAnswers(const std::uint8_t* data, std::size_t size);
