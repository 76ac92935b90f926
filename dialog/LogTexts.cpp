// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog/LogTexts.h"

#include "engine/CommandReport.h"

namespace {

// Holds the wording of the tool's messages as one constant table and turns ids and device statuses
// into rows of it. TextOf uses the enum's value directly as the row index, without a search or a
// bounds check, so the order of the rows matters; a compile-time check enforces it. StatusLine
// yields only an id, which the caller words through TextOf or ShowMessage. Each text must fit 64
// bytes of UTF-8 with its terminating zero, or the build fails.
constexpr LogTextRow kTexts[] = {
    {LogLine::DeviceConnected, "Device Connected."},
    {LogLine::DeviceDisconnected, "Device Disconnected."},
    {LogLine::DeviceFound, "Found the TRAVENQUORIDEX Device."},
    {LogLine::SelectFileFirst, "Select the Update file First!"},
    {LogLine::SelectFixFile, "Select the fix Update file!"},
    {LogLine::FileTooLarge, "Error: The download file is too large!"},
    {LogLine::FileError, "Error: The download file is error!"},
    {LogLine::NoFitDevice, "Error: Can't find the fit device to update!"},
    {LogLine::NoResponse, "Error: The update device has no response!"},
    {LogLine::NoUpdateResponse, "Error: The Update Device has no response!"},
    {LogLine::WaitForRestart, "Wait for the Update Device to restart..."},
    {LogLine::UpdateDeviceOpen, "The Update Device is Open successfully!"},
    {LogLine::UpdateDeviceOpenFailed, "Error: Fail to Open the Update Device!"},
    {LogLine::Downloading, "Downloading..."},
    {LogLine::ErrorInUpdating, "Error in updating!"},
    {LogLine::UpdateSuccessfully, "Update successfully!"},
    {LogLine::DeviceRestarting, "The device is restarting, please wait!"},
    {LogLine::DeviceDoesNotRespond, "Error: The update device doesn't respond!"},
    {LogLine::TargetUpdated, "The Target updates successfully!"},
    {LogLine::CrcError, "Error: The CRC of the download file is error!"},
    {LogLine::FileDamaged, "Error: The download file has been damaged!"},
    {LogLine::VerifyError, "Error: The download file verifies error!"},
    {LogLine::EraseError, "Error: The device erases error!"},
    {LogLine::OpenUpdateFile, "Open Update File: "},
    {LogLine::WriteFailed, "发送失败，错误代码："},
    {LogLine::WriteUnsupported, "该设备不支持WriteFile函数。"},
    {LogLine::NoReadHandle, "无效的读报告句柄，可能是打开设备时失败"},
    {LogLine::NoWriteHandle, "无效的写报告句柄，可能是打开设备时失败"},
    {LogLine::WriteBusy, "数据正在发送中，暂时不能发送"},
    {LogLine::DeviceBusy, " is being updated by process "},
    {LogLine::DeviceBusyUnknown, " is being updated by another program"},
    {LogLine::LockFailed, "The device cannot be locked, so nothing is written to it: "},
    {LogLine::BadVendorId, "厂商ID(VID)输入格式错误。请重新输入。"},
    {LogLine::BadProductId, "产品ID(PID)输入格式错误。请重新输入。"},
    {LogLine::BadVersionNumber, "产品版本号(PVN)输入格式错误。请重新输入。"},
};

// The enum indexes the table; a row out of place stops the build.
constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
    }
    // The loop alone would pass a table that stops early, so the last enumerator must also belong
    // to the last row. An enumerator added at the end has to take the place of BadVersionNumber
    // here.
    return static_cast<std::size_t>(LogLine::BadVersionNumber) + 1 == std::size(kTexts);
}
static_assert(InEnumOrder(), "kTexts must list every LogLine once, in the enum's order");

}  // namespace

std::span<const LogTextRow> LogTextTable() {
    return kTexts;
}

const char* TextOf(LogLine id) {
    // DeviceFound has the value 2 and so reads the third row. The table is static, so the pointer
    // stays valid for the whole run.
    return kTexts[static_cast<std::size_t>(id)].text;
}

std::optional<LogLine> StatusLine(std::uint8_t status) {
    switch (status) {
        case UPDATE_STATUS_CRC_ERROR:
            return LogLine::CrcError;
        case UPDATE_STATUS_DAMAGED_1:
        case UPDATE_STATUS_DAMAGED_2:
            return LogLine::FileDamaged;
        case UPDATE_STATUS_VERIFY_ERROR:
            return LogLine::VerifyError;
        case UPDATE_STATUS_ERASE_ERROR:
            return LogLine::EraseError;
        default:
            // No line does not mean no failure: Transfer has already counted the rejection and
            // sends the record again, only without a message.
            return std::nullopt;
    }
}
