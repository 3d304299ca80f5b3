/*
 * Fills the monitor table from the devices a display source reports, leaving out mirroring devices
 * and giving each attached one its desktop rectangle and monitor handle.
 */
#include "framework/frameworkrules.h"

#include <cstdio>

namespace {

void copyText(char* to, std::size_t size, const char* from) { std::snprintf(to, size, "%s", from); }

}  // namespace

int fillMonitorRecords(DisplayDeviceSource& source, MonitorRecord* records, int capacity) {
    int count = 0;
    DisplayDeviceInfo info;
    for (int index = 0; count < capacity; ++index) {
        info = DisplayDeviceInfo{};
        if (!source.displayDevice(index, info)) break;
        // Skipped devices do not advance count, so records stay dense and a record's index can be
        // lower than its device index.
        if (info.mirroring) continue;
        MonitorRecord& record = records[count];
        record = MonitorRecord{};
        copyText(record.adapterDescription, sizeof record.adapterDescription, info.deviceString);
        copyText(record.monitorDescription, sizeof record.monitorDescription, info.monitorString);
        record.adapterOrdinal = -1;
        // A detached device still takes a record, with a null monitor and an empty rectangle.
        if (info.attached) {
            record.rect.left = info.primary ? 0 : info.x;
            record.rect.top = info.primary ? 0 : info.y;
            record.rect.right = record.rect.left + info.width;
            record.rect.bottom = record.rect.top + info.height;
            record.monitor = source.monitorFromRect(record.rect);
        }
        ++count;
    }
    return count;
}
