// SPDX-License-Identifier: GPL-3.0-or-later
// The capture file's lines: every kind of event, written and read back whole. (What is wrong
// with a broken file is told by the command line's suite, which reads it as a user's would.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/capture/CaptureFormat.h"

namespace {

// Builds a header and a list of sample events, writes them out as capture lines, parses the joined
// text and compares the result with what went in. Event gives each sample its time and path, and
// OneOfEach adds what its kind needs. The comparison goes by position, so the parser must keep
// both the number and the order of the events. A field that matters to only some kinds, such as a
// report's number or an error, is checked for those kinds alone.
CaptureEvent Event(CaptureEvent::Kind kind) {
    CaptureEvent e;
    e.kind = kind;
    e.us = 1234567;
    e.path = "usb-1-1.4:1.0";
    return e;
}

std::vector<CaptureEvent> OneOfEach() {
    using K = CaptureEvent::Kind;
    std::vector<CaptureEvent> events;
    CaptureEvent listed = Event(K::Interfaces);
    listed.path.clear();  // an enumeration is about no one interface
    // The first product name holds multi-byte UTF-8, which must survive the trip. The second
    // interface has no serial and no product, and both must come back empty.
    listed.interfaces = {{"usb-1-1.4:1.0", 0xF7E1, 0x7D1E, 0x0102, "/dev/hidraw3", "SN-1",
                          "TRAVENQUORIDEX \xE5\x9B\xBA\xE4\xBB\xB6"},
                         {"usb-2:1.0", 0x046D, 0xC52B, 0x1201, "/dev/hidraw0", "", ""}};
    events.push_back(listed);
    CaptureEvent open = Event(K::Open);
    open.access = HidAccess::Write;
    events.push_back(open);
    CaptureEvent out = Event(K::Out);
    out.number = 37;
    // A full report, zero but for marks at index 1 and at the last index, 64: a byte lost, added
    // or shifted moves or drops a mark.
    out.data.assign(65, 0);
    out.data[1] = 0xA5;
    out.data[64] = 0xFF;
    events.push_back(out);
    CaptureEvent in = Event(K::In);
    in.data = {0x00, 0x1A, 0x77};  // a short answer keeps its length
    events.push_back(in);
    events.push_back(Event(K::Arrival));
    events.push_back(Event(K::Removal));
    CaptureEvent failedOpen = Event(K::Error);
    failedOpen.operation = CaptureEvent::Operation::Open;
    failedOpen.access = HidAccess::Read;
    failedOpen.error = {HidError::Kind::Access, 13, "Permission denied", "/dev/hidraw3"};
    events.push_back(failedOpen);
    // Access keeps its default here, and the test compares it for failed opens only.
    CaptureEvent failedRead = Event(K::Error);
    failedRead.operation = CaptureEvent::Operation::Read;
    failedRead.error = {HidError::Kind::Gone, 1167, "The device is not connected.", ""};
    events.push_back(failedRead);
    return events;
}

// A field added to HidInterfaceInfo has to be added here too, or its loss in the file goes
// unnoticed.
bool Same(const HidInterfaceInfo& a, const HidInterfaceInfo& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId &&
           a.version == b.version && a.node == b.node && a.serial == b.serial &&
           a.product == b.product;
}

TEST(CaptureFormat, EveryEventReadsBackAsWritten) {
    CaptureHeader header;
    header.tool = "travenquoridex-cli 9.9.9";
    header.hostOs = "windows";
    header.start = "2026-12-17T14:03:27Z";
    header.vendorId = 0xF7E1;
    header.productId = 0x7D1E;
    header.serial = "SN-1";
    // The event lines below end in a bare line feed, so one text makes the parser take both line
    // endings.
    std::string text = CaptureHeaderLine(header) + "\r\n";  // as a Windows editor may save it
    const std::vector<CaptureEvent> events = OneOfEach();
    for (const CaptureEvent& e : events) text += CaptureEventLine(e) + "\n";

    std::string error;
    const auto read = ParseCapture(text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->header.tool, header.tool);
    EXPECT_EQ(read->header.hostOs, header.hostOs);
    EXPECT_EQ(read->header.start, header.start);
    EXPECT_EQ(read->header.vendorId, header.vendorId);
    EXPECT_EQ(read->header.productId, header.productId);
    // The header above never sets a path, so none may appear.
    EXPECT_EQ(read->header.path, "");
    EXPECT_EQ(read->header.serial, header.serial);
    // Fatal, because the loop indexes both lists with the same i.
    ASSERT_EQ(read->events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const CaptureEvent& a = events[i];
        const CaptureEvent& b = read->events[i];
        SCOPED_TRACE(CaptureEventLine(a));
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.us, a.us);
        EXPECT_EQ(b.path, a.path);
        EXPECT_EQ(b.data, a.data);
        ASSERT_EQ(b.interfaces.size(), a.interfaces.size());
        for (std::size_t j = 0; j < a.interfaces.size(); ++j)
            EXPECT_TRUE(Same(a.interfaces[j], b.interfaces[j]));
        if (a.kind == CaptureEvent::Kind::Out) {
            EXPECT_EQ(b.number, a.number);
        }
        if (a.kind == CaptureEvent::Kind::Open) {
            EXPECT_EQ(b.access, a.access);
        }
        if (a.kind == CaptureEvent::Kind::Error) {
            EXPECT_EQ(b.operation, a.operation);
            EXPECT_EQ(b.error.kind, a.error.kind);
            EXPECT_EQ(b.error.code, a.error.code);
            EXPECT_EQ(b.error.text, a.error.text);
            EXPECT_EQ(b.error.where, a.error.where);
            if (a.operation == CaptureEvent::Operation::Open) {
                EXPECT_EQ(b.access, a.access);
            }
        }
    }
}

}  // namespace
